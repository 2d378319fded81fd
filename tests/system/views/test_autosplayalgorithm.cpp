#include "sideviewfixture.h"

#include "support/futurewait.h"
#include "support/logcapture.h"
#include "system/prediction/simulation.h"
#include "system/views/autosplayalgorithm.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double RadToDeg = 57.29577951308232;

struct SplayCase
{
    const char *name;
    QVector<QPair<QString, double>> components;
    QVector3D systemPos;
    QVector<double> expected; // mount angles after the run, component order
};

// A hanging array at 5 m over a level floor at 0 m aimed along +x at an area from 10 m to 30 m (the span from
// (30, -5) to (10, -5)), unless the case moves the system.
const SplayCase SplayCases[] = {
    {"frame and four cabinets",
     {{"H", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}},
     {0, 0, 5},
     {0.30485, 10, 2, 4, 5}},
    // The subwoofer aims at the first cabinet's segment and uses none of its own.
    {"subwoofer first",
     {{"H", 0}, {"U", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}},
     {0, 0, 5},
     {0.30485, 10, 0, 2, 4, 5}},
    {"subwoofer after the last cabinet keeps its angle",
     {{"H", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"U", 7}},
     {0, 0, 5},
     {0.30485, 10, 2, 4, 5, 7}},
    {"one cabinet writes no angle", {{"K", 3}}, {0, 0, 5}, {3}},
    // Standing over the area at 20 m: the span runs from the far edge at 10 m ahead to the floor under the system.
    {"system inside the area",
     {{"H", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}},
     {20, 0, 5},
     {19.74488, 10, 9, 10, 10}},
    // No full-range cabinet: no segment to aim at.
    {"subwoofers only", {{"H", 2}, {"U", 3}, {"U", 4}}, {0, 0, 5}, {2, 3, 4}},
};

class AutoSplayRun : public SideViewFixture, public testing::WithParamInterface<SplayCase>
{
};

} // namespace

TEST_P(AutoSplayRun, WritesTheSnappedAnglesAndClearsTheManualPinpoint)
{
    const SplayCase &c = GetParam();
    auto *area = qobject_cast<ListenerAreaObject *>(addListener(10, 1, {20, 0, 0}, rect(10, -5, 30, 5)));
    ASSERT_TRUE(area);
    LoudspeakerSystemObject *system = addSystem(2, "hang", c.components, c.systemPos);
    ASSERT_TRUE(system);
    ASSERT_TRUE(system->isManualPinpoint());
    AutoSplayAlgorithm algorithm(manager.get(), nullptr);

    algorithm.run(system, {area});

    ASSERT_EQ(system->nComponents(), c.expected.size());
    for (int i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR(system->component(i)->mountAngle(), c.expected.at(i), 1e-4) << "component " << i;
    EXPECT_FALSE(system->isManualPinpoint());
}

INSTANTIATE_TEST_SUITE_P(Cases, AutoSplayRun, testing::ValuesIn(SplayCases),
                         [](const testing::TestParamInfo<SplayCase> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

using AutoSplayAlgorithmTest = SideViewFixture;

// A trapezium widening from 10 m (front at x 10) to 30 m (back at x 30), with an array 5 m above its floor aimed
// along +x through one of its front corners: the span runs from that corner to the back edge, as over the
// rectangle of the first case, on either side.
TEST_F(AutoSplayAlgorithmTest, AnAimThroughACornerSpansTheWholeArea)
{
    int id = 20;
    for (const float side : {5.0f, -5.0f}) {
        auto *area = qobject_cast<ListenerAreaObject *>(
            addShapedArea(id, 2, {10, 0, 0}, 0.0, {QPointF(20, 10), QPointF(0, 30)}));
        ASSERT_TRUE(area);
        ASSERT_EQ(area->xyPolygon().at(side > 0 ? 1 : 0), QPointF(10, side));
        LoudspeakerSystemObject *system
            = addSystem(id + 1, "hang", {{"H", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}}, {0, side, 5});
        ASSERT_TRUE(system);
        AutoSplayAlgorithm(manager.get(), nullptr).run(system, {area});
        const QVector<double> expected {0.30485, 10, 2, 4, 5};
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(system->component(i)->mountAngle(), expected.at(i), 1e-4)
                << "side " << side << " component " << i;
        // Each case on its own project rows.
        area->remove();
        system->remove();
        id += 2;
    }
}

// A triangle (a trapezium without front width) whose tip at (20, 0) the aim along +x only touches: the area covers
// that point of the section and nothing under the system, which stands outside it. Every cabinet aims at the tip.
TEST_F(AutoSplayAlgorithmTest, AnAimTouchingOnlyACornerSpansThatCorner)
{
    auto *area
        = qobject_cast<ListenerAreaObject *>(addShapedArea(10, 2, {20, 0, 0}, 90.0, {QPointF(20, 0), QPointF(0, 20)}));
    ASSERT_TRUE(area);
    ASSERT_EQ(area->xyPolygon().first(), QPointF(20, 0));
    LoudspeakerSystemObject *system
        = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}}, {0, 0, 5});
    ASSERT_TRUE(system);
    AutoSplayAlgorithm algorithm(manager.get(), nullptr);
    ASSERT_EQ(algorithm.findAreasCrossedByLine(system->aimLine(5000)).size(), 1);

    algorithm.run(system, {area});

    // 5 m down over 20 m: 14.036 degrees, of which the first cabinet's connection takes 10.
    const double expected[] = {std::atan2(5.0, 20.0) * RadToDeg - 10.0, 10, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(system->component(i)->mountAngle(), expected[i], 1e-4) << "component " << i;
}

TEST_F(AutoSplayAlgorithmTest, RunWithoutSystemDoesNothing)
{
    auto *area = qobject_cast<ListenerAreaObject *>(addListener(10, 1, {20, 0, 0}, rect(10, -5, 30, 5)));
    AutoSplayAlgorithm algorithm(manager.get(), nullptr);
    algorithm.run(nullptr, {area});
    SUCCEED() << "a system destroyed while the dialog was open is no fault";
}

TEST_F(AutoSplayAlgorithmTest, CrossingIncludesCornersAndFollowsTheAim)
{
    struct Case
    {
        QLineF line;
        bool crossed;
    };
    const QPolygonF square = rect(10, 0, 20, 10) << QPointF(10, 0);
    const Case cases[] = {
        {QLineF(0, 0, 5000, 0), true}, // along an edge
        {QLineF(0, 10, 20, -10), true}, // touching only the corner (10, 0)
        {QLineF(0, 9.9, 20, -10.1), false}, // just past the corner
        {QLineF(0, 5, -5000, 5), false}, // pointing away
        {QLineF(15, 5, 15, 6), false}, // inside, not reaching an edge
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutoSplayAlgorithm::isCrossedBy(c.line, square), c.crossed) << c.line.x1() << "," << c.line.y1();
    EXPECT_FALSE(AutoSplayAlgorithm::isCrossedBy(QLineF(0, 0, 100, 0), QPolygonF({QPointF(10, 0)})));
}

TEST_F(AutoSplayAlgorithmTest, CanRunWhileTheAimCrossesAnArea)
{
    addListener(10, 1, {0, 40, 0}, rect(-5, 30, 5, 50));
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 5}, 0.0);
    AutoSplayAlgorithm algorithm(manager.get(), nullptr);
    EXPECT_FALSE(algorithm.canRunForSpeaker(system));
    // dir_phi turns the aim towards -y: 270 degrees points at +y.
    system->set(QStringLiteral("ls.dir_phi"), 270.0);
    EXPECT_TRUE(algorithm.canRunForSpeaker(system));
    ASSERT_EQ(algorithm.findAreasCrossedByLine(system->aimLine(5000)).size(), 1);
    EXPECT_FALSE(algorithm.canRunForSpeaker(nullptr));
}

TEST_F(AutoSplayAlgorithmTest, AvailabilityFollowsAreasNotPositions)
{
    addListener(10, 1, {20, 0, 0}, rect(10, -5, 30, 5));
    addListener(11, 0, {5, 5, 1.2f});
    ListenerObjectsModel *model = manager->listenerObjectsModel();
    AutoSplayAlgorithm algorithm(manager.get(), nullptr);
    QSignalSpy spy(&algorithm, &AutoSplayAlgorithm::availabilityMayHaveChanged);
    const int areaRow = model->rowById(10);
    const int positionRow = model->rowById(11);

    struct Case
    {
        int row;
        const char *key;
        int emitted;
    };
    const Case cases[] = {{areaRow, "rect.pos_x", 1},   {areaRow, "pos_y", 1},   {areaRow, "dir_phi", 1},
                          {areaRow, "name", 0},         {areaRow, "colour", 0},  {positionRow, "pos_x", 0},
                          {positionRow, "dir_phi", 0},  {areaRow, "Pos_x", 0}};
    for (const Case &c : cases) {
        spy.clear();
        emit model->objectChanged(c.row, QString::fromLatin1(c.key));
        EXPECT_EQ(spy.count(), c.emitted) << c.key << " on row " << c.row;
    }

    spy.clear();
    addListener(12, 1, {0, 0, 0}, rect(0, 0, 1, 1));
    EXPECT_GE(spy.count(), 1) << "insertion";
    spy.clear();
    model->listenerObject(model->rowById(12))->remove();
    model->reload();
    EXPECT_GE(spy.count(), 1) << "removal";
}

TEST_F(AutoSplayAlgorithmTest, ResizingAnAreaReEvaluatesAvailability)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 5});
    // A trapezium 20 m long and 10 m wide beside the aim.
    ListenerObject *area = addShapedArea(10, 2, {10, 20, 0}, 0.0, {QPointF(20, 10), QPointF(0, 10)});
    ASSERT_TRUE(system && area);
    AutoSplayAlgorithm algorithm(manager.get(), nullptr);
    ASSERT_FALSE(algorithm.canRunForSpeaker(system));
    QSignalSpy spy(&algorithm, &AutoSplayAlgorithm::availabilityMayHaveChanged);
    // Its back edge widened to 60 m reaches across the aim.
    area->set(QStringLiteral("geom2.pos_y"), 60.0);
    EXPECT_GE(spy.count(), 1);
    EXPECT_TRUE(algorithm.canRunForSpeaker(system));
}

// One splay moves every cabinet of a 24-cabinet array: the prediction builds the audio system once for it, not once per
// cabinet (each walking every system of the project), and predicts what an engine started on the splayed array does.
TEST_F(AutoSplayAlgorithmTest, OneSplayRebuildsThePredictionOnce)
{
    auto *area = qobject_cast<ListenerAreaObject *>(addListener(10, 1, {20, 0, 0}, rect(10, -5, 30, 5)));
    QVector<QPair<QString, double>> components {{"H", 0}};
    for (int k = 1; k < 24; ++k)
        components << qMakePair(QStringLiteral("K"), 0.0);
    LoudspeakerSystemObject *system = addSystem(2, "hang", components, {0, 0, 5});
    ASSERT_TRUE(system && area);
    engine = std::make_unique<Simulation>(manager.get());
    engine->setActive(true);
    const auto built = [](const Simulation *simulation) {
        return !simulation->isBuilding() && simulation->currentSystem().first.speakers.size() == 1;
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return built(engine.get()); }));

    LogCapture log;
    AutoSplayAlgorithm(manager.get(), nullptr).run(system, {area});
    bool moved = false;
    for (int i = 0; i < system->nComponents(); ++i)
        moved = moved || system->component(i)->mountAngle() != 0.0;
    ASSERT_TRUE(moved);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !engine->isBuilding(); }));
    EXPECT_EQ(log.texts().filter(QStringLiteral("Rebuilding the audio system")).size(), 1)
        << log.texts().join('\n').toStdString();

    Simulation fresh(manager.get());
    fresh.setActive(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return built(&fresh); }));
    const QVector<double> frequencies {250.0, 1000.0, 4000.0};
    const QVector3D listener(20.0f, 0.0f, 1.2f);
    const QFuture<QVector<QPointF>> splayed = engine->computeFrequencyResponse(listener, frequencies);
    const QFuture<QVector<QPointF>> expected = fresh.computeFrequencyResponse(listener, frequencies);
    ASSERT_TRUE(TestSupport::waitForFuture(splayed));
    ASSERT_TRUE(TestSupport::waitForFuture(expected));
    ASSERT_TRUE(splayed.resultCount() == 1 && expected.resultCount() == 1);
    EXPECT_EQ(splayed.result(), expected.result());
}

// Real arrays with cabinets 0.5 m tall on frames of no height: after the run every full-range cabinet's forward
// axis, taken from its transform, points from its place in the straight array at the middle of its piece of the span.
// The first cabinet of a hanging array points there exactly (its frame takes up the rest); the others within half an
// allowed step of 1 degree.
class AutoSplayAim : public SideViewFixture
{
protected:
    QJsonArray pivot() const override { return QJsonArray {0.0, 0.0, -0.5}; }

    // Elevation of the cabinet's forward axis, from its transform, and of the line from the cabinet's middle in the
    // straight array (cabinet k spans 0.5 (k - 1) to 0.5 k below a hanging frame, above a standing one) to the
    // target, in degrees.
    static std::pair<double, double> aim(LoudspeakerSystemObject *system, int index, double targetD, double targetZ)
    {
        const QelAlgo::AffineTransformation t = system->componentTransformations().at(index);
        const QelAlgo::Point o = t.toParent({0.0, 0.0, 0.0});
        const QelAlgo::Point x = t.toParent({1.0, 0.0, 0.0});
        const double axis = std::atan2(x.z - o.z, x.x - o.x) * RadToDeg;
        const double below = 0.5 * (index - 1) + 0.25;
        const double z = double(system->pos().z()) + (system->lineArrayDirection() == 0 ? -below : below);
        const double toTarget = std::atan2(targetZ - z, targetD) * RadToDeg;
        return {axis, toTarget};
    }
};

TEST_F(AutoSplayAim, CabinetsAimAtTheirPiecesInOrder)
{
    struct Case
    {
        const char *type;
        const char *frame;
        float systemZ;
        float floorZ;
        QVector<double> midpoints; // d of the piece of full-range cabinets 1 to 4
        double firstTolerance;
    };
    // Hanging: the top cabinet takes the far piece. Standing under a balcony: the lowest cabinet takes the far piece,
    // the cabinets above turn upwards; the frame keeps its angle, so the lowest cabinet snaps too.
    const Case cases[] = {{"hang", "H", 8.0f, 0.0f, {27.5, 22.5, 17.5, 12.5}, 1e-4},
                          {"stand", "S", 0.0f, 4.0f, {27.5, 22.5, 17.5, 12.5}, 0.5 + 1e-4}};
    int id = 2;
    for (const Case &c : cases) {
        auto *area = qobject_cast<ListenerAreaObject *>(
            addListener(10 + id, 1, {20, 0, c.floorZ}, rect(10, -5 - 20 * id, 30, 5 - 20 * id)));
        // Each system aims at its own area, 20 m to the side of the other one.
        LoudspeakerSystemObject *system =
            addSystem(id, c.type, {{c.frame, 0}, {"K", 0}, {"K", 0}, {"K", 0}, {"K", 0}}, {0, float(-20 * id), c.systemZ});
        ASSERT_TRUE(system && area);
        AutoSplayAlgorithm(manager.get(), nullptr).run(system, {area});
        for (int k = 0; k < 4; ++k) {
            const auto [axis, toTarget] = aim(system, k + 1, c.midpoints.at(k), c.floorZ);
            EXPECT_NEAR(axis, toTarget, k == 0 ? c.firstTolerance : 0.5 + 1e-4) << c.type << " cabinet " << k + 1;
        }
        ++id;
    }
}
