#include "communication/devicemanagerfixture.h"
#include "zubcontroller/runningpreset.h"

#include "comm/retrievepresetrequest.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/livesyncer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

using LiveSyncerOverSerialLine = DeviceManagerFixture;

// The device simulator runs its first factory preset; its active preset is read back through the same line.
TEST_F(LiveSyncerOverSerialLine, LayersTheUserPresetOnTheDeviceAndSendsAnInputGainLive)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(waitFor([&] { return device->activeBasePresetIndex().has_value(); }));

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

} // namespace
