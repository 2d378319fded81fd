// A full scan of the installed speaker library (SpeakerLibrary::checkedRescan), which the designer waits for at start
// and after every install: 20 definition files, each with 10 components of two elements (a piston on an SPK curve and
// a measured element on the file's .dat balloon) and three filter settings, 30 filters (10 measured from SPK curves,
// 10 IIR, 10 EQ), 20 SPK curves of 8193 bins, one quarter .dat balloon of 5-degree steps and 241 frequency points,
// a frame and two systems. The scan decrypts each document, reads every section and test-builds every component for
// every filter setting. The peer (bench/peers/woxscan_python.py) reads the same entries with Python's zipfile,
// json.loads on the plain documents and numpy.frombuffer on the curves and tables. Both are timed in CPU time of the
// whole process (measurements build on worker threads); the ratio of ours to the peer's is reported.
#include "benchlifetime.h"
#include "pythonpeer.h"

#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <ctime>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using W = WoxArchiveWriter;

constexpr int NFiles = 20;
constexpr int NComponents = 10;
constexpr int NFilterGroups = 10; // a measured, an IIR and an EQ filter each
constexpr int NCurves = 20;
constexpr int CurveBins = 8193;
constexpr int Step = 5;
constexpr int DatPoints = 241;

double processCpuMicroseconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

QString curveName(int i)
{
    return QStringLiteral("c%1.spk").arg(i, 2, 10, QLatin1Char('0'));
}

QJsonObject definition(const QString &woxId)
{
    QJsonArray filters;
    for (int g = 0; g < NFilterGroups; ++g) {
        filters.append(QJsonObject {{"filter_id", QStringLiteral("m%1").arg(g)},
                                    {"strategy", "measured"},
                                    {"spk", QJsonObject {{"file", curveName(g)}, {"channel", 0}}}});
        filters.append(QJsonObject {{"filter_id", QStringLiteral("i%1").arg(g)},
                                    {"strategy", "iir"},
                                    {"type", g % 2},
                                    {"char", g % 3 == 0 ? "linkwitz-riley" : "butterworth"},
                                    {"order", 2 + 2 * (g % 2)},
                                    {"freq", 80.0 * (g + 1)}});
        filters.append(QJsonObject {{"filter_id", QStringLiteral("e%1").arg(g)},
                                    {"strategy", "eq"},
                                    {"type", 4},
                                    {"freq", 200.0 * (g + 1)},
                                    {"q", 1.4},
                                    {"gain", -3.0}});
    }
    const QString balloon = woxId + QStringLiteral(".balloon");
    QJsonObject dat = W::datMeasurement(balloon, "balloon.dat", "quarter", Step, Step, 2.83);
    dat.insert("n_freqs", DatPoints);
    dat.insert("freq_index_start", -100);
    dat.insert("freqs_per_oct", 24);
    QJsonArray components;
    QJsonArray componentIds;
    for (int c = 0; c < NComponents; ++c) {
        const QString id = QStringLiteral("%1.c%2").arg(woxId).arg(c);
        const int g = c % NFilterGroups;
        const QStringList settings {QStringLiteral("m%1").arg(g), QStringLiteral("i%1").arg(g),
                                    QStringLiteral("e%1").arg(g)};
        components.append(W::component(
            id,
            QJsonArray {W::pistonElement(curveName(NFilterGroups + c % (NCurves - NFilterGroups)), settings, 0.05),
                        W::measuredElement(balloon, {"bypass", "bypass", settings.at(0)})},
            {"normal", "cut", "flat"}));
        componentIds.append(id);
    }
    const QString frame = woxId + QStringLiteral(".frame");
    QJsonObject document = W::definition(woxId, components, filters, QJsonArray {dat}, QJsonArray {W::frame(frame)},
                                         QJsonArray {QJsonObject {{"speaker_system_id", woxId + ".line"},
                                                                  {"name", "Line"},
                                                                  {"manufacturer", "Maker"},
                                                                  {"system_category", 0},
                                                                  {"n_max_components", 16},
                                                                  {"n_default_components", 8},
                                                                  {"frame_ids", QJsonArray {frame}},
                                                                  {"component_ids", componentIds}},
                                                     QJsonObject {{"speaker_system_id", woxId + ".single"},
                                                                  {"name", "Single"},
                                                                  {"manufacturer", "Maker"},
                                                                  {"system_category", 2},
                                                                  {"component_ids", QJsonArray {componentIds.at(0)}}}});
    document.insert("vendor_id", 1);
    return document;
}

// The library folder with the files, and the plain documents for the peer, made once.
struct Setup
{
    Setup()
    {
        library = std::make_unique<SpeakerLibrary>(QDir(dir.path()));
        ok = true;
        for (int f = 0; f < NFiles && ok; ++f) {
            const QString woxId = QStringLiteral("wox%1").arg(f, 2, 10, QLatin1Char('0'));
            const QJsonObject document = definition(woxId);
            W writer;
            writer.setDocument(document);
            writer.addCabinet();
            for (int i = 0; i < NCurves; ++i) {
                // A smooth response with a delay's phase: compresses like a measured one.
                QelAlgo::ComplexFloatVector curve(CurveBins);
                for (int k = 0; k < CurveBins; ++k)
                    curve[k] = std::polar(1.0f / (1.0f + 0.0003f * float(k * (i + 1)) / 20.0f), -0.002f * float(k));
                writer.addSpk(curveName(i), {curve}, QelAlgo::SamplingMetaData(48000.0, CurveBins));
            }
            writer.addDat(
                "balloon.dat", W::datRows("quarter", Step), W::datColumns(Step), DatPoints,
                [](int r, int c, int p) { return 1.0f / (1.0f + 0.01f * float(p * c)) + 0.001f * float(r); },
                [](int, int c, int p) { return -0.02f * float(p) * (1.0f + float(c) / 36.0f); });
            const QString path = library->libraryFolder().absoluteFilePath(woxId);
            ok = writer.write(path);
            const QString plainPath = QDir(plain.path()).absoluteFilePath(woxId + ".json");
            QFile plainFile(plainPath);
            ok = ok && plainFile.open(QIODevice::WriteOnly)
                && plainFile.write(QJsonDocument(document).toJson(QJsonDocument::Compact)) > 0;
            archives.append(path);
            documents.append(plainPath);
        }
    }

    QTemporaryDir dir;
    QTemporaryDir plain;
    std::unique_ptr<SpeakerLibrary> library;
    QJsonArray archives;
    QJsonArray documents;
    bool ok = false;
};

Setup &setup()
{
    static Setup &s = keptUntilBenchExit<Setup>();
    return s;
}

const QJsonObject &peerTimes()
{
    static const QJsonObject times = runPythonPeer(
        QStringLiteral("woxscan_python.py"), 1,
        QJsonObject {{"archives", setup().archives},
                     {"documents", setup().documents},
                     {"curves", QJsonArray::fromStringList([] {
                          QStringList names;
                          for (int i = 0; i < NCurves; ++i)
                              names.append(curveName(i));
                          return names;
                      }())},
                     {"drawing", "cab.json"},
                     {"dat", "balloon.dat"},
                     {"dat_shape", QJsonArray {2, W::datRows("quarter", Step), W::datColumns(Step), DatPoints}}});
    return times;
}

void BM_CheckedRescan(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the definition files could not be written");
        return;
    }
    peerTimes();
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = processCpuMicroseconds();
        s.library->checkedRescan();
        cpu += processCpuMicroseconds() - start;
        if (s.library->componentIds().size() != NFiles * NComponents || s.library->systemIds().size() != 2 * NFiles) {
            state.SkipWithError("the scan did not read every file");
            return;
        }
        // Test builds leave nothing behind once the pool's tasks and the watchers are gone.
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double oursMs = cpu / double(state.iterations()) / 1000.0;
    state.counters["cpu_ms"] = oursMs;
    const double peerMs = peerTimes().value(QLatin1String("scan_ms")).toDouble(-1);
    if (peerMs <= 0)
        return;
    state.counters["python_ms"] = peerMs;
    state.counters["ratio_to_python"] = oursMs / peerMs;
}

BENCHMARK(BM_CheckedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
