/*
 * Checks a Nelder-Mead minimiser through its public call: a cost function, a start point and two
 * tolerances go in, and the best point, its value and the two step counters come out.
 * Parameterised cases fix the exact counters, while the later tests use cost functions that record
 * their calls, return NaN or throw, so that the path of the search shows from outside. The bounds
 * on evaluations assume a budget of 200 for each coordinate, tested between iterations, so that
 * the last iteration may run past it.
 */
#include "algo/neldermead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <vector>

using QelAlgo::nelderMeadMinimize;
using QelAlgo::NelderMeadResult;

namespace {

// The exact step counts of small searches pin down the order of reflection, expansion, contraction and shrink.
struct CountCase
{
    const char *name;
    std::function<double(const arma::vec &)> cost;
    std::vector<double> start;
    // Building the start simplex counts as iteration 1, as the empty start below shows.
    int iterations;
    int evaluations;
};

class NelderMeadCounts : public testing::TestWithParam<CountCase>
{
};

TEST_P(NelderMeadCounts, EndsAfterTheKnownSteps)
{
    const CountCase &c = GetParam();
    const NelderMeadResult r
        = nelderMeadMinimize([&](arma::vec x) { return c.cost(x); }, arma::vec(c.start), 1e-4, 1e-4);
    EXPECT_EQ(r.iterations, c.iterations);
    EXPECT_EQ(r.evaluations, c.evaluations);
}

const auto constant = [](const arma::vec &) { return 7.5; };
const auto parabola = [](const arma::vec &x) { return (x(0) - 1) * (x(0) - 1); };

// With a constant cost neither the reflection nor the contraction improves, so each iteration ends
// in a shrink that halves the simplex. Its start step is 0.00025, and 0.000125 is still above 1e-4
// while 0.0000625 is not: two shrinks, hence 3 iterations. One coordinate costs 2 + 2 * (2 + 1) =
// 8 evaluations, two cost 3 + 2 * (2 + 2) = 11.
INSTANTIATE_TEST_SUITE_P(Searches, NelderMeadCounts,
                         testing::Values(CountCase {"ConstantOneCoordinate", constant, {0.0}, 3, 8},
                                         CountCase {"ConstantTwoCoordinates", constant, {0.0, 0.0}, 3, 11},
                                         CountCase {"ParabolaFromZero", parabola, {0.0}, 25, 50}),
                         [](const testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

TEST(NelderMead, ConstantCostKeepsTheStartPoint)
{
    const NelderMeadResult r = nelderMeadMinimize(constant, arma::vec {0.0}, 1e-4, 1e-4);
    ASSERT_EQ(r.point.n_elem, 1u);
    // Exact equality holds because ties leave the start vertex first and a shrink moves only the
    // others.
    EXPECT_EQ(r.point(0), 0.0);
    EXPECT_EQ(r.value, 7.5);
}

TEST(NelderMead, ParabolaReachesItsMinimum)
{
    const NelderMeadResult r = nelderMeadMinimize(parabola, arma::vec {0.0}, 1e-4, 1e-4);
    EXPECT_NEAR(r.point(0), 1.0, 1e-4);
    EXPECT_DOUBLE_EQ(r.value, parabola(r.point));
}

TEST(NelderMead, FindsTheMinimumOfAShiftedBowlInNineCoordinates)
{
    // The FIR refinement searches nine coordinates from zero with these tolerances.
    const arma::vec target = arma::linspace(-0.4, 0.4, 9);
    auto bowl = [&](arma::vec x) { return arma::accu(arma::square(x - target)) + 2.0; };
    const NelderMeadResult r = nelderMeadMinimize(bowl, arma::zeros(9), 1e-4, 1e-4);
    // An iteration costs at most a reflection, a contraction and nine shrunk vertices. Begun at
    // 1799 evaluations, it ends at 1810.
    EXPECT_LE(r.evaluations, 200 * 9 + 10);
    EXPECT_LE(r.value, bowl(arma::zeros(9)));
    EXPECT_LT(r.value, 2.0 + 0.05);
}

TEST(NelderMead, FindsTheRosenbrockValleyFloor)
{
    auto rosenbrock = [](arma::vec x) { return 100 * std::pow(x(1) - x(0) * x(0), 2) + std::pow(1 - x(0), 2); };
    const NelderMeadResult r = nelderMeadMinimize(rosenbrock, arma::vec {-1.2, 1.0}, 1e-8, 1e-10);
    EXPECT_NEAR(r.point(0), 1.0, 1e-3);
    EXPECT_NEAR(r.point(1), 1.0, 1e-3);
    EXPECT_LE(r.evaluations, 400 + 3);
}

TEST(NelderMead, InitialSimplexStepsEachCoordinate)
{
    std::vector<arma::vec> seen;
    nelderMeadMinimize(
        [&](arma::vec x) {
            seen.push_back(x);
            return 0.0;
        },
        arma::vec {5.0, 0.0, -2.0}, 1e9, 1e9);
    ASSERT_EQ(seen.size(), 4u); // the start and one vertex per coordinate; then the huge tolerances end the search
    EXPECT_TRUE(arma::approx_equal(seen[0], arma::vec({5.0, 0.0, -2.0}), "absdiff", 0.0));
    // A nonzero coordinate grows by 5 percent, so 5 becomes 5.25 and -2 becomes -2.1. A zero would
    // not move that way and gets the fixed step 0.00025.
    EXPECT_TRUE(arma::approx_equal(seen[1], arma::vec({5.25, 0.0, -2.0}), "absdiff", 1e-15));
    EXPECT_TRUE(arma::approx_equal(seen[2], arma::vec({5.0, 0.00025, -2.0}), "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(seen[3], arma::vec({5.0, 0.0, -2.1}), "absdiff", 1e-15));
}

TEST(NelderMead, EmptyStartEvaluatesOnce)
{
    int calls = 0;
    const NelderMeadResult r = nelderMeadMinimize(
        [&](arma::vec x) {
            ++calls;
            EXPECT_EQ(x.n_elem, 0u);
            return 3.0;
        },
        arma::vec(), 1e-4, 1e-4);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r.point.n_elem, 0u);
    EXPECT_EQ(r.value, 3.0);
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(r.evaluations, 1);
}

TEST(NelderMead, ZeroTolerancesStopAtTheBudget)
{
    // A bowl never lets the simplex collapse to one point in floating point within the budget; the limits end it.
    const NelderMeadResult r
        = nelderMeadMinimize([](arma::vec x) { return arma::accu(arma::square(x)); }, arma::vec {1.0, 2.0}, 0.0, 0.0);
    // Either counter may reach its limit first, so the test accepts both.
    EXPECT_TRUE(r.evaluations >= 400 || r.iterations >= 400);
    EXPECT_LE(r.evaluations, 400 + 3);
    EXPECT_LE(r.iterations, 400);
}

TEST(NelderMead, NotANumberTrialPointsAreNeverAccepted)
{
    // The cost is undefined left of 0; the reflections that land there must not enter the simplex.
    auto cost
        = [](arma::vec x) { return x(0) < 0 ? std::numeric_limits<double>::quiet_NaN() : (x(0) - 0.5) * (x(0) - 0.5); };
    // The start is still defined, because 0 < 0 is false and the cost there is 0.25.
    const NelderMeadResult r = nelderMeadMinimize(cost, arma::vec {0.0}, 1e-6, 1e-9);
    EXPECT_FALSE(std::isnan(r.value));
    EXPECT_NEAR(r.point(0), 0.5, 1e-3);
}

TEST(NelderMead, NotANumberInTheSimplexThrows)
{
    // Here the start vertex itself is NaN, so the simplex has no valid order; the second vertex at
    // 0.00025 costs 1.
    auto cost = [](arma::vec x) { return x(0) == 0.0 ? std::numeric_limits<double>::quiet_NaN() : 1.0; };
    EXPECT_THROW(nelderMeadMinimize(cost, arma::vec {0.0}, 1e-4, 1e-4), std::logic_error);
}

TEST(NelderMead, CostExceptionPassesThrough)
{
    int calls = 0;
    auto cost = [&](arma::vec) -> double {
        // Calls 1 and 2 build the simplex of one coordinate, so the third throws from inside the
        // search loop.
        if (++calls == 3)
            throw std::runtime_error("cost failed");
        return 1.0;
    };
    EXPECT_THROW(nelderMeadMinimize(cost, arma::vec {1.0}, 1e-4, 1e-4), std::runtime_error);
}

TEST(NelderMead, EmptyCallableThrowsBadFunctionCall)
{
    EXPECT_THROW(nelderMeadMinimize(QelAlgo::NelderMeadCost(), arma::vec {1.0}, 1e-4, 1e-4), std::bad_function_call);
}

} // namespace
