/*
 * Keeps a list of recent files directly in a menu: the actions are the storage, and their order is
 * the order of the list. Adding a file moves its action or makes a new one, then trims the end.
 * Saving writes the paths from top to bottom, and loading appends them in that order, so the
 * sequence survives a restart.
 */
#include "modelgui/recentprojectsmenu.h"

#include "modelgui/qelgui.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

constexpr const char *FileProperty = "file";

} // namespace

RecentProjectsMenu::RecentProjectsMenu(const QString &title, QWidget *parent, QObject *context,
                                       std::function<void(QAction *)> chosen)
    : m_menu(new QMenu(title, parent))
    , m_context(context)
    , m_chosen(std::move(chosen))
{
}

QString RecentProjectsMenu::fileOf(const QAction *action)
{
    return action->property(FileProperty).toString();
}

QStringList RecentProjectsMenu::files() const
{
    QStringList result;
    for (const QAction *action : m_menu->actions())
        result << fileOf(action);
    return result;
}

void RecentProjectsMenu::addFile(const QFileInfo &file, Where where)
{
    // A folder in place of the file is no project either.
    if (!file.isFile())
        return;
    // The canonical path resolves links, so one file reached by two paths has one entry. It is
    // empty for a missing file, which the check above rules out.
    const QString canonical = file.canonicalFilePath();
    QAction *action = nullptr;
    for (QAction *candidate : m_menu->actions()) {
        if (fileOf(candidate) == canonical) {
            action = candidate;
            // Removing leaves the action alive, so it is put back with its text and connection
            // intact.
            m_menu->removeAction(action);
            break;
        }
    }
    if (!action) {
        // A single "&" would be taken for a shortcut mark and vanish from the entry.
        const QString text = QStringLiteral("%1 [%2]").arg(file.fileName(), QFileInfo(canonical).canonicalPath());
        action = new QAction(QelGui::withoutMnemonics(text), m_menu);
        action->setProperty(FileProperty, canonical);
        QObject::connect(action, &QAction::triggered, m_context, [this, action] { m_chosen(action); });
    }
    const QList<QAction *> actions = m_menu->actions();
    if (where == Top && !actions.isEmpty())
        m_menu->insertAction(actions.constFirst(), action);
    else
        m_menu->addAction(action);
    // The last entry goes first. A new file added at the bottom of a full menu is therefore the
    // one dropped.
    while (m_menu->actions().size() > MaxEntries)
        removeAndDelete(m_menu->actions().constLast());
}

void RecentProjectsMenu::removeAndDelete(QAction *action)
{
    // Leaves the menu at once, so the trimming loop sees the count fall. The delayed deletion lets
    // an action be removed while its own signal is still being handled.
    m_menu->removeAction(action);
    action->deleteLater();
}

void RecentProjectsMenu::writeTo(QSettings &settings) const
{
    const QStringList entries = files();
    settings.beginWriteArray(QStringLiteral("recentProjects"), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("file"), entries.at(i));
    }
    settings.endArray();
}

void RecentProjectsMenu::readFrom(QSettings &settings)
{
    // A damaged count must not make a start read millions of entries that are not there: none lies beyond the highest
    // index stored (counted from 1).
    int highest = 0;
    settings.beginGroup(QStringLiteral("recentProjects"));
    // Entries are stored in groups named "1", "2" and so on; another name converts to 0 and does
    // not count. A stored count of 5000000 with groups up to "3" reads 3 entries.
    for (const QString &index : settings.childGroups())
        highest = std::max(highest, index.toInt());
    settings.endGroup();
    const int n = std::min(settings.beginReadArray(QStringLiteral("recentProjects")), highest);
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        addFile(QFileInfo(settings.value(QStringLiteral("file")).toString()), Bottom);
    }
    settings.endArray();
}
