#pragma once

#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/basicheader.h"
#include "communication/zubmockdevice.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>

class DevicePreset;
class ZUBDeviceConfigRepo;

// The embedded amplifier descriptions, loaded once per test program.
const ZUBDeviceConfigRepo &amplifierRepository();

// A simulated amplifier of type 132, online, answering on the next turn of the event loop.
std::unique_ptr<ZubMockDevice> makeMockAmplifier();

// A simulated amplifier of type 132 answering at once, and what its tests need: presets of the amplifier and
// user-preset types, and the commands of its factory run through executeCmd directly.
class ZubMockDeviceFixture : public ::testing::Test
{
protected:
    static constexpr quint16 DeviceTypeId = 132;
    static constexpr int AmplifierPresetType = 6500;
    static constexpr int UserPresetType = 6501;

    ZubMockDeviceFixture();
    ~ZubMockDeviceFixture() override;

    std::unique_ptr<DevicePreset> amplifierPreset(const QString &name, int nOutputs = 1) const;
    // A user preset on the base preset of the number.
    std::unique_ptr<DevicePreset> userPreset(const QString &name, int baseNumber) const;
    QByteArray image(const DevicePreset *preset) const;

    const AbstractDeviceCommandFactory *factory() const { return device->cmdFactories().first(); }
    MockDevice::Answer run(const DeviceCommand &cmd) { return device->executeCmd(cmd); }
    // The header of the answer as the second-generation header it is.
    static const BasicHeader &header(const MockDevice::Answer &answer);
    // Stores the preset under the index through a type-6 write.
    void store(PresetInfoList::Index idx, const DevicePreset *preset);
    QByteArray activeRecord();

    std::unique_ptr<ZubMockDevice> device;
};
