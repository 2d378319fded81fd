/*
 * Checks the delay windows a preset recommends and what follows from them. The tests write values
 * directly into a preset, read the ranges back through recommendedRange and compare them with
 * figures worked out from FIR taps, delays at 48 samples per millisecond and the measurement's
 * arrival time. Many start from one fixture with two equalised outputs and alter just what they
 * are about. Others look at the consequences: soft violations, the addresses a change affects and
 * the signals that announce them.
 */
#include "zubtestproject.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace test_zubrecommendedranges {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::addressTexts;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

using Range = QPair<double, double>;
constexpr double Open = std::numeric_limits<double>::max();

TreeItemAddress fir(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag};
}

TreeItemAddress outputValue(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, tag};
}

// Two outputs whose crossover FIRs (512 taps) equalise measurement 3 of the project, measured with a delay of 12 ms at
// the microphone distance of 4 m; automatic pre-FIR delays off.
struct MeasuredOutputs
{
    MeasuredOutputs()
    {
        project.measurements.insert(3, {12.0, 0.0});
        // The 512 taps and the 4 m microphone distance are not written here, so the expected
        // figures rest on the values empty(6500) delivers.
        preset = empty(6500);
        preset->setNOutputs(2);
        // Gives the preset access to the project's measurements; with a null context the lower end
        // of the window falls to 0.
        preset->setContext(&project.context);
        setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, false);
        // All three values are needed for an output to have a window: clearing just one of them
        // brings back the hard range of 0 to 1000 ms.
        for (int k = 0; k < 2; ++k) {
            setDirect(preset.get(), fir(k, Active), true);
            setDirect(preset.get(), fir(k, EqualizeMeasurement), true);
            setDirect(preset.get(), outputValue(k, MeasurementId), 3);
        }
    }

    Range targetDelayRange(int output) const { return preset->recommendedRange(fir(output, TargetDelay)); }

    // Declared before the preset, and so destroyed after it, because the preset is given a pointer
    // to this project's context.
    ZubTestProject project;
    std::unique_ptr<DevicePreset> preset;
};

// 12 ms less 4 m of sound.
const double measuredLow = 12.0 - 4.0 / 343.57 * 1000.0;

TEST(ZubRecommendedRanges, AnOutputWithoutEqualisedMeasurementHasTheHardRange)
{
    // Writing 0 takes away one condition at a time: the measurement id, the equalisation or the
    // FIR itself. A fresh fixture for each case keeps the other two in place.
    const auto cases = {outputValue(0, MeasurementId), fir(0, EqualizeMeasurement), fir(0, Active)};
    for (const TreeItemAddress &off : cases) {
        MeasuredOutputs outputs;
        setDirect(outputs.preset.get(), off, 0);
        EXPECT_EQ(outputs.targetDelayRange(0), Range(0.0, 1000.0)) << off.toString().toStdString();
        const ZubPresetDescription &description
            = static_cast<const ZubPresetDescription &>(*outputs.preset->presetDescription());
        EXPECT_EQ(description.recommendedLatencyRange(outputs.preset.get(), 0), Range(0.0, Open));
    }
}

TEST(ZubRecommendedRanges, ThePreFirDelayShiftsTheWindowWithoutAutomaticPreFirDelay)
{
    MeasuredOutputs outputs;
    // 96 samples are 2 ms at 48 per millisecond, so both ends move by 2 ms: from about 0.36 to
    // 2.36 and from 10.67 to 12.67.
    setDirect(outputs.preset.get(), outputValue(0, PreFirDelay), 96);
    setDirect(outputs.preset.get(), outputValue(0, Delay), 96);
    const Range range = outputs.targetDelayRange(0);
    EXPECT_NEAR(range.first, measuredLow + 2.0, 1e-9);
    EXPECT_NEAR(range.second, (512.0 + 96.0) / 48.0, 1e-9);
    // The sample rate does not enter.
    setDirect(outputs.preset.get(), TreeItemAddress {Device, Samplerate}, 96000);
    EXPECT_EQ(outputs.targetDelayRange(0), range);
}

// The FIR's peak lies at the target less the pre-FIR delay and the measurement's own delay: the delay after the FIR
// moves the output's sound, not the peak, so the window must not move with it.
TEST(ZubRecommendedRanges, ThePostFirDelayDoesNotMoveTheWindowWithoutAutomaticPreFirDelay)
{
    MeasuredOutputs outputs;
    setDirect(outputs.preset.get(), outputValue(0, PreFirDelay), 96);
    setDirect(outputs.preset.get(), outputValue(0, PostFirDelay), 480);
    setDirect(outputs.preset.get(), outputValue(0, Delay), 576);
    const Range range = outputs.targetDelayRange(0);
    EXPECT_NEAR(range.first, measuredLow + 2.0, 1e-9);
    EXPECT_NEAR(range.second, (512.0 + 96.0) / 48.0, 1e-9);
}

TEST(ZubRecommendedRanges, AutomaticPreFirDelaysReachTheLongestDelay)
{
    MeasuredOutputs outputs;
    // Overrides the fixture's setting. The window now covers any pre-FIR delay that could be
    // chosen, so the 96 samples of Delay show in neither end.
    setDirect(outputs.preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    setDirect(outputs.preset.get(), outputValue(0, Delay), 96);
    const ZubPresetDescription &description
        = static_cast<const ZubPresetDescription &>(*outputs.preset->presetDescription());
    const Range latency = description.recommendedLatencyRange(outputs.preset.get(), 0);
    EXPECT_NEAR(latency.first, measuredLow, 1e-9);
    // With the longest delay of 65534 samples, (512 + 65534) / 48 is about 1376 ms, more than the
    // 1000 ms a target delay may have.
    EXPECT_NEAR(latency.second, (512.0 + 65534.0) / 48.0, 1e-9);
    // Above the hard maximum, which stays the limit.
    EXPECT_NEAR(outputs.targetDelayRange(0).second, 1000.0, 1e-9);
}

// The pre-FIR delay gets only what the post-FIR delay leaves of the output's delay, so the target's window ends there.
TEST(ZubRecommendedRanges, AutomaticPreFirDelaysStopWhereThePostFirDelayLeavesOff)
{
    MeasuredOutputs outputs;
    setDirect(outputs.preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    setDirect(outputs.preset.get(), outputValue(0, PostFirDelay), 20000);
    // 65534 - 20000 leaves 45534 samples for the pre-FIR delay, and (512 + 45534) / 48 is about
    // 959 ms, below the hard maximum. Output 1 is given no post-FIR delay, so its window is still
    // cut at 1000 ms.
    EXPECT_NEAR(outputs.targetDelayRange(0).second, (512.0 + 45534.0) / 48.0, 1e-9);
    EXPECT_NEAR(outputs.targetDelayRange(1).second, 1000.0, 1e-9);
}

TEST(ZubRecommendedRanges, TheMicrophoneDistanceCountsOnlyWithAKnownMeasurement)
{
    MeasuredOutputs outputs;
    // Sound takes 10 ms for 3.4357 m at 343.57 m/s, which leaves 2 ms of the measured 12.
    setDirect(outputs.preset.get(), TreeItemAddress {Device, MeasurementMicDistance}, 3.4357);
    EXPECT_NEAR(outputs.targetDelayRange(0).first, 2.0, 1e-9);
    setDirect(outputs.preset.get(), outputValue(0, MeasurementId), 7);
    EXPECT_EQ(outputs.targetDelayRange(0).first, 0.0);
    // Output 1 still refers to measurement 3, but without a context the preset cannot look it up.
    outputs.preset->setContext(nullptr);
    EXPECT_EQ(outputs.targetDelayRange(1).first, 0.0);
}

TEST(ZubRecommendedRanges, LockedTargetDelaysShareTheIntersection)
{
    MeasuredOutputs outputs;
    // 960 samples are 20 ms, more than the roughly 10.3 ms width of the fixture's window, so the
    // windows of the two outputs cannot overlap.
    setDirect(outputs.preset.get(), outputValue(1, PreFirDelay), 960);
    setDirect(outputs.preset.get(), outputValue(1, Delay), 960);
    // Output 1 starts 20 ms later; each output alone has its own window.
    EXPECT_NEAR(outputs.targetDelayRange(0).first, measuredLow, 1e-9);
    EXPECT_NEAR(outputs.targetDelayRange(0).second, 512.0 / 48.0, 1e-9);
    EXPECT_NEAR(outputs.targetDelayRange(1).first, measuredLow + 20.0, 1e-9);

    // Locking makes both outputs report the higher lower end and the lower upper end: about 20.36
    // ms from output 1 and 10.67 ms from output 0. The ends are not swapped, so callers must
    // expect first above second.
    setDirect(outputs.preset.get(), TreeItemAddress {Device, DelayLocked}, true);
    for (int k = 0; k < 2; ++k) {
        const Range range = outputs.targetDelayRange(k);
        EXPECT_NEAR(range.first, measuredLow + 20.0, 1e-9);
        EXPECT_NEAR(range.second, 512.0 / 48.0, 1e-9);
        // Windows that do not overlap leave an empty range.
        EXPECT_GT(range.first, range.second);
    }
}

TEST(ZubRecommendedRanges, TheFirDelaysShareOneOutputDelay)
{
    const auto preset = empty(6500);
    // Both delays draw on one budget of 65534 samples: 1000 taken here leave 64534 for the
    // post-FIR delay, and 34 taken there leave 65500 for this one.
    setDirect(preset.get(), outputValue(0, PreFirDelay), 1000);
    EXPECT_EQ(preset->recommendedRange(outputValue(0, PostFirDelay)), Range(0.0, 64534.0));
    setDirect(preset.get(), outputValue(0, PostFirDelay), 34);
    EXPECT_EQ(preset->recommendedRange(outputValue(0, PreFirDelay)), Range(0.0, 65500.0));
    // Other values keep their hard range.
    EXPECT_EQ(preset->recommendedRange(outputValue(0, Delay)), Range(0.0, 65534.0));
}

TEST(ZubRecommendedRanges, ATargetDelayOutsideItsRangeIsASoftViolation)
{
    MeasuredOutputs outputs;
    DevicePreset *preset = outputs.preset.get();
    const Range range = outputs.targetDelayRange(1);
    // Keeps soft range violations only, so reports of other kinds cannot disturb the comparison.
    auto softReports = [preset]() {
        QStringList reports;
        for (const PresetErrorReport &report : preset->errorReports()) {
            if (report.kind == ZubPresetDescription::SoftRangeViolation)
                reports.append(addressTexts(report.addresses));
        }
        return reports;
    };
    setDirect(preset, fir(0, TargetDelay), 5.0);
    for (double value : {range.first + 0.1, range.second - 0.1}) {
        setDirect(preset, fir(1, TargetDelay), value);
        EXPECT_EQ(softReports(), QStringList()) << value;
    }
    // About 0.26 and 10.77 ms: outside the window but within the hard range of 0 to 1000 ms, so it
    // is the soft check that responds.
    for (double value : {range.first - 0.1, range.second + 0.1}) {
        setDirect(preset, fir(1, TargetDelay), value);
        EXPECT_EQ(softReports(), QStringList({"/device[0]/output[1]/crossover-fir[0]/target-delay[0]"})) << value;
    }
}

struct AffectedCase
{
    TreeItemAddress changed;
    // Compared as a list, so the order in which compileAddrs returns the addresses counts too.
    QStringList affected;
};

class ZubAffectedRanges : public testing::TestWithParam<AffectedCase>
{
};

TEST_P(ZubAffectedRanges, NameTheRangesThatDependOnTheValue)
{
    const auto preset = empty(6500);
    preset->setNOutputs(3);
    const TreeItemBatchAddress affected = preset->presetDescription()->affectedRanges(GetParam().changed);
    EXPECT_EQ(addressTexts(preset->compileAddrs(affected)), GetParam().affected);
}

// The three outputs of the preset above.
const QStringList everyTargetDelay {"/device[0]/output[0]/crossover-fir[0]/target-delay[0]",
                                    "/device[0]/output[1]/crossover-fir[0]/target-delay[0]",
                                    "/device[0]/output[2]/crossover-fir[0]/target-delay[0]"};

// A change to one output's FIR or delay names the target delays of all outputs, because locked
// delays share one window. The same tag elsewhere must not count: Active of an EQ and Delay of an
// input affect nothing. PreFirDelay and PostFirDelay also name each other, on their own output.
INSTANTIATE_TEST_SUITE_P(
    ZubRecommendedRanges, ZubAffectedRanges,
    testing::Values(AffectedCase {TreeItemAddress {Device, DelayLocked}, everyTargetDelay},
                    AffectedCase {TreeItemAddress {Device, Samplerate}, everyTargetDelay},
                    AffectedCase {fir(2, Taps), everyTargetDelay}, AffectedCase {fir(1, Active), everyTargetDelay},
                    AffectedCase {TreeItemAddress {Device, Output, 1, Eq, 0, Active}, {}},
                    AffectedCase {outputValue(1, Delay), everyTargetDelay},
                    AffectedCase {TreeItemAddress {Device, Input, 0, Delay}, {}},
                    AffectedCase {outputValue(0, PreFirDelay),
                                  everyTargetDelay + QStringList {"/device[0]/output[0]/post-fir-delay[0]"}},
                    AffectedCase {outputValue(0, PostFirDelay),
                                  QStringList {"/device[0]/output[0]/pre-fir-delay[0]"} + everyTargetDelay},
                    AffectedCase {fir(0, TargetDelay), {}}));

TEST(ZubRecommendedRanges, APresetAnnouncesTheRangesAValueChangeAffects)
{
    const auto preset = empty(6500);
    preset->setNOutputs(2);
    // Attached after the outputs are created, so it records only what the write below sets off.
    QSignalSpy spy(preset.get(), &DevicePreset::recommendedRangeChanged);
    setDirect(preset.get(), TreeItemAddress {Device, MeasurementMicDistance}, 2.0);
    QList<TreeItemAddress> announced;
    for (const QList<QVariant> &signal : qAsConst(spy))
        announced.append(signal.at(0).value<TreeItemAddress>());
    EXPECT_EQ(addressTexts(announced),
              QStringList({"/device[0]/output[0]/crossover-fir[0]/target-delay[0]",
                           "/device[0]/output[1]/crossover-fir[0]/target-delay[0]"}));
}

TEST(ZubRecommendedRanges, LockedTargetDelaysAreRenewedWhenAnyOutputsFirChanges)
{
    MeasuredOutputs outputs;
    DevicePreset *preset = outputs.preset.get();
    setDirect(preset, TreeItemAddress {Device, DelayLocked}, true);
    const Range before = outputs.targetDelayRange(0);
    QSignalSpy spy(preset, &DevicePreset::recommendedRangeChanged);
    // 256 taps end output 1's window at 256 / 48, about 5.33 ms, in place of 10.67.
    setDirect(preset, fir(1, Taps), 256);
    // Output 1's shorter FIR narrows the window that output 0's target delay shares.
    ASSERT_NE(outputs.targetDelayRange(0), before);
    QStringList announced;
    for (const QList<QVariant> &signal : qAsConst(spy))
        announced.append(addressTexts({signal.at(0).value<TreeItemAddress>()}));
    EXPECT_TRUE(announced.contains("/device[0]/output[0]/crossover-fir[0]/target-delay[0]"))
        << announced.join(' ').toStdString();
}

} // namespace

} // namespace test_zubrecommendedranges
