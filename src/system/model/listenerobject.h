#pragma once

#include "system/model/abstractpersistentobject.h"

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QVector3D>
#include <vector>

namespace ZubSystem {
// The value of "object_type" of a listener object.
enum ListenerObjectType {
    Position = 0,
    Rectangle = 1,
    Trapezium = 2,
    RightTrapezium = 3,
    CircularSector = 4,
    AnnularSector = 5
};
} // namespace ZubSystem

// A row of "listener_object": a listener position or an audience area. Basic columns, in this order: id,
// object_type, name, pos_x, pos_y, pos_z, dir_phi, colour.
class ListenerObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    ListenerObject(AbstractPersistentObjectsModel *model, QSqlRecord record);

    QVector3D pos() const;
    int type() const;
    QColor colour() const;
    const QSqlRecord &record() const;
    void setColour(const QColor &colour);

    // The object's cached "listener_object_geometry" rows.
    virtual std::vector<QSqlRecord> geometryRecords() const = 0;
    virtual QRectF boundingRect() const = 0;
    virtual QIcon icon() const = 0;

protected:
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;
};
