/*
 * Checks the amounts ResourceChecker reports for FIR taps, biquads, delay memory and inputs, and
 * the verdict isOkay draws from them. The tests take a default document, or write values into an
 * empty or laid-out preset, and compare the amounts on both sides of a limit. The helpers firTaps,
 * biquads and delayMem build a new checker on each call and return its figures as a Usage, which
 * gtest can compare and print. The tap total depends on the preset type: 5200 for type 2000 and
 * 2048 for the amplifier presets used here.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "presetlogic/resourcechecker.h"
#include "presetlogic/zubhardwareinput.h"
#include "support/factorypresetbuilder.h"

#include <gtest/gtest.h>

namespace test_resourcechecker {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ZubTestPresets::setDirect;

struct Usage
{
    // Not capped at total: a preset over its budget gives figures such as 8192 of 5200.
    int used;
    int total;
    bool operator==(const Usage &o) const { return used == o.used && total == o.total; }
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Usage.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Usage &u, std::ostream *os)
{
    *os << u.used << " of " << u.total;
}

// The checker is gone on return, so both numbers are copied out. As each call makes its own, the
// result describes the preset as it is at that moment.
Usage firTaps(const DevicePreset *preset)
{
    const ResourceChecker checker(preset);
    return {checker.firTaps().usedAmount(), checker.firTaps().totalAmount()};
}

// One figure for the whole preset, whereas BiquadsResource::cost takes a single output. With
// several outputs it is that of the fullest one: costs of 5, 32 and 10 give 32.
Usage biquads(const DevicePreset *preset)
{
    const ResourceChecker checker(preset);
    return {checker.biquads().usedAmount(), checker.biquads().totalAmount()};
}

// Taps are written even when active is false, which is how the tests show that a long but inactive
// FIR costs nothing.
void setFir(DevicePreset *preset, int output, bool active, int taps)
{
    setDirect(preset, outputAddress(output).child(CrossoverFir).child(Active), active);
    setDirect(preset, outputAddress(output).child(CrossoverFir).child(Taps), taps);
}

// One filter on an otherwise empty output; its cost in sections. DOLK filters have no maximum order: a
// user-controllable one keeps the room of its own order.
struct FilterCase
{
    bool special;
    bool active;
    int order;
    int maxOrder; // where the preset type's filters have one
    // The expected cost, for the output as well as for the whole preset.
    int sections;
    // Last and with a default, so cases of type 6500 can leave it out. A 6401 case has to fill
    // maxOrder to get this far and gives 0, which is not written to the preset.
    int presetType = 6500;
};

class BiquadsOfAFilter : public testing::TestWithParam<FilterCase>
{
};

// An ordinary filter costs sections only while active: order 3 needs 2, and order 4 switched off
// needs 0. A special one is charged whether active or not, and by its maximum order where it has
// one: order 2 with a maximum of 10 costs 5. Without a maximum its own order counts, so an
// inactive one of order 3 costs 2.
TEST_P(BiquadsOfAFilter, CostHalfItsOrderRoundedUp)
{
    const FilterCase c = GetParam();
    const auto preset = ZubTestPresets::empty(c.presetType);
    preset->setNOutputs(1);
    preset->setNChildren(outputAddress(0), Filter, 1);
    const TreeItemAddress filter = outputAddress(0).child(Filter);
    setDirect(preset.get(), filter.child(IsSpecial), c.special);
    setDirect(preset.get(), filter.child(Active), c.active);
    setDirect(preset.get(), filter.child(Order), c.order);
    // Reads the order back first: had the preset altered or refused the value, the expected cost
    // would belong to another filter.
    ASSERT_EQ(preset->readValue(filter.child(Order)).toInt(), c.order);
    if (preset->hasAddress(filter.child(MaxOrder))) {
        setDirect(preset.get(), filter.child(MaxOrder), c.maxOrder);
        ASSERT_EQ(preset->readValue(filter.child(MaxOrder)).toInt(), c.maxOrder);
    }
    EXPECT_EQ(BiquadsResource::cost(preset->outputItem(0)), c.sections);
    EXPECT_EQ(biquads(preset.get()), (Usage {c.sections, 32}));
}

INSTANTIATE_TEST_SUITE_P(Filters, BiquadsOfAFilter,
                         testing::Values(FilterCase {false, true, 1, 4, 1}, FilterCase {false, true, 2, 4, 1},
                                         FilterCase {false, true, 3, 4, 2}, FilterCase {false, true, 4, 4, 2},
                                         FilterCase {false, false, 4, 4, 0}, FilterCase {true, false, 2, 10, 5},
                                         FilterCase {true, true, 2, 6, 3}, FilterCase {true, true, 4, 0, 2, 6401},
                                         FilterCase {true, false, 3, 0, 2, 6401},
                                         FilterCase {false, true, 3, 0, 2, 6401}));

TEST(ResourceChecker, CountsTheFirTapsOfTheDspModuleDefaultThroughItsChannelMap)
{
    const auto preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-vk5.xml")));
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(preset->presetTypeId(), 2000);
    EXPECT_EQ(firTaps(preset.get()), (Usage {4 * 512, 5200}));
    EXPECT_EQ(biquads(preset.get()), (Usage {0, 32}));
    EXPECT_TRUE(ResourceChecker(preset.get()).isOkay());

    // Output 0 named twice counts twice; unmapped channels and channels naming no output count nothing.
    setFir(preset.get(), 0, true, 1024);
    // Channels 0 and 1 both name output 0, -1 leaves channel 2 unmapped, and channel 3 names an
    // output 4 that does not exist. That gives 2 * 1024 = 2048 taps, equal to the starting figure
    // of 4 * 512 although the map is a different one.
    for (int channel = 0; channel < 4; ++channel)
        setDirect(preset.get(), TreeItemAddress {Device, OutputMap, channel}, QList<int>({0, 0, -1, 4}).at(channel));
    const ResourceChecker checker(preset.get());
    // One set for each channel that counts; the repeated output 0 is not merged into one entry.
    EXPECT_EQ(checker.parallelOutputs(), (QList<QSet<int>> {{0}, {0}}));
    EXPECT_EQ(firTaps(preset.get()), (Usage {2048, 5200}));

    setFir(preset.get(), 0, true, 4096);
    EXPECT_EQ(firTaps(preset.get()), (Usage {8192, 5200}));
    // This checker was made before the taps rose to 4096, so its verdict has to take in changes
    // made to the preset since then.
    EXPECT_FALSE(checker.isOkay());
}

TEST(ResourceChecker, CountsTheAmplifierDefaultPresets)
{
    const auto preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    ASSERT_NE(preset, nullptr);
    // Crossover FIRs are off in the defaults.
    EXPECT_EQ(firTaps(preset.get()), (Usage {0, 2048}));
    // Only the limit is tested, not an exact number, so the default document may change its EQs
    // and filters within the budget.
    EXPECT_LE(biquads(preset.get()).used, 32);
    EXPECT_TRUE(ResourceChecker(preset.get()).isOkay());

    setFir(preset.get(), 0, true, 512);
    setFir(preset.get(), 1, true, 1024);
    EXPECT_EQ(firTaps(preset.get()), (Usage {1536, 2048}));
    // 512 + 2048 = 2560 is above the total of 2048, although each FIR would fit alone.
    setFir(preset.get(), 1, true, 2048);
    EXPECT_FALSE(ResourceChecker(preset.get()).isOkay());
    // An inactive FIR uses nothing, whatever its taps.
    setFir(preset.get(), 1, false, 2048);
    EXPECT_EQ(firTaps(preset.get()), (Usage {512, 2048}));
}

TEST(ResourceChecker, CountsOnlyRealOutputsThatAreOn)
{
    const auto preset = ZubTestPresets::withLayout("vrrr");
    // The taps double from output to output, 256, 512, 1024 and 2048, so the sum tells which
    // outputs were counted. Output 0 is virtual and output 2 is switched off below, which leaves
    // 512 + 2048 = 2560.
    for (int output = 0; output < 4; ++output)
        setFir(preset.get(), output, true, 256 << output);
    preset->itemForAddress(outputAddress(2).child(Inputtype))->setDataFromBinaryImported(int(Zub::Off));
    EXPECT_EQ(ResourceChecker(preset.get()).parallelOutputs(), (QList<QSet<int>> {{1}, {3}}));
    EXPECT_EQ(firTaps(preset.get()), (Usage {512 + 2048, 2048}));
    EXPECT_FALSE(ResourceChecker(preset.get()).isOkay());
}

TEST(ResourceChecker, BiquadsAreABudgetPerChannel)
{
    const auto preset = ZubTestPresets::empty(6500);
    preset->setNOutputs(3);
    // Output 1: 20 active EQs and three filters of 5, 4 and 3 sections.
    preset->setNChildren(outputAddress(1), Eq, 20);
    for (int k = 0; k < 20; ++k)
        setDirect(preset.get(), outputAddress(1).child(Eq, k).child(Active), true);
    preset->setNChildren(outputAddress(1), Filter, 3);
    // Order 10 costs 5 sections, 8 costs 4 and 6 costs 3. With the 20 EQs this makes 32, exactly
    // the budget.
    const QList<QPair<int, int>> specialAndOrder {{1, 10}, {1, 8}, {0, 6}};
    for (int k = 0; k < 3; ++k) {
        const TreeItemAddress filter = outputAddress(1).child(Filter, k);
        setDirect(preset.get(), filter.child(IsSpecial), specialAndOrder.at(k).first == 1);
        setDirect(preset.get(), filter.child(specialAndOrder.at(k).first == 1 ? MaxOrder : Order),
                  specialAndOrder.at(k).second);
        // The two special filters stay off and are charged for their maximum all the same, while
        // the ordinary one has to be on to count.
        setDirect(preset.get(), filter.child(Active), specialAndOrder.at(k).first == 0);
    }
    // Output 0: five EQs, inactive but user-controllable; output 2: ten active ones.
    preset->setNChildren(outputAddress(0), Eq, 5);
    for (int k = 0; k < 5; ++k)
        setDirect(preset.get(), outputAddress(0).child(Eq, k).child(IsSpecial), true);
    preset->setNChildren(outputAddress(2), Eq, 10);
    for (int k = 0; k < 10; ++k)
        setDirect(preset.get(), outputAddress(2).child(Eq, k).child(Active), true);

    EXPECT_EQ(BiquadsResource::cost(preset->outputItem(0)), 5);
    EXPECT_EQ(BiquadsResource::cost(preset->outputItem(2)), 10);
    // A sum over the outputs would be 5 + 32 + 10 = 47; the preset fits because each output is
    // held against the 32 on its own.
    EXPECT_EQ(biquads(preset.get()), (Usage {32, 32}));
    EXPECT_TRUE(ResourceChecker(preset.get()).isOkay());

    // The ordinary filter goes from 3 to 4 sections, one more than output 1 has left.
    setDirect(preset.get(), outputAddress(1).child(Filter, 2).child(Order), 8);
    EXPECT_EQ(biquads(preset.get()), (Usage {33, 32}));
    EXPECT_FALSE(ResourceChecker(preset.get()).isOkay());
}

TEST(ResourceChecker, AnInactiveEqKeepsItsBiquad)
{
    // The device image gives every EQ of an output its slot, switched on or not, beside the sections its
    // user-controllable filters reserve: 20 EQs, 3 of them off, and three filters of up to 10th order need 35.
    const auto preset = ZubTestPresets::empty(6500);
    preset->setNOutputs(1);
    preset->setNChildren(outputAddress(0), Eq, 20);
    // EQs 0 to 2 are off and 3 to 19 on. If only active ones counted, 17 + 15 = 32 would just fit,
    // so the three inactive EQs decide the verdict.
    for (int k = 0; k < 20; ++k)
        setDirect(preset.get(), outputAddress(0).child(Eq, k).child(Active), k >= 3);
    preset->setNChildren(outputAddress(0), Filter, 3);
    for (int k = 0; k < 3; ++k) {
        const TreeItemAddress filter = outputAddress(0).child(Filter, k);
        setDirect(preset.get(), filter.child(IsSpecial), true);
        setDirect(preset.get(), filter.child(MaxOrder), 10);
    }
    EXPECT_EQ(biquads(preset.get()), (Usage {35, 32}));
    EXPECT_FALSE(ResourceChecker(preset.get()).isOkay());
}

TEST(ResourceChecker, APresetWithoutOutputsUsesNothing)
{
    // Type 2000 counts taps through its channel map and 6500 through its outputs, so both ways
    // have to cope with an empty list of outputs.
    for (const int type : {6500, 2000}) {
        const auto preset = ZubTestPresets::empty(type);
        preset->setNOutputs(0);
        EXPECT_EQ(firTaps(preset.get()).used, 0) << type;
        EXPECT_EQ(biquads(preset.get()).used, 0) << type;
        EXPECT_TRUE(ResourceChecker(preset.get()).isOkay()) << type;
    }
}

Usage delayMem(const DevicePreset *preset)
{
    const ResourceChecker checker(preset);
    return {checker.delayMem().usedAmount(), checker.delayMem().totalAmount()};
}

struct OutputLoad
{
    Zub::HardwareInput inputType;
    int delay;
    bool firActive;
    // Added to the delay memory only when firActive is set.
    int taps;
    bool virtualOutput = false;
};

struct DelayMemCase
{
    // Becomes the name of the gtest case, so it has to be unique in the list and made of letters,
    // digits and underscores.
    const char *name;
    QList<OutputLoad> outputs;
    // Its length also sets how many inputs the preset gets. An empty list makes none, and outputs
    // can name a hardware input regardless.
    QList<int> inputDelays;
    int used;
};

class DelayMemory : public testing::TestWithParam<DelayMemCase>
{
};

// Outputs on the same hardware input share memory: delays of 1000 and 3000 on Analog1 need 3000.
// Different inputs add up, 512 + 512 = 1024, and AnalogSum loads two inputs, so a delay of 500
// costs 1000. The delays of the preset's own inputs come on top: 10 + 100 + 40 = 150.
TEST_P(DelayMemory, CostsTheLongestDelayAndFirPerHardwareInput)
{
    const DelayMemCase &c = GetParam();
    const auto preset
        = FactoryPresetBuilder::make(ApplicationRepository::repository(), c.inputDelays.size(), c.outputs.size());
    for (int i = 0; i < c.inputDelays.size(); ++i)
        setDirect(preset.get(), TreeItemAddress {Device, Input, i, Delay}, c.inputDelays.at(i));
    for (int o = 0; o < c.outputs.size(); ++o) {
        const OutputLoad &load = c.outputs.at(o);
        preset->itemForAddress(outputAddress(o).child(Inputtype))->setDataFromBinaryImported(int(load.inputType));
        setDirect(preset.get(), outputAddress(o).child(Delay), load.delay);
        setFir(preset.get(), o, load.firActive, load.taps);
        setDirect(preset.get(), outputAddress(o).child(Virtual), load.virtualOutput);
    }
    EXPECT_EQ(delayMem(preset.get()), (Usage {c.used, 9548}));
    // isOkay judges the other resources too, so a case has to stay within the limits for taps,
    // biquads and inputs, or this line fails for a reason other than memory.
    EXPECT_EQ(ResourceChecker(preset.get()).isOkay(), c.used <= 9548);
}

// The cases of 9548 and 9549 lie on either side of the limit; the second gets its extra 1 from an
// input delay, with the output unchanged.
INSTANTIATE_TEST_SUITE_P(
    ResourceChecker, DelayMemory,
    testing::Values(DelayMemCase {"OneInputSharesItsLongestDelay",
                                  {{Zub::Analog1, 1000, false, 512}, {Zub::Analog1, 3000, false, 512}},
                                  {},
                                  3000},
                    DelayMemCase {"ASumCountsOnBothInputs", {{Zub::AnalogSum, 500, false, 0}}, {}, 1000},
                    DelayMemCase {"AnOutputSwitchedOffCountsNothing", {{Zub::Off, 800, true, 512}}, {}, 0},
                    DelayMemCase {"ActiveFirsOfTwoInputsAddUp",
                                  {{Zub::Analog1, 0, true, 512}, {Zub::Analog2, 0, true, 512}},
                                  {},
                                  1024},
                    DelayMemCase {"InputDelaysAddUp", {{Zub::Analog1, 10, false, 0}}, {100, 40}, 150},
                    DelayMemCase {"ExactlyTheMemoryFits", {{Zub::Analog1, 9548, false, 0}}, {}, 9548},
                    DelayMemCase {"OneSampleMoreDoesNot", {{Zub::Analog1, 9548, false, 0}}, {1}, 9549},
                    // The device runs only the real outputs.
                    DelayMemCase {"AVirtualOutputBesideARealOneCountsNothing",
                                  {{Zub::Analog1, 100, true, 512}, {Zub::Analog1, 9000, true, 1024, true}},
                                  {},
                                  612},
                    DelayMemCase {"AVirtualOutputOnItsOwnInputCountsNothing",
                                  {{Zub::Analog1, 0, false, 0}, {Zub::AnalogSum, 9548, true, 512, true}},
                                  {},
                                  0}),
    [](const testing::TestParamInfo<DelayMemCase> &info) { return std::string(info.param.name); });

TEST(ResourceChecker, FourInputsFitAndFiveDoNot)
{
    for (int n = 3; n <= 5; ++n) {
        const auto preset = FactoryPresetBuilder::make(ApplicationRepository::repository(), n, 1);
        const ResourceChecker checker(preset.get());
        // The amount is not cut off at the total: five inputs are reported as 5 of 4.
        EXPECT_EQ(checker.inputs().usedAmount(), n);
        EXPECT_EQ(checker.inputs().totalAmount(), 4);
        EXPECT_EQ(checker.isOkay(), n <= 4) << n;
    }
}

TEST(ResourceChecker, FirTapsFitUpToTheirTotal)
{
    // The limit itself still fits: 2048 passes and 2049 does not.
    for (const int taps : {2048, 2049}) {
        const auto preset = ZubTestPresets::withLayout("r");
        setFir(preset.get(), 0, true, taps);
        EXPECT_EQ(ResourceChecker(preset.get()).isOkay(), taps == 2048) << taps;
    }
}

} // namespace

} // namespace test_resourcechecker
