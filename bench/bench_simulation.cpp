// The prediction engine's rebuild after one loudspeaker system was moved, as every mouse move of a drag in the top
// view causes it: main-thread CPU time from the change of "ls.pos_x" until audioSystemChanged, in a project of four
// line arrays of twelve three-way cabinets (three pistons behind crossover filters each) and two subwoofers. The
// rebuild reuses the radiators and their maximum gains kept from earlier builds. Its floor, measured in the same run,
// is the assembly step alone with every speaker ready (Simulation::assembleAudioSystem); the ratio of the two is
// reported. The first build of a fresh engine, which builds every radiator, is timed the same way for comparison.
#include "benchlifetime.h"
#include "threadcputime.h"

#include "simulationbenchproject.h"
#include "system/library/pendingresult.h"
#include "system/model/virtualmatrixobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace SimulationBench;

Setup &setup()
{
    static Setup &s = keptUntilBenchExit<Setup>(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    return s;
}

// Main-thread CPU of the assembly with every speaker ready, averaged over many calls, in ms.
double assemblyFloorMs(const Simulation &engine)
{
    Simulation::SpeakerFutures speakers;
    const Simulation::SpeakerHash &built = engine.currentSystem().second;
    for (auto it = built.constBegin(); it != built.constEnd(); ++it) {
        PendingResult<QelAlgo::AudioSystem::Speaker> ready;
        ready.complete(it.value());
        speakers.insert(it.key(), ready.future());
    }
    Simulation::DspHash dsps;
    const DevicesModel *devices = engine.project()->devicesModel();
    for (int row = 0; row < devices->rowCount(); ++row) {
        if (const auto *matrix = qobject_cast<const VirtualMatrixObject *>(devices->deviceObject(row)))
            dsps.insert(matrix, Simulation::buildVirtualMatrixDsp(matrix));
    }
    constexpr int Calls = 200;
    const double start = threadCpuMicroseconds();
    for (int i = 0; i < Calls; ++i) {
        const Simulation::ExtendedAudioSystem system = engine.assembleAudioSystem(speakers, dsps);
        benchmark::DoNotOptimize(system.first.connections.size());
    }
    return (threadCpuMicroseconds() - start) / Calls / 1000.0;
}

void BM_RebuildAfterMovingOneSystem(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        // Back and forth, across the runs of this function too.
        const double x = s.moved->pos().x() == 0.0f ? 0.5 : 0.0;
        const double start = threadCpuMicroseconds();
        s.moved->set(QStringLiteral("ls.pos_x"), x);
        if (!s.waitForBuild()) {
            state.SkipWithError("the rebuild was cancelled");
            return;
        }
        cpu += threadCpuMicroseconds() - start;
    }
    const double oursMs = cpu / double(state.iterations()) / 1000.0;
    const double floorMs = assemblyFloorMs(*s.engine);
    state.counters["main_cpu_ms"] = oursMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio_to_floor"] = oursMs / floorMs;
}

void BM_FirstBuildOfAFreshEngine(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the project could not be built");
        return;
    }
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        s.engine.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        const double start = threadCpuMicroseconds();
        s.engine = std::make_unique<Simulation>(s.manager.get());
        if (!s.waitForBuild()) {
            state.SkipWithError("the build was cancelled");
            return;
        }
        cpu += threadCpuMicroseconds() - start;
    }
    state.counters["main_cpu_ms"] = cpu / double(state.iterations()) / 1000.0;
}

BENCHMARK(BM_RebuildAfterMovingOneSystem)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FirstBuildOfAFreshEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
