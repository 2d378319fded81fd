#include "zubcontroller/controllerfixture.h"

#include "comm/connectionpulser.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/submitpresetrequest.h"
#include "presetlogic/zubuserpreset.h"
#include "support/logcapture.h"
#include "zubcontroller/layereduserpreset.h"
#include "zubcontroller/syncmanager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <limits>

namespace {

using namespace ControllerTest;
using Link = SyncManager::LinkCategory;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

class SyncManagerTest : public ControllerFixture
{
protected:
    SyncManagerTest()
    {
        recallBase();
        sync = std::make_unique<SyncManager>(user.get(), device.get(), nullptr);
    }

    ~SyncManagerTest() override { sync.reset(); }

    void resyncToInSync()
    {
        sync->resyncPreset();
        ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() == SyncManager::InSync; }));
    }

    // A user preset made on an amplifier of another kind, on a base preset "Club" of other channels.
    void importPresetOfAnotherKind()
    {
        const auto elsewhere = FactoryPresetBuilder::make(amplifierRepository(), 4, 2, QStringLiteral("Club"));
        std::unique_ptr<DevicePreset> imported(amplifierRepository().createEmptyPreset(6501));
        Zub::adaptStructureToBasePreset(imported.get(), elsewhere.get());
        Zub::restoreDefaultValues(imported.get(), elsewhere.get());
        Zub::setPresetReference(imported.get(), QStringLiteral("Club"), 0);
        sync->submitNewUserPreset(std::move(imported));
    }

    std::unique_ptr<SyncManager> sync;
    DialogAnswerer answerer;
};

TEST_F(SyncManagerTest, AdoptsTheDevicesGainAndInputAndWaitsForThePresetAtStart)
{
    EXPECT_EQ(sync->masterGain(), 0.0);
    EXPECT_FALSE(sync->mute());
    EXPECT_EQ(sync->linkState(SyncManager::Input), SyncManager::InSync);
    EXPECT_EQ(sync->linkState(SyncManager::MasterGain), SyncManager::InSync);
    EXPECT_EQ(sync->currentLinkState(), SyncManager::OutOfSync);
    resyncToInSync();
    EXPECT_EQ(user->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString(),
              QStringLiteral("Club"));
}

TEST_F(SyncManagerTest, ThreeGainChangesInOneBurstSendOneBlockWithTheLastValues)
{
    QSignalSpy gainChanges(sync.get(), &SyncManager::masterGainChanged);
    sync->submitMasterGainMute(-3.0, false);
    sync->submitMasterGainMute(-4.5, false);
    // Device data arriving while the change waits neither overwrite it nor end its synchronisation.
    emit device->deviceDataChanged(device.get());
    sync->submitMasterGainMute(-6.0, true);
    EXPECT_EQ(sync->linkState(SyncManager::MasterGain), SyncManager::Syncing);
    EXPECT_EQ(sync->masterGain(), -6.0);
    EXPECT_TRUE(sync->mute());
    EXPECT_EQ(gainChanges.count(), 0);

    ASSERT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::MasterGain) == SyncManager::InSync; }));
    // -6 dB is 740 = 0x02E4 on the device.
    EXPECT_EQ(device->extensionWrites, QList<QByteArray>({bytes({0x03, 0x06, 0xE4, 0x02, 0x01, 0x00})}));
}

struct BlockCase
{
    const char *name;
    std::function<void(SyncManager *)> submit;
    QByteArray block;
};

class SyncManagerBlocks : public SyncManagerTest, public testing::WithParamInterface<BlockCase>
{
};

TEST_P(SyncManagerBlocks, SendsTheBlock)
{
    GetParam().submit(sync.get());
    ASSERT_TRUE(waitUntil([this] { return sync->currentLinkState() != SyncManager::Syncing && !device->extensionWrites.isEmpty(); }));
    ASSERT_TRUE(waitUntil([this] {
        return sync->linkState(SyncManager::MasterGain) == SyncManager::InSync
            && sync->linkState(SyncManager::Input) == SyncManager::InSync;
    }));
    EXPECT_EQ(device->extensionWrites, QList<QByteArray>({GetParam().block}));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SyncManagerBlocks,
    testing::Values(BlockCase {"ZeroDb", [](SyncManager *s) { s->submitMasterGainMute(0.0, false); },
                               bytes({0x03, 0x06, 0x20, 0x03, 0x00, 0x00})},
                    BlockCase {"ZeroDbMuted", [](SyncManager *s) { s->submitMasterGainMute(0.0, true); },
                               bytes({0x03, 0x06, 0x20, 0x03, 0x01, 0x00})},
                    BlockCase {"PlusTwentyDb", [](SyncManager *s) { s->submitMasterGainMute(20.0, false); },
                               bytes({0x03, 0x06, 0xE8, 0x03, 0x00, 0x00})},
                    BlockCase {"InputAes", [](SyncManager *s) { s->submitUserInput(Zub::UserInputAes); },
                               bytes({0x01, 0x04, 0x02, 0x00})}),
    [](const testing::TestParamInfo<BlockCase> &info) { return std::string(info.param.name); });

// -100 dB once went out as 65336, which the amplifier took as full gain.
TEST_F(SyncManagerTest, AMasterGainTheDeviceCannotTakeIsReportedAndNeverSent)
{
    for (const double gain : {-100.0, 1e308, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(gain);
        answerer.shown.clear();
        sync->submitMasterGainMute(gain, false);
        ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Sending Master Gain")});
        EXPECT_TRUE(answerer.shown.first().text.contains(
            QStringLiteral("The value %1 of master gain ").arg(QVariant(gain).toString())))
            << answerer.shown.first().text.toStdString();
        EXPECT_TRUE(device->extensionWrites.isEmpty());
        EXPECT_EQ(sync->linkState(SyncManager::MasterGain), SyncManager::OutOfSync);
    }
}

TEST_F(SyncManagerTest, AnInputSelectionReportsTheInputOnceTheDeviceHasIt)
{
    QSignalSpy inputs(sync.get(), &SyncManager::userInputChanged);
    sync->submitUserInput(Zub::UserInputAes);
    EXPECT_EQ(sync->linkState(SyncManager::Input), SyncManager::Syncing);
    ASSERT_TRUE(waitUntil([&] { return !inputs.isEmpty(); }));
    EXPECT_EQ(inputs.first().at(0).value<Zub::UserInputType>(), Zub::UserInputAes);
    EXPECT_EQ(sync->linkState(SyncManager::Input), SyncManager::InSync);
}

TEST_F(SyncManagerTest, ADeviceWithoutMasterGainBlockReadsZeroDbUnmuted)
{
    sync->submitMasterGainMute(-12.0, true);
    ASSERT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::MasterGain) == SyncManager::InSync; }));
    device->extensionOverride = bytes({0x01, 0x04, 0x01, 0x00});
    QSignalSpy gainChanges(sync.get(), &SyncManager::masterGainChanged);
    sync->updateBufferFromDeviceData();
    ASSERT_EQ(gainChanges.count(), 1);
    EXPECT_EQ(gainChanges.first().at(0).toDouble(), 0.0);
    EXPECT_FALSE(gainChanges.first().at(1).toBool());
    EXPECT_EQ(sync->userInput(), Zub::UserInputAnalog);

    sync->updateBufferFromDeviceData();
    EXPECT_EQ(gainChanges.count(), 1);
}

TEST(SyncManagerLinkState, IsTheWorstOfTheFourLinks)
{
    using S = SyncManager::LinkState;
    struct Case
    {
        std::array<S, 4> links;
        S expected;
    };
    const Case cases[] = {
        {{S::InSync, S::InSync, S::InSync, S::InSync}, S::InSync},
        {{S::InSync, S::Syncing, S::InSync, S::InSync}, S::Syncing},
        {{S::Syncing, S::InSync, S::Syncing, S::Syncing}, S::Syncing},
        {{S::InSync, S::InSync, S::InSync, S::OutOfSync}, S::OutOfSync},
        {{S::OutOfSync, S::Syncing, S::InSync, S::InSync}, S::OutOfSync},
        {{S::Syncing, S::Syncing, S::OutOfSync, S::Syncing}, S::OutOfSync},
    };
    auto device = makeAmplifier();
    std::unique_ptr<DevicePreset> preset(amplifierRepository().createEmptyPreset(6501));
    SyncManager sync(preset.get(), device.get(), nullptr);
    QSignalSpy changes(&sync, &SyncManager::linkStateChanged);
    for (const Case &c : cases) {
        for (int link = 0; link < 4; ++link)
            sync.setLinkState(Link(link), c.links[size_t(link)]);
        EXPECT_EQ(sync.currentLinkState(), c.expected);
    }
    // Setting a link to the state it has signals nothing.
    changes.clear();
    sync.setLinkState(SyncManager::Pulser, S::Syncing);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(SyncManagerTest, FollowsThePulser)
{
    ConnectionPulser pulser(device.get());
    SyncManager withPulser(user.get(), device.get(), &pulser);
    EXPECT_EQ(withPulser.linkState(SyncManager::Pulser), SyncManager::OutOfSync);
    const std::pair<ConnectionPulser::ConnectionState, SyncManager::LinkState> cases[] = {
        {ConnectionPulser::Connecting, SyncManager::Syncing},
        {ConnectionPulser::Connected, SyncManager::InSync},
        {ConnectionPulser::NotConnected, SyncManager::OutOfSync},
    };
    for (const auto &c : cases) {
        withPulser.updatePulserConnectionState(c.first);
        EXPECT_EQ(withPulser.linkState(SyncManager::Pulser), c.second);
    }
}

TEST_F(SyncManagerTest, APendingSilentRecallSkipsOneResync)
{
    resyncToInSync();
    qRegisterMetaType<LiveSyncer::State>();
    QSignalSpy syncerStates(sync->liveSyncer(), &LiveSyncer::syncStateChanged);
    bool pendingWhenRecalled = false;
    int resyncs = 0;
    // As the toolbar does: the device's report of the new preset as its active one asks for a resync.
    QObject::connect(device.get(), &Device::activePresetPositionChanged, sync.get(), [&](int position) {
        if (device->presetInfoList().name(position) == QLatin1String("Mine") && resyncs++ == 0) {
            pendingWhenRecalled = sync->isSilentRecallPending();
            sync->resyncPreset();
        }
    });
    sync->submitCurrentAsNewPreset(QStringLiteral("Mine"));
    ASSERT_TRUE(waitUntil([&] { return resyncs > 0; }));
    EXPECT_TRUE(pendingWhenRecalled);
    EXPECT_FALSE(sync->isSilentRecallPending());
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::InSync);
    EXPECT_TRUE(syncerStates.isEmpty());
    EXPECT_TRUE(device->presetInfoList().contains(QStringLiteral("Mine")));

    sync->resyncPreset();
    ASSERT_FALSE(syncerStates.isEmpty());
    EXPECT_EQ(syncerStates.first().at(0).value<LiveSyncer::State>(), LiveSyncer::FullSyncRunning);
}

// The device stores the overwritten user preset but refuses to recall it: it reports no new active preset, which
// the window would wait for busy until another preset is chosen. It runs what it ran, and the window shows that.
TEST_F(SyncManagerTest, AnOverwriteWhoseRecallTheDeviceRefusesEndsShowingWhatTheDeviceRuns)
{
    resyncToInSync();
    sync->submitCurrentAsNewPreset(QStringLiteral("Mine"));
    ASSERT_TRUE(waitUntil([this] {
        return device->presetInfoList().name(device->activePresetPosition()) == QLatin1String("Mine")
            && !sync->isSilentRecallPending();
    }));
    const TreeItemAddress inputGain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    user->writeValue(inputGain, -2.0);
    ASSERT_TRUE(
        waitUntil([this] { return device->isActivePresetDirty() && sync->currentLinkState() == SyncManager::InSync; }));

    device->rejected.insert(BasicHeader::MsgActivePreset);
    sync->overwriteCurrentPreset();
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::Syncing);
    EXPECT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::Preset) != SyncManager::Syncing; }));
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::InSync);
    EXPECT_FALSE(sync->isSilentRecallPending());
    EXPECT_TRUE(answerer.shown.isEmpty());
    EXPECT_EQ(user->readValue(inputGain).toDouble(), -2.0);
}

// Where another preset is chosen: the controller's preset selector, or the main window's device table, which
// recalls on the device directly.
struct RecallCase
{
    const char *name;
    std::function<void(SyncManager *, Device *, int)> recall;
};

class SyncManagerRecallAfterEdit : public SyncManagerTest, public testing::WithParamInterface<RecallCase>
{
protected:
    // "Bar" stored beside the running preset and the link in sync; as the toolbar does, the device's report of a
    // recalled preset asks for a resync. Gives Bar's position.
    int addBarFollowingRecalls()
    {
        bar = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Bar"));
        EXPECT_TRUE(device->addPreset(bar.get(), false));
        resyncToInSync();
        QObject::connect(device.get(), &Device::activePresetPositionChanged, sync.get(),
                         [this] { sync->resyncPreset(); });
        return device->presetInfoList().names().indexOf(QStringLiteral("Bar"));
    }
    // Bar runs as it was stored, and the window shows it so, in sync and not edited.
    void expectBarRunsAsStored(int barPosition)
    {
        const double stored = bar->readValue(inputGain).toDouble();
        ASSERT_TRUE(waitUntil([&] {
            return device->activePresetPosition() == barPosition && sync->currentLinkState() == SyncManager::InSync
                && user->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString()
                == QLatin1String("Bar");
        }));
        EXPECT_EQ(device->state().buildLivePreset()->readValue(inputGain).toDouble(), stored);
        EXPECT_FALSE(device->isActivePresetDirty());
        EXPECT_EQ(user->readValue(inputGain).toDouble(), stored);
    }

    const TreeItemAddress inputGain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    std::unique_ptr<DevicePreset> bar;
};

// A value typed just before another preset is chosen belongs to the preset it was typed on: sent after the recall,
// it would change the recalled preset, which then runs otherwise than it was stored.
TEST_P(SyncManagerRecallAfterEdit, AnEditWaitingForItsBatchDoesNotReachThePresetRecalledAfterIt)
{
    const int barPosition = addBarFollowingRecalls();
    ASSERT_GE(barPosition, 0);

    user->writeValue(inputGain, bar->readValue(inputGain).toDouble() - 6.0);
    GetParam().recall(sync.get(), device.get(), barPosition);
    // The batch's interval ends before the amplifier has answered the recall.
    TestSupport::fireTimer(sync->liveSyncer()->findChild<QTimer *>());
    expectBarRunsAsStored(barPosition);
}

// The window goes on taking values while the amplifier loads the recalled preset (up to seconds); they were made on
// the preset it showed, which no longer runs once the recall has been answered.
TEST_P(SyncManagerRecallAfterEdit, AnEditMadeWhileTheRecallIsUnderwayDoesNotReachTheRecalledPreset)
{
    const int barPosition = addBarFollowingRecalls();
    ASSERT_GE(barPosition, 0);

    GetParam().recall(sync.get(), device.get(), barPosition);
    user->writeValue(inputGain, bar->readValue(inputGain).toDouble() - 6.0);
    TestSupport::fireTimer(sync->liveSyncer()->findChild<QTimer *>());
    expectBarRunsAsStored(barPosition);
}

// A recall the amplifier refuses leaves the shown preset running: what was changed meanwhile still goes to it.
TEST_P(SyncManagerRecallAfterEdit, AnEditMadeWhileARefusedRecallIsUnderwayReachesThePresetStillRunning)
{
    const int barPosition = addBarFollowingRecalls();
    ASSERT_GE(barPosition, 0);
    const int clubPosition = device->activePresetPosition();
    const double edited = user->readValue(inputGain).toDouble() - 6.0;
    device->rejected.insert(BasicHeader::MsgActivePreset);

    GetParam().recall(sync.get(), device.get(), barPosition);
    user->writeValue(inputGain, edited);
    TestSupport::fireTimer(sync->liveSyncer()->findChild<QTimer *>());
    EXPECT_TRUE(waitUntil([&] {
        return device->state().buildLivePreset()->readValue(inputGain).toDouble() == edited
            && sync->liveSyncer()->state() == LiveSyncer::InSync;
    }));
    EXPECT_EQ(device->activePresetPosition(), clubPosition);
    EXPECT_EQ(user->readValue(inputGain).toDouble(), edited);
}

// The answer to an edit sent ahead of the recall reports the preset left as edited, which starts a download; it reads
// the recalled preset. Without the amplifier's report of the recalled preset nothing tells which base preset that is:
// the window must not show the recalled preset's values on the base preset it left, as in sync, nor download again
// before the amplifier has told what it runs.
TEST_P(SyncManagerRecallAfterEdit, AnEditSentAheadOfARecallWhoseReportIsLostLeavesThePresetOutOfSync)
{
    const int barPosition = addBarFollowingRecalls();
    ASSERT_GE(barPosition, 0);
    QSignalSpy recallsEnded(device.get(), &Device::presetRecallEnded);
    device->activePresetReadsToRefuse = 1;

    user->writeValue(inputGain, bar->readValue(inputGain).toDouble() - 6.0);
    GetParam().recall(sync.get(), device.get(), barPosition);
    ASSERT_TRUE(waitUntil(
        [&] { return !recallsEnded.isEmpty() && sync->liveSyncer()->state() != LiveSyncer::FullSyncRunning; }));
    EXPECT_EQ(sync->currentLinkState(), SyncManager::OutOfSync);
    EXPECT_EQ(sync->liveSyncer()->state(), LiveSyncer::OutOfSync);

    LogCapture log;
    sync->resyncPreset();
    EXPECT_EQ(sync->liveSyncer()->state(), LiveSyncer::OutOfSync);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("the active preset is not known since a recall")));

    sync->resyncAll();
    expectBarRunsAsStored(barPosition);
}

INSTANTIATE_TEST_SUITE_P(
    Recalls, SyncManagerRecallAfterEdit,
    testing::Values(
        RecallCase {"Controller", [](SyncManager *s, Device *, int position) { s->selectPreset(position); }},
        // What the main window's device table does: it knows no controller.
        RecallCase {"DeviceTable", [](SyncManager *, Device *d, int position) { d->recallPreset(position, false); }}),
    [](const testing::TestParamInfo<RecallCase> &info) { return std::string(info.param.name); });

// A window that was not in sync yet (or had lost it) shows a recall as busy; without the report of the recalled preset
// nothing would end that.
TEST_F(SyncManagerTest, ARecallWhoseReportIsLostLeavesThePresetLinkOutOfSyncNotBusy)
{
    ASSERT_EQ(sync->liveSyncer()->state(), LiveSyncer::OutOfSync);
    QSignalSpy recallsEnded(device.get(), &Device::presetRecallEnded);
    device->activePresetReadsToRefuse = 1;
    sync->selectPreset(device->activePresetPosition());
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::Syncing);
    ASSERT_TRUE(waitUntil([&] { return !recallsEnded.isEmpty(); }));
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::OutOfSync);
    EXPECT_TRUE(answerer.shown.isEmpty());
}

// Another preset chosen while a preset is still being stored, in the controller or in another window: the store's
// recall of the stored preset came after the user's choice and ran the stored preset instead.
struct StoreCase
{
    const char *name;
    std::function<void(SyncManagerTest *)> prepare;
    std::function<void(SyncManager *)> store;
};

class SyncManagerStoreOvertakenByRecall : public SyncManagerTest, public testing::WithParamInterface<StoreCase>
{
public:
    // "Mine" stored and running, then edited.
    void storeAndEdit()
    {
        sync->submitCurrentAsNewPreset(QStringLiteral("Mine"));
        ASSERT_TRUE(waitUntil([this] {
            return device->presetInfoList().name(device->activePresetPosition()) == QLatin1String("Mine")
                && !sync->isSilentRecallPending();
        }));
        user->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain}, -2.0);
        ASSERT_TRUE(waitUntil(
            [this] { return device->isActivePresetDirty() && sync->currentLinkState() == SyncManager::InSync; }));
    }

    // Adds "Bar" to the amplifier, brings the window in sync and prepares the case; as the toolbar does, the device's
    // report of its active preset asks for a resync. Bar's position, -1 when it could not be added.
    int addBarAndPrepare()
    {
        auto bar = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Bar"));
        if (!device->addPreset(bar.get(), false))
            return -1;
        resyncToInSync();
        if (GetParam().prepare)
            GetParam().prepare(this);
        QObject::connect(device.get(), &Device::activePresetPositionChanged, sync.get(),
                         [this] { sync->resyncPreset(); });
        return device->presetInfoList().names().indexOf(QStringLiteral("Bar"));
    }

    // Stores as the case does, has "Bar" recalled at once by recallBar, and expects "Bar" to run afterwards.
    void expectBarRunningAfterStore(const std::function<void(int barPosition)> &recallBar)
    {
        const int barPosition = addBarAndPrepare();
        ASSERT_GE(barPosition, 0);

        GetParam().store(sync.get());
        recallBar(barPosition);
        // The amplifier answers in arrival order: once this read has ended, so has the recall, and the store has
        // asked for what follows it; the second read ends after that.
        QSignalSpy barrier(device->sendRetrievePresetListRequest(), &BasicRequest::finished);
        ASSERT_TRUE(waitUntil([&] {
            return barrier.count() == 1 && device->presetInfoList().contains(QStringLiteral("Mine"))
                && sync->currentLinkState() == SyncManager::InSync;
        }));
        QSignalSpy secondBarrier(device->sendRetrievePresetListRequest(), &BasicRequest::finished);
        ASSERT_TRUE(
            waitUntil([&] { return secondBarrier.count() == 1 && sync->currentLinkState() == SyncManager::InSync; }));
        EXPECT_EQ(device->presetInfoList().name(device->activePresetPosition()), QStringLiteral("Bar"));
        EXPECT_EQ(user->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString(),
                  QStringLiteral("Bar"));
        EXPECT_TRUE(answerer.shown.isEmpty());
    }
};

TEST_P(SyncManagerStoreOvertakenByRecall, LeavesThePresetChosenLastRunning)
{
    expectBarRunningAfterStore([this](int barPosition) { sync->selectPreset(barPosition); });
}

// The main window's device table (or the designer's device mapping) recalls through the device itself.
TEST_P(SyncManagerStoreOvertakenByRecall, LeavesThePresetChosenInAnotherWindowRunning)
{
    expectBarRunningAfterStore([this](int barPosition) { device->recallPreset(barPosition, false); });
}

// The preset chosen in another window while the store ran is refused by the amplifier: the store left the link to
// that recall, which reports no new preset, and the window stayed busy for good with its preset actions off. The
// amplifier runs what it ran, and the window shows that.
TEST_P(SyncManagerStoreOvertakenByRecall, ARefusedRecallChosenElsewhereLeavesTheWindowInSync)
{
    const int barPosition = addBarAndPrepare();
    ASSERT_GE(barPosition, 0);
    const QString running = device->presetInfoList().name(device->activePresetPosition());
    const QString base = user->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString();

    device->rejected.insert(BasicHeader::MsgActivePreset);
    QSignalSpy recallsEnded(device.get(), &Device::presetRecallEnded);
    GetParam().store(sync.get());
    device->recallPreset(barPosition, false);
    ASSERT_TRUE(waitUntil([&] { return !recallsEnded.isEmpty(); }));
    device->rejected.remove(BasicHeader::MsgActivePreset);

    EXPECT_TRUE(waitUntil([this] { return sync->linkState(SyncManager::Preset) != SyncManager::Syncing; }));
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::InSync);
    EXPECT_EQ(device->presetInfoList().name(device->activePresetPosition()), running);
    EXPECT_EQ(user->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString(), base);
    EXPECT_TRUE(answerer.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SyncManagerStoreOvertakenByRecall,
    testing::Values(
        StoreCase {"StoreNew", nullptr, [](SyncManager *s) { s->submitCurrentAsNewPreset(QStringLiteral("Mine")); }},
        StoreCase {"Overwrite",
                   [](SyncManagerTest *t) { static_cast<SyncManagerStoreOvertakenByRecall *>(t)->storeAndEdit(); },
                   [](SyncManager *s) { s->overwriteCurrentPreset(); }},
        StoreCase {"Import", nullptr,
                   [](SyncManager *s) {
                       const auto club
                           = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Club"));
                       std::unique_ptr<DevicePreset> imported(amplifierRepository().createEmptyPreset(6501));
                       Zub::adaptStructureToBasePreset(imported.get(), club.get());
                       Zub::restoreDefaultValues(imported.get(), club.get());
                       Zub::setPresetReference(imported.get(), QStringLiteral("Club"), 0);
                       imported->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Name}, QStringLiteral("Mine"));
                       s->submitNewUserPreset(std::move(imported));
                   }}),
    [](const testing::TestParamInfo<StoreCase> &info) { return std::string(info.param.name); });

// Another preset chosen right behind the store's own recall of the stored preset, before the amplifier has reported
// what it runs: the report of the chosen preset came while the store still waited for its recall, so the window
// skipped its download and went on showing the stored preset, in sync, while the amplifier ran the chosen one.
struct RecallBehindStoreCase
{
    const char *name;
    // Overwrites the running user preset "Mine" (as stored, not edited) instead of storing a new one.
    bool overwrite;
    std::function<void(SyncManager *, Device *, int)> recall;
};

class SyncManagerRecallBehindStore : public SyncManagerTest, public testing::WithParamInterface<RecallBehindStoreCase>
{
};

TEST_P(SyncManagerRecallBehindStore, ShowsThePresetChosen)
{
    auto bar = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Bar"));
    ASSERT_TRUE(device->addPreset(bar.get(), false));
    resyncToInSync();
    // As the toolbar does: the device's report of its active preset asks for a resync.
    QObject::connect(device.get(), &Device::activePresetPositionChanged, sync.get(), [this] { sync->resyncPreset(); });
    const auto runningName = [this] { return device->presetInfoList().name(device->activePresetPosition()); };
    if (GetParam().overwrite) {
        sync->submitCurrentAsNewPreset(QStringLiteral("Mine"));
        ASSERT_TRUE(waitUntil([&] {
            return runningName() == QLatin1String("Mine") && !sync->isSilentRecallPending()
                && sync->currentLinkState() == SyncManager::InSync;
        }));
        ASSERT_FALSE(device->isActivePresetDirty());
    }
    const int barPosition = device->presetInfoList().names().indexOf(QStringLiteral("Bar"));
    ASSERT_GE(barPosition, 0);
    bool chosen = false;
    QObject::connect(device.get(), &Device::presetRecallAboutToBeSent, sync.get(), [&](bool silent) {
        if (!silent || chosen)
            return;
        chosen = true;
        QTimer::singleShot(0, sync.get(), [&] { GetParam().recall(sync.get(), device.get(), barPosition); });
    });

    if (GetParam().overwrite)
        sync->overwriteCurrentPreset();
    else
        sync->submitCurrentAsNewPreset(QStringLiteral("Mine"));
    const TreeItemAddress baseName {TuvTags::Device, TuvTags::Base, TuvTags::Name};
    EXPECT_TRUE(waitUntil([&] {
        return chosen && runningName() == QLatin1String("Bar")
            && user->readValue(baseName).toString() == QLatin1String("Bar")
            && sync->currentLinkState() == SyncManager::InSync;
    }));
    EXPECT_EQ(runningName(), QStringLiteral("Bar"));
    EXPECT_EQ(user->readValue(baseName).toString(), QStringLiteral("Bar"));
    EXPECT_TRUE(answerer.shown.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SyncManagerRecallBehindStore,
    testing::Values(
        RecallBehindStoreCase {"StoreNewThenController", false,
                               [](SyncManager *s, Device *, int position) { s->selectPreset(position); }},
        RecallBehindStoreCase {"OverwriteThenController", true,
                               [](SyncManager *s, Device *, int position) { s->selectPreset(position); }},
        RecallBehindStoreCase {"OverwriteThenDeviceTable", true,
                               [](SyncManager *, Device *d, int position) { d->recallPreset(position, false); }}),
    [](const testing::TestParamInfo<RecallBehindStoreCase> &info) { return std::string(info.param.name); });

// A device that has not reported an active preset of its list: there is no stored preset to overwrite, and nothing
// may go to the device under an identity made up for it.
class SyncManagerWithoutActivePreset : public ControllerFixture
{
protected:
    DialogAnswerer answerer;
};

TEST_F(SyncManagerWithoutActivePreset, RefusesToOverwrite)
{
    SyncManager sync(user.get(), device.get(), nullptr);
    ASSERT_EQ(device->activePresetPosition(), -1);
    sync.overwriteCurrentPreset();
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading User Preset")});
    EXPECT_EQ(answerer.shown.first().text, QStringLiteral("The preset could not be uploaded to Stage Left."));
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Critical);
    EXPECT_EQ(sync.linkState(SyncManager::Preset), SyncManager::OutOfSync);
    // Whatever was sent has arrived once a later recall is answered.
    device->recallPresetByIdx(PresetInfoList::Index(0, false), false);
    ASSERT_TRUE(waitUntil([this] { return device->activePresetPosition() == 0; }));
    EXPECT_EQ(device->presetInfoList().position(PresetInfoList::Index(255, true)), -1);
}

// The device's name comes from the device: one that reads as markup is shown as it is.
TEST_F(SyncManagerWithoutActivePreset, AFailureNamesTheDeviceAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(renameDeviceToMarkup());
    QStringList shown;
    recordShownTexts(answerer, shown);
    SyncManager sync(user.get(), device.get(), nullptr);
    sync.overwriteCurrentPreset();
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.first(), QStringLiteral("The preset could not be uploaded to %1.").arg(MarkupName));
}

// Amplifiers of other kinds hold presets of the same name and number with other channels: a user preset made on one
// of them is not stored on an amplifier whose base preset cannot take it, where it could never be recalled.
TEST_F(SyncManagerTest, AnImportedPresetItsBasePresetCannotTakeIsRefusedAndNothingIsStored)
{
    resyncToInSync();
    importPresetOfAnotherKind();
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading Imported Preset")});
    EXPECT_TRUE(answerer.shown.first().text.contains(QLatin1String("Club")))
        << answerer.shown.first().text.toStdString();
    // The amplifier holds no user preset.
    EXPECT_FALSE(device->state().hasImage(PresetInfoList::Index(0, true)));
    EXPECT_EQ(sync->currentLinkState(), SyncManager::InSync);
}

// A synchronisation starts while the base preset of an import is read: the refused import changed nothing on the
// device and must not call the window in sync while the synchronisation still runs.
TEST_F(SyncManagerTest, ARefusedImportLeavesTheLinkToASynchronisationStartedMeanwhile)
{
    resyncToInSync();
    bool inSyncWhileSyncing = false;
    QObject::connect(sync.get(), &SyncManager::linkStateChanged, sync.get(), [&] {
        if (sync->linkState(SyncManager::Preset) == SyncManager::InSync
            && sync->liveSyncer()->state() == LiveSyncer::FullSyncRunning)
            inSyncWhileSyncing = true;
    });
    importPresetOfAnotherKind();
    sync->resyncPreset();
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading Imported Preset")});
    ASSERT_TRUE(waitUntil([&] { return sync->liveSyncer()->state() == LiveSyncer::InSync; }));
    EXPECT_FALSE(inSyncWhileSyncing);
    EXPECT_EQ(sync->currentLinkState(), SyncManager::InSync);
    EXPECT_FALSE(device->state().hasImage(PresetInfoList::Index(0, true)));
}

TEST_F(SyncManagerTest, AnImportedPresetThatDoesNotFitNamesTheDeviceAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(renameDeviceToMarkup());
    QStringList shown;
    recordShownTexts(answerer, shown);
    resyncToInSync();
    importPresetOfAnotherKind();
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("on \"%1\".").arg(MarkupName))) << shown.first().toStdString();
}

// An imported preset that fits the device's "Club".
std::unique_ptr<DevicePreset> importedOnClub()
{
    const auto club = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Club"));
    std::unique_ptr<DevicePreset> imported(amplifierRepository().createEmptyPreset(6501));
    Zub::adaptStructureToBasePreset(imported.get(), club.get());
    Zub::restoreDefaultValues(imported.get(), club.get());
    Zub::setPresetReference(imported.get(), QStringLiteral("Club"), 0);
    return imported;
}

struct UnpluggedMidwayCase
{
    const char *name;
    // The device goes offline as it has carried out a preset read (or else a preset write), before it answers.
    bool unpluggedAfterRead;
    std::function<void(SyncManager *)> start;
    const char *title;
};

class SyncManagerUnpluggedMidway : public SyncManagerTest, public testing::WithParamInterface<UnpluggedMidwayCase>
{
};

// Storing takes several requests one after another. Unplugged while one of them was on its way, the amplifier's line
// may hold another one by now, which would take what follows: store the preset, or run the one stored.
TEST_P(SyncManagerUnpluggedMidway, SendsNothingMoreToTheDevice)
{
    resyncToInSync();
    device->afterExecuting = [this](const BasicHeader &command) {
        if (command.msgType() == BasicHeader::MsgPresetTransfer && command.isRequest() == GetParam().unpluggedAfterRead)
            device->setOnline(false);
    };
    // What goes out while the device is offline ends unanswered here; a read changes nothing on whatever is there.
    QList<int> writesOffline;
    QObject::connect(device->communicator(), &DeviceCommunicator::cmdTimedOut, device.get(),
                     [&](const DeviceCommand &cmd) {
                         const BasicHeader command(cmd.header ? cmd.header->data() : QByteArray());
                         if (!command.isRequest())
                             writesOffline << command.msgType();
                     });
    GetParam().start(sync.get());

    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() || !writesOffline.isEmpty(); }));
    EXPECT_TRUE(writesOffline.isEmpty()) << "message type " << writesOffline.first();
    EXPECT_EQ(answerer.titles(), QStringList {QString::fromLatin1(GetParam().title)});
    EXPECT_EQ(answerer.shown.value(0).text, QStringLiteral("\"Stage Left\" is not connected."));
    EXPECT_EQ(sync->linkState(SyncManager::Preset), SyncManager::OutOfSync);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SyncManagerUnpluggedMidway,
    testing::Values(UnpluggedMidwayCase {"ImportWhileItsBasePresetIsRead", true,
                                         [](SyncManager *s) { s->submitNewUserPreset(importedOnClub()); },
                                         "Failed Uploading Imported Preset"},
                    UnpluggedMidwayCase {"ImportWhileUploading", false,
                                         [](SyncManager *s) { s->submitNewUserPreset(importedOnClub()); },
                                         "Failed Recalling New Preset"},
                    UnpluggedMidwayCase {"StoreNewWhileUploading", false,
                                         [](SyncManager *s) { s->submitCurrentAsNewPreset(QStringLiteral("Mine")); },
                                         "Failed Recalling Preset"},
                    UnpluggedMidwayCase {"OverwriteWhileUploading", false,
                                         [](SyncManager *s) { s->overwriteCurrentPreset(); },
                                         "Failed Recalling Preset"}),
    [](const testing::TestParamInfo<UnpluggedMidwayCase> &info) { return std::string(info.param.name); });

// A user preset whose base preset on this amplifier has no place for some of its EQs or filters (the base preset
// was changed since it was made) would be stored without them, unnoticed; one made on a base preset of fewer inputs
// or outputs would leave the amplifier to run the others on whatever their blocks hold. Either is refused, as one
// that cannot be recalled.
TEST_F(SyncManagerTest, AnImportedPresetWithEqsOrFiltersItsBasePresetLacksIsRefused)
{
    const TreeItemAddress input0 {TuvTags::Device, TuvTags::Input, 0};
    const TreeItemAddress output1 {TuvTags::Device, TuvTags::Output, 1};
    const struct
    {
        const char *name;
        std::function<void(DevicePreset *)> shape;
        bool stored;
    } cases[] = {
        {"same shape", [](DevicePreset *) {}, true},
        {"input EQs",
         [&](DevicePreset *p) {
             FactoryPresetBuilder::setEqs(p, input0, {true, true});
         },
         false},
        {"output filter",
         [&](DevicePreset *p) {
             FactoryPresetBuilder::setFilters(p, output1, {{true, 4}});
         },
         false},
        {"fewer outputs", [](DevicePreset *p) { p->setNOutputs(1); }, false},
        {"fewer inputs",
         [](DevicePreset *p) {
             p->setNChildren(TreeItemAddress {TuvTags::Device}, TuvTags::Input, 1);
             p->setNChildren(TreeItemAddress {TuvTags::Device}, TuvTags::StereoLink, 0);
         },
         false},
    };
    resyncToInSync();
    for (const auto &c : cases) {
        answerer.shown.clear();
        const auto made = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Club"));
        c.shape(made.get());
        std::unique_ptr<DevicePreset> imported(amplifierRepository().createEmptyPreset(6501));
        Zub::adaptStructureToBasePreset(imported.get(), made.get());
        Zub::restoreDefaultValues(imported.get(), made.get());
        Zub::setPresetReference(imported.get(), QStringLiteral("Club"), 0);
        sync->submitNewUserPreset(std::move(imported));
        if (c.stored) {
            EXPECT_TRUE(waitUntil([&] { return device->state().hasImage(PresetInfoList::Index(0, true)); })) << c.name;
            EXPECT_TRUE(answerer.shown.isEmpty()) << c.name;
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); })) << c.name;
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading Imported Preset")}) << c.name;
        EXPECT_FALSE(device->state().hasImage(PresetInfoList::Index(1, true))) << c.name;
    }
}

// A hand-edited file may drop the load values of an output whose limiters the base preset leaves to the user. Stored,
// the image would carry whatever its blocks hold in their place, and the amplifier would run its limiters on that.
TEST_F(SyncManagerTest, AnImportedPresetWithoutTheLoadValuesOfAUserLimitedOutputIsRefused)
{
    const TreeItemAddress output0 {TuvTags::Device, TuvTags::Output, 0};
    auto stage = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Stage"));
    FactoryPresetBuilder::set(stage.get(), output0.child(TuvTags::LimiterConfigurable), true);
    ASSERT_TRUE(device->addPreset(stage.get(), false));
    resyncToInSync();
    for (const QLatin1String &tag : {TuvTags::Impedance, TuvTags::Maxw, TuvTags::Extgain}) {
        answerer.shown.clear();
        std::unique_ptr<DevicePreset> imported(amplifierRepository().createEmptyPreset(6501));
        Zub::adaptStructureToBasePreset(imported.get(), stage.get());
        Zub::restoreDefaultValues(imported.get(), stage.get());
        Zub::setPresetReference(imported.get(), QStringLiteral("Stage"), 1);
        imported->itemForAddress(output0)->removeAllChildrenWithTag(tag);
        sync->submitNewUserPreset(std::move(imported));
        const PresetInfoList::Index stored(0, true);
        ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() || device->state().hasImage(stored); }))
            << tag.data();
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading Imported Preset")}) << tag.data();
        EXPECT_FALSE(device->state().hasImage(stored)) << tag.data();
    }
}

// "Stage" as an amplifier holds it: output 0 has two crossover filters the user may set, of the given types and
// highest orders, the first of them set to the given order.
std::unique_ptr<DevicePreset> stageWithFilters(const QString &first, int firstMaxOrder, const QString &second,
                                               int secondMaxOrder, int firstOrder)
{
    const TreeItemAddress output0 {TuvTags::Device, TuvTags::Output, 0};
    auto stage = FactoryPresetBuilder::make(amplifierRepository(), 2, 2, QStringLiteral("Stage"));
    FactoryPresetBuilder::setFilters(stage.get(), output0, {{true, firstMaxOrder}, {true, secondMaxOrder}});
    setFilter(stage.get(), output0, 0, first, QStringLiteral("Butterworth"), 80, firstOrder);
    setFilter(stage.get(), output0, 1, second, QStringLiteral("Butterworth"), 12000, 2);
    return stage;
}

struct FilterFitCase
{
    const char *name;
    // "Stage" of the amplifier the user preset was made on.
    std::function<std::unique_ptr<DevicePreset>()> madeOn;
    bool stored;
};

class SyncManagerImportedFilters : public SyncManagerTest, public testing::WithParamInterface<FilterFitCase>
{
};

// A user preset made on another amplifier's "Stage" of the same number sets, with its k-th filter of an output, the
// k-th filter that this amplifier's "Stage" leaves to the user. Where that one is of the other type, the amplifier
// would turn its low pass into a high pass; where it has fewer sections than the preset's order needs, the filter
// would be cut short. Either is refused as a preset that does not fit, and nothing is stored.
TEST_P(SyncManagerImportedFilters, AreStoredOnlyOnBaseFiltersThatCanTakeThem)
{
    ASSERT_TRUE(device->addPreset(
        stageWithFilters(QStringLiteral("High Pass"), 4, QStringLiteral("Low Pass"), 4, 2).get(), false));
    resyncToInSync();
    std::unique_ptr<DevicePreset> imported(amplifierRepository().createEmptyPreset(6501));
    const auto elsewhere = GetParam().madeOn();
    Zub::adaptStructureToBasePreset(imported.get(), elsewhere.get());
    Zub::restoreDefaultValues(imported.get(), elsewhere.get());
    Zub::setPresetReference(imported.get(), QStringLiteral("Stage"), 1);
    sync->submitNewUserPreset(std::move(imported));
    if (GetParam().stored) {
        EXPECT_TRUE(waitUntil([&] { return device->state().hasImage(PresetInfoList::Index(0, true)); }));
        EXPECT_TRUE(answerer.shown.isEmpty());
        return;
    }
    const PresetInfoList::Index stored(0, true);
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty() || device->state().hasImage(stored); }));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Failed Uploading Imported Preset")});
    EXPECT_EQ(answerer.shown.value(0).text,
              QStringLiteral("The preset \"NoName\" does not fit the base preset \"Stage\" on \"Stage Left\"."));
    EXPECT_FALSE(device->state().hasImage(stored));
    EXPECT_EQ(sync->currentLinkState(), SyncManager::InSync);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SyncManagerImportedFilters,
    testing::Values(
        FilterFitCase {
            "SameFilters",
            [] { return stageWithFilters(QStringLiteral("High Pass"), 4, QStringLiteral("Low Pass"), 4, 4); }, true},
        FilterFitCase {
            "FiltersOfTheOtherType",
            [] { return stageWithFilters(QStringLiteral("Low Pass"), 4, QStringLiteral("High Pass"), 4, 2); }, false},
        FilterFitCase {
            "OrderBeyondTheBaseFilter",
            [] { return stageWithFilters(QStringLiteral("High Pass"), 8, QStringLiteral("Low Pass"), 4, 8); }, false}),
    [](const testing::TestParamInfo<FilterFitCase> &info) { return std::string(info.param.name); });

struct FailureCase
{
    const char *name;
    int rejectedMsgType;
    std::function<void(SyncManager *)> operation;
    QString title;
    SyncManager::LinkCategory link;
};

class SyncManagerFailures : public SyncManagerTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(SyncManagerFailures, ShowTheirBoxAndPutTheLinkOutOfSync)
{
    resyncToInSync();
    device->rejected.insert(GetParam().rejectedMsgType);
    GetParam().operation(sync.get());
    ASSERT_TRUE(waitUntil([&] { return !answerer.shown.isEmpty(); }));
    EXPECT_EQ(answerer.titles(), QStringList {GetParam().title});
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Critical);
    EXPECT_EQ(sync->linkState(GetParam().link), SyncManager::OutOfSync);
    EXPECT_EQ(sync->currentLinkState(), SyncManager::OutOfSync);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SyncManagerFailures,
    testing::Values(
        FailureCase {"MasterGain", BasicHeader::MsgDeviceData, [](SyncManager *s) { s->submitMasterGainMute(-1, false); },
                     QStringLiteral("Failed Sending Master Gain"), SyncManager::MasterGain},
        FailureCase {"Input", BasicHeader::MsgDeviceData, [](SyncManager *s) { s->submitUserInput(Zub::UserInputAes); },
                     QStringLiteral("Failed Selecting Input"), SyncManager::Input},
        FailureCase {"Recall", BasicHeader::MsgActivePreset, [](SyncManager *s) { s->selectPreset(0); },
                     QStringLiteral("Failed Recalling Preset"), SyncManager::Preset},
        FailureCase {"Overwrite", BasicHeader::MsgPresetTransfer, [](SyncManager *s) { s->overwriteCurrentPreset(); },
                     QStringLiteral("Failed Uploading User Preset"), SyncManager::Preset},
        FailureCase {"StoreNew", BasicHeader::MsgPresetTransfer,
                     [](SyncManager *s) { s->submitCurrentAsNewPreset(QStringLiteral("Mine")); },
                     QStringLiteral("Failed Uploading User Preset"), SyncManager::Preset},
        FailureCase {"ImportedBasePreset", BasicHeader::MsgPresetTransfer,
                     [](SyncManager *s) {
                         s->submitNewUserPreset(
                             std::unique_ptr<DevicePreset>(amplifierRepository().createEmptyPreset(6501)));
                     },
                     QStringLiteral("Failed Uploading Imported Preset"), SyncManager::Preset}),
    [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// Dragging the master gain, choosing inputs or scrolling through the presets one after another on an amplifier that
// refuses them (or has stopped answering): every write carries the whole value and every recall names the whole
// preset, so only the newest one tells whether the amplifier has what the window shows. One message, not a pile of
// stacked ones that each have to be closed.
class SyncManagerOvertakenRequests : public SyncManagerTest, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(SyncManagerOvertakenRequests, AreReportedOnceByTheNewestRequest)
{
    resyncToInSync();
    device->rejected.insert(GetParam().rejectedMsgType);
    GetParam().operation(sync.get());
    // Only the newest request's failure puts the link out of sync; a write that came due meanwhile goes only after
    // the one before it has ended. The amplifier answers in arrival order: once this read has ended, nothing else is
    // on its way.
    ASSERT_TRUE(waitUntil([&] {
        return sync->linkState(GetParam().link) == SyncManager::OutOfSync && !QApplication::activeModalWidget();
    }));
    QSignalSpy barrier(device->sendRetrievePresetListRequest(), &BasicRequest::finished);
    ASSERT_TRUE(waitUntil([&] { return barrier.count() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(answerer.titles(), QStringList {GetParam().title});
    EXPECT_EQ(sync->linkState(GetParam().link), SyncManager::OutOfSync);
}

QTimer *masterGainTimer(SyncManager *sync)
{
    for (QTimer *timer : sync->findChildren<QTimer *>()) {
        if (timer->interval() == SyncManager::MasterGainDelayMs)
            return timer;
    }
    return nullptr;
}

INSTANTIATE_TEST_SUITE_P(Requests, SyncManagerOvertakenRequests,
                         testing::Values(FailureCase {"MasterGain", BasicHeader::MsgDeviceData,
                                                      [](SyncManager *s) {
                                                          for (const double gain : {-1.0, -2.0}) {
                                                              s->submitMasterGainMute(gain, false);
                                                              ASSERT_TRUE(TestSupport::fireTimer(masterGainTimer(s)));
                                                          }
                                                      },
                                                      QStringLiteral("Failed Sending Master Gain"),
                                                      SyncManager::MasterGain},
                                         FailureCase {"Input", BasicHeader::MsgDeviceData,
                                                      [](SyncManager *s) {
                                                          s->submitUserInput(Zub::UserInputAes);
                                                          s->submitUserInput(Zub::UserInputAnalog);
                                                      },
                                                      QStringLiteral("Failed Selecting Input"), SyncManager::Input},
                                         FailureCase {"Recall", BasicHeader::MsgActivePreset,
                                                      [](SyncManager *s) {
                                                          s->selectPreset(0);
                                                          s->selectPreset(0);
                                                      },
                                                      QStringLiteral("Failed Recalling Preset"), SyncManager::Preset}),
                         [](const testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

// The controller chooses an input and, before the amplifier answers, the device table chooses another: that choice
// decides what the amplifier plays, so the failure of the controller's is no news. A master gain written meanwhile
// chooses no input and leaves the controller's choice the newest.
struct InputElsewhereCase
{
    const char *name;
    QByteArray extension;
    QStringList titles;
};

class SyncManagerInputElsewhere : public SyncManagerTest, public testing::WithParamInterface<InputElsewhereCase>
{
};

TEST_P(SyncManagerInputElsewhere, OnlyTheNewestInputChoiceReportsItsFailure)
{
    resyncToInSync();
    device->rejected.insert(BasicHeader::MsgDeviceData);
    sync->submitUserInput(Zub::UserInputAes);
    device->submitDeviceDataExtension(GetParam().extension);
    // The amplifier answers in arrival order: once this read has ended, both writes have.
    QSignalSpy barrier(device->sendRetrievePresetListRequest(), &BasicRequest::finished);
    ASSERT_TRUE(waitUntil([&] { return barrier.count() == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(answerer.titles(), GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SyncManagerInputElsewhere,
    testing::Values(InputElsewhereCase {"InputChosenElsewhere", Zub::inputBlock(Zub::UserInputAnalog), {}},
                    InputElsewhereCase {"MasterGainWritten",
                                        SyncManager::masterGainBlock(740, false),
                                        {QStringLiteral("Failed Selecting Input")}}),
    [](const testing::TestParamInfo<InputElsewhereCase> &info) { return std::string(info.param.name); });

// Dragging the master gain or choosing an input while the amplifier's data are read again (after the previous write,
// say): data read before the newest write arrived must not put the older value back under the user's hand, where a
// mute pressed then would send it again, nor claim sync while the write is on its way.
struct WriteInFlightCase
{
    const char *name;
    std::function<void(SyncManager *)> write;
    std::function<bool(const SyncManager *)> showsWritten;
    SyncManager::LinkCategory link;
};

class SyncManagerWritesInFlight : public SyncManagerTest, public testing::WithParamInterface<WriteInFlightCase>
{
};

TEST_P(SyncManagerWritesInFlight, KeepTheirValueWhenOlderDeviceDataArrive)
{
    resyncToInSync();
    QSignalSpy gainChanges(sync.get(), &SyncManager::masterGainChanged);
    QSignalSpy inputChanges(sync.get(), &SyncManager::userInputChanged);
    GetParam().write(sync.get());
    // The device's data still hold what it had before the write.
    emit device->deviceDataChanged(device.get());
    EXPECT_TRUE(GetParam().showsWritten(sync.get()));
    EXPECT_EQ(sync->linkState(GetParam().link), SyncManager::Syncing);
    EXPECT_EQ(gainChanges.count(), 0);
    EXPECT_EQ(inputChanges.count(), 0);

    EXPECT_TRUE(waitUntil([this] {
        return sync->linkState(GetParam().link) == SyncManager::InSync && GetParam().showsWritten(sync.get());
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SyncManagerWritesInFlight,
    testing::Values(WriteInFlightCase {"MasterGain",
                                       [](SyncManager *s) {
                                           s->submitMasterGainMute(-6.0, false);
                                           ASSERT_TRUE(TestSupport::fireTimer(masterGainTimer(s)));
                                       },
                                       [](const SyncManager *s) { return s->masterGain() == -6.0; },
                                       SyncManager::MasterGain},
                    WriteInFlightCase {"Input", [](SyncManager *s) { s->submitUserInput(Zub::UserInputAes); },
                                       [](const SyncManager *s) { return s->userInput() == Zub::UserInputAes; },
                                       SyncManager::Input}),
    [](const testing::TestParamInfo<WriteInFlightCase> &info) { return std::string(info.param.name); });

// Dragging the master gain of an amplifier that answers more slowly than every 100 ms (a simulated amplifier answers
// after 500 ms): every write went out behind the one still on its way, and the amplifier worked through all the gains
// in between, further and further behind the hand. Gains due meanwhile wait for the write on its way and then go as
// one, the newest.
TEST_F(SyncManagerTest, GainsDueWhileAWriteIsOnItsWaySendOnlyTheNewestAfterIt)
{
    // The amplifier keeps its answers back until the drag is over.
    device->setAnswerDelay(60 * 1000);
    for (int k = 1; k <= 10; ++k) {
        sync->submitMasterGainMute(-1.0 * k, false);
        ASSERT_TRUE(TestSupport::fireTimer(masterGainTimer(sync.get())));
    }
    device->setAnswerDelay(1);
    const PresetDescription *description = user->presetDescription();
    ASSERT_TRUE(waitUntil([&] {
        return sync->linkState(SyncManager::MasterGain) == SyncManager::InSync
            && Zub::gainAndMuteForDevice(device.get(), description) == qMakePair(-10.0, false);
    }));
    // -1 dB is 790 = 0x0316, -10 dB 700 = 0x02BC on the device.
    EXPECT_EQ(
        device->extensionWrites,
        QList<QByteArray>({bytes({0x03, 0x06, 0x16, 0x03, 0x00, 0x00}), bytes({0x03, 0x06, 0xBC, 0x02, 0x00, 0x00})}));
    EXPECT_EQ(sync->masterGain(), -10.0);
}

// Scrolling through the inputs of an amplifier that answers slowly: as with the master gain, the amplifier switched
// through every input in between, seconds behind the selector. Selections made while one is on its way wait for it
// and then go as one, the newest.
TEST_F(SyncManagerTest, InputsChosenWhileASelectionIsOnItsWaySendOnlyTheNewestAfterIt)
{
    device->setAnswerDelay(60 * 1000);
    for (Zub::UserInputType input :
         {Zub::UserInputAes, Zub::UserInputDante12, Zub::UserInputDante34, Zub::UserInputAes, Zub::UserInputAnalog})
        sync->submitUserInput(input);
    device->setAnswerDelay(1);
    ASSERT_TRUE(waitUntil([&] {
        return sync->linkState(SyncManager::Input) == SyncManager::InSync
            && Zub::activeInputIdForDevice(device.get()) == Zub::UserInputAnalog;
    }));
    EXPECT_EQ(device->extensionWrites,
              QList<QByteArray>({Zub::inputBlock(Zub::UserInputAes), Zub::inputBlock(Zub::UserInputAnalog)}));
    EXPECT_EQ(sync->userInput(), Zub::UserInputAnalog);
}

// An amplifier on a serial line has its data read again after it refused a write; they arrive while the user still
// reads the message. The window then knows again what the amplifier holds and must not stay lost until a full
// synchronisation.
struct RefusedWriteCase
{
    const char *name;
    std::function<void(SyncManager *)> operation;
    SyncManager::LinkCategory link;
};

class SyncManagerRefusedWrites : public ControllerFixture, public testing::WithParamInterface<RefusedWriteCase>
{
};

TEST_P(SyncManagerRefusedWrites, AreInSyncAgainWithTheDataReadWhileTheMessageIsOpen)
{
    recallBase();
    SyncManager sync(user.get(), device.get(), nullptr);
    sync.resyncPreset();
    ASSERT_TRUE(waitUntil([&] { return sync.currentLinkState() == SyncManager::InSync; }));
    device->rejected.insert(BasicHeader::MsgDeviceData);

    QStringList titles;
    // The message is closed only after the data were read again, as a user reading it would.
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        titles << box->windowTitle();
        emit device->deviceDataChanged(device.get());
        box->done(QMessageBox::Ok);
    });
    reader.start(1);
    GetParam().operation(&sync);
    ASSERT_TRUE(waitUntil([&] { return !titles.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(titles.size(), 1);
    EXPECT_EQ(sync.linkState(GetParam().link), SyncManager::InSync);
    EXPECT_EQ(sync.currentLinkState(), SyncManager::InSync);
    EXPECT_EQ(sync.masterGain(), 0.0);
    EXPECT_EQ(sync.userInput(), Zub::UserInputType(Zub::activeInputIdForDevice(device.get())));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, SyncManagerRefusedWrites,
    testing::Values(RefusedWriteCase {"MasterGain", [](SyncManager *s) { s->submitMasterGainMute(-6, false); },
                                      SyncManager::MasterGain},
                    RefusedWriteCase {"Input", [](SyncManager *s) { s->submitUserInput(Zub::UserInputAes); },
                                      SyncManager::Input}),
    [](const testing::TestParamInfo<RefusedWriteCase> &info) { return std::string(info.param.name); });

} // namespace
