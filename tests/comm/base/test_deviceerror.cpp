/*
 * Checks how DeviceError takes a code from an answer's payload and turns it into text. A table of
 * payloads runs through one test body that looks at both the number and the text. The full 32-bit
 * code is kept while the text goes by its low 16 bits, and 0xFFFF marks the absence of a code.
 */
#include "comm/base/deviceerror.h"

#include <gtest/gtest.h>

TEST(DeviceError, DefaultCarriesNoCode)
{
    const DeviceError error;
    EXPECT_EQ(error.code, 0xFFFFu);
    EXPECT_EQ(error.toString(), QStringLiteral("(no error code)"));
}

struct DeviceErrorCase
{
    const char *name;
    QByteArray payload;
    quint32 code;
    const char *text;
};

void PrintTo(const DeviceErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeviceErrorFromPayload : public ::testing::TestWithParam<DeviceErrorCase>
{
};

TEST_P(DeviceErrorFromPayload, ReadsLittleEndianCodeAndNamesItsLow16Bits)
{
    const DeviceError error(GetParam().payload);
    EXPECT_EQ(error.code, GetParam().code);
    EXPECT_EQ(error.toString(), QString::fromLatin1(GetParam().text));
}

// Bytes 05 00 01 00 give 0x10005, whose low half 5 still reads INTERNAL; 09 00 ff ff gives
// 0xFFFF0009 and prints as 9. Unknown codes print in decimal, so 0x107 shows as 263. A payload
// needs four bytes to carry a code: three give the same result as none, and bytes after the fourth
// are ignored.
INSTANTIATE_TEST_SUITE_P(
    Codes, DeviceErrorFromPayload,
    ::testing::Values(
        DeviceErrorCase {"BadRequest", QByteArray::fromHex("01000000"), 1, "BAD_REQUEST"},
        DeviceErrorCase {"UnknownResource", QByteArray::fromHex("02000000"), 2, "UNKNOWN_RESOURCE"},
        DeviceErrorCase {"Busy", QByteArray::fromHex("03000000"), 3, "BUSY"},
        DeviceErrorCase {"OutOfResource", QByteArray::fromHex("04000000"), 4, "OUT_OF_RESOURCE"},
        DeviceErrorCase {"Internal", QByteArray::fromHex("05000000"), 5, "INTERNAL"},
        DeviceErrorCase {"InconsistentBootloader", QByteArray::fromHex("06000000"), 6, "INCONSISTENT_BOOTLOADER"},
        DeviceErrorCase {"ZeroIsUnknown", QByteArray::fromHex("00000000"), 0, "UNKNOWN (0)"},
        DeviceErrorCase {"UnlistedCode", QByteArray::fromHex("07010000"), 0x107, "UNKNOWN (263)"},
        DeviceErrorCase {"NamedByLowBitsOnly", QByteArray::fromHex("05000100"), 0x10005, "INTERNAL"},
        DeviceErrorCase {"UnknownShowsLowBitsOnly", QByteArray::fromHex("0900ffff"), 0xFFFF0009, "UNKNOWN (9)"},
        DeviceErrorCase {"ExplicitNoCode", QByteArray::fromHex("ffff0000"), 0xFFFF, "(no error code)"},
        DeviceErrorCase {"BytesAfterTheCodeIgnored", QByteArray::fromHex("03000000aabbcc"), 3, "BUSY"},
        DeviceErrorCase {"ThreeBytesCarryNoCode", QByteArray::fromHex("050000"), 0xFFFF, "(no error code)"},
        DeviceErrorCase {"EmptyPayloadCarriesNoCode", QByteArray(), 0xFFFF, "(no error code)"}),
    [](const ::testing::TestParamInfo<DeviceErrorCase> &info) { return std::string(info.param.name); });
