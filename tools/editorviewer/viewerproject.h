#pragma once

#include <QString>

#include <memory>

class MeasurementListModel;
class ProjectSettings;

// The tables of a developer project database (a SQLite file) that the plot view and the measurement pane read: the
// project settings with the plots' ranges, the measurements with the flat entry, and the extra measurements
// offered as reference curves.
class ViewerProject
{
public:
    // Null with a message in *error when the file is no project database.
    static std::unique_ptr<ViewerProject> open(const QString &path, QString *error);
    ~ViewerProject();

    ProjectSettings *settings() const { return m_settings.get(); }
    MeasurementListModel *extraMeasurements() const { return m_extraMeasurements.get(); }
    MeasurementListModel *measurements() const { return m_measurements.get(); }

private:
    ViewerProject() = default;

    QString m_connection;
    std::unique_ptr<ProjectSettings> m_settings;
    std::unique_ptr<MeasurementListModel> m_extraMeasurements;
    std::unique_ptr<MeasurementListModel> m_measurements;
};
