#pragma once

#include <QObject>
#include <QVector>

class ListenerAreaObject;
class ListenerObjectsModel;
class LoudspeakerSystemObject;
class QLineF;
class QPolygonF;
class ScenarioDbManager;

// Chooses the splay angles of a line array so that its full-range cabinets share the span of the vertical section
// along its aim that the chosen audience areas cover, each aimed at the middle of its equal piece and snapped to the
// angles the rigging allows.
class AutoSplayAlgorithm : public QObject
{
    Q_OBJECT
public:
    // The manager's listener-objects model must outlive the algorithm.
    AutoSplayAlgorithm(ScenarioDbManager *manager, QObject *parent = nullptr);

    bool canRunForSpeaker(const LoudspeakerSystemObject *system) const;
    QVector<ListenerAreaObject *> findAreasCrossedByLine(const QLineF &line) const;
    // The model's audience areas whose outline the segment touches or crosses, in model order.
    static QVector<ListenerAreaObject *> areasCrossedByLine(const QLineF &line, const ListenerObjectsModel *model);
    // True when some edge between consecutive outline points meets the segment, end points included.
    static bool isCrossedBy(const QLineF &line, const QPolygonF &outline);

    // Writes the mount angles; does nothing without a system, and writes no angle for a system without a
    // full-range cabinet.
    void run(LoudspeakerSystemObject *system, const QVector<ListenerAreaObject *> &areas) const;

    void onListenerObjectChanged(int row, const QString &key);

signals:
    void availabilityMayHaveChanged();

private:
    ScenarioDbManager *m_manager;
    ListenerObjectsModel *m_model;
};
