#pragma once

#include <qwt_plot_picker.h>

// Follows the mouse over a plot canvas with a two-line label: the x value and the y value, each with its unit.
class CurvePlotPicker : public QwtPlotPicker
{
    Q_OBJECT

public:
    CurvePlotPicker(QWidget *canvas, const QString &xSuffix, int xDecimals, const QString &ySuffix, int yDecimals);

    QwtText trackerTextF(const QPointF &pos) const override;

private:
    QString m_xSuffix;
    QString m_ySuffix;
    int m_xDecimals;
    int m_yDecimals;
};
