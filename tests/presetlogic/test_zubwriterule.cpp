/*
 * Checks what a write into a preset changes besides the written value. Each test lays down a
 * starting state, mostly with setDirect, then performs the write under test with writeValue and
 * reads the dependent values back. The follow-ups covered are algorithm ids falling to 0 when a
 * crossover FIR no longer matches its settings, delays computed from target delay and taps, filter
 * orders kept within their maximum, and flags that depend on each other. One follow-up can set off
 * another, as when a recomputed delay resets an id, so the expected lists describe the state after
 * the whole chain.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <vector>

namespace test_zubwriterule {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

// The index picks one of several items with the same tag, such as the two edge frequencies of a
// crossover; tags that occur once use the default 0.
TreeItemAddress fir(int output, QLatin1String tag, int index = 0)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir, tag, index};
}

TreeItemAddress outputValue(int output, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, tag};
}

TreeItemAddress filterValue(int output, int filter, QLatin1String tag)
{
    return TreeItemAddress {Device, Output, output, Filter, filter, tag};
}

// The wildcard covers every output, so the list holds one id per output in output order. The
// expected lists below rely on that order.
QVector<int> algorithmIds(const DevicePreset *preset)
{
    return readIntValues(preset, TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, AlgorithmId});
}

QVector<int> preFirDelays(const DevicePreset *preset)
{
    return readIntValues(preset, TreeItemBatchAddress {Device, Output, Wildcard {}, PreFirDelay});
}

// Three outputs with active crossover FIRs of 512 taps at 48 kHz, target delays of 10 ms, the automatic pre-FIR
// delay off and pre-FIR delays of 0, algorithm ids 2, 1 and 2.
std::unique_ptr<DevicePreset> threeFirs()
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    preset->setNOutputs(3);
    // With the automatic delay on, a write could also recompute the pre-FIR delays and so reset
    // further ids. Tests that want this switch it on themselves.
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, false);
    const QList<int> ids {2, 1, 2};
    for (int k = 0; k < 3; ++k) {
        setDirect(preset.get(), fir(k, Active), true);
        setDirect(preset.get(), fir(k, TargetDelay), 10.0);
        setDirect(preset.get(), fir(k, AlgorithmId), ids.at(k));
        // The filters and EQs addressed by the tests have to exist first: one filter and two EQs
        // per output, and one EQ inside each crossover FIR.
        preset->setNChildren(outputAddress(k), Filter, 1);
        preset->setNChildren(outputAddress(k), Eq, 2);
        preset->setNChildren(outputAddress(k).child(CrossoverFir), Eq, 1);
    }
    return preset;
}

struct StaleCase
{
    TreeItemAddress address;
    QVariant value;
    // Ids of the three outputs after the write, starting from 2, 1, 2. A 0 marks a FIR that has to
    // be built again.
    QVector<int> ids;
};

class ZubAlgorithmIds : public testing::TestWithParam<StaleCase>
{
};

TEST_P(ZubAlgorithmIds, ChangedSettingsMarkBuiltCrossoverFirsStale)
{
    const StaleCase c = GetParam();
    const auto preset = threeFirs();
    // An ordinary write, so that the follow-ups run; setDirect is kept for the preparation.
    preset->writeValue(c.address, c.value);
    EXPECT_EQ(algorithmIds(preset.get()), c.ids) << c.address.toString().toStdString();
}

// The device-wide settings reset outputs 0 and 2 but leave the id 1 of output 1 alone. The same
// holds for a change to output 1's own edge frequency: of the cases here only the switch of Active
// takes its id to 0. Writing 1000 to an edge of output 0 is the unchanged case, since that is the
// value already stored.
INSTANTIATE_TEST_SUITE_P(
    ZubWriteRule, ZubAlgorithmIds,
    testing::Values(StaleCase {TreeItemAddress {Device, MeasurementMicDistance}, 3.0, {0, 1, 0}},
                    StaleCase {TreeItemAddress {Device, XoverType}, Zub::XoverCustom, {0, 1, 0}},
                    // Only the written output, only where built.
                    StaleCase {fir(1, Frequency, 1), 1500.0, {2, 1, 2}},
                    StaleCase {fir(2, Frequency, 1), 1500.0, {2, 1, 0}},
                    StaleCase {TreeItemAddress {Device, Output, 2, CrossoverFir, Eq, 0, Gain}, 3.0, {2, 1, 0}},
                    StaleCase {outputValue(0, PreFirDelay), 30, {0, 1, 2}},
                    StaleCase {outputValue(0, MeasurementId), 4, {0, 1, 2}},
                    // Switching a crossover FIR on or off resets its id whatever it was.
                    StaleCase {fir(1, Active), false, {2, 0, 2}},
                    // Nothing changed, nothing stale; other values leave the ids alone.
                    StaleCase {fir(0, Frequency, 1), 1000.0, {2, 1, 2}},
                    StaleCase {outputValue(0, Gain), -3.0, {2, 1, 2}}, StaleCase {fir(0, AlgorithmId), 1, {1, 1, 2}}));

struct CompensatedNeighbourCase
{
    // Becomes part of the test name, so it must be unique and consist of letters, digits and
    // underscores.
    const char *name;
    // The crossover lock with overlap compensation: lock 0 ties outputs 0 and 1, lock 1 outputs 1 and 2; -1 none.
    int compensated;
    TreeItemAddress address;
    QVariant value;
    // Ids after the write; all three outputs start with 2.
    QVector<int> ids;
};

class ZubCompensatedNeighbours : public testing::TestWithParam<CompensatedNeighbourCase>
{
};

// An overlap-compensated FIR is designed against the crossover of the other output of its lock.
TEST_P(ZubCompensatedNeighbours, ACrossoverChangeMarksTheFirsCompensatedAgainstItStale)
{
    const CompensatedNeighbourCase c = GetParam();
    const auto preset = empty(6500);
    preset->setNOutputs(3);
    // The three outputs get the same input, and the assertion below confirms that this ties them
    // in the pairs 0-1 and 1-2. The lock indices in the cases mean nothing without these pairs, so
    // the test stops if they differ.
    for (int k = 0; k < 3; ++k)
        preset->writeValue(outputValue(k, Inputtype), int(Zub::Analog1));
    ASSERT_EQ(ZubTestPresets::lockPairs(preset.get()), (QList<QPair<int, int>> {{0, 1}, {1, 2}}));
    if (c.compensated >= 0)
        preset->writeValue(TreeItemAddress {Device, XoverLock, c.compensated, OverlapActive}, true);
    // The ids come last because the writes above may reset them. From here each FIR counts as
    // built, and a 0 in the result can only come from the write under test.
    for (int k = 0; k < 3; ++k) {
        preset->setNChildren(outputAddress(k).child(CrossoverFir), Eq, 1);
        setDirect(preset.get(), fir(k, AlgorithmId), 2);
    }

    preset->writeValue(c.address, c.value);
    EXPECT_EQ(algorithmIds(preset.get()), c.ids);
}

// With lock 0 compensated, a change to output 1 resets outputs 0 and 1, in either direction of the
// lock, whether an edge or a design EQ changes. Output 2 shares no compensated lock in that setup,
// so its own change resets only itself. Without compensation the same edge change on output 1
// leaves both neighbours at 2.
INSTANTIATE_TEST_SUITE_P(
    ZubWriteRule, ZubCompensatedNeighbours,
    testing::ValuesIn(std::vector<CompensatedNeighbourCase> {
        {"upper_output_edge", 0, fir(1, Frequency, 0), 1500.0, {0, 0, 2}},
        {"lower_output_edge", 0, fir(0, Frequency, 0), 60.0, {0, 0, 2}},
        {"upper_output_design_eq", 0, TreeItemAddress {Device, Output, 1, CrossoverFir, Eq, 0, Gain}, 3.0, {0, 0, 2}},
        {"middle_output_compensated_above", 1, fir(1, Characteristic, 1), QStringLiteral("Butterworth"), {2, 0, 0}},
        {"output_outside_the_compensated_lock", 0, fir(2, Frequency, 1), 15000.0, {2, 2, 0}},
        {"no_compensation", -1, fir(1, Frequency, 0), 1500.0, {2, 0, 2}},
    }),
    [](const testing::TestParamInfo<CompensatedNeighbourCase> &info) { return std::string(info.param.name); });

TEST(ZubWriteRule, AnUnchangedValueStillAdaptsAndRecomputes)
{
    const auto preset = threeFirs();
    preset->writeValue(TreeItemAddress {Device, XoverType}, Zub::XoverFirWithCompensation);
    // The filter is switched on behind the back of the crossover type, which wants it off. Only a
    // write that runs its follow-ups, although the type is already stored, can switch it off
    // again.
    setDirect(preset.get(), filterValue(1, 0, Active), true);
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    // False says that the stored type did not change; it says nothing about the follow-ups, which
    // the next two checks show to have run. The delay of 224 samples is 10 ms less half of 512
    // taps: 480 - 256.
    EXPECT_FALSE(preset->writeValue(TreeItemAddress {Device, XoverType}, Zub::XoverFirWithCompensation));
    EXPECT_FALSE(preset->readValue(filterValue(1, 0, Active)).toBool());
    // Output 1's FIR comes from algorithm 1, which sets its own delays.
    EXPECT_EQ(preFirDelays(preset.get()), QVector<int>({224, 0, 224}));
}

TEST(ZubWriteRule, SwitchingACrossoverFirOffClearsItsDelayBeforeTheFir)
{
    const auto preset = threeFirs();
    // Both parts of the delay start above 0, so the result tells them apart: the part before the
    // FIR goes to 0, the part after it stays, and the sum becomes 0 + 40.
    setDirect(preset.get(), outputValue(1, PreFirDelay), 300);
    setDirect(preset.get(), outputValue(1, PostFirDelay), 40);
    setDirect(preset.get(), fir(1, AlgorithmId), 1);
    EXPECT_TRUE(preset->writeValue(fir(1, Active), false));
    EXPECT_EQ(algorithmIds(preset.get()), QVector<int>({2, 0, 2}));
    EXPECT_EQ(preset->readValue(outputValue(1, PreFirDelay)).toInt(), 0);
    EXPECT_EQ(preset->readValue(outputValue(1, Delay)).toInt(), 40);
}

struct OrderCase
{
    bool special;
    // Tag of the item to write, either Order or MaxOrder; value goes there, and the other item may
    // follow.
    QLatin1String written;
    int value;
    int order;
    int maxOrder;
};

class ZubFilterOrders : public testing::TestWithParam<OrderCase>
{
};

TEST_P(ZubFilterOrders, ASpecialFiltersMaximumStaysAboveItsOrder)
{
    const OrderCase c = GetParam();
    const auto preset = threeFirs();
    // Each case starts with order and maximum both at 6, which makes any movement of the item not
    // written visible.
    setDirect(preset.get(), filterValue(0, 0, IsSpecial), c.special);
    setDirect(preset.get(), filterValue(0, 0, Order), 6);
    setDirect(preset.get(), filterValue(0, 0, MaxOrder), 6);
    preset->writeValue(filterValue(0, 0, c.written), c.value);
    EXPECT_EQ(preset->readValue(filterValue(0, 0, Order)).toInt(), c.order);
    EXPECT_EQ(preset->readValue(filterValue(0, 0, MaxOrder)).toInt(), c.maxOrder);
}

// A special filter of order 7 needs the next even maximum, 8. Order 4 does not lower the maximum
// of 6, but a maximum of 4 pulls the order down to 4. Without the special flag neither value
// follows the other, so an order of 6 may stand beside a maximum of 4.
INSTANTIATE_TEST_SUITE_P(ZubWriteRule, ZubFilterOrders,
                         testing::Values(OrderCase {true, Order, 7, 7, 8}, OrderCase {false, Order, 7, 7, 6},
                                         OrderCase {true, Order, 4, 4, 6}, OrderCase {true, MaxOrder, 4, 4, 4},
                                         OrderCase {false, MaxOrder, 4, 6, 4}, OrderCase {true, MaxOrder, 8, 6, 8},
                                         // No maximum above 10 exists: a special filter stops there.
                                         OrderCase {true, Order, 11, 10, 10}, OrderCase {true, Order, 16, 10, 10},
                                         OrderCase {false, Order, 12, 12, 6}));

TEST(ZubWriteRule, MakingAFilterSpecialRaisesItsMaximum)
{
    const auto preset = threeFirs();
    // Order 9 above maximum 4 is allowed while the filter is not special. Setting the flag makes
    // the limit binding, and the maximum rises to 10, the next even number, instead of the order
    // falling.
    setDirect(preset.get(), filterValue(2, 0, Order), 9);
    setDirect(preset.get(), filterValue(2, 0, MaxOrder), 4);
    preset->writeValue(filterValue(2, 0, IsSpecial), true);
    EXPECT_EQ(preset->readValue(filterValue(2, 0, MaxOrder)).toInt(), 10);
}

// Every EQ and filter of the output becomes special, also one whose order no maximum can reach, and no filter is
// left with an order above its maximum.
TEST(ZubWriteRule, ConfigurableIirsTakeEveryFilterAlsoOneOfAnOrderBeyondTheLargestMaximum)
{
    const auto preset = threeFirs();
    preset->setNChildren(outputAddress(1), Filter, 3);
    // Three situations in one output: order 4 fits its maximum exactly, order 12 is cut to 10 with
    // a maximum of 10, and order 3 stays and gets the even maximum 4.
    setDirect(preset.get(), filterValue(1, 0, Order), 4);
    setDirect(preset.get(), filterValue(1, 1, Order), 12);
    setDirect(preset.get(), filterValue(1, 2, Order), 3);
    preset->writeValue(outputValue(1, IirsConfigurable), true);
    EXPECT_EQ(readBoolValues(preset.get(), {Device, Output, 1, Filter, Wildcard {}, IsSpecial}),
              QVector<bool>({true, true, true}));
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, 1, Filter, Wildcard {}, Order}), QVector<int>({4, 10, 3}));
    EXPECT_EQ(readIntValues(preset.get(), {Device, Output, 1, Filter, Wildcard {}, MaxOrder}),
              QVector<int>({4, 10, 4}));
    // The filter keeps reports about the maxima and the flag of output 1 only; whatever else the
    // preset reports does not matter here. The brackets are escaped because they would otherwise
    // form a character class.
    EXPECT_EQ(ZubTestPresets::describeReports(preset->errorReports())
                  .filter(QRegularExpression(QStringLiteral("output\\[1\\]/.*(max-order|iirs-configurable)"))),
              QStringList());
}

TEST(ZubWriteRule, TheDolkFiltersHaveNoMaximumToRaise)
{
    const auto preset = empty(6401);
    preset->setNChildren(outputAddress(0), Filter, 1);
    setDirect(preset.get(), filterValue(0, 0, IsSpecial), true);
    // On a special filter of the other presets this write would also raise a maximum. Here the
    // order has to be stored as written, without being limited or refused.
    preset->writeValue(filterValue(0, 0, Order), 7);
    EXPECT_EQ(preset->readValue(filterValue(0, 0, Order)).toInt(), 7);
}

TEST(ZubWriteRule, AnOutputThatIsNotSpecialIsNotConfigurable)
{
    const auto preset = threeFirs();
    for (bool special : {true, false}) {
        // Both flags are set again in each pass: the first pass shows that becoming special leaves
        // them on, the second that losing the flag clears them.
        setDirect(preset.get(), outputValue(0, IirsConfigurable), true);
        setDirect(preset.get(), outputValue(0, LimiterConfigurable), true);
        preset->writeValue(outputValue(0, IsSpecial), special);
        EXPECT_EQ(preset->readValue(outputValue(0, IirsConfigurable)).toBool(), special);
        EXPECT_EQ(preset->readValue(outputValue(0, LimiterConfigurable)).toBool(), special);
    }
}

TEST(ZubWriteRule, ConfigurableIirsMakeEveryEqAndFilterOfTheOutputSpecial)
{
    const auto preset = threeFirs();
    preset->writeValue(outputValue(2, IirsConfigurable), true);
    // Two EQs per output come first, then one filter per output. Only the last two EQ flags and
    // the last filter flag, those of output 2, are true.
    const QVector<bool> flags = readBoolValues(preset.get(), {Device, Output, Wildcard {}, Eq, Wildcard {}, IsSpecial})
        + readBoolValues(preset.get(), {Device, Output, Wildcard {}, Filter, Wildcard {}, IsSpecial});
    EXPECT_EQ(flags, QVector<bool>({false, false, false, false, true, true, false, false, true}));
    // Switching the setting off also takes the flag from the filter again.
    preset->writeValue(outputValue(2, IirsConfigurable), false);
    EXPECT_EQ(readBoolValues(preset.get(), {Device, Output, 2, Filter, Wildcard {}, IsSpecial}),
              QVector<bool>({false}));
}

TEST(ZubWriteRule, TheOutputDelayIsTheSumOfItsPartsUnrounded)
{
    const auto preset = threeFirs();
    setDirect(preset.get(), outputValue(0, PostFirDelay), 20);
    // 101 + 20 gives 121, and 101 + 33 gives 134 further down. The odd 121 must survive as a sum,
    // although the same number written directly as the delay becomes 122.
    EXPECT_TRUE(preset->writeValue(outputValue(0, PreFirDelay), 101));
    EXPECT_EQ(preset->readValue(outputValue(0, PreFirDelay)).toInt(), 101);
    EXPECT_EQ(preset->readValue(outputValue(0, Delay)).toInt(), 121);
    preset->writeValue(outputValue(0, PostFirDelay), 33);
    EXPECT_EQ(preset->readValue(outputValue(0, Delay)).toInt(), 134);
    // Written itself, the delay is made even.
    preset->writeValue(outputValue(0, Delay), 121);
    EXPECT_EQ(preset->readValue(outputValue(0, Delay)).toInt(), 122);
}

TEST(ZubWriteRule, AnAlgorithmIdRecomputesEveryPreFirDelay)
{
    const auto preset = threeFirs();
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    // Leaving algorithm 1 puts output 1 under the automatic delay like the others, so all three
    // get 480 - 256 = 224 samples.
    preset->writeValue(fir(1, AlgorithmId), 0);
    EXPECT_EQ(preFirDelays(preset.get()), QVector<int>({224, 224, 224}));
    // The new pre-FIR delays of outputs 0 and 2 make their built FIRs stale.
    EXPECT_EQ(algorithmIds(preset.get()), QVector<int>({0, 0, 0}));

    const auto settled = threeFirs();
    setDirect(settled.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    // The delays already have the value the recomputation yields. Nothing changes for outputs 0
    // and 2, which therefore keep their ids, and only the written id becomes 0.
    for (int k = 0; k < 3; ++k)
        setDirect(settled.get(), outputValue(k, PreFirDelay), 224);
    settled->writeValue(fir(1, AlgorithmId), 0);
    EXPECT_EQ(algorithmIds(settled.get()), QVector<int>({2, 0, 2}));
}

TEST(ZubWriteRule, ALockedTargetDelayGoesToEveryOutputAndItsPreFirDelay)
{
    const auto preset = threeFirs();
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    setDirect(preset.get(), TreeItemAddress {Device, DelayLocked}, true);
    // Written on one output only. The lock carries the 12 ms to the other two, whose ids fall to 0
    // and whose delays become 576 - 256 = 320 samples.
    EXPECT_TRUE(preset->writeValue(fir(1, TargetDelay), 12.0));
    EXPECT_EQ(readValues(preset.get(), {Device, Output, Wildcard {}, CrossoverFir, TargetDelay}),
              QVariantList({12.0, 12.0, 12.0}));
    EXPECT_EQ(algorithmIds(preset.get()), QVector<int>({0, 1, 0}));
    // 12 ms less 5.333 ms, at 48 kHz; output 1's FIR is built by algorithm 1 and keeps its delay.
    EXPECT_EQ(preFirDelays(preset.get()), QVector<int>({320, 0, 320}));
}

TEST(ZubWriteRule, OnlyTheWrittenOutputFollowsItsTapsAndMeasurement)
{
    const auto preset = threeFirs();
    setDirect(preset.get(), TreeItemAddress {Device, AutoPreDelay}, true);
    // 256 taps: 10 ms less 2.667 ms.
    preset->writeValue(fir(2, Taps), 255);
    EXPECT_EQ(preset->readValue(fir(2, Taps)).toInt(), 256);
    EXPECT_EQ(preFirDelays(preset.get()), QVector<int>({0, 0, 352}));
    // Unchanged, but still followed.
    EXPECT_FALSE(preset->writeValue(outputValue(0, MeasurementId), 0));
    EXPECT_EQ(preFirDelays(preset.get()), QVector<int>({224, 0, 352}));
}

TEST(ZubWriteRule, TheResultCountsTheWriteAndItsLocksButNoDependentValue)
{
    const auto preset = threeFirs();
    setDirect(preset.get(), filterValue(0, 0, IsSpecial), true);
    setDirect(preset.get(), filterValue(0, 0, Order), 6);
    setDirect(preset.get(), filterValue(0, 0, MaxOrder), 4);
    // The maximum is stored already; the order still follows it.
    EXPECT_FALSE(preset->writeValue(filterValue(0, 0, MaxOrder), 4));
    EXPECT_EQ(preset->readValue(filterValue(0, 0, Order)).toInt(), 4);
    EXPECT_TRUE(preset->writeValue(fir(0, TargetSpl), 90.0));
    EXPECT_FALSE(preset->writeValue(fir(0, TargetSpl), 90.0));
}

TEST(ZubWriteRule, WritingTheCrossoverTypeBackMakesTheDefaultPresetsFitIt)
{
    for (const char *file : {"default-zub-1way.xml", "default-zub-2way.xml", "default-zub-3way.xml",
                             "default-zub-4way.xml", "default-dolk.xml", "default-vk5.xml"}) {
        const std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource(file));
        // Stops here if a file cannot be read, since the pointer is used right below.
        ASSERT_NE(preset, nullptr) << file;
        const TreeItemAddress xoverType {Device, XoverType};
        const QVariant type = preset->readValue(xoverType);
        // Writing the stored type back runs its follow-ups, and these are what bring the other
        // values in line with it.
        preset->writeValue(xoverType, type);
        EXPECT_EQ(preset->readValue(xoverType), type) << file;
        const QStringList reports = ZubTestPresets::describeReports(preset->errorReports());
        // On a string list this compares whole entries, so the text must match the complete
        // report; the check below joins the list to search for a part of one.
        EXPECT_FALSE(reports.contains(QStringLiteral("1 /device[0]/xover-type[0]"))) << file;
        // The IIRs are not configurable under a FIR crossover, so no output needs to be user-controllable.
        EXPECT_FALSE(reports.join(' ').contains(QStringLiteral("is-special"))) << file;
    }
}

} // namespace

} // namespace test_zubwriterule
