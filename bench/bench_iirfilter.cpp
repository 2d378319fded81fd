// IIR responses on the default grid against scipy's sosfreqz on the same sections and bins, run once per filter by
// bench/peers/iir_sosfreqz.py when a python3 with scipy is found; its CPU time is reported beside ours with the
// ratio of ours to it (counter "ratio_to_scipy", below 1 when ours is faster).
#include "algo/iirfilter.h"
#include "threadcputime.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

using QelAlgo::IirFilter;
using QelAlgo::SamplingMetaData;

namespace {

// The peer's microseconds for one response of the filter's sections on its grid; negative when no python3 with
// scipy ran it. The first python3 on the path may lack scipy where the system's has it.
double scipyMicroseconds(const IirFilter &filter)
{
    QStringList arguments {QStringLiteral(QUORLIN_BENCH_PEERS_DIR "/iir_sosfreqz.py"), QStringLiteral("200"),
                           QString::number(filter.samplingMetaData().nSamples())};
    for (const auto &c : filter.coeffs()) {
        arguments.append(QStringLiteral("%1,%2,%3,%4,%5")
                             .arg(c.b0, 0, 'g', 17)
                             .arg(c.b1, 0, 'g', 17)
                             .arg(c.b2, 0, 'g', 17)
                             .arg(c.a1, 0, 'g', 17)
                             .arg(c.a2, 0, 'g', 17));
    }
    QStringList pythons {QStandardPaths::findExecutable(QStringLiteral("python3")), QStringLiteral("/usr/bin/python3")};
    pythons.removeAll(QString());
    for (const QString &python : pythons) {
        if (!QFileInfo(python).isExecutable())
            continue;
        QProcess peer;
        peer.start(python, arguments);
        if (peer.waitForFinished(300000) && peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0)
            return QJsonDocument::fromJson(peer.readAllStandardOutput())
                .object()
                .value(QLatin1String("us"))
                .toDouble(-1);
    }
    return -1;
}

// An 8th-order crossover filter sampled on the default grid (8193 bins), as every plotted IIR curve is.
void BM_IirFilterOrder8GetVector(benchmark::State &state)
{
    const auto characteristic = static_cast<IirFilter::FilterChar>(state.range(0));
    const IirFilter filter(1000.0, IirFilter::LowPass, characteristic, 8, SamplingMetaData());
    // Google Benchmark runs this function more than once; the peer runs once per characteristic.
    static QMap<int, double> peerTimes;
    if (!peerTimes.contains(characteristic))
        peerTimes.insert(characteristic, scipyMicroseconds(filter));
    const double peerUs = peerTimes.value(characteristic);
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        QelAlgo::ComplexFloatVector v = filter.getVector();
        benchmark::DoNotOptimize(v.data());
    }
    const double oursUs = (threadCpuMicroseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SamplingMetaData().nSamples()));
    if (peerUs > 0) {
        state.counters["scipy_us"] = peerUs;
        state.counters["ratio_to_scipy"] = oursUs / peerUs;
    }
}
BENCHMARK(BM_IirFilterOrder8GetVector)
    ->ArgName("char")
    ->Arg(IirFilter::Critical)
    ->Arg(IirFilter::Bessel)
    ->Arg(IirFilter::Butterworth)
    ->Arg(IirFilter::LinkwitzRiley);

// Design alone: the preset filter bridge builds a fresh filter for every change of a crossover.
void BM_IirFilterOrder8Design(benchmark::State &state)
{
    const SamplingMetaData grid;
    for (auto _ : state) {
        IirFilter filter(1000.0, IirFilter::HighPass, IirFilter::LinkwitzRiley, 8, grid);
        benchmark::DoNotOptimize(&filter);
    }
}
BENCHMARK(BM_IirFilterOrder8Design);

} // namespace
