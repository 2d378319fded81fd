#include "zubcontroller/controllerserial.h"
#include "zubcontroller/layereduserpreset.h"

#include "editorwidgets/eqmarker.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/tuvtags.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pctabinput.h"
#include "zubcontroller/pctaboutput.h"
#include "zubcontroller/pctoolbar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <qwt_plot_canvas.h>

namespace test_pctabsserial {

namespace {

using namespace TuvTags;

using TabsOverSerialLine = ControllerTest::ControllerOnSimulator;

// Two inputs with three user EQs each; output 0 the user's with three user EQs, a user high pass and low pass and
// configurable limiters; output 1 the user's without filters.
std::unique_ptr<DevicePreset> baseWithUserFilters()
{
    auto base = FactoryPresetBuilder::make(ApplicationRepository::repository(), 2, 6);
    for (int n = 0; n < 2; ++n)
        FactoryPresetBuilder::setEqs(base.get(), TreeItemAddress {TuvTags::Device, 0, Input, n}, {true, true, true});
    for (int k : {0, 1}) {
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(IsSpecial), true);
        FactoryPresetBuilder::setEqs(base.get(), outputAddress(k), {true, true, true});
    }
    FactoryPresetBuilder::set(base.get(), outputAddress(0).child(LimiterConfigurable), true);
    FactoryPresetBuilder::setFilters(base.get(), outputAddress(0), {{true, 4}, {true, 4}});
    ControllerTest::setFilter(base.get(), outputAddress(0), 0, QStringLiteral("High Pass"),
                              QStringLiteral("Butterworth"), 80, 2);
    ControllerTest::setFilter(base.get(), outputAddress(0), 1, QStringLiteral("Low Pass"),
                              QStringLiteral("Butterworth"), 12000, 2);
    ControllerTest::setBand(base.get(), outputAddress(0), 1, QStringLiteral("Bell"), 1000, -3, 1.4, true);
    return base;
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos)
{
    QMouseEvent event(type, pos, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST_F(TabsOverSerialLine, DraggingAnEqMarkerAndAHighPassReachTheDevice)
{
    ASSERT_TRUE(start(*baseWithUserFilters()));
    QTabWidget *tabs = window->tabWidget();
    auto *tab = qobject_cast<PcTabOutput *>(tabs->widget(5));
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tabs->isTabEnabled(5));
    tabs->setCurrentIndex(5);
    QApplication::processEvents();

    // Drag band 2's marker to the right and down, as the mouse does.
    PcEqGui *gui = tab->eqGui();
    EqMarker *marker = gui->markers().at(1);
    ASSERT_TRUE(marker->isVisibleTo(gui->canvas()));
    // The pointer comes onto the marker.
    QEnterEvent enter(marker->relativeCentre(), marker->relativeCentre(),
                      marker->mapToGlobal(marker->relativeCentre()));
    QApplication::sendEvent(marker, &enter);
    const QPoint start = gui->canvas()->pos() + marker->centre();
    sendMouse(gui, QEvent::MouseButtonPress, start);
    for (int step = 1; step <= 4; ++step)
        sendMouse(gui, QEvent::MouseMove, start + QPoint(20 * step, 5 * step));
    sendMouse(gui, QEvent::MouseButtonRelease, start + QPoint(80, 20));
    const TreeItemAddress band = outputAddress(0).child(Eq, 1);
    const double frequency = window->preset()->readValue(band.child(Frequency)).toDouble();
    EXPECT_GT(frequency, 1100);

    // The high pass row edits the user's first filter.
    auto *highPass = tab->part<QDoubleSpinBox>(QStringLiteral("hiPassFreqBox"));
    ASSERT_TRUE(highPass->isEnabled());
    highPass->setValue(150);

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_DOUBLE_EQ(live->readValue(band.child(Frequency)).toDouble(), frequency);
    EXPECT_DOUBLE_EQ(live->readValue(band.child(Gain)).toDouble(),
                     window->preset()->readValue(band.child(Gain)).toDouble());
    EXPECT_DOUBLE_EQ(live->readValue(outputAddress(0).child(Filter, 0).child(Frequency)).toDouble(), 150);

    // Every tab's meters move with the simulator's monitoring.
    auto *inputTab = qobject_cast<PcTabInput *>(tabs->widget(1));
    ASSERT_NE(inputTab, nullptr);
    EXPECT_TRUE(waitFor([&] {
        return inputTab->inputMeters().at(0)->level() > -60 && tab->outputMeters().at(0)->level() > -60;
    }));
}

TEST_F(TabsOverSerialLine, SubmittedLimiterSettingsReachTheDeviceWithThePreset)
{
    ASSERT_TRUE(start(*baseWithUserFilters()));
    auto *tab = qobject_cast<PcTabOutput *>(window->tabWidget()->widget(5));
    ASSERT_NE(tab, nullptr);
    auto *group = tab->part<QGroupBox>(QStringLiteral("limiterBox"));
    ASSERT_FALSE(group->isHidden());
    tab->part<QDoubleSpinBox>(QStringLiteral("impedanceBox"))->setValue(8.0);
    tab->part<QDoubleSpinBox>(QStringLiteral("rMSThresholdBox"))->setValue(150.0);
    EXPECT_EQ(window->syncManager()->liveSyncer()->state(), LiveSyncer::InSync);
    const int listed = device->presetInfoList().size();
    tab->part<QPushButton>(QStringLiteral("submitLimiterButton"))->click();
    EXPECT_EQ(window->syncManager()->liveSyncer()->state(), LiveSyncer::FullSyncRunning);

    ASSERT_TRUE(waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));
    // The whole user preset went to the device as its active preset with the user flag: the amplifier runs it on its
    // base preset and lists no preset of its own for it.
    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_DOUBLE_EQ(live->readValue(outputAddress(0).child(Impedance)).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(live->readValue(outputAddress(0).child(BandRmslimiter, 0).child(Powerthreshold)).toDouble(),
                     150.0);
    ASSERT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    EXPECT_EQ(device->presetInfoList().size(), listed);
}

// Storing takes a preset upload and then a recall of the stored preset. Limiter settings submitted in between go
// to the amplifier with a whole-preset upload that the recall then replaces: the window must show what it runs
// afterwards, not the settings the recall took back.
TEST_F(TabsOverSerialLine, LimiterSettingsSubmittedWhileStoringShowWhatTheAmplifierRunsAfterwards)
{
    ASSERT_TRUE(start(*baseWithUserFilters()));
    auto *tab = qobject_cast<PcTabOutput *>(window->tabWidget()->widget(5));
    ASSERT_NE(tab, nullptr);
    const TreeItemAddress impedance = outputAddress(0).child(Impedance);
    const double before = window->preset()->readValue(impedance).toDouble();
    PcToolbar *toolbar = window->toolbar();
    toolbar->presetActions().first()->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("Club"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    tab->part<QDoubleSpinBox>(QStringLiteral("impedanceBox"))->setValue(before + 4.0);
    tab->part<QPushButton>(QStringLiteral("submitLimiterButton"))->click();
    ASSERT_TRUE(waitFor([&] {
        return device->presetInfoList().name(device->activePresetPosition()) == QStringLiteral("Club")
            && !device->isActivePresetDirty() && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(window->preset()->readValue(impedance).toDouble(), live->readValue(impedance).toDouble());
    EXPECT_EQ(tab->part<QDoubleSpinBox>(QStringLiteral("impedanceBox"))->value(),
              live->readValue(impedance).toDouble());
}

} // namespace

} // namespace test_pctabsserial
