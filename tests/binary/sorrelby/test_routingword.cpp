/*
 * Pins down how a routing crosspoint is packed into 16 bits and read back. Expected words are
 * assembled from plain bit fields by a helper here, so the packing code is not measured against
 * itself. Tables check each direction alone, then a last test sends the words through an item and
 * back. Gain sits in the low six bits as decibels plus 63, delay in the next nine as milliseconds,
 * the on state in the top bit.
 */
#include "binary/sorrelby/routingword.h"
#include "preset/routingitem.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

// Delay is given in seconds while the word counts milliseconds, so 0.012 becomes 12.
RoutingItem crosspoint(bool on, double gain, double delay, bool excluded = false)
{
    RoutingItem item;
    item.setOnOffState(on);
    item.setGain(gain);
    item.setDelay(delay);
    item.setExcludeFromDelay(excluded);
    return item;
}

quint16 wordOf(const RoutingItem &item)
{
    quint16 word = 0;
    Shared::mapRoutingItemTo16Bit(word, item);
    return word;
}

// Nothing is masked: gainBits must stay within 0 to 63 and delayBits within 0 to 511, or they
// spill into the next field. word(57, 12, true) is 57 + 768 + 32768 = 0x8339.
constexpr quint16 word(int gainBits, int delayBits, bool on)
{
    return quint16(gainBits | (delayBits << 6) | (on ? 0x8000 : 0));
}

struct PackCase
{
    const char *name;
    RoutingItem item;
    quint16 word;
};

class SorrelbyRoutingWordPack : public ::testing::TestWithParam<PackCase>
{
};

TEST_P(SorrelbyRoutingWordPack, PacksGainDelayAndOn)
{
    EXPECT_EQ(wordOf(GetParam().item), GetParam().word);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();

// A fractional gain goes down to the lower decibel: -6.5 + 63 = 56.5 gives 56. Delay 511 is
// reserved for excluded items, so a real delay ends at 510 even when it is exactly 511 ms.
INSTANTIATE_TEST_SUITE_P(
    , SorrelbyRoutingWordPack,
    ::testing::Values(PackCase {"OnMinus6dB12ms", crosspoint(true, -6, 0.012), word(57, 12, true)},
                      PackCase {"FractionOfAMillisecondIsCut", crosspoint(true, -6, 0.0125), word(57, 12, true)},
                      PackCase {"ExcludedFromDelay", crosspoint(true, -6, 0.2, true), word(57, 511, true)},
                      PackCase {"OffAt0dB", crosspoint(false, 0, 0), word(63, 0, false)},
                      PackCase {"HalfDecibelIsCut", crosspoint(true, -6.5, 0), word(56, 0, true)},
                      PackCase {"Minus63dB", crosspoint(true, -63, 0), word(0, 0, true)},
                      PackCase {"Delay510ms", crosspoint(false, 0, 0.510), word(63, 510, false)},
                      // Beyond the word's range: the nearest end, never a wrapped value.
                      PackCase {"Minus80dBIsMinus63", crosspoint(true, -80, 0), word(0, 0, true)},
                      PackCase {"Minus64dBIsMinus63", crosspoint(true, -64, 0), word(0, 0, true)},
                      PackCase {"Plus6dBIs0", crosspoint(true, 6, 0), word(63, 0, true)},
                      PackCase {"Delay600msIs510", crosspoint(true, 0, 0.6), word(63, 510, true)},
                      PackCase {"Delay511msIsNoMarker", crosspoint(true, 0, 0.511), word(63, 510, true)},
                      PackCase {"NegativeDelayIs0", crosspoint(true, 0, -0.005), word(63, 0, true)},
                      PackCase {"InfiniteDelayIs510", crosspoint(true, 0, Infinity), word(63, 510, true)},
                      PackCase {"NaNGainIsMinus63", crosspoint(true, NaN, 0.001), word(0, 1, true)},
                      PackCase {"NaNDelayIs0", crosspoint(true, -1, NaN), word(62, 0, true)}),
    [](const ::testing::TestParamInfo<PackCase> &info) { return info.param.name; });

// The mapping writes into a word the caller already holds, so a stale top bit has to be cleared,
// not just set when needed.
TEST(SorrelbyRoutingWord, OnBitFollowsTheItemWhateverTheWordHeld)
{
    quint16 w = 0x8000;
    Shared::mapRoutingItemTo16Bit(w, crosspoint(false, 0, 0));
    EXPECT_EQ(w, word(63, 0, false));
    w = 0;
    Shared::mapRoutingItemTo16Bit(w, crosspoint(true, -63, 0));
    EXPECT_EQ(w, 0x8000);
}

struct UnpackCase
{
    const char *name;
    quint16 word;
    // With true, a delay field of 511 means excluded and the delay reads as 0; with false it is an
    // ordinary 511 ms.
    bool hasMarker;
    RoutingItem item;
};

class SorrelbyRoutingWordUnpack : public ::testing::TestWithParam<UnpackCase>
{
};

TEST_P(SorrelbyRoutingWordUnpack, UnpacksGainDelayOnAndExclusion)
{
    const RoutingItem item = Shared::routingItemFrom16Bit(GetParam().word, GetParam().hasMarker);
    EXPECT_EQ(item, GetParam().item);
    // Compared separately so that the result does not depend on which fields the item's equality
    // covers.
    EXPECT_EQ(item.excludeFromDelay(), GetParam().item.excludeFromDelay());
    EXPECT_DOUBLE_EQ(item.delay(), GetParam().item.delay());
}

INSTANTIATE_TEST_SUITE_P(
    , SorrelbyRoutingWordUnpack,
    ::testing::Values(UnpackCase {"OnMinus6dB12ms", word(57, 12, true), true, crosspoint(true, -6, 0.012)},
                      UnpackCase {"Minus7dB", word(56, 0, true), true, crosspoint(true, -7, 0)},
                      UnpackCase {"MarkerExcludes", word(57, 511, true), true, crosspoint(true, -6, 0, true)},
                      UnpackCase {"OlderWordsKnowNoMarker", word(57, 511, true), false, crosspoint(true, -6, 0.511)},
                      UnpackCase {"Off", word(63, 510, false), true, crosspoint(false, 0, 0.510)}),
    [](const ::testing::TestParamInfo<UnpackCase> &info) { return info.param.name; });

// A value read from a word and written again gives the same word: no whole millisecond or decibel is lost on the way
// through seconds and back.
TEST(SorrelbyRoutingWord, EveryWordSurvivesTheWayThroughARoutingItem)
{
    // Covers 2 * 64 * 512 = 65536 words, the full 16-bit range. The marker flag has to be true:
    // read as a plain delay, 511 would be packed again as 510.
    for (const bool on : {false, true}) {
        for (int gain = 0; gain <= 63; ++gain) {
            for (int delay = 0; delay <= 511; ++delay) {
                const quint16 w = word(gain, delay, on);
                ASSERT_EQ(wordOf(Shared::routingItemFrom16Bit(w, true)), w) << gain << " " << delay << " " << on;
            }
        }
    }
}

} // namespace
