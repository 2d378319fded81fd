/*
 * Checks the scrambling of FIR coefficients in three steps: the key generator by itself, the
 * scrambler against that generator, then scrambler and descrambler against each other. Floats are
 * compared as bit patterns, since a float comparison takes 0.0 and -0.0 as equal and a NaN as
 * different from itself.
 */
#include "binary/zubbin/firobfuscation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(ZubFirObfuscation, StepsALinearCongruentialKeystream)
{
    // Key 0 takes the multiplier out of the result and key 1 brings it in once, so each constant
    // is checked on its own.
    EXPECT_EQ(ZubBin::nextKey(0), ZubBin::FirKeyAddend);
    EXPECT_EQ(ZubBin::nextKey(1), ZubBin::FirKeyMultiplier + ZubBin::FirKeyAddend);
    // 32-bit wrapping.
    EXPECT_EQ(ZubBin::nextKey(0xFFFFFFFFu), ZubBin::FirKeyAddend - ZubBin::FirKeyMultiplier);
}

TEST(ZubFirObfuscation, XorsEachPatternWithItsKeyAndLeavesOtherCopies)
{
    const QVector<float> original = {0.5f, -1.0f, 0.0f, std::numeric_limits<float>::denorm_min(), 3.25e10f};
    QVector<float> scrambled = original; // shares the data until the scrambler detaches it
    ZubBin::obfuscate(scrambled);
    EXPECT_EQ(bitsOf(original[1]), bitsOf(-1.0f));
    quint32 key = ZubBin::FirKeySeed;
    for (int i = 0; i < original.size(); ++i) {
        EXPECT_EQ(bitsOf(scrambled[i]), bitsOf(original[i]) ^ key) << i;
        // The key steps once per coefficient; the first one is combined with the seed itself.
        key = ZubBin::nextKey(key);
    }
}

TEST(ZubFirObfuscation, UndoesItselfBitForBit)
{
    // Patterns that are NaNs before or after scrambling must survive as they are.
    QVector<float> values;
    for (const quint32 bits : {0x7FC00001u, 0x7F800001u, 0xFFFFFFFFu, ZubBin::FirKeySeed, 0x00000001u, 0x80000000u}) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        values.append(value);
    }
    QVector<float> roundTrip = values;
    ZubBin::obfuscate(roundTrip);
    ZubBin::deobfuscate(roundTrip);
    ASSERT_EQ(roundTrip.size(), values.size());
    EXPECT_EQ(std::memcmp(roundTrip.constData(), values.constData(), size_t(values.size()) * sizeof(float)), 0);
    QVector<float> empty;
    ZubBin::obfuscate(empty);
    EXPECT_TRUE(empty.isEmpty());
}

} // namespace
