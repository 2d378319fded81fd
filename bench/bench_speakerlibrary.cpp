// Loading a full 5-degree directivity balloon through SpeakerLibrary::measurement until its future finishes: 73 x 37
// per-angle SPK entries of 8193 bins (deflated, 72 x 37 distinct ones, the 360-degree row reads the 0-degree one
// again), and the same angular grid as one .dat table of 241 frequency points. This is what the designer waits for
// behind "Loading Measurements...". The peer reads the same entries with Python's zipfile and numpy.frombuffer and
// turns them into the same magnitude and phase tables (bench/peers/balloon_numpy.py). Both sides are timed in CPU
// time of the whole process (the library builds on a worker thread); the ratio of ours to the peer's is reported.
#include "benchlifetime.h"
#include "pythonpeer.h"

#include "algo/radiatormeasurement.h"
#include "algo/samplingmetadata.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Step = 5;
constexpr int DatPoints = 241;
constexpr double Voltage = 2.83;

double processCpuMicroseconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The archive and a library that has registered both measurements, made once.
struct Setup
{
    Setup()
    {
        path = QDir(dir.path()).absoluteFilePath(QStringLiteral("balloon.wox"));
        WoxArchiveWriter writer;
        // A smooth magnitude over angle and frequency with a delay's phase: compresses like measured data.
        writer.addPerAngleSpectra(
            QStringLiteral("bal"), 0, 360, Step, Step,
            [](int v, int h, int k) {
                const float magnitude = 1.0f / (1.0f + 0.0004f * float(k) * float(h) / 180.0f) + 0.001f * float(v % 90);
                return std::polar(magnitude, -0.01f * float(k) * (1.0f + float(h) / 360.0f));
            },
            QelAlgo::SamplingMetaData(48000.0, 8193));
        writer.addDat(
            QStringLiteral("balloon.dat"), WoxArchiveWriter::datRows("full", Step), WoxArchiveWriter::datColumns(Step),
            DatPoints, [](int r, int c, int p) { return 1.0f / (1.0f + 0.01f * float(p * c)) + 0.001f * float(r); },
            [](int, int c, int p) { return -0.02f * float(p) * (1.0f + float(c) / 36.0f); });
        ok = writer.write(path);
        QJsonObject dat = WoxArchiveWriter::datMeasurement("dat", "balloon.dat", "full", Step, Step, Voltage);
        dat.insert("n_freqs", DatPoints);
        dat.insert("freq_index_start", -100);
        dat.insert("freqs_per_oct", 24);
        dat.insert("delay_offset", 0.0015);
        library = std::make_unique<SpeakerLibrary>(QDir(dir.path()));
        library->addMeasurementsFromJson(
            QJsonObject {
                {"measurements",
                 QJsonArray {WoxArchiveWriter::perAngleMeasurement("spk", "bal", "full", Step, Step, Voltage), dat}}},
            path);
    }

    QTemporaryDir dir;
    QString path;
    bool ok = false;
    std::unique_ptr<SpeakerLibrary> library;
};

Setup &setup()
{
    static Setup &s = keptUntilBenchExit<Setup>();
    return s;
}

const QJsonObject &peerTimes()
{
    static const QJsonObject times = runPythonPeer(QStringLiteral("balloon_numpy.py"), 1,
                                                   QJsonObject {{"archive", setup().path},
                                                                {"folder", "bal"},
                                                                {"step", Step},
                                                                {"voltage", Voltage},
                                                                {"dat", "balloon.dat"},
                                                                {"dat_points", DatPoints},
                                                                {"dat_index_start", -100},
                                                                {"dat_per_octave", 24},
                                                                {"delay_offset", 0.0015}});
    return times;
}

void loadMeasurement(benchmark::State &state, const QString &id, const char *peerKey)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the balloon archive could not be written");
        return;
    }
    peerTimes();
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = processCpuMicroseconds();
        {
            const QFuture<SpeakerLibrary::MeasurementPtr> future = s.library->measurement(id, false);
            while (!future.isFinished())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (future.isCanceled() || !future.result()) {
                state.SkipWithError("the measurement did not load");
                return;
            }
        }
        cpu += processCpuMicroseconds() - start;
        // The measurement goes with the last holder of its build: the event loop's watchers, once it has handled
        // the build's end and deleted them, and the worker's task, once the pool has deleted it. The next request
        // then reads the archive again.
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double oursMs = cpu / double(state.iterations()) / 1000.0;
    state.counters["cpu_ms"] = oursMs;
    const double peerMs = peerTimes().value(QLatin1String(peerKey)).toDouble(-1);
    if (peerMs <= 0)
        return;
    state.counters["numpy_ms"] = peerMs;
    state.counters["ratio_to_numpy"] = oursMs / peerMs;
}

void BM_LoadBalloonFromSpectra(benchmark::State &state)
{
    loadMeasurement(state, QStringLiteral("spk"), "spectra_ms");
}

void BM_LoadBalloonFromDat(benchmark::State &state)
{
    loadMeasurement(state, QStringLiteral("dat"), "dat_ms");
}

BENCHMARK(BM_LoadBalloonFromSpectra)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoadBalloonFromDat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
