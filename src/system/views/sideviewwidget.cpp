/*
 * Draws a vertical section through the scenario along the aim line of the object chosen in the
 * control, with distance on the horizontal axis and height on the vertical one. Synchronized maps
 * keep the plot items in step with the devices and listener objects, while the spectrogram shows
 * the levels in the plane. checkForPerspectiveChange is where changes of section or extent come
 * together: it stores them, hides the old levels, rescales and starts a short timer. When this
 * fires, a raster of points is handed to the simulation, and the finished values go into the
 * raster data. A running section number ties a result to the section it was requested for.
 */
#include "system/views/sideviewwidget.h"

#include "modelgui/gappedqwtplotcurve.h"
#include "modelgui/palette.h"
#include "modelgui/qelpalette.h"
#include "system/library/futurewatch.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/listenerposition.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/zubsystemtrafos.h"
#include "system/prediction/mappingprogressindicator.h"
#include "system/prediction/simulation.h"
#include "system/views/autosplayalgorithm.h"
#include "system/views/mappingdata.h"
#include "system/views/sideviewplotcontrol.h"
#include "system/views/speakersideplotitem.h"

#include <qwt_color_map.h>
#include <qwt_curve_fitter.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_spectrogram.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include <QDebug>
#include <QPainter>
#include <QTimer>
#include <QVector2D>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The length multiplies a direction of length 1, so it is a distance in metres. The raster has 200
// by 50 cells, which makes 10000 points for each computation.
constexpr double SectionLength = 5000.0;
constexpr int RasterColumns = 200;
constexpr int RasterRows = 50;
// The far end of the section when no audience area lies ahead.
constexpr double DefaultDistanceExtent = 50.0;
// A crossing closer than this to an edge's start is that vertex, also where the relative test fails at 0.
constexpr float VertexTolerance = 1e-6f;

// Compares relative to the smaller value: 100 and 100.0005 count as equal, since 0.0005 times
// 100000 is 50 and that is below 100. Near 0 the absolute tolerance takes over.
bool sameCoordinate(float a, float b)
{
    return std::abs(a - b) * 100000.0f <= std::min(std::abs(a), std::abs(b)) || std::abs(a - b) <= VertexTolerance;
}

// Purely relative, so two zeros are equal but zero never equals another value. It only absorbs
// rounding noise from working out the same extent twice.
bool sameExtent(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// A pixmap symbol drawn at the opacity that says how far its object is from the plane.
class SemiTransparentPixmapSymbol : public QwtSymbol
{
public:
    explicit SemiTransparentPixmapSymbol(float opacity)
        : QwtSymbol(QwtSymbol::Pixmap)
        , m_opacity(opacity)
    {
    }

protected:
    void renderSymbols(QPainter *painter, const QPointF *points, int numPoints) const override
    {
        painter->setOpacity(m_opacity);
        QwtSymbol::renderSymbols(painter, points, numPoints);
    }

private:
    float m_opacity;
};

QPen profilePen(const QColor &colour, double width)
{
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

} // namespace

SideViewWidget::DoubleCurve::DoubleCurve()
    : border(std::make_unique<GappedQwtPlotCurve>(QString()))
    , colour(std::make_unique<GappedQwtPlotCurve>(QString()))
{
}

SideViewWidget::DoubleCurve::~DoubleCurve() = default;

// Listener positions

SideViewWidget::ListenerMap::ListenerMap(SideViewWidget *view)
    : SynchronizedMap(false)
    , m_view(view)
{
}

QwtPlotMarker *SideViewWidget::ListenerMap::createItem(ListenerPosition *position)
{
    auto *marker = new QwtPlotMarker(position->get(QStringLiteral("name")).toString());
    marker->attach(m_view);
    return marker;
}

// The pin fades with its distance from the plane and is hidden once the factor reaches 0. A new
// symbol is made for each update because the marker takes ownership of it and deletes the one
// before.
void SideViewWidget::ListenerMap::update(ListenerPosition *position, QwtPlotMarker *marker)
{
    const QVector3D p = position->pos();
    const float alpha = m_view->fadeFactor(p);
    if (alpha <= 0.0f) {
        marker->hide();
        return;
    }
    marker->show();
    marker->setValue(m_view->transformFrom3D(p));
    auto *symbol = new SemiTransparentPixmapSymbol(alpha);
    const QIcon::Mode mode = position == m_view->currentObject() ? QIcon::Active : QIcon::Normal;
    symbol->setPixmap(position->icon().pixmap(QSize(ListenerPosition::PinWidth, ListenerPosition::PinHeight), mode,
                                              QIcon::Off));
    // The pixel of the pixmap that is placed on the listener's position; without it the pixmap
    // would be centred there.
    symbol->setPinPoint(QPointF(11, 32));
    symbol->setPinPointEnabled(true);
    marker->setSymbol(symbol);
}

void SideViewWidget::ListenerMap::replot()
{
    m_view->replot();
}

// Audience areas

SideViewWidget::AudienceMap::AudienceMap(SideViewWidget *view)
    : SynchronizedMap(false)
    , m_view(view)
{
}

SideViewWidget::DoubleCurve *SideViewWidget::AudienceMap::createItem(ListenerAreaObject *)
{
    auto *curves = new DoubleCurve;
    curves->border->setRenderHint(QwtPlotItem::RenderAntialiased);
    // The coloured line lies above the border line and is thinner, so the border shows as a rim on
    // both sides: with widths 3 and 1, one unit each.
    curves->border->setZ(40);
    curves->border->attach(m_view);
    curves->colour->setZ(41);
    curves->colour->setRenderHint(QwtPlotItem::RenderAntialiased);
    curves->colour->attach(m_view);
    return curves;
}

void SideViewWidget::AudienceMap::update(ListenerAreaObject *area, DoubleCurve *curves)
{
    const QLineF section = m_view->sectionLine();
    const QPointF origin = section.p1();
    const QPointF u = section.p2() - section.p1();
    // Runs both ways from the origin, so areas behind the chosen object are found too. They get
    // negative distances further down.
    const QLineF line(origin - SectionLength * u, origin + SectionLength * u);
    const QPolygonF outline = area->xyPolygon();
    const QVector<QPointF> points = intersectionsAlongLine(line, outline);
    if (points.size() % 2 == 1 && points.size() > 3) {
        curves->border->hide();
        curves->colour->hide();
        qWarning() << "Listener Area" << area->get(QStringLiteral("name")).toString() << "has" << points.size()
                   << "intersecs :" << points << "NOT IMPLEMENTED";
        return;
    }
    // A section through a corner or along an arc touches the outline there without entering or leaving it, so
    // entries and exits do not simply alternate: a stretch is drawn between neighbouring crossings whose middle lies
    // inside the outline, and stretches that meet at a touching point are joined.
    QVector<QPair<QPointF, QPointF>> stretches;
    // Tells whether the stretch added last reaches up to the current crossing. With crossings at
    // 2, 5 and 9 and both middles inside, 2 to 5 is opened and then lengthened to 9. If the middle
    // at 7 lies outside, 2 to 5 stays as it is and the next inside pair begins a new stretch.
    bool open = false;
    for (int k = 0; k + 1 < points.size(); ++k) {
        const QPointF a = points.at(k);
        const QPointF b = points.at(k + 1);
        // Two crossings at the same place have no middle worth testing. Skipping them leaves the
        // open state alone, so a stretch can continue across them.
        if (QLineF(a, b).length() <= double(VertexTolerance))
            continue;
        if (!outline.containsPoint((a + b) / 2.0, Qt::OddEvenFill)) {
            open = false;
            continue;
        }
        if (open)
            stretches.last().second = b;
        else
            stretches.append({a, b});
        open = true;
    }
    if (stretches.isEmpty()) {
        curves->border->hide();
        curves->colour->hide();
        return;
    }
    curves->border->show();
    curves->colour->show();

    // With straight edges the two ends of a stretch are enough; otherwise the height is sampled in
    // between.
    const bool planar = area->hasStraightEdges();
    QVector<QPointF> samples;
    const QVector2D o(origin);
    const QVector2D dir(u);
    for (const QPair<QPointF, QPointF> &ends : stretches) {
        const QPointF a = ends.first;
        const QPointF b = ends.second;
        // A pair of NaN values goes before each stretch, the first included, and separates it from
        // the one before.
        samples << QPointF(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
        QVector<QPointF> stretch;
        if (planar) {
            stretch << a << b;
        } else {
            // About two samples per metre, and at least two: a stretch of 4.3 m gives 9 samples,
            // with t running from 0/8 to 8/8, so both ends are included. The minimum also keeps
            // the divisor count - 1 from being zero.
            const int count = std::max(2, int(std::ceil(2.0 * QLineF(a, b).length())));
            for (int j = 0; j < count; ++j) {
                const float t = float(j) / float(count - 1);
                stretch << a + double(t) * (b - a);
            }
        }
        for (const QPointF &q : stretch) {
            const QVector2D fromOrigin = QVector2D(q) - o;
            const float along = QVector2D::dotProduct(fromOrigin, dir);
            // The length of the offset is never negative, so the direction of the section supplies
            // the sign: points behind the origin are drawn to the left of 0.
            const double sign = along > 0.0f ? 1.0 : (along < 0.0f ? -1.0 : 0.0);
            samples << QPointF(sign * double(fromOrigin.length()), area->zAtPoint(q));
        }
    }
    if (!planar) {
        for (GappedQwtPlotCurve *curve : {curves->border.get(), curves->colour.get()}) {
            // The curve takes ownership of the fitter and deletes the one set before, so each
            // curve needs its own.
            curve->setCurveFitter(new QwtSplineCurveFitter);
            curve->setCurveAttribute(QwtPlotCurve::Fitted, true);
        }
    }
    const bool current = area == m_view->currentObject();
    curves->border->setPen(current ? profilePen(Palette::ListenerObjectBorderActive, 5)
                                   : profilePen(Palette::ListenerObjectBorder, 3));
    curves->colour->setPen(profilePen(area->colour(), current ? 3 : 1));
    curves->border->setSamples(samples);
    curves->colour->setSamples(samples);
}

void SideViewWidget::AudienceMap::replot()
{
    m_view->replot();
}

// Loudspeaker systems

SideViewWidget::SpeakerMap::SpeakerMap(SideViewWidget *view)
    : SynchronizedMap(false)
    , m_view(view)
{
}

SpeakerSidePlotItem *SideViewWidget::SpeakerMap::createItem(LoudspeakerSystemObject *system)
{
    auto *item = new SpeakerSidePlotItem(system);
    item->setDrawingCached(true);
    item->attach(m_view);
    // Since replot is virtual in Qwt, this connection ends in the view's own version, which can
    // hold drawing back.
    QObject::connect(item, &SpeakerSidePlotItem::speakerItemChanged, m_view, &QwtPlot::replot);
    return item;
}

void SideViewWidget::SpeakerMap::update(LoudspeakerSystemObject *system, SpeakerSidePlotItem *item)
{
    const QVector3D p = system->pos();
    const float alpha = m_view->fadeFactor(p);
    if (alpha <= 0.0f) {
        item->hide();
        return;
    }
    item->show();
    // The factor is pi/180, so 90 degrees become 1.5708. Turning the view's projection by the
    // system's horizontal direction lets the item be drawn from its own unturned geometry.
    const QelAlgo::AffineTransformation turn(0.0, system->dirPhi_deg() * 0.017453292519943295, 0.0,
                                             QelAlgo::Point(), false);
    item->setPosition(m_view->transformFrom3D(p));
    item->setProjection(ZubSystem::rotateProjection(m_view->projection(), turn));
    item->setOpacity(alpha);
    // Two different notions of current: the pen marks the object being edited, while the aim lines
    // belong to the system whose section is shown. They differ when the selector is not linked.
    item->setPen(system == m_view->currentObject() ? Palette::SpeakerEdgePen : Palette::SpeakerEdgePenNonActive);
    item->setAimLinesVisible(system == m_view->currentViewLoudspeaker());
    item->updateItems();
}

void SideViewWidget::SpeakerMap::replot()
{
    m_view->replot();
}

// The view

SideViewWidget::SideViewWidget(ScenarioDbManager *manager, Simulation *simulation, QWidget *parent)
    : QwtPlot(parent)
    , m_control(new SideViewPlotControl(manager, canvas()))
    , m_devicesModel(manager->devicesModel())
    , m_listenerObjectsModel(manager->listenerObjectsModel())
    , m_simulation(simulation)
    , m_matrixWatcher(new QFutureWatcher<double>)
    , m_mappingData(new MappingData)
    , m_sectionLine(0.0, 0.0, 1.0, 0.0)
    , m_extent(50.0, 10.0)
    , m_spectrogram(new QwtPlotSpectrogram(QString()))
    , m_listenerMap(std::make_shared<ListenerMap>(this))
    , m_audienceMap(std::make_shared<AudienceMap>(this))
    , m_speakerMap(std::make_shared<SpeakerMap>(this))
    , m_updateTimer(new QTimer(this))
{
    // QwtPlot would otherwise delete the items attached to it when it is destroyed, though they
    // already have owners here, such as the unique pointers of the curves and the grid.
    setAutoDelete(false);
    // The speaker and grid pens are made for the plots' dark canvas.
    setCanvasBackground(QBrush(Palette::PlotBackground));
    m_grid = std::make_unique<QwtPlotGrid>();
    m_grid->setPen(QelPalette::instance()->plotGridPen);
    m_grid->attach(this);
    setAxisTitle(xBottom, tr("d [m]"));
    setAxisTitle(yLeft, tr("z [m]"));
    axisWidget(xBottom)->setMargin(1);
    axisWidget(yLeft)->setMargin(1);

    m_spectrogram->attach(this);
    m_spectrogram->setColorMap(Palette::buildMappingColorMap());
    m_spectrogram->setData(m_mappingData);
    m_mappingData->setResampleMode(QwtMatrixRasterData::BilinearInterpolation);
    // The range of levels the colours cover until setSplLimits sets another.
    m_mappingData->setInterval(Qt::ZAxis, QwtInterval(70, 110));
    // A refresh that leaves the raster and the scales as they were draws the image it drew before; every change of
    // the raster's data invalidates it.
    m_spectrogram->setCachePolicy(QwtPlotRasterItem::PaintCache);

    // Each start begins the 10 ms anew, so a burst of changes ends in one computation after the
    // last of them.
    m_updateTimer->setSingleShot(true);
    m_updateTimer->setInterval(10);

    m_speakerSync = new Synchronizer(m_devicesModel, this);
    m_speakerSync->adoptMap(m_speakerMap);
    // Listener positions and audience areas come from the same model, so one synchronizer serves
    // both maps.
    m_listenerSync = new Synchronizer(m_listenerObjectsModel, this);
    m_listenerSync->adoptMap(m_listenerMap);
    m_listenerSync->adoptMap(m_audienceMap);

    auto *progress = new MappingProgressIndicator(canvas());
    progress->addWatcher(m_matrixWatcher);

    connect(m_matrixWatcher, &QFutureWatcherBase::finished, this, &SideViewWidget::onMatrixComputationFinished);
    for (auto signal : {&Simulation::inputSignalChanged, &Simulation::frequencyBandChanged,
                        &Simulation::audioSystemChanged})
        connect(m_simulation, signal, this, &SideViewWidget::updateSpec);
    // Any change in either model may move the section line or its extent. The slot returns early
    // when neither has changed, so an unrelated edit starts no computation from here.
    for (AbstractPersistentObjectsModel *model :
         {static_cast<AbstractPersistentObjectsModel *>(m_devicesModel),
          static_cast<AbstractPersistentObjectsModel *>(m_listenerObjectsModel)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &SideViewWidget::checkForPerspectiveChange);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &SideViewWidget::checkForPerspectiveChange);
        connect(model, &QAbstractItemModel::modelReset, this, &SideViewWidget::checkForPerspectiveChange);
        connect(model, &AbstractPersistentObjectsModel::objectChanged, this,
                &SideViewWidget::checkForPerspectiveChange);
    }
    connect(m_control, &SideViewPlotControl::planeSelected, this, &SideViewWidget::checkForPerspectiveChange);
    // The cabinets of the systems, and so their heights, are their definitions' as installed now.
    if (SpeakerLibraryModel *library = manager->speakerLibraryModel()) {
        connect(library, &QAbstractItemModel::modelReset, this, [this] {
            m_speakerMap->updateAll();
            checkForPerspectiveChange();
        });
    }
    connect(m_updateTimer, &QTimer::timeout, this, &SideViewWidget::actuallyUpdateSpec);
    // Sets up the view for what the control has selected already, as no signal has announced it.
    checkForPerspectiveChange();
}

SideViewWidget::~SideViewWidget()
{
    // The timer stops first so that it can't request another computation, and the watcher is
    // disconnected so that a late result doesn't reach a view half taken down.
    m_updateTimer->stop();
    m_matrixWatcher->disconnect(this);
    // The computation ends through the main thread's event loop, which waitForFinished would block for ever.
    if (!cancelAndWait(m_matrixWatcher->future(), ComputationCancelWaitMs))
        qWarning() << "Side view closed while its computation was still running";
    // The synchronizers are children of the view and would otherwise go only in the base class
    // destructor. By then the members that the maps reach through their view pointer would be
    // gone.
    delete m_speakerSync;
    delete m_listenerSync;
    m_speakerMap.reset();
    m_audienceMap.reset();
    m_listenerMap.reset();
    delete m_matrixWatcher;
    m_currentObject.clear();
    // The spectrogram owns the raster.
    delete m_spectrogram;
}

// The stored levels stay and only their mapping to colours changes. The cached image still has the
// old colours, so it must be dropped before the replot.
void SideViewWidget::setSplLimits(const QwtInterval &limits)
{
    m_mappingData->setInterval(Qt::ZAxis, limits);
    m_spectrogram->invalidateCache();
    replot();
}

void SideViewWidget::setCurrentObject(AbstractPersistentObject *object)
{
    // The control is told even if the object is the same, so that a linked selector can return to
    // its row. This may change the section at once, before the new current object is stored; the
    // update of all items below then corrects pens and icons.
    m_control->notifyCurrentObjectChangedInEditor(object);
    if (object == m_currentObject.data())
        return;
    m_currentObject = object;
    updateAllItems();
}

void SideViewWidget::updateAllItems()
{
    // Replots asked for during the three updates are only noted and then carried out once. The
    // hold is a plain flag, not a counter, so a nested call would end it early.
    m_holdReplots = true;
    m_speakerMap->updateAll();
    m_listenerMap->updateAll();
    m_audienceMap->updateAll();
    m_holdReplots = false;
    if (std::exchange(m_replotHeld, false))
        replot();
}

void SideViewWidget::replot()
{
    if (m_holdReplots) {
        m_replotHeld = true;
        return;
    }
    QwtPlot::replot();
}

// Returns the crossings in order along the line. The outline has to repeat its first point at the
// end, because no closing edge is added here. For the square (0,0), (4,0), (4,4), (0,4), (0,0) cut
// along its diagonal, four edges report a crossing, but those at an edge's start are skipped,
// leaving (0,0) and (4,4) once each.
QVector<QPointF> SideViewWidget::intersectionsAlongLine(const QLineF &line, const QPolygonF &outline)
{
    QVector<QPointF> points;
    for (int i = 0; i + 1 < outline.size(); ++i) {
        QPointF x;
        if (QLineF(outline.at(i), outline.at(i + 1)).intersects(line, &x) != QLineF::BoundedIntersection)
            continue;
        // Through a vertex: counted once, as the end of the edge before.
        if (sameCoordinate(float(x.x()), float(outline.at(i).x())) &&
            sameCoordinate(float(x.y()), float(outline.at(i).y())))
            continue;
        points << x;
    }
    const QPointF start = line.p1();
    const QPointF dir = line.p2() - line.p1();
    // Sorted by the projection onto the line's direction, since the edges deliver their crossings
    // in outline order. Pairing neighbouring crossings into stretches depends on this.
    std::stable_sort(points.begin(), points.end(), [&](const QPointF &a, const QPointF &b) {
        return QPointF::dotProduct(a - start, dir) < QPointF::dotProduct(b - start, dir);
    });
    return points;
}

// The first point is the origin of the section, the difference to the second its direction.
// Distances are multiplied by this direction directly, so it has to have length 1. Without a
// usable selection the section runs from the origin of the plan along x.
QLineF SideViewWidget::calculateUnitVector() const
{
    switch (m_control->sectionType()) {
    case SideViewObjectsModel::SpeakerSection:
        if (const LoudspeakerSystemObject *system = m_control->currentLoudspeakerSystem())
            return system->aimLine(1);
        break;
    case SideViewObjectsModel::ListenerSection:
        if (const ListenerPosition *position = m_control->currentListenerPosition())
            return position->aimLine(1);
        break;
    case SideViewObjectsModel::NoSection:
        break;
    }
    return QLineF(0.0, 0.0, 1.0, 0.0);
}

QVector<QPointF> SideViewWidget::intersectionsWithAreas(const QLineF &line,
                                                        const QVector<ListenerAreaObject *> &areas) const
{
    QVector<QPointF> points;
    for (const ListenerAreaObject *area : areas)
        points << intersectionsAlongLine(line, area->xyPolygon());
    return points;
}

// Looks only ahead of the origin, unlike the drawing of the audience areas, which also covers what
// lies behind. The first value is the width of the distance range including both margins, the
// second the height to be shown.
std::pair<double, double> SideViewWidget::calculateExtent() const
{
    const QLineF line = calculateUnitVector();
    const QPointF origin = line.p1();
    const QLineF section(origin, origin + SectionLength * (line.p2() - line.p1()));
    const QVector<ListenerAreaObject *> areas =
        AutoSplayAlgorithm::areasCrossedByLine(section, m_listenerObjectsModel);
    const QVector<QPointF> crossings = intersectionsWithAreas(section, areas);

    double dExtent = DefaultDistanceExtent;
    if (!crossings.isEmpty()) {
        QPointF far = crossings.first();
        // Starts below zero so that a crossing right at the origin, with squared distance 0, is
        // accepted too.
        double farthest = -1.0;
        for (const QPointF &p : crossings) {
            const QPointF v = p - origin;
            const double squared = QPointF::dotProduct(v, v);
            if (squared > farthest) {
                farthest = squared;
                far = p;
            }
        }
        // The range starts one margin before the origin, so two margins are added to leave one
        // beyond the farthest crossing: 30 m with margin e gives a width of 30 + 2e, ending at 30
        // + e.
        dExtent = QLineF(origin, far).length() + 2.0 * double(m_distanceMargin);
    }

    double zExtent = 10.0;
    switch (m_control->sectionType()) {
    case SideViewObjectsModel::SpeakerSection:
        if (const LoudspeakerSystemObject *system = m_control->currentLoudspeakerSystem()) {
            // With direction 1 the height of the system is added to its position; otherwise the
            // position itself counts as its highest point.
            double zs = double(system->pos().z());
            if (system->lineArrayDirection() == 1)
                zs += ZubSystem::maxTotalHeight(system);
            double h = 0.0;
            for (const ListenerAreaObject *area : areas) {
                for (const QPointF &p : intersectionsAlongLine(section, area->xyPolygon()))
                    h = std::max(h, area->zAtPoint(p));
            }
            // Whichever is higher decides, the system or the audience at the crossings: 6.5 m
            // against 3 m gives 6.5 plus the margin. As h starts at 0, the result never falls
            // below the margin.
            zExtent = double(m_heightMargin) + std::max(h, zs);
        }
        break;
    case SideViewObjectsModel::ListenerSection:
        if (const ListenerPosition *position = m_control->currentListenerPosition())
            zExtent = double(std::max(m_minListenerSectionHeight, position->pos().z() + m_heightMargin));
        break;
    case SideViewObjectsModel::NoSection:
        break;
    }
    return {dExtent, zExtent};
}

// Compares the section with the stored one and does the costly part only when it has moved. The
// new line and extent are stored before anything is redrawn, because the items and scales read
// them from the members.
void SideViewWidget::checkForPerspectiveChange()
{
    const QLineF line = calculateUnitVector();
    const auto differs = [](double a, double b) { return std::abs(a - b) > 1e-12; };
    const bool lineChanged = differs(line.x1(), m_sectionLine.x1()) || differs(line.y1(), m_sectionLine.y1()) ||
                             differs(line.x2(), m_sectionLine.x2()) || differs(line.y2(), m_sectionLine.y2());
    if (lineChanged)
        m_sectionLine = line;
    const std::pair<double, double> e = calculateExtent();
    const bool extentChanged = !sameExtent(e.first, m_extent.first) || !sameExtent(e.second, m_extent.second);
    if (extentChanged)
        m_extent = e;
    LoudspeakerSystemObject *shown = currentViewLoudspeaker();
    // The stored pointer turns null when its system is deleted, so a system that has gone is
    // noticed as a change as long as another is shown.
    const bool shownChanged = shown != m_shownSystem.data();
    m_shownSystem = shown;
    if (!extentChanged && !lineChanged) {
        // Another system with the same section (at the same place, aimed the same way): only the aim lines move to it.
        if (shownChanged)
            updateAllItems();
        return;
    }
    // The levels of the previous section would show in a plane, or over distances, they were not computed for.
    ++m_section;
    m_spectrogram->setVisible(false);
    updatePerspective();
    // A computation still running belongs to the old perspective, so it is cancelled now and not
    // only when the timer fires. One that has already finished is caught by the section number.
    cancelUnlessFinished(m_matrixWatcher->future());
    m_updateTimer->start();
}

void SideViewWidget::updatePerspective()
{
    updateAllItems();
    adaptScalesToSize();
}

// Gives both axes the same number of metres per unit of widget size, so angles look true. For a
// widget of 600 by 300, extent 42 and margin 1, the distance span is 42 and leaves room for 21 m
// of height. A needed height of 8 keeps x at -1 to 41 and z at 0 to 21; a height of 25 widens x to
// -1 to 49.
void SideViewWidget::adaptScalesToSize()
{
    // A collapsed splitter leaves no room to scale into.
    if (width() <= 0 || height() <= 0)
        return;
    const double a = double(height()) / double(width());
    const double e = double(m_distanceMargin);
    // Rounded up without the left margin, so the right end of the axis falls on a whole metre when
    // the distance decides the scale.
    const double dSpan = std::ceil(m_extent.first - e) + e;
    const double zTop = std::ceil(m_extent.second);
    const double zFromD = a * dSpan;
    if (zTop > zFromD) {
        setAxisScale(xBottom, -e, zTop / a - e);
        setAxisScale(yLeft, 0.0, zTop);
    } else {
        setAxisScale(xBottom, -e, dSpan - e);
        setAxisScale(yLeft, 0.0, zFromD);
    }
    updateAxes();
}

void SideViewWidget::resizeEvent(QResizeEvent *event)
{
    // The scales depend on the ratio of height to width, so they follow each resize. The section
    // and its levels stay as they are.
    adaptScalesToSize();
    replot();
    QwtPlot::resizeEvent(event);
}

// For changes of the sound and not of the section: the previous levels stay visible until the new
// ones arrive, unlike after a change of perspective.
void SideViewWidget::updateSpec()
{
    cancelUnlessFinished(m_matrixWatcher->future());
    m_updateTimer->start();
}

void SideViewWidget::actuallyUpdateSpec()
{
    m_numColumns = RasterColumns;
    // Notes the section these points belong to; the result is compared with it on arrival.
    m_requestedSection = m_section;
    const double e = double(m_distanceMargin);
    const double dExtent = m_extent.first;
    const double zExtent = m_extent.second;
    m_mappingData->setInterval(Qt::XAxis, QwtInterval(-e, dExtent - e));
    m_mappingData->setInterval(Qt::YAxis, QwtInterval(0.0, zExtent));
    // The intervals have moved the raster, so the cached image no longer matches them even before
    // new values arrive.
    m_spectrogram->invalidateCache();
    const QPointF origin = m_sectionLine.p1();
    const QPointF u = m_sectionLine.p2() - m_sectionLine.p1();
    QVector<QVector3D> points;
    points.reserve(RasterColumns * RasterRows);
    // Row by row from the bottom, with the column running fastest: k = 201 is column 1 of row 1.
    // The result is read back in the same order, so this order and the column count belong
    // together. With extents of 50 and 10, cells are 0.25 m by 0.2 m and the first centre lies at
    // 0.125 - e and 0.1.
    for (int k = 0; k < RasterColumns * RasterRows; ++k) {
        const int c = k % RasterColumns;
        const int r = k / RasterColumns;
        // The raster places each value at the centre of its cell: that is where it is computed.
        const double d = dExtent / RasterColumns * (c + 0.5) - e;
        const double z = zExtent / RasterRows * (r + 0.5);
        const QPointF xy = origin + d * u;
        points << QVector3D(float(xy.x()), float(xy.y()), float(z));
    }
    m_matrixWatcher->setFuture(m_simulation->computeFieldForSelectedBand(points));
}

void SideViewWidget::onMatrixComputationFinished()
{
    const QFuture<double> future = m_matrixWatcher->future();
    // Qt reports a cancelled future as finished too, but its results may be incomplete.
    if (future.isCanceled())
        return;
    m_mappingData->setValueMatrix(future.results().toVector(), m_numColumns);
    // If the section has changed since the request, say from 4 to 5, the raster stays hidden until
    // the result for the new section arrives.
    m_spectrogram->setVisible(m_requestedSection == m_section);
    m_spectrogram->invalidateCache();
    replot();
}

// The horizontal axis of the drawing is the section's direction in the plan, the vertical axis is
// z.
ZubSystem::Projection SideViewWidget::projection() const
{
    const QPointF u = m_sectionLine.p2() - m_sectionLine.p1();
    return ZubSystem::Projection(QVector3D(float(u.x()), float(u.y()), 0.0f), QVector3D(0.0f, 0.0f, 1.0f));
}

// Drops the part of the offset that is at right angles to the section. With origin (2,0) and
// direction (0,1), the point (5,3,1.5) becomes distance 3 and height 1.5.
QPointF SideViewWidget::transformFrom3D(const QVector3D &p) const
{
    const QVector2D o(m_sectionLine.p1());
    const QVector2D u(m_sectionLine.p2() - m_sectionLine.p1());
    return QPointF(double(QVector2D::dotProduct(QVector2D(p.x(), p.y()) - o, u)), double(p.z()));
}

// Reverses transformFrom3D only for points in the plane, since the sideways offset is lost there.
QVector3D SideViewWidget::transformTo3D(const QPointF &p) const
{
    const QPointF xy = m_sectionLine.p1() + p.x() * (m_sectionLine.p2() - m_sectionLine.p1());
    return QVector3D(float(xy.x()), float(xy.y()), float(p.y()));
}

// Measured in the plan, without regard to height, and to the endless line, so an object behind the
// origin can be close to the plane as well. distanceToLine expects a direction of length 1.
float SideViewWidget::distanceFromPlane(const QVector3D &p) const
{
    const QVector2D o(m_sectionLine.p1());
    const QVector2D u = QVector2D(m_sectionLine.p2() - m_sectionLine.p1()).normalized();
    return QVector2D(p.x(), p.y()).distanceToLine(o, u);
}

// Gives 1 in the plane, 0.5 at half the visibility distance and 0 or less from that distance on.
// The result is not clamped below, and callers hide their item when it isn't positive.
float SideViewWidget::fadeFactor(const QVector3D &p) const
{
    return (m_visibilityDistance - distanceFromPlane(p)) / m_visibilityDistance;
}

LoudspeakerSystemObject *SideViewWidget::currentViewLoudspeaker() const
{
    return m_control->currentLoudspeakerSystem();
}
