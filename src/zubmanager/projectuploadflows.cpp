#include "zubmanager/projectuploadflows.h"

#include "comm/device.h"
#include "communication/demodevicecontroller.h"
#include "communication/projectdeviceuploader.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubdeveloper/dbmanager.h"
#include "zubdeveloper/presetmanager.h"
#include "zubdeveloper/projectsettings.h"
#include "zubdeveloper/userprompt.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {
constexpr int NoModelId = 0xFFFF;
constexpr int NotSetVendor = 255;
constexpr int VendorWithoutModels = 1;
const char *const DddFilter = QT_TRANSLATE_NOOP("ProjectUploadFlows", "Device Definition Data (*.ddd)");
} // namespace

ProjectUploadFlows::ProjectUploadFlows(QWidget *window, const ZUBDeviceConfigRepo *repo, DbManager *project,
                                       PresetManager *presets, DemoDeviceController *demoDevices,
                                       FirmwareUpdate firmwareUpdate, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_repo(repo)
    , m_project(project)
    , m_presets(presets)
    , m_demoDevices(demoDevices)
    , m_firmwareUpdate(std::move(firmwareUpdate))
{
}

ProjectUploadFlows::~ProjectUploadFlows() = default;

QString ProjectUploadFlows::startFolder() const
{
    return QSettings()
        .value(QLatin1String(DddPathKey), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .toString();
}

bool ProjectUploadFlows::isDddCompatible(int deviceType, int deviceModelId, int deviceVendorId, int dddType,
                                         int dddModelId, int dddVendorId)
{
    if (deviceType != dddType)
        return false;
    if (deviceModelId == dddModelId && deviceVendorId == dddVendorId)
        return true;
    return deviceModelId == NoModelId
        && (deviceVendorId == dddVendorId || deviceVendorId == NotSetVendor || deviceVendorId == VendorWithoutModels);
}

std::unique_ptr<DbManager> ProjectUploadFlows::openDddInternal(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    QSettings().setValue(QLatin1String(DddPathKey), path);
    std::unique_ptr<DbManager> ddd = DbManager::makeReadonlyDbManager(m_repo, path);
    UserPrompt &prompt = UserPrompt::current();
    const DbManager::FileState state = ddd->fileState();
    if (state != DbManager::FileState::Ok) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD not readable"),
                    tr("Sorry, but I cannot read the selected DDD."));
        qDebug() << "Tried to upload invalid DDD, fnam=" << path << ", fileState" << int(state);
        return nullptr;
    }
    if (!ddd->verifyDddSignature()) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD corrupt"),
                    tr("The signature of the DDD file could not be verified."));
        qDebug() << "Blocked upload: corrupt signature in" << path;
        return nullptr;
    }
    if (!ddd->projectSettings() || ddd->projectSettings()->modelId() == NoModelId) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD corrupt"),
                    tr("The DDD file is not assigned to a valid model id."));
        qDebug() << "Blocked upload: corrupt model id in" << path;
        return nullptr;
    }
    return ddd;
}

void ProjectUploadFlows::uploadDdd(Device *device)
{
    if (!device)
        return;
    UserPrompt &prompt = UserPrompt::current();
    const QString path = prompt.openFileName(m_window, tr("Upload DDD to \"%1\"").arg(device->name()), startFolder(),
                                             tr(DddFilter));
    const std::unique_ptr<DbManager> ddd = openDddInternal(path);
    if (!ddd)
        return;

    const ProjectSettings *settings = ddd->projectSettings();
    const int dddVendor = settings->vendorId();
    const int dddVendorId = dddVendor >= 0 && dddVendor <= 255 ? dddVendor : NotSetVendor;
    const int deviceModelId = Zub::modelId(device->deviceDataExtension());
    const int deviceVendorId = int(quint8(device->deviceData().vendorId()));
    if (!isDddCompatible(device->typeId(), deviceModelId, deviceVendorId, settings->deviceTypeId(),
                         quint16(settings->modelId()), dddVendorId)) {
        const QString deviceModelName = Zub::modelName(device->deviceDataExtension());
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD incompatible with \"%1\"").arg(device->name()),
                    tr("\n\t\t\t<p>The selected DDD is not compatible with \"%1\":</p>\n\t\t\t<ul>\n\t\t\t\t<li><pre>"
                       "Device Model: %2 (%3)</pre></li>\n\t\t\t\t<li><pre>DDD Model:    %4 (%5)</pre></li>\n\t\t\t"
                       "</ul>\n\t\t")
                        .arg(device->name(), Zub::fullModelId(device), deviceModelName,
                             modelIdentificationText(settings), settings->modelName()));
        qDebug().noquote() << QStringLiteral("Blocking incompatible upload: dev = %1 (%2), ddd = %3 (%4)")
                                  .arg(Zub::fullModelId(device), deviceModelName, modelIdentificationText(settings),
                                       settings->modelName());
        return;
    }
    if (ProjectDeviceUploader::isFirmwareUpdateNeeded(device->deviceData())) {
        const bool update = prompt.ask(
            m_window, QMessageBox::Information, tr("Firmware Update Required"),
            tr("Before I can upload a DDD to \"%1\", the firmware on the device needs an update.").arg(device->name()),
            tr("Update Firmware Now"));
        if (!update || !m_firmwareUpdate || !m_firmwareUpdate(device))
            return;
    }
    ProjectDeviceUploader::tryUpload(ddd.get(), device, false, m_window);
}

void ProjectUploadFlows::uploadDeveloperProject(Device *device)
{
    if (!device)
        return;
    if (ProjectDeviceUploader::isFirmwareUpdateNeeded(device->deviceData())) {
        QMessageBox box(QMessageBox::Information, tr("Firmware Update Recommended"),
                        tr("The current firmware on \"%1\" doesn't support all features needed by our software. This "
                           "means that uploading the project without firmware update may lead to malfunction. "
                           "Therefore, we strongly recommend updating the firmware first.")
                            .arg(device->name()),
                        QMessageBox::Ok | QMessageBox::Ignore | QMessageBox::Cancel, m_window);
        box.button(QMessageBox::Ok)->setText(tr("Update Firmware Now (Recommended)"));
        box.button(QMessageBox::Ignore)->setText(tr("Skip the update - I know what I'm doing!"));
        box.setEscapeButton(QMessageBox::Cancel);
        const int answer = box.exec();
        if (answer == QMessageBox::Ok) {
            if (!m_firmwareUpdate || !m_firmwareUpdate(device))
                return;
        } else if (answer != QMessageBox::Ignore) {
            return;
        }
    }
    QPointer<Device> target(device);
    const QString name = device->name();
    m_presets->writeWorkingPresetChangesToDbIfNeeded(
        [this, target] {
            if (target)
                ProjectDeviceUploader::tryUpload(m_project, target, true, m_window);
        },
        [this, name](const QString &error) {
            UserPrompt::current().tell(
                m_window, QMessageBox::Critical, tr("Failed Uploading Project"),
                tr("The preset being edited could not be stored, so nothing was sent to \"%1\": %2").arg(name, error));
        });
}

void ProjectUploadFlows::createDemoDeviceFromDdd()
{
    const QString path = UserPrompt::current().openFileName(m_window, tr("Create Demo Device from DDD"),
                                                            startFolder(), tr(DddFilter));
    const std::unique_ptr<DbManager> ddd = openDddInternal(path);
    if (ddd && m_demoDevices)
        m_demoDevices->injectDdd(ddd.get());
}
