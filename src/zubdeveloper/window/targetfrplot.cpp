/*
 * Turns crossover targets into curves of gain in dB, one curve per output, on axes that are set
 * once at construction. A target goes through levelsOf, which evaluates it on the shared frequency
 * grid, and setOutputLevels hands the resulting vectors to the curves and repaints; replotOutput
 * chains the two for a single output. The grid, the levels and the curve samples must keep the
 * same length.
 */
#include "zubdeveloper/window/targetfrplot.h"

#include "algo/crossovertarget.h"
#include "computation/fullcurveid.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/frequencyscaledraw.h"
#include "modelgui/palette.h"

#include <QDebug>

#include <qwt_scale_engine.h>

#include <cmath>

TargetFrPlot::TargetFrPlot(QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), tr("gain [dB]"))
{
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    // The explicit division replaces the one the scale engine derived from the range just set.
    setAxisScaleDiv(xBottom, makeFrequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);
    setAxisScale(yLeft, -30, 10);
    for (int o = 0; o < NOutputs; ++o)
        m_curves.append(createCurve(Palette::penByCurveId(FullCurveId(Zub::Net, FullCurveId::Output, o))));
    updateAxes();
}

void TargetFrPlot::setOutputVisible(bool visible, int output)
{
    // QList::value answers null for an index out of range, negative ones included, so one test
    // covers bad outputs.
    QwtPlotCurve *c = m_curves.value(output);
    if (!c) {
        qWarning() << "The target plot has no output" << output;
        return;
    }
    c->setVisible(visible);
    replot();
}

const QVector<double> &TargetFrPlot::plotFrequencies()
{
    static const QVector<double> frequencies = [] {
        // With 500 points the last one, i = 499, lies at about 19.5 kHz, just inside the axis end.
        QVector<double> f(500);
        for (int i = 0; i < f.size(); ++i)
            f[i] = 20.0 * std::exp(i / 72.5);
        return f;
    }();
    return frequencies;
}

QVector<double> TargetFrPlot::levelsOf(const QelAlgo::CrossoverTarget &target)
{
    const QVector<double> &frequencies = plotFrequencies();
    QVector<double> levels(frequencies.size());
    for (int i = 0; i < frequencies.size(); ++i) {
        const std::complex<double> h = target.valueAt(2.0 * M_PI * frequencies[i]);
        // A gain of 1 gives 0 dB and 0.5 about -6 dB; a gain of 0 gives minus infinity, which the
        // next step lifts to -400. Upwards the level is cut at +400.
        const double level = 20.0 * std::log10(std::hypot(h.real(), h.imag()));
        // Not a number or minus infinity (a zero) would wreck the curve's bounding rectangle.
        levels[i] = std::isnan(level) || level < FloorDb ? FloorDb : std::min(level, -FloorDb);
    }
    return levels;
}

void TargetFrPlot::replotOutput(int output, const QelAlgo::CrossoverTarget &target)
{
    if (!m_curves.value(output)) {
        qWarning() << "The target plot has no output" << output;
        return;
    }
    setOutputLevels({{output, levelsOf(target)}});
}

void TargetFrPlot::setOutputLevels(const QMap<int, QVector<double>> &levelsByOutput)
{
    for (auto it = levelsByOutput.cbegin(); it != levelsByOutput.cend(); ++it) {
        QwtPlotCurve *c = m_curves.value(it.key());
        if (c && it.value().isEmpty()) {
            c->setSamples(QVector<double>(), QVector<double>());
            continue;
        }
        if (!c || it.value().size() != plotFrequencies().size()) {
            qWarning() << "The target plot has no output" << it.key() << "or the levels are not on its frequencies";
            continue;
        }
        c->setSamples(plotFrequencies(), it.value());
    }
    replot();
}
