/*
 * Checks how the lock flags of a preset are resolved into the items they tie, the conditions they
 * need and the error reports given when they do not hold. The tests build small presets in memory,
 * store values and flags with setDirect so that nothing is synchronised, and then query the Zub
 * functions on the preset as it stands. A device flag ties one value across the outputs, while a
 * flag of a crossover lock ties two facing edges found through the lock's output map. The last
 * test runs the same check on the default preset files.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "presetlogic/zublocks.h"

#include <gtest/gtest.h>

namespace test_zublocks {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::addressTexts;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

// Edge 0 is the lower and edge 1 the upper crossover edge of an output. Values that an output has
// once, such as the target delay, take index 0.
TreeItemAddress xoverValue(int output, QLatin1String tag, int edge)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag, edge};
}

// The last index is left out and counts as 0: lockFlag(1, FrequencyLocked) reads
// /device[0]/xover-lock[1]/frequency-locked[0] as text.
TreeItemAddress lockFlag(int lock, QLatin1String flag)
{
    return TreeItemAddress {Device, XoverLock, lock, flag};
}

// An amplifier preset with the outputs and crossover locks pairing neighbouring outputs.
std::unique_ptr<DevicePreset> chained(int outputs)
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    preset->setNOutputs(outputs);
    // One zero entry for each output. With three outputs this gives lock 0 for outputs 0 and 1,
    // and lock 1 for outputs 1 and 2.
    rebuildXoverLocks(preset.get(), QVector<int>(outputs, 0).toList());
    return preset;
}

// An address and the texts of the items it must tie in a preset with three outputs. An empty list
// means that the address ties nothing.
struct TiedCase
{
    TreeItemAddress lock;
    QStringList tied;
};

class ZubLockedItems : public testing::TestWithParam<TiedCase>
{
};

TEST_P(ZubLockedItems, NameTheItemsEachFlagTies)
{
    const auto preset = chained(3);
    // Compiling the batch address against the preset resolves it to the single items that exist,
    // so the comparison covers which items are tied and also their order.
    EXPECT_EQ(addressTexts(preset->compileAddrs(Zub::lockedItemsAddress(GetParam().lock, preset.get()))),
              GetParam().tied);
}

// A device flag ties one item on each of the three outputs. A flag of lock k ties edge 1 of output
// k and edge 0 of output k + 1, so lock 1 gives frequency[1] of output 1 and frequency[0] of
// output 2.
INSTANTIATE_TEST_SUITE_P(ZubLocks, ZubLockedItems,
                         testing::Values(TiedCase {TreeItemAddress {Device, DelayLocked},
                                                   {"/device[0]/output[0]/crossover-fir[0]/target-delay[0]",
                                                    "/device[0]/output[1]/crossover-fir[0]/target-delay[0]",
                                                    "/device[0]/output[2]/crossover-fir[0]/target-delay[0]"}},
                                         TiedCase {TreeItemAddress {Device, SplLocked},
                                                   {"/device[0]/output[0]/crossover-fir[0]/target-spl[0]",
                                                    "/device[0]/output[1]/crossover-fir[0]/target-spl[0]",
                                                    "/device[0]/output[2]/crossover-fir[0]/target-spl[0]"}},
                                         TiedCase {lockFlag(1, FrequencyLocked),
                                                   {"/device[0]/output[1]/crossover-fir[0]/frequency[1]",
                                                    "/device[0]/output[2]/crossover-fir[0]/frequency[0]"}},
                                         TiedCase {lockFlag(0, OrderLocked),
                                                   {"/device[0]/output[0]/crossover-fir[0]/order[1]",
                                                    "/device[0]/output[1]/crossover-fir[0]/order[0]"}},
                                         TiedCase {lockFlag(0, CharacteristicLocked),
                                                   {"/device[0]/output[0]/crossover-fir[0]/characteristic[1]",
                                                    "/device[0]/output[1]/crossover-fir[0]/characteristic[0]"}},
                                         // Not lock flags.
                                         TiedCase {lockFlag(0, OverlapActive), {}},
                                         TiedCase {TreeItemAddress {Device, Gain}, {}}));

// Covers both ways in which output-map[1], the upper output of lock 0, can fail to name an output:
// a negative index and one past the last output.
TEST(ZubLocks, ACrossoverLockWithoutBothOutputsTiesNothing)
{
    const auto preset = chained(3);
    // A map of -1 would be a wildcard over every output.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}, -1);
    // Tested before compileAddrs, so the address itself must be empty and not just what it
    // resolves to. Even the edge of output 0, which exists, is left out.
    EXPECT_TRUE(Zub::lockedItemsAddress(lockFlag(0, FrequencyLocked), preset.get()).isEmpty());
    // A map beyond the outputs ties what exists: nothing above.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}, 5);
    // Outputs run from 0 to 2, so output 5 yields no item and the edge of output 0 remains alone.
    // Callers must not count on two items for a crossover lock.
    EXPECT_EQ(addressTexts(preset->compileAddrs(Zub::lockedItemsAddress(lockFlag(0, FrequencyLocked), preset.get()))),
              QStringList({"/device[0]/output[0]/crossover-fir[0]/frequency[1]"}));
}

// A precondition pairs an address with the value it must hold for the lock to be valid. The device
// flags need none, as they only compare values.
TEST(ZubLocks, OnlyCrossoverLocksHavePreconditions)
{
    const auto preset = chained(3);
    EXPECT_TRUE(Zub::lockPreconditions(TreeItemAddress {Device, DelayLocked}, preset.get()).isEmpty());
    EXPECT_TRUE(Zub::lockPreconditions(TreeItemAddress {Device, SplLocked}, preset.get()).isEmpty());
    for (QLatin1String flag : {FrequencyLocked, OrderLocked, CharacteristicLocked}) {
        const QList<Zub::LockPrecondition> conditions = Zub::lockPreconditions(lockFlag(1, flag), preset.get());
        // A wrong size ends the test here, so at(0) is not called on an empty list.
        ASSERT_EQ(conditions.size(), 1) << flag.data();
        // Lock 1 pairs outputs 1 and 2, and the condition falls on the upper one: output 2 must
        // not be low-pass only.
        EXPECT_EQ(conditions.at(0).first, (TreeItemAddress {Device, Output, 2, CrossoverFir, LowPassOnly}));
        EXPECT_EQ(conditions.at(0).second, QVariant(false));
    }
}

TEST(ZubLockCheck, DelayLockReportsTargetDelaysThatEncodeDifferently)
{
    const auto preset = chained(3);
    const TreeItemAddress delayLocked {Device, DelayLocked};
    for (int k = 0; k < 3; ++k)
        setDirect(preset.get(), xoverValue(k, TargetDelay, 0), 5.0);
    // Not set: nothing, whatever the values.
    setDirect(preset.get(), xoverValue(2, TargetDelay, 0), 5.1);
    EXPECT_TRUE(Zub::lockErrorReports(preset.get()).isEmpty());

    // Storing the flag directly does not copy the first delay to the others. The delays stay 5.0,
    // 5.0 and 5.1 ms, which is 50 steps against 51, so the lock is broken.
    setDirect(preset.get(), delayLocked, true);
    EXPECT_EQ(Zub::lockErrorReports(preset.get()),
              QList<PresetErrorReport>({{ZubPresetDescription::InconsistentValues, {delayLocked}}}));
    // Target delays are stored in 0.1 ms steps on the device: 5.04 ms is 5 ms there.
    setDirect(preset.get(), xoverValue(2, TargetDelay, 0), 5.04);
    // 5.04 ms is 50.4 steps and rounds to 50, like 5.0 ms. The check must compare the encoded
    // values, since comparing the doubles would report an error here.
    EXPECT_TRUE(Zub::lockErrorReports(preset.get()).isEmpty());
}

// A lock is broken by tied values that differ or by an unmet precondition. Each cause is tried
// while the other is in order, so that neither can hide a failure of the other.
TEST(ZubLockCheck, CrossoverLockNeedsEqualEdgesAndAnUpperOutputThatIsNotLowPassOnly)
{
    const auto preset = chained(2);
    const TreeItemAddress orderLocked = lockFlag(0, OrderLocked);
    setDirect(preset.get(), orderLocked, true);
    setDirect(preset.get(), xoverValue(0, Order, 1), 4);
    setDirect(preset.get(), xoverValue(1, Order, 0), 4);
    EXPECT_TRUE(Zub::lockErrorReports(preset.get()).isEmpty());
    // The lower edge of output 0 is not tied.
    setDirect(preset.get(), xoverValue(0, Order, 0), 8);
    EXPECT_TRUE(Zub::lockErrorReports(preset.get()).isEmpty());

    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, CrossoverFir, LowPassOnly}, true);
    // Both tied orders are still 4, so this report comes from the precondition alone.
    EXPECT_EQ(Zub::lockErrorReports(preset.get()),
              QList<PresetErrorReport>({{ZubPresetDescription::InconsistentValues, {orderLocked}}}));

    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, CrossoverFir, LowPassOnly}, false);
    // The precondition is met again, and now 4 against 6 breaks the lock.
    setDirect(preset.get(), xoverValue(1, Order, 0), 6);
    EXPECT_TRUE(Zub::isLockBroken(preset.get(), orderLocked));
    EXPECT_EQ(Zub::lockErrorReports(preset.get()).size(), 1);
}

TEST(ZubLockCheck, ACrossoverLockPointingBeyondTheOutputsIsReported)
{
    // With two outputs, 2 is the first index past the end, 5 lies further out and -1 names no
    // output. Such a lock has no pair of values to compare, so finding no difference must not
    // count as holding.
    for (int above : {2, 5, -1}) {
        const auto preset = chained(2);
        const TreeItemAddress frequencyLocked = lockFlag(0, FrequencyLocked);
        setDirect(preset.get(), frequencyLocked, true);
        setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}, above);
        EXPECT_EQ(Zub::lockErrorReports(preset.get()),
                  QList<PresetErrorReport>({{ZubPresetDescription::InconsistentValues, {frequencyLocked}}}))
            << above;
    }
}

// Reports are grouped by kind of flag: delay, SPL, the frequency flags and then the characteristic
// flags, with lock 0 before lock 1 inside a group.
TEST(ZubLockCheck, ReportsFollowTheOrderOfTheLockPatterns)
{
    const auto preset = chained(3);
    // These values break the delay, the SPL and the frequency pairs of both locks, by moving one
    // tied value away from its partners.
    setDirect(preset.get(), xoverValue(1, TargetDelay, 0), 7.0);
    setDirect(preset.get(), xoverValue(1, TargetSpl, 0), 90.0);
    setDirect(preset.get(), xoverValue(1, Frequency, 1), 2000.0);
    setDirect(preset.get(), xoverValue(0, Frequency, 1), 200.0);
    // Breaks the characteristic pair of lock 0 only. The pair of lock 1 stays equal, so six flags
    // are set below but five are reported.
    preset->itemForAddress(xoverValue(0, Characteristic, 1))->setDataFromBinaryImported(3);
    // Listed in the reverse of the expected order, so reports that followed the order of the
    // writes would fail the test.
    const QList<TreeItemAddress> flags {lockFlag(1, CharacteristicLocked),   lockFlag(0, CharacteristicLocked),
                                        lockFlag(1, FrequencyLocked),        lockFlag(0, FrequencyLocked),
                                        TreeItemAddress {Device, SplLocked}, TreeItemAddress {Device, DelayLocked}};
    for (const TreeItemAddress &flag : flags)
        setDirect(preset.get(), flag, true);

    QList<TreeItemAddress> reported;
    for (const PresetErrorReport &report : Zub::lockErrorReports(preset.get())) {
        EXPECT_EQ(report.kind, ZubPresetDescription::InconsistentValues);
        // A report carries a list of addresses; joining the lists in turn keeps the order of the
        // reports.
        reported.append(report.addresses);
    }
    EXPECT_EQ(
        addressTexts(reported),
        QStringList({"/device[0]/delay-locked[0]", "/device[0]/spl-locked[0]",
                     "/device[0]/xover-lock[0]/frequency-locked[0]", "/device[0]/xover-lock[1]/frequency-locked[0]",
                     "/device[0]/xover-lock[0]/characteristic-locked[0]"}));
}

// Ties the data to the check: a default file whose locked values drift apart, or a check that
// becomes too strict, fails here with the file name.
TEST(ZubLockCheck, TheLocksOfTheDefaultPresetsHold)
{
    for (const char *file : {"default-zub-1way.xml", "default-zub-2way.xml", "default-zub-3way.xml",
                             "default-zub-4way.xml", "default-dolk.xml", "default-vk5.xml"}) {
        const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource(file));
        // A null preset ends the test before the pointer is used, and the files after it are then
        // not checked.
        ASSERT_NE(preset, nullptr) << file;
        EXPECT_TRUE(Zub::lockErrorReports(preset.get()).isEmpty()) << file;
    }
}

} // namespace

} // namespace test_zublocks
