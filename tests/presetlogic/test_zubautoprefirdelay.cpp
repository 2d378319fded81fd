#include "zubtestproject.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace test_zubautoprefirdelay {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

TreeItemAddress fir(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag};
}

TreeItemAddress outputValue(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, tag};
}

struct PreFirCase
{
    const char *name;
    double targetDelay;
    int taps;
    int sampleRate;
    int measurementId;
    bool equalize;
    bool active;
    int algorithmId;
    int preFirDelay;
};

class ZubAutoPreFirDelay : public testing::TestWithParam<PreFirCase>
{
};

// One output, automatic pre-FIR delay on, a project whose measurement 3 has a delay of 12 ms; the microphone
// distance is the description's default of 4 m. Before the update the pre-FIR delay is 50 samples.
TEST_P(ZubAutoPreFirDelay, FollowsTheTargetDelayLessHalfTheFirAndTheMeasurement)
{
    const PreFirCase c = GetParam();
    ZubTestProject project;
    project.measurements.insert(3, {12.0, 0.0});
    const auto preset = empty(6500);
    preset->setContext(&project.context);
    ASSERT_DOUBLE_EQ(preset->readValue(TreeItemAddress {Device, MeasurementMicDistance}).toDouble(), 4.0);

    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    setDirect(preset.get(), TreeItemAddress {Device, Samplerate}, c.sampleRate);
    setDirect(preset.get(), fir(0, Active), c.active);
    setDirect(preset.get(), fir(0, AlgorithmId), c.algorithmId);
    setDirect(preset.get(), fir(0, Taps), c.taps);
    setDirect(preset.get(), fir(0, EqualizeMeasurement), c.equalize);
    setDirect(preset.get(), outputValue(0, MeasurementId), c.measurementId);
    setDirect(preset.get(), outputValue(0, PreFirDelay), 50);
    setDirect(preset.get(), outputValue(0, PostFirDelay), 20);

    // Any write of a target delay updates every output.
    preset->writeValue(fir(0, TargetDelay), c.targetDelay);
    EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), c.preFirDelay);
    // The output delay follows a pre-FIR delay that was written.
    const int delay = c.preFirDelay == 50 ? 0 : c.preFirDelay + 20;
    EXPECT_EQ(preset->readValue(outputValue(0, Delay)).toInt(), delay);
}

INSTANTIATE_TEST_SUITE_P(ZubAutoPreFirDelay, ZubAutoPreFirDelay,
                         testing::Values(PreFirCase {"plain", 10.0, 512, 48000, 0, false, true, 0, 224},
                                         PreFirCase {"negative", 5.0, 512, 48000, 0, false, true, 0, 0},
                                         // Counted at 48 kHz whatever the sample rate.
                                         PreFirCase {"faster", 10.0, 512, 96000, 0, false, true, 0, 352},
                                         PreFirCase {"measured", 10.0, 512, 48000, 3, true, true, 0, 207},
                                         PreFirCase {"notEqualised", 10.0, 512, 48000, 3, false, true, 0, 224},
                                         PreFirCase {"builtFir", 10.0, 512, 48000, 3, true, true, 2, 207},
                                         // A measurement the project does not have adds nothing.
                                         PreFirCase {"unknownMeasurement", 10.0, 512, 48000, 9, true, true, 0, 224},
                                         PreFirCase {"inactive", 10.0, 512, 48000, 0, false, false, 0, 50},
                                         PreFirCase {"algorithm1", 10.0, 512, 48000, 0, false, true, 1, 50},
                                         PreFirCase {"algorithm3", 10.0, 512, 48000, 0, false, true, 3, 50}),
                         [](const testing::TestParamInfo<PreFirCase> &info) { return std::string(info.param.name); });

// The measurement's own delay counts only while it is equalised: switching that alone must move the pre-FIR delay,
// or the FIR is designed around a delay meant for the other setting and its peak is pushed towards an end of its taps.
TEST(ZubAutoPreFirDelayEqualize, FollowsTheEqualizeSwitchOfTheWrittenOutput)
{
    const struct
    {
        bool equalize;
        int preFirDelay;
    } cases[] = {{true, 207}, {false, 224}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.equalize ? "switched on" : "switched off");
        ZubTestProject project;
        project.measurements.insert(3, {12.0, 0.0});
        const auto preset = empty(6500);
        preset->setContext(&project.context);
        preset->setNOutputs(2);
        setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
        for (int k = 0; k < 2; ++k) {
            setDirect(preset.get(), fir(k, Active), true);
            setDirect(preset.get(), fir(k, TargetDelay), 10.0);
            setDirect(preset.get(), fir(k, EqualizeMeasurement), !c.equalize);
            setDirect(preset.get(), outputValue(k, MeasurementId), 3);
            setDirect(preset.get(), outputValue(k, PreFirDelay), 50);
        }

        EXPECT_TRUE(preset->writeValue(fir(0, EqualizeMeasurement), c.equalize));
        EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), c.preFirDelay);
        EXPECT_EQ(preset->readValue(outputValue(1, PreFirDelay)).toInt(), 50);
    }
}

struct LongDelayCase
{
    const char *name;
    int postFirDelay;
    // Whether the post-FIR delay is written after the target delay, through the rules.
    bool postFirWrittenLast;
    int preFirDelay;
};

class ZubAutoPreFirDelayRange : public testing::TestWithParam<LongDelayCase>
{
};

// A target delay of 1000 ms less half of 512 taps is 47744 samples; the output's delay, pre-FIR and post-FIR delay
// together, holds no more than 65534.
TEST_P(ZubAutoPreFirDelayRange, StopsWhereTheOutputsDelayEnds)
{
    const LongDelayCase c = GetParam();
    const auto preset = empty(6500);
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    setDirect(preset.get(), fir(0, Active), true);
    if (!c.postFirWrittenLast)
        preset->writeValue(outputValue(0, PostFirDelay), c.postFirDelay);
    preset->writeValue(fir(0, TargetDelay), 1000.0);
    if (c.postFirWrittenLast)
        preset->writeValue(outputValue(0, PostFirDelay), c.postFirDelay);

    EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), c.preFirDelay);
    EXPECT_EQ(preset->readValue(outputValue(0, Delay)).toInt(), c.preFirDelay + c.postFirDelay);
    EXPECT_EQ(ZubTestPresets::describeReports(preset->errorReports())
                  .filter(QRegularExpression(QStringLiteral("^[01] .*/output\\[0\\]/(delay|pre-fir-delay)"))),
              QStringList());
}

INSTANTIATE_TEST_SUITE_P(ZubAutoPreFirDelay, ZubAutoPreFirDelayRange,
                         testing::Values(LongDelayCase {"roomLeft", 10000, false, 47744},
                                         LongDelayCase {"postFirFirst", 20000, false, 45534},
                                         LongDelayCase {"postFirLast", 20000, true, 45534},
                                         LongDelayCase {"postFirFull", 65534, true, 0}),
                         [](const testing::TestParamInfo<LongDelayCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ZubAutoPreFirDelayNoContext, AMeasuredOutputWithoutContextCountsNoMeasurement)
{
    const auto preset = empty(6500);
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    setDirect(preset.get(), fir(0, Active), true);
    setDirect(preset.get(), fir(0, EqualizeMeasurement), true);
    setDirect(preset.get(), outputValue(0, MeasurementId), 3);
    preset->writeValue(fir(0, TargetDelay), 10.0);
    EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), 224);
}

TEST(ZubAutoPreFirDelayNoContext, NothingIsComputedWhileTheAutomaticDelayIsOff)
{
    const auto preset = empty(6500);
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, false);
    setDirect(preset.get(), fir(0, Active), true);
    setDirect(preset.get(), outputValue(0, PreFirDelay), 50);
    preset->writeValue(fir(0, TargetDelay), 10.0);
    EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), 50);
    // Switching it on computes at once.
    preset->writeValue(TreeItemAddress {Device, AutoPreDelay}, true);
    EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), 224);
}

} // namespace

} // namespace test_zubautoprefirdelay
