#pragma once

#include <armadillo>

#include <cstdint>
#include <functional>

namespace QelAlgo {

struct NelderMeadResult
{
    arma::vec point; // the best vertex when the search ended
    double value = 0.0; // its cost
    std::int32_t iterations = 0;
    std::int32_t evaluations = 0;
};

// The cost gets its own copy of the point at every evaluation.
using NelderMeadCost = std::function<double(arma::vec)>;

// Derivative-free downhill simplex search for a minimum of cost, starting at x0. Ends when every vertex lies within
// tolX of the best one in every coordinate and its cost within tolF of the best cost, or after 200 evaluations or
// iterations per coordinate. Exceptions of the cost pass through; a not-a-number cost that enters the simplex makes
// the ordering throw Armadillo's error.
NelderMeadResult nelderMeadMinimize(const NelderMeadCost &cost, const arma::vec &x0, double tolX, double tolF);

} // namespace QelAlgo
