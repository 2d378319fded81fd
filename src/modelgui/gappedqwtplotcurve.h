#pragma once

#include <qwt_plot_curve.h>

// A curve that leaves a gap wherever a sample's y is NaN.
class GappedQwtPlotCurve : public QwtPlotCurve
{
public:
    using QwtPlotCurve::QwtPlotCurve;

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;
};
