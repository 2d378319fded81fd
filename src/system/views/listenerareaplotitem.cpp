/*
 * Shows an area's predicted levels as a raster under its outline. update() takes over outline and
 * intervals and passes on to updateSpec(), where the simulation's change signals also arrive. This
 * restarts a short timer, whose timeout samples the area as a grid of points and hands them to the
 * simulation. When the watcher reports the end, the values go into the raster data and the plot is
 * redrawn. The painting item compares the outline of that grid with the current one to decide
 * whether the raster may show.
 */
#include "system/views/listenerareaplotitem.h"

#include "modelgui/palette.h"
#include "system/library/futurewatch.h"
#include "system/model/listenerareaobject.h"
#include "system/model/zubsystemtrafos.h"
#include "system/prediction/simulation.h"
#include "system/views/mappingdata.h"

#include <QPainter>
#include <QTransform>
#include <QVector3D>

#include <qwt_color_map.h>
#include <qwt_plot.h>
#include <qwt_plot_shapeitem.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <cmath>

namespace {
constexpr int DebounceMs = 10;
// A pointer within this many pixels of the outline hits the area.
constexpr double HitDistancePx = 20.0;

// Works from the end points of both scales, including an inverted y axis: for y from 0 to 10 on
// pixels 400 to 0, sy is -40 and the offset 400, so 10 maps to pixel 0.
QTransform planToPixels(const QwtScaleMap &xMap, const QwtScaleMap &yMap)
{
    const double sx = (xMap.p2() - xMap.p1()) / (xMap.s2() - xMap.s1());
    const double sy = (yMap.p2() - yMap.p1()) / (yMap.s2() - yMap.s1());
    return QTransform(sx, 0, 0, sy, xMap.p2() - xMap.s2() * sx, yMap.p2() - yMap.s2() * sy);
}

QPen outlinePen(const QColor &colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}
} // namespace

// Draws the raster clipped to the area, then the outline over it.
class ListenerAreaPlotItem::InternalItem : public QwtPlotItem
{
public:
    InternalItem(ListenerAreaPlotItem *owner, MappingData *data)
        : QwtPlotItem(QwtText())
        , m_owner(owner)
        , m_spectrogram(QString())
    {
        // The spectrogram owns the data from here on, so the owner's mappingData pointer is valid
        // only as long as this item. The spectrogram itself is never attached to a plot; draw()
        // calls it directly.
        m_spectrogram.setData(data);
        m_spectrogram.setColorMap(Palette::buildMappingColorMap());
        m_spectrogram.setDisplayMode(QwtPlotSpectrogram::ImageMode, true);
        // A drag redraws every area at each mouse move; only the one that changed renders its raster again.
        m_spectrogram.setCachePolicy(QwtPlotRasterItem::PaintCache);
    }

    // The raster's values, intervals or colour range changed.
    void invalidate() { m_spectrogram.invalidateCache(); }

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override
    {
        // Until the grid of a changed outline arrives, the levels of the previous one would show at places they
        // were not computed for.
        if (m_owner->gridOutline == m_owner->path) {
            // ReplaceClip discards the clip the painter came with; restoring it keeps the outline
            // below from being cut at its own centre line.
            painter->save();
            const QPolygon clip = planToPixels(xMap, yMap).map(m_owner->path.toFillPolygon()).toPolygon();
            painter->setClipRegion(QRegion(clip, Qt::OddEvenFill), Qt::ReplaceClip);
            m_spectrogram.draw(painter, xMap, yMap, canvasRect);
            painter->restore();
        }

        QwtPlotShapeItem shape{QwtText()};
        shape.setShape(m_owner->path);
        shape.setRenderHint(QwtPlotItem::RenderAntialiased, testRenderHint(QwtPlotItem::RenderAntialiased));
        shape.setBrush(Qt::NoBrush);
        shape.setPen(m_owner->borderPen());
        shape.draw(painter, xMap, yMap, canvasRect);
        // The colour line lies on the border, 1 wide on 3 or 3 on 5 when active, so one pixel of
        // border shows on either side.
        if (m_owner->area) {
            shape.setPen(m_owner->colourLinePen());
            shape.draw(painter, xMap, yMap, canvasRect);
        }
    }

private:
    ListenerAreaPlotItem *m_owner;
    QwtPlotSpectrogram m_spectrogram;
};

// Members are initialised in the order of their declaration, so mappingData exists before
// rasterItem receives it. Without a simulation the outline, arrow and name still work, but no grid
// is requested.
ListenerAreaPlotItem::ListenerAreaPlotItem(ListenerAreaObject *area, Simulation *simulation)
    : simulation(simulation)
    , mappingData(new MappingData)
    , label(PlotItemLabel::Centred)
    , marker(QwtText())
    , rasterItem(std::make_unique<InternalItem>(this, mappingData))
    , matrixWatcher(std::make_unique<QFutureWatcher<double>>())
    , area(area)
    , updateTimer(new QTimer(this))
{
    label.setZ(100);
    marker.setZ(21);
    rasterItem->setZ(20);
    rasterItem->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    updateTimer->setSingleShot(true);
    updateTimer->setInterval(DebounceMs);

    connect(matrixWatcher.get(), &QFutureWatcherBase::finished, this,
            &ListenerAreaPlotItem::onMatrixComputationFinished);
    if (simulation) {
        connect(simulation, &Simulation::inputSignalChanged, this, &ListenerAreaPlotItem::updateSpec);
        connect(simulation, &Simulation::frequencyBandChanged, this, &ListenerAreaPlotItem::updateSpec);
        connect(simulation, &Simulation::audioSystemChanged, this, &ListenerAreaPlotItem::updateSpec);
    }
    connect(updateTimer, &QTimer::timeout, this, &ListenerAreaPlotItem::actuallyUpdateSpec);
}

ListenerAreaPlotItem::~ListenerAreaPlotItem()
{
    // The order matters: with the timer stopped no new request starts, and with the watcher
    // disconnected no result reaches an item being destroyed. Only then is the running computation
    // cancelled and waited for. Resetting rasterItem detaches it from the plot and frees the data
    // behind mappingData.
    updateTimer->stop();
    matrixWatcher->disconnect(this);
    cancelAndWait(matrixWatcher->future(), ComputationCancelWaitMs);
    matrixWatcher.reset();
    rasterItem.reset();
}

void ListenerAreaPlotItem::attachAll(QwtPlot *plotToUse)
{
    label.attach(plotToUse);
    marker.attach(plotToUse);
    rasterItem->attach(plotToUse);
    plot = plotToUse;
}

// The levels stay as they are, so no grid is requested. The cached image has to go because it was
// coloured with the old range.
void ListenerAreaPlotItem::setSplLimits(const QwtInterval &limits)
{
    mappingData->setInterval(Qt::ZAxis, limits);
    rasterItem->invalidate();
}

void ListenerAreaPlotItem::update()
{
    if (!area)
        return;
    path = area->xyPainterPath();
    label.setText(area->get(QStringLiteral("name")).toString());
    const QRectF r = path.boundingRect();
    mappingData->setInterval(Qt::XAxis, QwtInterval(r.left(), r.left() + r.width()));
    mappingData->setInterval(Qt::YAxis, QwtInterval(r.top(), r.top() + r.height()));
    // The old matrix now spans the new intervals. If the outline changed, draw() hides it until
    // the new grid arrives; after a mere change of name it stays visible.
    rasterItem->invalidate();
    placeSymbols();
    updateSpec();
}

void ListenerAreaPlotItem::placeSymbols()
{
    // The marker deletes the symbol it held, so a new one can be built at every call.
    marker.setSymbol(buildOrientationSymbolFromLar());
    if (area)
        marker.setValue(area->centrePoint());
    label.rect = path.boundingRect();
    label.setVisible(highlighted);
}

void ListenerAreaPlotItem::updateSymbols()
{
    placeSymbols();
}

void ListenerAreaPlotItem::updateSpec()
{
    cancelUnlessFinished(matrixWatcher->future());
    // Starting a running timer begins its interval anew: changes at 0, 6 and 12 ms lead to a
    // single request at 22 ms.
    updateTimer->start();
}

void ListenerAreaPlotItem::actuallyUpdateSpec()
{
    if (!area || !simulation)
        return;
    const QwtInterval xi = mappingData->interval(Qt::XAxis);
    const QwtInterval yi = mappingData->interval(Qt::YAxis);
    const double dx = xi.isValid() ? xi.width() / GridSize : 0.0;
    const double dy = yi.isValid() ? yi.width() / GridSize : 0.0;
    numColumns = GridSize;
    // Kept apart from path, which may change before the values arrive; they must be matched with
    // the outline they were computed for.
    requestedOutline = path;

    // The raster places each value at the centre of its cell: that is where it is computed. The area's geometry is
    // read once: per point it held the window for a second or more when a change redrew a score of areas.
    const std::function<double(const QPointF &)> heightAt = area->heightAt();
    QVector<QVector3D> points(GridSize * GridSize);
    // Points run row by row from the lowest y, the order in which the raster data reads its
    // matrix. Index 201 is column 1 of row 1; in an area 40 wide a cell measures 0.2, so its x
    // lies 1.5 * 0.2 = 0.3 from the left edge.
    for (int i = 0; i < points.size(); ++i) {
        const double x = xi.minValue() + (i % GridSize + 0.5) * dx;
        const double y = yi.minValue() + (i / GridSize + 0.5) * dy;
        points[i] = QVector3D(float(x), float(y), float(heightAt(QPointF(x, y))));
    }
    const QFuture<double> future = simulation->computeFieldForSelectedBand(std::move(points));
    if (matrixWatcher->future() != future)
        matrixWatcher->setFuture(future);
}

void ListenerAreaPlotItem::onMatrixComputationFinished()
{
    // A cancelled computation finishes too, possibly with only part of its values, which would not
    // fill the matrix.
    if (matrixWatcher->isCanceled())
        return;
    const QFuture<double> done = matrixWatcher->future();
    QVector<double> values;
    values.reserve(done.resultCount());
    for (int i = 0; i < done.resultCount(); ++i)
        values.append(done.resultAt(i));
    mappingData->setValueMatrix(values, numColumns);
    // Set together with the matrix, since this is what lets draw() show the raster again.
    gridOutline = requestedOutline;
    rasterItem->invalidate();
    if (plot)
        plot->replot();
}

QwtSymbol *ListenerAreaPlotItem::buildOrientationSymbolFromLar() const
{
    const bool active = highlighted || current;
    const double phi = area ? area->get(QStringLiteral("dir_phi")).toDouble() : 0.0;
    const QPen pen(QBrush(active ? Palette::ListenerObjectBorderActive : Palette::ListenerObjectBorder), 1,
                   Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    QColor fill = area ? area->colour() : QColor(Qt::gray);
    fill.setAlpha(active ? 230 : 180);

    QPainterPath arrow;
    arrow.moveTo(-10, 0);
    arrow.lineTo(10, 5);
    arrow.lineTo(8, 0);
    arrow.lineTo(10, -5);
    arrow.lineTo(-10, 0);
    QTransform rotation;
    // The arrow's tip is at (-10, 0), so it points left at 0 degrees. The negative angle turns it
    // anticlockwise on screen: at 90 the tip moves to (0, 10), below the centre.
    rotation.rotate(-phi);

    auto *symbol = new QwtSymbol(QwtSymbol::Path);
    symbol->setPath(rotation.map(arrow));
    symbol->setBrush(QBrush(fill, Qt::SolidPattern));
    symbol->setPen(pen);
    return symbol;
}

void ListenerAreaPlotItem::setHighlight(bool highlight)
{
    highlighted = highlight;
    // Only the arrow and the label need setting here; the outline's pens read the flags when
    // drawn.
    placeSymbols();
}

void ListenerAreaPlotItem::setCurrent(bool isCurrent)
{
    current = isCurrent;
    placeSymbols();
}

QPen ListenerAreaPlotItem::borderPen() const
{
    const bool active = highlighted || current;
    return outlinePen(active ? Palette::ListenerObjectBorderActive : Palette::ListenerObjectBorder, active ? 5 : 3);
}

QPen ListenerAreaPlotItem::colourLinePen() const
{
    return outlinePen(area ? area->colour() : QColor(), highlighted || current ? 3 : 1);
}

bool ListenerAreaPlotItem::contains(const QPointF &point, const QwtScaleMap &xMap, const QwtScaleMap &) const
{
    if (!area)
        return false;
    const float d = ZubSystem::distanceFromPolygonEdge(point, area->xyPolygon());
    // The distance is converted to pixels, so the reach in plan units shrinks on zooming in: at 50
    // pixels per unit, 20 pixels are 0.4 units.
    const double pixels = d * std::abs(xMap.p2() - xMap.p1()) / std::abs(xMap.s2() - xMap.s1());
    return pixels < HitDistancePx;
}

int ListenerAreaPlotItem::z() const
{
    return int(rasterItem->z());
}
