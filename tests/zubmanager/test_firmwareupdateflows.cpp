#include "comm/abstractvolumeprovider.h"
#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/fakecommunicator.h"
#include "comm/firmwareupdatedialog.h"
#include "comm/testdevice.h"
#include "comm/testfiles.h"
#include "comm/testvolumes.h"
#include "comm/zubfirmwarerepository.h"
#include "communication/serialdrivefwudialog.h"
#include "communication/zubdevicemanager.h"
#include "presetlogic/applicationrepository.h"
#include "support/devicesimprocess.h"
#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/ptypair.h"
#include "support/settingsfolderguard.h"
#include "support/showntext.h"
#include "support/slipptydevice.h"
#include "zubmanager/firmwareupdateflows.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <memory>

namespace test_firmwareupdateflows {

namespace {
constexpr int Wait_ms = TestSupport::WillHappenMs;
const FirmwareVersionNumber RepositoryVersion(1, 1, 0, 0);

using TestFiles::driveImage;

QByteArray container(const char *tag, const QByteArray &image = driveImage())
{
    return QByteArray(tag) + ")FWU" + image;
}

QByteArray plainImage()
{
    QByteArray bytes(300, 'p');
    bytes.replace(32, 4, QByteArray::fromHex("EFBEADDE"));
    return bytes;
}

tDeviceData record(quint16 typeId, const FirmwareVersionNumber &firmware)
{
    tDeviceData r;
    r.setTypeId(typeId);
    r.setFirmwareVersion(firmware);
    r.setVendorId(QelTypes::VendorId(1));
    r.setName(QStringLiteral("Stage Left"));
    return r;
}

class FlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsFolder.emplace(dir.filePath("settings"));
        ASSERT_TRUE(QDir(dir.path()).mkdir("firmware"));
    }
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    // The repository's firmware for vendor 1, variant 0.
    void addFirmware(const QByteArray &content, const FirmwareVersionNumber &version = RepositoryVersion)
    {
        TestFiles::write(dir.filePath("firmware/amp-1-1-v" + version.toString() + ".sfwu"), content);
    }
    std::unique_ptr<ZubFirmwareRepository> repository() const
    {
        return std::make_unique<ZubFirmwareRepository>(dir.filePath("firmware"));
    }
    DirectlyConnectedDevice *makeDevice(const ConnectionInfo &reach, quint16 typeId,
                                        const FirmwareVersionNumber &firmware)
    {
        devices.push_back(std::make_unique<DirectlyConnectedDevice>(&transport, reach, 7, AbstractHeader::V2));
        auto *device = static_cast<DirectlyConnectedDevice *>(devices.back().get());
        device->init(DeviceData(record(typeId, firmware)), nullptr, nullptr, 1, DeviceDataExtension());
        return device;
    }

    QTemporaryDir dir;
    std::optional<SettingsFolderGuard> settingsFolder;
    FakeCommunicator transport;
    std::vector<std::unique_ptr<Device>> devices;
    DialogAnswerer modals;
};

const ConnectionInfo SerialReach(SerialPortInfo::fromPath("/dev/ttyUSB7"));
const ConnectionInfo NetworkReach(QHostAddress(QStringLiteral("192.168.1.20")));

enum class Kind { Zub, Dav, Vav, Image, Unidentified, NoFile };

struct Refusal
{
    QString title;
    QString text;
};

// What the guided update must do: the dialog it opens, or the box with which it refuses.
struct Expected
{
    QString dialog;
    Refusal refusal;
};

Expected expectedRoute(bool onPort, const FirmwareVersionNumber &firmware, quint16 typeId, Kind kind,
                       const QString &file)
{
    if (!onPort && firmware < FirmwareVersionNumber(1, 0, 2, 0))
        return {{},
                {"Automatic Update Not Supported",
                 "The current firmware on \"Stage Left\" does not support automatic updating. Please contact your "
                 "technical support on what to do."}};
    if (kind == Kind::NoFile)
        return {{},
                {"Failed Initializing Automatic Update",
                 "The proper firmware file for this device could not be identified."}};
    const bool container = kind == Kind::Zub || kind == Kind::Dav || kind == Kind::Vav;
    if (onPort && firmware < FirmwareVersionNumber(0, 128, 0, 100)) {
        if (!container)
            return {{},
                    {"Failed Identifying SFWU",
                     QString("The file \"%1\" could not be identified as a Secure Firmware Update.").arg(file)}};
        return {"SerialDriveFwuDialog", {}};
    }
    const QString app = QCoreApplication::applicationName();
    if (!container)
        return {{},
                {QString("Not a %1 firmware").arg(app),
                 QString("The selected file could not be identified as a %1 firmware update.").arg(app)}};
    const Kind wanted = typeId == 154 ? Kind::Vav : onPort ? Kind::Dav : Kind::Zub;
    if (kind != wanted)
        return {{}, {"Firmware incompatible with device", "The selected firmware is not compatible with the device."}};
    return {"FirmwareUpdateDialog", {}};
}
} // namespace

// Reach × firmware × device type × file: the dialog opened or the exact refusal, and nothing sent on the way.
TEST_F(FlowTest, RouteOfTheGuidedUpdate)
{
    const QList<FirmwareVersionNumber> firmwares {{0, 9, 9, 103}, {1, 0, 0, 5}, {1, 0, 1, 9}, {1, 0, 2, 0}};
    const struct
    {
        Kind kind;
        QByteArray content;
        const char *name;
    } files[] = {
        {Kind::Zub, container(")ZUB"), "ZUB"},       {Kind::Dav, container(")DAV"), "DAV"},
        {Kind::Vav, container(")VAV"), "VAV"},       {Kind::Image, plainImage(), "image"},
        {Kind::Unidentified, "just text", "unknown"}, {Kind::NoFile, {}, "no file"},
    };
    // The dialogs that open are left at once: the update dialog on its first page, the USB drive dialog at its
    // refusal (there is no transport to switch a device).
    modals.otherModals = [](QWidget *modal) {
        if (auto *update = qobject_cast<FirmwareUpdateDialog *>(modal))
            update->reject();
        else if (auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal))
            drive->reject();
    };
    for (const auto &file : files) {
        QDir(dir.filePath("firmware")).removeRecursively();
        QDir(dir.path()).mkdir("firmware");
        if (file.kind != Kind::NoFile)
            addFirmware(file.content);
        const auto repo = repository();
        const QString path = repo->filename(DeviceData(record(130, {})));
        FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
        for (const bool onPort : {true, false}) {
            for (const FirmwareVersionNumber &firmware : firmwares) {
                for (const quint16 typeId : {quint16(130), quint16(154)}) {
                    SCOPED_TRACE(QString("%1, %2, firmware %3, type %4")
                                     .arg(file.name, onPort ? "on a port" : "no port", firmware.toString())
                                     .arg(typeId)
                                     .toStdString());
                    modals.shown.clear();
                    DirectlyConnectedDevice *device
                        = makeDevice(onPort ? SerialReach : NetworkReach, typeId, firmware);
                    EXPECT_FALSE(flows.guidedFirmwareUpdate(device));
                    const Expected expected = expectedRoute(onPort, firmware, typeId, file.kind, path);
                    ASSERT_EQ(modals.shown.size(), 1) << modals.kinds().join(", ").toStdString();
                    const DialogAnswerer::Shown &met = modals.shown.first();
                    if (expected.dialog.isEmpty()) {
                        EXPECT_EQ(met.kind, "QMessageBox");
                        EXPECT_EQ(met.title, expected.refusal.title);
                        EXPECT_EQ(met.text, expected.refusal.text);
                        EXPECT_EQ(met.boxButtons, QStringList {"OK"});
                    } else {
                        EXPECT_EQ(met.kind, expected.dialog);
                    }
                    TestSupport::drainDeferredDeletes();
                    EXPECT_TRUE(transport.queued.isEmpty());
                }
            }
        }
    }
}

// The device is unplugged while the user is asked whether to update it (before its controller opens or a DDD goes),
// and another amplifier may take its serial line: neither route may start, both are refused with a box.
TEST_F(FlowTest, ADeviceThatWentMeanwhileIsRefused)
{
    addFirmware(container(")DAV"));
    const auto repo = repository();
    FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
    modals.otherModals = [](QWidget *modal) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    };
    for (const FirmwareVersionNumber &firmware :
         {FirmwareVersionNumber(0, 9, 9, 103), FirmwareVersionNumber(1, 0, 1, 9)}) {
        SCOPED_TRACE(firmware.toString().toStdString());
        modals.shown.clear();
        DirectlyConnectedDevice *device = makeDevice(SerialReach, 130, firmware);
        device->setConnectionAlive(true);
        device->setConnectionAlive(false);
        EXPECT_FALSE(flows.updateFirmwareBeforeGoingOn(device));
        ASSERT_EQ(modals.shown.size(), 1) << modals.kinds().join(", ").toStdString();
        EXPECT_EQ(modals.shown.first().kind, "QMessageBox");
        EXPECT_EQ(modals.shown.first().text,
                  "\"Stage Left\" is no longer connected: its firmware was not updated, and nothing was sent.");
        TestSupport::drainDeferredDeletes();
        EXPECT_TRUE(transport.queued.isEmpty());
    }
}

TEST_F(FlowTest, DeviceNotDirectlyConnectedIsRefused)
{
    addFirmware(container(")ZUB"));
    const auto repo = repository();
    FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
    TestDevice simulated(&transport, NetworkReach);
    simulated.data = DeviceData(record(130, {1, 2, 0, 0}));
    EXPECT_FALSE(flows.guidedFirmwareUpdate(&simulated));
    EXPECT_FALSE(flows.guidedFirmwareUpdate(nullptr));
    ASSERT_EQ(modals.shown.size(), 2);
    for (const DialogAnswerer::Shown &met : modals.shown) {
        EXPECT_EQ(met.title, "Firmwareupdate unsupported");
        EXPECT_EQ(met.text, "This software is not able to update the firmware on this device.");
    }
}

// A refusal names the device as it is, also by a name that looks like markup.
TEST_F(FlowTest, ARefusalShowsTheNameAsItIs)
{
    const auto repo = repository();
    FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
    DirectlyConnectedDevice *device = makeDevice(NetworkReach, 130, {1, 0, 1, 0});
    tDeviceData renamed = device->deviceData().data();
    renamed.setName(QStringLiteral("Rack <A> & <b>B</b>"));
    device->init(DeviceData(renamed), nullptr, nullptr, 1, DeviceDataExtension());
    QStringList seen;
    modals.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    EXPECT_FALSE(flows.guidedFirmwareUpdate(device));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.at(0).toStdString(),
              "The current firmware on \"Rack <A> & <b>B</b>\" does not support automatic "
              "updating. Please contact your technical support on what to do.");
}

// Reinstalling or going back asks first; only "Yes" gets to the update dialog.
TEST_F(FlowTest, ReinstallAndDowngradeAskFirst)
{
    const struct
    {
        FirmwareVersionNumber installed;
        const char *word;
        const char *phrase;
    } cases[] = {
        {RepositoryVersion, "Reinstall", "the same as"},
        {FirmwareVersionNumber(1, 2, 0, 0), "Downgrade", "older than"},
    };
    addFirmware(container(")ZUB"));
    const auto repo = repository();
    FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
    QString updateDialogText;
    modals.otherModals = [&](QWidget *modal) {
        if (auto *update = qobject_cast<FirmwareUpdateDialog *>(modal)) {
            updateDialogText = update->labelText();
            update->reject();
        }
    };
    for (const auto &c : cases) {
        for (const char *answer : {"No, Forget It!", ""}) {
            SCOPED_TRACE(std::string(c.word) + " answered " + (*answer ? answer : "by the default"));
            modals.shown.clear();
            modals.buttons = *answer ? QStringList {QString::fromLatin1(answer)} : QStringList();
            DirectlyConnectedDevice *device = makeDevice(NetworkReach, 130, c.installed);
            EXPECT_FALSE(flows.guidedFirmwareUpdate(device));
            ASSERT_EQ(modals.shown.size(), 1) << "no update dialog";
            EXPECT_EQ(modals.shown.at(0).title, QString("Firmware %1").arg(c.word));
            EXPECT_EQ(modals.shown.at(0).text,
                      QString("<p>The firmware version %1 delivered with this software seems to be %2 the one "
                              "installed on the device.</p><p>Are you sure you want to upload it?</p>")
                          .arg(RepositoryVersion.toDisplayString(), c.phrase));
            EXPECT_TRUE(modals.shown.at(0).boxButtons.contains("No, Forget It!"));
            EXPECT_TRUE(modals.shown.at(0).boxButtons.contains(QString("Yes, Please %1").arg(c.word)));
        }
        modals.shown.clear();
        modals.buttons = QStringList {QString("Yes, Please %1").arg(c.word)};
        EXPECT_FALSE(flows.guidedFirmwareUpdate(makeDevice(NetworkReach, 130, c.installed)))
            << "the update dialog was left without an update";
        EXPECT_EQ(modals.kinds(), (QStringList {"QMessageBox", "FirmwareUpdateDialog"}));
        EXPECT_TRUE(updateDialogText.contains(c.word == QLatin1String("Reinstall") ? "reinstall" : "downgrade"));
    }
    EXPECT_TRUE(transport.queued.isEmpty());
}

// The USB drive route asks the same question as the block upload before the repository's firmware replaces one
// that is as new or newer: the drive takes any image, and an "update" must not take the device back unasked.
TEST_F(FlowTest, UsbDriveRouteAsksBeforeReinstallOrDowngrade)
{
    const FirmwareVersionNumber installed(0, 9, 10, 0);
    const struct
    {
        FirmwareVersionNumber offered;
        const char *word;
        const char *phrase;
    } cases[] = {
        {installed, "Reinstall", "the same as"},
        {FirmwareVersionNumber(0, 9, 9, 103), "Downgrade", "older than"},
        {FirmwareVersionNumber(0, 9, 10, 1), nullptr, nullptr},
    };
    // The drive dialog, once it opens, is left at its refusal: there is no transport to switch a device.
    modals.otherModals = [](QWidget *modal) {
        if (auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal))
            drive->reject();
    };
    for (const auto &c : cases) {
        QDir(dir.filePath("firmware")).removeRecursively();
        QDir(dir.path()).mkdir("firmware");
        addFirmware(container(")DAV"), c.offered);
        const auto repo = repository();
        FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
        const QStringList answers
            = c.word ? QStringList {"No, Forget It!", QString("Yes, Please %1").arg(c.word)} : QStringList {QString()};
        for (const QString &answer : answers) {
            SCOPED_TRACE(c.offered.toString().toStdString() + " answered " + answer.toStdString());
            modals.shown.clear();
            modals.buttons = answer.isEmpty() ? QStringList() : QStringList {answer};
            EXPECT_FALSE(flows.guidedFirmwareUpdate(makeDevice(SerialReach, 130, installed)));
            if (!c.word) {
                EXPECT_EQ(modals.kinds(), QStringList {"SerialDriveFwuDialog"});
                continue;
            }
            ASSERT_FALSE(modals.shown.isEmpty());
            EXPECT_EQ(modals.shown.at(0).title, QString("Firmware %1").arg(c.word));
            EXPECT_EQ(modals.shown.at(0).text,
                      QString("<p>The firmware version %1 delivered with this software seems to be %2 the one "
                              "installed on the device.</p><p>Are you sure you want to upload it?</p>")
                          .arg(c.offered.toDisplayString(), c.phrase));
            const bool agreed = answer.startsWith("Yes");
            EXPECT_EQ(modals.kinds(),
                      agreed ? (QStringList {"QMessageBox", "SerialDriveFwuDialog"}) : QStringList {"QMessageBox"});
        }
    }
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
}

// A file the user chooses is taken as it is: no question, no target version, whatever its version.
TEST_F(FlowTest, UserChosenFileNeverAsks)
{
    const QString file = TestFiles::write(dir.filePath("chosen-1-1-v0.1.0.0.sfwu"), container(")DAV"));
    FirmwareUpdateFlows flows(nullptr, nullptr, nullptr);
    QStringList chooserCalls;
    flows.setFileChooser([&](QWidget *, const QString &title, const QString &, const QString &filter) {
        chooserCalls << title << filter;
        return file;
    });
    QString startText;
    modals.otherModals = [&](QWidget *modal) {
        if (auto *update = qobject_cast<FirmwareUpdateDialog *>(modal)) {
            startText = update->startButton()->text();
            update->reject();
        }
    };
    DirectlyConnectedDevice *device = makeDevice(SerialReach, 130, {2, 0, 0, 0});
    flows.guidedFirmwareUpload(SerialReach.serialPort, device);
    EXPECT_EQ(modals.kinds(), QStringList {"FirmwareUpdateDialog"});
    EXPECT_EQ(startText, "Start");
    EXPECT_EQ(chooserCalls, (QStringList {"Choose Stage Left Firmware...", "Secure Firmware Update (*.sfwu)"}));
    // The dialog was shown, so the file is where the next choice starts.
    EXPECT_EQ(QSettings().value("sfwuFnam").toString(), file);
    EXPECT_TRUE(transport.queued.isEmpty());
}

// A remembered firmware file on a drive taken away since: the choice starts on the desktop, as at the first start,
// not in the program's working folder.
TEST_F(FlowTest, TheFileChoiceStartsOnTheDesktopWhenTheLastFilesFolderHasGone)
{
    const EnvironmentGuard home("HOME", QFile::encodeName(dir.path()));
    const EnvironmentGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(".config")));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(desktop.startsWith(dir.path())) << desktop.toStdString();
    ASSERT_TRUE(QDir().mkpath(desktop));
    QSettings().setValue("sfwuFnam", dir.filePath("Gone Drive/firmware/amp-1-1-v2.0.0.0.sfwu"));
    FirmwareUpdateFlows flows(nullptr, nullptr, nullptr);
    flows.guidedFirmwareUpload(SerialReach.serialPort, makeDevice(SerialReach, 130, {2, 0, 0, 0}));
    ASSERT_EQ(modals.kinds(), QStringList {"QFileDialog"});
    EXPECT_EQ(modals.fileDialogStarts.at(0).toStdString(), desktop.toStdString());
    EXPECT_TRUE(transport.queued.isEmpty());
}

// Only absolute paths are remembered: an empty or relative one (a settings file edited by hand or damaged) would start
// the choice in the program's working folder.
TEST_F(FlowTest, TheFileChoiceStartsOnTheDesktopWhenTheRememberedFileIsNotAnAbsolutePath)
{
    const EnvironmentGuard home("HOME", QFile::encodeName(dir.path()));
    const EnvironmentGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(".config")));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(QDir().mkpath(desktop));
    ASSERT_NE(QDir::currentPath(), desktop);
    for (const char *stored : {"", "amp-1-1-v2.0.0.0.sfwu", "firmware/amp-1-1-v2.0.0.0.sfwu"}) {
        SCOPED_TRACE(stored);
        modals.fileDialogStarts.clear();
        QSettings().setValue("sfwuFnam", QLatin1String(stored));
        FirmwareUpdateFlows flows(nullptr, nullptr, nullptr);
        flows.guidedFirmwareUpload(SerialReach.serialPort, makeDevice(SerialReach, 130, {2, 0, 0, 0}));
        ASSERT_EQ(modals.fileDialogStarts.size(), 1);
        EXPECT_EQ(modals.fileDialogStarts.at(0).toStdString(), desktop.toStdString());
    }
    EXPECT_TRUE(transport.queued.isEmpty());
}

// A container that ends after its header (a download cut short) holds no firmware: it is refused like any file that
// is no firmware update, by the guided update and for a file the user chooses, before anything reaches the device.
TEST_F(FlowTest, ContainerWithoutImageIsRefused)
{
    const QString app = QCoreApplication::applicationName();
    const struct
    {
        const char *tag;
        ConnectionInfo reach;
    } cases[] = {{")DAV", SerialReach}, {")ZUB", NetworkReach}};
    modals.otherModals = [](QWidget *modal) {
        if (auto *update = qobject_cast<FirmwareUpdateDialog *>(modal))
            update->reject();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        QDir(dir.filePath("firmware")).removeRecursively();
        QDir(dir.path()).mkdir("firmware");
        addFirmware(container(c.tag, QByteArray()));
        const auto repo = repository();
        FirmwareUpdateFlows flows(nullptr, nullptr, repo.get());
        const QString chosen = repo->filename(DeviceData(record(130, {})));
        flows.setFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return chosen; });
        DirectlyConnectedDevice *device = makeDevice(c.reach, 130, {1, 0, 2, 0});

        modals.shown.clear();
        EXPECT_FALSE(flows.guidedFirmwareUpdate(device));
        flows.guidedFirmwareUpload(c.reach.serialPort, device);
        ASSERT_EQ(modals.kinds().join(", ").toStdString(), "QMessageBox, QMessageBox");
        for (const DialogAnswerer::Shown &met : modals.shown) {
            EXPECT_EQ(met.title, QString("Not a %1 firmware").arg(app));
            EXPECT_EQ(met.text, QString("The selected file could not be identified as a %1 firmware update.").arg(app));
        }
        EXPECT_FALSE(QSettings().contains("sfwuFnam"));
        TestSupport::drainDeferredDeletes();
        EXPECT_TRUE(transport.queued.isEmpty());
    }
}

TEST_F(FlowTest, CancelledFileChoiceEndsQuietly)
{
    FirmwareUpdateFlows flows(nullptr, nullptr, nullptr);
    QStringList titles;
    flows.setFileChooser([&](QWidget *, const QString &title, const QString &, const QString &) {
        titles << title;
        return QString();
    });
    flows.guidedFirmwareUpload(SerialReach.serialPort, nullptr);
    flows.guidedFirmwareUpload(SerialReach.serialPort, makeDevice(SerialReach, 130, {0, 9, 9, 103}));
    flows.guidedFirmwareUpload(SerialReach.serialPort, makeDevice(SerialReach, 130, {1, 0, 0, 5}));
    EXPECT_EQ(titles, (QStringList {"USB Firmware Update", "USB Firmware Update", "Choose Stage Left Firmware..."}));
    EXPECT_TRUE(modals.shown.isEmpty());
    EXPECT_FALSE(QSettings().contains("firmwareFnam"));
    EXPECT_FALSE(QSettings().contains("sfwuFnam"));
}

TEST_F(FlowTest, UsbDriveRouteRefusesWhatItCannotUnpack)
{
    FirmwareUpdateFlows flows(nullptr, nullptr, nullptr);
    const QString text = TestFiles::write(dir.filePath("text.sfwu"), "no container");
    const QString empty = TestFiles::write(dir.filePath("empty.sfwu"), ")ZUB)FWU");
    EXPECT_FALSE(flows.carryOutUsbDriveFwu(SerialReach.serialPort, text));
    EXPECT_FALSE(flows.carryOutUsbDriveFwu(SerialReach.serialPort, empty));
    ASSERT_EQ(modals.shown.size(), 2);
    EXPECT_EQ(modals.shown.at(0).title, "Failed Identifying SFWU");
    EXPECT_EQ(modals.shown.at(1).title, "Failed Preparing Firmware Update");
    EXPECT_EQ(modals.shown.at(1).text,
              QString("Ouch! I failed to prepare the update. Details: The firmware couldn't be extracted from \"%1\"")
                  .arg(empty));
}

// The repository indexes "SFWU" files as well (names from a FAT drive): such a container is unpacked like any other
// before it goes to the drive, which refuses a container's header as no firmware.
TEST_F(FlowTest, UpperCaseExtensionIsUnpackedToo)
{
    FirmwareUpdateFlows flows(nullptr, nullptr, nullptr);
    QString shown;
    modals.otherModals = [&](QWidget *modal) {
        if (auto *drive = qobject_cast<SerialDriveFwuDialog *>(modal)) {
            shown = drive->message();
            drive->reject();
        }
    };
    // Past the image check, the drive dialog stops only for want of a transport.
    const QString file = TestFiles::write(dir.filePath("update.SFWU"), container(")ZUB"));
    EXPECT_FALSE(flows.carryOutUsbDriveFwu(SerialReach.serialPort, file));
    EXPECT_EQ(modals.kinds(), QStringList {"SerialDriveFwuDialog"});
    EXPECT_EQ(shown, "ERROR: I cannot connect to the device.");
}

TEST_F(FlowTest, SwitchWithoutPortOnlyLogs)
{
    ZubDeviceManager manager(&ApplicationRepository::repository(), QHostAddress());
    FirmwareUpdateFlows flows(nullptr, &manager, nullptr);
    LogCapture log;
    flows.switchToFirmwareUpload(SerialPortInfo());
    EXPECT_TRUE(log.contains(QtWarningMsg, "switch to fwu: Device is offline."));
    EXPECT_TRUE(modals.shown.isEmpty());
}

namespace {
// A device manager that finds the simulated amplifier on the host end of a pseudo-terminal pair through the
// extra-ports variable, as the application does.
struct DialogWatch
{
    bool started = false;
    bool linkRemoved = false;
    bool sawOffline = false;
    int maxProgress = 0;
    QStringList texts;
    int result = -1;
};

class PtyFlowTest : public FlowTest
{
protected:
    // Whether the line received the switch to the boot loader.
    static bool askedForBootLoader(const SlipPtyDevice &line)
    {
        for (const QByteArray &payload : line.received) {
            if (hasBasicHeader(payload) && BasicHeader(payload).msgType() == BasicHeader::MsgBootloader)
                return true;
        }
        return false;
    }
    // How a device may have left its port while a question or a file choice was open.
    struct LeftPortCase
    {
        const char *what;
        bool online;
        bool moved;
    };
    static constexpr LeftPortCase LeftPortCases[] = {
        {"unplugged", false, false}, {"replugged elsewhere", true, true}, {"still there", true, false}};
    // What the flows tell when the device left the port it was asked for on.
    QString leftPortText() const
    {
        return QString("\"Stage Left\" is no longer connected to %1: its firmware was not updated, and nothing was "
                       "sent.")
            .arg(pty.portA().portName());
    }
    // The USB drive dialogs of these flows find no drive and poll at once.
    static void withoutDrive(FirmwareUpdateFlows &flows)
    {
        flows.setUsbDriveDialogSetup([](SerialDriveFwuDialog &dialog) {
            dialog.setVolumeProvider(std::make_unique<TestVolumes>(std::make_shared<QList<StorageVolume>>()));
            dialog.setPollInterval(1);
        });
    }
    // Closes a USB drive dialog once it has ended, its message kept in shown.
    void acceptDriveDialogOnceEnded(QString *shown = nullptr)
    {
        modals.otherModals = [shown](QWidget *modal) {
            auto *dialog = qobject_cast<SerialDriveFwuDialog *>(modal);
            if (dialog && dialog->pollsLeft() >= 0 && dialog->buttonBox()->isEnabled()) {
                if (shown)
                    *shown = dialog->message();
                dialog->accept();
            }
        };
    }

    void SetUp() override
    {
        FlowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        ports = std::make_unique<EnvironmentGuard>("QUORLIN_SERIAL_PORTS", pty.pathA().toLocal8Bit());
        linkTarget = QFile::symLinkTarget(pty.pathA());
        ASSERT_FALSE(linkTarget.isEmpty());
    }
    void TearDown() override
    {
        manager.reset();
        simulator.stop();
        FlowTest::TearDown();
    }

    void startManager()
    {
        manager = std::make_unique<ZubDeviceManager>(&ApplicationRepository::repository(), QHostAddress());
        manager->setPollInterval(20);
    }
    DirectlyConnectedDevice *waitForDevice()
    {
        DirectlyConnectedDevice *found = nullptr;
        // Only while waiting: a device initialized again later (plugged in anew) would write into this frame.
        const QMetaObject::Connection initialized
            = QObject::connect(manager.get(), &ZubDeviceManager::deviceInitialized, manager.get(),
                               [&](Device *device) { found = qobject_cast<DirectlyConnectedDevice *>(device); });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return found != nullptr; }, Wait_ms));
        QObject::disconnect(initialized);
        return found;
    }

    // Answers the update dialog as a user does: starts the update once, keeps what it says, and closes it at its end
    // with its result in the watch. The progress page is left to the test.
    void answerUpdateDialog(DialogWatch &watch, const std::function<void(FirmwareUpdateDialog *)> &onProgress)
    {
        modals.otherModals = [&watch, onProgress](QWidget *modal) {
            auto *dialog = qobject_cast<FirmwareUpdateDialog *>(modal);
            if (!dialog)
                return;
            if (!watch.texts.contains(dialog->labelText()))
                watch.texts << dialog->labelText();
            watch.maxProgress = qMax(watch.maxProgress, dialog->progressValue());
            switch (dialog->page()) {
            case FirmwareUpdateDialog::ConfirmPage:
                if (!watch.started) {
                    watch.started = true;
                    dialog->startButton()->click();
                }
                break;
            case FirmwareUpdateDialog::ProgressPage:
                onProgress(dialog);
                break;
            case FirmwareUpdateDialog::ClosePage:
                watch.result = dialog->result();
                dialog->closeButton()->click();
                break;
            }
        };
    }

    PtyPair pty;
    std::unique_ptr<EnvironmentGuard> ports;
    QString linkTarget;
    DeviceSimProcess simulator;
    std::unique_ptr<ZubDeviceManager> manager;
};

// What the test saw of the update dialog.
} // namespace

// "Update Firmware..." on a device at 1.0.0.5: the block upload runs in the update dialog, the device goes (its
// port's link is removed once it restarts) and comes back with the new version; the flow reports success. A
// device that rejects the upload ends the dialog with result 2 and the flow reports failure; so does a device that
// takes the upload but restarts with the firmware it had.
TEST_F(PtyFlowTest, BlockUploadOverASerialLine)
{
    const struct
    {
        const char *update;
        bool succeeds;
        bool restarts;
    } cases[] = {{"1.0.2.0", true, true}, {"reject", false, false}, {"1.0.0.5", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.update);
        simulator.stop();
        manager.reset();
        ASSERT_TRUE(simulator.start({"--port", pty.pathB(), "--firmware-version", "1.0.0.5", "--firmware-update",
                                     c.update}))
            << simulator.errorString().toStdString();
        addFirmware(container(")DAV", QByteArray(3000, 'f')), FirmwareVersionNumber(1, 0, 2, 0));
        const auto repo = repository();
        startManager();
        DirectlyConnectedDevice *device = waitForDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->firmwareVersion(), FirmwareVersionNumber(1, 0, 0, 5));

        FirmwareUpdateFlows flows(nullptr, manager.get(), repo.get());
        flows.setUploaderTimeout(Wait_ms / 1000.0);
        DialogWatch watch;
        answerUpdateDialog(watch, [&](FirmwareUpdateDialog *dialog) {
            // The device restarts: it leaves the line, which the host sees as its port going away.
            if (!watch.linkRemoved && dialog->labelText().contains("initiating the update")) {
                watch.linkRemoved = QFile::remove(pty.pathA());
            } else if (watch.linkRemoved && !watch.sawOffline && !device->isOnline()) {
                watch.sawOffline = true;
                EXPECT_TRUE(QFile::link(linkTarget, pty.pathA()));
            }
        });
        EXPECT_EQ(flows.guidedFirmwareUpdate(device), c.succeeds) << watch.texts.join("\n").toStdString();
        EXPECT_EQ(modals.kinds(), QStringList {"FirmwareUpdateDialog"});
        EXPECT_TRUE(watch.started);
        EXPECT_EQ(watch.result, c.succeeds ? 1 : 2);
        EXPECT_EQ(watch.linkRemoved, c.restarts);
        EXPECT_EQ(watch.sawOffline, c.restarts);
        EXPECT_EQ(device->firmwareVersion(), c.succeeds ? FirmwareVersionNumber(1, 0, 2, 0)
                                                        : FirmwareVersionNumber(1, 0, 0, 5));
        if (c.succeeds) {
            EXPECT_EQ(watch.maxProgress, 100);
        }
        if (c.restarts) {
            EXPECT_TRUE(device->isOnline());
        }
        if (c.restarts && !c.succeeds) {
            ASSERT_FALSE(watch.texts.isEmpty());
            EXPECT_TRUE(watch.texts.last().contains(QLatin1String("1.0.0.5"))) << watch.texts.last().toStdString();
        }
        modals.shown.clear();
        modals.otherModals = nullptr;
    }
}

// The cable is pulled in the middle of the block upload: the dialog ends with result 2 and the reason, the flow
// reports failure, and the amplifier, still on the firmware it had, comes back once it is plugged in again; a second
// update then brings it to the new version.
TEST_F(PtyFlowTest, BlockUploadCutByAPulledCableCanBeRunAgain)
{
    ASSERT_TRUE(simulator.start({"--port", pty.pathB(), "--firmware-version", "1.0.0.5", "--firmware-update",
                                 "1.0.2.0"}))
        << simulator.errorString().toStdString();
    addFirmware(container(")DAV", QByteArray(100000, 'f')), FirmwareVersionNumber(1, 0, 2, 0));
    const auto repo = repository();
    startManager();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);

    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "again");
        FirmwareUpdateFlows flows(nullptr, manager.get(), repo.get());
        flows.setUploaderTimeout(Wait_ms / 1000.0);
        DialogWatch watch;
        answerUpdateDialog(watch, [&](FirmwareUpdateDialog *dialog) {
            if (cut && !watch.linkRemoved && dialog->progressValue() > 5 && dialog->progressValue() < 50)
                watch.linkRemoved = QFile::remove(pty.pathA());
            else if (!cut && !watch.linkRemoved && dialog->labelText().contains("initiating the update"))
                watch.linkRemoved = QFile::remove(pty.pathA());
            else if (!cut && watch.linkRemoved && !watch.sawOffline && !device->isOnline()) {
                watch.sawOffline = true;
                EXPECT_TRUE(QFile::link(linkTarget, pty.pathA()));
            }
        });
        EXPECT_EQ(flows.guidedFirmwareUpdate(device), !cut) << watch.texts.join("\n").toStdString();
        EXPECT_TRUE(watch.linkRemoved);
        EXPECT_EQ(watch.result, cut ? 2 : 1) << watch.texts.join("\n").toStdString();
        modals.otherModals = nullptr;
        modals.shown.clear();
        if (cut) {
            EXPECT_TRUE(watch.texts.last().contains("The firmware update could not be completed."))
                << watch.texts.last().toStdString();
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, Wait_ms));
            ASSERT_TRUE(QFile::link(linkTarget, pty.pathA()));
            EXPECT_TRUE(TestSupport::waitUntil([&] { return device->isOnline(); }, Wait_ms));
            EXPECT_EQ(device->firmwareVersion(), FirmwareVersionNumber(1, 0, 0, 5));
        }
    }
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(device->firmwareVersion(), FirmwareVersionNumber(1, 0, 2, 0));
}

// A port without identified device, a ".sfwu" chosen for it: the image is unpacked without the container's 8
// header bytes, the device is switched to its boot loader (type 12 to component 0xFF) and its drive, once it
// shows up, gets the image.
TEST_F(PtyFlowTest, UsbDriveRouteOverASerialLine)
{
    SlipPtyDevice device(pty.pathB());
    ASSERT_TRUE(device.isOpen()) << device.errorString().toStdString();
    startManager();
    const QByteArray image = driveImage(900);
    const QString file = TestFiles::write(dir.filePath("update.sfwu"), container(")ZUB", image));
    ASSERT_TRUE(QDir(dir.path()).mkdir("drive"));
    TestFiles::write(dir.filePath("drive/firmware.bin"), "old firmware");

    auto volumes = std::make_shared<QList<StorageVolume>>();
    const auto switched = [&device] {
        for (const QByteArray &payload : device.received) {
            if (!hasBasicHeader(payload))
                continue;
            const BasicHeader header(payload);
            if (header.msgType() == BasicHeader::MsgBootloader && header.componentId() == 0xFF)
                return true;
        }
        return false;
    };
    FirmwareUpdateFlows flows(nullptr, manager.get(), nullptr);
    flows.setFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return file; });
    flows.setUsbDriveDialogSetup([&](SerialDriveFwuDialog &dialog) {
        // The default poll: its 200 polls give the switch command ten seconds to cross the line.
        dialog.setVolumeProvider(std::make_unique<TestVolumes>(volumes));
    });
    QString shown;
    modals.otherModals = [&](QWidget *modal) {
        auto *dialog = qobject_cast<SerialDriveFwuDialog *>(modal);
        if (!dialog)
            return;
        // The drive appears once the device has been told to switch.
        if (volumes->isEmpty() && switched())
            volumes->append(TestVolumes::updateDrive(dir.filePath("drive")));
        if (dialog->pollsLeft() >= 0 && dialog->buttonBox()->isEnabled()) {
            shown = dialog->message();
            dialog->accept();
        }
    };
    flows.guidedFirmwareUpload(pty.portA(), nullptr);

    EXPECT_TRUE(switched());
    EXPECT_EQ(shown, "The new firmware has successfully been copied to the device. To finish the update process, "
                     "please reboot the device.");
    QFile copied(dir.filePath("drive/new firmware (PLEASE DON'T TOUCH THIS DRIVE)"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), image);
    EXPECT_FALSE(QFile::exists(dir.filePath("drive/firmware.bin")));
    EXPECT_EQ(QSettings().value("firmwareFnam").toString(), file);
}

// A port whose device never comes back as a drive: the update fails, and the chosen file is not remembered as one
// that worked.
TEST_F(PtyFlowTest, UsbDriveRouteWithoutADriveFails)
{
    SlipPtyDevice device(pty.pathB());
    ASSERT_TRUE(device.isOpen()) << device.errorString().toStdString();
    startManager();
    const QString file = TestFiles::write(dir.filePath("update.bin"), driveImage(900));
    FirmwareUpdateFlows flows(nullptr, manager.get(), nullptr);
    flows.setFileChooser([&](QWidget *, const QString &, const QString &, const QString &) { return file; });
    withoutDrive(flows);
    QString shown;
    acceptDriveDialogOnceEnded(&shown);
    EXPECT_FALSE(flows.carryOutUsbDriveFwu(pty.portA(), file));
    EXPECT_EQ(shown, "ERROR: I could not detect any device being switched to firmware update mode.");
    shown.clear();
    flows.guidedFirmwareUpload(pty.portA(), nullptr);
    EXPECT_EQ(shown, "ERROR: I could not detect any device being switched to firmware update mode.");
    EXPECT_FALSE(QSettings().contains("firmwareFnam"));
}

// "Upload Custom Firmware..." on an amplifier below the USB drive limit, unplugged (or moved to another port) while
// the user picks the file: the port now holds whatever was plugged in there since, which must not be switched to its
// boot loader and take the image. The upload is refused with a box; a device still on the port is switched.
TEST_F(PtyFlowTest, CustomUploadToADeviceThatLeftItsPortMeanwhileIsRefused)
{
    SlipPtyDevice onTheLine(pty.pathB());
    ASSERT_TRUE(onTheLine.isOpen()) << onTheLine.errorString().toStdString();
    startManager();
    const QString file = TestFiles::write(dir.filePath("update.bin"), driveImage(900));
    const auto switched = [&onTheLine] { return askedForBootLoader(onTheLine); };
    const SerialPortInfo elsewhere = SerialPortInfo::fromPath("/dev/ttyUSB9");
    for (const LeftPortCase &c : LeftPortCases) {
        SCOPED_TRACE(c.what);
        onTheLine.received.clear();
        modals.shown.clear();
        DirectlyConnectedDevice *device = makeDevice(ConnectionInfo(pty.portA()), 130, {0, 9, 9, 103});
        FirmwareUpdateFlows flows(nullptr, manager.get(), nullptr);
        flows.setFileChooser([&](QWidget *, const QString &, const QString &, const QString &) {
            if (c.moved)
                device->setContactData(ConnectionInfo(elsewhere), AbstractHeader::V2);
            device->setConnectionAlive(c.online);
            return file;
        });
        withoutDrive(flows);
        acceptDriveDialogOnceEnded();
        flows.guidedFirmwareUpload(pty.portA(), device);
        if (c.online && !c.moved) {
            EXPECT_EQ(modals.kinds().join(", ").toStdString(), "SerialDriveFwuDialog");
            EXPECT_TRUE(switched());
        } else {
            EXPECT_EQ(modals.kinds().join(", ").toStdString(), "QMessageBox");
            EXPECT_EQ(modals.shown.value(0).text.toStdString(), leftPortText().toStdString());
            TestSupport::drainDeferredDeletes();
            EXPECT_FALSE(switched());
        }
        modals.otherModals = nullptr;
    }
}

// "Update Firmware..." on an amplifier below the USB drive limit whose firmware is as new as the repository's: it is
// unplugged (or moved to another port) while the reinstall question is open. Its old port now holds whatever was
// plugged in there since, which must not be switched to its boot loader and take the image once the user agrees.
TEST_F(PtyFlowTest, GuidedUpdateOfADeviceThatLeftItsPortWhileAskedIsRefused)
{
    SlipPtyDevice onTheLine(pty.pathB());
    ASSERT_TRUE(onTheLine.isOpen()) << onTheLine.errorString().toStdString();
    startManager();
    const FirmwareVersionNumber installed(0, 9, 10, 0);
    addFirmware(container(")DAV"), installed);
    const auto repo = repository();
    const auto switched = [&onTheLine] { return askedForBootLoader(onTheLine); };
    const SerialPortInfo elsewhere = SerialPortInfo::fromPath("/dev/ttyUSB9");
    for (const LeftPortCase &c : LeftPortCases) {
        SCOPED_TRACE(c.what);
        onTheLine.received.clear();
        modals.shown.clear();
        DirectlyConnectedDevice *device = makeDevice(ConnectionInfo(pty.portA()), 130, installed);
        FirmwareUpdateFlows flows(nullptr, manager.get(), repo.get());
        withoutDrive(flows);
        modals.buttons = QStringList {"Yes, Please Reinstall"};
        modals.beforeAnswer = [&](QMessageBox *box) {
            if (box->windowTitle() != QLatin1String("Firmware Reinstall"))
                return;
            if (c.moved)
                device->setContactData(ConnectionInfo(elsewhere), AbstractHeader::V2);
            device->setConnectionAlive(c.online);
        };
        acceptDriveDialogOnceEnded();
        EXPECT_FALSE(flows.guidedFirmwareUpdate(device));
        if (c.online && !c.moved) {
            EXPECT_EQ(modals.kinds().join(", ").toStdString(), "QMessageBox, SerialDriveFwuDialog");
            EXPECT_TRUE(switched());
        } else {
            EXPECT_EQ(modals.titles().join(", ").toStdString(), "Firmware Reinstall, Device Not Connected");
            EXPECT_EQ(modals.shown.value(1).text.toStdString(), leftPortText().toStdString());
            TestSupport::drainDeferredDeletes();
            EXPECT_FALSE(switched());
        }
        modals.beforeAnswer = nullptr;
        modals.otherModals = nullptr;
    }
}

// A device on a serial port with firmware below the USB drive limit, updated for a flow that goes on with it (its
// controller window, an upload): even when the image reaches its drive, the device runs it only after a restart, so
// the flow stops and the user is told why. Without a drive the update fails and nothing more is said.
TEST_F(PtyFlowTest, UpdateBeforeGoingOnStopsAfterTheUsbDriveRoute)
{
    ASSERT_TRUE(simulator.start({"--port", pty.pathB(), "--firmware-version", "0.9.9.102"}))
        << simulator.errorString().toStdString();
    addFirmware(container(")DAV", driveImage(900)));
    const auto repo = repository();
    startManager();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(QDir(dir.path()).mkdir("drive"));
    // A name that looks like markup is shown as it is.
    const QString name = QStringLiteral("Rack <A> & <b>B</b>");
    ASSERT_NE(device->submitName(name), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->name() == name; }));
    QStringList seen;
    modals.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };

    for (const bool driveComes : {false, true}) {
        SCOPED_TRACE(driveComes ? "the drive comes" : "no drive");
        TestFiles::write(dir.filePath("drive/firmware.bin"), "old firmware");
        auto volumes = std::make_shared<QList<StorageVolume>>();
        FirmwareUpdateFlows flows(nullptr, manager.get(), repo.get());
        flows.setUsbDriveDialogSetup([&](SerialDriveFwuDialog &dialog) {
            dialog.setVolumeProvider(std::make_unique<TestVolumes>(volumes));
            dialog.setPollInterval(1);
        });
        QString shown;
        modals.shown.clear();
        seen.clear();
        modals.otherModals = [&](QWidget *modal) {
            auto *dialog = qobject_cast<SerialDriveFwuDialog *>(modal);
            if (!dialog || dialog->pollsLeft() < 0)
                return;
            if (driveComes && volumes->isEmpty())
                volumes->append(TestVolumes::updateDrive(dir.filePath("drive")));
            if (dialog->buttonBox()->isEnabled()) {
                shown = dialog->message();
                dialog->accept();
            }
        };
        EXPECT_FALSE(flows.updateFirmwareBeforeGoingOn(device));
        if (driveComes) {
            EXPECT_TRUE(shown.startsWith("The new firmware has successfully been copied")) << shown.toStdString();
            ASSERT_EQ(modals.titles(), (QStringList {"ZUB Firmware Update", "Device Restart Needed"}));
            EXPECT_EQ(modals.shown.last().text,
                      QString("The new firmware has been copied to \"%1\". It runs once the device has been "
                              "restarted: please restart the device and try again when it is back in the device "
                              "table.")
                          .arg(device->name()));
            EXPECT_EQ(modals.shown.last().icon, QMessageBox::Information);
            ASSERT_EQ(seen.size(), 1);
            EXPECT_EQ(seen.last().toStdString(), modals.shown.last().text.toStdString());
        } else {
            EXPECT_EQ(shown, "ERROR: I could not detect any device being switched to firmware update mode.");
            EXPECT_EQ(modals.kinds(), QStringList {"SerialDriveFwuDialog"});
        }
        modals.otherModals = nullptr;
    }
}

} // namespace test_firmwareupdateflows
