/*
 * Checks how a user preset and the base preset it builds on exchange structure and values. Flags
 * in the base tree decide which EQs, filters and limiters the user's tree gets, so a user index
 * counts only the flagged items of the base and can differ from the base index. The fixture shapes
 * the user tree before each test body; the tests then change values on either side and copy them
 * from base to user or from user to base. Marked EQ values, different for each position of a tree,
 * reveal which item a copied value came from.
 */
#include "applicationrepository.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "support/factorypresetbuilder.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_zubuserpreset {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ApplicationRepository::repository;
namespace Build = FactoryPresetBuilder;

std::unique_ptr<DevicePreset> userPreset()
{
    // The repository returns a raw pointer; the unique_ptr takes ownership of it at once.
    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6501));
    preset->setName(QStringLiteral("User"));
    return preset;
}

TreeItemAddress input(int i)
{
    return TreeItemAddress {TuvTags::Device, Input, i};
}

TreeItemAddress output(int o)
{
    return TreeItemAddress {TuvTags::Device, Output, o};
}

// Two inputs (EQs flagged true, false, true on input 0, none on input 1), two outputs: output 0 neither the user's
// nor limiter-configurable, output 1 both, with EQs true, false, true, true.
std::unique_ptr<DevicePreset> basePreset()
{
    auto base = Build::make(repository(), 2, 2);
    Build::setEqs(base.get(), input(0), {true, false, true});
    Build::setEqs(base.get(), output(1), {true, false, true, true});
    Build::set(base.get(), output(0).child(IsSpecial), false);
    Build::set(base.get(), output(0).child(LimiterConfigurable), false);
    Build::set(base.get(), output(1).child(IsSpecial), true);
    Build::set(base.get(), output(1).child(LimiterConfigurable), true);
    return base;
}

// Distinct EQ values per position, so a copy shows where it came from.
void markEq(DevicePreset *preset, const TreeItemAddress &eq, int mark)
{
    // Mark 2 gives frequency 300, gain -4, quality 1.2 and active; mark 13 gives frequency 1400,
    // gain 7, quality 2.3 and inactive. The tests expect such numbers as literals, so they have to
    // change together with these formulas.
    Build::set(preset, eq.child(Frequency), 100.0 * (mark + 1));
    Build::set(preset, eq.child(Gain), double(mark) - 6.0);
    Build::set(preset, eq.child(Quality), 1.0 + mark / 10.0);
    Build::set(preset, eq.child(Active), mark % 2 == 0);
}

// The marked frequencies are whole numbers that a double holds exactly, so the tests can compare
// the result with EXPECT_EQ.
double frequencyAt(const DevicePreset *preset, const TreeItemAddress &eq)
{
    return preset->readValue(eq.child(Frequency)).toDouble();
}

class UserPresetOnBase : public testing::Test
{
protected:
    UserPresetOnBase()
        : base(basePreset())
        , user(userPreset())
    {
        // Shapes the user tree from the flags the base has at this moment. A test that changes the
        // flags later keeps the old user shape until it adapts again.
        Zub::adaptStructureToBasePreset(user.get(), base.get());
    }

    std::unique_ptr<DevicePreset> base;
    std::unique_ptr<DevicePreset> user;
};

TEST_F(UserPresetOnBase, TakesItsShapeFromTheFlagsOfTheBasePreset)
{
    EXPECT_EQ(user->nInputs(), 2);
    EXPECT_EQ(user->nChildren(TreeItemAddress {TuvTags::Device}, StereoLink), 1);
    // The flags true, false, true leave two EQs for the user; the flags true, false, true, true of
    // output 1 leave three.
    EXPECT_EQ(user->nChildren(input(0), Eq), 2);
    EXPECT_EQ(user->nChildren(input(1), Eq), 0);
    EXPECT_EQ(user->nOutputs(), 2);
    EXPECT_EQ(user->nChildren(output(1), Eq), 3);

    EXPECT_FALSE(user->readValue(output(0).child(Active)).toBool());
    EXPECT_TRUE(user->readValue(output(1).child(Active)).toBool());
    // These items exist once or not at all in the user tree. The two outputs differ in both flags,
    // so the counts show the effect of the pair, not of one flag alone.
    for (const QLatin1String tag : {Peaklimiter, Rmslimiter, Impedance, Maxw, Extgain}) {
        EXPECT_EQ(user->nChildren(output(0), tag), 0) << tag.data();
        EXPECT_EQ(user->nChildren(output(1), tag), 1) << tag.data();
    }
}

TEST_F(UserPresetOnBase, KeepsTheValuesOfItemsThatStayWhenAdaptedAgain)
{
    // User EQ 1 stands for base EQ 2 here. Once all three base EQs are flagged it stands for base
    // EQ 1, yet it keeps its gain: values stay with the user's position, not with the base EQ they
    // once matched.
    user->writeValue(input(0).child(Eq, 1).child(Gain), 4.5);
    Build::setEqs(base.get(), input(0), {true, true, true});
    Zub::adaptStructureToBasePreset(user.get(), base.get());
    EXPECT_EQ(user->nChildren(input(0), Eq), 3);
    EXPECT_EQ(user->readValue(input(0).child(Eq, 1).child(Gain)).toDouble(), 4.5);
}

TEST_F(UserPresetOnBase, RestoresTheUsersEqsFromTheSpecialEqsOfTheSource)
{
    // Marks 0 to 2 for the input and 10 to 13 for the output keep the two ranges apart, so a value
    // copied from the wrong channel would show as well.
    for (int j = 0; j < 3; ++j)
        markEq(base.get(), input(0).child(Eq, j), j);
    for (int j = 0; j < 4; ++j)
        markEq(base.get(), output(1).child(Eq, j), 10 + j);
    Zub::restoreDefaultValues(user.get(), base.get());

    // User EQ 1 of input 0 is base EQ 2; base EQ 1 is not the user's.
    EXPECT_EQ(frequencyAt(user.get(), input(0).child(Eq, 0)), 100.0);
    EXPECT_EQ(frequencyAt(user.get(), input(0).child(Eq, 1)), 300.0);
    EXPECT_EQ(user->readValue(input(0).child(Eq, 1).child(Gain)).toDouble(), -4.0);
    EXPECT_TRUE(user->readValue(input(0).child(Eq, 1).child(Active)).toBool());
    // Base EQs 0, 2 and 3 are flagged, with marks 10, 12 and 13: 100 * 11, 100 * 13 and 100 * 14.
    const QList<double> outputEqs {1100.0, 1300.0, 1400.0};
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(frequencyAt(user.get(), output(1).child(Eq, j)), outputEqs.at(j)) << j;
}

TEST_F(UserPresetOnBase, RestoresTheInputsBeforeTheStereoLinks)
{
    Build::set(base.get(), input(0).child(Gain), -3.0);
    Build::set(base.get(), input(1).child(Gain), -9.0);
    // The link is on in both presets and the gains differ. A value written into a linked input
    // also reaches its partner, so a restore that let the link act on the gains would leave both
    // inputs with the same one.
    Build::set(base.get(), TreeItemAddress {TuvTags::Device, StereoLink}, true);
    user->writeValue(TreeItemAddress {TuvTags::Device, StereoLink}, true);

    Zub::restoreDefaultValues(user.get(), base.get());
    EXPECT_EQ(user->readValue(input(0).child(Gain)).toDouble(), -3.0);
    EXPECT_EQ(user->readValue(input(1).child(Gain)).toDouble(), -9.0);
    EXPECT_TRUE(user->readValue(TreeItemAddress {TuvTags::Device, StereoLink}).toBool());
}

TEST_F(UserPresetOnBase, CarriesTheLimitersOfConfigurableOutputsOnly)
{
    // The base has limiters per band, the user a single one of each kind; band 0 is its
    // counterpart in both directions.
    Build::set(base.get(), output(1).child(BandPeaklimiter, 0).child(Powerthreshold), 200.0);
    Build::set(base.get(), output(1).child(BandRmslimiter, 0).child(Powerthreshold), 150.0);
    Build::set(base.get(), output(1).child(Impedance), 16.0);
    Zub::restoreDefaultValues(user.get(), base.get());
    EXPECT_EQ(user->readValue(output(1).child(Peaklimiter).child(Powerthreshold)).toDouble(), 200.0);
    EXPECT_EQ(user->readValue(output(1).child(Rmslimiter).child(Powerthreshold)).toDouble(), 150.0);
    EXPECT_EQ(user->readValue(output(1).child(Impedance)).toDouble(), 16.0);

    // Back into a copy of the base: the first band limiters take the user's values, the second ones keep theirs.
    user->writeValue(output(1).child(Peaklimiter).child(Powerthreshold), 120.0);
    user->writeValue(output(1).child(Rmslimiter).child(Powerthreshold), 90.0);
    // Read before the call, because applyToBasePreset changes the base in place.
    const double secondBand = base->readValue(output(1).child(BandPeaklimiter, 1).child(Powerthreshold)).toDouble();
    Zub::applyToBasePreset(user.get(), base.get());
    EXPECT_EQ(base->readValue(output(1).child(BandPeaklimiter, 0).child(Powerthreshold)).toDouble(), 120.0);
    EXPECT_EQ(base->readValue(output(1).child(BandRmslimiter, 0).child(Powerthreshold)).toDouble(), 90.0);
    EXPECT_EQ(base->readValue(output(1).child(BandPeaklimiter, 1).child(Powerthreshold)).toDouble(), secondBand);
}

TEST_F(UserPresetOnBase, AppliesTheUsersEqsToTheSpecialEqsAndLeavesTheOthers)
{
    for (int j = 0; j < 3; ++j)
        markEq(base.get(), input(0).child(Eq, j), j);
    // The user's values were not restored from the base first, so only the three values written
    // here are known and checked. User EQ 1 lands in base EQ 2, and base EQ 1 keeps the 200 of its
    // mark.
    user->writeValue(input(0).child(Eq, 0).child(Frequency), 2000.0);
    user->writeValue(input(0).child(Eq, 1).child(Frequency), 4000.0);
    user->writeValue(input(0).child(Eq, 1).child(Gain), 5.0);

    Zub::applyToBasePreset(user.get(), base.get());
    EXPECT_EQ(frequencyAt(base.get(), input(0).child(Eq, 0)), 2000.0);
    EXPECT_EQ(frequencyAt(base.get(), input(0).child(Eq, 1)), 200.0);
    EXPECT_EQ(frequencyAt(base.get(), input(0).child(Eq, 2)), 4000.0);
    EXPECT_EQ(base->readValue(input(0).child(Eq, 2).child(Gain)).toDouble(), 5.0);
}

TEST_F(UserPresetOnBase, RestoresOneEqFromItsCounterpartAcrossNonSpecialOnes)
{
    for (int j = 0; j < 4; ++j)
        markEq(base.get(), output(1).child(Eq, j), 10 + j);
    user->writeValue(output(1).child(Eq, 2).child(Frequency), 50.0);
    // A neighbouring band that was edited as well. It must keep 60; restoring the whole output
    // would give it 1300.
    user->writeValue(output(1).child(Eq, 1).child(Frequency), 60.0);
    Zub::restoreEqValues(user.get(), base.get(), output(1).child(Eq, 2));
    // The third special EQ of the base output is its EQ 3.
    EXPECT_EQ(frequencyAt(user.get(), output(1).child(Eq, 2)), 1400.0);
    EXPECT_EQ(user->readValue(output(1).child(Eq, 2).child(Gain)).toDouble(), 7.0);
    EXPECT_EQ(frequencyAt(user.get(), output(1).child(Eq, 1)), 60.0);
}

TEST_F(UserPresetOnBase, RestoresNothingForAnEqWithoutCounterpart)
{
    user->writeValue(output(1).child(Eq, 2).child(Frequency), 50.0);
    // One flagged EQ is left in the base, while the user tree, not adapted again, still has three.
    // User EQ 2 therefore has no match and must stay as it is.
    Build::setEqs(base.get(), output(1), {true, false});
    // Has to exist before the call whose warning it is to record.
    LogCapture log;
    Zub::restoreEqValues(user.get(), base.get(), output(1).child(Eq, 2));
    EXPECT_EQ(frequencyAt(user.get(), output(1).child(Eq, 2)), 50.0);
    EXPECT_TRUE(log.contains(QtWarningMsg, output(1).child(Eq, 2).toString()));
}

// A reset band of a linked input is a value written into that input: its partner takes it too, as with every
// other edit, and the two channels stay alike.
TEST(UserPreset, RestoresAnEqOfALinkedInputIntoItsPartner)
{
    const struct
    {
        bool linked;
        int restored, partner;
        // Frequency expected in EQ 1 of the partner: that of the restored input's base EQ when
        // linked (mark 1 gives 200, mark 11 gives 1200), otherwise the 50 written before.
        double partnerFrequency;
    } cases[] = {
        {true, 0, 1, 200.0},
        {true, 1, 0, 1200.0},
        {false, 0, 1, 50.0},
    };
    for (const auto &c : cases) {
        auto base = Build::make(repository(), 2, 1);
        for (int i = 0; i < 2; ++i) {
            // With every EQ flagged, user and base indices agree, which leaves the link as the
            // only thing under test.
            Build::setEqs(base.get(), input(i), {true, true});
            for (int j = 0; j < 2; ++j)
                markEq(base.get(), input(i).child(Eq, j), 10 * i + j);
            // The types must differ between the inputs, or the comparison of the unlinked case
            // below could not fail as expected.
            Build::set(base.get(), input(i).child(Eq, 1).child(Eqtype), i == 0 ? "Bell" : "High Shelf 6");
        }
        auto user = userPreset();
        Zub::adaptStructureToBasePreset(user.get(), base.get());
        Zub::restoreDefaultValues(user.get(), base.get());
        // Set after restoreDefaultValues, which copies the link of the base over the user's.
        user->writeValue(TreeItemAddress {TuvTags::Device, StereoLink, 0}, c.linked);
        for (int i = 0; i < 2; ++i)
            user->writeValue(input(i).child(Eq, 1).child(Frequency), 50.0);
        // EQ 0 of the partner guards the other bands: the base holds 100 or 1100 there, so 60
        // survives only if a single band is restored.
        user->writeValue(input(c.partner).child(Eq, 0).child(Frequency), 60.0);

        Zub::restoreEqValues(user.get(), base.get(), input(c.restored).child(Eq, 1));
        const TreeItemAddress partnerEq = input(c.partner).child(Eq, 1);
        EXPECT_EQ(frequencyAt(user.get(), partnerEq), c.partnerFrequency) << c.linked << c.restored;
        // Active is left out on purpose of the comparison: marks 1 and 11 are both odd, so it is
        // equal with or without a link.
        for (const QLatin1String &tag : {Eqtype, Gain, Quality}) {
            const bool same
                = user->readValue(partnerEq.child(tag)) == user->readValue(input(c.restored).child(Eq, 1).child(tag));
            EXPECT_EQ(same, c.linked) << c.linked << c.restored << tag.data();
        }
        EXPECT_EQ(frequencyAt(user.get(), input(c.partner).child(Eq, 0)), 60.0);
    }
}

TEST(UserPreset, NamesItsBasePresetByNameAndNumber)
{
    auto user = userPreset();
    Zub::setPresetReference(user.get(), QStringLiteral("Club"), 7);
    EXPECT_EQ(user->readValue(TreeItemAddress {TuvTags::Device, Base, Name}).toString(), QStringLiteral("Club"));
    // Covers the whole range of quint8. The counter is an int because a quint8 wraps to 0 after
    // 255 and would never end the loop.
    for (int number = 0; number < 256; ++number) {
        Zub::setPresetReference(user.get(), QStringLiteral("Club"), number);
        EXPECT_EQ(Zub::basePresetIndex(user.get()), PresetInfoList::Index(quint8(number), false)) << number;
    }
}

struct FilterIndicesCase
{
    // Index among the user's filters, which skips the non-special ones of the base.
    int filter;
    QVector<int> indices;
};

class BiquadIndicesForFilter : public testing::TestWithParam<FilterIndicesCase>
{
};

TEST_P(BiquadIndicesForFilter, FollowTheUserEqsAndTheMaximumOrders)
{
    // Three user EQs; special filters of maximum order 4 and 6 with a non-special one between them.
    auto base = Build::make(repository(), 1, 1);
    // The three EQs take biquads 0 to 2. A filter takes half its maximum order: order 4 gives 3
    // and 4, order 6 gives 5 to 7. The non-special filter of order 8 takes no index.
    Build::setEqs(base.get(), output(0), {true, true, true});
    Build::setFilters(base.get(), output(0), {{true, 4}, {false, 8}, {true, 6}});
    auto user = userPreset();
    Zub::adaptStructureToBasePreset(user.get(), base.get());
    ASSERT_EQ(user->nChildren(output(0), Filter), 2);

    const TreeItemAddress filter = output(0).child(Filter, GetParam().filter);
    // Without the context's base preset nothing is known.
    EXPECT_TRUE(Zub::biquadIndicesForFilter(user.get(), filter).isEmpty());
    UserPresetContext context;
    // The context takes over the base, and the local pointer is null from here on; the adaptation
    // above therefore has to come first.
    context.setBasePreset(std::move(base));
    user->setContext(&context);
    EXPECT_EQ(Zub::biquadIndicesForFilter(user.get(), filter), GetParam().indices);
}

// Filter 2 lies past the user's two filters and yields an empty list.
INSTANTIATE_TEST_SUITE_P(UserPreset, BiquadIndicesForFilter,
                         testing::Values(FilterIndicesCase {0, {3, 4}}, FilterIndicesCase {1, {5, 6, 7}},
                                         FilterIndicesCase {2, {}}));

} // namespace

} // namespace test_zubuserpreset
