// Sound-pressure maps through the prediction engine (Simulation::computeFieldForSelectedBand), timed on the wall clock
// to the end of the returned future with every thread of the global pool: 80 pistons (four line arrays of ten
// cabinets with two pistons each, every piston behind five biquads; the virtual matrix with five active EQs; pink
// noise) over 200 x 200 points of 40 m x 30 m, for the 1 kHz octave (25 frequencies), the 1 kHz third octave (9) and
// the broadband (241). Each map is timed several times; the median counts.
//
// Floor: 50 floating-point operations per point, piston and frequency (geometry share, directivity lookup, one sine
// and cosine counted as 20, the product with the precomputed response, the sum) at the peak double-precision rate of
// the pool's threads, measured by an FMA-bound kernel right before each timing of the map, so that both see the same
// load on a shared machine. The map on one thread is timed too, against the floor of one thread.
// Peer: bench/peers/splmap_numpy.py computes the same map with numpy and scipy's j1 on one thread (numpy's own
// threads held to one) from the scene written out here (each piston's placement, radius and complex response per
// frequency), on every tenth point; the run prints its time scaled to all points, the ratio of our one-thread time to
// it and the largest level difference.
//
// How cost grows: the map at 10,000, 40,000 and 160,000 points and 1, 10 and 100 frequencies, each with its floor.
// A last case times the auto-EQ model curve of a 600-sample area (threadedComputeModelCurveFromSamples, 8193 bins)
// against the same floor.
#include "benchlifetime.h"
#include "pythonpeer.h"
#include "simulationbenchproject.h"

#include "algo/autoeqconfig.h"
#include "algo/excitationspectrumfilter.h"
#include "algo/pistonradiator.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/presetobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/virtualmatrixobject.h"
#include "system/prediction/dinfrequencyband.h"
#include "system/prediction/fieldevaluator.h"
#include "system/prediction/simulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int LineArrays = 4;
constexpr int Cabinets = 10;
constexpr int PistonsPerCabinet = 2;
constexpr double FlopsPerTerm = 50.0;
constexpr double Target = 2.0;

using W = WoxArchiveWriter;

// A biquad of the definition.
QJsonObject eq(const QString &id, int type, double frequency, double q, double gain)
{
    return {{"filter_id", id}, {"strategy", "eq"}, {"type", type}, {"freq", frequency}, {"q", q}, {"gain", gain}};
}

struct MapSetup
{
    explicit MapSetup(const QString &spectraFolder)
    {
        const QDir folder = SimulationBench::benchHome(home, spectraFolder);

        W writer;
        writer.addCabinet();
        writer.addSpk("flat.spk", {W::constantChannel(1.0f, QelAlgo::SamplingMetaData())}, QelAlgo::SamplingMetaData());
        // Every piston behind five biquads: a crossover section and four bells.
        QJsonArray low, high;
        for (int i = 0; i < 5; ++i) {
            const QString l = QStringLiteral("lo%1").arg(i);
            const QString h = QStringLiteral("hi%1").arg(i);
            low.append(i == 0 ? eq(l, 1, 1200.0, 0.7, 0.0) : eq(l, 4, 80.0 * (i + 1), 2.0, i % 2 ? 3.0 : -2.0));
            high.append(i == 0 ? eq(h, 3, 1200.0, 0.7, 0.0) : eq(h, 4, 2000.0 * i, 3.0, i % 2 ? -3.0 : 2.0));
        }
        const QJsonArray filters {QJsonObject {{"filter_id", "lo"}, {"strategy", "serial"}, {"filters", low}},
                                  QJsonObject {{"filter_id", "hi"}, {"strategy", "serial"}, {"filters", high}}};
        QJsonObject woofer = W::pistonElement("flat.spk", {"lo"}, 0.08);
        QJsonObject tweeter = W::pistonElement("flat.spk", {"hi"}, 0.04);
        tweeter.insert("position", QJsonArray {0.0, 0.0, -0.2});
        QJsonObject frame = W::frame("FR");
        QJsonObject document = W::definition("bench", {W::component("C2", {woofer, tweeter}, {"normal"})}, filters, {},
                                             {frame},
                                             {QJsonObject {{"name", "LA"},
                                                           {"speaker_system_id", "LA"},
                                                           {"manufacturer", "Bench"},
                                                           {"system_category", 0},
                                                           {"component_ids", QJsonArray {"C2"}},
                                                           {"frame_ids", QJsonArray {"FR"}},
                                                           {"n_max_components", 24}}});
        document.insert("vendor_id", 1);
        writer.setDocument(document);
        writer.write(folder.filePath(QStringLiteral("bench.wox")));

        library = std::make_unique<SpeakerLibraryModel>(QDir(home.filePath(QStringLiteral("library"))));
        manager = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), library.get());
        QSqlQuery q(manager->database());
        q.exec(QStringLiteral("UPDATE scenario SET excitation_spectrum = '4'")); // pink noise
        int id = 2;
        for (int a = 0; a < LineArrays; ++a, ++id) {
            q.exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'Array %1')").arg(id));
            q.exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, 'LA', %2, %3, 8.0, %4, 0, NULL, "
                                  "NULL, NULL, 0)")
                       .arg(id)
                       .arg(a * 2.0)
                       .arg(a * 8.0 - 12.0)
                       .arg(a * 8.0 - 12.0));
            for (int c = 0; c <= Cabinets; ++c) {
                q.exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                      "filter_setting) VALUES(%1, '%2', %3, 0, 0)")
                           .arg(id)
                           .arg(c == 0 ? "FR" : "C2")
                           .arg(c == 0 ? 0.0 : 1.0 + 0.5 * c));
                if (c > 0)
                    q.exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                          "connection_type) VALUES(1, 'vm.direct', %1, 'component.%2', 0)")
                               .arg(id)
                               .arg(c));
            }
        }
        manager->reloadModels();
        addMatrixEqs();
        engine = std::make_unique<Simulation>(manager.get());
        ok = library->rowCount() == 1 && waitForBuild() && pistons() == LineArrays * Cabinets * PistonsPerCabinet;
        engine->setActive(true);
    }

    // Five active bells on the virtual matrix's input.
    void addMatrixEqs()
    {
        using namespace TuvTags;
        const DevicesModel *devices = manager->devicesModel();
        const auto *matrix = qobject_cast<const VirtualMatrixObject *>(devices->deviceObject(devices->rowById(1)));
        if (!matrix || !matrix->presetObject())
            return;
        TreeItem *input = matrix->presetObject()->preset()->itemForAddress({Device, Input, 0});
        for (int i = 0; input && i < 5; ++i) {
            TreeItem *bell = input->createChild(Eq);
            bell->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
            bell->setChildDataFromVariant(Frequency, 100.0 * std::pow(3.0, i));
            bell->setChildDataFromVariant(Gain, i % 2 ? -4.0 : 3.0);
            bell->setChildDataFromVariant(Quality, 1.5);
            bell->setChildDataFromVariant(Active, true);
        }
    }

    std::size_t pistons() const
    {
        return FieldEvaluator(engine->currentSystem().first, {1000.0}).sources().size();
    }

    bool waitForBuild() { return SimulationBench::waitForBuild(*engine, 20000); }

    QTemporaryDir home;
    std::unique_ptr<SpeakerLibraryModel> library;
    ScenarioDbManager::ScenarioDbPtr manager {nullptr, nullptr};
    std::unique_ptr<Simulation> engine;
    bool ok = false;
};

MapSetup &setup()
{
    static MapSetup &s = keptUntilBenchExit<MapSetup>(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    return s;
}

// side x side points over 40 m x 30 m in front of the arrays, at ear height.
QVector<QVector3D> mapPoints(int side = 200)
{
    QVector<QVector3D> points;
    points.reserve(side * side);
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i)
            points.append(QVector3D(2.0f + 40.0f * (i + 0.5f) / side, -15.0f + 30.0f * (j + 0.5f) / side, 1.2f));
    }
    return points;
}

#if defined(__x86_64__)
// Ten independent chains of fused multiply-adds on four lanes: the processor's peak double-precision rate.
__attribute__((target("avx2,fma"))) double fmaBurst(long rounds)
{
    __m256d a[10];
    for (int j = 0; j < 10; ++j)
        a[j] = _mm256_set1_pd(1.0 + j * 1e-3);
    const __m256d m = _mm256_set1_pd(0.999999);
    const __m256d c = _mm256_set1_pd(1e-6);
    for (long i = 0; i < rounds; ++i) {
        for (int j = 0; j < 10; ++j)
            a[j] = _mm256_fmadd_pd(a[j], m, c);
    }
    __m256d sum = a[0];
    for (int j = 1; j < 10; ++j)
        sum = _mm256_add_pd(sum, a[j]);
    alignas(32) double out[4];
    _mm256_store_pd(out, sum);
    return out[0] + out[1] + out[2] + out[3];
}
constexpr double FlopsPerRound = 10 * 4 * 2;
#else
double fmaBurst(long rounds)
{
    double a = 1.0;
    for (long i = 0; i < rounds; ++i)
        a = a * 0.999999 + 1e-6;
    return a;
}
constexpr double FlopsPerRound = 2;
#endif

// Floating-point operations per second of all pool threads at once, from one burst of about 20 ms on each.
double peakFlops()
{
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    constexpr long Rounds = 4000000;
    QElapsedTimer timer;
    timer.start();
    QVector<QFuture<double>> bursts;
    for (int t = 0; t < threads; ++t)
        bursts.append(QtConcurrent::run([] { return fmaBurst(Rounds); }));
    double sink = 0.0;
    for (QFuture<double> &b : bursts)
        sink += b.result();
    benchmark::DoNotOptimize(sink);
    return double(threads) * Rounds * FlopsPerRound / (double(timer.nsecsElapsed()) * 1e-9);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Wall seconds of one future through the event loop; false when it did not finish with results.
template<typename T> bool timeFuture(const QFuture<T> &future, double &seconds)
{
    QElapsedTimer timer;
    timer.start();
    // The watcher wakes the event loop when the future finishes.
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(300000);
    while (!future.isFinished() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const bool finished = future.isFinished();
    seconds = double(timer.nsecsElapsed()) * 1e-9;
    return finished && !future.isCanceled();
}

// Median milliseconds of the work and of its floor (flops floating-point operations at the peak rate measured right
// before each run), over the rounds; false when the work failed once.
struct Timing
{
    double oursMs = 0.0;
    double floorMs = 0.0;
};
template<typename Work> bool timeBesideFloor(int rounds, double flops, Work work, Timing &timing)
{
    std::vector<double> ours, floors;
    for (int r = 0; r < rounds; ++r) {
        floors.push_back(flops / peakFlops() * 1e3);
        double seconds = 0.0;
        if (!work(seconds))
            return false;
        ours.push_back(seconds * 1e3);
    }
    timing = {median(ours), median(floors)};
    return true;
}

// The scene the peer computes: every piston with its placement and response, the band and the points.
QJsonObject sceneFor(const FieldEvaluator &field, const QVector<QVector3D> &points)
{
    QJsonArray sources;
    for (const FieldEvaluator::Source &s : field.sources()) {
        QJsonArray matrix, offset, re, im;
        for (double v : s.placement.matrix)
            matrix.append(v);
        for (double v : s.placement.offset)
            offset.append(v);
        for (std::size_t i = 0; i < field.omegas().size(); ++i) {
            re.append(s.coefficientRe[i]);
            im.append(s.coefficientIm[i]);
        }
        sources.append(QJsonObject {{"matrix", matrix},
                                    {"offset", offset},
                                    {"radius", s.placement.radius},
                                    {"speaker", int(s.speaker)},
                                    {"re", re},
                                    {"im", im}});
    }
    QJsonArray omegas, input, xyz;
    for (double w : field.omegas())
        omegas.append(w);
    for (double m : field.inputMagnitudes())
        input.append(m);
    for (const QVector3D &p : points) {
        xyz.append(double(p.x()));
        xyz.append(double(p.y()));
        xyz.append(double(p.z()));
    }
    // The width the band's integral is divided by, as the audio system takes it.
    const QelAlgo::AudioSystem &system = field.system();
    const std::vector<double> &w = field.omegas();
    const double width = system.inputSignalFilter->spectrum() ? system.inputSignalFilter->samplingMetaData().omegaStep
                                                              : w.back() - w.front();
    return {{"sources", sources}, {"omegas", omegas},  {"input", input},
            {"points", xyz},      {"width", width},    {"threshold", system.coherentThreshold},
            {"speakers", int(field.speakerCount())}};
}

// Times the engine's map of the band over the points beside its floor; sets the counters and keeps the last map.
bool timeMap(benchmark::State &state, MapSetup &s, const QVector<double> &band, const QVector<QVector3D> &points,
             int rounds, QFuture<double> &map)
{
    s.engine->setFreqBand(band);
    const double flops = FlopsPerTerm * double(points.size()) * double(s.pistons()) * double(band.size());
    Timing timing;
    const bool ok = timeBesideFloor(rounds, flops, [&](double &seconds) {
        map = s.engine->computeFieldForSelectedBand(points);
        return timeFuture(map, seconds);
    }, timing);
    if (!ok) {
        state.SkipWithError("the map did not finish");
        return false;
    }
    state.SetIterationTime(timing.oursMs * 1e-3);
    state.counters["ms"] = timing.oursMs;
    state.counters["floor_ms"] = timing.floorMs;
    state.counters["ratio_to_floor"] = timing.oursMs / timing.floorMs;
    state.counters["target_ratio"] = Target;
    state.counters["points"] = points.size();
    state.counters["frequencies"] = band.size();
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    return true;
}

void BM_SoundPressureMap(benchmark::State &state)
{
    MapSetup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    const auto type = DinFrequencyBand::BandType(state.range(0));
    const QVector<double> band = DinFrequencyBand::frequencyBandVector(type, int(state.range(1)));
    const QVector<QVector3D> points = mapPoints();
    QFuture<double> map;
    for (auto _ : state) {
        if (!timeMap(state, s, band, points, 5, map))
            return;
    }

    // One thread, beside the floor of one thread and the peer, which runs on one.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    Timing one;
    const double flops = FlopsPerTerm * double(points.size()) * double(s.pistons()) * double(band.size());
    const bool oneOk = timeBesideFloor(3, flops, [&](double &seconds) {
        return timeFuture(s.engine->computeFieldForSelectedBand(points), seconds);
    }, one);
    pool->setMaxThreadCount(threads);
    if (oneOk) {
        state.counters["one_thread_ms"] = one.oursMs;
        state.counters["one_thread_ratio_to_floor"] = one.oursMs / one.floorMs;
    }

    std::vector<double> omegas;
    for (double f : band)
        omegas.push_back(f * 6.283185307179586);
    const FieldEvaluator field(s.engine->currentSystem().first, omegas);
    // Every tenth point: numpy takes minutes for the whole map.
    constexpr int Every = 10;
    QVector<QVector3D> sample;
    for (int i = 0; i < points.size(); i += Every)
        sample.append(points.at(i));
    const QJsonObject peer = runPythonPeer(QStringLiteral("splmap_numpy.py"), 1, sceneFor(field, sample));
    const double peerMs = peer.value(QLatin1String("ms")).toDouble(-1) * double(points.size()) / sample.size();
    const QJsonArray levels = peer.value(QLatin1String("levels")).toArray();
    if (peerMs > 0 && levels.size() == sample.size() && oneOk) {
        double largest = 0.0;
        for (int i = 0; i < sample.size(); ++i) {
            const double ours = map.resultAt(i * Every);
            const double theirs = levels.at(i).toDouble(std::nan(""));
            if (std::isfinite(ours) || std::isfinite(theirs))
                largest = std::max(largest, std::abs(ours - theirs));
        }
        state.counters["numpy_one_thread_ms"] = peerMs;
        state.counters["one_thread_ratio_to_numpy"] = one.oursMs / peerMs;
        state.counters["max_diff_db"] = largest;
    }
}

// The same project's map at 10,000, 40,000 and 160,000 points and 1, 10 and 100 frequencies of the 1/24-octave grid
// from 1 kHz on: how the time grows with each.
void BM_SoundPressureMapGrowth(benchmark::State &state)
{
    MapSetup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    const QVector<QVector3D> points = mapPoints(int(std::lround(std::sqrt(double(state.range(0))))));
    QVector<double> band;
    for (int k = 0; k < state.range(1); ++k)
        band.append(1000.0 * std::pow(10.0, k / 80.0));
    QFuture<double> map;
    for (auto _ : state) {
        if (!timeMap(state, s, band, points, 3, map))
            return;
    }
    state.counters["ns_per_point"] = state.counters["ms"] * 1e6 / points.size();
}

void BM_AutoEqCurveOfAnArea(benchmark::State &state)
{
    MapSetup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    // 30 x 20 samples, one per metre.
    QVector<QVector3D> samples;
    for (int j = 0; j < 20; ++j) {
        for (int i = 0; i < 30; ++i)
            samples.append(QVector3D(5.0f + i, -10.0f + j, 1.2f));
    }
    const QelAlgo::SamplingMetaData grid;
    QelAlgo::AutoEqConfig config;
    const double flops = FlopsPerTerm * double(samples.size()) * double(s.pistons()) * double(grid.nSamples());
    for (auto _ : state) {
        Timing timing;
        const bool ok = timeBesideFloor(5, flops, [&](double &seconds) {
            return timeFuture(threadedComputeModelCurveFromSamples(QVector<QVector3D>(samples),
                                                                   QelAlgo::AudioSystem(s.engine->currentSystem().first),
                                                                   grid, config),
                              seconds);
        }, timing);
        if (!ok) {
            state.SkipWithError("the curve did not finish");
            return;
        }
        state.SetIterationTime(timing.oursMs * 1e-3);
        state.counters["ms"] = timing.oursMs;
        state.counters["floor_ms"] = timing.floorMs;
        state.counters["ratio_to_floor"] = timing.oursMs / timing.floorMs;
        state.counters["target_ratio"] = Target;
    }
}

BENCHMARK(BM_SoundPressureMap)
    ->ArgNames({"band", "index"})
    ->Args({DinFrequencyBand::Octave, 5})
    ->Args({DinFrequencyBand::Third, 16})
    ->Args({DinFrequencyBand::Broadband, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_SoundPressureMapGrowth)
    ->ArgNames({"points", "frequencies"})
    ->ArgsProduct({{10000, 40000, 160000}, {1, 10, 100}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_AutoEqCurveOfAnArea)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace QUORLIN_BENCH_FILE
} // namespace
