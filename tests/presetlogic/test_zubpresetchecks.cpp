/*
 * Tests the checks that compare a preset with its crossover type, limiter type, input types and
 * amplifier characteristic. The crossover and limiter suites first bring a preset into a state
 * that passes, then change it through setDirect and compare the check's answer with the expected
 * one. The report suites turn error reports into texts with describeReports and compare whole
 * lists, so the number and order of the reports are part of what is tested. The comparisons with a
 * device mostly start from ConformingPreset, which ties a preset to the context of a test project
 * and fills in matching values before a test disturbs some of them.
 */
#include "zubtestproject.h"

#include "presetlogic/zubpresetchecks.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrepair.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace test_zubpresetchecks {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::addressTexts;
using ZubTestPresets::describeReports;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

// Three outputs with two filters each, adapted to the crossover type through the rules.
std::unique_ptr<DevicePreset> adaptedTo(int xoverType)
{
    // The type is written last, when the outputs and their filters exist, so that the rules have
    // all of them to adapt.
    std::unique_ptr<DevicePreset> preset = empty(6500);
    preset->setNOutputs(3);
    for (int k = 0; k < 3; ++k)
        preset->setNChildren(outputAddress(k), Filter, 2);
    preset->writeValue(TreeItemAddress {Device, XoverType}, xoverType);
    return preset;
}

// One change to a preset that fits the crossover type, and whether it still fits afterwards.
struct XoverCase
{
    const char *name;
    int type;
    // Gets the preset after it has passed the check for the type above, so it holds only the
    // deviation under test.
    std::function<void(DevicePreset *)> change;
    bool consistent;
};

class ZubXoverConsistency : public testing::TestWithParam<XoverCase>
{
};

// Each case proves its starting point before changing it. Without that assertion a case expecting
// false could pass merely because the preset never fitted its type.
TEST_P(ZubXoverConsistency, OutputsMustFitTheCrossoverType)
{
    const XoverCase c = GetParam();
    const auto preset = adaptedTo(c.type);
    ASSERT_TRUE(Zub::checkXoverConsistency(preset.get()));
    c.change(preset.get());
    EXPECT_EQ(Zub::checkXoverConsistency(preset.get()), c.consistent);
}

// These two are shared by the lambdas below, which can use them without a capture because they
// have static storage. The indexes must exist in adaptedTo: output 2 is the last of three, and
// filter 1 is the last of two.
const TreeItemAddress firActive2 {Device, Output, 2, CrossoverFir, Active};
const TreeItemAddress filterActive1 {Device, Output, 1, Filter, 1, Active};

// The cases pin down what each type tolerates. Type 4 takes an active FIR together with an active
// filter, type 3 takes filters but no FIR, and type 0 takes neither. Types 1 and 2 tie the outputs
// to fixed FIR settings and to the device's locks. The case name becomes part of the test name, so
// it must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ZubPresetChecks, ZubXoverConsistency,
    testing::Values(
        XoverCase {"customAnything", 4,
                   [](DevicePreset *p) {
                       // The FIR and the filter are switched on at different outputs, 2 and 1, and
                       // type 4 has to accept both at once.
                       setDirect(p, firActive2, true);
                       setDirect(p, filterActive1, true);
                   },
                   true},
        XoverCase {"iirWithFir", 3, [](DevicePreset *p) { setDirect(p, firActive2, true); }, false},
        XoverCase {"iirWithFilters", 3,
                   [](DevicePreset *p) {
                       // The active filter belongs to output 1 and the configurable flag to output
                       // 0, so type 3 does not require the outputs to be alike here.
                       setDirect(p, filterActive1, true);
                       setDirect(p, TreeItemAddress {Device, Output, 0, IirsConfigurable}, true);
                   },
                   true},
        XoverCase {"offWithFilter", 0, [](DevicePreset *p) { setDirect(p, filterActive1, true); }, false},
        XoverCase {"offWithConfigurableIirs", 0,
                   [](DevicePreset *p) {
                       // No filter is switched on here; the flag alone is enough to break type 0.
                       setDirect(p, TreeItemAddress {Device, Output, 2, IirsConfigurable}, true);
                   },
                   false},
        XoverCase {"offWithFir", 0, [](DevicePreset *p) { setDirect(p, firActive2, true); }, false},
        XoverCase {"firEqualising", 1,
                   [](DevicePreset *p) {
                       // Types 1 and 2 want opposite values of this flag: true breaks type 1 here,
                       // and false breaks type 2 in the next case. One deviating output of the
                       // three is enough.
                       setDirect(p, TreeItemAddress {Device, Output, 1, CrossoverFir, EqualizeMeasurement}, true);
                   },
                   false},
        XoverCase {"firNotEqualising", 2,
                   [](DevicePreset *p) {
                       setDirect(p, TreeItemAddress {Device, Output, 1, CrossoverFir, EqualizeMeasurement}, false);
                   },
                   false},
        XoverCase {"firUnwindowed", 2,
                   [](DevicePreset *p) {
                       // Output 0 is changed here and output 1 in the cases before, so a check
                       // that looked at just one fixed output would fail one of them.
                       setDirect(p, TreeItemAddress {Device, Output, 0, CrossoverFir, IrWindowing}, false);
                   },
                   false},
        XoverCase {"firDelayUnlocked", 1,
                   [](DevicePreset *p) {
                       // The lock belongs to the device and not to an output: the check has to
                       // look beyond the outputs, even while all of them still fit.
                       setDirect(p, TreeItemAddress {Device, DelayLocked}, false);
                   },
                   false},
        XoverCase {"firSplUnlocked", 2,
                   [](DevicePreset *p) {
                       setDirect(p, TreeItemAddress {Device, SplLocked}, false);
                   },
                   false},
        XoverCase {"firWithFilter", 2, [](DevicePreset *p) { setDirect(p, filterActive1, true); }, false},
        // The same equalising outputs fit the type with speaker compensation.
        XoverCase {
            "firTypeChanged", 1,
            [](DevicePreset *p) {
                // The wildcard sets the flag on all three outputs, which type 1 would reject as in
                // firEqualising. The type is then changed as well, this time given by its text
                // instead of a number, and the two changes together fit again.
                p->writeValuesRaw({Device, Output, Wildcard {}, CrossoverFir, EqualizeMeasurement}, true);
                setDirect(p, TreeItemAddress {Device, XoverType}, QStringLiteral("FIR (with Speaker Compensation)"));
            },
            true}),
    [](const testing::TestParamInfo<XoverCase> &info) { return std::string(info.param.name); });

// A type outside the known ones must lead to false and to a critical message that names the value,
// not to silent acceptance. Type 4 serves as the start because it puts few demands on the outputs,
// which leaves the type itself as the cause.
TEST(ZubPresetChecks, AnUnknownCrossoverTypeIsInconsistentAndLogged)
{
    const auto preset = adaptedTo(4);
    LogCapture log;
    // The value is put in at the item itself, as a binary import would do it, instead of through
    // writeValue.
    preset->itemForAddress(TreeItemAddress {Device, XoverType})->setDataFromBinaryImported(7);
    // The expected message is built from the value read back, so the test does not depend on the
    // import keeping 7 unchanged.
    const int stored = preset->readValue(TreeItemAddress {Device, XoverType}).toInt();
    EXPECT_FALSE(Zub::checkXoverConsistency(preset.get()));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unknown xoverType %1").arg(stored)));
}

// One active flag of a band limiter set to a value, and whether the output still fits its limiter
// type afterwards.
struct LimiterCase
{
    const char *name;
    int type;
    // Address text relative to the output, for example band-peaklimiter[1]/active; the test
    // appends it to the address of output 1.
    QString changedActive;
    bool value;
    bool consistent;
};

class ZubLimiterConsistency : public testing::TestWithParam<LimiterCase>
{
};

// The limiter check works on a single output, given by its index. Output 1 of two is used, so a
// check that ignored the index and looked at output 0 would miss the change.
TEST_P(ZubLimiterConsistency, BandLimitersMustFitTheLimiterType)
{
    const LimiterCase c = GetParam();
    const auto preset = empty(6500);
    preset->setNOutputs(2);
    // Written through the preset's rules, which have to bring the band limiters in line with the
    // type; the assertion that follows relies on this.
    preset->writeValue(TreeItemAddress {Device, Output, 1, LimiterType}, c.type);
    ASSERT_TRUE(Zub::checkLimiterConsistency(preset.get(), 1));
    setDirect(preset.get(), outputAddress(1).child(c.changedActive), c.value);
    EXPECT_EQ(Zub::checkLimiterConsistency(preset.get(), 1), c.consistent);
}

// Type 0 needs the first RMS limiter on but its band off, and the second peak limiter off. Type 1
// needs the bands and the second RMS limiter on, so switching either off breaks it. Type 3 rejects
// an active second RMS limiter but ignores the band of a peak limiter, hence offBandOn stays
// consistent. Type 2 accepts the same change that breaks type 0 in simplePeak1.
INSTANTIATE_TEST_SUITE_P(
    ZubPresetChecks, ZubLimiterConsistency,
    testing::Values(LimiterCase {"simplePeak1", 0, QStringLiteral("band-peaklimiter[1]/active"), true, false},
                    LimiterCase {"simpleRms0Band", 0, QStringLiteral("band-rmslimiter/eq/active"), true, false},
                    LimiterCase {"simpleRms0Off", 0, QStringLiteral("band-rmslimiter/active"), false, false},
                    LimiterCase {"twoBandBandOff", 1, QStringLiteral("band-peaklimiter[1]/eq/active"), false, false},
                    LimiterCase {"twoBandRmsOff", 1, QStringLiteral("band-rmslimiter[1]/active"), false, false},
                    LimiterCase {"offRmsOn", 3, QStringLiteral("band-rmslimiter[1]/active"), true, false},
                    LimiterCase {"offBandOn", 3, QStringLiteral("band-peaklimiter/eq/active"), true, true},
                    LimiterCase {"custom", 2, QStringLiteral("band-peaklimiter[1]/active"), true, true}),
    [](const testing::TestParamInfo<LimiterCase> &info) { return std::string(info.param.name); });

// Outputs and inputs with the input types given, set on the tree without rules.
std::unique_ptr<DevicePreset> withTypes(const QList<int> &outputs, const QList<int> &inputs)
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    ZubTestPresets::setOutputInputTypes(preset.get(), outputs);
    // Creates exactly one input per list entry, so that the loop can address input j for entry j.
    preset->setNChildren(deviceAddress(), Input, inputs.size());
    for (int j = 0; j < inputs.size(); ++j)
        preset->inputItem(j)->child(Inputtype, 0)->setDataFromBinaryImported(inputs.at(j));
    return preset;
}

// Input types by position for outputs and inputs, and the reports they must lead to. An empty
// report list means that the inputs are just what the outputs need.
struct InputCase
{
    const char *name;
    QList<int> outputs;
    QList<int> inputs;
    QStringList reports;
};

class ZubInputTypeReports : public testing::TestWithParam<InputCase>
{
};

TEST_P(ZubInputTypeReports, InputsMustBeExactlyWhatTheOutputsNeed)
{
    const InputCase c = GetParam();
    const auto preset = withTypes(c.outputs, c.inputs);
    EXPECT_EQ(describeReports(Zub::inputTypeErrorReports(preset.get())), c.reports);
}

// Two outputs of type 2 need the inputs 0 and 1, as sums shows. In wrongPart input 1 has type 3
// instead: it is reported as not needed, and output 0 is named for the missing type 1. Type 9
// needs 7 and 8, so the second 7 in duplicate is surplus; a repeated input is reported as a whole,
// a wrong one by its type. In allOff no output needs anything, and the reports run from the last
// input to the first.
INSTANTIATE_TEST_SUITE_P(
    ZubPresetChecks, ZubInputTypeReports,
    testing::Values(InputCase {"sums", {2, 2}, {0, 1}, {}},
                    InputCase {"wrongPart",
                               {2, 2},
                               {0, 3},
                               {"1 /device[0]/input[1]/inputtype[0]", "1 /device[0]/output[0]/inputtype[0]"}},
                    InputCase {"duplicate", {9}, {7, 7, 8}, {"1 /device[0]/input[1]"}},
                    InputCase {"offInput", {3}, {3, 16}, {"1 /device[0]/input[1]/inputtype[0]"}},
                    InputCase {"allOff",
                               {16, 16},
                               {4, 3, 4},
                               {"1 /device[0]/input[2]", "1 /device[0]/input[1]/inputtype[0]",
                                "1 /device[0]/input[0]/inputtype[0]"}},
                    // The first output needing the missing input is named.
                    InputCase {"missing", {16, 3, 5}, {3}, {"1 /device[0]/output[2]/inputtype[0]"}}),
    [](const testing::TestParamInfo<InputCase> &info) { return std::string(info.param.name); });

TEST(ZubPresetChecks, OutputsMustPlayInputsTheDeviceOffers)
{
    // Declared before the preset, so that the context still exists when the preset is destroyed.
    ZubTestProject project;
    project.selectDevice(134);
    // The inputs 0 and 3 are exactly what these outputs need, so only the device's offer can lead
    // to a report. Device type 134 offers input 0 alone, which leaves output 1 with its type 3
    // unplayable.
    const auto preset = withTypes({0, 3, 0}, {0, 3});
    // Not checked without a context.
    EXPECT_TRUE(Zub::inputTypeErrorReports(preset.get()).isEmpty());
    // From here on the check can ask the context for the available inputs. The report names that
    // context address before the output it conflicts with.
    preset->setContext(&project.context);
    EXPECT_EQ(describeReports(Zub::inputTypeErrorReports(preset.get())),
              QStringList({"1 /context[0]/available-inputs[0] /device[0]/output[1]/inputtype[0]"}));
}

// A preset conforming to the characteristic of the device type: its hardware outputs, one real output per amplifier
// output at 8 ohms with the characteristic's power, gain and voltage, and a virtual output below them.
struct ConformingPreset
{
    explicit ConformingPreset(int deviceType)
    {
        // The device comes first, because the characteristic read further down and the hardware
        // outputs both depend on it.
        project.selectDevice(deviceType);
        preset = empty(6500);
        // The context has to be set before configureHardwareOutputs, which receives nothing but
        // the preset and so can reach the device's routing only through it.
        preset->setContext(&project.context);
        const AmplifierCharacteristic &c = project.characteristic;
        // One letter per output, v for virtual and r for real. An amplifier with two outputs gives
        // "vrr".
        QByteArray layout("v");
        layout.append(QByteArray(c.nOutputs(), 'r'));
        ZubTestPresets::setLayout(preset.get(), layout.constData());
        Zub::configureHardwareOutputs(preset.get());
        for (int i = 0; i < c.nOutputs(); ++i) {
            // Output 0 is the virtual one, so amplifier output i belongs to preset output i + 1.
            // The tests below rely on this shift when they pair outputItem(2) with index 1 of the
            // characteristic.
            TreeItem *out = preset->outputItem(i + 1);
            out->setChildDataFromVariant(Impedance, 8.0);
            // The power depends on the load, so it is asked for at the same 8 ohms that were just
            // written as the impedance.
            out->setChildDataFromVariant(Maxw, c.power(i, 8.0));
            out->setChildDataFromVariant(Extgain, c.voltageGain_dB(i));
            out->setChildDataFromVariant(Maxv, c.maxV(i));
        }
    }

    // The order of the members matters: they are destroyed in reverse, so the preset goes before
    // the project whose context it points to.
    ZubTestProject project;
    std::unique_ptr<DevicePreset> preset;
};

// This is the baseline for the tests that follow: their expected reports come from their own
// changes only because an untouched ConformingPreset yields none.
TEST(ZubCharacteristicReports, AConformingPresetHasNone)
{
    for (int deviceType : {128, 137, 154}) {
        ConformingPreset conforming(deviceType);
        EXPECT_TRUE(Zub::characteristicErrorReports(conforming.preset.get()).isEmpty()) << deviceType;
    }
    // Nothing to compare with without a characteristic.
    EXPECT_TRUE(Zub::characteristicErrorReports(empty(6500).get()).isEmpty());
}

TEST(ZubCharacteristicReports, HardwareOutputsMustFollowTheRouting)
{
    ConformingPreset conforming(137);
    DevicePreset *preset = conforming.preset.get();
    // Entry 1 is altered below and one entry is removed later, so at least two are needed for both
    // steps.
    ASSERT_GE(preset->nChildren(deviceAddress(), Hardwareoutput), 2);
    // The current value is read and negated, so the entry deviates whichever way the routing sets
    // it.
    const bool inverted = preset->readValue(TreeItemAddress {Device, Hardwareoutput, 1, PhaseInversion}).toBool();
    setDirect(preset, TreeItemAddress {Device, Hardwareoutput, 1, PhaseInversion}, !inverted);
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"1 /context[0]/amplifier-characteristic[0] /device[0]/hardwareoutput[1]"}));

    // A different count is one report, without comparing entries.
    preset->setNChildren(deviceAddress(), Hardwareoutput, preset->nChildren(deviceAddress(), Hardwareoutput) - 1);
    // The report now names entry 0, although entry 1 was the one altered: it stands for the count
    // and not for a particular entry.
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"2 /context[0]/amplifier-characteristic[0] /device[0]/hardwareoutput[0]"}));
}

TEST(ZubCharacteristicReports, WithoutRoutingThePresetNeedsEveryHardwareOutput)
{
    ConformingPreset conforming(154);
    DevicePreset *preset = conforming.preset.get();
    // Makes sure that this device really has no routing. With one, the test would only repeat the
    // count comparison of the test before.
    ASSERT_TRUE(conforming.project.characteristic.hwOutRouting().isEmpty());
    preset->setNChildren(deviceAddress(), Hardwareoutput, 2);
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"2 /context[0]/amplifier-characteristic[0] /device[0]/hardwareoutput[0]"}));
}

TEST(ZubCharacteristicReports, OutputValuesAreComparedAsDeviceIntegers)
{
    ConformingPreset conforming(128);
    DevicePreset *preset = conforming.preset.get();
    const AmplifierCharacteristic &c = conforming.project.characteristic;
    // Output 2 of the preset is amplifier output 1, because output 0 is virtual; hence index 1 in
    // the calls on the characteristic.
    TreeItem *out = preset->outputItem(2);
    // An impedance at the minimum is allowed; the power is then the one at the minimum.
    out->setChildDataFromVariant(Impedance, c.minImpedance(1));
    // Maximum powers are whole watts on the device.
    out->setChildDataFromVariant(Maxw, std::floor(c.power(1, c.minImpedance(1)) + 0.5) + 0.4);
    // Adding 0.5 and taking the floor gives the nearest whole watt, and the extra 0.4 is lost
    // again when rounding. A power of 123.7 would become 124 and be stored as 124.4, which still
    // counts as 124.
    EXPECT_TRUE(Zub::characteristicErrorReports(preset).isEmpty());

    // The power is left as it was, yet it is reported too: once the load is below the minimum, the
    // power no longer counts as matching.
    out->setChildDataFromVariant(Impedance, c.minImpedance(1) - 0.5);
    out->setChildDataFromVariant(Extgain, c.voltageGain_dB(1) + 0.5);
    // A tenth of a volt must already show up as a difference, whereas 0.4 watts did not: the
    // resolution differs from value to value.
    out->setChildDataFromVariant(Maxv, c.maxV(1) + 0.1);
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"1 /context[0]/amplifier-characteristic[0] /device[0]/output[2]/impedance[0]",
                           "1 /context[0]/amplifier-characteristic[0] /device[0]/output[2]/maxw[0]",
                           "1 /context[0]/amplifier-characteristic[0] /device[0]/output[2]/extgain[0]",
                           "1 /context[0]/amplifier-characteristic[0] /device[0]/output[2]/maxv[0]"}));
}

// A load that is not a number is no allowed load: reported with the power, so that the repair brings both in line.
TEST(ZubCharacteristicReports, ALoadThatIsNotANumberIsBelowTheMinimum)
{
    ConformingPreset conforming(128);
    DevicePreset *preset = conforming.preset.get();
    // Each ordering comparison with NaN is false, so a plain test for a load smaller than the
    // minimum would let it through.
    preset->outputItem(2)->setChildDataFromVariant(Impedance, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"1 /context[0]/amplifier-characteristic[0] /device[0]/output[2]/impedance[0]",
                           "1 /context[0]/amplifier-characteristic[0] /device[0]/output[2]/maxw[0]"}));
}

TEST(ZubCharacteristicReports, ADifferentNumberOfRealOutputsIsOneReport)
{
    ConformingPreset conforming(128);
    DevicePreset *preset = conforming.preset.get();
    // A wrong gain would normally be a report of its own. It is planted here to show that values
    // are not compared once the number of outputs differs.
    preset->outputItem(1)->setChildDataFromVariant(Extgain, 0.0);
    // Turning the virtual output into a real one gives the preset one real output more than the
    // amplifier has.
    preset->outputItem(0)->setChildDataFromVariant(Virtual, false);
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"2 /context[0]/amplifier-characteristic[0] /device[0]/output[0]"}));
}

// The developer adds and removes the DSP module's outputs, one to as many as it has converters: fewer outputs are no
// mismatch, and a repair (as on opening the project) leaves them as they were left.
class ZubDspModuleOutputs : public testing::TestWithParam<int>
{
};

TEST_P(ZubDspModuleOutputs, FewerOutputsThanConvertersAreTheDevelopersChoice)
{
    const int outputs = GetParam();
    ZubTestProject project;
    project.selectDevice(134);
    std::unique_ptr<DevicePreset> preset = empty(2000);
    preset->setContext(&project.context);
    preset->setNOutputs(outputs);
    // Confirms that newly added outputs count as real. Were they virtual, the comparisons below
    // would say nothing about the number in use.
    ASSERT_EQ(Zub::nRealOutputs(preset.get()), outputs);

    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset.get())), QStringList());
    // The repair gets the preset's own current reports, and it must not fill up the outputs to the
    // number of converters.
    Zub::repairPreset(preset.get(), preset->errorReports());
    EXPECT_EQ(Zub::nRealOutputs(preset.get()), outputs);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ZubDspModuleOutputs, testing::Values(1, 2, 3, 4));

TEST(ZubCharacteristicReports, UserAmplifiersCompareOnlyTheVoltageAndUserConvertersNothing)
{
    // The DSP module: converter levels but no amplifier.
    ConformingPreset module(134);
    // Output 1 is the first real one. Its load and gain are set to values that would be reported
    // for a tabled amplifier, and must be ignored here.
    DevicePreset *preset = module.preset.get();
    preset->outputItem(1)->setChildDataFromVariant(Impedance, 0.5);
    preset->outputItem(1)->setChildDataFromVariant(Extgain, 9.0);
    EXPECT_TRUE(Zub::characteristicErrorReports(preset).isEmpty());
    // The same output is now wrong in its voltage as well, and only that is reported; load and
    // gain keep their deviating values.
    preset->outputItem(1)->setChildDataFromVariant(Maxv, 1.0);
    EXPECT_EQ(describeReports(Zub::characteristicErrorReports(preset)),
              QStringList({"1 /context[0]/amplifier-characteristic[0] /device[0]/output[1]/maxv[0]"}));

    // No tabled amplifier nor converter: any number of outputs, no values compared.
    ConformingPreset user(64);
    // Replaces the layout made by ConformingPreset with three real outputs and no virtual one, so
    // the number no longer follows the characteristic.
    ZubTestPresets::setLayout(user.preset.get(), "rrr");
    // The same voltage was reported for the module above, so its absence here is due to the device
    // type.
    user.preset->outputItem(1)->setChildDataFromVariant(Maxv, 1.0);
    EXPECT_TRUE(Zub::characteristicErrorReports(user.preset.get()).isEmpty());
}

} // namespace

} // namespace test_zubpresetchecks
