/*
 * Checks how the crossover locks around an output are found and how they shape that output's
 * crossover target. A lock holds a map with two entries: entry 0 names the output below the
 * crossover, entry 1 the one above. An output's lower side is thus the lock that has it in entry
 * 1, its higher side the lock that has it in entry 0. The lookup tests edit these maps and compare
 * the separate lookups with each other; the target tests switch overlap compensation on and
 * compare the result with a target put together by hand or with an uncompensated one.
 */
#include "defaultpresets.h"

#include "presetlogic/zubxoverlocks.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace test_zubxoverlocks {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;

// The 4-way preset: lock j ties output j (below the crossover) to output j + 1 (above it).
std::unique_ptr<DevicePreset> fourWay()
{
    auto preset = DefaultPresets::read(DefaultPresets::resource("default-zub-4way.xml"));
    // The tables below take this chain for granted, so each use of the preset confirms it. EXPECT
    // is used because the ASSERT macros return without a value and cannot stand in a function that
    // returns one.
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(preset->readValue(TreeItemAddress {Device, XoverLock, j}.child(OutputMap, 0)).toInt(), j);
        EXPECT_EQ(preset->readValue(TreeItemAddress {Device, XoverLock, j}.child(OutputMap, 1)).toInt(), j + 1);
    }
    return preset;
}

TreeItemAddress lock(int j)
{
    return TreeItemAddress {Device, XoverLock, j};
}

TreeItemAddress crossoverOf(int output)
{
    return outputAddress(output).child(CrossoverFir);
}

TEST(ZubXoverLocks, FindTheLockOnEachSideAndItsOtherOutput)
{
    const auto preset = fourWay();
    const struct
    {
        int output;
        Zub::LockTo side;
        int lock; // -1: none
        int neighbour;
    } cases[] = {
        {0, Zub::LowerNeighbour, -1, -1}, {0, Zub::HigherNeighbour, 0, 1}, {1, Zub::LowerNeighbour, 0, 0},
        {1, Zub::HigherNeighbour, 1, 2},  {3, Zub::LowerNeighbour, 2, 2},  {3, Zub::HigherNeighbour, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "output " << c.output << " side " << c.side);
        const TreeItemAddress found = Zub::xoverLockAddr(preset.get(), c.output, c.side);
        if (c.lock < 0) {
            // An empty address means that there is no lock on this side; there is then no
            // neighbour to ask for.
            EXPECT_TRUE(found.isEmpty());
            continue;
        }
        EXPECT_EQ(found, lock(c.lock));
        EXPECT_EQ(Zub::neighbourAddr(preset.get(), found, c.side), crossoverOf(c.neighbour));
    }
    // An output in entry 1 of two locks takes the first for its lower side.
    preset->writeValue(lock(2).child(OutputMap, 1), 1);
    EXPECT_EQ(Zub::xoverLockAddr(preset.get(), 1, Zub::LowerNeighbour), lock(0));
}

// Both sides of an output from one walk over the locks, on the 4-way preset after an edit; the single-side lookup
// agrees with it.
TEST(ZubXoverLocks, FindBothSidesOfAnOutputAtOnce)
{
    using Side = Zub::OutputLocks::Side;
    // Holds the default values of Side, which stand for a side without a lock.
    const Side none;
    const struct
    {
        const char *name;
        // Applied to a fresh preset, so the edits of one case never reach the next.
        std::function<void(DevicePreset *)> edit;
        int output;
        // Order of the values: lock index, other output, and whether the map has an entry for it.
        // The last tells two cases apart that both give -1 as the neighbour: an entry that holds
        // -1 (true) and an entry that does not exist (false).
        Side lower;
        Side higher;
    } cases[] = {
        {"locks on both sides", [](DevicePreset *) {}, 1, {0, 0, true}, {1, 2, true}},
        {"lowest output", [](DevicePreset *) {}, 0, none, {0, 1, true}},
        {"highest output", [](DevicePreset *) {}, 3, {2, 2, true}, none},
        {"a lock whose map names no other output",
         [](DevicePreset *p) { p->writeValue(lock(0).child(OutputMap, 0), -1); },
         1,
         {0, -1, true},
         {1, 2, true}},
        {"the first of two locks on one side",
         [](DevicePreset *p) { p->writeValue(lock(2).child(OutputMap, 1), 1); },
         1,
         {0, 0, true},
         {1, 2, true}},
        {"a later lock when the first is remapped",
         [](DevicePreset *p) {
             // Lock 0 gives up output 1 and lock 2 takes it, so the walk has to go on past the
             // first lock. The neighbour becomes 2, the entry 0 of lock 2.
             p->writeValue(lock(0).child(OutputMap, 1), 3);
             p->writeValue(lock(2).child(OutputMap, 1), 1);
         },
         1,
         {2, 2, true},
         {1, 2, true}},
        {"no locks", [](DevicePreset *p) { p->setNChildren(deviceAddress(), XoverLock, 0); }, 1, none, none},
        {"an output no lock names", [](DevicePreset *) {}, 7, none, none},
        {"a map without its other entry",
         [](DevicePreset *p) {
             TreeItem *entry = p->itemForAddress(lock(1).child(OutputMap, 1));
             // The item leaves the tree before it is deleted, so that the tree does not go on
             // referring to it.
             entry->detachFromTree();
             delete entry;
         },
         1,
         {0, 0, true},
         {1, -1, false}},
        {"no lower side from a map without entry 1",
         [](DevicePreset *p) {
             TreeItem *entry = p->itemForAddress(lock(1).child(OutputMap, 1));
             entry->detachFromTree();
             delete entry;
             // Lock 1 was the lower side of output 2 through entry 1, which is gone. Now it names
             // output 2 in entry 0 and comes before lock 2, which does so too; it therefore
             // becomes the higher side, without a neighbour.
             p->writeValue(lock(1).child(OutputMap, 0), 2);
         },
         2,
         none,
         {1, -1, false}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto preset = fourWay();
        c.edit(preset.get());
        const Zub::OutputLocks found = Zub::findOutputLocks(preset.get(), c.output);
        // Indexed by the side below, so the order lower, higher must match the values of
        // LowerNeighbour and HigherNeighbour.
        const Side expected[] = {c.lower, c.higher};
        for (const Zub::LockTo side : {Zub::LowerNeighbour, Zub::HigherNeighbour}) {
            SCOPED_TRACE(testing::Message() << "side " << side);
            const Side &s = found.side(side);
            EXPECT_EQ(s.lock, expected[side].lock);
            EXPECT_EQ(s.neighbour, expected[side].neighbour);
            EXPECT_EQ(s.hasNeighbour, expected[side].hasNeighbour);
            EXPECT_EQ(Zub::xoverLockAddr(preset.get(), c.output, side), s.lock < 0 ? TreeItemAddress() : lock(s.lock));
            // The address lookup is compared whenever the entry exists, also when it holds -1;
            // both sides of the comparison then carry that index.
            if (s.hasNeighbour) {
                EXPECT_EQ(Zub::neighbourAddr(preset.get(), lock(s.lock), side), crossoverOf(s.neighbour));
            }
        }
    }
}

struct TargetCase
{
    const char *name;
    bool lowerActive;
    bool higherActive;
    bool lowerNamesNoOutput;
};

TEST(ZubXoverLocks, TargetIsCompensatedForEveryActiveOverlap)
{
    const TargetCase cases[] = {
        {"no overlap", false, false, false},
        {"lower side", true, false, false},
        {"both sides", true, true, false},
        {"lower lock without its other output", true, true, true},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto preset = fourWay();
        preset->writeValue(lock(0).child(OverlapActive), c.lowerActive);
        // Two ratios that are neither equal nor add up to 1: output 1 takes 0.3 from lock 0, where
        // it is above, and 1 - 0.8 = 0.2 from lock 1, where it is below. A mix-up of lock or share
        // would change the target.
        preset->writeValue(lock(0).child(OverlapRatio), 0.3);
        preset->writeValue(lock(1).child(OverlapActive), c.higherActive);
        preset->writeValue(lock(1).child(OverlapRatio), 0.8);
        if (c.lowerNamesNoOutput)
            preset->writeValue(lock(0).child(OutputMap, 0), -1);

        // Created anew in each pass, so a warning from one case cannot satisfy another.
        LogCapture log;
        const QelAlgo::ChannelCrossoverTarget target = Zub::buildChannelCrossoverTarget(preset.get(), 1);
        EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("names no other output")), c.lowerNamesNoOutput);

        // Within a lock the output above takes the ratio of the correction, the one below the rest.
        QelAlgo::ChannelCrossoverTarget expected(preset.get(), crossoverOf(1));
        // A lock without its other output is left out of the target and only leads to the warning;
        // the higher side is still compensated.
        if (c.lowerActive && !c.lowerNamesNoOutput)
            expected.compensateLowerNeighbour(crossoverOf(0), 0.3);
        if (c.higherActive)
            expected.compensateHigherNeighbour(crossoverOf(2), 1.0 - 0.8);
        const QelAlgo::ChannelCrossoverTarget plain(preset.get(), crossoverOf(1));
        bool differs = false;
        for (double f : {50.0, 200.0, 800.0, 3000.0, 12000.0}) {
            const double omega = 2 * M_PI * f;
            EXPECT_NEAR(std::abs(target.valueAt(omega) - expected.valueAt(omega)), 0.0, 1e-12) << f;
            // Guards against a comparison that proves nothing: with an active overlap the target
            // must really move away from the uncompensated one at one of the frequencies at least.
            differs = differs || std::abs(target.valueAt(omega) - plain.valueAt(omega)) > 1e-6;
        }
        EXPECT_EQ(differs, c.lowerActive || c.higherActive);
    }
}

// Within a lock the output above the crossover takes the share r of the correction and the output below 1 - r: at
// r = 0 the output above keeps its own target, at r = 1 the output below does.
TEST(ZubXoverLocks, TheRatioSharesTheCorrectionBetweenTheTwoOutputs)
{
    const struct
    {
        double ratio;
        bool lowerCompensated;
        // Refers to output 1, the one above the crossover of lock 0; lowerCompensated refers to
        // output 0.
        bool higherCompensated;
    } cases[] = {{0.0, true, false}, {0.5, true, true}, {1.0, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ratio);
        const auto preset = fourWay();
        preset->writeValue(lock(0).child(OverlapActive), true);
        preset->writeValue(lock(0).child(OverlapRatio), c.ratio);
        const struct
        {
            int output;
            bool compensated;
        } sides[] = {{0, c.lowerCompensated}, {1, c.higherCompensated}};
        for (const auto &side : sides) {
            const QelAlgo::ChannelCrossoverTarget target = Zub::buildChannelCrossoverTarget(preset.get(), side.output);
            const QelAlgo::ChannelCrossoverTarget plain(preset.get(), crossoverOf(side.output));
            // The correction need not show at every frequency, so the largest deviation decides. A
            // share of 0 has to keep it below the threshold at all five.
            double largest = 0;
            for (double f : {100.0, 300.0, 1000.0, 3000.0, 10000.0}) {
                const double omega = 2 * M_PI * f;
                largest = std::max(largest, std::abs(target.valueAt(omega) - plain.valueAt(omega)));
            }
            EXPECT_EQ(largest > 1e-6, side.compensated) << "output " << side.output << ": " << largest;
        }
    }
}

} // namespace

} // namespace test_zubxoverlocks
