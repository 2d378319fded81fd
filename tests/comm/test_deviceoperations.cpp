/*
 * Checks the operations of a single directly connected device: which commands each one queues, in
 * what order, and what the device knows afterwards. The fixture gives the device a preset list of
 * five entries by answering a real list request, and the tests then play the device's part by
 * answering, refusing or timing out queued commands. Most operations take a position in that list
 * and send the preset index found there. Follow-up reads of the list or the active preset tend to
 * be queued after an answer, so the tests answer step by step and wait for the queue to grow.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "binary/shared/abstractpresetpreprocessor.h"
#include "comm/base/basicheader.h"
#include "comm/base/tv2presetrecallmsg.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/qelexception.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace test_deviceoperations {

namespace {
// The commands end up in the fake transport; the path serves as the device's address.
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB9"));
using Idx = PresetInfoList::Index;

tDeviceData makeRecord(quint16 serial)
{
    tDeviceData record;
    record.setTypeId(0x0B07);
    record.setSerial(serial);
    record.setName(QStringLiteral("Amp %1").arg(serial));
    return record;
}

class DeviceOperationsTest : public ::testing::Test
{
protected:
    // Set up without converter and preprocessor, which the tests using this default get by
    // without.
    DeviceOperationsTest()
    {
        device.init(DeviceData(makeRecord(1)), nullptr, nullptr, 1, DeviceDataExtension());
        // Positions 0 to 4. Number 0 occurs twice, at position 0 as a factory and at position 3 as
        // a user preset, so a number alone does not identify a preset.
        setPresetList({Idx(0, false), Idx(1, false), Idx(3, false), Idx(0, true), Idx(2, true)});
    }
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    void setPresetList(const QList<Idx> &entries)
    {
        device.sendRetrievePresetListRequest();
        // Waits for one command more than is queued now and answers the last, so leftovers in the
        // queue do no harm.
        ASSERT_TRUE(transport.waitForQueued(transport.queued.size() + 1));
        transport.answer(transport.queued.last(), QByteArray(4, '\0'), presetListAnswer(entries));
        // Leaves an empty queue, so tests can count their own commands from zero.
        transport.queued.clear();
    }

    // The message types queued so far, in order.
    QList<int> queuedTypes() const
    {
        QList<int> types;
        for (const DeviceCommand &cmd : transport.queued)
            types.append(cmd.header->msgType());
        return types;
    }

    // The order matters: the device is handed the transport's address when it is built, and the
    // log is in place before the device so that it also catches messages from its construction.
    FakeCommunicator transport;
    LogCapture log;
    DirectlyConnectedDevice device {&transport, SerialReach, FakeCommunicator::DeviceUniqueId, AbstractHeader::V2};
};
} // namespace

TEST_F(DeviceOperationsTest, NewPresetNumbersSkipListedAndReservedOnes)
{
    // Like the default list but without user preset 2, so that user number 2 is free below.
    setPresetList({Idx(0, false), Idx(1, false), Idx(3, false), Idx(0, true)});
    // The lowest free number is 2, as 0 and 1 are listed. The call reserves it, so the next one
    // skips 2 and the listed 3 and gives 4, although nothing has been written yet.
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), 2);
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), 4);
    // Factory numbers do not count for user presets.
    EXPECT_EQ(device.scheduleNewPosOnDevice(true), 1);
    // User number 0 is listed and 1 was reserved by the call before.
    EXPECT_EQ(device.scheduleNewPosOnDevice(true), 2);
}

TEST_F(DeviceOperationsTest, NewPresetNumbersNeverReachTheActivePreset)
{
    QList<Idx> full;
    // Lists the factory numbers 0 to 253, which leaves 254 as the last one to hand out.
    for (int number = 0; number < 254; ++number)
        full.append(Idx(quint8(number), false));
    setPresetList(full);
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), 254);
    // 255 addresses the active preset: no number is left.
    EXPECT_EQ(device.scheduleNewPosOnDevice(false), -1);
    // User presets are counted on their own, so the full factory range does not matter here.
    EXPECT_EQ(device.scheduleNewPosOnDevice(true), 0);

    auto *request = device.submitNewPreset(nullptr, false);
    RequestSpies spies(request);
    // Number 254 is still reserved from above, so there is no place for the new preset and the
    // request fails without sending.
    ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(DeviceOperationsTest, RecallSendsTheIndexThenReadsTheActivePreset)
{
    const struct
    {
        int position;
        Idx recalled;
    } cases[] = {{0, Idx(0, false)},
                 {4, Idx(2, true)},
                 {-1, PresetInfoList::ActiveIndex},
                 {5, PresetInfoList::ActiveIndex},
                 {99, PresetInfoList::ActiveIndex}};
    // The list has positions 0 to 4. Position 4 resolves to user preset 2, while -1, 5 and 99 lie
    // outside and recall the active preset instead of failing.
    for (const auto &c : cases) {
        transport.queued.clear();
        SimpleCommandRequest *request = device.recallPreset(c.position, true);
        EXPECT_EQ(request->cmdTimeout(), 2000);
        ASSERT_TRUE(transport.waitForQueued(1));
        const DeviceCommand recall = transport.queued.first();
        EXPECT_EQ(recall.header->msgType(), BasicHeader::MsgActivePreset);
        // The message holds the number, the flag passed to recallPreset() and whether it is a user
        // preset.
        EXPECT_EQ(recall.header->msgData(),
                  (tV2PresetRecallMsg {c.recalled.number, true, c.recalled.isUserPreset}.toByteArray()))
            << c.position;
        transport.answer(recall);
        // The read is queued once the recall has been answered, so that it reports the new state.
        ASSERT_TRUE(transport.waitForQueued(2));
        // Recall and read share one message type; the request flag tells them apart.
        EXPECT_EQ(transport.queued.at(1).header->msgType(), BasicHeader::MsgActivePreset);
        EXPECT_TRUE(transport.queued.at(1).header->isRequest());
    }
}

// Whether the active preset known after a recall may still be the one it replaced: only the device's report after it
// settles that, or the device's refusal, which leaves the preset running.
TEST_F(DeviceOperationsTest, ARecallEndedWithoutItsReportLeavesTheActivePresetUncertain)
{
    // How a command ends: with an answer, with an error from the device, or with no reply in time.
    enum class End { Answered, Rejected, TimedOut };
    const struct
    {
        const char *name;
        bool silent;
        End recall;
        // Used just where the recall was answered, as no report is waited for otherwise; in the
        // other rows the value has no effect.
        End report;
        // A refused recall changes nothing on the device, so the known preset stays certain. A
        // recall that timed out may still have been carried out. A silent recall stays certain
        // even when its report is lost.
        bool uncertain;
    } cases[] = {
        {"reported", false, End::Answered, End::Answered, false},
        {"report lost", false, End::Answered, End::TimedOut, true},
        {"report refused", false, End::Answered, End::Rejected, true},
        {"recall unanswered", false, End::TimedOut, End::Answered, true},
        {"recall refused", false, End::Rejected, End::Answered, false},
        {"silent, report lost", true, End::Answered, End::TimedOut, false},
    };
    // Ends a command in the given way; the message data matters for an answer alone.
    const auto end = [this](const DeviceCommand &cmd, End how, const QByteArray &msgData) {
        if (how == End::Answered)
            transport.answer(cmd, msgData);
        else if (how == End::Rejected)
            transport.answerError(cmd, 1);
        else
            transport.timeOut(cmd);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A report before each case: the active preset is known.
        transport.queued.clear();
        device.refreshActivePresetId();
        ASSERT_TRUE(transport.waitForQueued(1));
        transport.answer(transport.queued.first(), QByteArray::fromHex("00040000"));
        // The case before may have left the preset uncertain, so this also shows that a fresh
        // report clears the doubt.
        ASSERT_FALSE(device.isActivePresetUncertain());

        transport.queued.clear();
        // Watched from before the recall, so that no early signal is missed.
        QSignalSpy ended(&device, &Device::presetRecallEnded);
        device.recallPreset(1, c.silent);
        ASSERT_TRUE(transport.waitForQueued(1));
        end(transport.queued.first(), c.recall, QByteArray(4, '\0'));
        // Just an answered recall is followed by a report; waiting for one after a refusal or a
        // timeout would fail.
        if (c.recall == End::Answered) {
            ASSERT_TRUE(transport.waitForQueued(2));
            end(transport.queued.at(1), c.report, QByteArray::fromHex("00040101"));
        }
        // The signal may already have come while the command was being ended. Waiting is needed
        // only if it has not, since wait() looks for a new emission.
        ASSERT_TRUE(ended.count() == 1 || ended.wait(TestSupport::WillHappenMs));
        // One signal per recall, however many of its commands went wrong.
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(device.isActivePresetUncertain(), c.uncertain);
    }
    // Any later report settles it, also one of the preset known before.
    device.refreshActivePresetId();
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.first(), QByteArray::fromHex("00040000"));
    EXPECT_FALSE(device.isActivePresetUncertain());
}

TEST_F(DeviceOperationsTest, EraseSendsTheListedIndexThenReadsTheListAndTheActivePreset)
{
    // Position 3 is user preset 0. Sending the position itself as a number would erase a different
    // preset.
    device.erasePreset(3);
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand erase = transport.queued.first();
    EXPECT_EQ(erase.header->msgType(), BasicHeader::MsgPresetDelete);
    EXPECT_EQ(addressedPresetIdx(erase), Idx(0, true));
    transport.answer(erase);
    // The list is read after the device has confirmed the erase, so it can no longer hold the
    // erased entry.
    ASSERT_TRUE(transport.waitForQueued(2));
    transport.answer(transport.queued.at(1), QByteArray(4, '\0'), presetListAnswer({Idx(0, false)}));
    // The active preset comes last, since its position is counted in the new list.
    ASSERT_TRUE(transport.waitForQueued(3));
    EXPECT_EQ(queuedTypes(),
              (QList<int> {BasicHeader::MsgPresetDelete, BasicHeader::MsgPresetList, BasicHeader::MsgActivePreset}));
    // The answered list with one entry has replaced the five from the setup.
    EXPECT_EQ(device.presetInfoList().size(), 1);
}

TEST_F(DeviceOperationsTest, PositionsOutsideTheListFailWithoutSending)
{
    // Wrapped to return the common base class, so that requests of different types go through the
    // same checks.
    const std::function<BasicRequest *(int)> operations[] = {
        [this](int position) { return device.erasePreset(position); },
        [this](int position) { return device.submitPreset(position, nullptr); },
        [this](int position) { return device.retrievePreset(position, V2DeviceCommandFactory::WholeDevice); },
        [this](int position) { return device.retrievePreset(position, 0); },
        [this](int position) { return device.renamePreset(position, QStringLiteral("Fine Name")); },
    };
    for (const auto &operation : operations) {
        // One below the list, one past its five entries, and far outside.
        for (const int position : {-1, 5, 255}) {
            BasicRequest *request = operation(position);
            RequestSpies spies(request);
            // The request must not have failed yet when the call returns; otherwise a caller could
            // not connect to it in time.
            EXPECT_EQ(spies.outcomes(), 0);
            ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs)) << position;
            EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
        }
    }
    // Gives any sending still waiting in the event loop the chance to reach the queue before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(DeviceOperationsTest, RetrieveReadsTheListedIndexOfTheAskedComponent)
{
    // Two components with different lists.
    DirectlyConnectedDevice twoComponents(&transport, SerialReach, 2, AbstractHeader::V2);
    twoComponents.init(DeviceData(makeRecord(2)), nullptr, nullptr, 2, DeviceDataExtension());
    // The device data of both components are read again first.
    ASSERT_TRUE(transport.waitForQueued(2));
    // Dropped unanswered, so that the two list requests come first in the queue.
    transport.queued.clear();
    twoComponents.sendRetrievePresetListRequest();
    // One list request per component: the first answer below goes to component 0, the second to
    // component 1.
    ASSERT_TRUE(transport.waitForQueued(2));
    transport.answer(transport.queued.at(0), QByteArray(4, '\0'), presetListAnswer({Idx(4, false), Idx(6, false)}));
    transport.answer(transport.queued.at(1), QByteArray(4, '\0'), presetListAnswer({Idx(5, false), Idx(7, true)}));
    transport.queued.clear();

    const struct
    {
        quint8 component;
        int position;
        // Position 1 depends on the component: 6 in the first list, user preset 7 in the second.
        // The whole device is looked up in component 0's list.
        Idx read;
    } cases[] = {{V2DeviceCommandFactory::WholeDevice, 1, Idx(6, false)}, {0, 1, Idx(6, false)}, {1, 1, Idx(7, true)}};
    for (const auto &c : cases) {
        transport.queued.clear();
        RetrievePresetRequest *request = twoComponents.retrievePreset(c.position, c.component);
        EXPECT_EQ(request->presetIdx(), c.read);
        ASSERT_TRUE(transport.waitForQueued(1));
        const DeviceCommand &cmd = transport.queued.first();
        EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgPresetTransfer);
        // The command carries the component as asked, so WholeDevice is not narrowed down to 0
        // although it borrows that list.
        EXPECT_EQ(cmd.componentId(), c.component);
        EXPECT_EQ(addressedPresetIdx(cmd), c.read);
    }
    transport.queued.clear();
    // Needs no position and so no list: the active preset has an index of its own.
    twoComponents.retrieveActivePreset(V2DeviceCommandFactory::WholeDevice);
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(addressedPresetIdx(transport.queued.first()), PresetInfoList::ActiveIndex);
}

TEST_F(DeviceOperationsTest, EraseFlashWaitsLongThenReadsTheList)
{
    SimpleCommandRequest *request = device.eraseFlashMemory();
    // Erasing gets 20 seconds, ten times the limit for a recall.
    EXPECT_EQ(request->cmdTimeout(), 20000);
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(transport.queued.first().header->msgType(), BasicHeader::MsgEraseFlash);
    transport.answer(transport.queued.first());
    // The presets known so far no longer hold after an erase, so the list is read again once the
    // device has answered.
    ASSERT_TRUE(transport.waitForQueued(2));
    EXPECT_EQ(transport.queued.at(1).header->msgType(), BasicHeader::MsgPresetList);
}

TEST_F(DeviceOperationsTest, ReorderSendsTheListReadRightBehind)
{
    QSignalSpy retrieved(&device, &Device::retrievedPresetList);
    BasicRequest *listRead = device.reorderPresets({2, 0, 0x101});
    // Both commands are queued without an answer in between, unlike the erase, where the list read
    // waits for the answer.
    ASSERT_TRUE(transport.waitForQueued(2));
    const DeviceCommand reorder = transport.queued.at(0);
    // After four leading bytes comes one byte per entry, in the order given. Of 0x101 just the low
    // byte is sent, so 2, 0, 0x101 becomes 02 00 01.
    EXPECT_EQ(reorder.header->msgData(), QByteArray::fromHex("01000000020001"));
    EXPECT_EQ(transport.queued.at(1).header->msgType(), BasicHeader::MsgPresetList);
    // The caller gets the list read, not the reorder, so its end means that the new order is
    // known.
    EXPECT_TRUE(listRead->pendingCmds().contains(transport.queued.at(1)));

    transport.answer(reorder);
    transport.answer(transport.queued.at(1), QByteArray(4, '\0'), presetListAnswer({Idx(3, false), Idx(0, false)}));
    // Two commands, but one announcement of the list.
    EXPECT_EQ(retrieved.count(), 1);
    ASSERT_TRUE(transport.waitForQueued(3));
    EXPECT_EQ(transport.queued.at(2).header->msgType(), BasicHeader::MsgActivePreset);
}

TEST_F(DeviceOperationsTest, RetrievePresetListReadsTheActivePresetAfterwards)
{
    QSignalSpy changed(&device, &Device::activePresetPositionChanged);
    device.retrievePresetList();
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.first(), QByteArray(4, '\0'), presetListAnswer({Idx(3, false), Idx(8, true)}));
    ASSERT_TRUE(transport.waitForQueued(2));
    // The third byte is the preset number 8, the user preset at position 1 of the list just
    // answered.
    transport.answer(transport.queued.at(1), QByteArray::fromHex("00020800"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(device.activePresetPosition(), 1);
}

TEST_F(DeviceOperationsTest, SubmitByAnUnlistedNameGivesNoRequest)
{
    // Unlike the operations by position, which return a request that fails later, this one returns
    // null, so a caller has to check the result before connecting to it.
    EXPECT_EQ(device.submitPresetByName(nullptr), nullptr);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Call to submitPresetByName() with non-existant name")));
}

TEST_F(DeviceOperationsTest, DeviceDataOperations)
{
    // An empty name and one of 32 characters are refused by an exception at the call itself, so
    // there is no request to watch.
    EXPECT_THROW(device.submitName(QString()), IllegalDeviceName);
    EXPECT_THROW(device.submitName(QString(32, 'x')), IllegalDeviceName);
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());

    SubmitDeviceDataRequest *extension = device.submitDeviceDataExtension(QByteArray::fromHex("0203aa"));
    EXPECT_TRUE(extension->isExtensionOnly());
    ASSERT_TRUE(transport.waitForQueued(1));
    // The first byte is 1 when the extension is sent alone and 0 below, where a full record
    // follows.
    EXPECT_EQ(transport.queued.first().header->msgData(), QByteArray::fromHex("0100") + QByteArray::fromHex("0203aa"));

    tDeviceData record = makeRecord(42);
    device.submitDeviceData(DeviceData(record));
    // The queue was not cleared, so the record is the second command.
    ASSERT_TRUE(transport.waitForQueued(2));
    EXPECT_EQ(transport.queued.at(1).header->msgData(), QByteArray::fromHex("0000") + record.toByteArray());
}

namespace {
// Splits every preset into copies of it, or refuses it.
class SplittingPreprocessor : public AbstractPresetPreprocessor
{
public:
    QList<DevicePreset *> process(const DevicePreset *, const DeviceData &data) const override
    {
        // Noted before a possible refusal. The field is mutable because process() is const.
        seenSerial = data.serial();
        if (refuse)
            throw PresetIncompatible(QStringLiteral("Preset needs 8 outputs"));
        QList<DevicePreset *> parts;
        // Null parts will do, as the test looks at their number and nothing has to be deleted.
        for (int i = 0; i < nParts; ++i)
            parts.append(nullptr);
        return parts;
    }
    int nParts = 0;
    bool refuse = false;
    mutable int seenSerial = -1;
};
} // namespace

TEST_F(DeviceOperationsTest, PreparingAPresetAsksTheDevicesPreprocessor)
{
    // Without a preprocessor the result is an empty list, not the preset itself.
    EXPECT_TRUE(device.preparePresetForSending(nullptr).isEmpty());

    SplittingPreprocessor preprocessor;
    preprocessor.nParts = 2;
    // A second init() replaces the data and the preprocessor of the same device.
    device.init(DeviceData(makeRecord(17)), nullptr, &preprocessor, 1, DeviceDataExtension());
    EXPECT_EQ(device.preparePresetForSending(nullptr).size(), 2);
    // The preprocessor is given the device's current data: 17 comes from the second init(), not 1
    // from the fixture.
    EXPECT_EQ(preprocessor.seenSerial, 17);
    preprocessor.refuse = true;
    // The refusal passes through the device to the caller, who has to handle it before anything is
    // sent.
    EXPECT_THROW(device.preparePresetForSending(nullptr), PresetIncompatible);
}

} // namespace test_deviceoperations
