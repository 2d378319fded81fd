#include "communication/zubmockdevicefactory.h"

#include "communication/zubmockdevice.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"

namespace {
constexpr quint16 DefaultDeviceTypeId = 132;
constexpr quint16 DefaultSerial = 12345;
constexpr quint8 NoStartupPreset = 255;
} // namespace

ZubMockDeviceFactory::ZubMockDeviceFactory(const ZUBDeviceConfigRepo *repo)
    : m_repo(repo)
{
    tDeviceData record;
    record.setTypeId(DefaultDeviceTypeId);
    record.setFirmwareVersion(FirmwareVersionNumber(0, 9, 10, 0));
    record.setSerial(DefaultSerial);
    record.setStartupPreset(NoStartupPreset);
    record.setName(QStringLiteral("Mock Device"));
    record.setVendorId(QelTypes::VendorId(1));
    m_deviceData = DeviceData(record);
}

void ZubMockDeviceFactory::setVendorId(QelTypes::VendorId id)
{
    m_deviceData.setVendorId(id);
}

void ZubMockDeviceFactory::setDeviceTypeId(quint16 typeId)
{
    m_deviceData.data().setTypeId(typeId);
}

void ZubMockDeviceFactory::setHardwareFeatures(quint32 features)
{
    m_deviceData.data().setFeatures(features);
}

void ZubMockDeviceFactory::setName(const QString &name)
{
    m_deviceData.setName(name);
}

void ZubMockDeviceFactory::setFirmwareVersion(const FirmwareVersionNumber &version)
{
    m_deviceData.data().setFirmwareVersion(version);
}

std::unique_ptr<ZubMockDevice> ZubMockDeviceFactory::buildDevice() const
{
    const int typeId = m_deviceData.typeId();
    const PresetDescription *description = m_repo->defaultDescriptionByDeviceId(typeId);
    if (!description)
        throw ConfigurationError(QStringLiteral("No default preset for device type %1").arg(typeId));
    auto device
        = std::make_unique<ZubMockDevice>(m_deviceData, m_repo->binaryConverter(), m_repo->presetPreprocessor(typeId));
    device->setAnswerDelay(AnswerDelay_ms);
    DevicePreset live(description);
    live.setPresetTypeId(m_repo->defaultPresetIdByDeviceId(typeId));
    device->setLivePreset(&live);
    return device;
}
