#include "zubcontroller/controllerfixture.h"
#include "support/desktopfont.h"
#include "zubcontroller/stereobase.h"

#include "modelgui/ledindicator.h"
#include "modelgui/palette.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QVBoxLayout>

#include <bitset>

namespace {

using namespace ControllerTest;

enum ActionBit { SaveNew, Revert, Overwrite, Delete, Export, Import };

class ToolbarTest : public ControllerFixture
{
protected:
    explicit ToolbarTest(const FirmwareVersionNumber &firmware = {0, 9, 9, 103})
        : ControllerFixture(firmware)
    {
        recallBase();
        sync = new SyncManager(user.get(), device.get(), nullptr, &host);
        toolbar = new PcToolbar(user.get(), sync, &amplifierRepository(), false, &host);
        toolbar->init(device.get());
        host.show();
    }

    void waitInSync()
    {
        ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; }));
    }

    // Bit n for the n-th action of the preset menu.
    std::bitset<6> enabledActions() const
    {
        std::bitset<6> bits;
        const QList<QAction *> actions = toolbar->presetActions();
        for (int i = 0; i < actions.size(); ++i)
            bits[size_t(i)] = actions.at(i)->isEnabled();
        return bits;
    }

    void storeAndActivateUserPreset(const QString &name)
    {
        sync->submitCurrentAsNewPreset(name);
        ASSERT_TRUE(waitUntil([&] {
            return device->presetInfoList().name(device->activePresetPosition()) == name
                && sync->currentLinkState() == SyncManager::InSync;
        }));
    }

    QWidget host;
    SyncManager *sync;
    PcToolbar *toolbar;
};

TEST_F(ToolbarTest, TheSliderSubmitsThroughTheBoxInTenthsOfADecibel)
{
    waitInSync();
    toolbar->masterGainSlider()->setValue(-123);
    EXPECT_DOUBLE_EQ(toolbar->masterGainBox()->value(), -12.3);
    EXPECT_DOUBLE_EQ(sync->masterGain(), -12.3);
    EXPECT_EQ(sync->linkState(SyncManager::MasterGain), SyncManager::Syncing);

    toolbar->masterGainBox()->setValue(7.5);
    EXPECT_EQ(toolbar->masterGainSlider()->value(), 75);
    toolbar->muteButton()->click();
    EXPECT_TRUE(sync->mute());
}

TEST_F(ToolbarTest, AGainReportedByTheSyncManagerMovesTheControlsWithoutSending)
{
    waitInSync();
    emit sync->masterGainChanged(-6.0, true);
    EXPECT_DOUBLE_EQ(toolbar->masterGainBox()->value(), -6.0);
    EXPECT_EQ(toolbar->masterGainSlider()->value(), -60);
    EXPECT_TRUE(toolbar->muteButton()->isChecked());
    EXPECT_EQ(sync->linkState(SyncManager::MasterGain), SyncManager::InSync);
    EXPECT_FALSE(sync->mute());
}

// The device may hold a master gain above the box's top (another controller set it): the box shows its top, and
// toggling the mute alone must send the held gain, not the box's.
TEST_F(ToolbarTest, MuteAloneKeepsAGainBeyondTheBox)
{
    waitInSync();
    sync->submitMasterGainMute(30.0, false);
    emit sync->masterGainChanged(30.0, false);
    EXPECT_DOUBLE_EQ(toolbar->masterGainBox()->value(), 20.0);

    toolbar->muteButton()->click();
    EXPECT_TRUE(sync->mute());
    EXPECT_DOUBLE_EQ(sync->masterGain(), 30.0);

    // Moving the gain itself sends the box's value.
    toolbar->masterGainSlider()->setValue(150);
    EXPECT_DOUBLE_EQ(sync->masterGain(), 15.0);
    toolbar->muteButton()->click();
    EXPECT_FALSE(sync->mute());
    EXPECT_DOUBLE_EQ(sync->masterGain(), 15.0);
}

// An amplifier whose master gain block holds a device integer above the gain's range (flash never written reads
// 0xFFFF): the sync manager holds the gain as read and the box shows its top. Toggling the mute alone sent the held
// gain, which no write may carry: the mute was refused with "Failed Sending Master Gain" and the amplifier kept
// playing. The mute goes out now, with the gain the box shows.
class ToolbarOutOfRangeGainTest : public ToolbarTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ToolbarOutOfRangeGainTest, MuteAloneMutesWithTheGainTheBoxShows)
{
    waitInSync();
    const auto raw = quint16(GetParam());
    device->extensionOverride = QByteArray::fromHex("0306") + QByteArray(1, char(raw & 0xFF))
        + QByteArray(1, char(raw >> 8)) + QByteArray::fromHex("0000");
    sync->updateBufferFromDeviceData();
    ASSERT_GT(sync->masterGain(), 50.0);
    EXPECT_DOUBLE_EQ(toolbar->masterGainBox()->value(), 20.0);
    DialogAnswerer answerer;

    toolbar->muteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !device->extensionWrites.isEmpty() || !answerer.shown.isEmpty(); }));
    EXPECT_TRUE(answerer.shown.isEmpty()) << answerer.titles().join(QLatin1Char(',')).toStdString();
    // +20 dB is 1000 = 0x03E8, muted.
    EXPECT_EQ(device->extensionWrites, QList<QByteArray>({QByteArray::fromHex("0306e8030100")}));
    EXPECT_TRUE(sync->mute());
}

// 1301 is +50.1 dB, just above the top of the gain's range; 0xFFFF what unwritten flash holds.
INSTANTIATE_TEST_SUITE_P(PcToolbar, ToolbarOutOfRangeGainTest, ::testing::Values(1301, 0xFFFF));

TEST_F(ToolbarTest, TheLedFollowsTheLinkState)
{
    const std::tuple<SyncManager::LinkState, QBrush, QString> cases[] = {
        {SyncManager::Syncing, Palette::LinkIndicatorSyncing, QStringLiteral("Synchronizing...")},
        {SyncManager::OutOfSync, Palette::LinkIndicatorOutOfSync, QStringLiteral("Out of Sync")},
        {SyncManager::InSync, Palette::LinkIndicatorInSync, QStringLiteral("In Sync")},
    };
    waitInSync();
    for (const auto &c : cases) {
        sync->setLinkState(SyncManager::Input, std::get<0>(c));
        EXPECT_EQ(toolbar->linkIndicator()->brush(), std::get<1>(c));
        EXPECT_EQ(toolbar->linkIndicator()->toolTip(), std::get<2>(c));
    }
}

TEST_F(ToolbarTest, ADirtyActivePresetReadsWithAStarAndMayBeReverted)
{
    waitInSync();
    EXPECT_EQ(toolbar->presetSelector()->currentText(), QStringLiteral("Club"));
    device->notifyActivePresetSmudged();
    toolbar->updatePresetSelector();
    toolbar->updatePresetActionsEnabledState();
    EXPECT_EQ(toolbar->presetSelector()->currentText(), QStringLiteral("Club*"));
    EXPECT_EQ(enabledActions(), std::bitset<6>("110011"));
}

TEST_F(ToolbarTest, ActionStatesFollowTheDeviceAndTheLink)
{
    waitInSync();
    // Factory preset, not dirty: store, export and import.
    EXPECT_EQ(enabledActions(), std::bitset<6>("110001"));
    EXPECT_TRUE(toolbar->presetMenuButton()->isEnabled());

    sync->setLinkState(SyncManager::Input, SyncManager::Syncing);
    EXPECT_EQ(enabledActions(), std::bitset<6>("000000"));
    sync->setLinkState(SyncManager::Input, SyncManager::InSync);

    storeAndActivateUserPreset(QStringLiteral("Mine"));
    toolbar->updatePresetActionsEnabledState();
    EXPECT_EQ(enabledActions(), std::bitset<6>("111001"));
    EXPECT_FALSE(toolbar->presetSelector()->itemIcon(toolbar->presetSelector()->currentIndex()).isNull());
    device->notifyActivePresetSmudged();
    toolbar->updatePresetActionsEnabledState();
    EXPECT_EQ(enabledActions(), std::bitset<6>("111111"));

    // The device's count of free preset slots decides whether anything more may be stored or imported; an
    // untold count does not keep the user from trying.
    const struct
    {
        int freeSlots;
        bool room;
    } cases[] = {{0, false}, {1, true}, {12, true}, {-1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.freeSlots);
        PresetInfoList list;
        // The device's own entries, with the count under test.
        list.addComponent(tPresetInfo::listFromBytes(device->ZubMockDevice::presetInfoList().toBinary()), c.freeSlots);
        device->presetListOverride = list;
        toolbar->updatePresetActionsEnabledState();
        EXPECT_EQ(toolbar->presetActions().at(SaveNew)->isEnabled(), c.room);
        EXPECT_EQ(toolbar->presetActions().at(Import)->isEnabled(), c.room);
        EXPECT_TRUE(toolbar->presetActions().at(Export)->isEnabled());
        EXPECT_TRUE(toolbar->presetActions().at(Delete)->isEnabled());
    }
}

TEST_F(ToolbarTest, InsertModeProposesANameEscapeCancelsAndReturnStores)
{
    waitInSync();
    toolbar->presetActions().at(SaveNew)->trigger();
    EXPECT_TRUE(toolbar->isInsertMode());
    EXPECT_EQ(toolbar->presetStack()->currentIndex(), 1);
    EXPECT_EQ(toolbar->presetNameEdit()->text(), QStringLiteral("My Club"));
    EXPECT_EQ(enabledActions(), std::bitset<6>("000000"));

    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Escape);
    EXPECT_FALSE(toolbar->isInsertMode());
    EXPECT_EQ(toolbar->presetStack()->currentIndex(), 0);
    emit toolbar->presetNameEdit()->editingFinished();
    EXPECT_FALSE(device->presetInfoList().contains(QStringLiteral("My Club")));

    toolbar->presetActions().at(SaveNew)->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("Late Show"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    EXPECT_FALSE(toolbar->isInsertMode());
    ASSERT_TRUE(waitUntil([this] { return device->presetInfoList().contains(QStringLiteral("Late Show")); }));
    ASSERT_TRUE(waitUntil([this] { return toolbar->presetSelector()->currentText() == QLatin1String("Late Show"); }));
}

// Return stores what was typed as a legal preset name: an emptied field or a hyphen gives no illegal name.
TEST_F(ToolbarTest, ReturnStoresTheTypedNameAsALegalName)
{
    waitInSync();
    const struct
    {
        const char *typed;
        const char *stored;
    } cases[] = {{"", "(unnamed)"}, {"Mix-1", "Mix_1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        toolbar->presetActions().at(SaveNew)->trigger();
        toolbar->presetNameEdit()->setText(QLatin1String(c.typed));
        QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return device->presetInfoList().contains(QLatin1String(c.stored)); }));
        ASSERT_TRUE(waitUntil([&] { return toolbar->presetSelector()->currentText() == QLatin1String(c.stored); }));
        waitInSync();
    }
}

// A preset name keeps 22 characters: the field takes no more, so the stored name is the one typed.
TEST_F(ToolbarTest, TheNameFieldTakesNoMoreCharactersThanThePresetKeeps)
{
    waitInSync();
    toolbar->presetActions().at(SaveNew)->trigger();
    QLineEdit *edit = toolbar->presetNameEdit();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("Abcdefghijklmnopqrstuvwxyz"));
    const QString typed = edit->text();
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return toolbar->presetSelector()->currentText().startsWith(QLatin1String("Abc")); }));
    EXPECT_EQ(toolbar->presetSelector()->currentText(), typed);
}

// The amplifier keeps names in Latin-1: a name with other letters is refused as it is entered, and nothing is stored.
TEST_F(ToolbarTest, ReturnRefusesANameTheAmplifierCannotStore)
{
    waitInSync();
    DialogAnswerer answerer;
    toolbar->presetActions().at(SaveNew)->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("\u0141\u00f3d\u017a"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    ASSERT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading User Preset")});
    EXPECT_TRUE(answerer.shown.first().text.contains(QStringLiteral("\u0141\u00f3d\u017a")));
    EXPECT_FALSE(toolbar->isInsertMode());
    waitInSync();
    EXPECT_FALSE(device->presetInfoList().contains(QStringLiteral("?\u00f3d?")));

    // A Latin-1 name with accents goes through.
    toolbar->presetActions().at(SaveNew)->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("B\u00fchne"));
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return device->presetInfoList().contains(QStringLiteral("B\u00fchne")); }));
    EXPECT_EQ(answerer.shown.size(), 1);
}

// The report names the device as it is, also by a name that reads as markup.
TEST_F(ToolbarTest, ADeleteTheDeviceRefusesIsReportedAndThePresetStays)
{
    waitInSync();
    ASSERT_NO_FATAL_FAILURE(renameDeviceToMarkup());
    storeAndActivateUserPreset(QStringLiteral("Mine"));
    toolbar->updatePresetActionsEnabledState();
    ASSERT_TRUE(toolbar->presetActions().at(Delete)->isEnabled());
    device->rejected.insert(BasicHeader::MsgPresetDelete);
    DialogAnswerer answerer;
    QStringList shown;
    recordShownTexts(answerer, shown);
    toolbar->presetActions().at(Delete)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Deleting User Preset")});
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Critical);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The preset could not be deleted from %1: ").arg(MarkupName)))
        << shown.first().toStdString();
    EXPECT_TRUE(device->presetInfoList().contains(QStringLiteral("Mine")));
}

// Unplugged before its pulse noticed: the amplifier's line may hold another one by now, which would lose its own
// preset of that number.
TEST_F(ToolbarTest, DeleteSendsNothingToADeviceThatIsOffline)
{
    waitInSync();
    storeAndActivateUserPreset(QStringLiteral("Mine"));
    toolbar->updatePresetActionsEnabledState();
    ASSERT_TRUE(toolbar->presetActions().at(Delete)->isEnabled());
    device->setOnline(false);
    // What goes out while the device is offline ends unanswered here; a read changes nothing on whatever is there.
    QList<int> sentOffline;
    QObject::connect(device->communicator(), &DeviceCommunicator::cmdTimedOut, device.get(),
                     [&](const DeviceCommand &cmd) {
                         const BasicHeader command(cmd.header ? cmd.header->data() : QByteArray());
                         if (!command.isRequest())
                             sentOffline << command.msgType();
                     });
    DialogAnswerer answerer;
    toolbar->presetActions().at(Delete)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() || !sentOffline.isEmpty(); }));
    EXPECT_TRUE(sentOffline.isEmpty()) << "message type " << sentOffline.first();
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Deleting User Preset")});
    EXPECT_EQ(answerer.shown.value(0).text,
              QStringLiteral("The preset could not be deleted: \"Stage Left\" is not connected."));
}

// Another client recalls a preset while the user is naming a new one: the overlay of the synchronisation that follows
// takes the keyboard from the name field, which is no confirmation. Nothing is stored, and the recalled preset stays.
TEST_F(ToolbarTest, ASynchronisationWhileNamingStoresNothing)
{
    auto *overlay = new PcGlassOverlay(device.get(), sync, &host);
    waitInSync();
    storeAndActivateUserPreset(QStringLiteral("Mine"));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    toolbar->presetActions().at(SaveNew)->trigger();
    ASSERT_EQ(QApplication::focusWidget(), toolbar->presetNameEdit());

    recallBase();
    ASSERT_TRUE(waitUntil([&] { return overlay->isActive(); }));
    waitInSync();
    EXPECT_FALSE(toolbar->isInsertMode());
    EXPECT_EQ(toolbar->presetStack()->currentIndex(), 0);
    EXPECT_FALSE(device->presetInfoList().contains(QStringLiteral("My Club")));
    EXPECT_FALSE(device->presetInfoList().contains(QStringLiteral("My Mine")));
    EXPECT_EQ(device->activePresetPosition(), 0);
    EXPECT_EQ(toolbar->presetSelector()->currentText(), QStringLiteral("Club"));
}

// The overlay of a synchronisation takes the keyboard from a gain being typed: "-2" on the way to "-20" is no gain
// the user gave, and nothing is sent.
TEST_F(ToolbarTest, AGainBeingTypedWhenASynchronisationStartsIsNotSent)
{
    auto *overlay = new PcGlassOverlay(device.get(), sync, &host);
    waitInSync();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QDoubleSpinBox *box = toolbar->masterGainBox();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("-2"));
    ASSERT_DOUBLE_EQ(sync->masterGain(), 0.0);

    sync->resyncPreset();
    ASSERT_TRUE(overlay->isActive());
    EXPECT_DOUBLE_EQ(sync->masterGain(), 0.0);
    EXPECT_EQ(sync->linkState(SyncManager::MasterGain), SyncManager::InSync);
    EXPECT_DOUBLE_EQ(box->value(), 0.0);
    EXPECT_EQ(toolbar->masterGainSlider()->value(), 0);
    waitInSync();
    EXPECT_TRUE(device->extensionWrites.isEmpty());
}

// A master gain still on its way to the device is no reason to drop the name the user confirms.
TEST_F(ToolbarTest, ReturnStoresAlsoWhileTheMasterGainIsBeingSent)
{
    waitInSync();
    toolbar->presetActions().at(SaveNew)->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("Late Show"));
    sync->submitMasterGainMute(-3.0, false);
    ASSERT_EQ(sync->currentLinkState(), SyncManager::Syncing);
    QTest::keyClick(toolbar->presetNameEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return device->presetInfoList().contains(QStringLiteral("Late Show")); }));
}

// Another client stores or deletes a preset: the device's new list tells whether anything more may be stored, and
// the menu follows it without waiting for another change of the link or of the active preset.
TEST_F(ToolbarTest, StoringAndImportingFollowTheFreeSlotsOfEachNewPresetList)
{
    waitInSync();
    const struct
    {
        int freeSlots;
        bool room;
    } cases[] = {{0, false}, {1, true}, {0, false}, {-1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.freeSlots);
        PresetInfoList list;
        list.addComponent(tPresetInfo::listFromBytes(device->ZubMockDevice::presetInfoList().toBinary()), c.freeSlots);
        device->presetListOverride = list;
        emit device->retrievedPresetList(device.get());
        EXPECT_EQ(toolbar->presetActions().at(SaveNew)->isEnabled(), c.room);
        EXPECT_EQ(toolbar->presetActions().at(Import)->isEnabled(), c.room);
    }
}

TEST_F(ToolbarTest, AnActivePresetReportDownloadsUnlessItIsTheCurrentDirtyOne)
{
    waitInSync();
    const int current = toolbar->presetSelector()->currentIndex();
    toolbar->onActivePresetChanged(current, true);
    EXPECT_EQ(sync->liveSyncer()->state(), LiveSyncer::InSync);
    toolbar->onActivePresetChanged(current, false);
    EXPECT_EQ(sync->liveSyncer()->state(), LiveSyncer::FullSyncRunning);
    waitInSync();
}

// A preset chosen while an edit waits for its batch: the edit goes ahead of the recall, and the amplifier's answer to
// it marks the running preset as edited. That report, of the preset the user has just left, put the selector back on
// it (with its "*") for as long as the amplifier took to load the chosen one.
TEST_F(ToolbarTest, TheSelectorKeepsTheChoiceWhileTheAmplifierReportsThePresetLeft)
{
    const auto bar = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Bar"));
    ASSERT_TRUE(device->addPreset(bar.get(), false));
    toolbar->updatePresetSelector();
    waitInSync();
    QComboBox *selector = toolbar->presetSelector();
    const int chosen = selector->findText(QStringLiteral("Bar"));
    ASSERT_GE(chosen, 0);
    ASSERT_NE(chosen, device->activePresetPosition());
    ASSERT_FALSE(device->isActivePresetDirty());
    QVector<int> shownAtReports;
    QObject::connect(device.get(), &Device::activePresetPositionChanged, &host,
                     [&] { shownAtReports << selector->currentIndex(); });

    user->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain}, -2.0);
    selector->setCurrentIndex(chosen);
    const TreeItemAddress baseName {TuvTags::Device, TuvTags::Base, TuvTags::Name};
    ASSERT_TRUE(waitUntil([&] {
        return device->activePresetPosition() == chosen && user->readValue(baseName).toString() == QLatin1String("Bar")
            && sync->currentLinkState() == SyncManager::InSync;
    }));
    EXPECT_EQ(selector->currentIndex(), chosen);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Bar"));
    EXPECT_EQ(shownAtReports, QVector<int>(shownAtReports.size(), chosen));
}

// The choice it kept goes when the amplifier refuses to load it: the selector shows the preset still running.
TEST_F(ToolbarTest, ARefusedRecallPutsTheSelectorBackOnTheRunningPreset)
{
    const auto bar = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Bar"));
    ASSERT_TRUE(device->addPreset(bar.get(), false));
    toolbar->updatePresetSelector();
    waitInSync();
    QComboBox *selector = toolbar->presetSelector();
    const int running = device->activePresetPosition();
    const int chosen = selector->findText(QStringLiteral("Bar"));
    ASSERT_NE(chosen, running);
    DialogAnswerer answerer;
    device->rejected.insert(BasicHeader::MsgActivePreset);

    user->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain}, -2.0);
    selector->setCurrentIndex(chosen);
    ASSERT_TRUE(
        waitUntil([&] { return answerer.titles() == QStringList {QStringLiteral("Failed Recalling Preset")}; }));
    EXPECT_EQ(device->activePresetPosition(), running);
    EXPECT_EQ(selector->currentIndex(), running);
    EXPECT_EQ(selector->currentText(), QStringLiteral("Club*"));
}

TEST_F(ToolbarTest, TheInputSelectorShowsTheDevicesInputAndSubmitsTheUsersChoice)
{
    waitInSync();
    // The fresh amplifier's input is "Off", which it does not offer.
    EXPECT_EQ(toolbar->inputSelector()->currentIndex(), -1);
    ASSERT_EQ(toolbar->inputSelector()->count(), int(Zub::availableInputIds(device->deviceData()).size()));
    EXPECT_TRUE(device->extensionWrites.isEmpty());

    toolbar->inputSelector()->setCurrentIndex(toolbar->inputSelector()->findText(QStringLiteral("Analog")));
    ASSERT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::Input) == SyncManager::InSync; }));
    EXPECT_EQ(device->extensionWrites, QList<QByteArray>({Zub::inputBlock(Zub::UserInputAnalog)}));
    EXPECT_EQ(Zub::activeInputIdForDevice(device.get()), Zub::UserInputAnalog);

    // Selecting what the device reports sends nothing back.
    toolbar->updateInputSelector(Zub::UserInputOff);
    EXPECT_EQ(toolbar->inputSelector()->currentIndex(), -1);
    EXPECT_EQ(device->extensionWrites.size(), 1);
}

// The window stays for the whole run: an amplifier that comes back with another input configuration (an AES card
// fitted while it was off, or its flags set through Device Info) is offered the inputs it has now, and the list
// changing sends nothing.
TEST_F(ToolbarTest, TheInputSelectorOffersTheInputsTheDeviceHasNow)
{
    waitInSync();
    ASSERT_EQ(toolbar->inputSelector()->findText(QStringLiteral("AES")), -1);
    DeviceData data = device->deviceData();
    data.data().setFeatures(data.features() | (1u << DeviceData::AesFeature));
    ASSERT_NE(device->submitDeviceData(data), nullptr);
    ASSERT_TRUE(waitUntil([this] { return device->deviceData().hasFeature(DeviceData::AesFeature); }));
    EXPECT_EQ(toolbar->inputSelector()->count(), int(Zub::availableInputIds(device->deviceData()).size()));
    EXPECT_GE(toolbar->inputSelector()->findText(QStringLiteral("AES")), 0);
    EXPECT_EQ(toolbar->inputSelector()->currentIndex(), -1);
    EXPECT_TRUE(device->extensionWrites.isEmpty());
}

TEST_F(ToolbarTest, TheUserChoosesTheInputFromTheSelectorOnceInSync)
{
    waitInSync();
    // The base preset "Club" follows the device setting on its inputs; the device reports the input "Off", which
    // the selector does not offer. The arrow key takes the first input offered, as a user's would.
    ASSERT_TRUE(waitUntil([this] { return toolbar->inputSelector()->isEnabled(); }));
    ASSERT_EQ(toolbar->inputSelector()->currentIndex(), -1);
    QTest::keyClick(toolbar->inputSelector(), Qt::Key_Down);
    ASSERT_EQ(toolbar->inputSelector()->currentIndex(), 0);
    const int chosen = toolbar->inputSelector()->currentData(Qt::UserRole).toInt();
    ASSERT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::Input) == SyncManager::InSync; }));
    EXPECT_EQ(Zub::activeInputIdForDevice(device.get()), chosen);
    EXPECT_EQ(device->extensionWrites, QList<QByteArray>({Zub::inputBlock(Zub::UserInputType(chosen))}));
}

// The amplifier refuses a new input or master gain: it keeps what it had, and so does the toolbar once the failure
// has been reported, as the preset selector does after a refused recall.
struct RefusedSettingCase
{
    const char *name;
    std::function<void(PcToolbar *)> choose;
    // What the toolbar shows and what the amplifier has, in the same terms.
    std::function<QVariant(PcToolbar *)> shown;
    std::function<QVariant(const Device *, const DevicePreset *)> onDevice;
};

class ToolbarRefusedSettingTest : public ToolbarTest, public ::testing::WithParamInterface<RefusedSettingCase>
{
};

TEST_P(ToolbarRefusedSettingTest, TheToolbarShowsWhatTheAmplifierKeeps)
{
    waitInSync();
    DeviceData data = device->deviceData();
    data.data().setFeatures(data.features() | (1u << DeviceData::AesFeature));
    ASSERT_NE(device->submitDeviceData(data), nullptr);
    ASSERT_TRUE(waitUntil([this] { return toolbar->inputSelector()->findText(QStringLiteral("AES")) >= 0; }));
    toolbar->inputSelector()->setCurrentIndex(toolbar->inputSelector()->findText(QStringLiteral("Analog")));
    toolbar->masterGainBox()->setValue(-3.0);
    ASSERT_TRUE(waitUntil(
        [this] { return sync->currentLinkState() == SyncManager::InSync && device->extensionWrites.size() == 2; }));
    const QVariant kept = GetParam().onDevice(device.get(), user.get());
    ASSERT_EQ(GetParam().shown(toolbar), kept);
    device->rejected.insert(BasicHeader::MsgDeviceData);
    DialogAnswerer answerer;

    GetParam().choose(toolbar);
    ASSERT_NE(GetParam().shown(toolbar), kept);
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
    EXPECT_EQ(GetParam().onDevice(device.get(), user.get()), kept);
    EXPECT_TRUE(waitUntil([&] { return GetParam().shown(toolbar) == kept; }))
        << GetParam().shown(toolbar).toString().toStdString() << " shown, the amplifier has "
        << kept.toString().toStdString();
    EXPECT_EQ(answerer.shown.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    PcToolbar, ToolbarRefusedSettingTest,
    ::testing::Values(
        RefusedSettingCase {
            "Input",
            [](PcToolbar *bar) {
                QComboBox *box = bar->inputSelector();
                box->setCurrentIndex(box->findText(QStringLiteral("AES")));
            },
            [](PcToolbar *bar) { return bar->inputSelector()->currentData(Qt::UserRole); },
            [](const Device *amp, const DevicePreset *) { return QVariant(int(Zub::activeInputIdForDevice(amp))); }},
        RefusedSettingCase {"MasterGain", [](PcToolbar *bar) { bar->masterGainBox()->setValue(-12.0); },
                            [](PcToolbar *bar) { return QVariant(bar->masterGainBox()->value()); },
                            [](const Device *amp, const DevicePreset *preset) {
                                return QVariant(Zub::gainAndMuteForDevice(amp, preset->presetDescription()).first);
                            }}),
    [](const ::testing::TestParamInfo<RefusedSettingCase> &info) { return std::string(info.param.name); });

// A toolbar shown on the base preset, as a window at the top of its host.
class ShownToolbarFixture : public ControllerFixture
{
protected:
    void showToolbar()
    {
        recallBase();
        auto *layout = new QVBoxLayout(&host);
        auto *sync = new SyncManager(user.get(), device.get(), nullptr, &host);
        toolbar = new PcToolbar(user.get(), sync, &amplifierRepository(), false, &host);
        toolbar->init(device.get());
        layout->addWidget(toolbar);
        layout->addStretch();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QWidget host;
    PcToolbar *toolbar = nullptr;
};

// Users who raise the desktop font still read the device name, the preset and the gain whole.
using ToolbarFontTest = ShownToolbarFixture;

TEST_F(ToolbarFontTest, TheFieldsAreTallEnoughForALargerFont)
{
    TestSupport::LargeDesktopFont largeFont;
    ASSERT_NO_FATAL_FAILURE(showToolbar());
    QList<QWidget *> fields;
    for (QWidget *field : toolbar->findChildren<QWidget *>()) {
        if (field->isVisible() && field->objectName() != QLatin1String("qt_spinbox_lineedit")
            && (qobject_cast<QLineEdit *>(field) || qobject_cast<QComboBox *>(field)
                || qobject_cast<QAbstractSpinBox *>(field)))
            fields.append(field);
    }
    ASSERT_GE(fields.size(), 4);
    for (QWidget *field : fields) {
        EXPECT_GE(field->height(), field->minimumSizeHint().height())
            << field->metaObject()->className() << " " << field->height() << " < " << field->minimumSizeHint().height();
    }
}

// Every input the amplifier offers, the one chosen shown whole in the input box, at the usual and at raised fonts.
class ToolbarInputFontTest : public ShownToolbarFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(ToolbarInputFontTest, TheInputBoxShowsEveryInputNameWhole)
{
    const TestSupport::ApplicationFontSize font(GetParam());
    DeviceData data = device->deviceData();
    data.data().setFeatures(data.features() | (1u << DeviceData::AesFeature) | (1u << DeviceData::DanteFeature));
    ASSERT_NE(device->submitDeviceData(data), nullptr);
    ASSERT_TRUE(waitUntil([this] { return device->deviceData().hasFeature(DeviceData::DanteFeature); }));
    ASSERT_NO_FATAL_FAILURE(showToolbar());
    toolbar->updateInputSelector(Zub::UserInputDante34);
    QComboBox *box = toolbar->inputSelector();
    ASSERT_EQ(box->count(), 4);
    // What a combo box needs around its text: frame, margins and the arrow, as its size hint adds them.
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    for (int row = 0; row < box->count(); ++row) {
        const QString name = box->itemText(row);
        const QSize text(box->fontMetrics().horizontalAdvance(name), box->fontMetrics().height());
        const int needed = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box).width();
        EXPECT_GE(box->width(), needed) << qPrintable(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, ToolbarInputFontTest,
                         ::testing::Values(TestSupport::DesktopFont::PointSize, 12,
                                           TestSupport::LargeDesktopFont::PointSize, 16),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Point" + std::to_string(info.param);
                         });

struct InputSelectorCase
{
    QVector<int> inputTypes;
    bool offered;
};

std::ostream &operator<<(std::ostream &os, const InputSelectorCase &c)
{
    return os << ::testing::PrintToString(std::vector<int>(c.inputTypes.begin(), c.inputTypes.end()));
}

// The input selection is offered exactly while some input of the device's base preset follows the device setting,
// judged again for every base preset the device reports.
class InputSelectorTest : public ControllerFixture, public ::testing::WithParamInterface<InputSelectorCase>
{
protected:
    // A second factory preset with inputs of the given types, recalled, and the toolbar in sync with it.
    void openOnBaseWithInputs(const QVector<int> &inputTypes)
    {
        auto base = ControllerTest::baseWithInputTypes(amplifierRepository(), inputTypes);
        ASSERT_TRUE(device->addPreset(base.get(), false));
        device->recallPresetByIdx(SecondBase, false);
        ASSERT_TRUE(waitUntil([this] { return device->activeBasePresetIndex() == SecondBase; }));
        sync = new SyncManager(user.get(), device.get(), nullptr, &host);
        toolbar = new PcToolbar(user.get(), sync, &amplifierRepository(), false, &host);
        toolbar->init(device.get());
        host.show();
        waitInSyncOn(SecondBase);
    }

    void waitInSyncOn(PresetInfoList::Index base)
    {
        ASSERT_TRUE(waitUntil([this, base] {
            return device->activeBasePresetIndex() == base && sync->currentLinkState() == SyncManager::InSync;
        }));
    }

    static constexpr PresetInfoList::Index SecondBase {1, false};
    QWidget host;
    SyncManager *sync = nullptr;
    PcToolbar *toolbar = nullptr;
};

TEST_P(InputSelectorTest, IsOfferedOnlyForABasePresetWhoseInputsFollowTheDeviceSetting)
{
    openOnBaseWithInputs(GetParam().inputTypes);
    EXPECT_EQ(toolbar->inputSelector()->isEnabled(), GetParam().offered);
}

// Ids of the input-type list: 0-2 and 17-19 are the device settings, 3 and 4 the analog inputs, 7 an AES input and
// 16 "Off".
INSTANTIATE_TEST_SUITE_P(PcToolbar, InputSelectorTest,
                         ::testing::ValuesIn(std::vector<InputSelectorCase> {
                             {{3, 4}, false},
                             {{0, 1}, true},
                             {{3, 19}, true},
                             {{17, 18}, true},
                             {{2}, true},
                             {{16, 7}, false},
                         }));

TEST_F(InputSelectorTest, FollowsTheRecallOfAnotherBasePreset)
{
    openOnBaseWithInputs({3, 4});
    EXPECT_FALSE(toolbar->inputSelector()->isEnabled());
    // "Club", whose inputs follow the device setting, and back.
    sync->selectPreset(0);
    waitInSyncOn(PresetInfoList::Index(0, false));
    EXPECT_TRUE(toolbar->inputSelector()->isEnabled());
    sync->selectPreset(1);
    waitInSyncOn(SecondBase);
    EXPECT_FALSE(toolbar->inputSelector()->isEnabled());
}

class OldFirmwareToolbarTest : public ToolbarTest
{
protected:
    OldFirmwareToolbarTest()
        : ToolbarTest({0, 9, 9, 102})
    {
    }
};

TEST_F(OldFirmwareToolbarTest, KeepsThePresetMenuDisabledAndListsWithoutIcons)
{
    waitInSync();
    EXPECT_FALSE(toolbar->presetMenuButton()->isEnabled());
    EXPECT_EQ(toolbar->presetMenuButton()->toolTip(), QStringLiteral("Firmware on Device doesn't support User Presets"));
    EXPECT_EQ(enabledActions(), std::bitset<6>("000000"));
    ASSERT_GT(toolbar->presetSelector()->count(), 0);
    for (int i = 0; i < toolbar->presetSelector()->count(); ++i)
        EXPECT_TRUE(toolbar->presetSelector()->itemIcon(i).isNull());
}

} // namespace
