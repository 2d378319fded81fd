#include "algo/arma/fastfirfactory.h"
#include "algo/arma/firfilter.h"
#include "algo/iirfilter.h"

#include <benchmark/benchmark.h>

using namespace QelAlgo;

namespace {

// The linear-phase FIR of a crossover filter on the default grid, as a preset's FIR is made from its IIR
// crossover. With a shared factory (the design's many candidates) and with a fresh one per filter.
void BM_FirFromSeries(benchmark::State &state)
{
    const SamplingMetaData grid;
    const IirFilter lowPass(1000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, grid);
    const bool sharedFactory = state.range(1) != 0;
    const FastFirFactory factory(grid);
    for (auto _ : state) {
        auto fir = sharedFactory ? FirFilter::fromSeries(factory, {&lowPass}, arma::uword(state.range(0)), false)
                                 : FirFilter::fromSeries({&lowPass}, arma::uword(state.range(0)), false);
        benchmark::DoNotOptimize(fir.get());
    }
}
BENCHMARK(BM_FirFromSeries)->ArgNames({"taps", "shared"})->ArgsProduct({{512, 4096}, {0, 1}});

// A design candidate's response from its coefficients.
void BM_FirResponseFromCoeffs(benchmark::State &state)
{
    const SamplingMetaData grid;
    const FastFirFactory factory(grid);
    const arma::fvec coeffs = arma::randn<arma::fvec>(arma::uword(state.range(0)));
    for (auto _ : state) {
        auto fir = factory.build(coeffs, 0);
        benchmark::DoNotOptimize(fir.get());
    }
}
BENCHMARK(BM_FirResponseFromCoeffs)->Arg(512)->Arg(4096);

} // namespace
