/*
 * Drives a mock amplifier's live mode and checks the monitoring packets it sends and the changes
 * it makes to its live preset. A pulse starts or stops monitoring and sets the connection's
 * timeout; packets then arrive while the event loop runs and are collected in the fixture. Live
 * commands go the other way: messages built from a changed preset are joined into one command, the
 * device applies them to its active preset, and livePreset decodes that image for comparison.
 * Tests that expect scaled levels or applied commands must call setLivePreset first. The
 * SimulatedMonitoring tests at the end need no device.
 */
#include "devicemanagerfixture.h"
#include "zubmockdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/base/monitoringdata.h"
#include "comm/livecmdhelper.h"
#include "communication/simulatedmonitoring.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"
#include "support/factorypresetbuilder.h"
#include "support/logcapture.h"
#include "zubcontroller/livemodecmdgroup.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <array>
#include <cmath>

namespace {

// Levels the simulation is expected to walk through. A packet takes four neighbours as inputs and
// the next six as outputs, wrapping at the end: from position 9 the inputs are 0.8, 0.4, 0.2 and
// 0.25.
const std::array<float, 11> Table {0.2f, 0.25f, 0.5f, 0.45f, 0.6f, 0.7f, 0.9f, 1.5f, 0.6f, 0.8f, 0.4f};

// The table position at which a packet's input levels start.
int startOf(const MonitoringData &data)
{
    const QVector<float> inputs = data.inputLevels();
    for (int s = 0; s < int(Table.size()); ++s) {
        // Without exactly four inputs no position matches and the result is -1, so at(i) stays in
        // range. All four are compared because 0.6 occurs twice, at positions 4 and 8; the values
        // after it, 0.7 and 0.8, tell them apart.
        bool match = inputs.size() == 4;
        for (int i = 0; match && i < 4; ++i)
            match = inputs.at(i) == Table[size_t((s + i) % Table.size())];
        if (match)
            return s;
    }
    return -1;
}

float tableAt(int position)
{
    // Wraps both ways, as % keeps the sign of a negative operand: 14 gives 3, and -1 gives -1 + 11
    // = 10.
    return Table[size_t(((position % 11) + 11) % 11)];
}

// Records packets from construction on, before a test can send a pulse, so packets.at(0) is the
// first one the device sent.
class ZubMockDeviceLiveMode : public ZubMockDeviceFixture
{
protected:
    ZubMockDeviceLiveMode()
    {
        QObject::connect(device.get(), &Device::receivedMonitoringData,
                         [this](Device *, const MonitoringData &data, int componentId) {
                             EXPECT_EQ(componentId, 0);
                             packets << data;
                         });
    }

    // timeout_ms is how long the connection lasts without another pulse; period is in hundredths
    // of a second, so 1 asks for a packet every 10 ms and 0 for none.
    void pulse(quint16 timeout_ms, quint8 period) { run(factory()->liveModePulseCmd(timeout_ms, period)); }

    MockDevice::Answer liveCommand(const QByteArray &messages)
    {
        BasicHeader header;
        header.setFlag(BasicHeader::EXP, true);
        header.setMsgType(BasicHeader::MsgLiveCommand);
        header.addByteArray(messages);
        // The active-preset-id command only lends its shell: the header is replaced, so what the
        // device executes is a live command with all messages back to back in its body.
        DeviceCommand cmd = factory()->activePresetIdCmd();
        cmd.header = AbstractHeaderPtr(new BasicHeader(header));
        return run(cmd);
    }

    std::unique_ptr<DevicePreset> livePreset() const
    {
        // Decodes the image as it is now; tests call this again after a command, since a preset
        // returned earlier does not follow it.
        return amplifierRepository().binaryConverter()->buildPresetFromBinary(
            device->state().image(PresetInfoList::ActiveIndex));
    }

    // A fresh user preset on the running preset, as the controller holds it; the context carries the base preset.
    static std::unique_ptr<DevicePreset> userPresetOn(const DevicePreset *running, UserPresetContext *context)
    {
        std::unique_ptr<DevicePreset> user(amplifierRepository().createEmptyPreset(UserPresetType));
        Zub::adaptStructureToBasePreset(user.get(), running);
        Zub::restoreDefaultValues(user.get(), running);
        context->setBasePreset(std::unique_ptr<DevicePreset>(running->clone()));
        // The preset is handed a plain pointer, so the context has to outlive it; the tests
        // declare the context first, which destroys it last.
        user->setContext(context);
        return user;
    }

    QList<MonitoringData> packets;
};

TEST_F(ZubMockDeviceLiveMode, OutputLevelsFollowTheGainsAndMutesOfTheLivePreset)
{
    // Four outputs: levels 5 and 6 have no gain and keep their table values.
    std::unique_ptr<DevicePreset> live = amplifierPreset(QStringLiteral("Live"), 4);
    live->writeValue(outputAddress(0).child(TuvTags::Gain), 6.0);
    live->writeValue(outputAddress(1).child(TuvTags::Mute), true);
    for (int k = 2; k < 4; ++k) {
        live->writeValue(outputAddress(k).child(TuvTags::Gain), 0.0);
        live->writeValue(outputAddress(k).child(TuvTags::Mute), false);
    }
    live->writeValue(outputAddress(0).child(TuvTags::Mute), false);
    device->setLivePreset(live.get());

    LogCapture log;
    pulse(3000, 1);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Connection, monitoring period: 1 cs, timeout: 3000 ms")));
    ASSERT_TRUE(waitFor([&] { return packets.size() >= 2; }));
    EXPECT_TRUE(device->isMonitoring());

    const MonitoringData &first = packets.at(0);
    ASSERT_TRUE(first.isValid());
    const int s = startOf(first);
    ASSERT_GE(s, 0);
    // The next packet starts one table position earlier.
    EXPECT_EQ(startOf(packets.at(1)), (s + 10) % 11);

    const QVector<float> outputs = first.outputLevels();
    ASSERT_EQ(outputs.size(), 6);
    const float plus6dB = float(std::pow(10.0, 6.0 / 20.0));
    // Outputs start four positions after the inputs. 6 dB is a factor of about 1.995, so a table
    // value of 0.6 should arrive as about 1.197.
    EXPECT_FLOAT_EQ(outputs.at(0), tableAt(s + 4) * plus6dB);
    EXPECT_EQ(outputs.at(1), 0.0f);
    for (int j = 2; j < 6; ++j)
        EXPECT_FLOAT_EQ(outputs.at(j), tableAt(s + 4 + j)) << j;
    for (int j = 0; j < 6; ++j) {
        const tSignalSummaryExtensionBlock summary = first.signalSummaryExtensionBlock(j);
        // The summary is built from the level after gain and mute, so the muted output is compared
        // with the summary for 0, not for its table value.
        const tSignalSummaryExtensionBlock expected = SimulatedMonitoring::summaryForLevel(outputs.at(j));
        EXPECT_EQ(summary.peakLimiterFactor, expected.peakLimiterFactor) << j;
        EXPECT_EQ(summary.rmsLimiterFactor, 1.0f) << j;
        EXPECT_EQ(summary.rms, expected.rms) << j;
    }
}

TEST_F(ZubMockDeviceLiveMode, APulseWithoutPeriodStopsMonitoringAndKeepsTheConnection)
{
    // The temporary preset is gone after this line, so the test relies on the device not holding
    // on to the pointer.
    device->setLivePreset(amplifierPreset(QStringLiteral("Live")).get());
    pulse(3000, 1);
    ASSERT_TRUE(waitFor([&] { return !packets.isEmpty(); }));
    pulse(3000, 0);
    EXPECT_FALSE(device->isMonitoring());
    EXPECT_TRUE(device->isInLiveMode());
}

TEST_F(ZubMockDeviceLiveMode, LiveModeEndsWhenNoPulseArrivesInTime)
{
    device->setLivePreset(amplifierPreset(QStringLiteral("Live")).get());
    LogCapture log;
    // No second pulse follows, so the 50 ms run out during the wait. The log capture has to exist
    // by then to catch the message.
    pulse(50, 1);
    ASSERT_TRUE(waitFor([&] { return !device->isInLiveMode(); }));
    EXPECT_FALSE(device->isMonitoring());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Live Mode connection timed out")));
}

TEST_F(ZubMockDeviceLiveMode, WithoutALivePresetLevelsGoOutUnscaled)
{
    pulse(3000, 1);
    ASSERT_TRUE(waitFor([&] { return !packets.isEmpty(); }));
    const int s = startOf(packets.first());
    ASSERT_GE(s, 0);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(packets.first().outputLevels().at(j), tableAt(s + 4 + j));
}

TEST_F(ZubMockDeviceLiveMode, TwoDevicesWalkTheTableTogether)
{
    const std::unique_ptr<ZubMockDevice> other = makeMockAmplifier();
    QList<MonitoringData> otherPackets;
    QObject::connect(other.get(), &Device::receivedMonitoringData,
                     [&](Device *, const MonitoringData &data, int) { otherPackets << data; });
    pulse(3000, 1);
    ASSERT_TRUE(waitFor([&] { return !packets.isEmpty(); }));
    // Monitoring stops before the last packet is read, as another packet would move the position
    // on. The devices share that position, so the other one goes on where this one stopped: after
    // a last start at 0, its first packet starts at 10.
    pulse(3000, 0);
    const int s = startOf(packets.last());
    other->executeCmd(other->cmdFactories().first()->liveModePulseCmd(3000, 1));
    ASSERT_TRUE(waitFor([&] { return !otherPackets.isEmpty(); }));
    EXPECT_EQ(startOf(otherPackets.first()), (s + 10) % 11);
}

TEST_F(ZubMockDeviceLiveMode, LiveCommandsApplyWholeMessagesInOrder)
{
    device->setLivePreset(amplifierPreset(QStringLiteral("Live"), 2).get());
    std::unique_ptr<DevicePreset> changed = amplifierPreset(QStringLiteral("Live"), 2);
    changed->writeValue(outputAddress(0).child(TuvTags::Gain), -6.0);
    changed->writeValue(outputAddress(1).child(TuvTags::Gain), -9.0);
    // Two messages of 16 bytes and a tail of 8 make 40. The tail is half a message: the device
    // must leave it out and still answer without an error.
    const QByteArray messages
        = QelComm::buildV2LiveCmd(outputAddress(0).child(TuvTags::Gain), changed.get(), true).first.toByteArray()
        + QelComm::buildV2LiveCmd(outputAddress(1).child(TuvTags::Gain), changed.get(), false).first.toByteArray()
        + QByteArray(8, char(0x02));
    ASSERT_EQ(messages.size(), 40);
    EXPECT_FALSE(header(liveCommand(messages)).isError());
    const std::unique_ptr<DevicePreset> live = livePreset();
    EXPECT_EQ(live->readValue(outputAddress(0).child(TuvTags::Gain)).toDouble(), -6.0);
    EXPECT_EQ(live->readValue(outputAddress(1).child(TuvTags::Gain)).toDouble(), -9.0);
    EXPECT_TRUE(device->state().isLiveChanged());
}

TEST_F(ZubMockDeviceLiveMode, ACommandForAnAddressTheLivePresetLacksChangesNothing)
{
    device->setLivePreset(amplifierPreset(QStringLiteral("Live")).get());
    const QByteArray before = device->state().image(PresetInfoList::ActiveIndex);
    // Levels go from the leaf upwards: gain 0 first, then output 99, which the log prints from the
    // root as /device[0]/output[99]/gain[0]. The live preset has one output, so there is nothing
    // at that address to write.
    tV2LiveCommandMsg msg;
    msg.levels[0] = {4, 0}; // gain
    msg.levels[1] = {2, 99}; // output 99
    LogCapture log;
    liveCommand(msg.toByteArray());
    EXPECT_EQ(device->state().image(PresetInfoList::ActiveIndex), before);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Ignoring cmd for addr /device[0]/output[99]/gain[0]")));
    // Still a change of the live preset as far as the device reports it.
    EXPECT_TRUE(device->state().isLiveChanged());
}

TEST_F(ZubMockDeviceLiveMode, ALiveCommandWithoutALivePresetIsRejected)
{
    LogCapture log;
    bool rejected = false;
    DeviceCommand cmd = factory()->activePresetIdCmd();
    // This test goes through the communicator's queue instead of executeCmd, so the rejection is
    // seen as an error header in the response signal.
    QObject::connect(
        device->communicator(), &DeviceCommunicator::receivedResponse,
        [&](const DeviceCommand &, AbstractHeaderPtr header, QByteArray) { rejected = header->isError(); });
    BasicHeader header;
    header.setMsgType(BasicHeader::MsgLiveCommand);
    header.addByteArray(QByteArray(16, '\0'));
    cmd.header = AbstractHeaderPtr(new BasicHeader(header));
    QMetaObject::invokeMethod(device->communicator(), "queueCmd", Q_ARG(DeviceCommand, cmd));
    ASSERT_TRUE(waitFor([&] { return rejected; }));
}

// The controller numbers a channel's EQs and filters as its user preset does: the k-th is the k-th that the running
// factory preset marks special, and the bands past the user's EQs carry the sections of its filters.
TEST_F(ZubMockDeviceLiveMode, LiveEqsAndFiltersReachTheSpecialOnesOfTheRunningPreset)
{
    namespace Build = FactoryPresetBuilder;
    const TreeItemAddress output = outputAddress(0);
    auto base = Build::make(amplifierRepository(), 1, 1, QStringLiteral("Live"));
    Build::setEqs(base.get(), output, {false, true, false, false});
    // Filters 0 and 2 are special, so the user's filter 1 is filter 2 here. Filter 1 lies between
    // them and would show a command that was applied under the user's number. In the same way the
    // user's EQ 0 is EQ 1 above.
    Build::setFilters(base.get(), output, {{true, 4}, {false, 4}, {true, 4}});
    Build::set(base.get(), output.child(TuvTags::IsSpecial), true);
    // One common frequency for all EQs makes a stray write visible below, where only the special
    // one may hold 2000.
    for (int k = 0; k < 4; ++k)
        Build::set(base.get(), output.child(TuvTags::Eq, k).child(TuvTags::Frequency), 300.0);
    Build::set(base.get(), output.child(TuvTags::Filter, 1).child(TuvTags::Frequency), 500.0);
    device->setLivePreset(base.get());
    const std::unique_ptr<DevicePreset> running = livePreset();

    UserPresetContext context;
    const std::unique_ptr<DevicePreset> user = userPresetOn(running.get(), &context);
    const TreeItemAddress eq = output.child(TuvTags::Eq, 0).child(TuvTags::Frequency);
    const TreeItemAddress filter = output.child(TuvTags::Filter, 1);
    user->writeValue(eq, 2000.0);
    user->writeValue(filter.child(TuvTags::Frequency), 120.0);
    user->writeValue(filter.child(TuvTags::Active), true);
    user->writeValue(output.child(TuvTags::Filter, 0).child(TuvTags::Active), true);
    QByteArray messages;
    for (const TreeItemAddress &address : {eq, filter.child(TuvTags::Frequency), filter.child(TuvTags::Active),
                                           output.child(TuvTags::Filter, 0).child(TuvTags::Active)}) {
        // One address can give several messages; they are joined in the order in which the device
        // is to apply them.
        for (const tV2LiveCommandMsg &msg : Zub::buildLiveModeCmdGroup(address, user.get(), false))
            messages += msg.toByteArray();
    }
    EXPECT_FALSE(header(liveCommand(messages)).isError());

    // The special EQ and the second special filter took the values; what the user does not own kept its own.
    const std::unique_ptr<DevicePreset> live = livePreset();
    const auto frequencyOf = [&](const QString &tag, int k) {
        return live->readValue(output.child(tag, k).child(TuvTags::Frequency)).toDouble();
    };
    const auto specialAt = [&](const QString &tag, int k) {
        return live->readValue(output.child(tag, k).child(TuvTags::IsSpecial)).toBool();
    };
    for (int k = 0; k < 4; ++k) {
        if (specialAt(TuvTags::Eq, k))
            EXPECT_EQ(frequencyOf(TuvTags::Eq, k), 2000.0);
        else
            EXPECT_EQ(frequencyOf(TuvTags::Eq, k), 300.0);
    }
    EXPECT_EQ(frequencyOf(TuvTags::Filter, 1), 500.0);
    // The address was made for the user preset, where it means the second special filter. In the
    // live preset the same address is the filter that is not special, so it must stay inactive
    // although the user's filter 1 was switched on.
    EXPECT_FALSE(live->readValue(filter.child(TuvTags::Active)).toBool());
    EXPECT_EQ(frequencyOf(TuvTags::Filter, 2), 120.0);
    EXPECT_TRUE(live->readValue(output.child(TuvTags::Filter, 2).child(TuvTags::Active)).toBool());
    EXPECT_TRUE(live->readValue(output.child(TuvTags::Filter, 0).child(TuvTags::Active)).toBool());
}

// The controller sends an output's delay together with its post-FIR delay, the output delay first. Taken one by one,
// the first would leave the amplifier with a post-FIR delay longer than the output's delay when the delay is lowered.
TEST_F(ZubMockDeviceLiveMode, AnOutputDelayMovesWithItsPostFirDelayEitherWay)
{
    namespace Build = FactoryPresetBuilder;
    const TreeItemAddress output = outputAddress(0);
    const struct
    {
        int from;
        int to;
    } moves[] = {{200, 40}, {40, 200}, {200, 0}};
    for (const auto &move : moves) {
        SCOPED_TRACE(std::to_string(move.from) + " -> " + std::to_string(move.to));
        auto base = Build::make(amplifierRepository(), 1, 1, QStringLiteral("Live"));
        Build::set(base.get(), output.child(TuvTags::IsSpecial), true);
        // With no pre-FIR delay the output's delay equals its post-FIR delay, before and after
        // each move, so both checks below expect move.to.
        Build::set(base.get(), output.child(TuvTags::PreFirDelay), 0);
        Build::set(base.get(), output.child(TuvTags::Delay), move.from);
        Build::set(base.get(), output.child(TuvTags::PostFirDelay), move.from);
        device->setLivePreset(base.get());
        const std::unique_ptr<DevicePreset> running = livePreset();

        UserPresetContext context;
        const std::unique_ptr<DevicePreset> user = userPresetOn(running.get(), &context);
        const TreeItemAddress postFir = output.child(TuvTags::PostFirDelay);
        // Only the post-FIR delay is written here. The output's delay reaches move.to because the
        // group built for this address holds a message for it too.
        user->writeValue(postFir, move.to);
        QByteArray messages;
        for (const tV2LiveCommandMsg &msg : Zub::buildLiveModeCmdGroup(postFir, user.get(), false))
            messages += msg.toByteArray();
        EXPECT_FALSE(header(liveCommand(messages)).isError());

        const std::unique_ptr<DevicePreset> live = livePreset();
        EXPECT_EQ(live->readValue(output.child(TuvTags::Delay)).toInt(), move.to);
        EXPECT_EQ(live->readValue(postFir).toInt(), move.to);
    }
}

// An input level, where 1.0 is full scale, with the summary fields expected for it; the RMS
// limiter factor is 1 in each case and has no field.
struct SummaryCase
{
    float level;
    float peakLimiterFactor;
    quint8 rms;
};

TEST(SimulatedMonitoring, SummariesShowTheLimiterAboveFullScaleAndTheRms)
{
    const float plus6dB = float(std::pow(10.0, 6.0 / 20.0));
    // The limiter factor is 1 up to level 1.0 and 1 / level above it. The rms values fit 100 + 50
    // * level without the fraction: 1.5 gives 175, and 0.9 at +6 dB is about 1.796, which gives
    // 189.79 and so 189.
    for (const SummaryCase &c :
         {SummaryCase {1.5f, 1.0f / 1.5f, 175}, SummaryCase {0.0f, 1.0f, 100},
          SummaryCase {0.9f * plus6dB, 1.0f / (0.9f * plus6dB), 189}, SummaryCase {1.0f, 1.0f, 150}}) {
        const tSignalSummaryExtensionBlock summary = SimulatedMonitoring::summaryForLevel(c.level);
        EXPECT_FLOAT_EQ(summary.peakLimiterFactor, c.peakLimiterFactor) << c.level;
        EXPECT_EQ(summary.rmsLimiterFactor, 1.0f) << c.level;
        EXPECT_EQ(summary.rms, c.rms) << c.level;
    }
}

TEST(SimulatedMonitoring, PacketsHaveTheAmplifierLayout)
{
    SimulatedMonitoring::Levels levels {{0.25f, 0.5f, 0.45f, 0.6f}, {0.7f, 0.9f, 1.5f, 0.6f, 0.8f, 0.4f}};
    QVector<tSignalSummaryExtensionBlock> summaries;
    for (float level : levels.outputs)
        summaries << SimulatedMonitoring::summaryForLevel(level);
    const QByteArray packet = SimulatedMonitoring::packet(levels, tLoadIndicatorExtensionHeader(), summaries);
    // 20 leading bytes, ten levels of 4 bytes and six summary blocks of 12 bytes: 20 + 40 + 72 =
    // 132.
    ASSERT_EQ(packet.size(), 132);
    EXPECT_EQ(packet.left(20), QByteArray::fromHex("010406020104040800000000") + QByteArray(8, '\0'));
    const MonitoringData data(packet);
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(data.inputLevels(), levels.inputs);
    EXPECT_EQ(data.outputLevels(), levels.outputs);
    EXPECT_EQ(data.signalSummaryExtensionBlock(2).rms, 175);
    // Blocks start at byte 60 and use 9 of their 12 bytes; bytes 93 to 95, the end of block 2,
    // must be zero.
    EXPECT_EQ(packet.mid(60 + 2 * 12 + 9, 3), QByteArray(3, '\0'));
}

} // namespace
