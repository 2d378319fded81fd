#include "algo/audiosystem.h"
#include "algo/biquadfilter.h"
#include "algo/compositeradiator.h"
#include "algo/excitationspectrum.h"
#include "algo/iirfilter.h"
#include "algo/pistonradiator.h"

#include <benchmark/benchmark.h>

#include <cmath>

using QelAlgo::AudioSystem;
using QelAlgo::BiquadFilter;
using QelAlgo::ComplexCurve;
using QelAlgo::ComplexFloatVector;
using QelAlgo::CompositeRadiator;
using QelAlgo::ExcitationSpectrum;
using QelAlgo::IirFilter;
using QelAlgo::PistonRadiator;
using QelAlgo::Point;
using QelAlgo::SamplingMetaData;

namespace {
namespace QUORLIN_BENCH_FILE {

// A pink-ish test signal on the default grid.
const ExcitationSpectrum &pinkNoise()
{
    static const ExcitationSpectrum spectrum = [] {
        const SamplingMetaData grid;
        ComplexFloatVector v(static_cast<int>(grid.nSamples()));
        for (int i = 0; i < v.size(); ++i)
            v[i] = std::polar(1.0f / std::sqrt(1.0f + static_cast<float>(i)), 0.1f * static_cast<float>(i));
        return ExcitationSpectrum(ComplexCurve(v, grid));
    }();
    return spectrum;
}

// Eight loudspeakers in a row, each a column of four pistons, each fed by its own DSP block with a high pass and an
// EQ, driven by the test signal: a small installation as the designer builds it.
AudioSystem installation()
{
    AudioSystem system;
    const SamplingMetaData grid;
    for (int s = 0; s < 8; ++s) {
        auto composite = std::make_shared<CompositeRadiator>();
        for (int e = 0; e < 4; ++e) {
            auto piston = std::make_unique<PistonRadiator>(0.08);
            piston->transformation.translation = {0.0, 0.0, 0.2 * e};
            composite->addRadiator(std::move(piston));
        }
        AudioSystem::Speaker speaker({composite});
        speaker.setPosition({0.0, 1.5 * s - 5.25, 3.0});
        speaker.setPhi(0.05 * (s - 3.5));
        AudioSystem::DSP dsp;
        dsp.inputFilters.push_back(
            std::make_shared<IirFilter>(80.0, IirFilter::HighPass, IirFilter::LinkwitzRiley, 4, grid));
        dsp.outputFilters.push_back(std::make_shared<BiquadFilter>(1000.0, BiquadFilter::Bell, 2.0, -3.0, grid));
        system.connections[speaker.input(0)] = dsp.output(0);
        system.speakers.push_back(speaker);
        system.dsps.push_back(dsp);
    }
    system.setInputSignal(&pinkNoise(), 1.0);
    return system;
}

// The grid bins of the third-octave band around f.
std::vector<double> thirdOctaveBins(double f)
{
    const SamplingMetaData grid;
    std::vector<double> omegas;
    const double lo = 2 * M_PI * f / std::pow(2.0, 1.0 / 6);
    const double hi = 2 * M_PI * f * std::pow(2.0, 1.0 / 6);
    for (std::uint64_t k = 0; k < grid.nSamples(); ++k) {
        const double w = static_cast<double>(k) * grid.omegaStep;
        if (w >= lo && w <= hi)
            omegas.push_back(w);
    }
    return omegas;
}

// One band of a sound-pressure map: the band level at every point of a square grid of side points in front of the
// row, one thread (the prediction spreads the points over the thread pool).
void BM_SoundPressureMapBand(benchmark::State &state)
{
    const AudioSystem system = installation();
    const std::vector<double> band = thirdOctaveBins(state.range(1));
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                sum += system.dBAtFreqBand(band, Point {1.0 + 0.2 * i, -10.0 + 20.0 * j / side, 1.2});
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    state.counters["frequencies"] = static_cast<double>(band.size());
}
BENCHMARK(BM_SoundPressureMapBand)->Args({20, 125})->Args({20, 1000})->Args({20, 8000})->Unit(benchmark::kMillisecond);

// The spectrum at one listener position over the plotted 1000 log-spaced frequencies from 20 Hz.
void BM_SpectrumAtListener(benchmark::State &state)
{
    const AudioSystem system = installation();
    std::vector<double> omegas;
    for (int i = 0; i < 1000; ++i)
        omegas.push_back(std::min(2 * M_PI * 20.0 * std::exp(i / 145.0), 2 * M_PI * 23999.0));
    for (auto _ : state) {
        const std::vector<double> levels = system.dBVectorAt(omegas, Point {12.0, 2.0, 1.2});
        benchmark::DoNotOptimize(levels.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SpectrumAtListener)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
