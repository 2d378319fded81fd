#include "algo/safeinterpolation.h"

#include <gtest/gtest.h>

#include <cmath>

using QelAlgo::FloatTable2D;
using QelAlgo::FloatTable3D;

namespace {

// A table that is linear in both indexes, so that bilinear interpolation inside it is exact: 10 h + f.
FloatTable2D linearTable(std::size_t nH, std::size_t nF, float offset = 0.0f)
{
    FloatTable2D m(nH, std::vector<float>(nF));
    for (std::size_t h = 0; h < nH; ++h)
        for (std::size_t f = 0; f < nF; ++f)
            m[h][f] = offset + 10.0f * static_cast<float>(h) + static_cast<float>(f);
    return m;
}

struct Case2D
{
    double xH;
    double xF;
    float bilinear;
    float nearestFrequency;
};

class SafeInterpolate2D : public testing::TestWithParam<Case2D>
{
};

TEST_P(SafeInterpolate2D, InterpolatesInsideAndHoldsTheEdges)
{
    const FloatTable2D m = linearTable(4, 5);
    EXPECT_FLOAT_EQ(QelAlgo::safeInterpolate2D(m, GetParam().xH, GetParam().xF), GetParam().bilinear);
    EXPECT_FLOAT_EQ(QelAlgo::safeInterpolate2DNgp(m, GetParam().xH, GetParam().xF), GetParam().nearestFrequency);
}

INSTANTIATE_TEST_SUITE_P(Indexes, SafeInterpolate2D,
                         testing::Values(Case2D {0, 0, 0, 0}, Case2D {1.5, 2.25, 17.25, 17},
                                         Case2D {2.0, 3.5, 23.5, 24},
                                         Case2D {3.0, 4.0, 34, 34}, // the last point: the last cell with weight 1
                                         Case2D {7.0, 9.0, 34, 34}, // beyond: held at the edge
                                         Case2D {-2.0, -1.0, 0, 0}, // below: held at the edge
                                         Case2D {0.5, 2.49, 7.49f, 7},
                                         Case2D {NAN, 1.0, 11, 11})); // NaN: the upper end of the first cell

TEST(SafeInterpolate3D, MixesTheRowsAroundTheIndex)
{
    const FloatTable3D m {linearTable(3, 4, 0.0f), linearTable(3, 4, 100.0f), linearTable(3, 4, 200.0f)};
    EXPECT_FLOAT_EQ(QelAlgo::safeInterpolate3D(m, 0.25, 1.5, 1.5), 25.0f + 16.5f);
    EXPECT_FLOAT_EQ(QelAlgo::safeInterpolate3D(m, 2.0, 0.0, 0.0), 200.0f);
    EXPECT_FLOAT_EQ(QelAlgo::safeInterpolate3D(m, 5.0, 0.0, 0.0), 200.0f);
    EXPECT_FLOAT_EQ(QelAlgo::safeInterpolate3DNgp(m, 1.5, 0.5, 1.6), 150.0f + 5.0f + 2.0f);
}

TEST(SafeInterpolate2D, SinglePointAxesHoldTheirValue)
{
    const FloatTable2D m {{3.0f}};
    EXPECT_EQ(QelAlgo::safeInterpolate2D(m, 0.7, 4.0), 3.0f);
    EXPECT_EQ(QelAlgo::safeInterpolate2DNgp(m, 0.7, 4.0), 3.0f);
}

} // namespace
