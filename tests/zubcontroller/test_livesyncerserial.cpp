#include "communication/devicemanagerfixture.h"
#include "zubcontroller/runningpreset.h"

#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/livesyncer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <memory>

namespace {

class LiveSyncerOverSerialLine : public DeviceManagerFixture
{
protected:
    // The simulated amplifier, found and running its first factory preset; null after a failed expectation.
    DirectlyConnectedDevice *startAmplifier()
    {
        SimulatedAmplifier *amplifier = addAmplifier(FirstId);
        if (!amplifier)
            return nullptr;
        list({amplifier->port()});
        DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
        if (device && !waitFor([&] { return device->activeBasePresetIndex().has_value(); }))
            return nullptr;
        return device;
    }
};

// The device simulator runs its first factory preset; its active preset is read back through the same line.
TEST_F(LiveSyncerOverSerialLine, LayersTheUserPresetOnTheDeviceAndSendsAnInputGainLive)
{
    DirectlyConnectedDevice *device = startAmplifier();
    ASSERT_NE(device, nullptr);

    std::unique_ptr<DevicePreset> user(ApplicationRepository::repository().createEmptyPreset(6501));
    LiveSyncer syncer(user.get(), device);
    QSignalSpy progress(&syncer, &LiveSyncer::syncProgressed);
    syncer.resync();
    ASSERT_TRUE(waitFor([&] { return syncer.state() == LiveSyncer::InSync; }));

    EXPECT_EQ(user->readValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::Name}).toString(),
              QStringLiteral("Preset 1"));
    EXPECT_EQ(Zub::basePresetIndex(user.get()), PresetInfoList::Index(0, false));
    const DevicePreset *base = syncer.context()->basePreset();
    ASSERT_NE(base, nullptr);
    ASSERT_GT(base->nInputs(), 0);
    EXPECT_EQ(user->nInputs(), base->nInputs());
    EXPECT_EQ(user->nOutputs(), base->nOutputs());
    for (const QList<QVariant> &p : qAsConst(progress))
        EXPECT_TRUE(p.at(0).toDouble() >= 0.0 && p.at(0).toDouble() <= 1.0);

    const TreeItemAddress inputGain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    user->writeValue(inputGain, -7.5);
    EXPECT_EQ(syncer.state(), LiveSyncer::ChangesPending);
    ASSERT_TRUE(waitFor([&] { return syncer.state() == LiveSyncer::InSync; }));
    EXPECT_TRUE(device->isActivePresetDirty());

    std::unique_ptr<DevicePreset> live;
    const RequestOutcome outcome = ControllerTest::readRunningPreset(device, live);
    ASSERT_TRUE(outcome.finished);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->readValue(inputGain).toDouble(), -7.5);
}

// Another window recalls another preset while an edit waits for its batch: the edit belonged to the preset that was
// left, and the recalled one must run on the amplifier as the download shows it.
TEST_F(LiveSyncerOverSerialLine, AnEditWaitingWhenAnotherPresetIsRecalledDoesNotReachTheRecalledPreset)
{
    DirectlyConnectedDevice *device = startAmplifier();
    ASSERT_NE(device, nullptr);
    ASSERT_GT(device->presetInfoList().size(), 1);

    std::unique_ptr<DevicePreset> user(ApplicationRepository::repository().createEmptyPreset(6501));
    LiveSyncer syncer(user.get(), device);
    syncer.resync();
    ASSERT_TRUE(waitFor([&] { return syncer.state() == LiveSyncer::InSync; }));
    // As the controller's toolbar does when the amplifier reports another active preset.
    QObject::connect(device, &Device::activePresetPositionChanged, &syncer, [&](int, bool dirty) {
        if (!dirty)
            syncer.resync();
    });

    const TreeItemAddress inputGain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};
    const double recalledGain = user->readValue(inputGain).toDouble();
    user->writeValue(inputGain, recalledGain - 7.5);
    ASSERT_EQ(syncer.state(), LiveSyncer::ChangesPending);
    // The batch is held until the download has begun, then let go at once if it is still due.
    auto *batch = syncer.findChild<QTimer *>();
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(batch->isActive());
    batch->setInterval(60 * 1000);
    QObject::connect(&syncer, &LiveSyncer::syncStateChanged, batch, [batch](LiveSyncer::State state) {
        if (state == LiveSyncer::FullSyncRunning)
            batch->setInterval(0);
    });
    ASSERT_TRUE(waitForEnd(device->recallPreset(1, false)).finished);
    ASSERT_TRUE(waitFor([&] {
        return Zub::basePresetIndex(user.get()) == PresetInfoList::Index(1, false)
            && syncer.state() == LiveSyncer::InSync;
    }));

    std::unique_ptr<DevicePreset> live;
    ASSERT_TRUE(ControllerTest::readRunningPreset(device, live).finished);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->readValue(inputGain).toDouble(), user->readValue(inputGain).toDouble());
    EXPECT_EQ(live->readValue(inputGain).toDouble(), recalledGain);
    EXPECT_FALSE(device->isActivePresetDirty());
}

} // namespace
