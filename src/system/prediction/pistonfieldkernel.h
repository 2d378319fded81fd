#pragma once

#include <cstddef>

namespace QelAlgo {
class PistonRadiator;
} // namespace QelAlgo

// One piston seen from one point, for the field over a list of frequencies (FieldEvaluator).
struct PistonFieldTerm
{
    std::size_t n = 0; // frequencies
    // n rounded up to a multiple of four: the arrays hold that many entries, the extra ones with coefficient 0.
    std::size_t padded = 0;
    const double *wavenumbers = nullptr; // omega / c per frequency
    const double *coefficientRe = nullptr; // the point-independent factor per frequency
    const double *coefficientIm = nullptr;
    double r = 0.0; // distance from the piston's centre, > 0
    double sinTheta = 0.0; // sine of the angle off its axis
    const QelAlgo::PistonRadiator *piston = nullptr; // radius and directivity
};

// Adds the piston's field, coefficient * D(k a sin theta) / r * exp(i (pi/2 - k r)) per frequency, into re and im
// (padded entries included).
// On the vector unit (AVX2 with FMA) when allowed and present; directivities beyond the piston's table and
// not-a-number arguments take the piston's own evaluation.
inline std::size_t paddedFrequencyCount(std::size_t n)
{
    return (n + 3) / 4 * 4;
}

void addPistonField(const PistonFieldTerm &term, double *re, double *im, bool useVectorUnit);
