/*
 * Drives the device manager against simulated amplifiers that send damaged or unexpected messages,
 * and checks what reaches the device object, the signals and the log. The first suite sets a fault
 * before the port is listed, so identification itself meets the bad answer. The later tests start
 * from a device that was found and initialized normally, then use simulator commands to spoil a
 * preset or send messages the device did not ask for. Since messages arrive in order, a sound
 * monitoring message sent last shows that the earlier ones have been handled.
 */
#include "devicemanagerfixture.h"

#include "support/logcapture.h"

#include "comm/base/monitoringdata.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetrequest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

namespace {

// What the manager makes of a device whose device-data answer is damaged.
struct DeviceDataCase
{
    // Command line given to the simulator as it stands, before the manager knows the port.
    const char *fault;
    // Empty when the answer is still acceptable.
    const char *warning;
};

class ZubDeviceManagerDeviceData : public DeviceManagerFixture, public ::testing::WithParamInterface<DeviceDataCase>
{
};

TEST_P(ZubDeviceManagerDeviceData, ADamagedAnswerFailsTheIdentificationOfItsPort)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    ASSERT_TRUE(amplifier->simulator.command(QLatin1String(GetParam().fault)));
    LogCapture log;
    // Listing the port starts the query, so the fault has to be set before this and the log
    // capture has to be running.
    list({amplifier->port()});
    const QString warning = QLatin1String(GetParam().warning);

    if (warning.isEmpty()) {
        // A second-generation answer of exactly the record: a device without extension.
        DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->deviceDataExtension().isEmpty());
        EXPECT_TRUE(initFailed.isEmpty());
        return;
    }
    ASSERT_TRUE(waitFor([&] { return !initFailed.isEmpty(); }));
    // A failed identification creates no device object, yet the port stays in the active list
    // because it is still listed.
    EXPECT_EQ(initFailed, QList<SerialPortInfo>({amplifier->port()}));
    EXPECT_TRUE(log.contains(QtWarningMsg, warning)) << log.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(deviceObjects().isEmpty());
    EXPECT_EQ(manager->activeSerialPorts(), QList<SerialPortInfo>({amplifier->port()}));
}

// The lengths bracket the limit: 67 and 69 are refused as too small, while 70 is accepted and
// leaves the extension empty. The unterminated name fails on its content rather than its size,
// hence the different warning.
INSTANTIATE_TEST_SUITE_P(
    Answers, ZubDeviceManagerDeviceData,
    ::testing::Values(DeviceDataCase {"fault truncate 0", "Size of received data is too small: 0"},
                      DeviceDataCase {"fault truncate 67", "Size of received data is too small: 67"},
                      DeviceDataCase {"fault truncate 69", "Size of received data is too small: 69"},
                      DeviceDataCase {"fault truncate 70", ""},
                      DeviceDataCase {"fault unterminated-name", "Received invalid data."}));

// A found device, for what it does with the device's later messages.
class ZubDeviceManagerFoundDevice : public DeviceManagerFixture
{
protected:
    // Waiting for position 0 also lets the start-up reads finish, so that a signal spy created in
    // a test body does not count the first change of the active preset.
    void SetUp() override
    {
        DeviceManagerFixture::SetUp();
        amplifier = addAmplifier(FirstId);
        ASSERT_NE(amplifier, nullptr);
        list({amplifier->port()});
        device = waitForInitializedDevice(FirstId);
        ASSERT_NE(device, nullptr);
        // The active preset as read right after the preset list.
        ASSERT_TRUE(waitFor([&] { return device->activePresetPosition() == 0; }));
    }

    bool command(const char *line) { return amplifier->simulator.command(QLatin1String(line)); }

    SimulatedAmplifier *amplifier = nullptr;
    DirectlyConnectedDevice *device = nullptr;
};

TEST_F(ZubDeviceManagerFoundDevice, AnImageThatCannotBeImportedFailsItsReadAndItsRename)
{
    ASSERT_TRUE(command("corrupt 1"));
    // Kept as callables so that each request starts inside the loop, under its own log capture; a
    // warning from the read cannot satisfy the check for the rename.
    const QList<std::function<BasicRequest *()>> operations {
        [&] { return device->retrievePresetByIdx(PresetInfoList::Index(1, false), 0xFE); },
        [&] { return device->renamePreset(1, QStringLiteral("Renamed")); },
    };
    for (const auto &operation : operations) {
        LogCapture log;
        const RequestOutcome outcome = waitForEnd(operation());
        ASSERT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.reason, BasicRequest::ErrorProcessing);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to import the received preset:")));
    }
    // Reading the list anew shows that the failed rename wrote nothing back: the name is still the
    // old one.
    ASSERT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    EXPECT_EQ(device->presetInfoList().name(1), QStringLiteral("Preset 2"));
}

// One message the device sends on its own, and what the device object makes of it.
struct UnsolicitedCase
{
    // Becomes the suffix of the test name, so it must be unique and made of letters and digits
    // only.
    const char *name;
    const char *command;
    // Empty when the message is sound.
    const char *warning;
    // Sound monitoring messages expected from the command itself, without the closing one that the
    // test sends.
    int monitoringMessages;
    // Position expected at the end; 0 is also where the device starts, so it stands for no change.
    int activePosition;
};

class ZubDeviceManagerUnsolicited : public ZubDeviceManagerFoundDevice,
                                    public ::testing::WithParamInterface<UnsolicitedCase>
{
};

TEST_P(ZubDeviceManagerUnsolicited, SoundMessagesChangeTheDeviceAndOthersAreLoggedAndDropped)
{
    QList<MonitoringData> monitoring;
    QObject::connect(device, &Device::receivedMonitoringData,
                     [&](Device *, const MonitoringData &data, int componentId) {
                         EXPECT_EQ(componentId, 0);
                         monitoring << data;
                     });
    QSignalSpy positionChanged(device, &Device::activePresetPositionChanged);
    LogCapture log;
    ASSERT_TRUE(command(GetParam().command));
    // Messages arrive in order: once a monitoring message sent behind it is there, so is the message of the case.
    ASSERT_TRUE(command("monitor"));
    // The extra one is the closing message: "monitor" expects 1 + 1 = 2, a dropped message 0 + 1 =
    // 1.
    ASSERT_TRUE(waitFor([&] { return monitoring.size() == GetParam().monitoringMessages + 1; }));

    EXPECT_EQ(device->activePresetPosition(), GetParam().activePosition);
    // Only the sound recall moves the position, from 0 to 2, and must signal that once; a dropped
    // recall must not signal at all.
    EXPECT_EQ(positionChanged.count(), GetParam().activePosition == 0 ? 0 : 1);
    // The closing message is checked too, so this loop has something to check even when the
    // message of the case was dropped.
    for (const MonitoringData &data : qAsConst(monitoring)) {
        EXPECT_EQ(data.inputLevels().size(), 4);
        EXPECT_EQ(data.outputLevels().size(), 6);
        EXPECT_TRUE(data.hasExtension(1));
        EXPECT_EQ(data.signalSummaryExtensionBlock(0).rmsLimiterFactor, 0.5f);
        // Linear levels below full scale, so that every meter shows them.
        for (const float level : data.inputLevels() + data.outputLevels()) {
            EXPECT_GT(level, 0.0f);
            EXPECT_LT(level, 1.0f);
        }
    }
    const QString warning = QLatin1String(GetParam().warning);
    // A sound message must leave no warning of any kind, whereas a bad one must leave its own.
    if (warning.isEmpty())
        EXPECT_EQ(log.count(QtWarningMsg), 0) << log.texts().join(QLatin1Char('\n')).toStdString();
    else
        EXPECT_TRUE(log.contains(QtWarningMsg, warning)) << log.texts().join(QLatin1Char('\n')).toStdString();
}

// ShortRecall carries the three bytes 00 01 02, which is the 3 at the end of its warning. The two
// invalid monitoring cases differ in length, one byte against eight, but end in the same warning.
INSTANTIATE_TEST_SUITE_P(
    Messages, ZubDeviceManagerUnsolicited,
    ::testing::Values(UnsolicitedCase {"Recall", "recall 2", "", 0, 2},
                      UnsolicitedCase {"ShortRecall", "send 4 000102", "Received presetRecall notification too small 3",
                                       0, 0},
                      UnsolicitedCase {"Monitoring", "monitor", "", 1, 0},
                      UnsolicitedCase {"InvalidMonitoring", "send 10 00", "Received invalid MonitoringData from", 0, 0},
                      UnsolicitedCase {"TruncatedMonitoring", "send 10 0104060201040408",
                                       "Received invalid MonitoringData from", 0, 0}),
    [](const ::testing::TestParamInfo<UnsolicitedCase> &info) { return std::string(info.param.name); });

TEST_F(ZubDeviceManagerFoundDevice, MessagesUnderAnotherUniqueIdAreNotTheDevices)
{
    QSignalSpy monitoring(device, &Device::receivedMonitoringData);
    QSignalSpy positionChanged(device, &Device::activePresetPositionChanged);
    // From here until the first id is restored, the recall and the monitoring message go out under
    // an id that is not the device's.
    ASSERT_TRUE(command("uniqueid 51a70002"));
    ASSERT_TRUE(command("recall 2"));
    ASSERT_TRUE(command("monitor"));
    ASSERT_TRUE(command("uniqueid 51a70001"));
    ASSERT_TRUE(command("monitor"));
    // The message sent under the restored id is the one to be counted; the recall went out ahead
    // of it, so the position can be checked right after.
    ASSERT_TRUE(waitFor([&] { return monitoring.count() == 1; }));
    EXPECT_EQ(positionChanged.count(), 0);
    EXPECT_EQ(device->activePresetPosition(), 0);
}

} // namespace
