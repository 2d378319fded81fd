/*
 * Supplies the two position keys; PositionKeyMover reads, writes and restores the position through
 * them.
 */
#include "system/views/listenerobjectmover.h"

#include "system/model/listenerobject.h"

ListenerObjectMover::ListenerObjectMover(ListenerObject *object, const QPointF &startPoint)
    : PositionKeyMover(object, QStringLiteral("pos_x"), QStringLiteral("pos_y"), startPoint)
{
}
