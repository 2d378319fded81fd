/*
 * Runs IpDataExchanger over real UDP sockets on the loopback network, against fake devices of both
 * generations. The transport pings its watch-list; an answer from an address gives that address a
 * protocol engine of the matching generation, and only then can queued commands travel and come
 * back as signals, which the fixture records in spies. Tests therefore start an engine before
 * queueing, or expect an immediate time-out. Interfaces are injected and the ping timer is slowed
 * down, so most tests step the transport with init() and poll() and wait on conditions rather than
 * for fixed times.
 */
#include "fakev1device.h"
#include "scripteddevice.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "udpfakedevice.h"

#include "comm/base/commandheadertype.h"
#include "comm/base/ipdataexchanger.h"
#include "comm/base/v1devicecommandfactory.h"
#include "comm/base/v2devicecommandfactory.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>

namespace {
using Interface = IpDataExchanger::NetworkInterface;

const QHostAddress Localhost(QStringLiteral("127.0.0.1"));
// Engines and pings of these tests run on the test's own calls unless a test wants the timer.
constexpr int ManualPing_ms = 600000;
// An upper bound for things that are expected to happen; the waits return as soon as they do.
constexpr int Wait_ms = TestSupport::WillHappenMs;

// Makes test data in which misplaced blocks show. 13 is odd, so i * 13 alone would repeat every
// 256 bytes; the i / 241 term shifts the pattern as it goes. Byte 0 is 0 while byte 256 is 1, and
// byte 504, the start of the second 504-byte block, is 154.
QByteArray bytesOf(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 241) & 0xFF);
    return bytes;
}

// Builds an interface address as the enumerator would report it. A null broadcast pointer gives an
// entry without a broadcast address, which is one of the reasons for an interface to be passed
// over.
QNetworkAddressEntry entryOf(const char *ip, int prefixLength, const char *broadcast)
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(QLatin1String(ip)));
    entry.setPrefixLength(prefixLength);
    entry.setBroadcast(broadcast ? QHostAddress(QLatin1String(broadcast)) : QHostAddress());
    return entry;
}

// The three flags an interface needs before it gets a socket of its own. The interface cases
// further down take away one at a time.
const QNetworkInterface::InterfaceFlags Usable
    = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast;

// A second-generation device: pings and commands answered by FakeV2Device.
UdpFakeDevice::Responder v2Responder(FakeV2Device &fake)
{
    // The responder holds a reference, so the fake must live for as long as the responder may be
    // called. A datagram without a BasicHeader gets no answer.
    return [&fake](const QByteArray &received) {
        return hasBasicHeader(received) ? fake.respond(BasicHeader(received)) : QList<QByteArray>();
    };
}

// A second-generation device that answers pings only.
QList<QByteArray> answerPingsOnly(const QByteArray &received)
{
    // Building the header before the check is harmless, because BasicHeader accepts short input
    // and reads missing bytes as zero.
    const BasicHeader header(received);
    if (!hasBasicHeader(received) || header.msgType() != BasicHeader::MsgPing)
        return {};
    // Sends back the ping's own header data with RES set and four zero bytes of payload. Commands
    // fall through to the empty list above, which makes this the responder for time-out tests: the
    // engine starts but its commands stay unanswered.
    return {devicePacket(header, {BasicHeader::RES}, QByteArray(4, '\0'))};
}

bool waitUntil(const std::function<bool()> &condition)
{
    return TestSupport::waitUntil(condition, Wait_ms);
}

// Holds a transport, a first device and a spy for each signal of interest. Member order matters:
// the interface list exists before the transport whose enumerator reads it and outlives it, and
// the spies come after the transport they connect to. With the interface list left empty, pings
// leave through the extra socket.
class IpDataExchangerTest : public ::testing::Test
{
protected:
    // The body runs after all members are initialised, so the port of the first device is known by
    // then.
    IpDataExchangerTest() { configure(transport); }

    void configure(IpDataExchanger &exchanger)
    {
        // Captures the fixture, not the list, so a test may fill in interfaces after construction
        // as long as it does so before init() or the next refresh.
        exchanger.setInterfaceEnumerator([this] { return interfaces; });
        exchanger.setPingInterval(ManualPing_ms);
        // The transport knows one port for all devices. Further devices therefore listen on the
        // same port under other loopback addresses.
        exchanger.setDevicePort(primary.port());
    }

    // A further device on its own loopback address, listening on the port all devices share.
    UdpFakeDevice &addDevice(const char *ip)
    {
        devices.emplace_back(std::make_unique<UdpFakeDevice>(QHostAddress(QLatin1String(ip)), primary.port()));
        // ASSERT_TRUE would not compile here, since it returns without a value and this function
        // returns a reference.
        EXPECT_TRUE(devices.back()->isBound()) << ip;
        return *devices.back();
    }

    // Pings the watch-list until the device has its engine.
    bool startWithEngineFor(const QHostAddress &ip)
    {
        // The watch-list has to be set first, because init() sends its pings at once. The result
        // is false when no engine shows up in time, so callers wrap the call in ASSERT_TRUE.
        transport.setWatchlist({ip});
        transport.init();
        return waitUntil([&] { return hasEngine(ip); });
    }

    bool hasEngine(const QHostAddress &ip) const
    {
        // Searches the recorded signals rather than asking the transport, so it tells whether an
        // engine was ever started for the address, not whether it is still there.
        for (const QList<QVariant> &arguments : started) {
            if (arguments.at(0).value<QHostAddress>() == ip)
                return true;
        }
        return false;
    }

    UdpFakeDevice primary {Localhost};
    std::list<std::unique_ptr<UdpFakeDevice>> devices;
    QList<Interface> interfaces;
    IpDataExchanger transport;
    QSignalSpy started {&transport, &IpDataExchanger::newProtocolStarted};
    QSignalSpy online {&transport, &IpDataExchanger::onlineStateChanged};
    QSignalSpy responses {&transport, &DeviceCommunicator::receivedResponse};
    QSignalSpy timeouts {&transport, &DeviceCommunicator::cmdTimedOut};
    QSignalSpy progress {&transport, &DeviceCommunicator::cmdProgressed};
    QSignalSpy nonResponses {&transport, &DeviceCommunicator::receivedNonResponse};
    FakeV1Device fake1;
    FakeV2Device fake2;
    V1DeviceCommandFactory factory1 {ConnectionInfo(Localhost), 1};
    V2DeviceCommandFactory factory2 {ConnectionInfo(Localhost), 1, 0x200};
};
} // namespace

TEST_F(IpDataExchangerTest, CommandForAHostWithoutEngineTimesOutAtOnce)
{
    LogCapture log;
    const DeviceCommand cmd = factory2.activePresetIdCmd();
    transport.queueCmd(cmd);
    // Checked without spinning the event loop: the time-out is signalled inside queueCmd() itself.
    // The caller thus gets a result even when there is no engine to run a timer.
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Command goes to unknown host. 127.0.0.1")));
    transport.cancelCmd(cmd);
    EXPECT_EQ(timeouts.size(), 1);
    EXPECT_FALSE(transport.isProtocolBusyForIp(Localhost));
    // Before init() there are no sockets, hence no local address to name.
    EXPECT_TRUE(transport.localIpForIpAddr(Localhost).isNull());
}

TEST_F(IpDataExchangerTest, InitPingsAtOnceAndEachCycleTakesTheNextSequenceNumber)
{
    transport.setWatchlist({Localhost});
    transport.init();
    ASSERT_TRUE(waitUntil([&] { return primary.pings().size() == 1; }));
    // Type 0, version 1, flags 0x0006 (EXP and REQ), unique id 0, sequence number 0, component
    // 0xfe, and four zero bytes of payload: 16 bytes in all.
    EXPECT_EQ(primary.pings()[0].bytes, QByteArray::fromHex("00010600000000000000fe0000000000"));
    transport.poll();
    ASSERT_TRUE(waitUntil([&] { return primary.pings().size() == 2; }));
    EXPECT_EQ(BasicHeader(primary.pings()[1].bytes).seqNo(), 1);
    // Nobody answered: nobody has an engine.
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(IpDataExchangerTest, PollTimerKeepsPingingUntilStopped)
{
    // Overrides the slow interval of the fixture. Four attempts of 30 ms each take about 120 ms,
    // room for some 24 pings at 5 ms if the timer were still running.
    transport.setPingInterval(5);
    transport.setAnswerTimeout(30);
    primary.responder = answerPingsOnly;
    ASSERT_TRUE(startWithEngineFor(Localhost));
    ASSERT_TRUE(waitUntil([&] { return primary.pings().size() >= 3; }));

    transport.stopSendingPing();
    // A command after the stop is the clock: pings sent before it arrive before it, and its four attempts span
    // many ping intervals.
    const DeviceCommand cmd = factory2.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(waitUntil([&] { return primary.received.constLast().bytes == cmd.header->data(); }));
    // Taken once the command has arrived, so pings that were already under way when sending
    // stopped are counted in and cannot be mistaken for new ones.
    const int pingsAtStop = primary.pings().size();
    ASSERT_TRUE(timeouts.wait(Wait_ms));
    EXPECT_EQ(primary.pings().size(), pingsAtStop);
    // Besides the count, the numbers must run 0, 1, 2 and so on without a gap, one per ping.
    for (int i = 0; i < pingsAtStop; ++i)
        EXPECT_EQ(BasicHeader(primary.pings()[i].bytes).seqNo(), i);
}

// Says which fake answers, what version it announces and which engine must result. Protocol number
// 0 is the first generation and 1 the second; announcedVersion only reaches the first-generation
// fake, so the secondGeneration row does not use it.
struct GenerationCase
{
    const char *name;
    bool firstGeneration;
    quint8 announcedVersion;
    int expectedVersion;
    quint32 uniqueId;
};

class IpDataExchangerGeneration : public IpDataExchangerTest, public ::testing::WithParamInterface<GenerationCase>
{
};

TEST_P(IpDataExchangerGeneration, DeviceGetsTheEngineOfItsAnswers)
{
    // The announced version picks the engine, not the format of the answer: in the third row a
    // first-generation ping answer that announces version 1 leads to an engine with protocol
    // number 1.
    const GenerationCase c = GetParam();
    fake1.pingVersion = c.announcedVersion;
    if (c.firstGeneration)
        primary.responder = [this](const QByteArray &b) { return fake1.respond(b); };
    else
        primary.responder = v2Responder(fake2);
    ASSERT_TRUE(startWithEngineFor(Localhost));
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][1].toUInt(), c.uniqueId);
    EXPECT_EQ(started[0][2].toInt(), c.expectedVersion);

    // A command of the other generation is refused at once.
    LogCapture log;
    // Picks the factory that does not fit the engine. With the numbers 0 and 1, the expression 1 -
    // expectedVersion in the log text below names the other generation.
    const DeviceCommand wrong = c.expectedVersion == 0 ? factory2.activePresetIdCmd() : factory1.activePresetIdCmd();
    transport.queueCmd(wrong);
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("pv mismatch for IP 127.0.0.1 ... protocol has pv# %1 , "
                                            "cmd has pv# %2 ... Faking timeout.")
                                 .arg(c.expectedVersion)
                                 .arg(1 - c.expectedVersion)));
    // The refused command must not stay in the engine's queue, or the host would look busy for
    // good.
    EXPECT_FALSE(transport.isProtocolBusyForIp(Localhost));
}

INSTANTIATE_TEST_SUITE_P(
    IpDataExchanger, IpDataExchangerGeneration,
    ::testing::Values(GenerationCase {"secondGeneration", false, 0, 1, FakeV2Device::UniqueId},
                      GenerationCase {"firstGeneration", true, 0, 0, FakeV1Device::UniqueId},
                      GenerationCase {"firstGenerationAnnouncingSecond", true, 1, 1, FakeV1Device::UniqueId}),
    [](const ::testing::TestParamInfo<GenerationCase> &info) { return std::string(info.param.name); });

TEST_F(IpDataExchangerTest, PingAnswerOfAnUnknownVersionGetsNoEngine)
{
    LogCapture log;
    fake1.pingVersion = 2;
    primary.responder = [this](const QByteArray &b) { return fake1.respond(b); };
    transport.setWatchlist({Localhost});
    transport.init();
    // No signal marks a rejected answer, so the log line is the thing to wait for. Only after it
    // does an immediate time-out prove that the answer was handled and still gave no engine.
    ASSERT_TRUE(waitUntil([&] { return log.contains(QtWarningMsg, "Unknown Protocol version 2 from 127.0.0.1"); }));
    transport.queueCmd(factory1.activePresetIdCmd());
    EXPECT_EQ(timeouts.size(), 1);
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(IpDataExchangerTest, SecondGenerationDeviceReadsAndWritesOverUdp)
{
    primary.responder = v2Responder(fake2);
    ASSERT_TRUE(startWithEngineFor(Localhost));
    fake2.readData = bytesOf(5000);
    const DeviceCommand read = factory2.retrievePresetCmd(1, 0, true);
    const DeviceCommand write = factory2.sendPresetCmd(2, bytesOf(3000), 0, true);
    // Both commands are queued back to back. The second has to wait for the first, and the order
    // of the responses below shows that it did.
    transport.queueCmd(read);
    transport.queueCmd(write);
    EXPECT_TRUE(transport.isProtocolBusyForIp(Localhost));
    ASSERT_TRUE(waitUntil([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), read);
    // In a recorded response, argument 0 is the command, 1 the header and 2 the collected data.
    EXPECT_EQ(responses[0][2].toByteArray(), fake2.readData);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), write);
    EXPECT_EQ(fake2.written, bytesOf(3000));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_FALSE(transport.isProtocolBusyForIp(Localhost));
}

// The parameter is the payload size for one read and one write: empty, then 1108 bytes, which is
// two blocks of 504 and one of 100, then 32255 bytes, which is 63 full blocks and one of 503. One
// byte more is refused, as a later test shows.
class IpDataExchangerFirstGeneration : public IpDataExchangerTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(IpDataExchangerFirstGeneration, DeviceReadsAndWritesOverUdp)
{
    const int size = GetParam();
    primary.responder = [this](const QByteArray &b) { return fake1.respond(b); };
    ASSERT_TRUE(startWithEngineFor(Localhost));
    fake1.readData = bytesOf(size);
    const DeviceCommand read = factory1.retrievePresetCmd(1, 0, false);
    // Zero bytes are replaced by 'w', so the written data differs from the read data. The
    // comparison below therefore uses write.payload and not a fresh bytesOf().
    const DeviceCommand write = factory1.sendPresetCmd(2, QByteArray(bytesOf(size)).replace('\0', 'w'), 0, false);
    transport.queueCmd(read);
    transport.queueCmd(write);
    ASSERT_TRUE(waitUntil([&] { return responses.size() == 2; }));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), read);
    EXPECT_EQ(responses[0][2].toByteArray(), fake1.readData);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), write);
    EXPECT_EQ(fake1.written, write.payload);
    ASSERT_FALSE(progress.isEmpty());
    // The last report must reach exactly 1.0, for the empty transfer as well.
    EXPECT_DOUBLE_EQ(progress.constLast().at(1).toDouble(), 1.0);
    EXPECT_TRUE(timeouts.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(IpDataExchanger, IpDataExchangerFirstGeneration, ::testing::Values(0, 1108, 32255));

TEST_F(IpDataExchangerTest, FirstGenerationReadSurvivesAMisbehavingDevice)
{
    // Before the regular blocks the device sends its last block twice, a block past the count and one that is too
    // long; the regular last block later is a repeat as well.
    const QByteArray data = bytesOf(1108);
    fake1.readData = data;
    bool disturbed = false;
    primary.responder = [&](const QByteArray &received) {
        QList<QByteArray> answers;
        // Triggers once, on the first block-transfer response from the host, so the stray blocks
        // arrive ahead of the regular ones that fake1 adds below.
        if (!disturbed && determineCommandHeaderType(received) == HeaderTypeBlockTxResponse) {
            disturbed = true;
            // 1108 bytes make three blocks, numbered 0 to 2, and the last starts at 2 * 504 =
            // 1008. The second copy of block 2 holds other bytes, so accepting it would spoil the
            // result; block 3 lies past the count, and 600 bytes exceed the 504 of a block.
            answers << v1Block(2, data.mid(1008)) << v1Block(2, QByteArray(50, 'z')) << v1Block(3, bytesOf(504))
                    << v1Block(0, QByteArray(600, 'y'));
        }
        return answers + fake1.respond(received);
    };
    ASSERT_TRUE(startWithEngineFor(Localhost));
    LogCapture log;
    const DeviceCommand read = factory1.retrievePresetCmd(1, 0, false);
    transport.queueCmd(read);
    ASSERT_TRUE(responses.wait(Wait_ms));
    // Equal data shows that the early last block was kept, that nothing from the stray blocks got
    // in, and that the transfer did not end before blocks 0 and 1 had come.
    EXPECT_EQ(responses[0][2].toByteArray(), data);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Ignoring repeated last block from 127.0.0.1"));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Ignoring block 3 from 127.0.0.1 : only 3 blocks were announced."));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Ignoring block 0 of 600 bytes from 127.0.0.1"));
}

TEST_F(IpDataExchangerTest, PayloadTooLargeForTheFirstGenerationIsRefusedAtOnce)
{
    primary.responder = [this](const QByteArray &b) { return fake1.respond(b); };
    ASSERT_TRUE(startWithEngineFor(Localhost));
    LogCapture log;
    // 32256 is 64 * 504, one byte above the largest size that the transfer test sends.
    const DeviceCommand cmd = factory1.sendPresetCmd(1, bytesOf(32256), 0, false);
    transport.queueCmd(cmd);
    ASSERT_EQ(timeouts.size(), 1);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Payload of 32256 bytes is too large"));
    EXPECT_FALSE(transport.isProtocolBusyForIp(Localhost));
    // Refused before anything is sent: the device has not seen a single command.
    EXPECT_EQ(fake1.commands, 0);
}

TEST_F(IpDataExchangerTest, GenerationFlipReplacesTheEngineAndTimesOutItsCommands)
{
    // Far longer than the test runs, so the time-outs seen below can only come from the engine
    // being replaced.
    transport.setAnswerTimeout(600000);
    primary.responder = answerPingsOnly;
    ASSERT_TRUE(startWithEngineFor(Localhost));
    const DeviceCommand inFlight = factory2.activePresetIdCmd();
    const DeviceCommand waiting = factory2.retrievePresetListCmds().constFirst();
    transport.queueCmd(inFlight);
    transport.queueCmd(waiting);
    ASSERT_TRUE(transport.isProtocolBusyForIp(Localhost));

    // The same address now answers in the first generation.
    primary.responder = [this](const QByteArray &b) { return fake1.respond(b); };
    // The ping of this cycle is what reveals the change; until the device answers it, the old
    // engine stays in place.
    transport.poll();
    ASSERT_TRUE(waitUntil([&] { return started.size() == 2; }));
    EXPECT_EQ(started[1][0].value<QHostAddress>(), Localhost);
    EXPECT_EQ(started[1][2].toInt(), 0);
    // Commands of the replaced engine are not carried over, since they were built for the other
    // generation. They are reported in queue order, the one in flight first.
    ASSERT_EQ(timeouts.size(), 2);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), inFlight);
    EXPECT_EQ(timeouts[1][0].value<DeviceCommand>(), waiting);
    EXPECT_FALSE(transport.isProtocolBusyForIp(Localhost));

    // Shows that the new engine is in working order and not merely announced.
    const DeviceCommand cmd = factory1.activePresetIdCmd();
    transport.queueCmd(cmd);
    ASSERT_TRUE(responses.wait(Wait_ms));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);

    // And back: the engine follows the answers as often as they change.
    primary.responder = v2Responder(fake2);
    transport.poll();
    ASSERT_TRUE(waitUntil([&] { return started.size() == 3; }));
    EXPECT_EQ(started[2][2].toInt(), 1);
}

// A listener that opens a message box on an answer waits in an event loop of its own, inside the handling of that
// answer. The sockets are read on meanwhile: a command sent then is answered, not timed out.
TEST_F(IpDataExchangerTest, CommandsAreAnsweredWhileAListenerWaitsInAnEventLoop)
{
    primary.responder = v2Responder(fake2);
    ASSERT_TRUE(startWithEngineFor(Localhost));
    const DeviceCommand first = factory2.activePresetIdCmd();
    const DeviceCommand second = factory2.activePresetIdCmd();
    bool answeredWhileWaiting = false;
    QObject::connect(&transport, &DeviceCommunicator::receivedResponse, &transport, [&](const DeviceCommand &cmd) {
        // The answer to the second command arrives through this same slot, inside the wait below.
        // Without the guard the slot would queue that command again and nest another wait.
        if (!(cmd == first))
            return;
        transport.queueCmd(second);
        // The spy was connected before this slot, so it already holds the first answer and a size
        // of 2 means that the second has come. waitUntil() runs a nested event loop here, in the
        // middle of the transport's handling of the first answer.
        answeredWhileWaiting
            = waitUntil([&] { return responses.size() >= 2 || !timeouts.isEmpty(); }) && timeouts.isEmpty();
    });
    transport.queueCmd(first);
    ASSERT_TRUE(waitUntil([&] { return responses.size() >= 2 || !timeouts.isEmpty(); }));
    EXPECT_TRUE(answeredWhileWaiting);
    EXPECT_TRUE(timeouts.isEmpty());
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), second);
}

// The device answers in the other generation while a listener of an answer of its engine waits in an event loop of
// its own: the old engine, still at work below the listener, goes once the answer has been handled, and the command
// that was waiting behind it is reported timed out once.
TEST_F(IpDataExchangerTest, EngineReplacedWhileAListenerWaitsGoesOnceTheAnswerIsHandled)
{
    primary.responder = v2Responder(fake2);
    ASSERT_TRUE(startWithEngineFor(Localhost));
    const DeviceCommand first = factory2.activePresetIdCmd();
    const DeviceCommand waiting = factory2.activePresetIdCmd();
    // Stays -1 if the slot never gets to the count, which tells that apart from finding no engine.
    int enginesWhileWaiting = -1;
    QObject::connect(&transport, &DeviceCommunicator::receivedResponse, &transport, [&](const DeviceCommand &cmd) {
        if (!(cmd == first))
            return;
        // Switches generation from inside the listener, so the old engine is replaced while its
        // own signal emission is still on the call stack.
        primary.responder = [this](const QByteArray &b) { return fake1.respond(b); };
        transport.poll();
        EXPECT_TRUE(waitUntil([&] { return started.size() >= 2; }));
        // Gives an engine released too early the chance to be destroyed now. Finding two engines
        // afterwards proves that the old one is being held until the call stack has left it.
        TestSupport::drainDeferredDeletes();
        enginesWhileWaiting = transport.findChildren<AbstractDEProtocol *>().size();
    });
    transport.queueCmd(first);
    transport.queueCmd(waiting);
    ASSERT_TRUE(TestSupport::waitForSignals(timeouts));
    EXPECT_EQ(enginesWhileWaiting, 2);
    EXPECT_EQ(responses.size(), 1);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), waiting);
    // By now the answer has been handled, so the old engine may go. The single time-out and the
    // count of one engine are checked after this, to catch a second report made on its
    // destruction.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(transport.findChildren<AbstractDEProtocol *>().size(), 1);
    EXPECT_EQ(timeouts.size(), 1);
    EXPECT_EQ(started.constLast().at(2).toInt(), 0);
}

TEST_F(IpDataExchangerTest, MessageWithoutResponseFlagIsForwardedWithoutEngine)
{
    transport.setWatchlist({Localhost});
    transport.init();
    // Waits for a ping so that the device has heard from the host and there is a socket on the
    // other side to send to.
    ASSERT_TRUE(waitUntil([&] { return !primary.pings().isEmpty(); }));
    BasicHeader monitoring;
    monitoring.addGenericMsg(BasicHeader::MsgMonitoring);
    monitoring.setUniqueId(FakeV2Device::UniqueId);
    // The message carries no RES flag, so it is neither a ping answer nor a command answer. It is
    // passed on whole, and a unique id in it is not enough to start an engine.
    primary.sendToHost(monitoring.data());
    ASSERT_TRUE(nonResponses.wait(Wait_ms));
    EXPECT_EQ(nonResponses[0][0].value<BasicHeader>().data(), monitoring.data());
    EXPECT_TRUE(started.isEmpty());
    transport.queueCmd(factory2.activePresetIdCmd());
    EXPECT_EQ(timeouts.size(), 1);
}

TEST_F(IpDataExchangerTest, DatagramsNobodyExpectsChangeNothing)
{
    transport.setWatchlist({Localhost});
    transport.init();
    ASSERT_TRUE(waitUntil([&] { return !primary.pings().isEmpty(); }));
    // Five datagrams that fit nothing in progress: an answer, an acknowledgement and a block of
    // the first generation, three stray bytes, and 600 bytes of one value. The explicit length
    // keeps the terminating zero of the literal out of the count.
    const QByteArray unexpected[] = {v1Answer(1, 3), v1Ack(0x3), v1Block(0, bytesOf(504)),
                                     QByteArray("\x01\x02\x03", 3), QByteArray(600, '\xAA')};
    for (const QByteArray &datagram : unexpected) {
        SCOPED_TRACE(datagram.left(12).toHex().toStdString());
        // A fresh capture for each datagram, so that the line logged for an earlier one cannot
        // satisfy the wait.
        LogCapture log;
        primary.sendToHost(datagram);
        ASSERT_TRUE(waitUntil([&] {
            return log.contains(
                QtWarningMsg,
                QStringLiteral("Received unexpected message ( %1 bytes) from 127.0.0.1 :").arg(datagram.size()));
        }));
    }
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(nonResponses.isEmpty());
    transport.queueCmd(factory1.activePresetIdCmd());
    EXPECT_EQ(timeouts.size(), 1);
}

TEST_F(IpDataExchangerTest, FirstGenerationPacketForASecondGenerationEngineIsDropped)
{
    primary.responder = answerPingsOnly;
    ASSERT_TRUE(startWithEngineFor(Localhost));
    LogCapture log;
    // The engine for this address speaks the second generation. A first-generation packet that
    // answers no ping must be dropped without replacing that engine, so the count of started
    // engines stays at one.
    primary.sendToHost(v1Answer(1, 7));
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(QtWarningMsg,
                            "Received a packet without BasicHeader for pv# 1 protocol from 127.0.0.1 . Ignoring.");
    }));
    EXPECT_EQ(started.size(), 1);
}

TEST_F(IpDataExchangerTest, DeviceThatFallsSilentGoesOfflineAndComesBack)
{
    // Five ping intervals fit into the connection time-out, so a single late answer does not take
    // the device offline.
    transport.setConnectionTimeout(50);
    transport.setPingInterval(10);
    primary.responder = answerPingsOnly;
    ASSERT_TRUE(startWithEngineFor(Localhost));
    // The device still receives the pings but no longer answers them.
    primary.responder = nullptr;
    ASSERT_TRUE(online.wait(Wait_ms));
    // The arguments are address, unique id, protocol number and the new state. That the first
    // recorded change is to offline shows that starting an engine does not count as a change of
    // state.
    EXPECT_EQ(online[0][0].value<QHostAddress>(), Localhost);
    EXPECT_EQ(online[0][1].toUInt(), FakeV2Device::UniqueId);
    EXPECT_EQ(online[0][2].toInt(), 1);
    EXPECT_FALSE(online[0][3].toBool());
    primary.responder = answerPingsOnly;
    ASSERT_TRUE(waitUntil([&] { return online.size() == 2; }));
    EXPECT_TRUE(online[1][3].toBool());
}

TEST_F(IpDataExchangerTest, CommandTimesOutAfterItsResends)
{
    transport.setAnswerTimeout(5);
    primary.responder = answerPingsOnly;
    ASSERT_TRUE(startWithEngineFor(Localhost));
    const DeviceCommand cmd = factory2.activePresetIdCmd();
    transport.queueCmd(cmd);
    EXPECT_TRUE(transport.isProtocolBusyForIp(Localhost));
    ASSERT_TRUE(timeouts.wait(Wait_ms));
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_FALSE(transport.isProtocolBusyForIp(Localhost));
    // Counts datagrams equal to the command byte for byte, so a resend must repeat the packet with
    // the same sequence number.
    const auto sentTimes = [&] {
        return std::count_if(primary.received.cbegin(), primary.received.cend(),
                             [&](const UdpFakeDevice::Datagram &d) { return d.bytes == cmd.header->data(); });
    };
    // One first attempt and three resends. The count is waited for because the last datagram may
    // still sit in the device's socket when the time-out is signalled.
    ASSERT_TRUE(waitUntil([&] { return sentTimes() == 4; }));
}

TEST_F(IpDataExchangerTest, EnginesReportTheirCommandsWhenTheTransportGoes)
{
    // Held by pointer so that the test decides when it is destroyed. It needs spies of its own, as
    // those of the fixture listen to the other transport.
    auto doomed = std::make_unique<IpDataExchanger>();
    configure(*doomed);
    doomed->setAnswerTimeout(600000);
    QSignalSpy doomedStarted(doomed.get(), &IpDataExchanger::newProtocolStarted);
    QSignalSpy doomedTimeouts(doomed.get(), &DeviceCommunicator::cmdTimedOut);
    primary.responder = answerPingsOnly;
    doomed->setWatchlist({Localhost});
    doomed->init();
    ASSERT_TRUE(doomedStarted.wait(Wait_ms));
    doomed->queueCmd(factory2.activePresetIdCmd());
    doomed->queueCmd(factory2.activePresetIdCmd());
    // With ten minutes of answer time-out, both reports must come from the destruction itself, one
    // for the command in flight and one for the command waiting. They have to be emitted while the
    // object can still deliver signals.
    doomed.reset();
    EXPECT_EQ(doomedTimeouts.size(), 2);
}

// The interfaces reported to the transport and the source address its pings must show. A null
// localInterface leaves the transport unrestricted; otherwise only the interface with that address
// may get a socket.
struct InterfaceCase
{
    const char *name;
    QList<Interface> interfaces;
    const char *localInterface;
    // Where the pings for the watched device come from.
    const char *pingSource;
};

class IpDataExchangerInterfaces : public IpDataExchangerTest, public ::testing::WithParamInterface<InterfaceCase>
{
};

TEST_P(IpDataExchangerInterfaces, OnlyUsableInterfacesGetASocket)
{
    const InterfaceCase &c = GetParam();
    UdpFakeDevice &watched = addDevice("127.0.0.9");
    interfaces = c.interfaces;
    // The local interface is a constructor argument, so each case builds its own transport instead
    // of using the one in the fixture.
    IpDataExchanger exchanger(c.localInterface ? QHostAddress(QLatin1String(c.localInterface)) : QHostAddress());
    configure(exchanger);
    exchanger.setWatchlist({watched.address()});
    exchanger.init();
    // A second cycle refreshes the sockets. Two pings from the same source show that the choice
    // made by init() holds after that.
    exchanger.poll();
    ASSERT_TRUE(waitUntil([&] { return watched.pings().size() >= 2; }));
    for (const UdpFakeDevice::Datagram &ping : watched.pings())
        EXPECT_EQ(ping.sender, QHostAddress(QLatin1String(c.pingSource)));
}

// Interface addresses inside 127.0.0.0/8 are all local, so they stand in for the machine's interfaces. A device
// outside every usable subnet is pinged through the extra socket, which the kernel sends from 127.0.0.1 unless
// the extra socket is bound to the local interface address.
INSTANTIATE_TEST_SUITE_P(
    IpDataExchanger, IpDataExchangerInterfaces,
    ::testing::Values(
        InterfaceCase {"usable", {{"lo2", Usable, {entryOf("127.0.0.2", 16, "127.0.255.255")}}}, nullptr, "127.0.0.2"},
        InterfaceCase {"down",
                       {{"lo2", Usable & ~QNetworkInterface::IsUp, {entryOf("127.0.0.2", 16, "127.0.255.255")}}},
                       nullptr,
                       "127.0.0.1"},
        InterfaceCase {"notRunning",
                       {{"lo2", Usable & ~QNetworkInterface::IsRunning, {entryOf("127.0.0.2", 16, "127.0.255.255")}}},
                       nullptr,
                       "127.0.0.1"},
        InterfaceCase {
            "cannotBroadcast",
            {{"lo2", Usable & ~QNetworkInterface::CanBroadcast, {entryOf("127.0.0.2", 16, "127.0.255.255")}}},
            nullptr,
            "127.0.0.1"},
        InterfaceCase {
            "noBroadcastAddress", {{"lo2", Usable, {entryOf("127.0.0.2", 16, nullptr)}}}, nullptr, "127.0.0.1"},
        InterfaceCase {
            "otherSubnet", {{"lo2", Usable, {entryOf("127.1.0.2", 16, "127.1.255.255")}}}, nullptr, "127.0.0.1"},
        InterfaceCase {"localInterfaceOnly",
                       {{"lo2", Usable, {entryOf("127.0.0.2", 16, "127.0.255.255")}},
                        {"lo3", Usable, {entryOf("127.0.0.3", 16, "127.0.255.255")}}},
                       "127.0.0.3",
                       "127.0.0.3"},
        InterfaceCase {"localInterfaceOutsideEverySubnet",
                       {{"lo2", Usable, {entryOf("127.0.0.2", 16, "127.0.255.255")}}},
                       "127.1.0.3",
                       "127.1.0.3"}),
    [](const ::testing::TestParamInfo<InterfaceCase> &info) { return std::string(info.param.name); });

TEST_F(IpDataExchangerTest, BroadcastPingReachesTheSubnet)
{
    // Has to be in place before init(), which opens the sockets and sends the first broadcast. No
    // watch-list is set, so the ping can only come from the broadcast.
    interfaces = {{"lo2", Usable, {entryOf("127.0.0.2", 16, "127.0.255.255")}}};
    // Bound to the broadcast address, the device hears only what is sent there.
    UdpFakeDevice &listener = addDevice("127.0.255.255");
    transport.init();
    ASSERT_TRUE(waitUntil([&] { return !listener.pings().isEmpty(); }));
    EXPECT_EQ(listener.pings()[0].sender, QHostAddress(QStringLiteral("127.0.0.2")));
}

TEST_F(IpDataExchangerTest, LocalIpIsTheInterfaceServingTheDevice)
{
    interfaces = {{"lo2", Usable, {entryOf("127.0.0.2", 16, "127.0.255.255")}}};
    // The /16 prefix fixes the first two numbers of the address: this one shares them with the
    // interface, the next one does not.
    const QHostAddress inside(QStringLiteral("127.0.0.9"));
    const QHostAddress outside(QStringLiteral("127.1.0.5"));
    EXPECT_TRUE(transport.localIpForIpAddr(inside).isNull());
    transport.init();
    EXPECT_EQ(transport.localIpForIpAddr(inside), QHostAddress(QStringLiteral("127.0.0.2")));
    QHostAddress viaName;
    // A return value can only be fetched from a direct call, not from a queued one, so the lookup
    // by name uses DirectConnection.
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "localIpForIpAddr", Qt::DirectConnection,
                                          Q_RETURN_ARG(QHostAddress, viaName), Q_ARG(QHostAddress, outside)));
    // No interface covers the address, so the extra socket serves it. That socket is bound to no
    // particular interface here, hence the wildcard address.
    EXPECT_EQ(viaName, QHostAddress(QHostAddress::AnyIPv4));
}

TEST_F(IpDataExchangerTest, CommandsCarryingTheirLocalIpLeaveThroughThatSocket)
{
    interfaces = {{"lo2", Usable, {entryOf("127.0.0.2", 16, "127.0.255.255")}}};
    struct Case
    {
        const char *ip;
        const char *expectedSource;
    };
    // Inside the interface's subnet, and outside it through the extra socket.
    const Case cases[] = {{"127.0.0.9", "127.0.0.2"}, {"127.1.0.5", "127.0.0.1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ip);
        UdpFakeDevice &device = addDevice(c.ip);
        FakeV2Device fake;
        device.responder = v2Responder(fake);
        const QHostAddress ip = device.address();
        // Clears the answer of the previous round, so that index 0 below belongs to this device.
        responses.clear();
        ASSERT_TRUE(startWithEngineFor(ip));
        V2DeviceCommandFactory factory(ConnectionInfo(ip), 1);
        DeviceCommand cmd = factory.activePresetIdCmd();
        QHostAddress localIp;
        ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "localIpForIpAddr", Qt::DirectConnection,
                                              Q_RETURN_ARG(QHostAddress, localIp), Q_ARG(QHostAddress, ip)));
        // Names the socket the command must use. For the second device this is the wildcard
        // address of the extra socket, and the kernel then picks the source address.
        cmd.localIp = localIp;
        transport.queueCmd(cmd);
        ASSERT_TRUE(responses.wait(Wait_ms));
        EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
        // The last datagram is the command itself, since the slow ping interval keeps further
        // pings out.
        EXPECT_EQ(device.received.constLast().sender, QHostAddress(QLatin1String(c.expectedSource)));
        // The fake ends with this round while the device lives on in the fixture, so the responder
        // that refers to it has to go first.
        device.responder = nullptr;
    }
}

TEST_F(IpDataExchangerTest, SocketThatFirstDeliversANewAnswerServesTheDevice)
{
    const QHostAddress a(QStringLiteral("127.0.0.2"));
    const QHostAddress b(QStringLiteral("127.0.0.3"));
    // Both /8 subnets contain the device, so each ping cycle reaches it twice, once from either
    // socket.
    interfaces = {{"a", Usable, {entryOf("127.0.0.2", 8, "127.255.255.255")}},
                  {"b", Usable, {entryOf("127.0.0.3", 8, "127.255.255.255")}}};
    // The device answers only the ping that came through b.
    primary.responder = [&](const QByteArray &received) {
        // Reads the sender from the newest record, which relies on the device storing a datagram
        // before it calls the responder.
        return primary.received.constLast().sender == b ? answerPingsOnly(received) : QList<QByteArray>();
    };
    ASSERT_TRUE(startWithEngineFor(Localhost));
    ASSERT_TRUE(waitUntil([&] { return transport.localIpForIpAddr(Localhost) == b; }));

    // Returns a copy of the first ping from that sender, or an empty datagram if there is none
    // yet, which the wait below tests for. The copy also serves as the return address for
    // sendTo().
    const auto pingFrom = [&](const QHostAddress &sender) {
        for (const UdpFakeDevice::Datagram &ping : primary.pings()) {
            if (ping.sender == sender)
                return ping;
        }
        return UdpFakeDevice::Datagram {};
    };
    ASSERT_TRUE(waitUntil([&] { return !pingFrom(a).bytes.isEmpty(); }));
    const QByteArray answer = answerPingsOnly(pingFrom(a).bytes).constFirst();
    BasicHeader marker;
    marker.addGenericMsg(BasicHeader::MsgMonitoring);

    // A late copy of the same answer through a changes nothing; the marker behind it shows it was handled.
    primary.sendTo(pingFrom(a), answer);
    primary.sendTo(pingFrom(a), marker.data());
    ASSERT_TRUE(nonResponses.wait(Wait_ms));
    EXPECT_EQ(transport.localIpForIpAddr(Localhost), b);

    // A new answer that a delivers first moves the device to a.
    BasicHeader newer(answer);
    // A changed sequence number makes this a new answer rather than a repeat. Only the first
    // delivery of an answer decides which socket serves the device.
    newer.setSeqNo(newer.seqNo() + 7);
    primary.sendTo(pingFrom(a), newer.data());
    ASSERT_TRUE(waitUntil([&] { return transport.localIpForIpAddr(Localhost) == a; }));
}

TEST_F(IpDataExchangerTest, SocketInNetworkErrorIsReplacedOnTheNextRefresh)
{
    // The kernel refuses a broadcast address outside the socket's network: the ping fails with a network error.
    interfaces = {{"lo2", Usable, {entryOf("127.0.0.2", 16, "10.255.255.255")}}};
    LogCapture log;
    transport.init();
    // No waiting is needed: the send fails inside init() and the error is logged there.
    EXPECT_TRUE(log.contains(QtWarningMsg, "socket 127.0.0.2 has QAbstractSocket::NetworkError"));
    transport.poll();
    EXPECT_TRUE(log.contains(QtDebugMsg, "Removing socket 127.0.0.2 :"));
    const QStringList inserted = log.texts().filter(QStringLiteral("Inserting socket for ip 127.0.0.2 lo2"));
    // One insertion from init() and one from the refresh in poll(), after the socket in error had
    // been removed.
    EXPECT_EQ(inserted.size(), 2);
    // The extra socket had no error and stays.
    EXPECT_EQ(log.texts().filter(QStringLiteral("Inserting extra socket bound to")).size(), 1);
}

TEST(IpDataExchangerSystem, ListsTheMachinesInterfacesTheSameEachTime)
{
    const QList<Interface> first = IpDataExchanger::systemInterfaces();
    const QList<Interface> second = IpDataExchanger::systemInterfaces();
    bool hasLoopback = false;
    // An assertion, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        for (const QNetworkAddressEntry &entry : first[i].addressEntries)
            hasLoopback = hasLoopback || entry.ip() == Localhost;
        // A refresh finds the entries it has sockets for, rather than opening new ones.
        EXPECT_EQ(first[i].addressEntries, second[i].addressEntries);
    }
    EXPECT_TRUE(hasLoopback);
}

TEST_F(IpDataExchangerTest, ReachableByNameThroughQueuedCalls)
{
    EXPECT_EQ(qobject_cast<AbstractDataExchanger *>(&transport), static_cast<AbstractDataExchanger *>(&transport));
    primary.responder = v2Responder(fake2);
    // Queued calls on one object run in the order they were posted, so the watch-list is in place
    // before init() pings. The braces work inside the macro only because the list has a single
    // element; a comma between elements would split the argument.
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "setWatchlist", Qt::QueuedConnection,
                                          Q_ARG(QList<QHostAddress>, {Localhost})));
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "init", Qt::QueuedConnection));
    ASSERT_TRUE(waitUntil([&] { return hasEngine(Localhost); }));

    const DeviceCommand cmd = factory2.activePresetIdCmd();
    ASSERT_TRUE(QMetaObject::invokeMethod(&transport, "queueCmd", Qt::QueuedConnection, Q_ARG(DeviceCommand, cmd)));
    ASSERT_TRUE(responses.wait(Wait_ms));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
}
