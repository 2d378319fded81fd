#include "algo/fftbuffer.h"

#include <armadillo>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using QelAlgo::FftBuffer;

namespace {

// The textbook DFT in double precision: the reference the fast transform must match.
arma::cx_vec naiveHalfSpectrum(const arma::fvec &x, std::uint64_t nBins)
{
    const std::uint64_t n = x.n_elem;
    std::vector<std::complex<double>> twiddle(n);
    for (std::uint64_t m = 0; m < n; ++m)
        twiddle[m] = std::polar(1.0, -2.0 * M_PI * double(m) / double(n));
    arma::cx_vec result(nBins, arma::fill::zeros);
    for (std::uint64_t k = 0; k < nBins; ++k) {
        std::complex<double> sum = 0.0;
        for (std::uint64_t t = 0; t < n; ++t)
            sum += double(x[t]) * twiddle[(k * t) % n];
        result[k] = sum;
    }
    return result;
}

arma::fvec randomSignal(std::uint64_t n, unsigned seed)
{
    arma::arma_rng::set_seed(seed);
    return arma::randn<arma::fvec>(n);
}

// Bin counts of the grids (8193 is the default) and of sizes a damaged or unusual file may bring: prime and
// odd halves, the smallest transform.
class FftBufferSizes : public testing::TestWithParam<std::uint64_t>
{
};

TEST_P(FftBufferSizes, ForwardMatchesNaiveDft)
{
    const std::uint64_t nBins = GetParam();
    FftBuffer buffer(nBins);
    const arma::fvec x = randomSignal(buffer.nTimeSamples(), 7);
    const arma::cx_fvec fast = buffer.rfft(x);
    ASSERT_EQ(fast.n_elem, nBins);
    const arma::cx_vec reference = naiveHalfSpectrum(x, nBins);
    // Single-precision rounding grows with log N; the random signal's bins are of order sqrt(N).
    const double tolerance
        = 1e-5 * std::sqrt(double(buffer.nTimeSamples())) * std::log2(double(buffer.nTimeSamples()) + 1);
    for (std::uint64_t k = 0; k < nBins; ++k)
        ASSERT_LT(std::abs(std::complex<double>(fast[k]) - reference[k]), tolerance) << "bin " << k;
}

TEST_P(FftBufferSizes, InverseUndoesForward)
{
    FftBuffer buffer(GetParam());
    const arma::fvec x = randomSignal(buffer.nTimeSamples(), 11);
    const arma::fvec back = buffer.irfft(buffer.rfft(x));
    ASSERT_EQ(back.n_elem, x.n_elem);
    EXPECT_LT(arma::abs(back - x).max(), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(FftBuffer, FftBufferSizes, testing::Values(2u, 3u, 9u, 17u, 78u, 102u, 513u, 1201u));

TEST(FftBuffer, DefaultGridRoundTrip)
{
    FftBuffer buffer(8193);
    ASSERT_EQ(buffer.nTimeSamples(), 16384u);
    const arma::fvec x = randomSignal(16384, 3);
    EXPECT_LT(arma::abs(buffer.irfft(buffer.rfft(x)) - x).max(), 1e-5f);
}

TEST(FftBuffer, ImpulseConstantAndAlternatingSignals)
{
    FftBuffer buffer(8193);
    const std::uint64_t n = buffer.nTimeSamples();

    arma::fvec impulse(n, arma::fill::zeros);
    impulse[0] = 1.0f;
    const arma::cx_fvec flat = buffer.rfft(impulse);
    for (std::uint64_t k = 0; k < flat.n_elem; ++k)
        ASSERT_EQ(flat[k], std::complex<float>(1.0f, 0.0f)) << "bin " << k;

    const arma::cx_fvec dc = buffer.rfft(arma::fvec(n, arma::fill::ones));
    EXPECT_EQ(dc[0], std::complex<float>(float(n), 0.0f));
    EXPECT_LT(arma::abs(dc.subvec(1, dc.n_elem - 1)).max(), 1e-3f);

    arma::fvec alternating(n);
    for (std::uint64_t t = 0; t < n; ++t)
        alternating[t] = (t % 2 == 0) ? 1.0f : -1.0f;
    const arma::cx_fvec nyquist = buffer.rfft(alternating);
    EXPECT_EQ(nyquist[nyquist.n_elem - 1], std::complex<float>(float(n), 0.0f));
    EXPECT_LT(arma::abs(nyquist.subvec(0, nyquist.n_elem - 2)).max(), 1e-3f);
}

TEST(FftBuffer, InverseOfFlatSpectrumIsImpulse)
{
    FftBuffer buffer(8193);
    const arma::fvec x = buffer.irfft(arma::cx_fvec(8193, arma::fill::ones));
    EXPECT_FLOAT_EQ(x[0], 1.0f);
    EXPECT_LT(arma::abs(x.subvec(1, x.n_elem - 1)).max(), 1e-6f);
}

TEST(FftBuffer, InverseIgnoresImaginaryPartsOfEndBins)
{
    FftBuffer buffer(33);
    arma::cx_fvec spectrum = buffer.rfft(randomSignal(64, 5));
    const arma::fvec plain = buffer.irfft(spectrum);
    spectrum[0].imag(3.0f);
    spectrum[32].imag(-7.0f);
    EXPECT_TRUE(arma::approx_equal(buffer.irfft(spectrum), plain, "absdiff", 0.0f));
}

TEST(FftBuffer, WrongLengthsAreRefusedBeforeAnyRead)
{
    FftBuffer buffer(9);
    EXPECT_THROW(buffer.rfft(arma::fvec(15)), std::length_error);
    EXPECT_NO_THROW(buffer.rfft(arma::fvec(20, arma::fill::zeros))); // only the first 16 samples are used
    EXPECT_THROW(buffer.irfft(arma::cx_fvec()), std::length_error);
    EXPECT_THROW(buffer.irfft(arma::cx_fvec(10)), std::length_error);
    EXPECT_THROW(FftBuffer(0), std::invalid_argument);
    EXPECT_THROW(FftBuffer(1), std::invalid_argument);
}

TEST(FftBuffer, OnlyTheFirstNSamplesAreTransformed)
{
    FftBuffer buffer(9);
    arma::fvec x = randomSignal(16, 9);
    const arma::cx_fvec plain = buffer.rfft(x);
    x.resize(24);
    x.tail(8).fill(100.0f);
    EXPECT_TRUE(arma::approx_equal(buffer.rfft(x), plain, "absdiff", 0.0f));
}

// Vectors over foreign memory may be aligned less than the transform plans expect: they go through the buffer's
// own areas.
TEST(FftBuffer, UnalignedInput)
{
    FftBuffer buffer(513);
    const arma::fvec x = randomSignal(1024, 13);
    std::vector<float> storage(1025);
    std::copy(x.begin(), x.end(), storage.begin() + 1);
    const arma::fvec shifted(storage.data() + 1, 1024, false, true);
    EXPECT_TRUE(arma::approx_equal(buffer.rfft(shifted), buffer.rfft(x), "absdiff", 0.0f));
}

// Worker threads each make their own buffer, possibly of a size no one has planned yet: planning is shared and
// must not race.
TEST(FftBuffer, BuffersOnSeveralThreads)
{
    const std::vector<std::uint64_t> sizes {4097, 4097, 2049, 2049, 1025, 1025};
    std::vector<float> errors(sizes.size(), 1.0f);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        threads.emplace_back([&, i] {
            FftBuffer buffer(sizes[i]);
            arma::fvec x(buffer.nTimeSamples());
            for (std::uint64_t t = 0; t < x.n_elem; ++t)
                x[t] = std::sin(0.01f * float(t * (i + 1)));
            errors[i] = arma::abs(buffer.irfft(buffer.rfft(x)) - x).max();
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_LT(errors[i], 1e-5f) << "thread " << i;
}

} // namespace
