#include "algo/logfrequencyset.h"

#include <gtest/gtest.h>

#include <cmath>

using QelAlgo::LogFrequencySet;

namespace {

TEST(LogFrequencySet, PositionsAreLowerBandEdgesAroundOneKilohertz)
{
    // A third octave: position 0 is the lower edge of the band centred on 1 kHz.
    const std::vector<double> third = LogFrequencySet {1, 0, 3}.omgVector();
    ASSERT_EQ(third.size(), 1u);
    EXPECT_NEAR(third[0], 2 * M_PI * 1000 * std::pow(10.0, -0.05), 1e-9);
    EXPECT_NEAR(third[0] / (2 * M_PI), 891.25, 0.01);
    // With an even count the positions lie on the centres of the odd-count rule: 1 kHz itself.
    EXPECT_NEAR((LogFrequencySet {1, 0, 6}.omgVector()[0]), 2 * M_PI * 1000, 1e-9);
}

TEST(LogFrequencySet, StepsByTheOctaveFraction)
{
    for (int d : {1, 2, 3, 6, 12, 24}) {
        const std::vector<double> w = LogFrequencySet {30, -10, d}.omgVector();
        ASSERT_EQ(w.size(), 30u);
        for (std::size_t j = 1; j < w.size(); ++j)
            EXPECT_NEAR(w[j] / w[j - 1], std::pow(10.0, 0.3 / d), 1e-12) << d;
    }
}

TEST(LogFrequencySet, IndexForOmgInvertsOmgVector)
{
    for (int d : {1, 3, 4, 12}) {
        const LogFrequencySet set {40, -17, d};
        const std::vector<double> w = set.omgVector();
        for (std::size_t j = 0; j < w.size(); ++j)
            EXPECT_NEAR(set.indexForOmg(w[j]), static_cast<double>(j), 1e-9) << d;
        // Halfway in log between two positions is halfway in index.
        EXPECT_NEAR(set.indexForOmg(std::sqrt(w[5] * w[6])), 5.5, 1e-9);
    }
    EXPECT_NEAR((LogFrequencySet {1, 0, 3}.indexForOmg(2 * M_PI * 1000)), 0.5, 1e-12);
}

TEST(LogFrequencySet, EmptySet)
{
    EXPECT_TRUE((LogFrequencySet {0, 0, 3}.omgVector().empty()));
    EXPECT_TRUE((LogFrequencySet {-4, 0, 3}.omgVector().empty()));
}

} // namespace
