#pragma once

#include <qwt_plot.h>

class CurvePlotCurve;
class QMouseEvent;
class QwtPlotGrid;

// Base of the application's curve plots: a grid in the palette's grid pen, titled bottom and left axes and the
// canvas aligned to the scales.
class CurvePlot : public QwtPlot
{
    Q_OBJECT

public:
    CurvePlot(QWidget *parent, const QString &xTitle, const QString &yTitle);

    // A new antialiased curve attached to (and owned by) the plot; the title only when given.
    CurvePlotCurve *createCurve(const QPen &pen, const QString &title = QString());
    // The event's position in plot coordinates of the bottom and left axes.
    QPointF pointFromMouseEvent(const QMouseEvent *event) const;

    QwtPlotGrid *grid() const { return m_grid; }
    // Whether anything takes the plot's legend data (a legend inserted or connected).
    bool hasLegendListener() const { return m_legendListeners > 0; }

protected:
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    QwtPlotGrid *m_grid;
    // Connections to the legend data made after the base was built: its own one is not counted.
    int m_legendListeners = 0;
};
