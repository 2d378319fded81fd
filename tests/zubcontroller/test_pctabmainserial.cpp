#include "communication/devicemanagerfixture.h"
#include "zubcontroller/runningpreset.h"

#include "comm/connectionpulser.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitpresetrequest.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/userpresetcontext.h"
#include "zubcontroller/livesyncer.h"
#include "zubcontroller/pcoutputmeterwidget.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <memory>

namespace {

using MainTabOverSerialLine = DeviceManagerFixture;

TEST_F(MainTabOverSerialLine, AnInputGainReachesTheDeviceAndItsLevelsMoveTheMeters)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId, {"--firmware-version", "0.9.9.103"});
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(waitFor([&] { return device->activeBasePresetIndex().has_value(); }));

    ConnectionPulser pulser(device);
    pulser.setMonitoringPeriod(100);
    pulser.startPulsing(200, 2000);
    ZubControllerWindow window(&ApplicationRepository::repository(), device, &pulser, false);
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.syncManager()->currentLinkState() == SyncManager::InSync; }));
    ASSERT_EQ(window.tabWidget()->tabText(0), QStringLiteral("Main"));
    auto *tab = qobject_cast<PcTabMain *>(window.tabWidget()->widget(0));
    ASSERT_EQ(tab, window.tabMain());

    auto *slider = tab->part<QSlider>(QStringLiteral("slider1"));
    ASSERT_TRUE(slider->isEnabled());
    slider->setValue(-75);
    EXPECT_EQ(window.syncManager()->liveSyncer()->state(), LiveSyncer::ChangesPending);
    ASSERT_TRUE(waitFor([&] { return window.syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));

    std::unique_ptr<DevicePreset> live;
    const RequestOutcome outcome = ControllerTest::readRunningPreset(device, live);
    ASSERT_TRUE(outcome.finished);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain}).toDouble(), -7.5);

    EXPECT_TRUE(waitFor([&] {
        return tab->inputMeters().at(0)->level() > -60 && tab->outputMeters().at(0)->outLevelMeter()->level() > -60;
    }));
}

} // namespace
