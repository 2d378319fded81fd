/*
 * Checks how a preset address and a value become live command messages, and how these are read
 * back and printed. The first tests build single messages from bare addresses and need no preset.
 * The LiveModeCmdGroup fixture then layers a user preset on a base preset, because one changed
 * value can need several messages: its group tests write values into the user preset first, and
 * the group is built from what the preset then holds.
 */
#include "communication/zubmockdevicefixture.h"

#include "comm/livecmdhelper.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/livemodecmdgroup.h"
#include "support/factorypresetbuilder.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_livemodecmd {

namespace {

using namespace TuvTags;
namespace Build = FactoryPresetBuilder;

const TreeItemAddress Output0 {TuvTags::Device, Output, 0};

TEST(LiveModeCmd, WritesTheLevelsDeepestFirstAndTheValueLittleEndian)
{
    const TreeItemAddress address {TuvTags::Device, Output, 2, Eq, 5, Frequency};
    const tV2LiveCommandMsg msg = Zub::buildLiveModeCmd(address, 1000, false);
    // Sixteen bytes: byte 1 is the delay flag, five pairs of level code and index start at byte 2,
    // and the value fills the last four. Deepest level first gives 06 00 for the frequency, 03 05
    // for EQ 5 and 02 02 for output 2. The device level has no pair, and unused pairs stay zero.
    // 1000 is 0x3e8, hence e8 03 00 00.
    EXPECT_EQ(msg.toByteArray().toHex(), QByteArray("000006000305020200000000e8030000"));
    EXPECT_EQ(Zub::printLiveModeCmd(msg), QStringLiteral("[6, 0][3, 5][2, 2] -> 1000"));
    EXPECT_EQ(Zub::printLiveModeCmdGroup({msg}), QStringLiteral("Cmd[6, 0][3, 5][2, 2] -> 1000"));
    EXPECT_EQ(Zub::addressFromMsg(msg), address);
    EXPECT_EQ(Zub::buildLiveModeCmd(address, 1000, true).toByteArray().at(1), 1);
}

TEST(LiveModeCmd, NamesNoItemWithTheBrokenMessage)
{
    // Building does not ask whether the address exists in a preset: both levels have codes, so an
    // input below a gain becomes 01 00 and 04 00. 666 is 0x29a, sent as 9a 02.
    const tV2LiveCommandMsg msg = Zub::buildLiveModeCmd(TreeItemAddress {TuvTags::Device, Gain, Input}, 666, false);
    EXPECT_EQ(msg.toByteArray(), QByteArray::fromHex("0000010004000000000000009a020000"));
}

TEST(LiveModeCmd, PrintsGroupsAndUnusedPairs)
{
    // Without pairs nothing is printed before the arrow. The value is an unsigned 32-bit number,
    // so -6 shows as 4294967296 - 6.
    const tV2LiveCommandMsg device = Zub::buildLiveModeCmd(TreeItemAddress {TuvTags::Device}, unsigned(-6), false);
    EXPECT_EQ(Zub::printLiveModeCmd(device), QStringLiteral(" -> 4294967290"));
    // 300 is 256 + 44, so the message keeps 44 as the index.
    const tV2LiveCommandMsg mute
        = Zub::buildLiveModeCmd(TreeItemAddress {TuvTags::Device, Output, 300, Mute}, 1, false);
    // Indices travel as their low byte.
    EXPECT_EQ(Zub::printLiveModeCmd(mute), QStringLiteral("[9, 0][2, 44] -> 1"));
    EXPECT_EQ(Zub::printLiveModeCmdGroup({}), QStringLiteral("Group {  }"));
    EXPECT_EQ(Zub::printLiveModeCmdGroup({mute, device}),
              QStringLiteral("Group { [9, 0][2, 44] -> 1;  -> 4294967290 }"));
}

struct RelevanceCase
{
    TreeItemAddress address;
    bool relevant;
};

TEST(LiveModeCmd, SendsOnlyAddressesWhoseLevelsAllHaveCodes)
{
    // The check goes by tags and depth, not by a preset, so even nested EQs pass. The first level
    // needs no code: Name passes alone but not below the device.
    const QList<RelevanceCase> cases {
        {TreeItemAddress {}, false},
        {TreeItemAddress {TuvTags::Device}, true},
        {TreeItemAddress {Name}, true},
        {TreeItemAddress {TuvTags::Device, Input, 1, Gain}, true},
        {TreeItemAddress {TuvTags::Device, Output, 1, Filter, 0, Characteristic}, true},
        {TreeItemAddress {TuvTags::Device, Output, 1, PostFirDelay}, true},
        {TreeItemAddress {TuvTags::Device, Output, 1, Filter, 0, Filtertype}, false},
        {TreeItemAddress {TuvTags::Device, Output, 1, Peaklimiter, 0, Powerthreshold}, false},
        {TreeItemAddress {TuvTags::Device, Output, 1, Impedance}, false},
        {TreeItemAddress {TuvTags::Device, StereoLink}, false},
        {TreeItemAddress {TuvTags::Device, Name}, false},
        {TreeItemAddress {TuvTags::Device, Base, PresetIdx}, false},
        // Five levels below "device" fill the message; a sixth does not fit.
        {TreeItemAddress {TuvTags::Device, Output, Eq, Eq, Eq, Gain}, true},
        {TreeItemAddress {TuvTags::Device, Output, Eq, Eq, Eq, Eq, Gain}, false},
    };
    for (const RelevanceCase &c : cases)
        EXPECT_EQ(Zub::isLiveModeRelevant(c.address), c.relevant) << c.address.toString().toStdString();
}

TEST(LiveModeCmd, RefusesAnAddressTooDeepForTheMessage)
{
    // Installed before the call, as the refusal logs one warning besides throwing.
    LogCapture log;
    EXPECT_THROW(Zub::buildLiveModeCmd(TreeItemAddress {TuvTags::Device, Output, Eq, Eq, Eq, Eq, Gain}, 1, false),
                 QelException);
    EXPECT_EQ(log.count(QtWarningMsg), 1);
}

// A user preset layered on a base preset with one input (two user EQs) and two outputs: output 0 with three user
// EQs and one user filter of maximum order 6, output 1 with a pre-FIR delay of 48 samples.
class LiveModeCmdGroup : public testing::Test
{
protected:
    LiveModeCmdGroup()
        : user(amplifierRepository().createEmptyPreset(6501))
    {
        auto base = Build::make(amplifierRepository(), 1, 2);
        Build::setEqs(base.get(), TreeItemAddress {TuvTags::Device, Input, 0}, {true, true});
        // These take EQ bands 0 to 2 of output 0, so the filter's bands start at 3; its maximum
        // order of 6 needs three sections, bands 3 to 5.
        Build::setEqs(base.get(), Output0, {true, true, true});
        Build::setFilters(base.get(), Output0, {{true, 6}});
        Build::set(base.get(), TreeItemAddress {TuvTags::Device, Output, 1, PreFirDelay}, 48);
        // Needs the base preset while this pointer still holds it; the next step moves it into the
        // context.
        Zub::adaptStructureToBasePreset(user.get(), base.get());
        context.setBasePreset(std::move(base));
        user->setContext(&context);
    }

    // Reads the values user holds at the time of the call, so a test writes them first.
    QVector<tV2LiveCommandMsg> group(const TreeItemAddress &address)
    {
        return Zub::buildLiveModeCmdGroup(address, user.get(), false);
    }

    // Declared before user, so it is destroyed after the preset that was given its address.
    UserPresetContext context;
    std::unique_ptr<DevicePreset> user;
};

TEST_F(LiveModeCmdGroup, DecodesEveryLiveRelevantAddressOfTheUserPreset)
{
    int relevant = 0;
    std::function<void(const TreeItem *)> visit = [&](const TreeItem *item) {
        const TreeItemAddress address = user->addressForItem(item);
        if (Zub::isLiveModeRelevant(address) && item->hasBinaryExportValue()) {
            ++relevant;
            const tV2LiveCommandMsg msg = Zub::buildLiveModeCmd(address, 7, false);
            EXPECT_EQ(Zub::addressFromMsg(msg), address) << address.toString().toStdString();
        }
        for (const TreeItem *child : item->childItems())
            visit(child);
    };
    visit(user->deviceItem());
    // Guards against a walk that finds nothing to check and passes for that reason.
    EXPECT_GT(relevant, 30);
}

TEST_F(LiveModeCmdGroup, AFilterRunsOnTheEqBandsAfterTheUserEqs)
{
    const TreeItemAddress filter = Output0.child(Filter);
    user->writeValue(filter.child(Characteristic), 2);
    user->writeValue(filter.child(Order), 2);
    user->writeValue(filter.child(Active), true);
    const QVector<tV2LiveCommandMsg> msgs = group(filter.child(Order));

    // The order itself, then one section on band 3 and bands 4 and 5 off.
    QStringList addresses;
    for (const tV2LiveCommandMsg &msg : msgs)
        addresses << Zub::addressFromMsg(msg).relativeFromLevel(1).toString();
    EXPECT_EQ(addresses,
              (QStringList {"/output[0]/filter[0]/order[0]", "/output[0]/eq[3]/eqtype[0]",
                            "/output[0]/eq[3]/frequency[0]", "/output[0]/eq[3]/quality[0]",
                            "/output[0]/eq[3]/active[0]", "/output[0]/eq[4]/active[0]", "/output[0]/eq[5]/active[0]"}));
    QList<int> delayFlags;
    for (const tV2LiveCommandMsg &msg : msgs)
        delayFlags << msg.delayRecompute;
    // The first three values of band 3 carry the flag and its Active message, sent last, does not,
    // so recomputing waits until the band is complete.
    EXPECT_EQ(delayFlags, (QList<int> {0, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(msgs.at(4).value, 1u);
    EXPECT_EQ(msgs.at(5).value, 0u);
    // 1000 Hz through the description's factor of 2.
    EXPECT_EQ(msgs.at(2).value, 2000u);
}

struct FilterGroupCase
{
    bool active;
    int order;
    // One message for the changed value, four for each section in use and one to switch off each
    // band left over. Order 2 uses one section: 1 + 4 + 2 = 7. Order 8 would need (8 + 1) / 2 = 4
    // sections, but there are three bands, so it stays at 1 + 12 = 13. An inactive filter just
    // switches its three bands off: 1 + 3 = 4.
    int size;
};

TEST_F(LiveModeCmdGroup, AFilterChangeNeedsOneMessagePerBandValue)
{
    // Three bands (m) for the filter; an order of n needs s = (n + 1) / 2 sections.
    const QList<FilterGroupCase> cases {
        {true, 2, 1 + 4 * 1 + (3 - 1)}, {true, 6, 1 + 4 * 3}, {true, 8, 1 + 4 * 3}, {false, 4, 1 + 3}};
    const TreeItemAddress filter = Output0.child(Filter);
    user->writeValue(filter.child(Characteristic), 2);
    for (const FilterGroupCase &c : cases) {
        user->writeValue(filter.child(Order), c.order);
        user->writeValue(filter.child(Active), c.active);
        // Whichever of these four values changes, all bands of the filter are sent again, so the
        // count is the same.
        for (const QLatin1String tag : {Frequency, Characteristic, Order, Active})
            EXPECT_EQ(group(filter.child(tag)).size(), c.size) << c.order << " " << c.active << " " << tag.data();
    }
}

TEST_F(LiveModeCmdGroup, APostFirDelayAlsoSetsTheOutputDelay)
{
    const TreeItemAddress postFir {TuvTags::Device, Output, 1, PostFirDelay};
    user->writeValue(postFir, 100);
    const QVector<tV2LiveCommandMsg> msgs = group(postFir);
    ASSERT_EQ(msgs.size(), 2);
    EXPECT_EQ(Zub::addressFromMsg(msgs.at(0)), (TreeItemAddress {TuvTags::Device, Output, 1, Delay}));
    // The fixture's pre-FIR delay of 48 samples plus the 100 written here.
    EXPECT_EQ(msgs.at(0).value, 148u);
    EXPECT_EQ(Zub::addressFromMsg(msgs.at(1)), postFir);
    EXPECT_EQ(msgs.at(1).value, 100u);
}

TEST_F(LiveModeCmdGroup, AnyOtherValueIsOneMessage)
{
    user->writeValue(TreeItemAddress {TuvTags::Device, Input, 0, Gain}, -6.0);
    const QVector<tV2LiveCommandMsg> msgs = group(TreeItemAddress {TuvTags::Device, Input, 0, Gain});
    ASSERT_EQ(msgs.size(), 1);
    // The expected number is read from the item, so the test does not depend on how the
    // description scales a gain.
    EXPECT_EQ(Zub::printLiveModeCmdGroup(msgs),
              QStringLiteral("Cmd[4, 0][1, 0] -> %1")
                  .arg(user->itemForAddress({TuvTags::Device, Input, 0, Gain})->binaryExportValue()));
}

} // namespace

} // namespace test_livemodecmd
