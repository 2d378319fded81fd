/*
 * Checks how a batch address of a preset expands into single item addresses, and how the helpers
 * built on that expansion read, test and write the matching items, rebuild the crossover locks and
 * address a crossover pair. A test builds a preset, gives it outputs or locks, runs a helper and
 * compares the resulting texts, values or index pairs. Where the path of a write matters, the
 * preset gets a description that records writes or reacts to them. Such a description is declared
 * before its preset, so that it is destroyed after it.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "preset/qelexception.h"
#include "presetlogic/iirconfigurabilitypredicate.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_zubpresetdescriptiontables {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::addressTexts;
using ZubTestPresets::empty;
using ZubTestPresets::lockPairs;

TEST(ZubPresetDescriptionTables, LocksExpandToTheDeviceLocksThenEachCrossoverFlagKind)
{
    // Without any crossover lock the wildcard parts match nothing, which leaves the two flags of
    // the device itself.
    const auto preset = empty(6500);
    EXPECT_EQ(addressTexts(preset->compileAddrs(ZubPresetDescription::Locks)),
              QStringList({"/device[0]/delay-locked[0]", "/device[0]/spl-locked[0]"}));

    // The kind of flag is the outer order and the lock index the inner one: with two locks,
    // frequency is listed for lock 0 and lock 1 before order starts. Ordered lists are compared,
    // so swapping the two would fail.
    preset->setNChildren(deviceAddress(), XoverLock, 2);
    EXPECT_EQ(
        addressTexts(preset->compileAddrs(ZubPresetDescription::Locks)),
        QStringList({"/device[0]/delay-locked[0]", "/device[0]/spl-locked[0]",
                     "/device[0]/xover-lock[0]/frequency-locked[0]", "/device[0]/xover-lock[1]/frequency-locked[0]",
                     "/device[0]/xover-lock[0]/order-locked[0]", "/device[0]/xover-lock[1]/order-locked[0]",
                     "/device[0]/xover-lock[0]/characteristic-locked[0]",
                     "/device[0]/xover-lock[1]/characteristic-locked[0]"}));
    // The pattern is asked here, not a preset, so lock 4 is contained although the preset above
    // has two locks. An output map lies below a lock too, but is not one of the flags.
    EXPECT_TRUE(ZubPresetDescription::Locks.contains(TreeItemAddress {Device, XoverLock, 4, OrderLocked}));
    EXPECT_FALSE(ZubPresetDescription::Locks.contains(TreeItemAddress {Device, XoverLock, 0, OutputMap}));
}

TEST(ZubPresetDescriptionTables, SoftRangedItemsAreTheTargetDelaysOfAllOutputs)
{
    // The pattern has a wildcard for the output, so three outputs must give three addresses, in
    // rising order of their index.
    const auto preset = empty(6500);
    preset->setNOutputs(3);
    EXPECT_EQ(addressTexts(preset->compileAddrs(ZubPresetDescription::SoftRangedItems)),
              QStringList({"/device[0]/output[0]/crossover-fir[0]/target-delay[0]",
                           "/device[0]/output[1]/crossover-fir[0]/target-delay[0]",
                           "/device[0]/output[2]/crossover-fir[0]/target-delay[0]"}));
}

TEST(ZubBatchHelpers, ReadIntValuesGivesEveryMatchAsInt)
{
    const auto preset = empty(6500);
    ZubTestPresets::setOutputInputTypes(preset.get(), {3, 16, 25});
    // One output of three is muted, so the bools must come back as 0, 1, 0: a value of false is
    // listed like any other.
    preset->outputItem(1)->child(Mute, 0)->setDataFromVariant(true);

    EXPECT_EQ(readIntValues(preset.get(), TreeItemBatchAddress {Device, Output, Wildcard {}, Inputtype}),
              QVector<int>({3, 16, 25}));
    EXPECT_EQ(readIntValues(preset.get(), TreeItemBatchAddress {Device, Output, Wildcard {}, Mute}),
              QVector<int>({0, 1, 0}));
    // Text that is no number, and a batch address matching nothing.
    preset->setName(QStringLiteral("Stage left"));
    // Text that does not convert still takes its place in the result as 0, so the length equals
    // the number of matches. An output that does not exist adds no entry and raises no error.
    EXPECT_EQ(readIntValues(preset.get(), TreeItemBatchAddress {Device, Name}), QVector<int>({0}));
    EXPECT_TRUE(readIntValues(preset.get(), TreeItemBatchAddress {Device, Output, 7, Mute}).isEmpty());
}

TEST(ZubBatchHelpers, AnyValueMatchesAsksUntilTheFirstMatch)
{
    const auto preset = empty(6500);
    ZubTestPresets::setOutputInputTypes(preset.get(), {0, 5, 5, 9});
    const TreeItemBatchAddress inputTypes {Device, Output, Wildcard {}, Inputtype};
    // Counts how often the predicate is asked, which shows where the walk over the matches ends.
    int calls = 0;
    auto isAnalogSum = [&calls](QVariant value) {
        ++calls;
        return value.toInt() == Zub::AnalogSum;
    };
    // The types are 0, 5, 5, 9. The first call rejects 0, the second accepts 5, and the remaining
    // two outputs are not asked.
    EXPECT_TRUE(anyValueMatches(preset.get(), inputTypes, isAnalogSum));
    EXPECT_EQ(calls, 2);

    calls = 0;
    // The counter rises from 1 to 4 and is never below 0, so no value matches and the walk has to
    // visit all four outputs.
    EXPECT_FALSE(anyValueMatches(preset.get(), inputTypes, [&calls](QVariant) { return ++calls < 0; }));
    EXPECT_EQ(calls, 4);

    calls = 0;
    EXPECT_FALSE(anyValueMatches(preset.get(), TreeItemBatchAddress {Device, Output, 9, Inputtype}, isAnalogSum));
    EXPECT_EQ(calls, 0);
    // With no matching item the predicate is not called, so even an empty std::function does no
    // harm. As soon as there is an item to ask about, calling it throws std::bad_function_call.
    EXPECT_FALSE(anyValueMatches(preset.get(), TreeItemBatchAddress {Device, Output, 9, Inputtype}, {}));
    EXPECT_THROW(anyValueMatches(preset.get(), inputTypes, {}), std::bad_function_call);
}

TEST(ZubBatchHelpers, WriteValueToAllWritesEachMatchThroughTheRules)
{
    const RecordingZubDescription description;
    DevicePreset preset(&description);
    preset.setNOutputs(3);
    // Drops whatever was recorded while the preset was built and resized, so that the list
    // compared below holds just the writes of the helper.
    description.clear();

    writeValueToAll(&preset, TreeItemBatchAddress {Device, Output, Wildcard {}, Gain}, -6.0);
    EXPECT_EQ(
        addressTexts(description.writtenAddresses()),
        QStringList({"/device[0]/output[0]/gain[0]", "/device[0]/output[1]/gain[0]", "/device[0]/output[2]/gain[0]"}));
    EXPECT_EQ(readValues(&preset, TreeItemBatchAddress {Device, Output, Wildcard {}, Gain}),
              QVariantList({-6.0, -6.0, -6.0}));
}

TEST(ZubBatchHelpers, WriteValueToAllStopsAtARefusedValueKeepingEarlierWrites)
{
    const auto preset = empty(6500);
    preset->setNOutputs(2);
    // Joins three parts in a fixed order: one that accepts 30, one that refuses it, and one that
    // would accept it but comes after the refusal.
    TreeItemBatchAddress address {Device, Output, 0, Gain};
    address << TreeItemAddress {Device, Output, 1, Inputtype} << TreeItemAddress {Device, Output, 1, Gain};
    // 30 is a gain but no input type.
    EXPECT_THROW(writeValueToAll(preset.get(), address, 30), IllegalItemData);
    // The exception undoes nothing: the gain written before it stays at 30, and the gain after it
    // was not reached. A caller that needs all or nothing has to restore the values itself.
    EXPECT_EQ(preset->readValue(TreeItemAddress {Device, Output, 0, Gain}).toInt(), 30);
    EXPECT_NE(preset->readValue(TreeItemAddress {Device, Output, 1, Gain}).toInt(), 30);
}

// Every write of a "virtual" flag adds an output: a batch address expanded after each write would never end.
class GrowingDescription : public ZubPresetDescription
{
public:
    GrowingDescription()
        : ZubPresetDescription(QStringLiteral(":/config"))
    {
    }
    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        // The write itself is done first, so the output is added to a preset that already holds
        // the new flag. The limit of 6 keeps the test finite even if the address were expanded
        // again after each write.
        const bool changed = ZubPresetDescription::writeValue(preset, address, value);
        if (address.lastTag() == Virtual && preset->nOutputs() < 6)
            preset->setNOutputs(preset->nOutputs() + 1);
        // Reports the result of the base class alone; the added output does not count as a change
        // of the written item.
        return changed;
    }
};

TEST(ZubBatchHelpers, WriteValueToAllExpandsTheAddressOnceBeforeWriting)
{
    const GrowingDescription description;
    DevicePreset preset(&description);
    preset.setNOutputs(2);
    writeValueToAll(&preset, TreeItemBatchAddress {Device, Output, Wildcard {}, Virtual}, true);
    // Outputs 0 and 1 match at the start and each write adds one output: 2 + 2 = 4. The two new
    // outputs are not written, hence two virtual ones followed by two real ones. Expanding again
    // after each write would go on to 6 outputs.
    EXPECT_EQ(preset.nOutputs(), 4);
    EXPECT_EQ(ZubTestPresets::layoutOf(&preset), QStringLiteral("vvrr"));
}

struct LockCase
{
    // One input type per output, in the order of the outputs.
    QList<int> inputTypes;
    // The expected locks in order, each as the indices of its lower and its upper output.
    QList<QPair<int, int>> pairs;
};

class ZubRebuildXoverLocks : public testing::TestWithParam<LockCase>
{
};

TEST_P(ZubRebuildXoverLocks, PairsEachOutputWithTheNearestLaterOneOfItsType)
{
    const LockCase c = GetParam();
    const auto preset = empty(6500);
    // Locks that were there before are reused or removed.
    preset->setNChildren(deviceAddress(), XoverLock, 3);
    // The preset has no outputs set here: the pairs come from the list of types that is passed in,
    // not from the tree.
    rebuildXoverLocks(preset.get(), c.inputTypes);
    EXPECT_EQ(lockPairs(preset.get()), c.pairs);
}

// In 0, 0, 3, 0 output 0 pairs with 1, output 1 passes over output 2 and pairs with 3, and the
// others find no later partner. Type 16 is left out of pairing, even between two neighbours that
// both have it.
INSTANTIATE_TEST_SUITE_P(ZubRebuildXoverLocks, ZubRebuildXoverLocks,
                         testing::Values(LockCase {{0, 0, 0, 0}, {{0, 1}, {1, 2}, {2, 3}}},
                                         LockCase {{3, 4, 3, 4}, {{0, 2}, {1, 3}}}, LockCase {{0, 16, 16, 0}, {{0, 3}}},
                                         LockCase {{0, 0, 3, 0}, {{0, 1}, {1, 3}}},
                                         LockCase {{0, 16, 0, 0}, {{0, 2}, {2, 3}}}, LockCase {{3, 3, 4, 5}, {{0, 1}}},
                                         LockCase {{16, 16}, {}}, LockCase {{2}, {}}, LockCase {{}, {}},
                                         LockCase {{1, 1, 1, 1, 1, 1}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}}));

TEST(ZubRebuildXoverLocksFlags, KeepTheFlagsOfLocksThatStay)
{
    const auto preset = empty(6500);
    rebuildXoverLocks(preset.get(), {0, 0, 0});
    // This pointer is used again after the second rebuild, so the test also relies on lock 0 being
    // kept as the same item rather than deleted and created anew.
    TreeItem *first = preset->itemForAddress(TreeItemAddress {Device, XoverLock, 0});
    first->child(FrequencyLocked, 0)->setDataFromVariant(true);
    first->child(OverlapRatio, 0)->setDataFromVariant(0.25);

    // Two pairs shrink to one. Lock 0 changes its outputs from 0 and 1 to 0 and 2, while its flag
    // and its ratio must survive.
    rebuildXoverLocks(preset.get(), {0, 3, 0});
    EXPECT_EQ(lockPairs(preset.get()), (QList<QPair<int, int>> {{0, 2}}));
    EXPECT_TRUE(first->getChildData(FrequencyLocked).toBool());
    EXPECT_DOUBLE_EQ(first->getChildData(OverlapRatio).toDouble(), 0.25);
}

TEST(ZubRebuildXoverLocksFlags, ResizeThroughTheRulesButSetOutputMapsOnTheTree)
{
    const RecordingZubDescription description;
    DevicePreset preset(&description);
    description.clear();
    // Three outputs of one type need two locks, so one resize to 2 is recorded. The output maps
    // are filled in without a recorded write, so a rule that reacts to writes does not run for
    // them.
    rebuildXoverLocks(&preset, {3, 3, 3});
    EXPECT_EQ(description.resizes, (QList<QPair<QString, int>> {{QStringLiteral("xover-lock"), 2}}));
    EXPECT_TRUE(description.writes.isEmpty());
    EXPECT_EQ(lockPairs(&preset), (QList<QPair<int, int>> {{0, 1}, {1, 2}}));
}

TEST(ZubRebuildXoverLocksFlags, MoreLocksThanTheDescriptionAllowsAreRefused)
{
    const auto preset = empty(6500);
    // Seven equal types need six locks, one more than the five that the longest accepted list
    // above asks for. The refusal must leave no partly built set behind.
    EXPECT_THROW(rebuildXoverLocks(preset.get(), {0, 0, 0, 0, 0, 0, 0}), FailedChildCreationError);
    EXPECT_EQ(preset->nChildren(deviceAddress(), XoverLock), 0);
}

TEST(ZubRebuildXoverLocksFlags, RebuildTheLocksStoredInTheDefaultPresets)
{
    for (const char *file : {"default-zub-2way.xml", "default-zub-4way.xml", "default-dolk.xml", "default-vk5.xml"}) {
        const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource(file));
        ASSERT_NE(preset, nullptr) << file;
        // Read before the locks are deleted below: these stored pairs are what the rebuild has to
        // reproduce.
        const QList<QPair<int, int>> stored = lockPairs(preset.get());
        // The DSP module's outputs have no input type: they count as one.
        QList<int> inputTypes = readIntValues(preset.get(), {Device, Output, Wildcard {}, Inputtype}).toList();
        if (inputTypes.isEmpty())
            inputTypes = QVector<int>(preset->nOutputs(), 0).toList();
        // Starting from no locks makes sure that the pairs compared come from the rebuild and are
        // not left over from the file.
        preset->setNChildren(deviceAddress(), XoverLock, 0);
        rebuildXoverLocks(preset.get(), inputTypes);
        EXPECT_EQ(lockPairs(preset.get()), stored) << file;
    }
}

TEST(ZubBatchHelpers, XoverPairAddressNamesTheUpperEdgeBelowAndTheLowerEdgeAbove)
{
    const auto preset = empty(6500);
    preset->setNOutputs(3);
    // The lower output comes first, with its edge at index 1, then the upper output with its edge
    // at index 0. For the pair 1 and 2 these are the two edges that meet at the crossover.
    EXPECT_EQ(addressTexts(preset->compileAddrs(xoverPairAddress(QStringLiteral("frequency"), 1, 2))),
              QStringList({"/device[0]/output[1]/crossover-fir[0]/frequency[1]",
                           "/device[0]/output[2]/crossover-fir[0]/frequency[0]"}));
    // An output map never set matches every output.
    EXPECT_EQ(
        addressTexts(preset->compileAddrs(xoverPairAddress(QStringLiteral("order"), -1, 0))),
        QStringList({"/device[0]/output[0]/crossover-fir[0]/order[1]", "/device[0]/output[1]/crossover-fir[0]/order[1]",
                     "/device[0]/output[2]/crossover-fir[0]/order[1]",
                     "/device[0]/output[0]/crossover-fir[0]/order[0]"}));
}

TEST(IirConfigurabilityPredicate, FindsFlagsThatDifferFromTheOutputs)
{
    // The predicate is built with the flag of the output and answers true for a value that differs
    // from it.
    const IirConfigurabilityPredicate configurable(true);
    EXPECT_TRUE(configurable(false));
    EXPECT_FALSE(configurable(true));
    const IirConfigurabilityPredicate fixed(false);
    // Values are compared as bools: the text "true" differs from false, while an invalid QVariant
    // converts to false and so agrees.
    EXPECT_TRUE(fixed(QStringLiteral("true")));
    EXPECT_FALSE(fixed(QVariant()));

    const auto preset = empty(6500);
    preset->setNOutputs(1);
    preset->setNChildren(outputAddress(0), Eq, 2);
    preset->setNChildren(outputAddress(0), Filter, 1);
    // Two batch addresses are joined, so one call covers the equalizers as well as the filters of
    // the output.
    TreeItemBatchAddress flags {Device, Output, 0, Eq, Wildcard {}, IsSpecial};
    flags << TreeItemBatchAddress {Device, Output, 0, Filter, Wildcard {}, IsSpecial};
    writeValueToAll(preset.get(), flags, true);
    EXPECT_FALSE(anyValueMatches(preset.get(), flags, IirConfigurabilityPredicate(true)));
    // One differing flag among three items is enough to be found, here in the last part of the
    // joined address.
    preset->writeValue(TreeItemAddress {Device, Output, 0, Filter, 0, IsSpecial}, false);
    EXPECT_TRUE(anyValueMatches(preset.get(), flags, IirConfigurabilityPredicate(true)));
}

} // namespace

} // namespace test_zubpresetdescriptiontables
