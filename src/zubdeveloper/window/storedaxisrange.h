#pragma once

#include <QObject>
#include <QString>

#include <qwt_interval.h>

class ProjectSettings;
class QTimer;
class QwtPlot;

// A plot's left axis range kept in two columns of the project settings: saved 90 ms after the last change, or when
// the edit ends, read back on reload. A stored range is cut to the limits the axis can be set to; one that cannot be
// drawn then (empty or reversed) reads as the fallback.
class StoredAxisRange : public QObject
{
    Q_OBJECT

public:
    StoredAxisRange(ProjectSettings *settings, const QString &loColumn, const QString &hiColumn,
                    const QwtInterval &limits, const QwtInterval &fallback, QwtPlot *plot);

    // (Re)starts the save delay.
    void scheduleSave();
    // Writes a range still waiting for its delay now: the edit that changed it has ended.
    void saveIfPending();
    // Drops a pending save and answers the stored range cut to the limits; values that are not numbers read as 0,
    // and a range whose low limit is not below its high one answers the fallback.
    QwtInterval reload();

    QTimer *saveTimer() const { return m_timer; }

private:
    void save();

    ProjectSettings *m_settings;
    QString m_loColumn;
    QString m_hiColumn;
    QwtInterval m_limits;
    QwtInterval m_fallback;
    QwtPlot *m_plot;
    QTimer *m_timer;
};
