/*
 * Supplies axis labels and fixed tick positions for plots. The label is worked out from the value
 * alone, while the three functions return ready divisions whose ticks do not adapt to the size of
 * the plot.
 */
#include "modelgui/frequencyscaledraw.h"

#include <qwt_text.h>

#include <cmath>

QwtText FrequencyScaleDraw::label(double value) const
{
    // Below 1 kHz the kilo form would round fractions of a hertz to "0k".
    if (value != 0 && std::fabs(value) >= 1000) {
        const double kilo = value / 1000;
        const double fraction = kilo - std::trunc(kilo);
        // Only values within a thousandth above a whole kilohertz are shortened: 2000 gives "2k",
        // while 1500 has the fraction 0.5 and stays "1500".
        if (fraction >= 0 && fraction < 0.001)
            return QwtText(QStringLiteral("%1k").arg(static_cast<qlonglong>(std::trunc(kilo))));
    }
    return QwtText(QString::number(value, 'g'));
}

QwtScaleDiv makeFrequencyScaleDiv()
{
    const QList<double> minor = {20,  30,  40,   60,   70,   80,   90,   200,  300,  400,   600,  700,
                                 800, 900, 2000, 3000, 4000, 6000, 7000, 8000, 9000, 12000, 18000};
    const QList<double> medium = {50, 500, 5000, 15000};
    const QList<double> major = {20, 100, 1000, 10000, 20000};
    return QwtScaleDiv(20, 20000, minor, medium, major);
}

QwtScaleDiv makeFrequencyScaleDiv100Hz()
{
    const QList<double> minor
        = {200, 300, 400, 600, 700, 800, 900, 2000, 3000, 4000, 6000, 7000, 8000, 9000, 12000, 18000};
    const QList<double> medium = {500, 5000, 15000};
    const QList<double> major = {100, 1000, 10000, 20000};
    return QwtScaleDiv(100, 20000, minor, medium, major);
}

QwtScaleDiv makeAngleScaleDiv()
{
    QList<double> minor;
    for (int angle = -180; angle <= 180; angle += 10)
        minor.append(angle);
    // Phase axes have no medium ticks, hence the empty list between minor and major.
    const QList<double> major = {-180, -90, 0, 90, 180};
    return QwtScaleDiv(-180, 180, minor, QList<double>(), major);
}
