/*
 * Checks the simulation that turns a device preset into curves per input and output, through a
 * graph of calculators made from the routing between them. Preset edits invalidate curves,
 * sometimes rebuild the graph, and spread through the event queue, so the tests deliver posted
 * events before they judge the outcome. FIR designs run on pool threads and start unasked, while
 * other curves wait for a recompute call. A replaceable design function lets a test hold or fail a
 * chosen design by its number of taps. The simulation works on the preset it is given, which has
 * to outlive it.
 */
#include "computation/routingsimulation.h"

#include "presetlogic/defaultpresets.h"

#include "algo/arma/firfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetdescription.h"

#include "measurementtesthelpers.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace test_routingsimulation {

namespace {

using namespace TuvTags;
using QelAlgo::SamplingMetaData;

constexpr int Patience = TestSupport::WillHappenMs;

FullCurveId firId(int output)
{
    return FullCurveId(Zub::Fir, FullCurveId::Output, output);
}

// The 6-output preset with two inputs: input 0 "User1" feeds outputs 0 ("User1") and 1 ("UserSum"), input 1
// "Aes1" feeds output 2 ("Aes1"); the other outputs are "Off". Every FIR is designed at 128 taps.
class Routing : public DesignedPresetTest
{
protected:
    // Loads the preset but builds no simulation, so that a test can edit the preset and set
    // heldTaps before it calls build.
    void SetUp() override
    {
        loadDesignedPreset("default-dolk.xml");
        routeTwoInputsToThreeOutputs();
    }

    void TearDown() override
    {
        // The gate opens first because a design blocked on it would keep waitForDone from
        // returning. The pool is then emptied before the members go, since a running design still
        // uses the gate through this fixture. 100 permits are more than the designs that can wait.
        gate.release(100);
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void build()
    {
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &measurements);
        // With heldTaps at 0 the simulation keeps its own design function. A test has to set
        // heldTaps before build, because the function is installed only here.
        if (heldTaps)
            simulation->setFirDesignFunction(
                [this](const QelAlgo::ComplexFloatVector &m, const SamplingMetaData &mg,
                       const QelAlgo::CrossoverConfig &config, const QelAlgo::CrossoverTarget &target,
                       const SamplingMetaData &grid) {
                    if (config.taps == heldTaps) {
                        held = true;
                        // The empty queued call posts an event to the application's thread, which
                        // wakes its event loop after held has been set.
                        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
                        // Blocks the pool thread until the test releases the gate; run on the
                        // test's own thread, the design would wait for itself.
                        gate.acquire();
                    }
                    return QelAlgo::FirFilter::buildCrossover(m, mg, config, target, grid);
                });
    }

    bool waitForAllFirs()
    {
        return TestSupport::waitUntil([this] { return simulation->allFirsComplete(); }, Patience);
    }

    std::unique_ptr<RoutingSimulation> simulation;
    int heldTaps = 0; // designs of this many taps wait for the gate
    // Written by a design thread and read by the test thread, hence atomic.
    std::atomic<bool> held {false};
    QSemaphore gate;
};

TEST_F(Routing, InputTypesDecideWhichOutputsGetCurves)
{
    build();
    // Input 0 serves both "User1" and "UserSum" while it is the only user input; the "Off" outputs
    // appear in no list.
    EXPECT_EQ(simulation->routing, (QHash<int, QList<int>> {{0, {0, 1}}, {1, {2}}}));
    EXPECT_EQ(simulation->nInputs(), 2);
    ASSERT_EQ(simulation->frequencies.size(), 1000);
    EXPECT_EQ(simulation->frequencies[0], 20.0);
    EXPECT_NEAR(simulation->frequencies[1], 20.1384, 1e-4);
    // The grid is logarithmic, 20 * exp(i / 145), so each frequency is about 0.7 percent above the
    // one before and the last is about 19641 Hz.
    EXPECT_DOUBLE_EQ(simulation->frequencies[999], 20.0 * std::exp(999.0 / 145.0));

    const Zub::CurvesId outputKinds[] = {Zub::Measurement, Zub::PreFir, Zub::Fir,      Zub::Net,
                                         Zub::Iir,         Zub::NetFilter, Zub::Crossover};
    for (int o = 0; o < 6; ++o) {
        for (const Zub::CurvesId kind : outputKinds)
            EXPECT_EQ(simulation->hasCurve(FullCurveId(kind, FullCurveId::Output, o)), o < 3) << o << " " << kind;
    }
    for (int i = 0; i < 2; ++i) {
        for (const Zub::CurvesId kind : {Zub::Sum, Zub::Net, Zub::MasterEq, Zub::RoomEq, Zub::Iir})
            EXPECT_TRUE(simulation->hasCurve(FullCurveId(kind, FullCurveId::Input, i))) << i << " " << kind;
    }
    EXPECT_EQ(simulation->resultFormats(FullCurveId(Zub::Fir, FullCurveId::Output, 0)),
              (QList<CurveCalculator::ResultFormat> {CurveCalculator::IrregularCurve, CurveCalculator::FirFilterFormat,
                                                     CurveCalculator::CustomCurve}));

    // Ids without a calculator answer empty, null or zero.
    for (const FullCurveId &missing : {FullCurveId(Zub::Extra, FullCurveId::Output, 0), firId(3)}) {
        // Extra has no calculator even for output 0, and output 3 is "Off"; recompute on such an
        // id does nothing that the getters would show.
        EXPECT_FALSE(simulation->hasCurve(missing));
        EXPECT_TRUE(simulation->resultFormats(missing).isEmpty());
        EXPECT_FALSE(simulation->isComplete(missing));
        simulation->recompute(missing);
        EXPECT_TRUE(simulation->getCurve(missing).first.isEmpty());
        EXPECT_TRUE(simulation->getIrregularCurve(missing).first.isEmpty());
        EXPECT_TRUE(simulation->getCustomCurve(missing, SamplingMetaData()).first.isEmpty());
        EXPECT_EQ(simulation->getFirFilter(missing), nullptr);
    }
    EXPECT_EQ(simulation->getPreFirDelay(4).seconds, 0.0);
    ASSERT_TRUE(waitForAllFirs());
}

TEST_F(Routing, WithoutInputTypesOneInputFeedsEveryOutput)
{
    // The other preset replaces the fixture's before build, since the simulation keeps working on
    // the preset it was built with.
    preset = DefaultPresets::read(DefaultPresets::resource("default-vk5.xml"));
    ASSERT_NE(preset, nullptr);
    for (int o = 0; o < preset->nOutputs(); ++o)
        preset->outputItem(o)->child(CrossoverFir, 0)->setChildDataFromVariant(Active, false);
    build();
    EXPECT_EQ(simulation->routing, (QHash<int, QList<int>> {{0, {0, 1, 2, 3}}}));
    for (int o = 0; o < 4; ++o)
        EXPECT_TRUE(simulation->hasCurve(firId(o)));
    ASSERT_TRUE(waitForAllFirs());
}

TEST_F(Routing, EveryRebuildTriggerEmitsRoutingChangedOnce)
{
    build();
    ASSERT_TRUE(waitForAllFirs());
    // The cases build on one another, as the preset is not restored in between: the routing
    // checked at the end is the sum of the edits to types and outputs.
    const struct
    {
        const char *name;
        std::function<void()> change;
        int rebuilds;
    } cases[] = {
        {"input type", [&] { preset->writeValue(inputAddress(1).child(Inputtype), QStringLiteral("Aes2")); }, 1},
        {"output type", [&] { preset->writeValue(outputAddress(3).child(Inputtype), QStringLiteral("User1")); }, 1},
        {"outputs removed", [&] { preset->setNOutputs(5); }, 1},
        {"preset changed", [&] { emit preset->presetChanged(); }, 1},
        {"an output's gain", [&] { preset->writeValue(outputAddress(0).child(Gain), -3.0); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy rebuilt(simulation.get(), &RoutingSimulation::routingChanged);
        c.change();
        // A rebuild may be put off to the event queue, so posted events are delivered before the
        // count, and deferred deletions after them.
        QCoreApplication::sendPostedEvents();
        TestSupport::drainDeferredDeletes();
        EXPECT_EQ(rebuilt.count(), c.rebuilds);
    }
    // The preset's rules made the inputs "User1", "User2" and "Aes1" for the "Aes2" asked for; output 3 is "User1",
    // output 1 "UserSum".
    ASSERT_EQ(readIntValues(preset.get(), TreeItemBatchAddress {Device, Input, TreeItemBatchAddress::Wildcard {}, Inputtype}),
              (QVector<int> {0, 1, 7}));
    // Outputs 0 and 3 hear input 0, and output 2 now hears input 2. Output 1 as "UserSum" hears
    // both user inputs, so it stands in two lists.
    EXPECT_EQ(simulation->routing, (QHash<int, QList<int>> {{0, {0, 1, 3}}, {1, {1}}, {2, {2}}}));
    EXPECT_TRUE(simulation->hasCurve(firId(3)));
    EXPECT_FALSE(simulation->hasCurve(firId(4)));
    EXPECT_TRUE(simulation->hasCurve(FullCurveId(Zub::Sum, FullCurveId::Input, 2)));
}

TEST_F(Routing, ATargetDelayChangeReportsTheLatencyAndRebuildsNothing)
{
    build();
    QSignalSpy rebuilt(simulation.get(), &RoutingSimulation::routingChanged);
    QSignalSpy latency(simulation.get(), &RoutingSimulation::latencyChanged);
    preset->writeValue(outputAddress(2).child(CrossoverFir).child(TargetDelay), 7.5);
    // The signal is checked before any events are delivered: it is emitted during the write, with
    // the output and the new delay in ms.
    ASSERT_EQ(latency.count(), 1);
    EXPECT_EQ(latency[0][0].toInt(), 2);
    EXPECT_EQ(latency[0][1].toDouble(), 7.5);
    EXPECT_EQ(simulation->targetLatency(2), 7.5);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rebuilt.count(), 0);
    ASSERT_TRUE(waitForAllFirs());
}

TEST_F(Routing, TargetLatencyOfAnOutputWithoutCrossoverIsZero)
{
    build();
    ASSERT_TRUE(waitForAllFirs());
    TreeItem *output = preset->outputItem(4);
    // Output 4 keeps its item but loses the crossover, while output 17 has no item at all; both
    // answer zero.
    output->removeChild(output->child(CrossoverFir, 0));
    EXPECT_EQ(simulation->targetLatency(4), 0.0);
    EXPECT_EQ(simulation->targetLatency(17), 0.0);
    EXPECT_FALSE(simulation->isMute(17));
    preset->writeValue(outputAddress(1).child(Mute), true);
    EXPECT_TRUE(simulation->isMute(1));
    EXPECT_FALSE(simulation->nameForOutput(0).isEmpty());
}

// Every announcement of the simulation, in order.
struct Announcements
{
    // The connections hold this object's address, so it has to stay where it was made. Signals
    // emitted on the simulation's own thread run the lambdas directly, which keeps the log in the
    // order of the emissions.
    explicit Announcements(RoutingSimulation *s)
    {
        QObject::connect(s, &RoutingSimulation::resultInvalidated, s,
                         [this](FullCurveId id) { log << "invalid " + id.toString(); });
        QObject::connect(s, &RoutingSimulation::resultCompleted, s,
                         [this](FullCurveId id) { log << "complete " + id.toString(); });
        QObject::connect(s, &RoutingSimulation::allFirsCompleted, s, [this, s] {
            log << QStringLiteral("all firs");
            allCompleteThen << s->allFirsComplete();
        });
    }
    int count(const QString &entry) const { return log.count(entry); }

    QStringList log;
    // What allFirsComplete answered inside each allFirsCompleted signal, which shows whether the
    // signal came too early.
    QList<bool> allCompleteThen;
};

TEST_F(Routing, AfterARebuildAllCurvesAreInvalidAndTheFirsComputeUnasked)
{
    build();
    Announcements a(simulation.get());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return a.count(QStringLiteral("all firs")) == 1; }, Patience));
    // Delivers completions that are still queued when the wait ends, so that each FIR has its
    // entry in the log.
    QCoreApplication::sendPostedEvents();
    // 7 calculators for each of 3 outputs and 5 for each of 2 inputs.
    EXPECT_EQ(a.log.filter(QStringLiteral("invalid ")).size(), 31);
    for (int o = 0; o < 3; ++o) {
        EXPECT_EQ(a.count("invalid " + firId(o).toString()), 1);
        EXPECT_EQ(a.count("complete " + firId(o).toString()), 1);
        EXPECT_TRUE(simulation->isComplete(firId(o)));
        ASSERT_NE(simulation->getFirFilter(firId(o)), nullptr);
        EXPECT_EQ(simulation->getFirFilter(firId(o))->getFirCoeffs().n_elem, 128u);
    }
    // Curves nobody asks for stay uncomputed.
    EXPECT_EQ(a.count("complete " + FullCurveId(Zub::Sum, FullCurveId::Input, 0).toString()), 0);
    const int all = a.log.indexOf(QStringLiteral("all firs"));
    ASSERT_LT(all + 1, a.log.size());
    // The signal for all FIRs is emitted ahead of a FIR's resultCompleted, so that completion is
    // the very next entry.
    EXPECT_TRUE(a.log[all + 1].startsWith("complete FullCurveId(Fir, Output")) << a.log[all + 1].toStdString();
    EXPECT_EQ(a.allCompleteThen, QList<bool> {true});

    simulation->recompute(FullCurveId(Zub::Net, FullCurveId::Input, 0));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(FullCurveId(Zub::Net, FullCurveId::Input, 0)); },
                                       Patience));
    // Only the total was asked for, but its sum is computed on the way and can be read as well.
    EXPECT_EQ(simulation->getCurve(FullCurveId(Zub::Sum, FullCurveId::Input, 0)).first.size(), 8193);
    EXPECT_EQ(a.count(QStringLiteral("all firs")), 1);
}

TEST_F(Routing, AFirInvalidatedAgainDelaysAllFirsCompleted)
{
    // Only output 2 gets 100 taps, so its design alone stops at the gate; the others have 128.
    heldTaps = 100;
    preset->outputItem(2)->child(CrossoverFir, 0)->setChildDataFromVariant(Taps, 100);
    build();
    Announcements a(simulation.get());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return held.load(); }, Patience));
    // Output 2, fed only by input 1, keeps everything waiting.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return simulation->isComplete(firId(0)) && simulation->isComplete(firId(1)); }, Patience));
    EXPECT_FALSE(simulation->allFirsComplete());
    EXPECT_EQ(a.count(QStringLiteral("all firs")), 0);

    // Output 0 invalidated again while output 2 still designs.
    preset->writeValue(outputAddress(0).child(CrossoverFir).child(TargetSpl), 90.0);
    // The edit's events are delivered before the gate opens, so output 2 cannot finish ahead of
    // them.
    QCoreApplication::sendPostedEvents();
    gate.release(100);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return a.count(QStringLiteral("all firs")) == 1; }, Patience));
    // Completions are announced through the event queue: when both designs end before the first announcement is
    // delivered, that one already finds all FIRs complete and the other's announcement is still queued.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(a.count(QStringLiteral("all firs")), 1);
    EXPECT_EQ(a.allCompleteThen, QList<bool> {true});
    // Output 0 was designed twice and still led to a single signal for all FIRs, since output 2
    // was unfinished the first time.
    EXPECT_EQ(a.count("complete " + firId(0).toString()), 2);
    EXPECT_EQ(a.count("complete " + firId(2).toString()), 1);
}

// A new state of the whole preset (another row made the working preset) gives the curves a simulation built on that
// state gives, whether the graph stays (same routing, nothing busy) or is made again.
TEST_F(Routing, ANewPresetStateGivesTheCurvesOfAFreshSimulation)
{
    const FullCurveId total(Zub::Net, FullCurveId::Input, 0);
    const FullCurveId outputNet(Zub::Net, FullCurveId::Output, 1);
    const struct
    {
        const char *name;
        std::function<void(DevicePreset *)> edit;
        // A design of the current state is still running when the new one comes.
        bool busy;
    } cases[] = {
        {"same routing, new values",
         [](DevicePreset *p) {
             p->outputItem(0)->child(CrossoverFir, 0)->setChildDataFromVariant(Taps, 64);
             p->writeValue(outputAddress(1).child(Gain), -6.0);
             p->writeValue(inputAddress(0).child(Gain), 3.0);
         },
         false},
        {"same routing, a failing design passes through", [](DevicePreset *p) {
             p->outputItem(1)->child(CrossoverFir, 0)->setChildDataFromVariant(Taps, 77);
         },
         false},
        {"same routing while a design runs",
         [](DevicePreset *p) { p->outputItem(0)->child(CrossoverFir, 0)->setChildDataFromVariant(Taps, 64); }, true},
        {"another routing",
         [](DevicePreset *p) { p->outputItem(3)->setChildDataFromVariant(Inputtype, QStringLiteral("User1")); }, false},
    };
    const auto design = [this](const QelAlgo::ComplexFloatVector &m, const SamplingMetaData &mg,
                               const QelAlgo::CrossoverConfig &config, const QelAlgo::CrossoverTarget &target,
                               const SamplingMetaData &grid) -> std::unique_ptr<QelAlgo::FirFilter> {
        // The throwing design must still count as completed, with a filter to show for it: the
        // wait for all FIRs and the null check on getFirFilter below apply to this case too.
        if (config.taps == 77)
            throw std::runtime_error("no design of 77 taps");
        if (config.taps == 100) {
            held = true;
            gate.acquire();
        }
        return QelAlgo::FirFilter::buildCrossover(m, mg, config, target, grid);
    };
    const std::unique_ptr<DevicePreset> start(preset->clone());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins from the copy in start. The old simulation goes and the pool empties
        // before the copy is restored, so no earlier design can set held again or react to the
        // restore.
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
        preset->copyStateFrom(*start);
        if (c.busy)
            preset->outputItem(2)->child(CrossoverFir, 0)->setChildDataFromVariant(Taps, 100);
        held = false;
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &measurements);
        simulation->setFirDesignFunction(design);
        if (c.busy) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return held.load(); }, Patience));
        } else {
            ASSERT_TRUE(waitForAllFirs());
        }
        // The next state is cloned from the current one, which in the busy case includes 100 taps
        // at output 2; it goes back to 128 so that no design of the new state waits at the gate.
        std::unique_ptr<DevicePreset> next(preset->clone());
        c.edit(next.get());
        if (c.busy)
            next->outputItem(2)->child(CrossoverFir, 0)->setChildDataFromVariant(Taps, 128);

        Announcements a(simulation.get());
        preset->copyStateFrom(*next);
        if (c.busy)
            gate.release();
        ASSERT_TRUE(waitForAllFirs());
        QCoreApplication::sendPostedEvents();
        // Every curve was announced invalid once, as new calculators announce themselves.
        for (const QString &entry : a.log.filter(QStringLiteral("invalid ")))
            EXPECT_EQ(a.count(entry), 1) << entry.toStdString();
        EXPECT_TRUE(a.log.contains("invalid " + total.toString()));

        // Declared after next, so it is destroyed before the preset it works on. It uses the same
        // design function, so a design that fails in one simulation fails in the other as well.
        RoutingSimulation fresh(next.get(), &measurements);
        fresh.setFirDesignFunction(design);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return fresh.allFirsComplete(); }, Patience));
        EXPECT_EQ(simulation->routing, fresh.routing);
        for (int o = 0; o < 6; ++o) {
            ASSERT_EQ(simulation->hasCurve(firId(o)), fresh.hasCurve(firId(o))) << o;
            if (!fresh.hasCurve(firId(o)))
                continue;
            ASSERT_NE(simulation->getFirFilter(firId(o)), nullptr) << o;
            EXPECT_EQ(simulation->getFirFilter(firId(o))->getFirCoeffs().n_elem,
                      fresh.getFirFilter(firId(o))->getFirCoeffs().n_elem)
                << o;
        }
        for (const FullCurveId &id : {total, outputNet}) {
            simulation->recompute(id);
            fresh.recompute(id);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(id) && fresh.isComplete(id); },
                                               Patience));
            const QelAlgo::ComplexCurve ours = simulation->getCurve(id);
            const QelAlgo::ComplexCurve expected = fresh.getCurve(id);
            ASSERT_EQ(ours.first.size(), expected.first.size());
            double worst = 0.0;
            for (int k = 0; k < ours.first.size(); ++k)
                worst = std::max(worst, double(std::abs(ours.first[k] - expected.first[k])));
            EXPECT_LT(worst, 1e-4) << id.toString().toStdString();
        }
    }
}

// A new preset state on the same routing restarts the graph in place: every curve of a fresh graph is announced
// invalid once, and only from the event loop, not while the preset is being replaced.
TEST_F(Routing, ANewPresetStateIsAnnouncedOnceForEveryCurveFromTheEventLoop)
{
    build();
    ASSERT_TRUE(waitForAllFirs());
    QCoreApplication::sendPostedEvents();
    std::unique_ptr<DevicePreset> next(preset->clone());
    next->writeValue(outputAddress(1).child(Gain), -6.0);
    QStringList expected;
    {
        // The fresh simulation provides the reference list: its 31 entries are logged as the event
        // queue runs, and it goes at the end of the block so that it adds nothing later.
        RoutingSimulation fresh(next.get(), &measurements);
        Announcements f(&fresh);
        QCoreApplication::sendPostedEvents();
        expected = f.log.filter(QStringLiteral("invalid "));
    }
    ASSERT_EQ(expected.size(), 31);

    Announcements a(simulation.get());
    preset->copyStateFrom(*next);
    EXPECT_TRUE(a.log.isEmpty());
    QCoreApplication::sendPostedEvents();
    QStringList announced = a.log.filter(QStringLiteral("invalid "));
    // Sorting drops the order, which may differ, but keeps duplicates, so a curve announced twice
    // would still show.
    announced.sort();
    expected.sort();
    EXPECT_EQ(announced.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

// An output's total filter carries the EQ of the input that feeds it: output 2 hears input 1, never input 0.
TEST_F(Routing, ANetFilterTakesTheEqOfTheInputFeedingItsOutput)
{
    // The gains differ in sign and size, so a filter taken from the wrong input would miss the
    // expected values.
    const double gains[] = {6.0, -9.0};
    for (int i = 0; i < 2; ++i) {
        TreeItem *eq = preset->inputItem(i)->createChild(Eq);
        eq->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
        eq->setChildDataFromVariant(Frequency, 1000.0);
        eq->setChildDataFromVariant(Quality, 1.0);
        eq->setChildDataFromVariant(Gain, gains[i]);
        eq->setChildDataFromVariant(Active, true);
    }
    build();
    ASSERT_TRUE(waitForAllFirs());
    const auto netFilter = [](int output) { return FullCurveId(Zub::NetFilter, FullCurveId::Output, output); };
    // Recomputes the curve and compares it with the output's FIR times the input's EQ. The EQ is
    // built from the preset at each call, so the expectation follows later edits. A failing ASSERT
    // leaves only this lambda.
    const auto check = [&](int output, int input) {
        SCOPED_TRACE("output " + std::to_string(output));
        simulation->recompute(netFilter(output));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(netFilter(output)); }, Patience));
        const auto fir = simulation->getIrregularCurve(firId(output));
        const auto curve = simulation->getIrregularCurve(netFilter(output));
        ASSERT_EQ(curve.second, fir.second);
        const std::unique_ptr<QelAlgo::Filter> eq
            = QelAlgo::buildFilterFromItem(preset->inputItem(input)->child(Eq, 0));
        // On the 1000-point grid this stride takes ten points, from index 0 to 999.
        for (int k = 0; k < fir.second.size(); k += 111) {
            const std::complex<double> expected = fir.first[k] * eq->valueAt(2 * M_PI * fir.second[k]);
            EXPECT_NEAR(std::abs(curve.first[k] - expected), 0.0, 1e-9 * std::abs(expected)) << fir.second[k] << " Hz";
        }
    };
    check(0, 0);
    check(2, 1);

    // An edit of the feeding input's EQ reaches the curve.
    preset->writeValue(inputAddress(1).child(Eq, 0).child(Gain), 3.0);
    QCoreApplication::sendPostedEvents();
    // Nobody has asked for the curve since the edit, so it stays incomplete until check calls
    // recompute.
    ASSERT_FALSE(simulation->isComplete(netFilter(2)));
    check(2, 1);
}

// The plots ask for a curve as soon as it is announced invalid. An edit of input 0 and output 0 at once announces the
// total before its sum learns of the output: the total, asked meanwhile, still completes.
TEST_F(Routing, ATotalAskedForWhileAnEditSpreadsCompletes)
{
    build();
    ASSERT_TRUE(waitForAllFirs());
    const FullCurveId total(Zub::Net, FullCurveId::Input, 0);
    simulation->recompute(total);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(total); }, Patience));
    QObject::connect(simulation.get(), &RoutingSimulation::resultInvalidated, simulation.get(), [&](FullCurveId id) {
        // Asks again from inside the announcement, while the rest of the graph may not have heard
        // of the edit yet.
        if (id == total)
            simulation->recompute(total);
    });
    preset->writeValue(inputAddress(0).child(Gain), -3.0);
    // No events are delivered between the two writes, so both edits spread together.
    preset->writeValue(outputAddress(0).child(Gain), -6.0);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(simulation->isComplete(total));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return simulation->isComplete(total); }, Patience));
}

TEST_F(Routing, DestroyedMidDesignEndsCleanly)
{
    heldTaps = 128;
    build();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return held.load(); }, Patience));
    // The simulation goes while a design is still blocked, so its destructor cannot wait for
    // running designs: the gate opens only afterwards.
    simulation.reset();
    gate.release(100);
    QThreadPool::globalInstance()->waitForDone();
    // Results of the designs that outlived the simulation may still be queued; delivered here,
    // they have to find no receiver left.
    QCoreApplication::processEvents();
    TestSupport::drainDeferredDeletes();
}

} // namespace

} // namespace test_routingsimulation
