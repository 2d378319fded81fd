/*
 * Checks which widgets of CrossoverFirEditor are usable for a given preset, with states()
 * condensing the form into a string of letters. The first test compares that string with a literal
 * for many combinations of crossover type, locks and FIR settings. The second changes preset
 * values under an open editor and compares it with one built afterwards from the same preset.
 * Neither calls reload(), because the states must follow the preset from construction on.
 */
#include "crossoverfixture.h"

#include <gtest/gtest.h>

namespace {

using namespace CrossoverFixture;

// The device's delay lock is set and its SPL lock free throughout.
struct StateCase
{
    // The output being edited. In the setups ending in 23, outputs 2 and 3 share a lock: output 3
    // is affected at its low edge and output 2 at its high edge.
    int output;
    int xoverType;
    bool active;
    bool lowPassOnly;
    bool equalize;
    Locks locks;
    // One letter per widget, with a space between groups. In the low and high groups the letters
    // stand for frequency, characteristic and order, in that order.
    const char *expected;
};

// Rows are best read in pairs. With the frequency locked, output 3 shows "dee" at its low edge,
// output 2 shows "dee" at its high edge, and output 1 is untouched. Locking the order gives "eed"
// instead. On output 3 either lock also disables the low cut-off switch. When output 3 appears in
// two locks, none of its own fields is disabled, while output 2 still loses all three at its high
// edge.
TEST(CrossoverFirStateRulesTest, WidgetStatesFollowTypeLocksAndFirSettings)
{
    // group switch low high latency SPL custom smoothing
    const StateCase cases[] = {
        {3, 4, true, false, true, Locks::None, "e e eee eee d e eeeeee ee"},
        {3, 1, true, false, true, Locks::None, "d e eee eee h h hhhhhh ee"},
        {3, 2, true, false, false, Locks::None, "d e eee eee h h hhhhhh hh"},
        {3, 3, true, false, true, Locks::None, "h e eee eee h h hhhhhh ee"},
        {3, 0, true, false, true, Locks::None, "h e eee eee h h hhhhhh ee"},
        {3, 4, false, false, true, Locks::None, "e d ddd ddd d d dddddd dd"},
        {3, 1, false, false, false, Locks::None, "d d ddd ddd h h hhhhhh hh"},
        {3, 4, true, true, true, Locks::None, "e e ddd eee d e eeeeee ee"},
        {3, 1, true, false, true, Locks::FrequencyLocked23, "d d dee eee h h hhhhhh ee"},
        {2, 1, true, false, true, Locks::FrequencyLocked23, "d e eee dee h h hhhhhh ee"},
        {3, 1, true, false, true, Locks::OrderLocked23, "d d eed eee h h hhhhhh ee"},
        {2, 1, true, false, true, Locks::OrderLocked23, "d e eee eed h h hhhhhh ee"},
        {1, 1, true, false, true, Locks::FrequencyLocked23, "d e eee eee h h hhhhhh ee"},
        {3, 4, true, true, true, Locks::FrequencyLocked23, "e d ddd eee d e eeeeee ee"},
        {3, 4, false, false, false, Locks::FrequencyLocked23, "e d ddd ddd d d dddddd hh"},
        {3, 1, true, false, true, Locks::Output3InTwoLocks, "d e eee eee h h hhhhhh ee"},
        {2, 1, true, false, true, Locks::Output3InTwoLocks, "d e eee ddd h h hhhhhh ee"},
        {0, 1, true, false, true, Locks::Output3InTwoLocks, "d e eee eee h h hhhhhh ee"},
        {3, 1, true, false, true, Locks::Unmapped, "d e eee eee h h hhhhhh ee"},
    };
    for (const StateCase &c : cases) {
        // Each row gets its own preset and editor, so no state carries over from the row before.
        std::unique_ptr<DevicePreset> preset = makePreset(c.xoverType, c.active, c.lowPassOnly, c.equalize, c.locks);
        CrossoverFirEditor editor(nullptr, preset.get(), c.output);
        EXPECT_EQ(states(&editor).toStdString(), c.expected)
            << "output " << c.output << " type " << c.xoverType << " active " << c.active << " low-pass-only "
            << c.lowPassOnly << " equalize " << c.equalize << " locks " << int(c.locks);
    }
}

struct Write
{
    TreeItemAddress address;
    QVariant value;
};

// The starting situation for one editor and the writes applied to it. Low-pass-only has no field
// because each case starts with it off.
struct Change
{
    const char *what;
    int output;
    int xoverType;
    bool active;
    bool equalize;
    Locks locks;
    // The last write must change some state; the earlier ones set the stage for it.
    QList<Write> writes;
};

// Every value a rule reads, changed on a live editor, leaves it in the states of an editor built afresh, also where
// an earlier value alone would have decided the rule's result at its first evaluation.
TEST(CrossoverFirStateRulesTest, ChangingAnyValueReadReevaluatesTheRulesThatReadIt)
{
    const TreeItemAddress type = deviceAddress().child(TuvTags::XoverType);
    // The cases with two writes cover values that did not matter at first. For example, under type
    // 1 the latency letter is "h" whatever the delay lock says; once the type is 4 it is "d", and
    // clearing the lock must still turn it into "e". In the "upper output" case lock 0 goes from
    // outputs 2 and 3 to outputs 2 and 1, which frees the low frequency of output 3.
    const Change changes[] = {
        {"crossover type", 3, 4, true, true, Locks::None, {{type, 1}}},
        {"delay lock", 3, 4, true, true, Locks::None, {{deviceAddress().child(TuvTags::DelayLocked), false}}},
        {"SPL lock", 3, 4, true, true, Locks::None, {{deviceAddress().child(TuvTags::SplLocked), true}}},
        {"active", 3, 4, true, true, Locks::None, {{firAddress(3, TuvTags::Active), false}}},
        {"low pass only", 3, 4, true, true, Locks::None, {{firAddress(3, TuvTags::LowPassOnly), true}}},
        {"equalize", 3, 4, true, true, Locks::None, {{firAddress(3, TuvTags::EqualizeMeasurement), false}}},
        {"frequency lock", 3, 4, true, true, Locks::OrderLocked23,
         {{lockAddress(0, TuvTags::FrequencyLocked), true}}},
        {"order lock", 2, 4, true, true, Locks::FrequencyLocked23, {{lockAddress(0, TuvTags::OrderLocked), true}}},
        {"characteristic lock", 3, 4, true, true, Locks::FrequencyLocked23,
         {{lockAddress(0, TuvTags::CharacteristicLocked), true}}},
        {"upper output", 3, 4, true, true, Locks::FrequencyLocked23, {{lockAddress(0, TuvTags::OutputMap, 1), 1}}},
        {"lower output", 2, 4, true, true, Locks::FrequencyLocked23, {{lockAddress(0, TuvTags::OutputMap, 0), 1}}},
        {"active after the type turned custom", 3, 1, true, true, Locks::None,
         {{type, 4}, {firAddress(3, TuvTags::Active), false}}},
        {"delay lock after the type turned custom", 3, 1, true, true, Locks::None,
         {{type, 4}, {deviceAddress().child(TuvTags::DelayLocked), false}}},
        {"activating after the type turned custom", 3, 1, false, true, Locks::None,
         {{type, 4}, {firAddress(3, TuvTags::Active), true}}},
        {"active after equalizing", 3, 4, true, false, Locks::None,
         {{firAddress(3, TuvTags::EqualizeMeasurement), true}, {firAddress(3, TuvTags::Active), false}}},
        {"activating after equalizing", 3, 4, false, false, Locks::None,
         {{firAddress(3, TuvTags::EqualizeMeasurement), true}, {firAddress(3, TuvTags::Active), true}}},
        {"low pass only after unlocking", 3, 4, true, true, Locks::FrequencyLocked23,
         {{lockAddress(0, TuvTags::FrequencyLocked), false}, {firAddress(3, TuvTags::LowPassOnly), true}}},
    };
    for (const Change &change : changes) {
        std::unique_ptr<DevicePreset> preset
            = makePreset(change.xoverType, change.active, false, change.equalize, change.locks);
        CrossoverFirEditor live(nullptr, preset.get(), change.output);
        QString before;
        for (const Write &write : change.writes) {
            // Overwritten in each round, so after the loop it holds the states just before the
            // last write.
            before = states(&live);
            ASSERT_TRUE(preset->writeValue(write.address, write.value)) << change.what;
        }
        // Built after all writes, this editor has no earlier evaluation to remember and serves as
        // the reference for the live one.
        CrossoverFirEditor fresh(nullptr, preset.get(), change.output);
        // Guards against an empty case: if the last write changed nothing visible, matching the
        // fresh editor would not show that the rule was evaluated again.
        EXPECT_NE(states(&live).toStdString(), before.toStdString()) << change.what;
        EXPECT_EQ(states(&live).toStdString(), states(&fresh).toStdString()) << change.what;
    }
}

} // namespace
