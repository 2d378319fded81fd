/*
 * Checks how a payload is wrapped into a UDP datagram and unwrapped again. Fixed byte strings pin
 * the layout: source port, destination port, length and checksum as big-endian 16-bit words, then
 * the payload. Tables drive the checksum sum and the unwrapping, where a dropped datagram must
 * leave exactly one debug line with the reason. The round trip then feeds the output of build to
 * unwrap.
 */
#include "comm/base/slipudpdatagram.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace test_slipudpdatagram {

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}
} // namespace

TEST(SlipUdpDatagram, WorkedExampleByteForByte)
{
    const QByteArray datagram = SlipUdpDatagram::build("abc", 5002, 5001);
    EXPECT_EQ(datagram.toHex(), hex("138a1389000b147f616263").toHex());

    // The checksum is taken with its own field at zero: 0x138A + 0x1389 + 0x000B + 0x6162 + 0x6300
    // = 0xEB80, whose complement 0x147F is what the datagram carries. With the field left in, the
    // sum would be 0xFFFF.
    QByteArray withoutChecksum = datagram;
    withoutChecksum[6] = 0;
    withoutChecksum[7] = 0;
    EXPECT_EQ(SlipUdpDatagram::onesComplementSum(withoutChecksum), 0xEB80);
}

TEST(SlipUdpDatagram, ChecksumThatWouldBeZeroIsSentAsAllOnes)
{
    // Header words 0x138A + 0x1389 + 0x000A sum to 0x271D; the payload word 0xD8E2 brings the sum to 0xFFFF,
    // whose complement is 0.
    const QByteArray datagram = SlipUdpDatagram::build(hex("d8e2"), 5002, 5001);
    // The field must not go out as 0, because unwrap takes a zero checksum to mean that there is
    // nothing to verify. 0xFFFF is the other zero of ones' complement, so the receiver's sum still
    // comes to 0xFFFF.
    EXPECT_EQ(datagram.toHex(), hex("138a1389000affffd8e2").toHex());
    const auto received = SlipUdpDatagram::unwrap(datagram, 5001);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->payload, hex("d8e2"));
}

struct SumCase
{
    const char *name;
    QByteArray bytes;
    quint16 sum;
};

// GoogleTest finds this through the namespace of SumCase, so it has to stay there; otherwise a
// failure would print the struct as raw bytes.
void PrintTo(const SumCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipUdpDatagramSum : public ::testing::TestWithParam<SumCase>
{
};

TEST_P(SlipUdpDatagramSum, IsOnesComplementOverBigEndianWords)
{
    EXPECT_EQ(SlipUdpDatagram::onesComplementSum(GetParam().bytes), GetParam().sum);
}

// An odd last byte counts as the high byte of a word padded with zero: 00 01 02 gives 0x0001 +
// 0x0200 = 0x0201. A carry out of the top bit is added back at the bottom: 0xFFFF + 0x0001 =
// 0x10000 becomes 0x0001.
INSTANTIATE_TEST_SUITE_P(Sums, SlipUdpDatagramSum,
                         ::testing::Values(SumCase {"Empty", QByteArray(), 0},
                                           SumCase {"OddByteIsHighByte", hex("01"), 0x0100},
                                           SumCase {"OddTail", hex("000102"), 0x0201},
                                           SumCase {"CarryWrapsAround", hex("ffff0001"), 0x0001},
                                           SumCase {"CarryAfterEveryAddition", hex("ffffffffffff"), 0xFFFF},
                                           SumCase {"WorkedExample", hex("138a13890000000b616263"), 0xEB80}),
                         [](const ::testing::TestParamInfo<SumCase> &info) { return std::string(info.param.name); });

struct UnwrapCase
{
    const char *name;
    QByteArray datagram;
    quint16 localPort;
    bool accepted;
    QByteArray payload;
    quint16 sourcePort;
    const char *message; // the debug line of a dropped datagram
};

void PrintTo(const UnwrapCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipUdpDatagramUnwrap : public ::testing::TestWithParam<UnwrapCase>
{
};

TEST_P(SlipUdpDatagramUnwrap, AcceptsOrDropsWithTheReason)
{
    const UnwrapCase &c = GetParam();
    LogCapture log;
    const auto received = SlipUdpDatagram::unwrap(c.datagram, c.localPort);
    ASSERT_EQ(received.has_value(), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(received->payload, c.payload);
        EXPECT_EQ(received->sourcePort, c.sourcePort);
        EXPECT_TRUE(log.entries().isEmpty());
    } else {
        // Comparing the whole list shows that the first failed check ends the work: one reason is
        // logged, even for a datagram with two faults.
        EXPECT_EQ(log.texts(), QStringList {QString::fromLatin1(c.message)});
        EXPECT_EQ(log.count(QtDebugMsg), 1);
    }
}

// In CorruptPayload the last byte is 1 too high; as a high byte it adds 0x0100 to the good total
// of 0xFFFF, which folds to 0x0100. The message shows this with its two bytes swapped, as 0x1.
// CorruptChecksum is 1 too high in the low byte, folds to 0x0001 and shows 0x100.
INSTANTIATE_TEST_SUITE_P(
    Datagrams, SlipUdpDatagramUnwrap,
    ::testing::Values(
        UnwrapCase {"WorkedExampleAtDevice", hex("138a1389000b147f616263"), 5001, true, "abc", 5002, ""},
        UnwrapCase {"DeviceAnswerAtHost", hex("1389138a000b147f616263"), 5002, true, "abc", 5001, ""},
        UnwrapCase {"EmptyPayload", hex("138a13890008d8e4"), 5001, true, QByteArray(), 5002, ""},
        UnwrapCase {"ZeroChecksumIsNotChecked", hex("138a1389000b0000ffffff"), 5001, true, hex("ffffff"), 5002, ""},
        UnwrapCase {"WrongPort", hex("138a1389000b147f616263"), 5002, false, {}, 0, "Ignoring packet on port 5001"},
        UnwrapCase {"PortIsCheckedBeforeLength",
                    hex("138a1389000c147f616263"),
                    5002,
                    false,
                    {},
                    0,
                    "Ignoring packet on port 5001"},
        UnwrapCase {"LengthTooLarge",
                    hex("138a1389000c147f616263"),
                    5001,
                    false,
                    {},
                    0,
                    "Ignoring packet with wrong length header: 12 , actual size is 11"},
        UnwrapCase {"LengthTooSmall",
                    hex("138a1389000a147f616263"),
                    5001,
                    false,
                    {},
                    0,
                    "Ignoring packet with wrong length header: 10 , actual size is 11"},
        UnwrapCase {"CorruptPayload",
                    hex("138a1389000b147f616264"),
                    5001,
                    false,
                    {},
                    0,
                    "Bad UDP checksum (0x1), dropping packet."},
        UnwrapCase {"CorruptChecksum",
                    hex("138a1389000b1480616263"),
                    5001,
                    false,
                    {},
                    0,
                    "Bad UDP checksum (0x100), dropping packet."},
        UnwrapCase {"ShorterThanHeader",
                    hex("138a1389000b14"),
                    5001,
                    false,
                    {},
                    0,
                    "Ignoring packet shorter than its header, size is 7"}),
    [](const ::testing::TestParamInfo<UnwrapCase> &info) { return std::string(info.param.name); });

class SlipUdpDatagramRoundTrip : public ::testing::TestWithParam<int>
{
};

TEST_P(SlipUdpDatagramRoundTrip, PayloadComesBackUnchanged)
{
    QByteArray payload(GetParam(), '\0');
    QRandomGenerator random(GetParam());
    for (char &c : payload)
        c = static_cast<char>(random.bounded(256));
    const QByteArray datagram = SlipUdpDatagram::build(payload, 5001, 5002);
    ASSERT_EQ(datagram.size(), payload.size() + SlipUdpDatagram::HeaderSize);
    // A zero field would switch off the check in unwrap, and the comparisons below could pass
    // without the checksum having been tested.
    EXPECT_NE(datagram.mid(6, 2), hex("0000"));
    const auto received = SlipUdpDatagram::unwrap(datagram, 5002);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->payload, payload);
    EXPECT_EQ(received->sourcePort, 5001);
}

INSTANTIATE_TEST_SUITE_P(PayloadSizes, SlipUdpDatagramRoundTrip,
                         ::testing::Values(0, 1, 2, 12, 529, SlipUdpDatagram::MaxPayloadSize));

TEST(SlipUdpDatagram, PayloadBeyondTheLengthFieldIsRefused)
{
    LogCapture log;
    // The length field has 16 bits and counts the header too. A payload that is one byte too long
    // yields an empty array and a warning, not a wrapped length.
    EXPECT_TRUE(SlipUdpDatagram::build(QByteArray(SlipUdpDatagram::MaxPayloadSize + 1, 'a'), 5002, 5001).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Payload too large for a datagram:")));
}

} // namespace test_slipudpdatagram
