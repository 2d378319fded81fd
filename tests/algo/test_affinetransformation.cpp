/*
 * Checks AffineTransformation against rotation matrices written out by hand. The expected path of
 * a point is: subtract the translation, turn by azimuth about z, by tilt about y, by roll about x,
 * and finally negate z if mirrored. The parameterized tests run each placement through apply,
 * rotate and toParent; the single tests pin down the default, the mirror, the sign of the tilt and
 * the azimuth setter.
 */
#include "algo/affinetransformation.h"

#include <gtest/gtest.h>

#include <armadillo>

#include <cmath>

using QelAlgo::AffineTransformation;
using QelAlgo::Point;

namespace {

// Rows are listed from the top; a positive angle turns y towards z.
arma::mat33 rx(double a)
{
    return {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
}
// The minus sign sits in the lower row, unlike in the other two matrices, so a positive angle
// turns z towards x.
arma::mat33 ry(double a)
{
    return {{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}};
}
arma::mat33 rz(double a)
{
    return {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
}

struct TransformCase
{
    // Angles in radians, in the order of the constructor's arguments.
    double tilt, azimuth, roll;
    Point translation;
    bool mirrored;
    Point p;
};

class AffineTransformationApply : public testing::TestWithParam<TransformCase>
{
};

// The case's rotation (and mirror) of a vector, with the matrices written out.
arma::vec3 rotated(const TransformCase &c, const Point &v)
{
    // The product acts from right to left: azimuth first, roll last. The result type is spelled
    // out because auto would keep an unevaluated Armadillo expression over temporaries that are
    // gone by the next line.
    arma::vec3 r = rx(c.roll) * ry(c.tilt) * rz(c.azimuth) * arma::vec3 {v.x, v.y, v.z};
    // The mirror comes after the rotation; negating v.z beforehand would give another point as
    // soon as tilt or roll is not zero.
    if (c.mirrored)
        r(2) = -r(2);
    return r;
}

void expectNear(const Point &p, const arma::vec3 &expected)
{
    EXPECT_NEAR(p.x, expected(0), 1e-12);
    EXPECT_NEAR(p.y, expected(1), 1e-12);
    EXPECT_NEAR(p.z, expected(2), 1e-12);
}

TEST_P(AffineTransformationApply, IsTheRotationOfRollTiltAzimuthAfterTheTranslation)
{
    const TransformCase &c = GetParam();
    const AffineTransformation t(c.tilt, c.azimuth, c.roll, c.translation, c.mirrored);
    expectNear(t.apply(c.p),
               rotated(c, {c.p.x - c.translation.x, c.p.y - c.translation.y, c.p.z - c.translation.z}));
}

// Covers directions, which must not be shifted, and the way back, which has to undo the mirror as
// well as the rotation and translation.
TEST_P(AffineTransformationApply, RotateLeavesTheTranslationOutAndToParentUndoesApply)
{
    const TransformCase &c = GetParam();
    const AffineTransformation t(c.tilt, c.azimuth, c.roll, c.translation, c.mirrored);
    expectNear(t.rotate(c.p), rotated(c, c.p));
    expectNear(t.toParent(t.apply(c.p)), {c.p.x, c.p.y, c.p.z});
}

// The cases with one angle fix each axis and its sign, and the combined ones fix the order. In the
// last, {1, 2, 3} minus the translation is {0.9, 1.8, 2.7}, and the mirror makes that {0.9, 1.8,
// -2.7}.
INSTANTIATE_TEST_SUITE_P(Placements, AffineTransformationApply,
                         testing::Values(TransformCase {0, 0, 0, {}, false, {1, 2, 3}},
                                         TransformCase {0.3, 0, 0, {}, false, {1, 2, 3}},
                                         TransformCase {0, 0.7, 0, {}, false, {1, 2, 3}},
                                         TransformCase {0, 0, -1.1, {}, false, {1, 2, 3}},
                                         TransformCase {0.3, -0.7, 1.1, {0.5, -2, 4}, false, {1, 2, 3}},
                                         TransformCase {-0.2, 2.5, 0.4, {1, 1, 1}, true, {-3, 0.5, 7}},
                                         TransformCase {0, 0, 0, {0.1, 0.2, 0.3}, true, {1, 2, 3}}));

TEST(AffineTransformation, DefaultIsIdentity)
{
    const Point p = AffineTransformation().apply({1.5, -2.5, 3.5});
    EXPECT_EQ(p.x, 1.5);
    EXPECT_EQ(p.y, -2.5);
    EXPECT_EQ(p.z, 3.5);
}

TEST(AffineTransformation, MirrorNegatesZRelativeToTheTranslation)
{
    const Point p = AffineTransformation(0, 0, 0, {1, 1, 1}, true).apply({2, 3, 4});
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    EXPECT_EQ(p.z, -3);
}

// M_PI / 2 is not exactly a quarter turn, so its cosine is about 6e-17 rather than zero; hence the
// tolerance.
TEST(AffineTransformation, TiltOfAQuarterTurnMapsZOntoTheAxis)
{
    const Point p = AffineTransformation(M_PI / 2, 0, 0).apply({0, 0, 1});
    EXPECT_NEAR(p.x, 1, 1e-15);
    EXPECT_NEAR(p.y, 0, 1e-15);
    EXPECT_NEAR(p.z, 0, 1e-15);
}

// The new angle replaces the old one: adding would give 1.3 instead of 1.2.
TEST(AffineTransformation, SetAzimuthKeepsTiltAndRoll)
{
    AffineTransformation t(0.3, 0.1, -0.6, {1, 2, 3}, false);
    t.setAzimuth(1.2);
    const AffineTransformation expected(0.3, 1.2, -0.6, {1, 2, 3}, false);
    const Point a = t.apply({-1, 4, 2});
    const Point b = expected.apply({-1, 4, 2});
    EXPECT_DOUBLE_EQ(a.x, b.x);
    EXPECT_DOUBLE_EQ(a.y, b.y);
    EXPECT_DOUBLE_EQ(a.z, b.z);
}

} // namespace
