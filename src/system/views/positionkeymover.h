#pragma once

#include "system/views/abstractmover.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector3D>

class AbstractPersistentObject;

// A drag that writes an object's plan position through two keys at every move.
class PositionKeyMover : public AbstractMover
{
public:
    // The object is not owned; startPosition is its position when the drag began.
    PositionKeyMover(AbstractPersistentObject *object, const QString &xKey, const QString &yKey,
                     const QPointF &startPoint, const QVector3D &startPosition);

    void moveTo(const QPointF &point) override;
    void finish() override {}
    void cancel() override;

private:
    QPointer<AbstractPersistentObject> m_object;
    const QString m_xKey;
    const QString m_yKey;
    const QPointF m_startPoint;
    const QVector3D m_startPosition;
};
