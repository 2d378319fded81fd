#include "zubcontroller/controllerfixture.h"

#include "comm/connectionpulser.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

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
