/*
 * Checks the names the Zub functions give to the outputs and inputs of a preset. An output's name
 * follows from the layout, that is from its index and the numbers of real and virtual outputs,
 * while an input's name follows from its input type. The tests compare the long and short forms,
 * the list of all names with the single lookups, and the answers for channels the preset does not
 * have.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "presetlogic/zubpresethelper.h"

#include <gtest/gtest.h>

namespace test_zubchannelnames {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;

TEST(ZubChannelNames, NameOutputsByTheirPlaceInTheLayout)
{
    const auto preset = ZubTestPresets::withLayout("vvrrv");
    // Virtual outputs below the real ones are numbered downwards, so number 1 is next to the first
    // real output: index 0 of "vvrrv" is LF 2 and index 1 is LF 1. Real outputs start at 1 after
    // them, which makes index 2 "Out 1".
    const struct
    {
        const char *name;
        const char *shortName;
    } expected[] = {{"Virtual LF 2", "Virt LF 2"},
                    {"Virtual LF 1", "Virt LF 1"},
                    {"Out 1", "1"},
                    {"Out 2", "2"},
                    {"Virtual HF 1", "Virt HF 1"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Zub::nameForOutput(preset.get(), i), QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(Zub::shortNameForOutput(preset.get(), i), QString::fromLatin1(expected[i].shortName)) << i;
    }
}

TEST(ZubChannelNames, NumberSeveralVirtualOutputsAboveUpwards)
{
    // Above the real outputs the numbers rise with the index, so number 1 is again the one nearest
    // to the real outputs.
    const auto preset = ZubTestPresets::withLayout("rvvv");
    EXPECT_EQ(Zub::nameForOutput(preset.get(), 1), QStringLiteral("Virtual HF 1"));
    EXPECT_EQ(Zub::nameForOutput(preset.get(), 3), QStringLiteral("Virtual HF 3"));
    EXPECT_EQ(Zub::shortNameForOutput(preset.get(), 3), QStringLiteral("Virt HF 3"));
}

TEST(ZubChannelNames, NameAllOutputsAtOnceAsOneByOne)
{
    // The numbers come from the counts, not from the neighbours. "vrvrv" has 1 virtual output
    // below and 2 real ones: index 2 gives 2 - 1 - 2 + 1 = 0, hence "Virtual HF 0", and index 3 is
    // real and gives 3 - 1 + 1 = 3, hence "Out 3".
    const struct
    {
        const char *layout;
        QStringList names;
    } cases[] = {
        {"", {}},
        {"rr", {"Out 1", "Out 2"}},
        {"vv", {"Virtual LF 2", "Virtual LF 1"}},
        {"vvrrv", {"Virtual LF 2", "Virtual LF 1", "Out 1", "Out 2", "Virtual HF 1"}},
        {"rvvv", {"Out 1", "Virtual HF 1", "Virtual HF 2", "Virtual HF 3"}},
        // A virtual output among the real ones is numbered past all real ones, and the real ones after it by
        // their index.
        {"vrvrv", {"Virtual LF 1", "Out 1", "Virtual HF 0", "Out 3", "Virtual HF 2"}},
        {"rvr", {"Out 1", "Virtual HF 0", "Out 3"}},
    };
    for (const auto &c : cases) {
        const auto preset = ZubTestPresets::withLayout(c.layout);
        const QStringList names = Zub::namesForOutputs(preset.get());
        EXPECT_EQ(names, c.names) << c.layout;
        // The list and the single lookup must agree for these irregular layouts too. The empty
        // layout has to give an empty list, and the loop is then skipped.
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(names.at(i), Zub::nameForOutput(preset.get(), i)) << c.layout << " " << i;
    }
}

TEST(ZubChannelNames, DspModuleOutputsAreAllNumbered)
{
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    ASSERT_NE(module, nullptr);
    // These outputs carry no virtual flag and therefore count as real, so the number is simply the
    // index plus 1.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Zub::nameForOutput(module.get(), i), QStringLiteral("Out %1").arg(i + 1));
        EXPECT_EQ(Zub::shortNameForOutput(module.get(), i), QString::number(i + 1));
    }
    EXPECT_EQ(Zub::namesForOutputs(module.get()), QStringList({"Out 1", "Out 2", "Out 3", "Out 4"}));
    // Its inputs have no input type, and so no name.
    EXPECT_TRUE(Zub::nameForInput(module.get(), 0).isEmpty());
}

TEST(ZubChannelNames, OutputsThePresetLacksHaveNoName)
{
    const auto preset = ZubTestPresets::withLayout("rr");
    EXPECT_TRUE(Zub::nameForOutput(preset.get(), 2).isEmpty());
    EXPECT_TRUE(Zub::nameForOutput(preset.get(), -1).isEmpty());
    EXPECT_EQ(Zub::shortNameForOutput(preset.get(), -1), QStringLiteral("-?-"));
    EXPECT_EQ(Zub::shortNameForOutput(preset.get(), 2), QStringLiteral("???"));
}

TEST(ZubChannelNames, NameInputsByTheirInputType)
{
    const auto preset = ZubTestPresets::empty(6500);
    preset->setNChildren(deviceAddress(), Input, 2);
    preset->inputItem(0)->child(Inputtype, 0)->setDataFromBinaryImported(Zub::UltimoSum12);
    preset->inputItem(1)->child(Inputtype, 0)->setDataFromBinaryImported(Zub::Off);
    EXPECT_EQ(Zub::nameForInput(preset.get(), 0), QStringLiteral("Dante 1+2"));
    EXPECT_EQ(Zub::nameForInput(preset.get(), 1), QStringLiteral("Off"));
    // Only inputs 0 and 1 exist, so index 2 gives an empty name, as a missing output does.
    EXPECT_TRUE(Zub::nameForInput(preset.get(), 2).isEmpty());
}

TEST(ZubChannelNames, NameTheChannelAnAddressEndsIn)
{
    const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource("default-dolk.xml"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(Zub::nameForChannel(preset.get(), TreeItemAddress {Device, Input, 1}), QStringLiteral("Analog 2"));
    EXPECT_EQ(Zub::nameForChannel(preset.get(), outputAddress(1)), QStringLiteral("Out 2"));
    // Below a channel the last level decides.
    EXPECT_EQ(Zub::nameForChannel(preset.get(), TreeItemAddress {Device, Input, 0, Eq, 1}), QStringLiteral("Out 2"));
}

} // namespace

} // namespace test_zubchannelnames
