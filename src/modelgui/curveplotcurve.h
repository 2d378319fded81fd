#pragma once

#include <qwt_plot_curve.h>

// A curve that leaves the legend while it is hidden and comes back when shown.
class CurvePlotCurve : public QwtPlotCurve
{
public:
    using QwtPlotCurve::QwtPlotCurve;

    void setVisible(bool on) override;
    QList<QwtLegendData> legendData() const override;
};
