#include "communication/zubmockdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/livecmdhelper.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"
#include "support/eventloop.h"
#include "support/factorypresetbuilder.h"
#include "support/logcapture.h"
#include "zubcontroller/livesyncer.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace test_livesyncer {

namespace {

using namespace TuvTags;
namespace Build = FactoryPresetBuilder;
using State = LiveSyncer::State;

constexpr int Timeout = TestSupport::WillHappenMs;

const TreeItemAddress InputGain {TuvTags::Device, Input, 0, Gain};
const TreeItemAddress Output1Gain {TuvTags::Device, Output, 1, Gain};
const PresetInfoList::Index BaseIdx(0, false);

// The simulated amplifier, recording the live command messages it receives and rejecting those that name one of the
// given addresses.
class RecordingAmplifier : public ZubMockDevice
{
public:
    RecordingAmplifier(const DeviceData &data, const ZUBDeviceConfigRepo &repository, quint16 typeId)
        : ZubMockDevice(data, repository.binaryConverter(), repository.presetPreprocessor(typeId))
    {
    }

    Answer executeCmd(const DeviceCommand &cmd) override
    {
        const BasicHeader command(cmd.header ? cmd.header->data() : QByteArray());
        if (command.msgType() == BasicHeader::MsgLiveCommand) {
            const QByteArray data = command.msgData();
            QVector<tV2LiveCommandMsg> group;
            for (int offset = 0; offset + tV2LiveCommandMsg::Size <= data.size(); offset += tV2LiveCommandMsg::Size)
                group.append(tV2LiveCommandMsg::fromBytes(data.constData() + offset));
            for (const tV2LiveCommandMsg &msg : qAsConst(group)) {
                if (rejected.contains(Zub::addressFromMsg(msg)))
                    throw QelException(QStringLiteral("rejected"));
            }
            received.append(group);
            componentIds.append(command.componentId());
        }
        return ZubMockDevice::executeCmd(cmd);
    }

    QSet<TreeItemAddress> rejected;
    QList<QVector<tV2LiveCommandMsg>> received;
    QList<int> componentIds;
};

std::unique_ptr<RecordingAmplifier> makeAmplifier()
{
    constexpr quint16 typeId = 132;
    tDeviceData record;
    record.setTypeId(typeId);
    record.setName(QStringLiteral("Mock Device"));
    auto device = std::make_unique<RecordingAmplifier>(DeviceData(record), amplifierRepository(), typeId);
    device->setAnswerDelay(2);
    return device;
}

// A simulated amplifier running its factory preset "Club" (two inputs, two outputs, output 0 with EQs flagged true,
// false, true and one user filter), and a live synchroniser for a fresh user preset.
class LiveSyncerTest : public testing::Test
{
protected:
    LiveSyncerTest()
        : device(makeAmplifier())
        , user(amplifierRepository().createEmptyPreset(6501))
    {
        auto base = Build::make(amplifierRepository(), 2, 2, QStringLiteral("Club"));
        Build::setEqs(base.get(), TreeItemAddress {TuvTags::Device, Output, 0}, {true, false, true});
        Build::set(base.get(), TreeItemAddress {TuvTags::Device, Output, 0, IsSpecial}, true);
        Build::setFilters(base.get(), TreeItemAddress {TuvTags::Device, Output, 0}, {{true, 4}});
        Build::set(base.get(), InputGain, -12.0);
        EXPECT_TRUE(device->addPreset(base.get(), false));
        syncer = std::make_unique<LiveSyncer>(user.get(), device.get());
        QObject::connect(syncer.get(), &LiveSyncer::syncStateChanged, [this](State s) { states.append(s); });
        QObject::connect(device.get(), &Device::requestSent, [this](DeviceRequest *request) {
            if (auto *live = qobject_cast<SimpleCommandRequest *>(request)) {
                liveRequests.append(live);
                // Connected after the engine's own handler, so this sees the state the engine left.
                QObject::connect(live, &BasicRequest::finished,
                                 [this] { statesWhenLiveFinished.append(syncer->state()); });
            }
        });
    }

    ~LiveSyncerTest() override
    {
        syncer.reset();
        TestSupport::drainDeferredDeletes();
    }

    void recallBase()
    {
        device->recallPresetByIdx(BaseIdx, false);
        ASSERT_TRUE(TestSupport::waitUntil([this] { return device->activeBasePresetIndex() == BaseIdx; }, Timeout));
        // The recall is a simple command request too.
        liveRequests.clear();
        statesWhenLiveFinished.clear();
    }

    bool waitForState(State state)
    {
        return TestSupport::waitUntil([&] { return syncer->state() == state; }, Timeout);
    }

    void resyncOnBase()
    {
        recallBase();
        syncer->resync();
        ASSERT_TRUE(waitForState(LiveSyncer::InSync));
        states.clear();
    }

    // The device integer the user preset holds at the address.
    unsigned valueAt(const TreeItemAddress &address) const
    {
        return unsigned(user->itemForAddress(address)->binaryExportValue());
    }

    std::unique_ptr<RecordingAmplifier> device;
    std::unique_ptr<DevicePreset> user;
    std::unique_ptr<LiveSyncer> syncer;
    QList<State> states;
    QList<QPointer<SimpleCommandRequest>> liveRequests;
    QList<State> statesWhenLiveFinished;
};

TEST_F(LiveSyncerTest, ResyncLayersTheUserPresetOnTheDevicesBasePreset)
{
    recallBase();
    QSignalSpy progress(syncer.get(), &LiveSyncer::syncProgressed);
    syncer->resync();
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    EXPECT_EQ(states, (QList<State> {LiveSyncer::FullSyncRunning, LiveSyncer::InSync}));

    EXPECT_EQ(user->readValue(TreeItemAddress {TuvTags::Device, Base, Name}).toString(), QStringLiteral("Club"));
    EXPECT_EQ(Zub::basePresetIndex(user.get()), BaseIdx);
    EXPECT_EQ(user->nInputs(), 2);
    EXPECT_EQ(user->nChildren(TreeItemAddress {TuvTags::Device, Output, 0}, Eq), 2);
    EXPECT_EQ(user->readValue(InputGain).toDouble(), -12.0);
    ASSERT_NE(syncer->context()->basePreset(), nullptr);
    EXPECT_EQ(syncer->context()->basePreset()->getName(), QStringLiteral("Club"));
    // The in-process transport reports no progress of its own; whatever comes stays within the full range.
    for (const QList<QVariant> &p : qAsConst(progress))
        EXPECT_TRUE(p.at(0).toDouble() >= 0.0 && p.at(0).toDouble() <= 1.0);
}

TEST_F(LiveSyncerTest, TenChangesWithinOneBatchMakeOneRequestWithTheLastValue)
{
    resyncOnBase();
    for (int k = 1; k <= 10; ++k)
        user->writeValue(InputGain, -1.0 * k);
    EXPECT_EQ(syncer->state(), LiveSyncer::ChangesPending);
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));

    ASSERT_EQ(device->received.size(), 1);
    ASSERT_EQ(device->received.at(0).size(), 1);
    EXPECT_EQ(Zub::addressFromMsg(device->received.at(0).at(0)), InputGain);
    EXPECT_EQ(device->received.at(0).at(0).value, valueAt(InputGain));
    EXPECT_EQ(device->componentIds, QList<int> {0xFE});
    EXPECT_EQ(device->state().buildLivePreset()->readValue(InputGain).toDouble(), -10.0);
    EXPECT_TRUE(device->isActivePresetDirty());
    EXPECT_EQ(states, (QList<State> {LiveSyncer::ChangesPending, LiveSyncer::InSync}));
}

// Changes are collected from the first one for one interval of a single-shot 120 ms timer, which later changes do not
// restart: while the user keeps changing a value four times per interval, the collected changes still go out after
// the first interval. A debounce would hold them back as long as the changes come, a longer interval would let many
// more changes pass first. Time is counted in expiries of a timer of the test, never read from a clock.
TEST_F(LiveSyncerTest, ABatchGoesOutOneIntervalAfterItsFirstChangeWhileChangesGoOn)
{
    resyncOnBase();
    auto *batch = syncer->findChild<QTimer *>();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->interval(), 120);
    EXPECT_TRUE(batch->isSingleShot());
    EXPECT_FALSE(batch->isActive());

    int changes = 0;
    int changesBeforeTheBatch = -1;
    // Gains between -1 and -20.5 dB, a new one on every change.
    const auto gainOf = [](int change) { return -1.0 - (change % 40) * 0.5; };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(LiveSyncer::BatchIntervalMs / 4);
    QObject::connect(&ticker, &QTimer::timeout, [&] { user->writeValue(InputGain, gainOf(++changes)); });
    // Bound to the ticker, so that a batch after the test reaches nothing of it.
    QObject::connect(batch, &QTimer::timeout, &ticker, [&] {
        if (changesBeforeTheBatch < 0)
            changesBeforeTheBatch = changes;
    });
    user->writeValue(InputGain, gainOf(++changes));
    EXPECT_TRUE(batch->isActive());
    ticker.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return changesBeforeTheBatch >= 0 || changes > 200; }, Timeout));
    ticker.stop();
    // The first change and about four ticks; a timer that took ten times as long would see some forty.
    EXPECT_GE(changesBeforeTheBatch, 1);
    EXPECT_LE(changesBeforeTheBatch, 10);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->received.isEmpty(); }, Timeout));
    EXPECT_EQ(Zub::addressFromMsg(device->received.first().first()), InputGain);
    // A change that came after the first batch goes with the next one; in the end the device has the last value.
    const auto deviceGain = [this] { return device->state().buildLivePreset()->readValue(InputGain).toDouble(); };
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return syncer->state() == LiveSyncer::InSync && deviceGain() == gainOf(changes); }, Timeout))
        << deviceGain() << " " << gainOf(changes);
}

TEST_F(LiveSyncerTest, SendsOneRequestPerAddressInTheOrderOfFirstChange)
{
    resyncOnBase();
    user->writeValue(Output1Gain, -3.0);
    user->writeValue(InputGain, -4.0);
    user->writeValue(Output1Gain, -5.0);
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    ASSERT_EQ(device->received.size(), 2);
    // Only the last request to end claims sync.
    EXPECT_EQ(statesWhenLiveFinished, (QList<State> {LiveSyncer::ChangesPending, LiveSyncer::InSync}));
    EXPECT_EQ(Zub::addressFromMsg(device->received.at(0).at(0)), Output1Gain);
    EXPECT_EQ(device->received.at(0).at(0).value, valueAt(Output1Gain));
    EXPECT_EQ(Zub::addressFromMsg(device->received.at(1).at(0)), InputGain);
}

// Dragging a gain: one batch is on its way while the next changes are collected. The request that ends first must
// not claim sync while collected changes have not left yet: the window showed in sync with the device still holding
// the older value.
TEST_F(LiveSyncerTest, ChangesWaitingForTheirBatchKeepTheEngineBusyWhenAnEarlierRequestEnds)
{
    resyncOnBase();
    auto *batch = syncer->findChild<QTimer *>();
    ASSERT_NE(batch, nullptr);
    user->writeValue(InputGain, -2.0);
    syncer->syncAllDirtyAddrs();
    ASSERT_EQ(liveRequests.size(), 1);
    user->writeValue(Output1Gain, -3.0);
    // The next batch is held until the first request has ended.
    batch->setInterval(60 * 1000);
    ASSERT_TRUE(batch->isActive());
    ASSERT_TRUE(TestSupport::waitUntil([this] { return !statesWhenLiveFinished.isEmpty(); }, Timeout));
    EXPECT_EQ(statesWhenLiveFinished, QList<State> {LiveSyncer::ChangesPending});
    EXPECT_EQ(syncer->state(), LiveSyncer::ChangesPending);

    batch->setInterval(0);
    const auto deviceGain = [this] { return device->state().buildLivePreset()->readValue(Output1Gain).toDouble(); };
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return syncer->state() == LiveSyncer::InSync && deviceGain() == -3.0; }, Timeout));
    EXPECT_EQ(states, (QList<State> {LiveSyncer::ChangesPending, LiveSyncer::InSync}));
}

// Dragging a gain on an amplifier that answers more slowly than the batches come (a simulated amplifier answers after
// 500 ms): every batch went out behind the one still on its way, and the amplifier worked through all the values in
// between, further and further behind the hand. The changes of the batches due meanwhile wait for the request on its
// way and then go as one, with the newest value.
TEST_F(LiveSyncerTest, BatchesDueWhileARequestIsOnItsWaySendOnlyTheNewestValueAfterIt)
{
    resyncOnBase();
    auto *batch = syncer->findChild<QTimer *>();
    ASSERT_NE(batch, nullptr);
    batch->setInterval(0);
    // The amplifier keeps its answers back until the drag is over.
    device->setAnswerDelay(60 * 1000);
    for (int k = 1; k <= 10; ++k) {
        user->writeValue(InputGain, -1.0 * k);
        ASSERT_TRUE(TestSupport::waitUntil([batch] { return !batch->isActive(); }, Timeout));
    }
    device->setAnswerDelay(2);
    const auto deviceGain = [this] { return device->state().buildLivePreset()->readValue(InputGain).toDouble(); };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return syncer->state() == LiveSyncer::InSync && deviceGain() == -10.0; },
                                       Timeout));

    ASSERT_EQ(device->received.size(), 2);
    EXPECT_EQ(Zub::addressFromMsg(device->received.at(1).at(0)), InputGain);
    EXPECT_EQ(device->received.at(1).at(0).value, valueAt(InputGain));
}

TEST_F(LiveSyncerTest, DelaysRecomputingWhileMoreValuesOfTheSameBandFollow)
{
    resyncOnBase();
    const TreeItemAddress band {TuvTags::Device, Output, 0, Eq, 1};
    user->writeValue(band.child(Frequency), 2000.0);
    user->writeValue(band.child(Gain), 3.0);
    user->writeValue(TreeItemAddress {TuvTags::Device, Output, 0, Eq, 0, Gain}, 2.0);
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    ASSERT_EQ(device->received.size(), 3);
    QList<int> flags;
    for (const QVector<tV2LiveCommandMsg> &group : qAsConst(device->received))
        flags.append(group.at(0).delayRecompute);
    EXPECT_EQ(flags, (QList<int> {1, 0, 0}));
}

TEST_F(LiveSyncerTest, IgnoresChangesWhileOutOfSync)
{
    recallBase();
    user->writeValue(InputGain, -2.0);
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
    syncer->resync();
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    // Nothing was remembered for later: the resync restored the device's value.
    EXPECT_TRUE(device->received.isEmpty());
    EXPECT_EQ(user->readValue(InputGain).toDouble(), -12.0);
}

TEST_F(LiveSyncerTest, ALiveRequestEndingDuringAResyncLeavesTheStateToTheResync)
{
    resyncOnBase();
    user->writeValue(InputGain, -2.0);
    // Sent now rather than by the timer, so the resync starts before the device has answered.
    syncer->syncAllDirtyAddrs();
    ASSERT_EQ(liveRequests.size(), 1);
    syncer->resync();
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    EXPECT_EQ(statesWhenLiveFinished, QList<State> {LiveSyncer::FullSyncRunning});
    EXPECT_EQ(states, (QList<State> {LiveSyncer::ChangesPending, LiveSyncer::FullSyncRunning, LiveSyncer::InSync}));
    EXPECT_EQ(user->readValue(InputGain).toDouble(), -2.0);
}

TEST_F(LiveSyncerTest, AValueThatCannotBeSentIsDroppedAndTheOthersGo)
{
    resyncOnBase();
    const TreeItemAddress filter {TuvTags::Device, Output, 0, Filter, 0};
    ASSERT_TRUE(user->hasAddress(filter));
    // A Linkwitz-Riley filter of odd order has no design, so its bands cannot be sent.
    user->writeValue(filter.child(Characteristic), 3);
    user->writeValue(filter.child(Order), 3);
    user->writeValue(filter.child(Active), true);
    user->writeValue(InputGain, -2.0);
    LogCapture log;
    EXPECT_NO_THROW(syncer->syncAllDirtyAddrs());
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Cannot send live cmd for")));
    // The device differs from the local preset until the next full synchronisation.
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
    ASSERT_EQ(liveRequests.size(), 1);
    QSignalSpy finished(liveRequests.at(0).data(), &BasicRequest::finished);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() == 1; }, Timeout));
    ASSERT_EQ(device->received.size(), 1);
    EXPECT_EQ(Zub::addressFromMsg(device->received.at(0).at(0)), InputGain);
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
}

TEST_F(LiveSyncerTest, ARejectedRequestAbortsTheOthersAndLeavesOutOfSync)
{
    resyncOnBase();
    device->rejected.insert(InputGain);
    user->writeValue(InputGain, -2.0);
    user->writeValue(Output1Gain, -3.0);
    syncer->syncAllDirtyAddrs();
    ASSERT_EQ(liveRequests.size(), 2);
    QSignalSpy secondFailed(liveRequests.at(1).data(), &BasicRequest::failed);
    ASSERT_TRUE(waitForState(LiveSyncer::OutOfSync));
    ASSERT_EQ(secondFailed.count(), 1);
    EXPECT_EQ(secondFailed.at(0).at(0).value<BasicRequest::FailureReason>(), BasicRequest::Aborted);
    EXPECT_EQ(states, (QList<State> {LiveSyncer::ChangesPending, LiveSyncer::OutOfSync}));
    // Further changes wait for the next full synchronisation.
    user->writeValue(Output1Gain, -4.0);
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
}

TEST_F(LiveSyncerTest, TheBrokenMessageEndsAsTheDeviceAnswersIt)
{
    recallBase();
    for (const bool reject : {false, true}) {
        states.clear();
        device->rejected.clear();
        if (reject)
            device->rejected.insert(TreeItemAddress {TuvTags::Device, Gain, Input});
        LogCapture log;
        syncer->sendBrokenMsg();
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Throwing a spanner in the works...")));
        const State end = reject ? LiveSyncer::OutOfSync : LiveSyncer::InSync;
        ASSERT_TRUE(waitForState(end)) << reject;
        EXPECT_EQ(states, (QList<State> {LiveSyncer::ChangesPending, end})) << reject;
    }
    ASSERT_EQ(device->received.size(), 1);
    EXPECT_EQ(device->received.at(0).at(0).toByteArray(), QByteArray::fromHex("0000010004000000000000009a020000"));
}

struct BrokenResyncCase
{
    const char *name;
    bool setBase;
    PresetInfoList::Index base;
    QtMsgType type;
    const char *message;
};

class LiveSyncerBrokenResync : public LiveSyncerTest, public testing::WithParamInterface<BrokenResyncCase>
{
};

TEST_P(LiveSyncerBrokenResync, EndsOutOfSyncAtOnce)
{
    const BrokenResyncCase &c = GetParam();
    if (c.setBase)
        device->setActivePreset(PresetInfoList::Index(1, true), c.base, false);
    LogCapture log;
    syncer->resync();
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
    EXPECT_EQ(states, (QList<State> {LiveSyncer::FullSyncRunning, LiveSyncer::OutOfSync}));
    EXPECT_TRUE(log.contains(c.type, QString::fromLatin1(c.message)));
    EXPECT_EQ(syncer->context()->basePreset(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    LiveSyncer, LiveSyncerBrokenResync,
    testing::Values(BrokenResyncCase {"NoBase", false, {}, QtCriticalMsg, "Broken state: No active base preset set"},
                    BrokenResyncCase {"UserBase", true, PresetInfoList::Index(2, true), QtWarningMsg,
                                      "Broken state: active base preset points to a user preset"}),
    [](const testing::TestParamInfo<BrokenResyncCase> &info) { return std::string(info.param.name); });

TEST_F(LiveSyncerTest, AResyncFailsWhenTheDeviceRecallsAnotherPresetMeanwhile)
{
    recallBase();
    LogCapture log;
    syncer->resync();
    device->setActivePreset(PresetInfoList::Index(1, false), PresetInfoList::Index(1, false), false);
    ASSERT_TRUE(waitForState(LiveSyncer::OutOfSync));
    EXPECT_EQ(states, (QList<State> {LiveSyncer::FullSyncRunning, LiveSyncer::OutOfSync}));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Active preset state has changed during synchronisation")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Considering synchronization failed!")));
    EXPECT_EQ(syncer->context()->basePreset(), nullptr);
}

TEST_F(LiveSyncerTest, AResyncFailsWhenTheActivePresetDoesNotMatchItsBasePreset)
{
    recallBase();
    // The running preset has lost an output of its base preset.
    auto running = Build::make(amplifierRepository(), 2, 1, QStringLiteral("Club"));
    device->setLivePreset(running.get());
    LogCapture log;
    syncer->resync();
    ASSERT_TRUE(waitForState(LiveSyncer::OutOfSync));
    EXPECT_EQ(states, (QList<State> {LiveSyncer::FullSyncRunning, LiveSyncer::OutOfSync}));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Updating base preset failed:")));
    EXPECT_EQ(syncer->context()->basePreset(), nullptr);
    // Changes are not collected until a full synchronisation succeeds.
    user->writeValue(InputGain, -1.0);
    EXPECT_EQ(syncer->state(), LiveSyncer::OutOfSync);
}

TEST_F(LiveSyncerTest, SyncToDeviceUploadsTheUserPresetAsTheActivePreset)
{
    resyncOnBase();
    syncer->syncToDevice();
    EXPECT_EQ(syncer->state(), LiveSyncer::FullSyncRunning);
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    EXPECT_EQ(states, (QList<State> {LiveSyncer::FullSyncRunning, LiveSyncer::InSync}));
    EXPECT_TRUE(device->isActivePresetDirty());
}

// Typing an output gain and then pressing the limiter's Submit: the typed gain is written as the button takes the
// focus, the upload starts before the batch of that gain is due. The upload carries the gain; sent live as well, it
// would reach the device twice and end the busy state while the upload is still running.
TEST_F(LiveSyncerTest, AnUploadTakesOverTheChangesWaitingForTheirBatch)
{
    resyncOnBase();
    auto *batch = syncer->findChild<QTimer *>();
    ASSERT_NE(batch, nullptr);
    user->writeValue(InputGain, -2.0);
    ASSERT_TRUE(batch->isActive());
    syncer->syncToDevice();
    EXPECT_FALSE(batch->isActive());
    // What the batch's timeout would send, had it still been due.
    syncer->syncAllDirtyAddrs();
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    EXPECT_TRUE(device->received.isEmpty());
    EXPECT_EQ(states, (QList<State> {LiveSyncer::ChangesPending, LiveSyncer::FullSyncRunning, LiveSyncer::InSync}));
}

// The controller downloads when it opens and again when the amplifier reports its active preset meanwhile. The
// first download to end must not claim sync while the second still runs: an edit made then was overwritten by the
// second one's older reading and never reached the amplifier.
TEST_F(LiveSyncerTest, OnlyTheLastOfOverlappingDownloadsEndsTheBusyState)
{
    recallBase();
    bool edited = false;
    QObject::connect(syncer.get(), &LiveSyncer::syncStateChanged, [&](State s) {
        // A user editing as soon as the window is uncovered.
        if (s == LiveSyncer::InSync && !edited) {
            edited = true;
            user->writeValue(InputGain, -2.0);
        }
    });
    syncer->resync();
    syncer->resync();
    const auto deviceGain = [this] { return device->state().buildLivePreset()->readValue(InputGain).toDouble(); };
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return edited && syncer->state() == LiveSyncer::InSync && deviceGain() == -2.0; }, Timeout))
        << deviceGain();
    EXPECT_EQ(user->readValue(InputGain).toDouble(), -2.0);
}

// Presets recalled one after the other at an amplifier (from the device table, the controller's own list) start a
// download each. The newer one overtakes the running one, whose result nobody takes any more: it must stop rather
// than keep the serial line busy with a whole preset, and the window's synchronisation with it. An upload is never
// cut short: the amplifier would keep half a preset.
struct OvertakenSyncCase
{
    const char *name;
    // 'r' a download (resync), 'u' an upload (syncToDevice), in order, without the event loop running in between.
    const char *steps;
    // Downloads of a preset that end with the preset read: only those of the last step, when it is a download.
    int completedReads;
};

class LiveSyncerOvertakenSync : public LiveSyncerTest, public testing::WithParamInterface<OvertakenSyncCase>
{
};

TEST_P(LiveSyncerOvertakenSync, StopsTheDownloadsItOvertakes)
{
    const OvertakenSyncCase &c = GetParam();
    resyncOnBase();
    int reads = 0;
    int endedReads = 0;
    int completedReads = 0;
    QObject::connect(device.get(), &Device::requestSent, [&](DeviceRequest *request) {
        if (auto *read = qobject_cast<RetrievePresetRequest *>(request)) {
            ++reads;
            QObject::connect(read, &BasicRequest::finished, [&] {
                ++completedReads;
                ++endedReads;
            });
            QObject::connect(read, &BasicRequest::failed, [&endedReads] { ++endedReads; });
        }
    });
    // The value an upload carries; the batch it starts is taken over by the upload.
    user->writeValue(InputGain, -3.0);
    for (const char *step = c.steps; *step; ++step) {
        if (*step == 'r')
            syncer->resync();
        else
            syncer->syncToDevice();
    }
    ASSERT_TRUE(waitForState(LiveSyncer::InSync));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return endedReads == reads; }, Timeout));
    EXPECT_EQ(completedReads, c.completedReads) << c.name;
    if (QString::fromLatin1(c.steps).contains(QLatin1Char('u'))) {
        EXPECT_EQ(device->state().buildLivePreset()->readValue(InputGain).toDouble(), -3.0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(LiveSyncer, LiveSyncerOvertakenSync,
                         testing::Values(OvertakenSyncCase {"TwoDownloads", "rr", 2},
                                         OvertakenSyncCase {"ThreeDownloads", "rrr", 2},
                                         OvertakenSyncCase {"DownloadThenUpload", "ru", 0},
                                         OvertakenSyncCase {"UploadThenDownload", "ur", 2}),
                         [](const testing::TestParamInfo<OvertakenSyncCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace test_livesyncer
