#include "applicationrepository.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace TuvTags;
using ApplicationRepository::repository;

std::unique_ptr<DevicePreset> amplifierPreset(int nOutputs)
{
    std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(6500));
    preset->setNOutputs(nOutputs);
    return preset;
}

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
    for (const TreeItemAddress &address :
         {UserPresetContext::basePresetAddress(), inBase(TreeItemAddress {Device, Name}), TreeItemAddress {}}) {
        EXPECT_FALSE(context.hasAddress(address)) << address.toString().toStdString();
        EXPECT_FALSE(context.readValue(address).isValid());
    }
    EXPECT_EQ(qvariant_cast<DevicePreset *>(context.readValue(UserPresetContext::basePresetAddress())), nullptr);
}

TEST(UserPresetContext, GivesTheBasePresetAndItsValues)
{
    UserPresetContext context;
    auto base = amplifierPreset(6);
    base->outputItem(3)->child(Gain, 0)->setDataFromVariant(-4.5);
    const DevicePreset *given = base.get();
    context.setBasePreset(std::move(base));

    EXPECT_TRUE(context.hasAddress(UserPresetContext::basePresetAddress()));
    EXPECT_EQ(qvariant_cast<DevicePreset *>(context.readValue(UserPresetContext::basePresetAddress())), given);
    EXPECT_EQ(context.basePreset(), given);

    const TreeItemAddress gain = inBase(TreeItemAddress {Device, Output, 3, Gain});
    EXPECT_TRUE(context.hasAddress(gain));
    EXPECT_EQ(context.readValue(gain).toDouble(), -4.5);

    const TreeItemAddress missing = inBase(TreeItemAddress {Device, Output, 9, Gain});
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
    QSignalSpy changes(user.get(), &DevicePreset::valueChanged);
    context->setBasePreset(amplifierPreset(2));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(user->hasAddress(inBase(TreeItemAddress {Device, Output, 1, Maxw})));
    EXPECT_EQ(user->readValue(inBase(TreeItemAddress {Device, Output, 1, Maxw})).toDouble(), 5000.0);
}

} // namespace
