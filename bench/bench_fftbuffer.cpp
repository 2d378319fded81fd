// The FFT buffer against FFTW used directly with a measured plan of the same size on its own aligned arrays, no
// vectors in or out. The peers run first; the buffer's benchmarks then show how many times the peer's CPU time they
// take (counter "ratio_to_fftw").
#include "algo/fftbuffer.h"

#include <armadillo>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "threadcputime.h"

#include <map>

using QelAlgo::FftBuffer;

namespace {

enum Direction { Forward, Inverse };
// Microseconds per transform of the measured peer, by direction and number of bins.
std::map<std::pair<Direction, int64_t>, double> peerUs;

template<typename Work> double timedLoop(benchmark::State &state, Work work)
{
    const double start = threadCpuMicroseconds();
    for (auto _ : state)
        work();
    const double elapsed = threadCpuMicroseconds() - start;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    return state.iterations() > 0 ? elapsed / double(state.iterations()) : 0.0;
}

void reportRatio(benchmark::State &state, Direction direction, double oursUs)
{
    const auto peer = peerUs.find({direction, state.range(0)});
    if (peer != peerUs.end() && peer->second > 0)
        state.counters["ratio_to_fftw"] = oursUs / peer->second;
}

// Peer: the plain FFTW transform, with an estimated plan (measure 0) and a measured one (measure 1), the latter
// what the buffer is compared with.
void BM_PlainFftwForward(benchmark::State &state)
{
    const int n = 2 * static_cast<int>(state.range(0)) - 2;
    float *in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, state.range(1) ? FFTW_MEASURE : FFTW_ESTIMATE);
    const arma::fvec x = arma::randn<arma::fvec>(static_cast<arma::uword>(n));
    std::copy(x.begin(), x.end(), in);
    const double us = timedLoop(state, [&] {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    });
    if (state.range(1))
        peerUs[{Forward, state.range(0)}] = us;
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_PlainFftwForward)->ArgNames({"bins", "measure"})->ArgsProduct({{8193, 32769}, {0, 1}});

void BM_PlainFftwInverse(benchmark::State &state)
{
    const int n = 2 * static_cast<int>(state.range(0)) - 2;
    fftwf_complex *in = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    float *out = fftwf_alloc_real(static_cast<size_t>(n));
    const fftwf_plan plan = fftwf_plan_dft_c2r_1d(n, in, out, FFTW_MEASURE);
    const arma::fvec x = arma::randn<arma::fvec>(static_cast<arma::uword>(n + 2));
    std::copy(x.begin(), x.end(), reinterpret_cast<float *>(in));
    // The backward transform destroys its input; with the same input every time the timing is still fair.
    peerUs[{Inverse, state.range(0)}] = timedLoop(state, [&] {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    });
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_PlainFftwInverse)->ArgName("bins")->Arg(8193)->Arg(32769);

// The grids of the system: 8193 bins (16384 samples) by default, 32769 bins for fine FIR designs. Every FIR
// design candidate and every CLIO Pocket import goes through these transforms.
void BM_FftBufferForward(benchmark::State &state)
{
    const FftBuffer buffer(static_cast<std::uint64_t>(state.range(0)));
    const arma::fvec x = arma::randn<arma::fvec>(buffer.nTimeSamples());
    const double us = timedLoop(state, [&] {
        arma::cx_fvec spectrum = buffer.rfft(x);
        benchmark::DoNotOptimize(spectrum.memptr());
    });
    reportRatio(state, Forward, us);
}
BENCHMARK(BM_FftBufferForward)->ArgName("bins")->Arg(8193)->Arg(32769);

void BM_FftBufferInverse(benchmark::State &state)
{
    const FftBuffer buffer(static_cast<std::uint64_t>(state.range(0)));
    const arma::cx_fvec spectrum = buffer.rfft(arma::randn<arma::fvec>(buffer.nTimeSamples()));
    const double us = timedLoop(state, [&] {
        arma::fvec x = buffer.irfft(spectrum);
        benchmark::DoNotOptimize(x.memptr());
    });
    reportRatio(state, Inverse, us);
}
BENCHMARK(BM_FftBufferInverse)->ArgName("bins")->Arg(8193)->Arg(32769);

// Armadillo's own complex FFT of the same real signal, what the buffer saves its users from.
void BM_ArmadilloForward(benchmark::State &state)
{
    const arma::fvec x = arma::randn<arma::fvec>(2 * static_cast<arma::uword>(state.range(0)) - 2);
    for (auto _ : state) {
        arma::cx_fvec spectrum = arma::fft(x);
        benchmark::DoNotOptimize(spectrum.memptr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArmadilloForward)->Arg(8193)->Arg(32769);

} // namespace
