#pragma once

#include "computation/fullcurveid.h"
#include "modelgui/curveplot.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QVector>

class QwtPlotCurve;

// Common base of the developer window's curve plots: one styled curve per curve id on a logarithmic frequency axis,
// filter gains optionally filled on a right-hand gain axis, and all items of an id switched on and off together.
class PlotGroupPlot : public CurvePlot
{
    Q_OBJECT

public:
    PlotGroupPlot(const QString &title, bool rightAxis, QWidget *parent = nullptr);
    ~PlotGroupPlot() override;

    // Creates the curves of all ids, in list order; called once.
    void setCurves(const QList<FullCurveId> &ids);
    // Empty x hides the curve; otherwise the curve shows the samples. Ids without a curve are ignored.
    virtual void setCurveSamples(const FullCurveId &id, const QVector<double> &x, const QVector<double> &y);
    void setVisibilityState(const QSet<FullCurveId> &visible);

    // The id's own curve; null for an id not given to setCurves.
    QwtPlotCurve *curveForId(const FullCurveId &id) const { return m_curves.value(id); }
    QList<QwtPlotCurve *> itemsForId(const FullCurveId &id) const { return m_items.values(id); }

    // The points of (x, y) with both coordinates finite: infinities and NaNs would wreck scaling and clipping.
    static void setFiniteSamples(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y);

protected:
    virtual void notifyCurveVisibilityChanged(const FullCurveId &id, bool visible);
    // Further curves of the id, already attached to the plot.
    virtual QList<QwtPlotCurve *> createAdditionalCurves(const FullCurveId &id);
    // Hides the curve, or gives it the samples and shows it; then replots.
    void showSamples(QwtPlotCurve *curve, const QVector<double> &x, const QVector<double> &y, bool hide);

private:
    bool m_rightAxis;
    QHash<FullCurveId, QwtPlotCurve *> m_curves;
    QMultiHash<FullCurveId, QwtPlotCurve *> m_items;
};
