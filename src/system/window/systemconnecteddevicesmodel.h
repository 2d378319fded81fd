#pragma once

#include <QAbstractTableModel>
#include <QList>

class Device;
class DeviceMapper;
class DirectlyConnectedDevice;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;

// The amplifiers connected to the computer that the device manager has initialised, before the model was made or
// since: name, model type and connection. Rows of devices bound to a project device are disabled. A device object
// that the manager destroys leaves the list.
class SystemConnectedDevicesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, TypeColumn = 1, ConnectionColumn = 2 };

    // Neither is owned.
    SystemConnectedDevicesModel(DeviceMapper *mapper, const ZUBDeviceConfigRepo *repo, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static int characterWidth();

    DeviceMapper *mapper() const { return m_mapper; }
    // Null outside the rows.
    DirectlyConnectedDevice *deviceForRow(int row) const;
    int rowForDevice(DirectlyConnectedDevice *device) const;
    bool isDeviceMapped(DirectlyConnectedDevice *device) const;
    // Adds a project amplifier for the row's device; false when there is none or the project refused it.
    bool addRowToDb(int row);

    void onDeviceInitialized(Device *device);
    void onDeviceOnlineStateChanged(Device *device);
    void onDeviceDataReceived(Device *device);

private:
    void emitRowChanged(int row);
    void onDeviceDestroyed(QObject *device);

    DeviceMapper *m_mapper;
    ZubDeviceManager *m_manager;
    const ZUBDeviceConfigRepo *m_repo;
    QList<DirectlyConnectedDevice *> m_devices;
};
