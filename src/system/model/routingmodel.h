#pragma once

#include "system/model/abstractpersistentobjectsmodel.h"

class DeviceObject;
class DevicesModel;
class RoutingObject;

// The signal connections of a designer project, table "routing", one row each; a seventh column stands for the
// row's remove button. Port ids are edited through drop-down lists of the ports the devices offer. Rows follow the
// removal of devices, which takes their connections along.
class RoutingModel : public AbstractPersistentObjectsModel
{
    Q_OBJECT
public:
    enum Column {
        IdColumn = 0,
        OutDeviceColumn = 1,
        OutPortColumn = 2,
        InDeviceColumn = 3,
        InPortColumn = 4,
        ConnectionTypeColumn = 5,
        RemoveButtonColumn = 6
    };
    // What a delegate shows in a cell (UserRole), the texts of its drop-down list and the values they stand for.
    static constexpr int EditorKindRole = Qt::UserRole;
    static constexpr int ValueTextsRole = Qt::UserRole + 1;
    static constexpr int ValuesRole = Qt::UserRole + 2;
    static const QString HilevelConnection;

    // The devices model is not owned and must outlive the routing model.
    RoutingModel(QSqlDatabase db, DevicesModel *devices, QObject *parent = nullptr);

    DevicesModel *devicesModel() const { return m_devices; }
    // Null outside the rows.
    RoutingObject *routingObject(int row) const;
    DeviceObject *outDevice(int row) const;
    DeviceObject *inDevice(int row) const;

    // Stores a connection and refreshes the rows. Throws ProjectDataInconsistency for a port the device does not
    // offer, DbTransactionFailed when the insert fails.
    void addConnection(const DeviceObject *outDevice, const QString &outPortId, const DeviceObject *inDevice,
                       const QString &inPortId);
    // The statements below leave refreshing the rows to their callers; each throws DbTransactionFailed.
    void sqlAddHilevelConnection(int outDeviceId, const QString &outPortId, int inDeviceId, const QString &inPortId);
    void sqlRemoveAllConnectionsToDeviceId(int deviceId);
    void sqlRemoveAllConnectionsToInput(int deviceId, const QString &inPortId);

    // True when every connection joins ports that exist; the first that does not is logged and, with reason,
    // told there.
    bool validateRouting(QString *reason = nullptr) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    ObjectPtr createObject(const QSqlRecord &record) override;
    QString tableName() const override;
    QStringList basicColumns() const override;

private:
    void followRemovedDevices();
    // Deletes the connections that match the condition, its placeholders bound to the values in order.
    void removeConnectionsWhere(const QString &condition, const QVariantList &values);

    DevicesModel *m_devices;
};
