/*
 * Checks the tools that treat channels with the same group id as one group: counting and listing
 * members, warning when phantom power differs, and copying values between members. The fixture
 * builds six inputs with group ids 2, 2, 0, 2, 0 and 5 and four outputs without a group, on a
 * description that notes the address of each value written through it. The copy tests look at both
 * the resulting tree and that list of addresses. The description is one static object shared by
 * the tests, so its list has to be emptied before each of them.
 */
#include "binary/sorrelby/channelgroups.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"

#include "binary/sorrelby/sorrelbytestsupport.h"
#include "support/eventloop.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

using namespace TuvTags;

TreeItemAddress inputAddress(int i)
{
    return TreeItemAddress {Device, Input, i};
}

TreeItemAddress outputChannel(int o)
{
    return TreeItemAddress {Device, Output, o};
}

// Records what the group tools write through the rules, and writes it like the base rule.
class RecordingDescription : public PresetDescription
{
public:
    using PresetDescription::PresetDescription;

    // Notes the address before handing the write on, so the list keeps the order of the calls. The
    // method is const, which is why the list has to be mutable.
    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        written.append(address);
        return PresetDescription::writeValue(preset, address, value);
    }

    mutable QList<TreeItemAddress> written;
};

const RecordingDescription &recordingDescription()
{
    static const RecordingDescription d(testDataPath("/binary/sorrelby/sorrelby.xml"));
    return d;
}

class SorrelbyChannelGroups : public ::testing::Test
{
protected:
    SorrelbyChannelGroups()
    {
        SorrelbyTest::setChannels(preset, 6, 4);
        const int groups[] = {2, 2, 0, 2, 0, 5};
        for (int i = 0; i < 6; ++i)
            input(i)->setChildDataFromVariant(GroupId, groups[i]);
        // Comes after the group ids are set: whatever earlier tests or this setup left in the
        // shared list is gone when the test body starts.
        recordingDescription().written.clear();
    }
    ~SorrelbyChannelGroups() override { TestSupport::drainDeferredDeletes(); }

    TreeItem *input(int i) const { return preset.inputItem(i); }
    void setPhantomPower(std::initializer_list<std::pair<int, bool>> inputs)
    {
        for (const auto &[i, on] : inputs)
            input(i)->setChildDataFromVariant(PhantomPower, on);
    }

    DevicePreset preset {&recordingDescription()};
};

TEST_F(SorrelbyChannelGroups, CountsMembersOfRealGroups)
{
    EXPECT_EQ(Sorrelby::nGroupMembers(&preset, Input, 2), 3);
    EXPECT_EQ(Sorrelby::nGroupMembers(&preset, Input, 5), 1);
    EXPECT_EQ(Sorrelby::nGroupMembers(&preset, Input, 0), 0) << "0 is no group";
    EXPECT_EQ(Sorrelby::nGroupMembers(&preset, Input, 7), 0);
    EXPECT_EQ(Sorrelby::nGroupMembers(&preset, Output, 2), 0);
}

TEST_F(SorrelbyChannelGroups, GroupIdOfAnyAddressInsideAChannel)
{
    EXPECT_EQ(Sorrelby::groupId(&preset, inputAddress(1)), 2);
    EXPECT_EQ(Sorrelby::groupId(&preset, inputAddress(5).child("compressor[0]/attack")), 5);
    EXPECT_EQ(Sorrelby::groupId(&preset, outputChannel(3)), 0);
}

TEST_F(SorrelbyChannelGroups, ChannelsInGroupIncludeTheChannel)
{
    // Inputs 0, 1 and 3 hold id 2. The result contains the asked channel itself and is in channel
    // order, although input 3 was asked.
    EXPECT_EQ(Sorrelby::channelsInGroup(&preset, inputAddress(3)),
              (QList<TreeItemAddress> {inputAddress(0), inputAddress(1), inputAddress(3)}));
    EXPECT_EQ(Sorrelby::channelsInGroup(&preset, inputAddress(2)),
              (QList<TreeItemAddress> {inputAddress(2), inputAddress(4)}))
        << "here 0 is a group like any other";
    EXPECT_EQ(Sorrelby::channelsInGroup(&preset, inputAddress(5)), QList<TreeItemAddress> {inputAddress(5)});
    // No output was given a group id, so all four share 0 and come back together.
    EXPECT_EQ(Sorrelby::channelsInGroup(&preset, outputChannel(1)).size(), 4);
}

TEST_F(SorrelbyChannelGroups, PhantomPowerWarningWhenTheGroupDisagrees)
{
    setPhantomPower({{0, true}, {1, true}, {3, false}, {2, true}});
    // 2 goes to a channel that is on while another member is off, 1 to the channel that is off
    // while others are on, and 0 means that there is nothing to warn about.
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(0)), 2);
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(1)), 2);
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(3)), 1);
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(2)), 2) << "group 0 with input 4 off";
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(5)), 0) << "alone in its group";
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, outputChannel(0)), 0);
    setPhantomPower({{3, true}});
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(0)), 0);
    EXPECT_EQ(Sorrelby::getSyncWarning(&preset, inputAddress(3)), 0);
}

TEST_F(SorrelbyChannelGroups, SyncFromGroupTakesTheFirstMemberThatHasTheValue)
{
    // A is input 0; B (input 1) and C (input 3) are the other members, in that order.
    TreeItem *a = input(0);
    TreeItem *b = input(1);
    TreeItem *c = input(3);
    a->setChildDataFromVariant(Name, QStringLiteral("A"));
    b->setChildDataFromVariant(Gain, -3);
    c->setChildDataFromVariant(Gain, -6);
    b->setChildDataFromVariant(Installed, false);
    b->setChildDataFromVariant(Hardwareinput, 9);
    b->setChildDataFromVariant(Automixer, 4);
    b->child(Compressor, 0)->setChildDataFromVariant(Attack, 70);
    // The number passed to addEq differs per channel: 0 for A, 1 and 2 for B, 5 to 8 for C. A's
    // first two eqs must then come from B, and its third and fourth from C, because B has only
    // two.
    for (int k = 0; k < 4; ++k)
        SorrelbyTest::addEq(a, 0);
    for (int k = 0; k < 2; ++k)
        SorrelbyTest::addEq(b, 1 + k);
    for (int k = 0; k < 4; ++k)
        SorrelbyTest::addEq(c, 5 + k);

    Sorrelby::syncChannelFromGroup(&preset, inputAddress(0));

    EXPECT_EQ(a->getChildData(Gain).toDouble(), -3.0);
    EXPECT_EQ(a->child(Compressor, 0)->getChildData(Attack).toDouble(), 70.0);
    EXPECT_EQ(a->child(Eq, 0)->getChildData(Frequency), b->child(Eq, 0)->getChildData(Frequency));
    EXPECT_EQ(a->child(Eq, 1)->getChildData(Eqtype), b->child(Eq, 1)->getChildData(Eqtype));
    EXPECT_EQ(a->child(Eq, 2)->getChildData(Frequency), c->child(Eq, 2)->getChildData(Frequency));
    EXPECT_EQ(a->child(Eq, 3)->getChildData(Quality), c->child(Eq, 3)->getChildData(Quality));
    // The channel's own values stay.
    EXPECT_EQ(a->getChildData(Name).toString(), QStringLiteral("A"));
    EXPECT_TRUE(a->getChildData(Installed).toBool());
    EXPECT_EQ(a->getChildData(GroupId).toInt(), 2);
    EXPECT_EQ(a->getChildData(Hardwareinput).toInt(), 0);
    EXPECT_EQ(a->getChildData(Automixer).toInt(), 0);
    // The list was not emptied after the direct writes to B and C, so this also fails if
    // setChildDataFromVariant ever goes through writeValue.
    for (const TreeItemAddress &address : qAsConst(recordingDescription().written))
        EXPECT_TRUE(address.isDescendantOf(inputAddress(0))) << qPrintable(address.toString());
}

// With the base rule an unchanged value changes nothing; what the rules see is every groupable value in pre-order.
TEST_F(SorrelbyChannelGroups, SyncToGroupWritesEveryGroupableValueBackThroughTheRules)
{
    SorrelbyTest::addEq(input(1), 3);
    const auto before = SorrelbyTest::snapshot(preset);
    Sorrelby::syncChannelToGroup(&preset, inputAddress(1));
    EXPECT_EQ(SorrelbyTest::snapshot(preset), before);

    QStringList expected;
    // Builds the expected order from the tree itself: a leaf directly below the channel counts
    // unless it is in Ungroupable, while for a container such as eq or compressor each child is
    // listed without that filter.
    for (const TreeItem *child : input(1)->childItems()) {
        const QString address = preset.addressForItem(child).toString();
        if (child->description()->isLeaf()) {
            if (!Sorrelby::Ungroupable.contains(child->xmlTag()))
                expected << address;
            continue;
        }
        for (const TreeItem *leaf : child->childItems())
            expected << preset.addressForItem(leaf).toString();
    }
    QStringList written;
    for (const TreeItemAddress &address : qAsConst(recordingDescription().written))
        written << address.toString();
    EXPECT_EQ(written, expected);
    // Fixed addresses guard against an expected list that goes wrong in the same way as the tool;
    // eq[0] exists because of the addEq call above.
    EXPECT_TRUE(written.contains(QStringLiteral("/device[0]/input[1]/eq[0]/gain[0]")));
    EXPECT_FALSE(written.contains(QStringLiteral("/device[0]/input[1]/group-id[0]")));
}

} // namespace
