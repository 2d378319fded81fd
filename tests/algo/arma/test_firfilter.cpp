/*
 * Builds FIR filters from coefficients, half spectra or a series of other filters and checks their
 * taps, delay and frequency response. A grid gives the sample rate and the number of bins; n bins
 * stand for a transform of 2(n - 1) samples, and the limits on tap counts follow from that.
 * Expected responses are summed tap by tap or chosen bin by bin. The last two tests cover the
 * window and spectrum helpers, which work on plain vectors.
 */
#include "algo/arma/armautils.h"
#include "algo/arma/fastfirfactory.h"
#include "algo/arma/firfilter.h"
#include "algo/bypassfilter.h"
#include "algo/fftbuffer.h"
#include "algo/iirfilter.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace QelAlgo;

namespace {

std::complex<double> dtft(const arma::fvec &coeffs, double omega, double sampleRate)
{
    std::complex<double> sum;
    for (arma::uword t = 0; t < coeffs.n_elem; ++t)
        sum += double(coeffs[t]) * std::polar(1.0, -omega * double(t) / sampleRate);
    return sum;
}

// A filter whose bins are the given half spectrum: the coefficients are its impulse response.
std::unique_ptr<FirFilter> filterWithBins(const arma::cx_fvec &bins, double sampleRate = 48000.0)
{
    // With n bins the inverse transform gives 2(n - 1) coefficients, 8 for 5 bins, which is
    // exactly the transform length of this grid. Nothing is cut or padded, so the filter's
    // response returns the given bins up to float rounding.
    const SamplingMetaData grid(sampleRate, bins.n_elem);
    return FirFilter::fromFirCoeffs(FftBuffer(bins.n_elem).irfft(bins), grid);
}

TEST(FirFilter, BypassIsFlat)
{
    const SamplingMetaData grid;
    for (const arma::uword taps : {1u, 7u}) {
        const auto bypass = FirFilter::buildBypass(taps, grid);
        const ComplexFloatVector v = bypass->getVector();
        ASSERT_EQ(v.size(), 8193);
        for (const auto &value : v)
            ASSERT_EQ(value, std::complex<float>(1.0f, 0.0f));
        EXPECT_EQ(bypass->getFirCoeffs().n_elem, taps);
        EXPECT_EQ(bypass->delayIntroduced(), 0.0);
        EXPECT_EQ(bypass->passbandGain(), 1.0f);
    }
    EXPECT_THROW(FirFilter::buildBypass(0, grid), std::out_of_range);
}

TEST(FirFilter, ResponseOfTheCoefficients)
{
    const SamplingMetaData grid(48000.0, 65);
    const arma::fvec coeffs {0.5f, 0.25f, -0.125f, 0.0f, 0.0625f};
    const auto fir = FirFilter::fromFirCoeffs(coeffs, grid);
    // Bins 0 and 64 are the ends of the grid, 0 Hz and 24 kHz. The frequencies lie exactly on bins
    // because valueAt picks the nearest bin and does not interpolate.
    for (const int k : {0, 1, 17, 64})
        EXPECT_LT(std::abs(fir->valueAt(k * grid.omegaStep) - dtft(coeffs, k * grid.omegaStep, 48000.0)), 1e-6) << k;
    double largest = 0.0;
    for (int k = 0; k < 65; ++k)
        largest = std::max(largest, std::abs(dtft(coeffs, k * grid.omegaStep, 48000.0)));
    EXPECT_NEAR(fir->passbandGain(), largest, 1e-6);

    // Taps beyond the transform length stay, but only the first 128 shape the response.
    arma::fvec longer = arma::randn<arma::fvec>(300);
    const auto cut = FirFilter::fromFirCoeffs(longer, grid);
    EXPECT_EQ(cut->getFirCoeffs().n_elem, 300u);
    EXPECT_EQ(cut->getVector(), FirFilter::fromFirCoeffs(longer.head(128), grid)->getVector());
}

TEST(FirFilter, NearestBinAndOutOfRange)
{
    const arma::cx_fvec bins {{1, 0}, {0, 2}, {-3, 0}, {0, -4}, {5, 0}};
    const auto fir = filterWithBins(bins);
    const double step = fir->samplingMetaData().omegaStep;
    // 1.5 steps round up to bin 2 and -0.4 steps round to bin 0, so a slightly negative frequency
    // is still in range. At -0.6 steps the nearest bin is -1, and 5 steps are one past the last
    // bin, 4.
    EXPECT_LT(std::abs(fir->valueAt(1.5 * step) - std::complex<double>(-3, 0)), 1e-5);
    EXPECT_LT(std::abs(fir->valueAt(-0.4 * step) - std::complex<double>(1, 0)), 1e-5);
    LogCapture log;
    EXPECT_EQ(fir->valueAt(5.0 * step), 0.0);
    EXPECT_EQ(fir->valueAt(-0.6 * step), 0.0);
    EXPECT_EQ(fir->valueAt(std::nan("")), 0.0);
    EXPECT_EQ(fir->valueAtInterpolate(5.0 * step), 0.0);
    EXPECT_EQ(log.count(QtWarningMsg), 4);
    EXPECT_TRUE(log.contains("WARNING: requested filter frequency "));
    EXPECT_TRUE(log.contains(" out of range."));
}

TEST(FirFilter, InterpolationGeometricInMagnitudeLinearInPhase)
{
    const arma::cx_fvec bins {{1, 0}, std::polar(1.0f, 3.0f), std::polar(4.0f, -3.0f), {0, 0}, {2, 0}};
    const auto fir = filterWithBins(bins);
    const double step = fir->samplingMetaData().omegaStep;
    EXPECT_LT(std::abs(fir->valueAtInterpolate(2.0 * step) - std::complex<double>(bins[2])), 1e-5);
    // Halfway from phase 3 to -3 the short way round is pi, not 0; the magnitude is the geometric mean 2.
    const std::complex<double> mid = fir->valueAtInterpolate(1.5 * step);
    EXPECT_NEAR(std::abs(mid), 2.0, 1e-4);
    // Pi and -pi are the same angle, so rounding may put the result on either side; the absolute
    // value accepts both.
    EXPECT_NEAR(std::abs(std::arg(mid)), M_PI, 1e-3);
    // The last bin has no upper neighbour: its value.
    EXPECT_LT(std::abs(fir->valueAtInterpolate(4.3 * step) - std::complex<double>(2, 0)), 1e-4);
}

// A bin next to a zero bin: exactly on it the value, not the undefined blend of a zero's logarithm.
TEST(FirFilter, InterpolationOnBinNextToZero)
{
    const SamplingMetaData grid(48000.0, 3);
    // Bin k is 0.5 - 0.5 * (-1)^k. The grid of 3 bins has 4 samples, so all four taps count.
    const auto fir = FirFilter::fromFirCoeffs(arma::fvec {0.5f, 0.0f, -0.5f, 0.0f}, grid); // bins 0, 1, 0
    const double step = grid.omegaStep;
    EXPECT_LT(std::abs(fir->valueAtInterpolate(step) - fir->valueAt(step)), 1e-7);
    EXPECT_EQ(fir->valueAtInterpolate(0.0), fir->valueAt(0.0));
    EXPECT_TRUE(std::isfinite(std::abs(fir->valueAtInterpolate(0.5 * step))));
}

// The refused call, with 2 values for 3 coefficients, must leave the window set before it
// unchanged.
TEST(FirFilter, WindowMustMatchTheCoefficients)
{
    auto fir = FirFilter::fromFirCoeffs(arma::fvec {1, 2, 3}, SamplingMetaData(48000.0, 9));
    EXPECT_TRUE(fir->getWindowCoeffs().is_empty());
    fir->setWindowCoeffs(arma::fvec {0.5f, 1.0f, 0.5f});
    EXPECT_THROW(fir->setWindowCoeffs(arma::fvec {1.0f, 1.0f}), std::invalid_argument);
    EXPECT_TRUE(arma::all(fir->getWindowCoeffs() == arma::fvec {0.5f, 1.0f, 0.5f}));
}

TEST(FirFilter, SeriesIsLinearPhaseWithHalfTheTapsAsDelay)
{
    const SamplingMetaData grid;
    BypassFilter gain;
    gain.gain = 2.0;

    const auto one = FirFilter::fromSeries({&gain}, 1, false);
    EXPECT_TRUE(arma::approx_equal(one->getFirCoeffs(), arma::fvec {2.0f}, "absdiff", 1e-5f));
    EXPECT_EQ(one->delayIntroduced(), 0.0);

    const auto delayed = FirFilter::fromFilter(gain, 64);
    // The impulse sits at taps / 2 in integer division: 0 for one tap, 32 for 64 and again 32 for
    // 65, so the last two report the same delay.
    arma::fvec expected(64, arma::fill::zeros);
    expected[32] = 2.0f;
    EXPECT_TRUE(arma::approx_equal(delayed->getFirCoeffs(), expected, "absdiff", 1e-5f));
    EXPECT_DOUBLE_EQ(delayed->delayIntroduced(), 32.0 / 48000.0);

    const auto inverted = FirFilter::fromSeries({&gain}, 65, true);
    expected.resize(65);
    expected[32] = -2.0f;
    EXPECT_TRUE(arma::approx_equal(inverted->getFirCoeffs(), expected, "absdiff", 1e-5f));
    EXPECT_DOUBLE_EQ(inverted->delayIntroduced(), 32.0 / 48000.0);
}

TEST(FirFilter, SeriesMultipliesResponses)
{
    const SamplingMetaData grid;
    const IirFilter lowPass(2000.0, IirFilter::LowPass, IirFilter::LinkwitzRiley, 4, grid);
    BypassFilter half;
    half.gain = 0.5;
    FastFirFactory factory(grid);
    const auto alone = FirFilter::fromSeries(factory, {&lowPass}, 1024, false);
    const auto both = FirFilter::fromSeries(factory, {&lowPass, &half}, 1024, false);
    EXPECT_TRUE(arma::approx_equal(both->getFirCoeffs(), 0.5f * alone->getFirCoeffs(), "absdiff", 1e-6f));
    // The low pass's own response, delayed by half the taps (on bins: between them the delay turns the phase).
    for (const int bin : {68, 341, 683, 1365}) { // about 200 Hz, 1, 2 and 4 kHz
        const double omega = bin * grid.omegaStep;
        // Dividing by the phase of a 512 sample delay leaves the low pass itself. The transform
        // has 16384 samples, so this delay turns the phase once in 32 bins; half a bin off would
        // already be about 0.1 rad, far above the tolerance.
        const std::complex<double> v = alone->valueAt(omega) / std::polar(1.0, -omega * 512 / 48000.0);
        EXPECT_LT(std::abs(v - lowPass.valueAt(omega)), 1e-3) << bin;
    }

    EXPECT_THROW(FirFilter::fromSeries({}, 16, false), std::out_of_range);
    // The default grid has 8193 bins, thus 2 * 8192 = 16384 samples; one tap more does not fit.
    EXPECT_THROW(FirFilter::fromSeries({&lowPass}, 16385, false), std::length_error);
}

TEST(SmartWindow, TapersPlacedByThePeak)
{
    // A peak in the middle gives the ordinary symmetric window. With the peak at the start there
    // is no rising taper, and with the peak at the end the last value stays 1. A peak outside the
    // window is accepted: -20 gives exactly the window for 0.
    EXPECT_TRUE(arma::approx_equal(smartWindow(101, 50.5), tukey(101, 0.25f), "absdiff", 1e-6f));
    const arma::fvec early = smartWindow(101, 0.0);
    EXPECT_EQ(early[0], 1.0f); // nothing before the peak to taper
    EXPECT_TRUE(arma::approx_equal(smartWindow(101, -20.0), early, "absdiff", 0.0f));
    const arma::fvec late = smartWindow(101, 101.0);
    EXPECT_EQ(late[0], 0.0f);
    EXPECT_EQ(late[100], 1.0f);
    EXPECT_EQ(smartWindow(0, 3.0).n_elem, 0u);
}

TEST(CoeffsFromSpectrum, WindowedImpulseDividedByTheBandLevel)
{
    const SamplingMetaData grid(48000.0, 9); // 16 samples, 3 kHz per bin
    arma::cx_vec spectrum(16);
    for (arma::uword k = 0; k < 16; ++k)
        spectrum[k] = std::polar(2.0, -2 * M_PI * double(3 * k) / 16.0); // 2 at sample 3
    const arma::fvec window {1.0f, 1.0f, 1.0f, 0.5f, 1.0f};
    // The window sets the result's length, 5 taps, and scales the impulse at index 3 to 2 * 0.5 =
    // 1. The band of -1 to -1 leaves the level alone.
    const arma::fvec plain = coeffsFromSpectrum(spectrum, grid, window, {-1.0, -1.0});
    EXPECT_TRUE(arma::approx_equal(plain, arma::fvec {0, 0, 0, 1.0f, 0}, "absdiff", 1e-6f));
    // The magnitude is 2 throughout the band, bins 1 to 3, so the coefficients are divided by 2
    // and the 1 becomes 0.5.
    const arma::fvec levelled = coeffsFromSpectrum(spectrum, grid, window, {3000.0, 9000.0});
    EXPECT_TRUE(arma::approx_equal(levelled, arma::fvec {0, 0, 0, 0.5f, 0}, "absdiff", 1e-6f));
    EXPECT_THROW(coeffsFromSpectrum(spectrum, grid, arma::fvec(17, arma::fill::ones), {-1, -1}), std::length_error);
    EXPECT_THROW(coeffsFromSpectrum(spectrum, grid, window, {3000.0, 60000.0}), std::out_of_range);
}

} // namespace
