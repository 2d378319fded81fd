#include "algo/arma/firfilter.h"
#include "algo/crossoverconfig.h"
#include "algo/crossovertarget.h"
#include "algo/iirfilter.h"
#include "fftfloor.h"

#include <benchmark/benchmark.h>

#include <complex>

using namespace QelAlgo;

namespace {
namespace QUORLIN_BENCH_FILE {

class LowPassTarget : public CrossoverTarget
{
public:
    std::complex<double> valueAt(double omega) const override { return _filter.valueAt(omega); }

private:
    IirFilter _filter {1000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, SamplingMetaData()};
};

// A loudspeaker-like measurement: a second-order high-pass at 60 Hz, 1 ms of flight time.
ComplexFloatVector measurement(const SamplingMetaData &grid)
{
    ComplexFloatVector m(int(grid.nSamples()));
    for (int k = 0; k < m.size(); ++k) {
        const double omega = k * grid.omegaStep;
        const std::complex<double> s(0.0, omega / (2 * M_PI * 60.0));
        m[k] = std::complex<float>(0.05 * s * s / (s * s + std::sqrt(2.0) * s + 1.0) * std::polar(1.0, -omega * 0.001));
    }
    return m;
}

// One output's FIR crossover design from its target and measurement, as the curve computation runs it on a worker
// thread; with the optimiser the user waits for up to 1800 candidate evaluations. FFT planning is warmed up untimed.
// The floor is one forward and one inverse FFT of the grid (fftfloor.h): the design's CPU time as a number of them.
void BM_BuildCrossover(benchmark::State &state)
{
    const SamplingMetaData grid;
    const LowPassTarget target;
    const ComplexFloatVector m = measurement(grid);
    CrossoverConfig config;
    config.taps = int(state.range(0));
    config.targetDelay = 0.006;
    config.useOptimizer = state.range(1) != 0;
    // FFT plans are made once per size and process, by the first design that needs them: planning is not what a
    // design costs the user after the first one of the session.
    CrossoverConfig warmUp = config;
    warmUp.useOptimizer = false;
    benchmark::DoNotOptimize(FirFilter::buildCrossover(m, grid, warmUp, target, grid).get());
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        auto fir = FirFilter::buildCrossover(m, grid, config, target, grid);
        benchmark::DoNotOptimize(fir.get());
    }
    reportFftFloor(state, (threadCpuMicroseconds() - start) / double(state.iterations()), grid);
}
BENCHMARK(BM_BuildCrossover)
    ->ArgNames({"taps", "optimizer"})
    ->ArgsProduct({{512, 4096}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
