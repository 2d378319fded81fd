/*
 * Checks how an output's FIR filter is computed: a measurement calculator feeds a source
 * calculator, which feeds the FIR calculator, and the design runs on a worker thread. A probe can
 * stand in for the real design; it counts its runs, records the requested delay and can block or
 * throw, and the number of taps tells which design a result came from. Tests change the preset,
 * let the event loop deliver queued notifications, and then look at signals, filter, error text
 * and state. A blocked design must be released before the pool is waited for, otherwise the wait
 * never ends.
 */
#include "computation/fircurvecalculator.h"
#include "computation/firsourcecurvecalculator.h"
#include "computation/measurementcurvecalculator.h"

#include "presetlogic/defaultpresets.h"

#include "algo/arma/firfilter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "measurementtesthelpers.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace test_fircurvecalculator {

namespace {

using namespace TuvTags;
using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;
using cd = std::complex<double>;

constexpr int Patience = TestSupport::WillHappenMs;

class ExposedFir : public FirCurveCalculator
{
public:
    using FirCurveCalculator::FirCurveCalculator;
    using FirCurveCalculator::isItemChangeInteresing;
};

// What the designs on the worker threads saw and did; a design may be held until the test lets it go.
struct DesignProbe
{
    // Counts designs that have begun, including those that fail later; heldDesigns counts those
    // that reached the gate and does not go down again.
    QAtomicInt designs;
    QAtomicInt heldDesigns;
    QSemaphore started;
    QSemaphore gate;
    // Stays at -1 until a design has run. This and the flags are atomic since the test's thread
    // and the workers share them.
    std::atomic<double> lastTargetDelay {-1.0};
    std::atomic<bool> hold {false};
    std::atomic<bool> fail {false};

    ~DesignProbe()
    {
        // The design function holds a pointer to this probe. Opening the gate first lets blocked
        // workers finish, and waiting for the pool keeps them from touching the probe once it is
        // gone.
        gate.release(100);
        QThreadPool::globalInstance()->waitForDone();
    }

    // A pass-through of as many taps as the design's number, so that results can be told apart.
    FirCurveCalculator::DesignFunction function()
    {
        return [this](const QelAlgo::ComplexFloatVector &, const SamplingMetaData &,
                      const QelAlgo::CrossoverConfig &config, const QelAlgo::CrossoverTarget &,
                      const SamplingMetaData &grid) {
            // fetchAndAddOrdered returns the old count, so the first design gets number 1 and one
            // tap, the second two taps. Count and delay are stored before started is released, so
            // a test that has acquired it sees both.
            const int n = designs.fetchAndAddOrdered(1) + 1;
            lastTargetDelay = config.targetDelay;
            started.release();
            // Wakes the main thread's event loop that waits for the start.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
            // The flag is read after the start was announced, so a test sets it before compute()
            // if that design must block.
            if (hold) {
                heldDesigns.ref();
                gate.acquire();
            }
            if (fail)
                throw std::length_error("too many taps for the grid");
            return QelAlgo::FirFilter::buildBypass(arma::uword(n), grid);
        };
    }

    void releaseAll() { gate.release(100); }
};

class FirCurves : public DesignedPresetTest
{
protected:
    void SetUp() override { loadDesignedPreset("default-zub-2way.xml"); }

    TreeItem *crossover(int o) const { return preset->outputItem(o)->child(CrossoverFir, 0); }

    // Builds a fresh chain for output o from the preset as it stands. The member source is
    // overwritten and so belongs to the latest chain only. Without the seam the calculator keeps
    // its own design function.
    std::shared_ptr<ExposedFir> fir(int o, bool seam = true)
    {
        auto measurement = std::make_shared<MeasurementCurveCalculator>(
            &measurements, preset.get(), outputAddress(o).child(MeasurementId),
            deviceAddress().child(MeasurementMicDistance));
        source = std::make_shared<FirSourceCurveCalculator>(measurement, preset.get(), outputAddress(o), &measurements);
        auto c = std::make_shared<ExposedFir>(source, grid, preset.get(), outputAddress(o));
        if (seam)
            c->setDesignFunction(probe.function());
        return c;
    }

    static void computeNow(CurveCalculator &calculator)
    {
        // wait() succeeds only for a signal that arrives while it runs, so completion has to come
        // through the event loop and not from within compute(). A failed assertion leaves just
        // this function; the calling test goes on.
        QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
        calculator.compute();
        ASSERT_TRUE(completed.wait(Patience));
    }

    DesignProbe probe;
    std::shared_ptr<FirSourceCurveCalculator> source;
    const QVector<double> grid {20.0, 200.0, 1000.0, 10000.0};
};

TEST_F(FirCurves, BeforeAnyFilterTheResultsAreEmpty)
{
    auto c = fir(0);
    EXPECT_EQ(c->id(), FullCurveId(Zub::Fir, FullCurveId::Output, 0));
    EXPECT_EQ(c->supportedResultFormats(),
              (QList<CurveCalculator::ResultFormat> {CurveCalculator::IrregularCurve, CurveCalculator::FirFilterFormat,
                                                     CurveCalculator::CustomCurve}));
    EXPECT_EQ(c->firFilter(), nullptr);
    EXPECT_TRUE(c->irregularResult().first.isEmpty());
    EXPECT_TRUE(c->resultCustomCurve(SamplingMetaData()).first.isEmpty());
    EXPECT_EQ(c->resultAtFreq(1000.0), cd());
}

struct ModeCase
{
    const char *name;
    bool active;
    const char *inputType; // null: leave it
    int algorithmId;
    bool dropFirItem;
    int taps; // of the resulting filter
    std::uint64_t bins;
    const char *log;
};

// Without this gtest would print the raw bytes of a case in its messages.
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

// FirCurves already brings testing::Test, so only the parameter interface is added; TestWithParam
// would bring a second copy of that base.
class FirModes : public FirCurves, public testing::WithParamInterface<ModeCase>
{
};

TEST_P(FirModes, ChoosesBypassStoredCoefficientsOrDesign)
{
    const ModeCase &c = GetParam();
    crossover(0)->setChildDataFromVariant(Active, c.active);
    crossover(0)->setChildDataFromVariant(AlgorithmId, c.algorithmId);
    if (c.inputType)
        preset->outputItem(0)->setChildDataFromVariant(Inputtype, QString::fromLatin1(c.inputType));
    if (c.dropFirItem)
        preset->outputItem(0)->removeChild(preset->outputItem(0)->child(Fir, 0));
    // Built without the seam, so the calculator's own choice and design are tested and the probe
    // must count no design.
    auto calculator = fir(0, false);
    LogCapture log;
    computeNow(*calculator);
    ASSERT_NE(calculator->firFilter(), nullptr);
    EXPECT_EQ(int(calculator->firFilter()->getFirCoeffs().n_elem), c.taps);
    EXPECT_EQ(calculator->firFilter()->samplingMetaData().nSamples(), c.bins);
    EXPECT_EQ(calculator->firFilter()->samplingMetaData().sampleRate, 48000.0);
    EXPECT_EQ(probe.designs.loadAcquire(), 0);
    if (c.log) {
        EXPECT_TRUE(log.contains(QtDebugMsg, QString::fromLatin1(c.log)));
    }
    EXPECT_EQ(calculator->irregularResult().second, grid);
}

// A single tap marks a pass-through. An inactive crossover or an output of type Off gets the
// coarse grid of 8193 bins, 24000 / 8192 or about 2.9 Hz apart; the other cases have 32769 bins,
// about 0.73 Hz apart.
INSTANTIATE_TEST_SUITE_P(
    Modes, FirModes,
    testing::Values(ModeCase {"inactive", false, nullptr, 0, false, 1, 8193, nullptr},
                    ModeCase {"input type Off", true, "Off", 0, false, 1, 8193, nullptr},
                    ModeCase {"stored and empty", true, nullptr, 2, false, 1, 32769, "FIR has AlgorithmId: 2"},
                    ModeCase {"stored without fir item", true, nullptr, 2, true, 1, 32769, nullptr},
                    ModeCase {"real design", true, nullptr, 0, false, 128, 32769, nullptr}),
    [](const testing::TestParamInfo<ModeCase> &info) {
        // Test names may hold only letters, digits and underscores, and the case names have
        // spaces, so the index is used.
        return std::to_string(info.index);
    });

TEST_F(FirCurves, ASeamedDesignRunsOnAWorker)
{
    auto c = fir(0);
    computeNow(*c);
    EXPECT_EQ(probe.designs.loadAcquire(), 1);
    EXPECT_EQ(c->firFilter()->getFirCoeffs().n_elem, 1u);
}

struct DelayCase
{
    double targetDelay_ms;
    int preFirDelay; // samples
    int taps;
    bool equalize;
    double expected_s; // besides the source's offset when equalising
};

TEST_F(FirCurves, DesignTargetDelay)
{
    // 2 m: the source carries the sound's travel time as its offset.
    preset->writeValue(deviceAddress().child(MeasurementMicDistance), 2.0);
    const double offset_s = 2.0 / 343.57;
    // The design gets the target delay less the pre-FIR delay, limited to the filter's length and
    // to zero. First case: 96 samples are 2 ms, and 5 - 2 = 3 ms. Second: 96 taps last 2 ms, which
    // caps the 3 ms. When equalising, the source's offset of about 5.82 ms is added after that
    // cap, giving 2 + 5.82 ms. With 480 samples it is 5 - 10 + 5.82 = 0.82 ms, and 960 samples
    // leave a negative sum that becomes 0.
    const DelayCase cases[] = {
        {5.0, 96, 512, false, 0.003},
        {5.0, 96, 96, false, 0.002},
        {5.0, 480, 512, false, 0.0},
        {5.0, 96, 96, true, 0.002 + offset_s},
        {-1.0, 0, 512, false, 0.0},
        // A pre-FIR delay beyond the target delay is given back by the offset before anything is cut at 0.
        {5.0, 480, 512, true, offset_s - 0.005},
        {5.0, 960, 512, true, 0.0},
    };
    for (const DelayCase &d : cases) {
        SCOPED_TRACE(testing::Message() << d.targetDelay_ms << " ms, " << d.preFirDelay << " samples, " << d.taps
                                        << " taps, equalise " << d.equalize);
        crossover(0)->setChildDataFromVariant(TargetDelay, d.targetDelay_ms);
        crossover(0)->setChildDataFromVariant(Taps, d.taps);
        crossover(0)->setChildDataFromVariant(EqualizeMeasurement, d.equalize);
        preset->outputItem(0)->setChildDataFromVariant(PreFirDelay, d.preFirDelay);
        auto c = fir(0);
        computeNow(*c);
        EXPECT_NEAR(source->result().second.timeOffset_ms / 1000.0, offset_s, 1e-12);
        EXPECT_NEAR(probe.lastTargetDelay.load(), d.expected_s, 1e-12);
        EXPECT_DOUBLE_EQ(c->preFirDelay().seconds, d.preFirDelay / 48000.0);
    }
}

// A measurement that cannot be read leaves nothing to equalise: the design runs without it, so the sound's travel
// time to the microphone must not be added to its delay. Added, it pushed the FIR's peak towards its last taps.
TEST_F(FirCurves, AMeasurementThatCannotBeReadAddsNoTravelTimeToTheDesignDelay)
{
    preset->writeValue(deviceAddress().child(MeasurementMicDistance), 4.0);
    preset->outputItem(0)->setChildDataFromVariant(MeasurementId, 9);
    crossover(0)->setChildDataFromVariant(TargetDelay, 5.0);
    crossover(0)->setChildDataFromVariant(Taps, 512);
    crossover(0)->setChildDataFromVariant(EqualizeMeasurement, true);
    preset->outputItem(0)->setChildDataFromVariant(PreFirDelay, 0);
    const LogCapture log;
    auto c = fir(0);
    computeNow(*c);
    ASSERT_TRUE(source->result().first.isEmpty());
    // The offset is still there, about 11.6 ms for 4 m, although the curve is empty, so the offset
    // alone does not tell whether there is anything to equalise. Adding it would ask for 16.6 ms,
    // more than the 10.7 ms that 512 taps last.
    ASSERT_GT(source->result().second.timeOffset_ms, 11.0);
    EXPECT_NEAR(probe.lastTargetDelay.load(), 0.005, 1e-12);
}

TEST_F(FirCurves, WhichChangesAreInteresting)
{
    auto c = fir(0);
    const TreeItemAddress own = outputAddress(0);
    // Lock 0 ties outputs 0 and 1 in this preset, so the neighbour's crossover values matter too,
    // but its pre-FIR delay does not. Nothing has been computed yet: the calculator has to know
    // its neighbours from construction on.
    const TreeItemAddress neighbour = outputAddress(1);
    const TreeItemAddress lock {Device, XoverLock, 0};
    const struct
    {
        TreeItemAddress address;
        bool interesting;
    } cases[] = {
        {own.child(CrossoverFir).child(Frequency, 1), true},
        {own.child(CrossoverFir).child(AlgorithmId), false},
        {own.child(PreFirDelay), true},
        {own.child(Gain), false},
        {neighbour.child(CrossoverFir).child(Order), true},
        {neighbour.child(CrossoverFir).child(AlgorithmId), false},
        {neighbour.child(PreFirDelay), false},
        {lock.child(OverlapActive), true},
        {lock.child(OverlapRatio), true},
        {lock.child(FrequencyLocked), false},
        {deviceAddress().child(MeasurementMicDistance), false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(c->isItemChangeInteresing(k.address), k.interesting) << k.address.toString().toStdString();
}

TEST_F(FirCurves, ARemappedLockBringsItsNewNeighbour)
{
    loadDesignedPreset("default-zub-4way.xml");
    // An inactive crossover gives a pass-through without a design, which is enough since only the
    // invalidations count here.
    crossover(0)->setChildDataFromVariant(Active, false);
    auto c = fir(0);
    computeNow(*c);
    QSignalSpy invalidated(c.get(), &CurveCalculator::resultInvalidated);
    // Counts the invalidations that one write causes. If the calculator has left its finished
    // state, 2, it computes again, so that the next write also meets a finished result.
    const auto invalidations = [&](const TreeItemAddress &address, const QVariant &value) {
        const int before = invalidated.count();
        preset->writeValue(address, value);
        QCoreApplication::sendPostedEvents();
        const int n = invalidated.count() - before;
        if (c->currentState() != 2)
            computeNow(*c);
        return n;
    };
    const TreeItemAddress lock {Device, XoverLock, 0};
    // Values no lock ties, so that each change stays with its own output.
    const auto smoothing = [](int o) { return outputAddress(o).child(CrossoverFir).child(SmoothingOctFraction); };
    EXPECT_EQ(invalidations(smoothing(1), 6.0), 1);
    EXPECT_EQ(invalidations(smoothing(2), 6.0), 0);
    // Lock 0 now ties output 0 to output 2.
    EXPECT_EQ(invalidations(lock.child(OutputMap, 1), 2), 1);
    EXPECT_EQ(invalidations(smoothing(2), 3.0), 1);
    EXPECT_EQ(invalidations(smoothing(1), 3.0), 0);
    // Another lock's flags stay unseen.
    EXPECT_EQ(invalidations(TreeItemAddress {Device, XoverLock, 2}.child(OverlapRatio), 0.25), 0);
}

// A restart on a new preset state finds the locks of that state, also when they differ from the last ones and when
// they come back.
TEST_F(FirCurves, ARestartHearsTheNeighboursOfTheNewState)
{
    loadDesignedPreset("default-zub-4way.xml");
    crossover(0)->setChildDataFromVariant(Active, false);
    const std::unique_ptr<DevicePreset> first(preset->clone());
    const std::unique_ptr<DevicePreset> remapped(preset->clone());
    // Lock 0 ties output 0 to output 2 there.
    remapped->writeValue(TreeItemAddress {Device, XoverLock, 0}.child(OutputMap, 1), 2);
    auto c = fir(0);
    QSignalSpy invalidated(c.get(), &CurveCalculator::resultInvalidated);
    // Computes first so that there is a finished result to invalidate, then flips the smoothing
    // between 3 and 6, which is a real change whatever the copied state held.
    const auto heard = [&](int output) {
        computeNow(*c);
        const TreeItemAddress smoothing = outputAddress(output).child(CrossoverFir).child(SmoothingOctFraction);
        const int before = invalidated.count();
        preset->writeValue(smoothing, preset->readValue(smoothing).toDouble() == 3.0 ? 6.0 : 3.0);
        QCoreApplication::sendPostedEvents();
        return invalidated.count() > before;
    };
    // One map, another, the first again and the same once more: this covers changed, returning and
    // unchanged locks.
    const struct
    {
        const DevicePreset *state;
        int neighbour;
        int other;
    } steps[] = {{first.get(), 1, 2}, {remapped.get(), 2, 1}, {first.get(), 1, 2}, {first.get(), 1, 2}};
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << "neighbour " << s.neighbour);
        preset->copyStateFrom(*s.state);
        c->restart();
        // Delivers what the restart queued, so it is not counted as a reaction to the write that
        // follows.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(heard(s.neighbour));
        EXPECT_FALSE(heard(s.other));
    }
}

TEST_F(FirCurves, AChangeDuringADesignGivesExactlyOneMoreDesign)
{
    probe.hold = true;
    auto c = fir(0);
    QSignalSpy completed(c.get(), &CurveCalculator::resultCompleted);
    c->compute();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return probe.started.tryAcquire(); }, Patience));
    preset->writeValue(outputAddress(0).child(CrossoverFir).child(TargetSpl), 90.0);
    preset->writeValue(outputAddress(0).child(CrossoverFir).child(TargetSpl), 91.0);
    // Delivers both changes while the first design is still blocked; they have to merge into one
    // further design.
    QCoreApplication::sendPostedEvents();
    probe.hold = false;
    probe.releaseAll();
    ASSERT_TRUE(completed.wait(Patience));
    // Gives a surplus design or a second completion the chance to show up before the counts are
    // read.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(probe.designs.loadAcquire(), 2);
    // The second design's filter, not the overtaken one.
    EXPECT_EQ(c->firFilter()->getFirCoeffs().n_elem, 2u);
    EXPECT_EQ(c->currentState(), 2);
}

TEST_F(FirCurves, AFailingDesignKeepsTheFilterThereWasAndFinishes)
{
    probe.fail = true;
    auto c = fir(1);
    LogCapture log;
    computeNow(*c);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("output 1")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("too many taps")));
    ASSERT_NE(c->firFilter(), nullptr);
    // With no earlier filter to keep, the fallback is a one-tap pass-through.
    EXPECT_EQ(c->firFilter()->getFirCoeffs().n_elem, 1u);
    EXPECT_EQ(c->firFilter()->samplingMetaData().nSamples(), 32769u);
    // The filter kept is not the design: whoever stores designs must be able to tell.
    EXPECT_TRUE(c->designError().contains(QStringLiteral("too many taps"))) << c->designError().toStdString();

    probe.fail = false;
    preset->writeValue(outputAddress(1).child(CrossoverFir).child(TargetSpl), 90.0);
    computeNow(*c);
    // The failed run was design 1, so the first good filter has two taps. The third design fails
    // again and the two taps stay, while the error text returns.
    ASSERT_EQ(c->firFilter()->getFirCoeffs().n_elem, 2u);
    EXPECT_TRUE(c->designError().isEmpty());
    probe.fail = true;
    preset->writeValue(outputAddress(1).child(CrossoverFir).child(TargetSpl), 91.0);
    computeNow(*c);
    EXPECT_EQ(c->firFilter()->getFirCoeffs().n_elem, 2u);
    EXPECT_FALSE(c->designError().isEmpty());
    EXPECT_EQ(c->currentState(), 2);
}

TEST_F(FirCurves, ATargetThatCannotBeBuiltFinishesWithAPassThrough)
{
    // A crossover without its upper edge makes no target.
    crossover(0)->removeChild(crossover(0)->child(Frequency, 1));
    // The removed child may still be waiting for its deferred deletion and has to be gone before
    // the calculator reads the preset.
    TestSupport::drainDeferredDeletes();
    auto c = fir(0);
    LogCapture log;
    computeNow(*c);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("The FIR design of output 0 failed")));
    // The failure comes while the target is built, before the design function is called.
    EXPECT_EQ(probe.designs.loadAcquire(), 0);
    ASSERT_NE(c->firFilter(), nullptr);
    EXPECT_EQ(c->firFilter()->getFirCoeffs().n_elem, 1u);
    EXPECT_EQ(c->irregularResult().second, grid);
    EXPECT_FALSE(c->designError().isEmpty());
    EXPECT_EQ(c->currentState(), 2);
}

TEST_F(FirCurves, ALockNamingNoOutputIsDesignedWithoutCompensation)
{
    const TreeItemAddress lock {Device, XoverLock, 0};
    preset->writeValue(lock.child(OverlapActive), true);
    // Output 1 stays the higher side of a lock that names no lower side.
    preset->writeValue(lock.child(OutputMap, 0), -1);
    auto c = fir(1);
    LogCapture log;
    computeNow(*c);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("names no other output")));
    EXPECT_EQ(probe.designs.loadAcquire(), 1);
}

TEST_F(FirCurves, DestroyedMidDesignEndsCleanly)
{
    probe.hold = true;
    {
        // The calculator dies at the end of this block while its design waits at the gate. The
        // source follows, so the worker finishes after the test has let go of the whole chain.
        auto c = fir(0);
        c->compute();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return probe.started.tryAcquire(); }, Patience));
    }
    source.reset();
    probe.releaseAll();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(probe.designs.loadAcquire(), 1);
}

TEST_F(FirCurves, ADesignStillQueuedWhenItsCalculatorGoesNeverRuns)
{
    // The pool's two threads are held by designs, so a third one waits in its queue.
    probe.hold = true;
    auto first = fir(0);
    auto second = fir(1);
    first->compute();
    second->compute();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return probe.heldDesigns.loadAcquire() == 2; }, Patience));
    {
        auto abandoned = fir(0);
        abandoned->compute();
        // This state says the design was handed over, not that it began: both threads are at the
        // gate.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return abandoned->stateName() == QLatin1String("ActuallyComputing"); },
                                           Patience));
    }
    // source belongs to the chain of the abandoned calculator, as the last fir() call set it;
    // first and second are still held and have to finish.
    source.reset();
    // The hundred permits would let a third design through as well, and it would be counted, so a
    // count of 2 shows that it never began.
    probe.releaseAll();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The preset it was designed for is gone: it would only delay the designs of the next one.
    EXPECT_EQ(probe.designs.loadAcquire(), 2);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return first->currentState() == 2 && second->currentState() == 2; }, Patience));
}

TEST_F(FirCurves, ThePreFirDelayIsInTheCurvesNotInResultAtFreq)
{
    crossover(0)->setChildDataFromVariant(AlgorithmId, 1);
    preset->outputItem(0)->setChildDataFromVariant(PreFirDelay, 96);
    auto c = fir(0);
    computeNow(*c);
    // 96 samples are 0.002 s. In irregularResult() this turns 200 Hz by 0.4 of a turn, or -144
    // degrees, while resultAtFreq() returns the filter alone, here 1.
    const auto irregular = c->irregularResult();
    ASSERT_EQ(irregular.second, grid);
    for (int i = 0; i < grid.size(); ++i) {
        const cd plain = c->resultAtFreq(grid[i]);
        EXPECT_NEAR(std::abs(plain - cd(1.0)), 0.0, 1e-9);
        const cd expected = plain * std::polar(1.0, -2 * M_PI * grid[i] * 0.002);
        EXPECT_NEAR(std::abs(irregular.first[i] - expected), 0.0, 1e-9) << grid[i];
    }
    const ComplexCurve custom = c->resultCustomCurve(SamplingMetaData(48000.0, 17));
    ASSERT_EQ(custom.first.size(), 17);
    // 17 bins up to 24000 Hz are 1500 Hz apart, so bin 3 is at 4500 Hz.
    const double f = 3 * 1500.0;
    EXPECT_NEAR(std::abs(cd(custom.first[3]) - std::polar(1.0, -2 * M_PI * f * 0.002)), 0.0, 1e-6);
}

} // namespace

} // namespace test_fircurvecalculator
