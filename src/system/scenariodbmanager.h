#pragma once

#include <QString>

#include <memory>

class SpeakerLibraryModel;
class SqliteFile;
class ZUBDeviceConfigRepo;

// The loudspeaker-system designer's working database in the application's data folder. Until the designer's
// tables exist it only opens the file and tells whether it is a usable database.
class ScenarioDbManager
{
public:
    // Opens the working database, creating it when it does not exist; null when it cannot be opened at all.
    static std::shared_ptr<ScenarioDbManager> makeProjectDbManager(ZUBDeviceConfigRepo *repo,
                                                                   SpeakerLibraryModel *library);
    static QString standardProjectFnam();

    ~ScenarioDbManager();

    // 0 when the database is usable.
    int fileState() const;

private:
    explicit ScenarioDbManager(std::unique_ptr<SqliteFile> file);

    std::unique_ptr<SqliteFile> m_file;
};
