/*
 * Checks the address helpers for a preset's device, context and outputs, the input and output
 * counts, and the functions that read many values through one batch address. The reading tests
 * share a fixture that resizes a preset and writes a few values, leaving the others at their
 * defaults so both kinds appear in the results.
 */
#include "embeddedpresetdescriptions.h"

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetcontext.h"
#include "preset/presetdescription.h"
#include "preset/routingmatrix.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

namespace test_presetaddresses {

namespace {

using namespace TuvTags;
using EmbeddedPresetDescriptions::amplifier;
using Wildcard = TreeItemBatchAddress::Wildcard;

TEST(PresetAddresses, CommonAddresses)
{
    EXPECT_EQ(deviceAddress().toString(), QStringLiteral("/device[0]"));
    EXPECT_EQ(outputAddress(0).toString(), QStringLiteral("/device[0]/output[0]"));
    EXPECT_EQ(outputAddress(3), (TreeItemAddress {Device, Output, 3}));
    EXPECT_EQ(contextAddress().toString(), QStringLiteral("/context[0]"));
    EXPECT_EQ(contextAddress().levelCount(), 1);
    EXPECT_EQ(contextAddress().firstTag(), QString(PresetContext::Tag));
}

TEST(PresetAddresses, InputsAndOutputsOfAPreset)
{
    DevicePreset preset(&amplifier());
    EXPECT_EQ(nPresetInputs(&preset), 1);
    EXPECT_EQ(nPresetOutputs(&preset), 1);
    preset.setNChildren(deviceAddress(), Input, 3);
    preset.setNOutputs(6);
    EXPECT_EQ(nPresetInputs(&preset), 3);
    EXPECT_EQ(nPresetOutputs(&preset), 6);
    // Output indices start at 0, so 5 addresses the last of six outputs.
    EXPECT_TRUE(preset.hasAddress(outputAddress(5)));
}

class PresetReadValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The output count is set before the writes, which address outputs up to index 2.
        preset.setNOutputs(3);
        preset.writeValue(outputAddress(1).child(Gain), -3.0);
        preset.writeValue(outputAddress(2).child(Gain), 2.5);
        // Only output 0 is changed to position 0; the other two keep their default, which the
        // tests expect to read as 3.
        preset.writeValue(outputAddress(0).child(LimiterType), 0);
        preset.writeValue(outputAddress(2).child(Mute), true);
        preset.writeValue(outputAddress(1).child(Delay), 2);
    }

    DevicePreset preset {&amplifier()};
};

TEST_F(PresetReadValues, ReadValuesFollowsTheBatchAddressesOrder)
{
    // Output 0 contributes 0.0, since SetUp() writes no gain there.
    EXPECT_EQ(readValues(&preset, {Device, Output, Wildcard(), Gain}), (QVariantList {0.0, -3.0, 2.5}));
    // Enumerated items read as their position; patterns add up in their order.
    EXPECT_EQ(
        readValues(&preset,
                   TreeItemBatchAddress {Device, Output, Wildcard(), LimiterType} << TreeItemAddress {Device, Name}),
        (QVariantList {0, 3, 3, QStringLiteral("NoName")}));
    // With three outputs, index 7 matches nothing, and the result is an empty list rather than a
    // placeholder value.
    EXPECT_TRUE(readValues(&preset, {Device, Output, 7, Gain}).isEmpty());
    EXPECT_TRUE(readValues(&preset, {}).isEmpty());
}

TEST_F(PresetReadValues, ReadBoolValuesConvertsWhatItCan)
{
    // A matched value that cannot convert still yields an entry, false, whereas an address without
    // a match yields none. The limiter positions 0, 3, 3 therefore become false, true, true, and
    // the gain of -3.0 counts as true like any other nonzero number.
    const struct
    {
        const char *what;
        TreeItemBatchAddress batch;
        QVector<bool> expected;
    } cases[] = {
        {"booleans as they are", {Device, Output, Wildcard(), Mute}, {false, false, true}},
        {"integers: any but 0 is true", {Device, Output, Wildcard(), Delay}, {false, true, false}},
        {"doubles", {Device, Output, Wildcard(), Gain}, {false, true, true}},
        {"enumerated items by position", {Device, Output, Wildcard(), LimiterType}, {false, true, true}},
        {"a vector does not convert", {Device, Output, 0, Fir}, {false}},
        {"nothing matches", {Device, Input, 4, Mute}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readBoolValues(&preset, c.batch), c.expected);
    }
}

} // namespace

} // namespace test_presetaddresses
