/*
 * Checks what a write to one item does to the others: tied values follow while a lock is set,
 * crossover FIRs are reset, orders are fitted to their characteristic, and taps and delays become
 * even. Starting values mostly go in through setDirect, which stores without synchronising, and
 * the step under test then goes through writeValue. Its result tells whether anything stored has
 * changed, so repeating a write answers false. Two tests call the preset description directly, one
 * to see the synchronising step without the write that follows it, the other to write below the
 * level at which locks act.
 */
#include "zubtestproject.h"

#include "presetlogic/zublocks.h"

#include <gtest/gtest.h>

namespace test_zublocksync {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

TreeItemAddress xoverValue(int output, QLatin1String tag, int edge = 0)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag, edge};
}

// The wildcard covers the outputs in order, so entry k of the list belongs to output k.
QVariantList targetDelays(const DevicePreset *preset)
{
    return readValues(preset, TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, TargetDelay});
}

// Three outputs chained by crossover locks, target delays 5, 7 and 9 ms.
std::unique_ptr<DevicePreset> threeWay()
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    preset->setNOutputs(3);
    rebuildXoverLocks(preset.get(), {0, 0, 0});
    // Three different delays make it visible afterwards which output a copied value came from.
    for (int k = 0; k < 3; ++k)
        setDirect(preset.get(), xoverValue(k, TargetDelay), 5.0 + 2 * k);
    return preset;
}

// The cast is unchecked, so the preset must really have a ZubPresetDescription, as the ones built
// here do. The reference points at the object behind presetDescription() and must not outlive it.
const ZubPresetDescription &descriptionOf(const DevicePreset *preset)
{
    return static_cast<const ZubPresetDescription &>(*preset->presetDescription());
}

TEST(ZubLockSync, SwitchingTheDelayLockOnCopiesTheFirstTargetDelay)
{
    const auto preset = threeWay();
    // Output 0 is the source when the lock goes on: its 5.0 replaces the 7.0 and 9.0 of the other
    // outputs.
    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, DelayLocked}, true));
    EXPECT_EQ(targetDelays(preset.get()), QVariantList({5.0, 5.0, 5.0}));
    EXPECT_TRUE(preset->readValue(TreeItemAddress {Device, DelayLocked}).toBool());

    // Already equal: nothing to synchronise, and the flag is stored already.
    EXPECT_FALSE(preset->writeValue(TreeItemAddress {Device, DelayLocked}, true));
}

TEST(ZubLockSync, ATiedItemWrittenWhileLockedGoesToAll)
{
    const auto preset = threeWay();
    preset->writeValue(TreeItemAddress {Device, DelayLocked}, true);
    // While the lock is set, the written output is the source, here output 2, and not output 0 as
    // on switching on.
    EXPECT_TRUE(preset->writeValue(xoverValue(2, TargetDelay), 8.0));
    EXPECT_EQ(targetDelays(preset.get()), QVariantList({8.0, 8.0, 8.0}));

    // Switching the lock off synchronises nothing; only the flag changes.
    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, DelayLocked}, false));
    // The flag is off already, so this write changes nothing.
    EXPECT_FALSE(preset->writeValue(TreeItemAddress {Device, DelayLocked}, false));
    // With the lock off only output 2 takes the 6.0. The others keep the 8.0 they received while
    // locked; their earlier delays do not come back.
    EXPECT_TRUE(preset->writeValue(xoverValue(2, TargetDelay), 6.0));
    EXPECT_EQ(targetDelays(preset.get()), QVariantList({8.0, 8.0, 6.0}));
}

// Lock 1 pairs edge 1 of output 1 with edge 0 of output 2. Switching it on has to meet the
// precondition as well as copy the value, because a copied frequency alone would leave the lock
// broken while output 2 is low-pass only.
TEST(ZubLockSync, SwitchingACrossoverLockOnFirstMakesTheUpperOutputCrossOver)
{
    const auto preset = threeWay();
    setDirect(preset.get(), xoverValue(1, Frequency, 1), 2000.0);
    setDirect(preset.get(), xoverValue(2, Frequency, 0), 2500.0);
    setDirect(preset.get(), xoverValue(2, LowPassOnly), true);
    const TreeItemAddress flag {Device, XoverLock, 1, FrequencyLocked};

    EXPECT_TRUE(preset->writeValue(flag, true));
    EXPECT_FALSE(preset->readValue(xoverValue(2, LowPassOnly)).toBool());
    // The lower output is the source on switching on: 2000 from output 1 replaces the 2500 of
    // output 2.
    EXPECT_EQ(preset->readValue(xoverValue(2, Frequency, 0)).toDouble(), 2000.0);
    // Other edges stay.
    EXPECT_EQ(preset->readValue(xoverValue(0, Frequency, 1)).toDouble(), 1000.0);

    // The locked pair follows writes to either edge.
    preset->writeValue(xoverValue(2, Frequency, 0), 3000.0);
    // Here the value travels from the upper output down to the lower one, so the pair follows in
    // both directions.
    EXPECT_EQ(preset->readValue(xoverValue(1, Frequency, 1)).toDouble(), 3000.0);
}

// The arguments are the preset, the address being written, the lock asked about and the new value.
// True means that tied values were changed on behalf of this lock.
TEST(ZubLockSync, SyncIfNeededAnswersOnlyForTheLockAndItsTiedItems)
{
    const auto preset = threeWay();
    const ZubPresetDescription &description = descriptionOf(preset.get());
    const TreeItemAddress lock {Device, DelayLocked};
    // An unrelated value, and a tied value while the lock is off.
    EXPECT_FALSE(description.syncIfNeeded(preset.get(), TreeItemAddress {Device, Gain}, lock, 3.0));
    // The address is tied, but the lock is off. The 3.0 is neither spread nor stored on output 1,
    // so the delays stay at 5, 7 and 9.
    EXPECT_FALSE(description.syncIfNeeded(preset.get(), xoverValue(1, TargetDelay), lock, 3.0));
    EXPECT_EQ(targetDelays(preset.get()), QVariantList({5.0, 7.0, 9.0}));
    // Switching on: the values change, the flag itself is left to the write.
    EXPECT_TRUE(description.syncIfNeeded(preset.get(), lock, lock, true));
    EXPECT_EQ(targetDelays(preset.get()), QVariantList({5.0, 5.0, 5.0}));
    EXPECT_FALSE(preset->readValue(lock).toBool());
}

TEST(ZubLockSync, ALockTyingNothingCopiesNothing)
{
    const auto preset = threeWay();
    const TreeItemAddress flag {Device, XoverLock, 0, OrderLocked};
    // The preset has outputs 0 to 2, so neither -1 nor 4 names one and both ends of the lock are
    // without an output. A -1 taken as a wildcard would reach every output instead.
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 0}, -1);
    setDirect(preset.get(), TreeItemAddress {Device, XoverLock, 0, OutputMap, 1}, 4);
    // A 6 among orders of 2 makes a stray copy visible. The values are read output by output with
    // edge 0 first, so it comes third in the expected list.
    setDirect(preset.get(), xoverValue(1, Order, 0), 6);
    // The result is true because of the flag itself, which goes from off to on.
    EXPECT_TRUE(preset->writeValue(flag, true));
    // No edge of any output was touched.
    EXPECT_EQ(readIntValues(preset.get(),
                            TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, Order, Wildcard {}}),
              QVector<int>({2, 2, 6, 2, 2, 2}));
}

TEST(ZubLockSync, ASynchronisationResetsTheBuiltCrossoverFirs)
{
    const auto preset = threeWay();
    setDirect(preset.get(), xoverValue(0, AlgorithmId), 2);
    setDirect(preset.get(), xoverValue(1, AlgorithmId), 1);
    // Outputs 1 and 2 take the 5.0 of output 0. The algorithm id 2 on output 0 falls to 0 although
    // its own delay does not change, while the 1 on output 1 is kept although its delay does.
    preset->writeValue(TreeItemAddress {Device, DelayLocked}, true);
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, Wildcard {}, CrossoverFir, AlgorithmId}),
              QVector<int>({0, 1, 0}));
}

TEST(ZubLockSync, ALockThatMakesTheUpperOutputCrossOverResetsItsBuiltFir)
{
    const auto preset = threeWay();
    // The edges already agree: only the precondition changes the upper output, whose FIR was built low-pass only.
    setDirect(preset.get(), xoverValue(2, Frequency, 0), preset->readValue(xoverValue(1, Frequency, 1)));
    setDirect(preset.get(), xoverValue(2, LowPassOnly), true);
    // Output 0 has no part in lock 1, so its 2 must survive. This shows that the reset stays with
    // the outputs of the lock.
    setDirect(preset.get(), xoverValue(0, AlgorithmId), 2);
    setDirect(preset.get(), xoverValue(2, AlgorithmId), 2);
    preset->writeValue(TreeItemAddress {Device, XoverLock, 1, FrequencyLocked}, true);
    EXPECT_FALSE(preset->readValue(xoverValue(2, LowPassOnly)).toBool());
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, Wildcard {}, CrossoverFir, AlgorithmId}),
              QVector<int>({2, 0, 0}));
}

// Writing the characteristic to an edge whose order is orderBefore must leave orderAfter there.
struct CharacteristicCase
{
    int characteristic;
    int orderBefore;
    int orderAfter;
};

class ZubCharacteristicOrder : public testing::TestWithParam<CharacteristicCase>
{
};

// Each case runs on a crossover edge and on a filter, since both keep an order beside their
// characteristic and must follow the same limits. A preset is built for each run, so the first
// write cannot affect the second.
TEST_P(ZubCharacteristicOrder, TheOrderIsMadeToFitFirst)
{
    const CharacteristicCase c = GetParam();
    for (const TreeItemAddress &edge :
         {xoverValue(0, Characteristic, 1), TreeItemAddress {Device, Output, 0, Filter, 0, Characteristic}}) {
        const auto preset = empty(6500);
        // Gives output 0 one filter, so that filter 0 in the second address exists.
        preset->setNChildren(outputAddress(0), Filter, 1);
        // The order is the sibling with the same index: characteristic[1] of the crossover goes
        // with order[1], and the characteristic of the filter with order[0].
        const TreeItemAddress order = edge.parent().child(Order, edge.lastIndex());
        setDirect(preset.get(), order, c.orderBefore);
        preset->writeValue(edge, c.characteristic);
        EXPECT_EQ(preset->readValue(order).toInt(), c.orderAfter) << edge.toString().toStdString();
        EXPECT_EQ(preset->readValue(edge).toInt(), c.characteristic);
    }
}

// Characteristic 1 caps the order at 10, so 12 and 11 drop to 10 and 8 stays. Characteristic 3
// needs an even order and rounds up, from 5 to 6. Characteristics 0 and 2 leave 13 and 5 as they
// are.
INSTANTIATE_TEST_SUITE_P(ZubLockSync, ZubCharacteristicOrder,
                         testing::Values(CharacteristicCase {1, 12, 10}, CharacteristicCase {1, 8, 8},
                                         CharacteristicCase {1, 11, 10}, CharacteristicCase {3, 5, 6},
                                         CharacteristicCase {3, 4, 4}, CharacteristicCase {0, 13, 13},
                                         CharacteristicCase {2, 5, 5}));

TEST(ZubLockSync, ACharacteristicWrittenAsTextLimitsTheOrderToo)
{
    const auto preset = empty(6500);
    setDirect(preset.get(), xoverValue(0, Order, 0), 7);
    // The text has to be turned into its number, 3, before the order is fitted. Reading it with
    // toInt() would give 0, a characteristic that accepts odd orders, and the 7 would stay instead
    // of becoming 8.
    preset->writeValue(xoverValue(0, Characteristic, 0), QStringLiteral("Linkwitz-Riley"));
    EXPECT_EQ(preset->readValue(xoverValue(0, Order, 0)).toInt(), 8);
    EXPECT_EQ(preset->readValue(xoverValue(0, Characteristic, 0)).toInt(), 3);
}

// Characteristics of "characteristic".
constexpr int Critical = 0;
constexpr int Bessel = 1;
constexpr int Butterworth = 2;
constexpr int LinkwitzRiley = 3;

// An order lock ties output 0's upper edge to output 1's lower edge, whose characteristics may differ.
struct LockedOrderCase
{
    // Belongs to edge 1 of output 0, the lower output of the pair.
    int lowerCharacteristic;
    // Belongs to edge 0 of output 1, the upper output of the pair.
    int upperCharacteristic;
    // The edge written while the lock is set (0 output 0's, 1 output 1's), or -1: the lock is switched on with the
    // value on output 0's edge.
    int writtenEdge;
    int written;
    // Expected on both edges afterwards; it differs from the written value when one of the edges
    // cannot run that.
    int order;
};

class ZubLockedOrders : public testing::TestWithParam<LockedOrderCase>
{
};

TEST_P(ZubLockedOrders, TheSharedOrderIsOneEveryTiedEdgeCanRun)
{
    const LockedOrderCase c = GetParam();
    const auto preset = threeWay();
    const TreeItemAddress flag {Device, XoverLock, 0, OrderLocked};
    // Indexed by writtenEdge, so the entries must stay in this order.
    const TreeItemAddress edges[] = {xoverValue(0, Order, 1), xoverValue(1, Order, 0)};
    // Both characteristics are in place before the order is written or the lock is set, so the
    // fitting already has both limits to work with.
    preset->itemForAddress(xoverValue(0, Characteristic, 1))->setDataFromBinaryImported(c.lowerCharacteristic);
    preset->itemForAddress(xoverValue(1, Characteristic, 0))->setDataFromBinaryImported(c.upperCharacteristic);
    if (c.writtenEdge < 0) {
        // Stored directly, the order may be one that its own edge cannot run, such as 9 on a
        // Linkwitz-Riley edge. Switching the lock on must then correct the source too and not only
        // the copy: both edges end at 10.
        setDirect(preset.get(), edges[0], c.written);
        preset->writeValue(flag, true);
    } else {
        // The flag goes on first, so that the next write meets a tied item. Writing 12 to the
        // Butterworth edge gives 10 on both, because the Bessel edge opposite cannot go higher.
        preset->writeValue(flag, true);
        preset->writeValue(edges[c.writtenEdge], c.written);
    }
    EXPECT_EQ(preset->readValue(edges[0]).toInt(), c.order);
    EXPECT_EQ(preset->readValue(edges[1]).toInt(), c.order);
    EXPECT_TRUE(Zub::lockErrorReports(preset.get()).isEmpty());
    // The edges keep their characteristics.
    EXPECT_EQ(preset->readValue(xoverValue(0, Characteristic, 1)).toInt(), c.lowerCharacteristic);
    EXPECT_EQ(preset->readValue(xoverValue(1, Characteristic, 0)).toInt(), c.upperCharacteristic);
}

// A Linkwitz-Riley edge raises odd orders for the pair, 3 to 4 and 7 to 8, and a Bessel edge caps
// them at 10. As 10 is even, both limits can be met together: 11 comes down to 10 and 9 goes up to
// 10.
INSTANTIATE_TEST_SUITE_P(ZubLockSync, ZubLockedOrders,
                         testing::Values(LockedOrderCase {Butterworth, LinkwitzRiley, -1, 3, 4},
                                         LockedOrderCase {Critical, Bessel, -1, 13, 10},
                                         LockedOrderCase {LinkwitzRiley, Butterworth, 1, 3, 4},
                                         LockedOrderCase {Butterworth, LinkwitzRiley, 0, 7, 8},
                                         LockedOrderCase {Bessel, Butterworth, 1, 12, 10},
                                         LockedOrderCase {Butterworth, Bessel, 0, 16, 10},
                                         // Both limits at once: 11 is too high for one edge and odd for the other.
                                         LockedOrderCase {Bessel, LinkwitzRiley, 0, 11, 10},
                                         LockedOrderCase {LinkwitzRiley, Bessel, -1, 9, 10},
                                         // What both edges can run is kept.
                                         LockedOrderCase {Butterworth, Critical, 1, 13, 13},
                                         LockedOrderCase {LinkwitzRiley, Bessel, 0, 6, 6},
                                         LockedOrderCase {Butterworth, Butterworth, -1, 5, 5}));

// The stored value is the written one, rounded up to an even number where the address calls for
// it.
struct EvenCase
{
    TreeItemAddress address;
    int written;
    int stored;
};

class ZubEvenValues : public testing::TestWithParam<EvenCase>
{
};

// The second write shows that the value is rounded before it is compared with the stored one: 511
// becomes 512, which is there already, so the answer is false although 511 and 512 differ.
TEST_P(ZubEvenValues, TapsAndDelaysAreStoredEven)
{
    const EvenCase c = GetParam();
    const auto preset = empty(6500);
    preset->writeValue(c.address, c.written);
    EXPECT_EQ(preset->readValue(c.address).toInt(), c.stored);
    // Written again: the even value is stored already.
    EXPECT_FALSE(preset->writeValue(c.address, c.written));
}

// Odd values go up to the next even one, 511 to 512 and 121 to 122, and even values stay. The
// delay of an input is treated like that of an output.
INSTANTIATE_TEST_SUITE_P(ZubLockSync, ZubEvenValues,
                         testing::Values(EvenCase {xoverValue(0, Taps), 511, 512},
                                         EvenCase {xoverValue(0, Taps), 1024, 1024},
                                         EvenCase {TreeItemAddress {Device, Output, 0, Delay}, 7, 8},
                                         EvenCase {TreeItemAddress {Device, Output, 0, Delay}, 8, 8},
                                         EvenCase {TreeItemAddress {Device, Input, 0, Delay}, 121, 122},
                                         // Only "taps" and "delay" are made even.
                                         EvenCase {TreeItemAddress {Device, Output, 0, PostFirDelay}, 7, 7},
                                         EvenCase {TreeItemAddress {Device, Output, 0, PreFirDelay}, 101, 101}));

TEST(ZubLockSync, WriteValuesBelowLinkLevelWritesEveryAddressWithoutLocks)
{
    const auto preset = threeWay();
    const ZubPresetDescription &description = descriptionOf(preset.get());
    // Set while the target SPLs are all 100, so the last check can tell a single write from one
    // that was spread.
    preset->writeValue(TreeItemAddress {Device, SplLocked}, true);
    // Two separate addresses are used instead of a wildcard, so output 1 is left out and must keep
    // its 512 taps.
    TreeItemBatchAddress taps {Device, Output, 0, CrossoverFir, Taps};
    taps << TreeItemAddress {Device, Output, 2, CrossoverFir, Taps};
    // Skipping the locks does not skip the rounding: 255 is stored as 256 at both addresses.
    EXPECT_TRUE(description.writeValuesBelowLinkLevel(preset.get(), taps, 255));
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, Wildcard {}, CrossoverFir, Taps}),
              QVector<int>({256, 512, 256}));
    // Both addresses hold 256 by now, so nothing changes.
    EXPECT_FALSE(description.writeValuesBelowLinkLevel(preset.get(), taps, 256));

    // A tied value written below the lock level stays where it was written.
    EXPECT_TRUE(description.writeValueBelowLinkLevel(preset.get(), xoverValue(1, TargetSpl), 90.0));
    // Output 1 now differs from its neighbours with the lock still set, so keeping tied values
    // equal is up to whoever writes at this level.
    EXPECT_EQ(readValues(preset.get(), {Device, Output, Wildcard {}, CrossoverFir, TargetSpl}),
              QVariantList({100.0, 90.0, 100.0}));
}

} // namespace

} // namespace test_zublocksync
