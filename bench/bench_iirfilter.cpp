#include "algo/iirfilter.h"

#include <benchmark/benchmark.h>

using QelAlgo::IirFilter;
using QelAlgo::SamplingMetaData;

namespace {

// An 8th-order crossover filter sampled on the default grid (8193 bins), as every plotted IIR curve is.
void BM_IirFilterOrder8GetVector(benchmark::State &state)
{
    const auto characteristic = static_cast<IirFilter::FilterChar>(state.range(0));
    const IirFilter filter(1000.0, IirFilter::LowPass, characteristic, 8, SamplingMetaData());
    for (auto _ : state) {
        QelAlgo::ComplexFloatVector v = filter.getVector();
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(SamplingMetaData().nSamples()));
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
