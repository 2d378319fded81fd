/*
 * Exercises the V2 exchange engine against a scripted device and checks the packets it sends and
 * the signals that come out. Some tests let FakeV2Device answer and wait for signals in the event
 * loop. Others set the script to nullptr and hand in device packets one at a time, so the engine's
 * reaction can be read from device.sent right after each call. In that list the command itself
 * comes first, followed by blocks, block requests, nudges or cancels. Packets belong to an
 * exchange by sequence number, which is why device messages are derived from the command's header.
 */
#include "scripteddevice.h"
#include "support/logcapture.h"

#include "comm/base/tv2blockmsg.h"
#include "comm/base/v2dataexchangerprotocol.h"
#include "comm/base/v2devicecommandfactory.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <utility>

namespace test_v2dataexchangerprotocol {

namespace {
using B = BasicHeader;

const ConnectionInfo Reach(SerialPortInfo::fromPath("/dev/ttyACM5"));
// The form in which the engine's log messages name the device; the tests insert it into the texts
// they look for.
const QString DeviceId = QStringLiteral("0x12345678");

// Reproducible test data in which neighbouring blocks differ. The i / 256 term shifts the pattern
// every 256 bytes: bytes 0, 256 and 512 are 0, 1 and 2. Without it all 512-byte blocks would be
// equal, and a swapped or repeated block would go unnoticed.
QByteArray bytesOf(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 256) & 0xFF);
    return bytes;
}

// Message data of a block packet: the record with block number and block count, then the data.
// Without data it is a bare request. Both numbers are cut to 16 bits, so -1 would become 0xFFFF.
QByteArray blockMsg(int blockNo, int nBlocks, const QByteArray &data = QByteArray())
{
    return tV2BlockMsg {quint16(blockNo), quint16(nBlocks)}.toByteArray() + data;
}

// The announced total size of a read, four bytes with the lowest first: 1000 is e8 03 00 00.
QByteArray sizeBytes(quint32 size)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(size, bytes.data());
    return bytes;
}

// Layout of a wait message: flags in byte 0, a zero byte, then the number of wait units with the
// low byte first. 300 units are 00 00 2c 01 and mean 3000 ms, as the tests below show.
QByteArray waitData(quint16 units, quint8 flags = 0)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(flags);
    qToLittleEndian<quint16>(units, bytes.data() + 2);
    return bytes;
}

// Needs at least two bytes of message data, as the length is not checked here.
int blockNoOf(const BasicHeader &header)
{
    return qFromLittleEndian<quint16>(header.msgData().constData());
}

// Needs four bytes of message data, since the count follows the block number.
int nBlocksOf(const BasicHeader &header)
{
    return qFromLittleEndian<quint16>(header.msgData().constData() + 2);
}

// Picks the host's block packets in sending order. In a write they carry data, in a read they are
// requests; the opening command and cancels lack the BLO flag and drop out.
QList<BasicHeader> blockMessages(const ScriptedDevice &device)
{
    QList<BasicHeader> blocks;
    for (const BasicHeader &header : device.sentHeaders()) {
        if (header.isFlagSet(B::BLO))
            blocks.append(header);
    }
    return blocks;
}

// The fraction done is the second argument of cmdProgressed.
QList<double> progressValues(const QSignalSpy &spy)
{
    QList<double> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.at(1).toDouble());
    return values;
}

// Common ground for the tests: one engine attached to a scripted device, with spies on what the
// communicator reports. The fake answers by default; tests that drive the exchange by hand replace
// or clear device.script before they enqueue anything.
class V2DataExchangerProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.attach(engine);
        // The watchdog would otherwise run alongside the answer time-outs under test. The one test
        // about it creates an engine of its own.
        engine->disableConnectionTimeout();
        device.script = fake.script();
    }

    // The device's message in the exchange of cmd.
    static QByteArray from(const DeviceCommand &cmd, std::initializer_list<B::StatusBit> flags,
                           const QByteArray &msgData = QByteArray())
    {
        // Starting from the command's own header gives the packet the sequence number by which the
        // engine matches it to the command in flight.
        return devicePacket(B(cmd.header->data()), flags, msgData);
    }

    // Members are initialised in this order, so device must come first: the engine and the spies
    // take its address.
    ScriptedDevice device;
    // The device is also passed as the parent and thus owns the engine, so the fixture does not
    // delete it.
    V2DataExchangerProtocol *engine = new V2DataExchangerProtocol(&device, &device);
    FakeV2Device fake;
    V2DeviceCommandFactory factory {Reach, 1, 0x100};
    // Arguments are the command, the answer's header and the data gathered from blocks, which
    // stays empty for writes and plain commands.
    QSignalSpy responses {&device, &DeviceCommunicator::receivedResponse};
    // Also reports reads given up because their size did not match the announcement, not just
    // commands left unanswered.
    QSignalSpy timeouts {&device, &DeviceCommunicator::cmdTimedOut};
    QSignalSpy progress {&device, &DeviceCommunicator::cmdProgressed};
    // Serves for waiting on traffic. The bytes are kept in device.sent, so clearing this spy
    // leaves that list as it is.
    QSignalSpy sent {&device, &ScriptedDevice::packetSent};
};

// The parameter is the payload size in bytes.
class V2DataExchangerProtocolWrite : public V2DataExchangerProtocolTest, public ::testing::WithParamInterface<int>
{
};

// Parameters are the size of the data and whether the device sends its first block along with the
// transfer start.
class V2DataExchangerProtocolRead : public V2DataExchangerProtocolTest,
                                    public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};
} // namespace

TEST_P(V2DataExchangerProtocolWrite, MovesThePayloadInBlocks)
{
    const int size = GetParam();
    const QByteArray image = bytesOf(size);
    // An empty payload still takes one block: -1 / 512 is 0 in C++, plus 1 gives 1. 512 bytes give
    // 1 block and 513 give 2.
    const int nBlocks = (size - 1) / 512 + 1;
    const DeviceCommand cmd = factory.sendPresetCmd(3, image, 0, false);
    engine->enqueue(cmd);
    // QSignalSpy::wait() counts signals emitted while it runs, so the fake's answers have to
    // arrive through the event loop and not within enqueue().
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
    EXPECT_TRUE(responses[0][2].toByteArray().isEmpty());
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(fake.written, image);
    EXPECT_EQ(fake.writeBlocks, nBlocks);

    const QList<BasicHeader> blocks = blockMessages(device);
    ASSERT_EQ(blocks.size(), nBlocks);
    for (int i = 0; i < nBlocks; ++i) {
        SCOPED_TRACE(i);
        const BasicHeader &block = blocks[i];
        EXPECT_TRUE(block.isFlagSet(B::RES));
        EXPECT_TRUE(block.isFlagSet(B::EXP));
        EXPECT_FALSE(block.isFlagSet(B::BLS));
        EXPECT_EQ(block.seqNo(), cmd.header->seqNo());
        EXPECT_EQ(block.msgType(), B::MsgPresetTransfer);
        EXPECT_EQ(blockNoOf(block), i);
        EXPECT_EQ(nBlocksOf(block), nBlocks);
        // The first four bytes are the block record. mid() shortens the tail by itself: of 3000
        // bytes, block 5 holds the last 440.
        EXPECT_EQ(block.msgData().mid(4), image.mid(i * 512, 512));
    }

    const QList<double> values = progressValues(progress);
    // One value more than there are blocks, because the start counts as 0 and the end as 1. 1025
    // bytes make 3 blocks and report 0, 1/3, 2/3 and 1.
    ASSERT_EQ(values.size(), nBlocks + 1);
    for (int i = 0; i <= nBlocks; ++i)
        EXPECT_DOUBLE_EQ(values[i], double(i) / nBlocks);
    EXPECT_FALSE(engine->isBusy());
}

INSTANTIATE_TEST_SUITE_P(V2DataExchangerProtocol, V2DataExchangerProtocolWrite,
                         ::testing::Values(0, 1, 511, 512, 513, 1024, 1025, 3000));

TEST_P(V2DataExchangerProtocolRead, GathersTheAnnouncedData)
{
    const auto [size, firstBlockWithStart] = GetParam();
    fake.readData = bytesOf(size);
    fake.firstBlockWithStart = firstBlockWithStart;
    // Rounds up, but unlike a write an empty read has no block at all: 0 gives 0, 1 gives 1, 513
    // gives 2.
    const int nBlocks = (size + 511) / 512;
    const DeviceCommand cmd = factory.retrievePresetCmd(4, 0, true);
    engine->enqueue(cmd);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
    EXPECT_EQ(responses[0][2].toByteArray(), fake.readData);
    EXPECT_TRUE(timeouts.isEmpty());

    // One request per block and the closing request for block nBlocks, which expects nothing.
    const QList<BasicHeader> requests = blockMessages(device);
    // A first block that came with the start need not be requested, so the requests begin at block
    // 1. For 513 bytes that leaves two, for block 1 and the closing one for block 2. With no data
    // there is nothing to skip.
    const int skipped = firstBlockWithStart && nBlocks > 0 ? 1 : 0;
    ASSERT_EQ(requests.size(), nBlocks + 1 - skipped);
    for (int i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blockNoOf(requests[i]), i + skipped);
        EXPECT_TRUE(requests[i].isRequest());
        EXPECT_EQ(requests[i].seqNo(), cmd.header->seqNo());
        // The closing request lacks EXP, which tells the device that no further block is awaited.
        EXPECT_EQ(requests[i].isFlagSet(B::EXP), i + skipped < nBlocks);
        EXPECT_EQ(requests[i].msgData().size(), tV2BlockMsg::Size);
    }
    const QList<double> values = progressValues(progress);
    ASSERT_EQ(values.size(), nBlocks);
    // last() must not be called on an empty list, and an empty read reports no progress.
    if (nBlocks > 0) {
        EXPECT_DOUBLE_EQ(values.last(), 1.0);
    }
    for (double value : values) {
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 1.0);
    }
    EXPECT_FALSE(engine->isBusy());
}

INSTANTIATE_TEST_SUITE_P(V2DataExchangerProtocol, V2DataExchangerProtocolRead,
                         ::testing::Combine(::testing::Values(0, 1, 512, 513, 5000), ::testing::Bool()));

// An answer without block transfer ends the command at once. Its data stays in the header, while
// the third signal argument, meant for gathered blocks, is empty.
TEST_F(V2DataExchangerProtocolTest, PlainCommandIsAnsweredDirectly)
{
    fake.answerData = QByteArray::fromHex("05000000");
    const DeviceCommand cmd = factory.activePresetIdCmd();
    engine->enqueue(cmd);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    const auto header = responses[0][1].value<AbstractHeaderPtr>();
    EXPECT_EQ(header->msgData(), fake.answerData);
    EXPECT_EQ(header->uniqueId(), FakeV2Device::UniqueId);
    EXPECT_TRUE(responses[0][2].toByteArray().isEmpty());
    // The engine now gives the same unique id as the answer's header.
    EXPECT_EQ(engine->uniqueId(), FakeV2Device::UniqueId);
    EXPECT_TRUE(progress.isEmpty());
}

// Three commands are queued together, yet the responses must come in the order of queueing, and
// the data of the read and the write must not mix.
TEST_F(V2DataExchangerProtocolTest, ReadCommandsTakeTurnsWithWrites)
{
    fake.readData = bytesOf(700);
    const DeviceCommand read = factory.retrievePresetCmd(1, 0, false);
    const DeviceCommand write = factory.sendPresetCmd(2, bytesOf(900), 0, false);
    const DeviceCommand plain = factory.eraseFlashCmds().constFirst();
    engine->enqueue(read);
    engine->enqueue(write);
    engine->enqueue(plain);
    // A single wait() may see one response or several, so the count decides when to stop.
    while (responses.size() < 3)
        ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), read);
    EXPECT_EQ(responses[0][2].toByteArray(), fake.readData);
    EXPECT_EQ(responses[1][0].value<DeviceCommand>(), write);
    EXPECT_EQ(fake.written, bytesOf(900));
    EXPECT_EQ(responses[2][0].value<DeviceCommand>(), plain);
}

// The device sets the pace of a write: a block goes out when the device asks for the one that
// follows the last block sent. 1500 bytes make blocks of 512, 512 and 476 bytes.
TEST_F(V2DataExchangerProtocolTest, WriteFollowsOnlyTheNextBlockRequest)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand cmd = factory.sendPresetCmd(1, bytesOf(1500), 0, false);
    engine->enqueue(cmd);
    // enqueue() on an idle engine sends the command before it returns, which is what makes the
    // step-by-step checks possible.
    ASSERT_EQ(device.sent.size(), 1);

    // Before the first block the engine stands at -1, so block 0 is next and a request for block 1
    // is out of turn.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(1, 3)));
    EXPECT_EQ(device.sent.size(), 1);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("for blockNo 1 , but we are at -1 Ignoring.")));
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 3)));
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(blockNoOf(B(device.sent[1])), 0);
    // A repeated request for a block already answered is not answered again.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 3)));
    EXPECT_EQ(device.sent.size(), 2);
    // A request without its block record is dropped without reading past the end.
    log.clear();
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, QByteArray::fromHex("01")));
    EXPECT_EQ(device.sent.size(), 2);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("tBlock Request missing in message from %1").arg(DeviceId)));

    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(1, 3)));
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(2, 3)));
    ASSERT_EQ(device.sent.size(), 4);
    // Four bytes of record plus the 476 bytes left after two full blocks.
    EXPECT_EQ(B(device.sent[3]).msgData().size(), 4 + 1500 - 1024);
    // The request for block nBlocks asks for nothing more; the final answer completes the command.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(3, 3)));
    EXPECT_EQ(device.sent.size(), 4);
    EXPECT_TRUE(responses.isEmpty());
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(3, 3)));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("in FinishedTransferState (Sending). Ignoring.")));
    // The plain answer completes the write; the request past the last block did not.
    device.deliver(from(cmd, {B::RES}));
    EXPECT_EQ(responses.size(), 1);
}

TEST_F(V2DataExchangerProtocolTest, ReadRepeatsTheRequestForAMissingBlockAndFollowsANewBlockCount)
{
    LogCapture log;
    device.script = nullptr;
    const QByteArray data = bytesOf(1000);
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(cmd);
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLS}, sizeBytes(1000)));
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(blockNoOf(B(device.sent[1])), 0);
    // The host does not know the block count until a block arrives, so its first request carries
    // 0xFFFF in that place.
    EXPECT_EQ(nBlocksOf(B(device.sent[1])), 0xFFFF);

    // Block 1 arrives while block 0 is awaited. Its data is not kept, and block 0 is asked for
    // again.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(1, 3, data.mid(512, 488))));
    ASSERT_EQ(device.sent.size(), 3);
    EXPECT_EQ(blockNoOf(B(device.sent[2])), 0);
    EXPECT_TRUE(log.contains(QtDebugMsg,
                             QStringLiteral("Received tBlock from %1 indexed as blockNo 1 , but I need "
                                            "blockNo 0 . Repeating request.")
                                 .arg(DeviceId)));

    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 3, data.left(512))));
    // The count drops from 3 to 2, which makes block 1 the last one. With 512 + 488 = 1000 bytes
    // the announced size is met and the read ends.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(1, 2, data.mid(512))));
    EXPECT_TRUE(log.contains(QtDebugMsg,
                             QStringLiteral("nBlocks changed during block transfer from %1 : 3 -> 2").arg(DeviceId)));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][2].toByteArray(), data);
    const B closing(device.sent.last());
    EXPECT_EQ(blockNoOf(closing), 2);
    EXPECT_EQ(nBlocksOf(closing), 2);
    EXPECT_FALSE(closing.isFlagSet(B::EXP));
}

// Both cases deliver a single block of 300 bytes as block 0 of 1. Against 1000 announced bytes
// that is too few, against 100 too many; either way the command fails through cmdTimedOut and the
// queue moves on.
TEST_F(V2DataExchangerProtocolTest, ReadThatDoesNotBringTheAnnouncedSizeFails)
{
    struct Case
    {
        const char *what;
        quint32 announced;
        // Whether the host has to tell the device that the transfer is off.
        bool cancelled;
    };
    // Too short when the last block arrives; too long as soon as a block goes beyond the announced size.
    const Case cases[] = {{"short", 1000, false}, {"long", 100, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        device.script = nullptr;
        // The fixture lives through both cases, so leftovers of the first would spoil the counts
        // and indexes of the second.
        device.sent.clear();
        responses.clear();
        timeouts.clear();
        const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
        const DeviceCommand next = factory.activePresetIdCmd();
        engine->enqueue(cmd);
        engine->enqueue(next);
        device.deliver(from(cmd, {B::RES, B::EXP, B::BLS}, sizeBytes(c.announced)));
        device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 1, bytesOf(300))));

        ASSERT_EQ(timeouts.size(), 1);
        EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
        EXPECT_TRUE(log.contains(QtWarningMsg,
                                 QStringLiteral("Block transfer from %1 brought 300 bytes, but %2 were "
                                                "announced.")
                                     .arg(DeviceId)
                                     .arg(c.announced)));
        // The device learns of the abandoned transfer when it would otherwise go on sending.
        const QList<B> headers = device.sentHeaders();
        // A cancel is a bare header with the command's sequence number and RES, but neither BLO
        // nor EXP. The sequence number tells it apart from packets of the next command.
        const bool cancelSent = std::any_of(headers.begin(), headers.end(), [&](const B &h) {
            return h.seqNo() == cmd.header->seqNo() && h.data().size() == B::HeaderSize && h.isFlagSet(B::RES)
                && !h.isFlagSet(B::BLO) && !h.isFlagSet(B::EXP);
        });
        EXPECT_EQ(cancelSent, c.cancelled);
        // The next command is on its way; a final answer of the failed one is not reported.
        EXPECT_EQ(headers.last().seqNo(), next.header->seqNo());
        device.deliver(from(cmd, {B::RES}));
        EXPECT_TRUE(responses.isEmpty());
        // Besides the check, this answers the queued command, so the following case starts with an
        // idle engine.
        device.deliver(from(next, {B::RES}));
        EXPECT_EQ(responses.size(), 1);
    }
}

// 600 bytes match the announced size but exceed the 512 that fit into one block. The block is
// dropped and asked for again, and the command stays alive. The three packets sent are the command
// and two requests for block 0.
TEST_F(V2DataExchangerProtocolTest, OversizedBlockIsRequestedAgain)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(cmd);
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLS}, sizeBytes(600)));
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 1, bytesOf(600))));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring block of 600 bytes from %1").arg(DeviceId)));
    ASSERT_EQ(device.sent.size(), 3);
    EXPECT_EQ(blockNoOf(B(device.sent[2])), 0);
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_TRUE(engine->isBusy());
}

TEST_F(V2DataExchangerProtocolTest, WaitMessageSetsTheTimeoutAndReportsProgressAgain)
{
    device.script = nullptr;
    const DeviceCommand cmd = factory.sendPresetCmd(1, bytesOf(2048), 0, false);
    engine->enqueue(cmd);
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 4)));
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(1, 4)));
    // Leaves the report triggered by the wait message as the sole entry.
    progress.clear();

    device.deliver(from(cmd, {B::RES, B::WAI}, QByteArray::fromHex("00002c01")));
    // The bytes 2c 01 are 300 units of 10 ms.
    EXPECT_EQ(engine->currentTimeout_ms(), 3000);
    ASSERT_EQ(progress.size(), 1);
    // Two of four blocks were asked for, so the first one counts as done: 1 / 4.
    EXPECT_DOUBLE_EQ(progress[0][1].toDouble(), 0.25);
    EXPECT_TRUE(responses.isEmpty());

    // The next packet of the device without a wait request restores the answer time-out.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(2, 4)));
    EXPECT_EQ(engine->currentTimeout_ms(), V2DataExchangerProtocol::DefaultAnswerTimeout_ms);
}

TEST_F(V2DataExchangerProtocolTest, ProgressStaysBetweenZeroAndOne)
{
    device.script = nullptr;
    // Before any block the number of blocks is unknown.
    const DeviceCommand erase = factory.eraseFlashCmds().constFirst();
    engine->enqueue(erase);
    device.deliver(from(erase, {B::RES, B::WAI}, waitData(200)));
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress[0][1].toDouble(), 0.0);
    // Needed besides the comparison above, because -0.0 equals 0.0 and would pass it.
    EXPECT_FALSE(std::signbit(progress[0][1].toDouble()));
    EXPECT_EQ(engine->currentTimeout_ms(), 2000);
    // Ends the erase command, so that the read below is sent at once instead of waiting in the
    // queue.
    device.deliver(from(erase, {B::RES}));

    // A device that counts no blocks while it sends one.
    const DeviceCommand read = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(read);
    device.deliver(from(read, {B::RES, B::EXP, B::BLS}, sizeBytes(10)));
    // Block 0 of 0 would make the fraction 0 / 0, which is not a number. The engine must report 0
    // instead.
    device.deliver(from(read, {B::RES, B::EXP, B::BLO}, blockMsg(0, 0, "0123456789")));
    device.deliver(from(read, {B::RES, B::WAI}, waitData(20)));
    // The first entry is from the erase command, the other two from the block and the wait message
    // of the read.
    ASSERT_EQ(progress.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const double value = progress[i][1].toDouble();
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_EQ(value, 0.0);
    }
}

TEST_F(V2DataExchangerProtocolTest, WaitMessageHoldsOffTheResend)
{
    device.script = nullptr;
    engine->setAnswerTimeout(5);
    const DeviceCommand cmd = factory.eraseFlashCmds().constFirst();
    engine->enqueue(cmd);
    // A wait that no busy machine outlasts before the test looks.
    const quint16 longWait = TestSupport::WillHappenMs / V2DataExchangerProtocol::WaitUnit_ms;
    device.deliver(from(cmd, {B::RES, B::WAI}, waitData(longWait)));
    sent.clear();
    // Without the wait request the 5 ms time-out would have brought resends by now.
    EXPECT_FALSE(sent.wait(60));
    device.deliver(from(cmd, {B::RES}));
    ASSERT_EQ(responses.size(), 1);

    // The stretched time-out belonged to that command.
    EXPECT_EQ(engine->currentTimeout_ms(), 5);
    engine->enqueue(factory.eraseFlashCmds().constFirst());
    // Drops the first sending of the new command, so that the wait below is satisfied by a resend
    // alone.
    sent.clear();
    EXPECT_TRUE(sent.wait(TestSupport::WillHappenMs));
}

TEST_F(V2DataExchangerProtocolTest, WaitMessagesThatCannotBeUsedChangeNothing)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand cmd = factory.eraseFlashCmds().constFirst();
    engine->enqueue(cmd);

    // A wait message with a flag the engine does not know is ignored as a whole; its 300 units
    // would otherwise show up as 3000 ms.
    device.deliver(from(cmd, {B::RES, B::WAI}, waitData(300, 0x01)));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Received WAI packet with unsupported flags 1")));
    // Two bytes end before the number of units, so there is no wait time to read.
    device.deliver(from(cmd, {B::RES, B::WAI}, QByteArray::fromHex("0000")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring WAI packet with 2 bytes of message data")));
    device.deliver(from(cmd, {B::RES, B::WAI}));
    // A wait of 0 ms would let the command be resent at once while the device is busy.
    device.deliver(from(cmd, {B::RES, B::WAI}, waitData(0)));
    // Still the normal answer time-out, after four wait messages that had no effect.
    EXPECT_EQ(engine->currentTimeout_ms(), 500);
    EXPECT_TRUE(progress.isEmpty());

    // A wait request of a command that is no longer in flight neither stretches nor revives anything.
    device.deliver(from(cmd, {B::RES}));
    ASSERT_EQ(responses.size(), 1);
    device.deliver(from(cmd, {B::RES, B::WAI}, waitData(300)));
    EXPECT_EQ(engine->currentTimeout_ms(), 500);
    EXPECT_FALSE(engine->isBusy());
    EXPECT_TRUE(progress.isEmpty());
}

// Once a write is waiting for the first block request, a time-out does not repeat the command but
// sends an empty block message for the last position reached.
TEST_F(V2DataExchangerProtocolTest, UnansweredWriteIsNudgedWithTheBlockBeforeTheFirst)
{
    device.script = nullptr;
    engine->setAnswerTimeout(2);
    const DeviceCommand cmd = factory.sendPresetCmd(1, bytesOf(100), 0, false);
    engine->enqueue(cmd);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    // The command and three nudges, after which the engine gives up.
    ASSERT_EQ(device.sent.size(), 4);
    EXPECT_EQ(device.sent[0], cmd.header->data());
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        const B nudge(device.sent[i]);
        EXPECT_EQ(nudge.data().size(), B::HeaderSize + tV2BlockMsg::Size);
        // Block -1, the position before the first block, as an unsigned 16-bit number. The count
        // is 1 because 100 bytes fit into one block.
        EXPECT_EQ(blockNoOf(nudge), 0xFFFF);
        EXPECT_EQ(nBlocksOf(nudge), 1);
        EXPECT_TRUE(nudge.isFlagSet(B::BLO));
        EXPECT_FALSE(nudge.isFlagSet(B::BLS));
    }
}

TEST_F(V2DataExchangerProtocolTest, LostBlockIsSentAgain)
{
    engine->setAnswerTimeout(5);
    const QByteArray image = bytesOf(1300);
    // The device misses the first copy of block 1.
    bool dropped = false;
    // Swallows one packet and passes the rest to the fake, which therefore never sees the first
    // copy of block 1.
    device.script = [&](const B &received) -> QList<QByteArray> {
        if (!dropped && received.isFlagSet(B::BLO) && blockNoOf(received) == 1) {
            dropped = true;
            return {};
        }
        return fake.respond(received);
    };
    engine->enqueue(factory.sendPresetCmd(1, image, 0, false));
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(fake.written, image);
    // 1300 bytes make three blocks, and block 1 is sent twice.
    EXPECT_EQ(blockMessages(device).size(), 4);
    EXPECT_TRUE(timeouts.isEmpty());
}

// As long as no transfer has started there is no block to ask for again, so the command itself is
// repeated: one sending and three repeats, all with the same bytes and sequence number.
TEST_F(V2DataExchangerProtocolTest, UnansweredReadIsResentWhole)
{
    device.script = nullptr;
    engine->setAnswerTimeout(2);
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(cmd);
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    ASSERT_EQ(device.sent.size(), 4);
    for (const QByteArray &bytes : qAsConst(device.sent))
        EXPECT_EQ(bytes, cmd.header->data());
}

// Parameters are the number of the block whose request goes unanswered, and whether the device
// starts the read over when the command is repeated.
class V2DataExchangerProtocolLostReadPacket : public V2DataExchangerProtocolTest,
                                              public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

// The host's request for one block of a read goes unanswered until the read command is sent again. A device that
// starts the read over answers the repeated command with a new start; one that carries on answers it with the
// block it was late with.
TEST_P(V2DataExchangerProtocolLostReadPacket, ReadEndsWithItsDataWhenTheRepeatedCommandIsAnswered)
{
    const auto [lateBlock, deviceStartsOver] = GetParam();
    engine->setAnswerTimeout(20);
    fake.readData = bytesOf(1300);
    bool missed = false;
    QByteArray heldBlock;
    // The init captures are needed because C++17 lambdas cannot capture structured bindings
    // directly.
    device.script = [&, lateBlock = lateBlock, deviceStartsOver = deviceStartsOver](const B &received) {
        if (!missed && received.isFlagSet(B::BLO) && blockNoOf(received) == lateBlock) {
            missed = true;
            // For a device that carries on, the fake handles the request now and moves ahead,
            // while its answer is held back here. value(0) yields an empty array if there was no
            // answer.
            if (!deviceStartsOver)
                heldBlock = fake.respond(received).value(0);
            return QList<QByteArray>();
        }
        // A packet without RES is the command itself, here its repetition. The held block is
        // handed out once and emptied, so later packets go to the fake again.
        if (!received.isFlagSet(B::RES) && !heldBlock.isEmpty())
            return QList<QByteArray> {std::exchange(heldBlock, QByteArray())};
        return fake.respond(received);
    };
    const DeviceCommand cmd = factory.retrievePresetCmd(2, 0, false);
    engine->enqueue(cmd);
    // Ends on success or failure alike, so a failed read shows up without using up the whole
    // waiting time.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !responses.isEmpty() || !timeouts.isEmpty(); }));

    EXPECT_TRUE(missed);
    EXPECT_TRUE(timeouts.isEmpty());
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
    EXPECT_EQ(responses[0][2].toByteArray(), fake.readData);
    EXPECT_FALSE(engine->isBusy());
}

// The 1300 bytes make blocks 0, 1 and 2, so the gap falls once at the start, once in the middle
// and once at the end of the read.
INSTANTIATE_TEST_SUITE_P(V2DataExchangerProtocol, V2DataExchangerProtocolLostReadPacket,
                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Bool()));

TEST_F(V2DataExchangerProtocolTest, TrafficOfOtherSequenceNumbersLeavesTheTransferAlone)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand read = factory.retrievePresetCmd(1, 0, false);
    // Built but never queued: its sequence number belongs to no command the engine is waiting for.
    const DeviceCommand stranger = factory.retrievePresetCmd(2, 0, false);
    engine->enqueue(read);

    device.deliver(from(stranger, {B::RES, B::EXP, B::BLS}, sizeBytes(10)));
    device.deliver(from(stranger, {B::RES, B::EXP, B::BLO}, blockMsg(0, 1, "0123456789")));
    device.deliver(from(stranger, {B::RES}));
    // Neither the foreign start nor the foreign block caused a request; the one packet is the read
    // command.
    EXPECT_EQ(device.sent.size(), 1);
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Received an unasked response from")));

    device.deliver(from(read, {B::RES, B::EXP, B::BLS}, sizeBytes(3)));
    device.deliver(from(read, {B::RES, B::EXP, B::BLO}, blockMsg(0, 1, "abc")));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][2].toByteArray(), QByteArray("abc"));
}

// The second start announces 5000 bytes instead of 3. Had it been accepted, the three bytes of the
// last block would fall short and the read would fail.
TEST_F(V2DataExchangerProtocolTest, SecondTransferStartIsIgnored)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(cmd);
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLS}, sizeBytes(3)));
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLS}, sizeBytes(5000)));
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             QStringLiteral("Received StartBlockTx (BLS), but transfer is already in "
                                            "progress. Ignoring packet.")));
    // The command and the request for block 0; the repeated start brought no second request.
    EXPECT_EQ(device.sent.size(), 2);
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 1, "abc")));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][2].toByteArray(), QByteArray("abc"));
}

TEST_F(V2DataExchangerProtocolTest, CancelAbortsAWriteInTheMiddle)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand write = factory.sendPresetCmd(1, bytesOf(1500), 0, false);
    const DeviceCommand next = factory.activePresetIdCmd();
    engine->enqueue(write);
    engine->enqueue(next);
    device.deliver(from(write, {B::RES, B::EXP, B::BLO}, blockMsg(0, 3)));
    ASSERT_EQ(device.sent.size(), 2);

    engine->cancelCmd(write);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Successfully aborted")));
    // Command, block 0, cancel and the next command. The cancel goes out first, and the queue
    // moves on without waiting for the device to confirm it.
    ASSERT_EQ(device.sent.size(), 4);
    const B cancel(device.sent[2]);
    EXPECT_EQ(cancel.data().size(), B::HeaderSize);
    EXPECT_EQ(cancel.seqNo(), write.header->seqNo());
    EXPECT_TRUE(cancel.isFlagSet(B::RES));
    EXPECT_FALSE(cancel.isFlagSet(B::EXP));
    EXPECT_FALSE(cancel.isFlagSet(B::BLS));
    EXPECT_EQ(device.sent[3], next.header->data());
    EXPECT_TRUE(timeouts.isEmpty());

    // Late traffic of the aborted write is dropped.
    device.deliver(from(write, {B::RES, B::EXP, B::BLO}, blockMsg(1, 3)));
    EXPECT_EQ(device.sent.size(), 4);
    device.deliver(from(next, {B::RES}));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), next);
}

// 1000 bytes make two blocks, so the request for block 1 is the last that brings data. From then
// on the cancel is refused, nothing is sent, and the write runs to its normal end.
TEST_F(V2DataExchangerProtocolTest, WriteCannotBeCancelledOnceTheLastBlockWasAskedFor)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand write = factory.sendPresetCmd(1, bytesOf(1000), 0, false);
    engine->enqueue(write);
    device.deliver(from(write, {B::RES, B::EXP, B::BLO}, blockMsg(0, 2)));
    device.deliver(from(write, {B::RES, B::EXP, B::BLO}, blockMsg(1, 2)));
    const int sentBefore = device.sent.size();

    engine->cancelCmd(write);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("could not be aborted.")));
    EXPECT_EQ(device.sent.size(), sentBefore);
    EXPECT_TRUE(engine->isBusy());
    device.deliver(from(write, {B::RES, B::EXP, B::BLO}, blockMsg(2, 2)));
    device.deliver(from(write, {B::RES}));
    EXPECT_EQ(responses.size(), 1);
}

TEST_F(V2DataExchangerProtocolTest, CancelAbortsARead)
{
    fake.readData = bytesOf(5000);
    // The device stops after the second block, so the read is still running when it is cancelled.
    device.script = [&](const B &received) -> QList<QByteArray> {
        if (received.isFlagSet(B::BLO) && blockNoOf(received) >= 2)
            return {};
        return fake.respond(received);
    };
    const DeviceCommand read = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(read);
    // Two progress values mean that blocks 0 and 1 have arrived. The request for block 2 then gets
    // no answer, which keeps the read open.
    while (progress.size() < 2)
        ASSERT_TRUE(progress.wait(TestSupport::WillHappenMs));

    engine->cancelCmd(read);
    // The cancel has no BLO flag, so the script passes it on to the fake, which counts it.
    EXPECT_EQ(fake.cancels, 1);
    EXPECT_FALSE(engine->isBusy());
    EXPECT_TRUE(responses.isEmpty());
    EXPECT_TRUE(timeouts.isEmpty());
}

TEST_F(V2DataExchangerProtocolTest, MalformedPacketsAreDroppedWithAWarning)
{
    device.script = nullptr;
    const DeviceCommand cmd = factory.eraseFlashCmds().constFirst();
    engine->enqueue(cmd);
    const QByteArray answer = from(cmd, {B::RES});
    QByteArray wrongVersion = answer;
    // Byte 1 holds the version; the other bytes remain those of a valid answer, so the version
    // alone causes the rejection.
    wrongVersion[1] = 2;
    const QByteArray cases[] = {QByteArray(), answer.left(5), answer.left(11), wrongVersion};
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toHex().constData());
        // A new capture for each packet, so a warning from an earlier round cannot satisfy the
        // check.
        LogCapture log;
        device.deliver(bytes);
        EXPECT_TRUE(log.contains(QtWarningMsg,
                                 QStringLiteral("Ignoring packet of %1 bytes without BasicHeader").arg(bytes.size())));
        EXPECT_TRUE(responses.isEmpty());
        // A packet that cannot be read must not complete the command, which goes on waiting for
        // its answer.
        EXPECT_TRUE(engine->isBusy());
    }
    // A transfer start too short for its size field is not taken as the start of anything.
    LogCapture log;
    // The announced size takes four bytes. With two, no transfer is set up and no block requested,
    // so the command remains the one packet sent.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLS}, QByteArray::fromHex("0102")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Ignoring StartBlockTx (BLS) with 2 bytes")));
    EXPECT_EQ(device.sent.size(), 1);
    // Block traffic without a transfer is logged and dropped.
    device.deliver(from(cmd, {B::RES, B::EXP, B::BLO}, blockMsg(0, 1)));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("in NoTransferState. Ignoring.")));
    EXPECT_TRUE(engine->isBusy());
}

// Both answers begin with 03, but the first stops after two bytes, too short for a four-byte code.
// It still completes the command as an error; only the code is left unset.
TEST_F(V2DataExchangerProtocolTest, ErrorAnswerWithoutCodeIsReportedWithNoErrorCode)
{
    device.script = nullptr;
    const DeviceCommand cmd = factory.erasePresetCmd(4, false);
    engine->enqueue(cmd);
    LogCapture log;
    device.deliver(from(cmd, {B::RES, B::ERR}, QByteArray::fromHex("0300")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("carries no error code")));
    ASSERT_EQ(responses.size(), 1);
    const auto header = responses[0][1].value<AbstractHeaderPtr>();
    EXPECT_TRUE(header->isError());
    EXPECT_EQ(header->deviceError().code, quint32(DeviceError::NoErrorCode));

    const DeviceCommand busy = factory.erasePresetCmd(5, false);
    engine->enqueue(busy);
    device.deliver(from(busy, {B::RES, B::ERR}, QByteArray::fromHex("03000000")));
    ASSERT_EQ(responses.size(), 2);
    EXPECT_EQ(responses[1][1].value<AbstractHeaderPtr>()->deviceError().toString(), QStringLiteral("BUSY"));
}

TEST_F(V2DataExchangerProtocolTest, WaitMessageKeepsTheWatchdogFromFiring)
{
    // A separate engine, because the fixture's has its watchdog switched off. It lives on the
    // stack and so gets no parent.
    V2DataExchangerProtocol watched(&device, nullptr);
    // From here on the device's packets go to this engine instead of the fixture's.
    device.attach(&watched);
    QSignalSpy online(&watched, &AbstractDEProtocol::onlineStateChanged);
    device.script = nullptr;
    watched.setConnectionTimeout(30);
    watched.setAnswerTimeout(10);
    const DeviceCommand cmd = factory.eraseFlashCmds().constFirst();
    watched.enqueue(cmd);
    // 100 ms on, between the watchdog's own 30 ms and the 200 ms the device asks for next, the test looks and the
    // device answers. Timers that are overdue together (a busy machine) still fire in the order of their deadlines,
    // and this one is set first.
    int onlineChangesMidway = -1;
    QTimer::singleShot(100, &device, [&] {
        // Read before the answer is delivered, so the count reflects the wait message alone.
        onlineChangesMidway = online.count();
        device.deliver(from(cmd, {B::RES}));
    });
    // 20 units are 200 ms, well past both the 30 ms watchdog and the 10 ms answer time-out.
    device.deliver(from(cmd, {B::RES, B::WAI}, waitData(20)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onlineChangesMidway >= 0; }));
    EXPECT_EQ(onlineChangesMidway, 0);
    EXPECT_EQ(responses.size(), 1);
    // Without further word the device goes offline.
    ASSERT_TRUE(TestSupport::waitForSignals(online));
    EXPECT_EQ(online.size(), 1);
    // The fourth argument is the new online state.
    EXPECT_FALSE(online[0][3].toBool());
}

} // namespace test_v2dataexchangerprotocol
