#pragma once

#include "preset/deviceconfigrepo.h"
#include "preset/presetinfolist.h"

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPointer>

#include <optional>

class Device;
class DeviceObject;
class DevicesModel;
class DirectlyConnectedDevice;
class ScenarioDbManager;
class ZubDeviceManager;

// Binds project DSP amplifiers to amplifiers connected to the computer. The binding is the connected device's
// unique id stored in the project device ("dsp.unique_id"); the mapper tracks the connected devices the device
// manager has initialised, tells each project device's state and announces when that state may have changed.
class DeviceMapper : public QObject
{
    Q_OBJECT

public:
    enum MappingState { NotConnected = 0, Online = 1, ConflictingData = 2, Offline = 3 };
    enum SyncDirection { ProjectToDevice = 0, DeviceToProject = 1 };

    // Neither is owned; both must outlive the mapper.
    DeviceMapper(ZubDeviceManager *manager, ScenarioDbManager *project, QObject *parent = nullptr);
    DeviceMapper(ZubDeviceManager *manager, DevicesModel *devices, QObject *parent = nullptr);

    ZubDeviceManager *deviceManager() const { return m_manager; }
    DevicesModel *devicesModel() const { return m_devices; }
    // The connected devices initialised before the mapper was made, then those announced since, in order.
    QList<DirectlyConnectedDevice *> knownDevices() const;

    MappingState stateForDevice(const DeviceObject *object) const;
    DirectlyConnectedDevice *devForObject(const DeviceObject *object) const;
    // The first project device (in row order) bound to the device; null for other kinds of device.
    DeviceObject *objectForDevice(const Device *device) const;
    bool hasUnmappedDeviceOfType(DeviceConfigRepo::DeviceTypeId type) const;

    // A new project amplifier standing for the device; the project's devices model shows it. Its id, or -1 when
    // the project refused it (nothing written).
    int addDeviceFromPhysical(DirectlyConnectedDevice *device);
    // Binds the device to the project device and brings one side in step with the other. Nothing is sent to a device
    // that is offline.
    void mapDeviceToObject(DirectlyConnectedDevice *device, DeviceObject *object, SyncDirection direction);

    // The device's active preset: its listed index, or the working preset when it reports no listed position.
    static PresetInfoList::Index activePresetIndexOf(const Device *device);
    // The unique id a project device is bound to; none when it is bound to nothing.
    static std::optional<quint32> boundId(const DeviceObject *object);

signals:
    void deviceStateChanged(DeviceObject *device);

private:
    void onDeviceInitialized(Device *device);
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onModelReset();
    void triggerEmitStateChange(Device *device);
    void emitStateChangedForDevice(DirectlyConnectedDevice *device);
    void onDeviceObjectChanged(DeviceObject *object, const QString &key);
    void watchRows(int first, int last);
    void onActivePresetReported(DirectlyConnectedDevice *device);

    ZubDeviceManager *m_manager;
    DevicesModel *m_devices;
    QList<QPointer<DirectlyConnectedDevice>> m_known;
    // Project devices bound from a device that had not yet reported its active preset: they take the one it
    // reports first, so that a binding from the device stays in step.
    QHash<const DirectlyConnectedDevice *, QPointer<DeviceObject>> m_awaitingPreset;
};
