/*
 * Checks how a firmware version of four integer parts is parsed from text, packed into a 32-bit
 * word, displayed, ordered and tested for compatibility. Parsing is driven by a table of texts
 * with the parts and validity each must give, and the remaining tests build values from text,
 * integers or a packed word. Failed parses reappear in the packing and ordering tests, because the
 * -1 they leave in the first part affects both results.
 */
#include "preset/firmwareversionnumber.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <array>
#include <ostream>

namespace {

using Parts = std::array<int, 4>;

// Gathers the four getters into one array, so a single EXPECT_EQ compares every part and a
// mismatch prints all four.
Parts partsOf(const FirmwareVersionNumber &v)
{
    return {v.first(), v.second(), v.third(), v.fourth()};
}

FirmwareVersionNumber version(const char *text)
{
    return FirmwareVersionNumber(QString::fromLatin1(text));
}

struct ParseCase
{
    const char *text;
    Parts parts;
    bool valid;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ParseCase; otherwise failures would show the parameter in GoogleTest's fallback form.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class FirmwareVersionNumberParse : public ::testing::TestWithParam<ParseCase>
{
};

} // namespace

TEST_P(FirmwareVersionNumberParse, ReadsFourDecimalPartsOrMarksTheFailure)
{
    const FirmwareVersionNumber v = version(GetParam().text);
    EXPECT_EQ(partsOf(v), GetParam().parts);
    EXPECT_EQ(v.isValid(), GetParam().valid);
}

// Two kinds of failure are told apart. A wrong number of pieces gives -1 in all four parts. With
// four pieces, an unreadable one becomes 0 and the first part is replaced by -1, so "1.x.3.4"
// gives -1, 0, 3, 4. A piece too large for an int counts as unreadable, while "-3" is read as a
// number yet still makes the version invalid.
const ParseCase kFirmwareVersionNumberParseCases[] = {
    {"1.2.3.4", {1, 2, 3, 4}, true},
    {"0.0.0.0", {0, 0, 0, 0}, true},
    {"10.20.300.128", {10, 20, 300, 128}, true},
    {"1.2.3", {-1, -1, -1, -1}, false},
    {"1.2.3.4.5", {-1, -1, -1, -1}, false},
    {"", {-1, -1, -1, -1}, false},
    {"1.x.3.4", {-1, 0, 3, 4}, false},
    {"1..3.4", {-1, 0, 3, 4}, false},
    {"...", {-1, 0, 0, 0}, false},
    {"1.2.3.4-DEV", {-1, 2, 3, 0}, false},
    {"1.2.3.99999999999", {-1, 2, 3, 0}, false},
    {"2.-3.0.1", {2, -3, 0, 1}, false},
};

INSTANTIATE_TEST_SUITE_P(Texts, FirmwareVersionNumberParse, ::testing::ValuesIn(kFirmwareVersionNumberParseCases));

TEST(FirmwareVersionNumber, DefaultHasNoVersion)
{
    const FirmwareVersionNumber v;
    EXPECT_EQ(partsOf(v), (Parts {-1, -1, -1, -1}));
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(v.toString(), QStringLiteral("-1.-1.-1.-1"));
}

TEST(FirmwareVersionNumber, UnpacksTheRecordFieldFirstPartInTheTopByte)
{
    // The record stores the fourth part first.
    const uchar recordBytes[4] = {0x00, 0x0A, 0x09, 0x00};
    // Reading the bytes explicitly as little-endian gives 0x00090A00 on any host; from the top
    // byte down that is 0, 9, 10, 0.
    const FirmwareVersionNumber v = FirmwareVersionNumber::fromUint32(qFromLittleEndian<quint32>(recordBytes));
    EXPECT_EQ(partsOf(v), (Parts {0, 9, 10, 0}));
    EXPECT_EQ(v.toString(), QStringLiteral("0.9.10.0"));
    EXPECT_EQ(v.toUint32(), 0x00090A00u);
}

TEST(FirmwareVersionNumber, PacksAndUnpacksEveryByteWithoutLoss)
{
    for (const quint32 packed : {0x00000000u, 0x01020304u, 0xFFFFFFFFu, 0x80FF7F01u, 0xC0A80164u}) {
        const FirmwareVersionNumber v = FirmwareVersionNumber::fromUint32(packed);
        EXPECT_TRUE(v.isValid()) << std::hex << packed;
        EXPECT_EQ(v.toUint32(), packed) << std::hex << packed;
    }
}

TEST(FirmwareVersionNumber, FailedParsePacksByMaskingEachPartAndStaysInvalid)
{
    const FirmwareVersionNumber noVersion = version("1.2.3");
    // Each -1 masked to a byte is 0xFF, so the packed word no longer shows that the parse failed;
    // only the object itself still knows.
    EXPECT_EQ(noVersion.toUint32(), 0xFFFFFFFFu);
    EXPECT_FALSE(noVersion.isValid());

    const FirmwareVersionNumber badPiece = version("1.x.3.4");
    EXPECT_EQ(badPiece.toUint32(), 0xFF000304u);
    EXPECT_FALSE(badPiece.isValid());
    EXPECT_EQ(badPiece.first(), -1);
}

TEST(FirmwareVersionNumber, PartsBeyondOneByteDoNotSpillIntoTheirNeighbours)
{
    // Only the low byte of each part is kept: 256 becomes 0x00 without raising the second part,
    // 0x1FF becomes 0xFF, and -2 becomes 0xFE.
    EXPECT_EQ(FirmwareVersionNumber(1, 2, 256, 4).toUint32(), 0x01020004u);
    EXPECT_EQ(FirmwareVersionNumber(1, 2, 3, 0x1FF).toUint32(), 0x010203FFu);
    EXPECT_EQ(FirmwareVersionNumber(-2, 0, 0, 0).toUint32(), 0xFE000000u);
}

TEST(FirmwareVersionNumber, DisplayTextMarksBetaAndDevelopmentBuilds)
{
    // The values sit on both sides of each limit: no suffix up to 99, "-beta" from 100 to 127,
    // "-DEV" from 128. toString() must stay free of suffixes throughout.
    const struct
    {
        int fourth;
        const char *text;
    } cases[] = {{0, "1.2.3.0"},          {99, "1.2.3.99"},       {100, "1.2.3.100-beta"},
                 {127, "1.2.3.127-beta"}, {128, "1.2.3.128-DEV"}, {255, "1.2.3.255-DEV"}};
    for (const auto &c : cases) {
        const FirmwareVersionNumber v(1, 2, 3, c.fourth);
        EXPECT_EQ(v.toDisplayString(), QString::fromLatin1(c.text));
        EXPECT_EQ(v.toString(), QStringLiteral("1.2.3.%1").arg(c.fourth));
    }
}

TEST(FirmwareVersionNumber, ComparesPartsInOrderAsSignedNumbers)
{
    const struct
    {
        const char *lower;
        const char *higher;
    } cases[] = {{"1.9.255.255", "1.10.0.0"}, {"0.9.9.102", "0.9.9.103"}, {"1.0.0.5", "2.0.0.0"},
                 {"1.2.3", "0.0.0.0"},        {"1.2.0.101", "1.2.0.102"}, {"1.2.3.4", "1.2.4.0"}};
    for (const auto &c : cases) {
        const FirmwareVersionNumber lo = version(c.lower);
        const FirmwareVersionNumber hi = version(c.higher);
        SCOPED_TRACE(std::string(c.lower) + " < " + c.higher);
        EXPECT_TRUE(lo < hi);
        EXPECT_TRUE(lo <= hi);
        EXPECT_TRUE(hi > lo);
        EXPECT_TRUE(hi >= lo);
        EXPECT_TRUE(lo != hi);
        EXPECT_FALSE(lo == hi);
        EXPECT_FALSE(hi < lo);
        EXPECT_FALSE(lo >= hi);
    }
    const FirmwareVersionNumber a = version("3.1.4.1");
    const FirmwareVersionNumber b = FirmwareVersionNumber(3, 1, 4, 1);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(a >= b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(a != b);
}

TEST(FirmwareVersionNumber, BackwardCompatibleWithinTheSameFirstAndSecondPart)
{
    const FirmwareVersionNumber v = version("2.1.5.0");
    EXPECT_TRUE(v.isBackwardCompatibleTo(version("2.1.4.200")));
    EXPECT_TRUE(v.isBackwardCompatibleTo(v));
    EXPECT_TRUE(v.isBackwardCompatibleTo(version("2.1.0.0")));
    EXPECT_FALSE(v.isBackwardCompatibleTo(version("2.1.5.1")));
    EXPECT_FALSE(v.isBackwardCompatibleTo(version("2.1.6.0")));
    EXPECT_FALSE(v.isBackwardCompatibleTo(version("2.2.0.0")));
    EXPECT_FALSE(v.isBackwardCompatibleTo(version("2.0.0.0")));
    EXPECT_FALSE(v.isBackwardCompatibleTo(version("1.1.5.0")));
}
