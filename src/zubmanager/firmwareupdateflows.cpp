/*
 * Takes a device or a serial port from the user's request to a finished firmware transfer,
 * checking step by step and ending at the first check that fails. Two entry points choose the
 * image, one from the repository by the device's data, the other through the file chooser, and
 * both then pick between copying to a USB drive and block upload by port and installed version.
 * Modal dialogs run in between, and the device can vanish or move meanwhile, so its connection is
 * looked at again before a drive update. Two flags carry results between the methods: whether a
 * restart is pending and whether the upload dialog was reached. Each is reset or overwritten by
 * the next run, so it must be read right after the call that set it.
 */
#include "zubmanager/firmwareupdateflows.h"

#include "comm/base/devicecommunicator.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/firmwareupdatedialog.h"
#include "comm/firmwareuploader.h"
#include "comm/zubfirmwarerepository.h"
#include "communication/serialdrivefwudialog.h"
#include "communication/zubdevicemanager.h"
#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

const FirmwareVersionNumber FirmwareUpdateFlows::MinimumForUpdateWithoutPort(1, 0, 2, 0);
const FirmwareVersionNumber FirmwareUpdateFlows::UsbDriveLimit(0, 128, 0, 100);

namespace {
// Family tags as the uploader reads them from a container; carryOutV2Fwu accepts these three and
// then demands the one that fits the device.
const QByteArray ZubTag = QByteArrayLiteral(")ZUB");
const QByteArray DavTag = QByteArrayLiteral(")DAV");
const QByteArray VavTag = QByteArrayLiteral(")VAV");
const QString SfwuSuffix = QStringLiteral(".sfwu");
const QString TftpFolderName = QStringLiteral("zub_tftp_tmp");

QString hex(int value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

// One negative part is enough to make the version count as unknown, and then neither the reinstall
// question nor the dialog's target version is used.
bool hasTargetVersion(const FirmwareVersionNumber &version)
{
    return version.first() >= 0 && version.second() >= 0 && version.third() >= 0 && version.fourth() >= 0;
}
} // namespace

FirmwareUpdateFlows::FirmwareUpdateFlows(QWidget *window, ZubDeviceManager *deviceManager,
                                         const ZubFirmwareRepository *repository, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_deviceManager(deviceManager)
    , m_repository(repository)
    , m_fileChooser([](QWidget *parent, const QString &title, const QString &folder, const QString &filter) {
        // A cancelled dialog returns a null string, which the callers' isEmpty() checks take as
        // the end of the flow.
        return QFileDialog::getOpenFileName(parent, title, folder, filter);
    })
{
}

FirmwareUpdateFlows::~FirmwareUpdateFlows() = default;

// An empty function is ignored and the present chooser stays, because the chooser is called
// unchecked and an empty std::function would throw.
void FirmwareUpdateFlows::setFileChooser(FileChooser chooser)
{
    if (chooser)
        m_fileChooser = std::move(chooser);
}

void FirmwareUpdateFlows::refuse(const QString &title, const QString &text) const
{
    QelGui::showPlainTextMessage(m_window, QMessageBox::Critical, title, text);
}

QString FirmwareUpdateFlows::startFolder(const char *key) const
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The stored value is the path of a file, not of a folder, so the check below looks at the
    // folder around it. The file itself may be gone and its path is still proposed.
    const QString remembered
        = SaveFileDialog::rememberedPath(QSettings().value(QLatin1String(key)).toString(), desktop);
    // A folder that has gone (a drive taken away) would leave the dialog in the program's working folder.
    return QFileInfo(remembered).absoluteDir().exists() ? remembered : desktop;
}

void FirmwareUpdateFlows::remember(const char *key, const QString &path)
{
    QSettings().setValue(QLatin1String(key), path);
}

bool FirmwareUpdateFlows::updateFirmwareBeforeGoingOn(Device *device)
{
    // Read before the update, whose dialogs run event loops: the message afterwards needs the name
    // without touching the device again.
    const QString name = device ? device->name() : QString();
    if (!guidedFirmwareUpdate(device))
        return false;
    // The flag is set by the drive route alone. After a successful block upload it is still false,
    // so the caller may go on at once.
    if (!m_restartNeeded)
        return true;
    QelGui::showPlainTextMessage(m_window, QMessageBox::Information, tr("Device Restart Needed"),
                  tr("The new firmware has been copied to \"%1\". It runs once the device has been restarted: please "
                     "restart the device and try again when it is back in the device table.")
                      .arg(name));
    return false;
}

bool FirmwareUpdateFlows::guidedFirmwareUpdate(Device *device)
{
    // Reset ahead of every early return; a true left from an earlier drive update would otherwise
    // ask for a restart after a block upload.
    m_restartNeeded = false;
    // The cast gives null both for a null device and for one of another class, so one refusal
    // covers both.
    auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
    if (!direct) {
        refuse(tr("Firmwareupdate unsupported"), tr("This software is not able to update the firmware on this device."));
        return false;
    }
    // Unplugged while the user was asked: another device may have taken its line since, and would get the update.
    if (!direct->isOnline()) {
        refuse(tr("Device Not Connected"),
               tr("\"%1\" is no longer connected: its firmware was not updated, and nothing was sent.")
                   .arg(direct->name()));
        return false;
    }
    // Kept as a copy, so that refuseIfLeft can later compare the port the device has then with the
    // one it had at the start.
    const SerialPortInfo port = direct->connectionInfo().serialPort;
    const FirmwareVersionNumber installed = direct->firmwareVersion();
    if (port.isNull() && installed < MinimumForUpdateWithoutPort) {
        refuse(tr("Automatic Update Not Supported"),
               tr("The current firmware on \"%1\" does not support automatic updating. Please contact your technical "
                  "support on what to do.")
                   .arg(direct->name()));
        return false;
    }
    const DeviceData data = direct->deviceData();
    // A missing repository gives an empty name and ends in the refusal below, which is why the
    // repository can be used without a check after it.
    const QString file = m_repository ? m_repository->filename(data) : QString();
    qDebug().noquote() << "Got FW file for:"
                       << "vid" << hex(int(quint8(data.vendorId()))) << "dti" << hex(data.typeId()) << "variant"
                       << hex(data.firmwareVariant()) << "  -->  " << file;
    if (file.isEmpty()) {
        refuse(tr("Failed Initializing Automatic Update"),
               tr("The proper firmware file for this device could not be identified."));
        return false;
    }
    const FirmwareVersionNumber version = m_repository->versionNumber(data);
    if (installed < UsbDriveLimit && !port.isNull()) {
        // The drive takes whatever image it gets: one that is not newer goes there only when the user wants it.
        if (!confirmNotNewer(version, installed))
            return false;
        // Unplugged or moved while asked: whatever is on the port now would be switched and take the image.
        if (refuseIfLeft(direct, port))
            return false;
        return carryOutUsbDriveFwu(port, file);
    }
    return carryOutV2Fwu(direct, file, version);
}

// True means stop. A device that is online but on another port counts as gone too, since the drive
// update addresses the port and not the device.
bool FirmwareUpdateFlows::refuseIfLeft(DirectlyConnectedDevice *device, const SerialPortInfo &port) const
{
    if (device->isOnline() && device->connectionInfo().serialPort == port)
        return false;
    refuse(tr("Device Not Connected"),
           tr("\"%1\" is no longer connected to %2: its firmware was not updated, and nothing was sent.")
               .arg(device->name(), port.portName()));
    return true;
}

void FirmwareUpdateFlows::guidedFirmwareUpload(const SerialPortInfo &port, Device *device)
{
    auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
    // A port without a directly connected device has no version to judge by and takes the drive
    // route.
    if (!port.isNull() && (!direct || direct->firmwareVersion() < UsbDriveLimit)) {
        // Noted before the chooser opens: only a device that was on the port then can have left
        // it. For a bare port there is nothing to compare.
        const bool onPort = direct && direct->isOnline() && direct->connectionInfo().serialPort == port;
        const QString file = m_fileChooser(m_window, tr("USB Firmware Update"), startFolder(UsbFileKey),
                                           tr("Firmware (*.bin);;Secure Firmware Update (*.sfwu)"));
        if (file.isEmpty())
            return;
        // Unplugged or moved while the file was chosen: whatever is on the port now would be switched and updated.
        if (onPort && refuseIfLeft(direct, port))
            return;
        // The path is remembered after a successful copy only, unlike in the block upload below.
        if (carryOutUsbDriveFwu(port, file))
            remember(UsbFileKey, file);
        return;
    }
    if (!direct) {
        qWarning() << "firmware upload: no device to upload to.";
        return;
    }
    const QString file = m_fileChooser(m_window, tr("Choose %1 Firmware...").arg(direct->name()),
                                       startFolder(SfwuFileKey), tr("Secure Firmware Update (*.sfwu)"));
    if (file.isEmpty())
        return;
    carryOutV2Fwu(direct, file, FirmwareVersionNumber());
    // carryOutV2Fwu clears the flag when it starts, so a refused file is not remembered, but one
    // whose upload began and failed is, ready for another try.
    if (m_updateDialogShown)
        remember(SfwuFileKey, file);
}

void FirmwareUpdateFlows::switchToFirmwareUpload(const SerialPortInfo &port)
{
    if (port.isNull()) {
        qWarning() << "switch to fwu: Device is offline.";
        return;
    }
    qDebug().noquote() << "Triggering FWU on" << port.portName();
    if (!m_deviceManager || !m_deviceManager->slipDataExchanger()) {
        qWarning() << "switch to fwu: no serial transport.";
        return;
    }
    const V2DeviceCommandFactory factory(ConnectionInfo(port), 1, 0);
    // The command is only queued; the method returns before the device has reacted.
    m_deviceManager->slipDataExchanger()->queueCmd(factory.switchToBootloaderCmd(false));
}

bool FirmwareUpdateFlows::carryOutUsbDriveFwu(const SerialPortInfo &port, QString path)
{
    // Lives until the function returns, because its destructor deletes the folder and the unpacked
    // image must still be there while the dialog copies it.
    const QTemporaryDir tempDir;
    // The repository takes "SFWU" names too; handed over unpacked, the container's header is no firmware image.
    if (path.endsWith(SfwuSuffix, Qt::CaseInsensitive)) {
        if (FirmwareUploader::getFirmwareType(path) != FirmwareUploader::Sfwu) {
            refuse(tr("Failed Identifying SFWU"),
                   tr("The file \"%1\" could not be identified as a Secure Firmware Update.").arg(path));
            return false;
        }
        if (!tempDir.isValid()) {
            refuse(tr("Failed Preparing Firmware Update"),
                   tr("Ouch! I failed to prepare the update. Details: A temporary directory could not be created"));
            return false;
        }
        const QString target = tempDir.filePath(QStringLiteral("firmware.bin"));
        qDebug().noquote() << "dropping FW to" << target;
        if (!FirmwareUploader::dropSfwuFirmwareTo(path, target)) {
            refuse(tr("Failed Preparing Firmware Update"),
                   tr("Ouch! I failed to prepare the update. Details: The firmware couldn't be extracted from \"%1\"")
                       .arg(path));
            return false;
        }
        path = target;
    }
    SerialDriveFwuDialog dialog(m_window);
    if (m_usbDriveDialogSetup)
        m_usbDriveDialogSetup(dialog);
    // The result serves twice: an image that reached the drive is both the success of this route
    // and the reason for a restart.
    m_restartNeeded = dialog.runFirmwareUpdate(path, port, m_deviceManager.data());
    return m_restartNeeded;
}

bool FirmwareUpdateFlows::confirmNotNewer(const FirmwareVersionNumber &version,
                                          const FirmwareVersionNumber &installed) const
{
    if (!hasTargetVersion(version) || version > installed)
        return true;
    const bool same = version == installed;
    const QString word = same ? tr("Reinstall") : tr("Downgrade");
    const QString phrase = same ? tr("the same as") : tr("older than");
    QMessageBox question(QMessageBox::Warning, tr("Firmware %1").arg(word),
                         tr("<p>The firmware version %1 delivered with this software seems to be %2 the one "
                            "installed on the device.</p><p>Are you sure you want to upload it?</p>")
                             .arg(version.toDisplayString(), phrase),
                         QMessageBox::No | QMessageBox::Yes, m_window);
    question.button(QMessageBox::No)->setText(tr("No, Forget It!"));
    question.button(QMessageBox::Yes)->setText(tr("Yes, Please %1").arg(word));
    question.setDefaultButton(QMessageBox::No);
    // Closing the box without pressing Yes counts as no.
    return question.exec() == QMessageBox::Yes;
}

bool FirmwareUpdateFlows::carryOutV2Fwu(DirectlyConnectedDevice *device, const QString &path,
                                        const FirmwareVersionNumber &version)
{
    // Cleared before the first return, so that a refusal cannot leave the answer of an earlier
    // upload standing.
    m_updateDialogShown = false;
    if (!device)
        return false;
    FirmwareUploader uploader(TftpFolderName, m_repository, m_window);
    uploader.setTimeoutInterval(m_uploaderTimeout_s);
    uploader.setFirmwareFile(path);

    const QByteArray tag = uploader.familyTag();
    // A container that ends after its header (a download cut short) holds no firmware for the device to install.
    if ((tag != ZubTag && tag != DavTag && tag != VavTag) || !FirmwareUploader::hasSfwuImage(path)) {
        const QString application = QCoreApplication::applicationName();
        refuse(tr("Not a %1 firmware").arg(application),
               tr("The selected file could not be identified as a %1 firmware update.").arg(application));
        return false;
    }
    // The device type goes before the connection: type 154 needs ")VAV" even on a serial port. Any
    // other type needs ")DAV" with a port and ")ZUB" without one.
    const QByteArray expected
        = device->typeId() == VavDeviceType ? VavTag : (device->connectionInfo().serialPort.isNull() ? ZubTag : DavTag);
    if (tag != expected) {
        refuse(tr("Firmware incompatible with device"), tr("The selected firmware is not compatible with the device."));
        return false;
    }

    // Declared after the uploader it points to, so it is destroyed first.
    FirmwareUpdateDialog dialog(&uploader, device, m_window);
    if (hasTargetVersion(version)) {
        if (!confirmNotNewer(version, device->firmwareVersion()))
            return false;
        dialog.setTargetFirmwareVersion(version);
    }
    // Set before the dialog runs, so a failed or cancelled upload counts as shown too.
    m_updateDialogShown = true;
    // Only a successful update counts: whoever goes on after it relies on the new firmware.
    return dialog.exec() == FirmwareUpdateDialog::Succeeded;
}
