/*
 * Checks that two table models, one for EQ rows and one for filter rows, mirror a part of a
 * DevicePreset and report its changes correctly to views. A fixture builds a preset, gives one
 * output some rows and binds a model to that output's address; the tests then write through the
 * preset or through the model and look at the other side. Signal spies are created once the setup
 * is done, so that the counts cover only the step under test. Resizing the preset directly resets
 * the EQ model, whereas copying another preset's state into it is expected to arrive as row
 * insertions, removals and in-place changes.
 */
#include "algo/biquadfilter.h"
#include "algo/bypassfilter.h"
#include "modelgui/eqtablemodel.h"
#include "modelgui/filtertablemodel.h"
#include "modelgui/modelgui.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "support/eventloop.h"
#include "zubcontroller/transposingproxymodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QSize>

#include <algorithm>
#include <memory>

namespace {

using Roles = AbstractTreeTableModel;

// Index positions of the amplifier description's value lists.
constexpr int LowPass12 = 1;
constexpr int HighPass12 = 3;
constexpr int Bell = 4;
constexpr int LowShelf6 = 5;

// Gives each test a fresh preset with two outputs and a model bound to the three EQs of output 0.
// The columns are, in order, the active button, type, frequency, gain and quality, and the tests
// address them by these positions.
class EqTableTest : public testing::Test
{
protected:
    EqTableTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        // The outputs and rows exist before the model is bound, so a test starts with a filled
        // table. Output 1 serves the tests that need a neighbour whose changes must stay apart
        // from this table.
        preset.setNOutputs(2);
        preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 3);
        model.setAddress(&preset, outputAddress(0));
    }
    // Addresses one value of an EQ of output 0 in the preset itself. Writing there bypasses the
    // model's setData, which is how the tests imitate a change made elsewhere. Rows count from 0.
    static TreeItemAddress eq(int row, const char *tag) { return TreeItemAddress {outputAddress(0), "eq", row, tag}; }

    // Declared before the model, so it is destroyed after it and the model never outlives the
    // preset it is bound to.
    DevicePreset preset;
    EqTableModel model;
};

TEST_F(EqTableTest, RowsColumnsAndHeaders)
{
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 5);
    // Row headers count from 1 while rows count from 0: row 1 is headed 2.
    EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Frequency"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString());
    EXPECT_FALSE(model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_EQ(model.data(model.index(0, 1), Qt::SizeHintRole).toSize(), QSize(110, 20));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::TextAlignmentRole).isValid());
}

TEST_F(EqTableTest, DisplayAndItemDataRoles)
{
    preset.writeValue(eq(0, "frequency"), 1000.0);
    preset.writeValue(eq(0, "quality"), 0.7);
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("1000 Hz"));
    // The blank at the end belongs to the expected text; the comparison is exact.
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("0.7 "));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("Bell"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toString(), QStringLiteral("Bell"));

    const QModelIndex type = model.index(0, 1);
    // A value list cell shows the name but also hands out the position in the list: Bell is
    // displayed as text, while the binary and plain roles both give 4. The names and the data run
    // in parallel with 11 entries, and the last data entry, at position 10, is 10.
    EXPECT_EQ(model.data(type, Roles::EditorKindRole).toString(), QStringLiteral("valuelist"));
    EXPECT_EQ(model.data(type, Roles::BinaryValueRole).toInt(), Bell);
    EXPECT_EQ(model.data(type, Roles::PlainValueRole).toInt(), Bell);
    EXPECT_EQ(model.data(type, Roles::ValueNamesRole).toStringList().size(), 11);
    EXPECT_EQ(model.data(type, Roles::ValueDataRole).toList().size(), 11);
    EXPECT_EQ(model.data(type, Roles::ValueDataRole).toList().at(10).toInt(), 10);

    EXPECT_EQ(model.data(model.index(0, 0), Roles::EditorKindRole).toString(), QStringLiteral("button"));
    EXPECT_EQ(model.data(model.index(0, 2), Roles::EditorKindRole).toString(), QStringLiteral("scalar"));
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 2), Roles::ResolutionRole).toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 3), Roles::ResolutionRole).toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(model.data(model.index(0, 4), Roles::ResolutionRole).toDouble(), 0.0025);
    EXPECT_EQ(model.data(model.index(0, 3), Roles::UnitSuffixRole).toString(), QStringLiteral(" dB"));
    EXPECT_EQ(model.data(model.index(0, 3), Roles::MinimumRole).toDouble(), -80);
    EXPECT_EQ(model.data(model.index(0, 3), Roles::MaximumRole).toDouble(), 50);
    // A scalar such as gain has no list behind it, so the roles that belong to lists answer with
    // an invalid QVariant, while the plain value is still there.
    EXPECT_FALSE(model.data(model.index(0, 3), Roles::BinaryValueRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 3), Roles::ValueDataRole).isValid());
    EXPECT_EQ(model.data(model.index(0, 3), Roles::PlainValueRole).toDouble(), 0.0);
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::CheckStateRole).isValid());

    // Answered without a cell item too.
    const QModelIndex beyond = model.index(0, 7);
    // The table has five columns, so column 7 has no cell and the answer is an invalid QVariant.
    EXPECT_FALSE(model.data(beyond).isValid());
    EXPECT_EQ(model.data(model.index(2, 3), Roles::ButtonKindRole).toString(), QStringLiteral("checkbox"));
    EXPECT_EQ(model.data(model.index(2, 3), Roles::RowRole).toInt(), 2);
}

TEST_F(EqTableTest, CellsAreEnabledByTheEqType)
{
    // The four cases cover each combination of gain and quality being usable. Type 0 uses neither,
    // yet its frequency cell stays enabled, as the last check in the loop shows.
    const struct
    {
        int type;
        bool gain, quality;
    } cases[] = {{LowShelf6, true, false}, {HighPass12, false, true}, {Bell, true, true}, {0, false, false}};
    for (const auto &c : cases) {
        preset.writeValue(eq(1, "eqtype"), c.type);
        const Qt::ItemFlags gain = model.flags(model.index(1, 3));
        const Qt::ItemFlags quality = model.flags(model.index(1, 4));
        EXPECT_EQ(bool(gain & Qt::ItemIsEnabled), c.gain) << c.type;
        EXPECT_EQ(bool(quality & Qt::ItemIsEnabled), c.quality) << c.type;
        // The editable flag stays set even where quality is disabled; only the enabled flag
        // follows the type.
        EXPECT_TRUE(quality & Qt::ItemIsEditable);
        EXPECT_TRUE(model.flags(model.index(1, 2)) & Qt::ItemIsEnabled);
    }
}

TEST_F(EqTableTest, ChangesElsewhereRefreshTheirCells)
{
    // The first two arguments of dataChanged are the top left and bottom right index. A frequency
    // write covers just its own cell, so both are (2, 2).
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    preset.writeValue(eq(2, "frequency"), 500.0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(2, 2));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(2, 2));
    // The type decides whether gain and quality are enabled, so the whole row from column 0 to 4
    // has to be refreshed, not just the type cell.
    preset.writeValue(eq(2, "eqtype"), LowPass12);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), model.index(2, 0));
    EXPECT_EQ(changed.at(1).at(1).toModelIndex(), model.index(2, 4));
    // Another output's EQs are not this table's.
    preset.setNChildren(outputAddress(1), QStringLiteral("eq"), 1);
    preset.writeValue(TreeItemAddress {outputAddress(1), "eq", 0, "gain"}, 3.0);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(EqTableTest, WritesAnnounceEffectiveChanges)
{
    // The signal depends on whether the row is active, not on whether the value differs. The gain
    // of an inactive row is stored silently, switching the row on gives the first signal, and
    // writing the same 3.0 again to the now active row gives the second.
    QSignalSpy effective(&model, &EqTableModel::eqEffectivelyChanged);
    EXPECT_TRUE(model.setData(model.index(0, 3), 3.0));
    EXPECT_EQ(preset.readValue(eq(0, "gain")).toDouble(), 3.0);
    EXPECT_EQ(effective.count(), 0); // inactive
    model.setData(model.index(0, 0), true);
    EXPECT_EQ(effective.count(), 1);
    EXPECT_TRUE(model.setData(model.index(0, 3), 3.0)); // unchanged, but active
    EXPECT_EQ(effective.count(), 2);
}

TEST_F(EqTableTest, RefusedValueIsReportedNotThrown)
{
    // The qualified name calls the base class version directly, without virtual dispatch, so that
    // its own handling of a bad value is tested. An unknown type name yields false and leaves Bell
    // in place, and a write with the display role is refused as well.
    AbstractTreeTableModel &base = model;
    EXPECT_FALSE(base.AbstractTreeTableModel::setData(model.index(0, 1), QStringLiteral("No such type")));
    EXPECT_EQ(preset.readValue(eq(0, "eqtype")).toInt(), Bell);
    EXPECT_FALSE(base.AbstractTreeTableModel::setData(model.index(0, 3), 1.0, Qt::DisplayRole));
}

TEST_F(EqTableTest, AddingAndRemovingRows)
{
    EqTableModel empty;
    preset.setNChildren(outputAddress(1), QStringLiteral("eq"), 0);
    // Binding comes before the spies, so nothing that binding emits is counted.
    empty.setAddress(&preset, outputAddress(1));
    QSignalSpy inserted(&empty, &QAbstractItemModel::rowsInserted);
    QSignalSpy effective(&empty, &EqTableModel::eqEffectivelyChanged);
    QSignalSpy changed(&empty, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&empty, &QAbstractItemModel::modelReset);
    // addElement returns the row it created. The new row is active from the start, which is why an
    // effective change is announced along with the insertion, and the table grows without a reset.
    EXPECT_EQ(empty.addElement(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(effective.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), empty.index(0, 0));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(empty.isRowActive(0));
    EXPECT_EQ(empty.addElement(), 1);

    QSignalSpy removed(&empty, &QAbstractItemModel::rowsRemoved);
    // Clearing here makes the later counts start from the removals. Switching row 1 off through
    // setChildItemData follows the clear and must not raise the signal either, or the check for 0
    // below would fail.
    effective.clear();
    empty.setChildItemData(1, QStringLiteral("active"), false);
    EXPECT_FALSE(empty.isRowActive(1));
    // Both rows exist, so it is the count of 2 that is refused: rows are removed one at a time.
    EXPECT_FALSE(empty.removeRows(0, 2));
    EXPECT_TRUE(empty.removeRows(1, 1)); // inactive: no effective change
    EXPECT_EQ(effective.count(), 0);
    EXPECT_TRUE(empty.removeRows(0, 1));
    EXPECT_EQ(effective.count(), 1);
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(reset.count(), 0);
    TestSupport::drainDeferredDeletes();
}

TEST_F(EqTableTest, AddingStopsAtTheMaximum)
{
    // With 20 EQs the output is full. addElement then returns -1 and must not announce an
    // insertion, since views would otherwise expect a row that does not exist.
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 20);
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_FALSE(model.mayAddElement());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(model.addElement(), -1);
    EXPECT_EQ(inserted.count(), 0);
}

TEST_F(EqTableTest, StructureChangesAboveResetTheTable)
{
    // Changing the number of EQs or outputs directly on the preset resets the model. Going from
    // two to three outputs does so even though the rows of output 0 stay as they are.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 5);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 5);
    preset.setNOutputs(3);
    EXPECT_EQ(reset.count(), 2);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct PresetChangeCase
{
    const char *name;
    int rowsBefore;
    int rowsAfter;
};

// EqTableTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class EqTablePresetChange : public EqTableTest, public testing::WithParamInterface<PresetChangeCase>
{
};

// A new preset state (a copy, a loaded file, another selected preset) keeps the table: rows that came or went are
// announced as such, the others as changed in place, so that views keep their state; the models' contract holds
// throughout, also through a turned proxy.
TEST_P(EqTablePresetChange, RowsFollowWithoutReset)
{
    const PresetChangeCase &c = GetParam();
    // The starting rows are set before the testers and spies exist, because this call resets the
    // model and the reset would be counted.
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), c.rowsBefore);
    // In fatal mode the tester ends the program at the first breach of the model rules. It listens
    // to the model's signals, so it also checks the states during the copy, and the second tester
    // does the same for the proxy.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TransposingProxyModel turned;
    turned.setSourceModel(&model);
    QAbstractItemModelTester turnedTester(&turned, QAbstractItemModelTester::FailureReportingMode::Fatal);
    DevicePreset other(&EmbeddedPresetDescriptions::amplifier());
    other.setNOutputs(2);
    other.setNChildren(outputAddress(0), QStringLiteral("eq"), c.rowsAfter);
    // Each row gets its own frequency, 200, 201 and so on, so that the final loop can tell that
    // the values were copied and that each landed in its row.
    for (int row = 0; row < c.rowsAfter; ++row)
        other.writeValue(eq(row, "frequency"), 200.0 + row);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy effective(&model, &EqTableModel::eqEffectivelyChanged);
    QSignalSpy replaced(&model, &AbstractTreeTableModel::presetReplaced);
    preset.copyStateFrom(other);

    EXPECT_EQ(reset.count(), 0);
    // A new preset state is announced by one presetReplaced and not as an effective change of
    // single EQs.
    EXPECT_EQ(effective.count(), 0);
    EXPECT_EQ(replaced.count(), 1);
    ASSERT_EQ(model.rowCount(), c.rowsAfter);
    EXPECT_EQ(turned.columnCount(), c.rowsAfter);
    // Rows present both before and after are changed in place; the rest come or go at the end.
    // From 3 to 5 rows, 3 are kept, rows 3 to 4 are inserted and the change covers (0, 0) to (2,
    // 4). From 5 to 2, rows 2 to 4 are removed and the change ends at (1, 4).
    const int kept = std::min(c.rowsBefore, c.rowsAfter);
    ASSERT_EQ(inserted.count(), c.rowsAfter > c.rowsBefore ? 1 : 0);
    if (!inserted.isEmpty()) {
        EXPECT_EQ(inserted.at(0).at(1).toInt(), c.rowsBefore);
        EXPECT_EQ(inserted.at(0).at(2).toInt(), c.rowsAfter - 1);
    }
    ASSERT_EQ(removed.count(), c.rowsAfter < c.rowsBefore ? 1 : 0);
    if (!removed.isEmpty()) {
        EXPECT_EQ(removed.at(0).at(1).toInt(), c.rowsAfter);
        EXPECT_EQ(removed.at(0).at(2).toInt(), c.rowsBefore - 1);
    }
    // With no row kept, as in 3 to 0 or 0 to 4, there must be no dataChanged, since no valid index
    // could be given for it.
    ASSERT_EQ(changed.count(), kept > 0 ? 1 : 0);
    if (kept > 0) {
        EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(0, 0));
        EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(kept - 1, model.columnCount() - 1));
    }
    for (int row = 0; row < c.rowsAfter; ++row)
        EXPECT_DOUBLE_EQ(model.data(model.index(row, 2), Qt::EditRole).toDouble(), 200.0 + row) << row;
}

const PresetChangeCase presetChangeCases[] = {
    {"SameRows", 3, 3}, {"MoreRows", 3, 5}, {"FewerRows", 5, 2}, {"AllRowsGo", 3, 0}, {"FirstRows", 0, 4},
};

// The prefix is left empty, so the tests are named by the fixture, the test and the case name
// alone.
INSTANTIATE_TEST_SUITE_P(, EqTablePresetChange, testing::ValuesIn(presetChangeCases),
                         [](const testing::TestParamInfo<PresetChangeCase> &info) { return info.param.name; });

TEST_F(EqTableTest, TableOfAnOutputTheNewPresetLacksEmpties)
{
    preset.setNChildren(outputAddress(1), QStringLiteral("eq"), 2);
    EqTableModel second;
    second.setAddress(&preset, outputAddress(1));
    QAbstractItemModelTester tester(&second, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&second, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&second, &QAbstractItemModel::rowsRemoved);
    DevicePreset other(&EmbeddedPresetDescriptions::amplifier());
    // Only output 0 remains, so the address the second model is bound to no longer exists after
    // the copy. Its two rows must leave as one removal ending at row 1, again without a reset.
    other.setNOutputs(1);
    preset.copyStateFrom(other);
    EXPECT_EQ(second.rowCount(), 0);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 1);
}

TEST_F(EqTableTest, ViewKeepsSelectionScrollAndCellWidgetsThroughANewPresetState)
{
    // Twenty rows do not fit into a view 150 pixels high, which gives the scroll bar something to
    // scroll.
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 20);
    QTableView view;
    view.setModel(&model);
    view.resize(400, 150);
    view.show();
    // The view lays itself out while events are processed; the scroll bar has no usable range
    // before that.
    QApplication::processEvents();
    auto *checkBox = new QCheckBox;
    // The view takes ownership of the check box. A model reset would make the view drop it, along
    // with the selection and the current index, so its survival shows that the change was made in
    // place.
    view.setIndexWidget(model.index(6, 0), checkBox);
    view.selectionModel()->select(model.index(7, 2), QItemSelectionModel::ClearAndSelect);
    view.setCurrentIndex(model.index(7, 2));
    view.verticalScrollBar()->setValue(5);
    // The position is read back because the scroll bar limits it to its range. It must be above 0,
    // or keeping it would prove nothing.
    const int scrolled = view.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    DevicePreset other(&EmbeddedPresetDescriptions::amplifier());
    other.setNOutputs(2);
    other.setNChildren(outputAddress(0), QStringLiteral("eq"), 20);
    // A value that differs in the selected row shows at the end that the new state really arrived
    // and the view did not merely stay untouched.
    other.writeValue(eq(7, "frequency"), 321.0);
    preset.copyStateFrom(other);
    QApplication::processEvents();

    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(view.currentIndex(), model.index(7, 2));
    EXPECT_TRUE(view.selectionModel()->isSelected(model.index(7, 2)));
    EXPECT_EQ(view.indexWidget(model.index(6, 0)), checkBox);
    EXPECT_DOUBLE_EQ(view.currentIndex().data(Qt::EditRole).toDouble(), 321.0);
}

TEST_F(EqTableTest, HoveredRowRefreshesOldAndNewRow)
{
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 4);
    model.setHoveredEq(1);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The row left behind is refreshed first, then the new one, each as a whole row, because every
    // cell answers the hovered role for its row.
    model.setHoveredEq(3);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(1, 4));
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), model.index(3, 0));
    EXPECT_TRUE(model.data(model.index(3, 2), Roles::HoveredRole).toBool());
    EXPECT_FALSE(model.data(model.index(1, 2), Roles::HoveredRole).toBool());
    changed.clear();
    // -1 stands for no hovered row, so only the row that was left is refreshed.
    model.setHoveredEq(-1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(3, 0));
}

TEST_F(EqTableTest, UnboundClearedAndDestroyedPresetsShowNothing)
{
    EqTableModel unbound;
    EXPECT_EQ(unbound.rowCount(), 0);
    EXPECT_FALSE(unbound.AbstractTreeTableModel::setData(unbound.index(0, 0), true));
    // Clearing empties the table but keeps the preset pointer, unlike the destruction of the
    // preset below, after which the pointer is null.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.preset(), &preset);

    auto temporary = std::make_unique<DevicePreset>(&EmbeddedPresetDescriptions::amplifier());
    temporary->setNChildren(outputAddress(0), QStringLiteral("eq"), 2);
    EqTableModel table;
    table.setAddress(temporary.get(), outputAddress(0));
    EXPECT_EQ(table.rowCount(), 2);
    // The table is still bound when its preset is destroyed. It has to notice this, because
    // rowCount would otherwise reach into a deleted object.
    temporary.reset();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.preset(), nullptr);
}

TEST_F(EqTableTest, FiltersOfRows)
{
    // The row is still inactive, so a bypass filter is built whose magnitude is 1 at 1000 Hz. The
    // caller owns the returned filter, hence the unique_ptr.
    std::unique_ptr<QelAlgo::Filter> flat(ModelGui::buildFilterForEqRow(&model, 0));
    ASSERT_NE(dynamic_cast<QelAlgo::BypassFilter *>(flat.get()), nullptr);
    EXPECT_DOUBLE_EQ(std::abs(flat->valueAt(1000.0)), 1.0);

    model.setData(model.index(0, 0), true);
    model.setData(model.index(0, 2), 1000.0);
    model.setData(model.index(0, 3), 6.0);
    model.setData(model.index(0, 4), 2.0);
    std::unique_ptr<QelAlgo::Filter> bell(ModelGui::buildFilterForEqRow(&model, 0));
    const auto *biquad = dynamic_cast<QelAlgo::BiquadFilter *>(bell.get());
    ASSERT_NE(biquad, nullptr);
    // The position in the preset's value list is cast straight to the filter's enum, so the two
    // must keep the same order; Bell is 4 in both.
    EXPECT_EQ(biquad->type(), QelAlgo::BiquadFilter::BiquadType(Bell));
    EXPECT_EQ(biquad->frequency(), 1000.0);
    EXPECT_EQ(biquad->gain(), 6.0);
    EXPECT_EQ(biquad->quality(), 2.0);
}

// Binds a model to two filters of output 0 and keeps the preset's list of characteristic names, so
// that the tests can refer to a characteristic by name instead of by a fixed position.
class FilterTableTest : public testing::Test
{
protected:
    FilterTableTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        preset.setNChildren(outputAddress(0), QStringLiteral("filter"), 2);
        model.setAddress(&preset, outputAddress(0));
        characteristics = preset.itemDescriptionByTag(QStringLiteral("characteristic"))->valueList();
    }
    static TreeItemAddress filter(int row, const char *tag)
    {
        return TreeItemAddress {outputAddress(0), "filter", row, tag};
    }
    // Gives -1 for a name that is not in the list.
    int characteristic(const char *name) const { return characteristics.indexOf(QLatin1String(name)); }

    DevicePreset preset;
    FilterTableModel model;
    QStringList characteristics;
};

TEST_F(FilterTableTest, OrdersOfferedFollowTheCharacteristic)
{
    ASSERT_GE(characteristic("Linkwitz-Riley"), 0);
    // Linkwitz-Riley offers even orders only, and Bessel ends at 10 where the others reach 16.
    // Names and data are the same list here, so the data of an entry is the order itself and not
    // its position.
    const struct
    {
        const char *characteristic;
        QStringList orders;
    } cases[] = {
        {"Linkwitz-Riley", {"2", "4", "6", "8", "10", "12", "14", "16"}},
        {"Bessel", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
        {"Butterworth", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}},
    };
    for (const auto &c : cases) {
        preset.writeValue(filter(0, "characteristic"), characteristic(c.characteristic));
        EXPECT_EQ(model.data(model.index(0, 4), Roles::ValueNamesRole).toStringList(), c.orders) << c.characteristic;
        EXPECT_EQ(model.data(model.index(0, 4), Roles::ValueDataRole).toStringList(), c.orders) << c.characteristic;
    }
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Characteristic"));
    EXPECT_EQ(model.data(model.index(0, 4), Qt::SizeHintRole).toSize(), QSize(50, 20));
    EXPECT_EQ(model.data(model.index(0, 3), Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // The table has two rows, so row 5 gives an invalid index and even the row role has no answer.
    EXPECT_FALSE(model.data(model.index(5, 0), Roles::RowRole).isValid());
}

TEST_F(FilterTableTest, NewCharacteristicBringsTheOrderIntoRange)
{
    // The starting values are written to the preset, and the new characteristic through the model,
    // whose setData adapts the order. Order 3 is not offered by Linkwitz-Riley and becomes 4, the
    // next even one.
    preset.writeValue(filter(0, "characteristic"), characteristic("Butterworth"));
    preset.writeValue(filter(0, "order"), 3);
    EXPECT_TRUE(model.setData(model.index(0, 2), characteristic("Linkwitz-Riley")));
    EXPECT_EQ(model.getFilterOrder(0), 4);
    EXPECT_EQ(preset.readValue(filter(0, "characteristic")).toInt(), characteristic("Linkwitz-Riley"));

    preset.writeValue(filter(1, "characteristic"), characteristic("Butterworth"));
    // Order 12 lies above what Bessel offers and is lowered to its maximum of 10.
    preset.writeValue(filter(1, "order"), 12);
    model.setData(model.index(1, 2), characteristic("Bessel"));
    EXPECT_EQ(model.getFilterOrder(1), 10);
    // A row that does not exist reports order 0.
    EXPECT_EQ(model.getFilterOrder(7), 0);
}

TEST_F(FilterTableTest, TypeChangeRefreshesTheRow)
{
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // A new filter type refreshes the whole row, columns 0 to 4, while the order write after it
    // starts at its own cell in column 4.
    preset.writeValue(filter(1, "filtertype"), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), model.index(1, 4));
    preset.writeValue(filter(1, "order"), 5);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex(), model.index(1, 4));
}

} // namespace
