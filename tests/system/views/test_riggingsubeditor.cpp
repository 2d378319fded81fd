/*
 * Checks the editor for the components of a loudspeaker array, which has one row per component,
 * the frame first, and boxes for the cabinet count, the pinpoint, the weight and the delta.
 * Control runs both ways: an edit in a widget has to reach the system object, and a change of the
 * system has to reach the rows and boxes. Each test creates a system through the side view fixture
 * and hands it over with setObject, where null lets it go. The editor is initialised with the auto
 * splay algorithm and the manager before that. Component counts of the system include the frame,
 * while the count box leaves it out.
 */
#include "sideviewfixture.h"

#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "support/dialoganswerer.h"
#include "system/views/autosplayalgorithm.h"
#include "system/views/autosplaydialog.h"
#include "system/views/riggingsubeditor.h"
#include "system/views/riggingsubeditorline.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class RiggingSubEditorTest : public SideViewFixture
{
protected:
    // The base class comes first because it provides the manager that both the algorithm and the
    // editor take.
    void SetUp() override
    {
        SideViewFixture::SetUp();
        autoSplay = std::make_unique<AutoSplayAlgorithm>(manager.get());
        editor = std::make_unique<RiggingSubEditor>();
        editor->init(autoSplay.get(), manager.get());
    }
    // Runs against the order of SetUp: the editor was given the algorithm, and both were given the
    // manager, so each goes before what it uses.
    void TearDown() override
    {
        editor.reset();
        autoSplay.reset();
        SideViewFixture::TearDown();
    }

    // Lists the captions of a box or, with data set, the values stored behind them, which are the
    // type ids for a type selector.
    static QStringList items(const QComboBox *box, bool data = false)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << (data ? box->itemData(i).toString() : box->itemText(i));
        return list;
    }

    // (grid row, column) of a widget in the components layout.
    std::pair<int, int> place(QWidget *widget) const
    {
        RiggingSubEditor::StaggeredLayout *layout = editor->componentsLayout();
        const int index = layout->indexOf(widget);
        // Stays at (-1, -1) for a widget that is not in the layout, so a missing widget cannot
        // pass for one in the first cell.
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        if (index >= 0)
            layout->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return {row, column};
    }

    std::unique_ptr<AutoSplayAlgorithm> autoSplay;
    std::unique_ptr<RiggingSubEditor> editor;
};

} // namespace

TEST_F(RiggingSubEditorTest, RowsOfferWhatTheRiggingAllows)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 3}, {"N", 2.5}}, {0, 0, 8});
    editor->setObject(system);
    ASSERT_EQ(editor->rowCount(), 3);

    // The frame's row differs from the cabinets' rows: its type is fixed, and its angle is a free
    // number in a spin box instead of a choice from a list.
    RiggingSubEditorLine *first = editor->row(0);
    EXPECT_FALSE(first->typeSelector()->isEnabled());
    auto *baseAngle = qobject_cast<CautiousDoubleSpinBox *>(first->angleWidget());
    ASSERT_TRUE(baseAngle);
    EXPECT_EQ(baseAngle->minimum(), -90.0);
    EXPECT_EQ(baseAngle->maximum(), 90.0);
    EXPECT_EQ(baseAngle->decimals(), 1);
    EXPECT_EQ(first->typeSelector()->currentData().toString(), "H");
    // A frame has neither gain nor filter setting.
    EXPECT_TRUE(first->gainBox()->isHidden());
    EXPECT_TRUE(first->filterSelector()->isHidden());

    RiggingSubEditorLine *second = editor->row(1);
    EXPECT_TRUE(second->typeSelector()->isEnabled());
    // After the frame: what H carries, in the order of "component_ids".
    EXPECT_EQ(items(second->typeSelector(), true), QStringList({"K", "U"}));
    // A cabinet's angle is picked from the list its definition allows. The caption follows the
    // locale, the number itself is the data of the entry.
    auto *angles = qobject_cast<QComboBox *>(second->angleWidget());
    ASSERT_TRUE(angles);
    ASSERT_EQ(angles->count(), 11);
    EXPECT_EQ(angles->itemText(2), QLocale().toString(2.0, 'f', 1) + QStringLiteral("°"));
    EXPECT_EQ(angles->currentData().toDouble(), 3.0);
    // The editor is not shown in this test, so isVisible would be false for each widget. isHidden
    // tells whether the widget itself was hidden.
    EXPECT_FALSE(second->gainBox()->isHidden());
    EXPECT_TRUE(second->filterSelector()->isHidden());

    RiggingSubEditorLine *third = editor->row(2);
    // Below cabinet K the list also has N, which frame H does not carry: what a row offers depends
    // on the component before it.
    EXPECT_EQ(items(third->typeSelector(), true), QStringList({"K", "U", "N"}));
    EXPECT_EQ(third->typeSelector()->currentData().toString(), "N");
    auto *named = qobject_cast<QComboBox *>(third->angleWidget());
    EXPECT_EQ(items(named), QStringList({"flat", "mid", "steep"}));
    // The stored angle of 2.5 is shown by its name.
    EXPECT_EQ(named->currentText(), "mid");
    EXPECT_FALSE(third->filterSelector()->isHidden());
    EXPECT_EQ(items(third->filterSelector()), QStringList({"normal", "cut"}));

    // Choosing a named angle writes the angle.
    named->setCurrentIndex(2);
    EXPECT_EQ(system->component(2)->mountAngle(), 5.0);
}

TEST_F(RiggingSubEditorTest, RestrictedConnectionsAreOfferedOnTheirFrameOnly)
{
    LoudspeakerSystemObject *standing = addSystem(2, "stand", {{"S", 0}, {"K", 0}, {"K", 0}}, {0, 0, 0});
    editor->setObject(standing);
    ASSERT_EQ(editor->rowCount(), 3);
    // Below a K hanging from frame H the list is K, U and N. Here the row also follows a K, but
    // the array stands on S, and N is left out.
    EXPECT_EQ(items(editor->row(2)->typeSelector(), true), QStringList({"K", "U"}));
}

TEST_F(RiggingSubEditorTest, CountPinpointAndManualSelect)
{
    LoudspeakerSystemObject *hanging = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    LoudspeakerSystemObject *standing = addSystem(3, "stand", {{"S", 0}, {"K", 0}}, {0, 0, 0});
    // The visibility checks below use isVisible, which is true only inside a window that is shown.
    editor->show();
    editor->setObject(hanging);
    EXPECT_EQ(editor->countBox()->minimum(), 1);
    EXPECT_EQ(editor->countBox()->maximum(), 24);
    // The system has two components, H and K, but the box counts only what is below the frame.
    EXPECT_EQ(editor->countBox()->value(), 1);
    EXPECT_EQ(editor->pinpointBox()->minimum(), 1);
    EXPECT_EQ(editor->pinpointBox()->maximum(), 3);
    EXPECT_EQ(hanging->pinpoint(), 0);
    // The system counts pins from 0 and the box from 1, so index 0 is shown as 1.
    EXPECT_EQ(editor->pinpointBox()->value(), 1);
    for (QWidget *w : editor->pinpointElements())
        EXPECT_TRUE(w->isVisible());

    // The manual button swaps which of the pinpoint box and the base angle can be edited.
    auto *baseAngle = static_cast<QAbstractSpinBox *>(editor->row(0)->angleWidget());
    // Both directions are tried, and the loop ends on manual because the pinpoint box takes an
    // edit only then.
    for (bool manual : {true, false, true}) {
        editor->manualButton()->setChecked(manual);
        EXPECT_EQ(hanging->isManualPinpoint(), manual);
        EXPECT_EQ(editor->pinpointBox()->isReadOnly(), !manual);
        EXPECT_EQ(baseAngle->isReadOnly(), manual);
        EXPECT_EQ(baseAngle->buttonSymbols(), manual ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
    }
    editor->pinpointBox()->setValue(3);
    // The third pin in the box is index 2 in the system.
    EXPECT_EQ(hanging->pinpoint(), 2);

    // A frame without pins hides the five pinpoint widgets.
    editor->setObject(standing);
    for (QWidget *w : editor->pinpointElements())
        EXPECT_FALSE(w->isVisible());
}

// A definition may allow no cabinet below its frame. Showing such an array must not let the count of the arrays shown
// after it go below one cabinet, which would cut them down to their frames.
TEST_F(RiggingSubEditorTest, AnArrayAllowingNoCabinetLeavesTheNextArraysAtLeastOne)
{
    LoudspeakerSystemObject *bare = addSystem(2, "bare", {{"H", 0}}, {0, 0, 8});
    LoudspeakerSystemObject *hanging = addSystem(3, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    ASSERT_TRUE(bare && hanging);
    editor->show();
    editor->setObject(bare);
    // A QSpinBox whose maximum is set below its minimum lowers the minimum too, so a range from 1
    // becomes 0 to 0. The minimum has to be raised again for the next array.
    EXPECT_EQ(editor->countBox()->maximum(), 0);
    EXPECT_EQ(editor->countBox()->value(), 0);
    EXPECT_EQ(editor->rowCount(), 1);

    editor->setObject(hanging);
    EXPECT_EQ(editor->countBox()->minimum(), 1);
    EXPECT_EQ(editor->countBox()->maximum(), 24);
    // At the minimum of 1 this step does nothing. With a minimum left at 0 it would take away the
    // only cabinet.
    editor->countBox()->stepDown();
    EXPECT_EQ(editor->countBox()->value(), 1);
    EXPECT_EQ(hanging->nComponents(), 2);
    EXPECT_EQ(editor->rowCount(), 2);
}

TEST_F(RiggingSubEditorTest, ANewSystemTypeShowsThePinpointOfItsOwnFrame)
{
    LoudspeakerSystemObject *system = addSystem(2, "stand", {{"S", 0}, {"K", 0}}, {0, 0, 0});
    editor->show();
    editor->setObject(system);
    ASSERT_FALSE(editor->pinpointBox()->isVisible());

    struct Case
    {
        const char *type;
        bool pins;
    };
    for (const Case &c : {Case {"hang", true}, Case {"stand", false}, Case {"hang", true}}) {
        // Changes the type of the system already shown, without another setObject, so the editor
        // has to follow the system's own signal.
        system->set(QStringLiteral("calc.system_type"), QString::fromLatin1(c.type));
        // Makes sure that the frame really has pins or none, as the case says, before the widgets
        // are judged by it.
        ASSERT_EQ(system->baseFrameDescription().pinPoints.isEmpty(), !c.pins) << c.type;
        for (QWidget *w : editor->pinpointElements())
            EXPECT_EQ(w->isVisible(), c.pins) << c.type;
        if (!c.pins)
            continue;
        EXPECT_EQ(editor->pinpointBox()->maximum(), 3) << c.type;
        EXPECT_EQ(editor->pinpointBox()->value(), system->pinpoint() + 1) << c.type;
    }
}

// Both rebuild the whole array, whose weight and hang angle the system then reports for no key of its own.
TEST_F(RiggingSubEditorTest, ANewSystemTypeOrBaseSetupShowsTheWeightAndDeltaOfTheNewArray)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}, {"K", 0}}, {0, 0, 8});
    editor->setObject(system);
    struct Case
    {
        const char *key;
        const char *value;
    };
    // Reads the system, not the editor: the weight from the frame on and the delta, as the two
    // values the boxes must show.
    const auto shown
        = [&] { return std::make_pair(system->weightFromComponent(0), system->get("calc.delta").toDouble()); };
    // The cases run on one system, each starting from what the last one left. Three cabinets was
    // the count at the start, so the third case is a change only because the type changes before
    // it rebuilt the array.
    for (const Case &c : {Case {"calc.system_type", "stand"}, Case {"calc.system_type", "hang"},
                          Case {"calc.n_components_wo_baseframe", "3"}, Case {"calc.base_setup", "S"}}) {
        const auto before = shown();
        system->set(QLatin1String(c.key), QString::fromLatin1(c.value));
        // If neither value moved, boxes left as they were would pass unnoticed.
        EXPECT_NE(shown(), before) << "the case changes nothing: " << c.value;
        EXPECT_DOUBLE_EQ(editor->weightBox()->value(), system->weightFromComponent(0)) << c.key << " " << c.value;
        // The tolerance of 0.05 leaves room for a value rounded to one decimal.
        EXPECT_NEAR(editor->deltaBox()->value(), system->get("calc.delta").toDouble(), 0.05) << c.key << " " << c.value;
    }
}

TEST_F(RiggingSubEditorTest, TypingACountKeepsTheComponentsItKeeps)
{
    // Typing 12 passes through 1 on its way; the second and third cabinets must not go and come back as defaults.
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 3}, {"K", 2}}, {0, 0, 8});
    // Marks the last cabinet: had it been removed and added again, it would have lost this gain
    // and its angle of 2.
    system->component(2)->set(QStringLiteral("gain"), -4.5);
    editor->show();
    editor->setObject(system);
    QSpinBox *count = editor->countBox();
    ASSERT_EQ(count->value(), 2);
    count->setFocus();
    count->selectAll();
    // The keys arrive one at a time, so the text reads 1 before it reads 12. Applying the 1 at
    // once would drop the cabinet with the gain.
    QTest::keyClicks(count, QStringLiteral("12"));
    QTest::keyClick(count, Qt::Key_Return);

    // Twelve cabinets and the frame.
    ASSERT_EQ(system->nComponents(), 13);
    EXPECT_EQ(system->component(1)->mountAngle(), 3.0);
    EXPECT_EQ(system->component(2)->mountAngle(), 2.0);
    EXPECT_EQ(system->component(2)->get(QStringLiteral("gain")).toDouble(), -4.5);
    EXPECT_EQ(editor->rowCount(), 13);
}

// A count still being typed when another array is picked (on the plan, which takes no keyboard) belongs to the array
// it was typed for, also when the next array holds fewer cabinets than that count.
TEST_F(RiggingSubEditorTest, ACountBeingTypedGoesToItsArrayWhenAnotherIsPicked)
{
    // The second type permits fewer cabinets than the 12 being typed, so its smaller range could
    // cut the pending number if it were set before the number is applied.
    const struct
    {
        const char *next;
        const char *type;
    } cases[] = {{"an array of as many cabinets", "stand"}, {"an array of fewer cabinets", "short"}};
    int id = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.next);
        LoudspeakerSystemObject *typedFor = addSystem(id++, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
        LoudspeakerSystemObject *next
            = addSystem(id++, QLatin1String(c.type), {{"H", 0}, {"K", 0}, {"K", 0}}, {2, 0, 8});
        ASSERT_NE(typedFor, nullptr);
        ASSERT_NE(next, nullptr);
        editor->show();
        // A widget has the keyboard focus only in the active window, and the typed text counts as
        // pending only in a box with focus.
        QApplication::setActiveWindow(editor.get());
        editor->setObject(typedFor);
        QSpinBox *count = editor->countBox();
        count->setFocus();
        ASSERT_TRUE(count->hasFocus());
        count->selectAll();
        QTest::keyClicks(count, QStringLiteral("12"));

        // No Return was pressed, so the 12 is still pending here. It has to be applied to the old
        // array before the box takes the range and value of the next one.
        editor->setObject(next);

        EXPECT_EQ(typedFor->nComponents(), 13);
        EXPECT_EQ(next->nComponents(), 3);
        // The next array has a frame and two cabinets, so the box must show 2 and not the 12 typed
        // before.
        EXPECT_EQ(count->value(), 2);
        EXPECT_EQ(editor->rowCount(), 3);
        editor->setObject(nullptr);
    }
}

TEST_F(RiggingSubEditorTest, ACountTheArrayDoesNotTakeIsNotShown)
{
    // The last cabinet's type has gone from the library: nothing may follow it, so the array keeps its two cabinets.
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"Z", 0}}, {0, 0, 8});
    editor->show();
    QApplication::setActiveWindow(editor.get());
    editor->setObject(system);
    QSpinBox *count = editor->countBox();
    ASSERT_EQ(count->value(), 2);

    struct Case
    {
        const char *what;
        std::function<void()> edit;
    };
    // Two ways to a higher count: the arrow changes the value at once, the typed number is applied
    // on Return.
    const Case cases[] = {
        {"a step up", [&] { count->stepUp(); }},
        {"a typed count",
         [&] {
             count->selectAll();
             QTest::keyClicks(count, QStringLiteral("5"));
             QTest::keyClick(count, Qt::Key_Return);
         }},
    };
    for (const Case &c : cases) {
        count->setFocus();
        ASSERT_TRUE(count->hasFocus()) << c.what;
        c.edit();
        EXPECT_EQ(system->nComponents(), 3) << c.what;
        EXPECT_EQ(editor->rowCount(), 3) << c.what;
        // The box itself moved to 3 or 5. As the system refused, it must go back to the 2 cabinets
        // that exist.
        EXPECT_EQ(count->value(), 2) << c.what;
    }
}

TEST_F(RiggingSubEditorTest, AStoredPinpointTheFrameNoLongerHasIsShownWithoutBeingRewritten)
{
    // Saved when frame H had six pins; its definition now has three. Only looking at the system changes nothing.
    addSystem(2, "hang", {{"H", 0}, {"K", 4}}, {0, 0, 8});
    // Written straight to the database, past the objects, to get a stored index of 5 that a frame
    // with pins 0 to 2 does not have.
    exec("UPDATE device_loudspeaker_system SET pinpoint=5, is_manual_pinpoint=1 WHERE device_id=2");
    DevicesModel *devices = manager->devicesModel();
    devices->reload();
    // The object is looked up again after the reload, and the pointer from addSystem is not kept,
    // because reloading may replace it.
    auto *system = qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(2)));
    ASSERT_TRUE(system);
    const double baseAngle = system->component(0)->mountAngle();
    // Listens before setObject, so that a write made while the editor fills its boxes is counted.
    QSignalSpy changes(system, &AbstractPersistentObject::somethingChanged);
    editor->show();
    editor->setObject(system);
    EXPECT_EQ(changes.count(), 0);
    // The stored key keeps its 5, while pinpoint() gives a pin that the frame does have.
    EXPECT_EQ(system->get("ls.pinpoint").toInt(), 5);
    EXPECT_EQ(system->component(0)->mountAngle(), baseAngle);
    EXPECT_EQ(editor->pinpointBox()->maximum(), 3);
    // The box names the pin the array hangs from: the one nearest to its gravity vertical.
    EXPECT_EQ(system->pinpoint(), system->calculatePinpoint().first);
    EXPECT_EQ(editor->pinpointBox()->value(), system->pinpoint() + 1);
}

TEST_F(RiggingSubEditorTest, StaggeredRowsInBothDirections)
{
    struct Case
    {
        const char *type;
        const char *frame;
        // (container row, angle row) of rows 0 to 2; columns 0 and 1.
        QVector<std::pair<int, int>> places;
    };
    // A hanging array grows downwards: row i has its container in grid row 2i + 2 and its angle in
    // 2i + 1, so row 1 is at 4 and 3. A standing array grows upwards, so its frame is in the
    // lowest rows and the newest cabinet in the highest.
    const Case cases[] = {{"hang", "H", {{2, 1}, {4, 3}, {6, 5}}}, {"stand", "S", {{5, 6}, {3, 4}, {1, 2}}}};
    int id = 2;
    for (const Case &c : cases) {
        editor->setObject(addSystem(id++, c.type, {{c.frame, 0}, {"K", 0}, {"K", 0}}, {0, 0, 5}));
        ASSERT_EQ(editor->rowCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(place(editor->row(i)->containerWidget()), std::make_pair(c.places.at(i).first, 0))
                << c.type << " row " << i;
            EXPECT_EQ(place(editor->row(i)->angleWidget()), std::make_pair(c.places.at(i).second, 1))
                << c.type << " row " << i;
        }
        // Removing the newest row leaves the others where they stand.
        QWidget *container = editor->row(1)->containerWidget();
        const auto before = place(container);
        editor->removeComponentEdit();
        // In a standing array the newest row lies above the others, so without it they move up by
        // its two grid rows: row 1 goes from 3 to 1.
        EXPECT_EQ(place(container).first, std::string(c.type) == "hang" ? before.first : before.first - 2);
        // Two rows are left with two grid rows each, 1 to 4, so 5 is the next free one in both
        // directions.
        EXPECT_EQ(editor->componentsLayout()->nextFreeRow, 5);
        // Brings the editor back to as many rows as its system has components before the next
        // system is set.
        editor->addComponentEdit();
    }
}

TEST_F(RiggingSubEditorTest, NewBaseSetupRebuildsEveryRowInItsDirection)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}}, {0, 0, 5});
    editor->setObject(system);
    RiggingSubEditorLine *oldRow = editor->row(1);
    // The frame is exchanged in the database, past the object, so the system has to forget the
    // components it has loaded and the signal has to be sent by hand.
    exec("UPDATE line_array_component SET component_type='S' WHERE device_id=2 AND component_type='H'");
    system->forgetComponents();
    emit system->somethingChanged(QStringLiteral("calc.base_setup"));
    ASSERT_EQ(editor->rowCount(), 3);
    // The old pointer is only compared, never followed, since its row may be gone by now.
    EXPECT_NE(editor->row(1), oldRow);
    EXPECT_EQ(editor->componentsLayout()->direction, 1);
    // With direction 1 the places are those of a standing array: the frame at the bottom in grid
    // row 5, the newest cabinet in row 1.
    EXPECT_EQ(place(editor->row(0)->containerWidget()), std::make_pair(5, 0));
    EXPECT_EQ(place(editor->row(2)->containerWidget()), std::make_pair(1, 0));
    // The editor is not on screen, so this asks whether the widget would be visible if the editor
    // were shown.
    EXPECT_FALSE(editor->pinpointElements().first()->isVisibleTo(editor.get()));
}

TEST_F(RiggingSubEditorTest, TypeChangesCascadeRowByRow)
{
    // Rebuilds of row 2's type list, counted by how often its selector is emptied.
    const auto rebuildsAfterTypeChange = [this](int shows) {
        LoudspeakerSystemObject *system = addSystem(10 + shows, "hang", {{"H", 0}, {"K", 0}, {"N", 0}}, {0, 0, 5});
        // Shows and releases the system several times before the count. A connection left over
        // from an earlier round would rebuild the list once more per round.
        for (int k = 0; k < shows; ++k) {
            editor->setObject(system);
            editor->setObject(nullptr);
        }
        editor->setObject(system);
        // Starts to count after setObject, so the first filling of the list is left out.
        QSignalSpy cleared(editor->row(2)->typeSelector()->model(), &QAbstractItemModel::rowsRemoved);
        // Component 1 becomes the subwoofer, which cannot carry N: the system turns component 2 into K.
        editor->row(1)->typeSelector()->setCurrentIndex(1);
        EXPECT_EQ(system->component(1)->componentTypeId(), "U");
        EXPECT_EQ(system->component(2)->componentTypeId(), "K");
        EXPECT_EQ(editor->row(2)->typeSelector()->currentData().toString(), "K");
        EXPECT_EQ(items(editor->row(2)->typeSelector(), true), QStringList({"K", "U"}));
        return cleared.count();
    };
    const int once = rebuildsAfterTypeChange(0);
    EXPECT_GT(once, 0);
    // Four earlier rounds must not add a single rebuild.
    EXPECT_EQ(rebuildsAfterTypeChange(4), once);
}

TEST_F(RiggingSubEditorTest, AutoSplayButtonAndDialog)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}}, {0, 0, 8});
    // The area reaches from y = 25 to 35. The array at y = 0 points along x and misses it, at y =
    // 30 it points at it, and turned by 180 degrees it points away, which is what the button
    // follows below.
    addListener(10, 1, {20, 30, 0}, rect(10, 25, 30, 35));
    editor->setObject(system);
    EXPECT_FALSE(editor->autoSplayButton()->isEnabled());
    system->set(QStringLiteral("ls.pos_y"), 30.0);
    EXPECT_TRUE(editor->autoSplayButton()->isEnabled());
    system->set(QStringLiteral("ls.dir_phi"), 180.0);
    EXPECT_FALSE(editor->autoSplayButton()->isEnabled());
    system->set(QStringLiteral("ls.dir_phi"), 0.0);
    ASSERT_TRUE(editor->autoSplayButton()->isEnabled());
    // The engine's signal: the area goes, another comes.
    exec("DELETE FROM listener_object_geometry WHERE listener_object_id=10; DELETE FROM listener_object WHERE id=10");
    // The rows were deleted in the database, so the model has to reload to notice. The button must
    // follow although the system itself has not changed.
    manager->listenerObjectsModel()->reload();
    EXPECT_FALSE(editor->autoSplayButton()->isEnabled());
    addListener(11, 1, {20, 30, 0}, rect(10, 25, 30, 35));
    EXPECT_TRUE(editor->autoSplayButton()->isEnabled());

    DialogAnswerer answerer;
    int opened = 0;
    bool accept = false;
    // Answers the modal dialog from inside runAutoSplay, which would otherwise wait for a user.
    // The flag is captured by reference, so the same handler rejects the first dialog and accepts
    // the second.
    answerer.otherModals = [&](QWidget *modal) {
        auto *dialog = qobject_cast<AutoSplayDialog *>(modal);
        ASSERT_TRUE(dialog);
        ++opened;
        accept ? dialog->accept() : dialog->reject();
    };
    editor->runAutoSplay();
    EXPECT_EQ(opened, 1);
    // A rejected dialog leaves the angles as they were.
    EXPECT_EQ(system->component(1)->mountAngle(), 0.0);
    EXPECT_EQ(system->component(2)->mountAngle(), 0.0);

    accept = true;
    editor->runAutoSplay();
    EXPECT_EQ(opened, 2);
    EXPECT_NE(system->component(2)->mountAngle(), 0.0);

    // The system goes while the dialog is open: nothing runs, nothing fails.
    answerer.otherModals = [&](QWidget *modal) {
        ++opened;
        // The system is removed before the dialog is accepted, so the editor returns from the
        // dialog to an array that no longer exists and must not run the algorithm on it.
        system->remove();
        static_cast<QDialog *>(modal)->accept();
    };
    editor->runAutoSplay();
    // The dialog did open a third time, so the removal happened while it was up and the test did
    // not pass for want of a dialog.
    EXPECT_EQ(opened, 3);
}
