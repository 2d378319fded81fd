/*
 * Checks that a composite radiator adds up the fields of its members, scales the sum by its two
 * gains, copies deeply and takes its gain limit from the weakest member. Members are handed over
 * by move, so what a test needs from one must be computed before addRadiator. responseVectorAt
 * accounts for a radiator's placement but not for its internal filter; whoever holds the radiator
 * applies that.
 */
#include "algo/bypassfilter.h"
#include "algo/compositeradiator.h"
#include "algo/pistonradiator.h"

#include "radiatortesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using QelAlgo::AffineTransformation;
using QelAlgo::BypassFilter;
using QelAlgo::ComplexFieldVector;
using QelAlgo::CompositeRadiator;
using QelAlgo::PistonRadiator;
using QelAlgo::Point;
using QelAlgo::SamplingMetaData;
using RadiatorTestHelpers::bypass;

namespace {

std::unique_ptr<PistonRadiator> pistonAt(double radius, const Point &at)
{
    auto p = std::make_unique<PistonRadiator>(radius);
    p->transformation.translation = at;
    return p;
}

// On a size mismatch ASSERT_EQ leaves this helper before the loop could index past the end; the
// calling test carries on.
void expectFieldsNear(const ComplexFieldVector &a, const ComplexFieldVector &b, double tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_LE(std::abs(a[i] - b[i]), tolerance * std::max(1.0, std::abs(b[i]))) << i;
}

const std::vector<double> omegas {0.0, 300.0, 2 * M_PI * 1000, 2 * M_PI * 6000};

TEST(CompositeRadiator, EmptyIsSilent)
{
    CompositeRadiator c;
    c.popRadiator(); // nothing to remove
    // Without members the result still has one value per frequency, all zero, rather than being an
    // empty vector.
    const ComplexFieldVector f = c.fieldVectorInMyCoords(omegas, {1, 2, 3});
    ASSERT_EQ(f.size(), omegas.size());
    for (const auto &v : f)
        EXPECT_EQ(v, std::complex<double>(0, 0));
}

TEST(CompositeRadiator, SumsItsPlacedAndFilteredMembersTimesItsGains)
{
    auto a = pistonAt(0.05, {0, 0.2, 0});
    auto b = pistonAt(0.1, {0, -0.2, 0.1});
    // This replaces the whole transformation, including the translation set by pistonAt, so the
    // translation is given again.
    b->transformation = AffineTransformation(0.1, 0.3, 0, {0, -0.2, 0.1});
    b->setInternalFilter(bypass(0.5, 0.001));
    const Point p {3, 1, -0.5};
    const std::vector<double> w = {300.0, 2 * M_PI * 1000, 2 * M_PI * 6000};
    // Both member fields are taken before the moves below, after which a and b are null.
    ComplexFieldVector expected = a->responseVectorAt(w, p);
    const ComplexFieldVector fb = b->responseVectorAt(w, p);
    const double gain = std::pow(10.0, -6.0 / 20) * std::pow(10.0, 12.0 / 20);
    // The filter of b, gain 0.5 and 1 ms delay, is multiplied in by hand because fb lacks it. The
    // common gain is 0.501 * 3.981 = 1.995, or +6 dB.
    for (std::size_t j = 0; j < w.size(); ++j)
        expected[j] = (expected[j] + fb[j] * 0.5 * std::polar(1.0, -w[j] * 0.001)) * gain;

    CompositeRadiator c;
    c.addRadiator(std::move(a));
    c.addRadiator(std::move(b));
    c.setNormalizeGain(-6.0);
    c.setAmplifierGain(12.0);
    // The setters take decibels while the getters return linear factors.
    EXPECT_NEAR(c.normalizeGain(), 0.5011872336272722, 1e-15);
    EXPECT_NEAR(c.amplifierGain(), 3.9810717055349722, 1e-15);
    // The composite's own filter is its holder's business.
    c.setInternalFilter(bypass(100.0));
    expectFieldsNear(c.fieldVectorInMyCoords(w, p), expected, 1e-12);
}

TEST(CompositeRadiator, TwoPistonsInterfereByTheirPathDifference)
{
    // Two small pistons 0.5 m apart on y: far away at the angle where the paths differ by half a wavelength they
    // cancel; on the axis they add to twice one of them.
    const double d = 0.5;
    const double f = 1000.0;
    const double w = 2 * M_PI * f;
    const double lambda = 343.0 / f;
    CompositeRadiator pair;
    pair.addRadiator(pistonAt(0.01, {0, d / 2, 0}));
    pair.addRadiator(pistonAt(0.01, {0, -d / 2, 0}));
    const PistonRadiator single(0.01);
    // At 2 km the two paths are nearly parallel, so their difference is close to d * sin(th).
    const double r = 2000.0;

    const double onAxis = std::abs(pair.fieldVectorInMyCoords({w}, {r, 0, 0})[0]);
    EXPECT_NEAR(onAxis / std::abs(single.geometricFactor(w, {r, 0, 0})), 2.0, 1e-6);

    // Half a wavelength is 0.1715 m, so sin(th) = 0.1715 / 0.5 = 0.343 and th is about 20 degrees.
    const double th = std::asin(lambda / 2 / d);
    const Point nullPoint {r * std::cos(th), r * std::sin(th), 0};
    const double atNull = std::abs(pair.fieldVectorInMyCoords({w}, nullPoint)[0]);
    // Dividing by a single piston at the same point removes the distance and the piston's own
    // directivity.
    EXPECT_LT(atNull / std::abs(single.geometricFactor(w, nullPoint)), 1e-3);
}

TEST(CompositeRadiator, CopiesAreDeepAndEvaluateAlike)
{
    CompositeRadiator c;
    c.addRadiator(pistonAt(0.05, {0, 0.1, 0}));
    c.addRadiator(pistonAt(0.08, {0, -0.1, 0}));
    c.setInternalFilter(bypass(2.0));
    c.maxVoltageSquared = 100.0;
    c.transformation = AffineTransformation(0, 0.5, 0, {1, 1, 1});
    c.setNormalizeGain(3.0);

    const auto clone = c.clone();
    auto &copy = static_cast<CompositeRadiator &>(*clone);
    // responseVectorAt leaves the internal filter out, so the comparison of responses below would
    // not notice a lost filter.
    EXPECT_EQ(copy.internalFilter(), c.internalFilter());
    EXPECT_EQ(copy.maxVoltageSquared, 100.0);
    ASSERT_EQ(copy.radiators().size(), 2u);
    EXPECT_NE(copy.radiators()[0].get(), c.radiators()[0].get());
    EXPECT_EQ(copy.responseVectorAt(omegas, {4, 2, 1}), c.responseVectorAt(omegas, {4, 2, 1}));

    // Changing the copy must leave the source alone, and clearing the source further down must
    // leave the assigned object its two members.
    copy.popRadiator();
    EXPECT_EQ(c.radiators().size(), 2u);
    CompositeRadiator assigned;
    assigned = c;
    EXPECT_EQ(assigned.responseVectorAt(omegas, {4, 2, 1}), c.responseVectorAt(omegas, {4, 2, 1}));
    c.clearRadiators();
    EXPECT_TRUE(c.radiators().empty());
    EXPECT_EQ(assigned.radiators().size(), 2u);
}

TEST(CompositeRadiator, RefusesANullMember)
{
    CompositeRadiator c;
    EXPECT_THROW(c.addRadiator(nullptr), std::invalid_argument);
    // The refused member must not leave an empty slot behind.
    EXPECT_TRUE(c.radiators().empty());
}

TEST(Radiator, MaxGainBringsTheSignalEnergyToTheRatedPower)
{
    // A flat input of 0.1 in each of the 8193 bins, through an internal filter of gain 2.
    const auto input = bypass(0.1);
    PistonRadiator p(0.1);
    p.maxVoltageSquared = 400.0;
    const double n = static_cast<double>(SamplingMetaData().nSamples());
    // The energy is the sum of squares over the bins, 8193 * 0.01 = 81.93, so a rating of 400
    // allows 10 * log10(4.88) = 6.89 dB.
    EXPECT_NEAR(p.maxGainForInputSignal(input.get()), 10 * std::log10(400.0 / (n * 0.01)), 1e-6);
    p.setInternalFilter(bypass(2.0, 0.0003));
    // A filter gain of 2 quadruples the energy and costs 6.02 dB, leaving 0.87 dB. The delay only
    // turns the phase and adds nothing.
    EXPECT_NEAR(p.maxGainForInputSignal(input.get()), 10 * std::log10(400.0 / (n * 0.04)), 1e-6);
    // An element without a rating allows no gain at all.
    PistonRadiator unrated(0.1);
    EXPECT_EQ(unrated.maxGainForInputSignal(input.get()), -std::numeric_limits<double>::infinity());
    EXPECT_THROW(p.maxGainForInputSignal(nullptr), std::invalid_argument);
}

TEST(CompositeRadiator, WeakestMemberDecidesTheSystemGain)
{
    const auto input = bypass(0.1);
    CompositeRadiator c;
    // With no member to set a limit the answer is 0 dB, not infinity.
    EXPECT_EQ(c.maxSystemGainForInputSignal(input.get()), 0.0);
    auto strong = std::make_unique<PistonRadiator>(0.1);
    strong->maxVoltageSquared = 1000.0;
    auto weak = std::make_unique<PistonRadiator>(0.05);
    weak->maxVoltageSquared = 10.0;
    const double expected = weak->maxGainForInputSignal(input.get());
    c.addRadiator(std::move(strong));
    c.addRadiator(std::move(weak));
    c.maxVoltageSquared = 1e9; // the composite's own rating does not enter
    c.setAmplifierGain(20.0);
    // The ratings of 1000 and 10 allow about 10.9 and -9.1 dB, and the lower one wins. The
    // amplifier gain of 20 dB does not shift the result either.
    EXPECT_DOUBLE_EQ(c.maxSystemGainForInputSignal(input.get()), expected);
}

} // namespace
