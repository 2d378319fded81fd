/*
 * Opens a project database under a fixed connection name, checks that the three needed tables
 * exist and builds the settings and both measurement models on that connection. The destructor
 * takes these down before it removes the connection. As the name is fixed, one project can be open
 * at a time: adding a connection under a name in use replaces the old one.
 */
#include "viewerproject.h"

#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QFileInfo>
#include <QSqlDatabase>

std::unique_ptr<ViewerProject> ViewerProject::open(const QString &path, QString *error)
{
    // SQLite creates a missing file when it opens it, so a wrong path has to be caught first.
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("no project file %1").arg(path);
        return nullptr;
    }
    std::unique_ptr<ViewerProject> project(new ViewerProject);
    project->m_connection = QStringLiteral("editorviewer-project");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), project->m_connection);
    db.setDatabaseName(path);
    if (!db.open() || !db.tables().contains(QStringLiteral("project_settings"))
        || !db.tables().contains(QStringLiteral("extra_measurements"))
        || !db.tables().contains(QStringLiteral("measurements"))) {
        *error = QStringLiteral("%1 is no developer project database").arg(path);
        // Drops this handle before the project's destructor removes the connection, which Qt wants
        // unused by then.
        db = QSqlDatabase();
        return nullptr;
    }
    project->m_settings = std::make_unique<ProjectSettings>(db);
    project->m_extraMeasurements = std::make_unique<MeasurementListModel>(QStringLiteral("extra_measurements"), db);
    project->m_measurements = std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), db);
    return project;
}

ViewerProject::~ViewerProject()
{
    m_measurements.reset();
    m_extraMeasurements.reset();
    m_settings.reset();
    if (!m_connection.isEmpty())
        QSqlDatabase::removeDatabase(m_connection);
}
