/*
 * Keeps the link between the working project and its file: a file name and a changed flag, which
 * are set together, announced by one signal and written to the settings once the stored state has
 * been read. Commands that replace the project first ask whether to save and continue in a
 * callback, because a save may finish much later. Opening checks the chosen file completely before
 * the working project is touched, then loads it in two steps with change reports muted. Saving,
 * exporting and importing hand the work to the preset manager and turn its outcome into state
 * changes and message boxes. The callbacks hold guarded pointers, since this object may be gone by
 * the time they run.
 */
#include "zubdeveloper/window/projectmanagementui.h"

#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "modelgui/userprompt.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/presetimportdialog.h"

#include <QAction>
#include <QDebug>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>

// The dot is part of the value: the file filter and the project title rely on it, while saving
// under a new name strips it with mid(1) to get the bare extension.
const QString ProjectManagementUI::projectExtension = QStringLiteral(".zubp");

namespace {


// Starting folder of both remembered paths, until the stored settings supply others.
QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The values outside their ranges of the presets chosen for import, each preset named; empty when there is none.
QString illegalValuesOf(const DbManager *source, const QSet<int> &ids)
{
    // Without a source or its preset list the result is empty, which the import takes as nothing
    // to ask about.
    const PresetListSqlModel *presets = source ? source->presetListModel() : nullptr;
    if (!presets)
        return {};
    // Named one by one, the presets of a large project would make the question far taller than the screen, its
    // buttons out of reach: the first ones stand for the rest.
    constexpr int ShownPresets = 5;
    QStringList texts;
    int more = 0;
    for (int row = 0; row < presets->rowCount(); ++row) {
        // The chosen ids are preset ids, not rows, so each row is translated before the lookup.
        // Rows without a preset are skipped.
        const DevicePreset *preset = presets->presetRef(row);
        if (!preset || !ids.contains(presets->presetId(row)))
            continue;
        const QString illegal = DeviceValue::illegalValuesText(preset);
        if (illegal.isEmpty())
            continue;
        // The loop runs on past the fifth text so that the count is exact: with seven offending
        // presets, five are named and more ends at 2.
        if (texts.size() < ShownPresets)
            texts << QStringLiteral("\"%1\": %2").arg(presets->presetName(row), illegal);
        else
            ++more;
    }
    QString text = texts.join(QStringLiteral("; "));
    if (more > 0)
        text += ProjectManagementUI::tr("; and %n more preset(s)", nullptr, more);
    // Preset names go in as they are, so a caller that shows this in rich text has to escape it,
    // as the import does.
    return text;
}

// The first entries, the others counted: a box naming all of them would run past the screen.
QString shortList(const QStringList &entries)
{
    constexpr int Shown = 5;
    // A list shorter than the limit is joined whole. With eight entries the first five are shown
    // and the rest reads as 3 more.
    QString text = entries.mid(0, Shown).join(QStringLiteral("; "));
    if (entries.size() > Shown)
        text += ProjectManagementUI::tr("; and %n more", nullptr, entries.size() - Shown);
    return text;
}

} // namespace

// Opening a file uses this list to refuse a project that combines one of these vendors with a real
// model id.
const QList<int> &ProjectManagementUI::vendorIdsWithoutModel()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<int> ids {255, 1};
    return ids;
}

// The extension already brings its dot, so the pattern becomes *.zubp.
QString ProjectManagementUI::projectFileFilter()
{
    return tr("Designer Project Files (*%1)").arg(projectExtension);
}

ProjectManagementUI::ProjectManagementUI(PresetManager *presetManager, QWidget *parent)
    : QObject(parent)
    , m_presetManager(presetManager)
    , m_parentWidget(parent)
    , m_recentProjects(tr("Recent Projects"), parent, this, [this](QAction *action) { openRecentProject(action); })
    , m_recentlyUsedDir(documentsFolder())
    , m_dddExportDir(documentsFolder())
{
    // Each change reported by the preset manager arrives here, including those made while a
    // project is loaded or cleared; smudgeProject sorts the latter out.
    connect(m_presetManager, &PresetManager::projectSmudged, this, &ProjectManagementUI::smudgeProject);
    // Not only when the application quits: after a run that ends otherwise (a crash, a power cut) the next start
    // must still know the working project's file and that it holds unsaved work. Before the stored state has been
    // read, it is not overwritten.
    connect(this, &ProjectManagementUI::projectStateChanged, this, [this] {
        if (!m_stateRestored)
            return;
        QSettings settings;
        storeProjectState(settings);
    });
}

ProjectManagementUI::~ProjectManagementUI() = default;

// Both fields are set before the signal goes out, because a listener stores them as a pair. The
// signal is sent even when neither value differs from before.
void ProjectManagementUI::setProjectState(const QString &fileName, bool dirty)
{
    m_projectFnam = fileName;
    m_projectDirty = dirty;
    emit projectStateChanged();
}

void ProjectManagementUI::smudgeProject()
{
    // A project already marked as changed sends no further signal, so a run of edits writes the
    // settings once and not for every edit. While a project is being replaced, the writes come
    // from loading or clearing and must not mark it.
    if (m_projectDirty || m_replacingProject)
        return;
    m_projectDirty = true;
    emit projectStateChanged();
}

// The file name stays; only the changed flag is taken back.
void ProjectManagementUI::notifyWorkingProjectSynced()
{
    setProjectState(m_projectFnam, false);
}

void ProjectManagementUI::notifyWorkingProjectStartedOver()
{
    // Remembered for restoreStateFromSettings, which then ignores the stored file name and flag
    // and overwrites them with the present ones.
    m_startedOver = true;
    setProjectState(QString(), false);
}

QString ProjectManagementUI::currentProjectTitle() const
{
    if (m_projectFnam.isEmpty())
        return QString();
    // A file opened under another name keeps all of it.
    const QString name = QFileInfo(m_projectFnam).fileName();
    // The comparison ignores case and cuts only the last extension: Hall.zubp and Hall.ZUBP both
    // give Hall, while Hall.db stays Hall.db.
    return name.endsWith(projectExtension, Qt::CaseInsensitive) ? name.chopped(projectExtension.size()) : name;
}

// Blocks until the user closes the box. The format is set explicitly because Qt would otherwise
// guess from the text whether it is markup, and a file name could look like it.
void ProjectManagementUI::critical(const QString &title, const QString &text, Qt::TextFormat format)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, m_parentWidget);
    box.setTextFormat(format);
    box.exec();
}

// An empty result means that the user cancelled; each caller checks for it before going on.
QString ProjectManagementUI::chooseFile(bool save, const QString &caption, const QString &start, const QString &filter)
{
    if (save)
        return SaveFileDialog::ask(m_parentWidget, caption, start, filter);
    return QFileDialog::getOpenFileName(m_parentWidget, caption, SaveFileDialog::openStart(start), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

// The name is taken from the first source that has one: the project's file, then the model name in
// the project settings, then the word for an untitled project. The extension is expected without
// its dot.
QString ProjectManagementUI::proposedFileName(const QString &lastUsed, const QString &extension) const
{
    QString name = currentProjectTitle();
    const ProjectSettings *settings = m_presetManager->database()->projectSettings();
    if (name.isEmpty() && settings)
        name = settings->modelName();
    return SaveFileDialog::proposal(lastUsed, name, extension, tr("Untitled"));
}

// The callback is invoked here without a check, so it must not be empty. It may run before this
// method returns (clean project, Discard, Cancel) or later, when a save has finished.
void ProjectManagementUI::askUserIfCurrentProjectIsToBeSaved(Done done)
{
    // A value still being typed in a field is a change too; ending the edit hands it over before the question.
    QelGui::commitFocusedEdit();
    if (!m_projectDirty) {
        done(true);
        return;
    }
    const QString text = m_projectFnam.isEmpty()
                             ? tr("What would you like to do with the current application state?")
                             : tr("What would you like to do with the current project \"%1\"?")
                                   .arg(currentProjectTitle());
    QMessageBox box(QMessageBox::Question, tr("Save current project?"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_parentWidget);
    // The project's name may look like markup.
    box.setTextFormat(Qt::PlainText);
    // Escape and closing the box count as Cancel, so leaving the question unanswered never lets
    // the replacement go on.
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    const QMessageBox::StandardButton answer = box.standardButton(box.clickedButton());
    // Discard leaves the changed flag set. It is reset only when the replacement succeeds, so a
    // file dialog cancelled afterwards still leaves the project marked as unsaved.
    if (answer == QMessageBox::Discard) {
        done(true);
    } else if (answer == QMessageBox::Save) {
        // The replacement waits for the save, which may finish only after the FIR design.
        if (m_projectFnam.isEmpty())
            saveProjectAs(done);
        else
            saveProject(done);
    } else {
        done(false);
    }
}

// With omitClear the question is still asked and the project still becomes unnamed and unchanged,
// but its content is left alone.
void ProjectManagementUI::newProject(bool omitClear, Done done)
{
    if (omitClear)
        startNewProject(nullptr, std::move(done));
    else
        startNewProject([](PresetManager *presets) { return presets->clearProject(); }, std::move(done));
}

void ProjectManagementUI::startNewProject(std::function<bool(PresetManager *)> clear, Done done)
{
    QPointer<ProjectManagementUI> self(this);
    askUserIfCurrentProjectIsToBeSaved([self, clear, done](bool proceed) {
        // The order of the tests matters: the clearing runs only if this object still exists and
        // the user agreed. An empty clear function counts as success.
        const bool started = self && proceed && (!clear || self->clearProject(clear));
        // Clearing runs with change reports muted, so the file name and flag of the old project
        // have to be reset here. Without this the next save would write the new project over the
        // old file.
        if (started)
            self->setProjectState(QString(), false);
        // Told in every case, also with false when this object is gone, so that the caller is not
        // left waiting.
        if (done)
            done(started);
    });
}

bool ProjectManagementUI::clearProject(const std::function<bool(PresetManager *)> &clear)
{
    // A write-back still waiting belongs to the old project and must not land in the new one.
    dropPendingWrite();
    if (replacingProject([this, &clear] { return clear(m_presetManager); }))
        return true;
    critical(tr("Error Starting a New Project"), tr("The current project could not be cleared; it stays as it was."));
    return false;
}

void ProjectManagementUI::dropPendingWrite()
{
    // The title has to be read while the file name still belongs to the project being given up, so
    // this method must run before the state is changed.
    const QString title = currentProjectTitle();
    m_presetManager->abandonPendingWrite(
        title.isEmpty() ? tr("the unsaved project was closed before the FIR design was complete.")
                        : tr("the project \"%1\" was closed before the FIR design was complete.").arg(title));
}

void ProjectManagementUI::openProject()
{
    QPointer<ProjectManagementUI> self(this);
    askUserIfCurrentProjectIsToBeSaved([self](bool proceed) {
        if (!self || !proceed)
            return;
        // The chooser opens only after the save question is settled. Cancelling it leaves the
        // working project as it is.
        const QString file = self->chooseFile(false, tr("Load Project"), self->m_recentlyUsedDir.absolutePath(),
                                              projectFileFilter());
        if (file.isEmpty())
            return;
        // Only a file that really opened enters the recent list. Its name is read from the member
        // that tryOpenFile has just set.
        if (self->tryOpenFile(file) == Opened)
            self->addFileToRecentProjects(QFileInfo(self->m_projectFnam), First);
    });
}

// The file's state, device type and vendor with model are checked first, and each refusal returns
// before the pending write is dropped or the project replaced. Callers ask about unsaved work
// beforehand, as no such question is asked here.
ProjectManagementUI::OpenResult ProjectManagementUI::tryOpenFile(const QString &fileName)
{
    // The whole file path is stored in the directory object, not just its folder. The project's
    // file name is read back from it below, and importPresets reduces it to a folder when it needs
    // one.
    m_recentlyUsedDir.setPath(fileName);
    const DbManager::FileInfo info = DbManager::verifyFile(m_presetManager->repo(), fileName);
    switch (info.state) {
    case DbManager::FileState::DemoVersion: {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            m_parentWidget, tr("Importing Demo File"), QString(), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer != QMessageBox::Ok)
            return Cancelled;
        break;
    }
    case DbManager::FileState::Ok:
        break;
    case DbManager::FileState::PresetsUnreadable:
        critical(tr("Error Opening Project"),
                 tr("Sorry, but I cannot fully understand the format of the selected project file \"%1\".")
                     .arg(fileName));
        return Failed;
    case DbManager::FileState::NotOpen:
        critical(tr("Error Opening Project"),
                 tr("Sorry, but the selected project file \"%1\" could not be read.").arg(fileName));
        return Failed;
    default:
        critical(tr("Error Opening Project"),
                 tr("Sorry, but the selected project file \"%1\" is not in a format that I can understand.")
                     .arg(fileName));
        return Failed;
    }
    // A project without a device type of ours would be taken for a new one at the next start and emptied.
    if (!m_presetManager->repo()->defaultDescriptionByDeviceId(info.deviceTypeId)) {
        critical(tr("Device Type Not Supported"),
                 tr("Sorry, but the device type %1 of the selected project file \"%2\" is not supported by this "
                    "software version.")
                     .arg(info.deviceTypeId)
                     .arg(fileName));
        return Failed;
    }
    // Vendor 1 with model 5 is refused, while vendor 1 with 0xffff passes, and so does a vendor
    // outside the list with any model.
    if (vendorIdsWithoutModel().contains(int(info.vendorId)) && info.modelId != 0xffff) {
        critical(tr("Model Not Supported"),
                 tr("This software version does not support the vendor/model assigned to this project. However, you "
                    "may choose to <i>import presets</i> instead."),
                 Qt::RichText);
        return Failed;
    }
    // From here on the working project is being replaced, so its waiting write-back is given up
    // while the old title is still known.
    dropPendingWrite();
    if (!replacingProject([this, &fileName] { return m_presetManager->beginOpenProject(fileName); })) {
        critical(tr("Error opening project"),
                 tr("Sorry, but the selected project file \"%1\" could not be opened.").arg(fileName));
        return Failed;
    }
    // This is the absolute path of the opened file, because the directory object was set to the
    // file itself above. No signal is sent yet; that follows when the second step has shown
    // whether the project counts as changed.
    m_projectFnam = m_recentlyUsedDir.absolutePath();
    qDebug() << "Opened Project. projectPath:" << m_projectFnam;
    QString repairError;
    // True means that presets were repaired and now differ from the file. False covers both no
    // need for repair and a repair that could not be stored; only the error text tells these two
    // apart.
    if (replacingProject([this, &repairError] { return m_presetManager->endOpenProject(&repairError); })) {
        QMessageBox::warning(m_parentWidget, tr("Presets are Auto-Repaired"),
                             tr("Some of the Presets in this Project were adapted to the current format. They were "
                                "probably generated by an older (rc/beta) software version. Please verify that all "
                                "of the settings are as desired!"),
                             QMessageBox::Ok);
        // Listeners first see the newly opened project as clean and then as changed. The repair's
        // own writes were muted, so the flag has to be raised by hand here.
        setProjectState(m_projectFnam, false);
        setProjectState(m_projectFnam, true);
    } else {
        setProjectState(m_projectFnam, false);
        // The presets stay as the file holds them: the project is as its file, but not in the current format.
        if (!repairError.isEmpty())
            QMessageBox::warning(m_parentWidget, tr("Presets Could Not Be Repaired"),
                                 tr("Some of the Presets in this Project need to be adapted to the current format, "
                                    "but the adapted Presets could not be stored. They are left as the file holds "
                                    "them.\n\n%1")
                                     .arg(repairError),
                                 QMessageBox::Ok);
    }
    return Opened;
}

// The outcome arrives through one of two callbacks, possibly after this method has returned. The
// file name is copied so that log and message still name the right file then.
void ProjectManagementUI::saveProject(Done done)
{
    QelGui::commitFocusedEdit();
    const QString fileName = m_projectFnam;
    QPointer<ProjectManagementUI> self(this);
    m_presetManager->saveProject(
        fileName,
        [self, fileName, done] {
            if (self) {
                self->setProjectState(self->m_projectFnam, false);
                qDebug() << "Saved Project" << fileName;
            }
            // If this object has gone in the meantime, the caller gets false even though the file
            // was written, so a waiting replacement does not go on.
            if (done)
                done(bool(self));
        },
        [self, fileName, done] {
            qWarning() << "Failed to save project to" << fileName;
            if (self) {
                self->critical(tr("Error saving project"),
                               tr("Sorry, but the project \"%1\" could not be saved.").arg(fileName));
                // The next save asks for a name.
                self->setProjectState(QString(), self->m_projectDirty);
            }
            if (done)
                done(false);
        });
}

void ProjectManagementUI::saveProjectAs(Done done)
{
    QelGui::commitFocusedEdit();
    // The extension is passed as zubp, without its dot, as proposedFileName expects it.
    const QString file
        = chooseFile(true, tr("Save Project"),
                     proposedFileName(m_recentlyUsedDir.absolutePath(), projectExtension.mid(1)), projectFileFilter());
    // A cancelled dialog counts as not saved, which stops a replacement that was waiting for this
    // save.
    if (file.isEmpty()) {
        if (done)
            done(false);
        return;
    }
    m_recentlyUsedDir.setPath(file);
    QPointer<ProjectManagementUI> self(this);
    // The project takes the new name only on success. After a failure the former name and the
    // changed flag stay as they were.
    m_presetManager->saveProject(
        file,
        [self, file, done] {
            qDebug() << "Saved Project as" << file;
            if (self) {
                self->setProjectState(QFileInfo(file).absoluteFilePath(), false);
                self->addFileToRecentProjects(QFileInfo(file), First);
            }
            if (done)
                done(bool(self));
        },
        [self, file, done] {
            qWarning() << "Failed to save project" << file;
            if (self)
                self->critical(tr("Error saving project"),
                               tr("Sorry, but the selected project file \"%1\" could not be written.").arg(file));
            if (done)
                done(false);
        });
}

// An export leaves the project's file name and changed flag alone; only the export folder is
// remembered.
void ProjectManagementUI::exportDdd()
{
    const QString start = proposedFileName(m_dddExportDir.absolutePath(), QStringLiteral("ddd"));
    const QString file = chooseFile(true, tr("Export DDD"), start, tr("Device Definition Data (*.ddd)"));
    if (file.isEmpty())
        return;
    // Only the folder is kept here, unlike the path of the last project, which may include the
    // file name.
    m_dddExportDir.setPath(QFileInfo(file).absolutePath());
    QPointer<ProjectManagementUI> self(this);
    m_presetManager->exportDdd(
        file, [file] { qDebug() << "Exported project to" << file; },
        [self, file] {
            qWarning() << "Failed to export DDD" << file;
            if (!self)
                return;
            // The preset manager's own reason is shown alone if there is one; the general text
            // with the file name is the fallback.
            const QString reason = self->m_presetManager->lastExportError();
            // The file is named: the box may come only after the FIR design, long after the file was chosen.
            self->critical(tr("Error Exporting DDD"),
                           reason.isEmpty() ? tr("Something went wrong when trying to write the DDD.")
                                   + QStringLiteral("\n\n") + tr("The file \"%1\" was not written.").arg(file)
                                            : reason);
        });
}

void ProjectManagementUI::importPresets()
{
    // After a project was opened or saved this holds a file path, so it is cut back by one level:
    // /work/Hall.zubp becomes /work.
    if (!QFileInfo(m_recentlyUsedDir.absolutePath()).isDir())
        m_recentlyUsedDir.setPath(QFileInfo(m_recentlyUsedDir.absolutePath()).absolutePath());
    // A folder that has gone (a drive taken away) would leave the chooser in the program's working folder.
    const QString folder = m_recentlyUsedDir.absolutePath();
    // The dialog must stay alive until the import below has run, since the source database is
    // obtained from it.
    PresetImportDialog dialog(m_presetManager->repo(), m_presetManager->currentDeviceTypeId(),
                              QFileInfo(folder).isDir() ? folder : SaveFileDialog::folderOf(QString()), m_parentWidget);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFile().isEmpty())
        return;
    m_recentlyUsedDir.setPath(dialog.selectedFile());
    const QSet<int> ids = dialog.selectedPresetIds();
    // The repair that follows every import brings such values to the nearest end of their ranges; the user decides
    // whether they come in that way.
    const QString illegal = illegalValuesOf(dialog.sourceDb(), ids);
    // Declining this question ends the import before anything is written. The list is escaped
    // because the message is rich text and a preset name may contain markup characters.
    if (!illegal.isEmpty()) {
        qWarning().noquote() << "Presets to import hold values outside their ranges:" << illegal;
        if (!UserPrompt::current().ask(
                m_parentWidget, QMessageBox::Warning, tr("Presets Hold Values Outside Their Ranges"),
                tr("<p>Presets to import hold values outside their ranges: %1.</p><p>They can be imported with each "
                   "such value brought to the nearest end of its range, or a value that is not a number to its "
                   "default.</p>")
                    .arg(illegal.toHtmlEscaped()),
                tr("Import and Repair")))
            return;
    }
    qDebug() << "Importing from" << dialog.selectedFile() << ": Presets" << ids;
    QString error;
    QString repairError;
    QStringList adapted;
    // The import does not run inside replacingProject, so changes it reports mark the project as
    // unsaved. There are four outcomes: failed, imported and adapted, imported but not repaired,
    // and imported with nothing to report, which stays silent.
    if (!m_presetManager->importPresetsFromDb(dialog.sourceDb(), ids, &error, &repairError, &adapted))
        critical(tr("Error Importing Presets"),
                 tr("The presets of \"%1\" could not be imported; the project is as it was.\n\n%2")
                     .arg(dialog.selectedFile(), error));
    else if (repairError.isEmpty() && !adapted.isEmpty())
        // Values brought into range were agreed to above; what else the repair changed (a lock released or tied
        // again, a crossover switched off) the developer learns here, as when a project is opened.
        UserPrompt::current().tell(m_parentWidget, QMessageBox::Information, tr("Presets Were Adapted"),
                                   tr("The imported Presets have been adapted where their settings contradicted each "
                                      "other: %1. Please verify that all of the settings are as desired!")
                                       .arg(shortList(adapted)));
    else if (!repairError.isEmpty())
        QMessageBox::warning(m_parentWidget, tr("Presets Could Not Be Repaired"),
                             tr("The presets of \"%1\" were imported, but some of the Presets in this Project need to "
                                "be adapted to the current format, and the adapted Presets could not be stored. They "
                                "are left as they were imported.\n\n%2")
                                 .arg(dialog.selectedFile(), repairError),
                             QMessageBox::Ok);
}

// The callback must not be empty, since converting and cancelling call it directly. Converting
// does not ask about saving, whereas a new project goes through that question first.
void ProjectManagementUI::trySwitchDeviceId(DeviceConfigRepo::DeviceTypeId id, Done done)
{
    const bool convertible = m_presetManager->canConvertTo(id);
    QMessageBox box(QMessageBox::NoIcon, tr("Changing Device Type"),
                    convertible ? tr("Should I convert the Presets in the current Project to the new device type?")
                                : tr("The current Project cannot be converted to this device type."),
                    QMessageBox::NoButton, m_parentWidget);
    // Two buttons share the accept role, so the answer is told apart by comparing button pointers
    // and not by role.
    QPushButton *convert = box.addButton(tr("Convert to new device type"), QMessageBox::AcceptRole);
    QPushButton *startNew = box.addButton(tr("Start a new Project"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    // Converting rewrites every preset for the new type, a new project removes them; neither can be taken back, so
    // Return keeps the project as it is.
    box.setDefaultButton(cancel);
    // The button is hidden and not left out, so the pointer stays valid for the comparison below.
    convert->setVisible(convertible);
    box.exec();
    if (convertible && box.clickedButton() == convert) {
        qDebug() << "Picked convert to" << id;
        QString error;
        const bool converted = m_presetManager->setCurrentDeviceTypeId(id, &error);
        if (!converted)
            reportDeviceTypeFailure(error);
        // After a failed conversion the caller gets false and can put its display back to the old
        // type.
        done(converted);
    } else if (box.clickedButton() == startNew) {
        // The presets are removed, not converted: a type they cannot be converted to takes a new project as well.
        startNewProject([id](PresetManager *presets) { return presets->clearProjectForDeviceType(id); },
                        std::move(done));
    } else {
        done(false);
    }
}

void ProjectManagementUI::reportDeviceTypeFailure(const QString &reason)
{
    // The reason is inserted as plain text, the default format of critical.
    critical(tr("Changing Device Type"),
             tr("The presets of the project could not be converted to the new device type, so the project keeps its "
                "device type and presets.\n\n%1")
                 .arg(reason));
}

void ProjectManagementUI::addFileToRecentProjects(const QFileInfo &fileInfo, Where where)
{
    m_recentProjects.addFile(fileInfo, where == First ? RecentProjectsMenu::Top : RecentProjectsMenu::Bottom);
}

void ProjectManagementUI::removeAndDeleteAction(QAction *action)
{
    m_recentProjects.removeAndDelete(action);
}

void ProjectManagementUI::openRecentProject(QAction *action)
{
    QPointer<ProjectManagementUI> self(this);
    // The menu entry can be deleted while a save is still running; in that case nothing is opened.
    QPointer<QAction> entry(action);
    askUserIfCurrentProjectIsToBeSaved([self, entry](bool proceed) {
        if (!self || !entry || !proceed)
            return;
        const QString file = RecentProjectsMenu::fileOf(entry);
        switch (self->tryOpenFile(file)) {
        case Opened:
            self->addFileToRecentProjects(QFileInfo(file), First);
            break;
        // An entry whose file cannot be opened leaves the menu, whereas one the user merely
        // cancelled keeps its place.
        case Failed:
            self->removeAndDeleteAction(entry);
            break;
        case Cancelled:
            break;
        }
    });
}

// Writes the project state once more together with the paths and the recent list, which are not
// stored on every change.
void ProjectManagementUI::saveStateToSettings() const
{
    QSettings settings;
    storeProjectState(settings);
    settings.setValue(QStringLiteral("recentlyUsedPath"), m_recentlyUsedDir.absolutePath());
    settings.setValue(QStringLiteral("dddExportPath"), m_dddExportDir.absolutePath());
    m_recentProjects.writeTo(settings);
}

// The two keys must match those read in restoreStateFromSettings. Both the change listener and the
// full save write through here.
void ProjectManagementUI::storeProjectState(QSettings &settings) const
{
    settings.setValue(QStringLiteral("projectFnam"), m_projectFnam);
    settings.setValue(QStringLiteral("isProjectDirty"), m_projectDirty);
}

void ProjectManagementUI::restoreStateFromSettings()
{
    QSettings settings;
    // Where nothing is stored yet, the present values serve as defaults, so a first start changes
    // nothing.
    const QFileInfo stored(settings.value(QStringLiteral("projectFnam"), m_projectFnam).toString());
    const bool dirty = settings.value(QStringLiteral("isProjectDirty"), m_projectDirty).toBool();
    // A working project started over is neither the stored file's content nor the last run's work: a Save must not
    // write it over that file.
    if (!m_startedOver) {
        // With a stored file that still exists, its name and flag are taken over. If the file is
        // gone, unsaved work becomes an unnamed changed project, and a clean one leaves the state
        // untouched.
        if (!stored.filePath().isEmpty() && stored.isFile())
            setCurrentProjectIfExists(stored, dirty);
        else if (dirty)
            // The working project kept the work of the last run; without a file it is saved nowhere.
            setProjectState(QString(), true);
    }
    m_recentlyUsedDir.setPath(SaveFileDialog::rememberedPath(
        settings.value(QStringLiteral("recentlyUsedPath")).toString(), m_recentlyUsedDir.absolutePath()));
    m_dddExportDir.setPath(SaveFileDialog::rememberedPath(settings.value(QStringLiteral("dddExportPath")).toString(),
                                                          m_dddExportDir.absolutePath()));
    m_recentProjects.readFrom(settings);
    // Set only after all values have been read, so that the signals sent above do not write to the
    // settings halfway through.
    m_stateRestored = true;
    // The signal sent when the project was started over came too early to be stored, so the old
    // file name is still in the settings and is replaced here.
    if (m_startedOver)
        storeProjectState(settings);
}

void ProjectManagementUI::setCurrentProjectIfExists(const QFileInfo &fileInfo, bool dirty)
{
    // The canonical path used below is empty for a file that does not exist, which would turn the
    // project into an unnamed one.
    if (fileInfo.filePath().isEmpty() || !fileInfo.isFile())
        return;
    // Symbolic links are resolved, so the project is bound to the real file. As after a repair on
    // opening, listeners see it as clean first and then, if need be, as changed.
    setProjectState(fileInfo.canonicalFilePath(), false);
    if (dirty)
        setProjectState(m_projectFnam, true);
}
