/*
 * Draws an auto EQ's target gain in decibels over a logarithmic frequency axis. The constructor
 * fixes the axes and the frequencies once; showTargetResponse() then evaluates the configuration
 * at those frequencies and replaces the samples, or hides the curve if no target can be built.
 */
#include "system/prediction/autoeqtargetresponseplot.h"

#include "algo/autoeqconfig.h"
#include "algo/samplingmetadata.h"
#include "algo/targetresponse.h"
#include "modelgui/frequencyscaledraw.h"
#include "modelgui/palette.h"

#include <QCoreApplication>
#include <QDebug>

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <optional>

namespace {
constexpr double InvLn1000 = 0.14476482730108395;
constexpr double OmegaPerHz = 6.283185307179586;
} // namespace

AutoEqTargetResponsePlot::AutoEqTargetResponsePlot(QWidget *parent)
    : CurvePlot(parent, QCoreApplication::translate("AutoEqTargetResponsePlot", "frequency [Hz]"),
                QCoreApplication::translate("AutoEqTargetResponsePlot", "gain [dB]"))
    , m_curve(new QwtPlotCurve(QString()))
{
    m_frequencies.reserve(1000);
    // Evenly spaced on the logarithmic axis, since the exponent runs from 0 towards ln 1000: i = 0
    // gives 20 Hz, i = 500 about 632 Hz and i = 999 about 19862 Hz, just short of 20 kHz.
    for (int i = 0; i < 1000; ++i)
        m_frequencies.append(20.0 * std::exp(i / (1000.0 * InvLn1000)));

    setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
    setAxisScaleDiv(QwtPlot::xBottom, makeFrequencyScaleDiv());
    setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);

    QList<double> ticks[QwtScaleDiv::NTickTypes];
    ticks[QwtScaleDiv::MajorTick] = {-30.0, -20.0, -10.0, 0.0, 10.0};
    ticks[QwtScaleDiv::MediumTick] = {-25.0, -15.0, -5.0, 5.0};
    setAxisScaleDiv(QwtPlot::yLeft, QwtScaleDiv(-30.0, 10.0, ticks));

    m_curve->setPen(Palette::PrimaryCurvePen);
    m_curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    // From here on the plot owns the curve and by default deletes it with its other items.
    m_curve->attach(this);
}

void AutoEqTargetResponsePlot::showTargetResponse(const QelAlgo::AutoEqConfig &config)
{
    // The optional lets construction happen inside the try block while the target stays usable
    // after it.
    std::optional<QelAlgo::TargetResponse> target;
    try {
        target.emplace(config, QelAlgo::SamplingMetaData(48000.0, 8193));
    } catch (const char *reason) {
        // A damaged project may hold a cut-off no filter can be built from; the editor's boxes still show it.
        qWarning() << "No auto EQ target to show:" << reason;
        hideCurve();
        replot();
        return;
    }
    QVector<double> gains;
    gains.reserve(m_frequencies.size());
    for (double f : qAsConst(m_frequencies))
        gains.append(20.0 * std::log10(target->valueAt(OmegaPerHz * f)));
    m_curve->setSamples(m_frequencies, gains);
    // Needed because an earlier configuration may have left the curve hidden.
    m_curve->show();
    replot();
}

void AutoEqTargetResponsePlot::hideCurve()
{
    m_curve->hide();
}
