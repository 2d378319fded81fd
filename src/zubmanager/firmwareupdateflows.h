#pragma once

#include "comm/base/serialportinfo.h"
#include "preset/firmwareversionnumber.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class Device;
class DirectlyConnectedDevice;
class QWidget;
class SerialDriveFwuDialog;
class ZubDeviceManager;
class ZubFirmwareRepository;

// Brings new firmware to a device, by one of two routes: a device on a serial port with old firmware is switched
// into its USB drive mode and gets the image copied onto that drive; any other is updated by block upload over
// its link while the firmware update dialog shows the progress. Every check of a route runs before anything is
// sent; each refusal is one critical box. The dialogs are modal children of the window.
class FirmwareUpdateFlows : public QObject
{
    Q_OBJECT

public:
    // A device without serial port needs at least this firmware to be updated automatically.
    static const FirmwareVersionNumber MinimumForUpdateWithoutPort;
    // Below it, a device on a serial port is updated through its USB drive.
    static const FirmwareVersionNumber UsbDriveLimit;
    static constexpr double DefaultUploaderTimeout_s = 60;
    // The one device type whose firmware comes in ")VAV" containers.
    static constexpr quint16 VavDeviceType = 154;
    static constexpr const char *UsbFileKey = "firmwareFnam";
    static constexpr const char *SfwuFileKey = "sfwuFnam";

    // What the file dialogs return: the chosen path, empty when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &folder,
                                              const QString &filter)>;
    // Called on each USB drive dialog before it runs.
    using UsbDriveDialogSetup = std::function<void(SerialDriveFwuDialog &dialog)>;

    // Neither the window, the device manager nor the repository is owned.
    FirmwareUpdateFlows(QWidget *window, ZubDeviceManager *deviceManager, const ZubFirmwareRepository *repository,
                        QObject *parent = nullptr);
    ~FirmwareUpdateFlows() override;

    // The newest firmware of the repository for the device, by the route its firmware and reach allow. True when
    // that route ran to a successful end: the block upload finished, or the image reached the device's USB drive
    // (that device runs the new firmware only after the user has restarted it).
    bool guidedFirmwareUpdate(Device *device);
    // The guided update for a flow that goes on with the device afterwards: true only when the device runs the new
    // firmware now. A device updated through its USB drive needs a restart first; the user is told so, and the
    // result is false.
    bool updateFirmwareBeforeGoingOn(Device *device);
    // A firmware file the user chooses, for the device or (without a device) the port of a table row.
    void guidedFirmwareUpload(const SerialPortInfo &port, Device *device);
    // Switches the device on the port into its boot loader; nothing is awaited.
    void switchToFirmwareUpload(const SerialPortInfo &port);

    // A ".sfwu" path is first unpacked into a plain image. True only when the image reached the device's drive.
    bool carryOutUsbDriveFwu(const SerialPortInfo &port, QString path);
    // version: the file's version for the reinstall and downgrade question and the dialog's texts; a version with
    // negative parts asks nothing. True only when the update succeeded.
    bool carryOutV2Fwu(DirectlyConnectedDevice *device, const QString &path, const FirmwareVersionNumber &version);

    void setFileChooser(FileChooser chooser);
    void setUsbDriveDialogSetup(UsbDriveDialogSetup setup) { m_usbDriveDialogSetup = std::move(setup); }
    // The wait for the device to come back after a block upload.
    void setUploaderTimeout(double seconds) { m_uploaderTimeout_s = seconds; }

private:
    void refuse(const QString &title, const QString &text) const;
    // Refuses, telling so, when the device is no longer online on the port it was asked for on.
    bool refuseIfLeft(DirectlyConnectedDevice *device, const SerialPortInfo &port) const;
    // Asks before a firmware that is the installed one or older goes to the device; true to go on.
    bool confirmNotNewer(const FirmwareVersionNumber &version, const FirmwareVersionNumber &installed) const;
    QString startFolder(const char *key) const;
    static void remember(const char *key, const QString &path);

    QPointer<QWidget> m_window;
    QPointer<ZubDeviceManager> m_deviceManager;
    const ZubFirmwareRepository *m_repository;
    FileChooser m_fileChooser;
    UsbDriveDialogSetup m_usbDriveDialogSetup;
    double m_uploaderTimeout_s = DefaultUploaderTimeout_s;
    // Whether the last block upload got as far as its update dialog.
    bool m_updateDialogShown = false;
    // Whether the last USB drive update put the image onto the drive, which the device takes at its restart.
    bool m_restartNeeded = false;
};
