/*
 * Tests the operations that build or exchange a preset as a whole: cloning, construction from
 * parts, replaceDeviceItem, copyStateFrom and switchPresetDescription. Several start from
 * customisedAmplifier, so that lost or mixed-up state shows in treeDifference and sameMatrix.
 * AllSignalSpies counts the signals of a preset, and expectOneFrame requires that an exchange is
 * opened by one presetAboutToChange and closed by one presetChanged. Afterwards single values are
 * written again to show that the new tree, the matrix and the context are connected, and connected
 * once.
 */
#include "embeddedpresetdescriptions.h"
#include "presetcomparison.h"
#include "presetsignalspies.h"

#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetcontext.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace test_presetwholechange {

namespace {

using namespace TuvTags;
using EmbeddedPresetDescriptions::amplifier;
using EmbeddedPresetDescriptions::userPreset;
using PresetComparison::sameMatrix;
using PresetComparison::treeDifference;

// A context with one value.
class OneValueContext : public PresetContext
{
public:
    // An address other than the one held gives an invalid QVariant, in step with hasAddress.
    QVariant readValue(const TreeItemAddress &a) const override { return a == address ? m_value : QVariant(); }
    bool hasAddress(const TreeItemAddress &a) const override { return a == address; }
    void set(const QVariant &value)
    {
        // The value is stored before the signal goes out, so a listener that reads it back at once
        // gets the new one. The signal is sent even for an equal value.
        m_value = value;
        emit valueChanged(address);
    }

    const TreeItemAddress address {PresetContext::Tag, "device-type-id"};

private:
    QVariant m_value;
};

// One input and four outputs, with values, counts and crosspoints away from their defaults.
std::unique_ptr<DevicePreset> customisedAmplifier(PresetContext *context = nullptr)
{
    auto preset = std::make_unique<DevicePreset>(&amplifier());
    // A new amplifier preset has one output, so this has to come before the writes and crosspoints
    // for outputs 1 to 3.
    preset->setNOutputs(4);
    preset->setName(QStringLiteral("Stage (L)"));
    preset->setPresetTypeId(6503);
    preset->setContext(context);
    // Three Eq items make index 2 valid for the gain written next.
    preset->setNChildren({Device, Output, 1}, Eq, 3);
    preset->writeValue({Device, Output, 1, Eq, 2, Gain}, -4.5);
    preset->writeValue({Device, Output, 2, Gain}, -3.0);
    preset->writeValue({Device, Output, 3, LimiterType}, 1);
    preset->writeValue({Device, Output, 0, Fir}, QVariant::fromValue(FloatVector {0.5f, -0.25f, 0.125f}));
    preset->writeValue({Device, Output, 0, CrossoverFir, Taps}, 1024);
    // The gains become 0, -1.5, -3.0 and -4.5, and outputs 0 and 2 are switched on. Later tests
    // rely on -1.5 at output 1 and -3.0 at output 2.
    for (int o = 0; o < 4; ++o)
        preset->routingMatrix()->setData(0, o, -1.5 * o, 0.001 * o, o % 2 == 0, o == 3);
    return preset;
}

// Runs the change and expects exactly one frame: presetAboutToChange before anything else, presetChanged last, no
// other signal at all. atChanged runs inside presetChanged.
void expectOneFrame(DevicePreset &preset, const std::function<void()> &change,
                    const std::function<void()> &atChanged = {})
{
    // The spies connect before the two lambdas below. Qt calls directly connected slots in the
    // order of connection, so a summary taken inside a signal already counts that signal.
    AllSignalSpies spies(&preset);
    std::string atAboutToChange = "not emitted";
    std::string atPresetChanged = "not emitted";
    // Both connections end with receiver when the function returns. The lambdas capture locals by
    // reference, so a later signal of the preset must not reach them.
    QObject receiver;
    QObject::connect(&preset, &DevicePreset::presetAboutToChange, &receiver,
                     [&] { atAboutToChange = spies.summary(); });
    QObject::connect(&preset, &DevicePreset::presetChanged, &receiver, [&] {
        atPresetChanged = spies.summary();
        if (atChanged)
            atChanged();
    });
    change();
    EXPECT_EQ(atAboutToChange, "presetAboutToChange=1");
    EXPECT_EQ(atPresetChanged, "presetAboutToChange=1 presetChanged=1");
    EXPECT_EQ(spies.summary(), "presetAboutToChange=1 presetChanged=1");
}

TEST(DevicePresetClone, HasTheSameTreeMatrixTypeAndContextAndSendsNothing)
{
    OneValueContext context;
    const std::unique_ptr<DevicePreset> source = customisedAmplifier(&context);
    AllSignalSpies spies(source.get());
    QObject owner;
    // The clone belongs to owner, which deletes it. Where clone is called without a parent, the
    // tests take ownership with a unique_ptr.
    DevicePreset *clone = source->clone(&owner);

    EXPECT_EQ(clone->parent(), &owner);
    EXPECT_EQ(clone->presetDescription(), &amplifier());
    EXPECT_EQ(clone->presetTypeId(), 6503);
    EXPECT_EQ(clone->context(), &context);
    EXPECT_EQ(clone->getName(), QStringLiteral("Stage (L)"));
    EXPECT_EQ(treeDifference(clone->rootItem(), source->rootItem()), "");
    EXPECT_EQ(clone->routingMatrix()->inputCount(), 1);
    EXPECT_EQ(clone->routingMatrix()->outputCount(), 4);
    EXPECT_TRUE(sameMatrix(*clone->routingMatrix(), *source->routingMatrix()));
    EXPECT_EQ(spies.summary(), "");
}

TEST(DevicePresetClone, IsIndependentOfItsSource)
{
    std::unique_ptr<DevicePreset> source = customisedAmplifier();
    std::unique_ptr<DevicePreset> clone(source->clone());
    EXPECT_NE(clone->routingMatrix(), source->routingMatrix());
    EXPECT_EQ(clone->routingMatrix()->parent(), clone.get());
    EXPECT_NE(clone->deviceItem(), source->deviceItem());

    AllSignalSpies sourceSpies(source.get());
    EXPECT_TRUE(clone->writeValue({Device, Output, 2, Gain}, 6.0));
    EXPECT_TRUE(clone->routingMatrix()->setGain(0, 1, 2.0));
    clone->setNOutputs(2);
    // The clone changed this gain to 6.0, crosspoint (0, 1) to 2.0 and its output count to 2; the
    // source must still show the values from customisedAmplifier.
    EXPECT_EQ(source->readValue({Device, Output, 2, Gain}), QVariant(-3.0));
    EXPECT_EQ(source->routingMatrix()->gain(0, 1), -1.5);
    EXPECT_EQ(source->nOutputs(), 4);
    EXPECT_EQ(sourceSpies.summary(), "");

    // The clone's connections are its own: its tree and matrix signal through it.
    AllSignalSpies cloneSpies(clone.get());
    // Deleting the source first shows that the clone works without it. The two changes that follow
    // send valueChanged both times, plus routingItemChanged for the matrix and itemChanged for the
    // tree.
    source.reset();
    EXPECT_TRUE(clone->routingMatrix()->setGain(0, 0, 1.0));
    EXPECT_TRUE(clone->writeValue({Device, Gain}, 1.0));
    EXPECT_EQ(cloneSpies.summary(), "itemChanged=1 routingItemChanged=1 valueChanged=2");
}

TEST(DevicePresetClone, RelaysTheContextOnlyAfterSetContext)
{
    OneValueContext context;
    const std::unique_ptr<DevicePreset> source = customisedAmplifier(&context);
    const std::unique_ptr<DevicePreset> clone(source->clone());
    AllSignalSpies spies(clone.get());
    // A clone takes over the context pointer but not the connection: it reads 7 through the
    // pointer, yet relays no signal.
    context.set(7);
    EXPECT_EQ(clone->readValue(context.address), QVariant(7));
    EXPECT_EQ(spies.summary(), "");
    // The clone already holds this very pointer, so setContext must connect even when the context
    // is unchanged; returning early for an equal pointer would break the relay.
    clone->setContext(&context);
    context.set(8);
    EXPECT_EQ(spies.summary(), "valueChanged=1");
}

TEST(DevicePresetParts, MissingChildrenAreAddedAndTheMatrixFitsTheTree)
{
    const TreeItemDescription *deviceDescription = amplifier().itemDescriptionByXmlTag(Device);
    TreeItem device(deviceDescription, false);
    device.createChild(Input);
    device.createChild(Input);
    for (int o = 0; o < 3; ++o)
        device.createChild(Output);
    RoutingMatrix matrix;
    // The matrix is smaller than the tree, 1 by 2 against two inputs and three outputs. The
    // preset's own matrix has to grow to 2 by 3, keeping the gain of -2.0 at (0, 1) and leaving
    // the added crosspoint (1, 2) off.
    matrix.setDimensions(1, 2);
    matrix.setData(0, 1, -2.0, 0.5, true, false);
    OneValueContext context;

    DevicePreset preset(&amplifier(), &device, &matrix, &context, 6500);
    EXPECT_EQ(preset.presetTypeId(), 6500);
    EXPECT_EQ(preset.context(), &context);
    EXPECT_EQ(preset.nInputs(), 2);
    EXPECT_EQ(preset.nOutputs(), 3);
    EXPECT_EQ(preset.getName(), QStringLiteral("NoName"));
    // The required children are taken from the description itself, so a newly required child is
    // covered without a change here.
    for (const TreeItemConnection &c : deviceDescription->listConnections())
        EXPECT_GE(preset.deviceItem()->childCountByItemDescription(c.child), c.minCount)
            << qPrintable(c.child->xmlTag());
    EXPECT_TRUE(preset.hasAddress({Device, Output, 2, BandRmslimiter, 1, Eq, Gain}));
    EXPECT_TRUE(preset.hasAddress({Device, Input, 1, Inputtype}));
    EXPECT_EQ(preset.routingMatrix()->inputCount(), 2);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 3);
    EXPECT_EQ(preset.routingMatrix()->gain(0, 1), -2.0);
    EXPECT_TRUE(preset.routingMatrix()->onOffState(0, 1));
    EXPECT_FALSE(preset.routingMatrix()->onOffState(1, 2));

    // The parts stay with their owner, as they were.
    EXPECT_FALSE(device.hasChild(Name));
    EXPECT_EQ(matrix.outputCount(), 2);
    EXPECT_EQ(preset.routingMatrix()->parent(), &preset);
}

TEST(DevicePresetParts, AnItemOfAnotherDescriptionIsRefused)
{
    const DevicePreset user(&userPreset());
    const DevicePreset amp(&amplifier());
    // Three kinds of wrong item follow: a device item from another description, an output where
    // the device belongs, and null. The constructor throws, so no half-built preset remains.
    EXPECT_THROW(DevicePreset(&amplifier(), user.deviceItem(), amp.routingMatrix(), nullptr, 6500),
                 FailedChildCreationError);
    EXPECT_THROW(DevicePreset(&amplifier(), amp.outputItem(0), amp.routingMatrix(), nullptr, 6500),
                 FailedChildCreationError);
    EXPECT_THROW(DevicePreset(&amplifier(), nullptr, amp.routingMatrix(), nullptr, 6500), FailedChildCreationError);
}

TEST(DevicePresetParts, WithoutAMatrixEveryCrosspointIsADefault)
{
    const std::unique_ptr<DevicePreset> source = customisedAmplifier();
    // The source's matrix is customised, but it is not passed on. The size then comes from the
    // tree, 1 by 4, and the contents from a default RoutingItem.
    const DevicePreset preset(&amplifier(), source->deviceItem(), nullptr, nullptr, 6503);
    EXPECT_EQ(preset.routingMatrix()->inputCount(), 1);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 4);
    for (int o = 0; o < 4; ++o)
        EXPECT_TRUE(preset.routingMatrix()->routingItem(0, o) == RoutingItem());
    EXPECT_EQ(treeDifference(preset.rootItem(), source->rootItem()), "");
}

class DevicePresetReplace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The new device in the next test has two outputs: the -6.0 at (0, 0) has to survive the
        // resize, while (0, 3) falls outside.
        preset->routingMatrix()->setData(0, 0, -6.0, 0.0, true, false);
        preset->routingMatrix()->setData(0, 3, -9.0, 0.0, true, false);
    }

    std::unique_ptr<DevicePreset> preset = customisedAmplifier();
};

TEST_F(DevicePresetReplace, InstallsTheItemInOneFrameAndAddsWhatItLacks)
{
    auto device = std::make_unique<TreeItem>(amplifier().itemDescriptionByXmlTag(Device), false);
    device->createChild(Input);
    device->createChild(Input);
    device->createChild(Output);
    device->createChild(Output)->setChildDataFromVariant(Gain, 4.0);
    device->createChild(Name)->setDataInternal(QStringLiteral("Replaced"));
    // The unique_ptr is empty after the move, so the raw address is kept to show that the item
    // itself is installed and not a copy of it.
    TreeItem *installed = device.get();
    // A QPointer turns null when its object is deleted, which lets the listener check that the old
    // items are gone without touching freed memory.
    QPointer<TreeItem> oldDevice = preset->deviceItem();
    QPointer<TreeItem> oldOutput = preset->outputItem(3);

    expectOneFrame(
        *preset, [&] { preset->replaceDeviceItem(std::move(device)); },
        [&] {
            // Listeners find the old items gone and the new tree complete when the frame closes.
            EXPECT_TRUE(oldDevice.isNull());
            EXPECT_TRUE(oldOutput.isNull());
            EXPECT_EQ(preset->deviceItem(), installed);
            EXPECT_TRUE(preset->hasAddress({Device, Powerlimiter, Timeconstant}));
        });
    EXPECT_EQ(installed->parent(), preset->rootItem());
    EXPECT_EQ(preset->rootItem()->childCount(), 1);
    EXPECT_EQ(preset->getName(), QStringLiteral("Replaced"));
    EXPECT_EQ(preset->readValue({Device, Output, 1, Gain}), QVariant(4.0));
    EXPECT_TRUE(preset->hasAddress({Device, Output, 1, CrossoverFir, Frequency, 1}));
    EXPECT_EQ(preset->presetTypeId(), 6503);
    EXPECT_EQ(preset->routingMatrix()->inputCount(), 2);
    EXPECT_EQ(preset->routingMatrix()->outputCount(), 2);
    // The matrix went from 1 by 4 to 2 by 2: the crosspoint that still fits keeps its gain, and
    // the added one at (1, 1) is off.
    EXPECT_EQ(preset->routingMatrix()->gain(0, 0), -6.0);
    EXPECT_FALSE(preset->routingMatrix()->onOffState(1, 1));

    // The new tree is connected: its changes reach the preset's listeners.
    AllSignalSpies spies(preset.get());
    EXPECT_TRUE(preset->writeValue({Device, Output, 1, Gain}, 5.0));
    preset->setNChildren({Device, Input, 1}, Eq, 1);
    // The write accounts for itemChanged and valueChanged, the added Eq for structureChanged.
    // Higher counts would mean that the tree is connected twice.
    EXPECT_EQ(spies.summary(), "itemChanged=1 structureChanged=1 valueChanged=1");
}

TEST_F(DevicePresetReplace, AForeignItemIsRefusedAndNothingChanges)
{
    const DevicePreset user(&userPreset());
    const std::unique_ptr<DevicePreset> before(preset->clone());
    AllSignalSpies spies(preset.get());
    EXPECT_THROW(preset->replaceDeviceItem(std::unique_ptr<TreeItem>(user.deviceItem()->clone())),
                 FailedChildCreationError);
    EXPECT_THROW(preset->replaceDeviceItem(std::unique_ptr<TreeItem>(preset->outputItem(0)->clone())),
                 FailedChildCreationError);
    EXPECT_THROW(preset->replaceDeviceItem(nullptr), FailedChildCreationError);
    // The item has to be checked before the frame opens; a presetAboutToChange followed by an
    // exception would leave listeners waiting for presetChanged.
    EXPECT_EQ(spies.summary(), "");
    EXPECT_EQ(treeDifference(preset->rootItem(), before->rootItem()), "");
    EXPECT_TRUE(sameMatrix(*preset->routingMatrix(), *before->routingMatrix()));
}

TEST(DevicePresetCopy, MakesAnEqualPresetInOneFrameAndKeepsItsMatrixObject)
{
    OneValueContext sourceContext;
    OneValueContext ownContext;
    const std::unique_ptr<DevicePreset> source = customisedAmplifier(&sourceContext);
    const std::unique_ptr<DevicePreset> sourceBefore(source->clone());
    DevicePreset preset(&amplifier());
    // The target starts with more outputs than the source, another name, another context and a
    // crosspoint at output 5, so leftovers of its old state would show in the comparisons.
    preset.setNOutputs(6);
    preset.setName(QStringLiteral("Other"));
    preset.setContext(&ownContext);
    preset.routingMatrix()->setData(0, 5, 3.0, 0.0, true, true);
    // Callers may hold the pointer that routingMatrix() returned, so the copy has to refill this
    // object instead of replacing it.
    RoutingMatrix *matrix = preset.routingMatrix();

    expectOneFrame(preset, [&] { preset.copyStateFrom(*source); });
    EXPECT_EQ(treeDifference(preset.rootItem(), source->rootItem()), "");
    EXPECT_EQ(preset.getName(), QStringLiteral("Stage (L)"));
    EXPECT_EQ(preset.presetTypeId(), 6503);
    EXPECT_EQ(preset.context(), &sourceContext);
    EXPECT_EQ(preset.routingMatrix(), matrix);
    EXPECT_TRUE(sameMatrix(*matrix, *source->routingMatrix()));

    // The source is untouched, and the copy shares no item with it.
    EXPECT_EQ(treeDifference(source->rootItem(), sourceBefore->rootItem()), "");
    EXPECT_TRUE(sameMatrix(*source->routingMatrix(), *sourceBefore->routingMatrix()));
    EXPECT_NE(preset.deviceItem(), source->deviceItem());

    // The matrix keeps its one connection; only the source's context is relayed now.
    AllSignalSpies spies(&preset);
    EXPECT_TRUE(matrix->setGain(0, 2, 1.0));
    ownContext.set(1);
    sourceContext.set(2);
    // Three changes were made but two are relayed: setGain gives routingItemChanged and
    // valueChanged, sourceContext gives the second valueChanged, and ownContext is cut off. A
    // doubled matrix connection would raise routingItemChanged to 2.
    EXPECT_EQ(spies.summary(), "routingItemChanged=1 valueChanged=2");
    EXPECT_EQ(source->routingMatrix()->gain(0, 2), -3.0);
}

TEST(DevicePresetCopy, TakesTheDescriptionOfTheOther)
{
    DevicePreset source(&userPreset());
    source.setNOutputs(3);
    source.setName(QStringLiteral("User 1"));
    source.writeValue({Device, Base, PresetIdx}, 7);
    source.setPresetTypeId(6501);
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    // The other description brings a new root item, not just a new device, and the old root must
    // be deleted by the time presetChanged is sent.
    QPointer<TreeItem> oldRoot = preset->rootItem();

    expectOneFrame(
        *preset, [&] { preset->copyStateFrom(source); }, [&] { EXPECT_TRUE(oldRoot.isNull()); });
    EXPECT_EQ(preset->presetDescription(), &userPreset());
    EXPECT_EQ(preset->presetTypeId(), 6501);
    EXPECT_EQ(treeDifference(preset->rootItem(), source.rootItem()), "");
    EXPECT_EQ(preset->readValue({Device, Base, PresetIdx}), QVariant(7));
    EXPECT_TRUE(sameMatrix(*preset->routingMatrix(), *source.routingMatrix()));
    EXPECT_EQ(preset->context(), nullptr);

    AllSignalSpies spies(preset.get());
    EXPECT_TRUE(preset->writeValue({Device, Output, 2, Gain}, 1.0));
    EXPECT_EQ(spies.summary(), "itemChanged=1 valueChanged=1");
}

TEST(DevicePresetCopy, FromItselfChangesNothing)
{
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    const std::unique_ptr<DevicePreset> before(preset->clone());
    TreeItem *device = preset->deviceItem();
    AllSignalSpies spies(preset.get());
    // Source and target are the same object here, so dropping the old tree before reading would
    // destroy what is to be copied. No frame is sent and the device item keeps its address.
    preset->copyStateFrom(*preset);
    EXPECT_EQ(spies.summary(), "");
    EXPECT_EQ(preset->deviceItem(), device);
    EXPECT_EQ(treeDifference(preset->rootItem(), before->rootItem()), "");
}

TEST(DevicePresetSwitch, ResetsEveryValueToItsDefaultAndKeepsTheContext)
{
    OneValueContext context;
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier(&context);
    preset->routingMatrix()->setData(0, 0, -6.0, 0.0, true, false);
    QPointer<TreeItem> oldRoot = preset->rootItem();

    expectOneFrame(
        *preset, [&] { preset->switchPresetDescription(&userPreset(), 6501); }, [&] { EXPECT_TRUE(oldRoot.isNull()); });
    const DevicePreset fresh(&userPreset());
    EXPECT_EQ(treeDifference(preset->rootItem(), fresh.rootItem()), "");
    EXPECT_EQ(preset->presetDescription(), &userPreset());
    EXPECT_EQ(preset->presetTypeId(), 6501);
    EXPECT_EQ(preset->context(), &context);
    EXPECT_EQ(preset->routingMatrix()->inputCount(), 1);
    EXPECT_EQ(preset->routingMatrix()->outputCount(), 1);
    // Unlike the tree, the matrix is not set back to defaults. It shrinks from four outputs to
    // one, and the crosspoint that remains keeps its -6.0.
    EXPECT_EQ(preset->routingMatrix()->gain(0, 0), -6.0);

    AllSignalSpies spies(preset.get());
    context.set(3);
    EXPECT_TRUE(preset->routingMatrix()->setGain(0, 0, 1.0));
    EXPECT_TRUE(preset->writeValue({Device, Output, Gain}, 1.0));
    // The context, the matrix and the tree contribute one valueChanged each, which makes three.
    EXPECT_EQ(spies.summary(), "itemChanged=1 routingItemChanged=1 valueChanged=3");
}

TEST(DevicePresetSwitch, ToTheSameDescriptionResetsTheValues)
{
    const std::unique_ptr<DevicePreset> preset = customisedAmplifier();
    // Switching to the description already in use is not a no-op, in contrast to copying a preset
    // from itself: a full frame is sent, and the four outputs go back to one.
    expectOneFrame(*preset, [&] { preset->switchPresetDescription(&amplifier(), 6500); });
    const DevicePreset fresh(&amplifier());
    EXPECT_EQ(treeDifference(preset->rootItem(), fresh.rootItem()), "");
    EXPECT_EQ(preset->presetTypeId(), 6500);
    EXPECT_EQ(preset->routingMatrix()->outputCount(), 1);
}

} // namespace

} // namespace test_presetwholechange
