/*
 * Checks what a Device derives from its data and preset list, and when it announces a change of
 * the active preset. Presets are named by an Idx of number and flag, while the results are
 * positions in the list, with -1 for a preset that is unknown or not listed. State is set either
 * directly on the TestDevice or through a request that the FakeCommunicator answers, and a spy on
 * activePresetPositionChanged records what is emitted.
 */
#include "fakecommunicator.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/deviceerror.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace test_device {

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB8"));
using Idx = PresetInfoList::Index;

class DeviceTest : public ::testing::Test
{
protected:
    DeviceTest()
    {
        // The expected positions in the tests are indexes into this list: Idx(2, true) is at 2 and
        // Idx(7, false) at 3. Number 2 is listed with both flags, so a lookup by number alone
        // would stop at 1.
        device.presetList = makePresetList({Idx(0, false), Idx(2, false), Idx(2, true), Idx(7, false), Idx(5, true)});
    }
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    FakeCommunicator transport;
    TestDevice device {&transport, SerialReach};
    QSignalSpy changed {&device, &Device::activePresetPositionChanged};
};

QBitArray bits(std::initializer_list<bool> values)
{
    QBitArray array(int(values.size()));
    int i = 0;
    for (bool value : values)
        array.setBit(i++, value);
    return array;
}
} // namespace

// The list is already filled at this point, so the -1 comes from not knowing the active preset,
// not from an empty list.
TEST_F(DeviceTest, PositionsAreUnknownBeforeTheFirstActivePresetRead)
{
    EXPECT_EQ(device.activePresetPosition(), -1);
    EXPECT_EQ(device.activeBasePresetPosition(), -1);
}

// The steps build on each other, as the device keeps its state from one to the next. A repeated
// call is silent, but a change of the base preset alone does signal, even though the emitted
// position and dirty flag are the same as before.
TEST_F(DeviceTest, SetActivePresetSignalsOnlyChanges)
{
    struct Step
    {
        Idx active;
        Idx base;
        bool dirty;
        // The emitted (position, dirty), or no signal.
        std::optional<std::pair<int, bool>> emitted;
    };
    const Step steps[] = {
        {Idx(2, true), Idx(2, false), false, std::make_pair(2, false)},
        {Idx(2, true), Idx(2, false), false, std::nullopt},
        {Idx(2, true), Idx(2, false), true, std::make_pair(2, true)},
        {Idx(2, true), Idx(7, false), true, std::make_pair(2, true)},
        // The preset running on the device is not a stored one.
        {PresetInfoList::ActiveIndex, Idx(7, false), true, std::make_pair(-1, true)},
    };
    for (const Step &step : steps) {
        changed.clear();
        device.setActivePreset(step.active, step.base, step.dirty);
        if (!step.emitted) {
            EXPECT_EQ(changed.count(), 0);
            continue;
        }
        ASSERT_EQ(changed.count(), 1);
        EXPECT_EQ(changed.first().at(0).toInt(), step.emitted->first);
        EXPECT_EQ(changed.first().at(1).toBool(), step.emitted->second);
    }
    // The two positions are looked up separately: the active preset is not in the list, yet its
    // base, Idx(7, false), is still found at 3.
    EXPECT_EQ(device.activePresetPosition(), -1);
    EXPECT_EQ(device.activeBasePresetPosition(), 3);
}

// Smudging works even before an active preset is known and then reports position -1. Setting a
// preset with dirty false arms the signal again, and of the two calls that follow just the first
// emits.
TEST_F(DeviceTest, SmudgingSignalsOnceUntilTheDirtyFlagIsCleared)
{
    device.notifyActivePresetSmudged();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), -1);
    EXPECT_TRUE(changed.first().at(1).toBool());

    device.setActivePreset(Idx(7, false), Idx(7, false), false);
    changed.clear();
    device.notifyActivePresetSmudged();
    device.notifyActivePresetSmudged();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), 3);
    EXPECT_TRUE(changed.first().at(1).toBool());
}

// One cleared bit takes the whole device offline. An empty status has no cleared bit and so counts
// as online.
TEST_F(DeviceTest, IsOnlineWhenEveryComponentIs)
{
    const struct
    {
        QBitArray status;
        bool online;
    } cases[] = {
        {QBitArray(), true},
        {bits({true}), true},
        {bits({false}), false},
        {bits({true, false, true}), false},
        {bits({true, true, true}), true},
    };
    for (const auto &c : cases) {
        device.online = c.status;
        EXPECT_EQ(device.isOnline(), c.online) << c.status.size();
    }
}

TEST_F(DeviceTest, IdentityComesFromTheDeviceData)
{
    tDeviceData record;
    record.setTypeId(0x0B07);
    record.setSerial(4711);
    record.setName(QStringLiteral("Stage Left"));
    record.setFirmwareVersion(FirmwareVersionNumber(2, 1, 0, 130));
    record.setStartupPreset(7);
    device.data = DeviceData(record);
    device.setObjectName(QStringLiteral("amp"));

    EXPECT_EQ(device.typeId(), 0x0B07);
    EXPECT_EQ(device.serialNumber(), 4711);
    EXPECT_EQ(device.name(), QStringLiteral("Stage Left"));
    EXPECT_EQ(device.nMembers(), 1);
    // Start-up preset 7 is looked up as Idx(7, false). The flag is why 5 is not found further
    // down: the list holds it as Idx(5, true).
    EXPECT_EQ(device.startupPresetPosition(), 3);
    EXPECT_EQ(device.toString(),
              QStringLiteral("amp(serialNo=4711, name=\"Stage Left\", nComponents=1, fwVersion=2.1.0.130)"));

    // A start-up preset that is not listed, and one only listed as a user preset.
    for (const quint8 startup : {9, 5}) {
        device.data.data().setStartupPreset(startup);
        // Without the cast, a quint8 would be printed as a character.
        EXPECT_EQ(device.startupPresetPosition(), -1) << int(startup);
    }
}

TEST_F(DeviceTest, RefreshActivePresetIdAppliesTheDevicesAnswer)
{
    QSignalSpy announced(&device, &Device::requestSent);
    device.refreshActivePresetId();
    ASSERT_EQ(announced.count(), 1);
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(transport.queued.first().header->msgType(), BasicHeader::MsgActivePreset);
    // Sending the request changes nothing yet; the active preset is updated when the answer
    // arrives.
    EXPECT_EQ(changed.count(), 0);

    transport.answer(transport.queued.first(), QByteArray::fromHex("00060207"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toInt(), 2);
    EXPECT_FALSE(changed.first().at(1).toBool());
    EXPECT_EQ(device.activePresetPosition(), 2);
    EXPECT_EQ(device.activeBasePresetPosition(), 3);
}

// Tries two kinds of failure in a row, an error answer and one that is a byte shorter than the
// answer accepted in the test above. The second request also shows that a failed read does not
// block the next.
TEST_F(DeviceTest, FailedActivePresetReadChangesNothing)
{
    device.refreshActivePresetId();
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answerError(transport.queued.first(), DeviceError::Busy);
    device.refreshActivePresetId();
    ASSERT_TRUE(transport.waitForQueued(2));
    transport.answer(transport.queued.at(1), QByteArray::fromHex("000602"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(device.activePresetPosition(), -1);
}

// A reservation is released if the same Idx is among the uploaded positions. Idx(1, false) stays,
// because the uploaded Idx(1, true) differs in its flag. The uploaded set is emptied afterwards.
TEST_F(DeviceTest, CleanUpReleasesOnlyTheReservationsWhoseUploadEnded)
{
    device.scheduledPositions() = {Idx(1, false), Idx(2, false), Idx(1, true)};
    device.uploadedPositions() = {Idx(2, false), Idx(1, true)};
    device.cleanUpScheduledPosOnDevices();
    EXPECT_EQ(device.scheduledPositions(), QSet<Idx> {Idx(1, false)});
    EXPECT_TRUE(device.uploadedPositions().isEmpty());
}

// A queued connection stores its arguments in an event, which requires Qt's meta-type system to
// know the Device pointer type. If it did not, the slot would not be called and received would
// stay null.
TEST_F(DeviceTest, SignalsCarryTheDeviceAcrossQueuedConnections)
{
    Device *received = nullptr;
    QObject receiver;
    QObject::connect(
        &device, &Device::deviceDataChanged, &receiver, [&](Device *dev) { received = dev; }, Qt::QueuedConnection);
    emit device.deviceDataChanged(&device);
    QCoreApplication::processEvents();
    EXPECT_EQ(received, &device);
}

} // namespace test_device
