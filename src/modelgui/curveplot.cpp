#include "modelgui/curveplot.h"

#include "modelgui/curveplotcurve.h"
#include "modelgui/qelpalette.h"

#include <QMetaMethod>
#include <QMouseEvent>

#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_widget.h>

CurvePlot::CurvePlot(QWidget *parent, const QString &xTitle, const QString &yTitle)
    : QwtPlot(parent)
    , m_grid(new QwtPlotGrid)
{
    m_grid->setPen(QelPalette::instance()->plotGridPen);
    m_grid->attach(this);
    plotLayout()->setAlignCanvasToScales(true);
    setAxisTitle(xBottom, xTitle);
    setAxisTitle(yLeft, yTitle);
    axisWidget(xBottom)->setMargin(1);
    axisWidget(yLeft)->setMargin(1);
    canvas()->setCursor(Qt::ArrowCursor);
}

CurvePlotCurve *CurvePlot::createCurve(const QPen &pen, const QString &title)
{
    auto *curve = new CurvePlotCurve;
    curve->setPen(pen);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    if (!title.isEmpty())
        curve->setTitle(title);
    curve->setVisible(true);
    // Attached last: every change of an attached item makes the plot build the item's legend data again, which a
    // window with hundreds of curves pays for at each of them.
    curve->attach(this);
    return curve;
}

void CurvePlot::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&QwtPlot::legendDataChanged))
        ++m_legendListeners;
    QwtPlot::connectNotify(signal);
}

void CurvePlot::disconnectNotify(const QMetaMethod &signal)
{
    // A disconnection of all signals at once (an invalid method) may leave listeners: they stay counted.
    if (m_legendListeners > 0 && signal == QMetaMethod::fromSignal(&QwtPlot::legendDataChanged))
        --m_legendListeners;
    QwtPlot::disconnectNotify(signal);
}

QPointF CurvePlot::pointFromMouseEvent(const QMouseEvent *event) const
{
    const QPoint pos = event->pos();
    return QPointF(invTransform(xBottom, pos.x() - canvas()->x()), invTransform(yLeft, pos.y() - canvas()->y()));
}
