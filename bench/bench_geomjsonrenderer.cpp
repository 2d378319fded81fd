// Reading cabinet drawings of 1k, 10k and 50k edges: every installed definition's drawings are read at start-up and
// on every rescan of the speaker library. The peer is Python's json.loads with numpy.asarray(..., dtype=float32) on
// the same bytes (bench/peers/geomjson_numpy.py); its CPU time per drawing is reported with the ratio of ours to it.
#include "pythonpeer.h"
#include "threadcputime.h"

#include "system/library/geomjsonrenderer.h"

#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {
namespace QUORLIN_BENCH_FILE {

QByteArray drawing(int nEdges)
{
    std::mt19937 random(nEdges);
    std::uniform_real_distribution<double> coordinate(-0.6, 0.6);
    QByteArray json = R"({"format_version": 1, "edges": [)";
    for (int i = 0; i < nEdges; ++i) {
        json += i ? ",[" : "[";
        for (int p = 0; p < 2; ++p) {
            json += p ? ",[" : "[";
            for (int c = 0; c < 3; ++c)
                json += (c ? "," : "") + QByteArray::number(coordinate(random), 'g', 7);
            json += "]";
        }
        json += "]";
    }
    return json + "]}";
}

const std::map<int, QByteArray> &documents()
{
    static const std::map<int, QByteArray> docs{{1000, drawing(1000)}, {10000, drawing(10000)}, {50000, drawing(50000)}};
    return docs;
}

const QJsonObject &peerTimes()
{
    static const QJsonObject times = [] {
        QJsonObject texts;
        for (const auto &d : documents())
            texts.insert(QString::number(d.first), QString::fromUtf8(d.second));
        return runPythonPeer(QStringLiteral("geomjson_numpy.py"), 5, QJsonObject{{"documents", texts}});
    }();
    return times;
}

void BM_ReadCabinetDrawing(benchmark::State &state)
{
    const int nEdges = int(state.range(0));
    const QByteArray &json = documents().at(nEdges);
    peerTimes();
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        GeomJsonRenderer renderer(json);
        benchmark::DoNotOptimize(renderer.edges().constData());
    }
    const double oursUs = (threadCpuMicroseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * nEdges);
    const double peerUs = peerTimes().value(QString::number(nEdges)).toDouble(-1);
    if (peerUs <= 0)
        return;
    state.counters["numpy_us"] = peerUs;
    state.counters["ratio_to_numpy"] = oursUs / peerUs;
}

BENCHMARK(BM_ReadCabinetDrawing)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
