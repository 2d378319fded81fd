/*
 * Checks the filter that equalises a measured magnitude curve: its response must be the inverse of
 * the curve, scaled to a mean of 1 in a reference band, with the energy at the start of the taps.
 * Curves that do not fit the grid or cannot be inverted must be refused. With the static debug
 * flag set, a call also writes its intermediate curves as numbered files into the current
 * directory, which the fixture therefore moves to a temporary one.
 */
#include "algo/arma/armautils.h"
#include "algo/arma/firfilter.h"
#include "algo/autoeqconfig.h"
#include "algo/autoeqtesthelpers.h"
#include "algo/spkreader.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace test_firfilterautoeq {

using namespace QelAlgo;

using AutoEqTestHelpers::plainConfig;

namespace {

double binHz(const SamplingMetaData &grid)
{
    return grid.omegaStep * 0.5 / M_PI;
}

// 1 at low frequencies rising smoothly to 2 above 3 kHz.
std::vector<float> shelf(const SamplingMetaData &grid)
{
    std::vector<float> c(grid.nSamples());
    for (std::size_t i = 0; i < c.size(); ++i) {
        const double f = double(i) * binHz(grid);
        // The lower limit of 1 Hz keeps bin 0 from dividing by zero. At 3 kHz the value is 1 + 1 /
        // 2 = 1.5.
        c[i] = float(1.0 + 1.0 / (1.0 + std::pow(3000.0 / std::max(f, 1.0), 4.0)));
    }
    return c;
}

std::complex<double> dtft(const arma::fvec &coeffs, double hz, double sampleRate)
{
    std::complex<double> sum;
    for (arma::uword t = 0; t < coeffs.n_elem; ++t)
        sum += double(coeffs[t]) * std::polar(1.0, -2 * M_PI * hz * double(t) / sampleRate);
    return sum;
}

TEST(FirFilterAutoEq, MinimumPhaseInverseOfTheCurveNormalisedInTheReferenceBand)
{
    const SamplingMetaData curveGrid(48000.0, 1025);
    const std::vector<float> curve = shelf(curveGrid);
    const auto fir = FirFilter::fromAutoEq(curve, curveGrid, plainConfig(), 512, curveGrid);
    ASSERT_EQ(fir->getFirCoeffs().n_elem, 512u);
    EXPECT_EQ(fir->samplingMetaData().nSamples(), 1025u);
    EXPECT_EQ(fir->delayIntroduced(), 0.0);

    // The reference band is below the shelf, so the correction is 1 there and 1/2 well above it.
    double bandMean = 0.0;
    // A bin is 48000 / 2048 = 23.4375 Hz wide, so bins 32 to 63 cover 750 Hz to about 1477 Hz. The
    // mean is taken over the inverted curve; the filter is scaled by the same band, so the
    // expected values are divided by it.
    for (int i = 32; i < 64; ++i)
        bandMean += 1.0 / curve[std::size_t(i)] / 32.0;
    for (const double hz : {200.0, 500.0, 1000.0, 12000.0, 18000.0}) {
        SCOPED_TRACE(hz);
        const double expected = 1.0 / (1.0 + 1.0 / (1.0 + std::pow(3000.0 / hz, 4.0))) / bandMean;
        EXPECT_NEAR(std::abs(dtft(fir->getFirCoeffs(), hz, 48000.0)), expected, 0.02 * expected);
        // valueAt reads the nearest bin, up to about 12 Hz away, while the sum above is taken at
        // the exact frequency; the tolerance here is wider.
        EXPECT_NEAR(std::abs(fir->valueAt(2 * M_PI * hz)), expected, 0.03 * expected);
    }
    // Minimum phase: the energy sits at the start of the taps, not around a delay.
    const arma::fvec c = fir->getFirCoeffs();
    EXPECT_LT(centreOfDistribution(arma::fvec(arma::square(c))), 5.0);
}

TEST(FirFilterAutoEq, RefusesCurvesItCannotEqualise)
{
    const SamplingMetaData grid(48000.0, 1025);
    const SamplingMetaData narrow(2000.0, 65); // ends at 1000 Hz
    const std::vector<float> ones(1025, 1.0f);
    EXPECT_THROW(FirFilter::fromAutoEq(std::vector<float>(1024, 1.0f), grid, plainConfig(), 512, grid),
                 std::invalid_argument);
    // The grid's transform has 2 * 1024 = 2048 samples. The taps must be fewer than that, so 2047
    // is the largest count accepted.
    EXPECT_THROW(FirFilter::fromAutoEq(ones, grid, plainConfig(), 2048, grid), std::invalid_argument);
    EXPECT_NO_THROW(FirFilter::fromAutoEq(ones, grid, plainConfig(), 2047, grid));
    EXPECT_THROW(FirFilter::fromAutoEq(std::vector<float>(1025, 0.0f), grid, plainConfig(), 512, grid),
                 std::invalid_argument);
    // The 65 values match the grid and 64 taps are below its 128 samples, so the length checks
    // pass and the frequency range is what gets refused.
    EXPECT_THROW(FirFilter::fromAutoEq(std::vector<float>(65, 1.0f), narrow, plainConfig(), 64, narrow),
                 std::out_of_range);
}

class FirFilterAutoEqDebug : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    }
    void TearDown() override
    {
        // The flag is shared by all filters. Clearing it here keeps a test that stops early at a
        // failed ASSERT from leaving it set for later tests.
        FirFilter::setDebugFlag(false);
        QDir::setCurrent(m_previous);
    }

    QStringList files(const QString &pattern) const
    {
        return QDir(m_dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    QTemporaryDir m_dir;
    QString m_previous;
};

TEST_F(FirFilterAutoEqDebug, IntermediateCurvesAreWrittenPerCallWhileTheFlagIsSet)
{
    // A flat curve with one bin 20 dB above and one 20 dB below it; the FIR at twice the curve's rate.
    const SamplingMetaData curveGrid(48000.0, 1025);
    // Twice the rate with twice the intervals keeps the bin width at 23.4375 Hz, so bin 200 of the
    // curve is also bin 200 of the FIR's grid.
    const SamplingMetaData firGrid(96000.0, 2049);
    std::vector<float> curve(1025, 1.0f);
    curve[200] = 10.0f;
    curve[300] = 0.1f;
    AutoEqConfig config = plainConfig();
    config.maxBoostDb = 6.0;
    // 6 dB is a factor of about 1.995. The curve is limited to between 1 / g and g around a level
    // of 1, so 10 becomes 1.995 and 0.1 becomes 0.501. A mean over all 1025 values would be about
    // 1.008 and shift both limits.
    const double g = std::pow(10.0, 6.0 / 20.0);

    FirFilter::setDebugFlag(true);
    FirFilter::fromAutoEq(curve, curveGrid, config, 512, firGrid);
    FirFilter::fromAutoEq(curve, curveGrid, config, 512, firGrid);
    const QStringList inverted = files("02-inverted-*.spk");
    ASSERT_EQ(inverted.size(), 2);
    // Removes the 12 characters of "02-inverted-" and the 4 of ".spk": "02-inverted-7.spk" gives
    // 7. The files of one call share this number, and the next call uses the next one.
    const int first = inverted[0].mid(12).chopped(4).toInt();
    EXPECT_TRUE(inverted.contains(QString("02-inverted-%1.spk").arg(first + 1)));
    for (const char *prefix :
         {"00-original-", "00a-smoothed-", "01-clipped-", "02-inverted-", "03-bandpassfiltered-",
          "04-with_negative_frequencies-", "05-logarithmized-", "06-clipped-", "07-analytic_signal-", "08-exped-"})
        EXPECT_TRUE(QFile::exists(QString("%1%2.spk").arg(prefix).arg(first))) << prefix;

    // The curve is extended with zeros to the FIR's Nyquist frequency; the clipping raises them to mean / g.
    SpkReader clipped(QString("01-clipped-%1.spk").arg(first));
    EXPECT_EQ(clipped.meta().sampleRate, 48000.0);
    EXPECT_EQ(clipped.meta().nSamples(), 2049u);
    const ComplexFloatVector c = clipped.readNextChannel();
    EXPECT_FLOAT_EQ(c[200].real(), float(g));
    EXPECT_FLOAT_EQ(c[300].real(), float(1.0 / g));
    EXPECT_FLOAT_EQ(c[2048].real(), float(1.0 / g));
    EXPECT_EQ(c[2048].imag(), 0.0f);
    const ComplexFloatVector inv = SpkReader(QString("02-inverted-%1.spk").arg(first)).readNextChannel();
    EXPECT_FLOAT_EQ(inv[200].real(), float(1.0 / g));
    EXPECT_FLOAT_EQ(inv[100].real(), 1.0f);
    EXPECT_EQ(SpkReader(QString("04-with_negative_frequencies-%1.spk").arg(first)).meta().nSamples(), 4096u);

    FirFilter::setDebugFlag(false);
    FirFilter::fromAutoEq(curve, curveGrid, config, 512, firGrid);
    // Two calls with the flag set wrote ten files each; the third, with it cleared, adds none.
    EXPECT_EQ(files("*.spk").size(), 20);
}

} // namespace

} // namespace test_firfilterautoeq
