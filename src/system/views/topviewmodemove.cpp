/*
 * Picks up the highlighted object on a press, hands the mouse positions to a mover made for its
 * type, and commits on release or cancels on Escape. The mover exists only during a drag, so it
 * also tells whether one is under way.
 */
#include "system/views/topviewmodemove.h"

#include "system/model/listenerobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/views/listenerobjectmover.h"
#include "system/views/speakermover.h"
#include "system/views/topviewwidget.h"

#include <QCursor>
#include <QMouseEvent>

TopViewModeMove::TopViewModeMove(TopViewWidget *widget)
    : AbstractTopViewMode(widget, QCursor(Qt::OpenHandCursor))
{
}

void TopViewModeMove::onMouseMove(QMouseEvent *event)
{
    // No hovering while dragging: the object in hand stays the chosen one.
    if (mover)
        mover->moveTo(planPoint(event));
    else
        hover(event);
}

void TopViewModeMove::onMousePress(QMouseEvent *event)
{
    // With nothing highlighted no mover is made, and the moves that follow keep hovering.
    QObject *object = widget->currentlyHighlightedObject();
    if (!object)
        return;
    setCanvasCursor(QCursor(Qt::ClosedHandCursor));
    if (auto *listener = qobject_cast<ListenerObject *>(object))
        mover = std::make_unique<ListenerObjectMover>(listener, planPoint(event));
    else if (auto *system = qobject_cast<LoudspeakerSystemObject *>(object))
        mover = std::make_unique<SpeakerMover>(system, planPoint(event));
}

void TopViewModeMove::onMouseRelease(QMouseEvent *)
{
    setCanvasCursor(QCursor(Qt::OpenHandCursor));
    if (mover) {
        mover->finish();
        mover.reset();
    }
}

void TopViewModeMove::onEscape()
{
    setCanvasCursor(QCursor(Qt::OpenHandCursor));
    if (mover) {
        mover->cancel();
        mover.reset();
    }
}
