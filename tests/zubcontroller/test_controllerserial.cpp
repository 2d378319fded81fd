#include "communication/devicemanagerfixture.h"
#include "zubcontroller/runningpreset.h"

#include "comm/base/basicheader.h"
#include "comm/connectionpulser.h"
#include "comm/devicerequest.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/retrievepresetrequest.h"
#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/zubuserpreset.h"
#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <ostream>

namespace {

class ControllerOverSerialLine : public DeviceManagerFixture
{
protected:
    // A simulated amplifier that supports user presets, found by the manager; null after a failed expectation.
    DirectlyConnectedDevice *startAmplifier(quint32 uniqueId)
    {
        SimulatedAmplifier *amplifier = addAmplifier(uniqueId, {"--firmware-version", "0.9.9.103"});
        if (!amplifier)
            return nullptr;
        listed.append(amplifier->port());
        list(listed);
        DirectlyConnectedDevice *device = waitForInitializedDevice(uniqueId);
        if (device && !waitFor([&] { return device->activeBasePresetIndex().has_value(); }))
            return nullptr;
        return device;
    }

    std::unique_ptr<ZubControllerWindow> openController(Device *device)
    {
        auto window = std::make_unique<ZubControllerWindow>(&ApplicationRepository::repository(), device, nullptr,
                                                            false);
        window->show();
        return window;
    }

    static bool waitInSync(const ZubControllerWindow &window)
    {
        return waitFor([&] { return window.syncManager()->currentLinkState() == SyncManager::InSync; });
    }

    // "Save to New User Preset" under that name, confirmed with Return.
    static void storeAsNew(PcToolbar *toolbar, const QString &name)
    {
        toolbar->presetActions().first()->trigger();
        toolbar->presetNameEdit()->setText(name);
        QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    }

    static bool waitStoredAndInSync(const ZubControllerWindow &window, const Device *device, const QString &name)
    {
        return waitFor([&] {
            return device->presetInfoList().name(device->activePresetPosition()) == name
                && window.syncManager()->currentLinkState() == SyncManager::InSync;
        });
    }

    // Until the device's active preset is (or is no longer) marked edited and the window is in sync again.
    static bool waitActiveDirtyAndInSync(const ZubControllerWindow &window, const Device *device, bool dirty)
    {
        return waitFor([&] {
            return device->isActivePresetDirty() == dirty
                && window.syncManager()->currentLinkState() == SyncManager::InSync;
        });
    }

    // "Export Current Preset to File..." into that file.
    void exportUserPreset(const ZubControllerWindow &window, const QString &path)
    {
        answerer.files << path;
        window.toolbar()->presetActions().at(4)->trigger();
    }

    // The exported file with one value changed as a text editor would change it: no rule of the preset sees it.
    static bool writeEditedUserPreset(const QString &exported, const TreeItemAddress &address, const QVariant &value,
                                      const QString &path)
    {
        QFile file(exported);
        std::unique_ptr<DevicePreset> edited(PresetXmlReader::buildPreset(&file, &ApplicationRepository::repository()));
        if (!edited)
            return false;
        edited->itemForAddress(address)->setDataFromVariant(value);
        edited->saveFile(path);
        return true;
    }

    QList<SerialPortInfo> listed;
    DialogAnswerer answerer;
};

// A home of its own for the user preset files and the folder the toolbar remembers.
struct ScratchHome
{
    QTemporaryDir dir;
    EnvironmentGuard home {"HOME", QFile::encodeName(dir.path())};
    EnvironmentGuard config {"XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral(".config")))};

    QString filePath(const QString &name) const { return dir.filePath(name); }
};

TEST_F(ControllerOverSerialLine, SynchronisesStoresANewUserPresetAndSendsMasterGain)
{
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    EXPECT_TRUE(window->glassOverlay()->isVisible());
    ASSERT_TRUE(waitInSync(*window));
    EXPECT_FALSE(window->glassOverlay()->isVisible());
    PcToolbar *toolbar = window->toolbar();
    EXPECT_EQ(toolbar->presetSelector()->currentText(), QStringLiteral("Preset 1"));

    toolbar->presetActions().first()->trigger();
    EXPECT_EQ(toolbar->presetNameEdit()->text(), QStringLiteral("My Preset 1"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        return device->presetInfoList().name(device->activePresetPosition()) == QLatin1String("My Preset 1")
            && toolbar->presetSelector()->currentText() == QLatin1String("My Preset 1")
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    EXPECT_TRUE(PresetInfoList::Index(device->presetInfoList().presetIdx(device->activePresetPosition())).isUserPreset);
    // The stored preset was recalled silently: no download followed.
    EXPECT_EQ(window->syncManager()->liveSyncer()->state(), LiveSyncer::InSync);

    toolbar->masterGainBox()->setValue(-6.0);
    toolbar->muteButton()->click();
    const PresetDescription *description = window->preset()->presetDescription();
    ASSERT_TRUE(waitFor([&] { return Zub::gainAndMuteForDevice(device, description) == qMakePair(-6.0, true); }));
    ASSERT_TRUE(waitInSync(*window));
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// The window's preset carries the name it was last stored under; overwriting another user preset must keep that
// preset's own name on the amplifier.
TEST_F(ControllerOverSerialLine, OverwritingAUserPresetKeepsItsName)
{
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    PcToolbar *toolbar = window->toolbar();
    storeAsNew(toolbar, QStringLiteral("Club"));
    ASSERT_TRUE(waitStoredAndInSync(*window, device, QStringLiteral("Club")));
    const int club = device->activePresetPosition();
    storeAsNew(toolbar, QStringLiteral("Hall"));
    ASSERT_TRUE(waitStoredAndInSync(*window, device, QStringLiteral("Hall")));

    toolbar->presetSelector()->setCurrentIndex(club);
    ASSERT_TRUE(waitFor([&] {
        return device->activePresetPosition() == club && !device->isActivePresetDirty()
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    const TreeItemAddress gain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    window->preset()->writeValue(gain, window->preset()->readValue(gain).toDouble() - 3.0);
    ASSERT_TRUE(waitActiveDirtyAndInSync(*window, device, true));
    ASSERT_TRUE(toolbar->presetActions().at(2)->isEnabled());
    toolbar->presetActions().at(2)->trigger();
    ASSERT_TRUE(waitActiveDirtyAndInSync(*window, device, false));

    ASSERT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    EXPECT_EQ(device->presetInfoList().name(club), QStringLiteral("Club"));
    EXPECT_EQ(toolbar->presetSelector()->itemText(club), QStringLiteral("Club"));
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// Storing takes a preset upload and a recall; an edit made meanwhile goes live to the running preset, which the
// recall then replaces with the stored one. The window must show what the amplifier runs afterwards.
TEST_F(ControllerOverSerialLine, AnEditWhileStoringShowsWhatTheAmplifierRunsAfterwards)
{
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    PcToolbar *toolbar = window->toolbar();
    const TreeItemAddress gain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    const double before = window->preset()->readValue(gain).toDouble();

    storeAsNew(toolbar, QStringLiteral("Club"));
    window->preset()->writeValue(gain, before - 7.5);
    // The edit goes out while the upload runs, as it does when the upload takes longer than a batch.
    auto *batch = window->syncManager()->liveSyncer()->findChild<QTimer *>();
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(batch->isActive());
    batch->setInterval(0);
    ASSERT_TRUE(waitStoredAndInSync(*window, device, QStringLiteral("Club")));
    const auto expectShownAsRun = [&] {
        std::unique_ptr<DevicePreset> running;
        ASSERT_TRUE(ControllerTest::readRunningPreset(device, running).finished);
        ASSERT_NE(running, nullptr);
        EXPECT_EQ(window->preset()->readValue(gain).toDouble(), running->readValue(gain).toDouble());
    };
    expectShownAsRun();

    // The same for an overwrite of the user preset.
    window->preset()->writeValue(gain, before - 3.0);
    ASSERT_TRUE(waitActiveDirtyAndInSync(*window, device, true));
    toolbar->presetActions().at(2)->trigger();
    window->preset()->writeValue(gain, before - 12.0);
    ASSERT_TRUE(batch->isActive());
    batch->setInterval(0);
    ASSERT_TRUE(waitActiveDirtyAndInSync(*window, device, false));
    expectShownAsRun();
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// A preset chosen while an edit waits: the answer to the edit, sent ahead of the recall, reports the preset left as
// edited, and the download that starts then reads the chosen preset. When the amplifier's report of the chosen preset
// is lost, nothing tells which base preset that download read over: the window must not show the chosen preset's
// values on the base preset left as in sync, and Synchronize must find out what runs.
TEST_F(ControllerOverSerialLine, APresetChosenWhoseReportIsLostIsOutOfSyncUntilSynchronize)
{
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    ASSERT_GT(device->presetInfoList().size(), 1);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    ASSERT_EQ(Zub::basePresetIndex(window->preset()), PresetInfoList::Index(0, false));
    // Both sends of the report that follows the recall go unanswered.
    SimulatedAmplifier *amplifier = amplifiers.back().get();
    ASSERT_TRUE(
        amplifier->simulator.command(QStringLiteral("fault ignore-read %1 2").arg(int(BasicHeader::MsgActivePreset))))
        << amplifier->simulator.errorString().toStdString();
    QSignalSpy recallsEnded(device, &Device::presetRecallEnded);
    LiveSyncer *syncer = window->syncManager()->liveSyncer();
    bool downloadStarted = false;
    QObject::connect(syncer, &LiveSyncer::syncStateChanged, window.get(),
                     [&](LiveSyncer::State state) { downloadStarted |= state == LiveSyncer::FullSyncRunning; });

    const TreeItemAddress gain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    window->preset()->writeValue(gain, window->preset()->readValue(gain).toDouble() - 7.5);
    window->toolbar()->presetSelector()->setCurrentIndex(1);
    ASSERT_TRUE(waitFor([&] { return !recallsEnded.isEmpty() && syncer->state() != LiveSyncer::FullSyncRunning; }));
    // The edit's answer started a download while the recall was on its way.
    EXPECT_TRUE(downloadStarted);
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
    EXPECT_EQ(window->syncManager()->currentLinkState(), SyncManager::OutOfSync);
    EXPECT_TRUE(window->glassOverlay()->isVisible());

    window->glassOverlay()->syncButton()->click();
    ASSERT_TRUE(waitInSync(*window));
    EXPECT_EQ(Zub::basePresetIndex(window->preset()), PresetInfoList::Index(1, false));
    EXPECT_EQ(window->toolbar()->presetSelector()->currentText(), QStringLiteral("Preset 2"));
    std::unique_ptr<DevicePreset> running;
    ASSERT_TRUE(ControllerTest::readRunningPreset(device, running).finished);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(window->preset()->readValue(gain).toDouble(), running->readValue(gain).toDouble());
    EXPECT_TRUE(answerer.shown.isEmpty());
}

TEST_F(ControllerOverSerialLine, AUserPresetExportedFromOneDeviceBecomesANewUserPresetOnAnother)
{
    const ScratchHome home;
    DirectlyConnectedDevice *first = startAmplifier(FirstId);
    ASSERT_NE(first, nullptr);
    DirectlyConnectedDevice *second = startAmplifier(SecondId);
    ASSERT_NE(second, nullptr);

    auto source = openController(first);
    ASSERT_TRUE(waitInSync(*source));
    const QString path = home.filePath(QStringLiteral("club.pup"));
    exportUserPreset(*source, path);
    ASSERT_TRUE(QFile::exists(path));

    auto target = openController(second);
    ASSERT_TRUE(waitInSync(*target));
    const int listedBefore = second->presetInfoList().size();
    answerer.files << path;
    target->toolbar()->presetActions().at(5)->trigger();
    ASSERT_TRUE(waitFor([&] {
        return second->presetInfoList().size() == listedBefore + 1
            && PresetInfoList::Index(second->presetInfoList().presetIdx(second->activePresetPosition())).isUserPreset
            && target->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    EXPECT_EQ(second->presetInfoList().name(second->activePresetPosition()), QStringLiteral("Preset 1"));
    EXPECT_EQ(answerer.titles(), QStringList({QStringLiteral("Export User Preset..."),
                                              QStringLiteral("Import User Preset...")}));
}

// A hand-edited user preset file names its preset as no amplifier can store it: the new user preset gets a name the
// device holds, its illegal characters replaced and cut to the name's length, not the file's name cut by the image.
TEST_F(ControllerOverSerialLine, AUserPresetFileWithAnIllegalNameIsStoredUnderAValidName)
{
    const ScratchHome home;
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    const QString exported = home.filePath(QStringLiteral("club.pup"));
    exportUserPreset(*window, exported);
    const QString path = home.filePath(QStringLiteral("edited.pup"));
    ASSERT_TRUE(writeEditedUserPreset(exported, TreeItemAddress {TuvTags::Device, TuvTags::Name},
                                      QStringLiteral("Club&Night_Preset_For_The_Big_Hall"), path));

    const int listedBefore = device->presetInfoList().size();
    answerer.files << path;
    window->toolbar()->presetActions().at(5)->trigger();
    ASSERT_TRUE(waitFor([&] {
        return device->presetInfoList().size() == listedBefore + 1
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));
    EXPECT_TRUE(device->presetInfoList().names().contains(QStringLiteral("Club_Night_Preset_For_")))
        << device->presetInfoList().names().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(answerer.titles(),
              QStringList({QStringLiteral("Export User Preset..."), QStringLiteral("Import User Preset...")}));
}

// An amplifier that restarts while its cable is out comes back with the gain and mute it starts with: the window
// shows those, not the ones sent before it went.
TEST_F(ControllerOverSerialLine, AnAmplifierThatRestartedWhileAwayIsShownWithItsOwnGainAndMute)
{
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    PcToolbar *toolbar = window->toolbar();
    const PresetDescription *description = window->preset()->presetDescription();
    const QPair<double, bool> started = Zub::gainAndMuteForDevice(device, description);
    const QPair<double, bool> sent(started.first - 6.0, !started.second);
    toolbar->masterGainBox()->setValue(sent.first);
    toolbar->muteButton()->click();
    ASSERT_TRUE(waitFor([&] { return Zub::gainAndMuteForDevice(device, description) == sent; }));
    ASSERT_TRUE(waitInSync(*window));

    SimulatedAmplifier &amplifier = *amplifiers.back();
    list({});
    ASSERT_TRUE(waitFor([&] { return !device->isOnline(); }));
    amplifier.simulator.stop();
    ASSERT_TRUE(amplifier.start(FirstId, {"--firmware-version", "0.9.9.103"}));
    list(listed);
    ASSERT_TRUE(
        waitFor([&] { return device->isOnline() && Zub::gainAndMuteForDevice(device, description) == started; }));

    EXPECT_TRUE(waitFor([&] {
        return toolbar->masterGainBox()->value() == started.first
            && toolbar->muteButton()->isChecked() == started.second;
    })) << "shown: " << toolbar->masterGainBox()->value() << " dB, muted " << toolbar->muteButton()->isChecked();
}

// An amplifier still busy when it is found answers its device data but not the reading of its presets: the
// controller cannot know the preset to synchronise, and its Synchronize button asks the amplifier again.
TEST_F(ControllerOverSerialLine, SynchronizeRecoversFromAPresetListThatCouldNotBeRead)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId, {"--firmware-version", "0.9.9.103"});
    ASSERT_NE(amplifier, nullptr);
    // Both sends of the first preset-list read go unanswered.
    ASSERT_TRUE(amplifier->simulator.command(QStringLiteral("fault ignore %1 2").arg(int(BasicHeader::MsgPresetList))))
        << amplifier->simulator.errorString().toStdString();
    QPointer<DeviceRequest> firstListRead;
    QObject::connect(manager.get(), &ZubDeviceManager::deviceFound, [&](Device *found) {
        QObject::connect(found, &Device::requestSent, [&](DeviceRequest *request) {
            if (!firstListRead)
                firstListRead = request;
        });
    });
    listed.append(amplifier->port());
    list(listed);
    ASSERT_TRUE(waitFor([&] { return !found.isEmpty() && firstListRead; }));
    auto *device = qobject_cast<DirectlyConnectedDevice *>(found.first());
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(waitForEnd(firstListRead).failed);
    EXPECT_FALSE(device->activeBasePresetIndex().has_value());

    auto window = openController(device);
    PcGlassOverlay *overlay = window->glassOverlay();
    ASSERT_TRUE(waitFor([&] { return window->syncManager()->currentLinkState() == SyncManager::OutOfSync; }));
    ASSERT_TRUE(overlay->isVisible());
    ASSERT_TRUE(overlay->syncButton()->isEnabled());
    overlay->syncButton()->click();
    EXPECT_TRUE(waitInSync(*window));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(window->toolbar()->presetSelector()->currentText(), QStringLiteral("Preset 1"));
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// An amplifier that restarted (a power cycle, a firmware update) runs its start-up preset again, and came back still
// too busy to tell its presets: the controller knows only the preset it ran before. Synchronize must find out what it
// runs now, with one synchronisation, and lay the window's preset over that base, not the one it no longer runs.
TEST_F(ControllerOverSerialLine, SynchronizeAfterARestartWhosePresetsWereNotReadFollowsWhatTheAmplifierRuns)
{
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    PcToolbar *toolbar = window->toolbar();
    toolbar->presetSelector()->setCurrentIndex(1);
    ASSERT_TRUE(waitFor([&] {
        return device->activeBasePresetIndex() == PresetInfoList::Index(1, false)
            && Zub::basePresetIndex(window->preset()).number == 1
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    }));

    SimulatedAmplifier &amplifier = *amplifiers.back();
    list({});
    ASSERT_TRUE(waitFor([&] { return !device->isOnline(); }));
    amplifier.simulator.stop();
    ASSERT_TRUE(amplifier.start(FirstId, {"--firmware-version", "0.9.9.103"}));
    // Both sends of the preset-list read after its return go unanswered, and those of the first Synchronize.
    ASSERT_TRUE(amplifier.simulator.command(QStringLiteral("fault ignore %1 4").arg(int(BasicHeader::MsgPresetList))))
        << amplifier.simulator.errorString().toStdString();
    QPointer<RetrievePresetListRequest> listRead;
    QObject::connect(device, &Device::requestSent, window.get(), [&](DeviceRequest *request) {
        if (!listRead)
            listRead = qobject_cast<RetrievePresetListRequest *>(request);
    });
    list(listed);
    ASSERT_TRUE(waitFor([&] { return !listRead.isNull(); }));
    ASSERT_TRUE(waitForEnd(listRead).failed);
    ASSERT_TRUE(device->isOnline());
    ASSERT_EQ(device->activeBasePresetIndex(), PresetInfoList::Index(1, false));

    // Each synchronisation downloads the running preset once.
    int downloads = 0;
    QObject::connect(device, &Device::requestSent, window.get(), [&](DeviceRequest *request) {
        auto *read = qobject_cast<RetrievePresetRequest *>(request);
        if (read && read->presetIdx() == PresetInfoList::ActiveIndex)
            ++downloads;
    });
    // Still without its presets, nothing is laid over the preset it ran before; the window stays out of sync.
    PcGlassOverlay *overlay = window->glassOverlay();
    listRead.clear();
    overlay->syncButton()->click();
    ASSERT_FALSE(listRead.isNull());
    ASSERT_TRUE(waitForEnd(listRead).failed);
    EXPECT_EQ(window->syncManager()->currentLinkState(), SyncManager::OutOfSync);
    EXPECT_TRUE(overlay->isVisible() && overlay->syncButton()->isVisible());
    EXPECT_EQ(downloads, 0);

    overlay->syncButton()->click();
    EXPECT_TRUE(waitFor([&] {
        return device->activeBasePresetIndex() == PresetInfoList::Index(0, false)
            && Zub::basePresetIndex(window->preset()).number == 0
            && window->syncManager()->currentLinkState() == SyncManager::InSync;
    })) << "base of the window's preset: "
        << int(Zub::basePresetIndex(window->preset()).number);
    EXPECT_EQ(toolbar->presetSelector()->currentText(), QStringLiteral("Preset 1"));
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// A hand-edited or damaged user preset file asks for a gain the amplifier must never get: the import refuses it
// with the values named, and the simulated amplifier receives nothing.
TEST_F(ControllerOverSerialLine, AUserPresetFileWithAGainOutOfRangeIsRefusedAndNothingIsSent)
{
    const ScratchHome home;
    DirectlyConnectedDevice *device = startAmplifier(FirstId);
    ASSERT_NE(device, nullptr);
    auto window = openController(device);
    ASSERT_TRUE(waitInSync(*window));
    const QString exported = home.filePath(QStringLiteral("club.pup"));
    exportUserPreset(*window, exported);
    ASSERT_TRUE(QFile::exists(exported));

    const TreeItemAddress gain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    std::unique_ptr<DevicePreset> before;
    ASSERT_TRUE(ControllerTest::readRunningPreset(device, before).finished);
    const double gainBefore = before->readValue(gain).toDouble();
    const int listedBefore = device->presetInfoList().size();

    const struct
    {
        double gain;
        const char *named;
    } cases[] = {
        {-100.0, "device/input/gain = -100"},
        {1e308, "device/input/gain = 1e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "device/input/gain = nan"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named);
        const QString path = home.filePath(QStringLiteral("edited.pup"));
        ASSERT_TRUE(writeEditedUserPreset(exported, gain, c.gain, path));

        QList<DeviceRequest *> sent;
        const QMetaObject::Connection watch
            = QObject::connect(device, &Device::requestSent, [&](DeviceRequest *r) { sent.append(r); });
        answerer.shown.clear();
        answerer.files << path;
        window->toolbar()->presetActions().at(5)->trigger();
        QObject::disconnect(watch);
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown.at(1).title, QStringLiteral("Error Importing Preset"));
        EXPECT_TRUE(answerer.shown.at(1).text.contains(QLatin1String(c.named)))
            << answerer.shown.at(1).text.toStdString();
        EXPECT_TRUE(sent.isEmpty());
        EXPECT_EQ(window->syncManager()->currentLinkState(), SyncManager::InSync);

        // What the simulator holds: no new preset, the running gain as it was.
        EXPECT_EQ(device->presetInfoList().size(), listedBefore);
        std::unique_ptr<DevicePreset> after;
        ASSERT_TRUE(ControllerTest::readRunningPreset(device, after).finished);
        EXPECT_EQ(after->readValue(gain).toDouble(), gainBefore);
    }
}

// What an amplifier holds that a change in a controller window could alter: master gain and mute, its stored presets,
// the running preset's name and its first input's gain.
struct AmplifierHolds
{
    QPair<double, bool> gainMute;
    int input = -1;
    QStringList presets;
    QString runningPreset;
    double inputGain = 0.0;

    bool operator==(const AmplifierHolds &other) const
    {
        return gainMute == other.gainMute && input == other.input && presets == other.presets
            && runningPreset == other.runningPreset && inputGain == other.inputGain;
    }
};

void PrintTo(const AmplifierHolds &holds, std::ostream *os)
{
    *os << holds.gainMute.first << " dB, muted " << holds.gainMute.second << ", input " << holds.input << ", presets \""
        << holds.presets.join(QStringLiteral(", ")).toStdString() << "\", running \""
        << holds.runningPreset.toStdString() << "\" with input gain " << holds.inputGain << " dB";
}

struct UnpluggedCase
{
    const char *name;
    std::function<void(ZubControllerWindow &)> change;
};

void PrintTo(const UnpluggedCase &c, std::ostream *os)
{
    *os << c.name;
}

class ControllerOfUnpluggedAmplifier : public ControllerOverSerialLine,
                                       public testing::WithParamInterface<UnpluggedCase>
{
protected:
    // Read from the amplifier now, after what was sent before on its line; a failed read leaves fields empty.
    static AmplifierHolds holds(DirectlyConnectedDevice *device, const PresetDescription *description)
    {
        AmplifierHolds h;
        waitForEnd(device->reloadDeviceData());
        h.gainMute = Zub::gainAndMuteForDevice(device, description);
        h.input = Zub::activeInputIdForDevice(device);
        waitForEnd(device->retrievePresetList());
        const PresetInfoList list = device->presetInfoList();
        for (int position = 0; position < list.size(); ++position)
            h.presets << list.name(position);
        std::unique_ptr<DevicePreset> running;
        if (ControllerTest::readRunningPreset(device, running).finished && running) {
            h.runningPreset = running->getName();
            h.inputGain = running->readValue(TreeItemAddress {TuvTags::Device, 0, TuvTags::Input, 0, TuvTags::Gain, 0})
                              .toDouble();
        }
        return h;
    }
};

// The cable of an amplifier is pulled in the middle of a burst of changes and another amplifier is plugged into the
// same line before the window has noticed: what the user changes next in the window of the first one must not reach
// the second.
TEST_P(ControllerOfUnpluggedAmplifier, SendsNothingToTheAmplifierNowOnItsLine)
{
    DirectlyConnectedDevice *first = startAmplifier(FirstId);
    ASSERT_NE(first, nullptr);
    auto window = openController(first);
    ASSERT_TRUE(waitInSync(*window));
    const PresetDescription *description = window->preset()->presetDescription();

    SimulatedAmplifier &line = *amplifiers.back();
    list({});
    ASSERT_TRUE(waitFor([&] { return !first->isOnline(); }));
    line.simulator.stop();
    ASSERT_TRUE(line.start(SecondId, {"--firmware-version", "0.9.9.103"}));
    list(listed);
    DirectlyConnectedDevice *second = waitForInitializedDevice(SecondId);
    ASSERT_NE(second, nullptr);
    const AmplifierHolds before = holds(second, description);
    ASSERT_FALSE(before.runningPreset.isEmpty());
    // Nothing has told the window yet: its controls are still within the user's reach.
    ASSERT_FALSE(window->glassOverlay()->isVisible());

    GetParam().change(*window);
    SyncManager *sync = window->syncManager();
    ASSERT_TRUE(waitFor([&] {
        const LiveSyncer::State state = sync->liveSyncer()->state();
        return sync->currentLinkState() != SyncManager::Syncing && state != LiveSyncer::ChangesPending
            && state != LiveSyncer::FullSyncRunning;
    }));
    EXPECT_EQ(holds(second, description), before);
    // The window tells that it has lost the amplifier.
    EXPECT_EQ(sync->currentLinkState(), SyncManager::OutOfSync);
    EXPECT_TRUE(window->glassOverlay()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ControllerOfUnpluggedAmplifier,
    testing::Values(UnpluggedCase {"MasterGain",
                                   [](ZubControllerWindow &window) {
                                       QDoubleSpinBox *box = window.toolbar()->masterGainBox();
                                       box->setValue(box->value() - 6.0);
                                   }},
                    UnpluggedCase {"InputGain",
                                   [](ZubControllerWindow &window) {
                                       auto *box = window.tabMain()->part<QDoubleSpinBox>(QStringLiteral("gainBox1"));
                                       ASSERT_TRUE(box->isEnabled());
                                       box->setValue(box->value() - 6.0);
                                   }},
                    // What the input selector does.
                    UnpluggedCase {"InputSelection",
                                   [](ZubControllerWindow &window) {
                                       SyncManager *sync = window.syncManager();
                                       sync->submitUserInput(sync->userInput() == Zub::UserInputAes
                                                                 ? Zub::UserInputAnalog
                                                                 : Zub::UserInputAes);
                                   }},
                    // What a submitted limiter or a switched link does: the whole preset goes, with what was changed
                    // in the window since.
                    UnpluggedCase {"PresetUpload",
                                   [](ZubControllerWindow &window) {
                                       window.preset()->writeValue(
                                           TreeItemAddress {TuvTags::Device, 0, TuvTags::Input, 0, TuvTags::Gain, 0},
                                           -6.0);
                                       window.syncManager()->resyncPresetToDevice();
                                   }},
                    // What "Overwrite this User Preset" does.
                    UnpluggedCase {"PresetOverwrite",
                                   [](ZubControllerWindow &window) {
                                       window.preset()->writeValue(
                                           TreeItemAddress {TuvTags::Device, 0, TuvTags::Input, 0, TuvTags::Gain, 0},
                                           -6.0);
                                       window.syncManager()->overwriteCurrentPreset();
                                   }},
                    UnpluggedCase {"PresetRecall",
                                   [](ZubControllerWindow &window) {
                                       QComboBox *presets = window.toolbar()->presetSelector();
                                       ASSERT_GE(presets->count(), 2);
                                       presets->setCurrentIndex(presets->currentIndex() == 0 ? 1 : 0);
                                   }},
                    UnpluggedCase {"StoreAsNewPreset",
                                   [](ZubControllerWindow &window) {
                                       PcToolbar *toolbar = window.toolbar();
                                       toolbar->presetActions().first()->trigger();
                                       toolbar->presetNameEdit()->setText(QStringLiteral("Stored"));
                                       QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
                                   }}),
    [](const testing::TestParamInfo<UnpluggedCase> &info) { return std::string(info.param.name); });

} // namespace
