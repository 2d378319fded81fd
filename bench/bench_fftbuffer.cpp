#include "algo/fftbuffer.h"

#include <armadillo>
#include <benchmark/benchmark.h>
#include <fftw3.h>

using QelAlgo::FftBuffer;

namespace {

// The grids of the system: 8193 bins (16384 samples) by default, 32769 bins for fine FIR designs. Every FIR
// design candidate and every CLIO Pocket import goes through these transforms.
void BM_FftBufferForward(benchmark::State &state)
{
    const FftBuffer buffer(static_cast<std::uint64_t>(state.range(0)));
    const arma::fvec x = arma::randn<arma::fvec>(buffer.nTimeSamples());
    for (auto _ : state) {
        arma::cx_fvec spectrum = buffer.rfft(x);
        benchmark::DoNotOptimize(spectrum.memptr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FftBufferForward)->Arg(8193)->Arg(32769);

void BM_FftBufferInverse(benchmark::State &state)
{
    const FftBuffer buffer(static_cast<std::uint64_t>(state.range(0)));
    const arma::cx_fvec spectrum = buffer.rfft(arma::randn<arma::fvec>(buffer.nTimeSamples()));
    for (auto _ : state) {
        arma::fvec x = buffer.irfft(spectrum);
        benchmark::DoNotOptimize(x.memptr());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FftBufferInverse)->Arg(8193)->Arg(32769);

// Peer: FFTW used directly on its own aligned arrays, with no vectors in or out, with the buffer's estimated plan
// (measure 0) and with a measured one (measure 1). Against the first, the forward benchmark above shows what the
// buffer's vector interface costs; against the second, what measuring plans would gain.
void BM_PlainFftwForward(benchmark::State &state)
{
    const int n = 2 * static_cast<int>(state.range(0)) - 2;
    float *in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, state.range(1) ? FFTW_MEASURE : FFTW_ESTIMATE);
    const arma::fvec x = arma::randn<arma::fvec>(static_cast<arma::uword>(n));
    std::copy(x.begin(), x.end(), in);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_PlainFftwForward)->ArgNames({"bins", "measure"})->ArgsProduct({{8193, 32769}, {0, 1}});

// Peer: Armadillo's own complex FFT of the same real signal, what the buffer saves its users from.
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
