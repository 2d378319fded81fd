/*
 * Collects the search folders once, at construction, so a later change to PATH goes unnoticed;
 * both lookups then put the application's folder in front of their own list and take the first
 * match.
 */
#include "tools/toollocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Where distributions put the programs; sbin folders are often missing from a user's PATH.
const char *const SystemBinaryFolders[] = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin",
                                           "/bin"};
} // namespace

ToolLocator::ToolLocator()
    : m_applicationFolder(QCoreApplication::applicationDirPath())
    , m_dataFolders(QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
{
    const QString path = QString::fromLocal8Bit(qgetenv("PATH"));
    // An empty PATH entry, which a shell reads as the current folder, is skipped.
    for (const QString &folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        m_programPaths << folder;
    // Appended last, so the user's own PATH order wins; a folder already listed is not added
    // twice.
    for (const char *folder : SystemBinaryFolders) {
        if (!m_programPaths.contains(QLatin1String(folder)))
            m_programPaths << QLatin1String(folder);
    }
}

QString ToolLocator::findProgram(const QString &name) const
{
    QStringList folders;
    if (!m_applicationFolder.isEmpty())
        folders << m_applicationFolder;
    folders << m_programPaths;
    // Given an empty list, findExecutable would search PATH itself.
    if (folders.isEmpty())
        return QString();
    return QStandardPaths::findExecutable(name, folders);
}

QString ToolLocator::findDataFile(const QString &name) const
{
    QStringList folders;
    if (!m_applicationFolder.isEmpty())
        folders << m_applicationFolder;
    folders << m_dataFolders;
    for (const QString &folder : qAsConst(folders)) {
        const QFileInfo file(QDir(folder), name);
        // A folder of that name does not count, and the search goes on.
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return QString();
}
