/*
 * Checks how a simulated device turns queued commands into answers or timeouts, using a subclass
 * that echoes commands and logs what it executed. Most tests queue commands directly at the
 * device's communicator and watch its response and timeout signals. Nothing is executed or
 * answered until the event loop runs, so a test can queue, cancel or go offline first and only
 * then wait. The last two tests send a whole request and look at the reason it fails with.
 */
#include "comm/requestspies.h"

#include "comm/activepresetidrequest.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/basicheader.h"
#include "communication/mockcommunicator.h"
#include "communication/mockdevice.h"
#include "preset/qelexception.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

constexpr int Wait_ms = TestSupport::WillHappenMs;

// Answers every command with a copy of its header marked as a response, and records the commands it saw.
class EchoMockDevice : public MockDevice
{
public:
    EchoMockDevice()
        : MockDevice(nullptr, nullptr)
    {
    }

    PresetInfoList presetInfoList() const override { return PresetInfoList(); }
    DeviceData deviceData() const override { return DeviceData(); }
    DeviceDataExtension deviceDataExtension() const override { return DeviceDataExtension(); }

    Answer executeCmd(const DeviceCommand &cmd) override
    {
        // Logged before the possible throw, so an execution that fails still counts as one that
        // was attempted.
        executed.append(cmd.seqNo());
        if (throwOnExecute)
            throw QelException(QStringLiteral("broken state"));
        // The answer starts from the command's own header bytes, so whatever the two flags below
        // do not touch comes back as it was sent.
        auto header = QSharedPointer<BasicHeader>::create(cmd.header->data());
        header->setFlag(BasicHeader::RES, true);
        header->setFlag(BasicHeader::EXP, false);
        return {header, QByteArray("payload")};
    }

    QList<int> executed;
    bool throwOnExecute = false;
};

// The device is declared ahead of the spies because they connect to its communicator: it has to be
// built before them and destroyed after them.
class MockDeviceTest : public ::testing::Test
{
protected:
    // Each call uses up a sequence number of the device's factory, so repeated calls give distinct
    // commands.
    DeviceCommand command() { return device.cmdFactories().first()->activePresetIdCmd(); }

    void queue(const DeviceCommand &cmd)
    {
        // The method is looked up by name at run time and run directly in this thread, so it has
        // finished when this returns. Renaming it would still compile, but nothing would be queued
        // and the waits would run out.
        QMetaObject::invokeMethod(device.communicator(), "queueCmd", Qt::DirectConnection, Q_ARG(DeviceCommand, cmd));
    }

    EchoMockDevice device;
    QSignalSpy responses {device.communicator(), &DeviceCommunicator::receivedResponse};
    QSignalSpy timeouts {device.communicator(), &DeviceCommunicator::cmdTimedOut};
};

// Argument 0 of each recorded signal is the command, so the result has the order in which the
// signals came.
QList<int> seqNos(const QSignalSpy &spy)
{
    QList<int> result;
    for (const QList<QVariant> &args : spy)
        result << args.at(0).value<DeviceCommand>().seqNo();
    return result;
}

TEST_F(MockDeviceTest, AnswersOnALaterTurnOfTheEventLoopEvenWithoutDelay)
{
    const DeviceCommand cmd = command();
    queue(cmd);
    EXPECT_EQ(responses.count(), 0);
    EXPECT_TRUE(device.executed.isEmpty());
    ASSERT_TRUE(responses.wait(Wait_ms));
    EXPECT_EQ(responses.at(0).at(0).value<DeviceCommand>(), cmd);
    EXPECT_TRUE(responses.at(0).at(1).value<AbstractHeaderPtr>()->isFlagSet(BasicHeader::RES));
    EXPECT_EQ(responses.at(0).at(2).toByteArray(), QByteArray("payload"));
}

TEST_F(MockDeviceTest, AnswersQueuedCommandsOneAtATimeInArrivalOrder)
{
    // The delay leaves the spy's wait time to return after the first answer, before the second one
    // is due.
    device.setAnswerDelay(20);
    const DeviceCommand a = command(), b = command(), c = command();
    queue(a);
    queue(b);
    queue(c);
    ASSERT_TRUE(responses.wait(Wait_ms));
    // One command per answer delay.
    EXPECT_EQ(responses.count(), 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return responses.count() == 3; }, Wait_ms));
    EXPECT_EQ(seqNos(responses), QList<int>({a.seqNo(), b.seqNo(), c.seqNo()}));
}

TEST_F(MockDeviceTest, CancelledCommandsAreStillAnswered)
{
    const DeviceCommand cmd = command();
    queue(cmd);
    // The event loop has not run since the queueing, so the cancel reaches a command that is not
    // yet executed.
    QMetaObject::invokeMethod(device.communicator(), "cancelCmd", Qt::DirectConnection, Q_ARG(DeviceCommand, cmd));
    ASSERT_TRUE(responses.wait(Wait_ms));
    EXPECT_EQ(seqNos(responses), QList<int>({cmd.seqNo()}));
}

TEST_F(MockDeviceTest, OfflineDeviceLetsItsCommandsTimeOutWithoutExecutingThem)
{
    QSignalSpy onlineChanged(&device, &Device::onlineStateChanged);
    const DeviceCommand first = command();
    queue(first);
    // Going offline after the queueing shows that the state at the time of processing decides, not
    // the state when the command came in.
    device.setOnline(false);
    ASSERT_TRUE(timeouts.wait(Wait_ms));
    EXPECT_EQ(timeouts.at(0).at(0).value<DeviceCommand>(), first);
    EXPECT_TRUE(device.executed.isEmpty());
    EXPECT_EQ(responses.count(), 0);

    // Back online: new commands are answered, the timed-out one is not repeated.
    device.setOnline(true);
    const DeviceCommand second = command();
    queue(second);
    ASSERT_TRUE(responses.wait(Wait_ms));
    EXPECT_EQ(device.executed, QList<int>({second.seqNo()}));
    EXPECT_EQ(onlineChanged.count(), 2);
}

TEST_F(MockDeviceTest, SettingTheCurrentOnlineStateAnnouncesNothing)
{
    QSignalSpy onlineChanged(&device, &Device::onlineStateChanged);
    device.setOnline(true);
    EXPECT_EQ(onlineChanged.count(), 0);
    EXPECT_TRUE(device.isOnline());
    device.setOnline(false);
    EXPECT_EQ(onlineChanged.count(), 1);
    EXPECT_FALSE(device.isOnline());
    EXPECT_EQ(device.onlineStatus().size(), 1);
    device.setOnline(false);
    EXPECT_EQ(onlineChanged.count(), 1);
    EXPECT_EQ(device.onlineStatus().size(), 1);
}

TEST_F(MockDeviceTest, OneSecondGenerationFactoryCountingFromOne)
{
    const auto factories = device.cmdFactories();
    ASSERT_EQ(factories.size(), 1);
    // Equal lists mean the same factory is kept. A new one for each call would start at 1 again
    // and command() would repeat its numbers.
    EXPECT_EQ(device.cmdFactories(), factories);
    EXPECT_EQ(factories.first()->protocolVersion(), AbstractHeader::V2);
    EXPECT_EQ(command().seqNo(), 1);
    EXPECT_EQ(command().seqNo(), 2);
    EXPECT_EQ(device.connectionInfo(), ConnectionInfo());
    EXPECT_EQ(device.nComponents(), 1);
    EXPECT_EQ(device.nMembers(), 1);
}

TEST_F(MockDeviceTest, RecordsForMembersAreSentUnchanged)
{
    tDeviceData record;
    record.setTypeId(132);
    record.setFirmwareVersion(FirmwareVersionNumber(1, 2, 3, 4));
    record.setName(QStringLiteral("Mock"));
    // Member 7 lies beyond the single member such a device reports, and its record is passed
    // through as well.
    for (int member : {0, 1, 7})
        EXPECT_EQ(device.patchDeviceDataForMember(record, member).toByteArray(), record.toByteArray());
}

TEST_F(MockDeviceTest, AFailingExecutionRejectsTheCommand)
{
    device.throwOnExecute = true;
    LogCapture log;
    ActivePresetIdRequest *request = device.sendActivePresetIdRequest();
    // Attaching the spies after sending loses nothing, as the answer needs a turn of the event
    // loop.
    RequestSpies spies(request);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return spies.outcomes() == 1; }, Wait_ms));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("broken state")));
}

TEST_F(MockDeviceTest, RequestsOfAnOfflineDeviceTimeOut)
{
    // A device that does not answer gives TimedOut, while one whose execution throws gives
    // RejectedByDevice, so the two cases stay distinguishable to the sender.
    device.setOnline(false);
    ActivePresetIdRequest *request = device.sendActivePresetIdRequest();
    RequestSpies spies(request);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return spies.outcomes() == 1; }, Wait_ms));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::TimedOut);
}

} // namespace
