/*
 * Checks the conversion between the maximum voltage stored for an output and its converter level
 * in dBu, and the total gain worked out from that level. The conversion needs the amplifier
 * characteristic, which the preset reaches through the project's context, so the tests select a
 * device and set the context before they read or write levels. Depending on the device, the stored
 * voltage includes a correction factor. Presets that store no voltage take their level from the
 * characteristic instead.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "preset/qelexception.h"
#include "preset/treeitemdescription.h"
#include "presetlogic/zubpresethelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace test_zubdaclevels {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;

// The fixture is created anew for each test, so a selected device does not carry over. The project
// is a member and therefore outlives the presets that the tests hold as local variables with a
// pointer to its context.
class ZubDacLevels : public testing::Test
{
protected:
    // An amplifier preset of two outputs in a project of the device type.
    std::unique_ptr<DevicePreset> presetFor(int deviceType)
    {
        project.selectDevice(deviceType);
        std::unique_ptr<DevicePreset> preset = ZubTestPresets::withLayout("rr");
        preset->setContext(&project.context);
        return preset;
    }

    // Puts the voltage straight into the item, past the rules, so that tests can also store values
    // such as 0 or -1.
    static void setMaxV(DevicePreset *preset, double volts)
    {
        preset->itemForAddress(outputAddress(0).child(Maxv))->setDataFromVariant(volts);
    }

    static double maxV(const DevicePreset *preset)
    {
        return preset->readValue(outputAddress(0).child(Maxv)).toDouble();
    }

    ZubTestProject project;
};

TEST_F(ZubDacLevels, ReadTheLevelOfTheStoredVoltageWithoutCorrection)
{
    // The DOLK device type's presets are not corrected.
    const auto preset = presetFor(64);
    // Makes sure the factor is 1, since the exact levels below hold only without a correction.
    ASSERT_DOUBLE_EQ(project.characteristic.maxVCorrection(), 1.0);
    // The level is 20 * log10(volts / 0.7746): 0.7746 V gives 0 dBu, and ten times that voltage
    // gives 20 dBu.
    setMaxV(preset.get(), 0.7746);
    EXPECT_NEAR(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 0.0, 1e-12);
    setMaxV(preset.get(), 7.746);
    EXPECT_NEAR(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 20.0, 1e-12);
    Zub::writeDacOut(preset.get(), outputAddress(0), 0.0);
    EXPECT_NEAR(maxV(preset.get()), 0.7746, 1e-12);
}

TEST_F(ZubDacLevels, CorrectTheVoltageOfAmplifierPresets)
{
    const auto preset = presetFor(128);
    Zub::writeDacOut(preset.get(), outputAddress(0), 0.0);
    // With a correction, 0 dBu is stored as about 0.6555 V instead of 0.7746 V, a factor of
    // roughly 0.846. Reading has to undo the same factor, so the level comes back as 0.
    EXPECT_NEAR(maxV(preset.get()), 0.6555, 0.0001);
    EXPECT_NEAR(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 0.0, 1e-12);
    Zub::writeDacOut(preset.get(), outputAddress(0), 10.85);
    EXPECT_NEAR(maxV(preset.get()), project.characteristic.maxV(0), 1e-12);
}

TEST_F(ZubDacLevels, WriteTheVoltageThroughTheRules)
{
    project.selectDevice(64);
    const RecordingZubDescription description;
    DevicePreset preset(&description);
    preset.setContext(&project.context);
    description.clear();
    Zub::writeDacOut(&preset, outputAddress(0), 6.0);
    ASSERT_EQ(description.writes.size(), 1);
    EXPECT_EQ(description.writes.at(0).first, outputAddress(0).child(Maxv));
    // 6 dBu is 10^(6 / 20) * 0.7746, about 1.5455 V. The single recorded write shows that the
    // voltage is stored through the rules and that nothing else is written.
    EXPECT_NEAR(description.writes.at(0).second.toDouble(), std::pow(10.0, 0.3) * 0.7746, 1e-12);
}

TEST_F(ZubDacLevels, TotalGainAddsTheAmplifierAndConverterToTheInputLevel)
{
    // Device type 999 has no entry: no correction and the common input level of 22.88 dBu.
    const auto preset = presetFor(999);
    Zub::writeDacOut(preset.get(), outputAddress(0), 10.0);
    preset->itemForAddress(outputAddress(0).child(Extgain))->setDataFromVariant(26.0);
    // The gain is the external gain less the input level plus the converter level: 26 - 22.88 + 10
    // = 13.12 dB.
    EXPECT_NEAR(Zub::totalGain_dB(preset.get(), outputAddress(0)), 13.12, 1e-9);
}

TEST_F(ZubDacLevels, PresetsWithoutMaxVoltageTakeTheCharacteristicsLevel)
{
    project.selectDevice(134);
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    ASSERT_NE(module, nullptr);
    module->setContext(&project.context);
    EXPECT_DOUBLE_EQ(Zub::readDacOut_dBu(module.get(), outputAddress(2)), 18.02);
    const double extgain = module->readValue(outputAddress(2).child(Extgain)).toDouble();
    EXPECT_DOUBLE_EQ(Zub::totalGain_dB(module.get(), outputAddress(2)), extgain - 28.47 + 18.02);
    // There is no voltage item to write to, so writing throws. The level is read again afterwards
    // to show that it still comes from the characteristic.
    EXPECT_THROW(Zub::writeDacOut(module.get(), outputAddress(2), 3.0), ChildNotFoundError);
    EXPECT_DOUBLE_EQ(Zub::readDacOut_dBu(module.get(), outputAddress(2)), 18.02);
}

TEST_F(ZubDacLevels, PositionsAreCountedAmongTheRealOutputs)
{
    project.selectDevice(148);
    const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    module->setContext(&project.context);
    // Without virtual outputs output i is amplifier output i: K7, K8, K1.
    EXPECT_DOUBLE_EQ(Zub::readDacOut_dBu(module.get(), outputAddress(1)), 11.34);
    EXPECT_DOUBLE_EQ(Zub::readDacOut_dBu(module.get(), outputAddress(2)), 10.85);
}

TEST_F(ZubDacLevels, ASilentOutputReadsMinusInfinityNeverNaN)
{
    const auto preset = presetFor(64);
    // The logarithm of 0 is minus infinity, but that of a negative number would be NaN. Voltages
    // of 0 and below therefore share one result, and the total gain must not become NaN either.
    setMaxV(preset.get(), 0.0);
    EXPECT_EQ(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), -std::numeric_limits<double>::infinity());
    setMaxV(preset.get(), -1.0);
    EXPECT_EQ(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(std::isnan(Zub::totalGain_dB(preset.get(), outputAddress(0))));
}

TEST_F(ZubDacLevels, LevelsWithoutFiniteVoltageAreRefused)
{
    const auto preset = presetFor(64);
    // Starts from a known voltage so that the last line can show that a refused level leaves it
    // unchanged. The level 1e6 is finite itself, but 10^50000 overflows a double to infinity.
    setMaxV(preset.get(), 2.0);
    for (double level : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e6})
        EXPECT_THROW(Zub::writeDacOut(preset.get(), outputAddress(0), level), IllegalItemData) << level;
    EXPECT_EQ(maxV(preset.get()), 2.0);
}

// The editor offers levels up to 49 dBu; without correction the top of them lies above the highest voltage a preset
// holds, which is stored instead of a value the preset's checks refuse.
TEST_F(ZubDacLevels, LevelsAboveTheHighestVoltageStoreTheHighestVoltage)
{
    project.selectDevice(64);
    const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource("default-dolk.xml"));
    ASSERT_NE(preset, nullptr);
    preset->setContext(&project.context);
    ASSERT_DOUBLE_EQ(project.characteristic.maxVCorrection(), 1.0);
    // The limit is read from the item's description, so the test follows it if it changes.
    // Uncorrected, 49 dBu would be about 218 V, which is above it; 40 dBu, about 77.5 V, is not
    // and must come back unchanged.
    const double highest = preset->itemDescriptionByTag(Maxv)->max();
    Zub::writeDacOut(preset.get(), outputAddress(0), 49.0);
    EXPECT_DOUBLE_EQ(maxV(preset.get()), highest);
    EXPECT_FALSE(preset->errorReports().contains({PresetErrorReport::IllegalValue, {outputAddress(0).child(Maxv)}}));
    // Below the top the level is stored as it is.
    Zub::writeDacOut(preset.get(), outputAddress(0), 40.0);
    EXPECT_NEAR(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 40.0, 1e-9);
}

TEST_F(ZubDacLevels, NeedTheProjectsCharacteristic)
{
    // This preset gets no context at first, so the characteristic is null and the level functions
    // throw. The voltage is compared around the failed write because the error must come before
    // anything is stored.
    const auto preset = ZubTestPresets::withLayout("r");
    EXPECT_EQ(Zub::amplifierCharacteristicOf(preset.get()), nullptr);
    EXPECT_THROW(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), ConfigurationError);
    EXPECT_THROW(Zub::totalGain_dB(preset.get(), outputAddress(0)), ConfigurationError);
    const double before = maxV(preset.get());
    EXPECT_THROW(Zub::writeDacOut(preset.get(), outputAddress(0), 3.0), ConfigurationError);
    EXPECT_EQ(maxV(preset.get()), before);

    // Setting the context is enough to make the characteristic available, and it is the project's
    // own object, not a copy.
    preset->setContext(&project.context);
    EXPECT_EQ(Zub::amplifierCharacteristicOf(preset.get()), &project.characteristic);
}

} // namespace

} // namespace test_zubdaclevels
