#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class DbManager;
class DemoDeviceController;
class Device;
class PresetManager;
class QWidget;
class ZUBDeviceConfigRepo;

// The main window's ways of putting a whole set of presets onto a device: a signed DDD file the user picks, checked
// and matched against the device's model first, or the open developer project once its working preset is stored.
// Firmware that is too old is updated first where the user agrees. The staged upload itself is the project
// uploader's. A DDD can also become one more demo device.
class ProjectUploadFlows : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *DddPathKey = "dddUploadFnam";

    // Brings the device's firmware up to date; true when that succeeded.
    using FirmwareUpdate = std::function<bool(Device *device)>;

    // Nothing is owned; the window parents the dialogs and the uploads.
    ProjectUploadFlows(QWidget *window, const ZUBDeviceConfigRepo *repo, DbManager *project, PresetManager *presets,
                       DemoDeviceController *demoDevices, FirmwareUpdate firmwareUpdate, QObject *parent = nullptr);
    ~ProjectUploadFlows() override;

    void uploadDdd(Device *device);
    void uploadDeveloperProject(Device *device);
    void createDemoDeviceFromDdd();

    // The DDD at the path when it reads, its signature holds and it names a model; otherwise none, after a box
    // that says why. The path is remembered for the next file dialog.
    std::unique_ptr<DbManager> openDddInternal(const QString &path);
    // A DDD fits a device of its type whose model and vendor it carries, or one without model identity whose vendor
    // is the DDD's, not set (255) or 1.
    static bool isDddCompatible(int deviceType, int deviceModelId, int deviceVendorId, int dddType, int dddModelId,
                                int dddVendorId);

private:
    QString startFolder() const;

    QWidget *m_window;
    const ZUBDeviceConfigRepo *m_repo;
    DbManager *m_project;
    PresetManager *m_presets;
    DemoDeviceController *m_demoDevices;
    FirmwareUpdate m_firmwareUpdate;
};
