#include "system/window/systemprojectmanagementui.h"

#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "system/model/designerfiletypes.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

namespace {

const QString SettingsGroup = QStringLiteral("system");

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString projectFileFilter()
{
    return QStringLiteral("%1 (*.%2)")
        .arg(DesignerFileTypes::ProjectFileDescription, DesignerFileTypes::ProjectFileExtension);
}

} // namespace

SystemProjectManagementUI::SystemProjectManagementUI(ScenarioDbManager *db, QWidget *parent)
    : QObject(parent)
    , m_db(db)
    , m_parentWidget(parent)
    , m_recentProjects(tr("Recent Projects"), parent, this, [this](QAction *action) { openRecentProject(action); })
    , m_recentlyUsedPath(documentsFolder())
{
    connect(m_db, &ScenarioDbManager::userChange, this, &SystemProjectManagementUI::smudgeProject);
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // Edits still waiting for their row reach the working project as it closes: they count as unsaved work.
            // So does a value still being typed in one of the designer's fields when the session ends.
            if (m_parentWidget)
                QelGui::commitFocusedEditWithin(m_parentWidget);
            m_db->flushPendingSaves();
            saveStateToSettings();
        });
    }
    restoreStateFromSettings();
    // Not only when the application quits: after a run that ends otherwise (a crash, a power cut) the next start
    // must still know the working project's file and that it holds unsaved work.
    connect(this, &SystemProjectManagementUI::projectStateChanged, this, [this] {
        QSettings settings;
        settings.beginGroup(SettingsGroup);
        storeProjectState(settings);
    });
}

SystemProjectManagementUI::~SystemProjectManagementUI() = default;

void SystemProjectManagementUI::smudgeProject()
{
    if (m_projectDirty || m_replacingProject)
        return;
    m_projectDirty = true;
    emit projectStateChanged();
}

void SystemProjectManagementUI::notifyWorkingProjectSynced()
{
    m_projectDirty = false;
    emit projectStateChanged();
}

QString SystemProjectManagementUI::currentProjectTitle() const
{
    if (m_projectFnam.isEmpty())
        return QString();
    // A file opened under another name keeps all of it.
    const QString name = QFileInfo(m_projectFnam).fileName();
    const QString ending = QLatin1Char('.') + DesignerFileTypes::ProjectFileExtension;
    return name.endsWith(ending, Qt::CaseInsensitive) ? name.chopped(ending.size()) : name;
}

void SystemProjectManagementUI::critical(const QString &title, const QString &text)
{
    // The texts quote file names, which read as markup would lose their "<...>" parts.
    QelGui::showPlainTextMessage(m_parentWidget, QMessageBox::Critical, title, text);
}

QString SystemProjectManagementUI::rememberedFolder() const
{
    const QFileInfo remembered(m_recentlyUsedPath);
    return remembered.isDir() || m_recentlyUsedPath == documentsFolder() ? m_recentlyUsedPath
                                                                           : remembered.absolutePath();
}

bool SystemProjectManagementUI::askUserIfCurrentProjectIsToBeSaved()
{
    const QString text = m_projectFnam.isEmpty()
                             ? tr("What would you like to do with the current application state?")
                             : tr("What would you like to do with the current project \"%1\"?")
                                   .arg(currentProjectTitle());
    QMessageBox box(QMessageBox::Question, tr("Save current project?"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, m_parentWidget);
    box.setTextFormat(Qt::PlainText);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save:
        // Work that did not reach a file must not be replaced.
        return m_projectFnam.isEmpty() ? saveProjectAs() : saveProject();
    default:
        return false;
    }
}

bool SystemProjectManagementUI::mayReplaceProject()
{
    // A value still being typed in a field is work too; ending the edit hands it over before the question.
    QelGui::commitFocusedEdit();
    // An edit of a preset marks the project only once stored, which waits for the preset to be quiet.
    m_db->flushPendingSaves();
    return !m_projectDirty || askUserIfCurrentProjectIsToBeSaved();
}

bool SystemProjectManagementUI::newProject()
{
    if (!mayReplaceProject())
        return false;
    m_replacingProject = true;
    const bool cleared = m_db->clearProject();
    m_replacingProject = false;
    if (!cleared) {
        // The working project is still the old one: it keeps its file name and state.
        critical(tr("Error Starting a New Project"),
                 tr("The current project could not be cleared; it stays as it was."));
        return false;
    }
    m_projectFnam.clear();
    m_projectDirty = false;
    emit projectStateChanged();
    return true;
}

void SystemProjectManagementUI::openProject()
{
    if (!mayReplaceProject())
        return;
    QFileDialog dialog(m_parentWidget, tr("Load Project"), SaveFileDialog::openStart(rememberedFolder()),
                       projectFileFilter());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (QFileInfo(m_recentlyUsedPath).isFile())
        dialog.selectFile(m_recentlyUsedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return;
    if (tryOpenFile(dialog.selectedFiles().constFirst()) == OpenResult::Opened)
        addFileToRecentProjects(QFileInfo(m_projectFnam), Where::Top);
}

void SystemProjectManagementUI::openProjectFile(const QString &fileName)
{
    if (!mayReplaceProject())
        return;
    if (tryOpenFile(fileName) == OpenResult::Opened)
        addFileToRecentProjects(QFileInfo(m_projectFnam), Where::Top);
}

SystemProjectManagementUI::OpenResult SystemProjectManagementUI::tryOpenFile(const QString &fileName)
{
    m_recentlyUsedPath = QFileInfo(fileName).absoluteFilePath();
    ScenarioDbManager::FileState state = ScenarioDbManager::NotOpen;
    QString reason;
    {
        const ScenarioDbManager::ScenarioDbPtr readonly
            = ScenarioDbManager::makeReadonlyDbManager(m_db->configRepo(), m_db->speakerLibraryModel(), fileName);
        state = readonly->fileState(&reason);
    }
    switch (state) {
    case ScenarioDbManager::Ok:
        break;
    case ScenarioDbManager::NotOpen:
        critical(tr("Error Opening Project"),
                 tr("Sorry, but the selected project file \"%1\" could not be read.").arg(fileName));
        return OpenResult::Failed;
    case ScenarioDbManager::SpeakerDefinitionsMissing: {
        QString text = tr("The project requires speaker definitions which are currently not installed.");
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        critical(tr("Failed to Open Project"), text);
        return OpenResult::Failed;
    }
    default: {
        QString text
            = tr("Sorry, but the selected project file \"%1\" is not in a format that I can understand.").arg(fileName);
        if (!reason.isEmpty())
            text += QStringLiteral("\n\n") + reason;
        critical(tr("Error Opening Project"), text);
        return OpenResult::Failed;
    }
    }
    m_replacingProject = true;
    const bool read = m_db->readProject(fileName);
    m_replacingProject = false;
    if (!read) {
        critical(tr("Error opening project"),
                 tr("Sorry, but the selected project file \"%1\" could not be opened.").arg(fileName));
        return OpenResult::Failed;
    }
    m_projectFnam = m_recentlyUsedPath;
    qDebug() << "Opened Project. projectPath:" << m_projectFnam;
    m_projectDirty = false;
    emit projectStateChanged();
    return OpenResult::Opened;
}

bool SystemProjectManagementUI::saveProject()
{
    QelGui::commitFocusedEdit();
    const QString fileName = m_projectFnam;
    if (m_db->writeProject(fileName)) {
        m_projectDirty = false;
        emit projectStateChanged();
        qDebug() << "Saved Project" << fileName;
        return true;
    }
    qWarning() << "Failed to save project to" << fileName;
    critical(tr("Error saving project"), tr("Sorry, but the project \"%1\" could not be saved.").arg(fileName));
    // The next save asks for a name; the work stays marked unsaved.
    m_projectFnam.clear();
    emit projectStateChanged();
    return false;
}

bool SystemProjectManagementUI::saveProjectAs()
{
    // The name proposed for the file is the project's, which may still be in its field.
    QelGui::commitFocusedEdit();
    // A folder that has gone (a drive taken away) or a fresh home without its documents folder would leave the
    // dialog in the working directory: the documents folder then, made when it is missing.
    QString folder = rememberedFolder();
    if (!QFileInfo(folder).isDir())
        folder = SaveFileDialog::folderOf(QString());
    // A "/" in the name would point the dialog into a folder of that name.
    const QString proposed = SaveFileDialog::fileNameFor(m_db->scenario()->get(QStringLiteral("name")).toString(),
                                                         DesignerFileTypes::ProjectFileExtension, tr("Untitled"));
    // The shared dialog gives a name typed with a dot in it ("Bühne 2.1") the extension the open dialog lists.
    const QString chosen
        = SaveFileDialog::ask(m_parentWidget, tr("Save Project"), QDir(folder).filePath(proposed), projectFileFilter());
    if (chosen.isEmpty())
        return false;
    m_recentlyUsedPath = QFileInfo(chosen).absoluteFilePath();
    if (!m_db->writeProject(chosen)) {
        qWarning() << "Failed to save project" << chosen;
        critical(tr("Error saving project"), tr("Sorry, but the project could not be written to \"%1\".").arg(chosen));
        return false;
    }
    qDebug() << "Saved Project as" << chosen;
    m_projectFnam = m_recentlyUsedPath;
    m_projectDirty = false;
    emit projectStateChanged();
    addFileToRecentProjects(QFileInfo(chosen), Where::Top);
    return true;
}

void SystemProjectManagementUI::addFileToRecentProjects(const QFileInfo &file, Where where)
{
    m_recentProjects.addFile(file, where == Where::Top ? RecentProjectsMenu::Top : RecentProjectsMenu::Bottom);
}

void SystemProjectManagementUI::removeAndDeleteAction(QAction *action)
{
    m_recentProjects.removeAndDelete(action);
}

void SystemProjectManagementUI::openRecentProject(QAction *action)
{
    QPointer<QAction> entry(action);
    if (!mayReplaceProject())
        return;
    if (!entry)
        return;
    const QString file = RecentProjectsMenu::fileOf(entry);
    if (tryOpenFile(file) == OpenResult::Opened)
        addFileToRecentProjects(QFileInfo(file), Where::Top);
    else
        removeAndDeleteAction(entry);
}

void SystemProjectManagementUI::saveStateToSettings() const
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    storeProjectState(settings);
    settings.setValue(QStringLiteral("recentlyUsedPath"), QFileInfo(m_recentlyUsedPath).absoluteFilePath());
    m_recentProjects.writeTo(settings);
    settings.endGroup();
}

void SystemProjectManagementUI::storeProjectState(QSettings &settings) const
{
    settings.setValue(QStringLiteral("projectFnam"), m_projectFnam);
    settings.setValue(QStringLiteral("isProjectDirty"), m_projectDirty);
}

void SystemProjectManagementUI::forgetRememberedProject()
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    settings.remove(QStringLiteral("projectFnam"));
    settings.remove(QStringLiteral("isProjectDirty"));
}

void SystemProjectManagementUI::restoreStateFromSettings()
{
    QSettings settings;
    settings.beginGroup(SettingsGroup);
    const QFileInfo stored(settings.value(QStringLiteral("projectFnam"), m_projectFnam).toString());
    const bool dirty = settings.value(QStringLiteral("isProjectDirty"), m_projectDirty).toBool();
    if (!stored.filePath().isEmpty() && stored.isFile()) {
        setCurrentProjectIfExists(stored, dirty);
    } else if (dirty) {
        // The working project kept the work of the last run; without a file it is saved nowhere.
        m_projectFnam.clear();
        m_projectDirty = true;
        emit projectStateChanged();
    }
    m_recentlyUsedPath = SaveFileDialog::rememberedPath(settings.value(QStringLiteral("recentlyUsedPath")).toString(),
                                                        m_recentlyUsedPath);
    m_recentProjects.readFrom(settings);
    settings.endGroup();
}

void SystemProjectManagementUI::setCurrentProjectIfExists(const QFileInfo &file, bool dirty)
{
    if (file.filePath().isEmpty() || !file.isFile())
        return;
    m_projectFnam = file.canonicalFilePath();
    m_projectDirty = false;
    emit projectStateChanged();
    if (dirty) {
        m_projectDirty = true;
        emit projectStateChanged();
    }
}
