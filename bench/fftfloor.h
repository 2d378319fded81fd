#pragma once

// The floor of FIR designs and responses on a grid: one forward and one inverse FFT of the grid's size through the FFT
// buffer (planned FFTW, bench_fftbuffer), the least that turns a response into taps and taps into a response. A design
// reports its time as a multiple of it.

#include "algo/fftbuffer.h"
#include "algo/samplingmetadata.h"
#include "threadcputime.h"

#include <armadillo>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

// CPU microseconds of one forward and one inverse transform of the grid, planned beforehand; the best of five rounds.
inline double fftPairMicroseconds(const QelAlgo::SamplingMetaData &grid)
{
    const QelAlgo::FftBuffer fft(grid.nSamples());
    const arma::Col<float> x(fft.nTimeSamples(), arma::fill::randn);
    constexpr int Pairs = 50;
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 5; ++round) {
        const double start = threadCpuMicroseconds();
        for (int i = 0; i < Pairs; ++i)
            benchmark::DoNotOptimize(fft.irfft(fft.rfft(x)).memptr());
        best = std::min(best, (threadCpuMicroseconds() - start) / Pairs);
    }
    return best;
}

// Sets the floor's counters beside ours (CPU microseconds per design or response).
inline void reportFftFloor(benchmark::State &state, double oursUs, const QelAlgo::SamplingMetaData &grid)
{
    const double floorUs = fftPairMicroseconds(grid);
    state.counters["fft_pair_us"] = floorUs;
    state.counters["ratio_to_fft_pair"] = oursUs / floorUs;
}
