// IIR responses on the default grid beside two peers on the same sections and bins, run once per filter by
// bench/peers/iirresponse.py on the system's python3: scipy's sosfreqz and plain numpy (each section's quotient of
// quadratics in z multiplied in; sosfreqz takes far longer for the same work). Their CPU times are reported beside ours
// with the ratios of ours to them (below 1 when ours is faster).
#include "algo/iirfilter.h"
#include "pythonpeer.h"
#include "threadcputime.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>

using QelAlgo::IirFilter;
using QelAlgo::SamplingMetaData;

namespace {
namespace QUORLIN_BENCH_FILE {

// The peers' microseconds for one response of the filter's sections on its grid ("sosfreqz_us", "numpy_us"); empty
// without python3 with scipy.
QJsonObject peerMicroseconds(const IirFilter &filter)
{
    QJsonArray sections;
    for (const auto &c : filter.coeffs())
        sections.append(QJsonArray {c.b0, c.b1, c.b2, c.a1, c.a2});
    return runPythonPeer(QStringLiteral("iirresponse.py"), 200,
                         {{"bins", double(filter.samplingMetaData().nSamples())}, {"sections", sections}});
}

// An 8th-order crossover filter sampled on the default grid (8193 bins), as every plotted IIR curve is.
void BM_IirFilterOrder8GetVector(benchmark::State &state)
{
    const auto characteristic = static_cast<IirFilter::FilterChar>(state.range(0));
    const IirFilter filter(1000.0, IirFilter::LowPass, characteristic, 8, SamplingMetaData());
    // Google Benchmark runs this function more than once; the peer runs once per characteristic.
    static QMap<int, QJsonObject> peerTimes;
    if (!peerTimes.contains(characteristic))
        peerTimes.insert(characteristic, peerMicroseconds(filter));
    const QJsonObject peer = peerTimes.value(characteristic);
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        QelAlgo::ComplexFloatVector v = filter.getVector();
        benchmark::DoNotOptimize(v.data());
    }
    const double oursUs = (threadCpuMicroseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SamplingMetaData().nSamples()));
    const double scipyUs = peer.value(QLatin1String("sosfreqz_us")).toDouble(-1);
    const double numpyUs = peer.value(QLatin1String("numpy_us")).toDouble(-1);
    if (scipyUs > 0 && numpyUs > 0) {
        state.counters["sosfreqz_us"] = scipyUs;
        state.counters["ratio_to_sosfreqz"] = oursUs / scipyUs;
        state.counters["numpy_us"] = numpyUs;
        state.counters["ratio_to_numpy"] = oursUs / numpyUs;
        state.counters["peers_max_diff"] = peer.value(QLatin1String("max_diff")).toDouble();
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

} // namespace QUORLIN_BENCH_FILE
} // namespace
