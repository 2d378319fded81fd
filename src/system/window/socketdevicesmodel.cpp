/*
 * Narrows the project's device list to the rows whose device has at least one port on the chosen
 * side; a row without a device, or a side other than 0 or 1, shows nothing.
 */
#include "system/window/socketdevicesmodel.h"

#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"

SocketDevicesModel::SocketDevicesModel(DevicesModel *devices, int side, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_devices(devices)
    , m_side(side)
{
    setSourceModel(devices);
}

bool SocketDevicesModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const DeviceObject *device = m_devices->deviceObject(sourceRow);
    if (!device)
        return false;
    switch (m_side) {
    case Sources:
        return !device->availableOutputs().isEmpty();
    case Destinations:
        return !device->availableInputs().isEmpty();
    default:
        return false;
    }
}
