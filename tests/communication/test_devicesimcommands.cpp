#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/livecmdhelper.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/devicesimprocess.h"
#include "support/eventloop.h"
#include "support/ptypair.h"
#include "zubmockdevicefixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

namespace {

constexpr int Wait_ms = TestSupport::WillHappenMs;
// An answer the simulator gives arrives within this even on a loaded machine; a shorter limit turns a slow answer
// into a lost one.
constexpr int AnswerLimit_ms = 20000;
// Long enough for nothing but an answer that is not coming.
constexpr int IgnoredAnswer_ms = 300;
constexpr int PresetEntrySize = 26;
// The user presets of the simulated amplifier type.
constexpr int UserPresetType = 6501;

// The device simulator program on the far end of a serial line, driven by a host transport: it carries out the
// commands of the in-process simulated amplifier, and keeps live mode with monitoring messages.
class DeviceSimCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        ASSERT_TRUE(simulator.start({QStringLiteral("--port"), pty.pathB()})) << simulator.errorString().toStdString();
        exchanger.setAnswerTimeout(AnswerLimit_ms);
    }

    struct Answer
    {
        BasicHeader header;
        QByteArray blockData;
    };
    std::optional<Answer> run(const DeviceCommand &cmd)
    {
        std::optional<Answer> answer;
        bool timedOut = false;
        const auto received = QObject::connect(
            &exchanger, &DeviceCommunicator::receivedResponse,
            [&](const DeviceCommand &c, AbstractHeaderPtr header, const QByteArray &blockData) {
                if (c == cmd)
                    answer = Answer {BasicHeader(header->data()), blockData};
            });
        const auto lost = QObject::connect(&exchanger, &DeviceCommunicator::cmdTimedOut,
                                           [&](const DeviceCommand &c) { timedOut |= c == cmd; });
        exchanger.queueCmd(cmd);
        TestSupport::waitUntil([&] { return answer || timedOut; }, Wait_ms);
        QObject::disconnect(received);
        QObject::disconnect(lost);
        return answer;
    }
    // The active preset record: byte 1 the flags, byte 2 the preset number, byte 3 its base preset number.
    QByteArray activeRecord()
    {
        const auto answer = run(factory.activePresetIdCmd());
        return answer ? answer->header.msgData().left(4) : QByteArray();
    }
    int storedPresets()
    {
        const auto answer = run(factory.retrievePresetListCmds().first());
        return answer ? (answer->blockData.size() - 4) / PresetEntrySize : -1;
    }
    bool accepted(const DeviceCommand &cmd)
    {
        const auto answer = run(cmd);
        return answer && !answer->header.isError();
    }

    PtyPair pty;
    DeviceSimProcess simulator;
    SlipDataExchanger exchanger;
    V2DeviceCommandFactory factory {ConnectionInfo(pty.portA()), 1, 0};
};

TEST_F(DeviceSimCommandTest, RecallRunsAStoredPresetAndRefusesAMissingOne)
{
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00040000"));
    EXPECT_TRUE(accepted(factory.recallPresetCmd(2, false, false)));
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00040202"));
    EXPECT_FALSE(accepted(factory.recallPresetCmd(9, false, false)));
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00040202"));
}

TEST_F(DeviceSimCommandTest, DeleteEraseAndWriteChangeTheStoredPresets)
{
    ASSERT_EQ(storedPresets(), 3);
    EXPECT_TRUE(accepted(factory.erasePresetCmd(1, false)));
    EXPECT_EQ(storedPresets(), 2);

    // A stored image written back under a free number.
    const auto image = run(factory.retrievePresetCmd(0, 0, false));
    ASSERT_TRUE(image);
    ASSERT_FALSE(image->blockData.isEmpty());
    EXPECT_TRUE(accepted(factory.sendPresetCmd(7, image->blockData, 0, false)));
    EXPECT_EQ(storedPresets(), 3);
    EXPECT_EQ(run(factory.retrievePresetCmd(7, 0, false))->blockData, image->blockData);

    EXPECT_TRUE(accepted(factory.eraseFlashCmds().first()));
    EXPECT_EQ(storedPresets(), 0);
}

TEST_F(DeviceSimCommandTest, LiveCommandsMarkTheRunningPresetChanged)
{
    BasicHeader live;
    live.setMsgType(BasicHeader::MsgLiveCommand);
    live.setComponentId(V2DeviceCommandFactory::WholeDevice);
    live.setFlag(BasicHeader::EXP, true);
    EXPECT_TRUE(accepted(factory.fromBasicHeader(live, QByteArray())));
    // Flag bit 0: changed since recalled.
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00050000"));
}

// What the simulated amplifier cannot carry out is refused, as a device refuses it, and the simulator answers on.
TEST_F(DeviceSimCommandTest, ACommandItCannotCarryOutIsRefusedAndTheSimulatorAnswersOn)
{
    const auto liveGain = [this](int input, quint32 value) {
        BasicHeader live;
        live.setMsgType(BasicHeader::MsgLiveCommand);
        live.setComponentId(V2DeviceCommandFactory::WholeDevice);
        live.setFlag(BasicHeader::EXP, true);
        live.addByteArray(
            Zub::buildLiveModeCmd(TreeItemAddress {TuvTags::Device, 0, TuvTags::Input, input, TuvTags::Gain, 0},
                                  value, false)
                .toByteArray());
        return factory.fromBasicHeader(live, QByteArray());
    };
    // -7.5 dB.
    EXPECT_TRUE(accepted(liveGain(0, 725)));
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00050000"));

    // A running image it cannot read: the device keeps what it is sent, a live command on it is refused.
    EXPECT_TRUE(accepted(factory.sendPresetCmd(0xFF, QByteArray(64, char(0x5A)), 0, false)));
    EXPECT_FALSE(accepted(liveGain(0, 725)));
    EXPECT_TRUE(accepted(factory.recallPresetCmd(1, false, false)));
    EXPECT_TRUE(accepted(liveGain(0, 725)));
}

// The controller's whole user preset for the running preset runs on the base preset it names; without that base the
// amplifier cannot run it and says so.
TEST_F(DeviceSimCommandTest, AUserPresetForTheRunningPresetIsRefusedWithoutItsBase)
{
    const auto userImage = [](int baseNumber) {
        const ZUBDeviceConfigRepo &repository = amplifierRepository();
        std::unique_ptr<DevicePreset> user(repository.createEmptyPreset(UserPresetType));
        user->setName(QStringLiteral("Mine"));
        user->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx}, baseNumber);
        return repository.binaryConverter()->convertPresetToBinary(user.get());
    };
    const QByteArray running = run(factory.retrievePresetCmd(0xFF, 0, false))->blockData;
    ASSERT_FALSE(running.isEmpty());

    EXPECT_FALSE(accepted(factory.sendPresetCmd(0xFF, userImage(7), 0, true)));
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00040000"));
    EXPECT_EQ(run(factory.retrievePresetCmd(0xFF, 0, false))->blockData, running);

    EXPECT_TRUE(accepted(factory.sendPresetCmd(0xFF, userImage(0), 0, true)));
    EXPECT_EQ(activeRecord(), QByteArray::fromHex("00050000"));
}

// "fault ignore TYPE N" leaves the next N commands of that message type unanswered and answers the others.
TEST_F(DeviceSimCommandTest, IgnoredCommandsOfOneTypeGoUnansweredWhileOthersAreAnswered)
{
    exchanger.setMaxResends(0);
    ASSERT_TRUE(simulator.command(QStringLiteral("fault ignore %1 2").arg(int(BasicHeader::MsgPresetList))))
        << simulator.errorString().toStdString();
    // Only a command whose answer is to stay out is given up early: the answered ones may come late under load.
    const auto ignoredListRead = [this] {
        exchanger.setAnswerTimeout(IgnoredAnswer_ms);
        const int presets = storedPresets();
        exchanger.setAnswerTimeout(AnswerLimit_ms);
        return presets;
    };
    EXPECT_EQ(ignoredListRead(), -1);
    EXPECT_EQ(activeRecord().size(), 4);
    EXPECT_EQ(ignoredListRead(), -1);
    EXPECT_EQ(storedPresets(), 3);
    EXPECT_FALSE(simulator.command(QStringLiteral("fault ignore 3")));
    EXPECT_FALSE(simulator.command(QStringLiteral("fault ignore 256 1")));
}

// "fault ignore-read TYPE N" leaves the next N reads of that message type unanswered and still carries out its writes:
// a recall is answered, the report of the active preset after it is lost.
TEST_F(DeviceSimCommandTest, IgnoredReadsOfOneTypeGoUnansweredWhileItsWritesAreCarriedOut)
{
    exchanger.setMaxResends(0);
    ASSERT_TRUE(simulator.command(QStringLiteral("fault ignore-read %1 1").arg(int(BasicHeader::MsgActivePreset))))
        << simulator.errorString().toStdString();
    EXPECT_TRUE(accepted(factory.recallPresetCmd(1, false, false)));
    exchanger.setAnswerTimeout(IgnoredAnswer_ms);
    EXPECT_EQ(activeRecord(), QByteArray());
    exchanger.setAnswerTimeout(AnswerLimit_ms);
    EXPECT_EQ(activeRecord().mid(2, 1), QByteArray::fromHex("01"));
    EXPECT_FALSE(simulator.command(QStringLiteral("fault ignore-read 4")));
}

TEST_F(DeviceSimCommandTest, LiveModePulseStartsMonitoringMessages)
{
    QSignalSpy unsolicited(&exchanger, &DeviceCommunicator::receivedNonResponse);
    // Live mode for 25.5 s with monitoring every 50 ms.
    EXPECT_TRUE(accepted(factory.liveModePulseCmd(25500, 5)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return unsolicited.count() >= 3; }, Wait_ms));
    for (const QList<QVariant> &arguments : qAsConst(unsolicited))
        EXPECT_EQ(arguments.at(0).value<BasicHeader>().msgType(), BasicHeader::MsgMonitoring);
}

} // namespace
