/*
 * Compares a baffled circular piston with the textbook far-field formula, first bare and then
 * corrected by a measured on-axis response. The directivity tests cover the lookup table and the
 * direct calculation beyond it; the field tests add distance, phase and the silent special cases.
 * Setting a response derives one correction factor per frequency bin, which then scales the
 * magnitude of the geometric factor, and a change of radius has to derive it anew. Warnings are
 * counted per piston, so tests that read the captured error text depend on which piston was asked
 * before.
 */
#include "algo/measuredfilter.h"
#include "algo/pistonradiator.h"
#include "radiatortesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using QelAlgo::ComplexCurve;
using QelAlgo::ComplexFloatVector;
using QelAlgo::MeasuredFilter;
using QelAlgo::PistonRadiator;
using QelAlgo::Point;
using QelAlgo::SamplingMetaData;
using RadiatorTestHelpers::CerrCapture;

namespace {

// The speed of sound the expected values use; the phase tests pass only if the piston uses the
// same one.
constexpr double c0 = 343.0;

// The textbook far-field directivity of a baffled piston, from the standard library's Bessel function.
double pistonDirectivity(double xi)
{
    // The quotient tends to 1 at xi = 0, where it would otherwise be 0 / 0. The library function
    // is defined for arguments from 0 upwards, so callers pass the absolute value.
    return xi == 0.0 ? 1.0 : 2.0 * std::cyl_bessel_j(1.0, xi) / xi;
}

struct DirectivityCase
{
    // Wave number times radius, without a unit; the pattern depends only on xi = ka * sin(theta).
    double ka;
    double thetaDeg;
};

class PistonDirectivity : public testing::TestWithParam<DirectivityCase>
{
};

TEST_P(PistonDirectivity, MatchesTwoJ1OverXi)
{
    const double a = 0.1;
    const PistonRadiator piston(a);
    const double k = GetParam().ka / a;
    const double s = std::sin(GetParam().thetaDeg * M_PI / 180);
    // The tolerance leaves room for linear interpolation. With a table step of 0.0035 and a
    // curvature of at most 1/4, the error stays below 0.0035 * 0.0035 / 8 / 4, about 3.8e-7.
    EXPECT_NEAR(piston.directivity(k, s), pistonDirectivity(GetParam().ka * s), 1e-6);
    // Sign of k or sin(theta) does not matter: the pattern is even.
    EXPECT_NEAR(piston.directivity(-k, s), piston.directivity(k, s), 1e-15);
}

// At 90 degrees xi equals ka. The two long numbers are the first zeros of J1, where the pattern
// vanishes and changes sign, and 34.99 lies just below 35, where the table no longer serves.
INSTANTIATE_TEST_SUITE_P(Angles, PistonDirectivity,
                         testing::Values(DirectivityCase {0.5, 30}, DirectivityCase {1, 90},
                                         DirectivityCase {3.8317059702075125, 90}, DirectivityCase {5, 45},
                                         DirectivityCase {7.0155866698156190, 90}, DirectivityCase {12.3, 60},
                                         DirectivityCase {34.99, 90}, DirectivityCase {20, 10}));

TEST(PistonRadiator, DirectivityOnAxisIsExactlyOne)
{
    const PistonRadiator piston(0.2);
    // Either factor being zero gives xi = 0, the first table entry, so no rounding enters and
    // exact equality is right.
    EXPECT_EQ(piston.directivity(100.0, 0.0), 1.0);
    EXPECT_EQ(piston.directivity(0.0, 1.0), 1.0);
}

TEST(PistonRadiator, DirectivityInterpolatesTheTable)
{
    // xi = 0.00175 lies halfway between the entries at 0 and 0.0035.
    const PistonRadiator piston(1.0);
    // The true curve at this point is about 3.8e-7 higher than the mean of the two entries, so the
    // tight tolerance tells interpolation from direct calculation.
    EXPECT_NEAR(piston.directivity(0.00175, 1.0), 0.5 * (1.0 + pistonDirectivity(0.0035)), 1e-15);
}

TEST(PistonRadiator, BeyondTheTableComputesDirectlyAndWarnsOncePerPiston)
{
    CerrCapture cerr;
    const PistonRadiator piston(1.0);
    EXPECT_NEAR(piston.directivity(35.0, 1.0), pistonDirectivity(35.0), 1e-14);
    EXPECT_EQ(cerr.text(), "WARNING: xi=35 not in cached range. Falling back to direct calculation.\n");
    cerr.clear();
    // The negative sine gives xi = -50, which must be handled as 50. It is also the second call
    // out of range on this piston, hence the empty text.
    EXPECT_NEAR(piston.directivity(50.0, -1.0), pistonDirectivity(50.0), 1e-14);
    EXPECT_EQ(cerr.text(), "");

    const PistonRadiator other(1.0);
    other.directivity(40.0, 1.0);
    EXPECT_NE(cerr.text().find("xi=40 not in cached range"), std::string::npos);
    // A clone keeps its source's state: this one has warned already.
    cerr.clear();
    // The clone comes back as a pointer to the base class, so the cast is needed to reach
    // directivity().
    const auto copy = piston.clone();
    static_cast<const PistonRadiator &>(*copy).directivity(60.0, 1.0);
    EXPECT_EQ(cerr.text(), "");
}

TEST(PistonRadiator, OnAxisFieldIsTheClosedForm)
{
    const double a = 0.05;
    const PistonRadiator piston(a);
    for (double r : {0.5, 1.0, 4.0}) {
        for (double hz : {100.0, 1000.0, 8000.0}) {
            const double w = 2 * M_PI * hz;
            const double k = w / c0;
            // Since sin(x) + i cos(x) equals i * exp(-ix), this is an outgoing wave with a phase
            // of -pi/2 - kr. The constant 0.05 is not the radius, which merely has the same value
            // here; the test of very close points uses it with a radius of 0.1.
            const std::complex<double> expected
                = a * a * (-0.5 * w) * 0.05 * std::complex<double>(std::sin(k * r), std::cos(k * r)) / r;
            const std::complex<double> got = piston.geometricFactor(w, {r, 0, 0});
            // The tolerance is relative to the magnitude, not to the component, because either
            // component can pass close to zero.
            EXPECT_NEAR(got.real(), expected.real(), 1e-12 * std::abs(expected));
            EXPECT_NEAR(got.imag(), expected.imag(), 1e-12 * std::abs(expected));
        }
    }
}

TEST(PistonRadiator, OffAxisFallsWithTheBesselPattern)
{
    const double a = 0.15;
    const PistonRadiator piston(a);
    const double w = 2 * M_PI * 3000.0;
    const double k = w / c0;
    const double r = 3.0;
    const double onAxis = std::abs(piston.geometricFactor(w, {r, 0, 0}));
    for (double deg : {10.0, 25.0, 45.0, 70.0, 90.0}) {
        const double th = deg * M_PI / 180;
        // Around the axis in any azimuth.
        for (double phi : {0.0, 1.0, 2.5}) {
            // The piston's axis is x. The point keeps distance r for each phi, so dividing by the
            // on-axis value leaves the directivity alone.
            const Point p {r * std::cos(th), r * std::sin(th) * std::cos(phi), r * std::sin(th) * std::sin(phi)};
            // The pattern turns negative in its side lobes, so magnitudes are compared: here ka is
            // about 8.24 and 45 degrees gives xi of about 5.83, between the first two zeros of J1.
            EXPECT_NEAR(std::abs(piston.geometricFactor(w, p)) / onAxis,
                        std::abs(pistonDirectivity(k * a * std::sin(th))), 1e-6)
                << deg << " " << phi;
        }
    }
}

TEST(PistonRadiator, FieldSpreadsAsOneOverDistance)
{
    const PistonRadiator piston(0.1);
    const double w = 2 * M_PI * 500.0;
    // A unit vector (0.36 + 0.64 = 1), so the points lie at distances 2 and 8. Both share one
    // angle, the directivity cancels and 8 / 2 = 4 remains.
    const Point dir {0.6, 0.8, 0.0};
    const double near = std::abs(piston.geometricFactor(w, {dir.x * 2, dir.y * 2, 0}));
    const double far = std::abs(piston.geometricFactor(w, {dir.x * 8, dir.y * 8, 0}));
    EXPECT_NEAR(near / far, 4.0, 1e-12);
}

TEST(PistonRadiator, SilentAtZeroFrequencyAndAtItsCentre)
{
    const PistonRadiator piston(0.1);
    EXPECT_EQ(piston.geometricFactor(0.0, {1, 2, 3}), std::complex<double>(0, 0));
    // The field divides by the distance, so the centre needs its own answer instead of an infinite
    // or undefined one.
    EXPECT_EQ(piston.geometricFactor(1000.0, {0, 0, 0}), std::complex<double>(0, 0));
}

TEST(PistonRadiator, VeryClosePointsCountAsOnAxis)
{
    const PistonRadiator piston(0.1);
    const double w = 2 * M_PI * 20000.0;
    // Seen from the piston this point is far off axis: sin(theta) is about 0.98 and xi about 35.9,
    // where the pattern is below 0.01. Expecting the full on-axis value shows that the angle is
    // ignored this close.
    const Point p {1e-8, 5e-8, 0};
    const double r = std::sqrt(p.x * p.x + p.y * p.y);
    const double expected = 0.1 * 0.1 * 0.5 * w * 0.05 / r;
    EXPECT_NEAR(std::abs(piston.geometricFactor(w, p)), expected, 1e-9 * expected);
}

// A measured on-axis response at 1 m of magnitude 1 + i / 8 on a small grid.
std::shared_ptr<const MeasuredFilter> measuredResponse(const SamplingMetaData &grid)
{
    // One value for each bin of the grid; a vector of another length would not fit the curve built
    // below.
    ComplexFloatVector v(static_cast<int>(grid.nSamples()));
    for (int i = 0; i < v.size(); ++i)
        v[i] = std::polar(1.0f + static_cast<float>(i) / 8.0f, 0.3f * static_cast<float>(i));
    return std::make_shared<const MeasuredFilter>(ComplexCurve(v, grid));
}

TEST(PistonRadiator, CorrectedPistonReproducesTheMeasurementOnAxisAtOneMetre)
{
    const SamplingMetaData grid(48000.0, 65);
    const auto response = measuredResponse(grid);
    PistonRadiator piston(0.05);
    piston.setFrequencyResponse(response);
    EXPECT_EQ(piston.responseOmegaStep(), grid.omegaStep);
    ASSERT_EQ(piston.correction().size(), 65u);
    // At 0 Hz, where the piston is silent, the correction of the first measured bin.
    EXPECT_EQ(piston.correction()[0], piston.correction()[1]);

    // Whatever the radius, the correction makes up the difference to the measured magnitude.
    for (double radius : {0.05, 0.19}) {
        // The response was set once, before the loop. The radius changes the piston's own
        // magnitude, so setExtension must derive the correction again or the second pass would
        // miss the measurement.
        piston.setExtension(radius);
        EXPECT_EQ(piston.radius(), radius);
        for (int i = 1; i < 65; ++i) {
            const double w = i * grid.omegaStep;
            // The correction is stored as float, which limits the agreement to about single
            // precision.
            EXPECT_NEAR(std::abs(piston.fieldInMyCoords(w, {1, 0, 0})), 1.0 + i / 8.0, 1e-5 * (1.0 + i / 8.0))
                << radius << " " << i;
            // The correction scales the magnitude only; the phase stays the piston's own.
            EXPECT_NEAR(std::arg(piston.fieldInMyCoords(w, {1, 0, 0})), std::arg(piston.geometricFactor(w, {1, 0, 0})),
                        1e-9);
        }
    }
    // At 0 Hz the piston is silent and stays so.
    EXPECT_EQ(piston.fieldInMyCoords(0.0, {1, 0, 0}), std::complex<double>(0, 0));
}

// Below the first measured bin nothing was measured: the piston follows its own rise up to the measurement there
// rather than the correction of 0 Hz, where the ideal piston is silent and no correction can make up for it.
TEST(PistonRadiator, BelowTheFirstMeasuredBinThePistonRisesToTheMeasurement)
{
    const SamplingMetaData grid(48000.0, 65);
    PistonRadiator piston(0.05);
    piston.setFrequencyResponse(measuredResponse(grid));
    const double first = 1.0 + 1.0 / 8.0; // the measured magnitude of bin 1
    for (double fraction : {0.01, 0.25, 0.5, 0.99}) {
        const double magnitude = std::abs(piston.fieldInMyCoords(fraction * grid.omegaStep, {1, 0, 0}));
        // Entries 0 and 1 of the correction are equal, so it is constant over this cell and only
        // the factor w of the piston varies. At a quarter of the step the magnitude is 0.25 *
        // 1.125 = 0.28125.
        EXPECT_NEAR(magnitude, fraction * first, 1e-5 * first) << fraction;
    }
}

TEST(PistonRadiator, CorrectionIsInterpolatedBetweenBins)
{
    const SamplingMetaData grid(48000.0, 65);
    PistonRadiator piston(0.05);
    piston.setFrequencyResponse(measuredResponse(grid));
    const std::vector<float> &c = piston.correction();
    const double w = 10.25 * grid.omegaStep;
    const Point p {2, 1, 0};
    // Position 10.25 weighs bin 10 with 0.75 and bin 11 with 0.25. The blend is computed in float
    // before widening, because double arithmetic would round differently and could miss the 1e-12
    // tolerance.
    const std::complex<double> expected
        = piston.geometricFactor(w, p) * static_cast<double>(0.25f * c[11] + 0.75f * c[10]);
    const std::complex<double> got = piston.fieldInMyCoords(w, p);
    EXPECT_NEAR(got.real(), expected.real(), 1e-12 * std::abs(expected));
    EXPECT_NEAR(got.imag(), expected.imag(), 1e-12 * std::abs(expected));
    // The last cell uses the last entry alone.
    const double wLast = 64.5 * grid.omegaStep;
    const std::complex<double> last = piston.geometricFactor(wLast, p) * static_cast<double>(c[64]);
    EXPECT_NEAR(std::abs(piston.fieldInMyCoords(wLast, p) - last), 0.0, 1e-12 * std::abs(last));
}

// A map asks for the same frequencies at thousands of points: one line per piston, not one per evaluation.
TEST(PistonRadiator, OutsideTheMeasuredRangeIsSilentAndWarnsOncePerPiston)
{
    const SamplingMetaData grid(48000.0, 65);
    PistonRadiator piston(0.05);
    piston.setFrequencyResponse(measuredResponse(grid));
    CerrCapture cerr;
    // 65 steps is the first frequency past the last cell, and 1000 rad/s is the only one of the
    // four within range.
    const std::vector<double> omegas {65 * grid.omegaStep, 1000.0, 100 * grid.omegaStep, -5.0};
    const auto field = piston.fieldVectorInMyCoords(omegas, {1, 0, 0});
    ASSERT_EQ(field.size(), 4u);
    EXPECT_EQ(field[0], std::complex<double>(0, 0));
    EXPECT_NE(field[1], std::complex<double>(0, 0));
    EXPECT_EQ(field[2], std::complex<double>(0, 0));
    EXPECT_EQ(field[3], std::complex<double>(0, 0));
    // The single evaluation and correctionAt() share the warning state with the vector call, so
    // they must not add a line to the text read below.
    EXPECT_EQ(piston.fieldInMyCoords(-5.0, {2, 0, 0}), std::complex<double>(0, 0));
    EXPECT_EQ(piston.correctionAt(-5.0), 0.0);
    const std::string text = cerr.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_NE(text.find("WARNING: Value out of recorded frequency range (w="), std::string::npos);
    EXPECT_NE(text.find(") requested! Returning 0.\n"), std::string::npos);
    // Another piston has its own warning.
    PistonRadiator other(0.05);
    other.setFrequencyResponse(measuredResponse(grid));
    EXPECT_EQ(other.fieldInMyCoords(-5.0, {1, 0, 0}), std::complex<double>(0, 0));
    const std::string both = cerr.text();
    // The capture was not cleared, so the count includes the first piston's line.
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 2);
}

TEST(PistonRadiator, ExtensionWithoutResponseChangesOnlyTheRadius)
{
    PistonRadiator piston(0.1);
    piston.setExtension(0.2);
    EXPECT_EQ(piston.radius(), 0.2);
    EXPECT_TRUE(piston.correction().empty());
    EXPECT_EQ(piston.frequencyResponse(), nullptr);
}

TEST(PistonRadiator, RemovingTheResponseUncorrectsThePiston)
{
    const SamplingMetaData grid(48000.0, 65);
    PistonRadiator piston(0.1);
    piston.setFrequencyResponse(measuredResponse(grid));
    piston.setFrequencyResponse(nullptr);
    EXPECT_TRUE(piston.correction().empty());
    // With the correction gone, the field must be the geometric factor itself, bit for bit.
    EXPECT_EQ(piston.fieldInMyCoords(99999.0, {1, 0, 0}), piston.geometricFactor(99999.0, {1, 0, 0}));
}

TEST(PistonRadiator, CloneSharesTheResponseAndEvaluatesAlike)
{
    const SamplingMetaData grid(48000.0, 65);
    PistonRadiator piston(0.07);
    piston.setFrequencyResponse(measuredResponse(grid));
    piston.transformation = QelAlgo::AffineTransformation(0.2, 0.1, 0, {1, 0, 0});
    piston.maxVoltageSquared = 800.0;
    const auto copy = piston.clone();
    const auto &p2 = static_cast<const PistonRadiator &>(*copy);
    // Both pistons hold the same response object rather than equal copies.
    EXPECT_EQ(p2.frequencyResponse(), piston.frequencyResponse());
    EXPECT_EQ(p2.correction(), piston.correction());
    EXPECT_EQ(p2.maxVoltageSquared, 800.0);
    const std::vector<double> omegas {100.0, 2000.0, 5000.0};
    EXPECT_EQ(p2.responseVectorAt(omegas, {3, 1, 2}), piston.responseVectorAt(omegas, {3, 1, 2}));
}

} // namespace
