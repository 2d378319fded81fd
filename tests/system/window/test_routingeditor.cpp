/*
 * Tests the RoutingEditor: the four selectors that make a new connection, the sorted table of
 * existing ones with port fields and remove buttons, and the warnings shown when a write is
 * refused. Most tests set up devices, act on the editor's widgets and then compare connections(),
 * which gives each route as text such as 2/hilevel.2->3/component.3, with device ids before the
 * slashes. The layout tests at the end of the first part measure column and selector widths with a
 * desktop font. The last fixture uses a speaker library instead, to follow definitions as they are
 * installed and removed.
 */
#include "system/window/routingeditor.h"
#include "system/window/routingtabledelegate.h"
#include "system/window/socketdevicesmodel.h"

#include "modelgui/palette.h"
#include "support/desktopfont.h"
#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/woxarchivewriter.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakerfixture.h"
#include "system/model/scenariodbfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QtTest/QTest>

#include <algorithm>

namespace {

QStringList itemTexts(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

class RoutingEditorTest : public LoudspeakerFixture
{
protected:
    void TearDown() override
    {
        // The editor works on the routing model, so it goes before the base fixture tears down.
        editor.reset();
        LoudspeakerFixture::TearDown();
    }

    void makeEditor()
    {
        editor = std::make_unique<RoutingEditor>(routing.get());
        editor->resize(700, 500);
    }
    // Returns the id of the new device, the number that later appears in connections() and in
    // direct routing calls.
    int addAmplifier(const QString &name) { return model->addDspAmplifier(130, 0, name, PresetInfoList::ActiveIndex); }
    // Selects the entry of the device's name.
    static void choose(QComboBox *box, const QString &text)
    {
        const int i = box->findText(text);
        // A failed assertion leaves just this helper. The calling test goes on with the box as it
        // was, and the failure is still recorded.
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }

    std::unique_ptr<RoutingEditor> editor;
};

TEST_F(RoutingEditorTest, WithoutALoudspeakerSystemNothingCanBeAdded)
{
    makeEditor();
    // The matrix is a source but not a destination, so without a loudspeaker system the input side
    // stays empty and there is nothing to connect to.
    EXPECT_EQ(itemTexts(editor->outDevBox()), QStringList({"Virtual Matrix"}));
    EXPECT_EQ(itemTexts(editor->outPortBox()), QStringList({"vm.direct"}));
    EXPECT_EQ(editor->inDevBox()->count(), 0);
    EXPECT_EQ(editor->inPortBox()->count(), 0);
    EXPECT_FALSE(editor->addButton()->isEnabled());
    EXPECT_EQ(editor->addButton()->text(), "Add");
}

TEST_F(RoutingEditorTest, SelectorsOfferEachDevicesOwnPorts)
{
    ASSERT_GT(addAmplifier("Amp"), 0);
    LoudspeakerSystemObject *s = add("line", "Main");
    ASSERT_NE(s, nullptr);
    // Component 1 is a frame: it has no input.
    setComponents(s, {{"box", 0}, {"F", 0}, {"box", 0}, {"box", 0}});
    makeEditor();
    EXPECT_EQ(itemTexts(editor->outDevBox()), QStringList({"Virtual Matrix", "Amp"}));
    EXPECT_EQ(itemTexts(editor->inDevBox()), QStringList({"Main"}));
    // The frame at index 1 is left out and the others keep their own numbers: 0, 2, 3 and not 0,
    // 1, 2.
    EXPECT_EQ(itemTexts(editor->inPortBox()), QStringList({"component.0", "component.2", "component.3"}));

    choose(editor->outDevBox(), "Amp");
    EXPECT_EQ(itemTexts(editor->outPortBox()),
              QStringList({"hilevel.0", "hilevel.1", "hilevel.2", "hilevel.3", "hilevel.4", "hilevel.5"}));
    EXPECT_TRUE(editor->addButton()->isEnabled());
    // Switching back shows that the port list is rebuilt for the chosen device and keeps no ports
    // of the previous one.
    choose(editor->outDevBox(), "Virtual Matrix");
    EXPECT_EQ(itemTexts(editor->outPortBox()), QStringList({"vm.direct"}));
}

TEST_F(RoutingEditorTest, AddingTwiceGivesTwoEqualRows)
{
    ASSERT_GT(addAmplifier("Amp"), 0);
    ASSERT_NE(add("line", "Main"), nullptr);
    makeEditor();
    // A new line system already has connections of its own, so the result is judged by what is
    // added to this list.
    const QStringList before = connections();
    choose(editor->outDevBox(), "Amp");
    choose(editor->outPortBox(), "hilevel.2");
    choose(editor->inPortBox(), "component.3");
    editor->addButton()->click();
    editor->addButton()->click();
    const QStringList after = connections();
    ASSERT_EQ(after.size(), before.size() + 2);
    // The matrix has id 1, the amplifier 2 and the system 3. mid() skips the earlier rows and
    // leaves the two new ones, which are equal: a repeated connection is not merged or refused.
    EXPECT_EQ(after.mid(before.size()), QStringList({"2/hilevel.2->3/component.3", "2/hilevel.2->3/component.3"}));
    EXPECT_EQ(editor->table()->model()->rowCount(), after.size());
    // The selectors keep their choice.
    EXPECT_EQ(editor->outPortBox()->currentText(), "hilevel.2");
}

TEST_F(RoutingEditorTest, ARemoveButtonRemovesItsOwnRowInASortedTable)
{
    // The system's default connections feed components 1 to 3 from the matrix.
    ASSERT_NE(add("line", "Main"), nullptr);
    makeEditor();
    ASSERT_EQ(connections(),
              QStringList({"1/vm.direct->2/component.1", "1/vm.direct->2/component.2", "1/vm.direct->2/component.3"}));
    // Descending order shows component.3, component.2, component.1, so the button in shown row 1
    // belongs to component.2.
    editor->table()->sortByColumn(RoutingModel::InPortColumn, Qt::DescendingOrder);
    // grab() renders the editor at once, so its layout is done before the cell widgets are looked
    // up.
    editor->show();
    (void)editor->grab();
    // This is the model the view shows, so its rows are in sorted order, and so are the indexes
    // passed to indexWidget().
    QAbstractItemModel *shown = editor->table()->model();
    ASSERT_EQ(shown->index(0, RoutingModel::InPortColumn).data().toString(), "component.3");
    auto *remove
        = qobject_cast<QPushButton *>(editor->table()->indexWidget(shown->index(1, RoutingModel::RemoveButtonColumn)));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), "Remove Connection");
    remove->click();
    EXPECT_EQ(connections(), QStringList({"1/vm.direct->2/component.1", "1/vm.direct->2/component.3"}));
    EXPECT_EQ(shown->rowCount(), 2);
}

TEST_F(RoutingEditorTest, SortingOrdersTheNumbersInNamesAndPortsByValue)
{
    const int amp9 = addAmplifier("Amp 9");
    const int amp10 = addAmplifier("Amp 10");
    ASSERT_GT(amp9, 0);
    ASSERT_GT(amp10, 0);
    LoudspeakerSystemObject *s = add("line", "Main");
    ASSERT_NE(s, nullptr);
    // A long array: its inputs run past component.9.
    routing->sqlRemoveAllConnectionsToDeviceId(s->myId());
    routing->sqlAddHilevelConnection(amp10, "hilevel.0", s->myId(), "component.10");
    routing->sqlAddHilevelConnection(amp9, "hilevel.1", s->myId(), "component.2");
    routing->sqlAddHilevelConnection(amp10, "hilevel.2", s->myId(), "component.11");
    routing->sqlAddHilevelConnection(amp9, "hilevel.3", s->myId(), "component.1");
    // The rows were added by direct database calls, so the cache is renewed before the editor
    // opens on them.
    routing->updateCache();
    makeEditor();
    // Numbers inside the texts count by value. Compared letter by letter, component.10 would come
    // before component.2 and Amp 10 before Amp 9.
    const struct
    {
        int column;
        QStringList ascending;
    } cases[] = {
        {RoutingModel::InPortColumn, {"component.1", "component.2", "component.10", "component.11"}},
        {RoutingModel::OutDeviceColumn, {"Amp 9", "Amp 9", "Amp 10", "Amp 10"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        editor->table()->sortByColumn(c.column, Qt::AscendingOrder);
        const QAbstractItemModel *shown = editor->table()->model();
        QStringList texts;
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, c.column).data().toString();
        EXPECT_EQ(texts, c.ascending);
    }
}

TEST_F(RoutingEditorTest, ARefusedRemovalIsReportedAndKeepsTheRow)
{
    ASSERT_NE(add("line", "Main"), nullptr);
    makeEditor();
    editor->show();
    (void)editor->grab();
    // A refused write, as from a full disk.
    ASSERT_TRUE(QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE DELETE ON routing "
                                     "BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    // Taken with the trigger in place, right before the click, so any difference afterwards comes
    // from the refused removal.
    const QStringList before = connections();
    QAbstractItemModel *shown = editor->table()->model();
    auto *remove
        = qobject_cast<QPushButton *>(editor->table()->indexWidget(shown->index(0, RoutingModel::RemoveButtonColumn)));
    ASSERT_NE(remove, nullptr);
    // The warning is modal and would hold the click for ever without an answer, so the answerer is
    // created first. It also records title and icon for the checks.
    DialogAnswerer answerer;
    remove->click();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, "Routing");
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(connections(), before);
    // The table must not drop the row on its own either, or it would differ from what is stored.
    EXPECT_EQ(shown->rowCount(), before.size());
}

TEST_F(RoutingEditorTest, AnOutputCellOffersItsSourcesOutputsAndStoresTheChoice)
{
    ASSERT_GT(addAmplifier("Amp"), 0);
    ASSERT_NE(add("line", "Main"), nullptr);
    makeEditor();
    // The system came with the matrix feeding components 1 to 3; the amplifier feeds component 1 as well.
    choose(editor->outDevBox(), "Amp");
    choose(editor->outPortBox(), "hilevel.0");
    choose(editor->inPortBox(), "component.1");
    // Component 1 now has two sources, the matrix and the amplifier, which is why the rows below
    // are found by source and input together.
    editor->addButton()->click();
    editor->show();
    const QStringList amplifierOutputs {"hilevel.0", "hilevel.1", "hilevel.2", "hilevel.3", "hilevel.4", "hilevel.5"};
    // Each case names a row, the ports its cell must offer, the one shown first, the one picked
    // and the resulting route. The amplifier's row goes from hilevel.0 to hilevel.4; the matrix
    // has a single output, so its row stays the same.
    const struct
    {
        const char *source;
        const char *input;
        QStringList offered;
        const char *current;
        const char *chosen;
        const char *stored;
    } cases[] = {
        {"Amp", "component.1", amplifierOutputs, "hilevel.0", "hilevel.4", "2/hilevel.4->3/component.1"},
        {"Virtual Matrix", "component.2", {"vm.direct"}, "vm.direct", "vm.direct", "1/vm.direct->3/component.2"},
    };
    QAbstractItemModel *shown = editor->table()->model();
    for (const auto &c : cases) {
        // The row is searched again for each case, because storing a choice may change the order
        // of the table. It stays -1 if no row matches.
        int row = -1;
        for (int r = 0; r < shown->rowCount(); ++r) {
            if (shown->index(r, RoutingModel::OutDeviceColumn).data().toString() == c.source
                && shown->index(r, RoutingModel::InPortColumn).data().toString() == c.input)
                row = r;
        }
        ASSERT_GE(row, 0) << c.source;
        const QModelIndex cell = shown->index(row, RoutingModel::OutPortColumn);
        // edit() opens the cell's combo box, and indexWidget() then returns that box for the cell.
        editor->table()->edit(cell);
        auto *box = qobject_cast<QComboBox *>(editor->table()->indexWidget(cell));
        ASSERT_NE(box, nullptr) << c.source;
        EXPECT_EQ(itemTexts(box), c.offered) << c.source;
        EXPECT_EQ(box->currentText(), c.current) << c.source;
        box->setCurrentIndex(box->findText(c.chosen));
        // The two delegate signals are sent by hand, as they would be when a user finishes with
        // the cell: the first writes the box's choice to the model, the second closes the box.
        emit editor->table()->itemDelegate()->commitData(box);
        emit editor->table()->itemDelegate()->closeEditor(box);
        // A choice is first held as a pending save, so it is flushed before the stored route is
        // checked.
        ASSERT_TRUE(routing->flushPendingSaves());
        EXPECT_TRUE(connections().contains(c.stored)) << connections().join(' ').toStdString();
    }
    // Each choice stayed in its own row: the amplifier's old output is gone, the matrix rows are whole.
    EXPECT_FALSE(connections().contains("2/hilevel.0->3/component.1"));
    // Three matrix rows, as at the start: the amplifier's change did not spill into the row with
    // the same input.
    EXPECT_EQ(connections().filter("1/vm.direct->").size(), 3);
}

TEST_F(RoutingEditorTest, PortSelectorsFollowTheChosenDevicesComposition)
{
    ASSERT_GT(addAmplifier("Amp"), 0);
    LoudspeakerSystemObject *s = add("line", "Main");
    ASSERT_NE(s, nullptr);
    makeEditor();
    // Component 0 of a default line system is its frame, so the inputs begin at 1.
    ASSERT_EQ(itemTexts(editor->inPortBox()), QStringList({"component.1", "component.2", "component.3"}));
    // component.2 is chosen on purpose: it is among the ports that vanish when the system shrinks.
    choose(editor->inPortBox(), "component.2");
    choose(editor->outDevBox(), "Amp");
    choose(editor->outPortBox(), "hilevel.4");

    // Through the editors' key: the system now has its frame and one cabinet.
    s->set("calc.n_components_wo_baseframe", 1);
    // One frame and one cabinet make components 0 and 1, and just the cabinet has an input. The
    // lost choice component.2 gives way to component.1.
    EXPECT_EQ(itemTexts(editor->inPortBox()), QStringList({"component.1"}));
    EXPECT_TRUE(editor->addButton()->isEnabled());
    // The other side kept its choice.
    EXPECT_EQ(editor->outPortBox()->currentText(), "hilevel.4");

    // A cluster of two cabinets has inputs 0 and 1; a port still offered stays chosen.
    s->set("calc.system_type", "cluster");
    EXPECT_EQ(itemTexts(editor->inPortBox()), QStringList({"component.0", "component.1"}));
    EXPECT_EQ(editor->inPortBox()->currentText(), "component.1");
    // Adding from here proves that the selectors hold real ports after two rebuilds, not merely
    // the right texts.
    editor->addButton()->click();
    EXPECT_TRUE(connections().contains("2/hilevel.4->3/component.1")) << connections().join(' ').toStdString();
    EXPECT_TRUE(routing->validateRouting());
}

// Runs the same walk in both directions; the parameter is true for Tab and false for Backtab.
class RoutingEditorTabTest : public RoutingEditorTest, public ::testing::WithParamInterface<bool>
{
};

// The table takes no focus of its own: Tab and Backtab go from port field to port field and remove button through
// the connections, past the device names that hold no field, and on to the controls beyond the table. The keyboard
// is never left with no control at all.
TEST_P(RoutingEditorTabTest, ReachesEveryConnectionAndLeavesTheTable)
{
    const bool forward = GetParam();
    ASSERT_NE(add("line", "Main"), nullptr);
    makeEditor();
    editor->show();
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    QTableView *view = editor->table();
    const int rows = view->model()->rowCount();
    ASSERT_EQ(rows, 3);
    // The walk starts at the outermost field for its direction: the output port of row 0 going
    // forward, the input port of the last row going back. Starting further in would leave a row
    // unvisited.
    const QModelIndex first = view->model()->index(forward ? 0 : rows - 1,
                                                   forward ? RoutingModel::OutPortColumn : RoutingModel::InPortColumn);
    // As a click on the cell does.
    view->setCurrentIndex(first);
    view->edit(first);
    // Collects the rows in which the focus has been seen. A focused cell widget is traced to its
    // row by its centre point, taken in the coordinates of the viewport that holds it.
    QSet<int> rowsReached;
    bool left = false;
    // Three rows with two port fields and a remove button give nine stops, so 40 presses are
    // ample. The limit ends the loop if the focus keeps circling inside the table.
    for (int press = 0; press < 40 && !left; ++press) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "after key " << press << " at cell " << view->currentIndex().row() << ","
                                  << view->currentIndex().column();
        // The table itself takes the keyboard when Tab leaves a cell button; its Tab goes on through the cells.
        if (focus == view)
            rowsReached.insert(view->currentIndex().row());
        else if (view->viewport()->isAncestorOf(focus))
            rowsReached.insert(view->indexAt(focus->geometry().center()).row());
        else if (press > 0)
            left = true;
        // The key goes to the widget that has the focus at that moment, as a real key press would,
        // and not to the table.
        QTest::keyClick(focus, forward ? Qt::Key_Tab : Qt::Key_Backtab);
    }
    EXPECT_EQ(rowsReached.size(), rows);
    // True once the focus was on something outside the table after at least one key press, so the
    // table does not trap the keyboard.
    EXPECT_TRUE(left);
}

INSTANTIATE_TEST_SUITE_P(Keys, RoutingEditorTabTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Gives the two runs readable names, ending in /Tab and /Backtab
                             // instead of /0 and /1.
                             return std::string(info.param ? "Tab" : "Backtab");
                         });

TEST_F(RoutingEditorTest, AStalePortIsRefusedAtAdd)
{
    LoudspeakerSystemObject *s = add("line", "Main");
    ASSERT_NE(s, nullptr);
    makeEditor();
    choose(editor->inPortBox(), "component.3");
    // Shrunk without a key announcing it: the selector still lists the lost port.
    ASSERT_TRUE(s->setNComponents(2));
    // Makes sure the selector really is out of date; otherwise the click would test an ordinary
    // add.
    ASSERT_EQ(editor->inPortBox()->currentText(), "component.3");
    // Taken after the shrinking, so whatever that did to the routes is not blamed on the click.
    const QStringList before = connections();
    DialogAnswerer answerer;
    // The port is checked against the device when the button is pressed, so the stale text in the
    // selector does not become a route.
    editor->addButton()->click();
    EXPECT_EQ(connections(), before);
    EXPECT_TRUE(routing->validateRouting());
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Warning);
    // The selectors show what the devices offer now.
    EXPECT_EQ(itemTexts(editor->inPortBox()), QStringList({"component.1"}));
}

TEST_F(RoutingEditorTest, ARefusedInsertIsReportedAndAddsNothing)
{
    ASSERT_NE(add("line", "Main"), nullptr);
    makeEditor();
    // The trigger follows the creation of the system, whose default connections are inserts into
    // the same table and would be refused too.
    ASSERT_TRUE(QSqlQuery(m_db).exec("CREATE TRIGGER refuse BEFORE INSERT ON routing "
                                     "BEGIN SELECT RAISE(ABORT, 'no more routing'); END"));
    const QStringList before = connections();
    DialogAnswerer answerer;
    // The log is captured before the click, because the message is written while the click is
    // being handled.
    LogCapture log;
    // The failure has to be dealt with inside the click handler; an exception must not pass from a
    // slot into Qt.
    EXPECT_NO_THROW(editor->addButton()->click());
    EXPECT_EQ(connections(), before);
    EXPECT_EQ(editor->table()->model()->rowCount(), before.size());
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Warning);
    // The database's own reason reaches the user, and the log gets an entry of its own.
    EXPECT_TRUE(answerer.shown[0].text.contains("no more routing")) << answerer.shown[0].text.toStdString();
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Adding the connection failed")) << log.texts().join('\n').toStdString();
}

TEST_F(RoutingEditorTest, SocketFiltersKeepDevicesWithPortsOnTheirSide)
{
    ASSERT_GT(addAmplifier("Amp"), 0);
    ASSERT_NE(add("line", "Main"), nullptr);
    // Lists the names, found in column 2, of the devices a filter lets through.
    const auto names = [](const SocketDevicesModel &filter) {
        QStringList list;
        for (int r = 0; r < filter.rowCount(); ++r)
            list << filter.index(r, 2).data().toString();
        return list;
    };
    EXPECT_EQ(names(SocketDevicesModel(model.get(), SocketDevicesModel::Sources)),
              QStringList({"Virtual Matrix", "Amp"}));
    EXPECT_EQ(names(SocketDevicesModel(model.get(), SocketDevicesModel::Destinations)), QStringList({"Main"}));
    // A side that is neither Sources nor Destinations matches no device and gives an empty list,
    // not the full one.
    EXPECT_TRUE(names(SocketDevicesModel(model.get(), 2)).isEmpty());
}

// Every cell shows its whole text: each column is at least as wide as its widest cell and its title ask, the columns
// fill the pane when their texts fit into it, and the table scrolls when they do not. In a wide pane they stretch
// equally.
TEST_F(RoutingEditorTest, ColumnsAreWideEnoughForTheirTexts)
{
    // Created before the editor, so that the widths are measured with this font from the start.
    const TestSupport::DesktopFont desktopFont;
    ASSERT_NE(add("line", "Main Array Left"), nullptr);
    makeEditor();
    editor->setStyleSheet(Palette::buildApplicationStylesheet());
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QTableView *table = editor->table();
    ASSERT_GT(table->model()->rowCount(), 0);
    QHeaderView *header = table->horizontalHeader();
    // The four columns with text. The remove column holds a button and keeps a width of its own,
    // so it is counted separately.
    const QList<int> named {RoutingModel::OutDeviceColumn, RoutingModel::OutPortColumn, RoutingModel::InDeviceColumn,
                            RoutingModel::InPortColumn};
    // The widest cell's width as the view's delegate measures it (the table view hides the call).
    const QAbstractItemView *view = table;
    // A column needs the larger of two widths: its widest cell and its title.
    const auto need
        = [&](int column) { return std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column)); };
    // Adds up the least width that shows everything: the remove column plus the need of each text
    // column.
    int needs = header->sectionSize(RoutingModel::RemoveButtonColumn);
    int widest = 0;
    for (int column : named) {
        needs += need(column);
        widest = std::max(widest, need(column));
    }
    // The texts do not fit; they fit, but not into equal shares; they fit into equal shares.
    const int frame = table->width() - table->viewport()->width();
    const int remover = header->sectionSize(RoutingModel::RemoveButtonColumn);
    // Three viewport widths, one for each case. If the widest need were 100 and the remove column
    // 30, the last would be 4 * 100 + 30 + 20 = 450, which gives each text column (450 - 30) / 4 =
    // 105, enough for equal shares.
    for (int viewport : {needs - 30, needs + 4, widest * 4 + remover + 20}) {
        // The table is wider than its viewport by its frame and whatever else sits beside it, so
        // that difference is added to reach the wanted viewport width.
        table->setFixedWidth(viewport + frame);
        // The new width arrives with a later layout, so the test waits for it before it measures.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return table->viewport()->width() == viewport; }, 5000)) << viewport;
        for (int column : named)
            EXPECT_GE(header->sectionSize(column), need(column)) << viewport << " " << column;
        // Too narrow, the columns together exceed the viewport and the table scrolls. Otherwise
        // they match it exactly, with no gap at the right.
        if (viewport < needs)
            EXPECT_GT(header->length(), viewport);
        else
            EXPECT_EQ(header->length(), viewport);
    }
    // Checked after the widest case, where the equal shares are large enough and the columns can
    // simply stretch.
    for (int column : named)
        EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Stretch) << column;
}

// The table names a connection's devices; a device renamed in its editor shows its whole new name there.
TEST_F(RoutingEditorTest, ARenamedDeviceShowsItsWholeNewNameInTheTable)
{
    const TestSupport::DesktopFont desktopFont;
    LoudspeakerSystemObject *system = add("line", "Left");
    ASSERT_NE(system, nullptr);
    makeEditor();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    QTableView *table = editor->table();
    ASSERT_GT(table->model()->rowCount(), 0);
    QHeaderView *header = table->horizontalHeader();
    const QAbstractItemView *view = table;
    const int column = RoutingModel::InDeviceColumn;
    // The width that suited the short name, kept to prove that the new name does not fit into it.
    const int before = header->sectionSize(column);

    system->set(QStringLiteral("name"), QStringLiteral("Main Array Left, Flown Above The Stage At Ten Metres"));
    // Measured after the renaming, because the size hint is worked out from the text the cells
    // hold now.
    const int need = std::max(view->sizeHintForColumn(column), header->sectionSizeHint(column));
    // Without this the last check could pass on a column that never changed its width.
    ASSERT_GT(need, before);
    // The column may be widened some time after the name has changed, so the test lets events run
    // until it is wide enough or five seconds have passed.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return header->sectionSize(column) >= need; }, 5000))
        << header->sectionSize(column) << " < " << need;
}

// The selectors of a new connection show their whole entries in a pane as narrow as the designer's first split gives
// its editors.
TEST_F(RoutingEditorTest, NewConnectionSelectorsShowTheirWholeEntries)
{
    const int paneWidth = 364;
    const TestSupport::DesktopFont desktopFont;
    // The pane shows before the project's devices arrive, as it does when a project is opened.
    makeEditor();
    editor->setStyleSheet(Palette::buildApplicationStylesheet());
    editor->resize(paneWidth, 600);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // The devices arrive while the pane is already visible, so the selectors have to adapt to
    // entries they did not have when first laid out.
    ASSERT_NE(add("line", "Main Array Left"), nullptr);
    addAmplifier("Amplifier Stage Left");
    const QList<QComboBox *> boxes {editor->outDevBox(), editor->outPortBox(), editor->inDevBox(), editor->inPortBox()};
    // Waits until the four boxes have entries, as an empty box would pass the width check without
    // testing anything.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::all_of(boxes.begin(), boxes.end(), [](const QComboBox *box) { return box->count() > 0; });
    }));
    choose(editor->outDevBox(), "Amplifier Stage Left");
    // Lets the layout changes caused by the new choice take effect before anything is measured.
    QApplication::processEvents();
    // If the editor asked for more than the pane's width, the pane could not be made this narrow.
    EXPECT_LE(editor->minimumSizeHint().width(), paneWidth);
    for (QComboBox *box : boxes) {
        // The style is asked for the part of the box that shows the text, without frame and arrow.
        // The width of the whole box would promise more room than an entry gets.
        QStyleOptionComboBox option;
        option.initFrom(box);
        const int field
            = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        // Every entry has to fit, not just the current one, since any of them can be chosen. An
        // icon takes its width and 4 pixels more from the text's room.
        for (int i = 0; i < box->count(); ++i) {
            const int icon = box->itemIcon(i).isNull() ? 0 : box->iconSize().width() + 4;
            EXPECT_GE(field, box->fontMetrics().horizontalAdvance(box->itemText(i)) + icon)
                << box->objectName().toStdString() << " " << box->itemText(i).toStdString();
        }
    }
}

} // namespace

namespace {

// Makes the fixture's document() callable from the class below, which has a different base. The
// using declaration in a struct turns the inherited name public; no object of this type is created
// here.
struct SpeakerTypes : LoudspeakerFixture
{
    using LoudspeakerFixture::document;
    // The test base class leaves TestBody() pure virtual, so this empty one completes the type.
    void TestBody() override {}
};

// A project of the working database over the installed speaker library.
class RoutingEditorLibraryTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        // The project is opened after the base fixture is set up, and each test starts with a new
        // one.
        openNewProject();
    }
    void TearDown() override
    {
        editor.reset();
        ScenarioDbFixture::TearDown();
    }
    // Writes a small speaker archive with one cabinet and a constant response and imports it under
    // the name T. It returns false if writing or importing fails, and nothing is imported when
    // writing failed. The test calls it a second time after uninstalling T.
    bool install()
    {
        WoxArchiveWriter writer;
        writer.setDocument(SpeakerTypes::document());
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {WoxArchiveWriter::constantChannel(1.0f)});
        const QString file = path(QStringLiteral("T.wox"));
        return writer.write(file) && library->importWox(file, QStringLiteral("T"));
    }

    std::unique_ptr<RoutingEditor> editor;
};

// A system whose definition is installed after the pane was made can be connected; one whose definition is removed
// is offered no more.
TEST_F(RoutingEditorLibraryTest, DestinationsFollowTheInstalledDefinitions)
{
    ASSERT_TRUE(install());
    // The system is added while its definition is installed, so the editor finds a usable
    // destination when it is made.
    ASSERT_GE(manager->devicesModel()->addSpeakerSystem(QStringLiteral("single"), QStringLiteral("Stage left")), 0);
    editor = std::make_unique<RoutingEditor>(manager.get());
    ASSERT_TRUE(itemTexts(editor->inDevBox()).contains(QStringLiteral("Stage left")));

    // Just the definition goes away; the test does not remove the system from the project. The
    // same editor must drop the entry without being rebuilt.
    ASSERT_TRUE(library->uninstallWox(QStringLiteral("T")));
    EXPECT_FALSE(itemTexts(editor->inDevBox()).contains(QStringLiteral("Stage left")));
    ASSERT_TRUE(install());
    // The entry returns after the second import, although the system was not added again.
    ASSERT_TRUE(itemTexts(editor->inDevBox()).contains(QStringLiteral("Stage left")));
    // The device is chosen explicitly, because the port list belongs to the current entry and the
    // system need not be current after coming back.
    editor->inDevBox()->setCurrentIndex(editor->inDevBox()->findText(QStringLiteral("Stage left")));
    EXPECT_GT(editor->inPortBox()->count(), 0);
}

} // namespace
