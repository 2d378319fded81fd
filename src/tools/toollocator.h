#pragma once

#include <QString>
#include <QStringList>

// Finds the external programs and their data files that the application starts (the S-record tool, the flash
// programmer, loader and layout files): next to the executable first, then programs on the search path and in the
// system's binary folders that a user's PATH may lack, data files in the application's data location.
class ToolLocator
{
public:
    // The application's folder, PATH and the system binary folders, the application's data locations.
    ToolLocator();

    void setApplicationFolder(const QString &folder) { m_applicationFolder = folder; }
    QString applicationFolder() const { return m_applicationFolder; }
    // Folders searched for programs after the application's folder.
    void setProgramSearchPaths(const QStringList &paths) { m_programPaths = paths; }
    // Folders searched for data files after the application's folder.
    void setDataFolders(const QStringList &folders) { m_dataFolders = folders; }

    // The absolute path of the executable; empty when there is none.
    QString findProgram(const QString &name) const;
    // The absolute path of the file; empty when there is none.
    QString findDataFile(const QString &name) const;

private:
    QString m_applicationFolder;
    QStringList m_programPaths;
    QStringList m_dataFolders;
};
