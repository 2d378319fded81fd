/*
 * Exercises an EQ table through real widgets, from a keystroke, click or drag down to the stored
 * value. The fixture wires a layered user preset, a table model, a plot and a view whose delegate
 * makes the cell editors and buttons. In the view a column is a band and the rows are its fields:
 * 0 on/off, 1 type, 2 frequency, 3 gain, 4 quality, 5 reset. Edits are read back from the preset
 * by address, so an editor that merely shows the right number does not pass. Buttons exist only
 * after a paint, and typing needs an active window.
 */
#include "communication/zubmockdevicefixture.h"
#include "zubcontroller/layereduserpreset.h"

#include "editorwidgets/eqmarker.h"
#include "modelgui/frequencydoublespinbox.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "support/eventloop.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtabledelegate.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pchelper.h"

#include <gtest/gtest.h>

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace test_pceqtabledelegate {

using namespace TuvTags;

namespace {

// n counts from zero, so input(0) is input 1. child() extends the address by a tag and an index,
// as in input(0).child(Eq, 3).child(Gain) for the gain of the fourth band.
TreeItemAddress input(int n)
{
    return TreeItemAddress {TuvTags::Device, 0, Input, n};
}

// The turned table of input 1 of a user preset whose inputs have 6 and 4 user bands, wired as a tab wires it.
class PcEqTableDelegateTest : public testing::Test
{
protected:
    PcEqTableDelegateTest()
    {
        Palette::initQelPalette();
        // The base preset must be complete before it is moved into layeredOn(); base is not to be
        // used after that. A test that needs it later asks the user preset for it.
        auto base = FactoryPresetBuilder::make(amplifierRepository(), 2, 2);
        FactoryPresetBuilder::setEqs(base.get(), input(0), QVector<bool>(6, true).toList());
        FactoryPresetBuilder::setEqs(base.get(), input(1), QVector<bool>(4, true).toList());
        user = ControllerTest::layeredOn(amplifierRepository(), std::move(base));
        // Start values the tests count on: band 0 at 100 Hz up to band 5 at 600 Hz, each with gain
        // 1, quality 0.7 and switched on. The quality test reads the 0.7 back.
        for (int band = 0; band < 6; ++band)
            ControllerTest::setBand(user.get(), input(0), band, QStringLiteral("Bell"), 100.0 * (band + 1), 1.0, 0.7,
                                    true);
        model = std::make_unique<PcEqTableModel>(user.get(), input(0));
        gui = std::make_unique<PcEqGui>();
        PcHelper::prepareEqGui(gui.get(), &view, model.get(), user->presetDescription());
        // prepareEqGui() has to run first, since it gives the view its delegate. The pointer is
        // only borrowed, and it is null if the view has a delegate of another type.
        delegate = qobject_cast<PcEqTableDelegate *>(view.itemDelegate());
        view.resize(800, 182);
    }

    // Painting makes the cell buttons.
    void paint()
    {
        // grab() renders the view at once, so the cells are painted without waiting for the window
        // system to expose the window.
        view.show();
        view.grab();
    }

    QPushButton *button(int row, int band) const
    {
        // Asks the view's own model, which is the turned one: the field is the row and the band
        // the column, the reverse of PcEqTableModel. The result is null while the cell has no
        // widget, or one that is not a push button.
        return qobject_cast<QPushButton *>(view.indexWidget(view.model()->index(row, band)));
    }

    // The order matters: members are destroyed last to first, so the view goes before the plot,
    // the model and the preset it was wired to, and the model before the preset it was built on.
    std::unique_ptr<DevicePreset> user;
    std::unique_ptr<PcEqTableModel> model;
    std::unique_ptr<PcEqGui> gui;
    QTableView view;
    PcEqTableDelegate *delegate = nullptr;
};

TEST_F(PcEqTableDelegateTest, EachFieldGetsItsEditorAndNamesItsBand)
{
    ASSERT_NE(delegate, nullptr);
    QSignalSpy hovered(delegate, &PcEqTableDelegate::elementHovered);
    const QStyleOptionViewItem option;
    const QModelIndex type = view.model()->index(1, 3);
    // The delegate is called directly, not through the view, so the test owns the editor. The
    // unique_ptr deletes it while the viewport is still alive, which also takes it off the
    // viewport's list of children.
    std::unique_ptr<QWidget> editor(delegate->createEditor(view.viewport(), option, type));
    auto *combo = qobject_cast<QComboBox *>(editor.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(4), QStringLiteral("Bell"));
    EXPECT_EQ(combo->itemData(4, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));

    editor.reset(delegate->createEditor(view.viewport(), option, view.model()->index(2, 3)));
    auto *frequency = qobject_cast<FrequencyDoubleSpinBox *>(editor.get());
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->minimum(), 20);
    EXPECT_EQ(frequency->maximum(), 24000);
    // Without keyboard tracking the box does not signal a new value for each key. Typing 250 would
    // otherwise pass through 2 and 25 on the way.
    EXPECT_FALSE(frequency->keyboardTracking());
    EXPECT_EQ(frequency->alignment(), Qt::AlignCenter);

    editor.reset(delegate->createEditor(view.viewport(), option, view.model()->index(3, 3)));
    auto *gain = qobject_cast<QDoubleSpinBox *>(editor.get());
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->minimum(), -80);
    EXPECT_EQ(gain->maximum(), 50);
    EXPECT_EQ(gain->decimals(), 1);
    EXPECT_EQ(gain->singleStep(), 1.0);
    EXPECT_EQ(gain->suffix(), QStringLiteral(" dB"));

    editor.reset(delegate->createEditor(view.viewport(), option, view.model()->index(4, 3)));
    auto *quality = qobject_cast<QDoubleSpinBox *>(editor.get());
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->decimals(), 2);
    EXPECT_DOUBLE_EQ(quality->minimum(), 0.1);
    EXPECT_EQ(quality->maximum(), 1000);
    EXPECT_TRUE(quality->suffix().isEmpty());

    // The on/off and reset rows hold buttons, so there is no editor to make, but asking for one
    // still has to name the band.
    for (int row : {0, 5})
        EXPECT_EQ(delegate->createEditor(view.viewport(), option, view.model()->index(row, 3)), nullptr) << row;
    // Four editors and two refusals make six calls, each reporting column 3 once.
    ASSERT_EQ(hovered.count(), 6);
    for (const auto &args : qAsConst(hovered))
        EXPECT_EQ(args.at(0).toInt(), 3);
}

TEST_F(PcEqTableDelegateTest, QualityStepsFollowTheValueAndEveryStepWritesAtOnce)
{
    const QModelIndex cell = view.model()->index(4, 2);
    // Set up before the editor opens, so that a write caused by merely loading the value into the
    // box would be counted.
    QSignalSpy written(user.get(), &DevicePreset::valueChanged);
    view.openPersistentEditor(cell);
    auto *box = qobject_cast<QDoubleSpinBox *>(view.indexWidget(cell));
    ASSERT_NE(box, nullptr);
    EXPECT_DOUBLE_EQ(box->value(), 0.7);
    EXPECT_EQ(written.count(), 0) << "opening an editor is no edit";
    EXPECT_DOUBLE_EQ(box->singleStep(), 0.05);

    const TreeItemAddress quality = input(0).child(Eq, 2).child(Quality);
    // The values jump up and down between ranges, so a step left over from the previous value
    // would show: 25 needs 2, then 0.4 needs 0.05 again. Each value must be in the preset right
    // after setValue(), with the editor still open.
    const struct
    {
        double value;
        double step;
    } cases[] = {{1.5, 0.1}, {25, 2}, {0.4, 0.05}, {150, 10}};
    for (const auto &c : cases) {
        box->setValue(c.value);
        EXPECT_DOUBLE_EQ(box->singleStep(), c.step) << c.value;
        EXPECT_DOUBLE_EQ(user->readValue(quality).toDouble(), c.value);
    }
    // The last case left the box at 150 with a step of 10, hence 160.
    box->stepUp();
    EXPECT_DOUBLE_EQ(user->readValue(quality).toDouble(), 160);
}

// The box opens on the band's frequency without a value change of its own: its arrows and wheel must step as that
// frequency's step, and its text must be in hertz or kilohertz as that frequency is, from the first step on.
TEST_F(PcEqTableDelegateTest, FrequencyStepsFollowTheBandsFrequencyFromTheStart)
{
    // The expected steps are 200 at 2500 Hz, 10 at 150 Hz, 1000 at 12000 Hz and 5 at 40 Hz. Preset
    // values are in hertz even where the box shows kilohertz.
    const struct
    {
        double opened;
        double stepped;
    } cases[] = {{2500, 2700}, {150, 160}, {12000, 13000}, {40, 45}};
    int band = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opened);
        const TreeItemAddress frequency = input(0).child(Eq, band).child(Frequency);
        // Written before the editor opens, so the box meets the frequency as its first value. Each
        // case takes a band of its own and so gets a fresh box.
        user->writeValue(frequency, c.opened);
        const QModelIndex cell = view.model()->index(2, band);
        view.openPersistentEditor(cell);
        auto *box = qobject_cast<FrequencyDoubleSpinBox *>(view.indexWidget(cell));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->suffix(), c.opened < 1000 ? QStringLiteral(" Hz") : QStringLiteral(" kHz"));
        // This is the first change the box sees. A step size worked out only on a value change
        // would still be the default one here.
        box->stepUp();
        EXPECT_DOUBLE_EQ(user->readValue(frequency).toDouble(), c.stepped);
        view.closePersistentEditor(cell);
        ++band;
    }
}

TEST_F(PcEqTableDelegateTest, CellButtonsSwitchResetAndReportTheBandEntered)
{
    paint();
    QPushButton *onOff = button(0, 3);
    QPushButton *reset = button(5, 3);
    ASSERT_NE(onOff, nullptr);
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(onOff->isCheckable());
    EXPECT_TRUE(onOff->isChecked());
    EXPECT_TRUE(onOff->property("glowing").toBool());
    EXPECT_EQ(onOff->property("eqId").toInt(), 3);
    EXPECT_EQ(reset->property("eqId").toInt(), 3);

    QSignalSpy hovered(delegate, &PcEqTableDelegate::elementHovered);
    for (QPushButton *b : {onOff, reset}) {
        // The event is sent straight to the button, so the test does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(b, &enter);
    }
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_EQ(hovered.at(0).at(0).toInt(), 3);
    EXPECT_EQ(hovered.at(1).at(0).toInt(), 3);

    const TreeItemAddress band = input(0).child(Eq, 3);
    onOff->click();
    EXPECT_FALSE(user->readValue(band.child(Active)).toBool());
    // Moves the band away from its base value, so that the reset has something to restore.
    user->writeValue(band.child(Frequency), 5000.0);
    reset->click();
    const auto *base = qvariant_cast<DevicePreset *>(user->readValue(UserPresetContext::basePresetAddress()));
    ASSERT_NE(base, nullptr);
    // If the base preset held 5000 too, the next comparison would pass even without a reset.
    EXPECT_NE(base->readValue(band.child(Frequency)).toDouble(), 5000.0);
    EXPECT_EQ(user->readValue(band.child(Frequency)), base->readValue(band.child(Frequency)));
    QSignalSpy resets(delegate, &PcEqTableDelegate::resetRequested);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(PcEqTableDelegateTest, ButtonsOfBandsBeyondTheLinkedPartnersAreDisabled)
{
    // Link 0 joins input 1 with input 2, which has 4 bands. Bands 0 to 3 therefore stay usable and
    // bands 4 and 5 do not, although input 1 still has 6.
    user->writeValue(TreeItemAddress {TuvTags::Device, 0, StereoLink, 0}, true);
    paint();
    for (int band = 0; band < 6; ++band) {
        for (int row : {0, 5}) {
            ASSERT_NE(button(row, band), nullptr);
            EXPECT_EQ(button(row, band)->isEnabled(), band < 4) << row << "," << band;
        }
    }
    const bool before = user->readValue(input(0).child(Eq, 5).child(Active)).toBool();
    // click() on a disabled button does nothing, so the band keeps its state.
    button(0, 5)->click();
    EXPECT_EQ(user->readValue(input(0).child(Eq, 5).child(Active)).toBool(), before);
}

// The plot above the table reaches the same bands: one the table shows disabled is not edited through the plot's
// band menu, its marker or the marker's menu either.
TEST_F(PcEqTableDelegateTest, ThePlotLeavesBandsBeyondTheLinkedPartnersAlone)
{
    user->writeValue(TreeItemAddress {TuvTags::Device, 0, StereoLink, 0}, true);
    gui->resize(800, 300);
    // The plot has to be laid out before markers have usable positions, so it is shown and its
    // events are handled before the updates.
    gui->show();
    QApplication::processEvents();
    gui->updateAll();
    gui->updateActions();
    const QList<QAction *> &switches = gui->bandActions();
    for (int band = 0; band < 6; ++band) {
        // A band beyond the limit stays listed in the menu and is only greyed out.
        EXPECT_TRUE(switches.at(band)->isVisible()) << band;
        EXPECT_EQ(switches.at(band)->isEnabled(), band < 4) << band;
    }

    const TreeItemAddress beyond = input(0).child(Eq, 5);
    const double frequency = user->readValue(beyond.child(Frequency)).toDouble();
    const double gain = user->readValue(beyond.child(Gain)).toDouble();
    EqMarker *marker = gui->markers().at(5);
    ASSERT_TRUE(marker->isVisible());
    // Puts the pointer on the marker first, as a real drag would begin, so that the press below
    // meets a marker already entered.
    QEnterEvent enter(marker->relativeCentre(), marker->relativeCentre(), marker->mapToGlobal(QPoint()));
    QApplication::sendEvent(marker, &enter);
    const QPoint from = marker->centre();
    // Right and up, since y grows downwards. On a band that can be edited such a drag would be
    // expected to alter both frequency and gain, so both are compared.
    const QPoint to = from + QPoint(120, -40);
    const auto mouse = [this](QEvent::Type type, const QPoint &at) {
        // Follows Qt's rules for mouse events: a move names no button of its own but lists the
        // held one, and a release no longer lists the button let go.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, gui->canvas()->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(gui->canvas(), &event);
    };
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, to);
    mouse(QEvent::MouseButtonRelease, to);
    EXPECT_DOUBLE_EQ(user->readValue(beyond.child(Frequency)).toDouble(), frequency);
    EXPECT_DOUBLE_EQ(user->readValue(beyond.child(Gain)).toDouble(), gain);
    // The refused drag must not leave a drag cursor set for the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_NE(marker->typeGroup(), nullptr);
    EXPECT_FALSE(marker->typeGroup()->isEnabled());
    // Band 3 is the last one the partner also has, so its menu stays enabled.
    EXPECT_TRUE(gui->markers().at(3)->typeGroup()->isEnabled());
}

// A number typed into a band's field counts once the field is left, by Return, by Tab or for another control, as it
// does in the tab's other boxes; it must not fall back to the old value unnoticed.
TEST_F(PcEqTableDelegateTest, ATypedValueIsWrittenWhenTheFieldIsLeft)
{
    // Gives the focus somewhere to go outside the table. It is a local of the test and so is
    // destroyed before the view that is its parent.
    QLineEdit elsewhere(&view);
    view.show();
    view.activateWindow();
    // Focus changes reach widgets only in an active window, and leaving a field is a focus change.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The tag doubles as the last part of the preset address, so it must match the preset's own
    // spelling.
    const struct
    {
        const char *tag;
        int row;
        const char *keys;
        double value;
    } fields[] = {{"frequency", 2, "250", 250}, {"gain", 3, "-6", -6}, {"quality", 4, "2.5", 2.5}};
    const struct
    {
        const char *name;
        std::function<void(QWidget *)> leave;
    } ways[] = {
        {"return", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Return); }},
        {"tab", [](QWidget *box) { QTest::keyClick(box, Qt::Key_Tab); }},
        {"another control", [&elsewhere](QWidget *) { elsewhere.setFocus(); }},
    };
    // Nine edits walk over six bands: frequency on 0 to 2, gain on 3 to 5, quality on 0 to 2. No
    // field of a band is edited twice, so each starts from the fixture's value and not from the
    // number about to be typed.
    int band = 0;
    for (const auto &field : fields) {
        for (const auto &way : ways) {
            SCOPED_TRACE(std::string(field.tag) + " left by " + way.name);
            const QModelIndex cell = view.model()->index(field.row, band);
            const TreeItemAddress address = input(0).child(Eq, band).child(QLatin1String(field.tag));
            // The previous round may have left the focus on the other control.
            view.setFocus();
            view.edit(cell);
            auto *box = qobject_cast<QAbstractSpinBox *>(view.indexWidget(cell));
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->hasFocus());
            // Makes the keys replace the old text instead of being added to it.
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(field.keys));
            way.leave(box);
            // The view drops a closed editor through the event loop, so the test has to let events
            // run before it reads the value.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.indexWidget(cell); }));
            EXPECT_DOUBLE_EQ(user->readValue(address).toDouble(), field.value);
            band = (band + 1) % 6;
        }
    }
}

// The band is announced changed while a number is typed into one of its fields: the pointer moves onto or off its
// marker, or the plot writes another of its values. The number typed must be the one stored.
TEST_F(PcEqTableDelegateTest, ANumberBeingTypedSurvivesOtherChangesOfItsBand)
{
    QLineEdit elsewhere(&view);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const struct
    {
        const char *tag;
        int row;
        double before;
        const char *keys;
        double value;
    } fields[] = {{"quality", 4, 1, "3.5", 3.5}, {"frequency", 2, 1000, "2100", 2100}, {"gain", 3, 1, "-4.5", -4.5}};
    const int band = 1;
    // The order counts: the pointer can only leave a band it was put on by the change before.
    const struct
    {
        const char *name;
        std::function<void()> meanwhile;
    } changes[] = {
        {"pointer onto the band", [this] { model->setHoveredEq(band); }},
        {"pointer off the band", [this] { model->setHoveredEq(-1); }},
        {"active written", [this] { user->writeValue(input(0).child(Eq, band).child(Active), false); }},
    };
    for (const auto &field : fields) {
        for (const auto &change : changes) {
            SCOPED_TRACE(std::string(field.tag) + ", " + change.name);
            const TreeItemAddress address = input(0).child(Eq, band).child(QLatin1String(field.tag));
            user->writeValue(address, field.before);
            // The last change switches the band off. Without this, writing false for the next
            // field would alter nothing and announce nothing.
            user->writeValue(input(0).child(Eq, band).child(Active), true);
            const QModelIndex cell = view.model()->index(field.row, band);
            view.setFocus();
            view.edit(cell);
            auto *box = qobject_cast<QAbstractSpinBox *>(view.indexWidget(cell));
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->hasFocus());
            box->selectAll();
            QTest::keyClicks(box, QLatin1String(field.keys));
            // Happens while the digits are typed but not yet stored. A view answers dataChanged by
            // loading the model's value into open editors in the range, which would put the old
            // number back over them.
            change.meanwhile();
            elsewhere.setFocus();
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.indexWidget(cell); }));
            EXPECT_DOUBLE_EQ(user->readValue(address).toDouble(), field.value);
        }
    }
}

TEST_F(PcEqTableDelegateTest, TheBandHoveredInThePlotIsFramedTopAndBottom)
{
    paint();
    model->setHoveredEq(2);
    // Repaints before the properties are read. The band's column runs from row 0 to row 5, so its
    // frame has its top edge on the on/off button and its bottom edge on the reset button.
    view.grab();
    EXPECT_TRUE(button(0, 2)->property("highlightTop").toBool());
    EXPECT_TRUE(button(5, 2)->property("highlightBottom").toBool());
    EXPECT_FALSE(button(0, 1)->property("highlightTop").toBool());
    model->setHoveredEq(-1);
    view.grab();
    EXPECT_FALSE(button(0, 2)->property("highlightTop").toBool());
}

} // namespace

} // namespace test_pceqtabledelegate
