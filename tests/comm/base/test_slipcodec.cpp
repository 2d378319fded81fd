/*
 * Checks the SLIP framing of datagrams in both directions. Encoding puts an END byte on either
 * side and escapes END and ESC inside; decoding is a running process that keeps an unfinished
 * frame and a pending escape between calls and hands each complete frame to a handler. Tables of
 * byte streams cover the rules, and single tests cover round trips, the size limit and recovery
 * after an oversized frame. The last tests pin down the order of events when a handler looks at
 * the codec or feeds it more bytes while decode is still running.
 */
#include "comm/base/slipcodec.h"
#include "comm/base/slipudpdatagram.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QList>

namespace test_slipcodec {

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Collects the frames a codec delivers.
class Receiver
{
public:
    void feed(const QByteArray &bytes)
    {
        codec.decode(bytes, [this](const QByteArray &frame) { frames << frame; });
    }

    // Holds the unfinished frame between feeds, so one Receiver stands for one continuous stream
    // and a new stream needs a new Receiver.
    SlipCodec codec;
    QList<QByteArray> frames;
};

// Bytes 0..255, so every special byte occurs.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}
} // namespace

struct EncodeCase
{
    const char *name;
    QByteArray datagram;
    QByteArray frame;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the case as raw bytes.
void PrintTo(const EncodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipCodecEncode : public ::testing::TestWithParam<EncodeCase>
{
};

TEST_P(SlipCodecEncode, FramesAndEscapes)
{
    // Both sides are turned into hex so that a mismatch can be read in the failure message.
    EXPECT_EQ(SlipCodec::encode(GetParam().datagram).toHex(), GetParam().frame.toHex());
}

// C0 becomes DB DC and DB becomes DB DD, while DC and DD on their own pass unchanged. So DB DC is
// sent as DB DD DC, which a decoder cannot mistake for an escaped END. The case names become part
// of the test names and must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Frames, SlipCodecEncode,
                         ::testing::Values(EncodeCase {"Empty", QByteArray(), hex("c0c0")},
                                           EncodeCase {"PlainBytes", hex("0102dcdd"), hex("c00102dcddc0")},
                                           EncodeCase {"EndIsEscaped", hex("41c042"), hex("c041dbdc42c0")},
                                           EncodeCase {"EscIsEscaped", hex("41db42"), hex("c041dbdd42c0")},
                                           EncodeCase {"EscFollowedByEscEndByte", hex("dbdc"), hex("c0dbdddcc0")},
                                           EncodeCase {"OnlySpecialBytes", hex("c0dbc0"), hex("c0dbdcdbdddbdcc0")},
                                           EncodeCase {"WorkedExample", hex("138a1389000b147f616263"),
                                                       hex("c0138a1389000b147f616263c0")}),
                         [](const ::testing::TestParamInfo<EncodeCase> &info) { return std::string(info.param.name); });

struct DecodeCase
{
    const char *name;
    QByteArray stream;
    QList<QByteArray> frames;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipCodecDecode : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(SlipCodecDecode, DeliversFramesOfAtLeastEightBytes)
{
    // Feeding the stream in one piece gives the reference result before the same stream is tried
    // in two pieces.
    Receiver whole;
    whole.feed(GetParam().stream);
    EXPECT_EQ(whole.frames, GetParam().frames);

    // The line hands bytes over in arbitrary pieces; the result must not depend on where they are cut.
    for (int cut = 1; cut < GetParam().stream.size(); ++cut) {
        // Each cut starts with a fresh codec. Some cuts fall between ESC and the byte it modifies,
        // so the pending escape has to outlive the call as well as the buffered bytes.
        Receiver split;
        split.feed(GetParam().stream.left(cut));
        split.feed(GetParam().stream.mid(cut));
        EXPECT_EQ(split.frames, GetParam().frames) << "cut at " << cut;
    }
}

// The limit of eight counts decoded bytes: DB 41 followed by seven bytes is nine on the line but
// eight in the frame. A second ESC leaves the escape pending, so DB DB DC yields a single C0. An
// ESC directly before END adds nothing, and the END still closes the frame. Bytes before the first
// END are kept, so a reader that joins late may get the tail of a frame as a frame.
INSTANTIATE_TEST_SUITE_P(
    Streams, SlipCodecDecode,
    ::testing::Values(
        DecodeCase {"WorkedExample", hex("c0138a1389000b147f616263c0"), {hex("138a1389000b147f616263")}},
        DecodeCase {"EightBytesIsAFrame", hex("c00102030405060708c0"), {hex("0102030405060708")}},
        DecodeCase {"SevenBytesVanish", hex("c001020304050607c0"), {}},
        DecodeCase {"TwoEndsInARowGiveNothing", hex("c0c0"), {}},
        DecodeCase {"EscapedSpecialBytes", hex("c0dbdc01020304050607dbddc0"), {hex("c001020304050607db")}},
        DecodeCase {"EscBeforeOtherByteYieldsThatByte", hex("c0db4101020304050607c0"), {hex("4101020304050607")}},
        DecodeCase {"DoubleEscStillEscapes", hex("c0dbdbdc01020304050607c0"), {hex("c001020304050607")}},
        DecodeCase {"EscapeCodesWithoutEscAreData", hex("c0dcdd010203040506c0"), {hex("dcdd010203040506")}},
        DecodeCase {"BytesBeforeFirstEndJoinTheFirstFrame", hex("0102030405060708c0"), {hex("0102030405060708")}},
        DecodeCase {"FramesMayShareAnEnd",
                    hex("c01111111111111111c02222222222222222c0"),
                    {hex("1111111111111111"), hex("2222222222222222")}},
        DecodeCase {"ShortFrameDoesNotSpoilTheNext", hex("c0aabbc00102030405060708c0"), {hex("0102030405060708")}},
        DecodeCase {"EscThenEndClosesTheFrame", hex("c00102030405060708dbc0"), {hex("0102030405060708")}},
        DecodeCase {"UnfinishedFrameIsHeldBack", hex("c00102030405060708"), {}}),
    [](const ::testing::TestParamInfo<DecodeCase> &info) { return std::string(info.param.name); });

TEST(SlipCodec, EveryByteValueSurvivesEncodeAndDecode)
{
    // The sequence is doubled so that each special byte is also met after the decoder has already
    // handled it once.
    const QByteArray datagram = everyByte() + everyByte();
    Receiver receiver;
    receiver.feed(SlipCodec::encode(datagram));
    // The same codec then takes the shortest frame that is still delivered. Anything left over
    // from the first datagram would show up in it.
    receiver.feed(SlipCodec::encode(datagram.left(8)));
    ASSERT_EQ(receiver.frames.size(), 2);
    EXPECT_EQ(receiver.frames.at(0), datagram);
    EXPECT_EQ(receiver.frames.at(1), datagram.left(8));
    EXPECT_EQ(receiver.codec.bufferedSize(), 0);
}

TEST(SlipCodec, PayloadWithSpecialBytesLoopsBackThroughDatagramAndFrame)
{
    // Contains END and ESC singly and in a row, as well as DB DC and DC DD, which look like escape
    // sequences but are plain data here.
    const QByteArray payload = hex("c0db00c0c0dbdbdcdd");
    const QByteArray frame
        = SlipCodec::encode(SlipUdpDatagram::build(payload, SlipUdpDatagram::HostPort, SlipUdpDatagram::DevicePort));
    // Neither special byte may appear unescaped between the two END bytes.
    EXPECT_FALSE(frame.mid(1, frame.size() - 2).contains(static_cast<char>(SlipCodec::End)));

    Receiver device;
    device.feed(frame);
    ASSERT_EQ(device.frames.size(), 1);
    // The port given here matches the third argument of build, the destination. The result is
    // optional, so it must be checked before it is read.
    const auto received = SlipUdpDatagram::unwrap(device.frames.first(), SlipUdpDatagram::DevicePort);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->payload, payload);
    EXPECT_EQ(received->sourcePort, SlipUdpDatagram::HostPort);
}

TEST(SlipCodec, FrameOfTheLargestSizeIsDelivered)
{
    // The limit is inclusive: exactly MaxFrameSize bytes pass, and the test with one byte more
    // shows the frame dropped. The letter a needs no escaping, so the decoded size is the size
    // given here.
    const QByteArray datagram(SlipCodec::MaxFrameSize, 'a');
    Receiver receiver;
    receiver.feed(SlipCodec::encode(datagram));
    ASSERT_EQ(receiver.frames.size(), 1);
    EXPECT_EQ(receiver.frames.first().size(), SlipCodec::MaxFrameSize);
}

TEST(SlipCodec, StreamWithoutEndIsCappedAndDropped)
{
    LogCapture log;
    Receiver receiver;
    const QByteArray chunk(4096, 'x');
    // 64 chunks of 4096 bytes make 262144, about four times the limit, which is crossed in the
    // 17th chunk. The size is checked after every chunk because memory must stay bounded while the
    // END is still outstanding.
    for (int i = 0; i < 64; ++i) {
        receiver.feed(chunk);
        ASSERT_LE(receiver.codec.bufferedSize(), SlipCodec::MaxFrameSize);
    }
    receiver.feed(QByteArray(1, static_cast<char>(SlipCodec::End)));
    EXPECT_TRUE(receiver.frames.isEmpty());
    // One message is expected for the whole run, although dozens of chunks arrive beyond the
    // limit. Reporting each of them would flood the log.
    EXPECT_EQ(log.count(QtDebugMsg), 1);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Dropping SLIP frame longer than 65543 bytes.")));

    // The END that closed the oversized frame starts a clean one.
    receiver.feed(hex("0102030405060708c0"));
    ASSERT_EQ(receiver.frames.size(), 1);
    EXPECT_EQ(receiver.frames.first(), hex("0102030405060708"));
}

TEST(SlipCodec, FrameOneByteOverTheCapIsDropped)
{
    LogCapture log;
    Receiver receiver;
    receiver.feed(SlipCodec::encode(QByteArray(SlipCodec::MaxFrameSize + 1, 'a')));
    EXPECT_TRUE(receiver.frames.isEmpty());
    // The closing END must leave the buffer empty even though no frame was delivered.
    EXPECT_EQ(receiver.codec.bufferedSize(), 0);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Dropping SLIP frame longer than")));
}

TEST(SlipCodec, HandlerRunsBeforeTheFollowingBytesAreDecoded)
{
    SlipCodec codec;
    QList<int> bufferedWhenCalled;
    codec.decode(hex("c01111111111111111c0222222c0"),
                 [&](const QByteArray &) { bufferedWhenCalled << codec.bufferedSize(); });
    // The single entry shows two things. The buffer was already cleared, and the 22 bytes not yet
    // decoded, when the handler ran; and the three-byte frame after it did not reach the handler.
    EXPECT_EQ(bufferedWhenCalled, QList<int> {0});
    EXPECT_EQ(codec.bufferedSize(), 0);
}

// A handler may decode more bytes before it returns (the line's reader runs while the handler waits in an event loop
// of its own): they follow the bytes the interrupted call has not looked at yet, so frames stay whole and in order.
struct NestedCase
{
    const char *name;
    QByteArray outer;
    QByteArray inner;
    QList<QByteArray> frames;
};

void PrintTo(const NestedCase &c, std::ostream *os)
{
    *os << c.name;
}

class SlipCodecNested : public ::testing::TestWithParam<NestedCase>
{
};

TEST_P(SlipCodecNested, BytesDecodedInsideAHandlerFollowThoseNotYetLookedAt)
{
    SlipCodec codec;
    QList<QByteArray> frames;
    // The declared FrameHandler type lets the lambda refer to itself, which auto would not allow.
    // It captures by reference, so it has to outlive the decode calls.
    const SlipCodec::FrameHandler onFrame = [&](const QByteArray &frame) {
        frames << frame;
        // Feeds the inner bytes on the first frame alone; doing so on each frame would nest
        // without end.
        if (frames.size() == 1)
            codec.decode(GetParam().inner, onFrame);
    };
    codec.decode(GetParam().outer, onFrame);
    EXPECT_EQ(frames, GetParam().frames);
    EXPECT_EQ(codec.bufferedSize(), 0);
}

// In the first case the inner frame of 33 must come after the 22 frame still waiting in the outer
// call, not between the two. In the second, three bytes from outside and five from inside make one
// frame of eight. In the third, the outer bytes end in DB and the inner ones begin with DC, so the
// escape is completed across the two calls and yields C0 as the eighth byte.
INSTANTIATE_TEST_SUITE_P(Handler, SlipCodecNested,
                         ::testing::Values(NestedCase {"WholeFramesKeepTheirOrder",
                                                       hex("c01111111111111111c0c02222222222222222c0"),
                                                       hex("c03333333333333333c0"),
                                                       {hex("1111111111111111"), hex("2222222222222222"),
                                                        hex("3333333333333333")}},
                                           NestedCase {"FrameBegunBeforeIsCompletedInside",
                                                       hex("c01111111111111111c0c0222222"),
                                                       hex("2222222222c0"),
                                                       {hex("1111111111111111"), hex("2222222222222222")}},
                                           NestedCase {"EscapeBeforeIsUndoneInside",
                                                       hex("c01111111111111111c0c022222222222222db"),
                                                       hex("dcc0"),
                                                       {hex("1111111111111111"), hex("22222222222222c0")}}),
                         [](const ::testing::TestParamInfo<NestedCase> &info) { return std::string(info.param.name); });

} // namespace test_slipcodec
