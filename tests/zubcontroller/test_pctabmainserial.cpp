#include "zubcontroller/controllerserial.h"
#include "zubcontroller/stereobase.h"

#include "comm/base/monitoringdata.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/tuvtags.h"
#include "zubcontroller/pcoutputmeterwidget.h"
#include "zubcontroller/pctabmain.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

namespace test_pctabmainserial {

namespace {

using namespace TuvTags;

using MainTabOverSerialLine = ControllerTest::ControllerOnSimulator;

TreeItemAddress inputGain(int n)
{
    return TreeItemAddress {TuvTags::Device, 0, Input, n, Gain, 0};
}

// Four inputs, two stereo pairs (Analog 1 and 2, AES 1 and 2), six outputs of which the first two are the user's.
std::unique_ptr<DevicePreset> stereoBase()
{
    return ControllerTest::baseWithInputTypes(ApplicationRepository::repository(), {3, 4, 7, 8});
}

TEST_F(MainTabOverSerialLine, GainsMutesAndMetersWorkLive)
{
    ASSERT_TRUE(start(*stereoBase()));
    ASSERT_EQ(window->tabWidget()->tabText(0), QStringLiteral("Main"));
    PcTabMain *tab = window->tabMain();
    ASSERT_EQ(window->tabWidget()->widget(0), tab);

    auto *slider = tab->part<QSlider>(QStringLiteral("slider3"));
    ASSERT_TRUE(slider->isEnabled());
    slider->setValue(-75);
    EXPECT_EQ(window->syncManager()->liveSyncer()->state(), LiveSyncer::ChangesPending);
    auto *mute = tab->part<QPushButton>(QStringLiteral("outMute2"));
    ASSERT_TRUE(mute->isEnabled());
    mute->click();

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->nInputs(), 4);
    EXPECT_DOUBLE_EQ(live->readValue(inputGain(2)).toDouble(), -7.5);
    EXPECT_TRUE(live->readValue(outputAddress(1).child(Mute)).toBool());
    EXPECT_FALSE(live->readValue(outputAddress(0).child(Mute)).toBool());

    // Monitoring: the simulator's levels reach the input meters and the output strips; the muted output is silent.
    bool mutedIsSilent = false;
    QObject::connect(device, &::Device::receivedMonitoringData, window.get(),
                     [&](::Device *, const MonitoringData &data, int) {
                         const QVector<float> out = data.outputLevels();
                         mutedIsSilent = out.size() == 6 && out.at(1) == 0 && out.at(0) > 0;
                     });
    EXPECT_TRUE(waitFor([&] {
        return mutedIsSilent && tab->inputMeters().at(3)->level() > -60
            && tab->outputMeters().at(0)->outLevelMeter()->level() > -60;
    }));
}

TEST_F(MainTabOverSerialLine, ALinkBetweenAStereoPairMirrorsTheGainLive)
{
    ASSERT_TRUE(start(*stereoBase()));
    PcTabMain *tab = window->tabMain();
    auto *link12 = tab->part<QPushButton>(QStringLiteral("linkButton12"));
    EXPECT_TRUE(link12->isVisible());
    EXPECT_FALSE(tab->part<QPushButton>(QStringLiteral("linkButton23"))->isVisible());
    // The two inputs agree, so linking asks nothing.
    link12->click();
    ASSERT_TRUE(link12->isChecked());
    // The link goes to the device with the whole preset, behind the window's glass; the user edits after it.
    ASSERT_TRUE(waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));
    tab->part<QSlider>(QStringLiteral("slider2"))->setValue(-120);

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_DOUBLE_EQ(live->readValue(inputGain(0)).toDouble(), -12.0);
    EXPECT_DOUBLE_EQ(live->readValue(inputGain(1)).toDouble(), -12.0);
    EXPECT_DOUBLE_EQ(live->readValue(inputGain(2)).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(tab->part<QSlider>(QStringLiteral("slider1"))->value(), -120);
}

// A link has no live command: the device learns it with the whole preset, so the running preset keeps it through a
// resynchronisation and the change can be stored over the active user preset.
TEST_F(MainTabOverSerialLine, SwitchingALinkReachesTheRunningPreset)
{
    ASSERT_TRUE(start(*stereoBase()));
    auto *link34 = window->tabMain()->part<QPushButton>(QStringLiteral("linkButton34"));
    const TreeItemAddress link {TuvTags::Device, 0, StereoLink, 2};
    for (bool on : {true, false}) {
        link34->click();
        ASSERT_EQ(link34->isChecked(), on);
        const std::unique_ptr<DevicePreset> live = livePreset();
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->readValue(link).toBool(), on);
        EXPECT_TRUE(waitFor([&] { return device->isActivePresetDirty(); }));
    }
}

} // namespace

} // namespace test_pctabmainserial
