/*
 * Checks which inconsistencies a preset reports about itself, where it reports them and in which
 * order. The tests build a preset, plant faults with setDirect(), which leaves the contradiction
 * in place, and compare the text form of errorReports(). Values written with writeValue() pass
 * through the rules instead and serve to set up states that are allowed. In the expected strings a
 * number comes first, then the address; here it is 4 for references without a target, 1 for values
 * that contradict others and 0 for the gain out of range.
 */
#include "zubtestproject.h"

#include <gtest/gtest.h>

namespace test_zuberrorreports {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::describeReports;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

// Three outputs with one filter and one EQ each, IIRs not configurable, crossover locks between the outputs: a
// preset without faults.
std::unique_ptr<DevicePreset> clean()
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    // Comes first, because the loop addresses children of the outputs.
    preset->setNOutputs(3);
    for (int k = 0; k < 3; ++k) {
        preset->setNChildren(outputAddress(k), Filter, 1);
        preset->setNChildren(outputAddress(k), Eq, 1);
        preset->writeValue(outputAddress(k).child(IirsConfigurable), false);
    }
    // Has to come last: writing an input type derives the inputs and crossover locks from all
    // outputs present. For an amplifier preset the resize alone creates no locks.
    preset->writeValue(outputAddress(0).child(Inputtype), Zub::User1);
    return preset;
}

TEST(ZubErrorReports, AConsistentPresetHasNone)
{
    const auto preset = clean();
    // Three outputs in a chain give two locks, one for outputs 0 and 1 and one for outputs 1 and
    // 2. The tests below rely on both.
    ASSERT_EQ(preset->nChildren(deviceAddress(), XoverLock), 2);
    EXPECT_EQ(describeReports(preset->errorReports()), QStringList());

    // Set locks that hold are no fault.
    preset->writeValue(TreeItemAddress {Device, DelayLocked}, true);
    preset->writeValue(TreeItemAddress {Device, XoverLock, 1, OrderLocked}, true);
    EXPECT_EQ(describeReports(preset->errorReports()), QStringList());
}

TEST(ZubErrorReports, ReportsComeInTheOrderOfTheChecks)
{
    // Planting the faults in reverse shows that the order of the reports comes from the checks and
    // not from the order of the writes.
    const auto preset = clean();
    // In reverse order of the checks.
    preset->writeValue(TreeItemAddress {Device, DelayLocked}, true);
    // The delay lock above was set while it still held. This direct write then moves the delay of
    // one output alone, so the lock is reported.
    setDirect(preset.get(), TreeItemAddress {Device, Output, 2, CrossoverFir, TargetDelay}, 7.0);
    // Lock 1 now ties output 2 to itself. The number names an existing output, so the lock as a
    // whole is reported and not its map entry.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 1, OutputMap, 0}, 2);
    // Outputs 0 to 2 exist, so 5 refers to nothing and the map entry itself is reported.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}, 5);
    // This one change accounts for two reports: input 0 has a type that does not fit, and output 0
    // no longer finds its input.
    setDirect(preset.get(), TreeItemAddress {Device, Input, 0, Inputtype}, QStringLiteral("Analog1"));
    setDirect(preset.get(), TreeItemAddress {Device, Output, 2, Filter, 0, IsSpecial}, true);
    setDirect(preset.get(), TreeItemAddress {Device, Output, 2, Filter, 0, Order}, 6);
    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, IirsConfigurable}, true);
    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, Delay}, 2);
    setDirect(preset.get(), TreeItemAddress {Device, Output, 0, LimiterType}, QStringLiteral("2 Band"));
    setDirect(preset.get(), TreeItemAddress {Device, Output, 0, Filter, 0, Active}, true);
    // An output gain beyond the description's range.
    setDirect(preset.get(), TreeItemAddress {Device, Output, 0, Gain}, 1000.0);

    // The whole list is compared, so a missing, additional or misplaced report fails the test.
    EXPECT_EQ(describeReports(preset->errorReports()),
              QStringList({"0 /device[0]/output[0]/gain[0]", "1 /device[0]/xover-type[0]",
                           "1 /device[0]/output[0]/limiter-type[0]", "1 /device[0]/output[1]/delay[0]",
                           "1 /device[0]/output[1]/is-special[0]", "1 /device[0]/output[1]/iirs-configurable[0]",
                           "1 /device[0]/output[2]/iirs-configurable[0]",
                           "1 /device[0]/output[2]/filter[0]/max-order[0]", "1 /device[0]/input[0]/inputtype[0]",
                           "1 /device[0]/output[0]/inputtype[0]", "4 /device[0]/xover-lock[0]/output-map[1]",
                           "1 /device[0]/xover-lock[1]", "1 /device[0]/delay-locked[0]"}));
}

TEST(ZubErrorReports, OutputMapsAreReferencesToOutputs)
{
    const auto preset = clean();
    // -1 is not treated as a broken reference: lock 0 gets a report of its own and none for its
    // map entries.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 0}, -1);
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}, -1);
    // 3 is one past the last output index, 2. The report about it precedes the one for lock 0, so
    // the references of all locks are checked before the locks themselves.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 1, OutputMap, 1}, 3);
    EXPECT_EQ(describeReports(preset->errorReports()),
              QStringList({"4 /device[0]/xover-lock[1]/output-map[1]", "1 /device[0]/xover-lock[0]"}));

    // The DSP module maps its channels under the device.
    const auto module = empty(2000);
    // With outputs 0 and 1, the 2 written below is the first number without an output.
    module->setNOutputs(2);
    setDirect(module.get(), TreeItemAddress {Device, OutputMap, 3}, 2);
    // Looks for this one report, because the otherwise empty module may have others.
    EXPECT_TRUE(describeReports(module->errorReports()).contains(QStringLiteral("4 /device[0]/output-map[3]")));
}

TEST(ZubErrorReports, MeasurementsMustExistInTheProject)
{
    ZubTestProject project;
    // Id 5 is the one measurement inserted here, so 6 on output 2 has no counterpart.
    project.measurements.insert(5, {1.0, 0.0});
    const auto preset = clean();
    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, MeasurementId}, 5);
    setDirect(preset.get(), TreeItemAddress {Device, Output, 2, MeasurementId}, 6);
    // Without the project nothing is known of its measurements.
    EXPECT_EQ(describeReports(preset->errorReports()), QStringList());
    // The reports are computed anew on request, so attaching the context changes the answer for an
    // unchanged preset.
    preset->setContext(&project.context);
    const QStringList reports = describeReports(preset->errorReports());
    EXPECT_TRUE(reports.contains(QStringLiteral("4 /device[0]/output[2]/measurement-id[0]")));
    EXPECT_FALSE(reports.contains(QStringLiteral("4 /device[0]/output[1]/measurement-id[0]")));
    // Output 0 was given no measurement id, and an unset id does not count as a missing
    // measurement.
    EXPECT_FALSE(reports.contains(QStringLiteral("4 /device[0]/output[0]/measurement-id[0]")));
}

TEST(ZubErrorReports, FilterOrdersAreCheckedOnlyWhereTheDescriptionHasAMaximum)
{
    const auto preset = clean();
    // User-configurable IIRs, which an IIR crossover allows.
    preset->writeValue(TreeItemAddress {Device, XoverType}, Zub::XoverIir);
    preset->writeValue(TreeItemAddress {Device, Output, 0, IsSpecial}, true);
    preset->writeValue(TreeItemAddress {Device, Output, 0, IirsConfigurable}, true);
    // The maximum itself is allowed: order 4 with maximum 4 gives no report, while order 6 below
    // does.
    setDirect(preset.get(), TreeItemAddress {Device, Output, 0, Filter, 0, MaxOrder}, 4);
    setDirect(preset.get(), TreeItemAddress {Device, Output, 0, Filter, 0, Order}, 4);
    EXPECT_EQ(describeReports(preset->errorReports()), QStringList());
    setDirect(preset.get(), TreeItemAddress {Device, Output, 0, Filter, 0, Order}, 6);
    EXPECT_EQ(describeReports(preset->errorReports()), QStringList({"1 /device[0]/output[0]/filter[0]/max-order[0]"}));
    const auto dolk = empty(6401);
    dolk->setNChildren(outputAddress(0), Filter, 1);
    setDirect(dolk.get(), TreeItemAddress {Device, Output, 0, Filter, 0, IsSpecial}, true);
    // The same kind of filter as in the amplifier preset, but this description has no maximum
    // order, so even 12 must not be reported for it.
    setDirect(dolk.get(), TreeItemAddress {Device, Output, 0, Filter, 0, Order}, 12);
    // Other reports are tolerated; what counts is that none ends at the maximum order.
    for (const PresetErrorReport &report : dolk->errorReports())
        EXPECT_NE(report.addresses.last().lastTag(), MaxOrder);
}

} // namespace

} // namespace test_zuberrorreports
