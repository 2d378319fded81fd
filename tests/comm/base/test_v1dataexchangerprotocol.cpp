/*
 * Drives the V1 exchange engine with scripted packets and checks the block transfers that go with
 * its commands. Commands made by a factory are enqueued, and the engine sends them through a
 * scripted device; replies come from a fake V1 device or, with the script cleared, one by one from
 * the test. A transfer is steered by acknowledges carrying a 64-bit bitmap, with one bit for each
 * block still wanted. A command ends with the device's answer or, after repeats, with a timeout.
 */
#include "fakev1device.h"
#include "scripteddevice.h"
#include "support/logcapture.h"

#include "comm/base/blocktransfer.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/v1dataexchangerprotocol.h"
#include "comm/base/v1devicecommandfactory.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtEndian>

#include <algorithm>

namespace {
// Must stay above Reach, which is built from it during static initialisation.
const QHostAddress DeviceIp(QStringLiteral("127.0.0.1"));
const ConnectionInfo Reach(DeviceIp);

QByteArray bytesOf(int size)
{
    QByteArray bytes(size, '\0');
    // 7 * i alone repeats after 256 bytes; i / 251 shifts the pattern, so that a misplaced block
    // shows. Byte 0 is 0, while byte 504, the first of block 1, is (3528 + 2) & 0xFF = 202.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

bool isBlock(const QByteArray &packet)
{
    return determineCommandHeaderType(packet) == HeaderTypeBlockData;
}

bool isAck(const QByteArray &packet)
{
    return determineCommandHeaderType(packet) == HeaderTypeBlockTxResponse;
}

QList<double> progressValues(const QSignalSpy &spy)
{
    QList<double> values;
    for (const QList<QVariant> &arguments : spy)
        values.append(arguments.at(1).toDouble());
    return values;
}

class V1DataExchangerProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device.attach(engine);
        engine->disableConnectionTimeout();
        // Tests that deliver packets by hand set this script to null, so that the fake's replies
        // don't mix with theirs.
        device.script = [this](const BasicHeader &received) { return fake.respond(received.data()); };
    }

    // The answer the device gives to cmd.
    static QByteArray answerTo(const DeviceCommand &cmd, quint16 flags = FakeV1Device::Accepted)
    {
        return v1Answer(cmd.header->msgType(), cmd.header->seqNo(), flags);
    }

    QList<QByteArray> sentOfKind(bool (*kind)(const QByteArray &)) const
    {
        QList<QByteArray> packets;
        for (const QByteArray &packet : device.sent) {
            if (kind(packet))
                packets.append(packet);
        }
        return packets;
    }

    // The engine and the spies take the address of device when they are built, so it has to be
    // declared before them.
    ScriptedDevice device;
    V1DataExchangerProtocol *engine = new V1DataExchangerProtocol(&device, &device);
    FakeV1Device fake;
    V1DeviceCommandFactory factory {Reach, 1};
    QSignalSpy responses {&device, &DeviceCommunicator::receivedResponse};
    QSignalSpy timeouts {&device, &DeviceCommunicator::cmdTimedOut};
    QSignalSpy progress {&device, &DeviceCommunicator::cmdProgressed};
};

// Writing and reading have separate classes because each takes its own list of sizes: the largest
// write is one byte smaller than the largest read.
class V1DataExchangerProtocolWrite : public V1DataExchangerProtocolTest, public ::testing::WithParamInterface<int>
{
};

class V1DataExchangerProtocolRead : public V1DataExchangerProtocolTest, public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P(V1DataExchangerProtocolWrite, SendsTheBlocksTheDeviceAsksFor)
{
    const int size = GetParam();
    const QByteArray image = bytesOf(size);
    // A write ends with a block of less than 504 bytes, even an empty one, so there is one more
    // than the whole blocks. 1500 bytes give 1500 / 504 + 1 = 3 blocks of 504, 504 and 492 bytes.
    const int nBlocks = size / 504 + 1;
    const DeviceCommand cmd = factory.sendPresetCmd(3, image, 0, false);
    engine->enqueue(cmd);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
    // After a write the data given back is the data written.
    EXPECT_EQ(responses[0][2].toByteArray(), image);
    EXPECT_TRUE(timeouts.isEmpty());
    EXPECT_EQ(fake.written, image);
    ASSERT_EQ(fake.blocksReceived.size(), nBlocks);
    for (int i = 0; i < nBlocks; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fake.blocksReceived[i].first, i);
        EXPECT_EQ(fake.blocksReceived[i].second, i + 1 < nBlocks ? 504 : size - i * 504);
    }
    const QList<double> values = progressValues(progress);
    ASSERT_EQ(values.size(), nBlocks);
    for (int i = 0; i < nBlocks; ++i)
        EXPECT_DOUBLE_EQ(values[i], double(i + 1) / nBlocks);
    EXPECT_FALSE(engine->isBusy());
}

// 504 bytes take two blocks, the second without data; 32255 bytes are the most 64 blocks carry.
INSTANTIATE_TEST_SUITE_P(V1DataExchangerProtocol, V1DataExchangerProtocolWrite,
                         ::testing::Values(0, 1, 503, 504, 1008, 1500, 32255));

TEST_P(V1DataExchangerProtocolRead, GathersTheAnnouncedBlocks)
{
    const int size = GetParam();
    fake.readData = bytesOf(size);
    // A read has no closing short block, so the count is just rounded up: 504 bytes take (504 +
    // 503) / 504 = 1 block, and 0 bytes take none.
    const int nBlocks = (size + 503) / 504;
    const DeviceCommand cmd = factory.retrievePresetCmd(4, 0, false);
    engine->enqueue(cmd);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));

    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), cmd);
    EXPECT_EQ(responses[0][2].toByteArray(), fake.readData);
    EXPECT_TRUE(timeouts.isEmpty());

    // The echo of the announced bitmap, then one acknowledge per block with what remains.
    const QList<QByteArray> acks = sentOfKind(isAck);
    ASSERT_EQ(acks.size(), nBlocks + 1);
    // Shifting a 64-bit value by 64 is undefined in C++, so the full bitmap is written separately.
    // Three blocks give (1 << 3) - 1 = 0x7.
    quint64 expected = nBlocks == 64 ? ~quint64(0) : (quint64(1) << nBlocks) - 1;
    for (const QByteArray &ack : acks) {
        EXPECT_EQ(ack, v1Ack(expected));
        // Clears the lowest set bit, the block that has just arrived: 0x7, 0x6, 0x4, 0x0.
        expected &= expected - 1;
    }
    // An empty read is finished, and complete, as soon as it is announced.
    const QList<double> values = progressValues(progress);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_DOUBLE_EQ(values.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(values.cbegin(), values.cend()));
}

// 1108 bytes: two whole blocks and a last one of 100 bytes; 32256 bytes fill all 64 blocks.
INSTANTIATE_TEST_SUITE_P(V1DataExchangerProtocol, V1DataExchangerProtocolRead,
                         ::testing::Values(0, 100, 504, 1108, 5000, 32256));

TEST_F(V1DataExchangerProtocolTest, ProgressIsReportedOnlyWhenItGrows)
{
    device.script = nullptr;
    const QByteArray image = bytesOf(1008);
    const DeviceCommand cmd = factory.sendPresetCmd(1, image, 0, false);
    engine->enqueue(cmd);
    // The command must be out when enqueue returns, as no event loop runs before this check.
    ASSERT_EQ(device.sent.size(), 1);

    // Three blocks are due, of 504, 504 and 0 bytes. The lowest set bit names the next one: 0x7
    // asks for block 0, 0x6 for block 1, 0x4 for block 2, and 0x0 ends the transfer. At 0x7
    // nothing has arrived yet and the second 0x6 brings nothing new, so neither raises a progress
    // report.
    for (quint64 bitmap : {0x7, 0x6, 0x6, 0x4, 0x0})
        device.deliver(v1Ack(bitmap));
    // The lowest wanted block each time; the repeated acknowledge is served again.
    const QList<QByteArray> blocks = sentOfKind(isBlock);
    ASSERT_EQ(blocks.size(), 4);
    EXPECT_EQ(blocks[0], v1Block(0, image.left(504)));
    EXPECT_EQ(blocks[1], v1Block(1, image.mid(504)));
    EXPECT_EQ(blocks[2], blocks[1]);
    EXPECT_EQ(blocks[3], v1Block(2, QByteArray()));
    const QList<double> values = progressValues(progress);
    ASSERT_EQ(values.size(), 3);
    EXPECT_DOUBLE_EQ(values[0], 1.0 / 3);
    EXPECT_DOUBLE_EQ(values[1], 2.0 / 3);
    EXPECT_DOUBLE_EQ(values[2], 1.0);

    device.deliver(answerTo(cmd));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses[0][2].toByteArray(), image);
}

TEST_F(V1DataExchangerProtocolTest, BlockTimeoutAppliesOnlyOnceTheTransferMakesProgress)
{
    device.script = nullptr;
    DeviceCommand cmd = factory.sendPresetCmd(1, bytesOf(1008), 0, false);
    cmd.cmdTimeout_ms = 60000;
    cmd.blockTimeout_ms = 5;
    engine->enqueue(cmd);
    EXPECT_EQ(engine->currentTimeout_ms(), 60000);
    // 0x7 still asks for all three blocks, so the long command timeout stays. 0x6 is the first
    // sign of progress, and from there the 5 ms block timeout applies.
    device.deliver(v1Ack(0x7));
    EXPECT_EQ(engine->currentTimeout_ms(), 60000);
    device.deliver(v1Ack(0x6));
    EXPECT_EQ(engine->currentTimeout_ms(), 5);

    // The device falls silent: the block goes out again three times, then the command is given up.
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    const QList<QByteArray> blocks = sentOfKind(isBlock);
    // Block 0 once, then block 1 and its three repeats.
    ASSERT_EQ(blocks.size(), 5);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(blocks[i], blocks[1]);
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), cmd);
    EXPECT_EQ(engine->currentTimeout_ms(), 60000);
}

TEST_F(V1DataExchangerProtocolTest, TimeoutRepeatsTheLastTransferMessageOrTheWholeCommand)
{
    struct Case
    {
        const char *what;
        // Whether the device announces its blocks before it falls silent.
        bool announces;
    };
    const Case cases[] = {{"silent device", false}, {"silent after announcing", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        device.sent.clear();
        timeouts.clear();
        DeviceCommand cmd = factory.retrievePresetCmd(2, 0, false);
        cmd.cmdTimeout_ms = 5;
        device.script = [announces = c.announces](const BasicHeader &received) {
            // The echo of the bitmap must go unanswered, or the device would announce its blocks
            // again instead of falling silent. Acknowledges are therefore excluded by type and not
            // by size alone.
            const bool isCommand = received.data().size() == 12 && !isAck(received.data());
            return announces && isCommand ? QList<QByteArray> {v1Ack(0x3)} : QList<QByteArray>();
        };
        engine->enqueue(cmd);
        ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
        const QList<QByteArray> acks = sentOfKind(isAck);
        if (c.announces) {
            // The command once; the echo of the bitmap and its three repeats.
            EXPECT_EQ(device.sent.count(cmd.header->data()), 1);
            ASSERT_EQ(acks.size(), 4);
            for (const QByteArray &ack : acks)
                EXPECT_EQ(ack, v1Ack(0x3));
        } else {
            // With no transfer begun there is no smaller message to repeat, so the whole command
            // goes out once and then three times more.
            EXPECT_EQ(device.sent.count(cmd.header->data()), 4);
            EXPECT_TRUE(acks.isEmpty());
        }
        EXPECT_EQ(timeouts.size(), 1);
        EXPECT_FALSE(engine->isBusy());
    }
}

TEST_F(V1DataExchangerProtocolTest, UntrustedBlocksNeverLeaveTheReceiveBuffer)
{
    const QByteArray first = bytesOf(504);
    // Replaces the one zero byte of the pattern, at index 0, so that no byte of the last block can
    // be mistaken for the zero filling of the buffer.
    const QByteArray last = bytesOf(100).replace('\0', 'L');
    struct Case
    {
        const char *what;
        QList<QByteArray> messages;
        QString warning;
    };
    // Two blocks are announced each time, and the last one sets the final size: 504 + 100 = 604
    // bytes. Block 1 comes before block 0 in several cases, so its place has to follow from its
    // index and not from the order of arrival. A repeated last block must not change the size that
    // the first one set.
    const Case cases[] = {
        {"index past the count",
         {v1Block(2, first), v1Block(255, first), v1Block(1, last), v1Block(0, first)},
         QStringLiteral("Ignoring block 2 from 127.0.0.1 : only 2 blocks were announced.")},
        {"more than a block",
         {v1Block(0, QByteArray(505, 'x')), v1Block(1, QByteArray(600, 'y')), v1Block(1, last), v1Block(0, first)},
         QStringLiteral("Ignoring block 0 of 505 bytes from 127.0.0.1 (at most 504 ).")},
        {"repeated last block",
         {v1Block(1, last), v1Block(1, QByteArray(50, 'z')), v1Block(0, first)},
         QStringLiteral("Ignoring repeated last block from 127.0.0.1")},
        {"short block",
         {v1Block(1, last), v1Block(0, QByteArray(10, 'q'))},
         QStringLiteral("Received block with unexpected size: 10 (expected 504 )")},
        {"acknowledge while receiving",
         {v1Ack(0), v1Block(0, first), v1Block(1, last)},
         QStringLiteral("Received BlockTxResponse from 127.0.0.1 in ReceivingTransferState. Ignoring.")},
        {"block after the end",
         {v1Block(0, first), v1Block(1, last), v1Block(1, QByteArray(504, 'w'))},
         QStringLiteral("Received BlockData from 127.0.0.1 in FinishedTransferState. Ignoring.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        device.script = nullptr;
        responses.clear();
        const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
        engine->enqueue(cmd);
        device.deliver(v1Ack(0x3));
        for (const QByteArray &message : c.messages)
            device.deliver(message);
        device.deliver(answerTo(cmd));
        ASSERT_EQ(responses.size(), 1);
        // A short block is stored as it is; the buffer keeps its size.
        const QByteArray expected
            = QByteArray(c.what) == "short block" ? QByteArray(10, 'q') + QByteArray(494, '\0') + last : first + last;
        // In the short case 10 + 494 + 100 bytes again make 604, so the last block keeps its
        // offset of 504.
        EXPECT_EQ(responses[0][2].toByteArray(), expected);
        EXPECT_TRUE(log.contains(QtWarningMsg, c.warning)) << log.texts().join('\n').toStdString();
    }
}

TEST_F(V1DataExchangerProtocolTest, AnnouncedEmptyReadFinishesAtOnce)
{
    device.script = nullptr;
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(cmd);
    // An empty bitmap announces no blocks. The engine still echoes it, and progress goes straight
    // to 1.
    device.deliver(v1Ack(0));
    ASSERT_EQ(device.sent.size(), 2);
    EXPECT_EQ(device.sent[1], v1Ack(0));
    // value(0) gives 0 when nothing was reported, so a missing report fails here instead of
    // reading past the end of the list.
    EXPECT_DOUBLE_EQ(progressValues(progress).value(0), 1.0);
    device.deliver(answerTo(cmd));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_TRUE(responses[0][2].toByteArray().isEmpty());
}

TEST_F(V1DataExchangerProtocolTest, AnswerBeforeTheTransferHasFinishedBringsNoData)
{
    LogCapture log;
    device.script = nullptr;
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    engine->enqueue(cmd);
    device.deliver(v1Ack(0x3));
    // One of two blocks is in when the answer comes. The command still ends as answered, but with
    // empty data and a warning, so half a preset can't be taken for a whole one.
    device.deliver(v1Block(0, bytesOf(504)));
    device.deliver(answerTo(cmd));
    ASSERT_EQ(responses.size(), 1);
    EXPECT_TRUE(responses[0][2].toByteArray().isEmpty());
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("Attempt to access blockTransferData, but block transfer isn't finished yet.")));
    EXPECT_FALSE(engine->isBusy());
}

TEST_F(V1DataExchangerProtocolTest, PlainCommandIsAnsweredWithoutTransfer)
{
    // The value travels low byte first, so 0x0102 shows up as the bytes 02 01.
    fake.answerValue = 0x0102;
    const DeviceCommand cmd = factory.activePresetIdCmd();
    engine->enqueue(cmd);
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    const auto header = responses[0][1].value<AbstractHeaderPtr>();
    EXPECT_EQ(header->msgData(), QByteArray::fromHex("0201"));
    EXPECT_EQ(header->uniqueId(), FakeV1Device::UniqueId);
    EXPECT_TRUE(responses[0][2].toByteArray().isEmpty());
    EXPECT_EQ(engine->uniqueId(), FakeV1Device::UniqueId);
    EXPECT_EQ(device.sent.size(), 1);
}

TEST_F(V1DataExchangerProtocolTest, PayloadBeyondSixtyFourBlocksIsRefusedUnsent)
{
    LogCapture log;
    // 32256 bytes fill 64 blocks, and the closing empty one would make 65, more than the bitmap
    // has bits. A read of the same size fits, since it needs no closing block.
    const DeviceCommand tooLarge = factory.sendPresetCmd(1, bytesOf(32256), 0, false);
    const DeviceCommand next = factory.activePresetIdCmd();
    engine->enqueue(tooLarge);
    engine->enqueue(next);
    // The refusal is reported as a timeout although nothing was sent. It must come after enqueue
    // has returned, because wait() doesn't count signals raised before it.
    ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(timeouts[0][0].value<DeviceCommand>(), tooLarge);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Payload of 32256 bytes exceeds")));
    EXPECT_FALSE(device.sent.contains(tooLarge.header->data()));
    // The queue goes on.
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[0][0].value<DeviceCommand>(), next);
}

TEST_F(V1DataExchangerProtocolTest, CommandInFlightCannotBeAborted)
{
    LogCapture log;
    const DeviceCommand cmd = factory.retrievePresetCmd(1, 0, false);
    fake.readData = bytesOf(600);
    engine->enqueue(cmd);
    // The command is already on its way here. Cancelling must leave the exchange alone, so that
    // the 600 bytes still arrive whole, in two blocks.
    engine->cancelCmd(cmd);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("could not be aborted.")));
    ASSERT_TRUE(responses.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(responses[0][2].toByteArray(), fake.readData);
}

TEST_F(V1DataExchangerProtocolTest, PacketsThatFitNoExchangeAreLoggedAndDropped)
{
    QByteArray command = tDevParHeader(Qel::ParPreset, false, false).toByteArray();
    // The CRC covers bytes 0 to 9 and goes into bytes 10 and 11, low byte first, which completes
    // the 12-byte command.
    qToLittleEndian<quint16>(crc16Ccitt(command.constData(), 10), command.data() + 10);
    BasicHeader v2;
    v2.setFlag(BasicHeader::RES, true);
    v2.addGenericMsg(BasicHeader::MsgPing);
    struct Case
    {
        const char *what;
        QByteArray packet;
        QString warning;
    };
    // Nothing is enqueued in this test, so even well-formed acknowledges and blocks have no
    // exchange to belong to. The long answer is a 12-byte packet with 2 bytes added, hence 12 vs.
    // 14; the last packet is a bare 7-byte block header with nothing behind it.
    const Case cases[] = {
        {"second generation", v2.data(), QStringLiteral("Failed to determine header type of received data.")},
        {"command", command, QStringLiteral("Received cmdHeader. Not supported.")},
        {"acknowledge", v1Ack(0x1), QStringLiteral("Received BlockTxResponse, but no BlockTransfer going on here.")},
        {"block", v1Block(0, bytesOf(10)), QStringLiteral("Received BlockData, but no BlockTransfer going on here.")},
        {"long answer", v1Answer(1, 77) + "xy",
         QStringLiteral("Command size differs from the size of received data: 12 vs. 14")},
        {"seven bytes", BlockTransfer::BlockTxHeader, QStringLiteral("Ignoring block of size: 7")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        device.deliver(c.packet);
        EXPECT_TRUE(log.contains(QtWarningMsg, c.warning)) << log.texts().join('\n').toStdString();
        // Neither list is cleared between the cases, so a packet that provoked a response or a
        // send would also fail the cases after it.
        EXPECT_TRUE(responses.isEmpty());
        EXPECT_TRUE(device.sent.isEmpty());
    }
}
