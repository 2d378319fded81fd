/*
 * Runs the controller window against a simulated amplifier and checks that what is set on its tabs
 * arrives there. A test builds a base preset, hands it to start(), edits through widgets, table
 * models or the window's preset, and then compares with livePreset(), the amplifier's side. Input
 * pages sit at tab index 1 + n and output pages at 5 + k, with n and k counted from 0. Transfers
 * run while the event loop turns, so results that take a transfer are polled with waitFor() on the
 * syncer, link and preset list states. Values usually include the channel index, so that a value
 * landing on the wrong channel shows up as a mismatch.
 */
#include "zubcontroller/controllerserial.h"
#include "zubcontroller/layereduserpreset.h"

#include "editorwidgets/eqmarker.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/presetxmlreader.h"
#include "preset/tuvtags.h"
#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pctabinput.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctaboutput.h"
#include "zubcontroller/pctoolbar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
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
    // The last two arguments are the numbers of inputs and outputs; the loops below prepare both
    // inputs but only outputs 0 and 1 of the six.
    auto base = FactoryPresetBuilder::make(ApplicationRepository::repository(), 2, 6);
    for (int n = 0; n < 2; ++n)
        FactoryPresetBuilder::setEqs(base.get(), TreeItemAddress {TuvTags::Device, 0, Input, n}, {true, true, true});
    // Both outputs get the same flags and EQs here; the filters, limiters and the preset band that
    // follow go to output 0 alone.
    for (int k : {0, 1}) {
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(IsSpecial), true);
        FactoryPresetBuilder::setEqs(base.get(), outputAddress(k), {true, true, true});
    }
    FactoryPresetBuilder::set(base.get(), outputAddress(0).child(LimiterConfigurable), true);
    // Lays out two user filter slots, which the two setFilter() calls below then fill by index: 0
    // is the high pass, 1 the low pass.
    FactoryPresetBuilder::setFilters(base.get(), outputAddress(0), {{true, 4}, {true, 4}});
    ControllerTest::setFilter(base.get(), outputAddress(0), 0, QStringLiteral("High Pass"),
                              QStringLiteral("Butterworth"), 80, 2);
    ControllerTest::setFilter(base.get(), outputAddress(0), 1, QStringLiteral("Low Pass"),
                              QStringLiteral("Butterworth"), 12000, 2);
    // The drag test picks up this band, index 1, at 1000 and expects it above 1100 afterwards, so
    // this frequency and that limit have to be changed together.
    ControllerTest::setBand(base.get(), outputAddress(0), 1, QStringLiteral("Bell"), 1000, -3, 1.4, true);
    return base;
}

// Delivers one synthetic left-button event at a position in the widget's own coordinates.
// sendEvent() is synchronous, so the widget has handled the event when this returns. A move
// carries no button of its own, only the left button as held down, which is how Qt reports a drag.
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
    // Index 5 is the page of output 0, the one output of this base preset that has filters.
    auto *tab = qobject_cast<PcTabOutput *>(tabs->widget(5));
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tabs->isTabEnabled(5));
    tabs->setCurrentIndex(5);
    // Lets the page that just became current process its pending show and layout events before
    // marker positions are read from it.
    QApplication::processEvents();

    // Drag band 2's marker to the right and down, as the mouse does.
    PcEqGui *gui = tab->eqGui();
    // Markers are counted like the bands, from 0, so index 1 is the band that the base preset
    // places at 1000.
    EqMarker *marker = gui->markers().at(1);
    // isVisibleTo() asks only about the chain up to the canvas, so the answer does not depend on
    // the window itself being on screen.
    ASSERT_TRUE(marker->isVisibleTo(gui->canvas()));
    // The pointer comes onto the marker.
    QEnterEvent enter(marker->relativeCentre(), marker->relativeCentre(),
                      marker->mapToGlobal(marker->relativeCentre()));
    QApplication::sendEvent(marker, &enter);
    // The marker's centre is relative to the canvas while the events go to the surrounding widget,
    // hence the added canvas position. From here on this local name hides the fixture's start().
    const QPoint start = gui->canvas()->pos() + marker->centre();
    sendMouse(gui, QEvent::MouseButtonPress, start);
    // Four moves lead from (20, 5) to (80, 20) off the starting point; the release then comes at
    // the position of the last move, so it adds no movement.
    for (int step = 1; step <= 4; ++step)
        sendMouse(gui, QEvent::MouseMove, start + QPoint(20 * step, 5 * step));
    sendMouse(gui, QEvent::MouseButtonRelease, start + QPoint(80, 20));
    const TreeItemAddress band = outputAddress(0).child(Eq, 1);
    // The frequency reached depends on the size of the plot, so it is read from the window's
    // preset and kept as the value to expect on the amplifier.
    const double frequency = window->preset()->readValue(band.child(Frequency)).toDouble();
    // Only the direction is checked here: the band started at 1000, and the drag to the right must
    // have raised it clearly.
    EXPECT_GT(frequency, 1100);

    // The high pass row edits the user's first filter.
    auto *highPass = tab->part<QDoubleSpinBox>(QStringLiteral("hiPassFreqBox"));
    ASSERT_TRUE(highPass->isEnabled());
    highPass->setValue(150);

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_DOUBLE_EQ(live->readValue(band.child(Frequency)).toDouble(), frequency);
    // The drag also went down, so the gain changed from -3 by an amount that depends on the plot;
    // the window's own value is the reference again.
    EXPECT_DOUBLE_EQ(live->readValue(band.child(Gain)).toDouble(),
                     window->preset()->readValue(band.child(Gain)).toDouble());
    // Without fixed filters in the base preset, the user's first filter is also filter 0 on the
    // amplifier.
    EXPECT_DOUBLE_EQ(live->readValue(outputAddress(0).child(Filter, 0).child(Frequency)).toDouble(), 150);

    // Every tab's meters move with the simulator's monitoring.
    auto *inputTab = qobject_cast<PcTabInput *>(tabs->widget(1));
    ASSERT_NE(inputTab, nullptr);
    // Both meters have to be above -60 in the same poll; a single reading could come before the
    // first monitoring data has arrived.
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
    // Editing the limiter boxes alone must not start a transfer: the values wait on the page until
    // the submit button is clicked.
    EXPECT_EQ(window->syncManager()->liveSyncer()->state(), LiveSyncer::InSync);
    // Taken before the upload, to show later that the upload added no entry to the amplifier's
    // list.
    const int listed = device->presetInfoList().size();
    tab->part<QPushButton>(QStringLiteral("submitLimiterButton"))->click();
    // Checked without waiting, because click() runs its handlers before it returns. It also
    // ensures that the wait below cannot succeed on the state from before the click.
    EXPECT_EQ(window->syncManager()->liveSyncer()->state(), LiveSyncer::FullSyncRunning);

    ASSERT_TRUE(waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));
    // The whole user preset went to the device as its active preset with the user flag: the amplifier runs it on its
    // base preset and lists no preset of its own for it.
    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    EXPECT_DOUBLE_EQ(live->readValue(outputAddress(0).child(Impedance)).toDouble(), 8.0);
    // The page's single RMS threshold is found on the amplifier in band 0 of the band limiter.
    EXPECT_DOUBLE_EQ(live->readValue(outputAddress(0).child(BandRmslimiter, 0).child(Powerthreshold)).toDouble(),
                     150.0);
    // The list is fetched again before counting, so that the comparison is with what the amplifier
    // lists after the upload.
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
    // The current value is read instead of assumed, so that adding 4 below is certain to ask for a
    // different impedance.
    const double before = window->preset()->readValue(impedance).toDouble();
    PcToolbar *toolbar = window->toolbar();
    // The first preset action begins the storing; the name typed next and the Return key complete
    // it.
    toolbar->presetActions().first()->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("Club"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    // There is deliberately no wait between the Return key and these two lines: the submit has to
    // fall into the running store. Waiting here would test an ordinary submit instead.
    tab->part<QDoubleSpinBox>(QStringLiteral("impedanceBox"))->setValue(before + 4.0);
    tab->part<QPushButton>(QStringLiteral("submitLimiterButton"))->click();
    // All three conditions are needed: the name shows that the new preset is the active one, the
    // dirty flag that nothing is changed on top of it, and the link state that the window has
    // caught up.
    ASSERT_TRUE(waitFor([&] {
        return device->presetInfoList().name(device->activePresetPosition()) == QStringLiteral("Club")
            && !device->isActivePresetDirty() && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    // Neither the old nor the new impedance is demanded. What counts is that the window's preset,
    // and the box checked next, agree with the amplifier.
    EXPECT_EQ(window->preset()->readValue(impedance).toDouble(), live->readValue(impedance).toDouble());
    EXPECT_EQ(tab->part<QDoubleSpinBox>(QStringLiteral("impedanceBox"))->value(),
              live->readValue(impedance).toDouble());
}

// Outputs 1 and 2 the user's, each with a fixed high pass ahead of a user low pass and a user high pass, one user EQ
// behind a fixed one, and configurable limiters.
std::unique_ptr<DevicePreset> baseWithAFixedFilterFirst()
{
    auto base = FactoryPresetBuilder::make(ApplicationRepository::repository(), 2, 6);
    for (int k : {0, 1}) {
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(IsSpecial), true);
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(LimiterConfigurable), true);
        // EQ 0 is fixed and EQ 1 is the user's, so the user's first EQ has index 1 in the
        // amplifier's preset.
        FactoryPresetBuilder::setEqs(base.get(), outputAddress(k), {false, true});
        // Slot 0 is fixed, slots 1 and 2 are the user's. With the low pass placed before the high
        // pass, a row that found its filter by position instead of by type and owner would change
        // the wrong one, for example the fixed 30 Hz high pass.
        FactoryPresetBuilder::setFilters(base.get(), outputAddress(k), {{false, 4}, {true, 4}, {true, 4}});
        ControllerTest::setFilter(base.get(), outputAddress(k), 0, QStringLiteral("High Pass"),
                                  QStringLiteral("Butterworth"), 30, 2);
        ControllerTest::setFilter(base.get(), outputAddress(k), 1, QStringLiteral("Low Pass"),
                                  QStringLiteral("Butterworth"), 12000, 2);
        ControllerTest::setFilter(base.get(), outputAddress(k), 2, QStringLiteral("High Pass"),
                                  QStringLiteral("Butterworth"), 80, 2);
    }
    return base;
}

// The preset as its file holds it, under one name: two presets compare by their values.
QString presetText(const DevicePreset *preset, const QString &path)
{
    // Works on a clone, so that the common name written next does not reach the caller's preset,
    // which may be the one the window is showing.
    std::unique_ptr<DevicePreset> named(preset->clone());
    named->writeValue(TreeItemAddress {TuvTags::Device, Name}, QStringLiteral("Compared"));
    named->saveFile(path);
    QFile file(path);
    // Gives an empty string if the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The crossover rows of an output whose base preset has a fixed filter ahead of the user's: each row reaches the
// filter it shows on the amplifier, and a synchronisation reads back what the rows show.
TEST_F(TabsOverSerialLine, CrossoverRowsBehindAFixedFilterReachTheirFiltersAndComeBack)
{
    ASSERT_TRUE(start(*baseWithAFixedFilterFirst()));
    // Looks the page up on each call, for the edits and again for the checks after the
    // synchronisation.
    const auto tabOf = [&](int k) { return qobject_cast<PcTabOutput *>(window->tabWidget()->widget(5 + k)); };
    for (int k : {0, 1}) {
        PcTabOutput *tab = tabOf(k);
        ASSERT_NE(tab, nullptr);
        // Adding k gives the outputs different values, 90 and 91 here and 9000 and 9001 for the
        // low pass, so that mixed-up outputs are noticed.
        tab->part<QDoubleSpinBox>(QStringLiteral("hiPassFreqBox"))->setValue(90 + k);
        tab->part<QDoubleSpinBox>(QStringLiteral("loPassFreqBox"))->setValue(9000 + k);
        auto *characteristic = tab->part<QComboBox>(QStringLiteral("loPassCharBox"));
        // findText() gives -1 for a missing entry, which would clear the selection; the checks of
        // the box text below would then fail.
        characteristic->setCurrentIndex(characteristic->findText(QStringLiteral("Linkwitz-Riley")));
        auto *order = tab->part<QComboBox>(QStringLiteral("loPassOrderBox"));
        // The order is chosen by the item's data, the number that the preset holds, and so does
        // not depend on how the entry is labelled.
        order->setCurrentIndex(order->findData(4));
        // Leaves the high pass on for Out 1 and switches it off for Out 2, so both states are
        // covered.
        tab->part<QGroupBox>(QStringLiteral("hiPassBox"))->setChecked(k == 0);
    }

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    for (int k : {0, 1}) {
        const TreeItemAddress output = outputAddress(k);
        // The fixed filter must still be at its 30 Hz: the high pass row showed the user's high
        // pass, not this one.
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Filter, 0).child(Frequency)).toDouble(), 30) << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Filter, 1).child(Frequency)).toDouble(), 9000 + k)
            << "Out " << k + 1;
        EXPECT_EQ(live->readValue(output.child(Filter, 1).child(Order)).toInt(), 4) << "Out " << k + 1;
        // For Out 2 this expects 91 although its high pass is switched off: switching off changes
        // the active flag and leaves the frequency in place.
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Filter, 2).child(Frequency)).toDouble(), 90 + k)
            << "Out " << k + 1;
        EXPECT_EQ(live->readValue(output.child(Filter, 2).child(Active)).toBool(), k == 0) << "Out " << k + 1;
    }

    // Has the window take its preset from the amplifier again, so the rows checked below show what
    // came back and not just what was typed.
    window->syncManager()->resyncPreset();
    ASSERT_TRUE(waitFor([&] {
        return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    for (int k : {0, 1}) {
        PcTabOutput *tab = tabOf(k);
        EXPECT_EQ(tab->part<QDoubleSpinBox>(QStringLiteral("hiPassFreqBox"))->value(), 90 + k) << "Out " << k + 1;
        EXPECT_EQ(tab->part<QDoubleSpinBox>(QStringLiteral("loPassFreqBox"))->value(), 9000 + k) << "Out " << k + 1;
        EXPECT_EQ(tab->part<QComboBox>(QStringLiteral("loPassCharBox"))->currentText(),
                  QStringLiteral("Linkwitz-Riley"))
            << "Out " << k + 1;
        EXPECT_EQ(tab->part<QComboBox>(QStringLiteral("loPassOrderBox"))->currentData().toInt(), 4) << "Out " << k + 1;
        EXPECT_EQ(tab->part<QGroupBox>(QStringLiteral("hiPassBox"))->isChecked(), k == 0) << "Out " << k + 1;
    }
}

// Every value of the output pages survives a user preset file: exported, overwritten by other values and imported
// again, the new user preset holds what was exported, in the window and on the amplifier.
TEST_F(TabsOverSerialLine, AUserPresetFileBringsBackEveryOutputValue)
{
    // Declared before the guards and the answerer, so it is destroyed after them and the directory
    // still exists while they are cleaned up.
    const QTemporaryDir dir;
    // Both variables are set before start(), so that the window already sees the temporary
    // directory as its home.
    const EnvironmentGuard home {"HOME", QFile::encodeName(dir.path())};
    const EnvironmentGuard config {"XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config")))};
    // Answers the file dialogs with the paths queued in files and records the dialog titles.
    DialogAnswerer answerer;
    ASSERT_TRUE(start(*baseWithAFixedFilterFirst()));
    DevicePreset *preset = window->preset();
    // Writes one round of values to both outputs and pushes them. Each value depends on the round
    // n and the output k: the gains are -3 and -4 in round 0 and -4 and -5 in round 1, so on
    // either output the second round overwrites what the first one wrote. The result is returned
    // for the caller to assert, since gtest's fatal assertions only work in functions returning
    // void.
    const auto edit = [&](int n) {
        for (int k : {0, 1}) {
            const TreeItemAddress output = outputAddress(k);
            const double o = n + k;
            preset->writeValue(output.child(Gain), -3.0 - o);
            preset->writeValue(output.child(Mute), n == 0);
            preset->writeValue(output.child(PhaseInversion), n == 0);
            preset->writeValue(output.child(PostFirDelay), 20 + 2 * int(o));
            // The window's preset counts only the user's filters: 0 is the low pass and 1 the high
            // pass, which are filters 1 and 2 on the amplifier behind the fixed one.
            preset->writeValue(output.child(Filter, 0).child(Frequency), 8000.0 + o);
            preset->writeValue(output.child(Filter, 0).child(Characteristic),
                               n == 0 ? QStringLiteral("Linkwitz-Riley") : QStringLiteral("Bessel"));
            preset->writeValue(output.child(Filter, 0).child(Order), n == 0 ? 4 : 3);
            preset->writeValue(output.child(Filter, 1).child(Active), n != 0);
            preset->writeValue(output.child(Filter, 1).child(Frequency), 150.0 + o);
            // EQ 0 is the user's only EQ in this preset; the fixed one ahead of it is not counted
            // here either.
            preset->writeValue(output.child(Eq, 0).child(Gain), 2.0 + o);
            preset->writeValue(output.child(Eq, 0).child(Frequency), 2000.0 + o);
            preset->writeValue(output.child(Impedance), 6.0 + o);
            preset->writeValue(output.child(Rmslimiter).child(Powerthreshold), 200.0 + o);
            preset->writeValue(output.child(Rmslimiter).child(Timeconstant), 3 + int(o));
            preset->writeValue(output.child(Peaklimiter).child(Powerthreshold), 400.0 + o);
        }
        // The values were written directly to the preset, past the pages and their submit button,
        // so the whole preset is pushed to include the limiter settings.
        window->syncManager()->resyncPresetToDevice();
        return waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; });
    };
    ASSERT_TRUE(edit(0));
    const QString exported = presetText(preset, dir.filePath(QStringLiteral("shown.pup")));
    // The amplifier's state is kept separately as well, to be the reference for the last check.
    const std::unique_ptr<DevicePreset> liveExported = livePreset();
    ASSERT_NE(liveExported, nullptr);
    const QString path = dir.filePath(QStringLiteral("club.pup"));
    // The path has to be queued before the action is triggered, because the dialog asks for it
    // while the action runs.
    answerer.files << path;
    window->toolbar()->presetActions().at(4)->trigger();
    QFile file(path);
    // Reading the file directly checks the export on its own, so a later mismatch points to the
    // import.
    const std::unique_ptr<DevicePreset> read(PresetXmlReader::buildPreset(&file, &ApplicationRepository::repository()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(presetText(read.get(), dir.filePath(QStringLiteral("read.pup"))), exported);

    // Overwrites the exported values in the window and on the amplifier; otherwise an import that
    // did nothing would pass.
    ASSERT_TRUE(edit(1));
    // The list names the base preset stored by the fixture, as the import checks it.
    ASSERT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    ASSERT_TRUE(waitFor([&] { return window->syncManager()->currentLinkState() == SyncManager::InSync; }));
    // Counted after the list was refreshed, so that the import accounts for exactly one more
    // entry.
    const int listed = device->presetInfoList().size();
    answerer.files << path;
    window->toolbar()->presetActions().at(5)->trigger();
    // The import is finished when the list has grown by one, the active preset is an unmodified
    // user preset and the link is in sync again.
    ASSERT_TRUE(waitFor([&] {
        return device->presetInfoList().size() == listed + 1 && !device->isActivePresetDirty()
            && PresetInfoList::Index(device->presetInfoList().presetIdx(device->activePresetPosition())).isUserPreset
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    // The exact list also shows that no further dialog, such as an error message, was answered in
    // between.
    EXPECT_EQ(answerer.titles(),
              QStringList({QStringLiteral("Export User Preset..."), QStringLiteral("Import User Preset...")}));
    // Uses the pointer taken before the import, so the test relies on the window keeping the same
    // preset object and only replacing its contents.
    EXPECT_EQ(presetText(preset, dir.filePath(QStringLiteral("imported.pup"))), exported);
    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    // Compared with the earlier amplifier snapshot and not with the exported text, because the
    // amplifier's preset also holds the fixed filter and EQ, which the window's preset leaves out.
    EXPECT_EQ(presetText(live.get(), dir.filePath(QStringLiteral("live.pup"))),
              presetText(liveExported.get(), dir.filePath(QStringLiteral("liveexported.pup"))));
}

// One amplifier model: its device type, the type of its presets, its outputs, and whether its amplifier stage is the
// user's (no tabled power: the limiter offers the amplifier's gain and power).
struct AmplifierModel
{
    // Also becomes the suffix of the test name, for which gtest accepts only letters, digits and
    // underscores.
    const char *name;
    // Passed to the simulator as its --device-type argument.
    quint16 typeId;
    int presetTypeId;
    int nOutputs;
    // Decides whether the limiter test expects the amplifier gain and power boxes and fills them
    // in.
    bool userAmp;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// AmplifierModel. Without it a failure message would show the parameter as raw bytes.
void PrintTo(const AmplifierModel &model, std::ostream *os)
{
    *os << model.name;
}

// Two inputs with one user EQ each; every output the user's, with one user EQ, a user high pass and configurable
// limiters; in the model's own preset type.
std::unique_ptr<DevicePreset> baseForModel(const AmplifierModel &model)
{
    auto base = FactoryPresetBuilder::make(ApplicationRepository::repository(), 2, model.nOutputs);
    // Has to fit the simulated device, so the preset type and the device type come from the same
    // table entry.
    base->setPresetTypeId(model.presetTypeId);
    for (int n = 0; n < 2; ++n)
        FactoryPresetBuilder::setEqs(base.get(), TreeItemAddress {TuvTags::Device, 0, Input, n}, {true});
    for (int k = 0; k < model.nOutputs; ++k) {
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(IsSpecial), true);
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(LimiterConfigurable), true);
        FactoryPresetBuilder::setEqs(base.get(), outputAddress(k), {true});
        FactoryPresetBuilder::setFilters(base.get(), outputAddress(k), {{true, 4}});
        ControllerTest::setFilter(base.get(), outputAddress(k), 0, QStringLiteral("High Pass"),
                                  QStringLiteral("Butterworth"), 80, 2);
        // The band starts at gain 0, a value that the tests never write to an output EQ, so an
        // edit that did not arrive is noticed.
        ControllerTest::setBand(base.get(), outputAddress(k), 0, QStringLiteral("Bell"), 1000, 0, 1.4, true);
    }
    return base;
}

// WithParamInterface adds GetParam() to a fixture that is already a gtest fixture, so start(),
// window and device are used as in the tests above.
class TabsOnEveryModel : public ControllerTest::ControllerOnSimulator,
                         public testing::WithParamInterface<AmplifierModel>
{
};

// What the user sets on each tab of the controller reaches the amplifier of each model at the channel it was set on.
TEST_P(TabsOnEveryModel, EveryChannelsControlsReachTheAmplifier)
{
    const AmplifierModel &model = GetParam();
    ASSERT_TRUE(start(*baseForModel(model), {"--device-type", QString::number(model.typeId)}));
    QTabWidget *tabs = window->tabWidget();
    // Goes over all the output pages, not just the model's: they exist for every model, and those
    // beyond its outputs must be disabled. With one output only index 5 is enabled.
    for (int k = 0; k < PcTabOutput::NOutputs; ++k)
        EXPECT_EQ(tabs->isTabEnabled(5 + k), k < model.nOutputs) << "Out " << k + 1;
    PcTabMain *mainTab = window->tabMain();

    for (int n = 0; n < 2; ++n) {
        auto *tab = qobject_cast<PcTabInput *>(tabs->widget(1 + n));
        ASSERT_NE(tab, nullptr);
        tab->gainBox()->setValue(-6.5 - n);
        tab->delayEditor()->delaySamplesBox->setValue(96 + 2 * n);
        // Row 0 is the first band. The column is looked up by tag, so the test does not depend on
        // the order of the table's columns.
        const QModelIndex gain = tab->eqTableModel()->index(0, tab->eqTableModel()->columnRangeByTag(Gain).first);
        // setData() returns false for a cell that does not take the value, which would show that
        // the band is not editable by the user.
        ASSERT_TRUE(tab->eqTableModel()->setData(gain, 2.5 + n, Qt::EditRole));
    }
    for (int k = 0; k < model.nOutputs; ++k) {
        const QString number = QString::number(k + 1);
        // The main tab's widgets are named by the channel number counted from 1, so output 0 is
        // outGainBox1.
        mainTab->part<QDoubleSpinBox>(QStringLiteral("outGainBox") + number)->setValue(-3.0 - k);
        // A click toggles, so the checks below rely on the base preset starting with the output
        // unmuted; the phase button further down works the same way.
        mainTab->part<QPushButton>(QStringLiteral("outMute") + number)->click();
        auto *tab = qobject_cast<PcTabOutput *>(tabs->widget(5 + k));
        ASSERT_NE(tab, nullptr);
        tab->part<QPushButton>(QStringLiteral("phaseInvertButton"))->click();
        tab->part<DelayEditor>(QStringLiteral("delayEditor"))->delaySamplesBox->setValue(40 + 2 * k);
        tab->part<QDoubleSpinBox>(QStringLiteral("hiPassFreqBox"))->setValue(150 + 10 * k);
        const QModelIndex gain = tab->eqTableModel()->index(0, tab->eqTableModel()->columnRangeByTag(Gain).first);
        ASSERT_TRUE(tab->eqTableModel()->setData(gain, -4.0 - k, Qt::EditRole));
    }

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    for (int n = 0; n < 2; ++n) {
        const TreeItemAddress input {TuvTags::Device, 0, Input, n};
        EXPECT_DOUBLE_EQ(live->readValue(input.child(Gain)).toDouble(), -6.5 - n) << "In " << n + 1;
        // The same kind of editor writes Delay on an input and PostFirDelay on an output, hence
        // the different tags in the two loops.
        EXPECT_EQ(live->readValue(input.child(Delay)).toInt(), 96 + 2 * n) << "In " << n + 1;
        EXPECT_DOUBLE_EQ(live->readValue(input.child(Eq, 0).child(Gain)).toDouble(), 2.5 + n) << "In " << n + 1;
    }
    for (int k = 0; k < model.nOutputs; ++k) {
        const TreeItemAddress output = outputAddress(k);
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Gain)).toDouble(), -3.0 - k) << "Out " << k + 1;
        EXPECT_TRUE(live->readValue(output.child(Mute)).toBool()) << "Out " << k + 1;
        EXPECT_TRUE(live->readValue(output.child(PhaseInversion)).toBool()) << "Out " << k + 1;
        EXPECT_EQ(live->readValue(output.child(PostFirDelay)).toInt(), 40 + 2 * k) << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Filter, 0).child(Frequency)).toDouble(), 150 + 10 * k)
            << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Eq, 0).child(Gain)).toDouble(), -4.0 - k) << "Out " << k + 1;
    }
}

// The limiter settings of every output go to the amplifier of each model; the amplifier's gain and power only where
// its amplifier stage is the user's.
TEST_P(TabsOnEveryModel, EveryOutputsLimiterReachesTheAmplifier)
{
    const AmplifierModel &model = GetParam();
    ASSERT_TRUE(start(*baseForModel(model), {"--device-type", QString::number(model.typeId)}));
    for (int k = 0; k < model.nOutputs; ++k) {
        auto *tab = qobject_cast<PcTabOutput *>(window->tabWidget()->widget(5 + k));
        ASSERT_NE(tab, nullptr);
        // isHidden() reports only a widget's own hidden flag, so it is also right for pages that
        // are not the current tab, where isVisible() would be false.
        EXPECT_FALSE(tab->part<QGroupBox>(QStringLiteral("limiterBox"))->isHidden()) << "Out " << k + 1;
        EXPECT_EQ(!tab->part<QDoubleSpinBox>(QStringLiteral("ampGainBox"))->isHidden(), model.userAmp)
            << "Out " << k + 1;
        tab->part<QDoubleSpinBox>(QStringLiteral("impedanceBox"))->setValue(6.0 + k);
        tab->part<QDoubleSpinBox>(QStringLiteral("rMSThresholdBox"))->setValue(150.0 + 10 * k);
        tab->part<QDoubleSpinBox>(QStringLiteral("peakThresholdBox"))->setValue(300.0 + 10 * k);
        if (model.userAmp) {
            tab->part<QDoubleSpinBox>(QStringLiteral("ampGainBox"))->setValue(30.0 + k);
            tab->part<QDoubleSpinBox>(QStringLiteral("ampPowerBox"))->setValue(1200.0 + 10 * k);
        }
        tab->part<QPushButton>(QStringLiteral("submitLimiterButton"))->click();
        // Each submit uploads the whole preset, so the next output is edited only when this upload
        // has ended.
        ASSERT_TRUE(waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));
    }

    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    for (int k = 0; k < model.nOutputs; ++k) {
        const TreeItemAddress output = outputAddress(k);
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Impedance)).toDouble(), 6.0 + k) << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(BandRmslimiter, 0).child(Powerthreshold)).toDouble(),
                         150.0 + 10 * k)
            << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(BandPeaklimiter, 0).child(Powerthreshold)).toDouble(),
                         300.0 + 10 * k)
            << "Out " << k + 1;
        if (model.userAmp) {
            // The amplifier gain and power boxes correspond to these two values of the output.
            EXPECT_DOUBLE_EQ(live->readValue(output.child(Extgain)).toDouble(), 30.0 + k) << "Out " << k + 1;
            EXPECT_DOUBLE_EQ(live->readValue(output.child(Maxw)).toDouble(), 1200.0 + 10 * k) << "Out " << k + 1;
        }
    }
}

// A user preset stored on an amplifier of each model comes back with every channel's values when it is recalled.
TEST_P(TabsOnEveryModel, AStoredUserPresetComesBackOnEveryChannel)
{
    const AmplifierModel &model = GetParam();
    ASSERT_TRUE(start(*baseForModel(model), {"--device-type", QString::number(model.typeId)}));
    DevicePreset *preset = window->preset();
    // Offset 0 writes the values to be stored, offset 1 different ones. For output index 2 that
    // means gain -4, EQ gain 5 and 140 Hz first, then -3, 6 and 142 Hz.
    const auto edit = [&](double offset) {
        preset->writeValue(TreeItemAddress {TuvTags::Device, 0, Input, 1, Gain, 0}, -5.0 + offset);
        for (int k = 0; k < model.nOutputs; ++k) {
            preset->writeValue(outputAddress(k).child(Gain), -2.0 - k + offset);
            preset->writeValue(outputAddress(k).child(Eq, 0).child(Gain), 3.0 + k + offset);
            preset->writeValue(outputAddress(k).child(Filter, 0).child(Frequency), 120.0 + 10 * k + 2 * offset);
        }
    };
    edit(0);
    // The edits have to be on the amplifier before storing begins.
    ASSERT_TRUE(waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));
    PcToolbar *toolbar = window->toolbar();
    toolbar->presetActions().first()->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("Stage"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    // Waits until the named preset is the active one and the window is in sync with it; both the
    // storing and the switch to the base preset end this way.
    const auto waitActive = [&](const QString &name) {
        return waitFor([&] {
            return device->presetInfoList().name(device->activePresetPosition()) == name
                && window->syncManager()->currentLinkState() == SyncManager::InSync;
        });
    };
    ASSERT_TRUE(waitActive(QStringLiteral("Stage")));
    // Kept to select the preset again below, which relies on the selector's rows matching the
    // amplifier's preset positions.
    const int stage = device->activePresetPosition();

    // Another preset, then the stored one again: the window shows what was stored.
    edit(1);
    ASSERT_TRUE(waitFor([&] { return window->syncManager()->liveSyncer()->state() == LiveSyncer::InSync; }));
    // Selecting another preset first makes the recall a real change, since a combo box emits no
    // index change when its current row is set again.
    toolbar->presetSelector()->setCurrentIndex(toolbar->presetSelector()->findText(QStringLiteral("Base")));
    ASSERT_TRUE(waitActive(QStringLiteral("Base")));
    toolbar->presetSelector()->setCurrentIndex(stage);
    ASSERT_TRUE(waitFor([&] {
        // The dirty flag is checked in addition, since the second round of edits was made on top
        // of this same preset and must be gone.
        return device->activePresetPosition() == stage && !device->isActivePresetDirty()
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    // -5 is the stored value; -4 would be left over from the second round of edits.
    EXPECT_DOUBLE_EQ(preset->readValue(TreeItemAddress {TuvTags::Device, 0, Input, 1, Gain, 0}).toDouble(), -5.0);
    const std::unique_ptr<DevicePreset> live = livePreset();
    ASSERT_NE(live, nullptr);
    for (int k = 0; k < model.nOutputs; ++k) {
        const TreeItemAddress output = outputAddress(k);
        // Window and amplifier are checked separately, so a recall that reached only one of them
        // is noticed.
        EXPECT_DOUBLE_EQ(preset->readValue(output.child(Gain)).toDouble(), -2.0 - k) << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(preset->readValue(output.child(Eq, 0).child(Gain)).toDouble(), 3.0 + k) << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(preset->readValue(output.child(Filter, 0).child(Frequency)).toDouble(), 120.0 + 10 * k)
            << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Gain)).toDouble(), -2.0 - k) << "Out " << k + 1;
        EXPECT_DOUBLE_EQ(live->readValue(output.child(Filter, 0).child(Frequency)).toDouble(), 120.0 + 10 * k)
            << "Out " << k + 1;
    }
}

// A model of each channel count and amplifier kind, and of each preset type.
// One to four outputs, amplifier stages with and without tabled power, and both amplifier preset types.
INSTANTIATE_TEST_SUITE_P(
    Models, TabsOnEveryModel,
    testing::Values(AmplifierModel {"A2_2400", 130, 6500, 1, false}, AmplifierModel {"A2_600", 128, 6500, 2, false},
                    AmplifierModel {"A4_1200", 132, 6500, 3, false}, AmplifierModel {"A4_4000", 135, 6500, 4, true},
                    AmplifierModel {"A4_2400_X", 154, 6503, 4, true}),
    [](const testing::TestParamInfo<AmplifierModel> &info) { return std::string(info.param.name); });

} // namespace

} // namespace test_pctabsserial
