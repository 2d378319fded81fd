/*
 * Checks how first-generation answers are read from raw bytes and how received bytes are sorted
 * into header types. Inputs are written as hex strings, and commandWithCrc adds a computed
 * checksum where a valid command is needed. The reading tests pin down the little-endian layout
 * and what absent bytes read as. The classification table pins down the length limits and which
 * type is chosen when the bytes resemble more than one.
 */
#include "comm/base/commandheadertype.h"
#include "comm/base/responseheader.h"

#include <gtest/gtest.h>

namespace test_responseheader {

namespace {
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A first-generation command: 10 bytes and their CRC in bytes 10..11.
QByteArray commandWithCrc(const QByteArray &first10)
{
    // Ten bytes are read through the pointer, so first10 must hold at least that many. The low
    // byte is appended first: a CRC of 0x1234 becomes 34 12.
    const quint16 crc = crc16Ccitt(first10.constData(), 10);
    return first10 + char(crc & 0xFF) + char(crc >> 8);
}
} // namespace

TEST(ResponseHeader, FlagsGiveFinalAcceptedAndError)
{
    struct Case
    {
        const char *flags;
        bool final;
        bool error;
    };
    // The second flag byte varies. 0x80 marks the final answer, 0x40 acceptance and 0x20 an error,
    // so 0x80 alone is an error for want of 0x40, and 0xE0 is one despite having it.
    const Case cases[] = {
        {"00c0", true, false},
        {"0080", true, true},
        {"00e0", true, true},
        {"0040", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        const ResponseHeader header(hex("2d00") + hex(c.flags)
                                    + hex("785634120900"
                                          "aa55"));
        EXPECT_EQ(header.isFinalResponse(), c.final);
        EXPECT_EQ(header.isError(), c.error);
    }
}

TEST(ResponseHeader, ReadsItsFields)
{
    const QByteArray bytes = hex("2f0000c0785634120900aa55");
    const ResponseHeader header(bytes);
    EXPECT_EQ(header.protocolVersion(), AbstractHeader::V1);
    EXPECT_EQ(header.data(), bytes);
    EXPECT_EQ(header.msgType(), 0x2F);
    EXPECT_EQ(header.uniqueId(), 0x12345678u);
    EXPECT_EQ(header.seqNo(), 9);
    // 0xFF does not occur in the input, so this is a fixed value and not a field read from the
    // bytes.
    EXPECT_EQ(header.componentId(), 0xFF);
    EXPECT_EQ(header.msgData(), hex("aa55"));
    EXPECT_FALSE(header.isRequest());
    EXPECT_FALSE(header.isBlockTransfer());
    EXPECT_EQ(header.deviceError().code, quint32(DeviceError::NoErrorCode));
}

TEST(ResponseHeader, ShortBytesReadAsZero)
{
    const ResponseHeader header(hex("2f0000c07856"));
    // The input ends after byte 5, so the upper half of the id in bytes 4..7 counts as zero: 78 56
    // gives 0x00005678.
    EXPECT_EQ(header.uniqueId(), 0x5678u);
    EXPECT_EQ(header.seqNo(), 0);
    EXPECT_TRUE(header.msgData().isEmpty());
    // Without bytes the flags are zero too. The missing acceptance bit makes this an error, and
    // the missing final bit keeps it from ending an exchange.
    EXPECT_TRUE(ResponseHeader(QByteArray()).isError());
    EXPECT_FALSE(ResponseHeader(QByteArray()).isFinalResponse());
}

TEST(CommandHeaderType, ClassifiesReceivedBytes)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        int type;
    };
    const Case cases[] = {
        {"second generation", hex("000100000000000000000000"), HeaderTypeBasic},
        {"second generation wins over a block marker", hex("de01baBe0815ff0000000000"), HeaderTypeBasic},
        {"block acknowledge", hex("dcfe07000000000000000080"), HeaderTypeBlockTxResponse},
        {"block data of ten bytes", hex("deadbabe0815ff00aabb"), HeaderTypeBlockData},
        {"block data of many bytes", hex("deadbabe0815ff03") + QByteArray(504, 'x'), HeaderTypeBlockData},
        {"seven bytes of the block marker", hex("deadbabe0815ff"), HeaderTypeUnknown},
        {"answer", hex("2d000080785634120900aa55"), HeaderTypeResponse},
        {"command with its checksum", commandWithCrc(hex("2d000500ffffffff0000")), HeaderTypeCommand},
        {"command without checksum", hex("2d000500ffffffff00000700"), HeaderTypeUnknown},
        {"eleven bytes", hex("2d000080785634120900aa"), HeaderTypeUnknown},
        {"empty", QByteArray(), HeaderTypeUnknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(determineCommandHeaderType(c.bytes), c.type);
    }
}

TEST(CommandHeaderType, BasicHeaderNeedsTwelveBytesAndVersionOne)
{
    EXPECT_TRUE(hasBasicHeader(hex("000100000000000000000000")));
    EXPECT_FALSE(hasBasicHeader(hex("0001000000000000000000")));
    EXPECT_FALSE(hasBasicHeader(hex("000200000000000000000000")));
    EXPECT_FALSE(hasBasicHeader(QByteArray()));
}

TEST(CommandHeaderType, HelperValues)
{
    // 0x29B1 is the well-known check value of the CCITT CRC that starts from 0xFFFF.
    EXPECT_EQ(crc16Ccitt("123456789", 9), 0x29B1);
    EXPECT_EQ(buildUniqueId(0x1234, 0x5678), 0x12345678u);
}

} // namespace test_responseheader
