/*
 * Checks the command queue, resends, time-outs and connection watchdog of the base engine, without
 * real block transfers. A test enqueues factory commands, then either delivers an answer by hand,
 * which is handled within the call, or stays silent and waits for the engine's timers. Results are
 * read from the packets that device recorded and from the spies on responses, time-outs and online
 * changes. Since attach forwards the engine's responses to the device, the spy on the device sees
 * them too.
 */
#include "scripteddevice.h"
#include "support/logcapture.h"

#include "comm/base/abstractdeprotocol.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/v2devicecommandfactory.h"
#include "preset/qelexception.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {
const ConnectionInfo Reach(SerialPortInfo::fromPath("/dev/ttyACM9"));
constexpr quint32 DeviceA = 0xA0A0A0A0;
constexpr quint32 DeviceB = 0xB0B0B0B0;

// The base engine with the simplest possible protocol: every valid second-generation packet is a header, the final
// ones complete the command, nothing is transferred in blocks.
class TestEngine : public AbstractDEProtocol
{
public:
    using AbstractDEProtocol::AbstractDEProtocol;

    AbstractHeader::ProtocolVersion protocolVersion() const override { return AbstractHeader::V2; }
    int currentTimeout_ms() const override { return timeout; }

    // Ten seconds keep the answer time-out out of the tests that answer by hand; tests that need
    // it lower the value to milliseconds.
    int timeout = 10000;
    bool throwOnResend = false;
    int initiated = 0;

protected:
    void initiateBlockTransfer(const DeviceCommand &) override { ++initiated; }
    void resetBlockTransfer() override { }
    AbstractHeaderPtr processIncomingDataInternal(const QByteArray &bytes) override
    {
        // Bytes without a valid header yield a null pointer instead of a header.
        return hasBasicHeader(bytes) ? AbstractHeaderPtr(new BasicHeader(bytes)) : AbstractHeaderPtr();
    }
    QByteArray blockTransferData(quint16) const override { return QByteArray(); }
    bool resendLastBlockIfApplicable() override
    {
        if (throwOnResend)
            throw BlockTransferFailed(QStringLiteral("Block 3 cannot be sent again"));
        // False tells the engine that no single block was sent again, so it repeats the whole
        // command.
        return false;
    }
    bool readyToReport(const AbstractHeaderPtr &header) const override { return header->isFinalResponse(); }
};

class AbstractDEProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { device.attach(engine); }

    // Built from the command's own header, so the sequence number matches and the engine takes it
    // as the answer to that command.
    static QByteArray answer(const DeviceCommand &cmd, quint32 uniqueId = DeviceA)
    {
        return devicePacket(BasicHeader(cmd.header->data()), {BasicHeader::RES}, QByteArray(4, '\0'), uniqueId);
    }
    // An answer with a freely chosen sequence number, for packets that belong to no command but
    // still carry DeviceA's id.
    static QByteArray answerWithSeq(quint16 seqNo, quint8 type = BasicHeader::MsgPresetList)
    {
        BasicHeader header;
        header.setMsgType(BasicHeader::MsgType(type));
        header.setSeqNo(seqNo);
        return devicePacket(header, {BasicHeader::RES}, {}, DeviceA);
    }

    // Declared first because the engine and the spies take its address while they are constructed;
    // the members are also destroyed in reverse order, so the spies go before it.
    ScriptedDevice device;
    TestEngine *engine = new TestEngine(&device, &device);
    // The last argument is the sequence number the factory starts from.
    V2DeviceCommandFactory factory {Reach, 1, 100};
    QSignalSpy responses {&device, &DeviceCommunicator::receivedResponse};
    QSignalSpy timeouts {&device, &DeviceCommunicator::cmdTimedOut};
    // Argument 1 of the signal is the unique id and argument 3 the new state, true for online.
    QSignalSpy online {engine, &AbstractDEProtocol::onlineStateChanged};
};
} // namespace

TEST_F(AbstractDEProtocolTest, KeepsOneCommandInFlight)
{
    const DeviceCommand first = factory.activePresetIdCmd();
    const DeviceCommand second = factory.eraseFlashCmds().constFirst();
    engine->enqueue(first);
    engine->enqueue(second);
    // The first command goes out within enqueue. queuedCount covers only what waits behind it,
    // hence 1 and not 2.
    ASSERT_EQ(device.sent.size(), 1);
    EXPECT_EQ(device.sent[0], first.header->data());
    EXPECT_TRUE(engine->isBusy());
    EXPECT_EQ(engine->queuedCount(), 1);

    device.deliver(answer(first));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), first);
    // The answer releases the next command within the same deliver call, without a turn of the
    // event loop.
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(device.sent[1], second.header->data());

    device.deliver(answer(second));
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), second);
    // The answer had four bytes of message data, yet the third argument is empty: it does not
    // repeat the plain message data.
    EXPECT_TRUE(responses[1][2].toByteArray().isEmpty());
    EXPECT_FALSE(engine->isBusy());
    EXPECT_EQ(engine->initiated, 0);
}

TEST_F(AbstractDEProtocolTest, SilentDeviceGetsItsResendsThenTheCommandTimesOut)
{
    for (int maxResends : {0, 1, 3}) {
        SCOPED_TRACE(maxResends);
        // The fixture is shared by the three rounds, so the counts must start from zero in each.
        device.sent.clear();
        timeouts.clear();
        engine->timeout = 2;
        engine->setMaxResends(maxResends);
        const DeviceCommand silent = factory.activePresetIdCmd();
        const DeviceCommand next = factory.eraseFlashCmds().constFirst();
        engine->enqueue(silent);
        engine->enqueue(next);
        ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
        ASSERT_EQ(timeouts.size(), 1);
        EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), silent);
        // Sent once and resent identically; the next command goes out right after the give-up.
        ASSERT_EQ(device.sent.size(), maxResends + 2);
        for (int i = 0; i <= maxResends; ++i)
            EXPECT_EQ(device.sent[i], silent.header->data());
        EXPECT_EQ(device.sent.last(), next.header->data());
        // Answering the next command leaves the engine idle; otherwise the following round would
        // find it busy and its command would have to wait.
        device.deliver(answer(next));
        EXPECT_FALSE(engine->isBusy());
    }
    EXPECT_EQ(engine->maxResends(), 3);
}

TEST_F(AbstractDEProtocolTest, TransportNotReadyGivesTheCommandUpWithoutSending)
{
    LogCapture log;
    device.ready = false;
    const DeviceCommand cmd = factory.activePresetIdCmd();
    engine->enqueue(cmd);
    // wait only counts signals emitted while it runs, so this also shows that the give-up comes
    // from the event loop and not from within enqueue.
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    EXPECT_TRUE(device.sent.isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Forcing timeout, not ready for ttyACM9")));

    // A link lost between the first send and a resend ends the command at the resend.
    device.ready = true;
    engine->timeout = 2;
    engine->enqueue(factory.activePresetIdCmd());
    ASSERT_EQ(device.sent.size(), 1);
    // The first packet is already out here, so readiness is next asked at the resend. The count
    // staying at 1 shows that nothing was sent then.
    device.ready = false;
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(device.sent.size(), 1);
}

TEST_F(AbstractDEProtocolTest, AnswersAreMatchedBySequenceNumberOnly)
{
    LogCapture log;
    const DeviceCommand cmd = factory.retrievePresetListCmds().constFirst();
    engine->enqueue(cmd);

    // One above the number in flight: close, but no match, so the command stays pending.
    device.deliver(answerWithSeq(cmd.header->seqNo() + 1));
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Received an unasked response from")));
    // A ping answer that matches nothing goes without a word.
    log.clear();
    device.deliver(answerWithSeq(cmd.header->seqNo() + 2, BasicHeader::MsgPing));
    EXPECT_FALSE(log.contains(QStringLiteral("unasked")));
    EXPECT_TRUE(engine->isBusy());

    // Another component and message type, the same sequence number: the answer.
    BasicHeader other(cmd.header->data());
    other.setComponentId(5);
    other.setMsgType(BasicHeader::MsgDeviceData);
    device.deliver(devicePacket(other, {BasicHeader::RES}, {}, DeviceA));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
    // The reported command is the one enqueued, while the header is the one received, here with
    // component 5.
    EXPECT_EQ(responses[0][1].value<AbstractHeaderPtr>()->componentId(), 5);
}

TEST_F(AbstractDEProtocolTest, EveryCommandIsReportedOnce)
{
    LogCapture log;
    engine->timeout = 2;
    // Without resends the first 2 ms time-out already gives the command up.
    engine->setMaxResends(0);
    const DeviceCommand late = factory.activePresetIdCmd();
    engine->enqueue(late);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    // The answer that comes after the give-up finds no command in flight.
    device.deliver(answer(late));
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Received an unasked response from")));

    // Back to the long time-out, so that the second half cannot add a time-out of its own to the
    // final count of 1.
    engine->timeout = 10000;
    const DeviceCommand twice = factory.activePresetIdCmd();
    engine->enqueue(twice);
    device.deliver(answer(twice));
    // The first answer already completed the command, so its repetition finds nothing in flight.
    device.deliver(answer(twice));
    EXPECT_EQ(responses.size(), 1);
    EXPECT_EQ(timeouts.size(), 1);
}

TEST_F(AbstractDEProtocolTest, CancelRemovesAWaitingCommandSilently)
{
    LogCapture log;
    const DeviceCommand inFlight = factory.activePresetIdCmd();
    const DeviceCommand waiting = factory.eraseFlashCmds().constFirst();
    const DeviceCommand last = factory.activePresetIdCmd();
    engine->enqueue(inFlight);
    engine->enqueue(waiting);
    engine->enqueue(last);

    engine->cancelCmd(waiting);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Cancelled cmd seqNumber: %1").arg(waiting.seqNo(), 0, 16)));
    // Two commands were waiting behind the one in flight; one is left.
    EXPECT_EQ(engine->queuedCount(), 1);

    // An engine that cannot abort lets the command in flight run on.
    engine->cancelCmd(inFlight);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("could not be aborted.")));
    EXPECT_TRUE(engine->isBusy());
    device.deliver(answer(inFlight));
    // The answer moves the engine straight on to last, and the cancelled command never reaches the
    // link.
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(device.sent[1], last.header->data());
    EXPECT_TRUE(timeouts.isEmpty());

    // A command the engine never saw changes nothing.
    engine->cancelCmd(factory.activePresetIdCmd());
    // last is still in flight, so the engine is busy although the queue is empty.
    EXPECT_TRUE(engine->isBusy());
    EXPECT_EQ(engine->queuedCount(), 0);
}

// Senders that number their commands on their own (a device's requests, the command console) can build commands
// with the same numbers: a cancel takes the command it was given, never another sender's.
TEST_F(AbstractDEProtocolTest, CancelLeavesAnotherSendersCommandWithTheSameNumbers)
{
    LogCapture log;
    const DeviceCommand inFlight = factory.activePresetIdCmd();
    const DeviceCommand mine = factory.recallPresetCmd(3, false, false);
    // Starting from the number of mine makes this factory produce a command with the same sequence
    // number.
    V2DeviceCommandFactory otherSender {Reach, 1, quint16(mine.seqNo())};
    const DeviceCommand foreign = otherSender.liveModePulseCmd(3000, 50);
    // The premise of the test: the two compare equal although they are different commands, so
    // equality cannot tell the engine which one to cancel.
    ASSERT_EQ(foreign, mine);
    engine->enqueue(inFlight);
    engine->enqueue(foreign);
    engine->enqueue(mine);

    // foreign waits ahead of mine, so a search by equality would have removed it first.
    engine->cancelCmd(mine);
    device.deliver(answer(inFlight));
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(device.sent[1], foreign.header->data());

    // Not the sender's own command in flight: nothing to abort.
    engine->cancelCmd(mine);
    EXPECT_FALSE(log.contains(QStringLiteral("could not be aborted.")));
    device.deliver(answer(foreign));
    ASSERT_EQ(responses.size(), 2);
    // Comparing the commands would prove nothing, as they are equal; the header tells them apart.
    EXPECT_EQ(responses[1][0].value<DeviceCommand>().header, foreign.header);
    // mine was removed from the queue by the first cancel, so nothing follows foreign.
    EXPECT_EQ(device.sent.size(), 2);
    EXPECT_FALSE(engine->isBusy());
}

TEST_F(AbstractDEProtocolTest, FailedBlockResendGivesTheCommandUpAtOnce)
{
    LogCapture log;
    engine->timeout = 2;
    engine->throwOnResend = true;
    const DeviceCommand write = factory.sendPresetCmd(1, QByteArray(100, 'x'), 0, false);
    engine->enqueue(write);
    // Unlike the plain commands above, a preset write makes the engine start a block transfer.
    EXPECT_EQ(engine->initiated, 1);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    // The exception comes at the first resend and ends the command there, so only the original
    // packet was sent.
    EXPECT_EQ(device.sent.size(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Block 3 cannot be sent again")));
}

TEST_F(AbstractDEProtocolTest, BlockCommandWithoutBlockResendIsResentWhole)
{
    engine->timeout = 2;
    engine->setMaxResends(1);
    const DeviceCommand write = factory.sendPresetCmd(1, QByteArray(100, 'x'), 0, false);
    engine->enqueue(write);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    // The first send plus the one resend allowed. TestEngine reports no block resend, so the
    // command is repeated from its start.
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(device.sent[1], write.header->data());
}

TEST_F(AbstractDEProtocolTest, WatchdogTracksTheConnection)
{
    QSignalSpy started(engine, &AbstractDEProtocol::newProtocolStarted);
    // The watchdog falls due between the first and the second resend of the silent command.
    engine->setConnectionTimeout(30);
    engine->timeout = 20;
    const DeviceCommand inFlight = factory.activePresetIdCmd();
    const DeviceCommand waiting = factory.eraseFlashCmds().constFirst();

    // No command is in flight, yet the packet tells the engine which device it talks to and starts
    // the protocol.
    device.deliver(answerWithSeq(999));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][1].toUInt(), DeviceA);
    EXPECT_EQ(started[0][2].toInt(), int(AbstractHeader::V2));
    // The watchdog was running since construction: the device was never offline.
    EXPECT_TRUE(online.isEmpty());

    engine->enqueue(inFlight);
    engine->enqueue(waiting);
    ASSERT_TRUE(online.wait(TestSupport::WillHappenMs));
    ASSERT_EQ(online.size(), 1);
    EXPECT_EQ(online[0][1].toUInt(), DeviceA);
    EXPECT_FALSE(online[0][3].toBool());
    // Going offline ends both commands, the one in flight first and then the waiting one, though
    // the latter was never sent.
    ASSERT_EQ(timeouts.size(), 2);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), inFlight);
    EXPECT_EQ(timeouts[1][0].value<DeviceCommand>(), waiting);
    EXPECT_FALSE(engine->isBusy());
    EXPECT_LT(device.sent.size(), 4);

    // The next sign of life brings it back, and silence takes it away again.
    EXPECT_TRUE(engine->notifyPing(DeviceA));
    // A ping is enough to report the device online again, with no command answered.
    ASSERT_EQ(online.size(), 2);
    EXPECT_TRUE(online[1][3].toBool());
    ASSERT_TRUE(online.wait(TestSupport::WillHappenMs));
    EXPECT_FALSE(online[2][3].toBool());
    // Coming back with the same unique id is not a new start of the protocol.
    EXPECT_EQ(started.size(), 1);
}

TEST_F(AbstractDEProtocolTest, SilentNewEngineReportsOfflineOnceWithUnknownId)
{
    engine->setConnectionTimeout(5);
    ASSERT_TRUE(online.wait(TestSupport::WillHappenMs));
    // No packet has arrived, so the engine has no device id to report.
    EXPECT_EQ(online[0][1].toUInt(), AbstractDEProtocol::UnknownUniqueId);
    EXPECT_FALSE(online[0][3].toBool());
    // Fifty milliseconds are ten watchdog periods, and no second report comes in them.
    EXPECT_FALSE(online.wait(50));
}

TEST_F(AbstractDEProtocolTest, AnswerTimeoutLongerThanTheWatchdogStretchesIt)
{
    LogCapture log;
    engine->setConnectionTimeout(20);
    engine->timeout = 150;
    engine->setMaxResends(0);
    device.deliver(answerWithSeq(999));
    // What the watchdog had reported when the answer's time-out came; timers that are overdue together (a busy
    // machine) still fire in the order of their deadlines.
    int onlineChangesAtTimeout = -1;
    QObject::connect(&device, &DeviceCommunicator::cmdTimedOut, [&] {
        // Only the first time-out is recorded. The start value -1 means that none has come yet,
        // which differs from a time-out with 0 online changes.
        if (onlineChangesAtTimeout < 0)
            onlineChangesAtTimeout = online.count();
    });
    engine->enqueue(factory.activePresetIdCmd());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Extending connection timeout to 0 seconds")));
    ASSERT_TRUE(TestSupport::waitForSignals(timeouts));
    // Unstretched, the watchdog would have fired after 20 ms, long before the time-out of 150 ms.
    EXPECT_EQ(onlineChangesAtTimeout, 0);
}

TEST_F(AbstractDEProtocolTest, DisabledWatchdogReportsNothing)
{
    engine->setConnectionTimeout(5);
    engine->disableConnectionTimeout();
    EXPECT_FALSE(engine->isConnectionTimeoutEnabled());
    device.deliver(answerWithSeq(1));
    // Neither the 5 ms set before nor the packet just delivered starts the watchdog again.
    EXPECT_FALSE(online.wait(50));
    EXPECT_TRUE(online.isEmpty());
}

TEST_F(AbstractDEProtocolTest, AnotherDeviceAtTheSameReachEndsEverythingPending)
{
    LogCapture log;
    // With the watchdog off, the offline report below can only come from the changed id.
    engine->disableConnectionTimeout();
    QSignalSpy started(engine, &AbstractDEProtocol::newProtocolStarted);
    const DeviceCommand first = factory.activePresetIdCmd();
    // Makes DeviceA the known device; without it the later packet would be the first id seen and
    // not a change.
    device.deliver(answerWithSeq(1));
    engine->enqueue(first);
    engine->enqueue(factory.activePresetIdCmd());

    device.deliver(devicePacket(BasicHeader(answerWithSeq(2)), {BasicHeader::RES}, {}, DeviceB));
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("uniqueId changed from 0xa0a0a0a0 to 0xb0b0b0b0 . It "
                                            "seems we're not talking to the device we addressed.")));
    ASSERT_EQ(online.size(), 1);
    // The offline report names the old device, while the engine already holds the id of the new
    // one.
    EXPECT_EQ(online[0][1].toUInt(), DeviceA);
    EXPECT_FALSE(online[0][3].toBool());
    EXPECT_EQ(timeouts.size(), 2);
    EXPECT_EQ(engine->uniqueId(), DeviceB);
    // Only the start with DeviceA is counted: the packet that changes the id does not announce a
    // new protocol by itself.
    EXPECT_EQ(started.size(), 1);

    // A ping answer of a third device is refused as well.
    EXPECT_FALSE(engine->notifyPing(0xC0C0C0C0));
    // The same id passes on the second call, since the refused ping has already made it the
    // current one.
    EXPECT_TRUE(engine->notifyPing(0xC0C0C0C0));
}

TEST_F(AbstractDEProtocolTest, PreparedForDeletionReportsEverythingPendingWithoutSignals)
{
    const DeviceCommand inFlight = factory.activePresetIdCmd();
    const DeviceCommand waiting = factory.activePresetIdCmd();
    engine->enqueue(inFlight);
    engine->enqueue(waiting);
    QSignalSpy started(engine, &AbstractDEProtocol::newProtocolStarted);
    engine->prepareForDeletion();
    // The commands arrive through notifyTimeout, which the engine calls on the device, the one in
    // flight first. The engine's own online and start signals stay silent.
    ASSERT_EQ(device.timedOut.size(), 2);
    EXPECT_EQ(device.timedOut[0], inFlight);
    EXPECT_EQ(device.timedOut[1], waiting);
    EXPECT_FALSE(engine->isBusy());
    EXPECT_TRUE(online.isEmpty());
    EXPECT_TRUE(started.isEmpty());
    // The engine can be deleted by hand here because nothing is left pending; no later code in the
    // test uses it.
    delete engine;
}
