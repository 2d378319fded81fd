#include "support/logcapture.h"
#include "support/slipptyfixture.h"

#include "comm/base/slipport.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace test_slipport {

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The errors that tell of a failed read.
int lineErrors(const QSignalSpy &spy)
{
    return int(std::count_if(spy.begin(), spy.end(), [](const QList<QVariant> &arguments) {
        const auto error = arguments.at(0).value<QSerialPort::SerialPortError>();
        return error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
    }));
}

class SlipPortTest : public SlipPtyFixture
{
protected:
    // Sends the bytes from the device end, then a marker frame, and returns what the port delivered before the
    // marker: everything the bytes produced has arrived once the marker has.
    QList<QByteArray> deliveredFor(SlipPort &port, const QByteArray &bytes)
    {
        const QByteArray marker = hex("6d61726b65720000"); // "marker", 8 bytes
        QSignalSpy spy(&port, &SlipPort::packetReceived);
        device->sendRaw(bytes);
        device->sendRaw(SlipCodec::encode(marker));
        QList<QByteArray> frames;
        while (frames.isEmpty() || frames.last() != marker) {
            if (spy.isEmpty() && !spy.wait(TestSupport::WillHappenMs))
                break;
            while (!spy.isEmpty())
                frames.append(spy.takeFirst().at(0).toByteArray());
        }
        EXPECT_FALSE(frames.isEmpty()) << "the marker never arrived";
        if (!frames.isEmpty() && frames.last() == marker)
            frames.removeLast();
        return frames;
    }
};
} // namespace

TEST_F(SlipPortTest, OpensTheLineAt115200Baud8N1)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    const QSerialPort *serial = port.findChild<QSerialPort *>();
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->portName(), pty.pathA());
    EXPECT_EQ(serial->baudRate(QSerialPort::Input), 115200);
    EXPECT_EQ(serial->baudRate(QSerialPort::Output), 115200);
    EXPECT_EQ(serial->dataBits(), QSerialPort::Data8);
    EXPECT_EQ(serial->parity(), QSerialPort::NoParity);
    EXPECT_EQ(serial->stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(serial->flowControl(), QSerialPort::NoFlowControl);
    EXPECT_TRUE(serial->openMode() == QIODevice::ReadWrite);

    port.close();
    EXPECT_FALSE(port.ready());
}

TEST_F(SlipPortTest, SendsEscapedFrames)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    const QByteArray frames = hex("c0138a1389000b147f616263c0") + hex("c041dbdc42dbdd43c0");
    port.sendPacket(hex("138a1389000b147f616263"));
    port.sendPacket(hex("41c042db43"));
    QSignalSpy spy(device.get(), &SlipPtyDevice::rawBytesReceived);
    while (device->rawReceived.size() < frames.size() && spy.wait(5000)) { }
    EXPECT_EQ(device->rawReceived.toHex(), frames.toHex());
}

struct StreamCase
{
    const char *name;
    QByteArray stream;
    QList<QByteArray> frames;
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipPortStream : public SlipPortTest, public ::testing::WithParamInterface<StreamCase>
{
};

TEST_P(SlipPortStream, CutsTheLineIntoFrames)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    EXPECT_EQ(deliveredFor(port, GetParam().stream), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(
    Line, SlipPortStream,
    ::testing::Values(
        // Bytes before the first END belong to the first frame.
        StreamCase {"LeadingBytesJoinTheFirstFrame", hex("01020304") + hex("05060708c0"), {hex("0102030405060708")}},
        StreamCase {"EightBytesAreAFrame", hex("c00001020304050607c0"), {hex("0001020304050607")}},
        StreamCase {"SevenBytesVanish", hex("c000010203040506c0"), {}},
        StreamCase {"EmptyFramesVanish", hex("c0c0c0c0"), {}},
        StreamCase {"EscapesAreUndone", hex("c0dbdc01dbdd0203040506c0"), {hex("c001db0203040506")}},
        // An escape before any other byte is dropped; the byte stays.
        StreamCase {"EscapeBeforeOtherByteYieldsTheByte", hex("c0db4101020304050607c0"), {hex("4101020304050607")}},
        StreamCase {"EscapeBeforeEndEndsTheFrame", hex("c00102030405060708dbc0"), {hex("0102030405060708")}},
        StreamCase {"BackToBackFrames",
                    hex("c00102030405060708c0c01112131415161718c0"),
                    {hex("0102030405060708"), hex("1112131415161718")}}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

TEST_F(SlipPortTest, CapsAStreamWithoutEnd)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    LogCapture log;
    // Longer than any datagram, then END: the whole run is dropped, and the line works on.
    QByteArray stream(SlipCodec::MaxFrameSize + 100, 'x');
    stream.append(char(SlipCodec::End));
    stream.append(SlipCodec::encode(hex("0102030405060708")));
    EXPECT_EQ(deliveredFor(port, stream), QList<QByteArray> {hex("0102030405060708")});
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Dropping SLIP frame longer than")));
}

TEST(SlipPort, PortThatDoesNotOpenIsNotReady)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile plainFile(dir.filePath(QStringLiteral("notATerminal")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();

    for (const QString &path : {dir.filePath(QStringLiteral("missing")), plainFile.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log;
        SlipPort port(SerialPortInfo::fromPath(path));
        EXPECT_FALSE(port.ready());
        const QStringList texts = log.texts();
        ASSERT_EQ(log.count(QtWarningMsg), 1) << texts.join('\n').toStdString();
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Open failed: ")));
        EXPECT_TRUE(texts.last().contains(QRegularExpression(QStringLiteral("^Open failed: \\w+Error \\(.+\\)$"))))
            << texts.last().toStdString();
    }
}

TEST_F(SlipPortTest, ForwardsErrorsOfTheSerialPort)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    QSignalSpy errors(&port, &SlipPort::error);
    // The far end goes: reading the line fails.
    device.reset();
    pty.stop();
    // Reading from a terminal whose other end is gone fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineErrors(errors) > 0; }, TestSupport::WillHappenMs));
}

TEST_F(SlipPortTest, ALineWhoseFarEndHasGoneIsClosed)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    QSignalSpy errors(&port, &SlipPort::error);
    QSignalSpy failed(&port, &SlipPort::lineFailed);
    device.reset();
    pty.stop();
    // Left open, such a line reports a failed read at every turn of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !port.ready(); }, TestSupport::WillHappenMs));
    const int reported = lineErrors(errors);
    EXPECT_GT(reported, 0);
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(lineErrors(errors), reported);
    EXPECT_EQ(failed.count(), 1);
}

// Its owner closed it first (the port was reported gone): nothing is left to report.
TEST_F(SlipPortTest, ALineClosedByItsOwnerOnTheFailedReadIsNotReportedFailed)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    QSignalSpy errors(&port, &SlipPort::error);
    QSignalSpy failed(&port, &SlipPort::lineFailed);
    // Once the serial port has returned from the read that failed.
    QObject::connect(
        &port, &SlipPort::error, &port, [&port] { port.close(); }, Qt::QueuedConnection);
    device.reset();
    pty.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lineErrors(errors) > 0; }, TestSupport::WillHappenMs));
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(port.ready());
    EXPECT_EQ(failed.count(), 0);
}

// A slot of a received frame may wait in an event loop of its own (a message box opened on an answer): the line is
// read on meanwhile, so what the device sends then is not held back until the slot returns.
TEST_F(SlipPortTest, FramesKeepComingWhileASlotRunsAnEventLoop)
{
    SlipPort port(pty.portA());
    ASSERT_TRUE(port.ready());
    const QByteArray first = hex("1111111111111111");
    const QByteArray second = hex("2222222222222222");
    QList<QByteArray> frames;
    bool secondCameInside = false;
    QObject::connect(&port, &SlipPort::packetReceived, &port, [&](const QByteArray &frame) {
        frames << frame;
        if (frame != first)
            return;
        device->sendRaw(SlipCodec::encode(second));
        secondCameInside = TestSupport::waitUntil([&] { return frames.size() >= 2; });
    });
    device->sendRaw(SlipCodec::encode(first));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return frames.size() >= 2; }));
    EXPECT_TRUE(secondCameInside);
    EXPECT_EQ(frames, (QList<QByteArray> {first, second}));
}

} // namespace test_slipport
