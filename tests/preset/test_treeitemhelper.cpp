/*
 * Checks the helpers that total up what a preset's channels cost: biquads, auto EQs, FIR taps,
 * delay samples and the cost of channels running in parallel, along with the filter that collects
 * items from a subtree. The fixture links a handful of descriptions into a channel type and starts
 * with an empty channel, which the tests fill through add(). The last two tests run the helpers on
 * an amplifier preset, which they reshape and write through DevicePreset using tag paths. There
 * the order in which children were added decides the order of the walk.
 */
#include "embeddedpresetdescriptions.h"

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"

#include <QMetaType>
#include <gtest/gtest.h>

#include <memory>

namespace test_treeitemhelper {

namespace {

using namespace TuvTags;
using EmbeddedPresetDescriptions::amplifier;
using Wildcard = TreeItemBatchAddress::Wildcard;

// A channel type whose children may lack "active" and whose orders and taps take any integer, for what the embedded
// descriptions cannot hold.
class TreeItemHelperChannel : public ::testing::Test
{
protected:
    TreeItemHelperChannel()
    {
        channelType.addChildItem(&eqType, 0, 20);
        channelType.addChildItem(&filterType, 0, 4);
        channelType.addChildItem(&autoEqType, 0, 4);
        channelType.addChildItem(&firType, 0, 3);
        channelType.addChildItem(&delayType, 0, 1);
        // One "active" description serves four parents. The delay type gets none, so a delay in
        // these tests has no state that could switch it off.
        for (TreeItemDescription *type : {&eqType, &filterType, &autoEqType, &firType})
            type->addChildItem(&activeType, 0, 1);
        filterType.addChildItem(&orderType, 0, 1);
        firType.addChildItem(&tapsType, 0, 1);
        // Made last, once the type is fully linked, since add() creates children that the type
        // must know. It starts without children: the pre-order test lists the channel followed by
        // nothing but the items it added itself.
        channel = std::make_unique<TreeItem>(&channelType, false);
    }

    // A child of the channel; without "active" when active is invalid.
    TreeItem *add(TreeItemDescription &type, const QVariant &active, const QString &countTag = QString(), int count = 0)
    {
        TreeItem *item = channel->createChild(&type);
        // An invalid QVariant means no "active" child at all, which is a different case from a
        // child holding false. The counters have to treat both as inactive.
        if (active.isValid())
            item->createChild(&activeType)->setDataInternal(active);
        // Created after "active", so an item with both has "active" as child(0) and the count as
        // child(1). The pre-order test relies on these positions.
        if (!countTag.isEmpty())
            item->createChild(countTag)->setDataInternal(count);
        return item;
    }

    // The descriptions are declared before the channel because members are destroyed in reverse
    // order: the items go first, while the descriptions they were created from still exist.
    TreeItemDescription channelType {QStringLiteral("Channel"), QStringLiteral("output"), QMetaType::Void};
    TreeItemDescription eqType {QStringLiteral("EQ"), QStringLiteral("eq"), QMetaType::Void};
    TreeItemDescription filterType {QStringLiteral("Filter"), QStringLiteral("filter"), QMetaType::Void};
    TreeItemDescription autoEqType {QStringLiteral("Auto EQ"), QStringLiteral("auto-eq"), QMetaType::Void};
    TreeItemDescription firType {QStringLiteral("Crossover FIR"), QStringLiteral("crossover-fir"), QMetaType::Void};
    TreeItemDescription activeType {QStringLiteral("Active"), QStringLiteral("active"), QMetaType::Bool};
    TreeItemDescription orderType {QStringLiteral("Order"), QStringLiteral("order"), QMetaType::Int};
    TreeItemDescription tapsType {QStringLiteral("Taps"), QStringLiteral("taps"), QMetaType::Int};
    TreeItemDescription delayType {QStringLiteral("Delay"), QStringLiteral("delay"), QMetaType::Int};
    std::unique_ptr<TreeItem> channel;
};

TEST_F(TreeItemHelperChannel, BiquadsCountActiveEqsOnceAndActiveFiltersByHalfTheirOrder)
{
    // Three active EQs give 3. The inactive EQ and the one without "active" give nothing, and the
    // filter of order 5 gives 3, half its order rounded up, so the sum is 6.
    for (int i = 0; i < 3; ++i)
        add(eqType, true);
    add(eqType, false);
    add(eqType, QVariant());
    add(filterType, true, Order, 5);
    EXPECT_EQ(TreeItemHelper::nBiquadsForChannel(channel.get()), 6);

    const struct
    {
        // The odd orders show the rounding: order 1 needs 1 biquad and order 3 needs 2, where
        // plain integer division would give 0 and 1.
        int order;
        int biquads;
    } orders[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {8, 4}};
    for (const auto &o : orders) {
        SCOPED_TRACE(o.order);
        // A fresh channel for each order, as items left from the previous round would be counted
        // too.
        channel = std::make_unique<TreeItem>(&channelType, false);
        add(filterType, true, Order, o.order);
        // Were its activity ignored, this filter would add 4 to every expected value.
        add(filterType, false, Order, 8);
        EXPECT_EQ(TreeItemHelper::nBiquadsForChannel(channel.get()), o.biquads);
    }
    // An active filter without order takes none.
    channel = std::make_unique<TreeItem>(&channelType, false);
    add(filterType, true);
    EXPECT_EQ(TreeItemHelper::nBiquadsForChannel(channel.get()), 0);
}

TEST_F(TreeItemHelperChannel, AutoEqsTapsAndActivityCountOnlyActiveChildren)
{
    // Two of the four auto EQs are active. The active plain EQ carries a different tag and must
    // not raise the count.
    add(autoEqType, true);
    add(autoEqType, false);
    add(autoEqType, QVariant());
    add(autoEqType, true);
    add(eqType, true);
    EXPECT_EQ(TreeItemHelper::nActiveAutoEqsForChannel(channel.get()), 2);

    // 512 + 256 = 768. The inactive FIR between them has the largest count, so including it by
    // mistake would be obvious.
    add(firType, true, Taps, 512);
    add(firType, false, Taps, 4096);
    add(firType, true, Taps, 256);
    EXPECT_EQ(TreeItemHelper::nTaps(channel.get()), 768);

    // The list follows the order of creation, so position 1 is the inactive FIR with 4096 taps. In
    // the same way, position 2 of the auto EQs further down is the one added without "active".
    const QList<TreeItem *> firs = channel->childrenByXmlTag(CrossoverFir);
    EXPECT_TRUE(TreeItemHelper::noneActive({}));
    EXPECT_TRUE(TreeItemHelper::noneActive({firs.at(1)}));
    EXPECT_FALSE(TreeItemHelper::noneActive(firs));
    // Items without "active" count as inactive.
    EXPECT_TRUE(TreeItemHelper::noneActive({channel.get(), channel->childrenByXmlTag(AutoEq).at(2)}));
}

TEST_F(TreeItemHelperChannel, DelaySamplesAddUpActiveOrNot)
{
    // Two channels with 480 and 20 samples and one with no delay item, which adds 0 instead of
    // failing: 500 together.
    auto second = std::make_unique<TreeItem>(&channelType, false);
    channel->createChild(&delayType)->setDataInternal(480);
    second->createChild(&delayType)->setDataInternal(20);
    const auto withoutDelay = std::make_unique<TreeItem>(&channelType, false);
    EXPECT_EQ(TreeItemHelper::countDelaySamples({channel.get(), second.get(), withoutDelay.get()}), 500);
    EXPECT_EQ(TreeItemHelper::countDelaySamples({}), 0);
}

TEST_F(TreeItemHelperChannel, ParallelSetsCostTheirMostDemandingItem)
{
    // Costs by position in the list. The items are five equal EQs that merely serve as distinct
    // pointers; the negative and the zero cost test the lower bound of a set.
    const int costs[] = {5, 7, 3, -2, 0};
    QList<TreeItem *> items;
    for (int i = 0; i < 5; ++i)
        items << add(eqType, true);
    // Finds an item's cost through its position. The list holds non-const pointers, so indexOf
    // needs the const_cast. An item not in the list would give position -1 and read outside the
    // table.
    const auto cost = [&](const TreeItem *item) { return costs[items.indexOf(const_cast<TreeItem *>(item))]; };
    const struct
    {
        // The total is the sum over the sets of the largest cost in each, with 0 as the least a
        // set can cost. {0, 1} and {2} give 7 + 3 = 10, and every item alone gives 5 + 7 + 3 + 0 +
        // 0 = 15 because the -2 counts as 0. An item in two overlapping sets counts in both, so 7
        // + 7 = 14. Positions that match no item are skipped.
        const char *what;
        QList<QSet<int>> sets;
        int total;
    } cases[] = {
        {"no sets", {}, 0},
        {"two sets", {{0, 1}, {2}}, 10},
        {"every item alone", {{0}, {1}, {2}, {3}, {4}}, 15},
        {"all in one", {{0, 1, 2, 3, 4}}, 7},
        {"an empty set", {{}, {2}}, 3},
        {"only costs of 0 or less", {{3, 4}, {3}}, 0},
        {"overlapping sets", {{0, 1}, {1, 2}}, 14},
        {"positions outside the items", {{-1, 5}, {2, 99}}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TreeItemHelper::countParallelResources(items, c.sets, cost), c.total);
    }
}

TEST_F(TreeItemHelperChannel, FilterSubtreeWalksInPreOrder)
{
    // The filter is inactive on purpose: the walk visits items whatever their state, and the
    // predicate alone decides what is kept.
    TreeItem *eq = add(eqType, true);
    TreeItem *filter = add(filterType, false, Order, 2);
    TreeItem *fir = add(firType, true, Taps, 64);
    const QList<TreeItem *> all = TreeItemHelper::filterSubtree(channel.get(), [](const TreeItem *) { return true; });
    const QList<TreeItem *> expected {channel.get(),    eq,  eq->child(0),  filter,       filter->child(0),
                                      filter->child(1), fir, fir->child(0), fir->child(1)};
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(TreeItemHelper::filterSubtree(channel.get(), [](const TreeItem *) { return false; }).isEmpty());
    // The walk includes the item it starts from and stays below it, so the filter and the FIR do
    // not appear. A null start gives an empty list.
    EXPECT_EQ(TreeItemHelper::filterSubtree(eq, [](const TreeItem *) { return true; }),
              (QList<TreeItem *> {eq, eq->child(0)}));
    EXPECT_TRUE(TreeItemHelper::filterSubtree(nullptr, [](const TreeItem *) { return true; }).isEmpty());
}

TEST(TreeItemHelper, FilterSubtreeOfAnAmplifierPresetKeepsTreeOrder)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(2);
    preset.setNChildren({Device, Output, 1}, Eq, 1);
    QStringList addresses;
    // The predicate goes by tag alone, so gains at different depths are collected: those of the
    // input, the device, the outputs and the EQs inside the limiters.
    for (const TreeItem *item : TreeItemHelper::filterSubtree(
             preset.rootItem(), [](const TreeItem *item) { return item->xmlTag() == QLatin1String(Gain); }))
        addresses << preset.addressForItem(item).toString();
    // Children added later stand after the ones that were there: output[1] after the device's gain, its EQ last.
    QStringList expected {QStringLiteral("/device[0]/input[0]/gain[0]")};
    for (int o = 0; o < 2; ++o) {
        const QString output = QStringLiteral("/device[0]/output[%1]").arg(o);
        for (const char *limiter : {"band-peaklimiter", "band-rmslimiter"}) {
            for (int l = 0; l < 2; ++l)
                expected << output + QStringLiteral("/%1[%2]/eq[0]/gain[0]").arg(QLatin1String(limiter)).arg(l);
        }
        expected << output + QStringLiteral("/gain[0]");
        if (o == 0)
            expected << QStringLiteral("/device[0]/gain[0]");
    }
    expected << QStringLiteral("/device[0]/output[1]/eq[0]/gain[0]");
    // Thirteen addresses are compared as one text with a line for each, so a failure shows both
    // orders in full.
    EXPECT_EQ(addresses.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST(TreeItemHelper, CountersOnAnAmplifierPreset)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(3);
    preset.setNChildren({Device, Input}, Eq, 2);
    preset.setNChildren({Device, Output, 0}, Eq, 4);
    preset.setNChildren({Device, Output, 0}, Filter, 2);
    const TreeItem *output = preset.outputItem(0);
    // The new EQs and filters start inactive, so adding them costs nothing until the writes below.
    EXPECT_EQ(TreeItemHelper::nBiquadsForChannel(output), 0);
    for (int e = 0; e < 3; ++e)
        preset.writeValue({Device, Output, 0, Eq, e, Active}, true);
    preset.writeValue({Device, Output, 0, Filter, 1, Active}, true);
    // The order is written as text and still counts as the number 7, which takes 4 biquads. With
    // three of the four EQs active the channel needs 7.
    preset.writeValue({Device, Output, 0, Filter, 1, Order}, QStringLiteral("7"));
    // The limiter EQs sit one level deeper and are not the channel's.
    preset.writeValue({Device, Output, 0, BandRmslimiter, 0, Eq, Active}, true);
    EXPECT_EQ(TreeItemHelper::nBiquadsForChannel(output), 7);
    EXPECT_EQ(TreeItemHelper::nBiquadsForChannel(preset.inputItem(0)), 0);

    const QList<TreeItem *> outputs = preset.deviceItem()->childrenByXmlTag(Output);
    EXPECT_EQ(TreeItemHelper::nTaps(outputs.at(1)), 0);
    EXPECT_TRUE(TreeItemHelper::noneActive(preset.outputItem(2)->childrenByXmlTag(CrossoverFir)));
    // Output 1 becomes active without a taps value being written and then counts 512, the value
    // its FIR already held while inactive. Output 2 is set to 1024. The parallel count is
    // therefore max(0, 512) + 1024 = 1536.
    preset.writeValue({Device, Output, 1, CrossoverFir, Active}, true);
    preset.writeValue({Device, Output, 2, CrossoverFir, Active}, true);
    preset.writeValue({Device, Output, 2, CrossoverFir, Taps}, 1024);
    EXPECT_EQ(TreeItemHelper::nTaps(outputs.at(1)), 512);
    EXPECT_FALSE(TreeItemHelper::noneActive(preset.outputItem(2)->childrenByXmlTag(CrossoverFir)));
    // Outputs 0 and 1 run in parallel, output 2 on its own.
    EXPECT_EQ(TreeItemHelper::countParallelResources(outputs, {{0, 1}, {2}}, TreeItemHelper::nTaps), 1536);

    // 96 + 48 = 144; the delays of the other channels were not written and add nothing.
    preset.writeValue({Device, Input, Delay}, 96);
    preset.writeValue({Device, Output, 2, Delay}, 48);
    QList<TreeItem *> channels = preset.deviceItem()->childrenByXmlTag(Input);
    channels << outputs;
    EXPECT_EQ(TreeItemHelper::countDelaySamples(channels), 144);
    EXPECT_EQ(TreeItemHelper::nActiveAutoEqsForChannel(output), 0);
}

} // namespace

} // namespace test_treeitemhelper
