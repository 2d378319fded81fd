#pragma once

#include "system/listenerobject.h"

#include <QVector>
#include <QVector3D>

// The base of the audience areas: listener objects that cover a surface rather than one point.
class ListenerAreaObject : public ListenerObject
{
    Q_OBJECT
public:
    ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record);

    // Points spread over the area at the centres of its cells, the number along each side being the side's length
    // times the density, rounded up (about one point per metre at 1.0).
    virtual QVector<QVector3D> positionSamples(double density) const = 0;
};
