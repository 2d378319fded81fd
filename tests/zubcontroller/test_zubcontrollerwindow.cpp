#include "zubcontroller/controllerfixture.h"

#include "comm/connectionpulser.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctabinput.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctaboutput.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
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
    EXPECT_FALSE(Zub::modelNameOrType(&amplifierRepository(), device.get()).isEmpty());
    EXPECT_EQ(window.preset()->presetTypeId(), 6501);
    EXPECT_EQ(window.toolbar()->deviceNameEdit()->text(), QStringLiteral("Stage Left"));
    window.show();
    pulser.startPulsing(3000, 7000);
    ASSERT_TRUE(waitUntil([&] { return window.syncManager()->currentLinkState() == SyncManager::InSync; }));
    EXPECT_FALSE(window.glassOverlay()->isVisible());
}

TEST_F(ControllerWindowTest, MinimumSizeFollowsTheScalingFactor)
{
    const QFont original = QApplication::font();
    QFont scaled = original;
    scaled.setPointSizeF(8.25 * 1.5);
    QApplication::setFont(scaled);
    {
        ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
        const double dpi = window.logicalDpiX() / 96.0;
        EXPECT_EQ(window.minimumSize(), QSize(int(1024 * 1.5 * dpi), int(728 * 1.5 * dpi)));
        if (window.logicalDpiX() == 96) {
            EXPECT_EQ(window.minimumSize(), QSize(1536, 1092));
        }
    }
    QApplication::setFont(original);
}

TEST_F(ControllerWindowTest, EveryCloseIsSignalledAndKeepsTheWindow)
{
    ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
    QPointer<ZubControllerWindow> alive(&window);
    QSignalSpy closed(&window, &ZubControllerWindow::windowClosed);
    for (int i = 1; i <= 2; ++i) {
        window.show();
        window.close();
        EXPECT_EQ(closed.count(), i);
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(alive.isNull());
    }
}

TEST_F(ControllerWindowTest, ANewControllerOpensWhereTheLastOneWasClosed)
{
    const QString key = QStringLiteral("controllerWindowGeometry");
    QSettings().remove(key);
    QRect left;
    {
        ZubControllerWindow window(&amplifierRepository(), device.get(), nullptr, false);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(QRect(QPoint(20, 30), window.minimumSize() + QSize(40, 20)));
        left = window.geometry();
        window.close();
    }
    ZubControllerWindow again(&amplifierRepository(), device.get(), nullptr, false);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.geometry(), left);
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
    Zub::adaptStructureToBasePreset(window.preset(), base.get());
    auto *context = qobject_cast<UserPresetContext *>(window.preset()->context());
    ASSERT_NE(context, nullptr);
    context->setBasePreset(std::move(base));
    const QList<bool> expected {true, true, true, false, false, true, false, true, false, false, false};
    EXPECT_EQ(enabledTabs(), expected);

    // Only a new base preset brings the states up to date.
    window.preset()->writeValue(outputAddress(1).child(TuvTags::Active), true);
    context->setDeviceTypeId(0xFFFF);
    EXPECT_EQ(enabledTabs(), expected);
    auto again = FactoryPresetBuilder::make(amplifierRepository(), 2, 6);
    context->setBasePreset(std::move(again));
    EXPECT_TRUE(tabs->isTabEnabled(6));
}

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
