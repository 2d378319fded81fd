/*
 * Draws phase curves and removes an adjustable delay from the processed ones. Received samples go
 * unshifted into m_cache, and refreshCurve derives the drawn curve from there, so a new offset
 * needs only a redraw. The offset has one path: the control's box changes, its signal reaches
 * setPhaseOffset, and the cached curves are refreshed. In automatic mode
 * updateAutoPhaseOffsetIfNeeded feeds that same box with the smallest latency of the outputs
 * concerned, whenever latencies, fed outputs or the set of cached processed curves change.
 */
#include "zubdeveloper/window/phaseplot.h"

#include "modelgui/frequencyscaledraw.h"
#include "zubdeveloper/window/curveplotpicker.h"
#include "zubdeveloper/window/phaseplotcontrol.h"

#include <QDebug>
#include <QSet>

#include <qwt_plot_curve.h>

#include <algorithm>
#include <cmath>

PhasePlot::PhasePlot(QWidget *parent)
    : PlotGroupPlot(tr("phase [°]"), false, parent)
    , m_control(new PhasePlotControl(canvas()))
{
    setAxisScale(yLeft, -180, 180);
    // Has to follow setAxisScale, since the later call decides which ticks the axis uses.
    setAxisScaleDiv(yLeft, makeAngleScaleDiv());
    new CurvePlotPicker(canvas(), QStringLiteral(" Hz"), 0, QStringLiteral("°"), 0);
    connect(m_control, &PhasePlotControl::phaseOffsetChanged, this, &PhasePlot::setPhaseOffset);
    connect(m_control, &PhasePlotControl::autoPhaseChanged, this, &PhasePlot::updateAutoPhaseOffsetIfNeeded);
    updateAxes();
}

// A delay of t ms turns the phase by 360 * f * t / 1000 degrees, hence the factor 0.36. For p =
// 90, f = 1000 and t = 0.5 the value is 270; adding 180 gives 450, the remainder is 90, and the
// result is -90.
double PhasePlot::shiftedPhase(double p, double f, double t)
{
    const double value = p + 0.36 * t * f;
    double result = std::fmod(value + 180.0, 360.0);
    // Phases received below -180 would otherwise land below the axis.
    if (result < 0)
        result += 360.0;
    return result - 180.0;
}

void PhasePlot::setCurveSamples(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y)
{
    if (!curveForId(id)) {
        qWarning().noquote() << "Ignoring phase samples for" << id.toString() << "which has no curve in this plot";
        return;
    }
    // Taken before the cache changes, so that the comparison below can tell a curve that comes or
    // goes from one that merely gets new samples.
    const bool wasCached = m_cache.contains(id);
    if (x.isEmpty())
        m_cache.remove(id);
    else
        m_cache.insert(id, qMakePair(x, y));
    refreshCurve(id);
    // A total that comes or goes changes the outputs whose latency the automatic offset follows.
    if (Zub::isProcessedCurve(id) && wasCached != m_cache.contains(id))
        updateAutoPhaseOffsetIfNeeded();
    replot();
}

// Redraws one curve from the cache without calling replot, so that a caller can refresh several
// curves and replot once.
void PhasePlot::refreshCurve(const FullCurveId &id)
{
    QwtPlotCurve *curve = curveForId(id);
    if (!curve)
        return;
    const auto cached = m_cache.constFind(id);
    if (cached == m_cache.cend()) {
        curve->setVisible(false);
        return;
    }
    const QVector<double> &frequencies = cached->first;
    const QVector<double> &phases = cached->second;
    if (Zub::isProcessedCurve(id)) {
        // Frequencies and phases may differ in length; only the points that have both are shifted.
        const int n = std::min(frequencies.size(), phases.size());
        QVector<double> shifted(n);
        for (int i = 0; i < n; ++i)
            shifted[i] = shiftedPhase(phases[i], frequencies[i], m_phaseOffset);
        setFiniteSamples(curve, frequencies, shifted);
    } else {
        setFiniteSamples(curve, frequencies, phases);
    }
    // A cached curve always ends up visible here. That is why notifyCurveVisibilityChanged drops
    // hidden curves from the cache: otherwise the next change of offset would bring them back.
    curve->setVisible(true);
}

void PhasePlot::setPhaseOffset(double offset)
{
    m_phaseOffset = offset;
    const QList<FullCurveId> ids = m_cache.keys();
    for (const FullCurveId &id : ids)
        refreshCurve(id);
    replot();
}

void PhasePlot::updateAutoPhaseOffsetIfNeeded()
{
    if (!m_control->isAutoPhase())
        return;
    // An output-side curve counts for its own output, an input-side one for all outputs in
    // m_fedOutputs. The set keeps an output that is reached both ways from being counted twice.
    QSet<int> outputs;
    for (auto it = m_cache.cbegin(); it != m_cache.cend(); ++it) {
        const FullCurveId &id = it.key();
        if (!Zub::isProcessedCurve(id))
            continue;
        if (id.side == FullCurveId::Output) {
            outputs.insert(id.index);
        } else {
            for (int output : qAsConst(m_fedOutputs))
                outputs.insert(output);
        }
    }
    if (outputs.isEmpty())
        return; // nothing to follow: keep the offset
    double smallest = std::numeric_limits<double>::infinity();
    // An output without a reported latency counts as 0 ms and so pulls the minimum down to 0.
    // Latencies of 3.2 and 1.5 ms give an offset of 1.5 ms.
    for (int output : qAsConst(outputs))
        smallest = std::min(smallest, m_latencies.value(output, 0.0));
    // m_phaseOffset is not set directly: the box rounds and limits the value, and its change
    // signal brings the result to setPhaseOffset, so the number shown and the number applied
    // agree.
    m_control->setOffset(smallest);
}

void PhasePlot::notifyLatencyChanged(int output, double latency)
{
    // Stored in manual mode too, so the value is at hand when the automatic mode is switched on.
    m_latencies.insert(output, latency);
    updateAutoPhaseOffsetIfNeeded();
}

void PhasePlot::setNOutputs(int n)
{
    m_nOutputs = n;
    QList<int> outputs;
    for (int i = 0; i < n; ++i)
        outputs.append(i);
    m_fedOutputs = outputs;
    updateAutoPhaseOffsetIfNeeded();
}

void PhasePlot::setFedOutputs(const QList<int> &outputs)
{
    m_nOutputs = outputs.size();
    m_fedOutputs = outputs;
    updateAutoPhaseOffsetIfNeeded();
}

void PhasePlot::notifyCurveVisibilityChanged(const FullCurveId &id, bool visible)
{
    if (!visible && m_cache.remove(id) > 0 && Zub::isProcessedCurve(id))
        updateAutoPhaseOffsetIfNeeded();
}
