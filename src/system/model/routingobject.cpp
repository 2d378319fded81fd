/*
 * Gives one row of "routing" its meaning: it turns the stored device ids into device objects and
 * the stored port ids into positions in the devices' port lists. The lookups run anew at each call
 * and nothing is kept, so the answers follow the devices model. The row writes and deletes itself
 * through the connection of the model it belongs to.
 */
#include "system/model/routingobject.h"

#include "sql/sqlhelper.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/routingmodel.h"

#include <QSqlQuery>

RoutingObject::RoutingObject(RoutingModel *model, const DevicesModel *devices, QSqlRecord record)
    : AbstractPersistentObject(model, std::move(record))
    , m_devices(devices)
{
}

// A null id has to be caught first, because toInt would turn it into 0 and the search would then
// go for a device of id 0.
DeviceObject *RoutingObject::deviceById(const QVariant &id) const
{
    if (!m_devices || id.isNull())
        return nullptr;
    return m_devices->deviceObject(m_devices->rowById(id.toInt()));
}

DeviceObject *RoutingObject::outDevice() const
{
    // The enum value serves as the position in the record, which works while
    // RoutingModel::basicColumns keeps the enum's order.
    return deviceById(getByColId(RoutingModel::OutDeviceColumn));
}

DeviceObject *RoutingObject::inDevice() const
{
    return deviceById(getByColId(RoutingModel::InDeviceColumn));
}

QString RoutingObject::outPortId() const
{
    return getByColId(RoutingModel::OutPortColumn).toString();
}

QString RoutingObject::inPortId() const
{
    return getByColId(RoutingModel::InPortColumn).toString();
}

// The match is exact, including case. With the outputs "A" and "B", the port id "B" gives 1 and
// "b" gives -1.
int RoutingObject::outPortIndex() const
{
    const DeviceObject *device = outDevice();
    return device ? device->availableOutputs().indexOf(outPortId()) : -1;
}

int RoutingObject::inPortIndex() const
{
    const DeviceObject *device = inDevice();
    return device ? device->availableInputs().indexOf(inPortId()) : -1;
}

// Deletes the database row only; the model's list of rows is not touched here. An id that is
// already gone deletes nothing and is no error.
void RoutingObject::removeFromDb()
{
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("DELETE FROM routing WHERE id=?;"));
    query.addBindValue(myId());
    SqlHelper::execOrThrow(query);
}

void RoutingObject::save()
{
    SqlHelper::updateOrThrow(persistentModel()->database(), recordForTable(QString()), QStringLiteral("routing"));
}

// The basic columns are the whole of a connection, so there is no further record to fetch, and no
// field depends on another one.
QSqlRecord RoutingObject::selectRecord(const QString &) const
{
    return QSqlRecord();
}

QStringList RoutingObject::fieldsAffectedBy(const QString &) const
{
    return {};
}
