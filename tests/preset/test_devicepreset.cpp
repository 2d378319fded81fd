/*
 * Exercises DevicePreset as a tree of items reached by address, first alone and then with a
 * replaced rule set or an attached context. The tests change a preset through its setters and
 * compare the outcome with two text logs: SignalLog holds the signals in their order of emission,
 * and RecordingDescription holds the calls the preset makes to its description. Both logs start
 * recording at construction, so a test attaches or clears them after its setup. MapContext stands
 * behind the addresses that belong to the context instead of the tree. Expected numbers rest on
 * the defaults and child counts of the amplifier description.
 */
#include "descriptiondocument.h"

#include "preset/devicepreset.h"
#include "preset/presetcontext.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include "support/eventloop.h"

#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace test_devicepreset {

namespace {

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

// Built on the first call and shared by the tests of this file. Presets hand back this very
// pointer as their description, so the object has to outlive each of them, which static storage
// ensures.
const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

// Every signal of a preset as one line of text, in the order of emission.
class SignalLog
{
public:
    // The connections name m_receiver as their context object, so they end with the log even if
    // the preset lives on. The lambdas capture this, so a log has to stay where it was built; its
    // QObject member already rules out copying.
    explicit SignalLog(DevicePreset &preset)
    {
        QObject::connect(&preset, &DevicePreset::presetAboutToChange, &m_receiver,
                         [this] { entries << QStringLiteral("aboutToChange"); });
        QObject::connect(&preset, &DevicePreset::presetChanged, &m_receiver,
                         [this] { entries << QStringLiteral("changed"); });
        QObject::connect(&preset, &DevicePreset::structureChanged, &m_receiver,
                         [this](const TreeItemAddress &a) { entries << QStringLiteral("structure ") + a.toString(); });
        QObject::connect(&preset, &DevicePreset::valueChanged, &m_receiver,
                         [this](const TreeItemAddress &a) { entries << QStringLiteral("value ") + a.toString(); });
        QObject::connect(&preset, &DevicePreset::recommendedRangeChanged, &m_receiver,
                         [this](const TreeItemAddress &a) { entries << QStringLiteral("range ") + a.toString(); });
        QObject::connect(&preset, &DevicePreset::routingItemChanged, &m_receiver,
                         [this](int i, int o) { entries << QStringLiteral("routing %1 %2").arg(i).arg(o); });
        // The line begins with the changed item and climbs to the root, so a gain of an output is
        // logged as "item gain,output,device,configuration".
        QObject::connect(&preset, &DevicePreset::itemChanged, &m_receiver, [this](const QList<TreeItem *> &line) {
            QStringList tags;
            for (const TreeItem *item : line)
                tags << item->xmlTag();
            entries << QStringLiteral("item ") + tags.join(QLatin1Char(','));
        });
    }

    // Public so that a test can clear it between two steps and compare only what the second step
    // emitted.
    QStringList entries;

private:
    // Declared after entries and therefore destroyed before it, which cuts the connections while
    // the list they append to still exists.
    QObject m_receiver;
};

// A context that answers the addresses it has been given.
class MapContext : public PresetContext
{
public:
    // An unknown address yields an invalid QVariant, the same as a stored invalid one; only
    // hasAddress tells the two apart.
    QVariant readValue(const TreeItemAddress &address) const override { return m_values.value(address); }
    bool hasAddress(const TreeItemAddress &address) const override { return m_values.contains(address); }

    // Stores first and emits second, so a listener that reads the address back gets the new value.
    // It emits even if the value is the same as before, unlike a write to a preset.
    void set(const TreeItemAddress &address, const QVariant &value)
    {
        m_values[address] = value;
        emit valueChanged(address);
    }

private:
    QHash<TreeItemAddress, QVariant> m_values;
};

// The amplifier description with rules of its own that record how the preset calls them.
class RecordingDescription : public PresetDescription
{
public:
    // Uses the amplifier's items and limits, so only the overridden rules differ from the plain
    // description.
    RecordingDescription()
        : PresetDescription(QStringLiteral(":/config"))
    {
    }

    // Logs before it delegates, so an attempt that the base rule refuses with an exception is
    // recorded too.
    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        calls << QStringLiteral("write ") + address.toString();
        return PresetDescription::writeValue(preset, address, value);
    }
    // The address names the parent and the tag the kind of child, so two outputs for the device
    // are logged as "resize /device[0] output 2".
    void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                          int n) const override
    {
        calls << QStringLiteral("resize %1 %2 %3").arg(address.toString(), tag).arg(n);
        PresetDescription::resizeChildArray(preset, address, tag, n);
    }
    // Returns a fixed report without asking the base class, so a test can tell that the preset
    // passes on the description's answer unchanged.
    QList<PresetErrorReport> buildErrorReports(const DevicePreset *) const override
    {
        calls << QStringLiteral("reports");
        return {{7, {TreeItemAddress {Device}}}};
    }
    // The same fixed pair for any address, which shows that the result comes from this rule and
    // not from the item's own limits.
    QPair<double, double> recommendedRange(const DevicePreset *, const TreeItemAddress &address) const override
    {
        calls << QStringLiteral("range ") + address.toString();
        return {1.0, 2.0};
    }
    // The gains of all outputs depend on any output's delay.
    TreeItemBatchAddress affectedRanges(const TreeItemAddress &address) const override
    {
        // The address must both end in a delay and pass through an output.
        // /device[0]/input[0]/delay[0] meets only the first condition and falls through.
        if (address.lastTag() == Delay && address.contains(Output))
            return {Device, Output, Wildcard(), Gain};
        // A batch without patterns matches no item, so no range signal follows.
        return {};
    }

    // Mutable because the overridden rules are const. A test declares its description const and
    // still clears this list.
    mutable QStringList calls;
};

// The matrix is 1 by 1 because the amplifier description demands at least one input and one
// output, and a new preset starts with these minimum counts.
TEST(DevicePreset, NewPresetHasNoTypeNoContextAndAMatchingMatrix)
{
    DevicePreset preset(&amplifier());
    // A preset built from a description alone reports -3 until setPresetTypeId is called.
    EXPECT_EQ(preset.presetTypeId(), -3);
    EXPECT_EQ(preset.context(), nullptr);
    EXPECT_EQ(preset.presetDescription(), &amplifier());
    // Compares pointers: the preset hands out the description's own object, not a copy.
    EXPECT_EQ(preset.itemDescriptionByTag(Gain), amplifier().itemDescriptionByXmlTag(Gain));
    // An unknown tag is answered with null here, while an address that names no item throws.
    EXPECT_EQ(preset.itemDescriptionByTag(QStringLiteral("foo")), nullptr);
    EXPECT_EQ(preset.deviceItem()->parent(), preset.rootItem());
    EXPECT_EQ(preset.inputItem(0)->parent(), preset.deviceItem());
    EXPECT_EQ(preset.outputItem(0)->xmlTag(), QStringLiteral("output"));
    // As a QObject child of the preset, the matrix is deleted together with it.
    EXPECT_EQ(preset.routingMatrix()->parent(), &preset);
    EXPECT_EQ(preset.routingMatrix()->inputCount(), 1);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 1);
    preset.setPresetTypeId(6500);
    EXPECT_EQ(preset.presetTypeId(), 6500);
}

TEST(DevicePreset, ATakenTreeIsTheDeviceItemAsItIsWithItsMatrixFitted)
{
    DevicePreset source(&amplifier());
    source.setNOutputs(3);
    // Marks the third output with a value other than the default, so that the new preset can be
    // seen to hold this tree and not a fresh one.
    source.writeValue({Device, Output, 2, Gain}, -4.5);
    std::unique_ptr<TreeItem> tree(source.deviceItem()->clone());
    // Kept as a raw pointer because the move below empties the unique_ptr, and the test compares
    // identity.
    TreeItem *taken = tree.get();
    DevicePreset preset(&amplifier(), std::move(tree), 6500);
    EXPECT_EQ(preset.deviceItem(), taken);
    EXPECT_EQ(preset.deviceItem()->parent(), preset.rootItem());
    EXPECT_EQ(preset.presetTypeId(), 6500);
    EXPECT_EQ(preset.nOutputs(), 3);
    EXPECT_EQ(preset.readValue({Device, Output, 2, Gain}).toDouble(), -4.5);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 3);
    // The preset hears its new tree's changes.
    QSignalSpy changed(&preset, &DevicePreset::valueChanged);
    // The gain defaults to 0, so -1 is a real change; writing an equal value would signal nothing.
    preset.writeValue({Device, Output, 1, Gain}, -1.0);
    EXPECT_FALSE(changed.isEmpty());

    // Anything but a device item of the description is refused, and the tree is not leaked.
    QPointer<TreeItem> output = source.outputItem(0)->clone();
    // The unique_ptr owns the clone from here on. An output cannot stand in for the device item,
    // so the constructor throws, and the QPointer turning null proves that the clone was deleted
    // on the way out.
    EXPECT_THROW(DevicePreset(&amplifier(), std::unique_ptr<TreeItem>(output.data()), 6500),
                 FailedChildCreationError);
    EXPECT_TRUE(output.isNull());
}

// An enumerated item stores its text but reads as the position in its value list. "Bell" is the
// fifth EQ type after two low passes and two high passes, hence 4.
TEST(DevicePreset, EnumeratedValuesReadAsTheirPositionOthersAsStored)
{
    DevicePreset preset(&amplifier());
    // A new input holds no EQ, so one has to be added before its type can be addressed.
    preset.setNChildren({Device, Input}, Eq, 1);
    const QVariant eqType = preset.readValue({Device, Input, Eq, Eqtype});
    // The type is checked separately because QVariant equality may convert between types and so
    // accept a text.
    EXPECT_EQ(eqType.userType(), int(QMetaType::Int));
    EXPECT_EQ(eqType, QVariant(4));
    // Moves away from the default position 4 first, since writing 4 straight away would be no
    // change and return false.
    EXPECT_TRUE(preset.writeValue({Device, Input, Eq, Eqtype}, 0));
    EXPECT_TRUE(preset.writeValue({Device, Input, Eq, Eqtype}, 4));
    EXPECT_EQ(preset.itemForAddress({Device, Input, Eq, Eqtype})->data(), QVariant(QStringLiteral("Bell")));
    // The sample rate has a value list as well, yet it is an int item, so it reads as 48000 and
    // not as its position 1.
    EXPECT_EQ(preset.readValue({Device, Samplerate}), QVariant(48000));
    EXPECT_EQ(preset.readValue({Device, Name}), QVariant(QStringLiteral("NoName")));
    EXPECT_EQ(preset.readValue({Device, Output, Fir}).userType(), QMetaType::type("FloatVector"));
}

TEST(DevicePreset, WriteSignalsTheValueThenTheLine)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(2);
    preset.setNChildren({Device, Output, 1}, Eq, 3);
    // Attached only after the setup, otherwise the structure signals of the new outputs and EQs
    // would head the list.
    SignalLog log(preset);

    // 0 is the gain's default, so nothing changes: the call returns false and stays silent.
    EXPECT_FALSE(preset.writeValue({Device, Output, 1, Gain}, 0.0));
    EXPECT_TRUE(log.entries.isEmpty());

    EXPECT_TRUE(preset.writeValue({Device, Output, 1, Gain}, 3.0));
    EXPECT_EQ(log.entries,
              (QStringList {QStringLiteral("value /device[0]/output[1]/gain[0]"),
                            QStringLiteral("item gain,output,device,configuration")}));

    // An EQ's index counts the EQs only, whatever stands between them among the output's children.
    log.entries.clear();
    EXPECT_TRUE(preset.writeValue({Device, Output, 1, Eq, 2, Gain}, -3.0));
    EXPECT_EQ(log.entries.value(0), QStringLiteral("value /device[0]/output[1]/eq[2]/gain[0]"));
    // One value entry and one item entry, with no range entry, as for the write before.
    EXPECT_EQ(log.entries.size(), 2);
}

TEST(DevicePreset, TreeAddressesThatNameNoItemThrow)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(2);
    // Only outputs 0 and 1 exist, so index 5 names nothing; hasAddress says so without throwing.
    const TreeItemAddress missing {Device, Output, 5};
    EXPECT_FALSE(preset.hasAddress(missing));
    // Wrapped as functions so that the loop below can check each kind of access for the same
    // exception.
    const std::function<void()> calls[] = {
        [&] { preset.readValue(missing); },
        [&] { preset.itemForAddress(missing); },
        [&] { preset.writeValue(missing.child(Gain), 1.0); },
        [&] { preset.nChildren(missing, Eq); },
        [&] { preset.outputItem(5); },
        [&] { preset.inputItem(1); },
        [&] { preset.inputItem(-1); },
        [&] {
            // A negative index is a wildcard in a batch address, but a single address has to name
            // one item, so here it throws.
            preset.readValue({Device, Output, -1, Gain});
        },
    };
    for (const auto &call : calls)
        EXPECT_THROW(call(), ChildNotFoundError);
}

TEST(DevicePreset, HasAddressFollowsTheTree)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(2);
    // The empty address names the root item.
    EXPECT_TRUE(preset.hasAddress({}));
    EXPECT_TRUE(preset.hasAddress({Device, Output, 1, Gain}));
    EXPECT_FALSE(preset.hasAddress({Device, Output, 2}));
    EXPECT_FALSE(preset.hasAddress({Device, Output, -1}));
    // A new output has no EQ, so the tag alone, which means index 0, finds nothing.
    EXPECT_FALSE(preset.hasAddress({Device, Output, 0, Eq}));
    // Addresses start below the root, and an output is a child of the device, so the device tag
    // cannot be left out.
    EXPECT_FALSE(preset.hasAddress({Output}));
}

// Walks the whole tree and converts each item to its address and back. EQs are added on an output
// and on the input so that repeated siblings with indices above 0 are covered.
TEST(DevicePreset, AddressOfEveryItemLeadsBackToIt)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(3);
    preset.setNChildren({Device, Output, 2}, Eq, 4);
    preset.setNChildren({Device, Input}, Eq, 2);
    EXPECT_EQ(preset.addressForItem(preset.rootItem()), TreeItemAddress());
    EXPECT_EQ(preset.addressForItem(preset.itemForAddress({Device, Output, 2, Eq, 3, Quality})),
              (TreeItemAddress {Device, Output, 2, Eq, 3, Quality}));
    int visited = 0;
    // Held in a named std::function because the lambda calls itself through the captured
    // reference.
    const std::function<void(TreeItem *)> visit = [&](TreeItem *item) {
        const TreeItemAddress address = preset.addressForItem(item);
        EXPECT_EQ(preset.itemForAddress(address), item) << qPrintable(address.toString());
        EXPECT_TRUE(preset.hasAddress(address)) << qPrintable(address.toString());
        ++visited;
        for (TreeItem *child : item->childItems())
            visit(child);
    };
    visit(preset.rootItem());
    // Guards against a walk that ends early and would pass without having checked much.
    EXPECT_GT(visited, 200);
}

// Growing from one output to three gives a single signal for the device, not one for each new
// output. The root's address is empty, so its entry is the bare word followed by a blank.
TEST(DevicePreset, ChangedStructureIsSignalledWithTheParentsAddress)
{
    DevicePreset preset(&amplifier());
    SignalLog log(preset);
    preset.setNChildren({Device, Output}, Eq, 2);
    preset.setNOutputs(3);
    preset.rootItem()->notifyStructureChange(preset.rootItem());
    EXPECT_EQ(log.entries,
              (QStringList {QStringLiteral("structure /device[0]/output[0]"), QStringLiteral("structure /device[0]"),
                            QStringLiteral("structure ")}));
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 3);
}

// The amplifier allows six outputs. Asking for seven throws before anything is touched, so the
// count stays at 3, the matrix keeps its size and the log stays empty.
TEST(DevicePreset, TooManyOutputsChangeNothing)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(3);
    SignalLog log(preset);
    EXPECT_THROW(preset.setNOutputs(7), FailedChildCreationError);
    EXPECT_EQ(preset.nOutputs(), 3);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 3);
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST(DevicePreset, FewerOutputsShrinkTheMatrixAndKeepTheFirstCrosspoints)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(3);
    preset.routingMatrix()->setGain(0, 0, -6.0);
    // A QPointer follows the removed output without owning it and turns null on its deletion.
    QPointer<TreeItem> third = preset.outputItem(2);
    preset.setNOutputs(1);
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 1);
    EXPECT_EQ(preset.routingMatrix()->gain(0, 0), -6.0);
    // Removal takes effect in two steps: the item loses its parent at once but is deleted later by
    // the event loop, so this check has to come before the drain.
    EXPECT_EQ(third->parent(), nullptr);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(third.isNull());
}

// The amplifier type has no addressable matrix, so hasAddress denies the crosspoint, yet reading
// it works and writing through the preset throws. Changes go through the matrix object, which
// reports the index pair first and the address second.
TEST(DevicePreset, MatrixReadsThroughItsAddressEvenWithoutARoutingMatrixType)
{
    DevicePreset preset(&amplifier());
    SignalLog log(preset);
    EXPECT_TRUE(preset.routingMatrix()->setOnOffState(0, 0, true));
    EXPECT_EQ(
        log.entries,
        (QStringList {QStringLiteral("routing 0 0"), QStringLiteral("value /matrix[0]/input[0]/output[0]/matrix[0]")}));
    const TreeItemAddress crosspoint = RoutingMatrix::addressForItem(0, 0);
    EXPECT_FALSE(preset.hasAddress(crosspoint));
    EXPECT_TRUE(preset.readValue(crosspoint).value<RoutingItem>().onOffState());
    EXPECT_THROW(preset.writeValue(crosspoint, QVariant::fromValue(RoutingItem())), ChildNotFoundError);
}

TEST(DevicePreset, MatrixAddressesOfATypeWithRoutingMatrix)
{
    using namespace DescriptionDocument;
    QTemporaryDir dir;
    // Describes a type with the routing matrix flag, exactly two inputs and one to three outputs,
    // so a new preset has a 2 by 1 matrix.
    const PresetDescription description(
        writeFile(dir, QStringLiteral("matrix.xml"),
                  document(item("Device", "device", "void") + item("Input", "input", "void")
                               + item("Output", "output", "void") + family("configuration", child("device", 1, 1))
                               + family("device", child("input", 2, 2) + child("output", 1, 3)),
                           QByteArray(RootItem) + "<routing-matrix>true</routing-matrix>")));
    DevicePreset preset(&description);
    EXPECT_TRUE(preset.hasAddress(RoutingMatrix::addressForItem(1, 0)));
    // Output 1 does not exist yet. Once there are three outputs, crosspoint (1, 2) becomes valid,
    // while (2, 0) still lacks a third input.
    EXPECT_FALSE(preset.hasAddress(RoutingMatrix::addressForItem(0, 1)));
    preset.setNOutputs(3);
    EXPECT_TRUE(preset.hasAddress(RoutingMatrix::addressForItem(1, 2)));
    EXPECT_FALSE(preset.hasAddress(RoutingMatrix::addressForItem(2, 0)));
    // A crosspoint address must end in the matrix tag; the path up to the output alone names
    // nothing.
    EXPECT_FALSE(preset.hasAddress({"matrix", Input, 1, Output, 2}));
}

TEST(DevicePreset, DestroyingThePresetDestroysItsTreeOnly)
{
    MapContext context;
    QPointer<TreeItem> root;
    QPointer<RoutingMatrix> matrix;
    {
        // The inner scope ends the preset's life while the context and the shared description live
        // on.
        DevicePreset preset(&amplifier());
        preset.setContext(&context);
        root = preset.rootItem();
        matrix = preset.routingMatrix();
    }
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(matrix.isNull());
    EXPECT_NE(amplifier().itemDescriptionByXmlTag(Gain), nullptr);
    // Emits valueChanged after the preset is gone, which would reach a dead object if the
    // connection had outlived it.
    context.set({PresetContext::Tag, "x"}, 1);
}

// Two outputs with three EQs each, so a pattern with both indices open matches six items.
class DevicePresetBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preset.setNOutputs(2);
        for (int o = 0; o < 2; ++o)
            preset.setNChildren({Device, Output, o}, Eq, 3);
    }

    // Compares as text, so a failed test prints readable addresses.
    QStringList addressesOf(const TreeItemBatchAddress &batch) const
    {
        QStringList texts;
        for (const TreeItemAddress &a : preset.compileAddrs(batch))
            texts << a.toString();
        return texts;
    }

    DevicePreset preset {&amplifier()};
};

// The leftmost wildcard changes slowest: all EQs of output 0 come before those of output 1. The
// list of items, their count and the compiled addresses have to agree.
TEST_F(DevicePresetBatch, WildcardsExpandInTreeOrder)
{
    const TreeItemBatchAddress batch {Device, Output, Wildcard(), Eq, Wildcard(), Active};
    const QList<TreeItem *> items = preset.itemsForAddress(batch);
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(preset.nItems(batch), 6);
    EXPECT_EQ(items.first(), preset.itemForAddress({Device, Output, 0, Eq, 0, Active}));
    EXPECT_EQ(addressesOf(batch),
              (QStringList {QStringLiteral("/device[0]/output[0]/eq[0]/active[0]"),
                            QStringLiteral("/device[0]/output[0]/eq[1]/active[0]"),
                            QStringLiteral("/device[0]/output[0]/eq[2]/active[0]"),
                            QStringLiteral("/device[0]/output[1]/eq[0]/active[0]"),
                            QStringLiteral("/device[0]/output[1]/eq[1]/active[0]"),
                            QStringLiteral("/device[0]/output[1]/eq[2]/active[0]")}));
}

TEST_F(DevicePresetBatch, MissingItemsAreSkippedAndPatternsAddUp)
{
    struct Case
    {
        // Shown with a failure to tell which case of the loop it came from.
        const char *what;
        TreeItemBatchAddress batch;
        QStringList expected;
    };
    // A batch without patterns matches nothing, whereas one empty pattern matches the root, whose
    // address text is empty. Only tree items are matched, so context and matrix patterns give
    // nothing. Overlapping patterns are not merged: output 1 appears twice and the count is 3.
    const Case cases[] = {
        {"no pattern", {}, {}},
        {"missing index", {Device, Output, 5, Gain}, {}},
        {"unknown tag", {Device, Output, Wildcard(), QStringLiteral("foo")}, {}},
        {"empty pattern", TreeItemBatchAddress() << TreeItemAddress(), {QString()}},
        {"context", {PresetContext::Tag, Wildcard()}, {}},
        {"matrix", {RoutingMatrix::Tag, Input, Wildcard(), Output, Wildcard(), RoutingMatrix::Tag}, {}},
        {"any negative index",
         {Device, Output, -5, Gain},
         {QStringLiteral("/device[0]/output[0]/gain[0]"), QStringLiteral("/device[0]/output[1]/gain[0]")}},
        {"overlapping patterns",
         TreeItemBatchAddress {Device, Output, Wildcard(), Gain} << TreeItemAddress {Device, Output, 1, Gain},
         {QStringLiteral("/device[0]/output[0]/gain[0]"), QStringLiteral("/device[0]/output[1]/gain[0]"),
          QStringLiteral("/device[0]/output[1]/gain[0]")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(addressesOf(c.batch), c.expected);
        EXPECT_EQ(preset.nItems(c.batch), c.expected.size());
    }
}

TEST(DevicePresetRaw, WritesBypassTheRuleAndStillSignalEveryChange)
{
    const RecordingDescription description;
    DevicePreset preset(&description);
    preset.setNOutputs(2);
    // setNOutputs went through the resize rule and was logged; clearing leaves only what the raw
    // writes might call.
    description.calls.clear();
    SignalLog log(preset);
    const TreeItemBatchAddress gains {Device, Output, Wildcard(), Gain};
    EXPECT_TRUE(preset.writeValuesRaw(gains, 2.0));
    EXPECT_EQ(log.entries,
              (QStringList {QStringLiteral("value /device[0]/output[0]/gain[0]"),
                            QStringLiteral("item gain,output,device,configuration"),
                            QStringLiteral("value /device[0]/output[1]/gain[0]"),
                            QStringLiteral("item gain,output,device,configuration")}));
    // Both gains already hold 2, so nothing changes and the result is false.
    EXPECT_FALSE(preset.writeValuesRaw(gains, 2.0));
    EXPECT_TRUE(description.calls.isEmpty());

    const TreeItemBatchAddress limiterTypes {Device, Output, Wildcard(), LimiterType};
    // A position is accepted for an enumerated item here too: 1 is stored as "2 Band", the second
    // limiter type.
    EXPECT_TRUE(preset.writeValuesRaw(limiterTypes, 1));
    EXPECT_EQ(preset.itemForAddress({Device, Output, 1, LimiterType})->data(), QVariant(QStringLiteral("2 Band")));
}

TEST(DevicePresetRaw, AValueThatOneItemRefusesChangesNone)
{
    DevicePreset preset(&amplifier());
    preset.setNOutputs(2);
    SignalLog log(preset);
    // 5 is a legal gain but not a listed sample rate. The gains come first in the batch, so they
    // would already be changed if values were checked one by one while writing.
    EXPECT_THROW(preset.writeValuesRaw(TreeItemBatchAddress {Device, Output, Wildcard(), Gain}
                                           << TreeItemAddress {Device, Samplerate},
                                       5),
                 IllegalItemData);
    // The four limiter types have positions 0 to 3, so 4 is refused.
    EXPECT_THROW(preset.writeValuesRaw({Device, Output, Wildcard(), LimiterType}, 4), IllegalItemData);
    EXPECT_EQ(preset.readValue({Device, Output, 0, Gain}), QVariant(0.0));
    EXPECT_EQ(preset.readValue({Device, Output, 1, LimiterType}), QVariant(3));
    EXPECT_TRUE(log.entries.isEmpty());
}

// The list was never cleared, so it also shows that building the preset calls none of the recorded
// rules.
TEST(DevicePresetRules, EveryChangeGoesThroughTheDescriptionsRules)
{
    const RecordingDescription description;
    DevicePreset preset(&description);
    preset.setNOutputs(2);
    preset.setNChildren({Device, Output, 1}, Eq, 2);
    EXPECT_TRUE(preset.writeValue({Device, Output, 1, Mute}, true));
    EXPECT_EQ(preset.recommendedRange({Device, Gain}), qMakePair(1.0, 2.0));
    EXPECT_EQ(preset.errorReports(), (QList<PresetErrorReport> {{7, {TreeItemAddress {Device}}}}));
    EXPECT_EQ(
        description.calls,
        (QStringList {QStringLiteral("resize /device[0] output 2"), QStringLiteral("resize /device[0]/output[1] eq 2"),
                      QStringLiteral("write /device[0]/output[1]/mute[0]"), QStringLiteral("range /device[0]/gain[0]"),
                      QStringLiteral("reports")}));
    // The matrix follows the outputs even though the resize went through an overridden rule.
    EXPECT_EQ(preset.routingMatrix()->outputCount(), 2);
}

TEST(DevicePresetRules, AffectedRangesAreSignalledAfterTheValue)
{
    const RecordingDescription description;
    DevicePreset preset(&description);
    preset.setNOutputs(2);
    SignalLog log(preset);
    // A delay on output 1 touches the gain ranges of both outputs, so output 0 is signalled as
    // well, after the value and item entries.
    EXPECT_TRUE(preset.writeValue({Device, Output, 1, Delay}, 48));
    EXPECT_EQ(log.entries,
              (QStringList {QStringLiteral("value /device[0]/output[1]/delay[0]"),
                            QStringLiteral("item delay,output,device,configuration"),
                            QStringLiteral("range /device[0]/output[0]/gain[0]"),
                            QStringLiteral("range /device[0]/output[1]/gain[0]")}));
    log.entries.clear();
    EXPECT_FALSE(preset.writeValue({Device, Output, 1, Delay}, 48));
    // An input's delay affects no range, leaving just its value and item entries. The repeated
    // write before it added nothing.
    EXPECT_TRUE(preset.writeValue({Device, Input, Delay}, 48));
    EXPECT_EQ(log.entries.size(), 2);
}

// The context is declared after the preset and so destroyed first, which means the preset has to
// cope with losing it at the end of a test.
class DevicePresetContext : public ::testing::Test
{
protected:
    DevicePreset preset {&amplifier()};
    MapContext context;
    const TreeItemAddress deviceType {PresetContext::Tag, "device-type-id"};
};

TEST_F(DevicePresetContext, ContextAddressesGoToTheContext)
{
    context.set(deviceType, 13);
    preset.setContext(&context);
    EXPECT_EQ(preset.context(), &context);
    EXPECT_TRUE(preset.hasAddress(deviceType));
    EXPECT_EQ(preset.readValue(deviceType), QVariant(13));
    EXPECT_FALSE(preset.hasAddress({PresetContext::Tag, "other"}));
}

TEST_F(DevicePresetContext, WithoutContextTheAddressNamesNothing)
{
    EXPECT_FALSE(preset.hasAddress(deviceType));
    // Reading throws as for a missing tree item, instead of returning an invalid value.
    EXPECT_THROW(preset.readValue(deviceType), ChildNotFoundError);
}

// Of the five values set, only 2 and 4 are heard: 1 comes before the context is attached, 3 after
// it was replaced and 5 after it was removed. Setting the same context twice must not connect it
// twice, and switching contexts emits nothing itself.
TEST_F(DevicePresetContext, OnlyTheCurrentContextIsRelayedAndOnlyOnce)
{
    MapContext other;
    SignalLog log(preset);
    context.set(deviceType, 1);
    preset.setContext(&context);
    preset.setContext(&context);
    context.set(deviceType, 2);
    preset.setContext(&other);
    context.set(deviceType, 3);
    other.set(deviceType, 4);
    preset.setContext(nullptr);
    other.set(deviceType, 5);
    EXPECT_EQ(log.entries,
              (QStringList {QStringLiteral("value /context[0]/device-type-id[0]"),
                            QStringLiteral("value /context[0]/device-type-id[0]")}));
    EXPECT_EQ(preset.context(), nullptr);
}

TEST_F(DevicePresetContext, ADestroyedContextIsLetGo)
{
    auto doomed = std::make_unique<MapContext>();
    doomed->set(deviceType, 1);
    preset.setContext(doomed.get());
    // Deletes the context without telling the preset, which has to notice by itself and answer
    // null from then on.
    doomed.reset();
    EXPECT_EQ(preset.context(), nullptr);
    EXPECT_FALSE(preset.hasAddress(deviceType));
    preset.setContext(&context);
    EXPECT_EQ(preset.context(), &context);
}

} // namespace

} // namespace test_devicepreset
