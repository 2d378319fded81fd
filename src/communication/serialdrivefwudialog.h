#pragma once

#include "comm/storagevolume.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AbstractVolumeProvider;
class DeviceCommunicator;
class QDialogButtonBox;
class QDir;
class QFileDevice;
class QLabel;
class QTimer;
class SerialPortInfo;
class ZubDeviceManager;

// Updates a device through its USB drive mode: checks the firmware image, switches the device to its boot loader
// over the serial line, watches the mounted volumes for the device's update drive, exchanges the firmware files
// on it and tells the user what happens, in a small modal dialog.
class SerialDriveFwuDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int PollInterval_ms = 50;
    static constexpr int MaxPolls = 200;
    static constexpr qint64 MaxDriveSize = 499999;

    explicit SerialDriveFwuDialog(QWidget *parent = nullptr);
    ~SerialDriveFwuDialog() override;

    // Runs the procedure with the dialog shown modally. True only when the new firmware reached the device's drive;
    // the device then still has to be restarted by the user. False when it did not start, no drive came or the
    // copy failed (the dialog has shown why).
    bool runFirmwareUpdate(const QString &firmwareFile, const SerialPortInfo &port, ZubDeviceManager *manager);
    // The same with the serial transport given directly.
    bool runFirmwareUpdate(const QString &firmwareFile, const SerialPortInfo &port, DeviceCommunicator *transport);

    // Whether the volume is the device's update drive.
    bool validateDrive(const StorageVolume &volume) const;
    // Removes the old firmware from the drive, copies the new one and shows the result. Success is reported only
    // once the image has reached the drive: the user restarts the device right after reading it.
    void copyFirmware(const QDir &driveRoot);
    // One look at the mounted volumes.
    void pollForFwuDrives();

    // Where the mounted volumes come from; the system's unless a test says otherwise.
    void setVolumeProvider(std::unique_ptr<AbstractVolumeProvider> provider);
    void setPollInterval(int ms);
    // Pushes a written file and its drive out of the system's write cache; false when that fails. The default
    // syncs the file and then the whole file system of the drive.
    using FlushFunction = std::function<bool(QFileDevice &file, const QDir &driveRoot)>;
    void setFlushFunction(FlushFunction flush);
    static bool flushToDrive(QFileDevice &file, const QDir &driveRoot);

    // A firmware image starts with eight little-endian 32-bit words that add up to 0 modulo 2^32, and not all of
    // them are 0.
    static bool hasValidChecksum(const QByteArray &head);

    QString message() const;
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }
    int pollsLeft() const { return m_pollsLeft; }

public slots:
    void reject() override;

private:
    void showMessage(const QString &text);
    bool refuse(const QString &text);

    QLabel *m_label;
    QDialogButtonBox *m_buttonBox;
    // The image as it was checked: what the drive gets, whatever becomes of the file while the drive is awaited.
    QByteArray m_firmwareImage;
    int m_pollsLeft = -1;
    bool m_copied = false;
    // The switch command has not ended on the transport yet: the wait for the drive has not started.
    bool m_switchPending = false;
    QTimer *m_timer;
    QList<StorageVolume> m_knownVolumes;
    std::unique_ptr<AbstractVolumeProvider> m_volumes;
    FlushFunction m_flush;
};
