#pragma once

#include <qwt_plot_picker.h>

// The plan view's position read-out: "x = … m | y = … m" beside the mouse, shown at all times.
class PlotPicker : public QwtPlotPicker
{
public:
    explicit PlotPicker(QWidget *canvas);

    QwtText trackerTextF(const QPointF &pos) const override;
};
