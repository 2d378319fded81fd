#include "system/listenerobjectmover.h"

#include "system/listenerobject.h"

ListenerObjectMover::ListenerObjectMover(ListenerObject *object, const QPointF &startPoint)
    : PositionKeyMover(object, QStringLiteral("pos_x"), QStringLiteral("pos_y"), startPoint, object->pos())
{
}
