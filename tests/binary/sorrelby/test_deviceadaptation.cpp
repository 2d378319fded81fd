/*
 * Checks how a preset is fitted to a device: feature bits and firmware decide which channels are
 * installed, which hardware numbers channels 8 to 15 get and whether crosspoints stay excluded
 * from delay. The fixture starts with the maximum number of channels. Tests use either single
 * adaptation functions, which change the preset in place, or the preprocessor, which returns a new
 * preset and leaves the given one alone. The preprocessor has to mute before it adapts, since
 * adapting overwrites the installed marks that muting reads. Other tests cover smaller presets and
 * questions about single channels.
 */
#include "binary/sorrelby/deviceadaptation.h"
#include "binary/sorrelby/presetpreprocessor.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/firmwareversionnumber.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "binary/sorrelby/sorrelbytestsupport.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace {

using namespace TuvTags;
using SorrelbyTest::MaxChannels;

// Features as bits of a mask.
DeviceData device(quint32 features, const FirmwareVersionNumber &firmware = {1, 2, 0, 102})
{
    // The default firmware is the lowest version in the firmware cases that keeps delay
    // exclusions, so a test that passes only features does not see them cleared.
    DeviceData data;
    data.data().setFeatures(features);
    data.data().setFirmwareVersion(firmware);
    return data;
}

// Each number is a bit position: {0, 2} gives 1 + 4 = 5, and an empty list gives 0.
constexpr quint32 bits(std::initializer_list<int> features)
{
    quint32 mask = 0;
    for (const int bit : features)
        mask |= 1u << bit;
    return mask;
}

class SorrelbyDeviceAdaptation : public ::testing::Test
{
protected:
    SorrelbyDeviceAdaptation() { SorrelbyTest::setChannels(preset, MaxChannels, MaxChannels); }
    ~SorrelbyDeviceAdaptation() override { TestSupport::drainDeferredDeletes(); }

    TreeItem *channel(const QString &tag, int i) const { return preset.deviceItem()->child(tag, i); }
    bool installed(const QString &tag, int i) const { return channel(tag, i)->getChildData(Installed).toBool(); }
    bool muted(const QString &tag, int i) const { return channel(tag, i)->getChildData(Mute).toBool(); }
    int hardware(const QString &tag, int i) const
    {
        return channel(tag, i)->child(tag == Input ? Hardwareinput : Hardwareoutput, 0)->binaryExportValue();
    }

    DevicePreset preset {&SorrelbyTest::description()};
};

struct FeatureCase
{
    // Becomes part of the test name, so it may hold only letters, digits and underscores and has
    // to be unique in the list.
    const char *name;
    quint32 features;
    // Installed channels among the first 16; the Dante channels from 16 on are covered by the
    // dante flag.
    int inputs;
    bool inputsDigital;
    int outputs;
    bool outputsDigital;
    bool dante;
};

class SorrelbyDeviceAdaptationFeatures : public SorrelbyDeviceAdaptation,
                                         public ::testing::WithParamInterface<FeatureCase>
{
};

TEST_P(SorrelbyDeviceAdaptationFeatures, InstallsTheDevicesChannels)
{
    const FeatureCase &c = GetParam();
    // 31 serves as a marker: channels that still show it afterwards were not renumbered, which is
    // the expectation for 0 to 7 and for 16 and above.
    for (int i = 0; i < MaxChannels; ++i) {
        channel(Input, i)->setChildDataFromVariant(Hardwareinput, 31);
        channel(Output, i)->setChildDataFromVariant(Hardwareoutput, 31);
    }
    Sorrelby::adaptPresetToDevice(&preset, device(c.features));

    struct Side
    {
        QString tag;
        int count;
        bool digital;
    };
    for (const Side &side : {Side {Input, c.inputs, c.inputsDigital}, Side {Output, c.outputs, c.outputsDigital}}) {
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(installed(side.tag, i), i < side.count) << qPrintable(side.tag) << " " << i;
            // Channels 8 to 15 are renumbered whether installed or not: channel 10 gets 18 on a
            // digital side and 10 on an analog one.
            const int expected = i < 8 ? 31 : side.digital ? i + 8 : i;
            EXPECT_EQ(hardware(side.tag, i), expected) << qPrintable(side.tag) << " " << i;
        }
        for (int i = 16; i < MaxChannels; ++i) {
            EXPECT_EQ(installed(side.tag, i), c.dante) << qPrintable(side.tag) << " " << i;
            EXPECT_EQ(hardware(side.tag, i), 31) << qPrintable(side.tag) << " " << i;
        }
        EXPECT_EQ(Sorrelby::nInstalledNonDanteChannels(&preset, side.tag), side.count);
        EXPECT_EQ(Sorrelby::isDigital9To16(&preset, side.tag), side.digital);
    }
    EXPECT_EQ(Sorrelby::isDanteInstalled(&preset), c.dante);
}

// In these cases bit 0 or bit 1 adds four inputs and both add eight; bit 2 gives 16 digital inputs
// whatever bits 0 and 1 say. Bit 3 adds eight outputs, bit 4 together with it makes them digital,
// and bit 5 installs Dante on both sides.
INSTANTIATE_TEST_SUITE_P(
    , SorrelbyDeviceAdaptationFeatures,
    ::testing::Values(FeatureCase {"None", bits({}), 8, false, 8, false, false},
                      FeatureCase {"FourMoreInputs", bits({0}), 12, false, 8, false, false},
                      FeatureCase {"FourFurtherInputs", bits({1}), 12, false, 8, false, false},
                      FeatureCase {"EightMoreInputs", bits({0, 1}), 16, false, 8, false, false},
                      FeatureCase {"SixteenDigitalInputs", bits({0, 2}), 16, true, 8, false, false},
                      FeatureCase {"SixteenInputsAndDante", bits({2, 5}), 16, true, 8, false, true},
                      FeatureCase {"EightMoreOutputs", bits({3}), 8, false, 16, false, false},
                      FeatureCase {"SixteenDigitalOutputs", bits({3, 4}), 8, false, 16, true, false},
                      FeatureCase {"Everything", bits({0, 1, 2, 3, 4, 5}), 16, true, 16, true, true}),
    [](const ::testing::TestParamInfo<FeatureCase> &info) { return info.param.name; });

struct FirmwareCase
{
    const char *name;
    FirmwareVersionNumber firmware;
    bool cleared;
};

class SorrelbyDeviceAdaptationFirmware : public SorrelbyDeviceAdaptation,
                                         public ::testing::WithParamInterface<FirmwareCase>
{
};

// Older firmware cannot exclude a crosspoint from delay: such crosspoints become plain ones without delay.
TEST_P(SorrelbyDeviceAdaptationFirmware, ClearsExclusionsOnOldFirmware)
{
    RoutingMatrix *matrix = preset.routingMatrix();
    // The arguments are input, output, gain, delay, on state and exclusion. The first two
    // crosspoints are excluded; the third is not and must keep its delay on every firmware.
    matrix->setData(2, 5, -3, 0.2, true, true);
    matrix->setData(23, 23, -4, 0.3, true, true);
    matrix->setData(1, 1, -5, 0.4, true, false);
    Sorrelby::adaptPresetToDevice(&preset, device(0, GetParam().firmware));
    for (const auto &[i, o] : {std::pair {2, 5}, std::pair {23, 23}}) {
        EXPECT_EQ(matrix->excludeFromDelay(i, o), !GetParam().cleared) << i << " " << o;
        EXPECT_EQ(matrix->delay(i, o), GetParam().cleared ? 0.0 : (i == 2 ? 0.2 : 0.3));
        EXPECT_TRUE(matrix->onOffState(i, o));
    }
    EXPECT_EQ(matrix->delay(1, 1), 0.4);
}

INSTANTIATE_TEST_SUITE_P(, SorrelbyDeviceAdaptationFirmware,
                         ::testing::Values(FirmwareCase {"Build101", {1, 2, 0, 101}, true},
                                           FirmwareCase {"Build102", {1, 2, 0, 102}, false},
                                           FirmwareCase {"OlderMinor", {1, 1, 9, 200}, true},
                                           FirmwareCase {"NewerMinor", {1, 3, 0, 0}, false},
                                           FirmwareCase {"Zero", {0, 0, 0, 0}, true}),
                         [](const ::testing::TestParamInfo<FirmwareCase> &info) { return info.param.name; });

TEST_F(SorrelbyDeviceAdaptation, PreprocessorMutesWhatThePresetLeftOutBeforeAdapting)
{
    channel(Input, 3)->setChildDataFromVariant(Installed, false);
    const auto before = SorrelbyTest::snapshot(preset);
    const Sorrelby::PresetPreprocessor preprocessor;

    // Input 3 gets installed by this device, so muting has to happen first; after adapting,
    // nothing would show that the preset had left it out.
    QList<DevicePreset *> sixteen = preprocessor.process(&preset, device(bits({2})));
    ASSERT_EQ(sixteen.size(), 1);
    // The caller owns the returned preset, and as it has no parent, no parent object deletes it a
    // second time.
    std::unique_ptr<DevicePreset> adapted(sixteen.first());
    EXPECT_EQ(adapted->parent(), nullptr);
    const TreeItem *input3 = adapted->inputItem(3);
    EXPECT_TRUE(input3->getChildData(Installed).toBool());
    EXPECT_TRUE(input3->getChildData(Mute).toBool()) << "the preset had left it out";

    std::unique_ptr<DevicePreset> twelve(preprocessor.process(&preset, device(bits({0}))).first());
    const TreeItem *input14 = twelve->inputItem(14);
    EXPECT_FALSE(input14->getChildData(Installed).toBool());
    EXPECT_FALSE(input14->getChildData(Mute).toBool()) << "the device lacks it, the preset did not leave it out";

    // Every output ends with a hardware number; the preset given stays as it was.
    for (int o = 0; o < MaxChannels; ++o) {
        // Outputs 16 and above skip eight numbers, so 16 becomes 24 and 23 becomes 31.
        const int expected = o < 16 ? o : o + 8;
        EXPECT_EQ(twelve->outputItem(o)->child(Hardwareoutput, 0)->binaryExportValue(), expected) << o;
    }
    EXPECT_EQ(SorrelbyTest::snapshot(preset), before);
}

TEST_F(SorrelbyDeviceAdaptation, MutesChannelsNotInstalled)
{
    channel(Input, 2)->setChildDataFromVariant(Installed, false);
    channel(Output, 20)->setChildDataFromVariant(Installed, false);
    Sorrelby::muteNotInstalledChannels(&preset);
    for (const QString &tag : {QString(Input), QString(Output)}) {
        for (int i = 0; i < MaxChannels; ++i) {
            const bool left = (tag == Input && i == 2) || (tag == Output && i == 20);
            EXPECT_EQ(muted(tag, i), left) << qPrintable(tag) << " " << i;
        }
    }
}

TEST_F(SorrelbyDeviceAdaptation, SupplementsMissingHardwareOutputsOnly)
{
    for (int o = 0; o < MaxChannels; ++o)
        channel(Output, o)->setChildDataFromVariant(Hardwareoutput, 9);
    // An invalid variant stands for a missing number: output 3 is filled with 3 and output 17 with
    // 17 + 8 = 25, while the 9s stay.
    channel(Output, 3)->child(Hardwareoutput, 0)->setDataInternal(QVariant());
    channel(Output, 17)->child(Hardwareoutput, 0)->setDataInternal(QVariant());
    LogCapture log;
    Sorrelby::supplementHardwareOutputs(&preset);
    EXPECT_EQ(hardware(Output, 3), 3);
    EXPECT_EQ(hardware(Output, 17), 25);
    EXPECT_EQ(hardware(Output, 5), 9);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Supplementing hwoutput 17 to NoName")));
    EXPECT_EQ(log.count(QtDebugMsg), 2);
}

TEST_F(SorrelbyDeviceAdaptation, CountsLeadingInstalledChannels)
{
    for (int i = 0; i < MaxChannels; ++i)
        channel(Input, i)->setChildDataFromVariant(Installed, i != 10);
    // Counting stops at the first gap: inputs 11 to 15 are installed but come after input 10, so
    // they do not add to the 10.
    EXPECT_EQ(Sorrelby::nInstalledNonDanteChannels(&preset, Input), 10);
    channel(Input, 10)->setChildDataFromVariant(Installed, true);
    EXPECT_EQ(Sorrelby::nInstalledNonDanteChannels(&preset, Input), 16) << "Dante channels do not count";
    channel(Input, 0)->setChildDataFromVariant(Installed, false);
    EXPECT_EQ(Sorrelby::nInstalledNonDanteChannels(&preset, Input), 0);
}

// A preset with fewer channels than a device: the tools stop at its last channel.
TEST_F(SorrelbyDeviceAdaptation, PresetWithFewChannelsIsAdaptedAsFarAsItGoes)
{
    SorrelbyTest::setChannels(preset, 10, 3);
    TestSupport::drainDeferredDeletes();
    const Sorrelby::PresetPreprocessor preprocessor;
    // Input 9 is the last one and gets 9 + 8 = 17 as a digital channel. Bit 5 asks for Dante
    // channels the preset does not have, which must not throw.
    std::unique_ptr<DevicePreset> adapted(preprocessor.process(&preset, device(bits({0, 2, 5}))).first());
    ASSERT_EQ(adapted->nInputs(), 10);
    ASSERT_EQ(adapted->nOutputs(), 3);
    EXPECT_EQ(adapted->inputItem(9)->child(Hardwareinput, 0)->binaryExportValue(), 17);
    EXPECT_EQ(Sorrelby::nInstalledNonDanteChannels(adapted.get(), Input), 10);
    EXPECT_EQ(Sorrelby::nInstalledNonDanteChannels(adapted.get(), Output), 3);

    // These two calls work on the preset itself, not the adapted copy. The second has no channel
    // from 16 on to change and must return without an exception.
    Sorrelby::trimNonDanteChannels(&preset, Output, 2, true);
    EXPECT_FALSE(installed(Output, 2));
    Sorrelby::setDanteInstalled(&preset, true);

    // The questions about channels 12 and 16 have no answer here.
    EXPECT_THROW(Sorrelby::isDanteInstalled(&preset), ChildNotFoundError);
    EXPECT_THROW(Sorrelby::isDigital9To16(&preset, Input), ChildNotFoundError);
}

TEST_F(SorrelbyDeviceAdaptation, AnalogChannelsByHardwareNumber)
{
    channel(Input, 0)->setChildDataFromVariant(Hardwareinput, 15);
    channel(Input, 1)->setChildDataFromVariant(Hardwareinput, 16);
    channel(Output, 0)->setChildDataFromVariant(Hardwareoutput, 3);
    channel(Output, 1)->setChildDataFromVariant(Hardwareoutput, 24);
    struct Case
    {
        const TreeItem *item;
        bool input;
        bool output;
    };
    // The limit for inputs lies between hardware numbers 15 and 16. Only the channel item itself
    // qualifies: the device and the channel's own hardware number child give false for both
    // questions.
    const Case cases[] = {
        {channel(Input, 0), true, false},    {channel(Input, 1), false, false},
        {channel(Output, 0), false, true},   {channel(Output, 1), false, false},
        {preset.deviceItem(), false, false}, {channel(Input, 0)->child(Hardwareinput, 0), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sorrelby::isAnalogInput(c.item), c.input) << qPrintable(preset.addressForItem(c.item).toString());
        EXPECT_EQ(Sorrelby::isAnalogOutput(c.item), c.output) << qPrintable(preset.addressForItem(c.item).toString());
    }
}

} // namespace
