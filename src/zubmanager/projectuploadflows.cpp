/*
 * Takes a set of presets, from a signed DDD file or the open project, through checks and questions
 * to the uploader, and also erases a device's flash and makes demo devices from DDD files. A flow
 * starts from a table row, which is turned into a device once, at the start. Questions and guided
 * updates can let other events run, so device, window and preset manager are held in guarded
 * pointers and tested again afterwards. The project upload goes on in callbacks of the preset
 * manager's write-back, and the erase reports only through its request's failure signal. The
 * project and the preset manager have to be set before a project can be uploaded.
 */
#include "zubmanager/projectuploadflows.h"

#include "comm/device.h"
#include "comm/simplecommandrequest.h"
#include "communication/demodevicecontroller.h"
#include "communication/projectdeviceuploader.h"
#include "modelgui/qelgui.h"
#include "modelgui/userprompt.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {

QString dddFilter()
{
    return ProjectUploadFlows::tr("Device Definition Data (*.ddd)");
}

// Why presets of the project's device type must not go onto the device, as the device table's rule for the upload
// entry has it; empty when they fit. Both may change after the entry was chosen (another type chosen for the project
// while the upload waits for a firmware update or for the preset being edited to be stored).
QString projectUploadTypeMismatch(const ZUBDeviceConfigRepo *repo, const PresetManager *manager, const Device *device)
{
    const DeviceConfigRepo::DeviceTypeId project = manager->currentDeviceTypeId();
    const DeviceConfigRepo::DeviceTypeId target = device->typeId();
    // The universal type counts on the project's side only: a project of that type fits whatever
    // device is chosen, while a device reporting it still needs a project of the same type.
    if (project == target || project == ZubDeviceOverviewModel::UniversalProjectDeviceType)
        return QString();
    // A type the repository has no name for, or a missing repository, shows as its number: an
    // unknown type 42 appears as "42", so the message never has a gap.
    const auto name = [repo](DeviceConfigRepo::DeviceTypeId id) {
        const QString known = repo ? repo->deviceNameByTypeId(id) : QString();
        return known.isEmpty() ? QString::number(id) : known;
    };
    return ProjectUploadFlows::tr("Nothing was sent to \"%1\": the project's presets are for the device type %2, but "
                                  "the device is of the type %3.")
        .arg(device->name(), name(project), name(target));
}

// Logs and tells why an upload sent nothing.
void refuseProjectUpload(QWidget *window, const QString &why)
{
    qWarning().noquote() << "Project upload refused:" << why;
    UserPrompt::current().tell(window, QMessageBox::Critical, ProjectUploadFlows::tr("Failed Uploading Project"),
                               QelGui::plainForAutoText(why));
}

} // namespace

// Both callbacks are called without a test for being empty, so the caller has to pass ones that
// hold a function.
ProjectUploadFlows::ProjectUploadFlows(QWidget *window, const ZUBDeviceConfigRepo *repo, DeviceForRow deviceForRow,
                                       FirmwareUpdate firmwareUpdate, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_repo(repo)
    , m_deviceForRow(std::move(deviceForRow))
    , m_firmwareUpdate(std::move(firmwareUpdate))
{
    // Requests cut off while the application ends also report a failure; the flag lets the erase
    // handler tell those from real errors and open no box during the shutdown.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
}

ProjectUploadFlows::~ProjectUploadFlows() = default;

// The project is kept as a plain pointer and does not become null by itself, so this has to be
// called again, with the new project or null, before the old one goes. The preset manager is
// guarded and clears itself.
void ProjectUploadFlows::setProject(DbManager *project, PresetManager *presetManager)
{
    m_project = project;
    m_presetManager = presetManager;
}

// With no controller, a DDD chosen for a demo device is still opened and checked, but nothing is
// made from it.
void ProjectUploadFlows::setDemoDeviceController(DemoDeviceController *controller)
{
    m_demoDevices = controller;
}

// Gives the whole path of the DDD chosen last, as openDddInternal stored it, or the desktop folder
// before the first choice. QSettings without arguments finds its store by the organisation and
// application names, which have to be set by then.
QString ProjectUploadFlows::dddStartPath() const
{
    return QSettings()
        .value(QLatin1String(DddPathKey), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .toString();
}

// Runs the checks from the most basic to the most specific and stops at the first that fails, so
// the user gets one message. The caller owns the returned database.
std::unique_ptr<DbManager> ProjectUploadFlows::openDddInternal(const QString &path) const
{
    // A cancelled file dialog gives an empty path: that ends quietly and leaves the remembered
    // path as it was.
    if (path.isEmpty())
        return nullptr;
    // Stored before the checks, so a file that is then refused still sets where the next dialog
    // starts.
    QSettings().setValue(QLatin1String(DddPathKey), path);
    UserPrompt &prompt = UserPrompt::current();

    std::unique_ptr<DbManager> ddd = DbManager::makeReadonlyDbManager(m_repo, path);
    // Opening can give no object at all or one in a bad state; the log writes -1 for the first
    // case, as there is no state to read.
    if (!ddd || ddd->fileState() != DbManager::FileState::Ok) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD not readable"),
                    tr("Sorry, but I cannot read the selected DDD."));
        qDebug().noquote() << "Tried to upload invalid DDD, fnam=" << path << ", fileState"
                           << (ddd ? int(ddd->fileState()) : -1);
        return nullptr;
    }
    if (!ddd->verifyDddSignature()) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD corrupt"),
                    tr("The signature of the DDD file could not be verified."));
        qDebug().noquote() << "Blocked upload: corrupt signature in" << path;
        return nullptr;
    }
    // Callers use projectSettings() of the returned DDD without testing it for null, which this
    // check makes possible.
    if (!ddd->projectSettings() || ddd->projectSettings()->modelId() == NoModelId) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD corrupt"),
                    tr("The DDD file is not assigned to a valid model id."));
        qDebug().noquote() << "Blocked upload: corrupt model id in" << path;
        return nullptr;
    }
    return ddd;
}

// The device type has to match in every case; model and vendor may differ only while the device
// has no model id yet. The two sides are not interchangeable: only the device's missing ids open
// the way.
bool ProjectUploadFlows::isDddCompatible(const Identity &device, const Identity &ddd)
{
    if (device.deviceType != ddd.deviceType)
        return false;
    if (device.modelId == ddd.modelId && device.vendorId == ddd.vendorId)
        return true;
    // A device that already has a model takes only a DDD of the same model and vendor. Model
    // 0x0012 of vendor 7 refuses a DDD of model 0x0012 of vendor 9.
    if (device.modelId != NoModelId)
        return false;
    // Here the device has no model id. With device vendor 7, a DDD of vendor 7 fits and one of
    // vendor 9 does not; with device vendor 255 or 1, both fit. A DDD without a vendor (255) is no
    // wildcard: a device of vendor 7 refuses it.
    return device.vendorId == ddd.vendorId || device.vendorId == NotSetVendor || device.vendorId == 1;
}

bool ProjectUploadFlows::updateFirmwareBeforeUpload(const QPointer<Device> &device) const
{
    // The order matters: the device is tested before it is passed to the update and once more
    // after it, since it may go while the update runs. True is thus returned only for a device
    // that is still there.
    if (!device || !m_firmwareUpdate(device) || !device)
        return false;
    // Read after the update, as data taken before it would still show the old firmware.
    const DeviceData data = device->deviceData();
    if (!ProjectDeviceUploader::isFirmwareUpdateNeeded(data))
        return true;
    UserPrompt::current().tell(
        m_window, QMessageBox::Critical, tr("Firmware Still Too Old"),
        QelGui::plainForAutoText(
            tr("\"%1\" now runs firmware %2, but the upload needs %3 or newer, and this software carries no newer "
               "firmware for the device. Nothing was sent.")
                .arg(device->name(), data.firmwareVersion().toDisplayString(),
                     ProjectDeviceUploader::MinimumFirmwareVersion.toDisplayString())));
    return false;
}

void ProjectUploadFlows::uploadDdd(int row)
{
    Device *device = m_deviceForRow(row);
    if (!device)
        return;
    UserPrompt &prompt = UserPrompt::current();
    const QString path = prompt.openFileName(m_window, tr("Upload DDD to \"%1\"").arg(device->name()),
                                             dddStartPath(), dddFilter());
    const std::unique_ptr<DbManager> ddd = openDddInternal(path);
    if (!ddd)
        return;

    // Not null: openDddInternal returns no DDD without settings.
    const ProjectSettings *settings = ddd->projectSettings();
    // The stored vendor may lie outside the range of a vendor id. Values from 0 to 255 are kept,
    // others count as not set: 7 stays 7, while -1 and 300 become 255.
    const int storedVendor = settings->vendorId();
    const Identity dddIdentity {settings->deviceTypeId(), quint16(settings->modelId()),
                                storedVendor >= 0 && storedVendor <= 255 ? storedVendor : NotSetVendor};
    const DeviceDataExtension extension = device->deviceDataExtension();
    const Identity deviceIdentity {device->typeId(), Zub::modelId(extension), int(device->deviceData().vendorId())};
    if (!isDddCompatible(deviceIdentity, dddIdentity)) {
        prompt.tell(m_window, QMessageBox::Critical, tr("DDD incompatible with \"%1\"").arg(device->name()),
                    tr("\n\t\t\t<p>The selected DDD is not compatible with \"%1\":</p>\n\t\t\t<ul>\n\t\t\t\t<li><pre>"
                       "Device Model: %2 (%3)</pre></li>\n\t\t\t\t<li><pre>DDD Model:    %4 (%5)</pre></li>\n\t\t\t"
                       "</ul>\n\t\t")
                        // The names come from the device and the DDD file: escaped, they show as they are.
                        .arg(device->name().toHtmlEscaped(), Zub::fullModelId(device),
                             Zub::modelName(extension).toHtmlEscaped(), modelIdentificationText(settings),
                             settings->modelName().toHtmlEscaped()));
        qDebug().noquote() << QStringLiteral("Blocking incompatible upload: dev = %1 (%2), ddd = %3 (%4)")
                                  .arg(Zub::fullModelId(device), Zub::modelName(extension),
                                       modelIdentificationText(settings), settings->modelName());
        return;
    }
    // Unlike the project upload, a DDD upload offers no way to skip the update: declining ends the
    // flow.
    if (ProjectDeviceUploader::isFirmwareUpdateNeeded(device->deviceData())) {
        const QPointer<Device> chosen = device;
        const bool update
            = prompt.ask(m_window, QMessageBox::Information, tr("Firmware Update Required"),
                         QelGui::plainForAutoText(
                             tr("Before I can upload a DDD to \"%1\", the firmware on the device needs an update.")
                                 .arg(device->name())),
                         tr("Update Firmware Now"));
        // The device may go while the user is asked or the update runs.
        if (!update || !updateFirmwareBeforeUpload(chosen))
            return;
    }
    // The DDD is still owned here and is closed when this function returns, so the uploader must
    // not keep the pointer beyond the call.
    ProjectDeviceUploader::tryUpload(ddd.get(), device, false, m_window);
}

// Checks the device type, settles the firmware question and then has the preset being edited
// stored, because the upload reads the project's database. The upload starts in the callback of
// that write-back, after the conditions that may have changed meanwhile are checked again.
void ProjectUploadFlows::uploadDeveloperProject(int row)
{
    Device *device = m_deviceForRow(row);
    if (!device || !m_project || !m_presetManager)
        return;
    // Asked first so that a project that does not fit is refused before the user sits through a
    // firmware update.
    const QString mismatch = projectUploadTypeMismatch(m_repo, m_presetManager, device);
    if (!mismatch.isEmpty()) {
        refuseProjectUpload(m_window, mismatch);
        return;
    }
    // The device may go while the user is asked, the firmware is updated or the working preset is written back.
    const QPointer<Device> target = device;
    if (ProjectDeviceUploader::isFirmwareUpdateNeeded(device->deviceData())) {
        const QMessageBox::StandardButton answer = UserPrompt::current().choose(
            m_window, QMessageBox::Information, tr("Firmware Update Recommended"),
            QelGui::plainForAutoText(
                tr("The current firmware on \"%1\" doesn't support all features needed by our software. This means "
                   "that uploading the project without firmware update may lead to malfunction. Therefore, we "
                   "strongly recommend updating the firmware first.")
                    .arg(device->name())),
            {{QMessageBox::Ok, tr("Update Firmware Now (Recommended)")},
             {QMessageBox::Ignore, tr("Skip the update - I know what I'm doing!")},
             {QMessageBox::Cancel, QString()}});
        if (answer == QMessageBox::Ok) {
            if (!updateFirmwareBeforeUpload(target))
                return;
        } else if (answer != QMessageBox::Ignore) {
            return;
        }
    }
    // The update path has already tested the device, but skipping the update has not, and the
    // device may have gone while the question was open.
    if (!target)
        return;
    // The callbacks may run much later, so they get copies and guarded pointers instead of this
    // object, which may be gone by then.
    QPointer<QWidget> window = m_window;
    DbManager *project = m_project;
    const QPointer<PresetManager> manager = m_presetManager;
    const QString name = target->name();
    // The write-back may wait for a FIR design behind an opening of another project asked for before: the project
    // in place when the upload's turn comes is then not the one the user asked to upload.
    const int generation = m_presetManager->projectGeneration();
    const ZUBDeviceConfigRepo *repo = m_repo;
    m_presetManager->writeWorkingPresetChangesToDbIfNeeded(
        [target, window, project, manager, name, generation, repo] {
            // Without the device or the preset manager there is nothing left to upload, and the
            // flow ends without a message.
            if (!target || !manager)
                return;
            // Comes before any use of the captured project, a plain pointer taken before the wait:
            // an unchanged generation is what says that it is still the project in place.
            if (manager->projectGeneration() != generation) {
                qWarning().noquote() << "Project upload to" << name << "dropped: the project was replaced meanwhile";
                UserPrompt::current().tell(
                    window, QMessageBox::Critical, tr("Failed Uploading Project"),
                    QelGui::plainForAutoText(tr("Nothing was sent to \"%1\": another project was opened or started "
                                                "while the upload waited for the preset being edited to be stored.")
                                                 .arg(name)));
                return;
            }
            const QString mismatch = projectUploadTypeMismatch(repo, manager, target);
            if (!mismatch.isEmpty()) {
                refuseProjectUpload(window, mismatch);
                return;
            }
            // Each text is empty when there is nothing to object to. The second is asked for only
            // if the first is empty, so one reason is told at a time.
            QString refused = manager->firDesignsAwaitingText();
            if (refused.isEmpty())
                refused = manager->presetsBeyondTheDspText();
            if (!refused.isEmpty()) {
                refuseProjectUpload(window, tr("Nothing was sent to \"%1\": %2").arg(name, refused));
                return;
            }
            ProjectDeviceUploader::tryUpload(project, target, true, window);
        },
        [window, name](const QString &error) {
            // The upload is started from the other callback only, so a failed write-back leaves
            // the device untouched.
            UserPrompt::current().tell(
                window, QMessageBox::Critical, tr("Failed Uploading Project"),
                QelGui::plainForAutoText(
                    tr("The preset being edited could not be stored, so nothing was sent to \"%1\": %2")
                        .arg(name, error)));
        });
}

void ProjectUploadFlows::eraseFlash(int row)
{
    Device *device = m_deviceForRow(row);
    if (!device)
        return;
    // Copied now, because the messages below still need the name when the device has gone.
    const QString name = device->name();
    const QPointer<Device> target = device;
    const QMessageBox::StandardButton answer = UserPrompt::current().choose(
        m_window, QMessageBox::Question, tr("Erase Flash"),
        QelGui::plainForAutoText(tr("Are you sure you want to erase all data on %1?").arg(name)),
        // Return must not erase the device.
        {{QMessageBox::Yes, QString()}, {QMessageBox::No, QString()}}, QMessageBox::No);
    // Closing the box without an answer also leaves the flash alone.
    if (answer != QMessageBox::Yes)
        return;
    // The device may have been unplugged while the user was asked, and another may have taken its line since: the
    // command would erase that one.
    if (!target || !target->isOnline()) {
        UserPrompt::current().tell(
            m_window, QMessageBox::Warning, tr("Erase Flash"),
            QelGui::plainForAutoText(tr("\"%1\" is no longer connected: nothing was erased.").arg(name)));
        return;
    }
    BasicRequest *request = device->eraseFlashMemory();
    QPointer<QWidget> window = m_window;
    // The request may be deleted before its failure is shown; the guarded pointer is then null,
    // which showEraseFlashError accepts.
    QPointer<BasicRequest> guarded = request;
    // Only the failure is connected, so a successful erase shows nothing from here. With this
    // object as the context, the handler is dropped when the object goes.
    connect(request, &BasicRequest::failed, this,
            [this, window, name, guarded, target](BasicRequest::FailureReason reason) {
                // A device that has gone, or the application quitting, aborts the request: nothing to tell anybody.
                if (!target || m_quitting) {
                    qDebug().noquote() << "Erasing flash on" << name << "ended with reason" << int(reason)
                                       << (target ? "as the application quits" : "as the device has gone");
                    return;
                }
                showEraseFlashError(window, name, guarded, reason);
            });
}

// Picks the box by the reason: a timeout and a rejection are warnings with their own text, the
// rest shares one critical message. The request is read only for a rejection and may be null.
void ProjectUploadFlows::showEraseFlashError(QWidget *parent, const QString &deviceName, const BasicRequest *request,
                                             BasicRequest::FailureReason reason)
{
    // The name may look like markup.
    const auto tell = [parent](QMessageBox::Icon icon, const QString &title, const QString &text) {
        UserPrompt::current().tell(parent, icon, title, QelGui::plainForAutoText(text));
    };
    // The name goes in together with the number: a "%2" in it is no placeholder.
    switch (reason) {
    case BasicRequest::TimedOut:
        tell(QMessageBox::Warning, tr("Timeout Erasing Flash"),
             tr("We couldn't get an answer from \"%1\" to our request to erase the flash memory.").arg(deviceName));
        return;
    case BasicRequest::RejectedByDevice:
        // A rejection shows the device's own error code, so code 5 reads "(Error 5)"; without the
        // request it reads "(Error 0)".
        tell(QMessageBox::Warning, tr("Error Erasing Flash"),
             tr("\"%1\" rejected our request to erase the flash memory. (Error %2)")
                 .arg(deviceName, QString::number(request ? quint16(request->error().code) : 0)));
        return;
    // Listed by name instead of under a default, so that the compiler can warn when a new reason
    // is added and not handled here.
    case BasicRequest::Aborted:
    case BasicRequest::ErrorProcessing:
        break;
    }
    tell(QMessageBox::Critical, tr("Error Erasing Flash"),
         tr("Something went wrong while trying to erase flash on %1. (technical reason #%2). ")
             .arg(deviceName, QString::number(int(reason))));
}

// Opens the DDD with the same checks as an upload, but compares no identity, as there is no device
// to fit. The DDD is closed on return, so the controller has to take what it needs during the
// call.
void ProjectUploadFlows::createDemoDeviceFromDdd()
{
    const QString path = UserPrompt::current().openFileName(m_window, tr("Create Demo Device from DDD"),
                                                            dddStartPath(), dddFilter());
    const std::unique_ptr<DbManager> ddd = openDddInternal(path);
    if (ddd && m_demoDevices)
        m_demoDevices->injectDdd(ddd.get());
}
