// FIR filters made from an IIR series, from coefficients and from an auto EQ's curve, on the default grid. The floor is
// one forward and one inverse FFT of the grid (fftfloor.h): each one's CPU time as a number of them.
#include "algo/arma/fastfirfactory.h"
#include "algo/arma/firfilter.h"
#include "algo/autoeqconfig.h"
#include "algo/iirfilter.h"
#include "fftfloor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace QelAlgo;

namespace {
namespace QUORLIN_BENCH_FILE {

// The linear-phase FIR of a crossover filter on the default grid, as a preset's FIR is made from its IIR
// crossover. With a shared factory (the design's many candidates) and with a fresh one per filter.
void BM_FirFromSeries(benchmark::State &state)
{
    const SamplingMetaData grid;
    const IirFilter lowPass(1000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, grid);
    const bool sharedFactory = state.range(1) != 0;
    const FastFirFactory factory(grid);
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        auto fir = sharedFactory ? FirFilter::fromSeries(factory, {&lowPass}, arma::uword(state.range(0)), false)
                                 : FirFilter::fromSeries({&lowPass}, arma::uword(state.range(0)), false);
        benchmark::DoNotOptimize(fir.get());
    }
    reportFftFloor(state, (threadCpuMicroseconds() - start) / double(state.iterations()), grid);
}
BENCHMARK(BM_FirFromSeries)->ArgNames({"taps", "shared"})->ArgsProduct({{512, 4096}, {0, 1}});

// A design candidate's response from its coefficients.
void BM_FirResponseFromCoeffs(benchmark::State &state)
{
    const SamplingMetaData grid;
    const FastFirFactory factory(grid);
    const arma::fvec coeffs = arma::randn<arma::fvec>(arma::uword(state.range(0)));
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        auto fir = factory.build(coeffs, 0);
        benchmark::DoNotOptimize(fir.get());
    }
    reportFftFloor(state, (threadCpuMicroseconds() - start) / double(state.iterations()), grid);
}
BENCHMARK(BM_FirResponseFromCoeffs)->Arg(512)->Arg(4096);

// The automatic EQ's minimum-phase equaliser of a smoothly varying predicted curve on the default grid.
void BM_FirFromAutoEq(benchmark::State &state)
{
    const SamplingMetaData grid;
    std::vector<float> curve(grid.nSamples());
    for (std::size_t i = 0; i < curve.size(); ++i)
        curve[i] = float(1.0 + 0.5 * std::sin(0.002 * double(i)));
    AutoEqConfig config;
    config.lowCutOffFreq = 40.0;
    config.lowCutOffOrder = 2;
    config.highCutOffFreq = 18000.0;
    config.highCutOffOrder = 2;
    config.maxBoostDb = 6.0;
    const double start = threadCpuMicroseconds();
    for (auto _ : state) {
        auto fir = FirFilter::fromAutoEq(curve, grid, config, arma::uword(state.range(0)), grid);
        benchmark::DoNotOptimize(fir.get());
    }
    reportFftFloor(state, (threadCpuMicroseconds() - start) / double(state.iterations()), grid);
}
BENCHMARK(BM_FirFromAutoEq)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
