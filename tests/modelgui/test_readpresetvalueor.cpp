/*
 * Checks how readPresetValueOr turns values held in a preset into an int, and when the default
 * comes back instead. Two values of the fixture's preset are overwritten first, so that a double
 * and a text have known conversions.
 */
#include "connectorfixture.h"

#include "modelgui/readpresetvalueor.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadPresetValueOrTest, ReadsHeldValuesAndFallsBackOnlyWhereNothingIsHeld)
{
    EvenCountPreset fixture;
    DevicePreset *preset = fixture.preset.get();
    preset->itemForAddress(EvenCountPreset::value(1, "gain"))->setDataFromVariant(-3.0);
    preset->itemForAddress(TreeItemAddress {"device", "name"})->setDataFromVariant(QStringLiteral("12"));

    const struct
    {
        const char *what;
        const DevicePreset *preset;
        TreeItemAddress address;
        // The default passed below is -7, which no held value in the table converts to, so a
        // fallback cannot pass for a read.
        int expected;
    } cases[] = {
        {"int", preset, EvenCountPreset::value(0, "count"), 4},
        {"double", preset, EvenCountPreset::value(1, "gain"), -3},
        {"numeric text", preset, TreeItemAddress {"device", "name"}, 12},
        {"bool", preset, EvenCountPreset::value(0, "active"), 0},
        {"no preset", nullptr, EvenCountPreset::value(0, "count"), -7},
        {"empty address", preset, TreeItemAddress(), -7},
        {"missing output", preset, EvenCountPreset::value(3, "count"), -7},
        {"unknown tag", preset, EvenCountPreset::output(0).child("volume"), -7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readPresetValueOr(c.preset, c.address, -7), c.expected) << c.what;
}

TEST(ReadPresetValueOrTest, HeldValueThatDoesNotConvertIsZeroNotTheDefault)
{
    // The name is left untouched here: "12", as set in the test above, would convert.
    EvenCountPreset fixture;
    // "Bass", the name's default, is no number.
    EXPECT_EQ(readPresetValueOr(fixture.preset.get(), TreeItemAddress {"device", "name"}, 42), 0);
}

} // namespace
