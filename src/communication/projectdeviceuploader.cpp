/*
 * Replaces the presets and the model identity of a connected device with those of a project.
 * tryUpload() is the way in: it refuses a second upload to the same device, checks the project,
 * lets a developer or an end user confirm the consequences, and only then issues the erase, write,
 * identity and list requests. The answers arrive later through signals, so the uploader lives on
 * after tryUpload() returns and deletes itself when the final list or recall request ends. One
 * shared flag limits an upload to a single error box, and a static list of running uploads guards
 * each device until its presets are listed again.
 */
#include "communication/projectdeviceuploader.h"

#include "comm/device.h"
#include "comm/deviceextensionblocks.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "communication/presetdeviceincompatibilitylist.h"
#include "modelgui/qelgui.h"
#include "modelgui/userprompt.h"
#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetinfolist.h"
#include "preset/qeltypes.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <algorithm>

const FirmwareVersionNumber ProjectDeviceUploader::MinimumFirmwareVersion(1, 0, 0, 5);

namespace {

// The uploads whose writes are on their way; each leaves once the device's presets are listed again after them, or
// when its uploader goes.
QList<QPointer<ProjectDeviceUploader>> &runningUploaders()
{
    // The entries are guarded pointers: one whose uploader is destroyed early, for instance
    // together with its parent widget, turns null and is swept out by isUploadRunningTo().
    static QList<QPointer<ProjectDeviceUploader>> running;
    return running;
}

} // namespace

// The parent widget also owns the uploader, so closing it ends the handling of answers still to
// come. The device's name is copied because log lines need it after the device object has gone.
ProjectDeviceUploader::ProjectDeviceUploader(const DbManager *project, Device *device, QWidget *parent)
    : QObject(parent)
    , m_parentWidget(parent)
    , m_project(project)
    , m_presets(project ? project->presetListModel() : nullptr)
    , m_device(device)
    , m_deviceName(device ? device->name() : QString())
{
    // Failures that only the shutdown causes are nobody's concern, and no box may open while windows go.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });
    const ProjectSettings *settings = project ? project->projectSettings() : nullptr;
    // Two forms of the vendor id are kept. The raw one tells whether the project names a vendor at
    // all; the guarded one is what may be written as the device's vendor id, and it falls back to
    // NotSetVendor if the project lacks the model columns or the id does not fit a byte. A raw id
    // of 300 thus stays 300 in the first and becomes NotSetVendor in the second.
    if (settings) {
        m_rawVendorId = settings->vendorId();
        m_guardedVendorId
            = settings->hasModelColumns && m_rawVendorId >= 0 && m_rawVendorId <= 255 ? m_rawVendorId : NotSetVendor;
        m_modelId = settings->modelId();
        m_modelName = settings->modelName();
    }
}

ProjectDeviceUploader::~ProjectDeviceUploader() = default;

bool ProjectDeviceUploader::isFirmwareUpdateNeeded(const DeviceData &data)
{
    return data.firmwareVersion() < MinimumFirmwareVersion;
}

void ProjectDeviceUploader::tryUpload(const DbManager *project, Device *device, bool isDeveloperProject,
                                      QWidget *parent)
{
    if (!project || !device)
        return;
    // The later upload would take what to erase from the presets listed before the earlier one wrote its own, and
    // leave those beyond its own on the device.
    if (refuseWhileUploadRuns(device, parent, tr("Failed Uploading Project"), "Project upload refused:"))
        return;
    // What to erase and which base presets of user presets the upload replaces are taken from the listed presets.
    // A device is offered for the upload as soon as it is found, before its list has been read (or after the read
    // failed): the upload would erase nothing and leave the device's other presets beside the project's.
    if (!device->presetInfoList().isValid()) {
        qWarning().noquote() << "Project upload refused:" << device->name() << "has not listed its presets";
        UserPrompt::current().tell(parent, QMessageBox::Critical, tr("Failed Uploading Project"),
                                   QelGui::plainForAutoText(tr("Nothing was sent to \"%1\": its presets have not been "
                                                               "listed yet. Try again once they are.")
                                                                .arg(device->name())));
        return;
    }
    // From here each way out must dispose of the uploader: the refusals below delete it at once,
    // while a started upload deletes itself when its last request ends.
    auto *uploader = new ProjectDeviceUploader(project, device, parent);
    // Shared by the failure handlers of all requests of this upload, which may run long after this
    // function has returned; hence a shared pointer and not a local variable.
    auto errorShown = std::make_shared<bool>(false);
    // The project is checked before any question is put, so that nobody has to confirm an upload
    // that could not go ahead anyway.
    bool ok = uploader->isProjectUploadable();
    if (ok) {
        ok = isDeveloperProject ? uploader->performInteractiveCompatibilityChecksWithDeveloper()
                                : uploader->prepareForUserUpload(errorShown);
    }
    // No request has been issued up to this point, so a refusal or a cancelled question leaves the
    // device as it was.
    if (!ok) {
        delete uploader;
        return;
    }
    // The device may have been unplugged while the user chose the file or was asked, and another may have taken its
    // line since: the upload, which erases presets, would go to that one.
    if (!device->isOnline()) {
        qWarning().noquote() << "Project upload refused:" << device->name() << "is no longer connected";
        UserPrompt::current().tell(
            parent, QMessageBox::Critical, tr("Failed Uploading Project"),
            QelGui::plainForAutoText(tr("Nothing was sent to \"%1\": it is no longer connected.").arg(device->name())));
        delete uploader;
        return;
    }
    // Entered before the first write is requested, so that any later attempt on this device is
    // refused from then on.
    runningUploaders().append(uploader);
    if (uploader->m_userPresetsToErase)
        uploader->eraseUserPresets(errorShown);
    // The order of these calls counts. Surplus presets are chosen from the list as it stood before
    // the upload, and the list request comes last because its completion is taken as the sign that
    // the writes are over.
    uploader->eraseSurplusFactoryPresets(errorShown);
    uploader->uploadPresets(errorShown);
    uploader->uploadVendorIdIfNecessary(errorShown);
    uploader->uploadModelIdentIfNecessary(errorShown);
    uploader->updatePresetListAndRecallFirst(errorShown, true);
    // The database may go once this returns.
    uploader->m_project = nullptr;
    // The handlers that run later use only the device, its stored name and the values they
    // captured. New code in a handler must not reach for the project or its presets, which are
    // null by then.
    uploader->m_presets = nullptr;
}

// Returns true if the caller has to stop; the user has then been told already. The caller supplies
// the box title and the start of the log line, so the check can serve other actions than the
// project upload.
bool ProjectDeviceUploader::refuseWhileUploadRuns(const Device *device, QWidget *parent, const QString &title,
                                                  const char *logLead)
{
    if (!isUploadRunningTo(device))
        return false;
    qWarning().noquote() << logLead << device->name() << "still takes an upload";
    UserPrompt::current().tell(parent, QMessageBox::Critical, title,
                               QelGui::plainForAutoText(tr("Nothing was sent to \"%1\": an upload to it is still "
                                                           "running. Try again once it has ended.")
                                                            .arg(device->name())));
    return true;
}

bool ProjectDeviceUploader::isUploadRunningTo(const Device *device)
{
    QList<QPointer<ProjectDeviceUploader>> &running = runningUploaders();
    // Must come before the search, which dereferences each entry without testing it.
    running.removeAll(nullptr);
    return std::any_of(running.cbegin(), running.cend(), [device](const QPointer<ProjectDeviceUploader> &uploader) {
        return uploader->m_device == device;
    });
}

// Lists the names of the device's base presets that would not survive the upload under the same
// number and name. For a project with rows "A", "X", "C" and a device holding base presets 0 "A",
// 1 "B" and 4 "E", the result is "B" and "E": number 1 gets another name and number 4 lies beyond
// the project's three rows. Without a project, every base preset counts as destroyed.
QStringList ProjectDeviceUploader::presetsDestroyedByUpload(const PresetInfoList &devicePresets,
                                                            const PresetListSqlModel *project)
{
    const int n = project ? project->rowCount() : 0;
    QStringList destroyed;
    for (int position = 0; position < devicePresets.size(); ++position) {
        const PresetInfoList::Index index(devicePresets.presetIdx(position));
        // User presets are left out here; both callers look for them separately with
        // hasUserPresets().
        if (index.isUserPreset)
            continue;
        // The upload writes row i to preset number i and erases the numbers from n on. Row i goes out under its
        // name made storable, which is the name that the device lists after the project's last upload.
        const QString name = devicePresets.name(position);
        // The range test has to stand first, as it keeps presetName() from being asked for a row
        // that the project does not have.
        if (index.number < n && DevicePreset::makeValidName(project->presetName(index.number)) == name)
            continue;
        destroyed << name;
    }
    return destroyed;
}

namespace {

// Losing base presets matters to the checks only if this is true, because user presets build on
// them. On a device without user presets, base presets are replaced without a question about it.
bool hasUserPresets(const PresetInfoList &list)
{
    for (int position = 0; position < list.size(); ++position) {
        if (PresetInfoList::Index(list.presetIdx(position)).isUserPreset)
            return true;
    }
    return false;
}

} // namespace

// Looks for the first reason not to send the project, and reports it in a log line and a box. The
// branches are ordered: the null test protects those after it, and the per-preset checks run only
// once the project as a whole has passed.
bool ProjectDeviceUploader::isProjectUploadable() const
{
    QString reason;
    if (!m_presets) {
        reason = tr("The project's presets cannot be read.");
    } else if (m_presets->rowCount() == 0) {
        // Nothing would replace the factory presets that the upload erases.
        reason = tr("The project holds no presets.");
    } else if (m_presets->rowCount() > MaxPresets) {
        reason = tr("The project holds %1 presets; a device takes at most %2.")
                     .arg(m_presets->rowCount())
                     .arg(MaxPresets);
    } else if (m_rawVendorId != NotSetVendor && !DeviceData::isLatin1Name(m_modelName)) {
        // Projects of earlier versions took any character; the model block would show the others as '?'.
        reason = tr("The model name \"%1\" has characters outside Latin-1, which the device cannot store.")
                     .arg(m_modelName);
    } else {
        // The loop ends as soon as a reason is set, so the continue statements below leave it in
        // effect and the user reads about the first faulty preset only.
        for (int row = 0; row < m_presets->rowCount() && reason.isEmpty(); ++row) {
            const DevicePreset *preset = m_presets->presetRef(row);
            if (!preset) {
                reason = tr("The preset \"%1\" of the project cannot be read.").arg(m_presets->presetName(row));
                continue;
            }
            // A damaged project must not reach the amplifier: no preset with a value outside its range goes.
            const QString illegal = DeviceValue::illegalValuesText(preset);
            // An empty text means that no value was found outside its range.
            if (!illegal.isEmpty()) {
                reason = tr("The preset \"%1\" holds values outside their ranges: %2.")
                             .arg(m_presets->presetName(row), illegal);
                continue;
            }
            // Found at the preset's turn, this would leave the device half written. Checked as it goes out: named
            // as its row is listed.
            const std::unique_ptr<DevicePreset> named = m_presets->preset(row, true);
            // Asked of the target device itself, so the same project may pass for one device and
            // be refused for another.
            const QString problem = m_device->sendingProblem(named.get());
            if (!problem.isEmpty()) {
                reason = tr("The preset \"%1\" cannot be written to the device: %2")
                             .arg(m_presets->presetName(row), problem);
            }
        }
    }
    if (reason.isEmpty())
        return true;
    qWarning().noquote() << "Project upload refused:" << reason;
    UserPrompt::current().tell(
        m_parentWidget, QMessageBox::Critical, tr("Failed Uploading Project"),
        QelGui::plainForAutoText(tr("Nothing was sent to \"%1\": %2").arg(m_device->name(), reason)));
    return false;
}

// The developer's checks run from the absolute to the negotiable: lost base presets under existing
// user presets stop the upload outright, whereas identity and input mismatches are questions that
// the developer may answer with yes. The first refusal ends the sequence, and true means that all
// of them were passed.
bool ProjectDeviceUploader::performInteractiveCompatibilityChecksWithDeveloper() const
{
    const PresetInfoList list = m_device->presetInfoList();
    const QStringList destroyed = presetsDestroyedByUpload(list, m_presets);
    if (!destroyed.isEmpty() && hasUserPresets(list)) {
        showDeveloperErrorPresetsDestroyed(destroyed);
        return false;
    }
    const int deviceModelId = Zub::modelId(m_device->deviceDataExtension());
    // The detour through quint8 brings the device's id into the range 0 to 255, in which the
    // project's id is compared with it.
    const int deviceVendorId = int(quint8(m_device->deviceData().vendorId()));
    // A device without a model id takes the project's identity without a question. Otherwise both
    // ids must match: project model 7 of vendor 3 against device model 7 of vendor 4 leads to the
    // question.
    if (m_rawVendorId == NotSetVendor) {
        if (!askIfContinueWithoutModelInfo())
            return false;
    } else if (deviceModelId != NoModelId && !(m_modelId == deviceModelId && m_rawVendorId == deviceVendorId)) {
        if (!askIfContinueWithModelIdChange())
            return false;
    }
    // Checked last and against the inputs of this very device; missing inputs are a warning that
    // can be overridden, not a ground for refusal.
    const PresetDeviceIncompatibilityList incompatibilities(m_presets, m_device);
    if (!incompatibilities.isEmpty() && !askIfContinueWithIncompats(incompatibilities))
        return false;
    return true;
}

// An end user cannot change the project, so where the developer is turned away, this path offers
// to delete the user presets instead. The upload needs no confirmation of the identity if the
// device already carries the project's model and vendor id.
bool ProjectDeviceUploader::prepareForUserUpload(ErrorFlag)
{
    const PresetInfoList list = m_device->presetInfoList();
    const QStringList destroyed = presetsDestroyedByUpload(list, m_presets);
    if (!destroyed.isEmpty() && hasUserPresets(list)) {
        if (!askIfUserPresetsCanBeDeleted())
            return false;
        // Erased only once the upload goes ahead: the device may be unplugged while the user is asked.
        m_userPresetsToErase = true;
        return true;
    }
    const int deviceModelId = Zub::modelId(m_device->deviceDataExtension());
    const int deviceVendorId = int(quint8(m_device->deviceData().vendorId()));
    if (m_modelId == deviceModelId && m_guardedVendorId == deviceVendorId)
        return true;
    return askIfModelIdentityCanBeAssigned(m_modelName, m_guardedVendorId);
}

bool ProjectDeviceUploader::eraseUserPresets(ErrorFlag errorShown)
{
    const PresetInfoList list = m_device->presetInfoList();
    // The indexes are gathered from one copy of the list before the first erase is requested, so
    // the selection does not depend on what the requests do to the device's own list.
    QList<PresetInfoList::Index> userPresets;
    for (int position = 0; position < list.size(); ++position) {
        const PresetInfoList::Index index(list.presetIdx(position));
        if (index.isUserPreset)
            userPresets << index;
    }
    for (PresetInfoList::Index index : qAsConst(userPresets))
        watch(m_device->erasePresetByIdx(index), errorShown, ErasePresets);
    return true;
}

// Erases the base presets that no project row will overwrite. With three rows and base presets 0
// to 5 on the device, numbers 3, 4 and 5 go, while 0 to 2 are replaced by uploadPresets(). User
// presets are not touched here, whatever their number.
void ProjectDeviceUploader::eraseSurplusFactoryPresets(ErrorFlag errorShown)
{
    const int n = m_presets->rowCount();
    const PresetInfoList list = m_device->presetInfoList();
    QList<PresetInfoList::Index> surplus;
    for (int position = 0; position < list.size(); ++position) {
        const PresetInfoList::Index index(list.presetIdx(position));
        if (!index.isUserPreset && index.number >= n)
            surplus << index;
    }
    for (PresetInfoList::Index index : qAsConst(surplus))
        watch(m_device->erasePresetByIdx(index), errorShown, ErasePresets);
}

// Row i becomes base preset number i. presetsDestroyedByUpload() and eraseSurplusFactoryPresets()
// rely on this mapping, so the three have to change together.
void ProjectDeviceUploader::uploadPresets(ErrorFlag errorShown)
{
    // The second bound repeats the limit of isProjectUploadable() and keeps the row within the
    // preset numbers before it is narrowed to a byte.
    for (int row = 0; row < m_presets->rowCount() && row < MaxPresets; ++row) {
        std::unique_ptr<DevicePreset> preset = m_presets->preset(row, true);
        if (!preset)
            continue;
        const QString name = preset->getName();
        SubmitPresetRequest *request = m_device->submitPresetToIdx(preset.get(), PresetInfoList::Index(quint8(row), false));
        // Without a request nobody takes over the preset, and the unique_ptr frees it at the end
        // of this pass.
        if (!request)
            continue;
        // It lives exactly as long as its transfer.
        preset.release()->setParent(request);
        watch(request, errorShown, UploadPreset, name);
    }
}

// Writes the vendor id only if the project has a usable one and the device carries another, so a
// repeated upload of the same project does not write the identity again.
void ProjectDeviceUploader::uploadVendorIdIfNecessary(ErrorFlag errorShown)
{
    const DeviceData data = m_device->deviceData();
    const int deviceVendorId = int(quint8(data.vendorId()));
    if (m_guardedVendorId == NotSetVendor) {
        qDebug() << "Setting vendorId skipped, as project has NOT_SET";
        return;
    }
    if (m_guardedVendorId == deviceVendorId) {
        qDebug() << "Setting vendorId skipped: identically" << deviceVendorId;
        return;
    }
    // The block is made from the data the device reports now, with the project's vendor id put in.
    SubmitDeviceDataRequest *request
        = m_device->submitDeviceDataExtension(makeIdentityBlock(data, QelTypes::VendorId(m_guardedVendorId)));
    if (!request)
        return;
    // Connected here rather than through watch() because the log is to hold the request's own
    // error text as well. The preset name stays empty, as this stage concerns no single preset.
    connect(request, &BasicRequest::failed, this, [this, errorShown, request](BasicRequest::FailureReason reason) {
        qWarning() << "Failed setting vendor id, reason:" << int(reason) << request->error().toString();
        fail(errorShown, UpdateModelIdentification, QString(), request, reason);
    });
}

// Writes model name and model id as one block. Unlike the vendor id step, it goes by the raw
// vendor id: any value other than NotSetVendor lets the model block through.
void ProjectDeviceUploader::uploadModelIdentIfNecessary(ErrorFlag errorShown)
{
    const DeviceDataExtension extension = m_device->deviceDataExtension();
    if (m_rawVendorId == NotSetVendor) {
        qDebug() << "Skipping upload of model information:"
                 << "No vendor id set on project";
        return;
    }
    // Built before it is known to be needed, because the comparison below reads the name back out
    // of it.
    const QByteArray block = makeModelBlock(m_modelName, quint16(m_modelId));
    // Compared as the device gives the name back: a name longer than its field would never match, and the block
    // would be written again at every upload.
    if (m_modelId == Zub::modelId(extension)
        && Zub::modelName(DeviceDataExtension(block)) == Zub::modelName(extension)) {
        qDebug() << "Upload modelIdent skipped: not necessary";
        return;
    }
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(block);
    if (!request)
        return;
    connect(request, &BasicRequest::failed, this, [this, errorShown, request](BasicRequest::FailureReason reason) {
        qWarning() << "Failed setting vendor block, reason:" << int(reason) << request->error().toString();
        fail(errorShown, UpdateModelIdentification, QString(), request, reason);
    });
}

// Last stage of an upload: reads the preset list again and then recalls the first preset. If
// deleteWhenDone is set, each way out has to call deleteLater(), or the uploader would stay until
// its parent goes; a new branch must do the same.
void ProjectDeviceUploader::updatePresetListAndRecallFirst(ErrorFlag errorShown, bool deleteWhenDone)
{
    BasicRequest *list = m_device->retrievePresetList();
    if (!list) {
        if (deleteWhenDone)
            deleteLater();
        return;
    }
    connect(list, &BasicRequest::finished, this, [this, errorShown, deleteWhenDone] {
        // The presets are written and listed again: another upload may take its decisions from the list now.
        runningUploaders().removeAll(this);
        // Time has passed since the request was issued, so the device may be gone or the
        // application closing; a recall would then have no target or no purpose.
        if (!m_device || m_quitting) {
            qDebug().noquote() << "Project upload to" << m_deviceName << "ends before recalling its first preset";
            if (deleteWhenDone)
                deleteLater();
            return;
        }
        // Number 0 with false for the user flag is the project's first row as just written, so the
        // device ends up running a preset of the new project.
        SimpleCommandRequest *recall = m_device->recallPreset(0, false);
        connect(recall, &BasicRequest::finished, this, [this, deleteWhenDone] {
            qDebug() << "ProjectDeviceUploader finished successfully!";
            if (deleteWhenDone)
                deleteLater();
        });
        // By now the presets are stored, and a failure here is reported under the title for errors
        // after the upload.
        connect(recall, &BasicRequest::failed, this,
                [this, errorShown, deleteWhenDone, recall](BasicRequest::FailureReason reason) {
                    fail(errorShown, RecallFirstPreset, QString(), recall, reason);
                    if (deleteWhenDone)
                        deleteLater();
                });
    });
    // The entry in the running list is not removed here; it turns null when the uploader is
    // deleted, and the next isUploadRunningTo() drops it. Until then the device still counts as
    // busy.
    connect(list, &BasicRequest::failed, this,
            [this, errorShown, deleteWhenDone, list](BasicRequest::FailureReason reason) {
                fail(errorShown, RefreshPresetList, QString(), list, reason);
                if (deleteWhenDone)
                    deleteLater();
            });
}

// Routes the failure of one request to fail() together with its stage. A null request is passed
// over without a message. Since the uploader is the context of the connection, no handler runs
// once it has been destroyed; the captured request is used only while it is emitting.
void ProjectDeviceUploader::watch(BasicRequest *request, ErrorFlag errorShown, UploadProjectStage stage,
                                  const QString &presetName)
{
    if (!request)
        return;
    connect(request, &BasicRequest::failed, this,
            [this, errorShown, stage, presetName, request](BasicRequest::FailureReason reason) {
                fail(errorShown, stage, presetName, request, reason);
            });
}

bool ProjectDeviceUploader::isFailureToBeShown() const
{
    return m_device && !m_quitting;
}

// Single gate for the failures of all stages. When a cable is pulled in mid-upload, many queued
// requests may fail one after the other; the first opens a box and the rest return silently.
void ProjectDeviceUploader::fail(const ErrorFlag &errorShown, UploadProjectStage stage, const QString &presetName,
                                 const BasicRequest *request, BasicRequest::FailureReason reason) const
{
    // Tested before the flag and the box, because showUploadProjectError() dereferences the device
    // for its name.
    if (!isFailureToBeShown()) {
        qDebug().noquote() << "Project upload to" << m_deviceName << "ended at stage" << int(stage) << "with reason"
                           << int(reason) << (m_device ? "as the application quits" : "as the device has gone");
        return;
    }
    // The flag is set before the box is shown, so a failure that arrives while the box is open
    // does not open a second one.
    if (*errorShown)
        return;
    *errorShown = true;
    showUploadProjectError(stage, presetName, request, reason);
}

void ProjectDeviceUploader::showUploadProjectError(UploadProjectStage stage, const QString &presetName,
                                                   const BasicRequest *request,
                                                   BasicRequest::FailureReason reason) const
{
    const QString device = m_device->name();
    // The last two stages come after the writes, so their title must not suggest that the project
    // failed to reach the device.
    const QString title = stage == RefreshPresetList || stage == RecallFirstPreset
        ? tr("Error After Uploading Project")
        : tr("Failed Uploading Project");
    QString text;
    // Each stage supplies the start of a sentence ending in a colon, and the switch on the reason
    // completes it. A new stage needs its own text here, or the box would show the bare reason.
    switch (stage) {
    case ErasePresets:
        text = tr("I could not delete old presets on \"%1\": ").arg(device);
        break;
    case UploadPreset:
        // Both names are filled in by one call, so a "%2" within the preset's name stays as it is.
        text = tr("I could not upload the preset \"%1\" to \"%2\": ").arg(presetName, device);
        break;
    case UpdateModelIdentification:
        text = tr("Presets were uploaded, but updating model identification on \"%1\" failed: ").arg(device);
        break;
    case RefreshPresetList:
        text = tr("Refreshing preset list failed after uploading the project to \"%1\": ").arg(device);
        break;
    case RecallFirstPreset:
        text = tr("After uploading the project to \"%1\", I could not recall the first preset: ").arg(device);
        break;
    }
    // With a full error word of 0x00010005, the rejection below shows code 5; a missing request
    // shows 0.
    switch (reason) {
    case BasicRequest::Aborted:
        text += tr("The request was aborted.");
        break;
    case BasicRequest::RejectedByDevice:
        // Named by its low 16 bits, as in every other box of a refused request; the rest of the word is no code.
        text += tr("The request was rejected by device (Code %1).")
                    .arg(request ? quint16(request->error().code) : quint16(0));
        break;
    case BasicRequest::TimedOut:
        text += tr("No answer was received from the device.");
        break;
    case BasicRequest::ErrorProcessing:
        text += tr("Application Error.");
        break;
    }
    qWarning().noquote() << text;
    // Device and preset names may look like markup.
    UserPrompt::current().tell(m_parentWidget, QMessageBox::Critical, title, QelGui::plainForAutoText(text));
}

void ProjectDeviceUploader::showDeveloperErrorPresetsDestroyed(const QStringList &names) const
{
    // This text is deliberate markup and is passed on as rich text, so only the inserted names are
    // escaped. They are escaped after joining, which is harmless to the comma between them.
    UserPrompt::current().tell(
        m_parentWidget, QMessageBox::Critical, tr("Designer Project Cannot be Uploaded"),
        tr("<p>While there are still user presets on the device, a project update needs to maintain all base "
           "presets on the device. The attempted project update would delete the following base presets: "
           "</p><p>%1</p><p>In order to carry out the update, you have two options:</p><ul><li>either remove all "
           "user presets from the device before carrying out the update, e.g. by calling Erase Flash, "
           "<em>or</em></li><li>upload a developer project which contains all base presets that are on the "
           "device now.</li>")
            .arg(names.join(QStringLiteral(", ")).toHtmlEscaped()));
}

// Going ahead without a vendor id means that both identity steps skip their writes, and the device
// keeps the vendor and model it has.
bool ProjectDeviceUploader::askIfContinueWithoutModelInfo() const
{
    return UserPrompt::current().ask(
        m_parentWidget, QMessageBox::Information, tr("Project Vendor Id NOT_SET"),
        tr("<p>The project has no vendor id assigned, therefore no model information will be uploaded to the "
           "device.</p>"),
        tr("Update Presets Only"));
}

bool ProjectDeviceUploader::askIfContinueWithModelIdChange() const
{
    // The project is still at hand because the questions are asked before tryUpload() clears the
    // pointer.
    const QString projectIdentification
        = modelIdentificationText(m_project ? m_project->projectSettings() : nullptr);
    return UserPrompt::current().ask(
        m_parentWidget, QMessageBox::Warning, tr("Model ID Change"),
        tr("<p>The project you are uploading belongs to model id %1 (%2), but the device is currently assigned to: "
           "%3 (%4)</p><p>Do you want to change the device model?</p>")
            .arg(projectIdentification.toHtmlEscaped(), m_modelName.toHtmlEscaped(), Zub::fullModelId(m_device),
                 Zub::modelName(m_device->deviceDataExtension()).toHtmlEscaped()),
        // The device's identity cannot be taken back: Return cancels.
        tr("Change Device Model"), true);
}

bool ProjectDeviceUploader::askIfContinueWithIncompats(const PresetDeviceIncompatibilityList &incompatibilities) const
{
    // A line per reference would make the box of a large project far taller than the screen, its buttons out of
    // reach: the first ones stand for the rest.
    constexpr int ShownReferences = 5;
    // Eight references give five list items and "3 more"; with five or fewer the number is zero or
    // negative and no extra line is added.
    const int more = incompatibilities.size() - ShownReferences;
    QString list = PresetDeviceIncompatibilityList::toHtml(incompatibilities.entries().mid(0, ShownReferences));
    if (more > 0)
        list += tr("<p>... and %n more reference(s) to uninstalled inputs.</p>", nullptr, more);
    return UserPrompt::current().ask(
        m_parentWidget, QMessageBox::Warning, tr("Project Not Fully Compatible"),
        tr("<p>The presets you are trying to upload to \"%1\" are not fully compatible to the device:</p> %2")
            .arg(m_device->name().toHtmlEscaped(), list),
        // Going ahead replaces the device's presets: Return cancels.
        tr("Continue"), true);
}

// The caller only notes a yes in m_userPresetsToErase; the deletion itself waits until tryUpload()
// has found the device still online.
bool ProjectDeviceUploader::askIfUserPresetsCanBeDeleted() const
{
    return UserPrompt::current().ask(
        m_parentWidget, QMessageBox::Warning, tr("Update Breaks User Preset Compatibility"),
        tr("<p>The DDD you are about to install is not compatible with the User Presets on %1.</p><b>In order to "
           "install it, we'd need to delete all User Presets...</b>")
            .arg(m_device->name().toHtmlEscaped()),
        tr("Delete All User Presets and Update"), true);
}

// The names are escaped because they land inside markup. The vendor id is narrowed to a byte to
// look up its display text.
bool ProjectDeviceUploader::askIfModelIdentityCanBeAssigned(const QString &modelName, int vendorId) const
{
    return UserPrompt::current().ask(
        m_parentWidget, QMessageBox::Information, tr("Assigning Model Identity"),
        tr("\n\t\t\t<p>The DDD you are uploading will assign\n\t\t\t   the following "
           "identity to the device:\n\t\t\t</p>\n\t\t\t<ul>\n\t\t\t\t<li>%1 "
           "(%2)</li>\n\t\t\t</ul>\n\t\t\t<p><strong>\n\t\t\t\tThis action cannot be "
           "undone.\n\t\t\t</strong></p>\n\t\t")
            .arg(modelName.toHtmlEscaped(), QelTypes::vendorDisplayText(quint8(vendorId)).toHtmlEscaped()),
        // The identity cannot be taken back: Return cancels.
        tr("Do it!"), true);
}
