/*
 * Runs a firmware update as a chain of asynchronous steps. setFirmwareFile must come first, as it
 * loads and identifies what is sent. performUpdateProcedure then saves the presets if a backup is
 * given, uploadFirmware picks and starts a strategy, and reportUploadFinished leads to
 * finishUpdate, which may wait for the device and restore the presets. m_phase tells which step is
 * running and decides how backup progress is mapped, while m_backupShare splits the progress scale
 * between presets and upload. A run ends with the finished signal, sent after the phase is back to
 * Idle.
 */
#include "comm/firmwareuploader.h"

#include "comm/directlyconnecteddevice.h"
#include "comm/firmwareuploadstrategy.h"
#include "comm/presetbackup.h"
#include "tools/filesaver.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {
// Must reach past the last field that identification looks at, which ends at byte 136 (offset 132
// plus 4).
constexpr int HeaderBytes = 255;
const QByteArray SfwuMark = QByteArrayLiteral(")FWU");
const QByteArray FwuMagic = QByteArray::fromHex("EFBEADDE");
constexpr int FwuMagicOffset = 32;
constexpr int FwuFamilyOffsetA = 128;
constexpr int FwuFamilyOffsetB = 132;
// The last tenth of the upload's share of the progress scale is left for the device's own update.
constexpr double UploadScale = 0.9;

// Compares all four bytes, parenthesis included; an unknown tag gives NONE.
FirmwareUploader::FirmwareFamily familyOfTag(const QByteArray &tag)
{
    static const QList<QPair<QByteArray, FirmwareUploader::FirmwareFamily>> tags {{")RYN", FirmwareUploader::RYN},
                                                                                  {")SBY", FirmwareUploader::SBY},
                                                                                  {")ZUB", FirmwareUploader::ZUB},
                                                                                  {")VOT", FirmwareUploader::VOT},
                                                                                  {")KEW", FirmwareUploader::KEW}};
    for (const auto &entry : tags) {
        if (entry.first == tag)
            return entry.second;
    }
    return FirmwareUploader::NONE;
}
} // namespace

FirmwareUploader::FirmwareUploader(const QString &tftpDirTemplate, const AbstractBootloaderRepository *repository,
                                   QObject *parent)
    : QObject(parent)
    , m_tftpDirTemplate(tftpDirTemplate)
    , m_repository(repository)
    , m_waitTimer(new QTimer(this))
{
    // Qt needs the type registered to carry the status of finished through a queued connection.
    qRegisterMetaType<FirmwareUploader::Status>("FirmwareUploader::Status");
    m_waitTimer->setSingleShot(true);
    m_waitTimer->setInterval(int(m_timeout_ms));
    connect(m_waitTimer, &QTimer::timeout, this, &FirmwareUploader::onDeviceNotComingBack);
}

FirmwareUploader::~FirmwareUploader()
{
    disconnect(m_deviceConnection);
    disconnect(m_deviceOnlineConnection);
    if (m_strategy)
        m_strategy->deleteLater();
}

FirmwareUploader::FirmwareType FirmwareUploader::getFirmwareType(const QString &path)
{
    // A throwaway uploader runs the normal identification, so both ways give the same answer. It
    // reads the whole file, and a file that cannot be read comes out as Unidentified.
    FirmwareUploader probe(QString(), nullptr, nullptr);
    probe.setFirmwareFile(path);
    return probe.m_firmwareType;
}

bool FirmwareUploader::dropSfwuFirmwareTo(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Cannot open firmware file" << source;
        return false;
    }
    in.seek(SfwuHeaderSize);
    const QByteArray image = in.readAll();
    // The read error is checked before writing, so a partly read image never replaces the target.
    // A source of 8 bytes or fewer yields an empty image, which writeImage refuses.
    return in.error() == QFileDevice::NoError && writeImage(image, target);
}

bool FirmwareUploader::writeImage(const QByteArray &image, const QString &target)
{
    if (image.isEmpty())
        return false;
    QString error;
    if (FileSaver::save(target, image, &error))
        return true;
    qWarning().noquote() << "Cannot write firmware image" << target << ":" << error;
    return false;
}

bool FirmwareUploader::hasSfwuImage(const QString &path)
{
    // A missing file has size 0 and so counts as having no image; 8 bytes are still too few, 9 are
    // enough.
    return QFileInfo(path).size() > SfwuHeaderSize;
}

void FirmwareUploader::setFirmwareFile(const QString &path)
{
    // Everything known about the previous file is reset first, so that the early returns below
    // leave an Unidentified file without content.
    m_firmwarePath = path;
    m_firmwareType = Unidentified;
    m_firmwareFamily = NONE;
    m_familyTag.clear();
    m_firmwareContent.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Firmware" << path << "could not be opened.";
        return;
    }
    // Read whole now: the update sends it only after the user's confirmation and the preset backup, and a file
    // replaced meanwhile (another family's firmware under the same name) would reach the device unchecked.
    m_firmwareContent = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qCritical().noquote() << "Firmware" << path << "could not be read:" << file.errorString();
        m_firmwareContent.clear();
        return;
    }
    const QByteArray header = m_firmwareContent.left(HeaderBytes);
    // Bytes 0 to 3 hold the family tag and bytes 4 to 7 the mark, as in ")RYN)FWU". A file with an
    // unknown tag is still Sfwu, but its family is NONE. In a shorter file mid() returns less or
    // nothing, and the comparison simply fails.
    if (header.startsWith(')') && header.mid(4, 4) == SfwuMark) {
        m_firmwareType = Sfwu;
        m_familyTag = header.left(4);
        m_firmwareFamily = familyOfTag(m_familyTag);
    } else if (header.mid(FwuMagicOffset, 4) == FwuMagic) {
        m_firmwareType = Fwu;
        // This type has no family tag; the family follows from whether two neighbouring four-byte
        // fields are equal.
        m_firmwareFamily = header.mid(FwuFamilyOffsetA, 4) == header.mid(FwuFamilyOffsetB, 4) ? RYN : SBY;
    } else {
        qWarning() << "No magic header found, file remains unidentified.";
    }
}

void FirmwareUploader::setTimeoutInterval(double seconds)
{
    // Fractions of a millisecond are cut off: 2.5 seconds become 2500.
    m_timeout_ms = quint32(seconds * 1000);
    m_waitTimer->setInterval(int(m_timeout_ms));
}

QString FirmwareUploader::firmwareFilename() const
{
    return QFileInfo(m_firmwarePath).fileName();
}

QString FirmwareUploader::deviceNameText() const
{
    return m_deviceName.toHtmlEscaped();
}

bool FirmwareUploader::backupAvailable() const
{
    // An empty backup counts as none: it neither makes finishUpdate wait nor starts a restore.
    return m_backup && !m_backup->isEmpty();
}

void FirmwareUploader::performUpdateProcedure(DirectlyConnectedDevice *device, PresetBackup *backup, bool waitForDevice)
{
    m_phase = SavingPresets;
    m_device = device;
    // Otherwise versions from an earlier run could be taken for the result of this one.
    m_reportedFirmwareVersions.clear();
    m_waitForDevice = waitForDevice;
    // Kept as a copy because the messages still need the name when the device object is gone and
    // m_device is null.
    m_deviceName = device ? device->name() : QString();
    m_backup = backup;
    if (!device) {
        qWarning() << "No device to update.";
        m_status = NotStarted;
        endWith(NotStarted);
        return;
    }
    // Unplugged while the user was asked: another device may have taken its line since, and would get the firmware.
    if (!device->isOnline()) {
        qWarning().noquote() << m_deviceName << "is no longer connected; no update is started";
        emit logOutputAvailable(
            tr("<b>Error:</b> %1 is no longer connected. Nothing was sent to it.").arg(deviceNameText()));
        m_status = NotStarted;
        endWith(NotStarted);
        return;
    }
    if (!backup) {
        m_backupShare = 0;
        uploadFirmware();
        return;
    }
    // The signals are connected before the download starts, since its end is what triggers
    // uploadFirmware.
    connectPresetBackup();
    emit logOutputAvailable(tr("Downloading presets from device..."));
    const PresetInfoList list = device->presetInfoList();
    const int n = list.isValid() ? list.size() + 1 : 0;
    const double x = n / 10.0;
    // Saving and restoring each get this share and the upload the rest. Nine presets give n = 10,
    // x = 1 and a share of 1/3, so the three stages are equally long. The share stays below 1/2
    // however many presets there are, which always leaves room for the upload; an invalid list
    // gives 0.
    m_backupShare = x / (2 * x + 1);
    backup->downloadPresetsFrom(device, PresetBackup::WholeDevice);
}

// Links the backup's results to the next step: a finished download starts the upload, a finished
// restore reports success. A failed download ends as NotStarted because nothing has been sent yet,
// a failed restore as Incomplete because the firmware is already on the device.
void FirmwareUploader::connectPresetBackup()
{
    connect(m_backup, &PresetBackup::restoreFinished, this, &FirmwareUploader::reportSuccess);
    connect(m_backup, &PresetBackup::restoreFailed, this, [this] {
        m_phase = Idle;
        emit logOutputAvailable(
            tr("<b>Error:</b> The firmware update worked, but not all Presets on %1 could be restored.")
                .arg(deviceNameText()));
        emit finished(Incomplete);
    });
    connect(m_backup, &PresetBackup::downloadFinished, this, &FirmwareUploader::uploadFirmware);
    connect(m_backup, &PresetBackup::downloadFailed, this, [this] {
        m_phase = Idle;
        emit logOutputAvailable(tr("<b>Error:</b> Securing presets from device failed."));
        emit finished(NotStarted);
    });
    connect(m_backup, &PresetBackup::operationProgressed, this, &FirmwareUploader::onPresetBackupProgressed);
}

void FirmwareUploader::uploadFirmware()
{
    qDebug().noquote() << "Starting upload of firmware file" << m_firmwarePath;
    m_phase = Uploading;
    // The device object may have been destroyed while the presets were being downloaded.
    if (!m_device) {
        qWarning() << "The device to update has gone.";
        m_status = NotStarted;
        endWith(NotStarted);
        return;
    }
    AbstractUploadStrategy *strategy = nullptr;
    // The protocol is tested before the file type: a V1 device gets the V1 strategy for any file,
    // and an Fwu file means a downgrade only on other devices.
    if (m_device->protocolVersion() == AbstractHeader::V1)
        strategy = new V1UploadStrategy(this, m_tftpDirTemplate);
    else if (m_firmwareType == Fwu)
        strategy = new V2toV1DowngradeStrategy(this, m_tftpDirTemplate);
    else
        strategy = new V2UploadStrategy(this);
    replaceStrategy(strategy);
    strategy->uploadFirmware();
}

void FirmwareUploader::replaceStrategy(AbstractUploadStrategy *strategy)
{
    // Deletion is left to the event loop, so a strategy that is still on the call stack is not
    // destroyed under its own code.
    if (m_strategy)
        m_strategy->deleteLater();
    m_strategy = strategy;
}

void FirmwareUploader::reportUploadProgress(double progress)
{
    // With a share of 1/3, a half-done upload gives 1/3 + 1/3 * 0.9 * 0.5, about 0.48. Without a
    // backup a complete upload stands at 0.9.
    emit transferProgressed(m_backupShare + (1 - 2 * m_backupShare) * UploadScale * progress);
}

void FirmwareUploader::reportUploadFinished()
{
    // Any status but Succeeded ends the run here, without waiting for the device or restoring
    // presets.
    if (m_status == Succeeded)
        finishUpdate();
    else
        endWith(m_status);
}

void FirmwareUploader::endWith(Status status)
{
    // Set before the signal, so that a slot called directly by it already sees the uploader idle.
    m_phase = Idle;
    emit finished(status);
}

void FirmwareUploader::finishUpdate()
{
    // From here on, backup progress is that of the restore and belongs at the end of the scale.
    m_phase = Finishing;
    // Presets saved before the update have to go back onto the device, whether or not its return was asked for.
    if (!m_waitForDevice && !backupAvailable()) {
        reportSuccess();
        return;
    }
    if (!m_device) {
        onDeviceNotComingBack();
        return;
    }
    if (m_device->isOnline()) {
        qDebug() << "Device is already online, finishing update immediately.";
        onDeviceBackOnline();
        return;
    }
    emit logOutputAvailable(
        tr("%1 is busy carrying out the update. I'm waiting for it to come back online...").arg(deviceNameText()));
    // Connections left from an earlier wait would make the handlers run more than once.
    disconnect(m_deviceConnection);
    disconnect(m_deviceOnlineConnection);
    m_dataRefreshedWhileWaiting = false;
    // A device found again on a serial line brings its data before it counts as online, one on the network after:
    // the update goes on once both have happened.
    m_deviceConnection = connect(m_device, &Device::deviceDataChanged, this, [this] {
        m_dataRefreshedWhileWaiting = true;
        continueIfBackOnline();
    });
    // Going online before any data have arrived is ignored here; the data handler then continues
    // the update, as it checks the online state itself.
    m_deviceOnlineConnection = connect(m_device, &Device::onlineStateChanged, this, [this] {
        if (m_dataRefreshedWhileWaiting)
            continueIfBackOnline();
    });
    m_waitTimer->start();
}

void FirmwareUploader::continueIfBackOnline()
{
    // While the device is still offline the time-out keeps running.
    if (!m_device || !m_device->isOnline())
        return;
    qDebug() << "Device is back online, finishing update.";
    // The wait is taken down before going on: a later time-out would report a second end, and
    // further data changes would start the final step again.
    m_waitTimer->stop();
    disconnect(m_deviceConnection);
    disconnect(m_deviceOnlineConnection);
    onDeviceBackOnline();
}

void FirmwareUploader::onDeviceNotComingBack()
{
    // A device that returns after the time-out must not resume a run that has already ended.
    disconnect(m_deviceConnection);
    disconnect(m_deviceOnlineConnection);
    qDebug().noquote() << m_deviceName << "is not coming back. Giving up waiting.";
    if (backupAvailable()) {
        emit logOutputAvailable(tr("<b>Error:</b> Presets on device cannot be restored. The firmware update seems to "
                                   "have worked, but the device cannot be found back on the network."));
    } else {
        emit logOutputAvailable(tr("<b>Warning:</b> The firmware update seems to have worked, but the device cannot "
                                   "be found back on the network."));
    }
    endWith(Incomplete);
}

void FirmwareUploader::onDeviceBackOnline()
{
    // Jumps to where the restore begins, 2/3 with a share of 1/3, or to 1 when there is no backup
    // share.
    emit transferProgressed(1 - m_backupShare);
    if (backupAvailable() && m_device) {
        emit logOutputAvailable(tr("Uploading Presets back to device..."));
        // The run now ends through the backup's restoreFinished or restoreFailed signal.
        m_backup->restore(m_device);
        return;
    }
    reportSuccess();
}

void FirmwareUploader::onPresetBackupProgressed(double prog)
{
    switch (m_phase) {
    case SavingPresets:
        emit transferProgressed(prog * m_backupShare);
        return;
    case Finishing:
        // With a share of 1/3, a half-done restore gives 2/3 + 1/6, about 0.83.
        emit transferProgressed(1 - m_backupShare + m_backupShare * prog);
        return;
    // No backup work is expected in these phases, so the value is logged and not sent on, which
    // keeps the displayed progress from jumping.
    case Idle:
    case Uploading:
        break;
    }
    qCritical() << "Backup progressed (" << prog << ") in unexpected state" << m_phase;
}

void FirmwareUploader::reportSuccess()
{
    m_phase = Idle;
    // Without a requested wait the text is left out, as the device's return may not have been
    // observed.
    if (m_waitForDevice)
        emit logOutputAvailable(tr("%1 is now up and running with the new firmware.").arg(deviceNameText()));
    emit finished(Succeeded);
}
