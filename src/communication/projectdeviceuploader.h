#pragma once

#include "comm/basicrequest.h"
#include "preset/firmwareversionnumber.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class DbManager;
class Device;
class DeviceData;
class PresetDeviceIncompatibilityList;
class PresetInfoList;
class PresetListSqlModel;
class QWidget;

// One upload of a developer project or a DDD file onto a device: the device ends up with the project's presets as
// its factory presets, in project order, and with the project's vendor and model identity. The questions that need
// the user's consent are asked first (through the current UserPrompt); then every request is queued in one go and
// their results arrive later. The first failure of an upload is shown once; the queued requests go on. An upload
// whose device goes away, or that is still running when the application quits, ends with a log line only.
class ProjectDeviceUploader : public QObject
{
    Q_OBJECT

public:
    enum UploadProjectStage {
        ErasePresets = 0,
        UploadPreset = 1,
        UpdateModelIdentification = 2,
        RefreshPresetList = 3,
        RecallFirstPreset = 4,
    };

    // Preset numbers are 8 bits wide and 255 addresses the active preset: numbers 0 to 254 can be written.
    static constexpr int MaxPresets = 255;
    static constexpr int NotSetVendor = 255;
    static constexpr quint16 NoModelId = 0xFFFF;
    static const FirmwareVersionNumber MinimumFirmwareVersion;

    // Checks, asks and, with consent, starts the upload. The developer variant refuses to destroy base presets
    // of user presets and asks about a missing vendor, a model change and incompatible inputs; the user variant
    // (a DDD) asks to delete the user presets where needed and to assign the model identity. Nothing of the
    // project is used after the call returns.
    static void tryUpload(const DbManager *project, Device *device, bool isDeveloperProject, QWidget *parent);
    static bool isFirmwareUpdateNeeded(const DeviceData &data);
    // Whether the writes of an upload to the device are still on their way.
    static bool isUploadRunningTo(const Device *device);
    // Whether an upload to the device still runs; if so, logs that the action was not sent (logLead names it) and
    // tells the user under the title given that nothing was sent.
    static bool refuseWhileUploadRuns(const Device *device, QWidget *parent, const QString &title, const char *logLead);
    // The names of the device's factory presets that the upload overwrites with another preset or erases: the
    // preset of number i survives only when row i of the project goes out under its name.
    static QStringList presetsDestroyedByUpload(const PresetInfoList &devicePresets, const PresetListSqlModel *project);

    // Nothing is owned; the uploader is a child of the widget, which parents its message boxes.
    ProjectDeviceUploader(const DbManager *project, Device *device, QWidget *parent);
    ~ProjectDeviceUploader() override;

private:
    using ErrorFlag = std::shared_ptr<bool>;

    // Refuses, with a message, a project without presets, whose rows cannot all be read or that has more presets
    // than numbers.
    bool isProjectUploadable() const;
    bool performInteractiveCompatibilityChecksWithDeveloper() const;
    bool prepareForUserUpload(ErrorFlag errorShown);
    void eraseSurplusFactoryPresets(ErrorFlag errorShown);
    void uploadPresets(ErrorFlag errorShown);
    void uploadVendorIdIfNecessary(ErrorFlag errorShown);
    void uploadModelIdentIfNecessary(ErrorFlag errorShown);
    void updatePresetListAndRecallFirst(ErrorFlag errorShown, bool deleteWhenDone);
    bool eraseUserPresets(ErrorFlag errorShown);

    // The failure rule: the first failure of the upload shows its message.
    void watch(BasicRequest *request, ErrorFlag errorShown, UploadProjectStage stage,
               const QString &presetName = QString());
    void fail(const ErrorFlag &errorShown, UploadProjectStage stage, const QString &presetName,
              const BasicRequest *request, BasicRequest::FailureReason reason) const;
    void showUploadProjectError(UploadProjectStage stage, const QString &presetName, const BasicRequest *request,
                                BasicRequest::FailureReason reason) const;
    void showDeveloperErrorPresetsDestroyed(const QStringList &names) const;
    bool askIfContinueWithoutModelInfo() const;
    bool askIfContinueWithModelIdChange() const;
    bool askIfContinueWithIncompats(const PresetDeviceIncompatibilityList &incompatibilities) const;
    bool askIfUserPresetsCanBeDeleted() const;
    bool askIfModelIdentityCanBeAssigned(const QString &modelName, int vendorId) const;

    // Whether a failure is the user's business: not once the device has gone or the application quits.
    bool isFailureToBeShown() const;

    QWidget *m_parentWidget;
    const DbManager *m_project;
    const PresetListSqlModel *m_presets;
    // The device manager deletes its devices, at the latest when the application quits; the requests of the upload
    // then fail.
    QPointer<Device> m_device;
    QString m_deviceName;
    bool m_quitting = false;
    // The user agreed to lose the device's user presets; they are erased as the upload starts, once the device is
    // known to be still connected.
    bool m_userPresetsToErase = false;
    // What the later stages need of the project, read while it is there. The guarded vendor id is 255 without the
    // vendor column or for a stored value outside 0..255; the raw one is the stored value (0 without the column).
    int m_guardedVendorId = NotSetVendor;
    int m_rawVendorId = 0;
    int m_modelId = NoModelId;
    QString m_modelName;
};
