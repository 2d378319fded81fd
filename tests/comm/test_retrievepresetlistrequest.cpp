/*
 * Checks how a preset list request turns device answers into one list, or into a failure. A fake
 * transport queues the commands, the tests answer them by hand with built bytes, and spies count
 * whether the request finished or failed. The parameterised cases vary bytes and protocol version
 * for a device of one component, while the fixture further down joins the answers of two. An
 * answer can only be given once the command it belongs to has been queued.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/retrievepresetlistrequest.h"
#include "preset/tpresetinfo.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB5"));

QByteArray records(const QList<PresetInfoList::Index> &entries)
{
    return makePresetList(entries).toBinary();
}

// Puts a four-byte header before the records. Its third byte comes back as the free slots of the
// list: 2 reads as 2, 0xFF as -1.
QByteArray v2Answer(quint8 value, const QByteArray &records)
{
    return QByteArray::fromHex("0000") + char(value) + '\0' + records;
}

struct AnswerCase
{
    const char *name;
    AbstractHeader::ProtocolVersion version;
    QByteArray data;
    // -1: the request fails with ErrorProcessing.
    int nRecords;
    // Expected freeSlots(), which is -2 for the V1 cases because their answers carry no header
    // with a value. It is not looked at when nRecords is -1.
    int value;
};

std::ostream &operator<<(std::ostream &os, const AnswerCase &c)
{
    return os << c.name;
}

class RetrievePresetListAnswers : public ::testing::TestWithParam<AnswerCase>
{
protected:
    void TearDown() override { TestSupport::drainDeferredDeletes(); }
};

const PresetInfoList::Index Factory3 {3, false};
const PresetInfoList::Index User9 {9, true};
} // namespace

TEST_P(RetrievePresetListAnswers, OneComponent)
{
    const AnswerCase c = GetParam();
    LogCapture log;
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach, 1, c.version);
    auto *request = new RetrievePresetListRequest(&device);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    transport.answer(transport.queued.first(), QByteArray(4, '\0'), c.data);

    if (c.nRecords < 0) {
        ASSERT_EQ(spies.failed.count(), 1);
        EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Size of received msg too small %1").arg(c.data.size())));
        return;
    }
    ASSERT_EQ(spies.finished.count(), 1);
    const PresetInfoList &list = request->presetInfoList();
    EXPECT_TRUE(list.isValid());
    EXPECT_EQ(list.nComponents(), 1);
    EXPECT_EQ(list.freeSlots(), c.value);
    ASSERT_EQ(list.size(), c.nRecords);
    if (c.nRecords == 2) {
        EXPECT_EQ(list.position(Factory3), 0);
        EXPECT_EQ(list.position(User9), 1);
        EXPECT_EQ(list.name(1), QStringLiteral("P9"));
    }
}

// A rest shorter than a record is dropped without an error: five bytes after two records still
// give two, and Size - 1 bytes alone give none. What fails here is a V2 answer with fewer than its
// four header bytes.
INSTANTIATE_TEST_SUITE_P(
    RetrievePresetListRequest, RetrievePresetListAnswers,
    ::testing::Values(AnswerCase {"v2HeaderOnly", AbstractHeader::V2, v2Answer(0, {}), 0, 0},
                      AnswerCase {"v2TwoRecordsAndATail", AbstractHeader::V2,
                                  v2Answer(2, records({Factory3, User9}) + QByteArray(5, '\x7F')), 2, 2},
                      AnswerCase {"v2NoValue", AbstractHeader::V2, v2Answer(0xFF, records({Factory3, User9})), 2, -1},
                      AnswerCase {"v2ShortHeader", AbstractHeader::V2, QByteArray::fromHex("000001"), -1, 0},
                      AnswerCase {"v2Empty", AbstractHeader::V2, QByteArray(), -1, 0},
                      AnswerCase {"v1TwoRecords", AbstractHeader::V1, records({Factory3, User9}), 2, -2},
                      AnswerCase {"v1PartialRecord", AbstractHeader::V1, QByteArray(tPresetInfo::Size - 1, 'x'), 0, -2},
                      AnswerCase {"v1Empty", AbstractHeader::V1, QByteArray(), 0, -2}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

namespace {
// A request sent to a second-generation device of two components, its two commands queued.
class RetrievePresetListRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        request->send();
        ASSERT_TRUE(transport.waitForQueued(2));
    }
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    void answer(int i, const QByteArray &data) { transport.answer(transport.queued.at(i), QByteArray(4, '\0'), data); }

    // The order of these members matters: the device takes the address of the transport, the
    // request that of the device, and the spies the request itself.
    FakeCommunicator transport;
    TestDevice device {&transport, SerialReach, 1, AbstractHeader::V2, 2};
    RetrievePresetListRequest *request = new RetrievePresetListRequest(&device);
    RequestSpies spies {request};
};
} // namespace

TEST_F(RetrievePresetListRequestTest, EveryComponentAnswersBeforeItFinishes)
{
    EXPECT_EQ(transport.queued.at(0).componentId(), 0);
    EXPECT_EQ(transport.queued.at(1).componentId(), 1);

    answer(0, v2Answer(0, records({Factory3})));
    EXPECT_EQ(spies.outcomes(), 0);
    answer(1, v2Answer(1, records({Factory3, User9})));
    ASSERT_EQ(spies.finished.count(), 1);
    const PresetInfoList &list = request->presetInfoList();
    EXPECT_EQ(list.nComponents(), 2);
    EXPECT_EQ(list.sizeOnComponent(0), 1);
    EXPECT_EQ(list.sizeOnComponent(1), 2);
    // The components report 0 and 1, so the result is neither their sum nor the value of the last
    // answer.
    EXPECT_EQ(list.freeSlots(), 0);
}

TEST_F(RetrievePresetListRequestTest, ShortAnswerOfOneComponentFailsTheWholeList)
{
    answer(0, QByteArray(2, '\0'));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    QCoreApplication::processEvents();
    EXPECT_EQ(transport.cancelled, QList<DeviceCommand> {transport.queued.at(1)});
    // A late answer to the cancelled command must not add a second outcome to the failure already
    // reported.
    answer(1, v2Answer(0, {}));
    EXPECT_EQ(spies.outcomes(), 1);
}
