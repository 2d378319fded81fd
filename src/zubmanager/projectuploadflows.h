#pragma once

#include "comm/basicrequest.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DbManager;
class DemoDeviceController;
class Device;
class PresetManager;
class QWidget;
class ZUBDeviceConfigRepo;

// The main window's flows that write a whole set of presets to a device or clear it: a signed DDD file, the open
// developer project, and erasing the preset flash. Every check and question comes before anything is sent; the
// staged upload itself is the project uploader's. Questions and boxes go through the current UserPrompt.
class ProjectUploadFlows : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *DddPathKey = "dddUploadFnam";
    static constexpr quint16 NoModelId = 0xFFFF;
    static constexpr int NotSetVendor = 255;

    // The device of a table row, and the guided firmware update of a device (true when it runs the new firmware, so
    // that the upload may go on). A flow keeps the device it was started for: rows above it may go while the user
    // is asked or the update runs, and another device then takes its row.
    using DeviceForRow = std::function<Device *(int row)>;
    using FirmwareUpdate = std::function<bool(Device *device)>;

    // Nothing is owned; the project database and the preset manager may be null (no project upload then).
    ProjectUploadFlows(QWidget *window, const ZUBDeviceConfigRepo *repo, DeviceForRow deviceForRow,
                       FirmwareUpdate firmwareUpdate, QObject *parent = nullptr);
    ~ProjectUploadFlows() override;

    void setProject(DbManager *project, PresetManager *presetManager);
    void setDemoDeviceController(DemoDeviceController *controller);

    void uploadDdd(int row);
    void uploadDeveloperProject(int row);
    void eraseFlash(int row);
    // The DDD at the path when it can be read, carries a valid signature and a model id; none otherwise, after
    // telling why. A non-empty path is remembered as the next start of the file dialogs.
    std::unique_ptr<DbManager> openDddInternal(const QString &path) const;
    void createDemoDeviceFromDdd();

    // Whether a DDD of the identity may go onto a device of the identity.
    struct Identity
    {
        int deviceType = 0;
        quint16 modelId = NoModelId;
        int vendorId = NotSetVendor;
    };
    static bool isDddCompatible(const Identity &device, const Identity &ddd);

    static void showEraseFlashError(QWidget *parent, const QString &deviceName, const BasicRequest *request,
                                    BasicRequest::FailureReason reason);

private:
    QString dddStartPath() const;
    // The guided update, then the firmware checked again: the newest firmware this software carries for the device
    // may still be older than an upload needs. False, after telling so, when the device is not up to it now.
    bool updateFirmwareBeforeUpload(const QPointer<Device> &device) const;

    QPointer<QWidget> m_window;
    const ZUBDeviceConfigRepo *m_repo;
    DeviceForRow m_deviceForRow;
    FirmwareUpdate m_firmwareUpdate;
    DbManager *m_project = nullptr;
    QPointer<PresetManager> m_presetManager;
    QPointer<DemoDeviceController> m_demoDevices;
    bool m_quitting = false;
};
