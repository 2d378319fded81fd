/*
 * Draws one curve per id and keeps two tables: the id's own curve, by which samples find their
 * target, and everything that belongs to the id, which is switched on and off together. setCurves
 * fills both and has to run before samples or visibility have an effect; subclasses add items and
 * react to changes through virtual hooks.
 */
#include "zubdeveloper/window/plotgroupplot.h"

#include "modelgui/curveplotcurve.h"
#include "modelgui/frequencyscaledraw.h"
#include "modelgui/palette.h"

#include <QDebug>

#include <qwt_scale_engine.h>

#include <cmath>

PlotGroupPlot::PlotGroupPlot(const QString &title, bool rightAxis, QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), title)
    , m_rightAxis(rightAxis)
{
    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20, 20000);
    // The fixed division keeps autoscaling off for this axis, so new samples do not move the
    // frequency ticks.
    setAxisScaleDiv(xBottom, makeFrequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);
    enableAxis(yRight, rightAxis);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

PlotGroupPlot::~PlotGroupPlot() = default;

void PlotGroupPlot::setCurves(const QList<FullCurveId> &ids)
{
    for (const FullCurveId &id : ids) {
        QwtPlotCurve *curve = createCurve(Palette::penByCurveId(id), Zub::legendName(id));
        m_curves.insert(id, curve);
        if (m_rightAxis && Zub::isRelativeAmplitude(id)) {
            curve->setBrush(Palette::brushByCurveId(id));
            curve->setYAxis(yRight);
        }
        m_items.insert(id, curve);
        const QList<QwtPlotCurve *> additional = createAdditionalCurves(id);
        for (QwtPlotCurve *item : additional)
            m_items.insert(id, item);
    }
}

// Dropped points leave no gap: y values -3, infinity and 0 at x 20, 100 and 1000 give just the
// points at 20 and 1000, now neighbours. A longer array is cut to the shorter one's length.
void PlotGroupPlot::setFiniteSamples(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y)
{
    const int n = std::min(x.size(), y.size());
    QVector<QPointF> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (std::isfinite(x[i]) && std::isfinite(y[i]))
            points.append(QPointF(x[i], y[i]));
    }
    curve->setSamples(points);
}

void PlotGroupPlot::setCurveSamples(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y)
{
    QwtPlotCurve *curve = m_curves.value(id);
    if (!curve) {
        qWarning().noquote() << "Ignoring samples for" << id.toString() << "which has no curve in this plot";
        return;
    }
    showSamples(curve, x, y, x.isEmpty());
}

// Hiding leaves the old samples in the curve. Showing ignores what setVisibilityState last chose,
// and touches this one curve rather than all items of the id.
void PlotGroupPlot::showSamples(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y, bool hide)
{
    if (hide) {
        curve->setVisible(false);
    } else {
        setFiniteSamples(curve, x, y);
        curve->setVisible(true);
    }
    replot();
}

void PlotGroupPlot::setVisibilityState(const QSet<FullCurveId> &visible)
{
    for (auto it = m_curves.cbegin(); it != m_curves.cend(); ++it) {
        const FullCurveId &id = it.key();
        const bool v = visible.contains(id);
        bool changed = false;
        const QList<QwtPlotCurve *> items = m_items.values(id);
        for (QwtPlotCurve *item : items) {
            if (item->isVisible() != v)
                changed = true;
            item->setVisible(v);
        }
        // One notification per id, however many items it has, and none when they all had the
        // wanted state already.
        if (changed)
            notifyCurveVisibilityChanged(id, v);
    }
    replot();
}

void PlotGroupPlot::notifyCurveVisibilityChanged(const FullCurveId &, bool)
{
}

QList<QwtPlotCurve *> PlotGroupPlot::createAdditionalCurves(const FullCurveId &)
{
    return {};
}
