/*
 * Exercises TreeItem, a node whose allowed children, value type and defaults come from a
 * TreeItemDescription. A small schema of linked descriptions is built first, and the fixture grows
 * a default tree from it: a configuration with one device and two outputs. Tests then change
 * values or children and mostly watch the root, because itemChanged and structureChanged are
 * emitted by the topmost item. Removed items are only deleted once the event loop runs, so tests
 * that check destruction call drainDeferredDeletes first. The tests run from construction and
 * cloning through values and child lists to the repair of incomplete trees.
 */
#include "preset/floatvector.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include "support/eventloop.h"
#include "support/logcapture.h"

#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {

// A small preset type:
//   configuration -> device (1..1)
//   device -> name (1..1), output (2..4)
//   output -> gain (1..1), mute (1..1), eq (0..3), label (0..1), fir (0..1)
//   eq -> eqtype (1..1), active (1..1), freq (1..1)
class Schema
{
public:
    // Creates all descriptions first and links them afterwards. The two numbers in addChildItem
    // are the minimum and maximum count of that child: the minimum is what a new item is filled
    // with, the maximum is where createChild stops.
    Schema()
    {
        auto *configuration = add(QStringLiteral("Configuration"), QStringLiteral("configuration"), QMetaType::Void);
        auto *device = add(QStringLiteral("Device"), QStringLiteral("device"), QMetaType::Void);
        auto *name = add(QStringLiteral("Name"), QStringLiteral("name"), QMetaType::QString);
        // The tab is deliberate: it lets a test show that defaults go through the same cleaning as
        // other text.
        name->setDefaultValue(QStringLiteral("Amp\tOne"));
        auto *output = add(QStringLiteral("Output"), QStringLiteral("output"), QMetaType::Void);
        auto *gain = add(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
        gain->setMin(-80);
        gain->setMax(20);
        // The device integer is the value times 10 plus 800, rounded: -80 gives 0, 0.0 gives 800
        // and 20 gives 1000. One device step is therefore 0.1.
        gain->setTransformFactor(10);
        gain->setTransformOffset(800);
        gain->setDefaultValue(0.0);
        auto *mute = add(QStringLiteral("Mute"), QStringLiteral("mute"), QMetaType::Bool);
        mute->setDefaultValue(false);
        auto *label = add(QStringLiteral("Label"), QStringLiteral("label"), QMetaType::QString);
        auto *fir = add(QStringLiteral("FIR Vector"), QStringLiteral("fir"), FloatVector::metaTypeId());
        auto *eq = add(QStringLiteral("EQ"), QStringLiteral("eq"), QMetaType::Void);
        auto *eqtype = add(QStringLiteral("EQ Type"), QStringLiteral("eqtype"), TreeItemDescription::EnumQType);
        // A text's position in the list is its device integer, so LowShelf is 0, HighShelf 1 and
        // Bell 2. The map adds an old text, Peak, that stands for entry 2.
        eqtype->setValueList({QStringLiteral("LowShelf"), QStringLiteral("HighShelf"), QStringLiteral("Bell")},
                             {{QStringLiteral("Peak"), 2}});
        eqtype->setDefaultValue(QStringLiteral("Bell"));
        auto *active = add(QStringLiteral("Active"), QStringLiteral("active"), QMetaType::Bool);
        active->setDefaultValue(true);
        // Deliberately left without a default, so that a new item of this kind starts with an
        // invalid value.
        auto *freq = add(QStringLiteral("Frequency"), QStringLiteral("freq"), QMetaType::Double);

        configuration->addChildItem(device, 1, 1);
        device->addChildItem(name, 1, 1);
        device->addChildItem(output, 2, 4);
        output->addChildItem(gain, 1, 1);
        output->addChildItem(mute, 1, 1);
        output->addChildItem(eq, 0, 3);
        output->addChildItem(label, 0, 1);
        output->addChildItem(fir, 0, 1);
        eq->addChildItem(eqtype, 1, 1);
        eq->addChildItem(active, 1, 1);
        eq->addChildItem(freq, 1, 1);
    }

    // The tag is the key. Adding a tag a second time would destroy the earlier description and
    // leave dangling any pointer handed out for it, so each tag is added once.
    TreeItemDescription *add(const QString &name, const QString &tag, int qType)
    {
        auto &slot = m_items[tag];
        slot = std::make_unique<TreeItemDescription>(name, tag, qType);
        return slot.get();
    }

    // Throws std::out_of_range for an unknown tag. The pointer is not const, so a test can alter a
    // description before building items from it.
    TreeItemDescription *operator[](const QString &tag) const { return m_items.at(tag).get(); }

private:
    std::map<QString, std::unique_ptr<TreeItemDescription>> m_items;
};

// Unpacks the item list from emission number i. Check the spy's count with ASSERT_EQ beforehand,
// as at() does not tolerate an index beyond the end.
QList<TreeItem *> lineOf(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<QList<TreeItem *>>();
}

// Holds the schema and a default tree made from it, with shortcuts to the device and its outputs.
class TreeItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Passing true creates the minimum children all the way down, so the device and two
        // outputs exist before each test.
        root = std::make_unique<TreeItem>(schema[QStringLiteral("configuration")], true);
        device = root->child(QStringLiteral("device"), 0);
    }
    // Runs before the members are destroyed, so items a test has removed are deleted while the
    // descriptions they point to still exist.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    TreeItem *output(int i) const { return device->child(QStringLiteral("output"), i); }
    // The item has no parent and belongs to the caller until it is passed to addChild,
    // addChildInternal or insertChild.
    TreeItem *newItem(const QString &tag, bool withDefaults = true) const
    {
        return new TreeItem(schema[tag], withDefaults);
    }

    // Members are destroyed in reverse order. The schema must stay declared before root, because
    // the items keep pointers to its descriptions.
    Schema schema;
    std::unique_ptr<TreeItem> root;
    TreeItem *device = nullptr;
};

const QString Eq = QStringLiteral("eq");
const QString Output = QStringLiteral("output");

// Cases of the tables below name themselves in test names and failure output.
template<typename Case> auto operator<<(std::ostream &os, const Case &c) -> decltype(c.name, os)
{
    // The trailing return type limits the template to types with a name member, since c.name must
    // compile for the overload to be considered. The comma expression only supplies the type of
    // the stream.
    return os << c.name;
}

template<typename Case> std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    // googletest accepts only unique names made of letters, digits and underscores, so the case
    // names must keep to that.
    return info.param.name;
}

} // namespace

// ---- construction, lifetime, cloning ----

TEST_F(TreeItemTest, NewTreeHoldsTheMinimumCountsWithCleanedDefaults)
{
    EXPECT_EQ(root->parent(), nullptr);
    EXPECT_EQ(root->xmlTag(), QStringLiteral("configuration"));
    EXPECT_EQ(root->descriptionName(), QStringLiteral("Configuration"));
    EXPECT_EQ(device->parent(), root.get());
    // One name and the minimum of two outputs.
    EXPECT_EQ(device->childCount(), 3);
    EXPECT_EQ(device->child(0)->xmlTag(), QStringLiteral("name"));
    EXPECT_EQ(device->childCountByXmlTag(Output), 2);
    // The default passes through cleaning: the tab becomes "?".
    EXPECT_EQ(device->getChildData(QStringLiteral("name")), QVariant(QStringLiteral("Amp?One")));
    TreeItem *out = output(1);
    // Only gain and mute have a minimum of 1. The optional eq, label and fir are absent from a new
    // output.
    EXPECT_EQ(out->childCount(), 2);
    EXPECT_EQ(out->getChildData(QStringLiteral("gain")), QVariant(0.0));
    EXPECT_EQ(out->getChildData(QStringLiteral("mute")), QVariant(false));
    EXPECT_EQ(out->rootItem(), root.get());
    EXPECT_EQ(root->rootItem(), root.get());
}

TEST_F(TreeItemTest, WithoutDefaultChildrenAnItemIsBare)
{
    std::unique_ptr<TreeItem> bare(newItem(Output, false));
    EXPECT_EQ(bare->childCount(), 0);
    // Access by plain index returns null when nothing is there, unlike access by tag and index,
    // which throws.
    EXPECT_EQ(bare->child(0), nullptr);
}

TEST_F(TreeItemTest, ValueWithoutValidDefaultIsInvalidAndSoIsItsClone)
{
    std::unique_ptr<TreeItem> freq(newItem(QStringLiteral("freq")));
    EXPECT_FALSE(freq->data().isValid());
    // The clone has no default to fall back on either, so the value stays invalid.
    std::unique_ptr<TreeItem> copy(freq->clone());
    EXPECT_FALSE(copy->data().isValid());
}

TEST_F(TreeItemTest, IllegalDefaultReachesTheConstructorsCaller)
{
    // The text is not in the value list. The description accepts it, and the error only appears
    // when an item is built.
    schema[QStringLiteral("eqtype")]->setDefaultValue(QStringLiteral("Notch"));
    EXPECT_THROW(TreeItem(schema[QStringLiteral("eqtype")], true), IllegalItemData);
    // The eq itself holds no value. The exception comes from its default child eqtype and passes
    // through the parent's constructor.
    EXPECT_THROW(TreeItem(schema[Eq], true), IllegalItemData);
}

TEST_F(TreeItemTest, DefaultChildrenBeyondTheMaximumFailTheConstruction)
{
    TreeItemDescription broken(QStringLiteral("Broken"), QStringLiteral("broken"), QMetaType::Void);
    // A minimum of 3 with a maximum of 2 cannot be met: the third default child is refused, and
    // that ends the construction.
    broken.addChildItem(schema[QStringLiteral("gain")], 3, 2);
    LogCapture log;
    EXPECT_THROW(TreeItem(&broken, true), FailedChildCreationError);
}

TEST_F(TreeItemTest, DestroyingAChildTakesItOutOfItsParent)
{
    TreeItem *out = output(0);
    QPointer<TreeItem> gain = out->child(QStringLiteral("gain"), 0);
    // A plain delete makes the item leave its parent's list at once. The minimum is not enforced
    // here: the device is left with one output although two are required.
    delete out;
    EXPECT_TRUE(gain.isNull());
    EXPECT_EQ(device->childCountByXmlTag(Output), 1);
}

TEST_F(TreeItemTest, DestroyingTheRootDestroysTheWholeTree)
{
    // A QPointer turns null when its object is destroyed, so it can be checked afterwards without
    // touching freed memory.
    QPointer<TreeItem> gain = output(1)->child(QStringLiteral("gain"), 0);
    QPointer<TreeItem> dev = device;
    root.reset();
    EXPECT_TRUE(gain.isNull());
    EXPECT_TRUE(dev.isNull());
}

TEST_F(TreeItemTest, CloneIsADeepIndependentCopyThatEmitsNothing)
{
    output(1)->createChild(Eq);
    output(1)->setChildDataFromVariant(QStringLiteral("gain"), -6.5);
    device->setChildDataFromVariant(QStringLiteral("name"), QStringLiteral("Left"));

    // Attached after the preparing changes, so any emission caused by cloning or by editing the
    // copy would show up in it.
    QSignalSpy sourceValues(root.get(), &TreeItem::itemChanged);
    std::unique_ptr<TreeItem> copy(root->clone());
    EXPECT_EQ(copy->parent(), nullptr);
    TreeItem *copyDevice = copy->child(QStringLiteral("device"), 0);
    EXPECT_EQ(copyDevice->parent(), copy.get());
    TreeItem *copyOut = copyDevice->child(Output, 1);
    EXPECT_EQ(copyOut->getChildData(QStringLiteral("gain")), QVariant(-6.5));
    EXPECT_EQ(copyOut->childCountByXmlTag(Eq), 1);
    EXPECT_EQ(copyOut->child(Eq, 0)->getChildData(QStringLiteral("eqtype")), QVariant(QStringLiteral("Bell")));
    EXPECT_EQ(copyDevice->getChildData(QStringLiteral("name")), QVariant(QStringLiteral("Left")));
    // The description is shared, not copied, so a clone depends on the same schema as its source.
    EXPECT_EQ(copyOut->child(Eq, 0)->description(), schema[Eq]);

    QSignalSpy copyValues(copy.get(), &TreeItem::itemChanged);
    copyOut->setChildDataFromVariant(QStringLiteral("gain"), 3.0);
    EXPECT_EQ(copyValues.count(), 1);
    EXPECT_EQ(output(1)->getChildData(QStringLiteral("gain")), QVariant(-6.5));
    EXPECT_EQ(sourceValues.count(), 0);
}

TEST_F(TreeItemTest, CloneOfAnInvalidValueTakesTheDescriptionsDefault)
{
    TreeItem *eqtype = output(0)->createChild(Eq)->child(QStringLiteral("eqtype"), 0);
    LogCapture log;
    // The list has only the integers 0 to 2, so importing 7 leaves the value invalid. Cloning then
    // brings back Bell, so here a clone does not equal its source.
    eqtype->setDataFromBinaryImported(7);
    ASSERT_FALSE(eqtype->data().isValid());
    std::unique_ptr<TreeItem> copy(eqtype->clone());
    EXPECT_EQ(copy->data(), QVariant(QStringLiteral("Bell")));
}

// ---- values ----

TEST_F(TreeItemTest, ChangeIsSignalledOnceByTheRootWithTheLineUpToIt)
{
    TreeItem *out = output(1);
    TreeItem *gain = out->child(QStringLiteral("gain"), 0);
    QSignalSpy rootSpy(root.get(), &TreeItem::itemChanged);
    QSignalSpy outSpy(out, &TreeItem::itemChanged);
    QSignalSpy gainSpy(gain, &TreeItem::itemChanged);

    EXPECT_TRUE(gain->setDataFromVariant(-3.0));
    ASSERT_EQ(rootSpy.count(), 1);
    // The line starts at the changed item and follows the parents, so the first entry is what
    // changed and the last is the root.
    EXPECT_EQ(lineOf(rootSpy, 0), (QList<TreeItem *> {gain, out, device, root.get()}));
    // Items in between stay silent. A listener connected to anything but the topmost item would
    // miss the change.
    EXPECT_EQ(outSpy.count(), 0);
    EXPECT_EQ(gainSpy.count(), 0);
    EXPECT_EQ(gain->data(), QVariant(-3.0));
}

TEST_F(TreeItemTest, ChangeOfARootItemListsItAlone)
{
    std::unique_ptr<TreeItem> label(newItem(QStringLiteral("label")));
    QSignalSpy spy(label.get(), &TreeItem::itemChanged);
    EXPECT_TRUE(label->setDataFromVariant(QStringLiteral("x")));
    ASSERT_EQ(spy.count(), 1);
    // Without a parent the item is its own root: it emits itself, and the line has one entry.
    EXPECT_EQ(lineOf(spy, 0), (QList<TreeItem *> {label.get()}));
}

namespace {

// One step from a stored value to a new one. The expected stored value is listed apart from the
// one being set, because cleaning may alter it and because it can be replaced even when no change
// is reported.
struct SetDataCase
{
    const char *name;
    QString tag;
    QVariant first; // stored silently before the step
    QVariant second; // the value set
    bool changed;
    QVariant stored;
};

} // namespace

// Uses WithParamInterface because TreeItemTest already derives from testing::Test, and
// TestWithParam would bring in that base a second time.
class TreeItemSetData : public TreeItemTest, public ::testing::WithParamInterface<SetDataCase>
{
};

TEST_P(TreeItemSetData, SignalsOnlyWhenTheComparisonKeyMoves)
{
    const SetDataCase &c = GetParam();
    TreeItem *out = output(0);
    // Gain and mute exist in a default output. Label and fir are optional and have to be created,
    // as child() throws for a missing one.
    TreeItem *item = out->hasChild(c.tag) ? out->child(c.tag, 0) : out->createChild(c.tag);
    item->setDataInternal(c.first);
    QSignalSpy spy(root.get(), &TreeItem::itemChanged);
    LogCapture log;
    EXPECT_EQ(item->setDataFromVariant(c.second), c.changed);
    EXPECT_EQ(spy.count(), c.changed ? 1 : 0);
    // The new value is stored even when no change is reported: 0.0 and 0.04 both give device
    // integer 800, yet 0.04 must be read back.
    EXPECT_EQ(item->data(), c.stored);
    // Checked separately because comparing two variants may convert between number types. An
    // integer 2 set on the gain must stay an integer.
    EXPECT_EQ(item->data().userType(), c.stored.userType());
}

// Doubles are compared by device integer: 0.1 gives 801 against 800 and counts as a change, while
// 2.0 and 2 both give 820 and do not. 50.0 gives 1300, above the 1000 of the maximum, and is
// stored without clamping. Text is compared after cleaning and vectors by content.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeItemSetData,
    ::testing::Values(
        // Less than one device step: stored, but not signalled.
        SetDataCase {"GainBelowOneStep", QStringLiteral("gain"), 0.0, 0.04, false, 0.04},
        SetDataCase {"GainOneStep", QStringLiteral("gain"), 0.0, 0.1, true, 0.1},
        SetDataCase {"GainAsIntegerSameStep", QStringLiteral("gain"), 2.0, 2, false, 2},
        SetDataCase {"GainOutOfRangeStoredAsGiven", QStringLiteral("gain"), 0.0, 50.0, true, 50.0},
        // -80 dB is device integer 0; minus infinity lies below every device integer, not on 0.
        SetDataCase {"GainMinusInfinityBelowTheLowest", QStringLiteral("gain"), -80.0,
                     -std::numeric_limits<double>::infinity(), true, -std::numeric_limits<double>::infinity()},
        SetDataCase {"GainLowestAfterMinusInfinity", QStringLiteral("gain"), -std::numeric_limits<double>::infinity(),
                     -80.0, true, -80.0},
        SetDataCase {"MuteOn", QStringLiteral("mute"), false, true, true, true},
        SetDataCase {"MuteSame", QStringLiteral("mute"), true, true, false, true},
        SetDataCase {"TextSame", QStringLiteral("label"), QStringLiteral("Sub"), QStringLiteral("Sub"), false,
                     QStringLiteral("Sub")},
        SetDataCase {"TextDifferent", QStringLiteral("label"), QStringLiteral("Sub"), QStringLiteral("Top"), true,
                     QStringLiteral("Top")},
        SetDataCase {"TextCleanedToTheSame", QStringLiteral("label"), QStringLiteral("a?b"), QStringLiteral("a\nb"),
                     false, QStringLiteral("a?b")},
        SetDataCase {"VectorEqualContent", QStringLiteral("fir"), QVariant::fromValue(FloatVector {1.0f, 2.0f}),
                     QVariant::fromValue(FloatVector {1.0f, 2.0f}), false,
                     QVariant::fromValue(FloatVector {1.0f, 2.0f})},
        SetDataCase {"VectorNewContent", QStringLiteral("fir"), QVariant::fromValue(FloatVector {1.0f, 2.0f}),
                     QVariant::fromValue(FloatVector {1.0f, 2.5f}), true,
                     QVariant::fromValue(FloatVector {1.0f, 2.5f})}),
    caseName<SetDataCase>);

TEST_F(TreeItemTest, RefusedValueKeepsTheOldOneAndSignalsNothing)
{
    TreeItem *eqtype = output(0)->createChild(Eq)->child(QStringLiteral("eqtype"), 0);
    QSignalSpy spy(root.get(), &TreeItem::itemChanged);
    // Setting is case sensitive for listed texts, although valueEquals accepts a different case.
    // The exception leaves before anything is stored or signalled.
    EXPECT_THROW(eqtype->setDataFromVariant(QStringLiteral("bell")), IllegalItemData);
    EXPECT_EQ(eqtype->data(), QVariant(QStringLiteral("Bell")));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TreeItemTest, OldEnumerationTextIsPatchedAndCountsAsTheSameValue)
{
    TreeItem *eqtype = output(0)->createChild(Eq)->child(QStringLiteral("eqtype"), 0);
    QSignalSpy spy(root.get(), &TreeItem::itemChanged);
    LogCapture log;
    // Peak is replaced by the entry it stands for, Bell, which is the current value, so nothing
    // changes.
    EXPECT_FALSE(eqtype->setDataFromVariant(QStringLiteral("Peak")));
    EXPECT_EQ(eqtype->data(), QVariant(QStringLiteral("Bell")));
    EXPECT_TRUE(eqtype->setDataFromVariant(QStringLiteral("LowShelf")));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(TreeItemTest, SetDataInternalCleansWithoutSignal)
{
    TreeItem *name = device->child(QStringLiteral("name"), 0);
    QSignalSpy spy(root.get(), &TreeItem::itemChanged);
    // Each control character is replaced on its own, so the two-character line end becomes two
    // question marks and the length stays the same.
    name->setDataInternal(QStringLiteral("L\r\nR"));
    EXPECT_EQ(name->data(), QVariant(QStringLiteral("L??R")));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(TreeItemTest, ImportingTheCurrentDeviceIntegerKeepsTheStoredValue)
{
    TreeItem *gain = output(0)->child(QStringLiteral("gain"), 0);
    gain->setDataFromVariant(0.04);
    QSignalSpy spy(root.get(), &TreeItem::itemChanged);
    // 0.04 * 10 + 800 is 800.4, which rounds to 800. As the device integer already matches, the
    // import must not overwrite the finer 0.04 with 0.0.
    EXPECT_FALSE(gain->setDataFromBinaryImported(800));
    EXPECT_EQ(gain->data(), QVariant(0.04));
    EXPECT_EQ(spy.count(), 0);

    EXPECT_TRUE(gain->setDataFromBinaryImported(1000));
    // Going back from a device integer, (1000 - 800) / 10 gives 20.0.
    EXPECT_EQ(gain->data(), QVariant(20.0));
    EXPECT_EQ(gain->binaryExportValue(), 1000);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(lineOf(spy, 0).first(), gain);
}

// Not a number has no device integer: it is no value that a device integer stands for, 0 included.
TEST_F(TreeItemTest, NotANumberDiffersFromEveryDeviceIntegerAndEqualsItself)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TreeItem *gain = output(0)->child(QStringLiteral("gain"), 0);
    // -80.0 is chosen because its device integer is 0, the number that a careless conversion of
    // NaN could yield.
    gain->setDataInternal(-80.0);
    QSignalSpy spy(root.get(), &TreeItem::itemChanged);
    EXPECT_FALSE(gain->valueEquals(nan));
    EXPECT_TRUE(gain->setDataFromVariant(nan));
    EXPECT_TRUE(std::isnan(gain->data().toDouble()));
    EXPECT_TRUE(gain->valueEquals(nan));
    EXPECT_FALSE(gain->valueEquals(-80.0));
    // Unlike in a plain floating-point comparison, NaN equals itself here, so setting it again
    // gives no further signal.
    EXPECT_FALSE(gain->setDataFromVariant(nan));
    EXPECT_EQ(spy.count(), 1);

    EXPECT_TRUE(gain->setDataFromBinaryImported(0));
    EXPECT_EQ(gain->data(), QVariant(-80.0));
    EXPECT_TRUE(gain->setDataFromVariant(nan));
    EXPECT_TRUE(gain->setDataFromVariant(-80.0));
    EXPECT_EQ(gain->data(), QVariant(-80.0));
    // The four signals are the first NaN, the import of 0, the second NaN and the return to -80.0.
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(TreeItemTest, ImportingAnUnlistedDeviceIntegerStoresAnInvalidValue)
{
    TreeItem *eqtype = output(0)->createChild(Eq)->child(QStringLiteral("eqtype"), 0);
    EXPECT_EQ(eqtype->binaryExportValue(), 2);
    EXPECT_TRUE(eqtype->setDataFromBinaryImported(0));
    EXPECT_EQ(eqtype->data(), QVariant(QStringLiteral("LowShelf")));
    LogCapture log;
    // Going from a listed text to an invalid value is a change, so the call returns true even
    // though it also logs a critical message. A caller cannot tell a bad integer from the result
    // alone.
    EXPECT_TRUE(eqtype->setDataFromBinaryImported(9));
    EXPECT_FALSE(eqtype->data().isValid());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("binaryValue 9 not in list for eqtype")));
}

TEST_F(TreeItemTest, ValueEqualsComparesDeviceIntegersWhereThereAreSome)
{
    TreeItem *out = output(0);
    TreeItem *gain = out->child(QStringLiteral("gain"), 0);
    EXPECT_TRUE(gain->valueEquals(0.04));
    // Text is converted to the item's type first, so "0" gives device integer 800 just like 0.0.
    EXPECT_TRUE(gain->valueEquals(QStringLiteral("0")));
    // 0.05 * 10 + 800 is 800.5, which rounds up to 801, while 0.04 stays at 800.
    EXPECT_FALSE(gain->valueEquals(0.05));
    TreeItem *eqtype = out->createChild(Eq)->child(QStringLiteral("eqtype"), 0);
    // Listed texts are matched regardless of case in this comparison. Plain text such as the label
    // below is compared exactly.
    EXPECT_TRUE(eqtype->valueEquals(QStringLiteral("BELL")));
    TreeItem *label = out->createChild(QStringLiteral("label"));
    label->setDataFromVariant(QStringLiteral("Sub"));
    EXPECT_TRUE(label->valueEquals(QStringLiteral("Sub")));
    EXPECT_FALSE(label->valueEquals(QStringLiteral("sub")));
}

TEST_F(TreeItemTest, DeviceIntegersExistForListedBooleanIntegerAndDoubleItems)
{
    // Pairs a tag with whether its item has a device integer. Neither a range nor a transform is
    // needed, as freq shows, while plain text, vectors and items without a value have none.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("gain"), true},    {QStringLiteral("mute"), true},           {QStringLiteral("eqtype"), true},
        {QStringLiteral("freq"), true},    {QStringLiteral("label"), false},         {QStringLiteral("fir"), false},
        {QStringLiteral("device"), false}, {QStringLiteral("configuration"), false},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TreeItem> item(newItem(c.first, false));
        EXPECT_EQ(item->hasBinaryExportValue(), c.second) << c.first.toStdString();
    }
    TreeItemDescription count(QStringLiteral("Count"), QStringLiteral("count"), QMetaType::Int);
    EXPECT_TRUE(TreeItem(&count, false).hasBinaryExportValue());
    TreeItemDescription listedText(QStringLiteral("Mode"), QStringLiteral("mode"), QMetaType::QString);
    // A value list is enough to give text a device integer, namely its position in the list.
    listedText.setValueList({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(TreeItem(&listedText, false).hasBinaryExportValue());
}

TEST_F(TreeItemTest, ChildDataByTag)
{
    TreeItem *out = output(0);
    EXPECT_TRUE(out->setChildDataFromVariant(QStringLiteral("gain"), 6.0));
    EXPECT_FALSE(out->setChildDataFromVariant(QStringLiteral("gain"), 6.0));
    EXPECT_EQ(out->getChildData(QStringLiteral("gain")), QVariant(6.0));
    EXPECT_TRUE(out->setChildDataFromBinaryImported(QStringLiteral("mute"), 1));
    EXPECT_EQ(out->getChildData(QStringLiteral("mute")), QVariant(true));

    // Reading a missing child gives an invalid variant, while writing to one throws, even though
    // label is a child that an output may have.
    EXPECT_FALSE(out->getChildData(QStringLiteral("label")).isValid());
    EXPECT_THROW(out->setChildDataFromVariant(QStringLiteral("label"), QStringLiteral("x")), ChildNotFoundError);
    EXPECT_THROW(out->setChildDataFromBinaryImported(QStringLiteral("label"), 1), ChildNotFoundError);
}

// Queued delivery copies the arguments into an event, which only works if Qt's meta-type system
// knows the argument types. The test would find both vectors empty if it did not.
TEST_F(TreeItemTest, SignalsCanBeQueued)
{
    std::vector<QList<TreeItem *>> lines;
    std::vector<TreeItem *> parents;
    // The lambda writes to local vectors by reference, so the event has to be delivered before the
    // test ends. The copied lines hold plain pointers, and their items must still be alive by
    // then.
    QObject::connect(
        root.get(), &TreeItem::itemChanged, root.get(), [&](const QList<TreeItem *> &l) { lines.push_back(l); },
        Qt::QueuedConnection);
    QObject::connect(
        root.get(), &TreeItem::structureChanged, root.get(), [&](TreeItem *p) { parents.push_back(p); },
        Qt::QueuedConnection);
    TreeItem *mute = output(0)->child(QStringLiteral("mute"), 0);
    mute->setDataFromVariant(true);
    output(0)->resizeChildArray(Eq, 1);
    // Nothing may have arrived yet, as queued calls wait until events are processed.
    EXPECT_TRUE(lines.empty());
    // Processes the pending events, the queued signal calls included.
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front().first(), mute);
    EXPECT_EQ(parents, std::vector<TreeItem *> {output(0)});
}

// ---- children ----

TEST_F(TreeItemTest, CreateChildStopsAtTheMaximumWithAWarning)
{
    TreeItem *out = output(0);
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    // Three is the maximum for eq, so each of these calls succeeds and the next must fail.
    for (int i = 0; i < 3; ++i) {
        TreeItem *eq = out->createChild(schema[Eq]);
        EXPECT_EQ(eq->parent(), out);
        EXPECT_EQ(eq->childCount(), 3);
    }
    // createChild is silent. Whoever adds children this way has to announce it, for instance with
    // notifyStructureChange.
    EXPECT_EQ(structure.count(), 0);
    LogCapture log;
    // Caught by hand and not with EXPECT_THROW, because the message is part of what is checked. It
    // names the parent by its description name and the child by its tag.
    try {
        out->createChild(Eq);
        FAIL() << "no exception";
    } catch (const FailedChildCreationError &e) {
        EXPECT_STREQ(e.what(), "FailedChildCreationError: Output could not create eq: Add not allowed.");
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Item xmlTag: output, failed to add child: eq")))
        << log.texts().join('\n').toStdString();
    EXPECT_EQ(out->childCountByXmlTag(Eq), 3);
}

TEST_F(TreeItemTest, CreateChildOfAnUnknownTagFails)
{
    try {
        // A tag that the output's description does not list gives a different message from a full
        // child list.
        output(0)->createChild(QStringLiteral("limiter"));
        FAIL() << "no exception";
    } catch (const FailedChildCreationError &e) {
        EXPECT_STREQ(e.what(), "FailedChildCreationError: Output could not create limiter: Child xml-tag not known.");
    }
    // A known description that is no child of this one has a maximum of 0.
    LogCapture log;
    // Passing a description skips the lookup by tag, so the refusal comes from the count check
    // instead.
    EXPECT_THROW(output(0)->createChild(schema[QStringLiteral("device")]), FailedChildCreationError);
    EXPECT_EQ(output(0)->childCount(), 2);
}

TEST_F(TreeItemTest, ChildByTagAndIndex)
{
    TreeItem *out = output(0);
    TreeItem *a = out->createChild(Eq);
    TreeItem *b = out->createChild(Eq);
    EXPECT_EQ(out->child(Eq, 0), a);
    EXPECT_EQ(out->child(Eq, 1), b);
    try {
        // The two eq children have indices 0 and 1, so 2 is the first that is missing. The text is
        // the same error type that a negative index gives.
        out->child(Eq, 2);
        FAIL() << "no exception";
    } catch (const ChildNotFoundError &e) {
        EXPECT_STREQ(e.what(), "ChildNotFoundError: Output has not enough children named eq");
    }
    EXPECT_THROW(out->child(Eq, -1), ChildNotFoundError);
    EXPECT_EQ(out->childrenByXmlTag(Eq), (QList<TreeItem *> {a, b}));
    EXPECT_TRUE(out->hasChild(Eq));
    EXPECT_FALSE(out->hasChild(QStringLiteral("label")));
    EXPECT_EQ(out->childCountByItemDescription(schema[Eq]), 2);
    // The plain index runs over all children: gain is 0, mute 1, a is 2 and b is 3, so 4 is past
    // the end.
    EXPECT_EQ(out->child(2), a);
    EXPECT_EQ(out->child(4), nullptr);
    EXPECT_EQ(out->child(-1), nullptr);
    EXPECT_EQ(out->childItems().size(), 4);
}

TEST_F(TreeItemTest, PositionCountsEarlierSiblingsOfTheSameDescription)
{
    // An item without a parent has no siblings to count, which -1 stands for.
    EXPECT_EQ(root->position(), -1);
    TreeItem *out = output(0);
    out->createChild(Eq);
    out->createChild(QStringLiteral("label"));
    out->createChild(Eq);
    out->createChild(QStringLiteral("fir"));
    TreeItem *third = out->createChild(Eq);
    // The third eq has overall index 6 behind gain, mute, eq, label, eq and fir, but only the two
    // earlier eq items count.
    EXPECT_EQ(third->position(), 2);
    EXPECT_EQ(out->child(QStringLiteral("fir"), 0)->position(), 0);
    EXPECT_EQ(output(1)->position(), 1);
}

TEST_F(TreeItemTest, AddChildTakesOwnershipWithoutCountCheck)
{
    TreeItem *out = output(0);
    out->resizeChildArray(Eq, 3);
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    QPointer<TreeItem> extra = newItem(Eq);
    // addChild does not look at the maximum, so this makes a fourth eq where three are allowed.
    // Callers who care must ask mayAdd first.
    out->addChild(extra);
    EXPECT_EQ(extra->parent(), out);
    EXPECT_EQ(out->childCountByXmlTag(Eq), 4);
    EXPECT_EQ(out->childItems().last(), extra.data());
    ASSERT_EQ(structure.count(), 1);
    EXPECT_EQ(structure.at(0).at(0).value<TreeItem *>(), out);
    // The added item goes down with the tree, which shows that addChild took it over.
    root.reset();
    EXPECT_TRUE(extra.isNull());
}

TEST_F(TreeItemTest, AddChildInternalSendsNoSignal)
{
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    TreeItem *eq = newItem(Eq);
    // Takes ownership and appends like addChild, but leaves it to the caller to tell listeners.
    output(0)->addChildInternal(eq);
    EXPECT_EQ(eq->parent(), output(0));
    EXPECT_EQ(output(0)->childItems().last(), eq);
    EXPECT_EQ(structure.count(), 0);
}

TEST_F(TreeItemTest, InsertChildPlacesBeforeAtTheEndOrAtTheFront)
{
    TreeItem *out = output(0);
    TreeItem *gain = out->child(QStringLiteral("gain"), 0);
    TreeItem *mute = out->child(QStringLiteral("mute"), 0);
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);

    TreeItem *beforeMute = newItem(Eq);
    // The new child takes the place of the given one and pushes it back by one.
    out->insertChild(beforeMute, mute);
    EXPECT_EQ(out->childItems(), (QList<TreeItem *> {gain, beforeMute, mute}));

    TreeItem *atEnd = newItem(Eq);
    // Null means no item to insert before, so the child goes to the end.
    out->insertChild(atEnd, nullptr);
    EXPECT_EQ(out->childItems().last(), atEnd);

    // A before item of another parent puts the new child first.
    TreeItem *atFront = newItem(QStringLiteral("label"));
    out->insertChild(atFront, output(1)->child(QStringLiteral("gain"), 0));
    EXPECT_EQ(out->childItems().first(), atFront);
    EXPECT_EQ(atFront->parent(), out);

    // Each insertion signals once, with the new parent as argument.
    EXPECT_EQ(structure.count(), 3);
    for (int i = 0; i < structure.count(); ++i)
        EXPECT_EQ(structure.at(i).at(0).value<TreeItem *>(), out);
}

TEST_F(TreeItemTest, MovingAChildToAnotherParentLeavesTheOldOne)
{
    TreeItem *eq = output(0)->createChild(Eq);
    // The item still has a parent here. Adding it elsewhere must take it out of the old child
    // list, or two parents would claim the same item.
    output(1)->addChild(eq);
    EXPECT_EQ(eq->parent(), output(1));
    EXPECT_FALSE(output(0)->hasChild(Eq));
    output(0)->insertChild(eq, nullptr);
    EXPECT_FALSE(output(1)->hasChild(Eq));
    EXPECT_EQ(output(0)->child(Eq, 0), eq);
}

TEST_F(TreeItemTest, RemoveChildDetachesAtOnceAndDeletesOnTheNextTurn)
{
    TreeItem *out = output(0);
    QPointer<TreeItem> eq = out->createChild(Eq);
    QPointer<TreeItem> inner = eq->child(QStringLiteral("freq"), 0);
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    out->removeChild(eq);
    // The item has left the tree but still exists, so code holding the pointer during this turn of
    // the event loop can go on using it.
    EXPECT_FALSE(eq.isNull());
    EXPECT_EQ(eq->parent(), nullptr);
    EXPECT_FALSE(out->hasChild(Eq));
    ASSERT_EQ(structure.count(), 1);
    EXPECT_EQ(structure.at(0).at(0).value<TreeItem *>(), out);
    TestSupport::drainDeferredDeletes();
    // The children go together with the removed item, not only the item itself.
    EXPECT_TRUE(eq.isNull());
    EXPECT_TRUE(inner.isNull());
}

TEST_F(TreeItemTest, RemoveChildIgnoresAnItemOfAnotherParent)
{
    TreeItem *gain = output(1)->child(QStringLiteral("gain"), 0);
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    // The parent is compared first. The gain belongs to the other output, so the call has no
    // effect and sends no signal.
    output(0)->removeChild(gain);
    EXPECT_EQ(gain->parent(), output(1));
    EXPECT_EQ(structure.count(), 0);
}

TEST_F(TreeItemTest, RemoveAllChildrenWithTagSendsNoSignal)
{
    TreeItem *out = output(0);
    out->resizeChildArray(Eq, 3);
    // QPointers are kept because the items are deleted later, and plain pointers could not show
    // that.
    QList<QPointer<TreeItem>> eqs;
    for (TreeItem *e : out->childrenByXmlTag(Eq))
        eqs << e;
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    out->removeAllChildrenWithTag(Eq);
    // Only gain and mute remain. As with removeChild, the deletion itself waits for the event
    // loop.
    EXPECT_EQ(out->childCount(), 2);
    EXPECT_EQ(structure.count(), 0);
    TestSupport::drainDeferredDeletes();
    for (const QPointer<TreeItem> &e : eqs)
        EXPECT_TRUE(e.isNull());
}

TEST_F(TreeItemTest, ResizeToTheCurrentCountChangesNothing)
{
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    // Asking for the count that already exists must send no signal, so listeners do not rebuild
    // for nothing. Zero with no such child present is the same case.
    device->resizeChildArray(Output, 2);
    output(0)->resizeChildArray(Eq, 0);
    EXPECT_EQ(structure.count(), 0);
    EXPECT_EQ(device->childCountByXmlTag(Output), 2);
}

TEST_F(TreeItemTest, GrowingAppendsItemsWithTheirDefaultChildren)
{
    TreeItem *out = output(0);
    out->createChild(QStringLiteral("label"));
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    out->resizeChildArray(Eq, 3);
    // Three new items cause one signal, sent for the parent whose child list has grown.
    ASSERT_EQ(structure.count(), 1);
    EXPECT_EQ(structure.at(0).at(0).value<TreeItem *>(), out);
    ASSERT_EQ(out->childCount(), 6);
    // Gain, mute and label take 0 to 2, so the new items are at 3 to 5. They are appended to the
    // whole list, not grouped by tag.
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(out->child(i)->xmlTag(), Eq);
        EXPECT_EQ(out->child(i)->childCount(), 3);
        EXPECT_EQ(out->child(i)->parent(), out);
    }
}

TEST_F(TreeItemTest, ShrinkingRemovesTheLastChildrenOfThatTag)
{
    TreeItem *out = output(0);
    out->resizeChildArray(Eq, 3);
    QPointer<TreeItem> first = out->child(Eq, 0);
    QPointer<TreeItem> second = out->child(Eq, 1);
    QPointer<TreeItem> third = out->child(Eq, 2);
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    out->resizeChildArray(Eq, 1);
    EXPECT_EQ(structure.count(), 1);
    // The tail is cut off: of three eq items reduced to one, the one at index 0 survives as the
    // same object.
    EXPECT_EQ(out->childrenByXmlTag(Eq), (QList<TreeItem *> {first.data()}));
    // Detached at once, although the deletion only follows when events are processed.
    EXPECT_EQ(second->parent(), nullptr);
    TestSupport::drainDeferredDeletes();
    EXPECT_FALSE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(third.isNull());
}

TEST_F(TreeItemTest, GrowingPastTheMaximumFailsWithoutChangingTheTree)
{
    TreeItem *out = output(0);
    out->resizeChildArray(Eq, 1);
    const QList<TreeItem *> before = out->childItems();
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    LogCapture log;
    try {
        // Going from 1 to 5 passes the maximum of 3. The request fails as a whole and does not
        // stop at three, so the child list must equal the earlier one.
        out->resizeChildArray(Eq, 5);
        FAIL() << "no exception";
    } catch (const FailedChildCreationError &e) {
        EXPECT_STREQ(e.what(), "FailedChildCreationError: Output could not create eq: Add not allowed.");
    }
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Item xmlTag: output, failed to add child: eq")));
    EXPECT_EQ(out->childItems(), before);
    EXPECT_EQ(structure.count(), 0);

    EXPECT_THROW(device->resizeChildArray(Output, 5), FailedChildCreationError);
    EXPECT_EQ(device->childCountByXmlTag(Output), 2);
    // Reaching the maximum exactly is allowed.
    device->resizeChildArray(Output, 4);
    EXPECT_EQ(device->childCountByXmlTag(Output), 4);
}

TEST_F(TreeItemTest, GrowingAnUnknownTagFailsWithoutChangingTheTree)
{
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    // Here there is no description to create the child from, so the call fails before touching the
    // child list.
    EXPECT_THROW(output(0)->resizeChildArray(QStringLiteral("limiter"), 2), FailedChildCreationError);
    EXPECT_EQ(output(0)->childCount(), 2);
    EXPECT_EQ(structure.count(), 0);
}

TEST_F(TreeItemTest, MayAddAndMayRemoveFollowTheConnectionCounts)
{
    TreeItem *out = output(0);
    // The number of eq items is set before each row, and the answers are then asked for the tag,
    // which need not be eq.
    struct Case
    {
        QString tag;
        int eqs;
        bool mayAdd;
        bool mayRemove;
    };
    // Adding needs a count below the maximum and removing one above the minimum. For eq with 0 to
    // 3 allowed, 0 permits only adding, 2 both and 3 only removing. Gain is fixed at one, so
    // neither is permitted, and tags that are no child of an output get false twice.
    const Case cases[] = {
        {Eq, 0, true, false},
        {Eq, 2, true, true},
        {Eq, 3, false, true},
        {QStringLiteral("gain"), 0, false, false},
        {QStringLiteral("limiter"), 0, false, false},
        {QStringLiteral("device"), 0, false, false},
    };
    for (const Case &c : cases) {
        out->resizeChildArray(Eq, c.eqs);
        EXPECT_EQ(out->mayAdd(c.tag), c.mayAdd) << c.tag.toStdString() << " " << c.eqs;
        EXPECT_EQ(out->mayRemove(c.tag), c.mayRemove) << c.tag.toStdString() << " " << c.eqs;
    }
    EXPECT_FALSE(device->mayAdd(schema[QStringLiteral("device")]));
    EXPECT_TRUE(device->mayAdd(schema[Output]));
    // The device has exactly its minimum of two outputs, so none may be taken away.
    EXPECT_FALSE(device->mayRemove(schema[Output]));
}

TEST_F(TreeItemTest, NotifyStructureChangeIsEmittedByTheRoot)
{
    QSignalSpy structure(root.get(), &TreeItem::structureChanged);
    QSignalSpy local(output(1), &TreeItem::structureChanged);
    // The argument names the item whose children changed, while the emitting object is the root. A
    // listener tells the place from the argument, not from the sender.
    output(1)->notifyStructureChange(output(1));
    ASSERT_EQ(structure.count(), 1);
    EXPECT_EQ(structure.at(0).at(0).value<TreeItem *>(), output(1));
    EXPECT_EQ(local.count(), 0);
}

TEST_F(TreeItemTest, DetachedItemIsARootOfItsOwn)
{
    // Takes ownership while the device still lists the item. Detaching it next leaves the
    // unique_ptr as the only owner.
    std::unique_ptr<TreeItem> out(output(1));
    out->detachFromTree();
    EXPECT_EQ(out->parent(), nullptr);
    EXPECT_EQ(out->position(), -1);
    EXPECT_EQ(device->childCountByXmlTag(Output), 1);
    // With no parent left, the output now emits for its own subtree, so listeners on the old root
    // no longer hear of its changes.
    QSignalSpy spy(out.get(), &TreeItem::itemChanged);
    out->setChildDataFromVariant(QStringLiteral("gain"), 1.0);
    EXPECT_EQ(spy.count(), 1);
}

// ---- repair ----

TEST_F(TreeItemTest, CorrectStructureFillsToTheMinimumAtTheEnd)
{
    std::unique_ptr<TreeItem> bare(newItem(Output, false));
    // Placed before the repair to show that existing children keep their place and missing ones
    // are added behind them.
    bare->createChild(QStringLiteral("label"));
    QSignalSpy structure(bare.get(), &TreeItem::structureChanged);
    LogCapture log;
    bare->correctStructure();
    ASSERT_EQ(bare->childCount(), 3);
    EXPECT_EQ(bare->child(0)->xmlTag(), QStringLiteral("label"));
    // Missing children follow the order in which the description lists them, gain before mute. Eq
    // and fir have a minimum of 0 and are not added.
    EXPECT_EQ(bare->child(1)->xmlTag(), QStringLiteral("gain"));
    EXPECT_EQ(bare->child(2)->xmlTag(), QStringLiteral("mute"));
    // The repair is silent, so listeners of an already displayed tree would need a notification of
    // their own.
    EXPECT_EQ(structure.count(), 0);
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("Not enough children of type gain, found: 0, required: 1 Correcting.")))
        << log.texts().join('\n').toStdString();
}

TEST_F(TreeItemTest, CorrectStructureOnlyWarnsAboutTooManyChildren)
{
    TreeItem *out = output(0);
    out->resizeChildArray(Eq, 3);
    // addChild is used because createChild and resizeChildArray would refuse a fourth eq.
    out->addChild(newItem(Eq));
    LogCapture log;
    out->correctStructure();
    // The surplus child stays. After a repair, a count above the maximum is still possible and
    // code must not rely on the limit.
    EXPECT_EQ(out->childCountByXmlTag(Eq), 4);
    EXPECT_TRUE(
        log.contains(QtWarningMsg, QStringLiteral("Too many children of type eq, found: 4, allowed: 3 Ignoring.")))
        << log.texts().join('\n').toStdString();
}

TEST_F(TreeItemTest, CorrectStructureRecursivelyRepairsChildrenBeforeTheirParent)
{
    std::unique_ptr<TreeItem> dev(newItem(QStringLiteral("device"), false));
    // Leaves two things to repair: this output lacks gain and mute, and the device lacks its name
    // and a second output.
    dev->addChildInternal(newItem(Output, false));
    LogCapture log;
    dev->correctStructureRecursively();
    ASSERT_EQ(dev->childCountByXmlTag(Output), 2);
    EXPECT_EQ(dev->child(Output, 0)->childCount(), 2);
    // The output added by the device's own repair comes with its defaults.
    EXPECT_EQ(dev->child(Output, 1)->childCount(), 2);
    EXPECT_TRUE(dev->hasChild(QStringLiteral("name")));
    const QStringList texts = log.texts();
    int childLine = -1;
    int parentLine = -1;
    // Keeps the first message about a missing gain and the last about a missing output. The
    // child's line must come first, which shows that the repair works from the bottom up.
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).contains(QStringLiteral("type gain")) && childLine < 0)
            childLine = i;
        if (texts.at(i).contains(QStringLiteral("type output")))
            parentLine = i;
    }
    ASSERT_GE(childLine, 0);
    ASSERT_GE(parentLine, 0);
    EXPECT_LT(childLine, parentLine);
}
