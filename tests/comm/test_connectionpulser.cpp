/*
 * Checks how a ConnectionPulser holds a device in connection mode: which pulses it queues, what
 * they carry, and which states and error codes it emits. A test drives the pulser, waits until the
 * command shows up in the FakeCommunicator's queue, then plays the device's part by answering it,
 * rejecting it or letting it time out. The outcome is read from two places, the pulse body decoded
 * by pulseOf and the signals recorded by the spy. Answered and failed commands stay in the queue,
 * so its indexes follow the order of sending within a test.
 */
#include "fakecommunicator.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/connectionpulser.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtEndian>

namespace test_connectionpulser {

namespace {

const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB7"));

// A period long enough that the timer never fires during a test; pulses are sent by hand.
constexpr int NoTimerPulses = 600000;

struct Pulse
{
    int timeout_ms;
    int monitoringPeriod;
};

// Reads the time-out from bytes 2 and 3, low byte first, and the monitoring period from byte 4;
// 7000 (0x1B58) travels as 58 1B. The cast to quint8 matters where char is signed, as a period of
// 255 would otherwise read as -1. A body too short gives -1 in both fields, which no real pulse
// can decode to. ASSERT macros can't be used here because the function returns a value.
Pulse pulseOf(const DeviceCommand &cmd)
{
    EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgLiveModePulse);
    const QByteArray body = cmd.header->msgData();
    if (body.size() < 5) {
        ADD_FAILURE() << "short pulse body";
        return {-1, -1};
    }
    return {qFromLittleEndian<quint16>(body.constData() + 2), quint8(body.at(4))};
}

class ConnectionPulserTest : public testing::Test
{
protected:
    ConnectionPulserTest()
        : device(&transport, SerialReach)
        , pulser(new ConnectionPulser(&device))
        , states(pulser, &ConnectionPulser::connectionStateChanged)
    {
    }
    // Runs before the fixture's members are destroyed, so what is drained here still finds the
    // device and the transport alive.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // Gives the recorded signals in order of emission, counted from the last states.clear().
    // Comparing the whole list also catches a signal too many.
    QList<QPair<ConnectionPulser::ConnectionState, ConnectionPulser::ErrorCode>> stateChanges() const
    {
        QList<QPair<ConnectionPulser::ConnectionState, ConnectionPulser::ErrorCode>> result;
        for (const QList<QVariant> &args : states)
            result.append({args.at(0).value<ConnectionPulser::ConnectionState>(),
                           args.at(1).value<ConnectionPulser::ErrorCode>()});
        return result;
    }

    // Starts pulsing and answers the first pulse.
    void connectPulser()
    {
        pulser->startPulsing(NoTimerPulses, 7000);
        ASSERT_TRUE(transport.waitForQueued(1));
        transport.answer(transport.queued.last());
        ASSERT_TRUE(pulser->isConnected());
        // Later checks see just the changes after connecting. The answered pulse stays in the
        // queue, though, so a test's next pulse is the second one, at index 1.
        states.clear();
    }

    // The order of these members matters: the device is built on the transport, the pulser on the
    // device, and the spy connects to the pulser. The pulser is not deleted here, as it goes with
    // its device.
    FakeCommunicator transport;
    TestDevice device;
    ConnectionPulser *pulser;
    QSignalSpy states;
};

using State = ConnectionPulser::ConnectionState;
using Code = ConnectionPulser::ErrorCode;
using Change = QPair<State, Code>;

// Connecting is emitted within startPulsing itself, before the pulse is waited for; Connected
// needs the answer.
TEST_F(ConnectionPulserTest, StartSendsAPulseAtOnceAndAnAnswerConnects)
{
    pulser->startPulsing(NoTimerPulses, 7000);
    EXPECT_EQ(stateChanges(), QList<Change>({{ConnectionPulser::Connecting, ConnectionPulser::NoError}}));
    ASSERT_TRUE(transport.waitForQueued(1));
    const Pulse pulse = pulseOf(transport.queued.first());
    EXPECT_EQ(pulse.timeout_ms, 7000);
    EXPECT_EQ(pulse.monitoringPeriod, 0);
    EXPECT_FALSE(pulser->isConnected());

    transport.answer(transport.queued.first());
    EXPECT_TRUE(pulser->isConnected());
    EXPECT_EQ(stateChanges(),
              QList<Change>({{ConnectionPulser::Connecting, ConnectionPulser::NoError},
                             {ConnectionPulser::Connected, ConnectionPulser::NoError}}));
}

// With no start to set it, the time-out goes out as 65535, the largest value its two bytes can
// hold.
TEST_F(ConnectionPulserTest, PulseBeforeTheFirstStartCarriesTheUnsetTimeout)
{
    pulser->sendPulse();
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(pulseOf(transport.queued.first()).timeout_ms, 65535);
}

struct PeriodCase
{
    int ms;
    int carried;
};

class MonitoringPeriod : public ConnectionPulserTest, public testing::WithParamInterface<PeriodCase>
{
};

// The period is divided by ten, rounded down and held within 0 to 255: 15 ms gives 1, 9 ms gives
// 0, and 5000 ms gives 255 where a wrapped 500 would read 244. Negative periods give 0, which is
// also what a pulse carries if no period was set.
TEST_P(MonitoringPeriod, TravelsInUnitsOfTenMilliseconds)
{
    pulser->setMonitoringPeriod(GetParam().ms);
    pulser->sendPulse();
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(pulseOf(transport.queued.first()).monitoringPeriod, GetParam().carried);
}

// Periods beyond the 8-bit field give the longest period, not a wrapped-around short one.
INSTANTIATE_TEST_SUITE_P(ConnectionPulser, MonitoringPeriod,
                         testing::Values(PeriodCase {100, 10}, PeriodCase {15, 1}, PeriodCase {0, 0}, PeriodCase {9, 0},
                                         PeriodCase {2550, 255}, PeriodCase {5000, 255}, PeriodCase {-100, 0}));

// Cut to 16 bits by wrapping, 100000 would arrive as 34464 and end connection mode far too early.
TEST_F(ConnectionPulserTest, ConnectionModeTimeoutBeyondSixteenBitsIsCutToTheLongest)
{
    pulser->startPulsing(NoTimerPulses, 100000);
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(pulseOf(transport.queued.first()).timeout_ms, 65535);
}

TEST_F(ConnectionPulserTest, StopWithoutStartSendsAndEmitsNothing)
{
    pulser->stopPulsing();
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_EQ(states.count(), 0);
}

// A period of 1 ms makes the timer overtake the unanswered pulse. The skipped ones can be seen in
// the log alone, so the test counts the messages there and then checks that the queue has not
// grown. Once the answer is in, a later tick sends the second pulse.
TEST_F(ConnectionPulserTest, TimerPulsesAreSkippedWhileOneIsOpen)
{
    LogCapture log;
    pulser->startPulsing(1, 7000);
    ASSERT_TRUE(transport.waitForQueued(1));
    // Several timer pulses come and go while the first is unanswered.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return log.texts().count(QStringLiteral("Skipping LiveModePulse...")) >= 3; }, TestSupport::WillHappenMs));
    EXPECT_EQ(transport.queued.size(), 1);

    transport.answer(transport.queued.first());
    ASSERT_TRUE(transport.waitForQueued(2));
    EXPECT_EQ(pulseOf(transport.queued.at(1)).timeout_ms, 7000);
    pulser->stopPulsing();
}

// A restart does not keep the old connection: Connecting is emitted again, and the new pulse has
// to be answered before Connected returns.
TEST_F(ConnectionPulserTest, StartWhileConnectedGoesBackToConnecting)
{
    connectPulser();
    pulser->startPulsing(NoTimerPulses, 7000);
    ASSERT_TRUE(transport.waitForQueued(2));
    EXPECT_EQ(stateChanges(), QList<Change>({{ConnectionPulser::Connecting, ConnectionPulser::NoError}}));
    transport.answer(transport.queued.last());
    EXPECT_EQ(stateChanges(),
              QList<Change>({{ConnectionPulser::Connecting, ConnectionPulser::NoError},
                             {ConnectionPulser::Connected, ConnectionPulser::NoError}}));
}

struct FailureCase
{
    const char *name;
    // A plain function pointer, so the lambdas given for it can't capture; they get all they need
    // as arguments.
    void (*fail)(FakeCommunicator &transport, const DeviceCommand &cmd);
    ConnectionPulser::ErrorCode code;
};

class PulseFailure : public ConnectionPulserTest, public testing::WithParamInterface<FailureCase>
{
};

// The queue tells the story by index: 0 is the answered pulse from connectPulser, 1 the one that
// fails, 2 the closing pulse and 3 the pulse of the new start.
TEST_P(PulseFailure, TurnsPulsingOffAndEndsConnectionMode)
{
    connectPulser();
    LogCapture log;
    pulser->sendPulse();
    ASSERT_TRUE(transport.waitForQueued(2));
    GetParam().fail(transport, transport.queued.at(1));

    EXPECT_EQ(stateChanges(), QList<Change>({{ConnectionPulser::NotConnected, GetParam().code}}));
    EXPECT_FALSE(pulser->isConnected());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Turning it off.")));
    // The closing pulse: time-out 0 and no monitoring.
    ASSERT_TRUE(transport.waitForQueued(3));
    const Pulse closing = pulseOf(transport.queued.at(2));
    EXPECT_EQ(closing.timeout_ms, 0);
    EXPECT_EQ(closing.monitoringPeriod, 0);

    // A new start begins the cycle again.
    pulser->startPulsing(NoTimerPulses, 7000);
    ASSERT_TRUE(transport.waitForQueued(4));
    EXPECT_EQ(stateChanges().last(), Change(ConnectionPulser::Connecting, ConnectionPulser::NoError));
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionPulser, PulseFailure,
    testing::Values(FailureCase {"TimedOut", [](FakeCommunicator &t, const DeviceCommand &c) { t.timeOut(c); },
                                 ConnectionPulser::PulseTimedOut},
                    FailureCase {"Rejected",
                                 [](FakeCommunicator &t, const DeviceCommand &c) { t.answerError(c, 0x0101); },
                                 ConnectionPulser::PulseFailed}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST_F(ConnectionPulserTest, StopAbortsTheOpenPulseAndSendsTheClosingPulse)
{
    LogCapture log;
    // Gives the opening pulse a period of 10 units, so the 0 in the closing pulse shows that
    // monitoring is dropped and not just unset.
    pulser->setMonitoringPeriod(100);
    pulser->startPulsing(NoTimerPulses, 7000);
    ASSERT_TRUE(transport.waitForQueued(1));
    // A copy, since the queue grows by the closing pulse before this command is looked up and
    // answered again.
    const DeviceCommand open = transport.queued.first();

    pulser->stopPulsing();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return transport.cancelled.contains(open); }, TestSupport::WillHappenMs));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("ConnectionPulse aborted.")));
    EXPECT_EQ(stateChanges(),
              QList<Change>({{ConnectionPulser::Connecting, ConnectionPulser::NoError},
                             {ConnectionPulser::NotConnected, ConnectionPulser::NoError}}));
    ASSERT_TRUE(transport.waitForQueued(2));
    const Pulse closing = pulseOf(transport.queued.at(1));
    EXPECT_EQ(closing.timeout_ms, 0);
    EXPECT_EQ(closing.monitoringPeriod, 0);

    // A late answer of the aborted pulse changes nothing.
    transport.answer(open);
    EXPECT_EQ(states.count(), 2);
    // Stopping twice emits NotConnected once.
    pulser->stopPulsing();
    EXPECT_EQ(states.count(), 2);
}

// What answers on the line of a device gone offline may be another amplifier, plugged in before the port list missed
// the swap: nothing is sent there, not even the closing pulse.
TEST_F(ConnectionPulserTest, AnOfflineDeviceIsNotPulsedAndPulsingTurnsOff)
{
    connectPulser();
    // One component with its bit cleared is enough for the device to count as offline.
    device.online = QBitArray(1, false);
    pulser->sendPulse();
    EXPECT_EQ(stateChanges(), QList<Change>({{ConnectionPulser::NotConnected, ConnectionPulser::PulseTimedOut}}));

    // Started again while it is still offline, it turns off at once.
    pulser->startPulsing(NoTimerPulses, 7000);
    EXPECT_FALSE(pulser->isConnected());
    EXPECT_EQ(stateChanges().last(), Change(ConnectionPulser::NotConnected, ConnectionPulser::PulseTimedOut));
    TestSupport::drainDeferredDeletes();
    // The one command is the pulse from connectPulser; neither sendPulse, the restart nor turning
    // off has added another.
    EXPECT_EQ(transport.queued.size(), 1);
}

// Uses a device of its own on the heap, so that it can be deleted mid-test while pulsing is on.
// The QPointer turns null when the pulser is destroyed.
TEST_F(ConnectionPulserTest, IsDeletedWithItsDevice)
{
    auto *ownDevice = new TestDevice(&transport, SerialReach);
    QPointer<ConnectionPulser> own = new ConnectionPulser(ownDevice);
    own->startPulsing(NoTimerPulses, 7000);
    delete ownDevice;
    EXPECT_TRUE(own.isNull());
}

} // namespace

} // namespace test_connectionpulser
