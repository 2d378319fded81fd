#include "comm/device.h"

#include "comm/activepresetidrequest.h"
#include "comm/devicerequest.h"

Device::Device(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Device *>("Device*");
    qRegisterMetaType<DeviceRequest *>("DeviceRequest*");
}

Device::~Device() = default;

QString Device::name() const
{
    return deviceData().name();
}

int Device::nMembers() const
{
    return 1;
}

quint16 Device::serialNumber() const
{
    return deviceData().serial();
}

FirmwareVersionNumber Device::firmwareVersion() const
{
    return deviceData().firmwareVersion();
}

quint16 Device::typeId() const
{
    return deviceData().typeId();
}

int Device::startupPresetPosition() const
{
    return presetInfoList().position(PresetInfoList::Index(deviceData().startupPreset(), false));
}

bool Device::isOnline() const
{
    const QBitArray status = onlineStatus();
    return status.count(true) == status.size();
}

QString Device::toString() const
{
    return QStringLiteral("%1(serialNo=%2, name=\"%3\", nComponents=%4, fwVersion=%5)")
        .arg(objectName(), QString::number(serialNumber()), name(), QString::number(nComponents()),
             firmwareVersion().toString());
}

int Device::activePresetPosition() const
{
    return positionOf(m_activePreset);
}

int Device::activeBasePresetPosition() const
{
    return positionOf(m_activeBasePreset);
}

void Device::setActivePreset(PresetInfoList::Index active, PresetInfoList::Index base, bool dirty)
{
    if (m_activePreset == active && m_activeBasePreset == base && m_activePresetDirty == dirty)
        return;
    m_activePreset = active;
    m_activeBasePreset = base;
    m_activePresetDirty = dirty;
    emit activePresetPositionChanged(activePresetPosition(), dirty);
}

void Device::notifyActivePresetSmudged()
{
    if (m_activePresetDirty)
        return;
    m_activePresetDirty = true;
    emit activePresetPositionChanged(activePresetPosition(), true);
}

void Device::signalRequest(DeviceRequest *request)
{
    emit requestSent(request);
}

void Device::cleanUpScheduledPosOnDevices()
{
    m_scheduledPosOnDevices.subtract(m_uploadedPosOnDevices);
    m_uploadedPosOnDevices.clear();
}

void Device::refreshActivePresetId()
{
    ActivePresetIdRequest *request = sendActivePresetIdRequest();
    if (!request)
        return;
    connect(request, &BasicRequest::finished, this, [this, request] {
        setActivePreset(request->activePresetIdx(), request->activeBasePresetIdx(), request->isDirty());
    });
}

int Device::positionOf(const std::optional<PresetInfoList::Index> &idx) const
{
    return idx ? presetInfoList().position(*idx) : -1;
}
