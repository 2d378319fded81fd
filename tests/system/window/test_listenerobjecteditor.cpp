/*
 * Drives a ListenerObjectEditor over a project's listener objects and checks both directions: what
 * its boxes and buttons write to the current object, and what the editor shows when an object
 * changes. The fixture builds the editor on demand, so a test can add objects before it, to start
 * with a current one, or after it, to see the editor follow. Widgets are looked up by object name
 * through part(), so renaming one in the form breaks these tests. The editor's add actions call
 * the model directly.
 */
#include "system/model/autoeqsmodel.h"
#include "system/window/listenerobjecteditor.h"

#include "listenerobjectfixture.h"
#include "support/dialoganswerer.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <memory>

namespace test_listenerobjecteditor {

namespace {

class ListenerObjectEditorTest : public ListenerObjectFixture
{
protected:
    void TearDown() override
    {
        // The editor was built on the manager, so it goes before the base fixture tears down. The
        // actions belong to a member of the test object and outlive it.
        editor.reset();
        ListenerObjectFixture::TearDown();
    }

    void makeEditor()
    {
        for (int type = 0; type < 6; ++type) {
            auto *action = new QAction(QStringLiteral("add %1").arg(type), &actionOwner);
            // The lambda captures type by value, so action 3 keeps adding type 3 after the loop
            // has moved on.
            QObject::connect(action, &QAction::triggered, [this, type] { model->addListenerObject(type); });
            addActions << action;
        }
        editor = std::make_unique<ListenerObjectEditor>(manager.get(), addActions);
        // The spy stores signal arguments as QVariants and needs the pointer type registered
        // first. It is created after the editor, so anything announced during construction is not
        // counted.
        qRegisterMetaType<ListenerObject *>();
        showing = std::make_unique<QSignalSpy>(editor.get(), &ListenerObjectEditor::showingObject);
    }

    template<typename W> W *part(const char *name) const
    {
        // The search goes through nested children too. A missing widget is reported under its
        // name, and the failure does not stop the test by itself.
        W *w = editor->findChild<W *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QAction *cloneAction() const
    {
        // The clone action is recognised by its visible text, so a change of that text has to be
        // made here as well.
        for (QAction *action : editor->findChildren<QAction *>()) {
            if (action->text() == QLatin1String("Clone Current Listener Area"))
                return action;
        }
        ADD_FAILURE() << "no clone action";
        return nullptr;
    }
    // The name of the page the stack shows, empty while the stack is hidden.
    QString shownPage() const
    {
        auto *stack = part<QStackedWidget>("extraStack");
        // isVisibleTo() tells whether the stack would show if the editor were shown. That is why
        // these tests can ask for the page without opening a window.
        return stack->isVisibleTo(editor.get()) ? stack->currentWidget()->objectName() : QString();
    }

    QObject actionOwner;
    QList<QAction *> addActions;
    std::unique_ptr<ListenerObjectEditor> editor;
    std::unique_ptr<QSignalSpy> showing;
};

TEST_F(ListenerObjectEditorTest, EmptyProjectHidesControlsAndDisablesObjectCommands)
{
    makeEditor();
    EXPECT_EQ(editor->currentObject(), nullptr);
    EXPECT_FALSE(part<QWidget>("basicControlsWidget")->isVisibleTo(editor.get()));
    EXPECT_EQ(shownPage(), QString());
    for (const char *name : {"colourButton", "createAutoEqButton", "editButton", "removeButton"})
        EXPECT_FALSE(part<QPushButton>(name)->isEnabled()) << name;
    EXPECT_FALSE(cloneAction()->isEnabled());
    // The window's add actions and the clone action make the header's add menu.
    EXPECT_EQ(part<QPushButton>("addButton")->menu()->actions().size(), 7);
}

struct TypeCase
{
    int type;
    const char *page; // empty: no page
};

// Types 2 and 3 share one page, and type 0 has none, so its stack must be hidden.
const TypeCase TypeCases[] = {
    {0, ""}, {1, "rectPage"}, {2, "trapezPage"}, {3, "trapezPage"}, {4, "sectorPage"}, {5, "annulPage"},
};

TEST_F(ListenerObjectEditorTest, EachTypeShowsItsPageAndBindsNoOther)
{
    makeEditor();
    for (const TypeCase &c : TypeCases) {
        SCOPED_TRACE(c.type);
        // The objects pile up in one editor, so each pass switches away from the page of the
        // previous type. A binding left over from that page would show up in the save check below.
        ListenerObject *object = add(c.type);
        ASSERT_EQ(editor->currentObject(), object) << "an added object becomes current";
        EXPECT_EQ(shownPage(), QString::fromLatin1(c.page));
        EXPECT_TRUE(part<QWidget>("basicControlsWidget")->isVisibleTo(editor.get()));
        EXPECT_EQ(cloneAction()->isEnabled(), c.type != 0);
        EXPECT_TRUE(part<QPushButton>("colourButton")->isEnabled());
        // Only the shown page edits the object: a box of every other page writes nothing.
        for (const char *page : {"rectPage", "trapezPage", "sectorPage", "annulPage"}) {
            // Type 0 has an empty page name, which matches none of the four, so for it the boxes
            // of all four pages are changed.
            if (QLatin1String(page) == QLatin1String(c.page))
                continue;
            auto *other = part<QWidget>(page);
            // setValue() emits valueChanged only when the value differs, hence the step of 1 from
            // whatever the box holds.
            for (QDoubleSpinBox *b : other->findChildren<QDoubleSpinBox *>())
                b->setValue(b->value() + 1);
        }
        EXPECT_FALSE(object->isSavePending()) << "an unshown page wrote to the object";
    }
}

TEST_F(ListenerObjectEditorTest, PositionBoxesEditTheCurrentObject)
{
    makeEditor();
    ListenerObject *position = add(0);
    part<QDoubleSpinBox>("xBox")->setValue(2.5);
    EXPECT_DOUBLE_EQ(position->get(QStringLiteral("pos_x")).toDouble(), 2.5);
    // The other direction: a change made on the object has to appear in the box, here without
    // decimals and with the degree sign.
    position->set(QStringLiteral("dir_phi"), 30.0);
    EXPECT_EQ(part<QDoubleSpinBox>("phiBox")->text(), QStringLiteral("30°"));
    auto *phi = part<QDoubleSpinBox>("phiBox");
    // A step up from the top of the range must come out at 0 in the object, so the box wraps round
    // instead of stopping there.
    phi->setValue(360);
    phi->stepBy(1);
    EXPECT_DOUBLE_EQ(position->get(QStringLiteral("dir_phi")).toDouble(), 0.0);
}

TEST_F(ListenerObjectEditorTest, AnObjectDraggedFarAwayShowsItsPlaceAndAStepMovesItByAStep)
{
    makeEditor();
    ListenerObject *position = add(0);
    // The plan view drags without limit, and a rectangle's corner boxes move it beyond the corner's reach.
    position->set(QStringLiteral("pos_x"), 1500.0);
    position->set(QStringLiteral("pos_y"), -2500.0);
    auto *x = part<QDoubleSpinBox>("xBox");
    auto *y = part<QDoubleSpinBox>("yBox");
    EXPECT_EQ(x->text(), QStringLiteral("1500.00 m"));
    EXPECT_EQ(y->text(), QStringLiteral("-2500.00 m"));
    // Editing z while x and y are far out must not write a limited x or y back. The steps that
    // follow start from the true places: 1500 - 0.1 = 1499.9 and -2500 + 0.1 = -2499.9.
    part<QDoubleSpinBox>("zBox")->setValue(2.0);
    x->stepBy(-1);
    y->stepBy(1);
    EXPECT_DOUBLE_EQ(position->get(QStringLiteral("pos_x")).toDouble(), 1499.9);
    EXPECT_DOUBLE_EQ(position->get(QStringLiteral("pos_y")).toDouble(), -2499.9);
}

// A project may hold a direction beyond one turn (-30 for 330 degrees); the plan draws it, the box clamped it to its
// range, and a step from the clamped value swung the object round.
TEST_F(ListenerObjectEditorTest, ADirectionBeyondATurnShowsItsAngleAndAStepTurnsItByADegree)
{
    makeEditor();
    for (int type : {0, 1}) {
        ListenerObject *object = add(type);
        auto *phi = part<QDoubleSpinBox>("phiBox");
        // -90 is shown as -90 + 360 = 270, while the object keeps -90 until the user edits. The
        // step then counts from the shown angle and stores 271, not -89.
        object->set(QStringLiteral("dir_phi"), -90.0);
        EXPECT_EQ(phi->text(), QStringLiteral("270°")) << type;
        EXPECT_DOUBLE_EQ(object->get(QStringLiteral("dir_phi")).toDouble(), -90.0) << "showing it wrote it";
        phi->stepBy(1);
        EXPECT_DOUBLE_EQ(object->get(QStringLiteral("dir_phi")).toDouble(), 271.0) << type;
    }
}

TEST_F(ListenerObjectEditorTest, CloneBecomesCurrentWithItsName)
{
    add(1);
    makeEditor();
    // The object existed before the editor, which made it current on its own; the test selects
    // nothing.
    ListenerObject *rect = static_cast<ListenerObject *>(editor->currentObject());
    ASSERT_NE(rect, nullptr);
    rect->set(QStringLiteral("rect.pos_y"), 4.0);
    ASSERT_TRUE(rect->flush());
    cloneAction()->trigger();
    ASSERT_EQ(model->rowCount(), 2);
    auto *clone = static_cast<ListenerObject *>(editor->currentObject());
    ASSERT_NE(clone, rect);
    EXPECT_EQ(clone->getByColId(2).toString(), QStringLiteral("Clone of \"Rectangle\""));
    EXPECT_EQ(clone->colour(), rect->colour());
    EXPECT_DOUBLE_EQ(clone->get(QStringLiteral("rect.pos_y")).toDouble(), 4.0);
    EXPECT_EQ(shownPage(), QStringLiteral("rectPage"));
    // The spy started after the rectangle was already current, so the single announcement is the
    // clone's.
    EXPECT_EQ(showing->count(), 1);
}

TEST_F(ListenerObjectEditorTest, CreateAutoEqNamesItAfterTheObject)
{
    add(4);
    makeEditor();
    part<QPushButton>("createAutoEqButton")->click();
    AutoEqsModel *eqs = manager->autoEqsModel();
    ASSERT_EQ(eqs->rowCount(), 1);
    // The name is put together from a fixed prefix and the object's own name, here the default
    // name of type 4.
    EXPECT_EQ(eqs->object(0)->getByColId(1).toString(), QStringLiteral("Auto EQ for Circular Sector"));
}

TEST_F(ListenerObjectEditorTest, ColourDialogCancelledChangesNothingChosenRenewsIcon)
{
    add(2);
    makeEditor();
    auto *object = static_cast<ListenerObject *>(editor->currentObject());
    const QColor before = object->colour();
    // An icon's cacheKey changes when its contents are replaced. An equal key shows the icon was
    // left alone, a different one that it was drawn anew.
    const qint64 iconBefore = part<QPushButton>("colourButton")->icon().cacheKey();
    QString title;
    {
        // The click does not return until the colour dialog is closed, so the answerer has to be
        // in place before it. The block ends its life before the second answerer starts.
        DialogAnswerer answerer;
        answerer.otherModals = [&](QWidget *modal) {
            title = modal->windowTitle();
            static_cast<QDialog *>(modal)->reject();
        };
        part<QPushButton>("colourButton")->click();
    }
    EXPECT_EQ(title, QStringLiteral("Change Colour of \"Trapezium\""));
    EXPECT_EQ(object->colour(), before);
    EXPECT_EQ(part<QPushButton>("colourButton")->icon().cacheKey(), iconBefore);

    {
        DialogAnswerer answerer;
        answerer.otherModals = [](QWidget *modal) {
            auto *dialog = static_cast<QColorDialog *>(modal);
            // The colour is set before accept(), because the dialog takes its current colour as
            // the chosen one at that moment.
            dialog->setCurrentColor(QColor(QStringLiteral("#123456")));
            dialog->accept();
        };
        part<QPushButton>("colourButton")->click();
    }
    EXPECT_EQ(object->colour(), QColor(QStringLiteral("#123456")));
    EXPECT_NE(part<QPushButton>("colourButton")->icon().cacheKey(), iconBefore);
}

TEST_F(ListenerObjectEditorTest, SelectingTheCurrentObjectAgainEmitsNothing)
{
    ListenerObject *first = add(0);
    ListenerObject *second = add(5);
    makeEditor();
    // Whatever making the editor announced is dropped, so the counts below start from zero.
    showing->clear();
    editor->selectObject(second);
    ASSERT_EQ(showing->count(), 1);
    EXPECT_EQ(showing->at(0).at(0).value<ListenerObject *>(), second);
    editor->selectObject(second);
    // The same object is selected again by row as well as by pointer; both ways must notice that
    // nothing changes. The row is looked up by id.
    editor->onObjectSelected(model->rowById(second->myId()));
    EXPECT_EQ(showing->count(), 1);
    editor->selectObject(first);
    EXPECT_EQ(showing->count(), 2);
}

TEST_F(ListenerObjectEditorTest, RemoveDeletesTheCurrentAndFollowsTheSelector)
{
    add(0);
    ListenerObject *second = add(1);
    makeEditor();
    editor->selectObject(second);
    part<QPushButton>("removeButton")->click();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(editor->currentObject(), model->listenerObject(0));
    // The object left is of type 0, so the rectangle's page must disappear together with the
    // rectangle.
    EXPECT_EQ(shownPage(), QString());
    part<QPushButton>("removeButton")->click();
    EXPECT_EQ(model->rowCount(), 0);
    // Deferred deletions are run first, so that currentObject() is checked after the removed
    // objects are gone. It must be null then, not a pointer to one of them.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(editor->currentObject(), nullptr);
    EXPECT_FALSE(part<QPushButton>("colourButton")->isEnabled());
    EXPECT_FALSE(cloneAction()->isEnabled());
}

} // namespace

} // namespace test_listenerobjecteditor
