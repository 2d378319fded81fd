/*
 * Feeds a three-column table from a flat list of device pointers that follows the device manager:
 * initialised devices are appended, destroyed ones taken out. Signals from the devices become row
 * updates through rowForDevice() and emitRowChanged(), while a change of binding refreshes the
 * whole table, because the mapper, not this list, knows which devices are bound. Nothing about a
 * device is cached here, so data() and flags() ask the device, the repo and the mapper afresh at
 * each call.
 */
#include "system/window/systemconnecteddevicesmodel.h"

#include "comm/directlyconnecteddevice.h"
#include "communication/zubdevicemanager.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "system/model/deviceobject.h"
#include "system/window/devicemapper.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QSize>

SystemConnectedDevicesModel::SystemConnectedDevicesModel(DeviceMapper *mapper, const ZUBDeviceConfigRepo *repo,
                                                         QObject *parent)
    : QAbstractTableModel(parent)
    , m_mapper(mapper)
    , m_manager(mapper->deviceManager())
    , m_repo(repo)
{
    // Connected before the loop below takes in the devices already initialised;
    // onDeviceInitialized() ignores a device it has, so one reported both ways still gets a single
    // row.
    connect(m_manager, &ZubDeviceManager::deviceInitialized, this, &SystemConnectedDevicesModel::onDeviceInitialized);
    // A binding made elsewhere (Identify) disables the device's row.
    connect(m_mapper, &DeviceMapper::deviceStateChanged, this, [this] {
        // With no rows the last index would be row -1, which is invalid. Otherwise the range spans
        // all cells, as views must ask flags() again to show a row enabled or disabled.
        if (!m_devices.isEmpty())
            emit dataChanged(index(0, 0), index(m_devices.size() - 1, columnCount() - 1));
    });
    for (DirectlyConnectedDevice *device : m_manager->initializedDevices())
        onDeviceInitialized(device);
}

int SystemConnectedDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_devices.size();
}

int SystemConnectedDevicesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

int SystemConnectedDevicesModel::characterWidth()
{
    return QFontMetrics(QApplication::font()).horizontalAdvance(QLatin1Char('m'));
}

QVariant SystemConnectedDevicesModel::data(const QModelIndex &index, int role) const
{
    DirectlyConnectedDevice *device = index.isValid() ? deviceForRow(index.row()) : nullptr;
    if (!device)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return device->name();
        case TypeColumn:
            return m_repo ? m_repo->deviceNameByTypeId(device->typeId()) : QString();
        case ConnectionColumn:
            return device->isOnline() ? device->connectionInfo().toString() : tr("Offline");
        default:
            return QVariant();
        }
    case Qt::SizeHintRole: {
        // Rows are one and a half text lines high: a line spacing of 16 pixels gives 24. The type
        // and connection columns ask for 14 and 10 widths of an "m", the name column for -1, which
        // is no width of its own.
        const int height = int(QFontMetrics(QApplication::font()).lineSpacing() * 1.5);
        const int width = index.column() == TypeColumn         ? 14 * characterWidth()
                          : index.column() == ConnectionColumn ? 10 * characterWidth()
                                                               : -1;
        return QSize(width, height);
    }
    case Qt::UserRole:
        return QVariant::fromValue(device);
    default:
        return QVariant();
    }
}

QVariant SystemConnectedDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Name");
        case TypeColumn:
            return tr("Type");
        case ConnectionColumn:
            return tr("Connection");
        default:
            break;
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SystemConnectedDevicesModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    DirectlyConnectedDevice *device = index.isValid() ? deviceForRow(index.row()) : nullptr;
    // A bound device keeps its row and text; without the enabled flag, views do not let the user
    // select it.
    if (device && isDeviceMapped(device))
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}

DirectlyConnectedDevice *SystemConnectedDevicesModel::deviceForRow(int row) const
{
    return row >= 0 && row < m_devices.size() ? m_devices.at(row) : nullptr;
}

int SystemConnectedDevicesModel::rowForDevice(DirectlyConnectedDevice *device) const
{
    // Gives -1 for a device not in the list, which emitRowChanged() takes as nothing to do.
    return m_devices.indexOf(device);
}

bool SystemConnectedDevicesModel::isDeviceMapped(DirectlyConnectedDevice *device) const
{
    return m_mapper->objectForDevice(device) != nullptr;
}

bool SystemConnectedDevicesModel::addRowToDb(int row)
{
    DirectlyConnectedDevice *device = deviceForRow(row);
    if (!device)
        return false;
    qDebug().noquote() << "Adding" << device->name()
                       << QStringLiteral("(0x%1)").arg(device->uniqueId(), 0, 16);
    // A negative result from the mapper counts as refusal; 0 is a success.
    return m_mapper->addDeviceFromPhysical(device) >= 0;
}

void SystemConnectedDevicesModel::onDeviceInitialized(Device *device)
{
    auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
    // Drops devices of another kind and repeats: a second row would also mean doubled connections,
    // and onDeviceDestroyed() removes just one.
    if (!direct || m_devices.contains(direct))
        return;
    // The new row goes last, so its number is the size before the append: with three devices it is
    // row 3, and rows already shown keep theirs.
    const int row = m_devices.size();
    beginInsertRows(QModelIndex(), row, row);
    m_devices.append(direct);
    endInsertRows();
    connect(direct, &Device::onlineStateChanged, this, &SystemConnectedDevicesModel::onDeviceOnlineStateChanged);
    connect(direct, &Device::deviceDataChanged, this, &SystemConnectedDevicesModel::onDeviceDataReceived);
    // Rows hold plain pointers: a destroyed device must not leave one behind.
    connect(direct, &QObject::destroyed, this, &SystemConnectedDevicesModel::onDeviceDestroyed);
    emitRowChanged(row);
}

void SystemConnectedDevicesModel::onDeviceOnlineStateChanged(Device *device)
{
    if (auto *direct = qobject_cast<DirectlyConnectedDevice *>(device))
        emitRowChanged(rowForDevice(direct));
}

void SystemConnectedDevicesModel::onDeviceDataReceived(Device *device)
{
    auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
    if (!direct)
        return;
    qDebug().noquote() << "Received device data for" << direct->name();
    emitRowChanged(rowForDevice(direct));
}

void SystemConnectedDevicesModel::emitRowChanged(int row)
{
    if (row >= 0)
        emit dataChanged(index(row, NameColumn), index(row, ConnectionColumn));
}

void SystemConnectedDevicesModel::onDeviceDestroyed(QObject *device)
{
    // Only the address is compared: the object is no longer a device here.
    for (int row = 0; row < m_devices.size(); ++row) {
        if (static_cast<QObject *>(m_devices.at(row)) == device) {
            beginRemoveRows(QModelIndex(), row, row);
            m_devices.removeAt(row);
            endRemoveRows();
            // onDeviceInitialized() admits no duplicates, so the first match is the sole one;
            // stopping also avoids stepping over the row that has moved up into this place.
            return;
        }
    }
}
