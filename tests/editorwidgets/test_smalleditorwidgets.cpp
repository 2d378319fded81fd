#include "editorwidgets/accordeonwidget.h"
#include "editorwidgets/accordeonwidgetitem.h"
#include "editorwidgets/configurationglassoverlay.h"
#include "editorwidgets/glassoverlay.h"
#include "editorwidgets/plusminuswidget.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"
#include "support/showntext.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The buttons are flat: their pictures lie on the widget's own background, light or dark with the desktop.
TEST(PlusMinusWidget, PicturesStandOutFromTheBackgroundOnLightAndDarkDesktops)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        const TestSupport::DesktopScheme desktop(dark);
        PlusMinusWidget widget;
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        // A picture is not text: WCAG asks 3:1 of graphics that carry meaning.
        EXPECT_GE(TestSupport::iconContrast(widget.minusButton()), 3.0);
        EXPECT_GE(TestSupport::iconContrast(widget.plusButton()), 3.0);
    }
}

TEST(PlusMinusWidget, DisabledMinusIgnoresClicksWhilePlusStillEmits)
{
    PlusMinusWidget widget;
    widget.show();
    QSignalSpy plus(&widget, &PlusMinusWidget::plusClicked);
    QSignalSpy minus(&widget, &PlusMinusWidget::minusClicked);
    widget.setMinusEnabled(false);
    QTest::mouseClick(widget.minusButton(), Qt::LeftButton);
    QTest::mouseClick(widget.plusButton(), Qt::LeftButton);
    EXPECT_EQ(minus.count(), 0);
    EXPECT_EQ(plus.count(), 1);
    widget.setMinusEnabled(true);
    widget.setPlusEnabled(false);
    QTest::mouseClick(widget.minusButton(), Qt::LeftButton);
    QTest::mouseClick(widget.plusButton(), Qt::LeftButton);
    EXPECT_EQ(minus.count(), 1);
    EXPECT_EQ(plus.count(), 1);
    EXPECT_FALSE(widget.minusButton()->icon().isNull());
    EXPECT_FALSE(widget.plusButton()->icon().isNull());
}

TEST(GlassOverlay, DownloadTextStaysForALaterPlainBlocking)
{
    QWidget host;
    auto *overlay = new GlassOverlay(&host);
    host.show();
    EXPECT_FALSE(overlay->isVisible());
    overlay->beginBlockingForDownload(QStringLiteral("Preset A"));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->title(), QStringLiteral("Please Wait..."));
    EXPECT_EQ(overlay->text(), QStringLiteral("downloading \"Preset A\" from device"));
    EXPECT_EQ(overlay->animation()->state(), QMovie::Running);
    overlay->beginBlocking();
    EXPECT_EQ(overlay->text(), QStringLiteral("downloading \"Preset A\" from device"));
    overlay->beginBlockingForFirComputation(QStringLiteral("X"));
    EXPECT_EQ(overlay->text(), QStringLiteral("computing FIR for \"X\""));
}

// Preset names come from project files and devices: one that reads as markup is shown as it is.
TEST(GlassOverlay, ShowsANameThatReadsAsMarkupAsItIs)
{
    QWidget host;
    auto *overlay = new GlassOverlay(&host);
    const QString name = QStringLiteral("<b>Amp</b> <A>");
    const auto shown = [overlay] {
        for (const QLabel *label : overlay->findChildren<QLabel *>()) {
            if (label->text() == overlay->text())
                return TestSupport::shownText(label);
        }
        return QString();
    };
    overlay->beginBlockingForDownload(name);
    EXPECT_EQ(shown(), "downloading \"" + name + "\" from device");
    overlay->beginBlockingForFirComputation(name);
    EXPECT_EQ(shown(), "computing FIR for \"" + name + "\"");
}

TEST(GlassOverlay, EndBlockingTwiceLeavesItHiddenAndStopped)
{
    QWidget host;
    auto *overlay = new GlassOverlay(&host);
    host.show();
    overlay->beginBlocking();
    overlay->endBlocking();
    overlay->endBlocking();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->animation()->state(), QMovie::NotRunning);
    EXPECT_TRUE(overlay->animation()->isValid());
}

namespace {

bool focusWithin(const QWidget *overlay)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus == overlay || overlay->isAncestorOf(focus);
}

// A window with a box under the overlay that has the keyboard, half-way through typing "-20".
struct KeyboardHost
{
    KeyboardHost()
    {
        window.resize(400, 300);
        pane = new QWidget(&window);
        pane->setGeometry(0, 0, 400, 300);
        box = new QSpinBox(pane);
        box->setRange(-40, 40);
        // As the panes' boxes: a value is taken when the entry ends, not on every key.
        box->setKeyboardTracking(false);
        box->move(10, 10);
        window.show();
        window.activateWindow();
    }

    bool startTyping()
    {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("-2"));
        return QApplication::focusWidget() == box && box->text() == QStringLiteral("-2") && box->value() == 0;
    }

    QWidget window;
    QWidget *pane;
    QSpinBox *box;
};

} // namespace

// While a preset is computed or downloaded the whole window is blocked: neither the keys (arrows, Tab, shortcuts)
// nor the value being typed when it came up reach a control under it.
TEST(GlassOverlay, KeepsTheKeyboardFromTheControlsUnderIt)
{
    KeyboardHost host;
    auto *overlay = new GlassOverlay(&host.window);
    overlay->setFixedSize(host.window.size());
    auto *save = new QAction(&host.window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    host.window.addAction(save);
    QSignalSpy saved(save, &QAction::triggered);
    QSignalSpy changed(host.box, QOverload<int>::of(&QSpinBox::valueChanged));
    ASSERT_TRUE(host.startTyping());

    overlay->beginBlockingForFirComputation(QStringLiteral("Preset A"));
    EXPECT_TRUE(focusWithin(overlay)) << QApplication::focusWidget();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Tab, Qt::Key_Up, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Up}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(focusWithin(overlay)) << QApplication::focusWidget();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(host.box->value(), 0);

    overlay->endBlocking();
    QTest::keyClick(&host.window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saved.count(), 1);
}

// Choosing another preset with the arrow keys may wait for a write-back under the overlay: once it lifts, the
// keyboard is back where it was, not on some control whose value the next arrow key would change.
TEST(GlassOverlay, GivesTheKeyboardBackWhereItWasWhenLifted)
{
    KeyboardHost host;
    auto *overlay = new GlassOverlay(&host.window);
    overlay->setFixedSize(host.window.size());
    // Built after the overlay as the window's panes are: next to it in the focus chain.
    auto *next = new QSpinBox(host.pane);
    next->move(10, 60);
    next->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    host.box->setFocus();

    overlay->beginBlockingForFirComputation(QStringLiteral("Preset A"));
    ASSERT_TRUE(focusWithin(overlay)) << QApplication::focusWidget();
    overlay->endBlocking();
    EXPECT_EQ(QApplication::focusWidget(), host.box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(next->value(), 0);
}

// A pane that becomes blocked (another preset was chosen) keeps the keyboard from its controls, also when Tab is
// pressed on its "Recompute FIR" button, and drops what was being typed in it.
TEST(ConfigurationGlassOverlay, KeepsTheKeyboardFromThePaneUnderIt)
{
    KeyboardHost host;
    auto *overlay = new ConfigurationGlassOverlay(host.pane);
    overlay->setFixedSize(host.pane->size());
    QSignalSpy changed(host.box, QOverload<int>::of(&QSpinBox::valueChanged));
    ASSERT_TRUE(host.startTyping());

    overlay->block(Zub::OlderVersion);
    EXPECT_TRUE(focusWithin(overlay)) << QApplication::focusWidget();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    overlay->recomputeButton()->setFocus();
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Up, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Up, Qt::Key_Backtab}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(focusWithin(overlay)) << QApplication::focusWidget();
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(host.box->value(), 0);
}

// A blocked pane takes the keyboard only from its own controls: typing elsewhere in the window goes on.
TEST(ConfigurationGlassOverlay, LeavesTheKeyboardOutsideThePane)
{
    KeyboardHost host;
    host.pane->setGeometry(0, 0, 400, 200);
    auto *elsewhere = new QLineEdit(&host.window);
    elsewhere->setGeometry(0, 250, 200, 30);
    elsewhere->show();
    auto *overlay = new ConfigurationGlassOverlay(host.pane);
    overlay->setFixedSize(host.pane->size());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    elsewhere->setFocus();
    QTest::keyClicks(elsewhere, QStringLiteral("ab"));
    overlay->block(Zub::NewerVersion);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
    EXPECT_EQ(elsewhere->text(), QStringLiteral("abc"));
}

// Tab and Backtab pass over a blocked pane's controls to its button and on to the rest of the window, both ways.
TEST(ConfigurationGlassOverlay, TabPassesOverThePaneUnderIt)
{
    QWidget window;
    window.resize(400, 300);
    auto *before = new QLineEdit(&window);
    before->setGeometry(0, 0, 200, 30);
    auto *pane = new QWidget(&window);
    pane->setGeometry(0, 40, 400, 200);
    auto *box = new QSpinBox(pane);
    auto *list = new QComboBox(pane);
    list->move(0, 40);
    auto *overlay = new ConfigurationGlassOverlay(pane);
    overlay->setFixedSize(pane->size());
    // Built after the overlay as the panes' contents are: next to its button in the focus chain.
    auto *later = new QSpinBox(pane);
    later->move(0, 80);
    auto *after = new QLineEdit(&window);
    after->setGeometry(0, 250, 200, 30);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    overlay->block(Zub::DifferentVersion);

    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key == Qt::Key_Tab ? "Tab" : "Backtab");
        before->setFocus();
        QSet<QWidget *> reached;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            reached.insert(QApplication::focusWidget());
        }
        EXPECT_EQ(reached, (QSet<QWidget *> {before, overlay->recomputeButton(), after}));
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            EXPECT_FALSE(pane->isAncestorOf(QApplication::focusWidget()) && !focusWithin(overlay))
                << QApplication::focusWidget();
        }
    }
    EXPECT_EQ(box->value(), 0);
    EXPECT_EQ(later->value(), 0);
}

// A list opened in the pane lies above the overlay; a choice in it would still change the blocked preset.
TEST(ConfigurationGlassOverlay, ClosesAListOpenedInThePane)
{
    KeyboardHost host;
    auto *list = new QComboBox(host.pane);
    list->addItems({QStringLiteral("A"), QStringLiteral("B")});
    auto *overlay = new ConfigurationGlassOverlay(host.pane);
    overlay->setFixedSize(host.pane->size());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    list->setFocus();
    list->showPopup();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    overlay->block(Zub::OlderVersion);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(focusWithin(overlay)) << QApplication::focusWidget();
    EXPECT_EQ(list->currentIndex(), 0);
}

TEST(ConfigurationGlassOverlay, BlockTextsByReason)
{
    const struct {
        int reason;
        QString version;
    } cases[] = {
        {0, QString()},
        {1, QStringLiteral("an older version")},
        {2, QStringLiteral("a newer version")},
        {3, QStringLiteral("a different version")},
        {7, QString()},
    };
    for (const auto &c : cases) {
        QWidget host;
        auto *overlay = new ConfigurationGlassOverlay(&host);
        host.show();
        overlay->block(static_cast<Zub::ConfigurationBlockReason>(c.reason));
        EXPECT_EQ(overlay->text(), QStringLiteral("The FIR filters for this Preset were computed with %1 of the "
                                                  "algorithm and may change if recomputed by this version.")
                                       .arg(c.version))
            << c.reason;
        EXPECT_TRUE(overlay->isVisible()) << c.reason;
    }
}

TEST(ConfigurationGlassOverlay, RecomputeEmitsAndLeavesTheOverlayShown)
{
    QWidget host;
    auto *overlay = new ConfigurationGlassOverlay(&host);
    host.resize(400, 300);
    overlay->setFixedSize(host.size());
    host.show();
    overlay->block(Zub::OlderVersion);
    QSignalSpy unblocked(overlay, &ConfigurationGlassOverlay::unblockedByUser);
    EXPECT_EQ(overlay->recomputeButton()->text(), QStringLiteral("Recompute FIR"));
    QTest::mouseClick(overlay->recomputeButton(), Qt::LeftButton);
    EXPECT_EQ(unblocked.count(), 1);
    EXPECT_TRUE(overlay->isVisible());
}

TEST(AccordeonWidget, CollapsedSectionsGiveUpTheirStretchAndRegainTheirOwn)
{
    AccordeonWidget accordeon;
    QWidget *sections[4];
    const int stretch[4] = {1, 0, 0, 0};
    const char *titles[4] = {"Amplitude", "Phase", "Group Delay", "FIR Coeffs"};
    for (int i = 0; i < 4; ++i) {
        sections[i] = new QWidget;
        sections[i]->setMinimumHeight(20);
        accordeon.addWidget(sections[i], QLatin1String(titles[i]), stretch[i]);
    }
    accordeon.resize(300, 800);
    accordeon.show();
    accordeon.setWidgetOpen(sections[1], false);
    accordeon.setWidgetOpen(sections[3], false);
    const int expectedCollapsed[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(accordeon.currentStretch(sections[i]), expectedCollapsed[i]) << i;
    EXPECT_FALSE(sections[1]->isVisibleTo(&accordeon));
    EXPECT_TRUE(accordeon.itemFor(sections[1])->isVisibleTo(&accordeon));
    QApplication::processEvents();
    // The first section takes the spare height.
    EXPECT_GT(accordeon.itemFor(sections[0])->height(), 400);
    accordeon.setWidgetOpen(sections[3], true);
    EXPECT_EQ(accordeon.currentStretch(sections[3]), 0);
    EXPECT_TRUE(sections[3]->isVisibleTo(&accordeon));
    // Sections appear in the order added, headers carry the titles.
    auto *layout = accordeon.layout();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<AccordeonWidgetItem *>(layout->itemAt(i)->widget())->headerButton()->text(),
                  QLatin1String(titles[i]));
    // An unknown widget changes nothing.
    QWidget stranger;
    accordeon.setWidgetOpen(&stranger, false);
    EXPECT_EQ(accordeon.currentStretch(&stranger), -1);
}

// The header buttons paint their own light grey; on a dark desktop the button text of the palette is light too.
TEST(AccordeonWidget, HeaderTitlesReadOnTheirFixedBackgroundOnADarkDesktop)
{
    const TestSupport::DarkDesktop darkDesktop;

    AccordeonWidget accordeon;
    auto *open = new QWidget;
    auto *closed = new QWidget;
    accordeon.addWidget(open, QStringLiteral("Amplitude"), 1);
    accordeon.addWidget(closed, QStringLiteral("Group Delay"), 0);
    accordeon.setWidgetOpen(closed, false);
    accordeon.resize(300, 300);
    accordeon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&accordeon));
    for (QWidget *section : {open, closed}) {
        QPushButton *header = accordeon.itemFor(section)->headerButton();
        const QImage picture = header->grab().toImage();
        EXPECT_GE(TestSupport::textContrast(picture, header->rect().adjusted(4, 4, -4, -4)), 4.5)
            << qPrintable(header->text());
    }
}

TEST(AccordeonWidget, StretchTwoReturnsAfterCollapseAndReopenByHeaderClick)
{
    AccordeonWidget accordeon;
    auto *section = new QWidget;
    accordeon.addWidget(section, QStringLiteral("Plot"), 2);
    accordeon.show();
    QPushButton *header = accordeon.itemFor(section)->headerButton();
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(accordeon.currentStretch(section), 0);
    EXPECT_FALSE(section->isVisible());
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_EQ(accordeon.currentStretch(section), 2);
    EXPECT_TRUE(section->isVisible());
    accordeon.setWidgetOpen(section, true);
    EXPECT_EQ(accordeon.currentStretch(section), 2);
}
