/*
 * Draws the magnitude of crossover targets in dB over a logarithmic frequency axis. The
 * constructor fixes the frequency grid and creates one curve per output; replotOutput samples a
 * target on that grid and passes the levels to the output's curve.
 */
#include "zubdeveloper/targetfrplot.h"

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
    m_frequencies.resize(500);
    // Neighbouring points keep a constant ratio of about 1.014, which spaces them evenly on the
    // logarithmic axis, from 20 Hz at 0 to about 19.5 kHz at 499.
    for (int i = 0; i < m_frequencies.size(); ++i)
        m_frequencies[i] = 20.0 * std::exp(i / 72.5);
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    setAxisScaleDiv(xBottom, makeFrequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);
    setAxisScale(yLeft, -30, 10);
    for (int o = 0; o < NOutputs; ++o)
        m_curves.append(createCurve(Palette::penByCurveId(FullCurveId(Zub::Net, FullCurveId::Output, o))));
    updateAxes();
}

void TargetFrPlot::setOutputVisible(bool visible, int output)
{
    // value() returns null for an index outside the list, negative ones included.
    QwtPlotCurve *c = m_curves.value(output);
    if (!c) {
        qWarning() << "The target plot has no output" << output;
        return;
    }
    c->setVisible(visible);
    replot();
}

void TargetFrPlot::replotOutput(int output, const QelAlgo::CrossoverTarget &target)
{
    QwtPlotCurve *c = m_curves.value(output);
    if (!c) {
        qWarning() << "The target plot has no output" << output;
        return;
    }
    QVector<double> levels(m_frequencies.size());
    for (int i = 0; i < m_frequencies.size(); ++i) {
        // The target expects the angular frequency, 2 pi f.
        const std::complex<double> h = target.valueAt(2.0 * M_PI * m_frequencies[i]);
        // The level is then limited on both sides, to FloorDb below and -FloorDb above.
        const double level = 20.0 * std::log10(std::hypot(h.real(), h.imag()));
        // Not a number or minus infinity (a zero) would wreck the curve's bounding rectangle.
        levels[i] = std::isnan(level) || level < FloorDb ? FloorDb : std::min(level, -FloorDb);
    }
    c->setSamples(m_frequencies, levels);
    replot();
}
