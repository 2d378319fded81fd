/*
 * Checks where each block of a binary preset image lands and that a new image stores those
 * positions as its pointers. The schemer takes a preset description, channel counts and one FIR
 * length per output, and computes the offsets from them; the image built from it is then read back
 * at fixed byte positions. Other cases cover outputs without FIR, totals too large for the format,
 * and counts that come from a different description.
 */
#include "zubtestpresets.h"

#include "binary/zubbin/addressschemer.h"
#include "binary/zubbin/binaryfile.h"

#include <gtest/gtest.h>

namespace {

using namespace ZubTestPresets;
using ZubBin::AddressSchemer;

// Four inputs, outputs and hardware outputs, four FIRs of 512 taps: the worked layout of the image format.
AddressSchemer workedExample()
{
    return AddressSchemer(&amplifier(), 4, 4, 4, {512, 512, 512, 512});
}

// Blocks lie back to back, so each offset is the previous one plus count times record size. Inputs
// take 28 bytes each: 112 + 4 * 28 = 224. Outputs take 60: 224 + 4 * 60 = 464. Input biquads take
// 12 bytes, 20 per input: 488 + 4 * 20 * 12 = 1448. The FIR coefficients come last at 4 bytes
// each: 3552 + 2048 * 4 = 11744. A change to one record size moves all blocks behind it.
TEST(ZubAddressSchemer, LaysOutTheWorkedExample)
{
    const AddressSchemer s = workedExample();
    EXPECT_EQ(s.posDeviceBlock(), 60u);
    EXPECT_EQ(s.posInputBlock(), 112u);
    EXPECT_EQ(s.posOutputBlock(), 224u);
    EXPECT_EQ(s.posPowerlimiterBlock(), 464u);
    EXPECT_EQ(s.posDeviceHardwareoutputBlock(), 472u);
    EXPECT_EQ(s.posInputBiquadBlock(0), 488u);
    EXPECT_EQ(s.posOutputBiquadBlock(0), 1448u);
    EXPECT_EQ(s.posOutputFilterBlock(0), 2984u);
    EXPECT_EQ(s.posOutputCrossoverFirBlock(0), 3080u);
    EXPECT_EQ(s.posOutputBandPeaklimiterBlock(0), 3144u);
    EXPECT_EQ(s.posOutputBandRmslimiterBlock(0), 3240u);
    EXPECT_EQ(s.posBandPeaklimiterBiquadBlock(0), 3336u);
    EXPECT_EQ(s.posBandRmslimiterBiquadBlock(0), 3432u);
    EXPECT_EQ(s.posNameBlock(), 3528u);
    EXPECT_EQ(s.posOutputFirBlock(0), 3552u);
    EXPECT_EQ(s.totalSize(), 11744u);
    EXPECT_EQ(s.posOutputFirBlock(2), 3552u + 4 * 1024);
    EXPECT_EQ(s.completeFirLength(), 2048);

    EXPECT_EQ(s.nBiquadsInput(), 20);
    EXPECT_EQ(s.nBiquadsOutput(), 32);
    EXPECT_EQ(s.nFiltersPerOutput(), 3);
    EXPECT_EQ(s.nPeaklimitersPerOutput(), 2);
    EXPECT_EQ(s.nRmslimitersPerOutput(), 2);
    EXPECT_EQ(s.nLimiterOutput(), 4);
    EXPECT_EQ(s.nLimiterInput(), 0);
    EXPECT_EQ(s.nGroups(), 0);
    // Zero stands for an absent block; it cannot be mistaken for a real position, as the device
    // block starts only at 60.
    EXPECT_EQ(s.posGroupBlock(), 0u);
    // Each output's run of an array follows the previous output's.
    EXPECT_EQ(s.posInputBiquadBlock(3), 488u + 3 * 20 * 12);
    // The step of 384 is 32 biquads of 12 bytes. The steps of 24 below are three filters of 8
    // bytes and two limiters of 12.
    EXPECT_EQ(s.posOutputBiquadBlock(1), 1448u + 384);
    EXPECT_EQ(s.posOutputFilterBlock(2), 2984u + 2 * 24);
    EXPECT_EQ(s.posOutputBandRmslimiterBlock(3), 3240u + 3 * 24);
}

TEST(ZubAddressSchemer, ANewImageCarriesTheLayoutInItsPointers)
{
    const ZubBin::BinaryFile file(workedExample());
    const QByteArray image = file.data();
    // Checked with ASSERT because the reads below use fixed positions in the image. The value at
    // 0x04 leaves out the 60 bytes before the device block: 11744 - 60 = 11684.
    ASSERT_EQ(image.size(), 11744);
    // Header.
    EXPECT_EQ(u32At(image, 0x04), 11684u);
    EXPECT_EQ(u32At(image, 0x10), 3528u);
    EXPECT_EQ(u32At(image, 0x14), 0u);
    EXPECT_EQ(u32At(image, 0x18), 60u);
    EXPECT_EQ(u16At(image, 0x30), 0);
    EXPECT_EQ(image.mid(0x34, 8).toHex(), QByteArray("1420000404040104"));
    // Device.
    const int device = 60;
    EXPECT_EQ(u32At(image, device + 0x00), 3528u);
    EXPECT_EQ(u32At(image, device + 0x04), 112u);
    EXPECT_EQ(u32At(image, device + 0x08), 224u);
    EXPECT_EQ(u32At(image, device + 0x0C), 464u);
    EXPECT_EQ(u32At(image, device + 0x10), 3552u);
    EXPECT_EQ(u32At(image, device + 0x14), 472u);
    EXPECT_EQ(u16At(image, device + 0x2C), 2048);
    EXPECT_EQ(u16At(image, device + 0x2E), 0) << "no crossover type in a new image";
    // Input 2 and output 1.
    EXPECT_EQ(u32At(image, 112 + 2 * 28), 488u + 2 * 240);
    // Output records are 60 bytes long, so output 1 starts at 284. Its pointers each lie one
    // output's share into their arrays.
    const int output1 = 224 + 60;
    EXPECT_EQ(u32At(image, output1 + 0x00), 3552u + 4 * 512);
    EXPECT_EQ(u32At(image, output1 + 0x04), 1448u + 384);
    EXPECT_EQ(u32At(image, output1 + 0x08), 2984u + 24);
    EXPECT_EQ(u32At(image, output1 + 0x0C), 3080u + 16);
    EXPECT_EQ(u32At(image, output1 + 0x10), 3144u + 24);
    EXPECT_EQ(u32At(image, output1 + 0x14), 3240u + 24);
    EXPECT_EQ(u16At(image, output1 + 0x36), 512);
    // Output 1's first band peak limiter is the third of the image.
    EXPECT_EQ(u32At(image, 3144 + 24), 3336u + 2 * 12);
    // Entry 3 of the RMS limiters is output 1's second one, 1 * 2 + 1, and points to the biquad
    // with the same index.
    EXPECT_EQ(u32At(image, 3240 + 3 * 12), 3432u + 3 * 12);
}

// Output 1 adds no coefficients, so its block starts where output 2's does, 16 * 4 = 64 bytes into
// the FIR data. Only the length of 0 at 0x36 in its record tells the two apart. The total holds 16
// + 0 + 8 = 24 coefficients.
TEST(ZubAddressSchemer, AnOutputWithoutFirSharesTheNextOutputsPointer)
{
    const AddressSchemer s(&amplifier(), 1, 3, 0, {16, 0, 8});
    EXPECT_EQ(s.posOutputFirBlock(1), s.posOutputFirBlock(2));
    EXPECT_EQ(s.outputFirLength(1), 0);
    EXPECT_EQ(s.totalSize(), s.posOutputFirBlock(0) + 4 * 24);
    const ZubBin::BinaryFile file(s);
    const QByteArray image = file.data();
    EXPECT_EQ(u32At(image, int(s.posOutputBlock()) + 60), s.posOutputFirBlock(2));
    EXPECT_EQ(u16At(image, int(s.posOutputBlock()) + 60 + 0x36), 0);
}

TEST(ZubAddressSchemer, MissingFirLengthsCountAsZero)
{
    const AddressSchemer s(&amplifier(), 1, 2, 0, {});
    EXPECT_EQ(s.outputFirLength(1), 0);
    EXPECT_EQ(s.totalSize(), s.posNameBlock() + 24);
}

struct FirTotalCase
{
    // One entry per output; the test derives the output count from the list's size.
    QList<quint16> lengths;
    bool accepted;
};

class ZubAddressSchemerFirTotal : public testing::TestWithParam<FirTotalCase>
{
};

// The device counts all coefficients in 16 bits; one more would put coefficients past the image's end.
TEST_P(ZubAddressSchemerFirTotal, RefusesTotalsTheDeviceCannotCount)
{
    const FirTotalCase &c = GetParam();
    // Construction alone must raise the failure, as no method is called on the temporary. An empty
    // text means it was accepted.
    const QString failure = failureOf([&] { AddressSchemer(&amplifier(), 1, quint8(c.lengths.size()), 0, c.lengths); });
    if (c.accepted)
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    else
        EXPECT_TRUE(failure.startsWith("Too many FIR coefficients")) << failure.toStdString();
}

// The limit applies to the sum, not to single outputs: 40000 + 25535 = 65535 still fits, while one
// more gives 65536, which 16 bits would hold as 0.
INSTANTIATE_TEST_SUITE_P(Cases, ZubAddressSchemerFirTotal,
                         testing::Values(FirTotalCase {{65535}, true}, FirTotalCase {{40000, 25535}, true},
                                         FirTotalCase {{40000, 25536}, false},
                                         FirTotalCase {{65535, 65535, 65535, 65535}, false}));

TEST(ZubAddressSchemer, RefusesMoreBandLimitersThanItsIndicesReach)
{
    // Two of each kind per output: 128 outputs fill the 256 indices, 129 would wrap onto the first.
    EXPECT_TRUE(failureOf([] { AddressSchemer(&amplifier(), 1, 128, 0, {}); }).isEmpty());
    EXPECT_EQ(failureOf([] { AddressSchemer(&amplifier(), 1, 129, 0, {}); }),
              "Too many band limiters for one image: 129 outputs with 2 each");
}

TEST(ZubAddressSchemer, TakesItsCountsFromTheDescription)
{
    // The user-preset description has one limiter of each kind and no band limiters.
    const PresetDescription user(QStringLiteral(":/userconfig"));
    const AddressSchemer s(&user, 2, 2, 0, {0, 0});
    EXPECT_EQ(s.nBiquadsInput(), user.nMaxChildren(Input, Eq));
    EXPECT_EQ(s.nFiltersPerOutput(), user.nMaxChildren(Output, Filter));
    EXPECT_EQ(s.nLimiterOutput(), 2);
    // With both lengths 0 the FIR block is empty, so its position equals the image's end and there
    // is nothing to read there.
    EXPECT_EQ(s.posOutputFirBlock(0), s.totalSize());
}

} // namespace
