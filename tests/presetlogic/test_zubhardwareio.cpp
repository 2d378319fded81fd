/*
 * Checks which inputs feed which outputs, how a preset's hardware outputs are filled in from the
 * device's characteristic, and the default channel map of the DSP module. For the hardware outputs
 * a test selects a device in a ZubTestProject and attaches the project's context to the preset
 * before calling configureHardwareOutputs(). Without that context the call throws, unless the
 * preset type has no hardware outputs. The presets are empty ones or default files read from the
 * resources.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "preset/qelexception.h"
#include "presetlogic/zubpresethelper.h"

#include <gtest/gtest.h>

namespace test_zubhardwareio {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;

TreeItemAddress inputAt(int i)
{
    return TreeItemAddress {Device, Input, i};
}

// Reads the hardware outputs back in their order, each as the output it carries and its phase
// inversion. A preset with none gives an empty list.
QList<HwOutRoute> hardwareOutputs(const DevicePreset *preset)
{
    QList<HwOutRoute> routes;
    for (const TreeItem *item : preset->itemsForAddress(TreeItemBatchAddress {Device, Hardwareoutput, Wildcard {}}))
        routes.append({item->getChildData(OutputMap).toInt(), item->getChildData(PhaseInversion).toBool()});
    return routes;
}

TEST(ZubHardwareIo, AnInputFeedsTheOutputsOfItsTypeAndItsSum)
{
    const auto preset = ZubTestPresets::empty(6500);
    ZubTestPresets::setOutputInputTypes(preset.get(), {Zub::Analog1, Zub::AnalogSum, Zub::Analog2, Zub::Off});
    // As Analog1, this input feeds output 0 of its own type and output 1, whose sum contains it.
    // Analog2 and Off do not take it.
    preset->inputItem(0)->child(Inputtype, 0)->setDataFromBinaryImported(Zub::Analog1);
    EXPECT_TRUE(Zub::areConnected(preset.get(), inputAt(0), outputAddress(0)));
    EXPECT_TRUE(Zub::areConnected(preset.get(), inputAt(0), outputAddress(1)));
    EXPECT_FALSE(Zub::areConnected(preset.get(), inputAt(0), outputAddress(2)));
    EXPECT_FALSE(Zub::areConnected(preset.get(), inputAt(0), outputAddress(3)));
    // Channels the preset lacks are connected to nothing.
    EXPECT_FALSE(Zub::areConnected(preset.get(), inputAt(1), outputAddress(0)));
    // The preset has outputs 0 to 3, so 4 is one past the end and gives false instead of an error.
    EXPECT_FALSE(Zub::areConnected(preset.get(), inputAt(0), outputAddress(4)));
}

TEST(ZubHardwareIo, WithoutInputTypesEveryInputFeedsEveryOutput)
{
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    ASSERT_NE(module, nullptr);
    // The module has no input types to compare, so existence of both channels is what decides, as
    // the two lines after the loop show.
    for (int o = 0; o < 4; ++o)
        EXPECT_TRUE(Zub::areConnected(module.get(), inputAt(0), outputAddress(o))) << o;
    EXPECT_FALSE(Zub::areConnected(module.get(), inputAt(0), outputAddress(4)));
    EXPECT_FALSE(Zub::areConnected(module.get(), inputAt(1), outputAddress(0)));
}

TEST(ZubHardwareIo, HardwareOutputsFollowTheCharacteristicsRoutingThroughTheRules)
{
    ZubTestProject project;
    project.selectDevice(137, 2);
    // Declared before the preset, which keeps a pointer to it, so that it is destroyed after the
    // preset.
    const RecordingZubDescription description;
    DevicePreset preset(&description);
    preset.setContext(&project.context);
    // Drops what was recorded while the preset was set up, so that the counts below belong to the
    // one call under test.
    description.clear();

    Zub::configureHardwareOutputs(&preset);
    EXPECT_EQ(hardwareOutputs(&preset), project.characteristic.hwOutRouting().toList());
    EXPECT_EQ(hardwareOutputs(&preset).size(), 6);
    // One resize to the final count, not one for each hardware output.
    EXPECT_EQ(description.resizes, (QList<QPair<QString, int>> {{QStringLiteral("hardwareoutput"), 6}}));
    // Six hardware outputs with two values each. The map comes before the inversion, so entries 4
    // and 5 belong to hardware output 2.
    ASSERT_EQ(description.writes.size(), 12);
    EXPECT_EQ(description.writes.at(4).first, (TreeItemAddress {Device, Hardwareoutput, 2, OutputMap}));
    EXPECT_EQ(description.writes.at(5).first, (TreeItemAddress {Device, Hardwareoutput, 2, PhaseInversion}));
    EXPECT_EQ(description.writes.at(5).second, QVariant(true));
}

TEST(ZubHardwareIo, ABridgedConfigurationShrinksTheDefaultPresetsHardwareOutputs)
{
    ZubTestProject project;
    project.selectDevice(152, 3);
    const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource("default-zub-4way.xml"));
    ASSERT_NE(preset, nullptr);
    preset->setContext(&project.context);
    Zub::configureHardwareOutputs(preset.get());
    // Each of the two outputs drives a pair of hardware outputs, the second of the pair with
    // inverted phase.
    EXPECT_EQ(hardwareOutputs(preset.get()), (QList<HwOutRoute> {{0, false}, {0, true}, {1, false}, {1, true}}));
}

TEST(ZubHardwareIo, WithoutFixedRoutingThePresetGetsAllHardwareOutputsKeepingItsOwn)
{
    ZubTestProject project;
    project.selectDevice(154);
    const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource("default-zub-2way.xml"));
    ASSERT_NE(preset, nullptr);
    preset->setContext(&project.context);
    // Differs from the default preset on purpose, to show below that existing hardware outputs are
    // kept.
    preset->itemForAddress(TreeItemAddress {Device, Hardwareoutput, 1, PhaseInversion})->setDataFromVariant(true);

    Zub::configureHardwareOutputs(preset.get());
    const QList<HwOutRoute> routes = hardwareOutputs(preset.get());
    ASSERT_EQ(routes.size(), 6);
    EXPECT_EQ(routes.mid(0, 2), (QList<HwOutRoute> {{0, false}, {1, true}}));
    // The preset grows from two to six hardware outputs; the four new ones have -1, no output, and
    // no inversion.
    EXPECT_EQ(routes.mid(2), QVector<HwOutRoute>(4, HwOutRoute {-1, false}).toList());
}

TEST(ZubHardwareIo, HardwareOutputsNeedTheProjectsCharacteristic)
{
    const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource("default-zub-2way.xml"));
    ASSERT_NE(preset, nullptr);
    EXPECT_THROW(Zub::configureHardwareOutputs(preset.get()), ConfigurationError);
    // The failed call leaves the preset as it was read.
    EXPECT_EQ(hardwareOutputs(preset.get()), (QList<HwOutRoute> {{0, false}, {1, false}}));

    // A preset type without hardware outputs has nothing to configure.
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    EXPECT_NO_THROW(Zub::configureHardwareOutputs(module.get()));
}

TEST(ZubHardwareIo, TheModuleChannelMapPutsTheOutputsOnTheLastChannels)
{
    // The map has four channels, and channel c gets output c - (4 - outputs), or -1 where that is
    // negative. With 3 outputs, channel 0 gets -1 and channel 1 gets output 0.
    const struct
    {
        int outputs;
        QVector<int> map;
    } cases[] = {{4, {0, 1, 2, 3}}, {3, {-1, 0, 1, 2}}, {2, {-1, -1, 0, 1}}, {1, {-1, -1, -1, 0}}};
    for (const auto &c : cases) {
        // A fresh module for each case, so that no map is left over from the one before.
        const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
        ASSERT_NE(module, nullptr);
        module->setNOutputs(c.outputs);
        Zub::generateDefaultVk5ChannelMapping(module.get());
        EXPECT_EQ(readIntValues(module.get(), {Device, OutputMap, Wildcard {}}), c.map) << c.outputs;
    }
    // Amplifier presets have no module channel map.
    const auto amplifier = ZubTestPresets::empty(6500);
    EXPECT_NO_THROW(Zub::generateDefaultVk5ChannelMapping(amplifier.get()));
}

} // namespace

} // namespace test_zubhardwareio
