/*
 * Checks the value types that say where a command goes and what it carries: ConnectionInfo, a
 * serial port or a host address, and DeviceCommand, which joins it to a shared header and a
 * payload. The header() builder makes a fresh object per call, so commands with headers that
 * compare equal here hold different pointers, and equality has to rest on contents. Commands
 * without a header are covered too, since the default constructor leaves one.
 */
#include "comm/base/basicheader.h"
#include "comm/base/connectioninfo.h"
#include "comm/base/devicecommand.h"

#include <gtest/gtest.h>

namespace {
AbstractHeaderPtr header(quint8 type, quint16 seqNo, quint8 component, bool request = false)
{
    auto h = QSharedPointer<BasicHeader>::create();
    h->setMsgType(BasicHeader::MsgType(type));
    h->setSeqNo(seqNo);
    h->setComponentId(component);
    h->setFlag(BasicHeader::REQ, request);
    return h;
}

const SerialPortInfo Port("/dev/ttyACM0", "ttyACM0", "first listing", 0x16C0, 0x05E1);
} // namespace

TEST(ConnectionInfo, TextIsThePortNameForSerialReachesElseTheAddress)
{
    EXPECT_EQ(ConnectionInfo(Port).toString(), QStringLiteral("ttyACM0"));
    EXPECT_EQ(ConnectionInfo(QHostAddress("192.168.1.20")).toString(), QStringLiteral("192.168.1.20"));
    EXPECT_TRUE(ConnectionInfo(Port).hostAddress.isNull());
    EXPECT_TRUE(ConnectionInfo(QHostAddress("10.0.0.1")).serialPort.isNull());
}

TEST(ConnectionInfo, PortsCompareBySystemLocationAlone)
{
    // Only the system location matches; name, description and the two trailing numbers differ, and
    // the port must still count as the same.
    const SerialPortInfo relisted("/dev/ttyACM0", "other name", "second listing");
    EXPECT_EQ(ConnectionInfo(Port), ConnectionInfo(relisted));
    EXPECT_NE(ConnectionInfo(Port), ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyACM1")));
    EXPECT_EQ(ConnectionInfo(QHostAddress("10.0.0.1")), ConnectionInfo(QHostAddress("10.0.0.1")));
    EXPECT_NE(ConnectionInfo(QHostAddress("10.0.0.1")), ConnectionInfo(QHostAddress("10.0.0.2")));
    EXPECT_NE(ConnectionInfo(Port), ConnectionInfo());
}

TEST(DeviceCommand, ConstructionSetsTheDefaultTimeouts)
{
    const DeviceCommand cmd(ConnectionInfo(Port), header(6, 1, 0), "data");
    EXPECT_EQ(cmd.cmdTimeout_ms, 500);
    EXPECT_EQ(cmd.blockTimeout_ms, 500);
    EXPECT_TRUE(cmd.localIp.isNull());

    // A default-built command has no header to ask, so sequence number and component read -1,
    // which the unsigned header fields cannot produce. The time-outs stay 0 rather than 500.
    const DeviceCommand empty;
    EXPECT_EQ(empty.cmdTimeout_ms, 0);
    EXPECT_EQ(empty.blockTimeout_ms, 0);
    EXPECT_FALSE(empty.header);
    EXPECT_EQ(empty.seqNo(), -1);
    EXPECT_EQ(empty.componentId(), -1);
}

TEST(DeviceCommand, EqualityIsReachSequenceComponentAndPayload)
{
    const ConnectionInfo reach(Port);
    const DeviceCommand base(reach, header(6, 7, 1), "abc");

    struct Case
    {
        const char *what;
        DeviceCommand other;
        bool equal;
    };
    // Neither the time-outs nor the local address take part in the comparison, so changing them
    // must leave this command equal to base.
    DeviceCommand otherTimeouts(reach, header(6, 7, 1), "abc");
    otherTimeouts.cmdTimeout_ms = 20000;
    otherTimeouts.localIp = QHostAddress("10.0.0.9");
    const Case cases[] = {
        {"only the message type differs", DeviceCommand(reach, header(2, 7, 1, true), "abc"), true},
        {"time-outs and local address differ", otherTimeouts, true},
        {"other sequence number", DeviceCommand(reach, header(6, 8, 1), "abc"), false},
        {"other component", DeviceCommand(reach, header(6, 7, 2), "abc"), false},
        {"other payload", DeviceCommand(reach, header(6, 7, 1), "abd"), false},
        {"other reach", DeviceCommand(ConnectionInfo(QHostAddress("10.0.0.1")), header(6, 7, 1), "abc"), false},
        {"no header", DeviceCommand(reach, AbstractHeaderPtr(), "abc"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base == c.other, c.equal);
        // Compared in both orders because the row without a header must be unequal whether the
        // null pointer stands on the left or on the right.
        EXPECT_EQ(c.other == base, c.equal);
    }
    // Two commands without header are the same command when the rest agrees.
    EXPECT_EQ(DeviceCommand(reach, {}, "x"), DeviceCommand(reach, {}, "x"));
}

TEST(DeviceCommand, DebugText)
{
    // Type and sequence number print in hexadecimal, version and component in decimal, hence 255
    // for 0xFF. The last word is REQ or, with that flag clear, VAV. Without a header, -1 goes
    // through the same format and appears as 0x-1.
    EXPECT_EQ(DeviceCommand(ConnectionInfo(Port), header(6, 0x1388, 2, true), {}).toString(),
              QStringLiteral("DeviceCommand(ttyACM0, ver=1, type=0x6, seq=0x1388, cpnt=2, REQ)"));
    EXPECT_EQ(DeviceCommand(ConnectionInfo(QHostAddress("10.0.0.1")), header(11, 0xAB, 0xFF), {}).toString(),
              QStringLiteral("DeviceCommand(10.0.0.1, ver=1, type=0xb, seq=0xab, cpnt=255, VAV)"));
    EXPECT_EQ(DeviceCommand().toString(), QStringLiteral("DeviceCommand(, ver=-1, type=0x-1, seq=0x-1, cpnt=-1, VAV)"));
}
