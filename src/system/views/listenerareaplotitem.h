#pragma once

#include "system/views/plotitemlabel.h"
#include "system/views/scenarioplotitem.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <qwt_interval.h>
#include <qwt_plot_marker.h>

#include <memory>

class ListenerAreaObject;
class MappingData;
class QwtPlot;
class QwtSymbol;
class Simulation;

// An audience area in the plan view: its outline filled with the predicted SPL at the listeners' height, an
// orientation arrow at its centre and, while hovered, its name. Grid requests are debounced by 10 ms; a newer
// request cancels the running computation, whose values are then never shown. The raster is filled only while its
// grid was computed for the outline shown.
class ListenerAreaPlotItem : public QObject, public ScenarioPlotItem
{
public:
    // Columns and rows of one SPL grid.
    static constexpr int GridSize = 200;

    class InternalItem;

    // Neither object is owned.
    ListenerAreaPlotItem(ListenerAreaObject *area, Simulation *simulation);
    ~ListenerAreaPlotItem() override;

    void attachAll(QwtPlot *plot);
    void setSplLimits(const QwtInterval &limits);
    void update();
    void updateSpec();
    void actuallyUpdateSpec();
    void onMatrixComputationFinished();
    void updateSymbols();
    // Owned by the caller (the marker takes it).
    QwtSymbol *buildOrientationSymbolFromLar() const;

    void setHighlight(bool highlight) override;
    void setCurrent(bool current) override;
    bool isHighlighted() const override { return highlighted; }
    bool isCurrent() const { return current; }
    bool contains(const QPointF &point, const QwtScaleMap &xMap, const QwtScaleMap &yMap) const override;
    int z() const override;
    QList<QAction *> actions() override { return {}; }

    QFutureWatcher<double> *watcher() const { return matrixWatcher.get(); }
    const MappingData *data() const { return mappingData; }
    const QPainterPath &outline() const { return path; }
    const PlotItemLabel &labelItem() const { return label; }
    const QwtPlotMarker &markerItem() const { return marker; }
    const InternalItem *raster() const { return rasterItem.get(); }
    ListenerAreaObject *areaObject() const { return area; }
    // The pens of the outline as drawn now: the border, then the colour line.
    QPen borderPen() const;
    QPen colourLinePen() const;

private:
    void placeSymbols();

    QPainterPath path;
    // The outline of the grid last requested, and of the grid the raster holds.
    QPainterPath requestedOutline;
    QPainterPath gridOutline;
    Simulation *simulation;
    MappingData *mappingData;
    PlotItemLabel label;
    QwtPlotMarker marker;
    std::unique_ptr<InternalItem> rasterItem;
    QwtPlot *plot = nullptr;
    int numColumns = 0;
    std::unique_ptr<QFutureWatcher<double>> matrixWatcher;
    QPointer<ListenerAreaObject> area;
    bool highlighted = false;
    bool current = false;
    QTimer *updateTimer;
};
