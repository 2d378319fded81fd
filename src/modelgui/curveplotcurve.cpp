#include "modelgui/curveplotcurve.h"

#include "modelgui/curveplot.h"

#include <qwt_legend_data.h>

void CurvePlotCurve::setVisible(bool on)
{
    if (on == isVisible())
        return;
    QwtPlotCurve::setVisible(on);
    legendChanged();
}

QList<QwtLegendData> CurvePlotCurve::legendData() const
{
    if (!isVisible())
        return {};
    // The plot asks at every attach and visibility change; without a legend the icon would be drawn for nothing, for
    // each of hundreds of curves.
    if (const auto *owner = dynamic_cast<const CurvePlot *>(plot()); owner && !owner->hasLegendListener())
        return {};
    return QwtPlotCurve::legendData();
}
