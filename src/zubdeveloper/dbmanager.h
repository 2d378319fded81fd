#pragma once

#include <QString>

#include <memory>

class SqliteFile;
class ZUBDeviceConfigRepo;

// The developer project database: the working project in the application's data folder, or another project file
// opened read-only. Until the project tables exist it only opens the file and tells whether it is a usable
// database.
class DbManager
{
public:
    enum FileState {
        FileOk = 0,
        DemoEditionFile = 1,
        InvalidFile = 2,
        UnreadablePresets = 3,
        NotOpen = 4,
    };

    // Opens the working project, creating it when it does not exist.
    static std::unique_ptr<DbManager> makeProjectDbManager(ZUBDeviceConfigRepo *repo);
    // Another project or DDD file; never usable until projects can be read.
    static std::unique_ptr<DbManager> makeReadonlyDbManager(const ZUBDeviceConfigRepo *repo, const QString &path);
    // The working project file in the writable data folder.
    static QString standardProjectFnam();

    ~DbManager();

    // FileOk when the database is usable.
    int fileState() const { return m_fileState; }
    QString path() const { return m_path; }
    bool verifyDddSignature() const { return false; }

private:
    DbManager(const QString &path, int fileState, std::unique_ptr<SqliteFile> file);

    QString m_path;
    int m_fileState;
    std::unique_ptr<SqliteFile> m_file;
};
