#include "zubcontroller/controllerfixture.h"
#include "support/desktopfont.h"

#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/syncmanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <vector>

namespace {

using namespace ControllerTest;

class GlassOverlayTest : public ControllerFixture
{
protected:
    GlassOverlayTest()
    {
        recallBase();
        window.resize(800, 600);
        sync = new SyncManager(user.get(), device.get(), nullptr, &window);
        overlay = new PcGlassOverlay(device.get(), sync, &window);
        window.show();
    }

    void setAllLinks(SyncManager::LinkState state)
    {
        for (int link = 0; link < 4; ++link)
            sync->setLinkState(SyncManager::LinkCategory(link), state);
    }

    // The ways the pane comes: a synchronisation starts, or the links are lost.
    struct Blocking
    {
        const char *state;
        std::function<void()> enter;
    };
    std::vector<Blocking> blockings()
    {
        return {{"synchronising", [this] { sync->resyncPreset(); }},
                {"out of sync", [this] { setAllLinks(SyncManager::OutOfSync); }}};
    }

    // Once the synchronisation has ended and every link is in step again, the pane goes.
    void lift()
    {
        ASSERT_TRUE(waitUntil([this] { return sync->liveSyncer()->state() != LiveSyncer::FullSyncRunning; }));
        setAllLinks(SyncManager::InSync);
        ASSERT_FALSE(overlay->isVisible());
    }

    QWidget window;
    SyncManager *sync;
    PcGlassOverlay *overlay;
};

TEST_F(GlassOverlayTest, CoversTheWindowWhileTheFirstSynchronisationRunsAndGoesWhenInSync)
{
    EXPECT_FALSE(overlay->isVisible());
    sync->resyncPreset();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_EQ(overlay->messageLabel()->text(), QStringLiteral("Synchronizing..."));
    EXPECT_FALSE(overlay->progressBar()->isHidden());
    EXPECT_TRUE(overlay->syncButton()->isHidden());
    ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; }));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(overlay->isActive());
}

TEST_F(GlassOverlayTest, ShowsProgressInWholePercentsTruncated)
{
    const std::pair<double, int> cases[] = {{0.0, 0}, {0.5, 50}, {0.999, 99}, {1.0, 100}};
    for (const auto &c : cases) {
        emit sync->syncProgressed(c.first);
        EXPECT_EQ(overlay->progressBar()->value(), c.second) << c.first;
    }
}

TEST_F(GlassOverlayTest, OfflineDeviceGivesNoConnectionWithTheButtonDisabledUntilOnlineAgain)
{
    device->setOnline(false);
    setAllLinks(SyncManager::OutOfSync);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->messageLabel()->text(), QStringLiteral("No Connection to \"Stage Left\""));
    EXPECT_TRUE(overlay->progressBar()->isHidden());
    EXPECT_FALSE(overlay->syncButton()->isHidden());
    EXPECT_FALSE(overlay->syncButton()->isEnabled());

    device->setOnline(true);
    EXPECT_TRUE(overlay->syncButton()->isEnabled());
    sync->setLinkState(SyncManager::Input, SyncManager::Syncing);
    sync->setLinkState(SyncManager::Input, SyncManager::OutOfSync);
    EXPECT_EQ(overlay->messageLabel()->text(), QStringLiteral("Lost Synchronization with \"Stage Left\""));
}

// The device's name comes from the device: one that reads as markup is shown as it is.
TEST_F(GlassOverlayTest, NamesTheDeviceAsItIsAlsoWhenTheNameReadsAsMarkup)
{
    ASSERT_NO_FATAL_FAILURE(renameDeviceToMarkup());
    const QString name = MarkupName;
    device->setOnline(false);
    setAllLinks(SyncManager::OutOfSync);
    EXPECT_EQ(TestSupport::shownText(overlay->messageLabel()), "No Connection to \"" + name + "\"");
    device->setOnline(true);
    sync->setLinkState(SyncManager::Input, SyncManager::Syncing);
    sync->setLinkState(SyncManager::Input, SyncManager::OutOfSync);
    EXPECT_EQ(TestSupport::shownText(overlay->messageLabel()), "Lost Synchronization with \"" + name + "\"");
}

TEST_F(GlassOverlayTest, FollowsResizesOnlyWhileActive)
{
    setAllLinks(SyncManager::OutOfSync);
    window.resize(900, 700);
    EXPECT_EQ(overlay->size(), QSize(900, 700));
    setAllLinks(SyncManager::InSync);
    EXPECT_FALSE(overlay->isVisible());
    window.resize(640, 480);
    EXPECT_EQ(overlay->size(), QSize(900, 700));
}

TEST_F(GlassOverlayTest, ASingleLiveChangeLeavesItHidden)
{
    setAllLinks(SyncManager::InSync);
    sync->setLinkState(SyncManager::Preset, SyncManager::Syncing);
    EXPECT_FALSE(overlay->isVisible());
    sync->setLinkState(SyncManager::Preset, SyncManager::InSync);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(GlassOverlayTest, TheButtonResynchronisesEverythingStartingWithProgressZero)
{
    setAllLinks(SyncManager::OutOfSync);
    QSignalSpy progress(sync, &SyncManager::syncProgressed);
    overlay->syncButton()->click();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first().at(0).toDouble(), 0.0);
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::Syncing);
}

// A synchronisation started by a preset chosen or sent from the window starts its bar from nothing, not where the
// previous one ended.
TEST_F(GlassOverlayTest, ANewSynchronisationStartsItsBarAtZero)
{
    const struct
    {
        const char *start;
        std::function<void()> run;
    } cases[] = {
        {"download", [this] { sync->resyncPreset(); }},
        {"upload", [this] { sync->resyncPresetToDevice(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        sync->resyncPreset();
        emit sync->syncProgressed(1.0);
        ASSERT_NO_FATAL_FAILURE(lift());
        ASSERT_EQ(overlay->progressBar()->value(), 100);

        c.run();
        ASSERT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->progressBar()->value(), 0);
        ASSERT_NO_FATAL_FAILURE(lift());
    }
}

// The pane blocks the window's controls also for the keyboard: Tab and Backtab never lead to a control under it,
// whichever of its states it shows.
TEST_F(GlassOverlayTest, TabDoesNotLeadToTheControlsUnderIt)
{
    auto *control = new QSpinBox(&window);
    control->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);

    std::vector<Blocking> cases = blockings();
    cases.push_back({"offline", [this] {
                         device->setOnline(false);
                         setAllLinks(SyncManager::OutOfSync);
                     }});
    for (const Blocking &c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        ASSERT_TRUE(overlay->isVisible());
        for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
            EXPECT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == overlay)
                << QApplication::focusWidget();
        }
        EXPECT_EQ(control->value(), 0);
        device->setOnline(true);
        lift();
        control->setFocus();
    }
}

// The button that had the keyboard goes (a synchronisation starts) or is disabled (the device goes offline): the
// keyboard stays on the pane, neither on the button nor on a control under the pane.
TEST_F(GlassOverlayTest, TheKeyboardStaysOnThePaneWhenItsButtonGoes)
{
    auto *control = new QSpinBox(&window);
    control->show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct
    {
        const char *change;
        std::function<void()> make;
    } cases[] = {
        {"synchronising", [this] { setAllLinks(SyncManager::Syncing); }},
        {"offline", [this] { device->setOnline(false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        device->setOnline(true);
        setAllLinks(SyncManager::OutOfSync);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), overlay->syncButton());
        c.make();
        ASSERT_TRUE(overlay->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), overlay);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(control->value(), 0);
        setAllLinks(SyncManager::InSync);
    }
}

// The pane may come while the user works in another window. Back in the controller, the keyboard is on the pane,
// not on the control that had it before.
TEST_F(GlassOverlayTest, TheKeyboardIsOnThePaneWhenTheUserComesBack)
{
    auto *control = new QSpinBox(&window);
    control->show();
    QWidget elsewhere;
    for (const Blocking &c : blockings()) {
        SCOPED_TRACE(c.state);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        control->setFocus();
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

        c.enter();
        ASSERT_TRUE(overlay->isVisible());
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_EQ(QApplication::focusWidget(), overlay);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(control->value(), 0);

        lift();
    }
}

// A list the user opened from the window (a preset or input selector) is no way round the pane: it closes when the
// pane comes, and a choice can no longer be made in it.
TEST_F(GlassOverlayTest, ClosesAListOpenedFromTheWindow)
{
    auto *selector = new QComboBox(&window);
    selector->addItems({QStringLiteral("Club"), QStringLiteral("Hall"), QStringLiteral("Stage")});
    selector->show();
    for (const Blocking &c : blockings()) {
        SCOPED_TRACE(c.state);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        selector->setFocus();
        selector->showPopup();
        ASSERT_NE(QApplication::activePopupWidget(), nullptr);
        c.enter();
        ASSERT_TRUE(overlay->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The keyboard comes back to the pane, not to the list's selector.
        EXPECT_EQ(window.focusWidget(), overlay);
        EXPECT_EQ(selector->currentIndex(), 0);
        lift();
    }
}

// A controller may be opened for a device that is offline already: its button waits for the device from the start.
TEST_F(GlassOverlayTest, ForADeviceOfflineFromTheStartTheButtonIsDisabledUntilItIsOnline)
{
    device->setOnline(false);
    auto *late = new PcGlassOverlay(device.get(), sync, &window);
    setAllLinks(SyncManager::OutOfSync);
    ASSERT_TRUE(late->isVisible());
    EXPECT_EQ(late->messageLabel()->text(), QStringLiteral("No Connection to \"Stage Left\""));
    EXPECT_FALSE(late->syncButton()->isEnabled());
    device->setOnline(true);
    EXPECT_TRUE(late->syncButton()->isEnabled());
}

// Users who raise the desktop font still read the whole label of the button.
TEST_F(GlassOverlayTest, TheButtonShowsItsWholeLabelWithALargerFont)
{
    TestSupport::LargeDesktopFont largeFont;
    auto *pane = new PcGlassOverlay(device.get(), sync, &window);
    setAllLinks(SyncManager::OutOfSync);
    ASSERT_TRUE(pane->isVisible());
    QPushButton *button = pane->syncButton();
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->width() >= button->sizeHint().width(); }))
        << button->width() << " < " << button->sizeHint().width();
}

} // namespace
