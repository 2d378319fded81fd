#pragma once

#include "preset/devicedata.h"
#include "preset/firmwareversionnumber.h"
#include "preset/qeltypes.h"

#include <QString>

#include <memory>

class DbManager;
class ZUBDeviceConfigRepo;
class ZubMockDevice;

// Builds simulated amplifiers from one device-data record that the setters change; each device copies the record
// when it is built, so later changes leave it alone.
class ZubMockDeviceFactory
{
public:
    // Answer delay of the devices built.
    static constexpr int AnswerDelay_ms = 500;

    // The record of a "Mock Device" of type 132, serial 12345, firmware 0.9.10.0, vendor 1, start-up preset 255.
    // The repository must outlive the factory and the devices it builds.
    explicit ZubMockDeviceFactory(const ZUBDeviceConfigRepo *repo);

    void setVendorId(QelTypes::VendorId id);
    void setDeviceTypeId(quint16 typeId);
    void setHardwareFeatures(quint32 features);
    // Throws IllegalDeviceName, leaving the record unchanged, unless the name has 1 to 31 Latin-1 characters.
    void setName(const QString &name);
    void setFirmwareVersion(const FirmwareVersionNumber &version);

    const DeviceData &deviceData() const { return m_deviceData; }

    // A device with the current record, no parent and no stored preset, running the default preset of its device
    // type. Throws ConfigurationError for a device type without a default preset type.
    std::unique_ptr<ZubMockDevice> buildDevice() const;

    // A device with the project's identity (its demo-device row: name and hardware options; its settings: device
    // type and vendor), carrying the project's presets as factory presets in project order. The identity stays in
    // the record for later builds. Throws ConfigurationError as buildDevice does, and ValueOutOfRange for a preset
    // with a value that no device may be given.
    std::unique_ptr<ZubMockDevice> buildDeviceFromDb(const DbManager *db);
    // Stores the project's presets on the device as factory presets 0, 1, 2... unless one of them is broken, then
    // has the device recall the first, select input 1 and take the project's model identity, by requests that
    // reach it one answer delay apart. A preset with a value outside its range throws ValueOutOfRange.
    void tryInstallProjectOnDevice(ZubMockDevice *device, const DbManager *db) const;

private:
    DeviceData m_deviceData;
    const ZUBDeviceConfigRepo *m_repo;
};
