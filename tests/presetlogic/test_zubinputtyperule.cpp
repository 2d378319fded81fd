/*
 * Checks what follows when the input type of an output is written: the preset's inputs are derived
 * in ascending order of type, and each crossover lock ties an output to the next one with the same
 * type, Off excepted. writeValue() runs these rules, while setDirect() sets up states without
 * them. Much of the code checks what survives a change: lock flags stay with their pair, EQs with
 * their input, and built crossover FIRs remain unless a compensated pair is lost. The last tests
 * cover resizing the outputs, which creates locks for the DSP module but not for an amplifier
 * preset.
 */
#include "zubtestproject.h"

#include "preset/qelexception.h"
#include "presetlogic/zubpresethelper.h"

#include <gtest/gtest.h>

#include <functional>

namespace test_zubinputtyperule {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::empty;
using ZubTestPresets::lockPairs;
using ZubTestPresets::setDirect;
using Pairs = QList<QPair<int, int>>;

TreeItemAddress inputTypeOf(int output)
{
    return TreeItemAddress {Device, Output, output, Inputtype};
}

// Edge 0 is the lower edge of the output's crossover and edge 1 the upper one. A lock ties edge 1
// of its first output to edge 0 of its second.
TreeItemAddress xoverValue(int output, QLatin1String tag, int edge)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag, edge};
}

QVector<int> inputTypes(const DevicePreset *preset)
{
    return readIntValues(preset, TreeItemBatchAddress {Device, Input, Wildcard {}, Inputtype});
}

// Writes each output's input type through the rules, in output order.
std::unique_ptr<DevicePreset> withOutputTypes(const QList<int> &types)
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    // The outputs have to exist before their types are written. While the loop runs, the rules see
    // the initial type on outputs not yet reached.
    preset->setNOutputs(types.size());
    for (int k = 0; k < types.size(); ++k)
        preset->writeValue(inputTypeOf(k), types.at(k));
    return preset;
}

// The locks are expected as pairs of output indexes, in lock order.
struct InputTypeCase
{
    QList<int> outputs;
    QVector<int> inputs;
    Pairs locks;
};

class ZubInputTypeRule : public testing::TestWithParam<InputTypeCase>
{
};

TEST_P(ZubInputTypeRule, DerivesTheInputsAndTheCrossoverLocks)
{
    const InputTypeCase c = GetParam();
    const auto preset = withOutputTypes(c.outputs);
    // The rules derive inputs and locks but leave the written output types as they are.
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, Wildcard {}, Inputtype}).toList(), c.outputs);
    EXPECT_EQ(inputTypes(preset.get()), c.inputs);
    EXPECT_EQ(lockPairs(preset.get()), c.locks);
}

// In the first case 5 is the sum of 3 and 4, which are needed already, so two inputs do for four
// outputs. It shares no type with another output and gets no lock. In the second, output 1 is Off
// and the chain skips it: 0 to 2, then 2 to 3. Three outputs that are Off have equal types but are
// not tied.
INSTANTIATE_TEST_SUITE_P(ZubInputTypeRule, ZubInputTypeRule,
                         testing::Values(InputTypeCase {{3, 3, 4, 5}, {3, 4}, {{0, 1}}},
                                         InputTypeCase {{0, 16, 0, 0}, {0}, {{0, 2}, {2, 3}}},
                                         InputTypeCase {{16, 16, 16}, {}, {}},
                                         // Sums need both parts; inputs come in ascending order.
                                         InputTypeCase {{25, 2, 7}, {0, 1, 7, 23, 24}, {}},
                                         InputTypeCase {{6, 6, 10, 6}, {6, 10}, {{0, 1}, {1, 3}}}));

TEST(ZubInputTypeRuleEdges, SwitchingTheLastOutputOffLeavesNoInputsAndNoLocks)
{
    const auto preset = withOutputTypes({16, 5, 16});
    // The one active output has sum type 5 and so needs inputs 3 and 4.
    EXPECT_EQ(inputTypes(preset.get()), QVector<int>({3, 4}));
    preset->writeValue(inputTypeOf(1), Zub::Off);
    EXPECT_EQ(preset->nInputs(), 0);
    EXPECT_TRUE(lockPairs(preset.get()).isEmpty());
}

TEST(ZubInputTypeRuleEdges, ALockMovedToANewPairKeepsItsFlagsOnlyWhereTheyHold)
{
    const auto preset = withOutputTypes({3, 3, 3});
    ASSERT_EQ(lockPairs(preset.get()), (Pairs {{0, 1}, {1, 2}}));
    // Lock 0 ties output 0's upper edge to output 1's lower one; after the change it ties output 0 to output 2.
    preset->writeValue(TreeItemAddress {Device, XoverLock, 0, FrequencyLocked}, true);
    preset->writeValue(TreeItemAddress {Device, XoverLock, 0, OrderLocked}, true);
    preset->writeValue(TreeItemAddress {Device, XoverLock, 0, CharacteristicLocked}, true);
    // Written directly, since the frequency lock set above would otherwise carry the value to the
    // tied output. Output 0's upper edge and output 2's lower edge now agree at 800, so the
    // frequency lock will still hold for the new pair.
    setDirect(preset.get(), xoverValue(0, Frequency, 1), 800.0);
    setDirect(preset.get(), xoverValue(1, Frequency, 0), 800.0);
    setDirect(preset.get(), xoverValue(2, Frequency, 0), 800.0);
    // Makes output 2 differ from output 0 in the order, so this flag cannot hold once the two are
    // tied.
    setDirect(preset.get(), xoverValue(2, Order, 0), 8);
    // Kept for a comparison of addresses below: the lock item has to be reused for the new pair,
    // not replaced by another one.
    TreeItem *firstLock = preset->itemForAddress(TreeItemAddress {Device, XoverLock, 0});

    // Takes output 1 out of the chain, so lock 0 passes from outputs 0 and 1 to outputs 0 and 2,
    // and lock 1 goes.
    preset->writeValue(inputTypeOf(1), Zub::Analog2);
    EXPECT_EQ(lockPairs(preset.get()), (Pairs {{0, 2}}));
    EXPECT_EQ(preset->itemForAddress(TreeItemAddress {Device, XoverLock, 0}), firstLock);
    EXPECT_TRUE(preset->readValue(TreeItemAddress {Device, XoverLock, 0, FrequencyLocked}).toBool());
    EXPECT_FALSE(preset->readValue(TreeItemAddress {Device, XoverLock, 0, OrderLocked}).toBool());
    EXPECT_TRUE(preset->readValue(TreeItemAddress {Device, XoverLock, 0, CharacteristicLocked}).toBool());
    // Clearing a flag is no synchronisation: output 2's order stays.
    EXPECT_EQ(preset->readValue(xoverValue(2, Order, 0)).toInt(), 8);
}

// linked counts the locks before the change and kept counts them after it; the same crossover can
// have a different index in the two.
struct KeptLockCase
{
    const char *name;
    QList<int> outputs;
    // The lock whose crossover the user linked, and the output whose input type is then written.
    int linked;
    int output;
    int type;
    Pairs pairs;
    // Where the linked crossover's lock is afterwards.
    int kept;
};

class KeptLockTest : public testing::TestWithParam<KeptLockCase>
{
};

TEST_P(KeptLockTest, ACrossoverThatStaysKeepsItsOwnLock)
{
    const KeptLockCase c = GetParam();
    const auto preset = withOutputTypes(c.outputs);
    // Marks one lock with three values that differ from those of a new lock, so that it can be
    // recognised wherever it ends up.
    const TreeItemAddress linked {Device, XoverLock, c.linked};
    preset->writeValue(linked.child(FrequencyLocked), true);
    preset->writeValue(linked.child(OverlapActive), true);
    preset->writeValue(linked.child(OverlapRatio), 0.3);

    preset->writeValue(inputTypeOf(c.output), c.type);
    ASSERT_EQ(lockPairs(preset.get()), c.pairs);
    // Checks the other locks too: they have to show the plain values, unlocked and with ratio 0.5,
    // so nothing was copied to a neighbour.
    for (int j = 0; j < c.pairs.size(); ++j) {
        const TreeItemAddress lock {Device, XoverLock, j};
        const bool kept = j == c.kept;
        EXPECT_EQ(preset->readValue(lock.child(FrequencyLocked)).toBool(), kept) << j;
        EXPECT_EQ(preset->readValue(lock.child(OverlapActive)).toBool(), kept) << j;
        EXPECT_DOUBLE_EQ(preset->readValue(lock.child(OverlapRatio)).toDouble(), kept ? 0.3 : 0.5) << j;
    }
}

// With types 3, 4, 3, 4 the locks are 0 to 2 and 1 to 3. Switching output 0 off removes the first,
// and the linked lock moves from index 1 to 0. In the last case the opposite happens: a new pair 0
// to 1 comes in front, and the linked lock moves from index 0 to 1.
INSTANTIATE_TEST_SUITE_P(Edits, KeptLockTest,
                         testing::ValuesIn(std::vector<KeptLockCase> {
                             {"lower_pair_goes", {3, 3, 3}, 1, 0, Zub::Analog2, {{1, 2}}, 0},
                             {"upper_pair_goes", {3, 3, 3}, 0, 2, Zub::Analog2, {{0, 1}}, 0},
                             {"interleaved_pair_goes", {3, 4, 3, 4}, 1, 0, Zub::Off, {{1, 3}}, 0},
                             {"lower_pair_comes", {3, 4, 4}, 0, 0, Zub::Analog2, {{0, 1}, {1, 2}}, 1},
                         }),
                         [](const testing::TestParamInfo<KeptLockCase> &info) { return std::string(info.param.name); });

// The change is a function because the cases differ in more than a value: some write an input
// type, others add or remove a virtual output.
struct CompensatedPairCase
{
    const char *name;
    const char *layout;
    QList<int> outputs;
    // The lock whose crossover has overlap compensation, then the change.
    int compensated;
    std::function<void(DevicePreset *)> change;
    Pairs pairs;
    // Whether the built crossover FIRs are to be designed anew.
    bool redesigned;
};

class CompensatedPairTest : public testing::TestWithParam<CompensatedPairCase>
{
};

// A built FIR of an overlap-compensated crossover was designed against the other output of the pair: once the pair is
// gone or ties other outputs, it no longer fits its target.
TEST_P(CompensatedPairTest, BuiltFirsFollowAChangeOfTheCompensatedPairs)
{
    const CompensatedPairCase c = GetParam();
    const auto preset = empty(6500);
    // The layout has one letter for each output, and the loop below then gives each its input
    // type.
    ZubTestPresets::setLayout(preset.get(), c.layout);
    for (int k = 0; k < c.outputs.size(); ++k)
        preset->writeValue(inputTypeOf(k), c.outputs.at(k));
    preset->writeValue(TreeItemAddress {Device, XoverType}, int(Zub::XoverCustom));
    // Needs the locks that the input types above have created.
    preset->writeValue(TreeItemAddress {Device, XoverLock, c.compensated, OverlapActive}, true);
    // Taken before the change, which may alter the number of outputs.
    const int built = preset->nOutputs();
    // Algorithm id 2 marks a FIR as built in this test. It is written directly and after the other
    // settings, so that what resets it can only be the change under test.
    for (int k = 0; k < built; ++k)
        setDirect(preset.get(), TreeItemAddress {Device, Output, k, CrossoverFir, AlgorithmId}, 2);

    c.change(preset.get());
    ASSERT_EQ(lockPairs(preset.get()), c.pairs);
    // Counts the marks instead of checking fixed indexes, because adding an output below shifts
    // the others up.
    int stillBuilt = 0;
    for (int k = 0; k < preset->nOutputs(); ++k) {
        if (preset->readValue(TreeItemAddress {Device, Output, k, CrossoverFir, AlgorithmId}).toInt() == 2)
            ++stillBuilt;
    }
    // Either all marks are gone, even on outputs outside the lost pair, or exactly as many are
    // left as were set. An output added by the change has no mark and does not disturb the count.
    EXPECT_EQ(stillBuilt, c.redesigned ? 0 : built);
}

// The cases differ in what becomes of the compensated pair. In the first three it is lost or tied
// to another output, so the FIRs are reset. In the fourth, the pair that goes had no compensation.
// In the fifth, the pair 0 and 1 becomes 1 and 2, but these are the same two outputs one place
// higher, so their FIRs still fit.
INSTANTIATE_TEST_SUITE_P(Edits, CompensatedPairTest,
                         testing::ValuesIn(std::vector<CompensatedPairCase> {
                             {"compensated_pair_goes",
                              "rrr",
                              {3, 3, 3},
                              1,
                              [](DevicePreset *p) { p->writeValue(inputTypeOf(2), Zub::Analog2); },
                              {{0, 1}},
                              true},
                             {"compensated_pair_ties_other_outputs",
                              "rrr",
                              {3, 3, 3},
                              0,
                              [](DevicePreset *p) { p->writeValue(inputTypeOf(1), Zub::Analog2); },
                              {{0, 2}},
                              true},
                             {"compensated_virtual_output_removed",
                              "rrv",
                              {3, 3, 3},
                              1,
                              [](DevicePreset *p) {
                                  // The output goes first and the locks are derived afterwards, so
                                  // that they are built for the outputs that remain.
                                  Zub::removeVirtualOutputAbove(p);
                                  Zub::restoreDefaultXoverLockSetup(p);
                              },
                              {{0, 1}},
                              true},
                             {"uncompensated_pair_goes",
                              "rrr",
                              {3, 3, 3},
                              0,
                              [](DevicePreset *p) { p->writeValue(inputTypeOf(2), Zub::Analog2); },
                              {{0, 1}},
                              false},
                             {"compensated_pair_moves_with_a_virtual_output_below",
                              "rr",
                              {3, 3},
                              0,
                              [](DevicePreset *p) {
                                  // The locks are derived after the new output is in place, and
                                  // the consistency step comes last, when channels and locks are
                                  // both there.
                                  Zub::addVirtualOutputBelow(p);
                                  Zub::restoreDefaultXoverLockSetup(p);
                                  Zub::restoreConsistencyAfterAddingChannels(p);
                              },
                              {{1, 2}},
                              false},
                         }),
                         [](const testing::TestParamInfo<CompensatedPairCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(ZubInputTypeRuleEdges, ALockWhoseUpperOutputBecameLowPassOnlyIsCleared)
{
    const auto preset = withOutputTypes({3, 3});
    preset->writeValue(TreeItemAddress {Device, XoverLock, 0, FrequencyLocked}, true);
    // The lock ties the lower edge of output 1, which a pure low-pass does not have. Written
    // directly, the flag stays set until the rules run again.
    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, CrossoverFir, LowPassOnly}, true);
    // Rewriting the same input type still derives and validates everything.
    EXPECT_FALSE(preset->writeValue(inputTypeOf(0), Zub::Analog1));
    // The write above returned false because the value did not change, yet the check of the locks
    // ran and cleared the flag.
    EXPECT_FALSE(preset->readValue(TreeItemAddress {Device, XoverLock, 0, FrequencyLocked}).toBool());
}

TEST(ZubInputTypeRuleEdges, RewritingATypeRepairsDerivedInputs)
{
    // Type 9 is a sum of inputs 7 and 8, so the preset starts with two inputs and one lock.
    const auto preset = withOutputTypes({9, 9});
    // From here on the derived state is spoiled: one input too many, a wrong type on the first and
    // no lock. The write below does not change the output's type but restores all three.
    preset->setNChildren(deviceAddress(), Input, 3);
    setDirect(preset.get(), TreeItemAddress {Device, Input, 0, Inputtype}, QStringLiteral("Analog1"));
    preset->setNChildren(deviceAddress(), XoverLock, 0);
    preset->writeValue(inputTypeOf(1), Zub::AesSum);
    EXPECT_EQ(inputTypes(preset.get()), QVector<int>({7, 8}));
    EXPECT_EQ(lockPairs(preset.get()), (Pairs {{0, 1}}));
}

TEST(ZubInputTypeRuleEdges, MoreInputsThanTheDeviceHasAreRefusedChangingNothing)
{
    const auto preset = withOutputTypes({2, 5, 9, 14, 16, 16});
    // Four sums with two parts each and no part in common give eight inputs. The fifth sum written
    // below would need two more.
    ASSERT_EQ(preset->nInputs(), 8);
    // Saved so that the inputs can be compared after the refused write.
    const QVector<int> before = inputTypes(preset.get());
    EXPECT_THROW(preset->writeValue(inputTypeOf(4), Zub::UserSum34), FailedChildCreationError);
    EXPECT_EQ(inputTypes(preset.get()), before);
    // The output's own value is rolled back as well, not just the derived inputs.
    EXPECT_EQ(preset->readValue(inputTypeOf(4)).toInt(), Zub::Off);
    EXPECT_TRUE(lockPairs(preset.get()).isEmpty());
}

// The EQ counts show which input is which after the change: a kept input has its old count, a new
// one has 0.
struct KeptInputCase
{
    const char *name;
    QList<int> outputs;
    // (output, type) written one after the other.
    QList<QPair<int, int>> writes;
    QVector<int> inputs;
    // The EQ count of each input afterwards; input j started with j + 1 EQs.
    QVector<int> eqs;
};

class KeptInputTest : public testing::TestWithParam<KeptInputCase>
{
};

TEST_P(KeptInputTest, AnInputWhoseTypeStaysNeededKeepsItsEqs)
{
    const KeptInputCase c = GetParam();
    const auto preset = withOutputTypes(c.outputs);
    // Counts from 1 upwards make each input distinct and tell it apart from a new one without EQs.
    for (int j = 0; j < preset->nInputs(); ++j)
        preset->setNChildren(TreeItemAddress {Device, Input, j}, Eq, j + 1);
    // The rules run after each write, so the state in between matters: an input that is not needed
    // for a moment is lost, even if a later write asks for its type again.
    for (const QPair<int, int> &write : c.writes)
        preset->writeValue(inputTypeOf(write.first), write.second);
    EXPECT_EQ(inputTypes(preset.get()), c.inputs);
    QVector<int> eqs;
    for (int j = 0; j < preset->nInputs(); ++j)
        eqs << preset->nChildren(TreeItemAddress {Device, Input, j}, Eq);
    EXPECT_EQ(eqs, c.eqs);
}

// In the swap case the outputs are 7 and 7 after the first write, so the analog input goes with
// its EQ. The second write brings it back empty and places it before the AES input, which still
// has its 2 EQs.
INSTANTIATE_TEST_SUITE_P(
    Edits, KeptInputTest,
    testing::ValuesIn(std::vector<KeptInputCase> {
        // The AES input's EQs stay with it when the analog input goes, and a new analog input starts without any.
        {"lower_type_goes", {3, 7}, {{0, 7}}, {7}, {2}},
        {"outputs_swap_inputs", {3, 7}, {{0, 7}, {1, 3}}, {3, 7}, {0, 2}},
        // A new lower type comes before the kept input.
        {"lower_type_comes", {7, 7}, {{1, 3}}, {3, 7}, {0, 1}},
        {"higher_type_comes", {3, 3}, {{1, 7}}, {3, 7}, {1, 0}},
    }),
    [](const testing::TestParamInfo<KeptInputCase> &info) { return std::string(info.param.name); });

TEST(ZubInputTypeRuleEdges, AnInputsOwnTypeIsOnlyStored)
{
    const auto preset = withOutputTypes({3, 3});
    // Nothing is derived from an input's type: the input stays at 7 although both outputs need 3.
    // The next write of an output's type would correct it.
    preset->writeValue(TreeItemAddress {Device, Input, 0, Inputtype}, Zub::Aes1);
    EXPECT_EQ(inputTypes(preset.get()), QVector<int>({7}));
    EXPECT_EQ(lockPairs(preset.get()), (Pairs {{0, 1}}));
}

TEST(ZubOutputResize, TheDspModulesOutputsCrossOverInAChain)
{
    const auto preset = empty(2000);
    // For the module the resize itself derives the locks, and n outputs get n - 1 of them.
    preset->setNOutputs(2);
    EXPECT_EQ(lockPairs(preset.get()), (Pairs {{0, 1}}));
    preset->setNOutputs(4);
    EXPECT_EQ(lockPairs(preset.get()), (Pairs {{0, 1}, {1, 2}, {2, 3}}));
    // A single output has no neighbour, so shrinking removes the locks that refer to outputs now
    // gone.
    preset->setNOutputs(1);
    EXPECT_TRUE(lockPairs(preset.get()).isEmpty());
}

TEST(ZubOutputResize, AmplifierLocksFollowTheInputTypesNotTheResize)
{
    const auto preset = withOutputTypes({3, 4});
    // The two new outputs get no lock from the resize; in an amplifier preset that takes a write
    // of an input type.
    preset->setNOutputs(4);
    EXPECT_TRUE(lockPairs(preset.get()).isEmpty());
    // Other child arrays are plain resizes.
    preset->setNChildren(outputAddress(0), Eq, 3);
    EXPECT_EQ(preset->nChildren(outputAddress(0), Eq), 3);
}

} // namespace

} // namespace test_zubinputtyperule
