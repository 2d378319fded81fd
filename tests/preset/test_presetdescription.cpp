/*
 * These tests check the description loaded from the embedded resource :/config, first on its own
 * and then through a DevicePreset built on it. Read-only tests share one description from
 * amplifier(), while tests that add connections or items load their own copy, so the shared one
 * keeps its content. The fixture gives each test a fresh preset with one Eq under the input and a
 * spy that counts value changes. Unknown choices and missing items throw and emit nothing, whereas
 * numbers outside their limits are stored and appear in errorReports().
 */
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace test_presetdescription {

namespace {

using namespace TuvTags;

// The static is loaded on the first call and outlives the presets that are given its address. It
// is handed out as const because later tests rely on its counts and connections being unchanged.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

TEST(PresetDescription, NameIsTheRootItemsDisplayName)
{
    EXPECT_EQ(amplifier().name(), QStringLiteral("ZUB generic"));
    EXPECT_EQ(amplifier().rootTag(), QStringLiteral("configuration"));
}

TEST(PresetDescription, HasAddressChecksTagsConnectionsAndMaxima)
{
    struct Case
    {
        TreeItemAddress address;
        bool expected;
    };
    // Indexes count from zero and stay below the maximum: six Output under Device make 5 the last
    // valid one, so 6 fails, and for the Eq of an output 19 passes and 20 fails. An address starts
    // below the root, so the empty one is accepted while the root's own tag, Configuration, is
    // not.
    const Case cases[] = {
        {{}, true},
        {{Device}, true},
        {{Device, 1}, false},
        {{Device, Output, 5, Gain}, true},
        {{Device, Output, 6}, false},
        {{Device, Output, 0, Eq, 19, Quality}, true},
        {{Device, Output, 0, Eq, 20}, false},
        {{Device, XoverLock, 4, OutputMap, 1}, true},
        {{Device, XoverLock, 5}, false},
        {{Device, Gain}, true},
        {{Device, Input, Filter}, false},
        {{Device, "foo"}, false},
        {{Device, Output, "foo"}, false},
        {{Device, AutoEq}, false},
        {{Output}, false},
        {{Configuration}, false},
        {{Device, Output, -1}, false},
        {{"context", "device-type-id"}, false},
        {{"matrix", Input, Output, "matrix"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toString().toStdString());
        EXPECT_EQ(amplifier().hasAddress(c.address), c.expected);
    }
}

// An unknown tag and a known pair that is not connected give the same answers: a maximum of 0 and
// a default TreeItemConnection. Callers therefore cannot tell the two cases apart from these
// results.
TEST(PresetDescription, ConnectionsAndMaxima)
{
    EXPECT_EQ(amplifier().nMaxChildren(Device, Output), 6);
    EXPECT_EQ(amplifier().nMaxChildren(Device, QStringLiteral("foo")), 0);
    EXPECT_EQ(amplifier().nMaxChildren(QStringLiteral("foo"), Output), 0);
    EXPECT_EQ(amplifier().nMaxChildren(Device, Eq), 0);

    const TreeItemConnection input = amplifier().itemConnection(Device, Input);
    EXPECT_EQ(input.child, amplifier().itemDescriptionByXmlTag(Input));
    EXPECT_EQ(input.minCount, 1);
    EXPECT_EQ(input.maxCount, 8);
    EXPECT_EQ(amplifier().itemConnection(Device, Eq), TreeItemConnection());
    EXPECT_EQ(amplifier().itemConnection(QStringLiteral("foo"), Input), TreeItemConnection());
    EXPECT_EQ(amplifier().itemDescriptionByXmlTag(QStringLiteral("foo")), nullptr);
}

TEST(PresetDescription, ConnectTreeItemPropertiesNeedsTwoKnownDifferentTags)
{
    // A private copy, because the successful call below changes the connections.
    PresetDescription description(QStringLiteral(":/config"));
    const TreeItemDescription *eq = description.itemDescriptionByXmlTag(Eq);
    // Kept by value, so that the list can be compared after the refused calls.
    const QList<TreeItemConnection> before = eq->listConnections();
    EXPECT_FALSE(description.connectTreeItemProperties(Eq, Eq, 0, 1));
    EXPECT_FALSE(description.connectTreeItemProperties(Eq, QStringLiteral("foo"), 0, 1));
    EXPECT_FALSE(description.connectTreeItemProperties(QStringLiteral("foo"), Eq, 0, 1));
    EXPECT_EQ(eq->listConnections(), before);

    EXPECT_TRUE(description.connectTreeItemProperties(Input, Filter, 0, 3));
    EXPECT_EQ(description.nMaxChildren(Input, Filter), 3);
    // A connection is recorded on both sides: as a maximum for the parent and as an entry in the
    // child's parents(). The cast only gives contains() the pointer type of that list; nothing is
    // changed through it.
    EXPECT_TRUE(description.itemDescriptionByXmlTag(Filter)->parents().contains(
        const_cast<TreeItemDescription *>(description.itemDescriptionByXmlTag(Input))));
}

TEST(PresetDescription, CreateTreeItemDescriptionKeepsAnExistingTag)
{
    PresetDescription description(QStringLiteral(":/vmconfig"));
    const TreeItemDescription *gain = description.itemDescriptionByXmlTag(Gain);
    // For a tag that is taken, the call returns the existing item and drops the new name and type,
    // so pointers held elsewhere stay valid.
    EXPECT_EQ(description.createTreeItemDescription(QStringLiteral("Other"), Gain, QMetaType::QString), gain);
    EXPECT_EQ(gain->name(), QStringLiteral("Gain"));
    EXPECT_EQ(gain->qType(), int(QMetaType::Double));

    TreeItemDescription *added
        = description.createTreeItemDescription(QStringLiteral("Ripple"), Ripple, QMetaType::Double);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(description.itemDescriptionByXmlTag(Ripple), added);
    EXPECT_TRUE(description.xmlTags().contains(Ripple));
}

// The base rules, reached through a preset of the amplifier description.
class PresetDescriptionRules : public ::testing::Test
{
protected:
    // The eqType address exists only once the input has an Eq. The assertion pins the starting
    // position 4, which is the text "Bell"; the tests below depend on it.
    void SetUp() override
    {
        preset.setNChildren(input, Eq, 1);
        ASSERT_EQ(preset.readValue(eqType), QVariant(4));
    }

    // Members are initialised in this order: input must come before eqType, which is built from
    // it, and preset before valueChanged, which connects to it. The spy is thus already counting
    // during SetUp, and the exact counts in the tests show that resizing emits no valueChanged.
    DevicePreset preset {&amplifier()};
    const TreeItemAddress input {Device, Input};
    const TreeItemAddress eqType {input, Eq, Eqtype};
    QSignalSpy valueChanged {&preset, &DevicePreset::valueChanged};
};

// The item stores the text, while readValue() turns it back into a position. A string may be a
// position too: "3" selects "High Pass 12".
TEST_F(PresetDescriptionRules, EnumeratedItemTakesAPositionOrOneOfItsTexts)
{
    EXPECT_TRUE(preset.writeValue(eqType, 2));
    EXPECT_EQ(preset.itemForAddress(eqType)->data(), QVariant(QStringLiteral("High Pass 6")));
    EXPECT_EQ(preset.readValue(eqType), QVariant(2));
    EXPECT_TRUE(preset.writeValue(eqType, QStringLiteral("3")));
    EXPECT_EQ(preset.itemForAddress(eqType)->data(), QVariant(QStringLiteral("High Pass 12")));
    EXPECT_TRUE(preset.writeValue(eqType, QStringLiteral("Bell")));
    EXPECT_EQ(preset.itemForAddress(eqType)->data(), QVariant(QStringLiteral("Bell")));
    // Position 4 is "Bell", which the item already holds, so the write returns false and emits
    // nothing. That leaves three signals for four writes.
    EXPECT_FALSE(preset.writeValue(eqType, 4));
    EXPECT_EQ(valueChanged.count(), 3);
}

TEST_F(PresetDescriptionRules, EnumeratedItemRefusesWhatIsNotInItsListAndKeepsItsValue)
{
    // Positions outside the list, a partial text, a text in the wrong case and an invalid value
    // are all refused; texts must match exactly.
    const QVariant refused[] = {11, -1, 1000, QStringLiteral("Bel"), QStringLiteral("bell"), QVariant()};
    for (const QVariant &value : refused) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_THROW(preset.writeValue(eqType, value), IllegalItemData);
        EXPECT_EQ(preset.itemForAddress(eqType)->data(), QVariant(QStringLiteral("Bell")));
    }
    EXPECT_EQ(valueChanged.count(), 0);
}

// Here a number is a listed value, not a position as in eqType: 96000 is looked up as the text
// "96000" and read back as a number.
TEST_F(PresetDescriptionRules, ListedNumberIsMatchedByItsText)
{
    const TreeItemAddress sampleRate {Device, Samplerate};
    EXPECT_TRUE(preset.writeValue(sampleRate, 96000));
    EXPECT_EQ(preset.readValue(sampleRate), QVariant(96000));
    EXPECT_THROW(preset.writeValue(sampleRate, 12345), IllegalItemData);
    EXPECT_EQ(preset.readValue(sampleRate), QVariant(96000));
    EXPECT_EQ(valueChanged.count(), 1);
}

TEST_F(PresetDescriptionRules, ValuesOutsideTheLimitsAreStoredAndReported)
{
    EXPECT_TRUE(preset.errorReports().isEmpty());
    const TreeItemAddress deviceGain {Device, Gain};
    const TreeItemAddress inputGain {input, Gain};
    EXPECT_TRUE(preset.writeValue(deviceGain, 51.0));
    EXPECT_EQ(preset.readValue(deviceGain), QVariant(51.0));
    const QList<PresetErrorReport> one = preset.errorReports();
    ASSERT_EQ(one.size(), 1);
    // The plain 0 pins the numeric value of PresetErrorReport::IllegalValue, the kind that the
    // same report is compared with further down.
    EXPECT_EQ(one.first().kind, 0);
    EXPECT_EQ(one.first().addresses, QList<TreeItemAddress> {deviceGain});

    // Reports come in the order of the tree: an input's gain before the device's own.
    LogCapture log;
    EXPECT_TRUE(preset.writeValue(inputGain, -81.0));
    EXPECT_EQ(preset.errorReports(),
              (QList<PresetErrorReport> {{PresetErrorReport::IllegalValue, {inputGain}},
                                         {PresetErrorReport::IllegalValue, {deviceGain}}}));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Out of range: gain")));
}

// Such texts can be parsed as infinity or not-a-number, so a limit check that converted every
// value to a number could report a mere name.
TEST_F(PresetDescriptionRules, NamesThatReadAsNumbersAreNoFaults)
{
    for (const QString &name : {QStringLiteral("INF"), QStringLiteral("inf"), QStringLiteral("NaN")}) {
        SCOPED_TRACE(name.toStdString());
        preset.setName(name);
        EXPECT_EQ(preset.getName(), name);
        EXPECT_TRUE(preset.errorReports().isEmpty());
    }
}

TEST_F(PresetDescriptionRules, MissingItemsFailWithChildNotFound)
{
    // The description allows these Eq and Output indexes, but the preset holds fewer items: SetUp
    // made one Eq, so index 1 is missing. What counts is the items present, not the maxima.
    const TreeItemAddress missing[]
        = {{input, Eq, 1, Gain}, {Device, Output, 1}, {"context", "x"}, {"matrix", Input, Output, "matrix"}};
    for (const TreeItemAddress &address : missing) {
        SCOPED_TRACE(address.toString().toStdString());
        EXPECT_THROW(preset.writeValue(address, 1.0), ChildNotFoundError);
        EXPECT_THROW(preset.setNChildren(address, Eq, 1), ChildNotFoundError);
    }
    EXPECT_EQ(valueChanged.count(), 0);
}

TEST_F(PresetDescriptionRules, ResizeStaysWithinTheMaximum)
{
    // Created after SetUp, so its resize is not counted. Growing from 1 to 20 emits one signal,
    // not one for each new Eq, and the refused 21 emits none and leaves the count at 20.
    QSignalSpy structureChanged(&preset, &DevicePreset::structureChanged);
    preset.setNChildren(input, Eq, 20);
    EXPECT_EQ(preset.nChildren(input, Eq), 20);
    EXPECT_THROW(preset.setNChildren(input, Eq, 21), FailedChildCreationError);
    EXPECT_EQ(preset.nChildren(input, Eq), 20);
    preset.setNChildren(input, Eq, 0);
    EXPECT_EQ(preset.nChildren(input, Eq), 0);
    EXPECT_EQ(structureChanged.count(), 2);
}

TEST_F(PresetDescriptionRules, RecommendedRangeIsTheItemsLimits)
{
    EXPECT_EQ(preset.recommendedRange({input, Gain}), qMakePair(-80.0, 50.0));
    EXPECT_EQ(preset.recommendedRange({Device, Output, Frequency}), qMakePair(20.0, 24000.0));
    // An item without limits of its own gets the whole range of double, so callers need no special
    // case.
    EXPECT_EQ(preset.recommendedRange({Device, Name}),
              qMakePair(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()));
}

TEST_F(PresetDescriptionRules, NoValueAffectsAnotherRange)
{
    QSignalSpy rangeChanged(&preset, &DevicePreset::recommendedRangeChanged);
    EXPECT_TRUE(amplifier().affectedRanges({input, Gain}).isEmpty());
    EXPECT_TRUE(amplifier().affectedRanges({}).isEmpty());
    // The write returns true, so the value did change; the silence of rangeChanged is not due to a
    // write without effect.
    EXPECT_TRUE(preset.writeValue({input, Gain}, 3.0));
    EXPECT_EQ(rangeChanged.count(), 0);
}

} // namespace

} // namespace test_presetdescription
