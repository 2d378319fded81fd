#pragma once

#include "comm/basicrequest.h"
#include "comm/firmwareuploader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class DirectlyConnectedDevice;
class QThread;
class QTimer;
class SimpleCommandRequest;
class TftpServer;

// How the firmware reaches the device. A strategy works on its uploader's state: it sets the status, emits the
// uploader's texts and progress, and ends either by calling the uploader's finishUpdate() (status Succeeded) or by
// letting the uploader report a lower status. It holds its uploader by a guarded pointer, so a strategy that
// outlives its uploader until its deferred deletion does nothing.
class FirmwareUploader::AbstractUploadStrategy : public QObject
{
public:
    using Step = std::function<void()>;
    using FailStep = std::function<void(const QString &message)>;

    explicit AbstractUploadStrategy(FirmwareUploader *uploader);

    virtual void uploadFirmware() = 0;

    bool hasFailed() const { return m_failed; }

protected:
    DirectlyConnectedDevice *device() const;
    void setStatus(Status status);
    void emitText(const QString &text);
    // Ends the procedure once with status Failed and the message shown as an error; later calls do nothing.
    void failWith(const QString &message);
    FailStep failStep();
    // Ends the procedure as not started when the firmware is larger than the way it would take can carry; checked
    // before anything, a boot loader included, is written to the device.
    bool refuseIfTooLarge(bool fits);

    QPointer<FirmwareUploader> m_uploader;

private:
    bool m_failed = false;
};

// First generation: the device is switched to its boot loader and fetches the firmware itself from a TFTP
// server that runs on a thread of its own for the duration of the upload.
class FirmwareUploader::V1UploadStrategy : public AbstractUploadStrategy
{
public:
    V1UploadStrategy(FirmwareUploader *uploader, const QString &tftpDirTemplate);
    // Stops a server still running and waits for its thread.
    ~V1UploadStrategy() override;

    void uploadFirmware() override;

    // The firmware image as "firmware.bin" in the server folder; returns its path, empty when there is no folder.
    QString dropFirmwareToServerDir();
    QString serverDir() const { return m_serverDir.path(); }
    // The server of the upload; null before it is made and once it has been deleted.
    TftpServer *server() const;

    void onServerStarted();
    void onTransferStarted();
    void onTransferFinished();
    void onFirmwareUploadFailed();
    void onServerInitFailed();
    void onFirmwareUploadInitFailed();
    void onServerThreadFinished();

private:
    void stopServer();
    void deleteEndedServer();

    QTimer *m_initTimer;
    QPointer<SimpleCommandRequest> m_switchRequest;
    bool m_switchSent = false;
    // Only ever touched on this object's thread, which deletes it once the server thread has ended.
    QPointer<TftpServer> m_server;
    QPointer<QThread> m_serverThread;
    QTemporaryDir m_serverDir;
};

// Second generation: boot loaders brought up to date where the firmware needs it, the firmware sent by block
// upload to every component, the device told to install it, its restart awaited, and the boot loaders checked
// once more.
class FirmwareUploader::V2UploadStrategy : public AbstractUploadStrategy
{
public:
    explicit V2UploadStrategy(FirmwareUploader *uploader);

    void uploadFirmware() override;

    void updateBlIfRequired(const Step &next, const FailStep &fail);
    void updateFirmware(const Step &next, const FailStep &fail);

    // The wait for the device's restart, once the update has been triggered.
    int waitInterval() const;

private:
    void finalStep();
    void countDown(const Step &next);
    void onWaitExpired(const FailStep &fail);

    QTimer *m_waitTimer;
    int m_pending = -1;
    // The boot-loader uploads of the current pass, withdrawn when one of them fails.
    QList<QPointer<BasicRequest>> m_bootloaderUploads;
};

// A second-generation device given a plain firmware file: its boot loader is replaced by one of the first
// generation, then the first-generation upload runs.
class FirmwareUploader::V2toV1DowngradeStrategy : public AbstractUploadStrategy
{
public:
    V2toV1DowngradeStrategy(FirmwareUploader *uploader, const QString &tftpDirTemplate);
    ~V2toV1DowngradeStrategy() override;

    void uploadFirmware() override;
    void downgradeBootloader(const Step &next, const FailStep &fail);

    V1UploadStrategy *innerStrategy() const { return m_inner.get(); }

private:
    std::unique_ptr<V1UploadStrategy> m_inner;
};
