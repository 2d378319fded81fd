/*
 * Checks the asynchronous queries of the simulation engine: level maps over points, frequency
 * responses at one position or averaged over several, and auto EQ model curves. A test fills the
 * database, starts the engine, sends a request, waits for its future and compares the outcome,
 * mostly with levels computed directly from a copy of the engine's system in the test thread. Maps
 * and responses depend on the engine being active and on no build running, so the order of
 * activation, band choice, edits and waiting decides what a request gives. The auto EQ tests leave
 * the engine inactive, as those curves do not need it active.
 */
#include "simulationfixture.h"

#include "support/futurewait.h"
#include "support/logcapture.h"

#include "algo/autoeqconfig.h"
#include "algo/excitationspectrumfilter.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/prediction/dinfrequencyband.h"

#include <QFutureWatcher>

#include <cmath>
#include <limits>

namespace {

using namespace QelAlgo;
using Curve = QVector<QPointF>;

// Turns a frequency in Hz into the angular frequency in rad/s that the direct system calls take,
// while the engine's queries take Hz.
constexpr double TwoPi = 6.283185307179586;

// Gives the centres of nx by ny equal cells at height 1.2, with x running fastest, so point (i, j)
// has index j * nx + i. x lies between 1 and 1 + width, y is centred on 0. grid(3, 2, 4, 4) gives
// x = 1.67, 3 and 4.33, and y = -1 and 1. With the loudspeakers of these tests at height 4, no
// grid point falls on one of them.
QVector<QVector3D> grid(int nx, int ny, float width, float depth)
{
    QVector<QVector3D> points;
    points.reserve(nx * ny);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i)
            points.append(QVector3D(1.0f + width * (i + 0.5f) / nx, -depth / 2 + depth * (j + 0.5f) / ny, 1.2f));
    }
    return points;
}

// Widens the float coordinates unchanged, so an expected level is computed at the rounded position
// the query was given, not at the decimal number written in the test.
Point pointOf(const QVector3D &p)
{
    return {double(p.x()), double(p.y()), double(p.z())};
}

// Keeps order and repeats, so level i of a direct call belongs to frequency i of the test's list.
std::vector<double> omegasOf(const QVector<double> &frequencies)
{
    std::vector<double> omegas;
    for (double f : frequencies)
        omegas.push_back(f * TwoPi);
    return omegas;
}

// The helpers build on one another: addTwoSystems comes before the engine is started, so that its
// first build contains both systems, and startSlowBuild relies on the device with id 3 that
// addTwoSystems inserts. The ids 3 and 4 are how the tests reach "Left" and "Right" later.
class SimulationQueriesTest : public SimulationFixture
{
protected:
    // "Left" a single A at (0, 0, 4), "Right" one B at (6, 0, 4).
    void addTwoSystems(bool rightMuted = false)
    {
        exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
        addSystems({{3, "Left", "SA", {{"A"}}}, {4, "Right", "SB", {{"B"}}, {6.0f, 0.0f, 4.0f}, 0.0, 0.0, rightMuted}});
    }

    // Leaves an active engine with the octave band of index 5 selected. Counting from 0, that is
    // the sixth of the ten octave bands, about 708 to 1413 Hz. Tests that need another band set it
    // afterwards.
    void startActive()
    {
        startEngine();
        engine->setActive(true);
        engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Octave, 5));
    }

    // A copy of the system queries work on now.
    AudioSystem current() const { return engine->currentSystem().first; }

    // Starts a build that waits for a radiator not built before.
    void startSlowBuild()
    {
        // Changing the component's filter setting is what triggers the build. The assertion makes
        // sure the build is still running when the caller sends its queries; being in a helper, a
        // failure returns from here only and the calling test runs on.
        systemById(3)->component(0)->set("filter_setting", 1);
        ASSERT_TRUE(engine->isBuilding());
    }

    // Returns the id of the new auto EQ, to be looked up with autoEq(). The listener's id is fixed
    // at 7, so this can be called once per test, and a test can delete the listener by that id.
    int addListenerPosition(const QVector3D &pos)
    {
        exec(QStringLiteral("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, pos_z, colour) "
                            "VALUES(7, 'Listener', 0, 0, %1, %2, %3, '#ff0000')")
                 .arg(double(pos.x()))
                 .arg(double(pos.y()))
                 .arg(double(pos.z())));
        // The row was written past the model, so the cache has to be refreshed before rowById(7)
        // can find the listener.
        manager->listenerObjectsModel()->updateCache();
        const ListenerObjectsModel *listeners = manager->listenerObjectsModel();
        return manager->autoEqsModel()->addEqForListenerObject(listeners->listenerObject(listeners->rowById(7)));
    }

    AutoEqObject *autoEq(int id) const
    {
        AutoEqsModel *eqs = manager->autoEqsModel();
        return eqs->autoEqObject(eqs->rowById(id));
    }

    // The model curve of a finished request; a test failure when it did not finish with one.
    Simulation::ModelCurve curveOf(const QFuture<Simulation::ModelCurve> &request) const
    {
        // A cancelled future may hold no result, and asking it for one is not allowed, so
        // cancellation is ruled out before result() is called.
        if (!TestSupport::waitForFuture(request) || request.isCanceled()) {
            // The fatal ASSERT macros need a function returning void. This one records the failure
            // and hands back an empty pair, so callers that go on must expect an empty curve.
            ADD_FAILURE() << "the request did not finish with a curve";
            return {};
        }
        return request.result();
    }
};

// An inactive engine finishes its requests normally with neutral values. An active engine in the
// same situation, with a build running, cancels them instead, as
// QueriesDuringABuildEndCancelledWithoutStartingWork shows.
TEST_F(SimulationQueriesTest, InactiveEngineAnswersZerosAndEmptyCurvesWithoutLookingAtTheSystem)
{
    addTwoSystems();
    startEngine();
    // Even during a build.
    startSlowBuild();
    const QVector<QVector3D> points = grid(50, 20, 10.0f, 10.0f);
    const QFuture<double> map = engine->computeFieldForSelectedBand(points);
    ASSERT_TRUE(TestSupport::waitForFuture(map));
    ASSERT_FALSE(map.isCanceled());
    // One zero for each of the 50 * 20 = 1000 points, so a view gets a result of the size it asked
    // for.
    EXPECT_EQ(map.results(), QList<double>::fromVector(QVector<double>(points.size(), 0.0)));
    // The progress has to read as complete, 1000 of 1000, although nothing was computed.
    EXPECT_EQ(map.progressMinimum(), 0);
    EXPECT_EQ(map.progressMaximum(), points.size());
    EXPECT_EQ(map.progressValue(), points.size());

    const QFuture<Curve> curves[] = {
        engine->computeFrequencyResponse(points.front(), {100.0, 1000.0}),
        engine->computeFrequencyResponseForBands(points.front(), DinFrequencyBand::Third),
        engine->computeAveragedFrequencyResponse(points, {100.0, 1000.0}),
        engine->computeAveragedFrequencyResponseForBands(points, DinFrequencyBand::Third),
    };
    // Each of the four requests delivers one result that is an empty curve. That differs from a
    // cancelled request, which delivers no result at all.
    for (const QFuture<Curve> &curve : curves) {
        ASSERT_TRUE(TestSupport::waitForFuture(curve));
        ASSERT_FALSE(curve.isCanceled());
        EXPECT_TRUE(curve.result().isEmpty());
    }
}

// Every value equals the level of the band at its own point, for grids of the views' sizes and a single point; the
// map runs on all pool threads over one shared copy, the expectation in this thread alone.
TEST_F(SimulationQueriesTest, MapGivesEachPointsBandLevelInTheOrderOfThePoints)
{
    addTwoSystems();
    startActive();
    // Taken from the engine rather than written out again, so the expectation follows the band
    // that startActive() selected.
    const std::vector<double> omegas = omegasOf(engine->frequencyBand());
    const AudioSystem system = current();
    const QVector<QVector3D> cases[] = {{QVector3D(3.0f, 1.0f, 1.2f)}, grid(200, 50, 40.0f, 30.0f),
                                        grid(200, 200, 40.0f, 30.0f)};
    for (const QVector<QVector3D> &points : cases) {
        SCOPED_TRACE(points.size());
        QFutureWatcher<double> watcher;
        QVector<int> progress;
        // Connected before setFuture(), so no progress signal can be missed. The lambda runs in
        // the thread that emits the signal, which is the watcher's own, so the vector needs no
        // lock.
        QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&](int v) { progress.append(v); });
        const QFuture<double> map = engine->computeFieldForSelectedBand(points);
        watcher.setFuture(map);
        ASSERT_TRUE(TestSupport::waitForFuture(map));
        ASSERT_FALSE(map.isCanceled());
        ASSERT_EQ(map.resultCount(), points.size());
        EXPECT_EQ(map.progressMaximum(), points.size());
        // Qt limits how often progress is reported, so the number of signals is not fixed. Only
        // the last value can be relied on to be the number of points.
        ASSERT_FALSE(progress.isEmpty());
        EXPECT_EQ(progress.last(), points.size());
        // Counts every wrong point but reports just the first five; a general error in a map of
        // 40000 points would otherwise flood the log.
        int mismatches = 0;
        for (int i = 0; i < points.size(); ++i) {
            const double expected = system.dBAtFreqBand(omegas, pointOf(points.at(i)));
            const double got = map.resultAt(i);
            // The comparison is written as "not within tolerance" so that NaN counts as a
            // mismatch, since any comparison with NaN is false. The counter stands after the &&,
            // so it rises for wrong points only.
            if (!(std::abs(got - expected) <= 1e-9 * std::abs(expected)) && mismatches++ < 5)
                ADD_FAILURE() << "point " << i << ": " << got << " instead of " << expected;
        }
        EXPECT_EQ(mismatches, 0);
    }
    // Moving away from both systems along a line, the level falls.
    const QFuture<double> line = engine->computeFieldForSelectedBand(
        {QVector3D(3.0f, 5.0f, 4.0f), QVector3D(3.0f, 10.0f, 4.0f), QVector3D(3.0f, 20.0f, 4.0f)});
    // The line at x = 3 lies midway between the systems at x = 0 and x = 6, so both recede
    // equally: the distance to each is about 5.8, 10.4 and 20.2 for y = 5, 10 and 20.
    ASSERT_TRUE(TestSupport::waitForFuture(line));
    EXPECT_GT(line.resultAt(0), line.resultAt(1));
    EXPECT_GT(line.resultAt(1), line.resultAt(2));
}

// Pins the values a map delivers where there is no ordinary level. The third case has sounding
// loudspeakers and still expects minus infinity, so there the single frequency is the cause and
// not silence.
TEST_F(SimulationQueriesTest, MapOfASilentSystemOrOneFrequency)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char *name;
        bool allMuted; // the engine's default system: no speakers and no excitation spectrum
        QVector<double> band;
        double expected; // NaN for not a number
    } cases[] = {
        {"silent band", true, {900.0, 1000.0, 1100.0}, -inf},
        {"one frequency, no spectrum", true, {1000.0}, std::nan("")},
        {"one frequency, a spectrum", false, {1000.0}, -inf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The engine of the previous case is destroyed before its rows are deleted. The deletion
        // itself is needed because addTwoSystems() inserts the same ids again for each case;
        // device 1 stays.
        engine.reset();
        exec("DELETE FROM routing; DELETE FROM line_array_component; DELETE FROM device_loudspeaker_system; "
             "DELETE FROM device WHERE id > 1; DELETE FROM dsp");
        addTwoSystems();
        // Muted before the engine starts, so its first build already has the state of this case
        // and no further build has to be awaited.
        systemById(3)->set("ls.is_mute", c.allMuted);
        systemById(4)->set("ls.is_mute", c.allMuted);
        startEngine();
        engine->setActive(true);
        engine->setFreqBand(c.band);
        const QFuture<double> map = engine->computeFieldForSelectedBand(grid(3, 2, 4.0f, 4.0f));
        ASSERT_TRUE(TestSupport::waitForFuture(map));
        ASSERT_EQ(map.resultCount(), 6);
        for (double level : map.results()) {
            // NaN is not equal even to itself, so it needs its own test; EXPECT_EQ would fail on
            // the right answer.
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(level)) << level;
            else
                EXPECT_EQ(level, c.expected);
        }
    }
}

// Levels of the old system would be out of date and those of the new one are not there yet, so an
// active engine answers with a cancelled future at once. The caller has to ask again after the
// build.
TEST_F(SimulationQueriesTest, QueriesDuringABuildEndCancelledWithoutStartingWork)
{
    addTwoSystems();
    startActive();
    startSlowBuild();
    const QVector<QVector3D> points = grid(20, 20, 10.0f, 10.0f);
    const QFuture<double> map = engine->computeFieldForSelectedBand(points);
    const QFuture<Curve> curves[] = {
        engine->computeFrequencyResponse(points.front(), {100.0}),
        engine->computeFrequencyResponseForBands(points.front(), DinFrequencyBand::Octave),
        engine->computeAveragedFrequencyResponse(points, {100.0}),
        engine->computeAveragedFrequencyResponseForBands(points, DinFrequencyBand::Octave),
    };
    ASSERT_TRUE(TestSupport::waitForFuture(map));
    EXPECT_TRUE(map.isCanceled());
    EXPECT_EQ(map.resultCount(), 0);
    // No map was started for it.
    EXPECT_FALSE(map.isStarted());
    EXPECT_EQ(map.progressMaximum(), 0);
    for (const QFuture<Curve> &curve : curves) {
        ASSERT_TRUE(TestSupport::waitForFuture(curve));
        EXPECT_TRUE(curve.isCanceled());
        EXPECT_EQ(curve.resultCount(), 0);
    }
    // The same query after the build gives its result.
    ASSERT_TRUE(waitForSystem());
    const QFuture<double> again = engine->computeFieldForSelectedBand(points);
    ASSERT_TRUE(TestSupport::waitForFuture(again));
    EXPECT_FALSE(again.isCanceled());
    EXPECT_EQ(again.resultCount(), points.size());
}

// The request returns before the map has started. A band set right after it, before the test
// waits, is therefore the one the map uses: it is requested under the octave band but gives the
// levels of the third-octave band.
TEST_F(SimulationQueriesTest, TheBandOfAMapIsTheOneSetWhenItStarts)
{
    addTwoSystems();
    startActive();
    const QVector<QVector3D> points = grid(4, 4, 8.0f, 8.0f);
    const QFuture<double> map = engine->computeFieldForSelectedBand(points);
    const QVector<double> later = DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Third, 3);
    engine->setFreqBand(later);
    ASSERT_TRUE(TestSupport::waitForFuture(map));
    // The system did not change during the test, so a copy taken after the map is the one the map
    // was computed from.
    const AudioSystem system = current();
    for (int i = 0; i < points.size(); ++i) {
        const double expected = system.dBAtFreqBand(omegasOf(later), pointOf(points.at(i)));
        EXPECT_NEAR(map.resultAt(i), expected, 1e-9 * std::abs(expected));
    }
}

// Maps one after the other on other bands, and after the system was rebuilt, each give the levels of their own band
// and system: what one map keeps for the next one never reaches a map of another band or system.
TEST_F(SimulationQueriesTest, EachMapGivesTheLevelsOfItsOwnBandAndSystem)
{
    addTwoSystems();
    startActive();
    const QVector<QVector3D> points = grid(6, 5, 10.0f, 8.0f);
    // Sets the band, runs a map and compares it with the system as it is at that moment. The copy
    // is fetched inside the lambda, so after a rebuild the expectation moves along with the
    // engine.
    const auto expectMap = [&](const QVector<double> &band) {
        engine->setFreqBand(band);
        const QFuture<double> map = engine->computeFieldForSelectedBand(points);
        ASSERT_TRUE(TestSupport::waitForFuture(map));
        ASSERT_EQ(map.resultCount(), points.size());
        const AudioSystem system = current();
        for (int i = 0; i < points.size(); ++i) {
            const double expected = system.dBAtFreqBand(omegasOf(band), pointOf(points.at(i)));
            EXPECT_NEAR(map.resultAt(i), expected, 1e-9 * std::abs(expected)) << "point " << i;
        }
    };
    const QVector<double> octave = DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Octave, 5);
    const QVector<double> third = DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Third, 12);
    // Going back to the octave band after the third-octave band catches values kept from either
    // map that would be used for the wrong one.
    expectMap(octave);
    expectMap(third);
    expectMap(octave);
    // Kept to show further down that the move really changed the levels. The octave band is still
    // selected from the last expectMap() call.
    const QFuture<double> before = engine->computeFieldForSelectedBand(points);
    ASSERT_TRUE(TestSupport::waitForFuture(before));
    // The right system moved: a new build.
    systemById(4)->set("ls.pos_x", 2.0);
    // Without the wait the next map would be cancelled, because the build for the moved system
    // would still be running.
    ASSERT_TRUE(waitForSystem());
    expectMap(octave);
    const QFuture<double> after = engine->computeFieldForSelectedBand(points);
    ASSERT_TRUE(TestSupport::waitForFuture(after));
    EXPECT_NE(after.results(), before.results());
}

// All pool threads evaluate one shared copy of the system at once; nothing they share may change what a point gets.
TEST_F(SimulationQueriesTest, AMapOnAllPoolThreadsEqualsAOneThreadRun)
{
    addTwoSystems();
    startActive();
    engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Third, 12));
    const QVector<QVector3D> points = grid(60, 40, 30.0f, 20.0f);
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    const QFuture<double> parallel = engine->computeFieldForSelectedBand(points);
    // The first map has to be finished before the thread count is lowered, or part of it would run
    // under the new limit.
    ASSERT_TRUE(TestSupport::waitForFuture(parallel));
    pool->setMaxThreadCount(1);
    const QFuture<double> single = engine->computeFieldForSelectedBand(points);
    const bool finished = TestSupport::waitForFuture(single);
    // The global pool is shared by the whole test program. Its limit is restored before the
    // assertion, because a failing ASSERT leaves the test at once and would leave later tests with
    // one thread.
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(finished);
    ASSERT_EQ(parallel.resultCount(), points.size());
    // Compared without a tolerance: a point's level must come out the same to the last bit,
    // whichever thread computes it and in whatever order the points are taken.
    EXPECT_EQ(parallel.results(), single.results());
}

TEST_F(SimulationQueriesTest, ACancelledMapStopsTakingPoints)
{
    addTwoSystems();
    startActive();
    // Broadband: 241 frequencies per point.
    engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Broadband, 0));
    // 200 * 200 points with 241 frequencies each are about 9.6 million evaluations, enough work
    // for the cancellation to arrive while the map is still running.
    const QVector<QVector3D> points = grid(200, 200, 40.0f, 30.0f);

    // Before the map starts.
    const QFuture<double> early = engine->computeFieldForSelectedBand(points);
    // Copies of a QFuture share one state, so cancelling the temporary copy cancels the request;
    // the copy is needed because cancel() cannot be called on a const future.
    QFuture<double>(early).cancel();
    ASSERT_TRUE(TestSupport::waitForFuture(early));
    EXPECT_TRUE(early.isCanceled());
    EXPECT_EQ(early.resultCount(), 0);

    // While it runs.
    const QFuture<double> running = engine->computeFieldForSelectedBand(points);
    // Progress above zero proves that the pool has begun taking points; otherwise this would only
    // repeat the early cancellation.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return running.progressValue() > 0; }, TestSupport::WillHappenMs));
    QFuture<double>(running).cancel();
    ASSERT_TRUE(TestSupport::waitForFuture(running));
    EXPECT_TRUE(running.isCanceled());
    // Points were already done at this moment, yet none is delivered: a map gives its values as a
    // whole or not at all.
    EXPECT_EQ(running.resultCount(), 0);
    EXPECT_LT(running.progressValue(), points.size());
    // The pool is free again long before a whole map could have been computed.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
}

// The frequencies are neither sorted nor unique on purpose. The curve must hold one point per
// entry in the order given, here 1000, 100 and 100 Hz, without sorting or merging.
TEST_F(SimulationQueriesTest, ResponseAtAPositionKeepsTheFrequenciesAsGiven)
{
    addTwoSystems();
    startActive();
    const QVector3D position(3.0f, 2.0f, 1.2f);
    const QVector<double> frequencies {1000.0, 100.0, 100.0};
    const QFuture<Curve> response = engine->computeFrequencyResponse(position, frequencies);
    const QFuture<Curve> empty = engine->computeFrequencyResponse(position, {});
    ASSERT_TRUE(TestSupport::waitForFuture(response));
    ASSERT_TRUE(TestSupport::waitForFuture(empty));
    ASSERT_FALSE(response.isCanceled());
    const Curve curve = response.result();
    const std::vector<double> levels = current().dBVectorAt(omegasOf(frequencies), pointOf(position));
    ASSERT_EQ(curve.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(curve.at(i).x(), frequencies.at(i));
        EXPECT_EQ(curve.at(i).y(), levels[std::size_t(i)]);
    }
    EXPECT_TRUE(std::isfinite(curve.at(0).y()));
    // An empty list of frequencies is a valid request: it finishes with an empty curve and is not
    // cancelled.
    EXPECT_FALSE(empty.isCanceled());
    EXPECT_TRUE(empty.result().isEmpty());
}

// A staircase holds two points per band, its lower and its upper edge at the same level, so ten
// octave bands give 20 points. The last step is the first band that contains 20 kHz: for octaves
// 11220 to 22387 Hz, for twenty-fourths of an octave 19953 to 20535 Hz.
TEST_F(SimulationQueriesTest, BandStaircasesReachTheFirstBandAt20kHz)
{
    addTwoSystems();
    startActive();
    const AudioSystem system = current();
    const QVector3D position(3.0f, 2.0f, 1.2f);
    const Point at = pointOf(position);
    const struct
    {
        int type;
        int points;
        double firstEdge;
        double lastLower;
        double lastUpper;
    } cases[] = {
        {DinFrequencyBand::Broadband, 2, 22.39, 22.39, 22387.21},
        {DinFrequencyBand::Octave3, 6, 44.67, 2818.38, 22387.21},
        {DinFrequencyBand::Octave, 20, 22.39, 11220.18, 22387.21},
        {DinFrequencyBand::Third, 60, 22.39, 17782.79, 22387.21},
        {DinFrequencyBand::Octave1_6, 118, 25.12, 19952.62, 22387.21},
        {DinFrequencyBand::Octave1_12, 236, 23.71, 19952.62, 21134.89},
        {DinFrequencyBand::Octave1_24, 472, 23.04, 19952.62, 20535.25},
        // No band type: no bands.
        {7, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The cast lets the last two cases pass numbers that are no band type; bandLevelSteps()
        // has to answer them with an empty curve.
        const auto type = DinFrequencyBand::BandType(c.type);
        const Curve steps = bandLevelSteps(system, at, type);
        ASSERT_EQ(steps.size(), c.points);
        // An empty curve has no first or last point, so the edge checks below must not be reached.
        if (c.points == 0)
            continue;
        // The edges in the table are rounded to two decimals, hence half a unit of the last one as
        // tolerance.
        EXPECT_NEAR(steps.first().x(), c.firstEdge, 0.005);
        EXPECT_NEAR(steps.at(c.points - 2).x(), c.lastLower, 0.005);
        EXPECT_NEAR(steps.last().x(), c.lastUpper, 0.005);
        for (int j = 0; j + 1 < c.points; j += 2) {
            EXPECT_EQ(steps.at(j).y(), steps.at(j + 1).y());
            // Two points belong to one band, so points 4 and 5 are checked against the band of
            // index 2.
            const QVector<double> band = DinFrequencyBand::frequencyBandVector(type, j / 2);
            EXPECT_EQ(steps.at(j).y(), system.dBAtFreqBand(omegasOf(band), at));
            if (j + 2 < c.points) {
                // The upper edge of one band is exactly the lower edge of the next, so the
                // staircase has vertical steps and no gaps.
                EXPECT_EQ(steps.at(j + 1).x(), steps.at(j + 2).x());
            }
        }
        // The engine's query gives the same staircase.
        if (c.type == DinFrequencyBand::Third) {
            const QFuture<Curve> query = engine->computeFrequencyResponseForBands(position, type);
            ASSERT_TRUE(TestSupport::waitForFuture(query));
            EXPECT_EQ(query.result(), steps);
        }
    }
}

// Levels of 90 and 70 dB average to 80 dB here; a mean of the powers would give about 87 dB. The
// test also fixes that a single position is passed through without any rounding.
TEST_F(SimulationQueriesTest, AveragedResponsesAreTheMeanOfThePositionsLevelsInDb)
{
    addTwoSystems();
    startActive();
    const QVector<double> frequencies {1000.0, 100.0, 100.0, 5000.0};
    const QVector3D near(1.0f, 0.0f, 4.0f);
    const QVector3D far(1.0f, 30.0f, 1.0f);

    // One position: exactly the point query.
    const QFuture<Curve> one = engine->computeAveragedFrequencyResponse({near}, frequencies);
    const QFuture<Curve> point = engine->computeFrequencyResponse(near, frequencies);
    const QFuture<Curve> oneBands = engine->computeAveragedFrequencyResponseForBands({near}, DinFrequencyBand::Octave);
    const QFuture<Curve> pointBands = engine->computeFrequencyResponseForBands(near, DinFrequencyBand::Octave);
    for (const auto *f : {&one, &point, &oneBands, &pointBands})
        ASSERT_TRUE(TestSupport::waitForFuture(*f));
    EXPECT_EQ(one.result(), point.result());
    EXPECT_EQ(oneBands.result(), pointBands.result());

    // Two positions far apart in level: the arithmetic mean of the dB values, not of the powers.
    const QFuture<Curve> two = engine->computeAveragedFrequencyResponse({near, far}, frequencies);
    const QFuture<Curve> twoBands
        = engine->computeAveragedFrequencyResponseForBands({near, far}, DinFrequencyBand::Octave);
    ASSERT_TRUE(TestSupport::waitForFuture(two));
    ASSERT_TRUE(TestSupport::waitForFuture(twoBands));
    const AudioSystem system = current();
    const std::vector<double> a = system.dBVectorAt(omegasOf(frequencies), pointOf(near));
    const std::vector<double> b = system.dBVectorAt(omegasOf(frequencies), pointOf(far));
    const Curve mean = two.result();
    ASSERT_EQ(mean.size(), frequencies.size());
    for (int i = 0; i < frequencies.size(); ++i) {
        // A guard for the test itself. With levels 10 dB apart the mean in dB lies 5 dB below the
        // louder one and the power mean only 2.6 dB, so the two kinds of averaging cannot be
        // confused.
        ASSERT_GT(a[std::size_t(i)] - b[std::size_t(i)], 10.0);
        EXPECT_EQ(mean.at(i).x(), frequencies.at(i));
        EXPECT_DOUBLE_EQ(mean.at(i).y(), a[std::size_t(i)] / 2 + b[std::size_t(i)] / 2);
    }
    const Curve bandsNear = bandLevelSteps(system, pointOf(near), DinFrequencyBand::Octave);
    const Curve bandsFar = bandLevelSteps(system, pointOf(far), DinFrequencyBand::Octave);
    const Curve meanBands = twoBands.result();
    ASSERT_EQ(meanBands.size(), 20);
    for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(meanBands.at(j).x(), bandsNear.at(j).x());
        EXPECT_DOUBLE_EQ(meanBands.at(j).y(), bandsNear.at(j).y() / 2 + bandsFar.at(j).y() / 2);
    }
}

// A sample at the centre of the only sounding loudspeaker has no level there: it is left out of the mean instead of
// turning the whole area's curve into minus infinity, which the plot could not draw at all.
TEST_F(SimulationQueriesTest, AveragedResponsesLeaveOutAPositionAtALoudspeakersCentre)
{
    // "Right" is muted, which leaves "Left" at (0, 0, 4) as the only source, and the centre
    // position lies exactly on it.
    addTwoSystems(true);
    startActive();
    const QVector<double> frequencies {100.0, 1000.0, 5000.0};
    const QVector3D centre(0.0f, 0.0f, 4.0f);
    const QVector3D near(1.0f, 0.0f, 4.0f);

    const QFuture<Curve> point = engine->computeFrequencyResponse(near, frequencies);
    const QFuture<Curve> pointBands = engine->computeFrequencyResponseForBands(near, DinFrequencyBand::Octave);
    // Starts capturing before the averaged requests, so that their messages are all in it.
    const LogCapture log;
    const QFuture<Curve> both = engine->computeAveragedFrequencyResponse({centre, near}, frequencies);
    const QFuture<Curve> bothBands
        = engine->computeAveragedFrequencyResponseForBands({near, centre}, DinFrequencyBand::Octave);
    const QFuture<Curve> centreOnly = engine->computeAveragedFrequencyResponse({centre, centre}, frequencies);
    for (const auto *f : {&point, &pointBands, &both, &bothBands, &centreOnly})
        ASSERT_TRUE(TestSupport::waitForFuture(*f));
    // Makes sure the reference is an ordinary curve; otherwise the equalities below could hold
    // between two curves of minus infinity.
    for (const QPointF &p : point.result())
        ASSERT_TRUE(std::isfinite(p.y())) << p.x();
    // Equality with the point query shows that the mean is divided by the one position left, not
    // by two. The centre comes first in one request and last in the other, so its place in the
    // list does not matter.
    EXPECT_EQ(both.result(), point.result());
    EXPECT_EQ(bothBands.result(), pointBands.result());
    // One message per request and not per frequency or band. The request with the centre twice is
    // not counted, as this text does not fit it.
    EXPECT_EQ(log.texts().filter("leaves out 1 of 2 positions").size(), 2) << log.texts().join('\n').toStdString();
    // Where no position has a level there is none to average.
    ASSERT_EQ(centreOnly.result().size(), frequencies.size());
    for (const QPointF &p : centreOnly.result())
        EXPECT_EQ(p.y(), -std::numeric_limits<double>::infinity()) << p.x();
}

TEST_F(SimulationQueriesTest, AveragedResponseOfNoPositionsIsEmptyAndOfManyFollowsTheirProgress)
{
    addTwoSystems();
    startActive();
    const QFuture<Curve> none = engine->computeAveragedFrequencyResponse({}, {100.0, 1000.0});
    ASSERT_TRUE(TestSupport::waitForFuture(none));
    ASSERT_FALSE(none.isCanceled());
    EXPECT_TRUE(none.result().isEmpty());

    const QVector<QVector3D> points = grid(30, 20, 20.0f, 20.0f);
    QFutureWatcher<Curve> watcher;
    QVector<int> progress;
    QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, [&](int v) { progress.append(v); });
    const QFuture<Curve> many = engine->computeAveragedFrequencyResponseForBands(points, DinFrequencyBand::Third);
    watcher.setFuture(many);
    ASSERT_TRUE(TestSupport::waitForFuture(many));
    ASSERT_FALSE(many.isCanceled());
    // Thirty third-octave bands with two points each, independent of the number of positions.
    EXPECT_EQ(many.result().size(), 60);
    // Progress counts the 600 positions, not the bands, and may never step back although the
    // positions can finish in any order.
    EXPECT_EQ(many.progressMaximum(), points.size());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), points.size());
}

TEST_F(SimulationQueriesTest, AutoEqCurveWithoutListenerOrSystems)
{
    addTwoSystems();
    startEngine();
    const int id = manager->autoEqsModel()->addDefaultEq();
    const QFuture<Simulation::ModelCurve> none = engine->computeAutoEqModelCurve(autoEq(id));
    ASSERT_TRUE(TestSupport::waitForFuture(none));
    ASSERT_FALSE(none.isCanceled());
    EXPECT_TRUE(none.result().first.isEmpty());
    // This local hides the helper grid() for the rest of the test.
    const SamplingMetaData grid = none.result().second;
    EXPECT_EQ(grid.sampleRate, 48000.0);
    // 8193 samples run from 0 to 24000 Hz, half the sample rate, so there are 8192 steps of 48000
    // / 16384 = 2.93 Hz; times 2 pi that is the omegaStep expected below.
    EXPECT_EQ(grid.nSamples(), 8193u);
    EXPECT_EQ(grid.omegaStep, 18.407769454627694);
    EXPECT_EQ(grid.timeOffset_ms, 0.0);

    // A listener but no loudspeaker system at all.
    exec("DELETE FROM routing; DELETE FROM line_array_component; DELETE FROM device_loudspeaker_system; "
         "DELETE FROM device WHERE id > 1");
    // The rows were deleted directly in the database, so the device model still holds the systems
    // until its cache is refreshed.
    devices()->updateCache();
    const int withListener = addListenerPosition(QVector3D(5.0f, 0.0f, 1.2f));
    const QFuture<Simulation::ModelCurve> noSystems = engine->computeAutoEqModelCurve(autoEq(withListener));
    ASSERT_TRUE(TestSupport::waitForFuture(noSystems));
    // Nothing sounds, so there is nothing to correct: an empty curve, not a cancellation that would leave the last
    // curve of a removed system showing.
    ASSERT_FALSE(noSystems.isCanceled());
    EXPECT_TRUE(noSystems.result().first.isEmpty());
    EXPECT_EQ(noSystems.result().second.nSamples(), 8193u);

    // Only a system that cannot sound: no pressure anywhere, which no correction could be made from.
    addSystems({{5, "Silent", "SA", {{"ZZ"}}}});
    EXPECT_TRUE(curveOf(engine->computeAutoEqModelCurve(autoEq(withListener))).first.isEmpty());
}

// The auto EQ curve is computed for all systems whether muted or not, and with the settings at the
// time of the request. A limit of 12 dB is set first, so that the later change to 3 dB has a
// visible effect.
TEST_F(SimulationQueriesTest, AutoEqCurveAtAPositionCountsMutedSystemsAndKeepsItsRequestsConfiguration)
{
    addTwoSystems();
    startEngine();
    const int id = addListenerPosition(QVector3D(5.0f, 1.0f, 1.2f));
    AutoEqObject *eq = autoEq(id);
    ASSERT_NE(eq, nullptr);
    eq->set("max_boost_db", 12.0);
    const Simulation::ModelCurve both = curveOf(engine->computeAutoEqModelCurve(eq));
    ASSERT_EQ(both.first.size(), 8193);
    EXPECT_EQ(both.second.nSamples(), 8193u);

    // The engine's own system loses "Right"; the auto EQ's does not.
    systemById(4)->set("ls.is_mute", true);
    ASSERT_TRUE(waitForSystem());
    // Proves that the mute has reached the engine's own system; only then does the unchanged auto
    // EQ curve below say anything about muted systems.
    EXPECT_EQ(engine->currentSystem().first.speakers.size(), 1u);
    const QFuture<Simulation::ModelCurve> request = engine->computeAutoEqModelCurve(eq);
    // An edit after the request reaches only the next one.
    eq->set("max_boost_db", 3.0);
    // Exact equality covers both rules at once: "Right" still counts although it is muted, and the
    // limit of 3 dB set after the request has not reached it.
    EXPECT_EQ(curveOf(request).first, both.first);
    const Simulation::ModelCurve edited = curveOf(engine->computeAutoEqModelCurve(eq));
    // A request cancelled at once delivers nothing.
    QFuture<Simulation::ModelCurve> dropped = engine->computeAutoEqModelCurve(eq);
    dropped.cancel();
    ASSERT_TRUE(TestSupport::waitForFuture(dropped));
    EXPECT_TRUE(dropped.isCanceled());
    EXPECT_EQ(dropped.resultCount(), 0);
    ASSERT_EQ(edited.first.size(), 8193);
    // Shows that the boost limit matters at this position. If it did not, the equality above would
    // prove nothing about the moment the settings are read.
    EXPECT_NE(edited.first, both.first);

    // And silence would give another curve altogether.
    QelAlgo::AutoEqConfig config = eq->autoEqConfig();
    // The object now holds 3 dB. Putting 12 back leaves the empty system as the only difference
    // from the first curve.
    config.maxBoostDb = 12.0;
    const Simulation::ModelCurve silent
        = curveOf(threadedComputeModelCurveFromPosition({5.0, 1.0, 1.2}, AudioSystem(), SamplingMetaData(), config));
    EXPECT_NE(silent.first, both.first);
}

// The request is still waiting for its build when its listener disappears. It must neither touch
// the deleted object nor hang, but finish with 8193 zeros; an auto EQ that had no listener when
// asked gives an empty curve instead.
TEST_F(SimulationQueriesTest, AutoEqCurveOfAListenerDeletedDuringTheBuildIsZero)
{
    addTwoSystems();
    const int id = addListenerPosition(QVector3D(5.0f, 1.0f, 1.2f));
    // The first build of a fresh engine starts every radiator; the request's build waits for them too.
    engine = std::make_unique<Simulation>(manager.get());
    const QFuture<Simulation::ModelCurve> request = engine->computeAutoEqModelCurve(autoEq(id));
    // The deletion only tests something if it happens while the request is pending, so a request
    // that is already done fails here.
    ASSERT_FALSE(request.isFinished());
    exec("DELETE FROM listener_object WHERE id = 7");
    manager->listenerObjectsModel()->updateCache();
    // Carries out pending deleteLater() calls now. Only events of this type are delivered, so the
    // listener object is gone before the test returns to waiting and the build can report its end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const Simulation::ModelCurve curve = curveOf(request);
    EXPECT_EQ(curve.first, QVector<double>(8193, 0.0));
    EXPECT_EQ(curve.second.nSamples(), 8193u);
}

TEST_F(SimulationQueriesTest, AutoEqCurveOfAnAreaIsThatOfItsSamplesMeanLevelInDb)
{
    addTwoSystems();
    startEngine();
    const AudioSystem system = current();
    AutoEqConfig config;
    config.maxBoostDb = 20.0;
    config.slopeDbOctave = -1.0;
    // Hides the helper grid() in this test; a default object is the 48 kHz grid with 8193 samples.
    const SamplingMetaData grid;
    const QVector3D near(2.0f, 0.0f, 4.0f);
    const QVector3D far(20.0f, 8.0f, 1.0f);

    // Samples of equal levels: the curve of one of them as a position.
    const Simulation::ModelCurve position
        = curveOf(threadedComputeModelCurveFromPosition(pointOf(near), AudioSystem(system), grid, config));
    const Simulation::ModelCurve equal
        = curveOf(threadedComputeModelCurveFromSamples({near, near, near}, AudioSystem(system), grid, config));
    ASSERT_EQ(position.first.size(), 8193);
    // Three equal samples must give the position's curve bit for bit, so averaging equal levels
    // may not add any rounding.
    EXPECT_EQ(equal.first, position.first);

    // Two different samples: the source is the mean of their levels in dB.
    const Simulation::ModelCurve two
        = curveOf(threadedComputeModelCurveFromSamples({near, far}, AudioSystem(system), grid, config));
    std::vector<double> omegas(8193);
    for (std::size_t k = 0; k < omegas.size(); ++k)
        omegas[k] = double(k) * grid.omegaStep;
    const std::vector<double> a = system.dBVectorAt(omegas, pointOf(near));
    const std::vector<double> b = system.dBVectorAt(omegas, pointOf(far));
    std::vector<float> meanPressure(omegas.size());
    // Turns the mean level back into a pressure with the usual reference of 20 micropascals: 94 dB
    // becomes 10^(94 / 20) * 2e-5, about 1 pascal. Averaging happens before this step, in dB.
    for (std::size_t k = 0; k < omegas.size(); ++k)
        meanPressure[k] = float(std::pow(10.0, (a[k] / 2 + b[k] / 2) / 20.0) * 2e-5);
    const arma::vec expected = config.computeModelCurve(meanPressure, grid, grid.sampleRate);
    ASSERT_EQ(two.first.size(), 8193);
    // Sixteen samples spread over the range, 1, 513 and so on up to 7681, stand for the whole
    // curve. Sample 0, at zero frequency, is not compared.
    for (int k = 1; k < 8193; k += 512)
        EXPECT_NEAR(two.first.at(k), expected(arma::uword(k)), 1e-9 * std::abs(expected(arma::uword(k))));
    EXPECT_NE(two.first, position.first);

    // No samples: the default pair.
    const Simulation::ModelCurve none
        = curveOf(threadedComputeModelCurveFromSamples({}, AudioSystem(system), grid, config));
    EXPECT_TRUE(none.first.isEmpty());
    EXPECT_EQ(none.second.nSamples(), 8193u);
}

// As for the averaged response: a sample at the centre of the only sounding loudspeaker has no level there and is
// left out, where it made the area's source curve silent and its model curve empty.
TEST_F(SimulationQueriesTest, AutoEqCurveOfAnAreaLeavesOutASampleAtALoudspeakersCentre)
{
    // With "Right" muted, the centre of "Left" is a place without a level, as in the test of the
    // averaged response.
    addTwoSystems(true);
    startEngine();
    const AudioSystem system = current();
    AutoEqConfig config;
    config.maxBoostDb = 20.0;
    const SamplingMetaData grid;
    const QVector3D centre(0.0f, 0.0f, 4.0f);
    const QVector3D near(2.0f, 0.0f, 4.0f);

    const Simulation::ModelCurve position
        = curveOf(threadedComputeModelCurveFromPosition(pointOf(near), AudioSystem(system), grid, config));
    const Simulation::ModelCurve area
        = curveOf(threadedComputeModelCurveFromSamples({centre, near}, AudioSystem(system), grid, config));
    ASSERT_EQ(position.first.size(), 8193);
    // The remaining sample alone decides the curve, exactly as if it had been asked for as a
    // position.
    EXPECT_EQ(area.first, position.first);
    // Only the centre: nothing sounds there, nothing to correct.
    const Simulation::ModelCurve centreOnly
        = curveOf(threadedComputeModelCurveFromSamples({centre}, AudioSystem(system), grid, config));
    EXPECT_TRUE(centreOnly.first.isEmpty());
}

} // namespace
