/*
 * Ties the working database to one SqliteFile, whose path comes from the name "scenario", and
 * reduces its condition to a state number.
 */
#include "system/scenariodbmanager.h"

#include "sql/sqlitefile.h"


ScenarioDbManager::ScenarioDbManager(std::unique_ptr<SqliteFile> file)
    : m_file(std::move(file))
{
}

// Defined here because destroying the unique_ptr needs the complete SqliteFile, which the header
// only declares.
ScenarioDbManager::~ScenarioDbManager() = default;

std::shared_ptr<ScenarioDbManager> ScenarioDbManager::makeProjectDbManager(ZUBDeviceConfigRepo *,
                                                                           SpeakerLibraryModel *)
{
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<ScenarioDbManager>(
        new ScenarioDbManager(std::make_unique<SqliteFile>(standardProjectFnam())));
}

QString ScenarioDbManager::standardProjectFnam()
{
    return SqliteFile::dataFilePath(QStringLiteral("scenario"));
}

int ScenarioDbManager::fileState() const
{
    // The same states as the project database: 2 for a file that is no database.
    return m_file->isUsable() ? 0 : 2;
}
