/*
 * Damages presets on purpose, hands error reports to Zub::repairPreset and checks what it changed,
 * what it returned and which faults remain. A test usually loads a default preset into the project
 * of the fixture, sets an item directly so that no rule corrects it, and then collects the reports
 * or builds one by hand. The returned list tells which of the given reports were dealt with, so
 * tests compare it as well as the tree. Tests that need an undamaged start repair the preset once
 * before damaging it. The parameterized suites run this same sequence over lists of devices,
 * settings and derived items.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "preset/floatvector.h"
#include "preset/presetxmlwriter.h"
#include "preset/treeitemdescription.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrepair.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <cmath>

namespace test_zubpresetrepair {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ZubTestPresets::describeReports;
using ZubTestPresets::setDirect;

// Sets the device's value of an item directly, no rule running.
void setBinary(DevicePreset *preset, const TreeItemAddress &address, int value)
{
    // Takes the value in the device's binary form. The item is used without a check, so the
    // address has to name one that exists in the preset.
    preset->itemForAddress(address)->setDataFromBinaryImported(value);
}

// These keys stand in reports beside the address of an item and name the value of the context that
// the item contradicts.
const TreeItemAddress characteristicKey = ZubPresetContext::keyAddress(ZubPresetContext::Characteristic);
const TreeItemAddress availableKey = ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs);

// The reports that are faults rather than advice.
QList<PresetErrorReport> faults(const DevicePreset *preset)
{
    // Keeps the order of the reports, so that a test can compare the result with an exact list.
    QList<PresetErrorReport> result;
    for (const PresetErrorReport &report : preset->errorReports()) {
        if (report.kind != ZubPresetDescription::SoftRangeViolation)
            result.append(report);
    }
    return result;
}

// GoogleTest builds a new fixture for each test, so a device selected in one test does not carry
// over into the next.
class ZubPresetRepair : public testing::Test
{
protected:
    // A default preset of the amplifier family in the project of the device type.
    std::unique_ptr<DevicePreset> defaultPreset(int ways = 2, int deviceType = 136)
    {
        // Changes the project that is shared by all presets of the test: selecting another device
        // type here also changes the device of presets handed out earlier.
        project.selectDevice(deviceType);
        // The result is used without a check, so a resource has to exist for the given number of
        // ways; the tests ask for 1 to 4.
        std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-%1way.xml").arg(ways)));
        // The preset keeps working with the context inside the fixture's project. Being a local of
        // the test body, it is gone before the project is.
        preset->setContext(&project.context);
        return preset;
    }

    // Reads through double, so that limits, levels and delays can be compared with the numbers of
    // a description or a characteristic.
    static double value(const DevicePreset *preset, const TreeItemAddress &address)
    {
        return preset->readValue(address).toDouble();
    }

    ZubTestProject project;
};

struct DefaultCase
{
    // Picks the default preset file, independently of how many outputs the device has.
    int ways;
    // Selects the device in the project and with it the characteristic that the repair has to
    // meet.
    int deviceType;
};

// The base class is a test fixture already, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ZubPresetRepairOfDefaults : public ZubPresetRepair, public testing::WithParamInterface<DefaultCase>
{
};

// The default presets are made for no device in particular: the repair fits them to each device's characteristic
// and leaves nothing it can repair.
TEST_P(ZubPresetRepairOfDefaults, LeavesNoFaultBehind)
{
    const DefaultCase c = GetParam();
    const auto preset = defaultPreset(c.ways, c.deviceType);
    // Taken before the repair, both as its input and as the message shown when a fault remains.
    const QList<PresetErrorReport> before = faults(preset.get());
    const QList<PresetErrorReport> repaired = Zub::repairPreset(preset.get(), before);
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList()) << describeReports(before).join('\n').toStdString();
    // The number of outputs follows the device, not the file: the 2-way preset on device type 136
    // has to end with 4 real outputs.
    EXPECT_EQ(Zub::nRealOutputs(preset.get()), project.characteristic.nOutputs());
    // The repair may return fewer reports than it was given, but none that was not in the list.
    for (const PresetErrorReport &report : repaired)
        EXPECT_TRUE(before.contains(report));

    // Nothing is left to do a second time.
    EXPECT_EQ(describeReports(Zub::repairPreset(preset.get(), faults(preset.get()))), QStringList());
}

INSTANTIATE_TEST_SUITE_P(DefaultPresets, ZubPresetRepairOfDefaults,
                         testing::Values(DefaultCase {1, 136}, DefaultCase {2, 136}, DefaultCase {3, 136},
                                         DefaultCase {4, 136}, DefaultCase {4, 128}, DefaultCase {2, 132},
                                         DefaultCase {3, 129},
                                         // Converters without an amplifier: only the outputs' voltages are fixed.
                                         DefaultCase {2, 154}, DefaultCase {4, 154}));

TEST_F(ZubPresetRepair, AnEmptyListChangesNothing)
{
    const auto preset = defaultPreset();
    const auto copy = defaultPreset();
    // The 2-way preset does have a fault on this device, its number of outputs. It stays, because
    // the repair works through the list it is given and does not look for faults by itself.
    EXPECT_TRUE(Zub::repairPreset(preset.get(), {}).isEmpty());
    // Comparing the whole XML with that of an untouched twin also catches a change to an item that
    // no one thought of checking.
    EXPECT_EQ(PresetXmlWriter::presetToXml(preset.get()), PresetXmlWriter::presetToXml(copy.get()));
}

TEST_F(ZubPresetRepair, ClampsValuesOutsideTheirHardRange)
{
    const auto preset = defaultPreset();
    // The limits come from the description, so the test goes on working when the range of the gain
    // is changed.
    const TreeItemDescription *gain = preset->itemDescriptionByTag(Gain);
    const TreeItemAddress address = outputAddress(1).child(Gain);
    // Has to exist before the repair runs, since it collects the messages logged during its
    // lifetime.
    const LogCapture log;

    // Any value beyond the maximum will do; 10 above it must come back as exactly the maximum.
    setDirect(preset.get(), address, gain->max() + 10);
    QList<PresetErrorReport> reports = preset->errorReports();
    ASSERT_TRUE(reports.contains({PresetErrorReport::IllegalValue, {address}}));
    EXPECT_TRUE(Zub::repairPreset(preset.get(), reports).contains({PresetErrorReport::IllegalValue, {address}}));
    EXPECT_DOUBLE_EQ(value(preset.get(), address), gain->max());
    EXPECT_TRUE(log.contains(QtWarningMsg, "to high:"));

    setDirect(preset.get(), address, gain->min() - 10);
    // This report is built by hand and does not say which end was passed. The repair has to read
    // the value again and pick the lower end itself.
    EXPECT_EQ(Zub::repairPreset(preset.get(), {{PresetErrorReport::IllegalValue, {address}}}).size(), 1);
    EXPECT_DOUBLE_EQ(value(preset.get(), address), gain->min());
    EXPECT_TRUE(log.contains(QtWarningMsg, "to low:"));
}

// A value that is not a number has no nearer end of its range: it starts again from its default. Infinities are
// clamped like any value beyond an end.
TEST_F(ZubPresetRepair, ResetsAValueThatIsNotANumberToItsDefaultAndClampsInfinities)
{
    const auto preset = defaultPreset();
    const TreeItemDescription *gain = preset->itemDescriptionByTag(Gain);
    const TreeItemAddress address = outputAddress(1).child(Gain);
    const LogCapture log;
    // A NaN compares false with both ends of a range, so a check of "below min or above max" alone
    // would let it through. That is why it stands here beside the infinities, which such a check
    // does find.
    const struct
    {
        double value;
        double repaired;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), gain->defaultValue().toDouble()},
        {std::numeric_limits<double>::infinity(), gain->max()},
        {-std::numeric_limits<double>::infinity(), gain->min()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // Each round overwrites what the last repair left, so the order of the cases does not
        // matter.
        setDirect(preset.get(), address, c.value);
        const QList<PresetErrorReport> reports = preset->errorReports();
        ASSERT_TRUE(reports.contains({PresetErrorReport::IllegalValue, {address}}));
        EXPECT_TRUE(Zub::repairPreset(preset.get(), reports).contains({PresetErrorReport::IllegalValue, {address}}));
        EXPECT_DOUBLE_EQ(value(preset.get(), address), c.repaired);
        // The repaired value must itself be legal, otherwise the next repair would meet the same
        // report again.
        EXPECT_FALSE(preset->errorReports().contains({PresetErrorReport::IllegalValue, {address}}));
    }
    // Looked up once after the loop, since it is the NaN case that has to log it.
    EXPECT_TRUE(log.contains(QtWarningMsg, "is not a number"));
}

// A stored FIR with a coefficient that is no finite number would reach the amplifier as it is: it is a hard range
// violation, and the repair drops it and marks the output's FIR for a new design from its settings.
TEST_F(ZubPresetRepair, DropsAStoredFirWithACoefficientThatIsNoNumberAndMarksItForANewDesign)
{
    const auto preset = defaultPreset();
    const TreeItemAddress fir = outputAddress(1).child(Fir);
    const TreeItemAddress algorithm = outputAddress(1).child(CrossoverFir).child(AlgorithmId);
    const LogCapture log;
    // All three kinds of float that are not finite. They are floats rather than doubles because
    // that is what a FloatVector is filled with.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (const float b : bad) {
        SCOPED_TRACE(b);
        // The bad coefficient stands between two good ones, so looking at just the first or the
        // last would not find it.
        setDirect(preset.get(), fir, QVariant::fromValue(FloatVector(QVector<float> {0.5f, b, 0.25f})));
        // Starts from a value other than 0, so that the return to 0 below can be seen.
        setDirect(preset.get(), algorithm, 2);
        const QList<PresetErrorReport> reports = preset->errorReports();
        ASSERT_TRUE(reports.contains({PresetErrorReport::IllegalValue, {fir}}));
        EXPECT_TRUE(Zub::repairPreset(preset.get(), reports).contains({PresetErrorReport::IllegalValue, {fir}}));
        // The whole FIR goes, including the two good coefficients: a filter with one coefficient
        // replaced would be a different filter.
        EXPECT_TRUE(preset->readValue(fir).value<FloatVector>().isEmpty());
        EXPECT_EQ(preset->readValue(algorithm).toInt(), 0);
        EXPECT_FALSE(preset->errorReports().contains({PresetErrorReport::IllegalValue, {fir}}));
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, "is not a number"));

    // Finite coefficients, however large, are the designer's.
    const FloatVector finite(QVector<float> {0.5f, -std::numeric_limits<float>::max(), 0.0f});
    // The largest negative float is still finite and is accepted, so no limit on size applies to
    // coefficients.
    setDirect(preset.get(), fir, QVariant::fromValue(finite));
    setDirect(preset.get(), algorithm, 2);
    // No repair runs in this part. The two checks below show that collecting the reports leaves
    // both the FIR and the algorithm as they were.
    EXPECT_FALSE(preset->errorReports().contains({PresetErrorReport::IllegalValue, {fir}}));
    EXPECT_EQ(preset->readValue(fir).value<FloatVector>(), finite);
    EXPECT_EQ(preset->readValue(algorithm).toInt(), 2);
}

TEST_F(ZubPresetRepair, AnswersAHardRangeReportOfAValueInRangeWithoutWriting)
{
    const auto preset = defaultPreset();
    const TreeItemAddress address = outputAddress(0).child(Gain);
    const double before = value(preset.get(), address);
    const LogCapture log;
    // Built by hand, because the preset would not report this gain: its value is in range.
    const PresetErrorReport report {PresetErrorReport::IllegalValue, {address}};
    // Twice: each report is handled, the second on the result of the first.
    EXPECT_EQ(Zub::repairPreset(preset.get(), {report, report}), QList<PresetErrorReport>({report, report}));
    // Both reports are returned as dealt with although nothing had to be written. For this kind,
    // being in the result does not mean that the value changed.
    EXPECT_DOUBLE_EQ(value(preset.get(), address), before);
    EXPECT_TRUE(log.contains(QtWarningMsg, "is in proper range"));
}

TEST_F(ZubPresetRepair, LeavesRecommendedRangesAndUnknownKindsAlone)
{
    const auto preset = defaultPreset();
    const TreeItemAddress target = outputAddress(0).child(CrossoverFir).child(TargetDelay);
    setDirect(preset.get(), target, 1000.0);
    const auto copy = defaultPreset();
    // The twin gets the same unusual delay, so a difference in the XML can only come from the
    // repair.
    setDirect(copy.get(), target, 1000.0);
    // Both reports name an item that exists, so it is their kind alone that makes the repair pass
    // over them. A passed over report is not returned either.
    EXPECT_TRUE(Zub::repairPreset(preset.get(), {{ZubPresetDescription::SoftRangeViolation, {target}}, {7, {target}}})
                    .isEmpty());
    EXPECT_EQ(PresetXmlWriter::presetToXml(preset.get()), PresetXmlWriter::presetToXml(copy.get()));
}

TEST_F(ZubPresetRepair, PointsMissingMeasurementsAtTheFlatOne)
{
    const auto preset = defaultPreset();
    const TreeItemAddress measurement = outputAddress(1).child(MeasurementId);
    // No measurement of the default preset has this id, which the assertion on the reports below
    // confirms before the repair is tried.
    setDirect(preset.get(), measurement, 99);
    const QList<PresetErrorReport> reports = preset->errorReports();
    ASSERT_TRUE(reports.contains({ZubPresetDescription::UnresolvedReference, {measurement}}));
    const LogCapture log;
    EXPECT_TRUE(
        Zub::repairPreset(preset.get(), reports).contains({ZubPresetDescription::UnresolvedReference, {measurement}}));
    // Id 0 is the flat measurement, the one that a broken reference falls back to.
    EXPECT_EQ(preset->readValue(measurement).toInt(), 0);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Setting to Flat."));
}

TEST_F(ZubPresetRepair, ReturnsTheCrossoverTypeToItsDefault)
{
    const auto preset = defaultPreset();
    const TreeItemDescription *type = preset->itemDescriptionByTag(XoverType);
    // The default is converted to its binary form, because that is what setBinary writes and what
    // the check at the end compares.
    const int standard = type->binaryValueFromVariant(type->defaultValue());
    // Picks a type that surely differs from the default: XoverOff if the default is XoverIir, and
    // XoverIir in any other case. Without a difference the test would prove nothing.
    const int other = standard == Zub::XoverIir ? Zub::XoverOff : Zub::XoverIir;
    setBinary(preset.get(), {Device, XoverType}, other);
    // The crossover type is the second address here, behind a gain, so a repair that looked at the
    // first address alone would miss it.
    const PresetErrorReport report {ZubPresetDescription::InconsistentValues,
                                    {outputAddress(0).child(Gain), TreeItemAddress {Device, XoverType}}};
    EXPECT_EQ(Zub::repairPreset(preset.get(), {report}), QList<PresetErrorReport>({report}));
    EXPECT_EQ(preset->readValue({Device, XoverType}).toInt(), standard);
}

TEST_F(ZubPresetRepair, PutsTheOutputDelayOnTheSideOfTheCrossoverFir)
{
    // Both sides are tried with the same numbers, since the state of the FIR decides where the
    // delay belongs.
    for (const bool active : {true, false}) {
        const auto preset = defaultPreset();
        const TreeItemAddress output = outputAddress(1);
        setDirect(preset.get(), output.child(CrossoverFir).child(Active), active);
        // The two parts add up to 20 while the output's delay says 48. The delay wins and goes to
        // one side as a whole: 48 and 0 with an active crossover FIR, 0 and 48 without.
        setDirect(preset.get(), output.child(Delay), 48);
        setDirect(preset.get(), output.child(PreFirDelay), 10);
        setDirect(preset.get(), output.child(PostFirDelay), 10);
        const PresetErrorReport report {ZubPresetDescription::InconsistentValues, {output.child(Delay)}};
        EXPECT_EQ(Zub::repairPreset(preset.get(), {report}).size(), 1);
        EXPECT_EQ(preset->readValue(output.child(PreFirDelay)).toInt(), active ? 48 : 0) << active;
        EXPECT_EQ(preset->readValue(output.child(PostFirDelay)).toInt(), active ? 0 : 48) << active;
    }
}

TEST_F(ZubPresetRepair, GivesOutputsAnInputTheDeviceOffers)
{
    const auto preset = defaultPreset();
    // The inputs on offer belong to the context, yet they are read through the preset with their
    // key like an item.
    const QList<Zub::HardwareInput> available = preset->readValue(availableKey).value<QList<Zub::HardwareInput>>();
    ASSERT_FALSE(available.isEmpty());
    const TreeItemAddress type = outputAddress(0).child(Inputtype);
    int missing = 0;
    // Finds the lowest number that is not on offer. The list is finite, so the loop ends.
    while (available.contains(Zub::HardwareInput(missing)))
        ++missing;
    setBinary(preset.get(), type, missing);
    QList<PresetErrorReport> reports = preset->errorReports();
    // Key first, then the item: the same order as in the preset's own report, as the assertion
    // below needs an equal one.
    const PresetErrorReport report {ZubPresetDescription::InconsistentValues, {availableKey, type}};
    ASSERT_TRUE(reports.contains(report)) << describeReports(reports).join('\n').toStdString();
    EXPECT_EQ(Zub::repairPreset(preset.get(), {report}), QList<PresetErrorReport>({report}));
    // The output falls back to the first input on offer, so the order of that list decides the
    // result.
    EXPECT_EQ(preset->readValue(type).toInt(), int(available.first()));

    // Now on offer: nothing to do.
    const LogCapture log;
    // The same report is out of date now. Unlike a range report on a legal value, it is not
    // returned as repaired; it only leaves a warning.
    EXPECT_TRUE(Zub::repairPreset(preset.get(), {report}).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "Seemingly false positive for"));
    EXPECT_EQ(preset->readValue(type).toInt(), int(available.first()));
}

TEST_F(ZubPresetRepair, BringsOutputsInLineWithTheCharacteristic)
{
    const auto preset = defaultPreset(4, 136);
    const AmplifierCharacteristic &amp = project.characteristic;
    ASSERT_FALSE(amp.isUserAmp());
    const TreeItemAddress output = outputAddress(2);
    // Half the minimum is too low a load for output 2. The values of 1.0 below are meant to differ
    // from what the characteristic gives for this output.
    setDirect(preset.get(), output.child(Impedance), amp.minImpedance(2) / 2);
    setDirect(preset.get(), output.child(Maxw), 1.0);
    setDirect(preset.get(), output.child(Extgain), 1.0);
    setDirect(preset.get(), output.child(Maxv), 1.0);
    const QList<PresetErrorReport> reports = preset->errorReports();
    // Makes sure that each of the four values is really seen as a fault; otherwise the checks
    // after the repair could pass without it having done anything.
    for (QLatin1String tag : {Impedance, Maxw, Extgain, Maxv}) {
        ASSERT_TRUE(
            reports.contains({ZubPresetDescription::InconsistentValues, {characteristicKey, output.child(tag)}}))
            << tag.data();
    }
    const QList<PresetErrorReport> repaired = Zub::repairPreset(preset.get(), reports);
    for (QLatin1String tag : {Impedance, Maxw, Extgain, Maxv}) {
        EXPECT_TRUE(
            repaired.contains({ZubPresetDescription::InconsistentValues, {characteristicKey, output.child(tag)}}))
            << tag.data();
    }
    EXPECT_DOUBLE_EQ(value(preset.get(), output.child(Impedance)), amp.minImpedance(2));
    // The power is expected for the raised impedance, not for the halved one, so the impedance has
    // to be settled before the power is derived from it.
    EXPECT_NEAR(value(preset.get(), output.child(Maxw)), amp.power(2, amp.minImpedance(2)), 1e-3);
    EXPECT_NEAR(value(preset.get(), output.child(Extgain)), amp.voltageGain_dB(2), 1e-3);
    EXPECT_NEAR(value(preset.get(), output.child(Maxv)), amp.maxV(2), 1e-3);
    // Covers the other outputs and the rest of the preset too, not just the four damaged values.
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList());

    // An impedance that reaches the minimum is no fault.
    const LogCapture log;
    // The impedance now equals the minimum exactly. The limit is inclusive, so this report must be
    // turned down with a warning and not be returned.
    const PresetErrorReport fine {ZubPresetDescription::InconsistentValues,
                                  {characteristicKey, output.child(Impedance)}};
    EXPECT_TRUE(Zub::repairPreset(preset.get(), {fine}).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "Got an error report about"));
}

// A load below the amplifier's minimum with the power that load would give: only the load is reported. Raised to the
// minimum, the power follows in the same repair, so that a second repair finds nothing to do.
TEST_F(ZubPresetRepair, GivesARaisedLoadItsPowerInTheSameRepair)
{
    const auto preset = defaultPreset(2, 129);
    // Clears the faults that the default preset has on this device, so that the damage done below
    // is the single one left.
    Zub::repairPreset(preset.get(), faults(preset.get()));
    const AmplifierCharacteristic &amp = project.characteristic;
    const TreeItemAddress output = outputAddress(1);
    const double low = amp.minImpedance(1) / 2;
    setDirect(preset.get(), output.child(Impedance), low);
    // Set to match the low load on purpose: load and power agree with each other, so the power is
    // not reported although it will be wrong once the load is raised.
    setDirect(preset.get(), output.child(Maxw), amp.power(1, low));
    const PresetErrorReport report {ZubPresetDescription::InconsistentValues,
                                    {characteristicKey, output.child(Impedance)}};
    // An exact comparison: if the power were reported as well, the test would no longer show that
    // it follows by itself.
    ASSERT_EQ(faults(preset.get()), QList<PresetErrorReport>({report}));

    // Just the load is returned, though the repair changes the power too. The result lists
    // reports, not items written.
    EXPECT_EQ(Zub::repairPreset(preset.get(), {report}), QList<PresetErrorReport>({report}));
    EXPECT_DOUBLE_EQ(value(preset.get(), output.child(Impedance)), amp.minImpedance(1));
    EXPECT_NEAR(value(preset.get(), output.child(Maxw)), amp.power(1, amp.minImpedance(1)), 1e-3);
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList());
}

// A load that is not a number starts again from its default, which may lie below this amplifier's minimum.
TEST_F(ZubPresetRepair, BringsALoadThatIsNotANumberToTheAmplifiersMinimumInOneRepair)
{
    const auto preset = defaultPreset(2, 138);
    Zub::repairPreset(preset.get(), faults(preset.get()));
    const AmplifierCharacteristic &amp = project.characteristic;
    const TreeItemAddress output = outputAddress(1);
    // The case only arises when the default lies below the minimum. Then the load has to take two
    // steps in one repair, from NaN to the default and from there to the minimum.
    ASSERT_GT(amp.minImpedance(1), preset->itemDescriptionByTag(Impedance)->defaultValue().toDouble());
    setDirect(preset.get(), output.child(Impedance), std::numeric_limits<double>::quiet_NaN());

    Zub::repairPreset(preset.get(), faults(preset.get()));
    EXPECT_DOUBLE_EQ(value(preset.get(), output.child(Impedance)), amp.minImpedance(1));
    EXPECT_NEAR(value(preset.get(), output.child(Maxw)), amp.power(1, amp.minImpedance(1)), 1e-3);
    // Stopping at the default would leave a new fault, a load below the minimum, for the next
    // repair to find.
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList());
}

TEST_F(ZubPresetRepair, FitsTheNumberOfRealOutputsToTheCharacteristic)
{
    const auto preset = defaultPreset(2, 136);
    // The preset brings 2 ways and the device wants 4 outputs, which is the mismatch that the
    // report below describes.
    ASSERT_EQ(project.characteristic.nOutputs(), 4);
    const PresetErrorReport report {ZubPresetDescription::CharacteristicMismatch,
                                    {characteristicKey, outputAddress(0)}};
    // The report names output 0 beside the characteristic, but it is about the number of outputs
    // as a whole.
    ASSERT_TRUE(preset->errorReports().contains(report));
    EXPECT_EQ(Zub::repairPreset(preset.get(), {report}), QList<PresetErrorReport>({report}));
    EXPECT_EQ(Zub::nRealOutputs(preset.get()), 4);
    // Outputs added by the repair need their gain and voltage from the characteristic as much as
    // the old ones do, so all four are checked.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(value(preset.get(), outputAddress(i).child(Extgain)), project.characteristic.voltageGain_dB(i),
                    1e-3);
        EXPECT_NEAR(value(preset.get(), outputAddress(i).child(Maxv)), project.characteristic.maxV(i), 1e-3);
    }
}

// A DSP module preset with fewer outputs than the module is brought back to all of them; the outputs then feed the
// module's channels in order, as after adding the outputs by hand, instead of two of them feeding no channel.
// The developer removes DSP module outputs by hand: a repair, as on opening the project, keeps them and the channel map
// renewed for them.
TEST_F(ZubPresetRepair, KeepsTheOutputsLeftToADspModuleAndTheirChannels)
{
    // Each count of outputs below the module's four channels gets its own freshly loaded preset.
    for (const int outputs : {1, 2, 3}) {
        SCOPED_TRACE(outputs);
        project.selectDevice(134);
        const std::unique_ptr<DevicePreset> module = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
        ASSERT_NE(module, nullptr);
        module->setContext(&project.context);
        while (module->nOutputs() > outputs) {
            Zub::removeRealOutput(module.get());
            // The locks are renewed after each removal, so that none of them goes on naming the
            // output that was just removed.
            Zub::restoreDefaultXoverLockSetup(module.get());
        }
        // Generated once the final number of outputs is reached, because the channel map depends
        // on it.
        Zub::generateDefaultVk5ChannelMapping(module.get());

        Zub::repairPreset(module.get(), faults(module.get()));
        // The count must stay as it is. The map expected below shifts the outputs to the end: with
        // 2 outputs, channels 0 to 3 hold -1, -1, 0, 1, and with 3 outputs -1, 0, 1, 2. An entry
        // of -1 stands for a channel without an output.
        ASSERT_EQ(module->nOutputs(), outputs);
        // The last channels carry the outputs, the first ones none.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(module->readValue({Device, OutputMap, k}).toInt(), std::max(outputs - 4 + k, -1)) << k;
        EXPECT_EQ(describeReports(faults(module.get())), QStringList());
    }
}

TEST_F(ZubPresetRepair, ReportsWithoutTheirSecondAddressOrCharacteristicStayUnrepaired)
{
    const auto preset = defaultPreset();
    // Without a context there is neither a characteristic nor a list of inputs to repair by, so
    // even a well formed report about them cannot be answered.
    preset->setContext(nullptr);
    const auto copy = defaultPreset();
    copy->setContext(nullptr);
    // The first two reports lack the item beside the key, the next two are complete but need the
    // characteristic, and the last two have no address at all. The repair must check the list of
    // addresses before it takes one from it.
    const QList<PresetErrorReport> odd {
        {ZubPresetDescription::InconsistentValues, {characteristicKey}},
        {ZubPresetDescription::InconsistentValues, {availableKey}},
        {ZubPresetDescription::InconsistentValues, {characteristicKey, outputAddress(0).child(Maxw)}},
        {ZubPresetDescription::CharacteristicMismatch, {characteristicKey, outputAddress(0)}},
        {ZubPresetDescription::InconsistentValues, {}},
        {PresetErrorReport::IllegalValue, {}},
    };
    // None of them may be returned as repaired, and the comparison below shows that none left a
    // half finished change.
    EXPECT_TRUE(Zub::repairPreset(preset.get(), odd).isEmpty());
    EXPECT_EQ(PresetXmlWriter::presetToXml(preset.get()), PresetXmlWriter::presetToXml(copy.get()));
}

TEST_F(ZubPresetRepair, ReleasesLocksThatDoNotHold)
{
    const auto preset = defaultPreset(3);
    // Switched on through the rules, so that the lock is in force in the regular way before the
    // targets are moved apart.
    preset->writeValue({Device, DelayLocked}, true);
    // Written past the lock to one output only; through the rules the lock could have carried the
    // delay to the other outputs.
    setDirect(preset.get(), outputAddress(1).child(CrossoverFir).child(TargetDelay), 3.0);
    const QList<PresetErrorReport> reports = faults(preset.get());
    const PresetErrorReport report {ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, DelayLocked}}};
    ASSERT_TRUE(reports.contains(report)) << describeReports(reports).join('\n').toStdString();
    EXPECT_TRUE(Zub::repairPreset(preset.get(), reports).contains(report));
    // For this preset the lock gives way and the targets are left to the user. The FIR crossover
    // in the next test is the exception.
    EXPECT_FALSE(preset->readValue({Device, DelayLocked}).toBool());
}

// A FIR crossover needs its outputs' targets locked together: released, the next repair would take the crossover
// type back to its default and switch every crossover FIR off. The targets are tied again instead.
TEST_F(ZubPresetRepair, TiesTheTargetsOfAFirCrossoverAgainInsteadOfReleasingTheirLocks)
{
    const auto preset = defaultPreset(3, 144);
    preset->writeValue({Device, XoverType}, Zub::XoverFirWithCompensation);
    // Output 0 is left undamaged below; its delay and level are the ones that the other outputs
    // must return to.
    const TreeItemAddress target = outputAddress(0).child(CrossoverFir).child(TargetDelay);
    const double delay = value(preset.get(), target);
    const double spl = value(preset.get(), outputAddress(0).child(CrossoverFir).child(TargetSpl));
    // Delay and level are damaged on different outputs, so that each of the two locks is
    // contradicted by itself and each needs its own repair.
    setDirect(preset.get(), outputAddress(1).child(CrossoverFir).child(TargetDelay), delay + 3.0);
    setDirect(preset.get(), outputAddress(2).child(CrossoverFir).child(TargetSpl), spl - 6.0);
    const QList<PresetErrorReport> reports = faults(preset.get());
    for (QLatin1String lock : {DelayLocked, SplLocked}) {
        const PresetErrorReport report {ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, lock}}};
        ASSERT_TRUE(reports.contains(report)) << describeReports(reports).join('\n').toStdString();
    }

    Zub::repairPreset(preset.get(), reports);
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList());
    // The crossover type and the active FIRs are what would be lost if the locks were released, so
    // they are checked along with the targets.
    EXPECT_EQ(preset->readValue({Device, XoverType}).toInt(), int(Zub::XoverFirWithCompensation));
    for (int i = 0; i < 3; ++i) {
        const TreeItemAddress fir = outputAddress(i).child(CrossoverFir);
        EXPECT_TRUE(preset->readValue(fir.child(Active)).toBool()) << i;
        EXPECT_DOUBLE_EQ(value(preset.get(), fir.child(TargetDelay)), delay) << i;
        EXPECT_DOUBLE_EQ(value(preset.get(), fir.child(TargetSpl)), spl) << i;
    }
}

// Filters copied from an output of another configurability (as copying a crossover into another preset does) are
// made to follow their new output's flag.
TEST_F(ZubPresetRepair, MakesTheEqsAndFiltersOfAnOutputFollowItsConfigurability)
{
    // Both directions are run: a filter that is wrongly not configurable, and one that wrongly is.
    for (const bool configurable : {true, false}) {
        SCOPED_TRACE(configurable);
        const auto preset = defaultPreset(3, 144);
        Zub::repairPreset(preset.get(), faults(preset.get()));
        // The crossover type is set first and the output's own flags after it, all through the
        // rules, so the filters agree with the output until the direct change below.
        preset->writeValue({Device, XoverType}, Zub::XoverIir);
        const TreeItemAddress output = outputAddress(1);
        preset->writeValue(output.child(IsSpecial), true);
        preset->writeValue(output.child(IirsConfigurable), configurable);
        // The second filter is the one to be damaged, so there have to be two.
        ASSERT_GE(preset->nChildren(output, Filter), 2);
        // Leaves the first filter alone: a check that stopped there would see no contradiction.
        setDirect(preset.get(), output.child(Filter, 1).child(IsSpecial), !configurable);
        const PresetErrorReport report {ZubPresetDescription::InconsistentValues, {output.child(IirsConfigurable)}};
        const QList<PresetErrorReport> reports = faults(preset.get());
        // The exact list proves that the writes above caused no other fault, and that the
        // contradiction is reported for the output, not for the filter.
        ASSERT_EQ(reports, QList<PresetErrorReport>({report})) << describeReports(reports).join('\n').toStdString();

        EXPECT_EQ(Zub::repairPreset(preset.get(), reports), QList<PresetErrorReport>({report}));
        EXPECT_EQ(describeReports(faults(preset.get())), QStringList());
        // The output's flag decides and the filter gives way, not the other way round.
        EXPECT_EQ(preset->readValue(output.child(IirsConfigurable)).toBool(), configurable);
        EXPECT_EQ(preset->readValue(output.child(Filter, 1).child(IsSpecial)).toBool(), configurable);
    }
}

// Values a stored preset may hold against its own settings, which the developer window neither shows nor lets the
// user change: the repair brings them in line with the setting they contradict.
struct SettingCase
{
    // Becomes part of the test's name, so it may hold only letters and digits and has to be unique
    // in the list.
    const char *name;
    // Runs on a preset that was repaired before and has no faults left.
    std::function<void(DevicePreset *)> damage;
    // The report that the damage has to cause; the repair must return it.
    PresetErrorReport report;
    // Checks both sides: the setting that must stay and the values that had to follow it. The
    // pointer is const, so a check cannot change the preset.
    std::function<void(const DevicePreset *)> expectRepaired;
};

// Gives each case the helpers of the repair fixture together with a project of its own.
class ZubPresetRepairOfSettings : public ZubPresetRepair, public testing::WithParamInterface<SettingCase>
{
};

TEST_P(ZubPresetRepairOfSettings, FollowTheSettingTheyContradict)
{
    const SettingCase &c = GetParam();
    const auto preset = defaultPreset(3, 144);
    Zub::repairPreset(preset.get(), faults(preset.get()));
    // Stops here if the start is not free of faults, since a fault seen later could otherwise not
    // be put down to the damage.
    ASSERT_EQ(describeReports(faults(preset.get())), QStringList());
    c.damage(preset.get());
    const QList<PresetErrorReport> reports = faults(preset.get());
    ASSERT_TRUE(reports.contains(c.report)) << describeReports(reports).join('\n').toStdString();

    // Asks whether the report is contained rather than comparing lists, because a damage may raise
    // further reports. The next check makes sure that those are gone as well.
    EXPECT_TRUE(Zub::repairPreset(preset.get(), reports).contains(c.report));
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList());
    c.expectRepaired(preset.get());
}

// Kept at namespace scope so that the lambdas below can use it without a capture.
const TreeItemAddress output1 = outputAddress(1);
// Built from the address above, which is initialized first because both stand in the same file in
// this order.
const TreeItemAddress filter10 = output1.child(Filter, 0);

INSTANTIATE_TEST_SUITE_P(
    StoredPresets, ZubPresetRepairOfSettings,
    testing::Values(
        SettingCase {"SimpleLimiterWithItsSecondBandActive",
                     [](DevicePreset *p) {
                         // The order matters: the type is written through the rules first, then
                         // the second band is switched on directly. The other way round, the rules
                         // of the type could undo the damage.
                         p->writeValue(output1.child(LimiterType), Zub::LimiterSimple);
                         setDirect(p, output1.child(BandPeaklimiter, 1).child(Active), true);
                     },
                     {ZubPresetDescription::InconsistentValues, {output1.child(LimiterType)}},
                     [](const DevicePreset *p) {
                         EXPECT_EQ(p->readValue(output1.child(LimiterType)).toInt(), int(Zub::LimiterSimple));
                         // The type stays and just the second band is switched off. The first band
                         // must still be active, so switching off every limiter would be the wrong
                         // repair.
                         EXPECT_FALSE(p->readValue(output1.child(BandPeaklimiter, 1).child(Active)).toBool());
                         EXPECT_TRUE(p->readValue(output1.child(BandPeaklimiter, 0).child(Active)).toBool());
                     }},
        SettingCase {"LimiterOffWithALimiterActive",
                     [](DevicePreset *p) {
                         // Here no band may be active at all. A single RMS limiter is switched on
                         // behind the back of the type, to show that the peak limiters are not the
                         // only ones looked at.
                         p->writeValue(output1.child(LimiterType), Zub::LimiterOff);
                         setDirect(p, output1.child(BandRmslimiter, 0).child(Active), true);
                     },
                     {ZubPresetDescription::InconsistentValues, {output1.child(LimiterType)}},
                     [](const DevicePreset *p) {
                         EXPECT_EQ(p->readValue(output1.child(LimiterType)).toInt(), int(Zub::LimiterOff));
                         EXPECT_FALSE(p->readValue(output1.child(BandRmslimiter, 0).child(Active)).toBool());
                     }},
        // The order is the sound the user chose; the reserve of sections grows to it.
        SettingCase {"UserControllableFilterAboveItsMaximumOrder",
                     [](DevicePreset *p) {
                         // The crossover type and the flags that leave the filters to the user are
                         // set before the filter itself, so that the case is about a filter the
                         // user controls.
                         p->writeValue({Device, XoverType}, Zub::XoverIir);
                         p->writeValue(output1.child(IsSpecial), true);
                         p->writeValue(output1.child(IirsConfigurable), true);
                         p->writeValue(filter10.child(MaxOrder), 4);
                         // Order 7 exceeds the maximum of 4 that was just written; it is set
                         // directly because the aim is a state the two values contradict.
                         setDirect(p, filter10.child(Order), 7);
                     },
                     {ZubPresetDescription::InconsistentValues, {filter10.child(MaxOrder)}},
                     [](const DevicePreset *p) {
                         EXPECT_EQ(p->readValue(filter10.child(Order)).toInt(), 7);
                         // The order keeps its 7 and the maximum goes from 4 to 8, not to 7
                         // itself. Lowering the order to 4 would also end the contradiction, but
                         // would change the sound.
                         EXPECT_EQ(p->readValue(filter10.child(MaxOrder)).toInt(), 8);
                     }}),
    [](const testing::TestParamInfo<SettingCase> &info) { return std::string(info.param.name); });

// The inputs and the crossover pairs follow the outputs' input types; stored apart from them, they are derived again.
struct DerivedCase
{
    const char *name;
    // Changes only the derived items and not the outputs, which stay the source that the repair
    // derives from.
    std::function<void(DevicePreset *)> damage;
    // Needs no check of its own beside it: all cases of this suite share the expectation that the
    // state from before the damage returns.
    PresetErrorReport report;
};

class ZubPresetRepairOfDerivedItems : public ZubPresetRepair, public testing::WithParamInterface<DerivedCase>
{
};

TEST_P(ZubPresetRepairOfDerivedItems, DerivesThemAgainFromTheOutputs)
{
    const DerivedCase &c = GetParam();
    const auto preset = defaultPreset(3, 144);
    Zub::repairPreset(preset.get(), faults(preset.get()));
    // Remembers the inputs and pairs of the repaired preset. Since the outputs are not touched
    // afterwards, deriving them again has to give the same lists.
    const QVector<int> inputTypes = readIntValues(
        preset.get(), TreeItemBatchAddress {Device, Input, TreeItemBatchAddress::Wildcard {}, Inputtype});
    const QList<QPair<int, int>> pairs = ZubTestPresets::lockPairs(preset.get());
    // Without a pair the comparison at the end would hold for two empty lists, and there would be
    // no lock 0 to damage.
    ASSERT_FALSE(pairs.isEmpty());
    c.damage(preset.get());
    const QList<PresetErrorReport> reports = faults(preset.get());
    ASSERT_TRUE(reports.contains(c.report)) << describeReports(reports).join('\n').toStdString();

    EXPECT_TRUE(Zub::repairPreset(preset.get(), reports).contains(c.report));
    EXPECT_EQ(describeReports(faults(preset.get())), QStringList());
    EXPECT_EQ(
        readIntValues(preset.get(), TreeItemBatchAddress {Device, Input, TreeItemBatchAddress::Wildcard {}, Inputtype}),
        inputTypes);
    EXPECT_EQ(ZubTestPresets::lockPairs(preset.get()), pairs);
}

INSTANTIATE_TEST_SUITE_P(
    StoredPresets, ZubPresetRepairOfDerivedItems,
    testing::Values(
        DerivedCase {"InputOfATypeNoOutputPlays",
                     [](DevicePreset *p) {
                         // Written as a binary value. The input now offers a type that no output
                         // asks for, while the type the outputs need has lost its input.
                         setBinary(p, {Device, Input, 0, Inputtype}, Zub::Aes2);
                     },
                     {ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, Input, 0, Inputtype}}}},
        DerivedCase {"InputTwice",
                     [](DevicePreset *p) {
                         // The second input copies the type of the first. The report names the
                         // second input as a whole, as it is the input and not its type that is
                         // too much.
                         const int type = p->readValue({Device, Input, 0, Inputtype}).toInt();
                         p->setNChildren(deviceAddress(), Input, 2);
                         setBinary(p, {Device, Input, 1, Inputtype}, type);
                     },
                     {ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, Input, 1}}}},
        DerivedCase {"OutputWithoutItsInput",
                     [](DevicePreset *p) { p->setNChildren(deviceAddress(), Input, 0); },
                     {ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, Output, 0, Inputtype}}}},
        DerivedCase {
            "CrossoverPairNamingAnOutputBeyondTheLast",
            [](DevicePreset *p) {
                // Index 5 lies beyond the last output, so this is a broken reference rather than a
                // contradiction between two values, and it is reported under another kind.
                setDirect(p, {Device, XoverLock, 0, OutputMap, 1}, 5);
            },
            {ZubPresetDescription::UnresolvedReference, {TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}}}}),
    [](const testing::TestParamInfo<DerivedCase> &info) { return std::string(info.param.name); });

TEST_F(ZubPresetRepair, RebuildsCrossoverLocks)
{
    const auto preset = defaultPreset(3);
    // Read before the damage, as the expected result of the rebuild.
    const QList<QPair<int, int>> pairs = ZubTestPresets::lockPairs(preset.get());
    ASSERT_FALSE(pairs.isEmpty());
    // Changes the lower partner of the first pair to output 2, while the outputs' input types
    // still call for the old pairs.
    setDirect(preset.get(), {Device, XoverLock, 0, OutputMap, 0}, 2);
    // Names the locks without an index: the report is about all of them, and the repair rebuilds
    // the whole set instead of correcting one entry.
    const PresetErrorReport report {ZubPresetDescription::InconsistentValues, {TreeItemAddress {Device, XoverLock}}};
    EXPECT_EQ(Zub::repairPreset(preset.get(), {report}), QList<PresetErrorReport>({report}));
    EXPECT_EQ(ZubTestPresets::lockPairs(preset.get()), pairs);
}

} // namespace

} // namespace test_zubpresetrepair
