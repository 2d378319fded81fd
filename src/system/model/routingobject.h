#pragma once

#include "system/model/abstractpersistentobject.h"

class DeviceObject;
class DevicesModel;
class RoutingModel;

// One signal connection of a designer project, a row of "routing": from an output port of one device to an input
// port of another. Basic columns, in this order: id, out_device_id, out_port_id, in_device_id, in_port_id,
// connection_type.
class RoutingObject : public AbstractPersistentObject
{
    Q_OBJECT
public:
    RoutingObject(RoutingModel *model, const DevicesModel *devices, QSqlRecord record);

    // The devices at both ends, looked up among the devices model's rows; null when no row has the id.
    DeviceObject *outDevice() const;
    DeviceObject *inDevice() const;
    QString outPortId() const;
    QString inPortId() const;
    // The position of the port id among the ports its device offers now; -1 when it offers no such port or the
    // device does not exist.
    int outPortIndex() const;
    int inPortIndex() const;

protected:
    void removeFromDb() override;
    void save() override;
    QSqlRecord selectRecord(const QString &prefix) const override;
    QStringList fieldsAffectedBy(const QString &key) const override;

private:
    DeviceObject *deviceById(const QVariant &id) const;

    const DevicesModel *m_devices;
};
