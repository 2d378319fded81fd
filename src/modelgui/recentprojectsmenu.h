#pragma once

#include <QFileInfo>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QObject;
class QSettings;
class QWidget;

// The recently used project files of a window as the actions of a menu, newest first and at most ten. An entry's
// identity is the file's canonical path, kept in the action's property "file"; its text is "name [folder]".
class RecentProjectsMenu
{
public:
    enum Where { Top, Bottom };
    static constexpr int MaxEntries = 10;

    // The menu belongs to the parent widget; chosen runs for a triggered entry while context lives.
    RecentProjectsMenu(const QString &title, QWidget *parent, QObject *context, std::function<void(QAction *)> chosen);

    QMenu *menu() const { return m_menu; }
    // A file that does not exist is left out; a known one moves. Entries beyond the tenth are deleted later.
    void addFile(const QFileInfo &file, Where where);
    // Deleted once control returns to the event loop.
    void removeAndDelete(QAction *action);
    QStringList files() const;
    static QString fileOf(const QAction *action);

    // The array "recentProjects" with the key "file", in the settings' current group.
    void writeTo(QSettings &settings) const;
    void readFrom(QSettings &settings);

private:
    QMenu *m_menu;
    QObject *m_context;
    std::function<void(QAction *)> m_chosen;
};
