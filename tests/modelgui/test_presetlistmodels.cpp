/*
 * Tests a table model of a preset library together with the widget, view and delegate that present
 * it. A stub manager creates presets and a stub model records the actions it is told to carry out,
 * so a test can commit an edit, trigger an action or change the library directly, then compare the
 * rows, the library and the captured prompts or log. The fixture fills the library with five
 * presets before the model loads it, and a widget is added only where a test needs one. The last
 * test runs the delegate alone, in a plain table view.
 */
#include "presetlibraryfixture.h"

#include "modelgui/abstractlocalpresetlistmodel.h"
#include "modelgui/abstractpresetmanager.h"
#include "modelgui/librarywidget.h"
#include "modelgui/presetlistdelegate.h"
#include "modelgui/presetlistview.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/logcapture.h"
#include "support/scripteduserprompt.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// Stored as int in an action's "type" property and handed back as the type of carryOutAction().
// Neither value is 0, because a missing property reads as 0 through toInt() and must match no
// type.
enum ActionType { OpenAction = 1, DeleteAction = 2 };

// Creates presets in the library; can be told to fail the way the library fails.
class TestManager : public AbstractPresetManager
{
public:
    // The insertion row shows this text in its name column until the edit is committed.
    QString newPresetName() const override { return QStringLiteral("New Preset"); }
    void newPreset(const QString &name) override
    {
        // Thrown before a preset exists, so the library is left untouched.
        if (failLoading)
            throw PresetLoadFailed(name);
        // The preset is freed when this method returns or throws, so the raw pointer given to the
        // library below is good only during that call.
        std::unique_ptr<DevicePreset> preset(ApplicationRepository::repository().createEmptyPreset(6500));
        preset->setName(name);
        // 1e308 is still a finite double, so the value is an ordinary number that is merely far
        // too large.
        if (outOfRange)
            preset->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain})->setDataFromVariant(1e308);
        library->newPreset(preset.get());
    }

    // Not owned. The fixture sets it right after construction, before a test can commit an
    // insertion row.
    LocalPresetLibrary *library = nullptr;
    bool failLoading = false;
    // The new preset holds a value that no device may be given.
    bool outOfRange = false;
};

// Open for every row, Delete for all but the first; both remember what they were carried out on.
class TestModel : public AbstractLocalPresetListModel
{
public:
    using AbstractLocalPresetListModel::AbstractLocalPresetListModel;

    // Lets a typed " Stage " become "Stage"; the rule is the same for every row, so the index is
    // not used.
    QString nameFromInput(const QString &text, const QModelIndex &) const override { return text.trimmed(); }
    bool isActionEnabled(QAction *action, int row) const override
    {
        return action->property("type").toInt() != DeleteAction || row > 0;
    }
    void carryOutAction(int type, DevicePreset *preset, int position) override
    {
        // Recorded before the work runs, so the entry stays even if the work throws. Open on P0 at
        // row 3 gives "1:P0:3".
        carriedOut << QStringLiteral("%1:%2:%3").arg(type).arg(preset->getName()).arg(position);
        // An empty std::function must not be called: it would throw std::bad_function_call.
        if (work)
            work(position);
    }
    // Three entries per preset, which is the list size the tests expect. The separator has no type
    // and no text, so it shows up as "" where texts are compared. The actions get no parent here,
    // so the receiver has to see to their deletion.
    QList<QAction *> createActions(const DevicePreset *) override
    {
        auto *open = new QAction(QStringLiteral("Open"));
        open->setProperty("type", int(OpenAction));
        auto *separator = new QAction;
        separator->setSeparator(true);
        auto *remove = new QAction(QStringLiteral("Delete"));
        remove->setProperty("type", int(DeleteAction));
        return {open, separator, remove};
    }

    QStringList carriedOut;
    // What an action does to the library, when set.
    std::function<void(int position)> work;
};

class PresetListTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        PresetLibraryTest::SetUp();
        open();
        // The presets go in before the model is built, so its first rows come from the library's
        // contents and not from change signals.
        for (const char *name : {"P0", "P1", "P2", "P3", "P4"})
            library->newPreset(makePreset(name).get());
        manager = new TestManager;
        manager->library = library.get();
        model = new TestModel(library.get(), manager);
        model->reload();
    }
    void TearDown() override
    {
        // The widget goes first, while the manager and the library behind its rows still exist;
        // the base class tears down last.
        widget.reset();
        delete manager;
        PresetLibraryTest::TearDown();
    }

    // Finds an action by its type and returns null if the row has none, so callers that use the
    // result directly must name an existing row. Fetch it again after a library change, since
    // changes can replace a row's actions.
    QAction *action(int row, int type) const
    {
        for (QAction *a : model->actionList(row)) {
            if (a->property("type").toInt() == type)
                return a;
        }
        return nullptr;
    }
    void makeWidget()
    {
        widget = std::make_unique<LibraryWidget>(model, QIcon(), QStringLiteral("New"), QStringLiteral("Adds one"));
        widget->resize(400, 300);
    }
    void select(const QList<int> &rows)
    {
        QItemSelectionModel *selection = widget->presetList()->selectionModel();
        // The selections below only add to what is selected, so the old ones must go first. The
        // Rows flag widens each column 0 index to its whole row, and an empty list leaves nothing
        // selected.
        selection->clear();
        for (int row : rows)
            selection->select(model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TestManager *manager = nullptr;
    TestModel *model = nullptr;
    std::unique_ptr<LibraryWidget> widget;
};

TEST_F(PresetListTest, InsertionRowAppearsOnceAndShowsTheNewName)
{
    const QModelIndex first = model->startInsertion();
    // Starting again while the row is open must return the same index and add nothing: five
    // presets and one insertion row make 6, with the new row last at 5.
    const QModelIndex second = model->startInsertion();
    EXPECT_EQ(first, second);
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(first.row(), 5);
    EXPECT_TRUE(model->refersToInsertion(first));
    EXPECT_EQ(model->index(5, 0).data().toString(), "New Preset");
    EXPECT_EQ(model->index(5, 1).data().toString(), "");
    // No preset stands behind this row yet, so it has no actions, although column 2 still marks
    // itself as a button cell.
    EXPECT_TRUE(model->index(5, 2).data(PresetListDelegate::ActionsRole).value<QList<QAction *>>().isEmpty());
    EXPECT_EQ(model->index(5, 2).data(Qt::UserRole).toString(), "button");
    EXPECT_EQ(model->index(2, 1).data().toString(), "6500/-1");
}

TEST_F(PresetListTest, EscapeInTheInsertionEditorRemovesTheRow)
{
    makeWidget();
    widget->startInsertion();
    ASSERT_EQ(model->rowCount(), 6);
    // The signals are emitted by hand in place of a real editor. Only the revert hint, which Qt's
    // delegates send on Escape, may remove the row.
    emit widget->presetList()->itemDelegate()->closeEditor(nullptr, QAbstractItemDelegate::SubmitModelCache);
    EXPECT_EQ(model->rowCount(), 6);
    emit widget->presetList()->itemDelegate()->closeEditor(nullptr, QAbstractItemDelegate::RevertModelCache);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(library->nPresets(), 5);
}

TEST_F(PresetListTest, CommittingTheInsertionRowCreatesThePresetAfterTheRowIsGone)
{
    const QModelIndex insertion = model->startInsertion();
    // The spies start after startInsertion(), so they count only what the commit does: row 5 is
    // removed, then the new preset's row is inserted at 5, and the total is 6 again.
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    EXPECT_TRUE(model->setData(insertion, QStringLiteral(" Stage ")));
    ASSERT_EQ(removed.count(), 1);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 5);
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->index(5, 0).data().toString(), "Stage");
    EXPECT_EQ(library->presetNames().last(), "Stage");
    EXPECT_EQ(model->actionList(5).size(), 3);
}

TEST_F(PresetListTest, EditsOfAnyColumnRenameAndRefusalsKeepTheName)
{
    LogCapture log;
    ScriptedUserPrompt prompt;
    EXPECT_TRUE(model->setData(model->index(1, 1), QStringLiteral("Renamed")));
    EXPECT_EQ(model->index(1, 0).data().toString(), "Renamed");
    // A name that exists is only logged.
    EXPECT_TRUE(model->setData(model->index(1, 0), QStringLiteral("Renamed")));
    EXPECT_TRUE(log.contains(QtDebugMsg, "Attempt to rename failed."));
    // An illegal one fails the edit.
    EXPECT_FALSE(model->setData(model->index(1, 0), QStringLiteral("a/b")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Illegal preset name"));
    // setData() defaults to Qt::EditRole. Another role or an invalid index is refused and changes
    // no preset.
    EXPECT_FALSE(model->setData(model->index(1, 0), QStringLiteral("X"), Qt::DisplayRole));
    EXPECT_FALSE(model->setData(QModelIndex(), QStringLiteral("X")));
    EXPECT_EQ(library->presetNames().at(1), "Renamed");
    // These refusals go to the log alone, unlike a failed save, which opens a box.
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(PresetListTest, AFailedSaveIsShownInABoxAndTheNameStays)
{
    ScriptedUserPrompt prompt;
    // The presets folder is moved away and an empty file takes its path, so nothing can be written
    // below it. Unlike a read-only folder, this also stops a privileged user.
    const QString saved = home.filePath("saved");
    ASSERT_TRUE(QDir().rename(presetsDir(), saved));
    QFile blocker(presetsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(model->setData(model->index(2, 0), QStringLiteral("Lost")));
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    EXPECT_EQ(prompt.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(prompt.shown.first().text.contains("Failed to save preset")) << prompt.shown.first().text.toStdString();
    // Row and library must agree on the old name: a rename that did not reach the disk must not
    // remain in memory.
    EXPECT_EQ(model->index(2, 0).data().toString(), "P2");
    EXPECT_EQ(library->preset(2)->getName(), "P2");
}

TEST_F(PresetListTest, APresetThatCannotBeCreatedShowsTheNotImplementedBox)
{
    ScriptedUserPrompt prompt;
    manager->failLoading = true;
    // The insertion row goes away although no preset takes its place, so the count falls from 6
    // back to 5.
    EXPECT_FALSE(model->setData(model->startInsertion(), QStringLiteral("Stage")));
    EXPECT_EQ(model->rowCount(), 5);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Choose).size(), 1);
    const ScriptedUserPrompt::Shown box = prompt.shown.first();
    EXPECT_EQ(box.title, "TODO");
    EXPECT_EQ(box.text, "Saving Presets for this type of device is not implemented yet.");
    EXPECT_EQ(box.buttons, QStringList({"Ok"}));
}

// The edit comes from the view's delegate: a refusal must reach the user, not end the application.
TEST_F(PresetListTest, APresetWithAValueOutOfRangeIsRefusedInABox)
{
    ScriptedUserPrompt prompt;
    manager->outOfRange = true;
    // Starts as true so that the check below also fails if setData() throws before it can assign a
    // result.
    bool accepted = true;
    EXPECT_NO_THROW(accepted = model->setData(model->startInsertion(), QStringLiteral("Loud")));
    EXPECT_FALSE(accepted);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    EXPECT_EQ(prompt.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(prompt.shown.first().text.contains("device/output/gain")) << prompt.shown.first().text.toStdString();
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(library->nPresets(), 5);
}

TEST_F(PresetListTest, ContextMenuFollowsTheSelection)
{
    makeWidget();
    QAction multiA(QStringLiteral("Export")), multiB(QStringLiteral("Delete All"));
    const QStringList rowActions {"Open", "", "Delete"};
    // One selected row gives its own actions, then a separator and the multi-preset actions if
    // there are any. Several rows leave only the multi-preset ones, and no selection gives an
    // empty menu even when those are set.
    const struct
    {
        QList<int> rows;
        bool withMulti;
        QStringList texts;
    } cases[] = {
        {{2}, true, rowActions + QStringList({"", "Export", "Delete All"})},
        {{2}, false, rowActions},
        {{1, 3}, true, {"Export", "Delete All"}},
        {{1, 3}, false, {}},
        {{}, true, {}},
    };
    for (const auto &c : cases) {
        widget->setMultiPresetActions(c.withMulti ? QList<QAction *>({&multiA, &multiB}) : QList<QAction *>());
        select(c.rows);
        QStringList texts;
        for (QAction *a : widget->presetList()->contextMenuActions())
            texts << a->text();
        EXPECT_EQ(texts, c.texts) << c.rows.size() << c.withMulti;
    }
}

TEST_F(PresetListTest, SelectedRowsAreAscendingAndOnce)
{
    makeWidget();
    QSignalSpy changed(widget.get(), &LibraryWidget::selectionChanged);
    // Row 4 is picked before row 1, and each pick selects several cells. The expected {1, 4}
    // therefore checks both the sorting and the merging of cells into rows.
    select({4, 1});
    EXPECT_EQ(widget->currentlySelected(), QList<int>({1, 4}));
    EXPECT_EQ(widget->nItemsSelected(), 2);
    // Clearing and each added row may signal separately, so only a lower bound is checked.
    EXPECT_GE(changed.count(), 1);
}

TEST_F(PresetListTest, ActionsFollowMovedPresetsAndKeepTheirEnabledRule)
{
    EXPECT_FALSE(action(0, DeleteAction)->isEnabled());
    EXPECT_TRUE(action(1, DeleteAction)->isEnabled());
    QAction *openP0 = action(0, OpenAction);
    library->movePreset(0, 3);
    EXPECT_EQ(model->index(3, 0).data().toString(), "P0");
    // The old actions are replaced; the new ones of the moved preset report its new position.
    TestSupport::drainDeferredDeletes();
    // The old action may be deleted by now, so its pointer is only compared and not dereferenced.
    EXPECT_FALSE(model->actionList(0).contains(openP0));
    action(3, OpenAction)->trigger();
    action(3, DeleteAction)->trigger();
    EXPECT_EQ(model->carriedOut, QStringList({"1:P0:3", "2:P0:3"}));
    // The rule goes by position and not by preset: P1 has moved up to row 0 and loses Delete,
    // while P0 gains it at row 3.
    EXPECT_FALSE(action(0, DeleteAction)->isEnabled());
    EXPECT_TRUE(action(3, DeleteAction)->isEnabled());
}

// A rename or an overwrite replaces the row's actions: the new ones must follow the same rule as all others.
TEST_F(PresetListTest, AChangedPresetsNewActionsKeepTheirEnabledRule)
{
    // Row 0 is the one row where Delete is disabled. A new QAction starts enabled, so a
    // replacement that skipped the rule would be noticed here.
    library->renamePreset(0, QStringLiteral("First"));
    EXPECT_FALSE(action(0, DeleteAction)->isEnabled());
    library->overwritePreset(0, makePreset(QStringLiteral("Other")).get());
    EXPECT_FALSE(action(0, DeleteAction)->isEnabled());
    EXPECT_TRUE(action(1, DeleteAction)->isEnabled());
}

// Reading a preset's file again must show what the file holds.
TEST_F(PresetListTest, AReloadedPresetShowsWhatItsFileHolds)
{
    // Writes the file without telling the library, which keeps P3 in memory until it is asked to
    // reload.
    makePreset(QStringLiteral("FromDisk"))->saveFile(library->presetFilePath(3));
    library->reloadPreset(3);
    EXPECT_EQ(model->index(3, 0).data().toString(), "FromDisk");
    EXPECT_EQ(library->preset(3)->getName(), "FromDisk");
}

TEST_F(PresetListTest, LibraryChangesReachTheRows)
{
    library->deletePreset(1);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(1, 0).data().toString(), "P2");
    // After the deletion the rows end at 3; asking for row 4 gives an empty list.
    EXPECT_EQ(model->actionList(4).size(), 0);
    library->renamePreset(0, QStringLiteral("First"));
    EXPECT_EQ(model->index(0, 0).data().toString(), "First");
    library->rescan();
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->actionList(3).size(), 3);
}

// An action comes from a menu: a library operation that fails must reach the user, not end the application.
TEST_F(PresetListTest, AnActionWhoseWorkFailsIsReportedInABox)
{
    ScriptedUserPrompt prompt;
    // The file is removed below, so this reload fails while the action is being carried out.
    model->work = [this](int position) { library->reloadPreset(position); };
    ASSERT_TRUE(QFile::remove(library->presetFilePath(2)));
    EXPECT_NO_THROW(action(2, OpenAction)->trigger());
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    EXPECT_EQ(prompt.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(prompt.shown.first().text.contains("Failed to load preset")) << prompt.shown.first().text.toStdString();
    // A failed reload leaves the preset that was loaded before in its row.
    EXPECT_EQ(model->index(2, 0).data().toString(), "P2");
}

TEST_F(PresetListTest, AnActionWithoutTypeIsIgnored)
{
    LogCapture log;
    QAction *open = action(1, OpenAction);
    // Setting an invalid QVariant removes a dynamic property, so the action then has no type at
    // all.
    open->setProperty("type", QVariant());
    open->trigger();
    EXPECT_TRUE(model->carriedOut.isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, "Action has no type property, ignoring."));
}

TEST_F(PresetListTest, DelegateGivesButtonCellsTheRowsActions)
{
    makeWidget();
    widget->show();
    // grab() paints the widget at once, so the button can be looked up without waiting for the
    // event loop.
    widget->grab();
    PresetListView *view = widget->presetList();
    auto *button = qobject_cast<QPushButton *>(view->indexWidget(model->index(2, 2)));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isFlat());
    EXPECT_EQ(button->menu()->actions(), model->actionList(2));
    // Cells of the other columns stay plain.
    EXPECT_EQ(view->indexWidget(model->index(2, 0)), nullptr);
    // Emitted directly, without opening a popup. The button covers its cell and takes the click,
    // so the menu has to make that cell the current one.
    emit button->menu()->aboutToShow();
    EXPECT_EQ(view->currentIndex(), model->index(2, 2));
}

// Only the exact word makes a button cell.
class ButtonWordModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    QVariant data(const QModelIndex &, int role) const override
    {
        // Answers only for Qt::UserRole, the role under which the preset model marks its button
        // cells.
        return role == Qt::UserRole ? QVariant(word) : QVariant();
    }
    // Set it before a view uses the model, because changing it emits no dataChanged().
    QString word;
};

TEST(PresetListDelegateTest, OnlyTheExactWordButtonMakesAButton)
{
    for (const char *word : {"button", "Button", ""}) {
        ButtonWordModel model;
        model.word = word;
        QTableView view;
        view.setModel(&model);
        // setItemDelegate() does not take ownership, so the view is made the delegate's parent to
        // have it deleted.
        view.setItemDelegate(new PresetListDelegate(&view));
        view.show();
        view.grab();
        // Comparing two bools checks both directions: a button for the exact word, and none for
        // "Button", which differs only in case.
        EXPECT_EQ(view.indexWidget(model.index(0, 0)) != nullptr, QString(word) == "button") << word;
    }
}

} // namespace
