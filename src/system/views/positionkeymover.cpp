/*
 * Places an object at its starting position plus the pointer's whole offset since the drag began,
 * so rounding does not add up over many moves.
 */
#include "system/views/positionkeymover.h"

#include "system/model/abstractpersistentobject.h"

PositionKeyMover::PositionKeyMover(AbstractPersistentObject *object, const QString &xKey, const QString &yKey,
                                   const QPointF &startPoint)
    : m_object(object)
    , m_xKey(xKey)
    , m_yKey(yKey)
    , m_startPoint(startPoint)
    , m_startPosition(object ? QPointF(object->get(xKey).toDouble(), object->get(yKey).toDouble()) : QPointF())
{
}

void PositionKeyMover::moveTo(const QPointF &point)
{
    if (!m_object)
        return;
    // Grabbed at 10.5 with the object at 10, a pointer at 12 gives 11.5.
    m_object->set(m_xKey, m_startPosition.x() + (point.x() - m_startPoint.x()));
    m_object->set(m_yKey, m_startPosition.y() + (point.y() - m_startPoint.y()));
}

void PositionKeyMover::cancel()
{
    if (!m_object)
        return;
    m_object->set(m_xKey, m_startPosition.x());
    m_object->set(m_yKey, m_startPosition.y());
}
