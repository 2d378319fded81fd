/*
 * Drives small widgets and an address validator through events, clicks and resizes, then reads
 * back their state, position or painted pixels. The tests share no widgets: each builds its own on
 * the stack, so a QApplication must exist before they run. Those that depend on focus first show
 * and activate a window and park the focus on a neutral widget, because focus only moves inside an
 * active window. The overlay tests change only the parent's size and expect the child to follow.
 * The validator is called directly with whole and partial addresses, then through a line edit that
 * consults it on typing.
 */
#include "modelgui/actionpushbutton.h"
#include "modelgui/busyanimation.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/clickableicon.h"
#include "modelgui/extendedbusyanimation.h"
#include "modelgui/ipvalidator.h"
#include "modelgui/ledindicator.h"
#include "modelgui/matrixtableview.h"
#include "modelgui/plotcontrol.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QTest>

namespace {

// Whether the target took the event; an ignored wheel event goes on to the parent (the scrolling pane).
bool sendWheel(QWidget *target, int delta)
{
    const QPoint pos = target->rect().center();
    // The delta goes in as the angle delta, where 120 is one notch of a common wheel: positive
    // steps a spin box up, negative moves a combo box to its next entry.
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

TEST(CautiousBoxes, WheelScrollsThePaneUnlessTheBoxHasFocus)
{
    QScrollArea area;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *focusHolder = new QPushButton(QStringLiteral("holds the focus"));
    layout->addWidget(focusHolder);
    auto *spin = new CautiousSpinBox;
    auto *dspin = new CautiousDoubleSpinBox;
    auto *combo = new CautiousComboBox;
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    spin->setValue(5);
    dspin->setValue(5);
    combo->setCurrentIndex(1);
    layout->addWidget(spin);
    layout->addWidget(dspin);
    layout->addWidget(combo);
    // The spacing makes the content far taller than the 200 pixel area, so there is something to
    // scroll.
    layout->addSpacing(2000);
    // The scroll area takes ownership of the content, which in turn is the parent of the boxes, so
    // nothing here is deleted by hand.
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    QApplication::setActiveWindow(&area);
    focusHolder->setFocus();
    ASSERT_TRUE(focusHolder->hasFocus());

    // With Qt::WheelFocus a turn of the wheel could itself give the box the focus and so defeat
    // the rule tested below.
    for (QWidget *box : std::initializer_list<QWidget *> {spin, dspin, combo})
        EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);

    EXPECT_FALSE(sendWheel(spin, -120));
    EXPECT_FALSE(sendWheel(dspin, -120));
    EXPECT_FALSE(sendWheel(combo, -120));
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(dspin->value(), 5);
    EXPECT_EQ(combo->currentIndex(), 1);

    // With the focus the same wheel events act on the box: one notch up takes 5 to 6, and one
    // notch down takes the combo box from index 1 to 2.
    spin->setFocus();
    ASSERT_TRUE(spin->hasFocus());
    EXPECT_TRUE(sendWheel(spin, 120));
    EXPECT_EQ(spin->value(), 6);
    combo->setFocus();
    EXPECT_TRUE(sendWheel(combo, -120));
    EXPECT_EQ(combo->currentIndex(), 2);
}

TEST(LedIndicatorWidget, PaintsItsBrushRoundOrSquare)
{
    LedIndicator led;
    EXPECT_EQ(led.sizeHint(), QSize(24, 24));
    EXPECT_EQ(led.minimumSizeHint(), QSize(24, 24));
    led.resize(40, 30);
    led.setBrush(QBrush(Qt::red));
    QImage image(led.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the image, so
    // pixels the indicator does not paint stay white.
    led.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(QColor(image.pixel(20, 15)), QColor(Qt::red));
    // The pixel lies 11 left of and 11 above the centre (20, 15), about 15.6 away, which is
    // outside even a circle of the full height with its radius of 15.
    EXPECT_EQ(QColor(image.pixel(9, 4)), QColor(Qt::white)); // outside the circle's corner
    led.setRectangular(true);
    // Cleared again, so that red left from the round picture cannot satisfy the next check.
    image.fill(Qt::white);
    led.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::red));
}

TEST(ActionPushButtonWidget, MirrorsTheActionAndTriggersIt)
{
    QAction action(QStringLiteral("Upload"));
    action.setToolTip(QStringLiteral("Upload the preset"));
    action.setStatusTip(QStringLiteral("status"));
    action.setCheckable(true);
    ActionPushButton button(&action, QIcon());
    EXPECT_EQ(button.text(), QStringLiteral("Upload"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Upload the preset"));
    EXPECT_EQ(button.statusTip(), QStringLiteral("status"));
    EXPECT_TRUE(button.isCheckable());

    QSignalSpy triggered(&action, &QAction::triggered);
    button.click();
    // Exactly one trigger may arrive: a second one would flip the checkable action back to
    // unchecked.
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(button.isChecked());

    // These changes come after construction, so a button that copied the action's properties just
    // once would fail here.
    action.setEnabled(false);
    action.setText(QStringLiteral("Busy"));
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.text(), QStringLiteral("Busy"));
}

TEST(BusyOverlays, ExtendedAnimationCentresOnItsParentAndRuns)
{
    QWidget parent;
    parent.resize(400, 300);
    // Declared after its parent, the overlay is destroyed first and leaves the parent's child
    // list; in the other order the parent would delete an object on the stack.
    ExtendedBusyAnimation busy(QStringLiteral("://resources/busy.gif"), &parent);
    parent.show();
    // A child that is not explicitly hidden appears together with its parent, so the overlay has
    // to hide itself until it is set busy.
    EXPECT_FALSE(busy.isVisible());
    ASSERT_TRUE(busy.movie()->isValid());

    busy.setExplanation(QStringLiteral("Computing curves"));
    busy.setBusy(true);
    EXPECT_TRUE(busy.isVisible());
    EXPECT_EQ(busy.movie()->state(), QMovie::Running);
    EXPECT_EQ(busy.pos(), QPoint((400 - busy.width()) / 2, (300 - busy.height()) / 2));

    // The overlay is resized or moved by no call here; it has to notice the parent's resize while
    // it is running. The odd sizes also fix the rounding, as integer division drops the half
    // pixel.
    parent.resize(601, 201);
    EXPECT_EQ(busy.pos(), QPoint((601 - busy.width()) / 2, (201 - busy.height()) / 2));

    busy.setBusy(false);
    EXPECT_FALSE(busy.isVisible());
    EXPECT_EQ(busy.movie()->state(), QMovie::NotRunning);
}

TEST(BusyOverlays, PlainAnimationTakesTheSizeOfItsFirstFrame)
{
    QWidget parent;
    parent.resize(300, 300);
    BusyAnimation busy(QStringLiteral("://styled-busy.gif"), &parent);
    // The size is already there before anything is shown or set busy.
    EXPECT_EQ(busy.size(), QSize(48, 48));
    parent.show();
    busy.setBusy(true);
    // Centred in 300 pixels, a 48 pixel overlay starts at (300 - 48) / 2 = 126.
    EXPECT_EQ(busy.pos(), QPoint(126, 126));
    busy.setBusy(false);
    EXPECT_FALSE(busy.isVisible());
}

TEST(PlotControlWidget, SitsInItsCornerAndFollowsTheParent)
{
    QWidget plot;
    plot.resize(500, 300);
    PlotControl left(&plot);
    EXPECT_EQ(left.pos(), QPoint(5, 5));
    EXPECT_DOUBLE_EQ(left.opacity(), 0.7);

    PlotControl right(PlotControl::TopRight, &plot);
    // The control's own width counts in its position: 500 - 100 - 5 = 395, and 695 once the plot
    // is 800 wide.
    right.resize(100, 40);
    plot.show();
    EXPECT_EQ(right.pos(), QPoint(500 - 100 - 5, 5));
    plot.resize(800, 300);
    EXPECT_EQ(right.pos(), QPoint(800 - 100 - 5, 5));
    EXPECT_EQ(left.pos(), QPoint(5, 5));

    // Sent by hand, so the change of opacity does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&right, &enter);
    EXPECT_DOUBLE_EQ(right.opacity(), 0.99);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&right, &leave);
    EXPECT_DOUBLE_EQ(right.opacity(), 0.7);
}

TEST(ClickableIconWidget, ReportsClicksAndTakesItsPictureSize)
{
    ClickableIcon icon(QStringLiteral("://resources/mono/col-ffffff/gear32.png"),
                       QStringLiteral("://resources/mono/col-808080/gear32.png"));
    EXPECT_EQ(icon.sizeHint(), QSize(32, 32));
    // The second picture is the one shown under the pointer, and it is set through the style
    // sheet's hover rule.
    EXPECT_TRUE(icon.styleSheet().contains(QLatin1String("QLabel:hover { image: url(://resources/mono/col-808080")));
    QSignalSpy clicked(&icon, &ClickableIcon::clicked);
    QTest::mouseClick(&icon, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(MatrixTableViewWidget, ReportsFocus)
{
    QWidget window;
    auto *table = new MatrixTableView(&window);
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    // The spies start only after the focus is parked elsewhere, so focus changes caused by showing
    // the window are not counted.
    QSignalSpy focused(table, &MatrixTableView::focused);
    QSignalSpy unfocused(table, &MatrixTableView::unfocused);
    table->setFocus();
    EXPECT_EQ(focused.count(), 1);
    EXPECT_EQ(unfocused.count(), 0);
    other->setFocus();
    EXPECT_EQ(unfocused.count(), 1);
}

TEST(IpValidatorCases, JudgesAddressesAsTypedIntoAMask)
{
    // Underscores are the blanks of a mask. A partly blank number such as "1__" is accepted, and
    // so is one wholly blank number beside filled ones, while an entirely blank address is still
    // in progress, like 0.0.0.0.
    const struct
    {
        const char *text;
        QValidator::State state;
    } cases[] = {
        {"192.168.001.010", QValidator::Acceptable},
        {"192.168.1.10", QValidator::Acceptable},
        {"0.0.0.0", QValidator::Intermediate},
        {"___.___.___.___", QValidator::Intermediate},
        {"256.1.1.1", QValidator::Invalid},
        {"...", QValidator::Invalid},
        {"abc", QValidator::Invalid},
        {"", QValidator::Invalid},
        {"1__.2.3.4", QValidator::Acceptable},
        {"___.2.3.4", QValidator::Acceptable},
        {"10.0.0.___", QValidator::Acceptable},
    };
    IpValidator validator;
    for (const auto &c : cases) {
        // The validator gets text and cursor by reference and could rewrite both, so each case
        // passes fresh copies and checks them afterwards.
        QString text = QString::fromLatin1(c.text);
        int pos = 3;
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << "the input is left as typed";
        EXPECT_EQ(pos, 3);
    }
}

// Without an input mask the dots are typed too: every prefix of an address is an entry in progress, and a number that
// is not four decimal parts (the host address parser reads "10" or "192.168.1" as whole addresses) is none.
TEST(IpValidatorCases, PartialAddressesAreEntriesInProgress)
{
    const struct
    {
        const char *text;
        QValidator::State state;
    } cases[] = {
        {"192", QValidator::Intermediate},        {"192.", QValidator::Intermediate},
        {"192.168.1", QValidator::Intermediate},  {"192.168.1.", QValidator::Intermediate},
        {"3232235786", QValidator::Invalid},      {"0x7f.0.0.1", QValidator::Invalid},
        {"192..1.10", QValidator::Invalid},       {"192.168.1.10.", QValidator::Invalid},
        {"192.168.1.10", QValidator::Acceptable},
    };
    IpValidator validator;
    for (const auto &c : cases) {
        QString text = QString::fromLatin1(c.text);
        int pos = text.size();
        EXPECT_EQ(validator.validate(text, pos), c.state) << c.text;
    }
}

TEST(IpValidatorCases, AnAddressCanBeTypedIntoAPlainLineEdit)
{
    QLineEdit edit;
    IpValidator validator;
    edit.setValidator(&validator);
    // A line edit rejects a key when the resulting text is Invalid, so a single prefix judged that
    // way would leave a character missing from the final text.
    QTest::keyClicks(&edit, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(edit.text(), QStringLiteral("192.168.1.10"));
    EXPECT_TRUE(edit.hasAcceptableInput());
}

} // namespace
