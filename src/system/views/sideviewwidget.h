#pragma once

#include "system/prediction/synchronizedmap.h"

#include <qwt_plot.h>

#include <QFutureWatcher>
#include <QLineF>
#include <QPointer>
#include <QPolygonF>
#include <QVector3D>

#include <memory>
#include <utility>

class AbstractPersistentObject;
class DevicesModel;
class GappedQwtPlotCurve;
class ListenerAreaObject;
class ListenerObjectsModel;
class ListenerPosition;
class LoudspeakerSystemObject;
class MappingData;
class QTimer;
class QwtInterval;
class QwtPlotGrid;
class QwtPlotMarker;
class QwtPlotSpectrogram;
class ScenarioDbManager;
class SideViewPlotControl;
class Simulation;
class SpeakerSidePlotItem;
class Synchronizer;

namespace ZubSystem {
class Projection;
}

// The designer's side view: a vertical section through the scene along a loudspeaker system's aim or a listener
// position's direction, d along the section and z the height at equal scales, with the predicted level as a raster
// and the audience profiles, listener positions and systems near the plane on top.
class SideViewWidget : public QwtPlot
{
public:
    // The border and the colour of an audience area's profile.
    struct DoubleCurve
    {
        DoubleCurve();
        ~DoubleCurve();
        std::unique_ptr<GappedQwtPlotCurve> border;
        std::unique_ptr<GappedQwtPlotCurve> colour;
    };

    class ListenerMap : public SynchronizedMap<ListenerPosition, QwtPlotMarker>
    {
    public:
        explicit ListenerMap(SideViewWidget *view);

    protected:
        QwtPlotMarker *createItem(ListenerPosition *position) override;
        bool isRelevantKey(const QString &) override { return true; }
        void update(ListenerPosition *position, QwtPlotMarker *marker) override;
        void replot() override;

    private:
        SideViewWidget *m_view;
    };

    class AudienceMap : public SynchronizedMap<ListenerAreaObject, DoubleCurve>
    {
    public:
        explicit AudienceMap(SideViewWidget *view);
        void update(ListenerAreaObject *area, DoubleCurve *curves) override;

    protected:
        DoubleCurve *createItem(ListenerAreaObject *area) override;
        bool isRelevantKey(const QString &) override { return true; }
        void replot() override;

    private:
        SideViewWidget *m_view;
    };

    class SpeakerMap : public SynchronizedMap<LoudspeakerSystemObject, SpeakerSidePlotItem>
    {
    public:
        explicit SpeakerMap(SideViewWidget *view);

    protected:
        SpeakerSidePlotItem *createItem(LoudspeakerSystemObject *system) override;
        bool isRelevantKey(const QString &) override { return true; }
        void update(LoudspeakerSystemObject *system, SpeakerSidePlotItem *item) override;
        void replot() override;

    private:
        SideViewWidget *m_view;
    };

    SideViewWidget(ScenarioDbManager *manager, Simulation *simulation, QWidget *parent = nullptr);
    ~SideViewWidget() override;

    void setSplLimits(const QwtInterval &limits);
    void setCurrentObject(AbstractPersistentObject *object);

    // The points where the line crosses the outline's edges, along the line; a crossing through a vertex counts once.
    static QVector<QPointF> intersectionsAlongLine(const QLineF &line, const QPolygonF &outline);

    QLineF calculateUnitVector() const;
    std::pair<double, double> calculateExtent() const;
    void updatePerspective();
    void adaptScalesToSize();

    void checkForPerspectiveChange();
    void updateSpec();
    void actuallyUpdateSpec();
    void onMatrixComputationFinished();

    ZubSystem::Projection projection() const;
    QPointF transformFrom3D(const QVector3D &p) const;
    QVector3D transformTo3D(const QPointF &p) const;
    // Horizontal distance of a point from the section plane.
    float distanceFromPlane(const QVector3D &p) const;
    // 1 on the plane, falling to 0 at the visibility distance.
    float fadeFactor(const QVector3D &p) const;
    LoudspeakerSystemObject *currentViewLoudspeaker() const;
    // While the items are refreshed together, their redraw requests are gathered into one.
    void replot() override;

    SideViewPlotControl *control() const { return m_control; }
    AbstractPersistentObject *currentObject() const { return m_currentObject; }
    QLineF sectionLine() const { return m_sectionLine; }
    std::pair<double, double> extent() const { return m_extent; }
    MappingData *mappingData() const { return m_mappingData; }
    QwtPlotSpectrogram *spectrogram() const { return m_spectrogram; }
    const std::shared_ptr<ListenerMap> &listenerMap() const { return m_listenerMap; }
    const std::shared_ptr<AudienceMap> &audienceMap() const { return m_audienceMap; }
    const std::shared_ptr<SpeakerMap> &speakerMap() const { return m_speakerMap; }
    float visibilityDistance() const { return m_visibilityDistance; }
    QFutureWatcher<double> *matrixWatcher() const { return m_matrixWatcher; }
    // Restarted by every change; the raster is requested when it fires.
    QTimer *updateTimer() const { return m_updateTimer; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Refreshes every item of the three maps with one redraw at the end.
    void updateAllItems();
    QVector<QPointF> intersectionsWithAreas(const QLineF &line, const QVector<ListenerAreaObject *> &areas) const;

    SideViewPlotControl *m_control;
    DevicesModel *m_devicesModel;
    ListenerObjectsModel *m_listenerObjectsModel;
    Simulation *m_simulation;
    QPointer<AbstractPersistentObject> m_currentObject;
    int m_numColumns = 0;
    QFutureWatcher<double> *m_matrixWatcher;
    MappingData *m_mappingData;
    const float m_heightMargin = 1.0f;
    const float m_distanceMargin = 1.0f;
    const float m_minListenerSectionHeight = 5.0f;
    const float m_visibilityDistance = 15.0f;
    QLineF m_sectionLine;
    std::pair<double, double> m_extent;
    // The system whose section is shown, the one that draws its aim lines.
    QPointer<LoudspeakerSystemObject> m_shownSystem;
    // Counts the section's changes; the raster is shown only with the grid requested in the current one.
    quint64 m_section = 0;
    quint64 m_requestedSection = 0;
    QwtPlotSpectrogram *m_spectrogram;
    std::shared_ptr<ListenerMap> m_listenerMap;
    std::shared_ptr<AudienceMap> m_audienceMap;
    std::shared_ptr<SpeakerMap> m_speakerMap;
    QTimer *m_updateTimer;
    bool m_holdReplots = false;
    bool m_replotHeld = false;
    std::unique_ptr<QwtPlotGrid> m_grid;
    // They hold the maps too: they go first, while the plot the items are attached to still exists.
    Synchronizer *m_speakerSync = nullptr;
    Synchronizer *m_listenerSync = nullptr;
};
