/*
 * Reads measured tables at fractional positions, clamping every index to the grid. Each axis
 * position becomes a pair of neighbours with a weight, or one nearest column, and the 3D lookups
 * blend two 2D results across rows. Phase lookups differ in first shifting one neighbour by whole
 * turns. Every axis needs at least one entry.
 */
#include "algo/safeinterpolation.h"

#include <algorithm>
#include <cmath>

namespace QelAlgo {

namespace {

// The two grid points around a fractional index and the weight of the upper one.
struct Cell
{
    std::size_t lo;
    std::size_t hi;
    float t;
};

Cell cellFor(double x, std::size_t n)
{
    if (n < 2)
        return {0, 0, 0.0f};
    // The lower point stops at n - 2 so that the upper one exists. With n = 5 and x = 4.0, lo is 3
    // and t is 1, which reads entry 4 exactly.
    const double last = static_cast<double>(n - 2);
    double c = x >= 0.0 ? std::floor(x) : 0.0; // also for not-a-number
    if (c > last)
        c = last;
    float t = static_cast<float>(x - c);
    // This has to come before the clamp, because std::max and std::min as called here would hand a
    // not-a-number weight through.
    if (std::isnan(t))
        t = 1.0f;
    t = std::min(std::max(t, 0.0f), 1.0f);
    const auto lo = static_cast<std::size_t>(c);
    return {lo, lo + 1, t};
}

std::size_t nearestFor(double x, std::size_t n)
{
    const double k = std::round(x);
    // The negated test also catches not-a-number, and an empty axis leaves before n - 1 could wrap
    // around.
    if (!(k >= 0.0) || n == 0)
        return 0;
    return k >= static_cast<double>(n - 1) ? n - 1 : static_cast<std::size_t>(k);
}

// Linear from phase a to phase b, taken to the turn of a: phases of neighbouring angles unwrapped on their own (or
// not at all) may lie whole turns apart.
float mixPhases(float a, float b, float t)
{
    // For a = 3 and b = -3 the quotient 0.95 rounds to 1, so b becomes 3.28 and the midpoint is
    // 3.14 instead of 0.
    const float turns = std::round((a - b) / float(2 * M_PI));
    if (std::isfinite(turns))
        b += turns * float(2 * M_PI);
    return (1.0f - t) * a + t * b;
}

template<typename Slice> float mixRows(const FloatTable3D &m, double xV, double xH, double xF, Slice slice)
{
    const Cell v = cellFor(xV, m.size());
    const float lower = slice(m[v.lo], xH, xF);
    const float upper = slice(m[v.hi], xH, xF);
    return (1.0f - v.t) * lower + v.t * upper;
}

} // namespace

float safeInterpolate2D(const FloatTable2D &m, double xH, double xF)
{
    const Cell h = cellFor(xH, m.size());
    // The bin count comes from the lower angle alone, so both entries must be equally long.
    const Cell f = cellFor(xF, m[h.lo].size());
    const float below = (1.0f - h.t) * m[h.lo][f.lo] + h.t * m[h.hi][f.lo];
    const float above = (1.0f - h.t) * m[h.lo][f.hi] + h.t * m[h.hi][f.hi];
    return (1.0f - f.t) * below + f.t * above;
}

float safeInterpolate2DNgp(const FloatTable2D &m, double xH, double xF)
{
    const Cell h = cellFor(xH, m.size());
    const std::size_t k = nearestFor(xF, m[h.lo].size());
    return (1.0f - h.t) * m[h.lo][k] + h.t * m[h.hi][k];
}

float safeInterpolate3D(const FloatTable3D &m, double xV, double xH, double xF)
{
    return mixRows(m, xV, xH, xF, safeInterpolate2D);
}

float safeInterpolate3DNgp(const FloatTable3D &m, double xV, double xH, double xF)
{
    return mixRows(m, xV, xH, xF, safeInterpolate2DNgp);
}

float safeInterpolatePhase3DNgp(const FloatTable3D &m, double xV, double xH, double xF)
{
    const Cell v = cellFor(xV, m.size());
    return mixPhases(safeInterpolate2DNgp(m[v.lo], xH, xF), safeInterpolate2DNgp(m[v.hi], xH, xF), v.t);
}

float safeInterpolatePhase3D(const FloatTable3D &m, double xV, double xH, double xF)
{
    const auto row = [&](const FloatTable2D &r) {
        const Cell h = cellFor(xH, r.size());
        const Cell f = cellFor(xF, r[h.lo].size());
        // Angles are joined separately at each of the two bins; the blend over frequency then
        // applies no turn correction.
        const float below = mixPhases(r[h.lo][f.lo], r[h.hi][f.lo], h.t);
        const float above = mixPhases(r[h.lo][f.hi], r[h.hi][f.hi], h.t);
        return (1.0f - f.t) * below + f.t * above;
    };
    const Cell v = cellFor(xV, m.size());
    return mixPhases(row(m[v.lo]), row(m[v.hi]), v.t);
}

} // namespace QelAlgo
