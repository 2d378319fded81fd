#include "comm/firmwareuploadstrategy.h"

#include "comm/abstractbootloaderrepository.h"
#include "comm/base/tv2blockmsg.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/firmwareuploadrequest.h"
#include "comm/firmwareversionrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/tftp/tftpserver.h"
#include "comm/tftp/tftpserverprotocol.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace {
const QString ServedFileName = QStringLiteral("firmware.bin");
// The version that stands for a boot loader of the first generation.
const FirmwareVersionNumber V1Bootloader(0, 0, 0, 0);

bool isLinkLocal(const QHostAddress &address)
{
    return !address.isNull() && address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

FirmwareUploader::AbstractUploadStrategy::AbstractUploadStrategy(FirmwareUploader *uploader)
    : m_uploader(uploader)
{
}

DirectlyConnectedDevice *FirmwareUploader::AbstractUploadStrategy::device() const
{
    return m_uploader ? m_uploader->m_device.data() : nullptr;
}

void FirmwareUploader::AbstractUploadStrategy::setStatus(Status status)
{
    if (m_uploader)
        m_uploader->m_status = status;
}

void FirmwareUploader::AbstractUploadStrategy::emitText(const QString &text)
{
    if (m_uploader)
        emit m_uploader->logOutputAvailable(text);
}

void FirmwareUploader::AbstractUploadStrategy::failWith(const QString &message)
{
    if (m_failed || !m_uploader)
        return;
    m_failed = true;
    setStatus(Failed);
    // The messages are text, and may name the device, inside the rich text of the error.
    emitText(FirmwareUploader::tr("<b>Error:</b> %1").arg(message.toHtmlEscaped()));
    m_uploader->endWith(Failed);
}

FirmwareUploader::AbstractUploadStrategy::FailStep FirmwareUploader::AbstractUploadStrategy::failStep()
{
    return [this](const QString &message) { failWith(message); };
}

bool FirmwareUploader::AbstractUploadStrategy::refuseIfTooLarge(bool fits)
{
    if (fits || !m_uploader)
        return false;
    qWarning().noquote() << "Firmware file" << m_uploader->m_firmwarePath
                         << "is too large:" << m_uploader->m_firmwareContent.size() << "bytes; nothing is sent.";
    m_failed = true;
    setStatus(NotStarted);
    emitText(FirmwareUploader::tr("<b>Error:</b> The firmware file is too large for the device."));
    m_uploader->endWith(NotStarted);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

FirmwareUploader::V1UploadStrategy::V1UploadStrategy(FirmwareUploader *uploader, const QString &tftpDirTemplate)
    : AbstractUploadStrategy(uploader)
    , m_initTimer(new QTimer(this))
    , m_serverDir(QDir::temp().filePath(tftpDirTemplate + QStringLiteral("XXXXXX")))
{
    m_initTimer->setSingleShot(true);
    m_initTimer->setInterval(uploader->m_tftpInitTimeout_ms);
    connect(m_initTimer, &QTimer::timeout, this, [this] { onFirmwareUploadInitFailed(); });
}

FirmwareUploader::V1UploadStrategy::~V1UploadStrategy()
{
    // A switch request that was never sent has nobody else to delete it.
    if (m_switchRequest && !m_switchSent)
        m_switchRequest->deleteLater();
    if (m_serverThread) {
        if (m_serverThread->isRunning()) {
            stopServer();
            m_serverThread->quit();
        }
        // Also a thread that is just ending: the server must not go while anything of it still runs there.
        m_serverThread->wait();
    }
    delete m_server.data();
}

QString FirmwareUploader::V1UploadStrategy::dropFirmwareToServerDir()
{
    // Without its folder the image would land in the working folder, over any file of the served name there.
    if (!m_serverDir.isValid()) {
        qWarning().noquote() << "Cannot create the folder for the firmware upload server:" << m_serverDir.errorString();
        return QString();
    }
    const QString target = QDir(m_serverDir.path()).filePath(ServedFileName);
    if (QFile::exists(target))
        QFile::remove(target);
    if (!m_uploader)
        return target;
    // The file as it was identified, not as it may be by now.
    QByteArray image = m_uploader->m_firmwareContent;
    if (m_uploader->m_firmwareType == Sfwu) {
        qDebug().noquote() << "Copying SFWU file without header to" << target;
        image = image.mid(SfwuHeaderSize);
    } else {
        qDebug().noquote() << "Copying FWU file to" << target;
    }
    writeImage(image, target);
    return target;
}

void FirmwareUploader::V1UploadStrategy::uploadFirmware()
{
    DirectlyConnectedDevice *dev = device();
    if (!dev || !m_uploader)
        return;
    m_switchRequest = dev->prepareSwitchToBootloaderRequest(true);
    // A missing image leaves the server without a file: it then fails to start, before the device is touched.
    const QString path = dropFirmwareToServerDir();
    auto *server = new TftpServer(path, m_switchRequest->retainedLocalIp(), m_uploader->m_tftpPort);
    m_server = server;
    auto *thread = new QThread(this);
    m_serverThread = thread;

    FirmwareUploader *uploader = m_uploader;
    connect(thread, &QThread::started, server, &TftpServer::start);
    connect(server, &TftpServer::finished, thread, &QThread::quit);
    connect(server, &TftpServer::started, this, [this] { onServerStarted(); });
    connect(thread, &QThread::finished, uploader, &FirmwareUploader::reportUploadFinished);
    // Transfers still running end on the thread they run on, with their timers and sockets.
    connect(thread, &QThread::finished, server, [server] {
        qDeleteAll(server->findChildren<TftpServerProtocol *>(QString(), Qt::FindDirectChildrenOnly));
    });
    // The server goes on this thread, which alone posts the stops to it: deleted at the end of its own thread, it
    // could go between a stop's check of the pointer and its post, and the stop would land on freed memory.
    connect(thread, &QThread::finished, this, [this] { deleteEndedServer(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(server, &TftpServer::startingTransfer, this, [this] { onTransferStarted(); });
    connect(server, &TftpServer::transferFinished, this, [this] { onTransferFinished(); });
    connect(server, &TftpServer::transferFailed, this, [this] { onFirmwareUploadFailed(); });
    connect(server, &TftpServer::transferProgressed, uploader,
            [uploader](double progress) { uploader->reportUploadProgress(progress); });
    connect(server, &TftpServer::startFailed, this, [this] { onServerInitFailed(); });

    server->moveToThread(thread);
    thread->start(QThread::LowPriority);
}

void FirmwareUploader::V1UploadStrategy::deleteEndedServer()
{
    // The finished signal comes before the thread's last clean-up.
    if (m_serverThread)
        m_serverThread->wait();
    delete m_server.data();
}

TftpServer *FirmwareUploader::V1UploadStrategy::server() const
{
    return m_server;
}

void FirmwareUploader::V1UploadStrategy::stopServer()
{
    if (m_server)
        QMetaObject::invokeMethod(m_server, "stop", Qt::QueuedConnection);
}

void FirmwareUploader::V1UploadStrategy::onServerStarted()
{
    qDebug() << "Switching device to bootloader mode...";
    emitText(FirmwareUploader::tr("The firmware upload server is running, now switching device to bootloader mode..."));
    if (m_switchRequest && !m_switchSent) {
        m_switchSent = true;
        m_switchRequest->send();
    }
    // The device has its time to ask for the image from now on: a server thread that was slow to start (a busy
    // machine) does not use it up, nor does its start come after the update was given up.
    m_initTimer->start();
}

void FirmwareUploader::V1UploadStrategy::onTransferStarted()
{
    m_initTimer->stop();
    qDebug() << "Upload of firmware has started...";
    emitText(FirmwareUploader::tr("Uploading firmware to device..."));
}

void FirmwareUploader::V1UploadStrategy::onTransferFinished()
{
    setStatus(Succeeded);
    stopServer();
    qDebug() << "The firmware upload is complete. Shutting down the server...";
    emitText(FirmwareUploader::tr("The firmware upload is finished."));
}

void FirmwareUploader::V1UploadStrategy::onFirmwareUploadFailed()
{
    setStatus(Failed);
    stopServer();
    qWarning() << "The firmware upload could not be completed. Shutting down the server...";
    emitText(FirmwareUploader::tr("<b>Error:</b> The firmware update could not be completed."));
}

void FirmwareUploader::V1UploadStrategy::onServerInitFailed()
{
    if (m_switchRequest && !m_switchSent)
        m_switchRequest->deleteLater();
    m_initTimer->stop();
    setStatus(NotStarted);
    stopServer();
    qWarning() << "The TFTP server for the firmware update could not be initialized.";
    emitText(FirmwareUploader::tr("<b>Error:</b> Failed to initialize the server for firmware update."));
}

void FirmwareUploader::V1UploadStrategy::onFirmwareUploadInitFailed()
{
    setStatus(NotStarted);
    stopServer();
    qWarning() << "The firmware upload could not be initialized. Shutting down the server...";
    emitText(FirmwareUploader::tr("<b>Error:</b> The firmware update could not be initialized.\nThis may have "
                                  "happened because of a conflict with your system's firewall."));
}

void FirmwareUploader::V1UploadStrategy::onServerThreadFinished()
{
    qDebug() << "The firmware upload server has been shut down.";
    if (m_uploader)
        m_uploader->reportUploadFinished();
}

// ---------------------------------------------------------------------------------------------------------------

FirmwareUploader::V2UploadStrategy::V2UploadStrategy(FirmwareUploader *uploader)
    : AbstractUploadStrategy(uploader)
    , m_waitTimer(new QTimer(this))
{
    m_waitTimer->setSingleShot(true);
}

void FirmwareUploader::V2UploadStrategy::uploadFirmware()
{
    // A boot loader written for a firmware that cannot go out would stay without it.
    if (m_uploader && refuseIfTooLarge(m_uploader->m_firmwareContent.size() <= tV2BlockMsg::MaxPayload))
        return;
    const FailStep fail = failStep();
    updateBlIfRequired(
        [this, fail] { updateFirmware([this, fail] { updateBlIfRequired([this] { finalStep(); }, fail); }, fail); },
        fail);
}

void FirmwareUploader::V2UploadStrategy::updateBlIfRequired(const Step &next, const FailStep &fail)
{
    DirectlyConnectedDevice *dev = device();
    if (!dev) {
        fail(FirmwareUploader::tr("The bootloader version could not be determined."));
        return;
    }
    auto *request = new FirmwareVersionRequest(dev);
    connect(request, &BasicRequest::failed, this, [fail](BasicRequest::FailureReason reason) {
        qWarning() << "Firmware version request failed, reason =" << int(reason);
        fail(FirmwareUploader::tr("The bootloader version could not be determined."));
    });
    connect(request, &BasicRequest::finished, this, [this, request, next, fail] {
        DirectlyConnectedDevice *dev = device();
        if (!dev || hasFailed())
            return;
        const int nComponents = dev->nComponents();
        if (nComponents < 1) {
            // Nothing would count down to the next step.
            qWarning() << "The device reports no components; its boot loaders cannot be checked.";
            fail(FirmwareUploader::tr("The bootloader version could not be determined."));
            return;
        }
        m_uploader->m_reportedFirmwareVersions.clear();
        for (int i = 0; i < nComponents; ++i)
            m_uploader->m_reportedFirmwareVersions << request->firmwareVersion(i);
        const AbstractBootloaderRepository *repository = m_uploader->m_repository;
        const DeviceData data = dev->deviceData();
        // Every file is looked up before the first boot loader goes out: a component without one refuses the
        // update, and no other component may be left being written when that is reported.
        QStringList files;
        for (int i = 0; i < nComponents; ++i) {
            const FirmwareVersionNumber required = request->requiredBootloaderVersion(i);
            const FirmwareVersionNumber current = request->currentBootloaderVersion(i);
            // 0.0.0.0 names no requirement (an answer cut short, a component without firmware); as a version it is
            // the first generation's boot loader, which would end the component's block uploads.
            if (!repository || required == V1Bootloader || !repository->blUpdateRequired(data, required, current)) {
                files << QString();
                continue;
            }
            QString file = repository->blFilename(data, required);
            // A file cut short after its header, or one that is no update container at all (damaged, or never
            // filled), holds no boot loader to write: written anyway, it would leave the component unable to start.
            if (!file.isEmpty()
                && (FirmwareUploader::getFirmwareType(file) != Sfwu || !FirmwareUploader::hasSfwuImage(file))) {
                qWarning().noquote() << "Bootloader file" << file << "holds no image.";
                file.clear();
            }
            if (file.isEmpty()) {
                qWarning().noquote() << "No appropriate bootloader available: Current is" << current.toString()
                                     << ", we require" << required.toString() << "for firmware"
                                     << dev->firmwareVersion().toString();
                fail(FirmwareUploader::tr("No bootloader available for firmware %1.")
                         .arg(dev->firmwareVersion().toString()));
                return;
            }
            files << file;
        }
        m_pending = nComponents;
        m_bootloaderUploads.clear();
        for (int i = 0; i < nComponents; ++i) {
            const QString &file = files.at(i);
            if (file.isEmpty()) {
                countDown(next);
                continue;
            }
            qDebug().noquote() << "Starting upload of bootloader" << file << "to component #" << i << "(current is"
                               << request->currentBootloaderVersion(i).toString() << ")";
            auto *upload = new FirmwareUploadRequest(dev, file, FirmwareUploadRequest::Bootloader, quint8(i));
            emitText(FirmwareUploader::tr("Updating the bootloader..."));
            connect(upload, &BasicRequest::finished, this, [this, next] { countDown(next); });
            connect(upload, &BasicRequest::failed, this, [this, fail](BasicRequest::FailureReason reason) {
                // Withdrawn after another one failed.
                if (hasFailed())
                    return;
                qWarning() << "Bootloader update failed, reason =" << int(reason);
                fail(FirmwareUploader::tr("Bootloader update failed."));
                // The failure is shown as the end of the update: no other component may go on being written.
                const QList<QPointer<BasicRequest>> others = m_bootloaderUploads;
                m_bootloaderUploads.clear();
                for (const QPointer<BasicRequest> &other : others) {
                    if (other)
                        other->abort();
                }
            });
            m_bootloaderUploads << upload;
            upload->send();
        }
    });
    request->send();
}

void FirmwareUploader::V2UploadStrategy::countDown(const Step &next)
{
    // After a failure nothing further may reach the device.
    if (hasFailed())
        return;
    if (--m_pending == 0)
        next();
}

void FirmwareUploader::V2UploadStrategy::updateFirmware(const Step &next, const FailStep &fail)
{
    DirectlyConnectedDevice *dev = device();
    if (!dev || !m_uploader)
        return;
    emitText(FirmwareUploader::tr("%1 is preparing for firmware update. This may take a minute...")
                 .arg(m_uploader->deviceNameText()));
    auto *request = new FirmwareUploadRequest(dev, m_uploader->m_firmwareContent, m_uploader->m_firmwarePath,
                                              FirmwareUploadRequest::Firmware, FirmwareUploadRequest::AllComponents);
    connect(request, &BasicRequest::progressed, this, [this](double progress) {
        if (!m_uploader)
            return;
        if (progress > 0)
            emitText(FirmwareUploader::tr("Uploading firmware to device..."));
        m_uploader->reportUploadProgress(progress);
    });
    connect(request, &BasicRequest::failed, this, [fail](BasicRequest::FailureReason reason) {
        qWarning() << "Firmware update failed, reason =" << int(reason);
        fail(FirmwareUploader::tr("The firmware update could not be completed."));
    });
    connect(request, &BasicRequest::finished, this, [this, next, fail] {
        DirectlyConnectedDevice *dev = device();
        if (!dev || hasFailed())
            return;
        emitText(FirmwareUploader::tr("Upload complete. Triggering update..."));
        SimpleCommandRequest *trigger = dev->prepareSwitchToBootloaderRequest(false);
        connect(trigger, &BasicRequest::failed, this, [fail](BasicRequest::FailureReason reason) {
            qWarning() << "Switch to bootloader failed, reason =" << int(reason);
            fail(FirmwareUploader::tr("Could not switch the device to bootloader."));
        });
        connect(trigger, &BasicRequest::finished, this, [this, next, fail] {
            DirectlyConnectedDevice *dev = device();
            if (!dev || !m_uploader || hasFailed())
                return;
            emitText(FirmwareUploader::tr("%1 is initiating the update...").arg(m_uploader->deviceNameText()));
            connect(m_waitTimer, &QTimer::timeout, this, [this, fail] { onWaitExpired(fail); });
            quint32 wait = m_uploader->m_timeout_ms;
            if (isLinkLocal(dev->connectionInfo().hostAddress))
                wait += m_uploader->m_linkLocalExtraWait_ms;
            m_waitTimer->start(int(wait));
            disconnect(m_uploader->m_deviceConnection);
            m_uploader->m_deviceConnection = connect(dev, &Device::onlineStateChanged, this, [this, next] {
                DirectlyConnectedDevice *dev = device();
                if (!dev || !m_uploader)
                    return;
                if (dev->isOnline()) {
                    qDebug() << "Device is back online, continuing v2 update procedure.";
                    // The uploader may wait for the device again later, through the same connection slot: this
                    // wait must not end that one.
                    m_waitTimer->stop();
                    disconnect(m_uploader->m_deviceConnection);
                    next();
                } else {
                    qDebug() << "Device detected going offline...";
                    emitText(FirmwareUploader::tr("%1 is updating itself, waiting for it to come back online...")
                                 .arg(m_uploader->deviceNameText()));
                }
            });
        });
        trigger->send();
    });
    request->send();
}

int FirmwareUploader::V2UploadStrategy::waitInterval() const
{
    return m_waitTimer->interval();
}

void FirmwareUploader::V2UploadStrategy::onWaitExpired(const FailStep &fail)
{
    // A device that has come back broke the connection already; then the late expiry changes nothing.
    if (!m_uploader || !disconnect(m_uploader->m_deviceConnection))
        return;
    DirectlyConnectedDevice *dev = device();
    const bool online = dev && dev->isOnline();
    qWarning() << "Device stays" << (online ? "online" : "offline");
    if (online)
        fail(FirmwareUploader::tr("%1 cannot be detected going offline.").arg(m_uploader->m_deviceName));
    else
        fail(FirmwareUploader::tr("%1 is not coming back online.").arg(m_uploader->m_deviceName));
}

void FirmwareUploader::V2UploadStrategy::finalStep()
{
    if (!m_uploader || hasFailed())
        return;
    setStatus(Succeeded);
    emitText(FirmwareUploader::tr("%1 is now up and running with the new firmware").arg(m_uploader->deviceNameText()));
    m_uploader->finishUpdate();
}

// ---------------------------------------------------------------------------------------------------------------

FirmwareUploader::V2toV1DowngradeStrategy::V2toV1DowngradeStrategy(FirmwareUploader *uploader,
                                                                   const QString &tftpDirTemplate)
    : AbstractUploadStrategy(uploader)
    , m_inner(std::make_unique<V1UploadStrategy>(uploader, tftpDirTemplate))
{
}

FirmwareUploader::V2toV1DowngradeStrategy::~V2toV1DowngradeStrategy() = default;

void FirmwareUploader::V2toV1DowngradeStrategy::uploadFirmware()
{
    // The first generation's boot loader goes on first: the server must be able to serve the image after it.
    if (m_uploader && refuseIfTooLarge(TftpServer::canServe(m_uploader->m_firmwareContent.size())))
        return;
    downgradeBootloader([this] { m_inner->uploadFirmware(); }, failStep());
}

void FirmwareUploader::V2toV1DowngradeStrategy::downgradeBootloader(const Step &next, const FailStep &fail)
{
    DirectlyConnectedDevice *dev = device();
    if (!dev || !m_uploader)
        return;
    const AbstractBootloaderRepository *repository = m_uploader->m_repository;
    const QString file = repository ? repository->blFilename(dev->deviceData(), V1Bootloader) : QString();
    if (file.isEmpty()) {
        qWarning() << "No v1 compatible bootloader available.";
        fail(FirmwareUploader::tr("No downgrade compatible bootloader available."));
        return;
    }
    qDebug().noquote() << "Starting upload of bootloader" << file;
    auto *request
        = new FirmwareUploadRequest(dev, file, FirmwareUploadRequest::Bootloader, FirmwareUploadRequest::AllComponents);
    emitText(FirmwareUploader::tr("Downgrading the bootloader..."));
    connect(request, &BasicRequest::failed, this, [fail](BasicRequest::FailureReason reason) {
        qWarning() << "Bootloader downgrade failed, reason =" << int(reason);
        fail(FirmwareUploader::tr("Bootloader downgrade failed."));
    });
    connect(request, &BasicRequest::finished, this, [next] { next(); });
    request->send();
}
