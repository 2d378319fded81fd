/*
 * Drags the plan with the mouse: a press notes the position, each move shifts the view's centre by
 * the distance covered since the last one, and a release ends the pan.
 */
#include "system/views/topviewmodedefault.h"

#include "system/views/topviewwidget.h"

#include <QMouseEvent>

TopViewModeDefault::TopViewModeDefault(TopViewWidget *widget)
    : AbstractTopViewMode(widget, widget->savedCursor())
{
}

void TopViewModeDefault::onMousePress(QMouseEvent *event)
{
    panning = true;
    lastPosition = event->localPos().toPoint();
}

void TopViewModeDefault::onMouseMove(QMouseEvent *event)
{
    if (panning) {
        const QPoint position = event->localPos().toPoint();
        const QPointF displacement = widget->planPointAt(position) - widget->planPointAt(lastPosition);
        lastPosition = position;
        // Subtracted so that the plan follows the mouse: 2 m to the right lowers centre x by 2.
        widget->setCentre(widget->centre() - displacement);
        widget->adaptScalesToSize();
        return;
    }
    setCanvasCursor(hover(event) ? QCursor(Qt::ArrowCursor) : widget->savedCursor());
}

void TopViewModeDefault::onMouseRelease(QMouseEvent *)
{
    panning = false;
}
