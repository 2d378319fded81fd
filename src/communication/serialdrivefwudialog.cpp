#include "communication/serialdrivefwudialog.h"

#include "comm/base/devicecommunicator.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/systemvolumeprovider.h"
#include "communication/zubdevicemanager.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int ChecksumBytes = 32;
const QString DriveName = QStringLiteral("ZUB FWU");
const QString OldFirmwareName = QStringLiteral("firmware.bin");
const QString NewFirmwareName = QStringLiteral("new firmware (PLEASE DON'T TOUCH THIS DRIVE)");
} // namespace

SerialDriveFwuDialog::SerialDriveFwuDialog(QWidget *parent)
    : QDialog(parent)
    , m_label(new QLabel(this))
    , m_buttonBox(new QDialogButtonBox(this))
    , m_timer(new QTimer(this))
    , m_volumes(std::make_unique<SystemVolumeProvider>())
    , m_flush(&SerialDriveFwuDialog::flushToDrive)
{
    setObjectName(QStringLiteral("SerialDriveFwuDialog"));
    resize(313, 116);
    setWindowTitle(tr("ZUB Firmware Update"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    m_label->setText(tr("What is happening right now?"));
    layout->addWidget(m_label);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Close);
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    m_timer->setInterval(PollInterval_ms);
    connect(m_timer, &QTimer::timeout, this, &SerialDriveFwuDialog::pollForFwuDrives);
}

SerialDriveFwuDialog::~SerialDriveFwuDialog() = default;

void SerialDriveFwuDialog::setVolumeProvider(std::unique_ptr<AbstractVolumeProvider> provider)
{
    if (provider)
        m_volumes = std::move(provider);
}

void SerialDriveFwuDialog::setPollInterval(int ms)
{
    m_timer->setInterval(ms);
}

void SerialDriveFwuDialog::setFlushFunction(FlushFunction flush)
{
    if (flush)
        m_flush = std::move(flush);
}

bool SerialDriveFwuDialog::flushToDrive(QFileDevice &file, const QDir &driveRoot)
{
    if (!file.flush() || ::fsync(file.handle()) != 0)
        return false;
    const int root = ::open(QFile::encodeName(driveRoot.absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (root < 0)
        return false;
    const bool synced = ::syncfs(root) == 0;
    ::close(root);
    return synced;
}

QString SerialDriveFwuDialog::message() const
{
    return m_label->text();
}

void SerialDriveFwuDialog::showMessage(const QString &text)
{
    m_label->setText(text);
    // A wrapped message longer than the first one needs more height than the dialog was given.
    const int needed = heightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

bool SerialDriveFwuDialog::refuse(const QString &text)
{
    showMessage(text);
    exec();
    return false;
}

bool SerialDriveFwuDialog::hasValidChecksum(const QByteArray &head)
{
    if (head.size() < ChecksumBytes)
        return false;
    quint32 sum = 0;
    bool allZero = true;
    for (int i = 0; i < ChecksumBytes; i += 4) {
        const quint32 word = qFromLittleEndian<quint32>(head.constData() + i);
        sum += word;
        allZero = allZero && word == 0;
    }
    // Zeros add up to 0 too: a file that never got its content (a download or copy cut short) is no image.
    return sum == 0 && !allZero;
}

bool SerialDriveFwuDialog::runFirmwareUpdate(const QString &firmwareFile, const SerialPortInfo &port,
                                             ZubDeviceManager *manager)
{
    return runFirmwareUpdate(firmwareFile, port, manager ? manager->slipDataExchanger() : nullptr);
}

bool SerialDriveFwuDialog::runFirmwareUpdate(const QString &firmwareFile, const SerialPortInfo &port,
                                             DeviceCommunicator *transport)
{
    QFile file(firmwareFile);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(tr("ERROR: I cannot open the firmware file."));
    // Read whole now: the drive is awaited for seconds, and a file replaced or removed meanwhile would put an unchecked
    // image on the drive, or none after the old firmware has been removed.
    const QByteArray image = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(tr("ERROR: I cannot open the firmware file."));
    // An image shorter than the checked words cannot be one.
    if (!hasValidChecksum(image.left(ChecksumBytes)))
        return refuse(tr("ERROR: I cannot identify this file as a valid ZUB firmware."));
    // Known before the device is switched: on the drive the old firmware would be removed for a copy that cannot fit.
    if (image.size() > MaxDriveSize)
        return refuse(tr("ERROR: This firmware is too large for the device's update drive."));
    if (port.systemLocation().isEmpty() || !transport)
        return refuse(tr("ERROR: I cannot connect to the device."));

    m_firmwareImage = image;
    m_copied = false;
    showMessage(tr("Device is now being updated. There may be OS dialogues popping up and asking you what to do with "
                   "the newly connected device. Please ignore or close them. <b>Interference of the update process "
                   "may break the device!</b>"));
    qInfo().noquote() << "Triggering FWU on" << port.portName() << "file is" << firmwareFile;

    // Made for this one command: the device leaves the serial line on it, nothing answers.
    const V2DeviceCommandFactory factory(ConnectionInfo(port), 1, 0);
    const DeviceCommand switchCmd = factory.switchToBootloaderCmd(false);
    // The transport sends it only after what it still holds for the device, which may take longer than the wait
    // for the drive: that wait counts from the end of the command, answered or not.
    m_switchPending = true;
    const auto ended = [this, switchCmd](const DeviceCommand &cmd) {
        if (cmd.isSameCommand(switchCmd))
            m_switchPending = false;
    };
    const QList<QMetaObject::Connection> connections {
        connect(transport, &DeviceCommunicator::cmdTimedOut, this, ended),
        connect(transport, &DeviceCommunicator::receivedResponse, this,
                [ended](const DeviceCommand &cmd, const AbstractHeaderPtr &, const QByteArray &) { ended(cmd); }),
        connect(transport, &QObject::destroyed, this, [this] { m_switchPending = false; }),
    };
    transport->queueCmd(switchCmd);

    m_knownVolumes = m_volumes->mountedVolumes();
    m_buttonBox->setEnabled(false);
    m_pollsLeft = MaxPolls;
    m_timer->start();
    exec();
    m_timer->stop();
    for (const QMetaObject::Connection &connection : connections)
        disconnect(connection);
    return m_copied;
}

void SerialDriveFwuDialog::reject()
{
    // While the drive is awaited the device has already left the serial line for it: Escape or the window's close
    // control would leave it there without the new firmware. The Close button is disabled meanwhile for that reason.
    if (!m_buttonBox->isEnabled())
        return;
    QDialog::reject();
}

bool SerialDriveFwuDialog::validateDrive(const StorageVolume &volume) const
{
    return volume.name == DriveName && volume.bytesTotal <= MaxDriveSize && volume.ready;
}

void SerialDriveFwuDialog::pollForFwuDrives()
{
    const QList<StorageVolume> volumes = m_volumes->mountedVolumes();
    for (const StorageVolume &volume : volumes) {
        if (m_knownVolumes.contains(volume))
            continue;
        if (validateDrive(volume)) {
            m_timer->stop();
            copyFirmware(QDir(volume.rootPath));
            m_buttonBox->setEnabled(true);
            return;
        }
        // A drive still mounting is listed before it is ready: look at it again on the next poll.
        if (volume.ready)
            m_knownVolumes.append(volume);
    }
    if (m_switchPending)
        return;
    if (--m_pollsLeft <= 0) {
        m_timer->stop();
        showMessage(tr("ERROR: I could not detect any device being switched to firmware update mode."));
        m_buttonBox->setEnabled(true);
    }
}

void SerialDriveFwuDialog::copyFirmware(const QDir &driveRoot)
{
    if (!QFile::remove(driveRoot.filePath(OldFirmwareName))) {
        showMessage(tr("ERROR: I failed removing the old firmware from the device."));
        return;
    }
    QFile target(driveRoot.filePath(NewFirmwareName));
    bool copied = target.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (copied) {
        copied = target.write(m_firmwareImage) == m_firmwareImage.size() && m_flush(target, driveRoot);
        target.close();
        copied = copied && target.error() == QFileDevice::NoError;
    }
    if (!copied) {
        qWarning().noquote() << "Copying the firmware to" << target.fileName() << "failed:" << target.errorString();
        // A partial image must not be taken for the new firmware when the device restarts.
        target.remove();
        showMessage(tr("ERROR: I failed copying the new firmware to the device."));
        return;
    }
    m_copied = true;
    showMessage(tr("The new firmware has successfully been copied to the device. To finish the update process, "
                   "please reboot the device."));
}
