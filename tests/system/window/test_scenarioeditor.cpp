/*
 * Drives a ScenarioEditor window with simulated keys and clicks and checks it against the scenario
 * and the models behind one manager. A test builds the editor itself through makeEditor(), so it
 * can first insert rows, reload the models or prepare menu actions. Data is followed both ways:
 * typed text has to reach the scenario's stored values, and values changed through the manager
 * have to reach the widgets without being written back. Widgets are looked up by object name, so
 * renaming one in the editor breaks the tests that ask for it.
 */
#include "system/model/scenariodbfixture.h"

#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/window/scenarioeditor.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

class ScenarioEditorTest : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        // A failed ASSERT inside the base SetUp() merely returns from that function, so the
        // failure has to be checked here before a project is opened on a half-built fixture.
        if (HasFatalFailure())
            return;
        openNewProject();
    }
    void TearDown() override
    {
        // The editor works on the raw pointer from manager.get(), so it is destroyed before the
        // base class tears down.
        editor.reset();
        ScenarioDbFixture::TearDown();
    }

    // Returns void because ASSERT_TRUE leaves a function with a plain return. Waiting until the
    // window is exposed gives the widgets their final layout, which the tests need when they
    // compute click positions from row rectangles.
    void makeEditor(QList<QAction *> objectActions = {}, QList<QAction *> deviceActions = {})
    {
        editor = std::make_unique<ScenarioEditor>(manager.get(), objectActions, deviceActions, &properties);
        editor->resize(361, 663);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    // Uses EXPECT, since ASSERT cannot be used in a function that returns a value. A missing
    // widget is reported by name and comes back as null.
    template <typename T> T *child(const char *name) const
    {
        T *widget = editor->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }
    QString stored(const QString &key) const { return manager->scenario()->get(key).toString(); }
    // Reads the model behind the view from top to bottom, so the result shows the order as well as
    // the names. Column 2 is the one column the lists leave visible.
    static QStringList shownNames(QTableView *view)
    {
        QStringList names;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            names << view->model()->index(row, 2).data().toString();
        return names;
    }

    // As the window system delivers it: a click, then the second press as a double-click.
    static void doubleClick(QTableView *view, const QPoint &at)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Handed to the editor by address. It is declared before the editor because members are
    // destroyed in reverse order, so the action outlives the window that uses it.
    QAction properties {QStringLiteral("Properties")};
    std::unique_ptr<ScenarioEditor> editor;
};

TEST_F(ScenarioEditorTest, TypingStoresEveryIntermediateNameAndLeavesTheFieldAlone)
{
    makeEditor();
    auto *name = child<QLineEdit>("nameEdit");
    ASSERT_EQ(name->text(), "My System Setup");
    QStringList storedNames;
    // The lambda reads the store at the moment of the signal, so the new name must already be
    // stored when somethingChanged is emitted. One entry is collected per keystroke.
    QObject::connect(manager->scenario(), &Scenario::somethingChanged, editor.get(), [&](const QString &key) {
        if (key == QLatin1String("name"))
            storedNames << stored(key);
    });
    // Typing in the middle: a field put back from the store would lose the cursor.
    name->setFocus();
    // Position 2 is right behind "My", so the first typed blank gives two blanks in a row. Four
    // keys move the cursor from 2 to 6; a field refilled from the store would have it at the end,
    // and the next letter would land there.
    name->setCursorPosition(2);
    QTest::keyClicks(name, QStringLiteral(" Big"));
    EXPECT_EQ(storedNames, QStringList({"My  System Setup", "My B System Setup", "My Bi System Setup",
                                        "My Big System Setup"}));
    EXPECT_EQ(name->text(), "My Big System Setup");
    EXPECT_EQ(name->cursorPosition(), 6);
}

TEST_F(ScenarioEditorTest, DescriptionEditsAreStoredAsPlainText)
{
    makeEditor();
    auto *description = child<QPlainTextEdit>("descriptionEdit");
    EXPECT_EQ(description->placeholderText(), "Where does this installation happen? What is it used for?");
    description->setFocus();
    // The angle brackets and the ampersand would come back changed if the text passed through HTML
    // on its way to the store.
    QTest::keyClicks(description, QStringLiteral("Open air <stage> & PA"));
    EXPECT_EQ(stored(QStringLiteral("description")), "Open air <stage> & PA");
    EXPECT_EQ(description->toPlainText(), "Open air <stage> & PA");
}

TEST_F(ScenarioEditorTest, TabLeadsFromTheDescriptionToTheButtonsBelowIt)
{
    makeEditor();
    // A widget reports focus only while its window is the active one, so the focus checks below
    // depend on this wait.
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    auto *description = child<QPlainTextEdit>("descriptionEdit");
    auto *name = child<QLineEdit>("nameEdit");
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Tab);
    ASSERT_TRUE(description->hasFocus());
    QTest::keyClicks(description, QStringLiteral("Hall"));
    // A QPlainTextEdit takes Tab as text by default. The description must pass it on as a focus
    // change, and the stored "Hall" shows that no tab character slipped in.
    QTest::keyClick(description, Qt::Key_Tab);
    EXPECT_TRUE(child<QPushButton>("addObjectButton")->hasFocus());
    EXPECT_EQ(stored(QStringLiteral("description")), "Hall");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(child<QPushButton>("addDeviceButton")->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(child<QPushButton>("propertiesButton")->hasFocus());
    // Three steps back undo the three steps forward: properties button, device button, object
    // button, description. The two lists refuse focus and are therefore skipped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(description->hasFocus());
    EXPECT_EQ(stored(QStringLiteral("description")), "Hall");
}

TEST_F(ScenarioEditorTest, ValuesChangedElsewhereShowWithoutBeingWrittenBack)
{
    makeEditor();
    const QString file = path(QStringLiteral("hall.wem"));
    ASSERT_TRUE(makeProjectFile(file, QStringLiteral("UPDATE scenario SET description='Two\nlines';")));
    // Both spies start after the project file is made, so they count just what readProject() and
    // the editor's refresh cause. Filling the fields from code must not look like a user's edit.
    QSignalSpy changes(manager->scenario(), &Scenario::somethingChanged);
    QSignalSpy user(manager.get(), &ScenarioDbManager::userChange);
    ASSERT_TRUE(manager->readProject(file));
    EXPECT_EQ(child<QLineEdit>("nameEdit")->text(), "Hall");
    EXPECT_EQ(child<QPlainTextEdit>("descriptionEdit")->toPlainText(), "Two\nlines");
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(user.count(), 0);
    EXPECT_EQ(stored(QStringLiteral("description")), "Two\nlines");

    manager->scenario()->set(QStringLiteral("name"), QStringLiteral("Arena"));
    EXPECT_EQ(child<QLineEdit>("nameEdit")->text(), "Arena");
    // The one change is the set() call above; the editor adds none when it shows the new name.
    EXPECT_EQ(changes.count(), 1);
    manager->clearProject();
    EXPECT_EQ(child<QLineEdit>("nameEdit")->text(), "My System Setup");
    EXPECT_TRUE(child<QPlainTextEdit>("descriptionEdit")->toPlainText().isEmpty());
}

TEST_F(ScenarioEditorTest, ListsShowNamesGroupedByKind)
{
    // The kinds alternate by id (hang 2, amplifier 3, hang 4, amplifier 5), so a list in plain id
    // order would fail the grouping check. "Virtual Matrix" is not inserted here but is expected
    // in the list all the same.
    exec(QStringLiteral(
        "INSERT INTO dsp VALUES(7, 100, 65539, 4711);"
        "INSERT INTO dsp VALUES(8, 100, 65539, 4712);"
        "INSERT INTO device VALUES(2, 1, 'Left hang', NULL);"
        "INSERT INTO device_loudspeaker_system VALUES(2, 'line-x', 0, 0, 0, 0, 0, 0, NULL, NULL, 0);"
        "INSERT INTO device VALUES(3, 0, 'Amp one', 7);"
        "INSERT INTO device VALUES(4, 1, 'Right hang', NULL);"
        "INSERT INTO device_loudspeaker_system VALUES(4, 'line-x', 0, 0, 0, 0, 0, 0, NULL, NULL, 0);"
        "INSERT INTO device VALUES(5, 0, 'Amp two', 8);"
        "INSERT INTO listener_object VALUES(10, 'Front seat', 0, 0, 0, 0, 1.2, '#ff0000');"
        "INSERT INTO listener_object VALUES(11, 'Back seat', 0, 0, 0, 0, 1.2, '#00ff00');"));
    // The rows were inserted by SQL, past the models, so the models have to be reloaded before the
    // editor shows them.
    manager->reloadModels();
    makeEditor();
    auto *devices = child<QTableView>("devicesTable");
    EXPECT_EQ(shownNames(devices), QStringList({"Amp one", "Amp two", "Left hang", "Right hang", "Virtual Matrix"}));
    auto *listeners = child<QTableView>("listenerTable");
    EXPECT_EQ(shownNames(listeners), QStringList({"Front seat", "Back seat"}));
    for (QTableView *view : {devices, listeners}) {
        for (int column = 0; column < view->model()->columnCount(); ++column)
            EXPECT_EQ(view->isColumnHidden(column), column != 2) << column;
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::NoSelection);
        EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    }
    // A renamed device keeps its group.
    manager->devicesModel()->deviceObject(manager->devicesModel()->rowById(5))->set(QStringLiteral("name"),
                                                                                   QStringLiteral("A amp"));
    // By name "A amp" would come before "Amp one", because a blank sorts before a letter. It stays
    // second, so a rename neither regroups nor reorders the list.
    EXPECT_EQ(shownNames(devices), QStringList({"Amp one", "A amp", "Left hang", "Right hang", "Virtual Matrix"}));
}

TEST_F(ScenarioEditorTest, DoubleClickOnARowEmitsItsObjectAndOnEmptySpaceNothing)
{
    exec(QStringLiteral("INSERT INTO listener_object VALUES(10, 'Front seat', 0, 0, 0, 0, 1.2, '#ff0000');"));
    manager->reloadModels();
    makeEditor();
    // QSignalSpy stores signal arguments as QVariant, which needs these pointer types registered
    // with the meta-object system.
    qRegisterMetaType<DeviceObject *>();
    qRegisterMetaType<ListenerObject *>();
    QSignalSpy devices(editor.get(), &ScenarioEditor::deviceDoubleClicked);
    QSignalSpy listeners(editor.get(), &ScenarioEditor::listenerDoubleClicked);
    const struct
    {
        const char *view;
        QSignalSpy *spy;
        QObject *expected;
    } cases[] = {
        {"devicesTable", &devices, manager->devicesModel()->deviceObject(0)},
        {"listenerTable", &listeners, manager->listenerObjectsModel()->listenerObject(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.view);
        auto *view = child<QTableView>(c.view);
        ASSERT_TRUE(c.expected);
        // The rectangle is taken from column 2 because hidden columns have no visible area to
        // click.
        const QRect row = view->visualRect(view->model()->index(0, 2));
        doubleClick(view, row.center());
        // A click followed by a double-click must count as one activation, not two. The message
        // prints the geometry, since a row outside the viewport would swallow the clicks.
        ASSERT_EQ(c.spy->count(), 1) << row.x() << "," << row.y() << " " << row.width() << "x" << row.height() << " "
                                     << view->viewport()->width() << "x" << view->viewport()->height();
        EXPECT_EQ(c.spy->at(0).at(0).value<QObject *>(), c.expected);
        // This counts on no second row reaching 30 pixels below the first, which is why so little
        // is put into the lists.
        doubleClick(view, QPoint(row.center().x(), row.bottom() + 30));
        EXPECT_EQ(c.spy->count(), 1);
    }
}

TEST_F(ScenarioEditorTest, AddButtonsOpenTheirMenusAndTheGearTriggersProperties)
{
    QAction seat(QStringLiteral("Listener Position")), area(QStringLiteral("Rectangle")),
        amp(QStringLiteral("Amplifier"));
    makeEditor({&seat, &area}, {&amp});
    const struct
    {
        const char *button;
        QList<QAction *> actions;
    } cases[] = {{"addObjectButton", {&seat, &area}}, {"addDeviceButton", {&amp}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = child<QPushButton>(c.button);
        QList<QAction *> shown;
        // Clicking a button with a menu blocks in the menu's own event loop until the menu closes.
        // The timer is therefore queued before the click; it fires inside that loop, notes the
        // actions and closes the menu so that mouseClick() can return. Without a popup, "shown"
        // stays empty and the comparison fails.
        QTimer::singleShot(0, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                shown = menu->actions();
                menu->close();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(shown, c.actions);
        EXPECT_TRUE(button->property("joinWithAbove").toBool());
    }
    QSignalSpy triggered(&properties, &QAction::triggered);
    QTest::mouseClick(child<QPushButton>("propertiesButton"), Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(child<QPushButton>("propertiesButton")->text(), "Edit further properties...");
}

TEST_F(ScenarioEditorTest, WithoutActionsTheMenusAreEmpty)
{
    makeEditor();
    // The menu object has to exist even without actions, because it is dereferenced here.
    EXPECT_TRUE(child<QPushButton>("addObjectButton")->menu()->actions().isEmpty());
    EXPECT_TRUE(child<QPushButton>("addDeviceButton")->menu()->actions().isEmpty());
}

} // namespace
