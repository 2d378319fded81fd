#include "sideviewfixture.h"

#include "modelgui/gappedqwtplotcurve.h"
#include "support/eventloop.h"
#include "support/futurewait.h"
#include "support/logcapture.h"
#include "support/polygontestarea.h"
#include "system/prediction/dinfrequencyband.h"
#include "system/views/mappingdata.h"
#include "system/views/sideviewplotcontrol.h"
#include "system/views/sideviewwidget.h"
#include "system/views/speakersideplotitem.h"

#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

namespace {

class SideViewWidgetTest : public SideViewFixture
{
protected:
    void SetUp() override
    {
        SideViewFixture::SetUp();
        engine = std::make_unique<Simulation>(manager.get());
    }
    void TearDown() override
    {
        view.reset();
        SideViewFixture::TearDown();
    }

    SideViewWidget &makeView(int width = 400, int height = 200)
    {
        view = std::make_unique<SideViewWidget>(manager.get(), engine.get());
        view->resize(width, height);
        view->adaptScalesToSize();
        return *view;
    }

    std::pair<double, double> scale(int axis) const
    {
        const QwtScaleDiv &div = view->axisScaleDiv(axis);
        return {div.lowerBound(), div.upperBound()};
    }

    SideViewWidget::DoubleCurve *curvesOf(int areaId) const
    {
        ListenerObjectsModel *model = manager->listenerObjectsModel();
        return view->audienceMap()->item(model->listenerObject(model->rowById(areaId))).get();
    }

    // An area of the given outline outside the project, and the profile the view draws for it when handed it.
    std::unique_ptr<PolygonTestArea> outlineArea(int id, int type, const QVector3D &pos, const QPolygonF &outline)
    {
        return std::make_unique<PolygonTestArea>(manager->listenerObjectsModel(), id, type, pos, outline);
    }
    std::unique_ptr<SideViewWidget::DoubleCurve> profileOf(PolygonTestArea &area) const
    {
        auto curves = std::make_unique<SideViewWidget::DoubleCurve>();
        view->audienceMap()->update(&area, curves.get());
        return curves;
    }

    // The view of a hanging array over an area in front of it, once its first raster has arrived, its level range
    // 2 dB around the level at the point of the section (d, z); the array.
    LoudspeakerSystemObject *showRasterAround(const QPointF &point)
    {
        addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
        LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
        makeView();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return view->mappingData()->valueMatrix().size() == 10000; }));
        const double level = view->mappingData()->value(point.x(), point.y());
        view->setSplLimits(QwtInterval(level - 1, level + 1));
        return system;
    }

    // The canvas pixel drawn at a point of the section (d, z), after a replot.
    QRgb drawnAt(const QPointF &point) const
    {
        view->replot();
        const QImage image = view->canvas()->grab().toImage();
        const QPointF p(view->canvasMap(QwtPlot::xBottom).transform(point.x()),
                        view->canvasMap(QwtPlot::yLeft).transform(point.y()));
        return image.pixel(p.toPoint());
    }

    static QVector<QPointF> samples(const QwtPlotCurve &curve)
    {
        QVector<QPointF> list;
        for (size_t i = 0; i < curve.dataSize(); ++i)
            list << curve.sample(int(i));
        return list;
    }

    std::unique_ptr<SideViewWidget> view;
};

} // namespace

TEST_F(SideViewWidgetTest, ScalesAreEqualForTheExtentAndSize)
{
    struct Case
    {
        int width, height;
        float farEdge; // where the aim leaves the area: d extent = farEdge + 2
        float systemZ; // z extent = systemZ + 1
        std::pair<double, double> d, z;
    };
    const Case cases[] = {{400, 200, 39.3f, 6.2f, {-1, 41}, {0, 21}}, {400, 400, 8.0f, 29.0f, {-1, 29}, {0, 30}}};
    for (const Case &c : cases) {
        view.reset();
        exec("DELETE FROM listener_object_geometry; DELETE FROM listener_object; "
             "DELETE FROM line_array_component WHERE device_id=2; DELETE FROM device_loudspeaker_system; "
             "DELETE FROM device WHERE id=2");
        manager->reloadModels();
        addListener(20, 1, {5, 0, 0}, rect(2, -5, double(c.farEdge), 5));
        addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, c.systemZ});
        makeView(c.width, c.height);
        EXPECT_NEAR(view->extent().first, double(c.farEdge) + 2.0, 1e-5);
        EXPECT_NEAR(view->extent().second, double(c.systemZ) + 1.0, 1e-5);
        EXPECT_EQ(scale(QwtPlot::xBottom), c.d) << c.width << "x" << c.height;
        EXPECT_EQ(scale(QwtPlot::yLeft), c.z) << c.width << "x" << c.height;
    }

    // A collapsed splitter leaves the scales as they were.
    view->resize(0, 200);
    view->adaptScalesToSize();
    EXPECT_EQ(scale(QwtPlot::xBottom), cases[1].d);
}

TEST_F(SideViewWidgetTest, HeightOfInterestBySection)
{
    struct Case
    {
        const char *type;
        QVector<QPair<QString, double>> components;
        float z;
        double zExtent;
    };
    const Case cases[] = {
        {"hang", {{"H", 0}, {"K", 0}}, 3.0f, 4.0},
        // Without a type: a listener position at z.
        {nullptr, {}, 1.2f, 5.0},
        {nullptr, {}, 6.0f, 7.0},
    };
    for (const Case &c : cases) {
        view.reset();
        exec("DELETE FROM listener_object; DELETE FROM line_array_component WHERE device_id=2; "
             "DELETE FROM device_loudspeaker_system; DELETE FROM device WHERE id=2");
        manager->reloadModels();
        if (c.type)
            addSystem(2, c.type, c.components, {0, 0, c.z});
        else
            addListener(10, 0, {0, 0, c.z});
        makeView();
        EXPECT_NEAR(view->extent().second, c.zExtent, 1e-5) << (c.type ? c.type : "position") << " at " << c.z;
        // No area ahead: the section keeps its 50 m.
        EXPECT_DOUBLE_EQ(view->extent().first, 50.0);
    }
}

// Cabinets of 0.5 m: a standing array reaches above its base.
class SideViewTallCabinets : public SideViewWidgetTest
{
protected:
    QJsonArray pivot() const override { return QJsonArray {0.0, 0.0, -0.5}; }
};

TEST_F(SideViewTallCabinets, StandingArrayAddsItsHeight)
{
    addSystem(2, "stand", {{"S", 0}, {"K", 0}, {"K", 0}, {"K", 0}}, {0, 0, 3});
    makeView();
    EXPECT_NEAR(view->extent().second, 3.0 + 1.5 + 1.0, 1e-5);
    view.reset();
    exec("UPDATE device_loudspeaker_system SET system_type='hang'; UPDATE line_array_component SET component_type='H' "
         "WHERE component_type='S'");
    manager->reloadModels();
    makeView();
    EXPECT_NEAR(view->extent().second, 3.0 + 1.0, 1e-5);
}

TEST_F(SideViewWidgetTest, OnlyRealSectionChangesRequestARaster)
{
    addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    makeView();
    QTimer *debounce = view->updateTimer();
    EXPECT_EQ(debounce->interval(), 10);
    EXPECT_TRUE(debounce->isSingleShot());
    QSignalSpy requests(view->matrixWatcher(), &QFutureWatcherBase::started);
    // The first raster.
    if (debounce->isActive()) {
        ASSERT_TRUE(TestSupport::fireTimer(debounce));
        ASSERT_TRUE(TestSupport::waitForSignals(requests));
    }
    requests.clear();

    system->set(QStringLiteral("name"), QStringLiteral("Renamed"));
    EXPECT_FALSE(debounce->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests.count(), 0);

    system->set(QStringLiteral("ls.pos_z"), 9.0);
    ASSERT_TRUE(TestSupport::fireTimer(debounce));
    EXPECT_TRUE(TestSupport::waitForSignals(requests));
    EXPECT_EQ(requests.count(), 1);
    EXPECT_NEAR(view->extent().second, 10.0, 1e-5);

    // Two engine signals 5 ms apart, with no event processed between them: one request.
    requests.clear();
    emit engine->inputSignalChanged();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5) {
    }
    emit engine->frequencyBandChanged();
    ASSERT_TRUE(TestSupport::fireTimer(debounce));
    EXPECT_FALSE(debounce->isActive());
    EXPECT_TRUE(TestSupport::waitForSignals(requests));
    EXPECT_EQ(requests.count(), 1);
}

TEST_F(SideViewWidgetTest, RasterCoversTheSection)
{
    addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    makeView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->mappingData()->valueMatrix().size() == 10000; }, TestSupport::WillHappenMs));
    EXPECT_EQ(view->mappingData()->numColumns(), 200);
    const QwtInterval x = view->mappingData()->interval(Qt::XAxis);
    EXPECT_DOUBLE_EQ(x.minValue(), -1.0);
    EXPECT_DOUBLE_EQ(x.maxValue(), 31.0);
    EXPECT_DOUBLE_EQ(view->mappingData()->interval(Qt::YAxis).maxValue(), 9.0);
}

// The raster's computation ends through the main thread's event loop: a view destroyed while it runs must not wait
// for it the way that blocks that loop. In a child process, so that a hang ends there at the alarm.
TEST_F(SideViewWidgetTest, DestroyedWhileItsRasterIsComputedItGoesAtOnce)
{
    addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    QVector<QPair<QString, double>> cabinets {{"H", 0}};
    for (int k = 0; k < 12; ++k)
        cabinets.append({"K", 1});
    addSystem(2, "hang", cabinets, {0, 0, 8});
    engine->setActive(true);
    EXPECT_EXIT(
        {
            makeView();
            QFutureWatcher<double> *watcher = view->matrixWatcher();
            if (!TestSupport::waitUntil([&] { return watcher->isStarted() && !watcher->isFinished(); }, 20000))
                std::_Exit(2);
            alarm(60);
            view.reset();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// What the raster shows at a place of the section is the level predicted there: each value is drawn where it was
// computed, not half a cell beside it. Close to the array the level changes fast enough across a cell to tell.
TEST_F(SideViewWidgetTest, TheRasterShowsAtAPlaceTheLevelPredictedThere)
{
    addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Octave, 6));
    engine->setActive(true);
    // The view starts with the array's system in place.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return !engine->isBuilding() && engine->currentSystem().first.speakers.size() == 1; }));
    makeView();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return view->matrixWatcher()->isFinished() && view->mappingData()->valueMatrix().size() == 10000; }));
    const QPointF places[] = {{1.3, 6.7}, {3.05, 7.4}, {4.1, 3.3}, {12.2, 1.2}};
    for (const QPointF &place : places) {
        SCOPED_TRACE(QString("(%1, %2)").arg(place.x()).arg(place.y()).toStdString());
        const QFuture<double> level = engine->computeFieldForSelectedBand({view->transformTo3D(place)});
        ASSERT_TRUE(TestSupport::waitForFuture(level));
        ASSERT_EQ(level.resultCount(), 1);
        ASSERT_TRUE(std::isfinite(level.result()));
        // Bilinear interpolation between samples under a fifth of a metre apart is good to a few thousandths of a dB.
        EXPECT_NEAR(view->mappingData()->value(place.x(), place.y()), level.result(), 0.02);
    }
}

// The drawn raster is kept from one refresh to the next: a new level range must replace it.
TEST_F(SideViewWidgetTest, DrawnRasterFollowsANewLevelRange)
{
    // Between the grid lines, the floor and the cabinets' aim lines.
    const QPointF probe(15.4, 3.6);
    const auto drawnAtProbe = [&] { return drawnAt(probe); };
    showRasterAround(probe);
    const double level = view->mappingData()->value(probe.x(), probe.y());
    const QRgb middle = drawnAtProbe();
    EXPECT_EQ(drawnAtProbe(), middle);
    view->setSplLimits(QwtInterval(level + 10, level + 20));
    const QRgb below = drawnAtProbe();
    EXPECT_NE(below, middle);
    view->setSplLimits(QwtInterval(level - 20, level - 10));
    EXPECT_NE(drawnAtProbe(), below);
}

// Levels belong to the plane they were computed in: until the grid of a moved section arrives, none is drawn.
TEST_F(SideViewWidgetTest, ARasterIsDrawnOnlyInTheSectionItWasComputedFor)
{
    const QPointF probe(15.4, 3.6);
    LoudspeakerSystemObject *system = showRasterAround(probe);
    const QRgb raster = drawnAt(probe);

    // The new grid is requested; its end reaches the view only through the event loop.
    system->set(QStringLiteral("ls.pos_y"), 2.0);
    ASSERT_NE(view->sectionLine().y1(), 0.0);
    ASSERT_TRUE(TestSupport::fireTimer(view->updateTimer()));
    EXPECT_NE(drawnAt(probe), raster);

    EXPECT_TRUE(TestSupport::waitUntil([&] { return drawnAt(probe) == raster; }));
}

TEST_F(SideViewWidgetTest, ListenerPinsFadeWithDistanceFromThePlane)
{
    // No system: the first position's direction is the section.
    addListener(9, 0, {0, 0, 1.7f});
    addListener(10, 0, {5, 3, 1.2f});
    addListener(11, 0, {5, -15, 1.2f});
    makeView();
    ListenerObjectsModel *model = manager->listenerObjectsModel();
    auto near = view->listenerMap()->item(model->listenerObject(model->rowById(10)));
    auto far = view->listenerMap()->item(model->listenerObject(model->rowById(11)));
    ASSERT_TRUE(near && far);
    EXPECT_TRUE(near->isVisible());
    EXPECT_FALSE(far->isVisible());
    EXPECT_NEAR(near->value().x(), 5.0, 1e-6);
    EXPECT_NEAR(near->value().y(), 1.2, 1e-6);

    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QwtScaleMap xMap, yMap;
    xMap.setPaintInterval(0, 100);
    xMap.setScaleInterval(0, 10);
    yMap.setPaintInterval(100, 0);
    yMap.setScaleInterval(0, 10);
    QPainter painter(&image);
    near->draw(&painter, xMap, yMap, QRectF(0, 0, 100, 100));
    painter.end();
    int alpha = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    EXPECT_NEAR(alpha, 0.8 * 255, 2);
}

TEST_F(SideViewWidgetTest, AudienceProfilesAlongTheSection)
{
    addListener(20, 1, {20, 0, 1.5f}, rect(10, -5, 30, 5));
    addListener(21, 1, {20, 0, 2.0f}, rect(10, 10, 30, 20) /* not cut */);
    // Outlines of other shapes, handed to the view directly.
    const auto curvedArea = outlineArea(22, 4, {0, 0, 2.0f},
                                        QPolygonF({QPointF(40, -5), QPointF(60, -5), QPointF(60, 5), QPointF(40, 5)}));
    // A corner on the section, then out through the opposite side.
    const auto cornerArea = outlineArea(23, 1, {0, 0, 0}, QPolygonF({QPointF(70, 0), QPointF(80, -5), QPointF(80, 5)}));
    // A U open towards +y: the section cuts its two legs.
    const auto uArea = outlineArea(24, 1, {0, 0, 3},
                                   QPolygonF({QPointF(90, -2), QPointF(100, -2), QPointF(100, 1), QPointF(98, 1),
                                              QPointF(98, -1), QPointF(92, -1), QPointF(92, 1), QPointF(90, 1)}));
    addListener(25, 1, {0, 0, 0}, rect(-30, -5, -10, 5));
    makeView();
    const auto curvedProfile = profileOf(*curvedArea);
    const auto cornerProfile = profileOf(*cornerArea);
    const auto uProfile = profileOf(*uArea);

    const QVector<QPointF> rectangle = samples(*curvesOf(20)->border);
    ASSERT_EQ(rectangle.size(), 3);
    EXPECT_TRUE(std::isnan(rectangle.at(0).x()));
    EXPECT_EQ(rectangle.at(1), QPointF(10, 1.5));
    EXPECT_EQ(rectangle.at(2), QPointF(30, 1.5));
    EXPECT_EQ(samples(*curvesOf(20)->colour).mid(1), rectangle.mid(1));
    EXPECT_FALSE(curvesOf(20)->border->testCurveAttribute(QwtPlotCurve::Fitted));

    EXPECT_FALSE(curvesOf(21)->border->isVisible());

    // A curved area: about two samples per metre of its 20 m, both ends included, fitted.
    const QVector<QPointF> curved = samples(*curvedProfile->border);
    ASSERT_EQ(curved.size(), 41);
    EXPECT_DOUBLE_EQ(curved.at(1).x(), 40.0);
    EXPECT_DOUBLE_EQ(curved.last().x(), 60.0);
    EXPECT_NEAR(curved.at(2).x() - curved.at(1).x(), 20.0 / 39.0, 1e-5);
    EXPECT_TRUE(curvedProfile->border->testCurveAttribute(QwtPlotCurve::Fitted));

    const QVector<QPointF> corner = samples(*cornerProfile->border);
    ASSERT_EQ(corner.size(), 3);
    EXPECT_EQ(corner.at(1), QPointF(70, 0));
    EXPECT_EQ(corner.at(2), QPointF(80, 0));

    const QVector<QPointF> legs = samples(*uProfile->border);
    ASSERT_EQ(legs.size(), 6);
    EXPECT_TRUE(std::isnan(legs.at(3).y()));
    EXPECT_EQ(legs.at(1).x(), 90.0);
    EXPECT_EQ(legs.at(2).x(), 92.0);
    EXPECT_EQ(legs.at(4).x(), 98.0);
    EXPECT_EQ(legs.at(5).x(), 100.0);

    const QVector<QPointF> behind = samples(*curvesOf(25)->border);
    ASSERT_EQ(behind.size(), 3);
    EXPECT_EQ(behind.at(1).x(), -30.0);
    EXPECT_EQ(behind.at(2).x(), -10.0);
}

TEST_F(SideViewWidgetTest, FiveCrossingsHideTheAreaWithAWarning)
{
    // Both sides, a notch that dips under the section and a spike that only touches it.
    const auto area = outlineArea(20, 1, {0, 0, 0},
                                  QPolygonF({QPointF(0, -1), QPointF(10, -1), QPointF(10, 1), QPointF(8, 1),
                                             QPointF(7.5, -0.5), QPointF(7, 1), QPointF(6, 1), QPointF(5, 0),
                                             QPointF(4, 1), QPointF(0, 1)}));
    makeView();
    LogCapture log;
    const auto profile = profileOf(*area);
    EXPECT_FALSE(profile->border->isVisible());
    EXPECT_FALSE(profile->colour->isVisible());
    EXPECT_TRUE(log.contains("NOT IMPLEMENTED"));
    EXPECT_TRUE(log.contains("has 5 intersecs"));
}

TEST_F(SideViewWidgetTest, VertexOnAnAxisCountsOnce)
{
    // The section runs along y; cos 270 degrees leaves the crossing a hair off x = 0, where the relative test fails.
    const double phi = 270.0 * 0.017453292519943295;
    const QPointF u(std::cos(phi), -std::sin(phi));
    const QLineF line(-5000 * u, 5000 * u);
    const QPolygonF triangle({QPointF(0, 7), QPointF(5, 20), QPointF(-5, 20), QPointF(0, 7)});
    const QVector<QPointF> points = SideViewWidget::intersectionsAlongLine(line, triangle);
    ASSERT_EQ(points.size(), 2);
    EXPECT_NEAR(points.at(0).y(), 7.0, 1e-9);
    EXPECT_NEAR(points.at(1).y(), 20.0, 1e-9);
}

// A sector area of the project cut by the section of a system standing at `system` and aimed along `aim` degrees.
struct SectorCutCase
{
    const char *name;
    int type;
    QPointF apex;
    double phi;
    double theta;
    double innerRadius; // 0 for a circular sector
    double outerRadius;
    QPointF system;
    double aim;
    int crossings;
};

class SectorProfileTest : public SideViewWidgetTest, public ::testing::WithParamInterface<SectorCutCase>
{
protected:
    // Inside the wedge of bearings phi +- theta/2 about the apex, between the radii.
    static bool insideSector(const SectorCutCase &c, const QPointF &q)
    {
        const QPointF v = q - c.apex;
        const double r = std::hypot(v.x(), v.y());
        if (r < c.innerRadius || r > c.outerRadius)
            return false;
        const double bearing = std::atan2(v.y(), v.x()) * 57.29577951308232;
        return std::abs(std::remainder(bearing - c.phi, 360.0)) <= c.theta / 2;
    }
};

TEST_P(SectorProfileTest, ProfileCoversWhereTheSectionRunsInsideTheArea)
{
    const SectorCutCase &c = GetParam();
    QVector<QPointF> shape {QPointF(c.type == 5 ? c.innerRadius : c.outerRadius, c.theta)};
    if (c.type == 5)
        shape << QPointF(c.outerRadius, 0);
    addShapedArea(20, c.type, QVector3D(float(c.apex.x()), float(c.apex.y()), 1.0f), c.phi, shape);
    addSystem(2, "hang", {{"H", 0}, {"K", 0}}, QVector3D(float(c.system.x()), float(c.system.y()), 8.0f), c.aim);
    makeView();
    ASSERT_EQ(view->sectionLine().p1(), c.system);
    const QPointF u = view->sectionLine().p2() - view->sectionLine().p1();
    ListenerObjectsModel *model = manager->listenerObjectsModel();
    auto *area = qobject_cast<ListenerAreaObject *>(model->listenerObject(model->rowById(20)));
    ASSERT_NE(area, nullptr);
    const QLineF line(c.system - 5000 * u, c.system + 5000 * u);
    ASSERT_EQ(SideViewWidget::intersectionsAlongLine(line, area->xyPolygon()).size(), c.crossings);

    // The drawn stretches as ranges of the distance along the section.
    QVector<std::pair<double, double>> stretches;
    const SideViewWidget::DoubleCurve *curves = curvesOf(20);
    if (curves->border->isVisible()) {
        for (const QPointF &s : samples(*curves->border)) {
            if (std::isnan(s.x()))
                stretches.append({s.x(), s.x()});
            else if (std::isnan(stretches.last().first))
                stretches.last() = {s.x(), s.x()};
            else
                stretches.last().second = s.x();
        }
    }
    const auto drawn = [&](double d) {
        return std::any_of(stretches.begin(), stretches.end(),
                           [&](const std::pair<double, double> &s) { return s.first <= d && d <= s.second; });
    };
    // Every point of the section half a metre or more from the area's border is drawn exactly when it lies inside
    // the area (the outline follows the arcs as the painter flattens them, to within that).
    int inside = 0;
    for (double d = -250.0; d <= 250.0; d += 0.1) {
        const bool in = insideSector(c, c.system + d * u);
        if (in != insideSector(c, c.system + (d - 0.5) * u) || in != insideSector(c, c.system + (d + 0.5) * u))
            continue;
        inside += in;
        EXPECT_EQ(drawn(d), in) << "at d = " << d;
    }
    EXPECT_EQ(curves->border->isVisible(), inside > 0);
}

// The apex of the wide sectors stands 10 m north of the system: the system's aim first touches the sector's
// southern corner, then passes the missing quarter, enters through the western edge and leaves through the arc.
const SectorCutCase sectorCutCases[] = {
    {"CircularSectorCrossedTwice", 4, {50, -10}, 90, 60, 0, 20, {0, 0}, 0, 2},
    {"AnnularSectorTouchingItsInnerArc", 5, {100, -8}, 90, 120, 8, 15, {0, 0}, 0, 3},
    {"AnnularSectorCutThroughItsHole", 5, {150, -5}, 90, 120, 8, 15, {0, 0}, 0, 4},
    {"CircularSectorTouchedAtACornerFirst", 4, {0, 10}, 45, 270, 0, 10, {0, 0}, 180 + 50.19442890773481, 3},
    {"AnnularSectorTouchedAtACornerFirst", 5, {0, 10}, 45, 270, 4, 10, {0, 0}, 180 + 50.19442890773481, 3},
};

INSTANTIATE_TEST_SUITE_P(Sections, SectorProfileTest, ::testing::ValuesIn(sectorCutCases),
                         [](const ::testing::TestParamInfo<SectorCutCase> &info) { return info.param.name; });

TEST_F(SideViewWidgetTest, CurrentObjectStandsOut)
{
    addListener(20, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    addListener(21, 1, {20, 0, 0}, rect(35, -5, 40, 5));
    LoudspeakerSystemObject *shown = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    LoudspeakerSystemObject *other = addSystem(3, "hang", {{"H", 0}, {"K", 0}}, {0, 2, 8});
    makeView();
    ASSERT_EQ(view->currentViewLoudspeaker(), shown);
    EXPECT_TRUE(view->speakerMap()->item(shown)->aimLinesVisible());
    EXPECT_FALSE(view->speakerMap()->item(other)->aimLinesVisible());
    EXPECT_NEAR(view->speakerMap()->item(other)->opacity(), (15.0 - 2.0) / 15.0, 1e-6);

    ListenerObjectsModel *model = manager->listenerObjectsModel();
    view->setCurrentObject(model->listenerObject(model->rowById(20)));
    EXPECT_EQ(curvesOf(20)->border->pen().widthF(), 5.0);
    EXPECT_EQ(curvesOf(20)->colour->pen().widthF(), 3.0);
    EXPECT_EQ(curvesOf(21)->border->pen().widthF(), 3.0);
    EXPECT_EQ(curvesOf(21)->colour->pen().widthF(), 1.0);
    EXPECT_EQ(curvesOf(20)->colour->pen().color(), QColor("#20a040"));

    // Linked, choosing the other system in the editor shows its section.
    view->setCurrentObject(other);
    EXPECT_EQ(view->currentViewLoudspeaker(), other);
    EXPECT_NEAR(view->sectionLine().y1(), 2.0, 1e-9);
    EXPECT_TRUE(view->speakerMap()->item(other)->aimLinesVisible());
    EXPECT_FALSE(view->speakerMap()->item(shown)->aimLinesVisible());
    EXPECT_EQ(curvesOf(20)->border->pen().widthF(), 3.0);
}

// Two systems at one place, aimed the same way, share one section: choosing the other in the list must still draw
// the aim lines of the system chosen, and only those.
TEST_F(SideViewWidgetTest, AimLinesFollowTheSystemChosenForTheSameSection)
{
    LoudspeakerSystemObject *first = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    LoudspeakerSystemObject *second = addSystem(3, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 8});
    makeView();
    auto *selector = view->control()->findChild<QComboBox *>("planeSelector");
    ASSERT_NE(selector, nullptr);
    const struct
    {
        int row;
        LoudspeakerSystemObject *shown;
        LoudspeakerSystemObject *other;
    } cases[] = {{1, second, first}, {0, first, second}};
    for (const auto &c : cases) {
        selector->setCurrentIndex(c.row);
        emit selector->activated(c.row);
        ASSERT_EQ(view->currentViewLoudspeaker(), c.shown);
        EXPECT_TRUE(view->speakerMap()->item(c.shown)->aimLinesVisible()) << "row " << c.row;
        EXPECT_FALSE(view->speakerMap()->item(c.other)->aimLinesVisible()) << "row " << c.row;
    }
}

namespace {

// Installing, updating or removing a speaker definition changes what the systems of the project look like: the view
// draws them as the library has them now, as the rigging plot does.
TEST_F(SideViewWidgetTest, CabinetsFollowTheSpeakerLibrary)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 5}}, {0, 0, 8});
    makeView();
    const auto lines = [&] { return view->speakerMap()->item(system)->cabinetLines().size(); };
    const int drawn = lines();
    ASSERT_GT(drawn, 0);

    const QString copy = path(QStringLiteral("rig.wox"));
    ASSERT_TRUE(QFile::copy(QDir(path(QStringLiteral("library/speaker_library"))).filePath("rig.wox"), copy));
    ASSERT_TRUE(library->uninstallWox(QStringLiteral("rig")));
    EXPECT_EQ(lines(), 0) << "the removed definition's cabinets are still drawn";
    ASSERT_TRUE(library->importWox(copy, QStringLiteral("rig")));
    EXPECT_EQ(lines(), drawn) << "the installed definition's cabinets are not drawn";
}

} // namespace
