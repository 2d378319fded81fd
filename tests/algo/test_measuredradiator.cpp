/*
 * Checks that a radiator turns a directional measurement into the field at a point, and that its
 * clone answers alike. The measurement used here computes its value from the angles it receives,
 * so the field reveals which direction the radiator derived from the coordinates. Short checks of
 * the magnitude and phase conversion and of an error text follow.
 */
#include "algo/measuredradiator.h"
#include "algo/radiatormeasurement.h"
#include "radiatortesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

using QelAlgo::MeasuredRadiator;
using QelAlgo::Point;
using QelAlgo::RadiatorMeasurement;

namespace {

// A balloon whose value encodes the angles it is asked for: magnitude 1 + theta, phase phi / 2.
class AngleEcho : public RadiatorMeasurement
{
public:
    std::complex<double> fieldAtAngle(double omega, double theta, double phi) const override
    {
        // Halving phi keeps pi and -pi apart, as phases pi/2 and -pi/2; phi itself as the phase
        // would give both the same value.
        return std::polar(1.0 + theta, phi / 2) * (omega > 0 ? 1.0 : 0.0);
    }
};

TEST(MeasuredRadiator, PropagatesTheBalloonWithSpreadingAndPathPhase)
{
    const MeasuredRadiator radiator(std::make_shared<AngleEcho>());
    const std::vector<double> w {500.0, 5000.0};
    struct PointCase
    {
        Point p;
        double theta;
        double phi;
    };
    // theta is the angle from the x axis and phi turns from y towards z, so {0, 0, 1.5} has phi =
    // pi/2 and {1, -1, 0} has phi = pi.
    for (const PointCase &c :
         {PointCase {{2, 0, 0}, 0.0, 0.0}, PointCase {{0, 3, 0}, M_PI / 2, 0.0},
          PointCase {{0, 0, 1.5}, M_PI / 2, M_PI / 2}, PointCase {{-1, 0, -1}, 3 * M_PI / 4, -M_PI / 2},
          PointCase {{1, -1, 0}, M_PI / 4, M_PI}}) {
        const double r = std::sqrt(c.p.x * c.p.x + c.p.y * c.p.y + c.p.z * c.p.z);
        const auto field = radiator.fieldVectorInMyCoords(w, c.p);
        ASSERT_EQ(field.size(), 2u);
        for (std::size_t i = 0; i < w.size(); ++i) {
            // At {2, 0, 0} and omega 500 the path factor has magnitude 1/2 and phase -500 / 343 *
            // 2, about -2.92 rad.
            const std::complex<double> expected
                = std::polar(1.0 + c.theta, c.phi / 2) * std::polar(1.0 / r, -w[i] / 343.0 * r);
            EXPECT_NEAR(std::abs(field[i] - expected), 0.0, 1e-12) << c.p.x << " " << c.p.y << " " << c.p.z;
        }
    }
}

TEST(MeasuredRadiator, SilentNearItsOriginAndWithoutMeasurement)
{
    const MeasuredRadiator radiator(std::make_shared<AngleEcho>());
    // This point lies about 0.0007 from the origin and must be silent, whereas at 0.001 the field
    // is already present.
    for (const auto &v : radiator.fieldVectorInMyCoords({1000.0, 2000.0}, {0.0005, 0.0005, 0}))
        EXPECT_EQ(v, std::complex<double>(0, 0));
    EXPECT_NE(radiator.fieldVectorInMyCoords({1000.0}, {0.001, 0, 0})[0], std::complex<double>(0, 0));
    const MeasuredRadiator empty(nullptr);
    EXPECT_EQ(empty.fieldVectorInMyCoords({1000.0}, {1, 0, 0})[0], std::complex<double>(0, 0));
}

TEST(MeasuredRadiator, CloneSharesTheMeasurement)
{
    MeasuredRadiator radiator(std::make_shared<AngleEcho>());
    radiator.transformation.translation = {1, 2, 3};
    radiator.maxVoltageSquared = 50.0;
    radiator.setInternalFilter(RadiatorTestHelpers::bypass(2.0));
    const auto copy = radiator.clone();
    const auto &m = static_cast<const MeasuredRadiator &>(*copy);
    EXPECT_EQ(m.measurement(), radiator.measurement());
    EXPECT_EQ(m.internalFilter(), radiator.internalFilter());
    EXPECT_EQ(m.maxVoltageSquared, 50.0);
    EXPECT_EQ(m.responseVectorAt({700.0}, {4, 0, 1}), radiator.responseVectorAt({700.0}, {4, 0, 1}));
}

TEST(RadiatorMeasurement, NegativeOrNotANumberMagnitudeIsNotANumber)
{
    // std::polar is undefined for a negative or NaN magnitude, so such input has to be turned into
    // NaN explicitly.
    EXPECT_TRUE(std::isnan(QelAlgo::measuredValue(-1.0f, 0.0f).real()));
    EXPECT_TRUE(std::isnan(QelAlgo::measuredValue(std::numeric_limits<float>::quiet_NaN(), 0.0f).imag()));
    EXPECT_NEAR(std::abs(QelAlgo::measuredValue(2.0f, 0.5f) - std::polar(2.0, 0.5)), 0.0, 1e-7);
}

TEST(MeasurementInconsistency, TextStartsWithItsName)
{
    EXPECT_STREQ(QelAlgo::MeasurementInconsistency("Something").what(), "MeasurementInconsistency:Something");
}

} // namespace
