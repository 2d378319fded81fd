/*
 * Tests an ObjectEditorHeader, the row with a device selector, a rename field, and rename, add and
 * remove buttons. The fixture plays the surrounding editor: when the header announces a row, a
 * lambda hands that row's device to the connector, through which the name field reads and writes
 * it. Selecting therefore runs from header to signal to connector, and renaming runs from field to
 * device to model and database. A test calls init() before it selects or renames, most of them
 * through startRename(), which also opens the field.
 */
#include "system/views/widgetmodelconnector.h"
#include "system/window/objecteditorheader.h"

#include "system/model/projectfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

// The header of a device editor over a project with the virtual matrix and two amplifiers; the editor shows the
// object the header selects.
class ObjectEditorHeaderTest : public ProjectFixture
{
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        openProject("INSERT INTO device VALUES(3, 0, 'Amp A', NULL);"
                    "INSERT INTO device VALUES(4, 0, 'Amp B', NULL);");
        // The project brings the virtual matrix itself; the two inserted amplifiers make three.
        ASSERT_EQ(model->rowCount(), 3);
        connector = new WidgetModelConnector(&window);
        header = new ObjectEditorHeader(&window);
        selected = std::make_unique<QSignalSpy>(header, &ObjectEditorHeader::objectSelected);
        // The connection stands before any init(), so the row announced by init() already reaches
        // the connector. With the connector as context, the lambda is disconnected when the
        // connector is deleted.
        QObject::connect(header, &ObjectEditorHeader::objectSelected, connector, [this](int row) {
            connector->setObject(model->deviceObject(row));
            connector->updateUi();
        });
    }
    void TearDown() override
    {
        selected.reset();
        // Header and connector are children of the window, which lives until the test object is
        // destroyed. Deleting them here takes them out of the window, so it does not delete them
        // again, and they are gone before the base fixture tears down.
        delete header;
        delete connector;
        ProjectFixture::TearDown();
    }

    template <typename W>
    W *part(const char *name) const
    {
        W *w = header->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLineEdit *nameEdit() const { return part<QLineEdit>("nameEdit"); }
    QStackedWidget *nameStack() const { return part<QStackedWidget>("nameStack"); }

    // Shown in an active window with the rename started on the row's device.
    void startRename(int row)
    {
        // Column 2 of the model supplies the names in the selector.
        header->init(connector, model.get(), 2, {});
        header->setCurrentRow(row);
        window.show();
        // A widget gets keyboard focus only inside the active window, and the focus check and the
        // typed keys depend on that.
        QApplication::setActiveWindow(&window);
        QTest::mouseClick(part<QPushButton>("editButton"), Qt::LeftButton);
    }

    QWidget window;
    WidgetModelConnector *connector = nullptr;
    ObjectEditorHeader *header = nullptr;
    std::unique_ptr<QSignalSpy> selected;
};

TEST_F(ObjectEditorHeaderTest, TheFormHasItsParts)
{
    // Page 0 holds the selector and page 1 the name field, so a fresh header starts out selecting,
    // even without init().
    EXPECT_EQ(nameStack()->currentIndex(), 0);
    EXPECT_TRUE(part<QComboBox>("objectSelector")->property("important").toBool());
    EXPECT_TRUE(nameEdit()->property("important").toBool());
    const struct
    {
        const char *button;
        const char *icon;
        const char *toolTip;
    } buttons[] = {{"editButton", "pencil32", "Rename"}, {"addButton", "plus32", "Add ..."},
                   {"removeButton", "minus32", "Remove"}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.button);
        QPushButton *button = part<QPushButton>(b.button);
        EXPECT_EQ(button->minimumWidth(), 32);
        EXPECT_EQ(button->maximumWidth(), 32);
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_EQ(button->toolTip(), b.toolTip);
        EXPECT_FALSE(button->icon().pixmap(32, 32).isNull());
        // Each button's icon must exist in four colours, for example
        // :/resources/mono/col-000000/pencil32.png. The pixmap check above covers just the one in
        // use.
        for (const char *colour : {"000000", "2b1803", "808080", "ffffff"})
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/resources/mono/col-%1/%2.png").arg(colour, b.icon)))
                << colour;
    }
}

TEST_F(ObjectEditorHeaderTest, InitAnnouncesTheFirstRowAndShowsTheNames)
{
    // Both actions live on the stack and die before TearDown() deletes the header. A destroyed
    // QAction takes itself out of the menus that hold it.
    QAction first("First", nullptr), second("Second", nullptr);
    header->init(connector, model.get(), 2, {&first, &second});
    ASSERT_EQ(selected->count(), 1);
    EXPECT_EQ(selected->at(0).at(0).toInt(), 0);
    // Holds only if the announcement passed through the fixture's lambda, as nothing else sets the
    // connector's object.
    EXPECT_EQ(connector->object(), model->deviceObject(0));
    auto *selector = part<QComboBox>("objectSelector");
    EXPECT_EQ(selector->count(), 3);
    // Rows are found by device id, so the test does not depend on the order in which the model
    // lists the devices.
    EXPECT_EQ(selector->itemText(model->rowById(3)), "Amp A");
    EXPECT_EQ(selector->itemText(model->rowById(1)), "Virtual Matrix");
    EXPECT_EQ(nameEdit()->text(), model->deviceObject(0)->name());
    QMenu *menu = part<QPushButton>("addButton")->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions(), QList<QAction *>({&first, &second}));
}

TEST_F(ObjectEditorHeaderTest, AnEmptyActionListGivesAnEmptyMenu)
{
    header->init(connector, model.get(), 2, {});
    QMenu *menu = part<QPushButton>("addButton")->menu();
    // With no actions the button still gets a menu, so code that asks for it need not handle null.
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().isEmpty());
}

TEST_F(ObjectEditorHeaderTest, SettingTheCurrentRowAnnouncesOnlyAChange)
{
    header->init(connector, model.get(), 2, {});
    // init() has already announced row 0. Clearing the spy leaves just what setCurrentRow() adds:
    // nothing for row 0 again, one signal for row 2.
    selected->clear();
    header->setCurrentRow(0);
    EXPECT_EQ(selected->count(), 0);
    header->setCurrentRow(2);
    ASSERT_EQ(selected->count(), 1);
    EXPECT_EQ(selected->at(0).at(0).toInt(), 2);
    EXPECT_EQ(connector->object(), model->deviceObject(2));
}

TEST_F(ObjectEditorHeaderTest, EditShowsTheFocusedNameField)
{
    const int row = model->rowById(3);
    startRename(row);
    EXPECT_EQ(nameStack()->currentIndex(), 1);
    EXPECT_TRUE(nameEdit()->hasFocus());
    EXPECT_EQ(nameEdit()->text(), "Amp A");
}

TEST_F(ObjectEditorHeaderTest, ReturnWritesTheNameAndShowsTheSelectorAgain)
{
    const int row = model->rowById(3);
    startRename(row);
    DeviceObject *amp = model->deviceObject(row);
    // The spy starts after the rename has been opened, so a change caused by opening it would not
    // be counted here.
    QSignalSpy changed(amp, &AbstractPersistentObject::somethingChanged);
    // The whole text is selected so that typing replaces "Amp A" instead of adding to it.
    nameEdit()->selectAll();
    QTest::keyClicks(nameEdit(), "Front fill");
    // Typing alone leaves the device untouched; the name is written when Return is pressed.
    EXPECT_EQ(changed.count(), 0);
    QTest::keyClick(nameEdit(), Qt::Key_Return);

    EXPECT_EQ(nameStack()->currentIndex(), 0);
    EXPECT_EQ(amp->name(), "Front fill");
    // One rename gives one change signal, not one for each typed letter.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(part<QComboBox>("objectSelector")->itemText(row), "Front fill");
    // The new name waits as a pending save, so it is flushed before the database is read.
    ASSERT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(stored("SELECT name FROM device WHERE id=3").toString(), "Front fill");
}

TEST_F(ObjectEditorHeaderTest, AnUnchangedNameWritesNothing)
{
    const int row = model->rowById(4);
    startRename(row);
    DeviceObject *amp = model->deviceObject(row);
    QSignalSpy changed(amp, &AbstractPersistentObject::somethingChanged);
    // Return closes the field in any case, but an equal name must not mark the device as changed.
    QTest::keyClick(nameEdit(), Qt::Key_Return);
    EXPECT_EQ(nameStack()->currentIndex(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(amp->isSavePending());
}

TEST_F(ObjectEditorHeaderTest, EscapeRestoresTheStoredNameAndIsConsumed)
{
    const int row = model->rowById(3);
    startRename(row);
    DeviceObject *amp = model->deviceObject(row);
    QSignalSpy changed(amp, &AbstractPersistentObject::somethingChanged);
    // The field opens with nothing selected and the cursor at the end, so the typed text is
    // appended.
    QTest::keyClicks(nameEdit(), " typed");
    ASSERT_EQ(nameEdit()->text(), "Amp A typed");

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The filter is called directly because its return value matters: true stops the Escape here,
    // so that it does not travel on to a parent that would react to it.
    EXPECT_TRUE(header->eventFilter(nameEdit(), &escape));

    EXPECT_EQ(nameEdit()->text(), "Amp A");
    EXPECT_EQ(nameStack()->currentIndex(), 0);
    EXPECT_EQ(amp->name(), "Amp A");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(amp->isSavePending());
}

TEST_F(ObjectEditorHeaderTest, OtherKeysReachTheNameField)
{
    startRename(model->rowById(3));
    // Near misses for the Escape handling: a letter, the release of Escape instead of its press,
    // and a cursor key. For each the filter returns false and lets the field have the event.
    const struct
    {
        QEvent::Type type;
        int key;
    } events[] = {{QEvent::KeyPress, Qt::Key_A}, {QEvent::KeyRelease, Qt::Key_Escape}, {QEvent::KeyPress, Qt::Key_Left}};
    for (const auto &e : events) {
        QKeyEvent event(e.type, e.key, Qt::NoModifier, e.key == Qt::Key_A ? "a" : QString());
        EXPECT_FALSE(header->eventFilter(nameEdit(), &event)) << e.key;
    }
    QTest::keyClick(nameEdit(), Qt::Key_End);
    QTest::keyClicks(nameEdit(), "x");
    EXPECT_EQ(nameEdit()->text(), "Amp Ax");
    // Still on page 1: none of these keys ended the rename.
    EXPECT_EQ(nameStack()->currentIndex(), 1);
}

TEST_F(ObjectEditorHeaderTest, AReadOnlyObjectKeepsSelectorAndAddMenu)
{
    header->init(connector, model.get(), 2, {});
    QSignalSpy removal(header, &ObjectEditorHeader::removeRequested);
    // Being read-only concerns the current object, so just rename and remove are switched off.
    // Choosing another object or adding one must stay possible.
    header->setObjectEditable(false);
    EXPECT_FALSE(part<QPushButton>("editButton")->isEnabled());
    EXPECT_FALSE(part<QPushButton>("removeButton")->isEnabled());
    EXPECT_TRUE(part<QPushButton>("addButton")->isEnabled());
    EXPECT_TRUE(part<QComboBox>("objectSelector")->isEnabled());

    header->setObjectEditable(true);
    QTest::mouseClick(part<QPushButton>("removeButton"), Qt::LeftButton);
    // The button must be enabled again for this to count, since a disabled button ignores the
    // click.
    EXPECT_EQ(removal.count(), 1);
    EXPECT_EQ(model->rowCount(), 3); // the header removes nothing itself
}

} // namespace
