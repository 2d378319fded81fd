/*
 * Pins down the rules that presets of type 6501 apply when values are written or inputs are added.
 * Stereo links copy an input's values to its neighbours, a filter's order is fitted to its
 * characteristic, and added inputs start at -48 dB. The tests prepare starting values on the items
 * with setDataFromVariant, which does not trigger mirroring, and then call writeValue or
 * setNChildren on the preset to run the rules. Swapping the two ways of writing would change what
 * is tested.
 */
#include "applicationrepository.h"

#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetdescription.h"

#include "support/eventloop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace test_userpresetdescription {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ApplicationRepository::repository;

TreeItemAddress inputGain(int i)
{
    return TreeItemAddress {Device, Input, i, Gain};
}

// Link k joins input k and input k + 1, so four inputs need at most three links, and an input i is
// affected by links i - 1 and i.
TreeItemAddress link(int k)
{
    return TreeItemAddress {Device, StereoLink, k};
}

// A user preset with four inputs at 0 dB and the given stereo links.
std::unique_ptr<DevicePreset> linkedPreset(const QList<bool> &links)
{
    auto preset = std::unique_ptr<DevicePreset>(repository().createEmptyPreset(6501));
    preset->setNChildren(deviceAddress(), Input, 4);
    preset->setNChildren(deviceAddress(), StereoLink, links.size());
    for (int k = 0; k < links.size(); ++k)
        preset->writeValue(link(k), links.at(k));
    // Added inputs start at -48 dB, so the gains are reset after the inputs exist. Setting them on
    // the items keeps the links switched on above from copying anything.
    for (int i = 0; i < 4; ++i)
        preset->itemForAddress(inputGain(i))->setDataFromVariant(0.0);
    return preset;
}

// The list has one entry per existing input, so comparing it also checks the number of inputs.
QList<double> gains(const DevicePreset *preset)
{
    QList<double> result;
    for (int i = 0; i < preset->nInputs(); ++i)
        result.append(preset->readValue(inputGain(i)).toDouble());
    return result;
}

TEST(UserPresetDescription, IsTheDescriptionOfUserPresets)
{
    // The cast yields null if another description class is registered for 6501, and the assertion
    // then ends the test before the pointer is used.
    const auto *description = dynamic_cast<const UserPresetDescription *>(repository().configByPresetTypeId(6501));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name(), QStringLiteral("ZUB User Preset"));
    EXPECT_EQ(description->nMaxChildren(Device, Input), 4);
}

// One write of -10 dB to the given input of a preset with these links, and the gains of the four
// inputs afterwards.
struct LinkedWrite
{
    QList<bool> links;
    int input;
    QList<double> expected;
};

class UserPresetDescriptionLinks : public testing::TestWithParam<LinkedWrite>
{
};

TEST_P(UserPresetDescriptionLinks, MirrorInputWritesIntoTheDirectNeighbours)
{
    const LinkedWrite c = GetParam();
    const auto preset = linkedPreset(c.links);
    EXPECT_TRUE(preset->writeValue(inputGain(c.input), -10.0));
    EXPECT_EQ(gains(preset.get()), c.expected);
}

// With links {true, true, false}, a write to input 1 reaches input 0 over link 0 and input 2 over
// link 1. A write to input 0 reaches input 1 over link 0 and stops there, although link 1 would
// lead on to input 2.
INSTANTIATE_TEST_SUITE_P(UserPresetDescription, UserPresetDescriptionLinks,
                         testing::Values(LinkedWrite {{true, false, false}, 1, {-10, -10, 0, 0}},
                                         LinkedWrite {{false, false, true}, 3, {0, 0, -10, -10}},
                                         // Only the direct neighbours, never along a chain.
                                         LinkedWrite {{true, true, false}, 1, {-10, -10, -10, 0}},
                                         LinkedWrite {{true, true, false}, 0, {-10, -10, 0, 0}},
                                         LinkedWrite {{false, false, false}, 2, {0, 0, -10, 0}},
                                         // Fewer link items than inputs: the missing ones count as off.
                                         LinkedWrite {{true}, 2, {0, 0, -10, 0}}, LinkedWrite {{}, 0, {-10, 0, 0, 0}}));

TEST(UserPresetDescription, MirrorsEveryValueBelowAnInputAndSkipsWhatTheNeighbourLacks)
{
    const auto preset = linkedPreset({true, false, false});
    // Input 0 gets two EQs and input 1 gets one, so EQ 0 has a counterpart on both sides while EQ
    // 1 exists on input 0 alone.
    TreeItem *input0 = preset->inputItem(0);
    input0->createChild(Eq);
    input0->createChild(Eq);
    preset->inputItem(1)->createChild(Eq);

    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, Input, 0, Eq, 0, Frequency}, 440.0));
    EXPECT_EQ(preset->readValue(TreeItemAddress {Device, Input, 1, Eq, 0, Frequency}).toDouble(), 440.0);
    // Input 1 has no second EQ; the write still reaches input 0.
    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, Input, 1, Eq, 1, Gain}, 4.5));
    EXPECT_EQ(preset->readValue(TreeItemAddress {Device, Input, 0, Eq, 1, Gain}).toDouble(), 4.5);
    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, Input, 1, Mute}, true));
    EXPECT_TRUE(preset->readValue(TreeItemAddress {Device, Input, 0, Mute}).toBool());
    // An enumerated value travels as its position.
    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, Input, 0, Eq, 0, Eqtype}, 4));
    EXPECT_EQ(preset->inputItem(1)->child(Eq, 0)->getChildData(Eqtype).toString(), QStringLiteral("Bell"));
    TestSupport::drainDeferredDeletes();
}

TEST(UserPresetDescription, AnnouncesEveryChangedItemAndReportsWhetherAnyChanged)
{
    const auto preset = linkedPreset({true, true, false});
    QSignalSpy changes(preset.get(), &DevicePreset::valueChanged);
    EXPECT_TRUE(preset->writeValue(inputGain(1), -3.0));
    // Three signals: the written input 1 and its neighbours 0 and 2. Repeating the same value
    // below changes no item, so it returns false and stays silent.
    EXPECT_EQ(changes.count(), 3);
    changes.clear();
    EXPECT_FALSE(preset->writeValue(inputGain(1), -3.0));
    EXPECT_EQ(changes.count(), 0);
    // Only the neighbour differs: still a change.
    preset->itemForAddress(inputGain(2))->setDataFromVariant(0.0);
    // Cleared after the direct reset of input 2, so that a signal from the preparation cannot be
    // counted with those of the write.
    changes.clear();
    EXPECT_TRUE(preset->writeValue(inputGain(1), -3.0));
    EXPECT_EQ(changes.count(), 1);
}

TEST(UserPresetDescription, WritesIntoExistingNeighboursOfAMissingInput)
{
    const auto preset = linkedPreset({true, true, true});
    preset->setNChildren(deviceAddress(), Input, 3);
    // Qt carries out deferred deletes from an event loop, which this test body does not run, so
    // they are drained before the remaining inputs are looked at.
    TestSupport::drainDeferredDeletes();
    // Input 3 is gone; link 2 still names its neighbour input 2.
    EXPECT_TRUE(preset->writeValue(inputGain(3), -7.0));
    // The value lands in input 2 and goes no further, even though link 1 is on and joins inputs 1
    // and 2.
    EXPECT_EQ(gains(preset.get()), (QList<double> {0, 0, -7}));

    const auto lone = linkedPreset({false, false, false});
    // Input 5 does not exist and no link leads from it to an existing input, so nothing can be
    // written and the result is false rather than an exception.
    EXPECT_FALSE(lone->writeValue(inputGain(5), -7.0));
}

// A refused value must leave both linked items as they were; a write that changed one side before
// throwing would leave the pair out of step. Both EQs are new and start with the same type, which
// is why one stored value serves for both comparisons.
TEST(UserPresetDescription, RefusesAValueTheLinkedItemsCannotHoldAndChangesNone)
{
    const auto preset = linkedPreset({true, false, false});
    preset->inputItem(0)->createChild(Eq);
    preset->inputItem(1)->createChild(Eq);
    const TreeItemAddress type {Device, Input, 1, Eq, 0, Eqtype};
    const QVariant before = preset->readValue(type);
    EXPECT_THROW(preset->writeValue(type, QStringLiteral("Notch")), IllegalItemData);
    EXPECT_EQ(preset->readValue(type), before);
    EXPECT_EQ(preset->readValue(TreeItemAddress {Device, Input, 0, Eq, 0, Eqtype}), before);
    TestSupport::drainDeferredDeletes();
}

// Mirroring is limited to what lies below an input. Clearing link 1 leaves links 0 and 2 on, and
// output 1 keeps its 0 dB although link 0 is on when output 0 is written.
TEST(UserPresetDescription, DoesNotMirrorLinksOrOutputs)
{
    const auto preset = linkedPreset({true, true, true});
    preset->setNOutputs(2);
    EXPECT_TRUE(preset->writeValue(link(1), false));
    EXPECT_TRUE(preset->readValue(link(0)).toBool());
    EXPECT_TRUE(preset->readValue(link(2)).toBool());
    EXPECT_TRUE(preset->writeValue(TreeItemAddress {Device, Output, 0, Gain}, -20.0));
    EXPECT_EQ(preset->readValue(TreeItemAddress {Device, Output, 1, Gain}).toDouble(), 0.0);
}

// The characteristic is a QVariant because a case may give it as a position or as a name; both
// forms must lead to the same order.
struct CharacteristicCase
{
    QVariant characteristic;
    int orderBefore;
    int orderAfter;
};

class UserPresetDescriptionCharacteristic : public testing::TestWithParam<CharacteristicCase>
{
};

TEST_P(UserPresetDescriptionCharacteristic, BringsTheOrderIntoTheRangeOfTheCharacteristic)
{
    const CharacteristicCase c = GetParam();
    const auto preset = std::unique_ptr<DevicePreset>(repository().createEmptyPreset(6501));
    // Two filters are created and the second is written, so that the first can show that the rule
    // stays with the addressed filter.
    preset->outputItem(0)->createChild(Filter);
    preset->outputItem(0)->createChild(Filter);
    const TreeItemAddress filter {Device, Output, 0, Filter, 1};
    // Set on the item directly, so that the order can start outside the range that the
    // characteristic written next permits.
    preset->itemForAddress(filter.child(Order))->setDataFromVariant(c.orderBefore);
    preset->writeValue(filter.child(Characteristic), c.characteristic);
    EXPECT_EQ(preset->readValue(filter.child(Order)).toInt(), c.orderAfter);
    // The characteristic itself is written after the order.
    const int written = c.characteristic.type() == QVariant::String
        ? QStringList({"Critical", "Bessel", "Butterworth", "Linkwitz-Riley"}).indexOf(c.characteristic.toString())
        : c.characteristic.toInt();
    // The characteristic reads back as its position, so a name is first turned into its index in
    // the list: "Bessel" gives 1 and "Linkwitz-Riley" gives 3.
    EXPECT_EQ(preset->readValue(filter.child(Characteristic)).toInt(), written);
    // The other filter is not touched.
    EXPECT_EQ(preset->readValue(TreeItemAddress {Device, Output, 0, Filter, 0, Order}).toInt(), 2);
}

// Characteristic 1 caps the order at 10, so 12 and 11 become 10. Characteristic 3 takes even
// orders and rounds odd ones up: 5 becomes 6, 15 becomes 16, 1 becomes 2. Characteristics 0 and 2
// leave the orders tried here alone, odd ones such as 13 and 7 included.
INSTANTIATE_TEST_SUITE_P(UserPresetDescription, UserPresetDescriptionCharacteristic,
                         testing::Values(CharacteristicCase {1, 12, 10}, CharacteristicCase {1, 11, 10},
                                         CharacteristicCase {1, 10, 10}, CharacteristicCase {3, 5, 6},
                                         CharacteristicCase {3, 15, 16}, CharacteristicCase {3, 16, 16},
                                         CharacteristicCase {2, 16, 16}, CharacteristicCase {0, 13, 13},
                                         CharacteristicCase {QStringLiteral("Bessel"), 14, 10},
                                         CharacteristicCase {QStringLiteral("Linkwitz-Riley"), 1, 2},
                                         CharacteristicCase {QStringLiteral("Butterworth"), 7, 7}));

TEST(UserPresetDescription, StartsAddedInputsAtMinus48dB)
{
    const auto preset = std::unique_ptr<DevicePreset>(repository().createEmptyPreset(6501));
    preset->itemForAddress(inputGain(0))->setDataFromVariant(-1.5);
    preset->setNChildren(deviceAddress(), Input, 4);
    // Growing the preset must not touch what is there: input 0 keeps its -1.5 dB, and the three
    // new inputs get the starting gain.
    EXPECT_EQ(gains(preset.get()), (QList<double> {-1.5, -48, -48, -48}));

    for (int i = 0; i < 4; ++i)
        preset->itemForAddress(inputGain(i))->setDataFromVariant(1.0);
    // The spy starts once the gains are at 1 dB, so it sees the shrinking alone. Removing inputs
    // must neither reset the remaining gains nor announce a value change.
    QSignalSpy changes(preset.get(), &DevicePreset::valueChanged);
    preset->setNChildren(deviceAddress(), Input, 2);
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(gains(preset.get()), (QList<double> {1, 1}));
    EXPECT_EQ(changes.count(), 0);
}

TEST(UserPresetDescription, AddedInputsPassTheirGainToLinkedNeighbours)
{
    const auto preset = std::unique_ptr<DevicePreset>(repository().createEmptyPreset(6501));
    preset->setNChildren(deviceAddress(), Input, 2);
    preset->setNChildren(deviceAddress(), StereoLink, 2);
    preset->writeValue(link(1), true);
    preset->itemForAddress(inputGain(1))->setDataFromVariant(-5.0);
    preset->setNChildren(deviceAddress(), Input, 3);
    // Link 1 joins inputs 1 and 2, so the starting gain of the new input 2 is copied to input 1
    // and replaces its -5 dB. Link 0 is off, which keeps input 0 at 0 dB.
    EXPECT_EQ(gains(preset.get()), (QList<double> {0, -48, -48}));
}

} // namespace

} // namespace test_userpresetdescription
