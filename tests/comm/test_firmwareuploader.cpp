/*
 * Drives firmware updates from choosing a file to the device's return, over a fake transport whose
 * queued commands a test answers, fails or times out by hand. The base fixture writes files to a
 * temporary folder, and the fixtures derived from it add a device, then two components, preset
 * saving or a first-generation device on the loopback. A test prepares the files, calls
 * makeUploader(), starts performUpdateProcedure() and then plays the device's part step by step,
 * while signal spies record progress, texts and the end. The order matters: files and boot loaders
 * are in place before the uploader is made, and the device goes offline and online again after the
 * switch command is answered. First-generation tests run the real TFTP server on its own thread,
 * so they depend on a free port and on the event loop.
 */
#include "comm/testfiles.h"
#include "fakecommunicator.h"
#include "testconfigrepo.h"
#include "testdevice.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/firmwareuploader.h"
#include "comm/firmwareuploadstrategy.h"
#include "comm/presetbackup.h"
#include "comm/tftp/tftpserver.h"
#include "comm/zubfirmwarerepository.h"
#include "preset/devicepreset.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>

#include <atomic>
#include <memory>

namespace test_firmwareuploader {

namespace {
// The reach of the fixture's device unless a derived fixture passes another. A serial device waits
// for the plain time-out interval, while a link-local network address is given more, so the 30000
// ms expected further down holds for this reach.
const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB5"));
using Idx = PresetInfoList::Index;
// The uploader's texts name the device, so the expected sentences are put together from this
// constant and stay in step with the record the fixture gives the device.
const QString DeviceName = QStringLiteral("Stage Left");
const FirmwareVersionNumber RunningFirmware(2, 4, 1, 0);

// Builds an image without a container header. The family follows from two words of four bytes at
// offsets 128 and 132: equal words are expected to give RYN, different ones SBY.
QByteArray plainFirmware(bool ryn)
{
    QByteArray bytes(300, 'p');
    // Each replacement puts four bytes in the place of four, so the array keeps its 300 bytes and
    // the later offsets stay where they are. A mark of another length would shift the words at 128
    // and 132 and change the family found.
    bytes.replace(32, 4, QByteArray::fromHex("EFBEADDE"));
    bytes.replace(128, 4, "ABCD");
    bytes.replace(132, 4, ryn ? "ABCD" : "ABCE");
    return bytes;
}

// A version answer: firmware, current and required boot-loader versions behind two unused bytes.
QByteArray versionAnswer(const FirmwareVersionNumber &current, const FirmwareVersionNumber &required)
{
    // The firmware fills bytes 2 to 5, the current boot loader 6 to 9 and the required one 10 to
    // 13, in little-endian order, and the last four bytes stay zero. Cutting the answer to 10
    // bytes therefore keeps the firmware and the current version but drops the required one.
    QByteArray msg(18, '\0');
    qToLittleEndian(RunningFirmware.toUint32(), msg.data() + 2);
    qToLittleEndian(current.toUint32(), msg.data() + 6);
    qToLittleEndian(required.toUint32(), msg.data() + 10);
    return msg;
}

const QPair<FirmwareVersionNumber, FirmwareVersionNumber> BlUpToDate {{1, 0, 0, 0}, {1, 0, 0, 0}};

// Records the uploader's three signals from the moment it is built. It has to exist before
// performUpdateProcedure() is called, because some refusals emit finished() before that call
// returns, and a spy attached later would miss them.
struct UploaderSpies
{
    explicit UploaderSpies(FirmwareUploader *uploader)
        : finished(uploader, &FirmwareUploader::finished)
        , progressed(uploader, &FirmwareUploader::transferProgressed)
        , texts(uploader, &FirmwareUploader::logOutputAvailable)
    {
    }
    // Needs at least one recorded finished() signal, as last() has no element to give on an empty
    // list. Tests therefore assert the count before they read the status.
    FirmwareUploader::Status status() const { return finished.last().at(0).value<FirmwareUploader::Status>(); }
    // Unlike status(), this copes with an uploader that has said nothing yet and gives an empty
    // string.
    QString lastText() const { return texts.isEmpty() ? QString() : texts.last().at(0).toString(); }
    QStringList allTexts() const
    {
        // Collects the texts in the order they were emitted. A contains() on the result compares
        // whole texts, so a sentence with and without its final full stop counts as two different
        // ones.
        QStringList result;
        for (const QList<QVariant> &args : texts)
            result.append(args.at(0).toString());
        return result;
    }
    // Like status(), this needs one recorded signal first. The value is the progress of the whole
    // procedure, with saving and restoring of presets counted in, not that of the current
    // transfer.
    double lastProgress() const { return progressed.last().at(0).toDouble(); }

    QSignalSpy finished;
    QSignalSpy progressed;
    QSignalSpy texts;
};

// Gives each test a temporary folder of its own, which is removed with the fixture. Tests that
// need no device use it directly.
class FirmwareFiles : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        return TestFiles::write(dir.filePath(name), content);
    }

    QTemporaryDir dir;
};

// A second-generation device on a serial line with a fake transport, a firmware folder and an uploader.
class UploaderTest : public FirmwareFiles
{
protected:
    // Sets up a device that has already reported its data, so an update can start at once. Derived
    // fixtures choose the number of components, the reach and the protocol generation. The
    // generation and the type of the chosen file together decide which strategy the uploader
    // takes.
    explicit UploaderTest(int nComponents = 1, const ConnectionInfo &reach = SerialReach,
                          AbstractHeader::ProtocolVersion version = AbstractHeader::V2)
        : device(&transport, reach, FakeCommunicator::DeviceUniqueId, version)
    {
        tDeviceData record;
        record.setTypeId(0x90);
        record.setVendorId(QelTypes::VendorId(1));
        record.setFirmwareVersion(RunningFirmware);
        record.setName(DeviceName);
        // The component count given here is the number of version requests and uploads an update
        // makes, so a test has to answer as many. The two null pointers leave the device without
        // preset conversion, and the backup fixture initialises it again with both.
        device.init(DeviceData(record), nullptr, nullptr, nComponents, DeviceDataExtension());
        // A device of several components reads its data again at once; that is not the update's business.
        if (nComponents > 1 && transport.waitForQueued(1))
            transport.queued.clear();
        // The folder starts empty, so an update that needs a boot loader is refused unless the
        // test adds one.
        EXPECT_TRUE(QDir(dir.path()).mkdir("firmware"));
        // The file is 2008 bytes long: a header of 8 and an image of 2000. A second-generation
        // device gets it whole, while the first-generation server hands out the 2000 bytes alone,
        // in four TFTP blocks (three of 512 and one of 464).
        firmware = write("update.sfwu", QByteArray(")ZUB)FWU") + QByteArray(2000, 'f'));
    }
    // Runs before the fixture's members are destroyed, so objects queued for deletion go while the
    // uploader, the device and the transport still exist.
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // Puts a boot loader into the folder the repository is built on. The version stands in the
    // file name, not in the content. Tests call this before makeUploader(), so that the repository
    // finds the file there when it is created.
    void addBootloader(const QString &name, const QByteArray &content = ")DAV)FWU boot loader")
    {
        write("firmware/" + name, content);
    }

    // Creates the repository, the uploader and the spies from the present state of the folder and
    // of the member firmware. A test that wants another file assigns firmware first. Calling it
    // again in a loop replaces the three objects, so the recorded signals start from zero in each
    // pass.
    FirmwareUploader &makeUploader()
    {
        repository = std::make_unique<ZubFirmwareRepository>(dir.filePath("firmware"));
        uploader = std::make_unique<FirmwareUploader>("zub_tftp_tmp", repository.get());
        uploader->setFirmwareFile(firmware);
        spies = std::make_unique<UploaderSpies>(uploader.get());
        return *uploader;
    }

    // The next command of the message type, waiting for it; the commands queued before it are dropped.
    DeviceCommand next(int msgType)
    {
        DeviceCommand found;
        // The check is not fatal because the method returns a value, which the fatal assertions do
        // not allow. After a time-out the caller goes on with an empty command.
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                while (!transport.queued.isEmpty()) {
                    const DeviceCommand cmd = transport.queued.takeFirst();
                    if (cmd.header->msgType() == msgType) {
                        found = cmd;
                        return true;
                    }
                }
                return false;
            },
            TestSupport::WillHappenMs))
            << "no command of type " << msgType;
        return found;
    }

    // Answers a version request on every component with the versions given per component.
    void answerVersions(const QList<QPair<FirmwareVersionNumber, FirmwareVersionNumber>> &currentAndRequired)
    {
        for (const auto &versions : currentAndRequired) {
            const DeviceCommand cmd = next(BasicHeader::MsgDeviceData);
            transport.answer(cmd, versionAnswer(versions.first, versions.second));
        }
    }

    // Takes a second-generation update without due boot loaders through to the device's return.
    void passTheUpdate()
    {
        answerVersions({BlUpToDate});
        transport.answer(next(BasicHeader::MsgFirmwareUpload));
        transport.answer(next(BasicHeader::MsgBootloader));
        device.setConnectionAlive(false);
        device.setConnectionAlive(true);
        answerVersions({BlUpToDate});
    }

    // Declared before the device, which takes its address when it is built. Members are destroyed
    // in reverse order, so the spies and the uploader go first, then the repository and the
    // device, and the transport last of these.
    FakeCommunicator transport;
    DirectlyConnectedDevice device;
    QString firmware;
    std::unique_ptr<ZubFirmwareRepository> repository;
    std::unique_ptr<FirmwareUploader> uploader;
    std::unique_ptr<UploaderSpies> spies;
};
} // namespace

// The files are named after their cases and carry no extension, so type and family can come from
// the content alone. Both are decided separately: an unknown tag in front of the mark still makes
// a container, but one of no family.
TEST_F(FirmwareFiles, IdentifiesTheFileByItsHeader)
{
    struct Case
    {
        const char *what;
        QByteArray content;
        FirmwareUploader::FirmwareType type;
        FirmwareUploader::FirmwareFamily family;
    };
    // Eight bytes are swapped for eight, so the rest of the image keeps its offsets. The tag
    // ")ZUB" without ")FWU" behind it must not count, and the file is judged as a plain image by
    // its words at 128 and 132, which gives RYN and not ZUB.
    const QByteArray zubButNoMark = QByteArray(")ZUBxxxx") + plainFirmware(true).mid(8);
    // The "kew" case shows that the 8 header bytes are enough to identify a file. The short plain
    // image ends at byte 130, in the middle of the first word, so the two words cannot be compared
    // and the family falls to SBY. Twenty bytes are too few for either kind.
    const QList<Case> cases {
        {"zub", QByteArray(")ZUB)FWU") + QByteArray(100, 'x'), FirmwareUploader::Sfwu, FirmwareUploader::ZUB},
        {"kew", QByteArray(")KEW)FWU"), FirmwareUploader::Sfwu, FirmwareUploader::KEW},
        {"ryn tag", QByteArray(")RYN)FWU12"), FirmwareUploader::Sfwu, FirmwareUploader::RYN},
        {"unknown tag", QByteArray(")ABC)FWU") + QByteArray(10, 'x'), FirmwareUploader::Sfwu, FirmwareUploader::NONE},
        {"tag without mark", zubButNoMark, FirmwareUploader::Fwu, FirmwareUploader::RYN},
        {"plain, equal words", plainFirmware(true), FirmwareUploader::Fwu, FirmwareUploader::RYN},
        {"plain, different words", plainFirmware(false), FirmwareUploader::Fwu, FirmwareUploader::SBY},
        {"plain, short", plainFirmware(true).left(130), FirmwareUploader::Fwu, FirmwareUploader::SBY},
        {"20 bytes", QByteArray(20, 'z'), FirmwareUploader::Unidentified, FirmwareUploader::NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QString::fromUtf8(c.what), c.content);
        // Created anew in each pass, so a warning from an earlier case cannot satisfy the check at
        // the end of this one.
        LogCapture log;
        FirmwareUploader uploader("zub_tftp_tmp", nullptr);
        uploader.setFirmwareFile(path);
        EXPECT_EQ(uploader.firmwareType(), c.type);
        EXPECT_EQ(uploader.firmwareFamily(), c.family);
        EXPECT_EQ(uploader.firmwareFilename(), QString::fromUtf8(c.what));
        // The static function has to agree with the uploader, since it looks at the same file
        // without one.
        EXPECT_EQ(FirmwareUploader::getFirmwareType(path), c.type);
        // Checked in both directions: the warning must appear for the unidentified file and must
        // stay away for the identified ones.
        EXPECT_EQ(log.contains(QtWarningMsg, "No magic header found, file remains unidentified."),
                  c.type == FirmwareUploader::Unidentified);
    }
}

// A readable file is set first, so that there is a type and a family to lose. If the failed
// opening left the old values in place, the uploader would go on treating the absent file as a ZUB
// container.
TEST_F(FirmwareFiles, UnreadableFileStaysUnidentified)
{
    LogCapture log;
    FirmwareUploader uploader("zub_tftp_tmp", nullptr);
    uploader.setFirmwareFile(write("zub", QByteArray(")ZUB)FWU")));
    uploader.setFirmwareFile(dir.filePath("absent.sfwu"));
    EXPECT_EQ(uploader.firmwareType(), FirmwareUploader::Unidentified);
    EXPECT_EQ(uploader.firmwareFamily(), FirmwareUploader::NONE);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Firmware " + dir.filePath("absent.sfwu") + " could not be opened."));
}

// A file of 8 bytes is a header without an image, and an absent file has neither. Both are refused
// without creating the target, so a caller does not find an empty image there.
TEST_F(FirmwareFiles, DropsTheImageOfASecureFile)
{
    const QString target = dir.filePath("image.bin");
    EXPECT_FALSE(FirmwareUploader::dropSfwuFirmwareTo(write("eight", ")ZUB)FWU"), target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(FirmwareUploader::dropSfwuFirmwareTo(dir.filePath("absent"), target));
    EXPECT_FALSE(QFile::exists(target));

    // The bytes count up and wrap after 255, so a cut at the wrong offset shows in the comparison.
    // The content carries no container mark, which means the first 8 bytes are removed by their
    // number and not by what they say.
    QByteArray content(1000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i);
    // An older target of 5000 bytes is longer than the 992 bytes to be written. Were it
    // overwritten without being emptied first, its tail would remain behind the new image.
    write("image.bin", QByteArray(5000, 'o'));
    ASSERT_TRUE(FirmwareUploader::dropSfwuFirmwareTo(write("full", content), target));
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), content.mid(8));
}

// The setter takes seconds and the getter gives milliseconds. Fractions of a millisecond are cut
// off: 0.0015 s is 1.5 ms and becomes 1. Tests that want a wait to expire soon rely on such
// fractions of a second.
TEST_F(FirmwareFiles, TimeoutInterval)
{
    FirmwareUploader uploader("zub_tftp_tmp", nullptr);
    EXPECT_EQ(uploader.timeoutInterval(), 30000u);
    uploader.setTimeoutInterval(60);
    EXPECT_EQ(uploader.timeoutInterval(), 60000u);
    uploader.setTimeoutInterval(0.0015);
    EXPECT_EQ(uploader.timeoutInterval(), 1u);
}

// Follows one update through its steps: version check, upload, switch, restart and a second
// version check. The text and the progress are checked after the steps, because they are what the
// user sees of the state inside.
TEST_F(UploaderTest, SecondGenerationUpdateFromVersionCheckToTheDevicesReturn)
{
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, true);
    // No preset backup is given, so the procedure is in its uploading phase as soon as the call
    // returns.
    EXPECT_EQ(up.phase(), FirmwareUploader::Uploading);
    // A container file on a second-generation device selects this strategy. A plain file on the
    // same device would lead to the downgrade strategy.
    ASSERT_NE(dynamic_cast<FirmwareUploader::V2UploadStrategy *>(up.strategy()), nullptr);

    const DeviceCommand versions = next(BasicHeader::MsgDeviceData);
    EXPECT_EQ(versions.header->msgData(), QByteArray::fromHex("01000000"));
    transport.answer(versions, versionAnswer({1, 0, 0, 0}, {1, 0, 0, 0}));

    // No boot loader is due: the firmware goes at once, the whole file to every component.
    const DeviceCommand upload = next(BasicHeader::MsgFirmwareUpload);
    EXPECT_EQ(upload.componentId(), 0);
    // The message data beyond their first four bytes are zero for firmware. The byte at position 4
    // is what tells the two kinds of upload apart: it is 1 when the payload is a boot loader.
    EXPECT_EQ(upload.header->msgData().mid(4), QByteArray(4, '\0'));
    EXPECT_EQ(upload.payload, QByteArray(")ZUB)FWU") + QByteArray(2000, 'f'));
    EXPECT_EQ(spies->lastText(), DeviceName + " is preparing for firmware update. This may take a minute...");
    // The upload makes up nine tenths of the update's progress, so half of it gives 0.5 * 0.9 =
    // 0.45. The last tenth is left for the restart and is reached when the device is back.
    transport.progress(upload, 0.5);
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 0.45);
    EXPECT_EQ(spies->lastText(), QString("Uploading firmware to device..."));
    transport.answer(upload);

    // A single switch command follows the uploads, addressed to 0xFF and not to one component. It
    // is sent after the upload has been answered, so the device does not restart on a
    // half-received file.
    const DeviceCommand trigger = next(BasicHeader::MsgBootloader);
    EXPECT_EQ(trigger.componentId(), 0xFF);
    EXPECT_EQ(trigger.header->msgData(), QByteArray(4, '\0'));
    transport.answer(trigger);
    EXPECT_EQ(spies->lastText(), DeviceName + " is initiating the update...");
    // The pointer is tested for its type earlier on, so it is used here without another check. The
    // wait equals the default interval of 30 seconds because the device is on a serial line.
    auto *strategy = dynamic_cast<FirmwareUploader::V2UploadStrategy *>(up.strategy());
    EXPECT_EQ(strategy->waitInterval(), 30000);

    // Going offline is the expected sign that the restart has begun. It changes the text but sends
    // nothing, as no command could reach the device now.
    device.setConnectionAlive(false);
    EXPECT_EQ(spies->lastText(), DeviceName + " is updating itself, waiting for it to come back online...");
    EXPECT_TRUE(transport.queued.isEmpty());
    device.setConnectionAlive(true);
    // The boot loaders are checked once more before the update counts as done.
    answerVersions({BlUpToDate});
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Succeeded);
    EXPECT_EQ(spies->lastText(), DeviceName + " is now up and running with the new firmware.");
    // The same sentence comes twice: the text without a full stop is followed by the uploader's
    // own closing text with one. This looks for the first, the check before it for the second.
    EXPECT_TRUE(spies->allTexts().contains(DeviceName + " is now up and running with the new firmware"));
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 1.0);
    // Back in the idle phase, the uploader can take another update.
    EXPECT_EQ(up.phase(), FirmwareUploader::Idle);
}

// With false as the last argument the device's return is still followed by the version check, but
// the closing text of the uploader is left out. The last text is then the one without a full stop.
TEST_F(UploaderTest, WithoutWaitingSuccessIsReportedWithoutText)
{
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, false);
    passTheUpdate();
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Succeeded);
    EXPECT_EQ(spies->lastText(), DeviceName + " is now up and running with the new firmware");
}

namespace {

// What becomes of the chosen file after it was identified and before the update sends it (the user confirms the
// update, the presets are saved first): the device must get the file as it was checked, never another one.
struct ChangedFileCase
{
    // Also used as the name of the test instance, so it has to be unique and made of letters,
    // digits or underscores.
    const char *what;
    const char *newContent; // null: the file is deleted
};

// The cases change the file in four ways: another family, no container at all, a header with
// nothing behind it, and no file. Reading the path again at the time of the upload would go wrong
// in each of them.
const ChangedFileCase changedFileCases[] = {
    {"ReplacedByAnotherFamilysFirmware", ")DAV)FWUdddddddd"},
    {"ReplacedByAPlainImage", "no firmware at all"},
    {"CutShortToItsHeader", ")ZUB)FWU"},
    {"Deleted", nullptr},
};

// Runs both of the tests below with each way of changing the file, once for the second-generation
// upload and once for the first-generation server.
class UploaderChangedFile : public UploaderTest, public testing::WithParamInterface<ChangedFileCase>
{
};

} // namespace

TEST_P(UploaderChangedFile, TheDeviceGetsTheFileAsItWasIdentified)
{
    FirmwareUploader &up = makeUploader();
    const QByteArray identified = QByteArray(")ZUB)FWU") + QByteArray(2000, 'f');
    // Makes sure the file was recognised before it is changed. Without this, a failure to read it
    // in the first place would look like a failure to keep it.
    ASSERT_EQ(up.familyTag(), QByteArray(")ZUB"));
    // The file is removed and written anew under the same path, so the uploader can give the
    // expected bytes only from what it kept when the file was set.
    ASSERT_TRUE(QFile::remove(firmware));
    if (GetParam().newContent)
        write(QFileInfo(firmware).fileName(), GetParam().newContent);

    up.performUpdateProcedure(&device, nullptr, true);
    answerVersions({BlUpToDate});
    const DeviceCommand upload = next(BasicHeader::MsgFirmwareUpload);
    // The expected bytes include the header, since the second-generation upload sends the
    // container whole.
    EXPECT_EQ(upload.payload, identified);
}

TEST_P(UploaderChangedFile, TheFirstGenerationServerServesTheFileAsItWasIdentified)
{
    FirmwareUploader &up = makeUploader();
    ASSERT_TRUE(QFile::remove(firmware));
    if (GetParam().newContent)
        write(QFileInfo(firmware).fileName(), GetParam().newContent);

    // The strategy is used on its own, without a server or a device, because just the copy in the
    // served folder matters. It is destroyed at the end of the test, before the uploader it points
    // to.
    FirmwareUploader::V1UploadStrategy strategy(&up, "zub_tftp_tmp");
    QFile served(strategy.dropFirmwareToServerDir());
    ASSERT_TRUE(served.open(QIODevice::ReadOnly)) << served.fileName().toStdString();
    // The header is gone and the 2000 image bytes are those of the first file, whatever now lies
    // at its path.
    EXPECT_EQ(served.readAll(), QByteArray(2000, 'f'));
}

INSTANTIATE_TEST_SUITE_P(Uploader, UploaderChangedFile, testing::ValuesIn(changedFileCases),
                         [](const testing::TestParamInfo<ChangedFileCase> &info) {
                             // The generator replaces the default numbering, so a failing run
                             // names the way in which the file was changed.
                             return std::string(info.param.what);
                         });

// The two passes cover the two halves of the wait: first for the device to leave, then for it to
// return. Each half has its own error text, and both end as Failed because the firmware cannot be
// taken as installed.
TEST_F(UploaderTest, DeviceThatNeverLeavesOrNeverReturns)
{
    for (const bool goesOffline : {false, true}) {
        SCOPED_TRACE(goesOffline);
        FirmwareUploader &up = makeUploader();
        // 0.02 s gives a wait of 20 ms, so the test need not sit out the default 30 seconds. It is
        // set before the update starts, since the waits are derived from it.
        up.setTimeoutInterval(0.02);
        up.performUpdateProcedure(&device, nullptr, true);
        answerVersions({BlUpToDate});
        transport.answer(next(BasicHeader::MsgFirmwareUpload));
        transport.answer(next(BasicHeader::MsgBootloader));
        if (goesOffline)
            device.setConnectionAlive(false);
        ASSERT_TRUE(TestSupport::waitForSignals(spies->finished));
        EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
        EXPECT_EQ(spies->lastText(),
                  goesOffline ? "<b>Error:</b> " + DeviceName + " is not coming back online."
                              : "<b>Error:</b> " + DeviceName + " cannot be detected going offline.");
        // Coming back too late starts nothing further.
        device.setConnectionAlive(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(transport.queued.isEmpty());
        EXPECT_EQ(spies->finished.count(), 1);
    }
}

// The device restarts, is back, and drops off once more before the update is done: the uploader waits for it with
// its own time-out. On a serial line the device's data arrive while it still counts as offline, and only then does
// it come online. The wait for the first restart is over by then and decides nothing any more.
TEST_F(UploaderTest, DeviceThatDropsOffAgainIsAwaitedOnce)
{
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack);
        FirmwareUploader &up = makeUploader();
        up.performUpdateProcedure(&device, nullptr, true);
        answerVersions({BlUpToDate});
        transport.answer(next(BasicHeader::MsgFirmwareUpload));
        transport.answer(next(BasicHeader::MsgBootloader));
        device.setConnectionAlive(false);
        device.setConnectionAlive(true);
        const DeviceCommand versions = next(BasicHeader::MsgDeviceData);
        // The device drops off while the version request after its first return is still open. The
        // answer then arrives from a device that counts as offline, which puts the uploader into
        // its finishing phase instead of ending the update.
        device.setConnectionAlive(false);
        transport.answer(versions, versionAnswer({1, 0, 0, 0}, {1, 0, 0, 0}));
        ASSERT_EQ(up.phase(), FirmwareUploader::Finishing);
        EXPECT_EQ(spies->lastText(),
                  DeviceName + " is busy carrying out the update. I'm waiting for it to come back online...");
        auto *strategy = dynamic_cast<FirmwareUploader::V2UploadStrategy *>(up.strategy());
        ASSERT_NE(strategy, nullptr);
        // Expires whatever timers the strategy still has. If one of them still decided something,
        // the update would end here as failed although the upload had worked.
        for (QTimer *timer : strategy->findChildren<QTimer *>())
            TestSupport::fireTimer(timer);
        EXPECT_EQ(spies->finished.count(), 0) << spies->lastText().toStdString();

        // Found again on its line: its data first, then it is online.
        device.init(device.deviceData(), nullptr, nullptr, 1, DeviceDataExtension());
        // This is the wait of the uploader itself, not the strategy's. It must survive the arrival
        // of the device's data, because data alone do not mean that the device is online.
        QTimer *wait = up.findChild<QTimer *>();
        ASSERT_NE(wait, nullptr);
        EXPECT_TRUE(wait->isActive()) << "a device still offline is waited for within the time-out";
        if (comesBack) {
            // Going online is what ends the wait here, with success and with the timer stopped, so
            // that it cannot report a second end later.
            device.setConnectionAlive(true);
            ASSERT_EQ(spies->finished.count(), 1);
            EXPECT_EQ(spies->status(), FirmwareUploader::Succeeded);
            EXPECT_EQ(spies->lastText(), DeviceName + " is now up and running with the new firmware.");
            EXPECT_FALSE(wait->isActive());
        } else {
            // Stands in for the end of the time-out. The result is Incomplete and not Failed: the
            // firmware was transferred, but nobody has seen the device since.
            ASSERT_TRUE(TestSupport::fireTimer(wait));
            ASSERT_EQ(spies->finished.count(), 1);
            EXPECT_EQ(spies->status(), FirmwareUploader::Incomplete);
            EXPECT_EQ(spies->lastText(),
                      QString("<b>Warning:</b> The firmware update seems to have worked, but the "
                              "device cannot be found back on the network."));
            // A return after the end has been reported must not report another one, which the
            // count below confirms.
            device.setConnectionAlive(true);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(spies->finished.count(), 1);
        TestSupport::drainDeferredDeletes();
    }
}

// A link-local address (169.254.x.x) adds 30 seconds to the interval that was set: 60000 ms become
// 90000 ms, while the ordinary private address keeps its 60000 ms.
TEST_F(UploaderTest, LinkLocalDeviceWaitsLonger)
{
    struct Case
    {
        QHostAddress address;
        int expected;
    };
    for (const Case &c : {Case {QHostAddress("169.254.10.20"), 90000}, Case {QHostAddress("192.168.1.20"), 60000}}) {
        SCOPED_TRACE(c.address.toString().toStdString());
        // A transport and a device of their own keep these commands apart from those of the
        // fixture's serial device.
        FakeCommunicator local;
        DirectlyConnectedDevice networked(&local, ConnectionInfo(c.address), 7, AbstractHeader::V2);
        networked.init(DeviceData(tDeviceData()), nullptr, nullptr, 1, DeviceDataExtension());
        ZubFirmwareRepository repo(dir.filePath("firmware"));
        FirmwareUploader up("zub_tftp_tmp", &repo);
        up.setFirmwareFile(firmware);
        up.setTimeoutInterval(60);
        up.performUpdateProcedure(&networked, nullptr, true);
        ASSERT_TRUE(local.waitForQueued(1));
        // The commands are read by position here and not taken out of the queue, so each step
        // waits for one more command and then answers the newest: the version request, the upload
        // and the switch.
        local.answer(local.queued.at(0), versionAnswer({1, 0, 0, 0}, {1, 0, 0, 0}));
        ASSERT_TRUE(local.waitForQueued(2));
        local.answer(local.queued.at(1));
        ASSERT_TRUE(local.waitForQueued(3));
        local.answer(local.queued.at(2));
        auto *strategy = dynamic_cast<FirmwareUploader::V2UploadStrategy *>(up.strategy());
        ASSERT_NE(strategy, nullptr);
        EXPECT_EQ(strategy->waitInterval(), c.expected);
        TestSupport::drainDeferredDeletes();
    }
}

// With two components, the tests can tell a decision made for the whole device from one made for a
// single component as soon as its answer arrives.
class TwoComponentUploaderTest : public UploaderTest
{
protected:
    TwoComponentUploaderTest()
        : UploaderTest(2)
    {
    }
    // The update ended as failed, for want of the boot loader the firmware needs.
    void expectRefusedForWantOfABootloader() const
    {
        // A fatal assertion leaves just this helper, not the calling test. Callers therefore wrap
        // the call in ASSERT_NO_FATAL_FAILURE, so that they stop as well and do not read a status
        // that was not recorded.
        ASSERT_EQ(spies->finished.count(), 1);
        EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
        EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> No bootloader available for firmware 2.4.1.0."));
    }
};

TEST_F(TwoComponentUploaderTest, FirmwareWaitsForTheBootloaderThatIsDue)
{
    // The content differs from the default one so that the payload check shows that this very file
    // is sent.
    addBootloader("bl-bl-135-v2.0.0.3.sfwu", ")DAV)FWU new boot loader");
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, true);
    // Component 0 is up to date, component 1 runs 2.0.0.0 where the folder has 2.0.0.3.
    answerVersions({BlUpToDate, {{2, 0, 0, 0}, {2, 0, 0, 0}}});
    // The first upload goes to component 1, as component 0 needs none. The 1 at position 4 of the
    // message data marks it as a boot loader, and the payload is the whole file with its header.
    const DeviceCommand bl = next(BasicHeader::MsgFirmwareUpload);
    EXPECT_EQ(bl.componentId(), 1);
    EXPECT_EQ(bl.header->msgData().mid(4, 1), QByteArray(1, '\1'));
    EXPECT_EQ(bl.payload, QByteArray(")DAV)FWU new boot loader"));
    EXPECT_EQ(spies->lastText(), QString("Updating the bootloader..."));
    // Gives a firmware upload that was started too early the chance to reach the queue. Without
    // running the events, the empty queue would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty()) << "the firmware waits for the boot loader";
    transport.answer(bl);
    // Once the last boot loader is confirmed, the firmware goes to both components, also to the
    // one that was up to date. The marking byte is now 0.
    const DeviceCommand first = next(BasicHeader::MsgFirmwareUpload);
    EXPECT_EQ(first.header->msgData().mid(4, 1), QByteArray(1, '\0'));
    EXPECT_EQ(first.componentId(), 0);
    const DeviceCommand second = next(BasicHeader::MsgFirmwareUpload);
    EXPECT_EQ(second.componentId(), 1);
}

TEST_F(TwoComponentUploaderTest, RequiredBootloaderWithoutFileStopsBeforeTheFirmware)
{
    FirmwareUploader &up = makeUploader();
    LogCapture log;
    up.performUpdateProcedure(&device, nullptr, true);
    answerVersions({{{1, 0, 0, 0}, {2, 0, 0, 0}}, BlUpToDate});
    ASSERT_NO_FATAL_FAILURE(expectRefusedForWantOfABootloader());
    EXPECT_TRUE(log.contains(QtWarningMsg,
                             "No appropriate bootloader available: Current is 1.0.0.0 , we require "
                             "2.0.0.0 for firmware 2.4.1.0"));
    QCoreApplication::processEvents();
    for (const DeviceCommand &cmd : qAsConst(transport.queued))
        EXPECT_NE(cmd.header->msgType(), BasicHeader::MsgFirmwareUpload);
}

// Component 0 has a newer boot loader in the folder, component 1 needs one the folder lacks: the update is refused
// without writing a boot loader to component 0 first, which the user, told that the update failed, would not expect
// to be still going on.
TEST_F(TwoComponentUploaderTest, MissingBootloaderOfALaterComponentWritesNoBootloaderAtAll)
{
    addBootloader("bl-bl-135-v2.0.0.3.sfwu");
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, true);
    answerVersions({{{2, 0, 0, 0}, {2, 0, 0, 0}}, {{1, 0, 0, 0}, {3, 0, 0, 0}}});
    ASSERT_NO_FATAL_FAILURE(expectRefusedForWantOfABootloader());
    QCoreApplication::processEvents();
    for (const DeviceCommand &cmd : qAsConst(transport.queued))
        EXPECT_NE(cmd.header->msgType(), BasicHeader::MsgFirmwareUpload) << "component " << int(cmd.componentId());
}

// A boot-loader file that holds no boot loader (a copy cut short after its container header, one that never got its
// content, a file that is no update container at all): the component that needs one is refused like one without a
// file, before anything is written to the device.
TEST_F(TwoComponentUploaderTest, BootloaderFileWithoutImageCountsAsNone)
{
    const struct
    {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"header only", ")DAV)FWU"},
        {"zero-filled", QByteArray(600, '\0')},
        {"no container", "plain boot loader bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        addBootloader("bl-bl-135-v2.0.0.3.sfwu", c.content);
        transport.queued.clear();
        FirmwareUploader &up = makeUploader();
        up.performUpdateProcedure(&device, nullptr, true);
        answerVersions({BlUpToDate, {{2, 0, 0, 0}, {2, 0, 0, 0}}});
        ASSERT_NO_FATAL_FAILURE(expectRefusedForWantOfABootloader());
        QCoreApplication::processEvents();
        for (const DeviceCommand &cmd : qAsConst(transport.queued))
            EXPECT_NE(cmd.header->msgType(), BasicHeader::MsgFirmwareUpload) << "component " << int(cmd.componentId());
    }
}

// A firmware that one block transfer cannot carry is refused before the boot loaders are looked at: a boot loader
// written for it would be left on a component whose firmware then never comes.
TEST_F(TwoComponentUploaderTest, FirmwareTooLargeForABlockTransferWritesNoBootloader)
{
    addBootloader("bl-bl-135-v2.0.0.3.sfwu");
    // With its 8 header bytes the file has 65535 * 512 + 1 = 33553921 bytes. That is one byte more
    // than 65535 blocks of 512 hold, so the transfer would need block 65536.
    firmware = write("huge.sfwu", QByteArray(")ZUB)FWU") + QByteArray(0xFFFF * 512 - 7, 'f'));
    FirmwareUploader &up = makeUploader();
    LogCapture log;
    up.performUpdateProcedure(&device, nullptr, true);
    // The refusal comes before performUpdateProcedure() returns, so nothing has to be answered or
    // waited for. NotStarted tells the user that the device has been left as it was.
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::NotStarted);
    EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> The firmware file is too large for the device."));
    EXPECT_TRUE(log.contains(QtWarningMsg, "too large")) << log.texts().join(QLatin1Char('\n')).toStdString();
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty()) << "nothing reaches the device, not even the version check";
}

TEST_F(TwoComponentUploaderTest, OneFailureEndsTheUpdateOnce)
{
    addBootloader("bl-bl-135-v2.0.0.3.sfwu");
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, true);
    answerVersions({{{2, 0, 0, 0}, {2, 0, 0, 0}}, {{2, 0, 0, 1}, {2, 0, 0, 0}}});
    const DeviceCommand first = next(BasicHeader::MsgFirmwareUpload);
    const DeviceCommand second = next(BasicHeader::MsgFirmwareUpload);
    transport.answerError(first, 5);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
    EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> Bootloader update failed."));
    // The late success of the second component meets an update that is already over. It must
    // neither report a second end nor count as the last boot loader and release the firmware.
    transport.answer(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(spies->finished.count(), 1);
    EXPECT_TRUE(transport.queued.isEmpty()) << "no firmware after a failed boot-loader update";
}

// Once the update has been reported failed, the boot loader still waiting for the other component is withdrawn:
// the user may switch the device off as soon as he reads the failure.
TEST_F(TwoComponentUploaderTest, FailedBootloaderWithdrawsTheOtherComponentsBootloader)
{
    addBootloader("bl-bl-135-v2.0.0.3.sfwu");
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, true);
    // Both boot loaders are due again, so the time-out of the first leaves the second one waiting
    // in the transport.
    answerVersions({{{2, 0, 0, 0}, {2, 0, 0, 0}}, {{2, 0, 0, 1}, {2, 0, 0, 0}}});
    const DeviceCommand first = next(BasicHeader::MsgFirmwareUpload);
    const DeviceCommand second = next(BasicHeader::MsgFirmwareUpload);
    transport.timeOut(first);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
    // The test has taken the command out of the queue, but for the transport it is still
    // unanswered, so the uploader has to cancel it. The cancellation may need a turn of the event
    // loop, hence the wait.
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return transport.cancelled.contains(second); }, TestSupport::WillHappenMs));
}

// A component that names no boot loader its firmware needs (0.0.0.0: an answer cut short, or no firmware to need
// one) gets none. 0.0.0.0 is the first generation's boot loader, which would leave it unable to take a block upload.
TEST_F(UploaderTest, ComponentThatNamesNoRequiredBootloaderGetsNone)
{
    addBootloader("v1-bl-135-v0.0.0.0.sfwu", ")DAV)FWU first generation boot loader");
    const struct
    {
        const char *what;
        QByteArray answer;
    } cases[] = {
        {"required 0.0.0.0", versionAnswer({2, 0, 0, 0}, {0, 0, 0, 0})},
        {"answer cut short before the required version", versionAnswer({2, 0, 0, 0}, {2, 0, 0, 0}).left(10)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        transport.queued.clear();
        FirmwareUploader &up = makeUploader();
        up.performUpdateProcedure(&device, nullptr, true);
        transport.answer(next(BasicHeader::MsgDeviceData), c.answer);
        // The first upload has to be the firmware itself, shown by the 0 at position 4 and by the
        // payload.
        const DeviceCommand upload = next(BasicHeader::MsgFirmwareUpload);
        EXPECT_EQ(upload.header->msgData().mid(4, 1), QByteArray(1, '\0')) << "the firmware, not a boot loader";
        EXPECT_EQ(upload.payload, QByteArray(")ZUB)FWU") + QByteArray(2000, 'f'));
        EXPECT_TRUE(spies->finished.isEmpty());
        // Ends the update of this pass, so that the next one starts without an upload still open.
        transport.timeOut(upload);
        TestSupport::drainDeferredDeletes();
    }
}

// Lets one step after the other fail by time-out, which the log gives as reason 2. The user's text
// names the step that failed, and each of the failures ends the update once, as Failed.
TEST_F(UploaderTest, StepFailures)
{
    struct Case
    {
        const char *what;
        int failingType; // the message type whose command fails, after the ones before it succeeded
        const char *text;
        const char *warning;
    };
    const QList<Case> cases {
        {"version", BasicHeader::MsgDeviceData, "The bootloader version could not be determined.",
         "Firmware version request failed, reason = 2"},
        {"upload", BasicHeader::MsgFirmwareUpload, "The firmware update could not be completed.",
         "Firmware update failed, reason = 2"},
        {"switch", BasicHeader::MsgBootloader, "Could not switch the device to bootloader.",
         "Switch to bootloader failed, reason = 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        transport.queued.clear();
        FirmwareUploader &up = makeUploader();
        LogCapture log;
        up.performUpdateProcedure(&device, nullptr, true);
        // Walks through the steps in the order of the update. Those before the failing one are
        // answered well, and the loop stops at the failure, as no further command is sent after
        // it.
        for (const int type :
             {int(BasicHeader::MsgDeviceData), int(BasicHeader::MsgFirmwareUpload), int(BasicHeader::MsgBootloader)}) {
            const DeviceCommand cmd = next(type);
            if (type == c.failingType) {
                transport.timeOut(cmd);
                break;
            }
            transport.answer(cmd,
                             type == BasicHeader::MsgDeviceData ? versionAnswer({1, 0, 0, 0}, {1, 0, 0, 0})
                                                                : QByteArray(4, '\0'));
        }
        ASSERT_EQ(spies->finished.count(), 1);
        EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
        EXPECT_EQ(spies->lastText(), "<b>Error:</b> " + QString(c.text));
        EXPECT_TRUE(log.contains(QtWarningMsg, c.warning));
        TestSupport::drainDeferredDeletes();
    }
}

// A plain image is meant for the first generation, so the device first gets that generation's boot
// loader and then fetches the image from the server. The pass without the boot loader comes first,
// because the file added in the second pass stays in the folder.
TEST_F(UploaderTest, PlainFileOnASecondGenerationDeviceDowngradesTheBootloaderFirst)
{
    firmware = write("plain.bin", plainFirmware(true));
    for (const bool haveV1Bootloader : {false, true}) {
        SCOPED_TRACE(haveV1Bootloader);
        if (haveV1Bootloader)
            addBootloader("v1-bl-135-v0.0.0.0.sfwu", "first generation boot loader");
        transport.queued.clear();
        FirmwareUploader &up = makeUploader();
        // Nobody fetches the file in this test, so the wait for the first request is cut to 100
        // ms.
        up.setTftpInitTimeout(100);
        QUdpSocket portFinder;
        // Binding to port 0 lets the system pick a free port. The socket is closed again before
        // the update starts, since the server has to bind the same port.
        ASSERT_TRUE(portFinder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        up.setTftpPort(portFinder.localPort());
        portFinder.close();
        up.performUpdateProcedure(&device, nullptr, true);
        ASSERT_NE(dynamic_cast<FirmwareUploader::V2toV1DowngradeStrategy *>(up.strategy()), nullptr);
        if (!haveV1Bootloader) {
            // Without the boot loader the refusal is immediate: no version is asked for and
            // nothing is sent.
            ASSERT_EQ(spies->finished.count(), 1);
            EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
            EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> No downgrade compatible bootloader available."));
            continue;
        }
        const DeviceCommand bl = next(BasicHeader::MsgFirmwareUpload);
        EXPECT_EQ(bl.componentId(), 0);
        EXPECT_EQ(bl.header->msgData().mid(4, 1), QByteArray(1, '\1'));
        // This content has no container header and is sent all the same, unlike the newer boot
        // loaders, which are refused without one.
        EXPECT_EQ(bl.payload, QByteArray("first generation boot loader"));
        EXPECT_EQ(spies->lastText(), QString("Downgrading the bootloader..."));
        transport.answer(bl);
        // Then the first-generation upload: the server runs and the device is told to fetch; nobody does here.
        const DeviceCommand fetch = next(BasicHeader::MsgBootloader);
        // The command that makes the device fetch its firmware goes to 0xFE, while the switch
        // after a second-generation upload goes to 0xFF.
        EXPECT_EQ(fetch.componentId(), 0xFE);
        ASSERT_TRUE(TestSupport::waitForSignals(spies->finished));
        // The result is NotStarted, as the server was not asked for the image. By then the boot
        // loader has been replaced.
        EXPECT_EQ(spies->status(), FirmwareUploader::NotStarted);
        EXPECT_TRUE(spies->lastText().startsWith("<b>Error:</b> The firmware update could not be initialized."));
    }
}

// A plain firmware that the first generation's server cannot serve is refused before the boot loader is taken back
// to the first generation: the device would be left with that boot loader and no firmware coming.
TEST_F(UploaderTest, PlainFileTooLargeToServeLeavesTheBootloaderAlone)
{
    addBootloader("v1-bl-135-v0.0.0.0.sfwu", "first generation boot loader");
    QByteArray huge = plainFirmware(true);
    // Fills the image up to 65535 * 512 = 33553920 bytes. TFTP ends a transfer with a block
    // shorter than 512 bytes, so an image of this size needs an empty block number 65536 behind
    // the full ones, which a 16-bit block number cannot express.
    huge.append(QByteArray(0xFFFF * 512 - huge.size(), 'p'));
    firmware = write("huge.bin", huge);
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::NotStarted);
    EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> The firmware file is too large for the device."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty()) << "no boot loader is written";
}

// A device that was not initialised has no components. It is still asked for its versions, but the
// answer belongs to no component, so the check has to fail and must not pass for want of anything
// to compare.
TEST_F(UploaderTest, DeviceWithoutComponentsFailsTheBootloaderCheck)
{
    FakeCommunicator local;
    DirectlyConnectedDevice uninitialised(&local, SerialReach, 9, AbstractHeader::V2);
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&uninitialised, nullptr, true);
    ASSERT_TRUE(local.waitForQueued(1));
    local.answer(local.queued.first(), versionAnswer({1, 0, 0, 0}, {1, 0, 0, 0}));
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
    EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> The bootloader version could not be determined."));
}

namespace {
constexpr int AmplifierPresetType = 6500;

class BackupUploaderTest : public UploaderTest
{
protected:
    BackupUploaderTest()
    {
        tDeviceData record = device.deviceData().data();
        // Initialises the device a second time with the same data, now with the converter and the
        // preprocessor it needs to read and write presets.
        device.init(DeviceData(record), &converter, testConfigRepo().presetPreprocessor(0x0B07), 1,
                    DeviceDataExtension());
        // The device must know its preset list before an update can save presets. Nine entries are
        // listed here, and the tests then answer ten reads and ten writes.
        QList<Idx> entries;
        for (int i = 0; i < 9; ++i)
            entries.append(Idx(quint8(i), false));
        device.sendRetrievePresetListRequest();
        transport.answer(next(BasicHeader::MsgPresetList), QByteArray(4, '\0'), presetListAnswer(entries));
        // Drops what the device has asked for after the list arrived, so that the first preset
        // read a test takes belongs to the update.
        transport.queued.clear();
    }

    // Gives the binary form of an otherwise empty preset with the given name, as a device would
    // send it. The preset is owned here and deleted once it is converted.
    QByteArray image(const QString &name)
    {
        std::unique_ptr<DevicePreset> preset(testConfigRepo().createEmptyPreset(AmplifierPresetType));
        preset->setName(name);
        return converter.convertPresetToBinary(preset.get());
    }

    // Answers the next n preset reads, each after a report of its whole progress.
    void answerReads(int n)
    {
        // The progress report comes before the answer because the overall progress is built from
        // such reports. The names P0, P1 and so on keep the presets distinct.
        for (int i = 0; i < n; ++i) {
            const DeviceCommand read = next(BasicHeader::MsgPresetTransfer);
            transport.progress(read, 1.0);
            transport.answer(read, QByteArray(4, '\0'), image(QStringLiteral("P%1").arg(i)));
        }
    }

    // Refers to the converter of the shared configuration repository. As a member initialiser it
    // is bound before the constructor's body runs, which already hands it to the device.
    BinaryConverter &converter {*testConfigRepo().binaryConverter()};
    PresetBackup backup;
};
} // namespace

TEST_F(BackupUploaderTest, PresetsAreSavedBeforeAndRestoredAfterTheUpdate)
{
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, &backup, true);
    EXPECT_EQ(spies->lastText(), QString("Downloading presets from device..."));
    // With a backup the progress is split into three equal parts: saving fills the range up to
    // 1/3, the update that up to 2/3, and restoring the rest.
    EXPECT_DOUBLE_EQ(up.backupShare(), 1.0 / 3);
    answerReads(10);
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 1.0 / 3);
    EXPECT_TRUE(up.backupAvailable());

    answerVersions({BlUpToDate});
    const DeviceCommand upload = next(BasicHeader::MsgFirmwareUpload);
    transport.progress(upload, 1.0);
    // The finished upload counts nine tenths of the middle third: 1/3 + 0.9 * 1/3 = 0.633. The sum
    // is not exact in binary, hence the comparison within a tolerance.
    EXPECT_NEAR(spies->lastProgress(), 1.0 / 3 + 0.3, 1e-9);
    transport.answer(upload);
    transport.answer(next(BasicHeader::MsgBootloader));
    device.setConnectionAlive(false);
    device.setConnectionAlive(true);
    answerVersions({BlUpToDate});
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 2.0 / 3);
    EXPECT_EQ(spies->lastText(), QString("Uploading Presets back to device..."));
    // The device is back, but the update must not be reported as done while its presets are still
    // to be written.
    EXPECT_EQ(spies->finished.count(), 0);

    for (int i = 0; i < 10; ++i) {
        const DeviceCommand write = next(BasicHeader::MsgPresetTransfer);
        // Both directions use the same message type. That these are block transfers shows that
        // presets are now being written.
        EXPECT_TRUE(write.header->isBlockTransfer());
        transport.progress(write, 1.0);
        transport.answer(write);
    }
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 1.0);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Succeeded);
    EXPECT_EQ(spies->lastText(), DeviceName + " is now up and running with the new firmware.");
}

// Not waiting for the device does not drop the presets saved before the update: they go back before success is
// reported.
TEST_F(BackupUploaderTest, PresetsAreRestoredAlsoWithoutWaitingForTheDevice)
{
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, &backup, false);
    answerReads(10);
    passTheUpdate();
    // The last argument of the procedure is false, and the end still has to wait for the ten
    // writes.
    ASSERT_EQ(spies->finished.count(), 0) << "success before the presets are back";
    for (int i = 0; i < 10; ++i) {
        const DeviceCommand write = next(BasicHeader::MsgPresetTransfer);
        transport.progress(write, 1.0);
        transport.answer(write);
    }
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Succeeded);
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 1.0);
}

TEST_F(BackupUploaderTest, FailedSavingLeavesTheFirmwareAlone)
{
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, &backup, true);
    // Two presets are saved and the third fails. An incomplete backup stops the procedure before a
    // strategy is created, so the strategy is null and the firmware stays as it is.
    answerReads(2);
    transport.answerError(next(BasicHeader::MsgPresetTransfer), 3);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::NotStarted);
    EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> Securing presets from device failed."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_EQ(up.strategy(), nullptr);
}

TEST_F(BackupUploaderTest, FailedRestoreMakesTheUpdateIncomplete)
{
    FirmwareUploader &up = makeUploader();
    up.performUpdateProcedure(&device, &backup, true);
    answerReads(10);
    passTheUpdate();
    // The first write fails when the new firmware already runs. The result is Incomplete, not
    // Failed, and the text tells the user that presets are affected and the firmware is not.
    transport.answerError(next(BasicHeader::MsgPresetTransfer), 4);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Incomplete);
    EXPECT_EQ(spies->lastText(),
              "<b>Error:</b> The firmware update worked, but not all Presets on " + DeviceName + " could be restored.");
}

namespace {
// A first-generation device reached over the network (loopback), whose firmware is fetched by a real TFTP client.
class FirstGenerationUploaderTest : public UploaderTest
{
protected:
    // Takes the loopback address for the device and for the transport's own end, so the server and
    // its client meet on this computer.
    FirstGenerationUploaderTest()
        : UploaderTest(1, ConnectionInfo(QHostAddress(QHostAddress::LocalHost)), AbstractHeader::V1)
    {
        transport.localIp = QHostAddress(QHostAddress::LocalHost);
    }

    // Like makeUploader(), but with a free port for the server. The port is kept in the fixture
    // because the client and the later checks of the socket need it. The searching socket is
    // closed on return, before the server binds the port.
    FirmwareUploader &makeV1Uploader()
    {
        FirmwareUploader &up = makeUploader();
        QUdpSocket portFinder;
        EXPECT_TRUE(portFinder.bind(QHostAddress(QHostAddress::LocalHost), 0));
        port = portFinder.localPort();
        up.setTftpPort(port);
        return up;
    }

    // Runs the TFTP client against the server; false when it did not end well.
    bool fetch(const QString &target)
    {
        const QString client = QStandardPaths::findExecutable("tftp");
        if (client.isEmpty())
            return false;
        QProcess process;
        process.start(client,
                      {"-m", "binary", "127.0.0.1", QString::number(port), "-c", "get", "firmware.bin", target});
        if (!process.waitForStarted(5000))
            return false;
        // Waits with the event loop running. The process object learns of the client's exit
        // through it, and the uploader can handle what the server reports from its own thread in
        // the meantime.
        TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, TestSupport::WillHappenMs);
        // A crash and a non-zero exit code are separate outcomes, so both have to be ruled out.
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    quint16 port = 0;
};
} // namespace

TEST_F(FirstGenerationUploaderTest, DeviceFetchesTheImageAndIsAwaitedBack)
{
    if (QStandardPaths::findExecutable("tftp").isEmpty())
        GTEST_SKIP() << "no tftp client installed (scripts/setup installs tftp-hpa)";
    FirmwareUploader &up = makeV1Uploader();
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_NE(dynamic_cast<FirmwareUploader::V1UploadStrategy *>(up.strategy()), nullptr);
    // Once the server runs the device is switched to its boot loader.
    ASSERT_TRUE(transport.waitForQueued(1, 5000));
    EXPECT_EQ(spies->lastText(),
              QString("The firmware upload server is running, now switching device to bootloader mode..."));
    // The device leaves the network when it enters its boot loader, and the transfer takes place
    // while it counts as offline. The uploader must not take that for a failure.
    device.setConnectionAlive(false);

    const QString target = dir.filePath("fetched.bin");
    ASSERT_TRUE(fetch(target));
    QFile fetched(target);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), QByteArray(2000, 'f')) << "served without the 8-byte header";

    // The end of the transfer reaches the uploader from the server's thread, so the new phase may
    // follow the client's exit with a delay.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return up.phase() == FirmwareUploader::Finishing; }, TestSupport::WillHappenMs));
    EXPECT_EQ(spies->lastText(),
              DeviceName + " is busy carrying out the update. I'm waiting for it to come back online...");
    // The finished transfer stands for nine tenths. The rest is added when the device is back.
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 0.9);
    // A data change while still offline keeps the uploader waiting.
    emit device.deviceDataChanged(&device);
    EXPECT_EQ(spies->finished.count(), 0);
    // Going online and announcing new data could each be taken for the return. Together they must
    // lead to a single end.
    device.setConnectionAlive(true);
    emit device.deviceDataChanged(&device);
    ASSERT_EQ(spies->finished.count(), 1);
    EXPECT_EQ(spies->status(), FirmwareUploader::Succeeded);
    EXPECT_EQ(spies->lastText(), DeviceName + " is now up and running with the new firmware.");
}

// A plain image of 300 bytes has no header to remove and must arrive byte for byte. With an
// interval of 20 ms the wait for the device then runs out, and the end is Incomplete, because the
// image was fetched in full.
TEST_F(FirstGenerationUploaderTest, PlainFileIsServedUnchangedAndAMissingDeviceMakesItIncomplete)
{
    if (QStandardPaths::findExecutable("tftp").isEmpty())
        GTEST_SKIP() << "no tftp client installed (scripts/setup installs tftp-hpa)";
    firmware = write("plain.bin", plainFirmware(false));
    FirmwareUploader &up = makeV1Uploader();
    up.setTimeoutInterval(0.02);
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_TRUE(transport.waitForQueued(1, 5000));
    device.setConnectionAlive(false);
    const QString target = dir.filePath("fetched.bin");
    ASSERT_TRUE(fetch(target));
    QFile fetched(target);
    ASSERT_TRUE(fetched.open(QIODevice::ReadOnly));
    EXPECT_EQ(fetched.readAll(), plainFirmware(false));
    ASSERT_TRUE(TestSupport::waitForSignals(spies->finished));
    EXPECT_EQ(spies->status(), FirmwareUploader::Incomplete);
    EXPECT_EQ(spies->lastText(),
              QString("<b>Warning:</b> The firmware update seems to have worked, but the device "
                      "cannot be found back on the network."));
}

// The client is written by hand here, because a real one would go on to acknowledge the remaining
// blocks. No installed TFTP program is needed.
TEST_F(FirstGenerationUploaderTest, DeviceThatStopsAcknowledgingFailsTheUpdate)
{
    FirmwareUploader &up = makeV1Uploader();
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_TRUE(transport.waitForQueued(1, 5000));
    device.setConnectionAlive(false);
    // The device's boot loader takes the first block of four, then falls silent.
    QUdpSocket bootloader;
    ASSERT_TRUE(bootloader.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // A TFTP read request: the operation code 1, then the file name and the transfer mode, each
    // closed by a zero byte.
    QByteArray request = QByteArray::fromHex("0001") + "firmware.bin" + '\0' + "octet" + '\0';
    bootloader.writeDatagram(request, QHostAddress(QHostAddress::LocalHost), port);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bootloader.hasPendingDatagrams(); }, TestSupport::WillHappenMs));
    QByteArray block(int(bootloader.pendingDatagramSize()), '\0');
    QHostAddress from;
    quint16 fromPort = 0;
    // The sender's port is taken from the datagram, since a TFTP server may answer from another
    // port than the one that was asked. The acknowledgement has to go to that port.
    bootloader.readDatagram(block.data(), block.size(), &from, &fromPort);
    // Operation code 4 acknowledges block 1. Nothing further is sent, so the server repeats or
    // waits until it gives up.
    bootloader.writeDatagram(QByteArray::fromHex("00040001"), from, fromPort);

    ASSERT_TRUE(TestSupport::waitForSignals(spies->finished));
    EXPECT_EQ(spies->status(), FirmwareUploader::Failed);
    EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> The firmware update could not be completed."));
    EXPECT_EQ(up.phase(), FirmwareUploader::Idle);
    ASSERT_FALSE(spies->progressed.isEmpty());
    // One of the four blocks was acknowledged, which gives 0.9 / 4 = 0.225. Blocks that were sent
    // without an acknowledgement do not count as progress.
    EXPECT_DOUBLE_EQ(spies->lastProgress(), 0.9 / 4);
    EXPECT_FALSE(spies->allTexts().contains("The firmware upload is finished."));
    // The device coming back later does not turn the failure into a success.
    device.setConnectionAlive(true);
    emit device.deviceDataChanged(&device);
    QCoreApplication::processEvents();
    EXPECT_EQ(spies->finished.count(), 1);
}

// Both passes end as NotStarted but with different texts. In the first the port is held by another
// socket. In the second the server runs, and the device does not ask for the file within 50 ms,
// which the text puts down to a firewall.
TEST_F(FirstGenerationUploaderTest, ServerThatCannotStartOrIsNeverAsked)
{
    for (const bool portTaken : {true, false}) {
        SCOPED_TRACE(portTaken);
        transport.queued.clear();
        FirmwareUploader &up = makeV1Uploader();
        up.setTftpInitTimeout(50);
        QUdpSocket holder;
        if (portTaken) {
            // Bound without sharing, so the server's own attempt to bind the port has to fail.
            ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress));
        }
        up.performUpdateProcedure(&device, nullptr, true);
        ASSERT_TRUE(TestSupport::waitForSignals(spies->finished));
        EXPECT_EQ(spies->status(), FirmwareUploader::NotStarted);
        if (portTaken) {
            EXPECT_EQ(spies->lastText(), QString("<b>Error:</b> Failed to initialize the server for firmware update."));
            // The device is never told to fetch from a server that does not run.
            QCoreApplication::processEvents();
            EXPECT_TRUE(transport.queued.isEmpty());
        } else {
            EXPECT_EQ(spies->lastText(),
                      QString("<b>Error:</b> The firmware update could not be initialized.\nThis "
                              "may have happened because of a conflict with your system's "
                              "firewall."));
        }
        TestSupport::drainDeferredDeletes();
    }
}

// The folder name is the given prefix with six characters added, so several strategies can have
// folders side by side. The image lies in it under the name firmware.bin, the one the clients ask
// for.
TEST_F(FirstGenerationUploaderTest, ServerFolderHoldsTheImageAndGoesWithTheStrategy)
{
    FirmwareUploader &up = makeUploader();
    QString folder;
    {
        FirmwareUploader::V1UploadStrategy strategy(&up, "zub_tftp_tmp");
        folder = strategy.serverDir();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("zub_tftp_tmp"));
        EXPECT_EQ(QFileInfo(folder).fileName().size(), QString("zub_tftp_tmp").size() + 6);
        const QString served = strategy.dropFirmwareToServerDir();
        EXPECT_EQ(QFileInfo(served).fileName(), QString("firmware.bin"));
        QFile file(served);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray(2000, 'f'));
    }
    // The path was copied out of the inner block, so it can be checked after the strategy has
    // taken its folder away.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FirstGenerationUploaderTest, NoServerFolderLeavesTheWorkingFolderAlone)
{
    // A file of the served name where the application was started from.
    ASSERT_TRUE(QDir(dir.path()).mkdir("cwd"));
    const QString own = write("cwd/firmware.bin", "the user's own file");
    // Goes back to the previous working folder at the end of the test, also when an assertion
    // leaves it early. Otherwise the following tests would run in a folder that is deleted with
    // this fixture.
    struct CurrentFolder
    {
        QString previous = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(previous); }
    } restore;
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("cwd")));
    // A temporary folder in which nothing can be made, whoever runs the test.
    EnvironmentGuard tmp("TMPDIR", "/proc");

    FirmwareUploader &up = makeV1Uploader();
    up.setTftpInitTimeout(50);
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_TRUE(TestSupport::waitForSignals(spies->finished));
    EXPECT_EQ(spies->status(), FirmwareUploader::NotStarted);
    // Without a folder of its own the server must not fall back to a relative path: firmware.bin
    // in the working folder would then be overwritten, or served and removed.
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("the user's own file"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(transport.queued.isEmpty()) << "the device is not sent to a server without a file";
}

// The uploader goes away in the middle of an update, with the server still listening. The strategy
// has to end the server's thread and leave nothing behind.
TEST_F(FirstGenerationUploaderTest, UploaderDestroyedWhileTheServerRunsEndsItCleanly)
{
    FirmwareUploader &up = makeV1Uploader();
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_TRUE(transport.waitForQueued(1, 5000)) << "the server runs and the device is told to fetch";
    // This pointer becomes null when the object is destroyed, so it shows whether the strategy
    // went with its uploader.
    QPointer<QObject> strategy(up.strategy());
    uploader.reset();
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(strategy.isNull());
    // The port is free again: the server has gone with its thread.
    QUdpSocket socket;
    // An exclusive bind succeeds just when no other socket holds the port, so it proves that the
    // server's socket is closed.
    EXPECT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress));
}

TEST_F(FirstGenerationUploaderTest, StopAfterTheServerThreadEndedMeetsAServerDeletedOnlyByTheStrategysThread)
{
    FirmwareUploader &up = makeV1Uploader();
    up.performUpdateProcedure(&device, nullptr, true);
    ASSERT_TRUE(transport.waitForQueued(1, 5000)) << "the server runs and the device is told to fetch";
    auto *strategy = dynamic_cast<FirmwareUploader::V1UploadStrategy *>(up.strategy());
    ASSERT_NE(strategy, nullptr);
    // Guarded pointers, because the server and its thread may be deleted while the test still
    // looks at them.
    QPointer<TftpServer> server(strategy->server());
    const QPointer<QThread> serverThread(strategy->findChild<QThread *>());
    ASSERT_TRUE(server && serverThread);
    std::atomic<QThread *> deletedOn {nullptr};
    // Connected without a receiver object, the function runs on the thread that deletes the
    // server, and that thread is what it records. The variable is atomic as this may be another
    // thread than the test's.
    QObject::connect(server, &QObject::destroyed, [&deletedOn] { deletedOn = QThread::currentThread(); });

    // The device never asks, and the wait for it stops the server.
    strategy->onFirmwareUploadInitFailed();
    // The thread object may itself be gone by the time it is checked, which counts as ended too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !serverThread || serverThread->isFinished(); }));
    // A failed transfer queued behind the expiry stops the server once more, after its thread has ended.
    strategy->onFirmwareUploadFailed();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return server.isNull(); }));
    // Deleted on the thread that posts the stops, the server cannot go between the check of a stop and its post.
    EXPECT_EQ(deletedOn.load(), QThread::currentThread());
    QUdpSocket socket;
    EXPECT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress));
}

} // namespace test_firmwareuploader
