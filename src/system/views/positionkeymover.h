#pragma once

#include "system/views/abstractmover.h"

#include <QPointF>
#include <QPointer>
#include <QString>

class AbstractPersistentObject;

// A drag that writes an object's plan position through two keys at every move.
class PositionKeyMover : public AbstractMover
{
public:
    // The object is not owned; its position when the drag begins is read from the two keys.
    PositionKeyMover(AbstractPersistentObject *object, const QString &xKey, const QString &yKey,
                     const QPointF &startPoint);

    void moveTo(const QPointF &point) override;
    void finish() override {}
    void cancel() override;

private:
    QPointer<AbstractPersistentObject> m_object;
    const QString m_xKey;
    const QString m_yKey;
    const QPointF m_startPoint;
    // As stored: a position taken through single precision would move by its lost digits, and Escape would not
    // give back the position the drag began at.
    const QPointF m_startPosition;
};
