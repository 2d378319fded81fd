#pragma once

#include "modelgui/recentprojectsmenu.h"

#include <QFileInfo>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSettings;
class QWidget;
class ScenarioDbManager;

// The project file side of the designer: which file the working database was last opened from or saved to, whether
// it has changes that file lacks, the file commands with their dialogs and messages, and the recently used project
// files. The state survives restarts through the settings (group "system").
//
// A command that replaces the working project (New, Open, a recent entry) goes on after the save question only when
// the user discarded the work or it was saved: a cancelled question, a cancelled file dialog or a failed save stop
// it.
class SystemProjectManagementUI : public QObject
{
    Q_OBJECT
public:
    enum class Where { Top, Bottom };
    enum class OpenResult { Opened, Failed };

    // The manager is not owned; the parent is the window of every dialog and of the recent-projects menu.
    SystemProjectManagementUI(ScenarioDbManager *db, QWidget *parent);
    ~SystemProjectManagementUI() override;

    // False when the user kept the working project.
    bool newProject();
    void openProject();
    void openProjectFile(const QString &fileName);
    // Each true once the working project is in the file.
    bool saveProject();
    bool saveProjectAs();
    // False: the asking command is to stop.
    bool askUserIfCurrentProjectIsToBeSaved();
    OpenResult tryOpenFile(const QString &fileName);

    QString currentProjectTitle() const;
    QString currentProjectFileName() const { return m_projectFnam; }
    QString recentlyUsedPath() const { return m_recentlyUsedPath; }
    bool isProjectDirty() const { return m_projectDirty; }
    QMenu *recentProjectsMenu() const { return m_recentProjects.menu(); }

    void smudgeProject();
    void notifyWorkingProjectSynced();
    void setCurrentProjectIfExists(const QFileInfo &file, bool dirty);
    void addFileToRecentProjects(const QFileInfo &file, Where where);
    void removeAndDeleteAction(QAction *action);

    void saveStateToSettings() const;
    void restoreStateFromSettings();
    // Forgets the project file and the unsaved-changes flag of the last run: for a working database that was
    // replaced by a fresh one, which is no file's content.
    static void forgetRememberedProject();

signals:
    void projectStateChanged();

private:
    // The working project's file and whether it holds unsaved work, in the settings' current group.
    void storeProjectState(QSettings &settings) const;
    void openRecentProject(QAction *action);
    // False: the asking command is to stop. Asks only about unsaved work.
    bool mayReplaceProject();
    void critical(const QString &title, const QString &text);
    // The folder a file dialog starts in: the remembered path, or the folder of the remembered file.
    QString rememberedFolder() const;

    ScenarioDbManager *m_db;
    QWidget *m_parentWidget;
    RecentProjectsMenu m_recentProjects;
    QString m_recentlyUsedPath;
    QString m_projectFnam;
    bool m_projectDirty = false;
    // The working database's own writes while a project replaces it are no changes of the user.
    bool m_replacingProject = false;
};
