/*
 * Runs a firmware update that switches a device into a mode where it shows up as a drive, then
 * replaces the firmware file on that drive. The dialog checks the image, queues the switch
 * command, takes a snapshot of the mounted volumes and polls until a fitting new one appears. Most
 * tests script those volumes by call number, with plain temporary folders as drives and a fake
 * transport that times the command out. A later group uses the real serial transport on a pseudo
 * terminal, to check when the wait for the drive starts counting. The last test asks the real
 * volume provider about the machine it runs on.
 */
#include "comm/base/scripteddevice.h"
#include "comm/testfiles.h"
#include "fakecommunicator.h"

#include "comm/abstractvolumeprovider.h"
#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/systemvolumeprovider.h"
#include "communication/serialdrivefwudialog.h"
#include "support/eventloop.h"
#include "support/slipptyfixture.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <functional>
#include <memory>

namespace {
const SerialPortInfo Port = SerialPortInfo::fromPath("/dev/ttyUSB2");

// Volumes by call: the first call is the snapshot taken right after the switch command, then one call per poll.
class ScriptedVolumes : public AbstractVolumeProvider
{
public:
    explicit ScriptedVolumes(std::function<QList<StorageVolume>(int call)> script)
        : m_script(std::move(script))
    {
    }
    // Each call hands its number to the script and then counts up, so the snapshot is call 0 and
    // the first poll call 1. The counter is mutable because the interface makes this method const.
    QList<StorageVolume> mountedVolumes() const override { return m_script(m_calls++); }

private:
    std::function<QList<StorageVolume>(int)> m_script;
    mutable int m_calls = 0;
};

// The defaults describe a volume the dialog accepts if the name fits: ready, and with 400000 bytes
// below the limit of 500000 that DriveValidation checks.
StorageVolume volume(const QString &name, const QString &root, qint64 size = 400000, bool ready = true)
{
    StorageVolume v;
    v.name = name;
    v.rootPath = root;
    v.device = root.toUtf8();
    v.bytesTotal = size;
    v.ready = ready;
    return v;
}

// Eight words adding up to 0, then the rest of the image.
QByteArray validImage(const QByteArray &rest = QByteArray(100, 'i'))
{
    QByteArray head;
    const auto append = [&head](quint32 word) {
        char bytes[4];
        qToLittleEndian(word, bytes);
        head.append(bytes, 4);
    };
    // The sum wraps at 32 bits, and the eighth word is its negative, which brings the total to 0.
    // The seven words run from 0xA1020304 to 0xA70E151C and add up to 0x7C385470, so the eighth is
    // 0x83C7AB90.
    quint32 sum = 0;
    for (int i = 0; i < 7; ++i) {
        const quint32 word = 0x01020304u * quint32(i + 1) + 0xA0000000u;
        append(word);
        sum += word;
    }
    append(0u - sum);
    return head + rest;
}

class SerialDriveFwuDialogTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        return TestFiles::write(dir.filePath(name), content);
    }

    // Runs the procedure; the dialog is closed as soon as its button box is enabled, as a user would.
    bool run(SerialDriveFwuDialog &dialog, const QString &firmware, const SerialPortInfo &port = Port)
    {
        // The timer fires from the event loop that runs inside runFirmwareUpdate(). While the
        // dialog waits for the drive its button box is disabled, so the ticks do nothing until
        // there is a result to confirm.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &dialog, [&] {
            if (dialog.isVisible() && dialog.buttonBox()->isEnabled())
                dialog.accept();
        });
        closer.start(5);
        // The device leaves the line on the switch command without answering: the transport gives it up.
        const QMetaObject::Connection ends
            = QObject::connect(&transport, &FakeCommunicator::cmdQueued, &transport,
                               [this](const DeviceCommand &cmd) { transport.timeOut(cmd); });
        const bool result = dialog.runFirmwareUpdate(firmware, port, &transport);
        // Some tests call run() several times with the same transport. A connection left behind
        // would time out the next switch command twice.
        QObject::disconnect(ends);
        return result;
    }

    // Creates a folder that plays the root of a mounted drive. The old firmware.bin matters,
    // because the dialog gives up on a drive where it cannot remove that file.
    QString makeDrive(const QString &name, bool withOldFirmware = true)
    {
        EXPECT_TRUE(QDir(dir.path()).mkdir(name));
        const QString root = dir.filePath(name);
        if (withOldFirmware)
            write(name + "/firmware.bin", "old firmware");
        return root;
    }

    QTemporaryDir dir;
    FakeCommunicator transport;
};
} // namespace

TEST_F(SerialDriveFwuDialogTest, RefusedInputs)
{
    QByteArray altered = validImage();
    // Byte 17 lies in the fifth word, as its second lowest byte, so flipping this bit moves the
    // sum by 0x1000 away from 0.
    altered[17] = char(altered[17] ^ 0x10);
    struct Case
    {
        const char *what;
        QString file;
        SerialPortInfo port;
        const char *message;
    };
    // The sizes sit right at the limits: 31 bytes is one short of the eight words, and the large
    // image has 32 + MaxDriveSize - 31 bytes, one more than MaxDriveSize.
    const QList<Case> cases {
        {"missing file", dir.filePath("absent.bin"), Port, "ERROR: I cannot open the firmware file."},
        {"altered word", write("altered.bin", altered), Port,
         "ERROR: I cannot identify this file as a valid ZUB firmware."},
        {"short file", write("short.bin", validImage().left(31)), Port,
         "ERROR: I cannot identify this file as a valid ZUB firmware."},
        // A download or copy that never got its content: zeros add up to 0 as well.
        {"zero-filled file", write("zeros.bin", QByteArray(4096, '\0')), Port,
         "ERROR: I cannot identify this file as a valid ZUB firmware."},
        {"no port", write("good.bin", validImage()), SerialPortInfo(), "ERROR: I cannot connect to the device."},
        // No update drive holds it: the device would be switched and lose its old firmware file for nothing.
        {"larger than any update drive",
         write("large.bin", validImage(QByteArray(SerialDriveFwuDialog::MaxDriveSize - 31, 'i'))), Port,
         "ERROR: This firmware is too large for the device's update drive."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SerialDriveFwuDialog dialog;
        dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([](int) { return QList<StorageVolume>(); }));
        EXPECT_FALSE(run(dialog, c.file, c.port));
        EXPECT_EQ(dialog.message(), QString(c.message));
        // The value -1 shows that polling never began, unlike 0, which is left after a wait that
        // ran out.
        EXPECT_EQ(dialog.pollsLeft(), -1);
    }
    // All cases share this transport, so one check at the end proves that none of them sent the
    // switch command.
    EXPECT_TRUE(transport.queued.isEmpty());
}

TEST_F(SerialDriveFwuDialogTest, ChecksumCoversTheFirstEightWordsOnly)
{
    const QByteArray image = validImage();
    EXPECT_TRUE(SerialDriveFwuDialog::hasValidChecksum(image));
    // With five more bytes the image is 37 long, so its size need not be a multiple of four.
    EXPECT_TRUE(SerialDriveFwuDialog::hasValidChecksum(validImage(QByteArray(5, 'x'))));
    // Changing a single byte shifts the sum by less than 2^32 and never by 0, whichever of the 32
    // bytes it is, so each change must be noticed.
    for (int i = 0; i < 32; ++i) {
        QByteArray changed = image;
        changed[i] = char(changed[i] + 1);
        EXPECT_FALSE(SerialDriveFwuDialog::hasValidChecksum(changed)) << i;
    }
    EXPECT_FALSE(SerialDriveFwuDialog::hasValidChecksum(image.left(31)));
}

// A drive needs the exact name, including case, must be ready, and must be smaller than 500000
// bytes: 499999 passes and 500000 does not.
TEST_F(SerialDriveFwuDialogTest, DriveValidation)
{
    SerialDriveFwuDialog dialog;
    EXPECT_TRUE(dialog.validateDrive(volume("ZUB FWU", "/a", 499999)));
    EXPECT_FALSE(dialog.validateDrive(volume("ZUB FWU", "/a", 500000)));
    EXPECT_FALSE(dialog.validateDrive(volume("ZUB FWU", "/a", 1000, false)));
    EXPECT_FALSE(dialog.validateDrive(volume("zub fwu", "/a", 1000)));
    EXPECT_FALSE(dialog.validateDrive(volume("ZUB FWU2", "/a", 1000)));
}

TEST_F(SerialDriveFwuDialogTest, SwitchesTheDeviceAndExchangesTheFirmwareOnItsDrive)
{
    const QByteArray image = validImage();
    const QString firmware = write("update.bin", image);
    // A drive of that name mounted before the command is never taken.
    const QString stale = makeDrive("stale", false);
    const QString drive = makeDrive("drive");
    const QString other = makeDrive("other");
    int polls = 0;
    SerialDriveFwuDialog dialog;
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        polls = call;
        // The stale volume has the right name and size and is in the list from call 0 on. Only its
        // presence in the snapshot tells it apart from the real drive.
        QList<StorageVolume> volumes {volume("ZUB FWU", stale)};
        if (call >= 2)
            volumes.append(volume("USB STICK", other, 8000000000));
        // The drive turns up late, at poll 150 of 200, after the differently named stick has been
        // listed for many polls without being taken.
        if (call >= 150)
            volumes.append(volume("ZUB FWU", drive));
        return volumes;
    }));
    dialog.setPollInterval(1);
    EXPECT_TRUE(run(dialog, firmware));

    // Exactly one command goes out, and it is addressed to component 0xFF with sequence number 0
    // and four zero bytes as message data.
    ASSERT_EQ(transport.queued.size(), 1);
    const DeviceCommand cmd = transport.queued.first();
    EXPECT_EQ(cmd.header->msgType(), BasicHeader::MsgBootloader);
    EXPECT_EQ(cmd.componentId(), 0xFF);
    EXPECT_EQ(cmd.header->seqNo(), 0);
    EXPECT_EQ(cmd.header->msgData(), QByteArray(4, '\0'));
    EXPECT_EQ(cmd.connectionInfo, ConnectionInfo(Port));

    EXPECT_EQ(polls, 150) << "the drive is taken at the poll that finds it";
    // The poll that finds the drive is not counted down. After 149 polls without success 200 - 149
    // = 51 are left.
    EXPECT_EQ(dialog.pollsLeft(), 51);
    EXPECT_EQ(dialog.message(),
              QString("The new firmware has successfully been copied to the device. To finish the "
                      "update process, please reboot the device."));
    EXPECT_FALSE(QFile::exists(drive + "/firmware.bin"));
    QFile copied(drive + "/new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), image);
    // The stick also holds a firmware.bin, so its survival shows that the dialog removed the old
    // file from the chosen drive alone.
    EXPECT_TRUE(QFile::exists(other + "/firmware.bin"));
    EXPECT_EQ(QDir(stale).entryList(QDir::Files).size(), 0);
}

TEST_F(SerialDriveFwuDialogTest, DriveThatIsNotReadyAtFirstIsTakenOnceReady)
{
    const QByteArray image = validImage();
    const QString drive = makeDrive("drive");
    SerialDriveFwuDialog dialog;
    // The drive is missing from the snapshot, listed but not ready at calls 1 and 2, and ready
    // from call 3. A volume turned down once must therefore be looked at again in later polls.
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        // Listed while still mounting for two polls, then ready.
        return call >= 1 ? QList<StorageVolume> {volume("ZUB FWU", drive, 400000, call >= 3)} : QList<StorageVolume>();
    }));
    dialog.setPollInterval(1);
    EXPECT_TRUE(run(dialog, write("update.bin", image)));
    // Two polls went by without a usable drive, and the third, which succeeded, does not count.
    EXPECT_EQ(dialog.pollsLeft(), SerialDriveFwuDialog::MaxPolls - 2);
    EXPECT_TRUE(dialog.message().startsWith("The new firmware has successfully been copied"))
        << dialog.message().toStdString();
    QFile copied(drive + "/new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), image);
}

namespace {

// What becomes of the chosen image while the drive is awaited, after it was checked: null deletes it.
struct ChangedImageCase
{
    const char *what;
    // A null pointer leaves the file deleted, while other text is written under the same name
    // after the deletion.
    const char *newContent;
};

const ChangedImageCase changedImageCases[] = {
    {"ReplacedByAnUncheckedFile", "not a firmware image at all"},
    {"Deleted", nullptr},
};

class SerialDriveFwuChangedImage : public SerialDriveFwuDialogTest, public testing::WithParamInterface<ChangedImageCase>
{
};

} // namespace

// The drive gets the image that was checked, never what the file holds by the time the drive shows up.
TEST_P(SerialDriveFwuChangedImage, TheDriveGetsTheImageAsItWasChecked)
{
    const QByteArray image = validImage();
    const QString firmware = write("update.bin", image);
    const QString drive = makeDrive("drive");
    SerialDriveFwuDialog dialog;
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        // Call 1 is the first poll, so the image has been checked and the switch command queued by
        // now. The drive follows at call 2, which means the dialog has to keep the checked bytes
        // itself: reading the file again would give the wrong content or none.
        if (call == 1) {
            QFile::remove(firmware);
            if (GetParam().newContent)
                write("update.bin", GetParam().newContent);
        }
        return call >= 2 ? QList<StorageVolume> {volume("ZUB FWU", drive)} : QList<StorageVolume>();
    }));
    dialog.setPollInterval(1);
    EXPECT_TRUE(run(dialog, firmware));
    EXPECT_TRUE(dialog.message().startsWith("The new firmware has successfully been copied"))
        << dialog.message().toStdString();
    QFile copied(drive + "/new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), image);
}

INSTANTIATE_TEST_SUITE_P(SerialDriveFwu, SerialDriveFwuChangedImage, testing::ValuesIn(changedImageCases),
                         [](const testing::TestParamInfo<ChangedImageCase> &info) {
                             // GoogleTest makes this part of the test name, which is why the names
                             // are built of letters only.
                             return std::string(info.param.what);
                         });

TEST_F(SerialDriveFwuDialogTest, DriveWithoutOldFirmwareGetsNothing)
{
    const QString drive = makeDrive("drive", false);
    SerialDriveFwuDialog dialog;
    // The drive itself is acceptable and is found at the first poll. The update stops at removing
    // firmware.bin, which is not there, and the new image must not be written after that.
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        return call >= 1 ? QList<StorageVolume> {volume("ZUB FWU", drive)} : QList<StorageVolume>();
    }));
    dialog.setPollInterval(1);
    EXPECT_FALSE(run(dialog, write("update.bin", validImage())));
    EXPECT_EQ(dialog.message(), QString("ERROR: I failed removing the old firmware from the device."));
    EXPECT_EQ(QDir(drive).entryList(QDir::Files).size(), 0);
}

TEST_F(SerialDriveFwuDialogTest, SuccessIsToldOnlyOnceTheImageHasReachedTheDrive)
{
    const QByteArray image = validImage();
    const QString firmware = write("update.bin", image);
    const QString newName = QStringLiteral("/new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
    for (const bool flushWorks : {true, false}) {
        SCOPED_TRACE(flushWorks ? "flush works" : "flush fails");
        // Each pass gets a folder of its own, since mkdir would fail on an existing one and the
        // image copied in the first pass would spoil the check for a leftover file.
        const QString drive = makeDrive(flushWorks ? "good" : "bad");
        SerialDriveFwuDialog dialog;
        dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
            return call >= 1 ? QList<StorageVolume> {volume("ZUB FWU", drive)} : QList<StorageVolume>();
        }));
        dialog.setPollInterval(1);
        QString shownWhileFlushing;
        QByteArray writtenBeforeFlush;
        // The replacement runs at the point between writing the image and reporting the result. It
        // records the message shown at that moment and what the drive already holds, and it can
        // report a failure even though the data was written.
        dialog.setFlushFunction([&](QFileDevice &file, const QDir &root) {
            shownWhileFlushing = dialog.message();
            EXPECT_EQ(root.absolutePath(), QDir(drive).absolutePath());
            // The real flush runs too, so that the file holds what was written.
            const bool flushed = SerialDriveFwuDialog::flushToDrive(file, root);
            // The file is read through a second handle while the dialog still has its own open, so
            // it shows just what has left the write buffer. That is why the real flush has to come
            // first.
            QFile written(drive + newName);
            EXPECT_TRUE(written.open(QIODevice::ReadOnly));
            writtenBeforeFlush = written.readAll();
            return flushed && flushWorks;
        });
        EXPECT_EQ(run(dialog, firmware), flushWorks) << "success only once the image has reached the drive";
        EXPECT_FALSE(shownWhileFlushing.contains("successfully")) << shownWhileFlushing.toStdString();
        EXPECT_EQ(writtenBeforeFlush, image);
        if (flushWorks) {
            EXPECT_TRUE(dialog.message().startsWith("The new firmware has successfully been copied"));
            EXPECT_TRUE(QFile::exists(drive + newName));
        } else {
            EXPECT_EQ(dialog.message(), QString("ERROR: I failed copying the new firmware to the device."));
            // The failed flush leaves a complete file here, yet it must be deleted, because
            // without a successful flush nothing tells whether the image reached the drive.
            EXPECT_FALSE(QFile::exists(drive + newName)) << "no partial image stays on the drive";
        }
    }
}

// Flushing needs both an open file and an existing folder. The same open file succeeds on the real
// folder and fails on the absent one, and once closed it fails on the real folder too.
TEST_F(SerialDriveFwuDialogTest, FlushToDriveOfAFileOnAFolder)
{
    QFile file(dir.filePath("image.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("image");
    EXPECT_TRUE(SerialDriveFwuDialog::flushToDrive(file, QDir(dir.path())));
    EXPECT_FALSE(SerialDriveFwuDialog::flushToDrive(file, QDir(dir.filePath("absent"))));
    file.close();
    EXPECT_FALSE(SerialDriveFwuDialog::flushToDrive(file, QDir(dir.path()))) << "a closed file has nothing to sync";
}

// The device has left the serial line for its update drive by now: a dialog closed during the wait (Escape, the
// window's close control) would leave it there without its firmware.
TEST_F(SerialDriveFwuDialogTest, StaysOpenWhileWaitingForTheDrive)
{
    const QByteArray image = validImage();
    const QString drive = makeDrive("drive");
    bool closeTried = false;
    SerialDriveFwuDialog dialog;
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        if (call == 2) {
            // The provider is called from within the poll of the dialog, so the attempts to close
            // it are put off until control is back in the event loop, where a user's key press
            // would arrive.
            QTimer::singleShot(0, &dialog, [&] {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                dialog.close();
                closeTried = true;
            });
        }
        // The drive is held back until both attempts were made. The update can then only succeed
        // if the dialog went on polling after them.
        return closeTried ? QList<StorageVolume> {volume("ZUB FWU", drive)} : QList<StorageVolume>();
    }));
    dialog.setPollInterval(1);
    EXPECT_TRUE(run(dialog, write("update.bin", image)));
    EXPECT_TRUE(closeTried);
    QFile copied(drive + "/new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), image);
}

TEST_F(SerialDriveFwuDialogTest, NoDriveWithinTheLastPoll)
{
    int calls = 0;
    SerialDriveFwuDialog dialog;
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        // Calls are numbered from 0, so the count is one higher than the last number. The end
        // value is the snapshot plus MaxPolls polls, which is 201.
        calls = call + 1;
        return call >= 5 ? QList<StorageVolume> {volume("OTHER", "/media/other")} : QList<StorageVolume>();
    }));
    dialog.setPollInterval(1);
    EXPECT_FALSE(run(dialog, write("update.bin", validImage())));
    EXPECT_EQ(dialog.message(),
              QString("ERROR: I could not detect any device being switched to firmware update mode."));
    EXPECT_EQ(dialog.pollsLeft(), 0);
    EXPECT_EQ(calls, 1 + SerialDriveFwuDialog::MaxPolls);
}

namespace {
// The real serial transport on a line whose device end the test holds.
class SerialDriveFwuDialogOnALine : public SlipPtyFixture
{
protected:
    // Tells whether the switch command has really reached the device end of the line, as opposed
    // to being queued in the transport. The header check comes first so that a payload without a
    // basic header is not read as one.
    bool switched() const
    {
        for (const QByteArray &payload : device->received) {
            if (hasBasicHeader(payload) && BasicHeader(payload).msgType() == BasicHeader::MsgBootloader)
                return true;
        }
        return false;
    }

    QTemporaryDir dir;
    SlipDataExchanger transport;
};
} // namespace

namespace {
struct AheadCase
{
    const char *name;
    // Builds the command that occupies the line from the factory of the test, or from another one
    // made with the same connection.
    std::function<DeviceCommand(const V2DeviceCommandFactory &)> build;
    // Polls from the switch command on the line to the drive; the switch command is still in flight meanwhile.
    int drivePolls;
};

class SerialDriveFwuDialogBehindACommand : public SerialDriveFwuDialogOnALine,
                                           public ::testing::WithParamInterface<AheadCase>
{
};
} // namespace

// A device still busy with a command when the update starts gets the switch command only once that command has
// ended: the wait for its drive counts from then, not from the moment the switch was queued. The command ahead may
// come from a sender whose numbers are those of the switch command (sequence number 0, the device itself).
TEST_P(SerialDriveFwuDialogBehindACommand, WaitForTheDriveStartsOnceTheSwitchCommandHasLeft)
{
    // The command ahead stays in flight until the device answers it.
    transport.setAnswerTimeout(TestSupport::WillHappenMs);
    const DeviceCommand ahead = GetParam().build(V2DeviceCommandFactory(ConnectionInfo(pty.portA()), 1, 0));
    transport.queueCmd(ahead);
    // The command ahead has to be on the line before the update starts. It is then also the first
    // entry in received, which the script relies on when it answers it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->received.isEmpty(); }));

    const QByteArray image = validImage();
    const QString firmware = TestFiles::write(dir.filePath("update.bin"), image);
    ASSERT_TRUE(QDir(dir.path()).mkdir("drive"));
    const QString drive = dir.filePath("drive");
    TestFiles::write(drive + "/firmware.bin", "old firmware");
    // Number of the volume call at which the switch command was first seen on the line, or -1
    // until then.
    int switchedAt = -1;
    SerialDriveFwuDialog dialog;
    dialog.setVolumeProvider(std::make_unique<ScriptedVolumes>([&](int call) {
        // Long after the dialog's 200 polls the device is done with the command ahead.
        if (call == SerialDriveFwuDialog::MaxPolls + 50)
            device->sendPayload(devicePacket(BasicHeader(device->received.first()), {BasicHeader::RES}));
        // The first test keeps the number fixed once it is set; otherwise each later call would
        // move it and the drive would never come due.
        if (switchedAt < 0 && switched())
            switchedAt = call;
        // The device comes back as its drive some polls after it has been told to switch.
        return switchedAt >= 0 && call >= switchedAt + GetParam().drivePolls
            ? QList<StorageVolume> {volume("ZUB FWU", drive)}
            : QList<StorageVolume>();
    }));
    dialog.setPollInterval(1);
    // The closing timer is repeated here because this fixture has the real transport, where no
    // handler times out the switch command as soon as it is queued.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &dialog, [&] {
        if (dialog.isVisible() && dialog.buttonBox()->isEnabled())
            dialog.accept();
    });
    closer.start(5);

    EXPECT_TRUE(dialog.runFirmwareUpdate(firmware, pty.portA(), &transport));
    // The device answers the command ahead at call 250, so the switch can only follow after more
    // polls than the whole wait allows. Had they been counted, the dialog would have given up
    // before.
    EXPECT_GT(switchedAt, SerialDriveFwuDialog::MaxPolls);
    EXPECT_TRUE(dialog.message().startsWith("The new firmware has successfully been copied"))
        << dialog.message().toStdString();
    QFile copied(drive + "/new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), image);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SerialDriveFwuDialogBehindACommand,
    ::testing::Values(AheadCase {"OtherNumbers",
                                 [](const V2DeviceCommandFactory &factory) {
                                     // This factory gets 0x100 where the one of the test has 0, so
                                     // the numbers of its command differ from those of the switch
                                     // command.
                                     V2DeviceCommandFactory other(factory.connectionInfo(), 1, 0x100);
                                     return other.activePresetIdCmd();
                                 },
                                 3},
                      // Its answer does not end the switch command: the wait for the drive has not begun.
                      AheadCase {"WithTheSwitchCommandsNumbers",
                                 [](const V2DeviceCommandFactory &factory) {
                                     // This command shares the numbers of the switch command. If
                                     // its answer were taken for the end of the switch, the 200
                                     // polls would run out before the drive appears, 210 polls
                                     // after the switch was seen.
                                     return factory.liveModePulseCmd(3000, 50);
                                 },
                                 SerialDriveFwuDialog::MaxPolls + 10}),
    [](const ::testing::TestParamInfo<AheadCase> &info) { return std::string(info.param.name); });

TEST(SystemVolumeProvider, ListsTheVolumeOfATemporaryFolderWithAName)
{
    QTemporaryDir dir;
    // The root comes from Qt for the volume that holds the temporary folder, so the test expects a
    // volume that surely exists on the machine, whatever else is mounted.
    const QString root = QStorageInfo(dir.path()).rootPath();
    const QList<StorageVolume> volumes = SystemVolumeProvider().mountedVolumes();
    bool found = false;
    for (const StorageVolume &v : volumes) {
        found = found || v.rootPath == root;
        // Without a label the mount point's folder name stands in; only "/" has none.
        if (v.rootPath != "/") {
            EXPECT_FALSE(v.name.isEmpty()) << v.rootPath.toStdString();
        }
    }
    EXPECT_TRUE(found) << root.toStdString();
}
