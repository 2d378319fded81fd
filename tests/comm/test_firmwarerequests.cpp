/*
 * Runs the firmware version and upload requests against a fake transport, from the commands they
 * queue to the single outcome they report. Each test creates a request, attaches spies, calls
 * send(), waits for the queued commands and then answers, refuses or reports progress on them. A
 * request that cannot be carried out reports failure from the event loop and queues nothing. The
 * tests never delete a request themselves; deferred deletes are drained while transport and device
 * still exist.
 */
#include "comm/testfiles.h"
#include "fakecommunicator.h"
#include "requestspies.h"
#include "testdevice.h"

#include "comm/base/basicheader.h"
#include "comm/firmwareuploadrequest.h"
#include "comm/firmwareversionrequest.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

namespace test_firmwarerequests {

namespace {
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB7"));

// The message data of a version answer: two unused bytes, then firmware, current and required boot-loader
// versions.
QByteArray versionAnswer(quint32 firmware, quint32 currentBl, quint32 requiredBl)
{
    // The three versions end at byte 14; the remaining four bytes stay zero.
    QByteArray msg(18, '\0');
    // A version is one 32-bit number with the major part in the highest byte, sent lowest byte
    // first: 0x02040100 goes out as 00 01 04 02 and is read back as 2.4.1.0.
    qToLittleEndian(firmware, msg.data() + 2);
    qToLittleEndian(currentBl, msg.data() + 6);
    qToLittleEndian(requiredBl, msg.data() + 10);
    return msg;
}

// The message data of a command, behind the block size that a block transfer puts in front.
QByteArray bodyBehindBlockSize(const DeviceCommand &cmd)
{
    return cmd.header->msgData().mid(4);
}

class FirmwareRequests : public ::testing::Test
{
protected:
    // Tests whose transport is a fixture member rely on this to delete finished requests before
    // that member goes.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    QString writeFile(const QByteArray &content)
    {
        // The counter gives every file its own name, fw1, fw2 and so on, so a second call in one
        // test does not overwrite the first file.
        return TestFiles::write(dir.filePath(QStringLiteral("fw%1.sfwu").arg(++m_files)), content);
    }

    QTemporaryDir dir;
    FakeCommunicator transport;

private:
    int m_files = 0;
};
} // namespace

TEST_F(FirmwareRequests, VersionRequestAsksEveryComponentAndKeepsTheAnswersInOrder)
{
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V2, 3);
    auto *request = new FirmwareVersionRequest(&device);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(3));
    ASSERT_EQ(transport.queued.size(), 3);
    // One command for each component, queued in component order, so the index in the queue is also
    // the component number.
    for (int i = 0; i < 3; ++i) {
        const DeviceCommand &cmd = transport.queued.at(i);
        EXPECT_EQ(cmd.componentId(), i);
        EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgDeviceData);
        EXPECT_TRUE(cmd.header->isFlagSet(BasicHeader::EXP));
        EXPECT_TRUE(cmd.header->isFlagSet(BasicHeader::REQ));
        // A version query carries no block transfer, unlike the upload commands further down, so
        // its payload is empty as well.
        EXPECT_FALSE(cmd.header->isFlagSet(BasicHeader::BLS));
        EXPECT_EQ(cmd.header->msgData(), QByteArray::fromHex("01000000"));
        EXPECT_TRUE(cmd.payload.isEmpty());
    }
    // The numbers differ between components and fields, so an answer stored under the wrong index
    // or read at the wrong offset would be noticed.
    transport.answer(transport.queued.at(0), versionAnswer(0x02040100, 0x01000000, 0x01000000));
    transport.answer(transport.queued.at(1), versionAnswer(0x02040101, 0x01000001, 0x01000002));
    // Two of three answers are not enough: the request finishes with the last one.
    EXPECT_EQ(spies.outcomes(), 0);
    transport.answer(transport.queued.at(2), versionAnswer(0x02040102, 0x01000003, 0x02010004));
    ASSERT_EQ(spies.finished.count(), 1);
    // Results are read before control goes back to the event loop, where a deferred delete could
    // take the request away.
    EXPECT_EQ(request->nAnswers(), 3);
    EXPECT_EQ(request->firmwareVersion(0), FirmwareVersionNumber(2, 4, 1, 0));
    EXPECT_EQ(request->currentBootloaderVersion(1), FirmwareVersionNumber(1, 0, 0, 1));
    EXPECT_EQ(request->requiredBootloaderVersion(1), FirmwareVersionNumber(1, 0, 0, 2));
    EXPECT_EQ(request->requiredBootloaderVersion(2), FirmwareVersionNumber(2, 1, 0, 4));
    // No answer with that index: the invalid version rather than a read past the list.
    EXPECT_FALSE(request->firmwareVersion(3).isValid());
    EXPECT_FALSE(request->firmwareVersion(-1).isValid());
}

TEST_F(FirmwareRequests, ShortVersionAnswerReadsZerosBehindItsEnd)
{
    TestDevice device(&transport, SerialReach);
    auto *request = new FirmwareVersionRequest(&device);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    // Ten bytes end with the current boot-loader version; the required one lies wholly behind them.
    transport.answer(transport.queued.first(),
                     QByteArray::fromHex("0000"
                                         "00010203"
                                         "0405"
                                         "0607"));
    ASSERT_EQ(spies.finished.count(), 1);
    EXPECT_EQ(request->firmwareVersion(0), FirmwareVersionNumber(3, 2, 1, 0));
    EXPECT_EQ(request->currentBootloaderVersion(0), FirmwareVersionNumber(7, 6, 5, 4));
    EXPECT_EQ(request->requiredBootloaderVersion(0), FirmwareVersionNumber(0, 0, 0, 0));
}

TEST_F(FirmwareRequests, FirstGenerationAnswerToAVersionRequestIsNotCounted)
{
    TestDevice device(&transport, SerialReach);
    auto *request = new FirmwareVersionRequest(&device);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(1));
    const DeviceCommand cmd = transport.queued.first();
    LogCapture log;
    // A first-generation answer is built for a command that went out in the second generation. It
    // is logged and dropped, so the request neither finishes nor fails at this point and stays
    // without an answer.
    transport.respond(cmd, FakeCommunicator::v1Answer(cmd));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Received answer in unsupported protocol version"));
    EXPECT_EQ(spies.outcomes(), 0);
    EXPECT_EQ(request->nAnswers(), 0);
}

TEST_F(FirmwareRequests, FirstGenerationDeviceGetsNeitherVersionRequestNorUpload)
{
    const QString path = writeFile("abc");
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V1);
    // The device speaks only the first protocol generation. Both requests are valid in every other
    // respect, the upload having a readable file, so the generation is what makes them fail.
    QList<BasicRequest *> requests {new FirmwareVersionRequest(&device),
                                    new FirmwareUploadRequest(&device, path, FirmwareUploadRequest::Firmware, 0xFF)};
    for (BasicRequest *request : requests) {
        RequestSpies spies(request);
        request->send();
        // QSignalSpy::wait notices only signals that arrive while it waits. A failure reported
        // inside send() would be missed, so this also checks that it comes later from the event
        // loop.
        ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
        EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
    }
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(FirmwareRequests, UploadCommandsByModeAndComponent)
{
    struct Case
    {
        FirmwareUploadRequest::UploadMode mode;
        unsigned char component;
        QList<int> expectedComponents;
        char modeByte;
    };
    // Component 0xFF addresses all components and gives one command for each of the three, while 0
    // means just the first one. The mode shows up as the first body byte, 1 for the boot loader
    // and 0 for firmware.
    const QList<Case> cases {
        {FirmwareUploadRequest::Bootloader, 2, {2}, 1},
        {FirmwareUploadRequest::Firmware, 0xFF, {0, 1, 2}, 0},
        {FirmwareUploadRequest::Firmware, 0, {0}, 0},
    };
    const QByteArray content = QByteArray(")ZUB)FWU") + QByteArray(1500, 'x');
    const QString path = writeFile(content);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.component));
        // A transport for each case keeps the queue free of commands from the case before.
        FakeCommunicator local;
        TestDevice device(&local, SerialReach, 1, AbstractHeader::V2, 3);
        auto *request = new FirmwareUploadRequest(&device, path, c.mode, c.component);
        RequestSpies spies(request);
        request->send();
        ASSERT_TRUE(local.waitForQueued(c.expectedComponents.size()));
        ASSERT_EQ(local.queued.size(), c.expectedComponents.size());
        for (int i = 0; i < local.queued.size(); ++i) {
            const DeviceCommand &cmd = local.queued.at(i);
            EXPECT_EQ(cmd.componentId(), c.expectedComponents.at(i));
            EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgFirmwareUpload);
            EXPECT_TRUE(cmd.header->isFlagSet(BasicHeader::BLS));
            // The body is the mode byte followed by three zero bytes; the file itself goes
            // separately as the payload, unaltered.
            EXPECT_EQ(bodyBehindBlockSize(cmd), QByteArray(1, c.modeByte) + QByteArray(3, '\0'));
            EXPECT_EQ(cmd.payload, content);
        }
        for (int i = 0; i < local.queued.size(); ++i) {
            // Checked before every answer, so finishing early, for example after the first of
            // three confirmations, would fail here.
            EXPECT_EQ(spies.outcomes(), 0);
            local.answer(local.queued.at(i));
        }
        EXPECT_EQ(spies.finished.count(), 1);
        // Deletes the request while the device and transport of this round are still in scope.
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(FirmwareRequests, UploadProgressCountsTheConfirmedCommands)
{
    const QString path = writeFile(QByteArray(600, 'y'));
    for (const int nComponents : {1, 2}) {
        SCOPED_TRACE(nComponents);
        FakeCommunicator local;
        TestDevice device(&local, SerialReach, 1, AbstractHeader::V2, nComponents);
        auto *request = new FirmwareUploadRequest(&device, path, FirmwareUploadRequest::Firmware, 0xFF);
        RequestSpies spies(request);
        request->send();
        ASSERT_TRUE(local.waitForQueued(nComponents));
        if (nComponents == 1) {
            // With a single command, its own progress is the overall progress.
            local.progress(local.queued.at(0), 0.25);
            ASSERT_EQ(spies.progressed.count(), 1);
            EXPECT_DOUBLE_EQ(spies.progressed.at(0).at(0).toDouble(), 0.25);
        } else {
            // Each of two commands counts for half. Half of the first gives 0.5 / 2 = 0.25; with
            // the first confirmed, half of the second gives (1 + 0.5) / 2 = 0.75.
            local.progress(local.queued.at(0), 0.5);
            local.answer(local.queued.at(0));
            local.progress(local.queued.at(1), 0.5);
            // Two reports, not three: confirming the first command does not report progress by
            // itself.
            ASSERT_EQ(spies.progressed.count(), 2);
            EXPECT_DOUBLE_EQ(spies.progressed.at(0).at(0).toDouble(), 0.25);
            EXPECT_DOUBLE_EQ(spies.progressed.at(1).at(0).toDouble(), 0.75);
        }
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(FirmwareRequests, UnreadableOrEmptyFileIsNotUploaded)
{
    TestDevice device(&transport, SerialReach);
    // A path with no file behind it and a file of zero bytes are treated alike, down to the same
    // warning.
    for (const QString &path : {dir.filePath("missing.sfwu"), writeFile(QByteArray())}) {
        SCOPED_TRACE(path.toStdString());
        auto *request = new FirmwareUploadRequest(&device, path, FirmwareUploadRequest::Firmware, 0xFF);
        RequestSpies spies(request);
        LogCapture log;
        request->send();
        ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
        EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
        EXPECT_TRUE(log.contains(QtWarningMsg, "cannot be read or is empty"));
    }
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(FirmwareRequests, FileBeyondWhatOneBlockTransferCountsIsNotUploaded)
{
    // A transfer counts its blocks of 512 bytes in 16 bits: one block more would go out with a count and numbers that
    // wrapped to small ones.
    constexpr int Largest = 0xFFFF * 512;
    const struct
    {
        int size;
        bool uploaded;
    } cases[] = {{Largest, true}, {Largest + 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        FakeCommunicator wire;
        TestDevice device(&wire, SerialReach);
        // The larger file is readable, so it is its size alone that stops the request.
        auto *request = new FirmwareUploadRequest(&device, writeFile(QByteArray(c.size, '\x5a')),
                                                  FirmwareUploadRequest::Firmware, 0);
        RequestSpies spies(request);
        LogCapture log;
        request->send();
        if (c.uploaded) {
            ASSERT_TRUE(wire.waitForQueued(1));
            EXPECT_EQ(wire.queued.first().payload.size(), c.size);
            // The command is never answered, so the request is ended here, before its device and
            // transport go out of scope.
            request->abort();
        } else {
            ASSERT_TRUE(spies.failed.wait(TestSupport::WillHappenMs));
            EXPECT_EQ(spies.reason(), BasicRequest::ErrorProcessing);
            EXPECT_TRUE(log.contains(QtWarningMsg, "too large")) << log.texts().join(QLatin1Char('\n')).toStdString();
            // The size is checked before anything is queued; no part of the file goes out.
            EXPECT_TRUE(wire.queued.isEmpty());
        }
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(FirmwareRequests, RejectedUploadFails)
{
    const QString path = writeFile("firmware");
    TestDevice device(&transport, SerialReach, 1, AbstractHeader::V2, 2);
    auto *request = new FirmwareUploadRequest(&device, path, FirmwareUploadRequest::Firmware, 0xFF);
    RequestSpies spies(request);
    request->send();
    ASSERT_TRUE(transport.waitForQueued(2));
    transport.answer(transport.queued.at(0));
    // One refusal is enough to fail the whole request, even though the other component has
    // accepted its upload. The outcome is a failure only, with no finished signal beside it.
    transport.answerError(transport.queued.at(1), 3);
    ASSERT_EQ(spies.failed.count(), 1);
    EXPECT_EQ(spies.reason(), BasicRequest::RejectedByDevice);
    EXPECT_EQ(spies.finished.count(), 0);
}

} // namespace test_firmwarerequests
