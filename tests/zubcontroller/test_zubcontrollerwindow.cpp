/*
 * Checks the amplifier controller window from the outside: a test builds it on the fixture's
 * repository and device, drives its widgets as a user would, and then compares the window's preset
 * with what the device holds. Answers come through the event loop, so a test that needs the device
 * waits on a condition instead of reading a result straight after a call. Where the link matters
 * the order is to recall a base preset, build the window, show it and wait for InSync before
 * touching a control. The application font and the stored window geometry outlive a window, so the
 * tests that change them put them back or clear them.
 */
#include "zubcontroller/controllerfixture.h"
#include "zubcontroller/layereduserpreset.h"
#include "zubcontroller/stereobase.h"

#include "comm/connectionpulser.h"
#include "comm/deviceextensionblocks.h"
#include "comm/retrievepresetrequest.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/levelmeter.h"
#include "modelgui/pagescrollarea.h"
#include "modelgui/qelgui.h"
#include "modelgui/windowgeometry.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/zubuserpreset.h"
#include "support/desktopfont.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctabinput.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctaboutput.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest/QTest>

namespace {

using namespace ControllerTest;

using ControllerWindowTest = ControllerFixture;

TEST_F(ControllerWindowTest, IsTitledAfterTheModelAndSynchronisesWithTheDevice)
{
    recallBase();
    ConnectionPulser pulser(device.get());
    ZubControllerWindow window(&amplifierRepository(), device.get(), &pulser, false);
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("%1 Controller").arg(Zub::modelNameOrType(&amplifierRepository(), device.get())));
    // Guards the title comparison above: both of its sides take the name from the same function,
    // so an empty name would match as well.
    EXPECT_FALSE(Zub::modelNameOrType(&amplifierRepository(), device.get()).isEmpty());
    EXPECT_EQ(window.preset()->presetTypeId(), 6501);
    EXPECT_EQ(window.toolbar()->deviceNameEdit()->text(), QStringLiteral("Stage Left"));
    window.show();
    pulser.startPulsing(3000, 7000);
    ASSERT_TRUE(waitUntil([&] { return window.syncManager()->currentLinkState() == SyncManager::InSync; }));
    EXPECT_FALSE(window.glassOverlay()->isVisible());
}

// "Overwrite" chosen from the preset menu while a value is still being typed in a box (a menu leaves the box as it
// is): the amplifier must store the preset the window shows, typed value included.
TEST_F(ControllerWindowTest, OverwriteStoresAValueStillBeingTyped)
{
    recallBase();
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    window.show();
    SyncManager *sync = window.syncManager();
    ASSERT_TRUE(waitUntil([&] { return sync->currentLinkState() == SyncManager::InSync; }));
    // A user preset of its own to overwrite.
    sync->submitCurrentAsNewPreset(QStringLiteral("Mine"));
    // Holds only when the active position carries the name "Mine", no silent recall is pending and
    // the link is in sync. It serves both after the first store and after the overwrite, and reads
    // the device's state anew on each call.
    const auto settled = [&] {
        return device->presetInfoList().name(device->activePresetPosition()) == QLatin1String("Mine")
            && !sync->isSilentRecallPending() && sync->currentLinkState() == SyncManager::InSync;
    };
    ASSERT_TRUE(waitUntil(settled));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const TreeItemAddress gain {TuvTags::Device, 0, TuvTags::Input, 0, TuvTags::Gain};
    auto *box = window.tabMain()->findChild<QDoubleSpinBox *>(QStringLiteral("gainBox1"));
    ASSERT_NE(box, nullptr);
    // The gain must not be -2 beforehand, or the checks at the end would hold even if the typed
    // value were lost.
    ASSERT_NE(window.preset()->readValue(gain).toDouble(), -2.0);
    box->setFocus();
    box->selectAll();
    // No Return follows and the focus stays put, so the text is still an unfinished edit when the
    // action is triggered.
    QTest::keyClicks(box, QStringLiteral("-2"));

    // Triggering the action directly opens no menu and moves no focus, so the box itself gives no
    // sign that the edit is over.
    window.toolbar()->presetActions().at(2)->trigger();
    // Ties index 2 to the overwrite entry: if the order of the actions changes, the test stops
    // here and not at a puzzling value further down.
    ASSERT_EQ(window.toolbar()->presetActions().at(2)->text(), QStringLiteral("Overwrite this User Preset"));
    ASSERT_TRUE(waitUntil(settled));
    const int packed = device->presetInfoList().presetIdx(device->activePresetPosition());
    ASSERT_GE(packed, 0);
    // Reads the preset back from the amplifier, since the window's own copy would show the typed
    // gain whether or not it was stored.
    RetrievePresetRequest *stored = device->sendRetrievePresetRequest(PresetInfoList::Index(packed), 0);
    ASSERT_NE(stored, nullptr);
    // The spy is connected before the wait runs the event loop, so a finish that arrives during
    // the wait is counted.
    QSignalSpy read(stored, &BasicRequest::finished);
    ASSERT_TRUE(waitUntil([&] { return read.count() == 1; }));
    ASSERT_NE(stored->preset(), nullptr);
    EXPECT_EQ(stored->preset()->readValue(gain).toDouble(), -2.0);
    EXPECT_EQ(window.preset()->readValue(gain).toDouble(), -2.0);
}

// The model name the amplifier is given (a project or DDD upload from the device table) while its controller is
// open, or kept hidden after closing, names the controller too, as it does the table's row.
TEST_F(ControllerWindowTest, TitleFollowsTheModelNameTheAmplifierIsGiven)
{
    recallBase();
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    // The name must differ at the start, or the title would prove nothing about following a
    // change.
    ASSERT_NE(Zub::modelNameOrType(&amplifierRepository(), device.get()), QStringLiteral("Column 9"));

    ASSERT_NE(device->submitDeviceDataExtension(makeModelBlock(QStringLiteral("Column 9"), 0x12)), nullptr);
    // Waits for the device's name first and for the title after it, so a failure tells an upload
    // that did not arrive from a title that did not follow.
    ASSERT_TRUE(waitUntil(
        [&] { return Zub::modelNameOrType(&amplifierRepository(), device.get()) == QStringLiteral("Column 9"); }));
    EXPECT_TRUE(waitUntil([&] { return window.windowTitle() == QStringLiteral("Column 9 Controller"); }))
        << window.windowTitle().toStdString();

    // A name holding what the toolkit takes for the place of its unsaved-changes mark is shown as it is.
    ASSERT_NE(device->submitDeviceDataExtension(makeModelBlock(QStringLiteral("Rack [*] 2"), 0x12)), nullptr);
    // Qt reads "[*]" in a window title as the place of the modified mark, so windowTitle() may
    // differ from what is seen. The comparison therefore uses the title as shown.
    EXPECT_TRUE(waitUntil([&] {
        return TestSupport::shownWindowTitle(window.windowTitle()) == QStringLiteral("Rack [*] 2 Controller");
    })) << window.windowTitle().toStdString();
}

// 1024 x 728 at scale 1, on a screen with room for it; else as much as the screen has room for.
TEST_F(ControllerWindowTest, MinimumSizeFollowsTheScalingFactor)
{
    // The font belongs to the whole application. The checks in the loop are EXPECTs, which do not
    // leave the function, so the restoring call at the end is reached even when a size is wrong.
    const QFont original = QApplication::font();
    for (const double factor : {0.5, 1.5}) {
        QFont scaled = original;
        // 8.25 points stands for factor 1, so 0.5 gives 4.125 points and 1.5 gives 12.375. The
        // font is set before the window is built because the minimum size is read right after
        // construction.
        scaled.setPointSizeF(8.25 * factor);
        QApplication::setFont(scaled);
        ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
        const double dpi = window.logicalDpiX() / 96.0;
        // At 96 dpi the ratio is 1: factor 0.5 gives 512 x 364 and factor 1.5 gives 1536 x 1092.
        // The casts cut off fractions.
        const QSize designed(int(1024 * factor * dpi), int(728 * factor * dpi));
        const QSize room = WindowGeometry::availableGeometry(&window).size()
            - QSize(WindowGeometry::FrameAllowance, WindowGeometry::FrameAllowance);
        // boundedTo() limits width and height separately: a design of 1536 x 1092 in a room of
        // 1200 x 1200 becomes 1200 x 1092.
        EXPECT_EQ(window.minimumSize(), designed.boundedTo(room)) << factor;
        // Checks one size as plain numbers, independent of the formula above, and only where the
        // screen has room for it at 96 dpi.
        if (room.width() >= 1536 && room.height() >= 1092 && window.logicalDpiX() == 96 && factor == 1.5) {
            EXPECT_EQ(window.minimumSize(), QSize(1536, 1092));
        }
    }
    QApplication::setFont(original);
}

// A laptop's screen (1280 x 720, or 1366 x 768 less its panel) is smaller than the window's designed minimum at a
// desktop font, as the test platform's is: the window fits the screen, and its toolbar and tabs scroll instead of being
// cut off or left beyond the screen's edge.
TEST_F(ControllerWindowTest, OnAScreenBelowItsDesignedMinimumFitsAndScrollsToEveryControl)
{
    // Declared ahead of the window, so it is destroyed after it.
    const TestSupport::DesktopFont desktopFont;
    recallBase();
    // A geometry stored by an earlier window would decide where this one opens; without the key it
    // has to find its own place.
    QSettings().remove(QStringLiteral("controllerWindowGeometry"));
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    const QRect available = WindowGeometry::availableGeometry(&window);
    // The case needs a screen lower than the designed minimum. On a taller one the checks below
    // would pass without any scrolling.
    ASSERT_GT(int(ZubControllerWindow::MinimumHeight * QelGui::computeScalingFactor(&window)), available.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // frameGeometry() includes the title bar and borders, which must fit on the screen too;
    // geometry() would leave them out.
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(available.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

    window.tabWidget()->setCurrentIndex(ZubControllerWindow::FirstOutputTab);
    QScrollArea *scroll = nullptr;
    // Climbs from the tab widget through its parents and stops at the first scroll area, or with
    // null at the top of the tree.
    for (QWidget *w = window.tabWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(scroll, nullptr);
    QWidget *content = scroll->widget();
    // Nothing squeezed below what its controls need; scrolled to the end, the content's far corner is in view.
    ASSERT_TRUE(waitUntil([&] {
        // The hint is read again on each pass, because layouts may still be settling while the
        // event loop runs.
        const QSize needed = content->minimumSizeHint();
        return content->width() >= needed.width() && content->height() >= needed.height();
    }));
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Coordinates count from 0, so the last pixel of the content lies at width - 1 and height - 1.
    const QPoint corner = content->mapTo(scroll->viewport(), QPoint(content->width() - 1, content->height() - 1));
    EXPECT_TRUE(scroll->viewport()->rect().contains(corner)) << corner.x() << "," << corner.y();
    // The viewport's own corner must be on the screen as well: content can be in view of a
    // viewport that itself reaches past the edge.
    EXPECT_TRUE(available.contains(scroll->viewport()->mapToGlobal(scroll->viewport()->rect().bottomRight())));
}

// Scrolling that page with the wheel (here sideways, the way it scrolls on the test's screen) must not change a gain
// on the way: the master gain slider under the pointer, without the keyboard focus, keeps the amplifier's gain.
TEST_F(ControllerWindowTest, ScrollingThePageOverTheMasterGainSliderLeavesTheGain)
{
    const TestSupport::DesktopFont desktopFont;
    recallBase();
    ConnectionPulser pulser(device.get());
    ZubControllerWindow window(&amplifierRepository(), device.get(), &pulser, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    pulser.startPulsing(3000, 7000);
    // The overlay has to be gone before the wheel is sent, as the slider must be the widget found
    // under the pointer.
    ASSERT_TRUE(waitUntil([&] { return !window.glassOverlay()->isVisible(); }));
    QSlider *slider = window.toolbar()->masterGainSlider();
    auto *scroll = qobject_cast<PageScrollArea *>(window.centralWidget());
    ASSERT_NE(scroll, nullptr);
    QScrollBar *bar = scroll->horizontalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    scroll->ensureWidgetVisible(slider);
    const int gain = slider->value();
    const int scrolled = bar->value();
    // The bar must be off its start, since the wheel below scrolls back towards 0 and could not
    // move it otherwise.
    ASSERT_GT(scrolled, 0);
    const QPoint at = slider->mapTo(&window, slider->rect().center());
    // The wheel goes to whatever lies at this point, so the slider must be the topmost widget
    // there for the test to mean anything.
    ASSERT_EQ(window.childAt(at), slider);
    // 120 is one notch of a common wheel in Qt's eighths of a degree. It is given as a horizontal
    // angle; a positive one moves the bar to lower values, hence the EXPECT_LT at the end.
    QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent to the native window and not to the slider, so that Qt's own delivery finds the widget
    // under the pointer and passes an event it ignores on to its parents.
    QApplication::sendEvent(window.windowHandle(), &wheel);
    EXPECT_EQ(slider->value(), gain);
    EXPECT_LT(bar->value(), scrolled);
}

TEST_F(ControllerWindowTest, EveryCloseIsSignalledAndKeepsTheWindow)
{
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    // Becomes null if closing deletes the window, which lives on the stack here and must not be
    // deleted by Qt.
    QPointer<ZubControllerWindow> alive(&window);
    QSignalSpy closed(&window, &ZubControllerWindow::windowClosed);
    // The second pass shows that a window closed once can be shown and signals its next close too;
    // the spy's count runs on from 1 to 2.
    for (int i = 1; i <= 2; ++i) {
        window.show();
        window.close();
        EXPECT_EQ(closed.count(), i);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(alive.isNull());
    }
}

// A closed controller is kept hidden for days: its meters stop redrawing until it is shown again.
TEST_F(ControllerWindowTest, MetersOfAClosedWindowStopRedrawingUntilItIsShownAgain)
{
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    // Collected once and used for both openings, so the meters have to stay the same objects while
    // the window is hidden.
    const QList<LevelMeter *> meters = window.findChildren<LevelMeter *>();
    ASSERT_FALSE(meters.isEmpty());
    const auto running = [&] {
        QList<LevelMeter *> result;
        for (LevelMeter *meter : meters) {
            if (meter->isRedrawTimerActive())
                result << meter;
        }
        return result;
    };
    const auto shown = [&] {
        QList<LevelMeter *> result;
        for (LevelMeter *meter : meters) {
            if (meter->isVisible())
                result << meter;
        }
        return result;
    };

    // The second opening proves that the timers stopped by the first close start again.
    for (int opening = 0; opening < 2; ++opening) {
        window.show();
        ASSERT_FALSE(shown().isEmpty());
        // Only visible meters are checked, as those on other tabs are hidden. One without peak
        // hold needs no timer even while shown, so the expected state depends on its mode.
        for (LevelMeter *meter : shown())
            EXPECT_EQ(meter->isRedrawTimerActive(), meter->peakHoldMode() != LevelMeter::NoHold);
        window.close();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return running().isEmpty(); }, Timeout))
            << running().size() << " of " << meters.size() << " meters still redraw";
    }
}

// Closing the window, or the application quitting with it open, leaves the name of a new preset unconfirmed: the
// amplifier gets no preset, and the window opens again without the half-named one.
class ClosedWhileNaming : public ControllerFixture, public testing::WithParamInterface<bool>
{
};

TEST_P(ClosedWhileNaming, StoresNothing)
{
    const bool destroyed = GetParam();
    recallBase();
    // Held by a pointer so that one of the two cases can destroy the window in the middle of the
    // test.
    auto window = std::make_unique<ZubControllerWindow>(&amplifierRepository(), device.get(), nullptr, false);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return window->syncManager()->currentLinkState() == SyncManager::InSync; }));
    const int presetsBefore = device->presetInfoList().size();
    window->toolbar()->presetActions().at(0)->trigger();
    // The first action must put the keyboard into the name box; only then is the name really being
    // entered when the window goes.
    ASSERT_EQ(QApplication::focusWidget(), window->toolbar()->presetNameEdit());
    // setText() does not emit editingFinished, so the name stays unconfirmed until something else
    // ends the edit.
    window->toolbar()->presetNameEdit()->setText(QStringLiteral("Half Named"));

    if (destroyed)
        window.reset();
    else
        window->close();
    // The amplifier answers in order: a store sent at the close is done once a later read of its list is.
    BasicRequest *list = device->retrievePresetList();
    ASSERT_NE(list, nullptr);
    QSignalSpy listed(list, &BasicRequest::finished);
    ASSERT_TRUE(waitUntil([&] { return listed.count() == 1; }));
    EXPECT_EQ(device->presetInfoList().size(), presetsBefore);
    // The size alone would miss a preset that was stored over another one, so the name is looked
    // for as well.
    EXPECT_FALSE(device->presetInfoList().contains(QStringLiteral("Half Named")));
    // Null after the destroyed case, where no window is left to ask.
    if (window) {
        EXPECT_FALSE(window->toolbar()->isInsertMode());
    }
}

// Bool() supplies false and true, giving the tests the suffixes "Closed" and "Destroyed".
INSTANTIATE_TEST_SUITE_P(ControllerWindow, ClosedWhileNaming, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Destroyed" : "Closed");
                         });

TEST_F(ControllerWindowTest, ANewControllerOpensWhereTheLastOneWasClosed)
{
    const QString key = QStringLiteral("controllerWindowGeometry");
    QSettings().remove(key);
    QRect left;
    {
        ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Ten and five pixels above the minimum give a size the window accepts but would not take
        // just by falling back to its minimum.
        window.setGeometry(QRect(QPoint(20, 30), window.minimumSize() + QSize(10, 5)));
        // Reads back what the window system made of the request, which may differ from the
        // rectangle asked for.
        left = window.geometry();
        window.close();
    }
    ZubControllerWindow again(&amplifierRepository(), device.get(), nullptr, false);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), left);
    // Clears the key so that windows of later tests do not open at this place.
    QSettings().remove(key);
}

TEST_F(ControllerWindowTest, HasElevenTabsEnabledByTheBasePresetsChannels)
{
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    QTabWidget *tabs = window.tabWidget();
    ASSERT_EQ(tabs->count(), 11);
    const QStringList titles {"Main", "In 1", "In 2", "In 3", "In 4", "Out 1", "Out 2", "Out 3", "Out 4", "Out 5", "Out 6"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(tabs->tabText(i), titles.at(i)) << i;
    EXPECT_EQ(tabs->widget(0), window.tabMain());
    // Tab 0 is the main page, tabs 1 to 4 are the inputs and 5 to 10 the outputs, so output k,
    // counted from 0, sits on tab 5 + k.
    for (int i = 1; i <= 4; ++i)
        EXPECT_NE(qobject_cast<PcTabInput *>(tabs->widget(i)), nullptr) << i;
    for (int i = 5; i <= 10; ++i)
        EXPECT_NE(qobject_cast<PcTabOutput *>(tabs->widget(i)), nullptr) << i;

    const auto enabledTabs = [tabs] {
        QList<bool> enabled;
        for (int i = 0; i < tabs->count(); ++i)
            enabled << tabs->isTabEnabled(i);
        return enabled;
    };
    // The empty preset has no outputs and at most one input.
    EXPECT_TRUE(tabs->isTabEnabled(0));
    for (int i = 2; i < 11; ++i)
        EXPECT_FALSE(tabs->isTabEnabled(i)) << i;

    // Two inputs; outputs 0 and 2 of six are the user's.
    auto base = FactoryPresetBuilder::make(amplifierRepository(), 2, 6);
    for (int k : {0, 2})
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(TuvTags::IsSpecial), true);
    // Must come before setBasePreset(), which takes the base over: the local pointer is null after
    // the move.
    Zub::adaptStructureToBasePreset(window.preset(), base.get());
    auto *context = qobject_cast<UserPresetContext *>(window.preset()->context());
    ASSERT_NE(context, nullptr);
    context->setBasePreset(std::move(base));
    // Main, then inputs 0 and 1 on tabs 1 and 2, the missing inputs on 3 and 4, and outputs 0 to 5
    // on tabs 5 to 10, of which 0 and 2 are enabled: tabs 5 and 7.
    const QList<bool> expected {true, true, true, false, false, true, false, true, false, false, false};
    EXPECT_EQ(enabledTabs(), expected);

    // Only a new base preset brings the states up to date.
    window.preset()->writeValue(outputAddress(1).child(TuvTags::Active), true);
    context->setDeviceTypeId(0xFFFF);
    EXPECT_EQ(enabledTabs(), expected);
    auto again = FactoryPresetBuilder::make(amplifierRepository(), 2, 6);
    context->setBasePreset(std::move(again));
    // Tab 6 is output 1 (5 + 1), which was written as active above while its tab stayed disabled.
    // The new base sets IsSpecial on no output here.
    EXPECT_TRUE(tabs->isTabEnabled(6));
}

// A value being typed ("-2" on the way to "-20") when the overlay takes the keyboard is no value the user gave: it
// reaches neither the window's preset nor the device, and the box shows the preset's value again.
struct TypedBox
{
    // First part of the test's name, so it must be unique in the table and hold only characters
    // allowed in a test name.
    const char *name;
    int tab;
    // Called once the tab is current; it may open an editor to get its box, and a null result
    // fails the test.
    std::function<QAbstractSpinBox *(ZubControllerWindow &)> box;
    TreeItemAddress address;
    // Typed over the selected text without Return; the result must differ from what the box
    // showed.
    const char *keys;
};

// Channel 0 of each kind, the "In 1" and "Out 1" of the tabs. Both must stay above TypedBoxes,
// which uses them: objects of one file are initialised in the order they are defined.
const TreeItemAddress Input1 {TuvTags::Device, 0, TuvTags::Input, 0};
const TreeItemAddress Output1 {TuvTags::Device, 0, TuvTags::Output, 0};

const TypedBox TypedBoxes[] = {
    {"mainInputGain", 0, [](ZubControllerWindow &w) { return w.tabMain()->findChild<QDoubleSpinBox *>("gainBox1"); },
     Input1.child(TuvTags::Gain), "-2"},
    {"mainOutputGain", 0,
     [](ZubControllerWindow &w) { return w.tabMain()->findChild<QDoubleSpinBox *>("outGainBox1"); },
     Output1.child(TuvTags::Gain), "-2"},
    {"inputGain", 1,
     [](ZubControllerWindow &w) { return w.tabWidget()->widget(1)->findChild<QDoubleSpinBox *>("gainBox"); },
     Input1.child(TuvTags::Gain), "-2"},
    {"inputDelay", 1,
     [](ZubControllerWindow &w) {
         return w.tabWidget()->widget(1)->findChild<DelayEditor *>("delayEditor")->delaySamplesBox;
     },
     Input1.child(TuvTags::Delay), "9"},
    {"outputGain", 5,
     [](ZubControllerWindow &w) { return w.tabWidget()->widget(5)->findChild<QDoubleSpinBox *>("gainBox"); },
     Output1.child(TuvTags::Gain), "-2"},
    {"outputDelay", 5,
     [](ZubControllerWindow &w) {
         // The output page's delay is kept under PostFirDelay, where the input page's is kept
         // under Delay.
         return w.tabWidget()->widget(5)->findChild<DelayEditor *>("delayEditor")->delaySamplesBox;
     },
     Output1.child(TuvTags::PostFirDelay), "9"},
    {"outputHighPass", 5,
     [](ZubControllerWindow &w) { return w.tabWidget()->widget(5)->findChild<QDoubleSpinBox *>("hiPassFreqBox"); },
     Output1.child(TuvTags::Filter, 0).child(TuvTags::Frequency), "32"},
    {"inputEqGain", 1,
     [](ZubControllerWindow &w) -> QAbstractSpinBox * {
         // A table cell has no box until it is edited: edit() opens the editor for row 3, column
         // 0, and indexWidget() returns it. The cast gives null if that editor is no spin box.
         QTableView *table = qobject_cast<PcTabInput *>(w.tabWidget()->widget(1))->eqTableView();
         const QModelIndex gain = table->model()->index(3, 0);
         table->edit(gain);
         return qobject_cast<QAbstractSpinBox *>(table->indexWidget(gain));
     },
     Input1.child(TuvTags::Eq, 0).child(TuvTags::Gain), "-2"},
};

// GoogleTest finds this by the argument's namespace and prints the name in failure messages, in
// place of the struct's raw bytes.
void PrintTo(const TypedBox &typed, std::ostream *os)
{
    *os << typed.name;
}

enum OverlayCause { SynchronisationStarts, LinkLost };

class TypedWhenTheOverlayComes : public ControllerFixture,
                                 public testing::WithParamInterface<std::tuple<TypedBox, OverlayCause>>
{
};

TEST_P(TypedWhenTheOverlayComes, IsNeitherStoredNorSent)
{
    const TypedBox &typed = std::get<0>(GetParam());
    // Two inputs, the first with a user EQ switched on; outputs 1 and 2 are the user's, the first with a high pass.
    auto base = baseWithInputTypes(amplifierRepository(), {0, 0});
    FactoryPresetBuilder::setEqs(base.get(), Input1, {true});
    setBand(base.get(), Input1, 0, QStringLiteral("Bell"), 1000, 0, 1.4, true);
    FactoryPresetBuilder::setFilters(base.get(), Output1, {{true, 4}});
    setFilter(base.get(), Output1, 0, QStringLiteral("High Pass"), QStringLiteral("Butterworth"), 80, 2);
    ASSERT_TRUE(device->addPreset(base.get(), false));
    device->recallPresetByIdx(PresetInfoList::Index(1, false), false);
    // The window is built only after this base is active, so the first input's EQ band and the
    // first output's high pass are there for the boxes that edit them.
    ASSERT_TRUE(waitUntil([this] { return device->activeBasePresetIndex() == PresetInfoList::Index(1, false); }));
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    SyncManager *sync = window.syncManager();
    window.show();
    ASSERT_TRUE(waitUntil([&] { return sync->currentLinkState() == SyncManager::InSync; }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.tabWidget()->setCurrentIndex(typed.tab);
    // A table's editor closes, and goes, as it loses the keyboard.
    const QPointer<QAbstractSpinBox> box = typed.box(window);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    const QVariant before = window.preset()->readValue(typed.address);
    const QString shown = box->text();
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(box, QLatin1String(typed.keys));
    ASSERT_NE(box->text(), shown);
    // The typed text must not have reached the preset yet; if the box stored each key at once,
    // there would be nothing left for the overlay to discard.
    ASSERT_EQ(window.preset()->readValue(typed.address), before);

    if (std::get<1>(GetParam()) == SynchronisationStarts)
        sync->resyncPreset();
    else
        sync->setLinkState(SyncManager::Pulser, SyncManager::OutOfSync);
    ASSERT_TRUE(window.glassOverlay()->isActive());
    // The pointer is null once a table editor has been deleted, so it is tested before the focus
    // is asked for.
    ASSERT_TRUE(!box || !box->hasFocus());
    EXPECT_EQ(window.preset()->readValue(typed.address), before);
    // An editor that has closed shows no value, so only a box still on the page has its text
    // compared.
    if (box && box->isVisible()) {
        EXPECT_EQ(box->text(), shown);
    }
    // A pending change here would mean that the typed value was on its way to the device although
    // the preset looks untouched.
    EXPECT_NE(sync->liveSyncer()->state(), LiveSyncer::ChangesPending);
}

// Eight boxes times two causes make 16 tests, with names such as "inputDelayWhenTheLinkIsLost".
INSTANTIATE_TEST_SUITE_P(Boxes, TypedWhenTheOverlayComes,
                         testing::Combine(testing::ValuesIn(TypedBoxes),
                                          testing::Values(SynchronisationStarts, LinkLost)),
                         [](const testing::TestParamInfo<std::tuple<TypedBox, OverlayCause>> &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) == SynchronisationStarts ? "WhenSynchronising"
                                                                                     : "WhenTheLinkIsLost");
                         });

TEST(ControllerWindowFirmware, UpdateIsNeededBelowTheFirstVersionWithUserPresets)
{
    const std::pair<FirmwareVersionNumber, bool> cases[] = {
        {{0, 9, 9, 102}, true}, {{0, 9, 8, 200}, true},  {{0, 0, 0, 0}, true},    {{0, 9, 9, 103}, false},
        {{0, 9, 10, 0}, false}, {{0, 10, 0, 0}, false}, {{1, 0, 0, 0}, false},
    };
    for (const auto &c : cases) {
        tDeviceData record;
        record.setFirmwareVersion(c.first);
        EXPECT_EQ(ZubControllerWindow::isFirmwareUpdateNeeded(DeviceData(record)), c.second) << c.first.toString().toStdString();
    }
}

} // namespace
