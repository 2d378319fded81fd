/*
 * Searches for a minimum by moving a simplex of n + 1 points downhill. Each round replaces the
 * worst vertex with a better point on the line through it and the centroid of the others, or else
 * shrinks the simplex towards the best. Replacing and shrinking break the order of the rows, so
 * order must run before the next round or the final result reads them.
 */
#include "algo/neldermead.h"

namespace QelAlgo {

namespace {

constexpr double Reflection = 1.0;
constexpr double Expansion = 2.0;
constexpr double Contraction = 0.5;
constexpr double Shrink = 0.5;

// The simplex, one vertex a row, and its costs; kept ordered so that row 0 is the best and row n the worst.
struct Simplex
{
    arma::mat vertices;
    arma::vec costs;

    // Stable, so that equal costs keep their order; refuses not-a-number costs by throwing.
    void order()
    {
        // One index list reorders both, so each cost stays with its vertex. A new vertex comes
        // from the last row and so ranks behind older ones of equal cost.
        const arma::uvec idx = arma::stable_sort_index(costs, "ascend");
        vertices = vertices.rows(idx);
        costs = costs.elem(idx);
    }

    void replaceWorst(const arma::vec &x, double f)
    {
        vertices.row(vertices.n_rows - 1) = x.t();
        costs(costs.n_elem - 1) = f;
    }

    bool hasConverged(double tolX, double tolF) const
    {
        const arma::uword n = vertices.n_rows - 1;
        if (n == 0)
            return true;
        const arma::mat others = vertices.rows(1, n);
        const double spreadX = arma::abs(others.each_row() - vertices.row(0)).max();
        const double spreadF = arma::abs(costs.subvec(1, n) - costs(0)).max();
        return spreadX <= tolX && spreadF <= tolF;
    }
};

} // namespace

NelderMeadResult nelderMeadMinimize(const NelderMeadCost &cost, const arma::vec &x0, double tolX, double tolF)
{
    const arma::uword n = x0.n_elem;
    // Tested only between rounds, so evaluations can pass it: a shrinking round takes n + 2, and
    // with n = 2 a round begun at 399 may end at 403.
    const std::int32_t limit = static_cast<std::int32_t>(200 * n);
    NelderMeadResult result;

    auto evaluate = [&](const arma::vec &x) {
        ++result.evaluations;
        return cost(x);
    };

    // Nothing to move: the start is all there is. (Rows of no elements would be written through a null pointer.)
    if (n == 0) {
        result.value = evaluate(x0);
        result.point = x0;
        result.iterations = 1;
        return result;
    }

    Simplex s;
    s.vertices.set_size(n + 1, n);
    s.costs.set_size(n + 1);
    s.vertices.row(0) = x0.t();
    s.costs(0) = evaluate(x0);
    for (arma::uword k = 1; k <= n; ++k) {
        arma::vec x = x0;
        // Five percent of zero would leave the vertex on the start and the simplex flat, hence the
        // fixed step: (2, 0) gives (2.1, 0) and (2, 0.00025).
        x(k - 1) = x0(k - 1) == 0.0 ? 0.00025 : 1.05 * x0(k - 1);
        s.vertices.row(k) = x.t();
        s.costs(k) = evaluate(x);
    }
    s.order();

    result.iterations = 1;
    while (result.evaluations < limit && result.iterations < limit) {
        if (s.hasConverged(tolX, tolF))
            break;

        const arma::vec worst = s.vertices.row(n).t();
        const double fWorst = s.costs(n);
        // The centroid leaves out the worst vertex, which is the one to be moved.
        const arma::vec m = arma::sum(s.vertices.rows(0, n - 1), 0).t() / static_cast<double>(n);

        // In one dimension with centroid 3 and worst 5, reflection tries 1, expansion -1, outside
        // contraction 2 and inside contraction 4. A not-a-number fr fails the comparisons below
        // and ends in the inside contraction, so it is not stored.
        const arma::vec xr = (1 + Reflection) * m - Reflection * worst;
        const double fr = evaluate(xr);
        bool shrink = false;
        if (fr < s.costs(0)) {
            const arma::vec xe = (1 + Reflection * Expansion) * m - Reflection * Expansion * worst;
            const double fe = evaluate(xe);
            if (fe < fr)
                s.replaceWorst(xe, fe);
            else
                s.replaceWorst(xr, fr);
        } else if (fr < s.costs(n - 1)) {
            // Better than the second worst is enough to accept the reflection. With one coordinate
            // the second worst is also the best, so this branch is not reached.
            s.replaceWorst(xr, fr);
        } else if (fr < fWorst) {
            const arma::vec xc = (1 + Reflection * Contraction) * m - Reflection * Contraction * worst;
            const double fc = evaluate(xc);
            if (fc <= fr)
                s.replaceWorst(xc, fc);
            else
                shrink = true;
        } else {
            const arma::vec xcc = (1 - Contraction) * m + Contraction * worst;
            const double fcc = evaluate(xcc);
            if (fcc < fWorst)
                s.replaceWorst(xcc, fcc);
            else
                shrink = true;
        }
        if (shrink) {
            for (arma::uword k = 1; k <= n; ++k) {
                // Row 0 and its cost stay as they are; with the best at 1, a vertex at 5 moves to
                // 3.
                s.vertices.row(k) = s.vertices.row(0) + Shrink * (s.vertices.row(k) - s.vertices.row(0));
                s.costs(k) = evaluate(s.vertices.row(k).t());
            }
        }
        s.order();
        ++result.iterations;
    }

    // The rows were ordered after the last change, so row 0 is the vertex that has the minimum
    // cost.
    result.point = s.vertices.row(0).t();
    result.value = s.costs.min();
    return result;
}

} // namespace QelAlgo
