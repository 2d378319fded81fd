/*
 * Creates managers through two factories: one opens the working project file and takes the state
 * from whether it is usable, the other only records a path.
 */
#include "zubdeveloper/dbmanager.h"

#include "sql/sqlitefile.h"

#include <QDebug>

DbManager::DbManager(const QString &path, int fileState, std::unique_ptr<SqliteFile> file)
    : m_path(path)
    , m_fileState(fileState)
    , m_file(std::move(file))
{
}

// Defined here because the unique_ptr needs the complete SqliteFile type to delete it.
DbManager::~DbManager() = default;

std::unique_ptr<DbManager> DbManager::makeProjectDbManager(ZUBDeviceConfigRepo *)
{
    const QString path = standardProjectFnam();
    auto file = std::make_unique<SqliteFile>(path);
    if (!file->isUsable())
        qWarning().noquote() << "Project database" << path << "is not usable:" << file->errorString();
    // An unusable file still yields a manager, so callers must check fileState().
    const int state = file->isUsable() ? FileOk : InvalidFile;
    return std::unique_ptr<DbManager>(new DbManager(path, state, std::move(file)));
}

std::unique_ptr<DbManager> DbManager::makeReadonlyDbManager(const ZUBDeviceConfigRepo *, const QString &path)
{
    return std::unique_ptr<DbManager>(new DbManager(path, NotOpen, nullptr));
}

QString DbManager::standardProjectFnam()
{
    return SqliteFile::dataFilePath(QStringLiteral("project"));
}
