// The FFT buffer against FFTW used directly with a measured plan of the same size on its own aligned arrays, no
// vectors in or out (counter "ratio_to_fftw": how many times the peer's CPU time the buffer takes).
//
// Both run the same plan: the peer plans after the wisdom the buffer keeps has been read, so a size measured in an
// earlier run is planned alike, and a size measured now leaves wisdom that the buffer then takes. A plan measured
// afresh beside one read from wisdom differs by chance on a busy machine, which is not what the buffer adds. The
// ratio is taken with the buffer and the peer in turns, a short batch each, so that both meet the same load.
#include "algo/fftbuffer.h"

#include <armadillo>
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "threadcputime.h"

#include <QString>

#include <functional>

using QelAlgo::FftBuffer;

namespace {
namespace QUORLIN_BENCH_FILE {

void readBuffersWisdom()
{
    static const bool read = FftBuffer::loadWisdom(FftBuffer::wisdomFilePath());
    benchmark::DoNotOptimize(read);
}

template<typename Work> void timedLoop(benchmark::State &state, Work work)
{
    for (auto _ : state)
        work();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The CPU time of ours over the peer's, from rounds of a batch of each in turns, each first every other round.
double ratioInTurns(const std::function<void()> &ours, const std::function<void()> &peer)
{
    constexpr int Rounds = 200;
    constexpr int Batch = 8;
    const auto batchUs = [](const std::function<void()> &work) {
        const double start = threadCpuMicroseconds();
        for (int i = 0; i < Batch; ++i)
            work();
        return threadCpuMicroseconds() - start;
    };
    double oursUs = 0.0;
    double peerUs = 0.0;
    for (int round = 0; round < Rounds; ++round) {
        if (round % 2 == 0) {
            peerUs += batchUs(peer);
            oursUs += batchUs(ours);
        } else {
            oursUs += batchUs(ours);
            peerUs += batchUs(peer);
        }
    }
    return peerUs > 0 ? oursUs / peerUs : 0.0;
}

enum Direction { Forward, Inverse };

// A plan of FFTW on its own aligned arrays, its input a random signal (or spectrum). The backward transform
// destroys its input; with the same input every time the timing is still fair.
struct PlainTransform
{
    PlainTransform(Direction direction, int n, unsigned flags = FFTW_MEASURE)
        : real(fftwf_alloc_real(static_cast<size_t>(n)))
        , complex(fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1)))
        , plan(direction == Forward ? fftwf_plan_dft_r2c_1d(n, real, complex, flags)
                                    : fftwf_plan_dft_c2r_1d(n, complex, real, flags))
    {
        // Filled after planning, which overwrites the arrays.
        const arma::fvec x = arma::randn<arma::fvec>(static_cast<arma::uword>(n + 2));
        if (direction == Forward)
            std::copy(x.begin(), x.begin() + n, real);
        else
            std::copy(x.begin(), x.end(), reinterpret_cast<float *>(complex));
    }
    ~PlainTransform()
    {
        fftwf_destroy_plan(plan);
        fftwf_free(real);
        fftwf_free(complex);
    }
    void run()
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(real);
        benchmark::DoNotOptimize(complex);
    }

    float *real;
    fftwf_complex *complex;
    fftwf_plan plan;
};

int samplesOf(const benchmark::State &state)
{
    return 2 * static_cast<int>(state.range(0)) - 2;
}

// Peer: the plain FFTW transform, with an estimated plan (measure 0) and a measured one (measure 1), the latter
// what the buffer is compared with.
void BM_PlainFftwForward(benchmark::State &state)
{
    readBuffersWisdom();
    PlainTransform plain(Forward, samplesOf(state), state.range(1) ? FFTW_MEASURE : FFTW_ESTIMATE);
    timedLoop(state, [&] { plain.run(); });
}
BENCHMARK(BM_PlainFftwForward)->ArgNames({"bins", "measure"})->ArgsProduct({{8193, 32769}, {0, 1}});

void BM_PlainFftwInverse(benchmark::State &state)
{
    readBuffersWisdom();
    PlainTransform plain(Inverse, samplesOf(state));
    timedLoop(state, [&] { plain.run(); });
}
BENCHMARK(BM_PlainFftwInverse)->ArgName("bins")->Arg(8193)->Arg(32769);

// The grids of the system: 8193 bins (16384 samples) by default, 32769 bins for fine FIR designs. Every FIR
// design candidate and every CLIO Pocket import goes through these transforms.
void BM_FftBufferForward(benchmark::State &state)
{
    readBuffersWisdom();
    const FftBuffer buffer(static_cast<std::uint64_t>(state.range(0)));
    const arma::fvec x = arma::randn<arma::fvec>(buffer.nTimeSamples());
    const auto ours = [&] {
        arma::cx_fvec spectrum = buffer.rfft(x);
        benchmark::DoNotOptimize(spectrum.memptr());
    };
    timedLoop(state, ours);
    PlainTransform plain(Forward, samplesOf(state));
    state.counters["ratio_to_fftw"] = ratioInTurns(ours, [&] { plain.run(); });
}
BENCHMARK(BM_FftBufferForward)->ArgName("bins")->Arg(8193)->Arg(32769);

void BM_FftBufferInverse(benchmark::State &state)
{
    readBuffersWisdom();
    const FftBuffer buffer(static_cast<std::uint64_t>(state.range(0)));
    const arma::cx_fvec spectrum = buffer.rfft(arma::randn<arma::fvec>(buffer.nTimeSamples()));
    const auto ours = [&] {
        arma::fvec x = buffer.irfft(spectrum);
        benchmark::DoNotOptimize(x.memptr());
    };
    timedLoop(state, ours);
    PlainTransform plain(Inverse, samplesOf(state));
    state.counters["ratio_to_fftw"] = ratioInTurns(ours, [&] { plain.run(); });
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

} // namespace QUORLIN_BENCH_FILE
} // namespace
