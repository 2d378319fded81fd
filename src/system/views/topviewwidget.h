#pragma once

#include "system/views/uimode.h"

#include <QCursor>
#include <QList>
#include <QPointF>
#include <QPointer>

#include <qwt_interval.h>
#include <qwt_plot.h>

#include <memory>

class AbstractPersistentObject;
class AbstractPersistentObjectsModel;
class AbstractTopViewMode;
class AxisAdjuster;
class DeviceObject;
class ListenerAreaPlotItem;
class ListenerObject;
class MappingProgressIndicator;
class PlotPicker;
class QMenu;
class QwtPlotGrid;
class ScenarioDbManager;
class ScenarioPlotItem;
class Simulation;
class TopViewPlotControl;

// The plan of the venue: every loudspeaker system, listener position and audience area of the project, the areas
// filled with the predicted SPL. The user pans, zooms, hovers, opens objects and drags them in move mode.
class TopViewWidget : public QwtPlot
{
    Q_OBJECT
public:
    class ListenerRectMap;
    class ListenerPosMap;
    class SpeakerMap;

    // Neither the manager nor the simulation is owned; both outlive the view.
    TopViewWidget(ScenarioDbManager *manager, Simulation *simulation, QWidget *parent = nullptr);
    ~TopViewWidget() override;

    void setMode(ZubSystem::UiMode mode);
    ZubSystem::UiMode mode() const;
    void fitToScenario();
    void zoomByFactor(double factor);
    void adaptScalesToSize();
    void setSplLimits(double low, double high);
    const QwtInterval &splLimits() const { return m_splLimits; }
    void initColorBar();
    void updateColorBar();
    void setCurrentObject(AbstractPersistentObject *object);
    AbstractPersistentObject *currentObject() const;

    ScenarioPlotItem *itemForObject(const AbstractPersistentObject *object) const;
    // Loudspeaker systems, then listener positions, then audience areas.
    QList<std::shared_ptr<ScenarioPlotItem>> scenarioItems() const;
    QList<std::shared_ptr<ListenerAreaPlotItem>> areaItems() const;
    // The topmost item hit by a plan point; of equal z the first in item order.
    std::shared_ptr<ScenarioPlotItem> findItemAtPosition(const QPointF &point) const;
    void setCurrentHighlightItem(std::shared_ptr<ScenarioPlotItem> item);
    QObject *currentlyHighlightedObject() const;
    // The highlighted item's commands after a separator; null when nothing is highlighted.
    std::unique_ptr<QMenu> buildContextMenu();

    // Pixels per metre.
    float scale() const { return m_scale; }
    QPointF centre() const { return m_centre; }
    void setCentre(const QPointF &centre) { m_centre = centre; }
    QCursor savedCursor() const { return m_savedCursor; }
    // The plan point under a position in the widget's pixels.
    QPointF planPointAt(const QPoint &widgetPos) const;
    TopViewPlotControl *plotControl() const { return m_plotControl; }
    AxisAdjuster *splAdjuster() const { return m_adjuster; }
    MappingProgressIndicator *progressIndicator() const { return m_progress; }
    PlotPicker *picker() const { return m_picker; }

signals:
    void listenerDoubleClicked(ListenerObject *obj);
    void deviceDoubleClicked(DeviceObject *obj);
    void splLimitsChanged(const QwtInterval &splLimits);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setAxisRanges();
    void reserveLabelSpace();
    void setScaleLimited(double scale);
    bool isMouseOver() const;
    void watchWindow();
    bool handleKey(QKeyEvent *event);
    void markIfCurrent(const AbstractPersistentObject *object, ScenarioPlotItem *item) const;

    QCursor m_savedCursor;
    ScenarioDbManager *m_manager;
    AbstractPersistentObjectsModel *m_listenerModel;
    AbstractPersistentObjectsModel *m_devicesModel;
    Simulation *m_simulation;
    // Guarded: the object may be destroyed while it is current.
    QPointer<AbstractPersistentObject> m_currentObject;
    std::unique_ptr<AbstractTopViewMode> m_mode;
    std::shared_ptr<ListenerPosMap> m_posMap;
    std::shared_ptr<ListenerRectMap> m_rectMap;
    std::shared_ptr<SpeakerMap> m_speakerMap;
    std::unique_ptr<QwtPlotGrid> m_grid;
    std::weak_ptr<ScenarioPlotItem> m_highlighted;
    TopViewPlotControl *m_plotControl;
    AxisAdjuster *m_adjuster;
    MappingProgressIndicator *m_progress;
    PlotPicker *m_picker = nullptr;
    float m_scale = 10.0f;
    QPointF m_centre;
    QwtInterval m_splLimits;
    QPointer<QWidget> m_watchedWindow;
    // Move mode lasts while the Control key is held, not when it was chosen on the tool bar.
    bool m_moveHeldByControl = false;
};
