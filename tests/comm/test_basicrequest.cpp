/*
 * Tests the life of a request from send() to its single outcome. Against the fake transport it
 * checks that signals for other senders' commands are ignored, and that a rejection, time-out,
 * abort or exception ends the request once and withdraws what is still pending. Further tests
 * cover several units, the retained local address and a device destroyed during a request, and one
 * runs over a serial line fixture with a SLIP exchanger. The fake transport answers synchronously,
 * while queueing, cancelling and deletion need a turn of the event loop, so the tests run the loop
 * between those steps.
 */
#include "comm/base/scripteddevice.h"
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/base/deviceerror.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/simplecommandrequest.h"
#include "preset/qelexception.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/slipptyfixture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <functional>

namespace test_basicrequest {

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB3"));

// A builder of n recall commands per factory.
SimpleCommandRequest::CommandBuilder recalls(int n)
{
    // Captures n by value because the request calls the builder after recalls() has returned. It
    // runs once per factory, so recalls(2) on a device with two factories gives four commands.
    return [n](const AbstractDeviceCommandFactory *factory) {
        QList<DeviceCommand> cmds;
        for (int i = 0; i < n; ++i)
            cmds.append(factory->recallPresetCmd(quint8(i), false, false));
        return cmds;
    };
}

class BasicRequestTest : public ::testing::Test
{
protected:
    // Sends a request of n recall commands and waits until the transport has them.
    SimpleCommandRequest *sendRecalls(int n)
    {
        auto *request = new SimpleCommandRequest(&device, recalls(n));
        request->send();
        // The target is computed right after send(), when the new commands are still waiting in
        // the event loop: with one command queued before and n = 1 it waits for 2. EXPECT is used
        // because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(transport.waitForQueued(transport.queued.size() + n));
        return request;
    }

    // A request is deleted through the event loop after its outcome; draining here does that while
    // the device and transport still exist.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // Declared before the device that points to it, so it is destroyed after it.
    FakeCommunicator transport;
    TestDevice device {&transport, SerialReach};
};

// Maps the progress of its one transfer onto the second half of the whole.
class SecondHalfRequest : public SimpleCommandRequest
{
public:
    using SimpleCommandRequest::SimpleCommandRequest;
    // A reported 0 becomes 0.5, 0.5 becomes 0.75 and 1 stays 1.
    double totalProgress(double progress) const override { return 0.5 + progress / 2; }
};

// A device on a serial line whose transport its requests share with a sender that numbers its commands on its own
// (the command console).
class SharedLineTest : public SlipPtyFixture
{
protected:
    void SetUp() override
    {
        SlipPtyFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here.
        if (HasFatalFailure())
            return;
        // Nothing here waits for a time-out.
        transport.setAnswerTimeout(10000);
    }

    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // Stays above the device and the spy, which both take its address; the spy can connect only to
    // a constructed object.
    SlipDataExchanger transport;
    TestDevice amplifier {&transport, ConnectionInfo(pty.portA())};
    QSignalSpy answers {&transport, &DeviceCommunicator::receivedResponse};
};

class ThrowingRequest : public SimpleCommandRequest
{
public:
    using SimpleCommandRequest::SimpleCommandRequest;

protected:
    // Throws from inside the handling of an answer, which the request must turn into a failure of
    // its own.
    void processResponse(const AbstractHeaderPtr &, const QByteArray &) override
    {
        throw QelException(QStringLiteral("unusable answer"));
    }
};
} // namespace

// send() lists the command as pending at once but hands it to the transport by a queued call, so
// the transport's list stays empty until the loop runs. The 2000 ms are set before send() and
// travel inside the command.
TEST_F(BasicRequestTest, CommandsReachTheTransportOnlyThroughTheEventLoopWithTheRequestsTimeout)
{
    LogCapture log;
    auto *request = new SimpleCommandRequest(&device, recalls(1));
    request->setCmdTimeout(2000);
    request->send();
    EXPECT_TRUE(transport.queued.isEmpty());
    ASSERT_EQ(request->pendingCmds().size(), 1);

    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(transport.queued.first().cmdTimeout_ms, 2000);
    EXPECT_EQ(transport.queued.first(), request->pendingCmds().first());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("sending DeviceCommand(")));

    RequestSpies spies(request);
    transport.answer(transport.queued.first());
    EXPECT_EQ(spies.finished.count(), 1);
    EXPECT_TRUE(request->pendingCmds().isEmpty());
}

TEST_F(BasicRequestTest, DefaultTimeoutIsHalfASecond)
{
    SimpleCommandRequest *request = sendRecalls(1);
    EXPECT_EQ(transport.queued.first().cmdTimeout_ms, 500);
    // Ends the unanswered request, so that TearDown can delete it.
    request->abort();
}

// Requests that share a transport all hear its signals and have to pick out their own commands.
// The queued list holds mine at 0, the other at 1 and the third at 2.
TEST_F(BasicRequestTest, AnswersToForeignCommandsLeaveTheRequestUntouched)
{
    SimpleCommandRequest *mine = sendRecalls(1);
    SimpleCommandRequest *other = sendRecalls(1);
    RequestSpies mineSpies(mine);
    RequestSpies otherSpies(other);

    const DeviceCommand otherCmd = transport.queued.at(1);
    transport.answer(otherCmd);
    transport.progress(otherCmd, 0.5);
    EXPECT_EQ(mineSpies.outcomes(), 0);
    EXPECT_EQ(mineSpies.progressed.count(), 0);
    EXPECT_EQ(mine->pendingCmds().size(), 1);
    EXPECT_EQ(otherSpies.finished.count(), 1);

    // A time-out of a foreign command does not fail it either.
    auto *third = sendRecalls(1);
    RequestSpies thirdSpies(third);
    transport.timeOut(transport.queued.at(2));
    EXPECT_EQ(mineSpies.outcomes(), 0);
    EXPECT_EQ(thirdSpies.reason(), BasicRequest::TimedOut);

    transport.answer(transport.queued.first());
    EXPECT_EQ(mineSpies.finished.count(), 1);
}

// The counterpart to the foreign command below: here both requests hold the very same command, so
// one answer must finish both.
TEST_F(BasicRequestTest, TwoRequestsHoldingEqualCommandsBothTakeTheAnswer)
{
    const DeviceCommand shared = device.cmdFactories().first()->recallPresetCmd(4, false, false);
    const auto builder = [shared](const AbstractDeviceCommandFactory *) { return QList<DeviceCommand> {shared}; };
    auto *first = new SimpleCommandRequest(&device, builder);
    auto *second = new SimpleCommandRequest(&device, builder);
    RequestSpies firstSpies(first);
    RequestSpies secondSpies(second);
    first->send();
    second->send();
    ASSERT_TRUE(transport.waitForQueued(2));

    transport.answer(shared);
    EXPECT_EQ(firstSpies.finished.count(), 1);
    EXPECT_EQ(secondSpies.finished.count(), 1);
}

// Another sender on the same line (the command console, a discovery query) numbers its commands on its own: its
// command may carry the reach, sequence number and component of the request's, and still is not the request's.
TEST_F(BasicRequestTest, ForeignCommandWithTheSameNumbersLeavesTheRequestUntouched)
{
    struct Case
    {
        const char *name;
        std::function<void(const DeviceCommand &)> report;
    };
    const QList<Case> cases {
        {"answer", [this](const DeviceCommand &cmd) { transport.answer(cmd); }},
        {"rejection", [this](const DeviceCommand &cmd) { transport.answerError(cmd, DeviceError::Busy); }},
        {"time-out", [this](const DeviceCommand &cmd) { transport.timeOut(cmd); }},
        {"progress", [this](const DeviceCommand &cmd) { transport.progress(cmd, 0.5); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimpleCommandRequest *request = sendRecalls(1);
        RequestSpies spies(request);
        // The list grows with each case, so the newest entry is this request's.
        const DeviceCommand own = transport.queued.last();
        // A factory of its own whose numbering has reached the request's: a live-mode pulse, not a recall.
        V2DeviceCommandFactory otherSender(SerialReach, 1, quint16(own.seqNo()));
        const DeviceCommand foreign = otherSender.liveModePulseCmd(3000, 50);
        // Makes sure that the numbers really collide; otherwise the checks below would pass
        // without testing anything.
        ASSERT_EQ(foreign.seqNo(), own.seqNo());
        ASSERT_EQ(foreign.componentId(), own.componentId());

        c.report(foreign);
        EXPECT_EQ(spies.outcomes(), 0);
        EXPECT_EQ(spies.progressed.count(), 0);
        EXPECT_EQ(request->pendingCmds().size(), 1);

        // Shows that the request is still listening: a rejection of its own command does end it.
        transport.answerError(own, DeviceError::UnknownResource);
        ASSERT_EQ(spies.failed.count(), 1);
        EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
        EXPECT_EQ(request->error().code, quint32(DeviceError::UnknownResource));
        TestSupport::drainDeferredDeletes();
    }
}

// The first command is answered and the second rejected, so only the third is left to cancel.
// Later answers to it must neither add an outcome nor replace the Busy code.
TEST_F(BasicRequestTest, ErrorAnswerFailsOnceWithTheDevicesCodeAndCancelsTheRest)
{
    LogCapture log;
    SimpleCommandRequest *request = sendRecalls(3);
    RequestSpies spies(request);
    EXPECT_EQ(request->error().code, quint32(DeviceError::NoErrorCode));
    const QList<DeviceCommand> cmds = transport.queued;

    transport.answer(cmds.at(0));
    transport.answerError(cmds.at(1), DeviceError::Busy);
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
    EXPECT_EQ(request->error().code, quint32(DeviceError::Busy));
    EXPECT_EQ(request->error().toString(), QStringLiteral("BUSY"));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Request rejected by device: BUSY")));

    // The command still waiting on the transport is withdrawn; the rejected one has ended there already.
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.cancelled, QList<DeviceCommand> {cmds.at(2)});

    transport.answerError(cmds.at(2), DeviceError::Internal);
    transport.answer(cmds.at(2));
    EXPECT_EQ(spies.outcomes(), 1);
    EXPECT_EQ(request->error().code, quint32(DeviceError::Busy));
}

// The timed-out command itself is not cancelled; of the other two the newest goes first, so the
// order is 2, 0.
TEST_F(BasicRequestTest, TimeoutOfOneOfSeveralCommandsFailsOnceAndCancelsTheOthers)
{
    SimpleCommandRequest *request = sendRecalls(3);
    RequestSpies spies(request);
    const QList<DeviceCommand> cmds = transport.queued;

    transport.timeOut(cmds.at(1));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::TimedOut);
    EXPECT_TRUE(request->pendingCmds().isEmpty());
    QCoreApplication::processEvents();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(transport.cancelled, (QList<DeviceCommand> {cmds.at(2), cmds.at(0)}));

    transport.answer(cmds.at(0));
    transport.timeOut(cmds.at(2));
    transport.progress(cmds.at(2), 0.3);
    EXPECT_EQ(spies.outcomes(), 1);
    EXPECT_EQ(spies.progressed.count(), 0);
}

TEST_F(BasicRequestTest, AbortCancelsEveryPendingCommandNewestFirst)
{
    LogCapture log;
    SimpleCommandRequest *request = sendRecalls(3);
    RequestSpies spies(request);
    const QList<DeviceCommand> cmds = transport.queued;
    transport.answer(cmds.at(0));

    request->abort();
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::Aborted);
    // Cancelling is a queued call like queueing.
    EXPECT_TRUE(transport.cancelled.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.cancelled, (QList<DeviceCommand> {cmds.at(2), cmds.at(1)}));

    // The request still exists here, since processEvents() does not carry out its deferred
    // deletion. A second abort finds nothing pending and stays silent.
    request->abort();
    transport.answer(cmds.at(1));
    transport.answer(cmds.at(2));
    EXPECT_EQ(spies.outcomes(), 1);
}

// An unsent request has nothing to end: abort() emits no outcome and schedules no deletion, so the
// test has to delete it.
TEST_F(BasicRequestTest, AbortWithoutPendingCommandsEmitsNothingAndKeepsTheRequest)
{
    // QPointer turns null when the request is deleted, which is how the tests observe its end.
    QPointer<SimpleCommandRequest> request = new SimpleCommandRequest(&device, recalls(1));
    RequestSpies spies(request);
    request->abort();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(spies.outcomes(), 0);
    ASSERT_FALSE(request.isNull());
    EXPECT_TRUE(transport.cancelled.isEmpty());
    delete request;
}

TEST_F(BasicRequestTest, ProgressOfOwnCommandsGoesThroughTotalProgress)
{
    struct Case
    {
        bool mapped;
        double reported;
        double expected;
    };
    for (const Case &c :
         {Case {false, 0.25, 0.25}, Case {false, 1.0, 1.0}, Case {true, 0.0, 0.5}, Case {true, 0.5, 0.75}}) {
        SCOPED_TRACE(c.mapped ? "mapped" : "plain");
        auto *request
            = c.mapped ? new SecondHalfRequest(&device, recalls(1)) : new SimpleCommandRequest(&device, recalls(1));
        RequestSpies spies(request);
        request->send();
        ASSERT_TRUE(transport.waitForQueued(1));
        transport.progress(transport.queued.first(), c.reported);
        ASSERT_EQ(spies.progressed.count(), 1);
        EXPECT_DOUBLE_EQ(spies.progressed.first().first().toDouble(), c.expected);
        request->abort();
        // The next pass waits for one command and takes the first; a leftover would satisfy the
        // wait and be taken instead.
        transport.queued.clear();
    }
}

// Casting plain numbers also pins the values of the reasons, 0 to 3; the numbers outside, 4 and
// -1, give an empty text.
TEST(BasicRequest, ReasonTexts)
{
    const struct
    {
        int reason;
        const char *text;
    } cases[] = {
        {0, "The request has been aborted."},
        {1, "Request rejected by device."},
        {2, "Request timed out."},
        {3, "Error processing request."},
        {4, ""},
        {-1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BasicRequest::reasonToString(BasicRequest::FailureReason(c.reason)), QString::fromLatin1(c.text))
            << c.reason;
}

// The answers arrive in reverse order, and the request finishes once both are in.
TEST_F(BasicRequestTest, StaysValidInFinishedSlotsAndGoesAtTheNextTurnOfTheEventLoop)
{
    QPointer<SimpleCommandRequest> request = sendRecalls(2);
    // A count that nCmdsSent() would not give, so a slot that never ran is noticed.
    int sentSeenInSlot = -1;
    QObject::connect(request, &BasicRequest::finished, [&] { sentSeenInSlot = request->nCmdsSent(); });
    transport.answer(transport.queued.at(1));
    transport.answer(transport.queued.at(0));
    EXPECT_EQ(sentSeenInSlot, 2);
    ASSERT_FALSE(request.isNull());
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(request.isNull());
}

TEST_F(BasicRequestTest, FailedRequestIsDeletedToo)
{
    QPointer<SimpleCommandRequest> request = sendRecalls(1);
    transport.timeOut(transport.queued.first());
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(request.isNull());
}

// The exception's text goes to the log as a warning, while the failed signal carries the general
// reason ErrorProcessing.
TEST_F(BasicRequestTest, ExceptionWhileProcessingAnAnswerFailsTheRequest)
{
    LogCapture log;
    auto *request = new ThrowingRequest(&device, recalls(1));
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.first());
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("unusable answer")));
}

// The failure comes from the event loop and not from inside send(), so a caller that connects
// right after send() still receives it.
TEST(BasicRequest, WithoutTransportTheRequestFailsOnTheNextTurn)
{
    LogCapture log;
    TestDevice device(nullptr, SerialReach);
    QPointer<SimpleCommandRequest> request = new SimpleCommandRequest(&device, recalls(2));
    EXPECT_EQ(request->communicator(), nullptr);
    RequestSpies spies(request);
    request->send();
    EXPECT_EQ(spies.outcomes(), 0);
    EXPECT_TRUE(request->pendingCmds().isEmpty());
    ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("No transport to send")));
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(request.isNull());
}

// Two factories with two recalls each give four commands. requestSent is emitted once for the
// request, not per command, and finished also comes once for all four answers.
TEST(DeviceRequest, SendsTheCommandsOfEveryFactoryAndCountsThem)
{
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach, 2);
    QSignalSpy announced(&device, &Device::requestSent);
    auto *request = new SimpleCommandRequest(&device, recalls(2));
    RequestSpies spies(request);
    request->send();
    EXPECT_EQ(request->nCmdsSent(), 4);
    ASSERT_EQ(announced.count(), 1);
    EXPECT_EQ(announced.first().first().value<DeviceRequest *>(), request);
    ASSERT_TRUE(transport.waitForQueued(4));
    // Factory by factory, each factory's commands in its order.
    EXPECT_EQ(transport.queued.at(0).seqNo(), 0x100);
    EXPECT_EQ(transport.queued.at(1).seqNo(), 0x101);
    EXPECT_EQ(transport.queued.at(2).seqNo(), 0x200);
    EXPECT_EQ(transport.queued.at(3).seqNo(), 0x201);
    for (const DeviceCommand &cmd : transport.queued)
        transport.answer(cmd);
    EXPECT_EQ(spies.finished.count(), 1);
    TestSupport::drainDeferredDeletes();
}

// With a serial connection the transport is not asked for a local address, and the command's
// localIp stays null.
TEST(DeviceRequest, SerialDeviceRetainsNoLocalAddress)
{
    LogCapture log;
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach);
    auto *request = new SimpleCommandRequest(&device, recalls(1));
    request->retainLocalIp();
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("No IP to retain.")));
    EXPECT_TRUE(transport.localIpLookups.isEmpty());
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_TRUE(transport.queued.first().localIp.isNull());
    request->abort();
    TestSupport::drainDeferredDeletes();
}

// Runs with the transport on the test's thread and on its own. In both cases the address is there
// when retainLocalIp() returns, and the commands built afterwards carry it.
TEST(DeviceRequest, NetworkDeviceSendsFromTheRetainedLocalAddress)
{
    for (const bool transportOnOwnThread : {false, true}) {
        SCOPED_TRACE(transportOnOwnThread ? "transport thread" : "same thread");
        LogCapture log;
        const QHostAddress host(QStringLiteral("192.168.7.20"));
        auto *transport = new FakeCommunicator;
        transport->localIp = QHostAddress(QStringLiteral("192.168.7.1"));
        QThread thread;
        if (transportOnOwnThread) {
            transport->moveToThread(&thread);
            thread.start();
        }
        TestDevice device(transport, ConnectionInfo(host));
        auto *request = new SimpleCommandRequest(&device, recalls(2));
        request->retainLocalIp();
        EXPECT_EQ(request->retainedLocalIp(), transport->localIp);
        EXPECT_EQ(transport->localIpLookups, QList<QHostAddress> {host});
        EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Fixing local ip for DeviceRequest to 192.168.7.1")));

        request->send();
        // Reads the request's own list, because the transport's list may be changing on the other
        // thread at this moment.
        for (const DeviceCommand &cmd : request->pendingCmds())
            EXPECT_EQ(cmd.localIp, transport->localIp);
        request->abort();
        TestSupport::drainDeferredDeletes();
        if (transportOnOwnThread) {
            // Deleted on its own thread as the thread ends.
            transport->deleteLater();
            thread.quit();
            // A QThread must have finished before it is destroyed, and this one is local to the
            // loop body.
            thread.wait();
        } else {
            delete transport;
        }
    }
}

// A request whose device goes away while it waits for answers (the device was unplugged or replaced) must not wait
// for ever: it fails with Aborted, reports to no slot of the half-destroyed device, and goes with the device.
TEST_F(BasicRequestTest, RequestOfADeviceThatGoesAwayFailsAndGoesWithIt)
{
    auto *gone = new TestDevice(&transport, SerialReach);
    int slotCalls = 0;
    QPointer<SimpleCommandRequest> request = new SimpleCommandRequest(gone, recalls(2));
    // The device is the context object of this connection. The spies are connected separately and
    // still see the failure, so one outcome but no slot call is expected.
    QObject::connect(request, &BasicRequest::failed, gone, [&slotCalls] { ++slotCalls; });
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(2));

    delete gone;
    // Null without draining, because the device deletes its child requests directly.
    EXPECT_TRUE(request.isNull());
    EXPECT_EQ(spies.outcomes(), 1);
    ASSERT_EQ(spies.failed.size(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::Aborted);
    EXPECT_EQ(slotCalls, 0);
    // Nothing of it keeps running on the transport.
    EXPECT_TRUE(TestSupport::waitUntil([this] { return transport.cancelled.size() == 2; }, TestSupport::WillHappenMs));
}

// A request without a device has no parent, so whoever creates it must delete it. One with a
// device may still be deleted early, as QObject then removes it from its parent.
TEST_F(BasicRequestTest, RequestBelongsToItsDeviceWhenItHasOne)
{
    auto *orphan = new SimpleCommandRequest(nullptr, recalls(1));
    EXPECT_EQ(orphan->parent(), nullptr);
    delete orphan;
    auto *own = new SimpleCommandRequest(&device, recalls(1));
    EXPECT_EQ(own->parent(), &device);
    delete own;
}

// The console's command goes out first and is confirmed; the recall queued behind it with the same numbers is
// rejected. The recall has not been carried out, whatever the console was told.
TEST_F(SharedLineTest, WriteIsNotConfirmedByTheAnswerToAnotherSendersCommand)
{
    // A recall has the type MsgActivePreset, so it gets the error, while the pulse gets a plain
    // confirmation.
    device->script = [](const BasicHeader &received) {
        if (received.msgType() != BasicHeader::MsgActivePreset)
            return QList<QByteArray> {devicePacket(received, {BasicHeader::RES})};
        QByteArray code(4, '\0');
        qToLittleEndian(quint32(DeviceError::UnknownResource), code.data());
        return QList<QByteArray> {devicePacket(received, {BasicHeader::RES, BasicHeader::ERR}, code)};
    };
    // Built in advance, because its sequence number is needed to start the console's factory at
    // the same one. The request's builder then returns this command as it is.
    const DeviceCommand recall = amplifier.cmdFactories().first()->recallPresetCmd(7, false, false);
    V2DeviceCommandFactory console(ConnectionInfo(pty.portA()), 1, quint16(recall.seqNo()));
    const DeviceCommand pulse = console.liveModePulseCmd(3000, 50);
    transport.queueCmd(pulse);
    auto *request = new SimpleCommandRequest(
        &amplifier, [recall](const AbstractDeviceCommandFactory *) { return QList<DeviceCommand> {recall}; });
    RequestSpies spies(request);
    request->send();

    // Both answers must be in before the checks, or a missing outcome could just be a late one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, TestSupport::WillHappenMs));
    // The first answer is reported with the pulse, so the recall's request must not have taken it
    // as its own.
    EXPECT_EQ(answers[0][0].value<DeviceCommand>().header, pulse.header);
    EXPECT_EQ(spies.finished.count(), 0);
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
}

} // namespace test_basicrequest
