/*
 * Checks the requests that read and write a device's identity record, with a FakeCommunicator in
 * place of the transport. A test sends a request, waits until its commands are queued, and then
 * plays the device by answering them in an order of its choice. RequestSpies records how the
 * request ends, and LogCapture holds the warnings that explain a failure. The read tests cover
 * payload sizes, unique ids and several components; the write tests cover the bytes sent to each
 * member or component and how their answers add up to one outcome.
 */
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/v1devicecommandfactory.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/submitdevicedatarequest.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB6"));
const ConnectionInfo NetworkReach(QHostAddress(QStringLiteral("192.0.2.17")));
// Where the name field starts within the serialised record; the two bytes in front of a
// second-generation record are not included.
constexpr int NameOffset = 33;

tDeviceData makeRecord(quint16 serial, const QString &name = QStringLiteral("Amp"))
{
    tDeviceData record;
    record.setTypeId(0x0B07);
    record.setSerial(serial);
    record.setName(name);
    return record;
}

// A second-generation device-data answer: two bytes the request skips, the record, the extension.
QByteArray v2Payload(const tDeviceData &record, const QByteArray &extension = QByteArray())
{
    return QByteArray::fromHex("0000") + record.toByteArray() + extension;
}

// Takes the fake's regular answer and replaces its unique id, so that a test can decide which
// device seems to have answered.
AbstractHeaderPtr v2AnswerFrom(const DeviceCommand &cmd, const QByteArray &msgData, quint32 uniqueId)
{
    BasicHeader header(FakeCommunicator::v2Answer(cmd, msgData)->data());
    header.setUniqueId(uniqueId);
    return AbstractHeaderPtr(new BasicHeader(header));
}

class DeviceDataRequestTest : public ::testing::Test
{
protected:
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    FakeCommunicator transport;
    LogCapture log;
};
using RetrieveDeviceDataRequestTest = DeviceDataRequestTest;
using SubmitDeviceDataRequestTest = DeviceDataRequestTest;

struct PayloadCase
{
    const char *name;
    AbstractHeader::ProtocolVersion version;
    // Doubles as the switch between the two outcomes: null means the request must finish, and a
    // text means it must fail.
    QByteArray payload;
    // Empty: the request fails with ErrorProcessing and logs this warning.
    const char *warning;
    QByteArray extension;
};

std::ostream &operator<<(std::ostream &os, const PayloadCase &c)
{
    return os << c.name;
}

// Fills the whole name field with letters and leaves no room for a terminator. For a
// second-generation payload the record starts at 2, so writing begins at 2 + 33 = 35; for the
// first generation it begins at 33. The payload is taken by value, so the shared Record stays
// intact.
QByteArray unterminatedName(QByteArray payload, int recordOffset)
{
    payload.replace(recordOffset + NameOffset, tDeviceData::NameFieldSize, QByteArray(tDeviceData::NameFieldSize, 'N'));
    return payload;
}

const QByteArray Record = makeRecord(7).toByteArray();
const QByteArray Extension = QByteArray::fromHex("0406aabbccdd");

class RetrieveDeviceDataPayloads : public ::testing::TestWithParam<PayloadCase>
{
protected:
    void TearDown() override { TestSupport::drainDeferredDeletes(); }
};
} // namespace

TEST_P(RetrieveDeviceDataPayloads, AcceptsOnlyWholeRecordsWithATerminatedName)
{
    const PayloadCase c = GetParam();
    LogCapture log;
    FakeCommunicator transport;
    // One component, so a single command is queued and a single answer decides the outcome.
    auto factory = AbstractDeviceCommandFactory::createDeviceCommandFactory(c.version, SerialReach, 1, 0);
    auto *request = new RetrieveDeviceDataRequest(factory.get(), &transport);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand cmd = transport.queued.first();
    // The second generation carries its data inside the message, whereas the first generation
    // delivers it as a separate payload beside the header.
    if (c.version == AbstractHeader::V2)
        transport.respond(cmd, FakeCommunicator::v2Answer(cmd, c.payload));
    else
        transport.respond(cmd, FakeCommunicator::v1Answer(cmd), c.payload);

    if (c.warning) {
        ASSERT_EQ(spies.failed.count(), 1);
        EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
        EXPECT_TRUE(log.contains(QtWarningMsg, QString::fromLatin1(c.warning))) << log.texts().join('\n').toStdString();
        return;
    }
    ASSERT_EQ(spies.finished.count(), 1);
    ASSERT_EQ(request->deviceData().size(), 1);
    EXPECT_EQ(request->deviceData().first().serial(), 7);
    EXPECT_EQ(request->deviceData().first().name(), QStringLiteral("Amp"));
    EXPECT_EQ(request->extension(0).bytes(), c.extension);
    // A request made from a factory has no id of its own and takes over that of the answer.
    EXPECT_EQ(request->uniqueId(), FakeCommunicator::DeviceUniqueId);
}

// The sizes sit on both sides of the limit. A second-generation answer needs 2 + 68 = 70 bytes, so
// 70 pass and 69 fail, and a bare 68-byte record fails as well; a first-generation answer needs
// 68, so 67 fail. Extra bytes become the extension in the second generation and are ignored in the
// first.
INSTANTIATE_TEST_SUITE_P(
    RetrieveDeviceDataRequest, RetrieveDeviceDataPayloads,
    ::testing::Values(
        PayloadCase {"V2Exact70", AbstractHeader::V2, QByteArray(2, '\0') + Record, nullptr, QByteArray()},
        PayloadCase {"V2WithExtension", AbstractHeader::V2, QByteArray(2, '\0') + Record + Extension, nullptr,
                     Extension},
        PayloadCase {"V2Of69", AbstractHeader::V2, (QByteArray(2, '\0') + Record).left(69),
                     "Size of received data is too small: 69", QByteArray()},
        PayloadCase {"V2Of68", AbstractHeader::V2, Record, "Size of received data is too small: 68", QByteArray()},
        PayloadCase {"V2Empty", AbstractHeader::V2, QByteArray(), "Size of received data is too small: 0",
                     QByteArray()},
        PayloadCase {"V2UnterminatedName", AbstractHeader::V2,
                     unterminatedName(QByteArray(2, '\0') + Record + Extension, 2), "Received invalid data.",
                     QByteArray()},
        PayloadCase {"V1Exact68", AbstractHeader::V1, Record, nullptr, QByteArray()},
        PayloadCase {"V1TrailingBytesIgnored", AbstractHeader::V1, Record + Extension, nullptr, QByteArray()},
        PayloadCase {"V1Of67", AbstractHeader::V1, Record.left(67), "Size of received data is too small: 67",
                     QByteArray()},
        PayloadCase {"V1UnterminatedName", AbstractHeader::V1, unterminatedName(Record, 0), "Received invalid data.",
                     QByteArray()}),
    [](const ::testing::TestParamInfo<PayloadCase> &info) { return info.param.name; });

TEST_F(RetrieveDeviceDataRequestTest, EveryComponentAnswersUnderTheFirstAnswersUniqueId)
{
    V2DeviceCommandFactory factory(NetworkReach, 3, 5000);
    auto *request = new RetrieveDeviceDataRequest(&factory, &transport);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(3));
    EXPECT_EQ(request->hostAddress(), NetworkReach.hostAddress);
    // Zero means that no device is demanded yet; the first answer to arrive sets the id that the
    // others must share.
    EXPECT_EQ(request->uniqueId(), 0u);

    // Answers arrive out of component order; the records keep arrival order.
    transport.respond(transport.queued.at(2), v2AnswerFrom(transport.queued.at(2), v2Payload(makeRecord(12)), 0x77));
    EXPECT_EQ(request->uniqueId(), 0x77u);
    transport.respond(transport.queued.at(0), v2AnswerFrom(transport.queued.at(0), v2Payload(makeRecord(10)), 0x77));
    // Two of three components have answered, so the request must still be open.
    EXPECT_EQ(spies.outcomes(), 0);
    transport.respond(transport.queued.at(1),
                      v2AnswerFrom(transport.queued.at(1), v2Payload(makeRecord(11), Extension), 0x77));
    ASSERT_EQ(spies.finished.count(), 1);
    QList<quint16> serials;
    for (const tDeviceData &record : request->deviceData())
        serials.append(record.serial());
    // The answers came from components 2, 0 and 1, which gives the serials 12, 10, 11. The
    // extension sent by component 1 is therefore found at index 2.
    EXPECT_EQ(serials, (QList<quint16> {12, 10, 11}));
    // One block per second-generation answer, in arrival order.
    EXPECT_TRUE(request->extension(0).isEmpty());
    EXPECT_EQ(request->extension(2).bytes(), Extension);
    // An index beyond the last answer gives an empty extension.
    EXPECT_TRUE(request->extension(3).isEmpty());
}

TEST_F(RetrieveDeviceDataRequestTest, AnAnswerUnderAnotherUniqueIdFails)
{
    V2DeviceCommandFactory factory(NetworkReach, 2, 0);
    auto *request = new RetrieveDeviceDataRequest(&factory, &transport);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(2));
    transport.respond(transport.queued.at(0), v2AnswerFrom(transport.queued.at(0), v2Payload(makeRecord(1)), 0xAB));
    // The first answer has fixed the id at 0xAB, so this one is refused although its record is
    // valid.
    transport.respond(transport.queued.at(1), v2AnswerFrom(transport.queued.at(1), v2Payload(makeRecord(2)), 0xCD));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("The request sent to 0xab was answered by 0xcd . Is there an IP conflict?")));
}

TEST_F(RetrieveDeviceDataRequestTest, ARequestOfADeviceDemandsItsUniqueIdAndUsesItsCurrentFactory)
{
    DirectlyConnectedDevice device(&transport, SerialReach, 0x1234, AbstractHeader::V2);
    // Unlike a request made from a factory, this one knows its id from the start, so even the
    // first answer can be wrong.
    auto *request = new RetrieveDeviceDataRequest(&device);
    EXPECT_EQ(request->uniqueId(), 0x1234u);
    // The device moves before the request is sent: the read goes to the new reach.
    device.setContactData(NetworkReach, AbstractHeader::V2);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(transport.queued.first().connectionInfo, NetworkReach);
    EXPECT_EQ(request->hostAddress(), NetworkReach.hostAddress);
    // The fake answers under its own id, 0xc0ffee, and not under 0x1234, so the request fails in
    // spite of a well-formed record.
    transport.answer(transport.queued.first(), v2Payload(makeRecord(3)));
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("The request sent to 0x1234 was answered by 0xc0ffee")));
}

TEST_F(RetrieveDeviceDataRequestTest, FirstGenerationAnswersLeaveNoExtension)
{
    V1DeviceCommandFactory factory(SerialReach, 2);
    auto *request = new RetrieveDeviceDataRequest(&factory, &transport);
    RequestSpies spies(request);
    request->send();
    // The first generation reads the whole device with one command.
    ASSERT_TRUE(transport.waitForQueued(1));
    // One record completes the request although the factory was made for two components, and the
    // bytes after it are dropped.
    transport.respond(transport.queued.first(), FakeCommunicator::v1Answer(transport.queued.first()),
                      Record + Extension);
    ASSERT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(transport.queued.size(), 1);
    EXPECT_TRUE(request->extension(0).isEmpty());
    // A serial connection has no host address to report.
    EXPECT_TRUE(request->hostAddress().isNull());
}

namespace {
// Members whose records differ by their serial number, as the members of a group would.
class MemberPatchingDevice : public TestDevice
{
public:
    using TestDevice::TestDevice;
    tDeviceData patchDeviceDataForMember(const tDeviceData &record, int member) const override
    {
        tDeviceData patched = record;
        patched.setSerial(quint16(100 + member));
        return patched;
    }
};

// The u16 selector and what follows it in a device-data write.
struct WrittenDeviceData
{
    // Zero announces the record followed by the extension, one the extension alone.
    quint16 selector;
    QByteArray rest;
};

WrittenDeviceData written(const DeviceCommand &cmd)
{
    const QByteArray msg = cmd.header->msgData();
    // The selector is little-endian: the bytes 01 00 give 1. The message must hold at least these
    // two bytes.
    return {quint16(quint8(msg.at(0)) | quint8(msg.at(1)) << 8), msg.mid(2)};
}
} // namespace

TEST_F(SubmitDeviceDataRequestTest, SubmitSendsEachMemberItsPatchedRecordAndFinishesWithTheLastAnswer)
{
    MemberPatchingDevice device(&transport, SerialReach, 2);
    QSignalSpy announced(&device, &Device::requestSent);
    auto *request = new SubmitDeviceDataRequest(&device, makeRecord(1), Extension);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(2));
    // Sending the request directly does not make the device emit requestSent.
    EXPECT_EQ(announced.count(), 0);
    for (int member = 0; member < 2; ++member) {
        const DeviceCommand &cmd = transport.queued.at(member);
        EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgDeviceData);
        EXPECT_EQ(cmd.componentId(), V2DeviceCommandFactory::DeviceLevel);
        const WrittenDeviceData w = written(cmd);
        EXPECT_EQ(w.selector, 0);
        // The patch replaces serial 1 by 100 for the first member and 101 for the second, while
        // the extension goes to both unchanged.
        EXPECT_EQ(w.rest, makeRecord(quint16(100 + member)).toByteArray() + Extension);
    }
    // The second member answers first, so the request has to count answers rather than wait for
    // the last command.
    transport.answer(transport.queued.at(1));
    EXPECT_EQ(spies.outcomes(), 0);
    transport.answer(transport.queued.at(0));
    EXPECT_EQ(spies.finished.count(), 1);
}

TEST_F(SubmitDeviceDataRequestTest, SubmitOfTheExtensionAloneSendsNoRecord)
{
    TestDevice device(&transport, SerialReach);
    auto *request = new SubmitDeviceDataRequest(&device, Extension);
    EXPECT_TRUE(request->isExtensionOnly());
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    const WrittenDeviceData w = written(transport.queued.first());
    EXPECT_EQ(w.selector, 1);
    EXPECT_EQ(w.rest, Extension);
    // An error answer from the device is reported as RejectedByDevice, apart from the
    // ErrorProcessing used for data the request cannot accept.
    transport.answerError(transport.queued.first(), DeviceError::BadRequest);
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
}

TEST_F(SubmitDeviceDataRequestTest, FirstGenerationDevicesGetTheRecordPerComponentAndNeverAnEmptyOne)
{
    // One member with two components on the first generation: the record goes out twice, and the
    // extension is left out of both commands.
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V1, 2);
    auto *write = new SubmitDeviceDataRequest(&device, makeRecord(5), Extension);
    RequestSpies writeSpies(write);
    write->send();
    ASSERT_TRUE(transport.waitForQueued(2));
    for (const DeviceCommand &cmd : qAsConst(transport.queued))
        EXPECT_EQ(cmd.payload, makeRecord(5).toByteArray());
    transport.answer(transport.queued.at(0));
    transport.answer(transport.queued.at(1));
    EXPECT_EQ(writeSpies.finished.count(), 1);

    // The first generation carries no extension: its factory would write an all-zero record instead.
    transport.queued.clear();
    auto *extensionOnly = new SubmitDeviceDataRequest(&device, Extension);
    RequestSpies spies(extensionOnly);
    extensionOnly->send();
    // The failure is not signalled from within send() but later, from the event loop, so the test
    // has to wait for it.
    EXPECT_EQ(spies.outcomes(), 0);
    ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
    EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    EXPECT_TRUE(transport.queued.isEmpty());
}
