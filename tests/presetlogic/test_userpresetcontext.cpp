/*
 * Exercises a context that places a second preset, the base preset, under a preset's tree and
 * answers address lookups for it and for keys of its own. A test builds a preset, moves it into
 * the context with setBasePreset, then asks hasAddress and readValue and counts valueChanged
 * signals. The device set on the context decides the user amplifier flag, whereas the base preset
 * decides whether addresses are answered at all. The last part attaches the context to a user
 * preset and goes through that preset instead.
 */
#include "applicationrepository.h"

#include "communication/zubmockdevice.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "support/factorypresetbuilder.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace test_userpresetcontext {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using ApplicationRepository::repository;

// Gives the caller ownership of a new preset of type 6500. Values other than the output count keep
// what an empty preset starts with, which the 5000.0 expected for Maxw further down relies on.
std::unique_ptr<DevicePreset> amplifierPreset(int nOutputs)
{
    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6500));
    preset->setNOutputs(nOutputs);
    return preset;
}

// Turns an address inside the base preset into the one the context understands by putting the base
// preset's own address in front.
TreeItemAddress inBase(const TreeItemAddress &address)
{
    return UserPresetContext::basePresetAddress().descendant(address);
}

TEST(UserPresetContext, NamesTheBasePresetUnderContext)
{
    EXPECT_EQ(UserPresetContext::basePresetAddress().toString(), QStringLiteral("/context[0]/base-preset[0]"));
}

TEST(UserPresetContext, AnswersNothingBeforeABasePresetIsSet)
{
    const UserPresetContext context;
    // The three addresses cover the base preset itself, a value inside it and the empty address,
    // which must not be taken for a match either.
    for (const TreeItemAddress &address : {UserPresetContext::basePresetAddress(),
                                           inBase(TreeItemAddress {TuvTags::Device, Name}), TreeItemAddress {}}) {
        EXPECT_FALSE(context.hasAddress(address)) << address.toString().toStdString();
        EXPECT_FALSE(context.readValue(address).isValid());
    }
    // An invalid QVariant casts to a null pointer, so a caller that skips hasAddress still gets
    // null here.
    EXPECT_EQ(qvariant_cast<DevicePreset *>(context.readValue(UserPresetContext::basePresetAddress())), nullptr);
}

TEST(UserPresetContext, GivesTheBasePresetAndItsValues)
{
    UserPresetContext context;
    auto base = amplifierPreset(6);
    base->outputItem(3)->child(Gain, 0)->setDataFromVariant(-4.5);
    // The raw pointer is taken before the move because base is null afterwards; it proves that the
    // context hands out the very same object and not a copy.
    const DevicePreset *given = base.get();
    context.setBasePreset(std::move(base));

    EXPECT_TRUE(context.hasAddress(UserPresetContext::basePresetAddress()));
    EXPECT_EQ(qvariant_cast<DevicePreset *>(context.readValue(UserPresetContext::basePresetAddress())), given);
    EXPECT_EQ(context.basePreset(), given);

    const TreeItemAddress gain = inBase(TreeItemAddress {TuvTags::Device, Output, 3, Gain});
    EXPECT_TRUE(context.hasAddress(gain));
    EXPECT_EQ(context.readValue(gain).toDouble(), -4.5);

    // Six outputs have the indexes 0 to 5, so output 9 lies outside the preset. The context has to
    // pass that answer on instead of claiming everything below its base preset.
    const TreeItemAddress missing = inBase(TreeItemAddress {TuvTags::Device, Output, 9, Gain});
    EXPECT_FALSE(context.hasAddress(missing));
    EXPECT_FALSE(context.readValue(missing).isValid());
    // Another index on the context's own level names nothing.
    const TreeItemAddress otherIndex {PresetContext::Tag, UserPresetContext::BasePreset, 1};
    EXPECT_FALSE(context.hasAddress(otherIndex));
    EXPECT_FALSE(context.readValue(otherIndex).isValid());
}

TEST(UserPresetContext, AnnouncesEveryNewBasePresetAndDeletesThePreviousOne)
{
    UserPresetContext context;
    QSignalSpy changes(&context, &PresetContext::valueChanged);
    auto first = amplifierPreset(1);
    QPointer<DevicePreset> firstPointer(first.get());
    context.setBasePreset(std::move(first));
    // The second preset has the same content as the first, yet it counts as a change: the signal
    // follows the replacement, not a comparison of values. With the null below, three calls give
    // three signals.
    context.setBasePreset(amplifierPreset(1));
    EXPECT_TRUE(firstPointer.isNull());
    context.setBasePreset(nullptr);
    ASSERT_EQ(changes.count(), 3);
    for (const QList<QVariant> &change : changes)
        EXPECT_EQ(change.at(0).value<TreeItemAddress>(), UserPresetContext::basePresetAddress());
    EXPECT_FALSE(context.hasAddress(UserPresetContext::basePresetAddress()));
}

TEST(UserPresetContext, IsReachedThroughTheUserPreset)
{
    std::unique_ptr<DevicePreset> user(repository().createEmptyPreset(6501));
    auto *context = new UserPresetContext(user.get());
    user->setContext(context);
    // The spy listens to the user preset, not to the context, and starts after setContext. The
    // single signal counted is therefore the context's change passed on by the preset that holds
    // it.
    QSignalSpy changes(user.get(), &DevicePreset::valueChanged);
    context->setBasePreset(amplifierPreset(2));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(user->hasAddress(inBase(TreeItemAddress {TuvTags::Device, Output, 1, Maxw})));
    EXPECT_EQ(user->readValue(inBase(TreeItemAddress {TuvTags::Device, Output, 1, Maxw})).toDouble(), 5000.0);
}

// Builds a mock device whose record has nothing set but the type id, the one property these tests
// vary. The preprocessor is looked up for the same id so that both match.
std::unique_ptr<ZubMockDevice> deviceOfType(quint16 typeId)
{
    tDeviceData record;
    record.setTypeId(typeId);
    return std::make_unique<ZubMockDevice>(DeviceData(record), repository().binaryConverter(),
                                           repository().presetPreprocessor(typeId));
}

TreeItemAddress key(QLatin1String key)
{
    return UserPresetContext::keyAddress(key);
}

// One row of the input type test: values holds the raw type per input, and its length also sets
// how many inputs the base preset gets.
struct InputTypesCase
{
    const char *name;
    QList<int> values;
    QVector<int> expected;
};

class UserPresetContextInputTypes : public testing::TestWithParam<InputTypesCase>
{
};

TEST_P(UserPresetContextInputTypes, ListTheBasePresetsInputTypesInOrder)
{
    const InputTypesCase &c = GetParam();
    // The number of inputs comes from the case, so the loop below finds an item for each index.
    // With an empty list the preset has no inputs and the loop does not run.
    auto base = FactoryPresetBuilder::make(repository(), c.values.size(), 1);
    for (int i = 0; i < c.values.size(); ++i)
        base->inputItem(i)->child(Inputtype, 0)->setDataFromBinaryImported(c.values.at(i));
    UserPresetContext context;
    context.setBasePreset(std::move(base));
    EXPECT_TRUE(context.hasAddress(key(UserPresetContext::InputTypes)));
    const QVariant types = context.readValue(key(UserPresetContext::InputTypes));
    // The type is asserted first because value() on an invalid QVariant also yields an empty
    // vector. Without this line the NoInputs case would pass even if the key were not answered.
    ASSERT_EQ(types.userType(), qMetaTypeId<QVector<int>>());
    EXPECT_EQ(types.value<QVector<int>>(), c.expected);
}

// FourInputs is deliberately unsorted: 7, 8, 4, 3 must come back in input order, so a sorted
// result would fail.
INSTANTIATE_TEST_SUITE_P(UserPresetContext, UserPresetContextInputTypes,
                         testing::Values(InputTypesCase {"TwoInputs", {3, 7}, {3, 7}},
                                         InputTypesCase {"NoInputs", {}, {}},
                                         InputTypesCase {"FourInputs", {7, 8, 4, 3}, {7, 8, 4, 3}}),
                         [](const testing::TestParamInfo<InputTypesCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(UserPresetContext, KeysOfTheContextAnswerOnlyWithABasePreset)
{
    UserPresetContext context;
    const auto device = deviceOfType(999);
    context.setDevice(device.get());
    // The flag is already true at this point. That leaves the absent base preset as the reason why
    // the keys below are refused, rather than an unset device.
    ASSERT_TRUE(context.isUserAmp());
    const QList<TreeItemAddress> keys {key(UserPresetContext::InputTypes), key(UserPresetContext::UserAmp),
                                       UserPresetContext::basePresetAddress()};
    for (const TreeItemAddress &address : keys) {
        EXPECT_FALSE(context.hasAddress(address)) << address.toString().toStdString();
        EXPECT_FALSE(context.readValue(address).isValid());
    }
    context.setBasePreset(amplifierPreset(1));
    for (const TreeItemAddress &address : keys)
        EXPECT_TRUE(context.hasAddress(address)) << address.toString().toStdString();
    EXPECT_EQ(context.readValue(key(UserPresetContext::UserAmp)), QVariant(true));
    // Another index of a key names nothing.
    const TreeItemAddress otherIndex {PresetContext::Tag, UserPresetContext::InputTypes, 1};
    EXPECT_FALSE(context.hasAddress(otherIndex));
    EXPECT_FALSE(context.readValue(otherIndex).isValid());
}

// Type 132 leaves the flag false, while 999 and 998 both make it true. The calls therefore run
// false, true, true, true, false, and just the two transitions are announced. No base preset is
// set here, so the signal and isUserAmp() work without one, unlike reading the key.
TEST(UserPresetContext, AnnouncesTheUserAmplifierFlagOnlyWhenItChanges)
{
    UserPresetContext context;
    QSignalSpy changes(&context, &PresetContext::valueChanged);
    const auto tabled = deviceOfType(132);
    const auto untabled = deviceOfType(999);
    const auto untabledToo = deviceOfType(998);

    context.setDevice(tabled.get());
    EXPECT_EQ(changes.count(), 0);
    context.setDevice(untabled.get());
    context.setDevice(untabledToo.get());
    context.setDevice(untabled.get());
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<TreeItemAddress>(), key(UserPresetContext::UserAmp));
    EXPECT_TRUE(context.isUserAmp());
    context.setDevice(tabled.get());
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(context.isUserAmp());
}

} // namespace

} // namespace test_userpresetcontext
