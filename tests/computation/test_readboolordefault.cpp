/*
 * Checks reading a truth value from a preset by address, with a default that applies only where
 * there is nothing to read. Each case uses the default opposite to the expected result, or tries
 * both defaults, so a function that returned a fixed answer or ignored the stored value would
 * fail.
 */
#include "computation/readboolordefault.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadBoolOrDefault, MissingPresetAddressOrItemGivesTheDefault)
{
    DevicePreset preset(&EmbeddedPresetDescriptions::amplifier());
    preset.setNOutputs(1);
    const TreeItemAddress mute {outputAddress(0), "mute"};
    for (const bool fallback : {false, true}) {
        EXPECT_EQ(readBoolOrDefault(nullptr, mute, fallback), fallback);
        EXPECT_EQ(readBoolOrDefault(&preset, TreeItemAddress(), fallback), fallback);
        // The preset has one output, so output 3 names no item.
        EXPECT_EQ(readBoolOrDefault(&preset, TreeItemAddress {outputAddress(3), "mute"}, fallback), fallback);
    }
}

TEST(ReadBoolOrDefault, StoredValueWinsOverTheDefault)
{
    DevicePreset preset(&EmbeddedPresetDescriptions::amplifier());
    preset.setNOutputs(1);
    const TreeItemAddress special {outputAddress(0), "is-special"};
    for (const bool stored : {false, true}) {
        preset.writeValue(special, stored);
        EXPECT_EQ(readBoolOrDefault(&preset, special, !stored), stored);
    }
}

TEST(ReadBoolOrDefault, OtherValuesAreConverted)
{
    DevicePreset preset(&EmbeddedPresetDescriptions::amplifier());
    preset.setNOutputs(1);
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 1);
    const TreeItemAddress gain {outputAddress(0), "eq", 0, "gain"};
    // Numbers convert by being zero or not: 0.0 reads false and 3.0 true.
    preset.writeValue(gain, 0.0);
    EXPECT_FALSE(readBoolOrDefault(&preset, gain, true));
    preset.writeValue(gain, 3.0);
    EXPECT_TRUE(readBoolOrDefault(&preset, gain, false));
}

} // namespace
