#include "algo/arma/armautils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace QelAlgo;

namespace {

void expectWindow(const arma::fvec &w, const std::vector<float> &expected)
{
    ASSERT_EQ(w.n_elem, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(w[i], expected[i], 1e-4f) << "value " << i;
}

TEST(Tukey, HannAndRectangularEnds)
{
    expectWindow(tukey(5, 1.0f), {0.0f, 0.5f, 1.0f, 0.5f, 0.0f});
    expectWindow(tukey(5, 0.0f), {1, 1, 1, 1, 1});
    expectWindow(asymTukey(9, 0.5f, 0.5f), {0.0f, 0.5f, 1, 1, 1, 1, 1.0f, 0.5f, 0.0f});
    EXPECT_EQ(asymTukey(9, 0.5f, 0.5f)[6], 1.0f); // the falling taper starts at ceil(0.75 * 8) = 6 with 1
    EXPECT_EQ(tukey(0, 0.5f).n_elem, 0u);
}

TEST(Tukey, OneSidedRatios)
{
    const arma::fvec falling = asymTukey(64, 0.0f, 1.0f);
    EXPECT_EQ(falling[0], 1.0f);
    EXPECT_NEAR(falling[63], 0.0f, 1e-7f);
    const arma::fvec rising = asymTukey(64, 1.0f, 0.0f);
    EXPECT_EQ(rising[0], 0.0f);
    EXPECT_EQ(rising[63], 1.0f);
    for (const arma::fvec &w : {falling, rising}) {
        EXPECT_TRUE(w.is_finite());
        EXPECT_GE(w.min(), 0.0f);
        EXPECT_LE(w.max(), 1.0f);
    }
    // Rising to its end at the placed delay, falling from there: the taper lengths follow the ratios.
    const arma::fvec asym = asymTukey(101, 0.2f, 0.6f);
    EXPECT_LT(asym[9], 1.0f);
    EXPECT_EQ(asym[10], 1.0f);
    EXPECT_EQ(asym[70], 1.0f); // ceil(0.7 * 100)
    EXPECT_LT(asym[71], 1.0f);
}

TEST(Tukey, FallingHalf)
{
    expectWindow(oneSidedTukey(4, 0.5f), {1.0f, 1.0f, 0.6113f, 0.0f});
    EXPECT_THROW(oneSidedTukey(0, 0.5f), std::logic_error);
    // A window of one value has nothing to taper over and stays finite.
    EXPECT_EQ(asymTukey(1, 0.5f, 0.5f)[0], 1.0f);
    EXPECT_TRUE(oneSidedTukey(1, 0.5f).is_finite());
}

// A phase falling linearly with the delay tau0 below bin `knee` and with tau1 above it.
arma::vec brokenLinearPhase(const SamplingMetaData &grid, arma::uword knee, double tau0, double tau1)
{
    arma::vec phase(grid.nSamples());
    for (arma::uword k = 0; k < phase.n_elem; ++k) {
        const double unwrapped = k <= knee
            ? -double(k) * grid.omegaStep * tau0
            : -double(knee) * grid.omegaStep * tau0 - double(k - knee) * grid.omegaStep * tau1;
        phase[k] = std::atan2(std::sin(unwrapped), std::cos(unwrapped));
    }
    return phase;
}

TEST(TransitionIndex, LinearPhase)
{
    const SamplingMetaData grid(48000.0, 1001);
    const double tau0 = 0.3 * M_PI / grid.omegaStep; // below pi/2 per bin
    const arma::vec phase = brokenLinearPhase(grid, 0, tau0, tau0);
    EXPECT_EQ(findTransitionIndex(phase, grid, tau0 * 1.01, 10), 0);
    EXPECT_EQ(findTransitionIndex(phase, grid, tau0 * 0.99, 10), 1001 - 10 - 1);
    EXPECT_EQ(findTransitionIndex(phase, grid, tau0 * 0.99, 0), 1000);
    // One past the highest pair whose delay is above the threshold.
    const arma::vec knee = brokenLinearPhase(grid, 300, tau0, 0.1 * tau0);
    EXPECT_EQ(findTransitionIndex(knee, grid, 0.5 * tau0, 10), 300);
    EXPECT_THROW(findTransitionIndex(arma::vec(), grid, 0.0, 0), std::logic_error);
    EXPECT_THROW(findTransitionIndex(phase, grid, 0.0, -1), std::logic_error);
}

TEST(TransitionIndex, WrapWindowOfTheNegativePhaseStep)
{
    const SamplingMetaData grid(48000.0, 3);
    // Steps of the negative phase are taken in (-3 pi/2, pi/2]: 1.4 pi counts as -0.6 pi, -1.6 pi as 0.4 pi,
    // -1.4 pi stays.
    const double threshold = 0.3 * M_PI / grid.omegaStep;
    EXPECT_EQ(findTransitionIndex(arma::vec {0.0, -1.4 * M_PI, 0.0}, grid, -0.7 * M_PI / grid.omegaStep, 1), 1);
    EXPECT_EQ(findTransitionIndex(arma::vec {0.0, -1.4 * M_PI, 0.0}, grid, -0.5 * M_PI / grid.omegaStep, 1), 0);
    EXPECT_EQ(findTransitionIndex(arma::vec {0.0, 1.6 * M_PI, 0.0}, grid, threshold, 1), 1);
    EXPECT_EQ(findTransitionIndex(arma::vec {0.0, 1.4 * M_PI, 0.0}, grid, -1.3 * M_PI / grid.omegaStep, 1), 0);
}

TEST(MixedPhase, PureDelayWhenTheDelayExceedsEveryGroupDelay)
{
    const SamplingMetaData grid(48000.0, 801);
    const arma::vec phase = brokenLinearPhase(grid, 0, 0.2 * M_PI / grid.omegaStep, 0.0);
    arma::cx_vec h(grid.nSamples());
    for (arma::uword k = 0; k < h.n_elem; ++k)
        h[k] = std::polar(1.0 + 0.001 * double(k), phase[k]);
    const double tau = 0.25 * M_PI / grid.omegaStep;
    const arma::cx_vec out = mixedPhaseFilterFromMinimal(h, grid, tau);
    for (arma::uword k = 0; k < h.n_elem; ++k)
        ASSERT_LT(std::abs(out[k] - std::polar(std::abs(h[k]), -double(k) * grid.omegaStep * tau)), 1e-9) << k;
}

TEST(MixedPhase, KeepsShiftedPhaseBelowTheTransition)
{
    const SamplingMetaData grid(48000.0, 801);
    const double high = 0.4 * M_PI / grid.omegaStep;
    const double tau = 0.2 * M_PI / grid.omegaStep;
    const arma::vec phase = brokenLinearPhase(grid, 250, high, 0.05 * M_PI / grid.omegaStep);
    arma::cx_vec h(grid.nSamples());
    for (arma::uword k = 0; k < h.n_elem; ++k)
        h[k] = std::polar(2.0 - 0.001 * double(k), phase[k]);

    const arma::cx_vec out = mixedPhaseFilterFromMinimal(h, grid, tau);
    EXPECT_LT(arma::abs(arma::abs(out) - arma::abs(h)).max(), 1e-12);
    // Below bin 250 the phase steps stay those of the input; from 250 on the response is a delay of tau, and the
    // two meet without a jump at the transition.
    for (arma::uword k = 1; k < 250; ++k)
        ASSERT_LT(std::abs(out[k] / out[k - 1] - h[k] / h[k - 1]), 1e-9) << k;
    for (arma::uword k = 250; k < h.n_elem; ++k) {
        const std::complex<double> expected = std::polar(std::abs(h[k]), -double(k) * grid.omegaStep * tau);
        ASSERT_LT(std::abs(out[k] - expected), 1e-9) << k;
    }
    const std::complex<double> step = out[250] / out[249] * std::abs(out[249]) / std::abs(out[250]);
    EXPECT_NEAR(std::arg(step), -high * grid.omegaStep, 1e-9);
}

TEST(AnalyticSignal, CosineBecomesComplexExponential)
{
    const arma::uword n = 256;
    for (const arma::uword k0 : {1u, 17u, 127u}) {
        arma::vec x(n);
        for (arma::uword m = 0; m < n; ++m)
            x[m] = std::cos(2 * M_PI * double(k0 * m) / double(n));
        const arma::cx_vec z = analyticSignal(x);
        for (arma::uword m = 0; m < n; ++m)
            ASSERT_LT(std::abs(z[m] - std::polar(1.0, 2 * M_PI * double(k0 * m) / double(n))), 1e-9) << k0 << " " << m;
    }
    // The end bins stay as they are: a constant and the alternating signal have no Hilbert transform.
    const arma::cx_vec dc = analyticSignal(arma::vec(8, arma::fill::ones));
    EXPECT_LT(arma::abs(dc - arma::cx_vec(8, arma::fill::ones)).max(), 1e-12);
}

TEST(AnalyticSignalDeathTest, OddLength)
{
    EXPECT_DEATH(analyticSignal(arma::vec(7, arma::fill::ones)), "vec.n_elem % 2 == 0");
}

} // namespace
