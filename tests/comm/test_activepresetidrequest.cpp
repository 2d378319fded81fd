/*
 * Checks how a request for the active preset turns a device's answer into a preset index, a base
 * preset index and a dirty flag. A parameterised test sends the request over the fake transport,
 * feeds it one answer in the case's protocol generation and reads the result or the failure. The
 * results are read before the event loop runs again, because the request is deleted through it. A
 * separate test covers a device of two units, where one answer is enough.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/activepresetidrequest.h"
#include "comm/base/basicheader.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB6"));

struct AnswerCase
{
    const char *name;
    AbstractHeader::ProtocolVersion version;
    // Second generation: the answer's message data; first generation: the answer value.
    QByteArray msg;
    // When false, the three fields below are not looked at and the request must fail.
    bool ok;
    PresetInfoList::Index active;
    PresetInfoList::Index base;
    bool dirty;
};

// googletest prints parameters through this operator; without it, it would dump the raw bytes of
// the struct.
std::ostream &operator<<(std::ostream &os, const AnswerCase &c)
{
    return os << c.name;
}

class ActivePresetIdAnswers : public ::testing::TestWithParam<AnswerCase>
{
protected:
    void TearDown() override { TestSupport::drainDeferredDeletes(); }
};

using Idx = PresetInfoList::Index;
} // namespace

// In the second-generation cases byte 1 holds bits: 1 for dirty, 2 for a user preset, 4 for a
// valid base in byte 3. So 00 06 05 02 is clean user preset 5 on factory preset 2, and 00 01 07 09
// is dirty factory preset 7, whose base falls back to 7 itself. The first-generation value 03 01
// is dirty preset 3, and 0c 02 is clean preset 12.
TEST_P(ActivePresetIdAnswers, Decode)
{
    const AnswerCase c = GetParam();
    LogCapture log;
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach, 1, c.version);
    auto *request = new ActivePresetIdRequest(&device);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand cmd = transport.queued.first();
    if (c.version == AbstractHeader::V2) {
        EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgActivePreset);
        EXPECT_EQ(cmd.componentId(), 0);
    }
    // The block data is not where these answers are read from.
    transport.answer(cmd, c.msg, QByteArray::fromHex("00ff0102"));

    if (!c.ok) {
        ASSERT_EQ(spies.failed.count(), 1);
        EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
        // The size logged is that of the message data or value alone, without the header, for
        // example 3 for 000605.
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Size of received msg too small %1").arg(c.msg.size())));
        return;
    }
    ASSERT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(request->activePresetIdx(), c.active);
    EXPECT_EQ(request->activeBasePresetIdx(), c.base);
    EXPECT_EQ(request->isDirty(), c.dirty);
}

INSTANTIATE_TEST_SUITE_P(
    ActivePresetIdRequest, ActivePresetIdAnswers,
    ::testing::Values(AnswerCase {"v2UserPresetOnBase", AbstractHeader::V2, QByteArray::fromHex("00060502"), true,
                                  Idx(5, true), Idx(2, false), false},
                      AnswerCase {"v2DirtyFactoryPreset", AbstractHeader::V2, QByteArray::fromHex("00010709"), true,
                                  Idx(7, false), Idx(7, false), true},
                      AnswerCase {"v2UserPresetWithoutBase", AbstractHeader::V2, QByteArray::fromHex("00030509"), true,
                                  Idx(5, true), Idx(5, true), true},
                      AnswerCase {"v2LongerAnswer", AbstractHeader::V2, QByteArray::fromHex("00040801ff"), true,
                                  Idx(8, false), Idx(1, false), false},
                      AnswerCase {
                          "v2ThreeBytes", AbstractHeader::V2, QByteArray::fromHex("000605"), false, {}, {}, false},
                      AnswerCase {"v2Empty", AbstractHeader::V2, QByteArray(), false, {}, {}, false},
                      AnswerCase {"v1Dirty", AbstractHeader::V1, QByteArray::fromHex("0301"), true, Idx(3, false),
                                  Idx(0, false), true},
                      AnswerCase {"v1Clean", AbstractHeader::V1, QByteArray::fromHex("0c02"), true, Idx(12, false),
                                  Idx(0, false), false},
                      AnswerCase {"v1OneByte", AbstractHeader::V1, QByteArray::fromHex("03"), false, {}, {}, false},
                      AnswerCase {"v1Empty", AbstractHeader::V1, QByteArray(), false, {}, {}, false}),
    [](const ::testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST(ActivePresetIdRequest, FinishesWithTheFirstAnswerOfSeveralUnits)
{
    FakeCommunicator transport;
    TestDevice device(&transport, SerialReach, 2);
    auto *request = new ActivePresetIdRequest(&device);
    RequestSpies spies(request);
    request->send();
    EXPECT_EQ(request->nCmdsSent(), 2);
    ASSERT_TRUE(transport.waitForQueued(2));
    // The second unit answers first and ends the request with preset 4. The first unit's later
    // answer with preset 9 must change nothing.
    transport.answer(transport.queued.at(1), QByteArray::fromHex("00000400"));
    ASSERT_EQ(spies.finished.count(), 1);
    transport.answer(transport.queued.at(0), QByteArray::fromHex("00020900"));
    EXPECT_EQ(spies.outcomes(), 1);
    EXPECT_EQ(request->activePresetIdx(), Idx(4, false));
    TestSupport::drainDeferredDeletes();
}
