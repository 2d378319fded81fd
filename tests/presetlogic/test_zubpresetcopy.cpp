/*
 * Tests copyValues and copyItems, which carry parts of one preset over to another, chosen by a
 * batch address that may contain wildcards. The first writes value by value into items the target
 * must already have, and keeps what it has written when it meets a missing one. The second
 * replaces the target's items by clones and changes nothing at all if a parent is missing. The
 * source is the four-way default preset throughout; the targets vary from a second copy of it to a
 * layout with fewer outputs or a bare preset that records its writes.
 */
#include "defaultpresets.h"
#include "zubtestproject.h"

#include "preset/qelexception.h"
#include "presetlogic/zubpresethelper.h"

#include "support/eventloop.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace test_zubpresetcopy {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;

std::unique_ptr<DevicePreset> fourWay()
{
    std::unique_ptr<DevicePreset> preset = DefaultPresets::read(DefaultPresets::resource("default-zub-4way.xml"));
    // An ASSERT needs a function returning void, so a failed read is only noted here and the null
    // pointer still reaches the caller.
    EXPECT_NE(preset, nullptr);
    return preset;
}

// Gives output 0 n EQs at the frequencies 100, 200, ... Hz.
void setEqs(DevicePreset *preset, int n)
{
    preset->setNChildren(outputAddress(0), Eq, n);
    for (int i = 0; i < n; ++i)
        preset->itemForAddress(TreeItemAddress {Device, Output, 0, Eq, i, Frequency})
            ->setDataFromVariant(100.0 * (i + 1));
}

// Since setEqs gives each EQ its own frequency, this list shows how many there are and in which
// order.
QVariantList eqFrequencies(const DevicePreset *preset)
{
    return readValues(preset, TreeItemBatchAddress {Device, Output, 0, Eq, Wildcard {}, Frequency});
}

TEST(ZubPresetCopy, CopyValuesWritesEachValueThroughTheTargetsRules)
{
    const auto source = fourWay();
    // Gives the outputs distinct gains of 0, -2, -4 and -6, so a mix-up of channels would show.
    // For output 0 the product is -0.0, which compares equal to 0.0.
    for (int i = 0; i < 4; ++i)
        source->outputItem(i)->child(Gain, 0)->setDataFromVariant(-2.0 * i);
    source->outputItem(3)->child(Inputtype, 0)->setDataFromBinaryImported(Zub::AesSum);
    const RecordingZubDescription description;
    // The target keeps using the description, which is therefore declared first and outlives it.
    DevicePreset target(&description);
    target.setNOutputs(4);
    // Forgets the writes caused by adding the outputs, so that only those of the copy are left to
    // compare.
    description.clear();

    TreeItemBatchAddress address {Device, Output, Wildcard {}, Gain};
    // Appends a second pattern to the first, making five addresses in all: four gains and one
    // input type.
    address << TreeItemBatchAddress {Device, Output, 3, Inputtype};
    Zub::copyValues(source.get(), &target, address);
    EXPECT_EQ(readValues(&target, {Device, Output, Wildcard {}, Gain}), QVariantList({0.0, -2.0, -4.0, -6.0}));
    EXPECT_EQ(target.readValue(TreeItemAddress {Device, Output, 3, Inputtype}).toInt(), Zub::AesSum);
    // Each address is written once and in the order in which the source expands the pattern; an
    // extra or missing write would fail.
    EXPECT_EQ(description.writtenAddresses(), source->compileAddrs(address));
}

TEST(ZubPresetCopy, CopyValuesStopsAtAnAddressTheTargetLacks)
{
    const auto source = fourWay();
    writeValueToAll(source.get(), {Device, Output, Wildcard {}, Mute}, true);
    const auto target = ZubTestPresets::withLayout("rr");
    // The wildcard is expanded by the source, which has four outputs, while the target has two.
    // The copy therefore fails at output 2.
    EXPECT_THROW(Zub::copyValues(source.get(), target.get(), {Device, Output, Wildcard {}, Mute}), ChildNotFoundError);
    // The outputs before the missing one were copied.
    EXPECT_EQ(readValues(target.get(), {Device, Output, Wildcard {}, Mute}), QVariantList({true, true}));
}

TEST(ZubPresetCopy, CopyValuesOfNothingWritesNothing)
{
    const auto source = fourWay();
    const RecordingZubDescription description;
    DevicePreset target(&description);
    description.clear();
    // Output 0 of the source has no EQs, so the wildcard matches nothing. The target has been
    // given no outputs, and even so nothing is thrown.
    Zub::copyValues(source.get(), &target, {Device, Output, 0, Eq, Wildcard {}, Gain});
    EXPECT_TRUE(description.writes.isEmpty());
}

TEST(ZubPresetCopy, CopyItemsReplacesTheTargetsItemsByClones)
{
    const auto source = fourWay();
    const auto target = fourWay();
    setEqs(source.get(), 3);
    setEqs(target.get(), 5);
    // Marks the last of the five EQs. The source has three, so this one has to disappear and not
    // merely be overwritten.
    target->outputItem(0)->child(Eq, 4)->child(Gain, 0)->setDataFromVariant(9.0);
    // Set up after the preparation, whose own structure changes would be recorded otherwise.
    QSignalSpy structure(target.get(), &DevicePreset::structureChanged);

    const TreeItemBatchAddress eqs {Device, Output, 0, Eq, Wildcard {}};
    Zub::copyItems(source.get(), target.get(), eqs);
    EXPECT_EQ(eqFrequencies(target.get()), QVariantList({100.0, 200.0, 300.0}));
    // How many signals are sent is left open, but each has to name output 0, the parent of the
    // replaced items.
    EXPECT_GE(structure.count(), 1);
    for (const QList<QVariant> &arguments : qAsConst(structure))
        EXPECT_EQ(arguments.at(0).value<TreeItemAddress>(), outputAddress(0));

    // Appended after the output's other children.
    const QList<TreeItem *> &children = target->outputItem(0)->childItems();
    // With n children in total, the three EQs must take the positions n - 3 to n - 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(children.at(children.size() - 3 + i)->xmlTag(), QStringLiteral("eq")) << i;
    // The copies are the target's own.
    target->outputItem(0)->child(Eq, 0)->child(Frequency, 0)->setDataFromVariant(50.0);
    // Had the items been shared, the first frequency would now read 50 here too.
    EXPECT_EQ(eqFrequencies(source.get()), QVariantList({100.0, 200.0, 300.0}));
    // No event loop runs during the test, so pending deferred deletes are carried out here while
    // the presets still exist.
    TestSupport::drainDeferredDeletes();
}

TEST(ZubPresetCopy, CopyItemsCopiesWholeSubtreesOfSeveralChannels)
{
    const auto source = fourWay();
    const auto target = fourWay();
    // The order is changed in the source alone, so finding 4 in the target later proves that the
    // children of the filter came along.
    source->itemForAddress(TreeItemAddress {Device, Output, 2, Filter, 1, Order})->setDataFromVariant(4);
    // Output 2 of the target starts without filters and the other outputs with theirs, which
    // covers adding and replacing in one call.
    target->setNChildren(outputAddress(2), Filter, 0);
    Zub::copyItems(source.get(), target.get(), {Device, Output, Wildcard {}, Filter, Wildcard {}});
    // Two filters on each output also means that the old ones were removed; otherwise there would
    // be four where the target already had some.
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ(target->nChildren(outputAddress(o), Filter), 2) << o;
    EXPECT_EQ(target->readValue(TreeItemAddress {Device, Output, 2, Filter, 1, Order}).toInt(), 4);
    TestSupport::drainDeferredDeletes();
}

TEST(ZubPresetCopy, CopyItemsOfNothingStillRemovesTheTargetsItems)
{
    const auto source = fourWay();
    const auto target = fourWay();
    setEqs(target.get(), 2);
    // The pattern finds no EQ in the source but still selects those of the target for removal.
    // This differs from copyValues, where an empty match leaves the target alone.
    Zub::copyItems(source.get(), target.get(), {Device, Output, 0, Eq, Wildcard {}});
    EXPECT_EQ(target->nChildren(outputAddress(0), Eq), 0);
    TestSupport::drainDeferredDeletes();
}

TEST(ZubPresetCopy, CopyItemsIntoAMissingParentChangesNothing)
{
    const auto source = fourWay();
    setEqs(source.get(), 1);
    source->setNChildren(outputAddress(3), Eq, 2);
    const auto target = ZubTestPresets::withLayout("rr");
    setEqs(target.get(), 4);
    // The first pattern could be copied, as both presets have output 0. The second needs output 3,
    // which the target lacks.
    TreeItemBatchAddress address {Device, Output, 0, Eq, Wildcard {}};
    address << TreeItemBatchAddress {Device, Output, 3, Eq, Wildcard {}};
    EXPECT_THROW(Zub::copyItems(source.get(), target.get(), address), ChildNotFoundError);
    // The four EQs survive although the source has just one for this output, so the parents are
    // all looked up before the first item is removed.
    EXPECT_EQ(eqFrequencies(target.get()), QVariantList({100.0, 200.0, 300.0, 400.0}));
}

} // namespace

} // namespace test_zubpresetcopy
