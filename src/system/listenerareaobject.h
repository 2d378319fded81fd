#pragma once

#include "system/listenerobject.h"

#include <QPointF>
#include <QPolygonF>
#include <QVector>
#include <QVector3D>

// The base of the audience areas: listener objects that cover a surface rather than one point.
class ListenerAreaObject : public ListenerObject
{
    Q_OBJECT
public:
    ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record);

    // The closed outline on the floor plan, its first point repeated at the end.
    virtual QPolygonF xyPolygon() const = 0;
    // The listeners' ear height at a floor point of the area.
    virtual double zAtPoint(const QPointF &point) const = 0;
    // Points spread over the area at the centres of its cells, the number along each side being the side's length
    // times the density, rounded up (about one point per metre at 1.0).
    virtual QVector<QVector3D> positionSamples(double density) const = 0;
    // True when the height is linear along any straight line (rectangles and trapezia).
    virtual bool isPlanar() const = 0;
};
