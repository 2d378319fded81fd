/*
 * Checks the spectrum and curve helpers of armautils.h against results that can be worked out by
 * hand, several of them in both double and single precision. The impulse tests share one path:
 * impulseAt places a spike in a time signal, halfSpectrumOf turns the signal into a half spectrum,
 * and the helper under test has to find the spike's position again from those bins. A curve of n
 * bins there stands for 2 * (n - 1) samples. Other tests feed small vectors whose values reveal
 * which bins were read or averaged. Degenerate settings, empty vectors and one-bin curves are
 * covered as well, with a defined result or std::logic_error expected.
 */
#include "algo/arma/armautils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace QelAlgo;

namespace {

// The half spectrum (n = N/2 + 1 bins) of a real time signal of even length N.
arma::cx_vec halfSpectrumOf(const arma::vec &signal)
{
    const arma::cx_vec full = arma::fft(arma::cx_vec(signal, arma::vec(signal.n_elem, arma::fill::zeros)));
    // The bins cut off are the conjugate mirror of those kept, so nothing is lost: 128 samples
    // give bins 0 to 64, which is 65 values.
    return full.head(signal.n_elem / 2 + 1);
}

// The position must be below n, because operator[] of Armadillo does no bounds check. Sums of such
// vectors give signals with several impulses.
arma::vec impulseAt(arma::uword n, arma::uword position, double value = 1.0)
{
    arma::vec x(n, arma::fill::zeros);
    x[position] = value;
    return x;
}

TEST(LogSmooth, OnesStayOnesAndBinZeroKeepsItsValue)
{
    for (const double fraction : {1.0, 3.0, 12.0}) {
        EXPECT_TRUE(arma::approx_equal(logSmooth(arma::vec(500, arma::fill::ones), 2.93, fraction),
                                       arma::vec(500, arma::fill::ones), "absdiff", 1e-12));
        EXPECT_TRUE(arma::approx_equal(logSmooth(arma::fvec(500, arma::fill::ones), 2.93, fraction),
                                       arma::fvec(500, arma::fill::ones), "absdiff", 1e-6f));
    }
    // The ramp runs from 1 to 100, so the odd value -7.5 in bin 0 would change visibly if any
    // neighbour were averaged into it.
    arma::vec v = arma::regspace(0.0, 99.0) + 1.0;
    v[0] = -7.5;
    EXPECT_EQ(logSmooth(v, 1.0, 1.0)[0], -7.5);
}

TEST(LogSmooth, OneOctaveWindows)
{
    const arma::vec v = arma::square(arma::regspace(0.0, 39.0)); // distinct values make the window visible
    // With fraction 1 the window of bin i runs from i / 2 to 2 * i, both ends included. Bin 10
    // averages the 16 squares from 25 to 400, which gives 177.5 instead of its own 100.
    const arma::vec out = logSmooth(v, 1.0, 1.0);
    EXPECT_DOUBLE_EQ(out[10], arma::mean(v.subvec(5, 20)));
    EXPECT_DOUBLE_EQ(out[3], arma::mean(v.subvec(2, 6))); // 1.5 rounds up to 2
    EXPECT_DOUBLE_EQ(out[1], arma::mean(v.subvec(1, 2))); // 0.5 rounds up to 1
    // 19.5 rounds up to 20, and the upper end 78 is limited to the last bin, 39.
    EXPECT_DOUBLE_EQ(out[39], arma::mean(v.subvec(20, 39))); // cut at the top
    const arma::fvec outF = logSmooth(arma::conv_to<arma::fvec>::from(v), 1.0, 1.0);
    EXPECT_FLOAT_EQ(outF[10], float(arma::mean(v.subvec(5, 20))));
    EXPECT_FLOAT_EQ(outF[39], float(arma::mean(v.subvec(20, 39))));
    EXPECT_EQ(logSmooth(arma::vec(), 1.0, 3.0).n_elem, 0u);
}

// A damaged configuration (fraction or spacing zero, negative or not a number) gives means of bins inside the
// vector, never a read outside it.
TEST(LogSmooth, DegenerateFractionOrSpacingStaysInsideTheVector)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The values are finite and lie between 1 and 64, so the mean of any non-empty run of bins
    // lies there too. An empty window would give 0 / 0 and fail the finiteness check.
    const arma::vec v = arma::regspace(1.0, 64.0);
    const struct
    {
        double spacing;
        double fraction;
    } cases[] = {{1.0, 0.0}, {1.0, -1.0}, {1.0, -0.25}, {1.0, nan}, {0.0, 3.0}, {-2.0, 3.0}, {nan, 3.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << ", fraction " << c.fraction);
        const arma::vec out = logSmooth(v, c.spacing, c.fraction);
        // Fatal on purpose: the range checks below mean nothing for a result of another length.
        ASSERT_EQ(out.n_elem, v.n_elem);
        EXPECT_TRUE(out.is_finite());
        EXPECT_GE(out.min(), v.min());
        EXPECT_LE(out.max(), v.max());
        const arma::fvec outF = logSmooth(arma::conv_to<arma::fvec>::from(v), c.spacing, c.fraction);
        EXPECT_TRUE(outF.is_finite());
        EXPECT_LE(outF.max(), 64.0f);
    }
}

TEST(CompleteFrequencyVector, MirrorsConjugated)
{
    const arma::cx_double a(1, 2), b(3, -4), c(5, 6);
    // n bins complete to 2 * (n - 1) values, so a single bin gives an empty vector. Only an empty
    // input is an error.
    EXPECT_EQ(completeFrequencyVector(arma::cx_vec {a}).n_elem, 0u);
    // The first n - 1 bins are copied, then bins n - 1 down to 1 follow conjugated. The last input
    // bin therefore appears once, and conjugated; for a real signal of even length that bin is
    // real, so its sign does not matter there.
    EXPECT_TRUE(arma::all(completeFrequencyVector(arma::cx_vec {a, b}) == arma::cx_vec {a, std::conj(b)}));
    EXPECT_TRUE(
        arma::all(completeFrequencyVector(arma::cx_vec {a, b, c}) == arma::cx_vec {a, b, std::conj(c), std::conj(b)}));
    const arma::cx_fvec f = completeFrequencyVector(arma::cx_fvec {{1, 2}, {3, -4}, {5, 6}});
    EXPECT_TRUE(arma::all(f == arma::cx_fvec {{1, 2}, {3, -4}, {5, -6}, {3, 4}}));
    // Real input is mirrored by the same index rule, and conjugation has no effect on it.
    EXPECT_TRUE(arma::all(completeFrequencyVector(arma::vec {1, 2, 3}) == arma::vec {1, 2, 3, 2}));
    EXPECT_THROW(completeFrequencyVector(arma::cx_vec()), std::logic_error);
    EXPECT_THROW(completeFrequencyVector(arma::vec()), std::logic_error);
}

TEST(CompleteFrequencyVector, InverseOfCompletedSpectrumIsTheSignal)
{
    // A fixed seed makes the random signal, and so the rounding errors compared below, the same in
    // each run.
    arma::arma_rng::set_seed(4);
    const arma::vec x = arma::randn<arma::vec>(64);
    // 33 bins complete to 64 values. arma::ifft already divides by the length, so no scaling is
    // needed to get the signal back.
    const arma::cx_vec back = arma::ifft(completeFrequencyVector(halfSpectrumOf(x)));
    EXPECT_LT(arma::abs(arma::real(back) - x).max(), 1e-12);
    // A vanishing imaginary part shows that the completed spectrum is conjugate symmetric.
    EXPECT_LT(arma::abs(arma::imag(back)).max(), 1e-12);
}

// The parameter is the delay of the impulse in samples; it must stay below the 16384 samples of
// the test signal.
class DelayedImpulse : public testing::TestWithParam<arma::uword>
{
};

TEST_P(DelayedImpulse, EnergyCentreAndStartAreTheDelay)
{
    const arma::uword d = GetParam();
    // The negative, scaled impulse shows that neither sign nor level moves the result. The helpers
    // receive 8193 bins.
    const arma::cx_vec half = halfSpectrumOf(impulseAt(16384, d, -0.5));
    EXPECT_NEAR(curveOffset_samples(half), double(d), 1e-6);
    // The start is a sample index, so it is compared exactly, while the energy centre is a
    // quotient of sums and needs a tolerance.
    EXPECT_EQ(curveImpulseStart_samples(half), double(d));
    const arma::cx_fvec halfF = arma::conv_to<arma::cx_fvec>::from(half);
    // Single precision errors grow with the position they are weighted by, so the tolerance does
    // too: 0.01 up to a delay of 100 samples, about 1.64 at 16383.
    EXPECT_NEAR(curveOffset_samples(halfF), double(d), 1e-2 * std::max<double>(1.0, d / 100.0));
    EXPECT_EQ(curveImpulseStart_samples(halfF), double(d));
}

// Including the last sample: energy before time zero is not rotated to the front.
INSTANTIATE_TEST_SUITE_P(SpectralHelpers, DelayedImpulse, testing::Values(0u, 1u, 37u, 480u, 8192u, 16383u));

TEST(CurveOffset, FlatSpectrumIsAtZeroAndEnergyAverages)
{
    // A spectrum of ones is the transform of a unit impulse at sample 0.
    EXPECT_NEAR(curveOffset_samples(arma::cx_vec(8193, arma::fill::ones)), 0.0, 1e-9);
    EXPECT_NEAR(curveOffset_samples(arma::cx_fvec(8193, arma::fill::ones)), 0.0, 1e-4);
    // Two impulses, one twice as high: energies 1 and 4 at 10 and 40 give (10 + 160) / 5.
    const arma::vec x = impulseAt(128, 10) + impulseAt(128, 40, 2.0);
    // Weighting by amplitude instead of energy would give (10 + 80) / 3 = 30.
    EXPECT_NEAR(curveOffset_samples(halfSpectrumOf(x)), 34.0, 1e-9);
}

TEST(CurveImpulseStart, ThresholdIsThirtyDecibelsBelowThePeak)
{
    // Energy 0.0011 is above a thousandth of the peak energy 1, 0.0009 below it.
    const arma::vec quiet = impulseAt(256, 20, std::sqrt(0.0009)) + impulseAt(256, 60);
    EXPECT_EQ(curveImpulseStart_samples(halfSpectrumOf(quiet)), 60.0);
    // impulseAt takes an amplitude while the threshold compares energies, hence the square root.
    const arma::vec audible = impulseAt(256, 20, std::sqrt(0.0011)) + impulseAt(256, 60);
    EXPECT_EQ(curveImpulseStart_samples(halfSpectrumOf(audible)), 20.0);
    // Without energy there is no start, and the result is the signal length, 2 * (129 - 1) = 256.
    // That is one past the last sample, so it must not be used as an index unchecked.
    EXPECT_EQ(curveImpulseStart_samples(arma::cx_vec(129, arma::fill::zeros)), 256.0);
    EXPECT_EQ(curveImpulseStart_samples(arma::cx_fvec(129, arma::fill::zeros)), 256.0);
}

TEST(SpectralHelpers, OneBinCurvesHaveNoImpulse)
{
    // One bin completes to a signal of 0 samples, in which no position exists.
    EXPECT_THROW(curveOffset_samples(arma::cx_vec(1, arma::fill::ones)), std::logic_error);
    EXPECT_THROW(curveOffset_samples(arma::cx_fvec(1, arma::fill::ones)), std::logic_error);
    EXPECT_THROW(curveImpulseStart_samples(arma::cx_vec(1, arma::fill::ones)), std::logic_error);
    EXPECT_THROW(curveImpulseStart_samples(arma::cx_fvec(1, arma::fill::ones)), std::logic_error);
}

TEST(CentreOfDistribution, WeightedMeanPosition)
{
    EXPECT_DOUBLE_EQ(centreOfDistribution(arma::vec {1, 1, 1}), 1.0);
    EXPECT_DOUBLE_EQ(centreOfDistribution(arma::vec {0, 0, 1}), 2.0);
    // Positions count from 0 and are weighted by the values: (0 * 3 + 3 * 1) / 4 = 0.75.
    EXPECT_FLOAT_EQ(float(centreOfDistribution(arma::fvec {3, 0, 0, 1})), 0.75f);
    // The weights sum to zero, so the mean is 0 / 0. A caller has to expect NaN here, whereas an
    // empty vector throws.
    EXPECT_TRUE(std::isnan(centreOfDistribution(arma::vec {0, 0})));
    EXPECT_THROW(centreOfDistribution(arma::vec()), std::logic_error);
}

TEST(DBAmpl, LevelsAndFloor)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The level is 20 * log10(x), held at -80 dB from below. 0.0001 lies exactly on that floor,
    // 1e-5 would be -100 dB, and zero and negative values have no finite level of their own.
    // Infinity and NaN pass through.
    const arma::vec out = dBAmpl(arma::vec {1.0, 10.0, 0.0, -5.0, 1e-5, 0.0001, inf, std::nan("")});
    EXPECT_DOUBLE_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[1], 20.0);
    EXPECT_DOUBLE_EQ(out[2], -80.0);
    EXPECT_DOUBLE_EQ(out[3], -80.0);
    EXPECT_DOUBLE_EQ(out[4], -80.0);
    EXPECT_DOUBLE_EQ(out[5], -80.0);
    EXPECT_EQ(out[6], inf);
    EXPECT_TRUE(std::isnan(out[7]));
}

TEST(GroupDelay, PureDelayGivesMinusTau)
{
    const SamplingMetaData grid;
    // Phase steps of 0.1 pi and 0.9 pi per bin: the second wraps at nearly every bin.
    for (const double stepsOfPi : {0.1, 0.9}) {
        // Chosen so that omegaStep * tau is the wanted phase step. Both steps stay below pi, so a
        // wrapped difference can still be mapped back to the right one.
        const double tau = stepsOfPi * M_PI / grid.omegaStep;
        arma::cx_vec h(grid.nSamples());
        for (arma::uword k = 0; k < h.n_elem; ++k)
            h[k] = std::polar(1.0, -double(k) * grid.omegaStep * tau);
        const arma::vec g = groupDelay(h, grid);
        EXPECT_EQ(g[0], 0.0);
        // The result is the phase slope itself, so a delay of tau comes out as -tau. Bin 0 is left
        // out because it has no predecessor.
        EXPECT_LT(arma::abs(g.tail(g.n_elem - 1) + tau).max(), 1e-9 * tau) << stepsOfPi;
    }
    // Bin 0 contributes its phase, not a difference.
    const arma::vec g = groupDelay(arma::cx_vec {{-1.0, 0.0}, {-1.0, 0.0}}, grid);
    EXPECT_DOUBLE_EQ(g[0], M_PI / grid.omegaStep);
    EXPECT_DOUBLE_EQ(g[1], 0.0);
}

TEST(Resample, NearestBinAndZerosBeyondTheCurve)
{
    // The value in bin k is k - ki, so a result tells which bin it was taken from.
    ComplexFloatVector curve(9);
    for (int k = 0; k < 9; ++k)
        curve[k] = {float(k), -float(k)};
    const SamplingMetaData source(48000.0, 9);

    // With the same rate, 4 intervals instead of 8 double the step, so target bin i picks source
    // bin 2 * i.
    const arma::cx_vec coarse = resample(curve, source, SamplingMetaData(48000.0, 5));
    for (arma::uword i = 0; i < 5; ++i)
        EXPECT_EQ(coarse[i], arma::cx_double(2.0 * i, -2.0 * i)) << i;

    // 1.5 times the step: position 1.5 rounds to bin 2; position 9 is past the curve.
    const arma::cx_vec stretched = resample(curve, source, SamplingMetaData(48000.0 * 1.5, 9));
    EXPECT_EQ(stretched[1], arma::cx_double(2.0, -2.0));
    EXPECT_EQ(stretched[5], arma::cx_double(8.0, -8.0)); // 7.5 -> 8
    // 6 * 1.5 = 9, one past the last source bin, 8.
    EXPECT_EQ(stretched[6], arma::cx_double(0.0, 0.0));

    // Half the step, more bins than the source covers: the rest stays zero.
    const arma::cx_vec fine = resample(curve, source, SamplingMetaData(48000.0 * 39.0 / 16.0, 40));
    EXPECT_EQ(fine.n_elem, 40u);
    EXPECT_EQ(fine[3], arma::cx_double(2.0, -2.0)); // 1.5 -> 2
    EXPECT_EQ(fine[16], arma::cx_double(8.0, -8.0));
    // The last 23 of 40 bins start at bin 17, whose position 8.5 already rounds to 9 and so lies
    // outside.
    EXPECT_EQ(arma::accu(arma::abs(fine.tail(23))), 0.0); // from position 8.5 on

    // A source without spacing gives nothing to pick from.
    EXPECT_EQ(arma::accu(arma::abs(resample(curve, SamplingMetaData(48000.0, 1), source))), 0.0);
}

// A damaged project can hold a measurement whose rate, and so whose step, is negative: every position but 0 then
// lies before the curve, which holds nothing there.
TEST(Resample, NegativeSourceStepReadsNothingBeforeTheCurve)
{
    ComplexFloatVector curve(9, {1.0f, -1.0f});
    // The steps have equal size and opposite sign, so target bin k asks for position -k and only
    // bin 0 falls on the curve.
    const arma::cx_vec out = resample(curve, SamplingMetaData(-48000.0, 9), SamplingMetaData(48000.0, 9));
    ASSERT_EQ(out.n_elem, 9u);
    EXPECT_EQ(out[0], arma::cx_double(1.0, -1.0));
    EXPECT_EQ(arma::accu(arma::abs(out.tail(8))), 0.0);
}

} // namespace
