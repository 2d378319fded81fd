/*
 * Checks which identity, answer delay and live preset a factory gives the mock amplifiers it
 * builds, and which settings it refuses. Each test makes its own factory on the shared amplifier
 * repository, so settings made in one test don't reach another. The setters change a device record
 * held by the factory; buildDevice turns the record's current state into a new device that the
 * caller owns. Only the base preset test waits on the event loop, because the device answers its
 * requests later.
 */
#include "zubmockdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/retrievepresetrequest.h"
#include "communication/mockcommunicator.h"
#include "communication/zubmockdevicefactory.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

namespace {

TEST(ZubMockDeviceFactory, AFreshFactoryBuildsAMockDeviceRunningTheDefaultPreset)
{
    const ZubMockDeviceFactory factory(&amplifierRepository());
    const std::unique_ptr<ZubMockDevice> device = factory.buildDevice();
    ASSERT_NE(device, nullptr);
    // The unique_ptr is the only owner; a QObject parent could delete the device as well.
    EXPECT_EQ(device->parent(), nullptr);
    const DeviceData data = device->deviceData();
    EXPECT_EQ(data.typeId(), 132);
    EXPECT_EQ(data.serial(), 12345);
    EXPECT_EQ(data.name(), QStringLiteral("Mock Device"));
    EXPECT_EQ(data.vendorId(), QelTypes::VendorId(1));
    EXPECT_EQ(data.firmwareVersion(), FirmwareVersionNumber(0, 9, 10, 0));
    EXPECT_EQ(data.data().toByteArray().mid(4, 4), QByteArray::fromHex("000a0900"));
    EXPECT_EQ(data.startupPreset(), 255);
    EXPECT_EQ(data.features(), 0u);
    EXPECT_EQ(device->presetInfoList().size(), 0);
    EXPECT_TRUE(device->isOnline());

    auto *communicator = qobject_cast<MockCommunicator *>(device->communicator());
    ASSERT_NE(communicator, nullptr);
    EXPECT_EQ(communicator->answerDelay(), ZubMockDeviceFactory::AnswerDelay_ms);

    const std::unique_ptr<DevicePreset> live = device->state().buildLivePreset();
    EXPECT_EQ(live->presetTypeId(), amplifierRepository().defaultPresetIdByDeviceId(132));
}

// The controller reads the active preset's base before it lets the user change anything: a fresh device, holding no
// stored preset, must name one it can hand over.
TEST(ZubMockDeviceFactory, AFreshDeviceNamesABasePresetItCanDeliver)
{
    const ZubMockDeviceFactory factory(&amplifierRepository());
    const std::unique_ptr<ZubMockDevice> device = factory.buildDevice();
    // Replaces the factory's answer delay, so the waits below don't have to sit out
    // AnswerDelay_ms.
    device->setAnswerDelay(0);
    device->retrievePresetList();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->activeBasePresetIndex().has_value(); }));
    const PresetInfoList::Index base = *device->activeBasePresetIndex();

    constexpr quint8 WholeDevice = 0xFE;
    RetrievePresetRequest *read = device->retrievePresetByIdx(base, WholeDevice);
    // Both outcomes are watched, so a failed read ends the wait at once and the count below tells
    // which it was. The spies see only signals sent after this point, so the request must not
    // finish inside retrievePresetByIdx.
    QSignalSpy finished(read, &BasicRequest::finished);
    QSignalSpy failed(read, &BasicRequest::failed);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() + failed.count() > 0; }));
    ASSERT_EQ(finished.count(), 1) << int(base.number);
    ASSERT_NE(read->preset(), nullptr);
    const std::unique_ptr<DevicePreset> live = device->state().buildLivePreset();
    EXPECT_EQ(read->preset()->presetTypeId(), live->presetTypeId());
}

TEST(ZubMockDeviceFactory, SettersChangeLaterDevicesOnly)
{
    ZubMockDeviceFactory factory(&amplifierRepository());
    const std::unique_ptr<ZubMockDevice> before = factory.buildDevice();
    factory.setDeviceTypeId(140);
    factory.setHardwareFeatures(0xFFFFFFFB);
    factory.setVendorId(QelTypes::VendorId(3));
    factory.setName(QStringLiteral("My Mock"));
    factory.setFirmwareVersion(FirmwareVersionNumber(1, 2, 3, 4));
    const std::unique_ptr<ZubMockDevice> after = factory.buildDevice();

    EXPECT_EQ(before->deviceData().typeId(), 132);
    EXPECT_EQ(before->deviceData().name(), QStringLiteral("Mock Device"));
    const DeviceData data = after->deviceData();
    EXPECT_EQ(data.typeId(), 140);
    EXPECT_EQ(data.features(), 0xFFFFFFFBu);
    EXPECT_EQ(data.vendorId(), QelTypes::VendorId(3));
    EXPECT_EQ(data.name(), QStringLiteral("My Mock"));
    EXPECT_EQ(data.firmwareVersion(), FirmwareVersionNumber(1, 2, 3, 4));
    // Two builds with the same settings are two devices of equal identity.
    const std::unique_ptr<ZubMockDevice> again = factory.buildDevice();
    EXPECT_NE(again.get(), after.get());
    // Comparing the whole records also covers fields without a check of their own above.
    EXPECT_EQ(again->deviceData().data().toByteArray(), data.data().toByteArray());
}

TEST(ZubMockDeviceFactory, AnIllegalNameIsRefusedAndLeavesTheRecord)
{
    ZubMockDeviceFactory factory(&amplifierRepository());
    // Both sides of the length rule: 0 and 32 characters throw, 31 are accepted below. The name is
    // read after each throw because a refused name must not reach the record.
    for (const QString &name : {QString(), QString(32, QLatin1Char('x'))}) {
        EXPECT_THROW(factory.setName(name), IllegalDeviceName) << name.size();
        EXPECT_EQ(factory.deviceData().name(), QStringLiteral("Mock Device"));
    }
    factory.setName(QString(31, QLatin1Char('x')));
    EXPECT_EQ(factory.buildDevice()->deviceData().name(), QString(31, QLatin1Char('x')));
}

TEST(ZubMockDeviceFactory, ADeviceTypeWithoutPresetsCannotBeBuilt)
{
    ZubMockDeviceFactory factory(&amplifierRepository());
    factory.setDeviceTypeId(0xFFFF);
    // setDeviceTypeId takes the unknown type without throwing; the exception comes from
    // buildDevice.
    EXPECT_THROW(factory.buildDevice(), ConfigurationError);
}

} // namespace
