/*
 * Pairs project amplifiers with connected ones by comparing the id stored in a project device with
 * the id a connected device reports. No table of pairs is kept: lookups walk the known devices or
 * the model's rows on every call, so a changed id counts from the next lookup. Signals from both
 * sides, device reports and project edits, lead to deviceStateChanged, which carries the project
 * object but not its state; stateForDevice works that out afresh. A binding made from a device
 * that has not reported its preset is completed later, through m_awaitingPreset.
 */
#include "system/window/devicemapper.h"

#include "comm/directlyconnecteddevice.h"
#include "communication/projectdeviceuploader.h"
#include "communication/zubdevicemanager.h"
#include "preset/devicedata.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/scenariodbmanager.h"

#include <QDebug>

namespace {

// The project values that stateForDevice depends on: binding, name, preset and type. A value added
// to that comparison needs its key here too, or editing it announces nothing.
const QStringList WatchedKeys {QStringLiteral("name"), QStringLiteral("dsp.unique_id"),
                               QStringLiteral("dsp.active_preset_id"), QStringLiteral("dsp.device_type_id")};

} // namespace

DeviceMapper::DeviceMapper(ZubDeviceManager *manager, ScenarioDbManager *project, QObject *parent)
    : DeviceMapper(manager, project->devicesModel(), parent)
{
}

DeviceMapper::DeviceMapper(ZubDeviceManager *manager, DevicesModel *devices, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_devices(devices)
{
    connect(manager, &ZubDeviceManager::deviceInitialized, this, &DeviceMapper::onDeviceInitialized);
    connect(devices, &QAbstractItemModel::rowsInserted, this, &DeviceMapper::onRowsInserted);
    connect(devices, &QAbstractItemModel::modelReset, this, &DeviceMapper::onModelReset);
    // Rows already in the model announce no insertion, so they are hooked up here.
    onModelReset();
    // The designer opens when the user asks, mostly after the amplifiers were found.
    for (DirectlyConnectedDevice *device : manager->initializedDevices())
        onDeviceInitialized(device);
}

QList<DirectlyConnectedDevice *> DeviceMapper::knownDevices() const
{
    // Entries in m_known turn null when their device is destroyed and are not removed, so they are
    // filtered out here.
    QList<DirectlyConnectedDevice *> devices;
    for (const auto &device : m_known) {
        if (device)
            devices << device;
    }
    return devices;
}

std::optional<quint32> DeviceMapper::boundId(const DeviceObject *object)
{
    const QVariant stored = object ? object->getByDspColId(DeviceObject::DspUniqueId) : QVariant();
    bool ok = false;
    // Read as 64 bits so that an oversized value is seen as such: 4294967296 is refused below,
    // where a 32-bit cast would make it 0, a usable id.
    const qint64 id = stored.toLongLong(&ok);
    // Ids are 32-bit; anything else in the column binds to nothing.
    if (stored.isNull() || !ok || id < 0 || id > 0xFFFFFFFFLL)
        return std::nullopt;
    return quint32(id);
}

PresetInfoList::Index DeviceMapper::activePresetIndexOf(const Device *device)
{
    // Two lookups can fail: the device may report no position (negative), or the list may have no
    // index for it. Both end in ActiveIndex.
    const int position = device->activePresetPosition();
    if (position < 0)
        return PresetInfoList::ActiveIndex;
    const int packed = device->presetInfoList().presetIdx(position);
    return packed < 0 ? PresetInfoList::ActiveIndex : PresetInfoList::Index(packed);
}

DirectlyConnectedDevice *DeviceMapper::devForObject(const DeviceObject *object) const
{
    const std::optional<quint32> id = boundId(object);
    if (!id)
        return nullptr;
    for (const auto &device : m_known) {
        if (device && device->uniqueId() == *id)
            return device;
    }
    return nullptr;
}

DeviceMapper::MappingState DeviceMapper::stateForDevice(const DeviceObject *object) const
{
    // Tested apart from the lookup below, which returns null both for an unbound object and for a
    // bound one whose device is absent. A null object also leaves here, so the later dereferences
    // are sound.
    if (!boundId(object))
        return NotConnected;
    const DirectlyConnectedDevice *device = devForObject(object);
    if (!device || !device->isOnline())
        return Offline;
    if (object->deviceTypeId() != int(device->typeId()) || object->name() != device->name())
        return ConflictingData;
    // Reached with type and name already equal, so the preset alone decides between Online and
    // ConflictingData.
    return object->activePresetIndex() == activePresetIndexOf(device) ? Online : ConflictingData;
}

DeviceObject *DeviceMapper::objectForDevice(const Device *device) const
{
    const auto *direct = qobject_cast<const DirectlyConnectedDevice *>(device);
    if (!direct)
        return nullptr;
    // Where two project devices store the same id, the lower row wins, and state changes of the
    // device are announced for that one.
    for (int row = 0; row < m_devices->rowCount(); ++row) {
        DeviceObject *object = m_devices->deviceObject(row);
        const std::optional<quint32> id = boundId(object);
        if (id && *id == direct->uniqueId())
            return object;
    }
    return nullptr;
}

bool DeviceMapper::hasUnmappedDeviceOfType(DeviceConfigRepo::DeviceTypeId type) const
{
    for (const auto &device : m_known) {
        if (device && int(device->typeId()) == type && !objectForDevice(device))
            return true;
    }
    return false;
}

int DeviceMapper::addDeviceFromPhysical(DirectlyConnectedDevice *device)
{
    // Bound by the device's id even where that is 0, so that the device is not offered for adding again.
    return m_devices->addBoundDspAmplifier(device->typeId(), device->uniqueId(), device->name(),
                                           activePresetIndexOf(device));
}

void DeviceMapper::mapDeviceToObject(DirectlyConnectedDevice *device, DeviceObject *object, SyncDirection direction)
{
    const PresetInfoList presets = device->presetInfoList();
    // Stored ahead of the checks below, so the binding stands even when the project's settings are
    // not sent.
    object->set(QStringLiteral("dsp.unique_id"), qint64(device->uniqueId()));
    // A new mapping cancels an earlier wait. Otherwise, after a switch to ProjectToDevice, the
    // next preset report would overwrite the project's own choice.
    m_awaitingPreset.remove(device);
    if (direction == DeviceToProject && device->activePresetPosition() < 0)
        m_awaitingPreset.insert(device, object);
    if (direction == ProjectToDevice && !device->isOnline()) {
        // A command would open the device's line again, where another amplifier may have taken its place.
        qWarning().noquote() << "Project settings not sent:" << device->name() << "is no longer connected";
    } else if (direction == ProjectToDevice && ProjectDeviceUploader::isUploadRunningTo(device)) {
        // Made from the device data before the upload, the record would go behind the upload's identity and put the
        // old one back; the preset's place in the list may change with the upload as well.
        qWarning().noquote() << "Project settings not sent:" << device->name() << "still takes an upload";
    } else if (direction == ProjectToDevice) {
        device->recallPreset(presets.position(object->activePresetIndex()), false);
        // The record is read whole and submitted whole with just the name replaced, so its other
        // fields go back as they were read.
        DeviceData data = device->deviceData();
        const QString name = object->name();
        // A name the device cannot store would arrive with question marks.
        if (DeviceData::isStorableName(name)) {
            data.setName(name);
            device->submitDeviceData(data);
        } else {
            qWarning().noquote() << name << "is not a valid device name";
        }
    } else {
        // While the device reports no position this writes ActiveIndex; onActivePresetReported
        // replaces it once a position arrives.
        object->setActivePresetIndex(activePresetIndexOf(device));
        object->set(QStringLiteral("name"), device->name());
    }
    // Sent whichever branch ran, because the stored id may have changed even if nothing went to
    // the device.
    emit deviceStateChanged(object);
}

void DeviceMapper::onDeviceInitialized(Device *device)
{
    auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
    // A second announcement of the same device must not connect its signals twice.
    if (!direct || knownDevices().contains(direct))
        return;
    m_known.append(direct);
    connect(direct, &Device::onlineStateChanged, this, &DeviceMapper::triggerEmitStateChange);
    connect(direct, &Device::deviceDataChanged, this, &DeviceMapper::triggerEmitStateChange);
    connect(direct, &Device::activePresetPositionChanged, this, [this, direct] { onActivePresetReported(direct); });
    emitStateChangedForDevice(direct);
}

void DeviceMapper::onActivePresetReported(DirectlyConnectedDevice *device)
{
    const auto awaiting = m_awaitingPreset.find(device);
    // A report without a position (negative) leaves the wait in place for the next one.
    if (awaiting != m_awaitingPreset.end() && device->activePresetPosition() >= 0) {
        // Copied out first, since erasing invalidates the iterator. The wait is used up by one
        // report: a later preset change on the device leaves the project as it is and shows as
        // ConflictingData.
        const QPointer<DeviceObject> object = awaiting.value();
        m_awaitingPreset.erase(awaiting);
        // Still bound to this device: the binding from the device takes the preset it now reports.
        if (object && boundId(object) == device->uniqueId())
            object->setActivePresetIndex(activePresetIndexOf(device));
    }
    emitStateChangedForDevice(device);
}

void DeviceMapper::onRowsInserted(const QModelIndex &, int first, int last)
{
    watchRows(first, last);
}

void DeviceMapper::onModelReset()
{
    // An empty model gives a last row of -1, and the loop in watchRows does not run.
    watchRows(0, m_devices->rowCount() - 1);
}

// The connection made here is to a lambda, which cannot be named when disconnecting; the null slot
// therefore drops whatever links this signal to the mapper before a new link is made.
void DeviceMapper::watchRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        DeviceObject *object = m_devices->deviceObject(row);
        if (!object)
            continue;
        // One connection per object, also when a reset hands out an object that is watched already.
        disconnect(object, &DeviceObject::somethingChanged, this, nullptr);
        connect(object, &DeviceObject::somethingChanged, this,
                [this, object](const QString &key) { onDeviceObjectChanged(object, key); });
    }
}

void DeviceMapper::triggerEmitStateChange(Device *device)
{
    if (auto *direct = qobject_cast<DirectlyConnectedDevice *>(device))
        emitStateChangedForDevice(direct);
}

void DeviceMapper::emitStateChangedForDevice(DirectlyConnectedDevice *device)
{
    // A device bound to no project device has no object to announce, so its changes pass silently.
    if (DeviceObject *object = objectForDevice(device))
        emit deviceStateChanged(object);
}

void DeviceMapper::onDeviceObjectChanged(DeviceObject *object, const QString &key)
{
    if (WatchedKeys.contains(key))
        emit deviceStateChanged(object);
}
