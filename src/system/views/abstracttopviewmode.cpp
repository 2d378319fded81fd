/*
 * Gives the plan-view modes their shared mouse helpers: setting the canvas cursor, turning an
 * event's position into plan coordinates, and highlighting what lies there.
 */
#include "system/views/abstracttopviewmode.h"

#include "system/views/scenarioplotitem.h"
#include "system/views/topviewwidget.h"

#include <QCursor>
#include <QMouseEvent>

#include <qwt_plot_canvas.h>

AbstractTopViewMode::AbstractTopViewMode(TopViewWidget *widget, const QCursor &cursor)
    : widget(widget)
{
    setCanvasCursor(cursor);
}

void AbstractTopViewMode::setCanvasCursor(const QCursor &cursor)
{
    widget->canvas()->setCursor(cursor);
}

QPointF AbstractTopViewMode::planPoint(QMouseEvent *event) const
{
    return widget->planPointAt(event->localPos().toPoint());
}

bool AbstractTopViewMode::hover(QMouseEvent *event)
{
    const std::shared_ptr<ScenarioPlotItem> item = widget->findItemAtPosition(planPoint(event));
    // A null result is handed on too, so the widget also learns that nothing was found.
    widget->setCurrentHighlightItem(item);
    return item != nullptr;
}
