#pragma once

#include "preset/firmwareversionnumber.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AbstractBootloaderRepository;
class DirectlyConnectedDevice;
class PresetBackup;
class QTimer;

// Drives one firmware update of one directly connected device from a firmware file: identifies the file by its
// header, optionally saves the device's presets first, hands the upload to the strategy that fits the device's
// protocol generation and the file's type, waits for the device to come back, restores the presets, and reports
// all of it to a user interface by a growing progress value, short texts and one final status.
class FirmwareUploader : public QObject
{
    Q_OBJECT

public:
    enum FirmwareType { Sfwu = 0, Fwu = 1, Unidentified = 2 };
    Q_ENUM(FirmwareType)
    enum FirmwareFamily { RYN = 0, SBY = 1, ZUB = 2, VOT = 3, KEW = 4, NONE = 5 };
    Q_ENUM(FirmwareFamily)
    enum Status { NotStarted = 0, Failed = 1, Incomplete = 2, Succeeded = 3 };
    Q_ENUM(Status)
    enum Phase { Idle = 0, SavingPresets = 1, Uploading = 2, Finishing = 3 };
    Q_ENUM(Phase)

    static constexpr quint32 DefaultTimeout_ms = 30000;
    static constexpr quint32 LinkLocalExtraWait_ms = 30000;
    static constexpr int SfwuHeaderSize = 8;

    class AbstractUploadStrategy;
    class V1UploadStrategy;
    class V2UploadStrategy;
    class V2toV1DowngradeStrategy;

    // tftpDirTemplate names the temporary folder from which a first-generation device fetches the firmware.
    // The repository is not owned and may be null when no boot loader is ever needed.
    FirmwareUploader(const QString &tftpDirTemplate, const AbstractBootloaderRepository *repository,
                     QObject *parent = nullptr);
    ~FirmwareUploader() override;

    static FirmwareType getFirmwareType(const QString &path);
    // Writes the image of a secure firmware file (the file without its first 8 bytes) into target. False when
    // the source cannot be read, holds no image, or the target cannot be written.
    static bool dropSfwuFirmwareTo(const QString &source, const QString &target);
    // Whether a secure firmware file holds more than its header: one cut short after it has nothing to install.
    static bool hasSfwuImage(const QString &path);

    void setFirmwareFile(const QString &path);
    // The wait for the device to come back after the update.
    void setTimeoutInterval(double seconds);
    QString firmwareFilename() const;
    bool backupAvailable() const;

    // backup may be null: then nothing is saved or restored.
    void performUpdateProcedure(DirectlyConnectedDevice *device, PresetBackup *backup, bool waitForDevice);

    // Maps the upload's own progress (0 to 1) onto the overall scale.
    void reportUploadProgress(double progress);
    // Waits for the device and restores the presets.
    void finishUpdate();

    FirmwareType firmwareType() const { return m_firmwareType; }
    FirmwareFamily firmwareFamily() const { return m_firmwareFamily; }
    // The first four bytes of a secure firmware file (")" and the family's letters); empty for other files.
    QByteArray familyTag() const { return m_familyTag; }
    QString firmwarePath() const { return m_firmwarePath; }
    Status status() const { return m_status; }
    Phase phase() const { return m_phase; }
    quint32 timeoutInterval() const { return m_timeout_ms; }
    double backupShare() const { return m_backupShare; }
    AbstractUploadStrategy *strategy() const { return m_strategy; }
    // The firmware versions the components reported to the latest version check of the running update, in component
    // order; none before one. After a success they are the versions the device came back with, which its data may
    // not show yet.
    QList<FirmwareVersionNumber> reportedFirmwareVersions() const { return m_reportedFirmwareVersions; }

    // The first-generation upload serves the firmware over TFTP on this port (69 unless a test says otherwise)
    // and gives up when no transfer has begun within the initialisation time-out.
    void setTftpPort(quint16 port) { m_tftpPort = port; }
    void setTftpInitTimeout(int ms) { m_tftpInitTimeout_ms = ms; }

public slots:
    void uploadFirmware();
    void reportUploadFinished();
    void onPresetBackupProgressed(double prog);
    void onDeviceBackOnline();
    void onDeviceNotComingBack();

signals:
    void finished(FirmwareUploader::Status status);
    void transferProgressed(double progress);
    void logOutputAvailable(const QString &output);

private:
    // Writes a firmware image into target. False when the image is empty or the target cannot be written.
    static bool writeImage(const QByteArray &image, const QString &target);
    void reportSuccess();
    // The texts are rich text: the device's name goes into them as it is, whatever characters it holds.
    QString deviceNameText() const;
    void continueIfBackOnline();
    void connectPresetBackup();
    void endWith(Status status);
    void replaceStrategy(AbstractUploadStrategy *strategy);

    quint32 m_timeout_ms = DefaultTimeout_ms;
    const quint32 m_linkLocalExtraWait_ms = LinkLocalExtraWait_ms;
    QString m_tftpDirTemplate;
    QPointer<DirectlyConnectedDevice> m_device;
    const AbstractBootloaderRepository *m_repository;
    QString m_deviceName;
    QTimer *m_waitTimer;
    QMetaObject::Connection m_deviceConnection;
    QMetaObject::Connection m_deviceOnlineConnection;
    // Whether the device's data have arrived since the wait for its return began.
    bool m_dataRefreshedWhileWaiting = false;
    AbstractUploadStrategy *m_strategy = nullptr;
    Phase m_phase = Idle;
    Status m_status = Succeeded;
    double m_backupShare = 0;
    QString m_firmwarePath;
    // The file as it was identified: what goes to the device, whatever becomes of the file meanwhile.
    QByteArray m_firmwareContent;
    FirmwareType m_firmwareType = Unidentified;
    FirmwareFamily m_firmwareFamily = NONE;
    QByteArray m_familyTag;
    bool m_waitForDevice = true;
    QList<FirmwareVersionNumber> m_reportedFirmwareVersions;
    QPointer<PresetBackup> m_backup;
    quint16 m_tftpPort = 69;
    int m_tftpInitTimeout_ms = 10000;
};

Q_DECLARE_METATYPE(FirmwareUploader::Status)
