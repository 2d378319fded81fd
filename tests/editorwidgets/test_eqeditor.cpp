/*
 * Checks EqEditor, the widget that joins a band table, a graph and the add and copy buttons,
 * against a real DevicePreset. A test sets up the preset, binds a table model and an editor to one
 * channel with init(), then acts through the editor, the model or the preset and reads the effect
 * from the others. The preset is the shared state: a click on the add button ends as a new row in
 * it, and a state copied into it must reach the table, buttons and graph. Tests that measure
 * column widths show the editor and run the event queue first, so that the viewport has its size.
 */
#include "editorwidgets/dynamicfiltertablemodel.h"
#include "editorwidgets/eqeditor.h"
#include "editorwidgets/eqgui.h"
#include "editorwidgets/eqmarker.h"
#include "editorwidgets/roomeqfiltermodel.h"
#include "modelgui/copyeqstosiblingsdialog.h"
#include "modelgui/developereqtablemodel.h"
#include "modelgui/palette.h"
#include "modelgui/siblinglistmodel.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"
#include "preset/treeitem.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

const TreeItemAddress Input0 {deviceAddress(), "input", 0};

class EqEditorTest : public testing::Test
{
protected:
    EqEditorTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        Palette::initQelPalette();
        // Two outputs give output 0 exactly one sibling, which the copy button needs before it is
        // enabled.
        preset.setNOutputs(2);
    }

    // Gives the channel one EQ per flag, active and at 100, 200, 300 Hz and so on: {true, false,
    // true} makes bands 0 and 2 special. The number of EQs the channel had before is replaced.
    void setSpecialFlags(const TreeItemAddress &channel, const std::vector<bool> &flags)
    {
        preset.setNChildren(channel, QStringLiteral("eq"), int(flags.size()));
        for (int i = 0; i < int(flags.size()); ++i) {
            preset.writeValue(TreeItemAddress {channel, "eq", i, "is-special"}, bool(flags[std::size_t(i)]));
            preset.writeValue(TreeItemAddress {channel, "eq", i, "active"}, true);
            preset.writeValue(TreeItemAddress {channel, "eq", i, "frequency"}, 100.0 * (i + 1));
        }
    }
    bool special(const TreeItemAddress &channel, const char *tag, int row) const
    {
        return preset.readValue(TreeItemAddress {channel, tag, row, "is-special"}).toBool();
    }
    // isVisibleTo() asks whether a marker would show if the graph did, so the count doesn't depend
    // on the window being on screen.
    static int visibleMarkers(const EqEditor &editor)
    {
        int n = 0;
        for (const EqMarker *marker : editor.eqGui()->markers())
            n += marker->isVisibleTo(editor.eqGui());
        return n;
    }
    // The width each fraction asks for in the table's current viewport.
    static void expectWidths(const EqEditor &editor, const QList<double> &fractions)
    {
        const int width = editor.tableView()->viewport()->width();
        ASSERT_GT(width, 0);
        for (int column = 0; column < fractions.size(); ++column)
            EXPECT_EQ(editor.tableView()->columnWidth(column), qRound(fractions[column] * width)) << column;
    }

    DevicePreset preset;
};

TEST_F(EqEditorTest, AddButtonFollowsTheDescriptionsMaximum)
{
    // One below the maximum of 20, so that a single click takes the button from enabled to
    // disabled.
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 19);
    DeveloperEqTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), false);
    EXPECT_EQ(editor.addButton()->text(), QStringLiteral("Add EQ"));
    EXPECT_TRUE(editor.addButton()->isEnabled());

    editor.addButton()->click();
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_TRUE(model.isRowActive(19));
    EXPECT_FALSE(editor.addButton()->isEnabled());

    QSignalSpy values(&preset, &DevicePreset::valueChanged);
    QSignalSpy structure(&preset, &DevicePreset::structureChanged);
    // Called directly, past the disabled button: the limit has to hold in addElement() itself, and
    // the refused call may neither write a value nor change the structure.
    editor.addElement();
    EXPECT_EQ(model.rowCount(), 20);
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(structure.count(), 0);

    model.removeRows(3, 1);
    EXPECT_TRUE(editor.addButton()->isEnabled());
}

TEST_F(EqEditorTest, CopyButtonHiddenDisabledOrEnabled)
{
    // The first row's enabled value isn't looked at, because a hidden button is checked no
    // further; the second has one output and so no sibling to copy to.
    const struct
    {
        int outputs;
        bool withCopy;
        bool hidden;
        bool enabled;
    } cases[] = {{2, false, true, true}, {1, true, false, false}, {2, true, false, true}};
    for (const auto &c : cases) {
        preset.setNOutputs(c.outputs);
        DeveloperEqTableModel model;
        EqEditor editor;
        editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), c.withCopy);
        // isHidden() reports an explicit hide. The editor isn't shown in this test, so isVisible()
        // would be false for the wanted button too.
        EXPECT_EQ(editor.copyButton()->isHidden(), c.hidden) << c.outputs << c.withCopy;
        if (!c.hidden) {
            EXPECT_EQ(editor.copyButton()->isEnabled(), c.enabled) << c.outputs;
            EXPECT_EQ(editor.copyButton()->text(), QStringLiteral("Copy EQ to..."));
        }
    }
}

// A new preset state with as many bands keeps the table as it is; buttons and graph still follow it.
TEST_F(EqEditorTest, ButtonsAndGraphFollowANewPresetStateOfEqualRows)
{
    setSpecialFlags(outputAddress(0), {false, false, false});
    DeveloperEqTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), true);
    editor.resize(500, 400);
    editor.show();
    QApplication::processEvents();
    ASSERT_TRUE(editor.copyButton()->isEnabled());
    ASSERT_EQ(visibleMarkers(editor), 3);

    // One output and one active band of three: the same row count as before, but no sibling and
    // two markers fewer.
    DevicePreset single(&EmbeddedPresetDescriptions::amplifier());
    single.setNOutputs(1);
    single.setNChildren(outputAddress(0), QStringLiteral("eq"), 3);
    single.writeValue(TreeItemAddress {outputAddress(0), "eq", 1, "active"}, true);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    preset.copyStateFrom(single);
    QApplication::processEvents();
    // With no reset to react to, the button and the graph have to learn of the new state in
    // another way.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_FALSE(editor.copyButton()->isEnabled());
    EXPECT_EQ(visibleMarkers(editor), 1);

    // The sibling is back, but none of these bands was switched on, so the button is enabled again
    // while the last marker goes.
    DevicePreset pair(&EmbeddedPresetDescriptions::amplifier());
    pair.setNOutputs(2);
    pair.setNChildren(outputAddress(0), QStringLiteral("eq"), 3);
    preset.copyStateFrom(pair);
    QApplication::processEvents();
    EXPECT_TRUE(editor.copyButton()->isEnabled());
    EXPECT_EQ(visibleMarkers(editor), 0);
}

// New preset states that bring or take rows: the add button follows each once its rows have arrived.
TEST_F(EqEditorTest, AddButtonFollowsNewPresetStatesThatChangeTheRows)
{
    DeveloperEqTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), false);
    editor.resize(500, 400);
    editor.show();
    const struct
    {
        int eqs;
        bool mayAdd;
    } states[] = {{20, false}, {5, true}, {20, false}, {19, true}, {0, true}};
    // The order passes the limit of 20 downwards by fifteen rows and by one, upwards by fifteen,
    // and ends with an empty table, to which bands may still be added.
    for (const auto &state : states) {
        DevicePreset next(&EmbeddedPresetDescriptions::amplifier());
        next.setNChildren(outputAddress(0), QStringLiteral("eq"), state.eqs);
        preset.copyStateFrom(next);
        ASSERT_EQ(model.rowCount(), state.eqs);
        EXPECT_EQ(editor.addButton()->isEnabled(), state.mayAdd) << state.eqs;
    }
}

TEST_F(EqEditorTest, RoomAndMasterEditorsShareOneModel)
{
    // Bands 0 and 2 are special and fall to the room editor, bands 1, 3 and 4 to the master
    // editor.
    setSpecialFlags(Input0, {true, false, true, false, false});
    DeveloperEqTableModel model;
    EqEditor room;
    EqEditor master;
    room.init(&preset, &model, QStringLiteral("Room EQ"), Input0, true);
    master.init(&preset, &model, QStringLiteral("Master EQ"), Input0, true);
    room.setFilter(EqEditor::RoomEqs);
    master.setFilter(EqEditor::MasterEqs);
    room.resize(700, 500);
    master.resize(700, 500);
    room.show();
    master.show();
    QApplication::processEvents();

    EXPECT_EQ(room.tableView()->model()->rowCount(), 2);
    EXPECT_EQ(master.tableView()->model()->rowCount(), 3);
    EXPECT_EQ(visibleMarkers(room), 2);
    EXPECT_EQ(visibleMarkers(master), 3);

    // Both rows go to the end of the shared model, and the filter of the editor that adds decides
    // the flag: row 5 becomes special, row 6 not.
    room.addElement();
    master.addElement();
    ASSERT_EQ(model.rowCount(), 7);
    EXPECT_TRUE(special(Input0, "eq", 5));
    EXPECT_FALSE(special(Input0, "eq", 6));
    EXPECT_EQ(room.tableView()->model()->rowCount(), 3);
    EXPECT_EQ(master.tableView()->model()->rowCount(), 4);
    EXPECT_EQ(visibleMarkers(room), 3);
    EXPECT_EQ(visibleMarkers(master), 4);

    // The room graph's second band is the input's third EQ.
    room.eqGui()->updateEqType(1, 4);
    EXPECT_EQ(preset.readValue(TreeItemAddress {Input0, "eq", 2, "eqtype"}).toInt(), 4);
    // A graph's band number counts filtered rows and must be mapped back: the master editor's
    // first band is EQ 1, since EQ 0 belongs to the room.
    master.eqGui()->updateEqType(0, 6);
    EXPECT_EQ(preset.readValue(TreeItemAddress {Input0, "eq", 1, "eqtype"}).toInt(), 6);

    // Back to all rows: the graph shows every band again.
    master.setFilter(EqEditor::AllEqs);
    EXPECT_EQ(master.filterModel(), nullptr);
    EXPECT_EQ(master.tableView()->model(), &model);
    EXPECT_EQ(visibleMarkers(master), 7);
    // A value outside the three changes nothing.
    room.setFilter(EqEditor::EqFilter(7));
    EXPECT_EQ(room.tableView()->model()->rowCount(), 3);
}

TEST_F(EqEditorTest, RowsAddedToAnOutputTakeItsIirsConfigurableFlag)
{
    for (const bool configurable : {true, false}) {
        preset.writeValue(TreeItemAddress {outputAddress(1), "iirs-configurable"}, configurable);
        DeveloperEqTableModel eqs;
        EqEditor eqEditor;
        eqEditor.init(&preset, &eqs, QStringLiteral("EQ"), outputAddress(1), true);
        eqEditor.addElement();
        // The preset keeps the rows of the first pass, so the new one is looked up as the last
        // row, not as row 0.
        EXPECT_EQ(special(outputAddress(1), "eq", eqs.rowCount() - 1), configurable) << configurable;

        DynamicFilterTableModel filters;
        EqEditor filterEditor;
        filterEditor.init(&preset, &filters, QStringLiteral("IIR Filter"), outputAddress(1), false);
        filterEditor.addElement();
        EXPECT_EQ(special(outputAddress(1), "filter", filters.rowCount() - 1), configurable) << configurable;
        EXPECT_TRUE(filterEditor.eqGui()->isHidden());
        EXPECT_EQ(filterEditor.addButton()->text(), QStringLiteral("Add IIR Filter"));
    }
}

TEST_F(EqEditorTest, FilterTableShowsMaximumOrderOnlyForUserControllableOutputs)
{
    preset.setNChildren(outputAddress(0), QStringLiteral("filter"), 2);
    const TreeItemAddress outputSpecial {outputAddress(0), "is-special"};
    preset.writeValue(outputSpecial, false);
    DynamicFilterTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("IIR Filter"), outputAddress(0), true);
    editor.resize(700, 400);
    editor.show();
    QApplication::processEvents();

    // Column 5 is shown for a special output alone. When it goes, its 0.11 is spread over its
    // neighbours: 0.05 to column 1, 0.01 to 2, 0.04 to 3 and 0.01 to 4, so the fractions still add
    // up to 1.
    const struct
    {
        bool special;
        QList<double> widths;
    } cases[] = {{true, {0.08, 0.23, 0.23, 0.16, 0.11, 0.11, 0.08}},
                 {false, {0.08, 0.28, 0.24, 0.20, 0.12, 0.0, 0.08}},
                 {true, {0.08, 0.23, 0.23, 0.16, 0.11, 0.11, 0.08}}};
    for (const auto &c : cases) {
        preset.writeValue(outputSpecial, c.special);
        EXPECT_EQ(editor.tableView()->isColumnHidden(5), !c.special) << c.special;
        EXPECT_EQ(editor.columnWidths(), c.widths);
        expectWidths(editor, c.widths);
    }

    // Resizing keeps the fractions.
    editor.resize(1000, 400);
    QApplication::processEvents();
    expectWidths(editor, cases[2].widths);
}

TEST_F(EqEditorTest, ColumnWidthsFollowTheTableWidth)
{
    preset.setNChildren(outputAddress(0), QStringLiteral("eq"), 2);
    DeveloperEqTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), true);
    // Fixed sections can't be dragged by the user, so the width comes from the fractions.
    EXPECT_EQ(editor.tableView()->horizontalHeader()->sectionResizeMode(2), QHeaderView::Fixed);
    editor.resize(600, 500);
    editor.show();
    QApplication::processEvents();
    const QList<double> widths {0.1, 0.3, 0.2, 0.15, 0.15, 0.1};
    editor.setColumnWidths(widths);
    expectWidths(editor, widths);
    // First wider, then narrower than the 600 pixels at the start. The expectation is worked out
    // from the viewport after each resize: with 500 pixels there, the fraction 0.3 asks for 150.
    for (const int width : {900, 450}) {
        editor.resize(width, 500);
        QApplication::processEvents();
        expectWidths(editor, widths);
    }
}

// The table takes no focus of its own: Tab goes from field to field through the bands, past cells that hold
// neither a field nor a button, and on to the controls after the table.
TEST_F(EqEditorTest, TabReachesEveryBandsFieldsAndLeavesTheTable)
{
    setSpecialFlags(outputAddress(0), {false, false, false, false, false, false});
    DeveloperEqTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), true);
    editor.resize(500, 300);
    editor.show();
    // Key focus goes to widgets of the active window, so the editor must be active before
    // focusWidget() is of use.
    QApplication::setActiveWindow(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    QTableView *view = editor.tableView();
    view->edit(model.index(0, 2));
    QSet<int> rowsReached;
    bool left = false;
    // The limit of 60 presses ends the loop if Tab goes round inside the table for good.
    for (int press = 0; press < 60 && !left; ++press) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "after Tab " << press << " at cell " << view->currentIndex().row() << ","
                                  << view->currentIndex().column();
        // A field's geometry is relative to its parent, the viewport, so its centre can be looked
        // up as a table position. Focus outside the viewport counts as having left only from the
        // second round on, because the first reads the focus before a Tab was sent.
        if (view->viewport()->isAncestorOf(focus))
            rowsReached.insert(view->indexAt(focus->geometry().center()).row());
        else if (press > 0)
            left = true;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(rowsReached.size(), model.rowCount());
    EXPECT_GT(model.rowCount(), 3);
    EXPECT_TRUE(left);
}

TEST_F(EqEditorTest, CopyButtonOpensTheDialogModally)
{
    setSpecialFlags(outputAddress(0), {false, false});
    setSpecialFlags(outputAddress(1), {false});
    DeveloperEqTableModel model;
    EqEditor editor;
    editor.init(&preset, &model, QStringLiteral("EQ"), outputAddress(0), true);
    editor.show();
    QString title;
    // Stays at -1 if the callback doesn't get to the dialog, so the check below fails instead of
    // passing unseen.
    int siblings = -1;
    // The click blocks until the modal dialog is closed. The callback is therefore queued
    // beforehand and runs in the dialog's own event loop, where reject() ends it and lets click()
    // return.
    QTimer::singleShot(0, &editor, [&] {
        auto *dialog = qobject_cast<CopyEqsToSiblingsDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        siblings = dialog->siblingModel()->rowCount();
        dialog->reject();
    });
    editor.copyButton()->click();
    EXPECT_TRUE(title.startsWith(QStringLiteral("Copy EQ from "))) << qPrintable(title);
    EXPECT_EQ(siblings, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Rejecting copies nothing: output 1 keeps its one EQ, though output 0 has two.
    EXPECT_EQ(preset.nChildren(outputAddress(1), QStringLiteral("eq")), 1);
}

} // namespace
