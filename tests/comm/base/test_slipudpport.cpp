/*
 * Runs a SLIP UDP port against a simulated device over a pty and checks what crosses the line in
 * both directions. The fixture opens the port on one end; the device on the other records what it
 * gets, and answers by script or puts raw bytes on the line. Outgoing tests look at the device's
 * records, while incoming ones compare the packets the port delivers and the debug lines logged on
 * the way.
 */
#include "support/logcapture.h"
#include "support/slipptyfixture.h"

#include "comm/base/slipport.h"
#include "comm/base/slipudpport.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtEndian>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The datagram with the given header fields, the checksum as given (not computed).
QByteArray datagram(quint16 source, quint16 destination, int length, quint16 checksum, const QByteArray &payload)
{
    // Four big-endian 16-bit words make up the header. The length isn't worked out from the
    // payload either, so a case can put a wrong one here on purpose.
    QByteArray bytes(8, '\0');
    qToBigEndian<quint16>(source, bytes.data());
    qToBigEndian<quint16>(destination, bytes.data() + 2);
    qToBigEndian<quint16>(quint16(length), bytes.data() + 4);
    qToBigEndian<quint16>(checksum, bytes.data() + 6);
    return bytes + payload;
}

struct Delivered
{
    QByteArray payload;
    quint16 remotePort;
    bool operator==(const Delivered &other) const { return payload == other.payload && remotePort == other.remotePort; }
};

std::ostream &operator<<(std::ostream &os, const Delivered &d)
{
    return os << d.payload.toHex().constData() << " from " << d.remotePort;
}

class SlipUdpPortTest : public SlipPtyFixture
{
protected:
    void SetUp() override
    {
        // The base has to run first, as the port opens its pty. A failed ASSERT in there leaves
        // the base function but not this one, hence the check before pty is used.
        SlipPtyFixture::SetUp();
        if (HasFatalFailure())
            return;
        port = std::make_unique<SlipUdpPort>(pty.portA(), SlipUdpDatagram::HostPort);
        ASSERT_TRUE(port->slipPort()->ready());
    }

    // Puts the bytes on the line, then a marker datagram; returns what the port delivered before the marker.
    QList<Delivered> deliveredFor(const QByteArray &bytes)
    {
        // Bytes keep their order on the line, so once the marker is through, whatever came before
        // it has been delivered or dropped. This shows that nothing was delivered without waiting
        // out a timeout.
        const QByteArray marker("marker");
        QSignalSpy spy(port.get(), &SlipUdpPort::packetReceived);
        device->sendRaw(bytes);
        device->sendPayload(marker);
        QList<Delivered> delivered;
        while (delivered.isEmpty() || delivered.last().payload != marker) {
            // wait() reports just the signals that come while it runs, so packets already in the
            // spy have to be taken first. If none comes in time, the loop ends instead of hanging.
            if (spy.isEmpty() && !spy.wait(TestSupport::WillHappenMs))
                break;
            while (!spy.isEmpty()) {
                const QList<QVariant> arguments = spy.takeFirst();
                delivered.append({arguments.at(0).toByteArray(), quint16(arguments.at(1).toUInt())});
            }
        }
        EXPECT_FALSE(delivered.isEmpty()) << "the marker never arrived";
        if (!delivered.isEmpty() && delivered.last().payload == marker)
            delivered.removeLast();
        return delivered;
    }

    // Destroyed before the members of the base fixture, so the port goes away while the pty it was
    // opened on still exists.
    std::unique_ptr<SlipUdpPort> port;
};
} // namespace

TEST_F(SlipUdpPortTest, SendsTheWorkedExampleByteForByte)
{
    ASSERT_TRUE(port->sendPacket("abc", SlipUdpDatagram::DevicePort));
    // The spy is made after the send, so this relies on the device signalling no earlier than in
    // the event loop that wait() runs.
    ASSERT_TRUE(QSignalSpy(device.get(), &SlipPtyDevice::payloadReceived).wait(TestSupport::WillHappenMs));
    EXPECT_EQ(device->rawReceived.toHex(), QByteArray("c0138a1389000b147f616263c0"));
    EXPECT_EQ(device->received, QList<QByteArray> {"abc"});
    EXPECT_EQ(device->sourcePorts, QList<quint16> {SlipUdpDatagram::HostPort});
}

TEST_F(SlipUdpPortTest, SpecialBytesTravelBothWaysUnchanged)
{
    // SLIP has to escape 0xC0 (END) and 0xDB (ESC), here two bytes out of three. The counting
    // bytes also hit the codes used in escapes: i = 220 and 221 give 0xDB 0xDD, and i = 475 and
    // 476 give 0xDB 0xDC, which must come back as payload and not be taken for escape pairs.
    QByteArray payload;
    for (int i = 0; i < 600; ++i)
        payload.append(char(i % 3 == 0 ? 0xC0 : i % 3 == 1 ? 0xDB : i));
    // The device sends back what it got.
    device->script = [](const BasicHeader &received) { return QList<QByteArray> {received.data()}; };
    QSignalSpy spy(port.get(), &SlipUdpPort::packetReceived);
    ASSERT_TRUE(port->sendPacket(payload, SlipUdpDatagram::DevicePort));
    ASSERT_TRUE(spy.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(device->received, QList<QByteArray> {payload});
    EXPECT_EQ(spy.first().at(0).toByteArray(), payload);
    EXPECT_EQ(spy.first().at(1).toUInt(), SlipUdpDatagram::DevicePort);
}

TEST_F(SlipUdpPortTest, RefusesAPayloadThatDoesNotFitTheLengthField)
{
    LogCapture log;
    EXPECT_FALSE(port->sendPacket(QByteArray(SlipUdpDatagram::MaxPayloadSize + 1, 'x'), SlipUdpDatagram::DevicePort));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Payload too large")));
    // The largest that fits goes out.
    const QByteArray largest(SlipUdpDatagram::MaxPayloadSize, 'y');
    EXPECT_TRUE(port->sendPacket(largest, SlipUdpDatagram::DevicePort));
    QSignalSpy spy(device.get(), &SlipPtyDevice::payloadReceived);
    ASSERT_TRUE(spy.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(device->received, QList<QByteArray> {largest});
}

struct LineCase
{
    const char *name;
    QByteArray line;
    // Empty: nothing is delivered.
    QList<Delivered> delivered;
    // Debug message that must have been logged; empty: none at all.
    QString message;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipUdpPortLine : public SlipUdpPortTest, public ::testing::WithParamInterface<LineCase>
{
};

TEST_P(SlipUdpPortLine, ChecksWhatArrives)
{
    const LineCase &c = GetParam();
    LogCapture log;
    EXPECT_EQ(deliveredFor(c.line), c.delivered);
    // Where no message is expected, a single debug line fails the case. Otherwise a fragment is
    // enough: the checksum cases give just the beginning of the text.
    if (c.message.isEmpty())
        EXPECT_EQ(log.count(QtDebugMsg), 0) << log.texts().join('\n').toStdString();
    else
        EXPECT_TRUE(log.contains(QtDebugMsg, c.message)) << log.texts().join('\n').toStdString();
}

// Built by hand because build sends 0xFFFF where the checksum would be 0. The length 11 is 8
// header bytes plus 3 of payload.
const QByteArray FromDevice = datagram(5001, 5002, 11, 0, "abc");

// SevenByteFrameVanishes is one byte short of a header and must leave no debug line, although
// unwrap itself logs one for 7 bytes. In EscapeBeforeOtherByte 0xDB stands before 0x00, which is
// no escape code: the 0xDB is dropped and the 0x00 kept, which completes a zero checksum and a
// length of 11. The wrong lengths come with checksum 0, so the length alone can reject them.
INSTANTIATE_TEST_SUITE_P(
    Line, SlipUdpPortLine,
    ::testing::Values(
        LineCase {"Valid", SlipCodec::encode(SlipUdpDatagram::build("abc", 5001, 5002)), {{"abc", 5001}}, {}},
        LineCase {"ChecksumZeroIsNotChecked", SlipCodec::encode(FromDevice), {{"abc", 5001}}, {}},
        LineCase {"EmptyPayload", SlipCodec::encode(SlipUdpDatagram::build({}, 7, 5002)), {{{}, 7}}, {}},
        // The complement of the sum would be 0: sent as 0xFFFF, which the check accepts.
        LineCase {"ChecksumFFFF",
                  SlipCodec::encode(SlipUdpDatagram::build(hex("d8e2"), 5001, 5002)),
                  {{hex("d8e2"), 5001}},
                  {}},
        LineCase {"SevenByteFrameVanishes", hex("c0138913") + hex("8a000700c0"), {}, {}},
        LineCase {"EscapeBeforeOtherByte", hex("c0138913") + hex("8a000b00db00616263c0"), {{"abc", 5001}}, {}},
        LineCase {"WrongDestinationPort",
                  SlipCodec::encode(SlipUdpDatagram::build("abc", 5001, 5003)),
                  {},
                  QStringLiteral("Ignoring packet on port 5003")},
        LineCase {"LengthTooLarge",
                  SlipCodec::encode(datagram(5001, 5002, 12, 0, "abc")),
                  {},
                  QStringLiteral("Ignoring packet with wrong length header: 12 , actual size is 11")},
        LineCase {"LengthTooSmall",
                  SlipCodec::encode(datagram(5001, 5002, 8, 0, "abc")),
                  {},
                  QStringLiteral("Ignoring packet with wrong length header: 8 , actual size is 11")},
        LineCase {"WrongChecksum",
                  SlipCodec::encode(datagram(5001, 5002, 11, 0x1234, "abc")),
                  {},
                  QStringLiteral("Bad UDP checksum (0x")},
        LineCase {"DamagedPayload",
                  SlipCodec::encode(SlipUdpDatagram::build("abc", 5001, 5002).replace("abc", "abd")),
                  {},
                  QStringLiteral("Bad UDP checksum (0x")},
        LineCase {"StreamWithoutEndIsCapped",
                  QByteArray(SlipCodec::MaxFrameSize + 1, '\x01') + hex("c0")
                      + SlipCodec::encode(SlipUdpDatagram::build("after", 5001, 5002)),
                  {{"after", 5001}},
                  QStringLiteral("Dropping SLIP frame longer than")}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

TEST_F(SlipUdpPortTest, ForwardsErrorsOfItsLine)
{
    QSignalSpy errors(port.get(), &SlipUdpPort::error);
    // Emitting the inner port's signal spares the test a real line fault. The count is checked
    // without a wait, so the error has to be passed on within the emit.
    emit port->slipPort()->error(QSerialPort::WriteError);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0][0].value<QSerialPort::SerialPortError>(), QSerialPort::WriteError);
}
