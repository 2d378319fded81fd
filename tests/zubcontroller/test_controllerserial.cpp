#include "communication/devicemanagerfixture.h"

#include "comm/connectionpulser.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

    QList<SerialPortInfo> listed;
    DialogAnswerer answerer;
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

TEST_F(ControllerOverSerialLine, AUserPresetExportedFromOneDeviceBecomesANewUserPresetOnAnother)
{
    QTemporaryDir home;
    EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    EnvironmentGuard configGuard("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    DirectlyConnectedDevice *first = startAmplifier(FirstId);
    ASSERT_NE(first, nullptr);
    DirectlyConnectedDevice *second = startAmplifier(SecondId);
    ASSERT_NE(second, nullptr);

    auto source = openController(first);
    ASSERT_TRUE(waitInSync(*source));
    const QString path = home.filePath(QStringLiteral("club.pup"));
    answerer.files << path;
    source->toolbar()->presetActions().at(4)->trigger();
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

} // namespace
