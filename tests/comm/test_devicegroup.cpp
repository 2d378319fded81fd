/*
 * Checks that a device group acts as one device while its work is spread over several members. The
 * fixture builds three directly connected members on one fake transport and a group over them; the
 * tests call the group, look at the commands queued on the transport and answer or time them out
 * by hand. Commands are traced back to members through their connection info. Questions with a
 * single answer, such as serial number or extension, are settled by the first member, the lead,
 * while reads and writes of lists, presets and device data fan out to all members and end in one
 * outcome.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/devicegroup.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/groupmetarequest.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/devicepreset.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Component number that addresses a device as a whole instead of one of its components.
constexpr quint8 WholeDevice = 0xFE;
constexpr int AmplifierPresetType = 6500;

const ZUBDeviceConfigRepo &repository()
{
    // Built on first use and shared by all tests, so the converters and preprocessors it hands out
    // outlive every fixture and can be compared by pointer.
    static const ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                          QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                          QStringLiteral(":/vmconfig"));
    return repo;
}

// Gives each position its own values, so a test can tell whose record it got: member 1 has serial
// 101, firmware ending in 1 and flags 0x20.
tDeviceData identity(int member)
{
    tDeviceData record;
    record.setSerial(quint16(100 + member));
    record.setName(QStringLiteral("Member %1").arg(member));
    record.setFirmwareVersion(FirmwareVersionNumber(1, 2, 3, quint8(member)));
    record.setStartupPreset(quint8(member));
    record.setGenericFlags(quint16(0x10 << member));
    return record;
}

using Idx = PresetInfoList::Index;
using Entries = QList<Idx>;

class DeviceGroupTest : public ::testing::Test
{
protected:
    explicit DeviceGroupTest(int nMembers = 3)
    {
        // The loop index becomes the member's position, which fixes its address, its unique id and
        // its place in the group.
        for (int i = 0; i < nMembers; ++i) {
            auto member = std::make_unique<DirectlyConnectedDevice>(&transport, reachOf(i), quint32(0xA0 + i),
                                                                    AbstractHeader::V2);
            // The third extension byte is the position, so the extensions differ and the lead's
            // can be told from the others.
            member->init(DeviceData(identity(i)), repository().binaryConverter(),
                         repository().presetPreprocessor(AmplifierPresetType), 1,
                         DeviceDataExtension(QByteArray::fromHex("0104") + char(i) + '\0'));
            raw.append(member.get());
            members.push_back(std::move(member));
        }
        // The group gets plain pointers; the members vector keeps ownership.
        group = std::make_unique<DeviceGroup>(raw);
    }

    // Runs before the fixture's members are destroyed, so objects waiting for deletion go while
    // transport, devices and group still exist.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // The last part of the address is the position plus one. memberOf() relies on these being
    // distinct.
    static ConnectionInfo reachOf(int member)
    {
        return ConnectionInfo(QHostAddress(QStringLiteral("10.0.0.%1").arg(member + 1)));
    }

    // The position of the member the command goes to, -1 for none.
    int memberOf(const DeviceCommand &cmd) const
    {
        // Compares with the original reach, so a member whose contact data a test has changed is
        // not found until the test sets it back.
        for (int i = 0; i < raw.size(); ++i) {
            if (cmd.connectionInfo == reachOf(i))
                return i;
        }
        return -1;
    }

    // Sends every member its preset list and answers each.
    void readPresetLists(const QList<Entries> &lists)
    {
        // Old commands are dropped first, so the wait below counts just the list requests of this
        // call.
        transport.queued.clear();
        group->sendRetrievePresetListRequest();
        ASSERT_TRUE(transport.waitForQueued(raw.size()));
        // The list is picked by the member a command goes to, not by its place in the queue.
        for (const DeviceCommand &cmd : transport.queued)
            transport.answer(cmd, QByteArray(4, '\0'), presetListAnswer(lists.at(memberOf(cmd))));
        transport.queued.clear();
    }

    // The order of these fields matters: destruction runs backwards, so the group goes before the
    // members it points to, and the members before the transport they were given.
    FakeCommunicator transport;
    std::vector<std::unique_ptr<DirectlyConnectedDevice>> members;
    QList<DirectlyConnectedDevice *> raw;
    std::unique_ptr<DeviceGroup> group;
};

} // namespace

TEST_F(DeviceGroupTest, AnswersForItsMembers)
{
    EXPECT_EQ(group->nMembers(), 3);
    EXPECT_EQ(group->name(), QStringLiteral("Group of 3 devices"));
    // A group has no connection of its own and reports a default one.
    EXPECT_EQ(group->connectionInfo(), ConnectionInfo());
    // The group's device data holds one record per member, in member order.
    EXPECT_EQ(group->deviceData().records(), (QList<tDeviceData> {identity(0), identity(1), identity(2)}));
    // Serial 100 belongs to position 0, the lead.
    EXPECT_EQ(group->serialNumber(), 100);
    EXPECT_EQ(group->deviceDataExtension(), raw[0]->deviceDataExtension());
    EXPECT_EQ(group->nComponents(), raw[0]->nComponents());
    EXPECT_EQ(group->communicator(), &transport);
    // The same object, not an equal one: members and test take it from the one repository.
    EXPECT_EQ(group->binaryConverter(), repository().binaryConverter());
    EXPECT_EQ(group->presetPreprocessor(), raw[0]->presetPreprocessor());
    EXPECT_EQ(group->cmdFactories(),
              (QList<const AbstractDeviceCommandFactory *> {raw[0]->cmdFactory(), raw[1]->cmdFactory(),
                                                            raw[2]->cmdFactory()}));
    // Building the group also makes it known to its members.
    for (DirectlyConnectedDevice *member : raw)
        EXPECT_EQ(member->group(), group.get());
}

TEST_F(DeviceGroupTest, OnlineStatusHasOneBitPerMember)
{
    QSignalSpy online(group.get(), &Device::onlineStateChanged);
    EXPECT_EQ(group->onlineStatus(), QBitArray(3, true));
    EXPECT_TRUE(group->isOnline());

    // One member lost clears its bit alone, yet the group as a whole stops being online, since
    // that takes all members.
    raw[1]->setConnectionAlive(false);
    QBitArray expected(3, true);
    expected.clearBit(1);
    EXPECT_EQ(group->onlineStatus(), expected);
    EXPECT_FALSE(group->isOnline());
    ASSERT_EQ(online.size(), 1);
    // The signal carries the group, not the member that went offline, so listeners see one device.
    EXPECT_EQ(online.at(0).at(0).value<Device *>(), group.get());
}

TEST_F(DeviceGroupTest, OnlyTheLeadMembersDataAndPresetListSignalsAreForwarded)
{
    QSignalSpy dataChanged(group.get(), &Device::deviceDataChanged);
    QSignalSpy listRead(group.get(), &Device::retrievedPresetList);
    // A change at a member other than the lead stays silent at the group.
    raw[2]->setContactData(ConnectionInfo(QHostAddress(QStringLiteral("10.0.1.3"))), AbstractHeader::V2);
    EXPECT_EQ(dataChanged.size(), 0);
    raw[0]->setContactData(ConnectionInfo(QHostAddress(QStringLiteral("10.0.1.1"))), AbstractHeader::V2);
    ASSERT_EQ(dataChanged.size(), 1);
    EXPECT_EQ(dataChanged.at(0).at(0).value<Device *>(), group.get());

    // One read per member, one announcement: the lead member's.
    raw[0]->setContactData(reachOf(0), AbstractHeader::V2);
    // Both changed members get their first reach back, because readPresetLists() finds the list
    // for a command through memberOf(), which would give -1 for an unknown reach.
    raw[2]->setContactData(reachOf(2), AbstractHeader::V2);
    readPresetLists({{Idx(1, false)}, {Idx(2, false)}, {Idx(3, false)}});
    ASSERT_EQ(listRead.size(), 1);
    EXPECT_EQ(listRead.at(0).at(0).value<Device *>(), group.get());
}

TEST_F(DeviceGroupTest, PresetListsOfAllMembersAreReadAtOnceAndMergedInMemberOrder)
{
    GroupMetaRequest *request = group->sendRetrievePresetListRequest();
    RequestSpies spies(request);
    // Nothing has been answered yet, so three queued commands mean that no member waits for
    // another.
    ASSERT_TRUE(transport.waitForQueued(3));
    QList<int> reached;
    for (const DeviceCommand &cmd : transport.queued)
        reached.append(memberOf(cmd));
    EXPECT_EQ(reached, (QList<int> {0, 1, 2}));

    const Entries entries {Idx(1, false), Idx(2, false)};
    const QList<Entries> lists {entries, entries, entries};
    // Answered last member first, so the merge must also work when the lead's list arrives at the
    // end.
    for (int i = 2; i >= 0; --i)
        transport.answer(transport.queued.at(i), QByteArray(4, '\0'), presetListAnswer(lists.at(i)));
    EXPECT_EQ(spies.finished.count(), 1);
    const PresetInfoList merged = group->presetInfoList();
    EXPECT_EQ(merged.nComponents(), 3);
    // Three equal lists merge into the names of a single one, not into six entries.
    EXPECT_EQ(merged.names(), makePresetList(entries).names());
    EXPECT_TRUE(merged.isConsistent());
}

TEST_F(DeviceGroupTest, AMemberTimingOutFailsThePresetListRead)
{
    GroupMetaRequest *request = group->sendRetrievePresetListRequest();
    RequestSpies spies(request);
    ASSERT_TRUE(transport.waitForQueued(3));
    // Two members answer properly around the one that times out; neither answer may turn the
    // outcome into a success.
    transport.answer(transport.queued.at(0), QByteArray(4, '\0'), presetListAnswer({Idx(1, false)}));
    transport.timeOut(transport.queued.at(1));
    transport.answer(transport.queued.at(2), QByteArray(4, '\0'), presetListAnswer({Idx(3, false)}));
    // One failure for the whole request, with the reason of the member that caused it.
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::TimedOut);
    EXPECT_EQ(spies.finished.count(), 0);
}

TEST_F(DeviceGroupTest, ReloadingDeviceDataAsksEveryMember)
{
    GroupMetaRequest *request = group->reloadDeviceData();
    RequestSpies spies(request);
    ASSERT_TRUE(transport.waitForQueued(3));
    for (const DeviceCommand &cmd : transport.queued) {
        EXPECT_EQ(BasicHeader(cmd.header->data()).msgType(), BasicHeader::MsgDeviceData);
        EXPECT_TRUE(cmd.header->isRequest());
    }
    // The group's request keeps one child request per member.
    EXPECT_EQ(request->nChildren(), 3);
}

// Which member a preset read goes to, and as which component.
struct PresetReadCase
{
    quint8 component;
    // Empty when no member has that position, in which case the read must fail without sending.
    std::optional<int> member;
};

TEST_F(DeviceGroupTest, PresetReadsGoToTheWholeMemberAtThePosition)
{
    // The component number picks a member by position, and WholeDevice stands for the lead. With
    // three members, 3 is the first number past the end.
    const PresetReadCase cases[] = {{WholeDevice, 0}, {0, 0}, {1, 1}, {2, 2}, {3, std::nullopt}, {200, std::nullopt}};
    for (const PresetReadCase &c : cases) {
        SCOPED_TRACE(c.component);
        transport.queued.clear();
        // Made anew in each round, so the warning count below covers one case.
        LogCapture log;
        RetrievePresetRequest *request = group->sendRetrievePresetRequest(PresetInfoList::Index(5, false), c.component);
        RequestSpies spies(request);
        if (!c.member) {
            // The failure comes through the event loop after the call has returned, so a caller
            // still has time to connect to the request.
            ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
            EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
            EXPECT_EQ(log.count(QtWarningMsg), 1);
            EXPECT_TRUE(transport.queued.isEmpty());
            continue;
        }
        ASSERT_TRUE(transport.waitForQueued(1));
        const DeviceCommand cmd = transport.queued.first();
        EXPECT_EQ(memberOf(cmd), *c.member);
        // The number has done its work in choosing the member; the member itself is read as a
        // whole, whatever component was asked for.
        EXPECT_EQ(cmd.componentId(), WholeDevice);
        EXPECT_EQ(request->presetIdx(), PresetInfoList::Index(5, false));
        // Ends the unanswered request so that it does not reach into the next case.
        request->abort();
    }
}

TEST_F(DeviceGroupTest, PatchedRecordKeepsTheMembersIdentityAndTakesStartupPresetAndFlags)
{
    // Serial 107 and "Member 7" match no member, so any identity value that leaked through from
    // the given record would show.
    tDeviceData given = identity(7);
    given.setStartupPreset(42);
    given.setGenericFlags(0xBEEF);
    const tDeviceData patched = group->patchDeviceDataForMember(given, 1);
    EXPECT_EQ(patched.name(), QStringLiteral("Member 1"));
    EXPECT_EQ(patched.serial(), 101);
    EXPECT_EQ(patched.firmwareVersion(), identity(1).firmwareVersion());
    EXPECT_EQ(patched.startupPreset(), 42);
    EXPECT_EQ(patched.genericFlags(), 0xBEEF);

    LogCapture log;
    // Position 3 is one past the last member. Outside the range the record comes back untouched,
    // with one warning per call.
    EXPECT_EQ(group->patchDeviceDataForMember(given, 3), given);
    EXPECT_EQ(group->patchDeviceDataForMember(given, -1), given);
    EXPECT_EQ(log.count(QtWarningMsg), 2);
}

TEST_F(DeviceGroupTest, DeviceDataWriteReachesEveryMemberAndIsReadBackWhateverItsOutcome)
{
    // Run once with all writes answered and once with a timeout, because the read-back must follow
    // both.
    for (bool succeed : {true, false}) {
        SCOPED_TRACE(succeed);
        transport.queued.clear();
        SubmitDeviceDataRequest *request
            = group->submitDeviceDataInternal(group->deviceData(), QByteArray::fromHex("01040300"), true);
        RequestSpies spies(request);
        ASSERT_TRUE(transport.waitForQueued(3));
        // Copied before the queue is cleared, so the writes can still be answered while the queue
        // collects just the read-backs.
        const QList<DeviceCommand> writes = transport.queued;
        transport.queued.clear();
        QList<int> reached;
        for (const DeviceCommand &cmd : writes)
            reached.append(memberOf(cmd));
        EXPECT_EQ(reached, (QList<int> {0, 1, 2}));
        if (succeed) {
            for (const DeviceCommand &cmd : writes)
                transport.answer(cmd);
        } else {
            // A single lost write is enough to end the whole request.
            transport.timeOut(writes.first());
        }
        // Either way there is exactly one outcome, success or failure.
        EXPECT_EQ(spies.outcomes(), 1);
        // Every member reads its device data again.
        ASSERT_TRUE(transport.waitForQueued(3));
        QList<int> reread;
        for (const DeviceCommand &cmd : transport.queued) {
            // The request flag is checked along with the message type, so that just reads of the
            // device data are counted.
            if (BasicHeader(cmd.header->data()).msgType() == BasicHeader::MsgDeviceData && cmd.header->isRequest())
                reread.append(memberOf(cmd));
        }
        // Sorted because the order of the read-backs is left open; what counts is that each member
        // appears once.
        std::sort(reread.begin(), reread.end());
        EXPECT_EQ(reread, (QList<int> {0, 1, 2}));
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(DeviceGroupTest, PresetWriteReachesEveryMemberAndWaitsLongerForTheActivePreset)
{
    const std::unique_ptr<DevicePreset> preset(repository().createEmptyPreset(AmplifierPresetType));
    const struct
    {
        PresetInfoList::Index idx;
        // The time allowed for each member's command: 2000 ms for the active preset, the default
        // for a stored one.
        int timeout_ms;
    } cases[] = {{PresetInfoList::ActiveIndex, 2000}, {{3, false}, BasicRequest::DefaultCmdTimeout_ms}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.idx.toInt());
        transport.queued.clear();
        SubmitPresetRequest *request = group->submitPresetToPresetIdx(preset.get(), c.idx);
        EXPECT_EQ(request->presetIdx(), c.idx);
        ASSERT_TRUE(transport.waitForQueued(3));
        QList<int> reached;
        for (const DeviceCommand &cmd : transport.queued) {
            reached.append(memberOf(cmd));
            EXPECT_EQ(cmd.cmdTimeout_ms, c.timeout_ms);
            // All members get the same bytes, the plain conversion of the preset.
            EXPECT_EQ(cmd.payload, repository().binaryConverter()->convertPresetToBinary(preset.get()));
        }
        EXPECT_EQ(reached, (QList<int> {0, 1, 2}));
        // The writes are never answered, so the request is ended and cleaned up before the next
        // case counts its commands.
        request->abort();
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(DeviceGroupTest, RenameNamesThePresetAtThePositionOfTheMergedList)
{
    const Entries entries {Idx(1, false), Idx(2, false)};
    // The position given to renamePreset() is looked up in the merged list, so the lists have to
    // be read first.
    readPresetLists({entries, entries, entries});
    RenamePresetRequest *request = group->renamePreset(1, QStringLiteral("Choir"));
    // Position 1 is the second entry, preset number 2; position and preset number are different
    // things.
    EXPECT_EQ(request->presetIdx(), PresetInfoList::Index(2, false));
    EXPECT_EQ(request->newName(), QStringLiteral("Choir"));
    // The preset is read from every member first.
    ASSERT_TRUE(transport.waitForQueued(3));
    for (const DeviceCommand &cmd : transport.queued)
        EXPECT_EQ(BasicHeader(cmd.header->data()).msgType(), BasicHeader::MsgPresetTransfer);
    request->abort();
    TestSupport::drainDeferredDeletes();

    LogCapture log;
    transport.queued.clear();
    // The list has two entries, so position 5 names no preset and the request fails later, from
    // the event loop, without reading anything.
    RenamePresetRequest *unlisted = group->renamePreset(5, QStringLiteral("Choir"));
    RequestSpies spies(unlisted);
    ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST(DeviceGroup, NeedsALeadMember)
{
    // The constructor refuses both an empty list and a null first member, as there would be no
    // lead to answer for the group.
    EXPECT_THROW(DeviceGroup(QList<DirectlyConnectedDevice *> {}), std::invalid_argument);
    EXPECT_THROW(DeviceGroup(QList<DirectlyConnectedDevice *> {nullptr}), std::invalid_argument);
}
