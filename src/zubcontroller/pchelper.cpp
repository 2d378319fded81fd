#include "zubcontroller/pchelper.h"

#include <QLocale>
#include <qwt_text.h>

#include <cmath>

namespace PcHelper {

QwtText SliderScaleDraw::label(double value) const
{
    if (m_zeroLabel && std::abs(value) <= 1e-12)
        return QwtText(QStringLiteral("<h3>0 dB</h3>"), QwtText::RichText);
    const QString number = QLocale().toString(value, 'f', 0);
    return QwtText(value > 0 ? QStringLiteral("+%1").arg(number) : number);
}

double sliderToGain(const QVariant &value)
{
    return value.toInt() / 10.0;
}

int gainToSlider(const QVariant &value)
{
    return int(value.toDouble() * 10);
}

double levelToDb(double level, double lowerEnd)
{
    if (!(level > 0) || !std::isfinite(level))
        return lowerEnd;
    return 20 * std::log10(level);
}

QwtScaleDiv makeLinearScaleDiv(double from, double to, double majorStep, int nMedium, int nMinor)
{
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    const double mediumStep = majorStep / (nMedium + 1);
    const double minorStep = mediumStep / (nMinor + 1);
    const double eps = minorStep * 1e-6;
    const int nMinorTotal = int(std::floor((to - from) / minorStep + 1e-6));
    const int perMedium = nMinor + 1;
    const int perMajor = perMedium * (nMedium + 1);
    for (int i = 0; i <= nMinorTotal; ++i) {
        const double v = from + i * minorStep;
        if (v > to + eps)
            break;
        if (i % perMajor == 0)
            ticks[QwtScaleDiv::MajorTick].append(v);
        else if (i % perMedium == 0)
            ticks[QwtScaleDiv::MediumTick].append(v);
        else
            ticks[QwtScaleDiv::MinorTick].append(v);
    }
    return QwtScaleDiv(from, to, ticks);
}

} // namespace PcHelper

namespace ModelGui {

UiPresetConnector::ElementState disableIfInvalid(const UiPresetConnector::PresetProxy &proxy)
{
    return proxy.read(proxy.myAddress()).isValid() ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
}

} // namespace ModelGui
