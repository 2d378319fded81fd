#pragma once

#include "modelgui/recentprojectsmenu.h"
#include "preset/deviceconfigrepo.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QString>

#include <functional>

class PresetManager;
class QAction;
class QMenu;
class QSettings;
class QWidget;

// The project file side of the developer window: which file the working project belongs to, whether it has changes
// that file lacks, the file commands, the switch of the device type and the recently used projects. The working
// project itself is the working database; everything that changes it goes through the preset manager.
//
// Saving can finish later (the working preset is written back once its FIRs are designed), so every command that
// replaces the working project asks first and goes on only from the save's success: a cancelled question, a
// cancelled file dialog or a failed save stop it, and the work is never discarded.
class ProjectManagementUI : public QObject
{
    Q_OBJECT

public:
    enum OpenResult { Opened = 0, Cancelled = 1, Failed = 2 };
    enum Where { First = 0, Last = 1 };
    // Called once with whether the command went on (true) or was stopped (false).
    using Done = std::function<void(bool)>;

    static const QString projectExtension;
    // The vendor ids whose projects carry no model id (0xffff).
    static const QList<int> &vendorIdsWithoutModel();
    static QString projectFileFilter();

    // The preset manager is not owned; the parent is the window of every dialog and of the recent-projects menu.
    ProjectManagementUI(PresetManager *presetManager, QWidget *parent);
    ~ProjectManagementUI() override;

    void saveStateToSettings() const;
    void restoreStateFromSettings();
    void setCurrentProjectIfExists(const QFileInfo &fileInfo, bool dirty);
    void addFileToRecentProjects(const QFileInfo &fileInfo, Where where);
    QString currentProjectTitle() const;
    QString currentProjectFileName() const { return m_projectFnam; }

    // Asks whether to convert the project to the device type (or start a new project of it) and applies the
    // answer; done(true) once the device type was changed.
    void trySwitchDeviceId(DeviceConfigRepo::DeviceTypeId id, Done done);
    // With a changed project: asks whether to save it first. done(true) after a successful save or on Discard,
    // done(false) on Cancel, a cancelled file dialog or a failed save. A clean project goes on at once.
    void askUserIfCurrentProjectIsToBeSaved(Done done);
    OpenResult tryOpenFile(const QString &fileName);
    // Tells the user that the project keeps its device type, and why.
    void reportDeviceTypeFailure(const QString &reason);

    bool isProjectDirty() const { return m_projectDirty; }
    QMenu *recentProjectsMenu() const { return m_recentProjects.menu(); }
    QString recentlyUsedPath() const { return m_recentlyUsedDir.absolutePath(); }
    QString dddExportPath() const { return m_dddExportDir.absolutePath(); }
    void notifyWorkingProjectSynced();
    // The working project was emptied and started anew before the stored state was read: that state names another
    // project, and restoring leaves this one unnamed and clean.
    void notifyWorkingProjectStartedOver();
    void removeAndDeleteAction(QAction *action);

signals:
    void projectStateChanged();

public slots:
    void smudgeProject();
    void saveProjectAs() { saveProjectAs(Done()); }
    void saveProject() { saveProject(Done()); }
    void openProject();
    void exportDdd();
    void newProject(bool omitClear = false) { newProject(omitClear, Done()); }
    void importPresets();

public:
    // The commands with their outcome: done(true) once saved, or once the new project is in place.
    void saveProjectAs(Done done);
    void saveProject(Done done);
    void newProject(bool omitClear, Done done);
    // Asks whether to save the project, then replaces it by a new one through clear (a preset manager's clearing),
    // unnamed and unchanged; done(true) once it is in place. A refused clearing is told and changes nothing.
    void startNewProject(std::function<bool(PresetManager *)> clear, Done done);

private:
    // The working project's file and whether it holds unsaved work.
    void storeProjectState(QSettings &settings) const;
    void setProjectState(const QString &fileName, bool dirty);
    // Runs the preset manager's replacement of the working project without counting its writes as changes.
    template <typename Replace>
    auto replacingProject(Replace replace)
    {
        const bool outer = m_replacingProject;
        m_replacingProject = true;
        auto result = replace();
        m_replacingProject = outer;
        return result;
    }
    void openRecentProject(QAction *action);
    // False, told to the user, when the project could not be cleared.
    bool clearProject(const std::function<bool(PresetManager *)> &clear);
    // Gives up a write-back that waits for the FIR design of the project about to be replaced, naming it.
    void dropPendingWrite();
    // File names in the text are shown as they are; only a text of the application's own may be rich.
    void critical(const QString &title, const QString &text, Qt::TextFormat format = Qt::PlainText);
    // The file dialogs are the toolkit's own, so that they look alike everywhere and tests can drive them.
    // For saving, start is the file proposed; a name without extension gets the filter's.
    QString chooseFile(bool save, const QString &caption, const QString &start, const QString &filter);
    // The project's name (its title, else its model name) with the extension, in the folder of lastUsed.
    QString proposedFileName(const QString &lastUsed, const QString &extension) const;

    PresetManager *m_presetManager;
    QWidget *m_parentWidget;
    RecentProjectsMenu m_recentProjects;
    QDir m_recentlyUsedDir;
    QDir m_dddExportDir;
    QString m_projectFnam;
    bool m_projectDirty = false;
    // From then on the project's file and changed flag are stored as they change.
    bool m_stateRestored = false;
    bool m_startedOver = false;
    // While a project is being loaded or cleared: its own writes are no changes of the user.
    bool m_replacingProject = false;
};
