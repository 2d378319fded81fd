/*
 * Pins down the byte layout and behaviour of BasicHeader: a twelve-byte little-endian header with
 * the payload behind it. Two small builders feed the tests, hex() for literal packets and
 * received() for a packet whose flags and payload vary. Plain tests cover setters, getters, debug
 * text and payload editing, while parameterised suites run one body over tables of flags, error
 * payloads, block records and truncated lengths. Bytes from outside are taken over unchecked, so
 * isValid() tells whether a complete version-one header is there, while getters must cope with
 * short input and setters must complete it.
 */
#include "comm/base/basicheader.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A header with the given flags word and payload, from raw bytes as they would arrive from a device.
BasicHeader received(quint16 flags, const QByteArray &payload = QByteArray())
{
    // Type 6, version 1, flags zero, unique id 0x12345678, sequence number 5, component 1 and a
    // last byte of 0xff. Offsets 2 and 3 hold the flags word, low byte first, so flags of 0xFF80
    // are stored as 80 ff.
    QByteArray bytes = hex("0601000078563412050001ff");
    bytes[2] = static_cast<char>(flags & 0xFF);
    bytes[3] = static_cast<char>(flags >> 8);
    return BasicHeader(bytes + payload);
}

quint16 flag(BasicHeader::StatusBit bit)
{
    // The shift yields an unsigned int, hence the narrowing cast. BLS is bit 4, so its mask is
    // 0x10.
    return quint16(1u << bit);
}
} // namespace

TEST(BasicHeader, FreshHeaderIsAnEmptyPing)
{
    const BasicHeader header;
    // Even a header nobody has written to carries version byte 1 at offset 1, which is why it
    // counts as valid; the other eleven bytes are zero.
    EXPECT_EQ(header.data(), hex("000100000000000000000000"));
    EXPECT_EQ(header.toString(), QStringLiteral("MsgType: 0x0 (), seqNo: 0x0"));
    EXPECT_TRUE(header.isValid());
    EXPECT_EQ(header.protocolVersion(), AbstractHeader::V2);
    EXPECT_EQ(header.msgType(), BasicHeader::MsgPing);
    EXPECT_FALSE(header.isError());
    EXPECT_TRUE(header.msgData().isEmpty());
}

TEST(BasicHeader, SettersWriteLittleEndianFieldsAtTheirOffsets)
{
    BasicHeader header;
    header.setMsgType(BasicHeader::MsgPresetTransfer);
    header.setFlag(BasicHeader::EXP, true);
    header.setFlag(BasicHeader::BLS, true);
    header.setUniqueId(0x11223344);
    header.setSeqNo(0xABCD);
    header.setComponentId(0xFE);
    // Read by offset: type 06, version 01, flags 0x0012 (EXP is bit 1, BLS is bit 4), unique id at
    // 4, sequence number at 8, component at 10, and a last byte that none of these setters
    // touches.
    EXPECT_EQ(header.data(), hex("0601120044332211cdabfe00"));

    // Clearing one flag must leave its neighbours alone: 0x12 without bit 1 is 0x10.
    header.setFlag(BasicHeader::EXP, false);
    EXPECT_EQ(header.data().mid(2, 2), hex("1000"));
    header.clearFlags();
    EXPECT_EQ(header.data(), hex("0601000044332211cdabfe00"));
}

TEST(BasicHeader, ReadsFieldsOfReceivedBytes)
{
    // The flags bytes 41 80 form 0x8041, that is bits 0, 6 and 15. The header ends with ff at
    // offset 11, so the payload starts right after it.
    const BasicHeader header(hex("0a0141807856341289a302ff") + hex("deadbeef"));
    EXPECT_TRUE(header.isValid());
    EXPECT_EQ(header.msgType(), BasicHeader::MsgMonitoring);
    EXPECT_EQ(header.uniqueId(), 0x12345678u);
    EXPECT_EQ(header.seqNo(), 0xA389);
    EXPECT_EQ(header.componentId(), 2);
    EXPECT_TRUE(header.isFlagSet(BasicHeader::RES));
    EXPECT_TRUE(header.isFlagSet(BasicHeader::WAI));
    // Bits without an assigned meaning still read as they came.
    EXPECT_TRUE(header.isFlagSet(15));
    EXPECT_FALSE(header.isFlagSet(14));
    EXPECT_EQ(header.msgData(), hex("deadbeef"));
    EXPECT_EQ(header.data(), hex("0a0141807856341289a302ff") + hex("deadbeef"));
}

TEST(BasicHeader, FlagBitsOutsideTheWordAreNeverSet)
{
    // All sixteen flag bits are one, so a false result can only come from the index being out of
    // range. Shifting by a negative count is undefined in C++, so such an index must not reach a
    // shift.
    const BasicHeader header(hex("0001ffff0000000000000000"));
    EXPECT_TRUE(header.isFlagSet(0));
    EXPECT_TRUE(header.isFlagSet(15));
    EXPECT_FALSE(header.isFlagSet(16));
    EXPECT_FALSE(header.isFlagSet(31));
    EXPECT_FALSE(header.isFlagSet(-1));
}

TEST(BasicHeader, DebugTextNamesFlagsInBitOrder)
{
    BasicHeader read;
    read.setMsgType(BasicHeader::MsgPresetTransfer);
    read.setFlag(BasicHeader::REQ, true);
    read.setFlag(BasicHeader::EXP, true);
    read.setSeqNo(5000);
    // REQ was set before EXP, yet EXP is printed first because the text follows the bit numbers.
    // The sequence number 5000 appears as 0x1388.
    EXPECT_EQ(read.toString(), QStringLiteral("MsgType: 0x6 (EXP|REQ), seqNo: 0x1388"));

    // 0x7F sets bits 0 to 6, the seven flags that have a name in the text.
    EXPECT_EQ(received(0x7F).toString(), QStringLiteral("MsgType: 0x6 (RES|EXP|REQ|ERR|BLS|BLO|WAI), seqNo: 0x5"));
    EXPECT_EQ(BasicHeader(hex("0c01000000000000ffff0000")).toString(),
              QStringLiteral("MsgType: 0xc (), seqNo: 0xffff"));
}

// A flags word with the answers expected of the four predicates. Throughout the table a response
// is final when neither EXP nor WAI is set, whether or not RES is; the other three follow ERR, REQ
// and BLS alone.
struct PredicateCase
{
    const char *name;
    quint16 flags;
    bool finalResponse;
    bool error;
    bool request;
    bool blockTransfer;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of the raw bytes of the struct. It must therefore stay in the namespace of its
// type.
void PrintTo(const PredicateCase &c, std::ostream *os)
{
    *os << c.name;
}

class BasicHeaderPredicates : public ::testing::TestWithParam<PredicateCase>
{
};

TEST_P(BasicHeaderPredicates, FollowTheFlags)
{
    const PredicateCase &c = GetParam();
    const BasicHeader header = received(c.flags);
    EXPECT_EQ(header.isFinalResponse(), c.finalResponse);
    EXPECT_EQ(header.isError(), c.error);
    EXPECT_EQ(header.isRequest(), c.request);
    EXPECT_EQ(header.isBlockTransfer(), c.blockTransfer);
}

// 0xFF80 sets bits 7 to 15 and none of the named ones, so it must give the same answers as a flags
// word of zero. The lambda turns each name into a test-name suffix, so names must be unique and
// free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Flags, BasicHeaderPredicates,
    ::testing::Values(PredicateCase {"PlainAnswer", flag(BasicHeader::RES), true, false, false, false},
                      PredicateCase {"NoFlags", 0, true, false, false, false},
                      PredicateCase {"DeviceBlockRequestExpectsMore",
                                     quint16(flag(BasicHeader::RES) | flag(BasicHeader::EXP)), false, false, false,
                                     false},
                      PredicateCase {"WaitIsNeverFinal", quint16(flag(BasicHeader::RES) | flag(BasicHeader::WAI)),
                                     false, false, false, false},
                      PredicateCase {"ErrorAnswer", quint16(flag(BasicHeader::RES) | flag(BasicHeader::ERR)), true,
                                     true, false, false},
                      PredicateCase {"ReadCommand", quint16(flag(BasicHeader::EXP) | flag(BasicHeader::REQ)), false,
                                     false, true, false},
                      PredicateCase {"BlockStartAnswer", quint16(flag(BasicHeader::RES) | flag(BasicHeader::BLS)), true,
                                     false, false, true},
                      PredicateCase {"UnassignedBitsChangeNothing", 0xFF80, true, false, false, false}),
    [](const ::testing::TestParamInfo<PredicateCase> &info) { return std::string(info.param.name); });

// Flags and payload of a packet with the error code expected from it. 0x09 is RES with ERR, 0x01
// is RES alone, and 0xFFFF as a code means that there is none.
struct ErrorCase
{
    const char *name;
    quint16 flags;
    QByteArray payload;
    quint32 code;
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class BasicHeaderDeviceError : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(BasicHeaderDeviceError, ComesFromThePayloadOnlyWhenErrIsSet)
{
    EXPECT_EQ(received(GetParam().flags, GetParam().payload).deviceError().code, GetParam().code);
}

// The code is the first four payload bytes, low byte first: 03 00 01 00 gives 0x10003 and the
// fifth byte is ignored. Fewer than four bytes yield 0xFFFF rather than a partial number, and
// without ERR a readable payload is still not taken for an error.
INSTANTIATE_TEST_SUITE_P(
    Payloads, BasicHeaderDeviceError,
    ::testing::Values(ErrorCase {"ErrWithCode", 0x09, QByteArray::fromHex("05000000"), 5},
                      ErrorCase {"ErrWithLongCode", 0x09, QByteArray::fromHex("0300010011"), 0x10003},
                      ErrorCase {"ErrWithShortPayload", 0x09, QByteArray::fromHex("050000"), 0xFFFF},
                      ErrorCase {"ErrWithoutPayload", 0x09, QByteArray(), 0xFFFF},
                      ErrorCase {"NoErrIgnoresPayload", 0x01, QByteArray::fromHex("05000000"), 0xFFFF}),
    [](const ::testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

TEST(BasicHeader, GenericMessageHasTypeAndFourZeroBytes)
{
    BasicHeader header;
    // Writes the type into the header as well as appending the payload, so no setMsgType() call is
    // needed beforehand.
    header.addGenericMsg(BasicHeader::MsgEraseFlash);
    EXPECT_EQ(header.data(), hex("070100000000000000000000") + hex("00000000"));
    EXPECT_EQ(header.msgData(), hex("00000000"));
}

TEST(BasicHeader, AppendedDataFormsThePayload)
{
    BasicHeader header;
    header.addByteArray(hex("0102"));
    const char more[] = {'\x03', '\x04', '\x05'};
    header.addData(more, 2);
    // A null pointer or a negative size must append nothing, whatever the other argument says. The
    // payload below still ends with the 04 of the call before.
    header.addData(nullptr, 5);
    header.addData(more, -1);
    EXPECT_EQ(header.msgData(), hex("01020304"));
    header.clearPayload();
    EXPECT_EQ(header.data(), hex("000100000000000000000000"));
}

TEST(BasicHeader, BlockSizeGoesInFrontOfTheMessageBody)
{
    BasicHeader header;
    header.setFlag(BasicHeader::BLS, true);
    header.addByteArray(hex("00000300"));
    // The size lands before the body although the body was added first. 1000 is 0x3E8, stored as
    // e8 03 00 00; 12 header bytes, 4 for the size and 4 of body make 20.
    header.insertBlockSize(1000);
    EXPECT_EQ(header.data().size(), 20);
    EXPECT_EQ(header.msgData(), hex("e8030000") + hex("00000300"));
}

// Input for setBlock() with the EXP flag expected afterwards. In these rows EXP drops only for a
// request whose two block numbers are equal; a write keeps it even when they are.
struct BlockCase
{
    const char *name;
    bool request;
    tV2BlockMsg block;
    QByteArray blockData;
    bool expectsAnswer;
};

void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.name;
}

class BasicHeaderSetBlock : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(BasicHeaderSetBlock, ReplacesPayloadAndSetsBlockFlags)
{
    const BlockCase &c = GetParam();
    BasicHeader command;
    command.setMsgType(BasicHeader::MsgPresetTransfer);
    command.setFlag(BasicHeader::EXP, true);
    command.setFlag(BasicHeader::BLS, true);
    command.setFlag(BasicHeader::REQ, c.request);
    command.setUniqueId(0xCAFE);
    command.setSeqNo(77);
    command.setComponentId(1);
    // Eight payload bytes, starting with a block size of 1000, that setBlock() has to discard
    // entirely.
    command.addByteArray(hex("e803000000000300"));

    // Working on a copy lets one command serve as the template for its blocks, and lets the end of
    // the test check that the command kept its own payload.
    BasicHeader block = command;
    block.setBlock(c.block, c.blockData);

    const QByteArray bytes = block.data();
    // Header, four-byte block record and data, for example 12 + 4 + 512 = 528. The command's own
    // eight payload bytes no longer count.
    ASSERT_EQ(bytes.size(), BasicHeader::HeaderSize + tV2BlockMsg::Size + c.blockData.size());
    EXPECT_TRUE(block.isFlagSet(BasicHeader::RES));
    EXPECT_TRUE(block.isFlagSet(BasicHeader::BLO));
    EXPECT_EQ(block.isFlagSet(BasicHeader::EXP), c.expectsAnswer);
    // Everything else stays as the command had it, BLS included.
    EXPECT_TRUE(block.isFlagSet(BasicHeader::BLS));
    EXPECT_EQ(block.isRequest(), c.request);
    EXPECT_EQ(block.msgType(), BasicHeader::MsgPresetTransfer);
    EXPECT_EQ(block.uniqueId(), 0xCAFEu);
    EXPECT_EQ(block.seqNo(), 77);
    EXPECT_EQ(block.componentId(), 1);
    EXPECT_EQ(block.msgData(), c.block.toByteArray() + c.blockData);
    // The command itself is untouched.
    EXPECT_EQ(command.msgData(), hex("e803000000000300"));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BasicHeaderSetBlock,
    ::testing::Values(BlockCase {"WriteBlockExpectsAnswer", false, {0, 2}, QByteArray(512, 'x'), true},
                      BlockCase {"LastWriteBlockStillExpectsAnswer", false, {2, 2}, QByteArray(1, 'y'), true},
                      BlockCase {"ReadRequestExpectsBlock", true, {1, 3}, QByteArray(), true},
                      BlockCase {"ClosingReadRequestExpectsNothing", true, {3, 3}, QByteArray(), false}),
    [](const ::testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

TEST(BasicHeader, BlockRecordIsLittleEndian)
{
    // Two 16-bit numbers, each with its low byte first: 0x0102 becomes 02 01 and 0xA0B0 becomes b0
    // a0.
    EXPECT_EQ((tV2BlockMsg {0x0102, 0xA0B0}).toByteArray(), hex("0201b0a0"));
}

TEST(BasicHeader, CopiesShareBytesUntilOneChanges)
{
    BasicHeader original;
    original.setSeqNo(1);
    BasicHeader copy = original;
    copy.setSeqNo(2);
    // Together with the line before, this covers both kinds of change, overwriting a field and
    // growing the array. A write that reached shared bytes would show up in the original.
    copy.addByteArray(hex("ff"));
    EXPECT_EQ(original.seqNo(), 1);
    EXPECT_TRUE(original.msgData().isEmpty());
    EXPECT_EQ(copy.seqNo(), 2);
}

TEST(BasicHeader, ValidOnlyWithFullHeaderAndVersionOne)
{
    // The first header meets both conditions. The second has version 2 and the third is one byte
    // short, so each of them breaks just one.
    EXPECT_TRUE(BasicHeader(hex("000100000000000000000000")).isValid());
    EXPECT_FALSE(BasicHeader(hex("000200000000000000000000")).isValid());
    EXPECT_FALSE(BasicHeader(hex("0001000000000000000000")).isValid());
}

// Received bytes are adopted unchecked; a short array must never be read past its end.
class BasicHeaderTruncated : public ::testing::TestWithParam<int>
{
};

TEST_P(BasicHeaderTruncated, ReadsMissingBytesAsZero)
{
    const QByteArray full = hex("0a0141807856341289a302ff");
    const QByteArray bytes = full.left(GetParam());
    const BasicHeader header(bytes);
    EXPECT_FALSE(header.isValid());
    EXPECT_EQ(header.data(), bytes);
    EXPECT_TRUE(header.msgData().isEmpty());
    EXPECT_EQ(header.deviceError().code, 0xFFFFu);
    // The component sits at offset 10 and needs at least eleven bytes. The sequence number
    // occupies offsets 8 and 9 and is read byte by byte: with nine bytes only the low one is
    // present and the result is 0x89, not zero.
    EXPECT_EQ(header.componentId(), GetParam() > 10 ? 2 : 0);
    EXPECT_EQ(header.seqNo(), GetParam() > 9 ? 0xA389 : GetParam() > 8 ? 0x89 : 0);
    EXPECT_FALSE(header.toString().isEmpty());
}

TEST_P(BasicHeaderTruncated, WritingCompletesTheHeader)
{
    BasicHeader header(hex("0a0141807856341289a302ff").left(GetParam()));
    // A write fills up the missing bytes. Without that, the payload byte added next could land
    // inside the header; with five bytes left it would become part of the unique id.
    header.setComponentId(7);
    EXPECT_EQ(header.data().size(), BasicHeader::HeaderSize);
    header.addByteArray(hex("aa"));
    EXPECT_EQ(header.msgData(), hex("aa"));
}

// The end of Range is exclusive, so the lengths run from 0 to 11 and the complete header is left
// out.
INSTANTIATE_TEST_SUITE_P(Sizes, BasicHeaderTruncated, ::testing::Range(0, BasicHeader::HeaderSize));

TEST(BasicHeader, TravelsAsSharedAbstractHeaderAndAsValue)
{
    BasicHeader header;
    header.setSeqNo(42);
    // Holds a copy behind a shared pointer to the base class, so the getters below are called
    // through AbstractHeader. Both forms must survive a QVariant, which is how signal spies store
    // their arguments.
    const AbstractHeaderPtr pointer(new BasicHeader(header));
    const QVariant asPointer = QVariant::fromValue(pointer);
    EXPECT_EQ(asPointer.value<AbstractHeaderPtr>()->seqNo(), 42);
    EXPECT_EQ(asPointer.value<AbstractHeaderPtr>()->protocolVersion(), AbstractHeader::V2);
    EXPECT_EQ(QVariant::fromValue(header).value<BasicHeader>().data(), header.data());
}
