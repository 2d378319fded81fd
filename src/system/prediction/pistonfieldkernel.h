#pragma once

#include <cstddef>

namespace QelAlgo {
class PistonRadiator;
} // namespace QelAlgo

// The widest vector unit the kernel may use; it takes the widest of them that the processor has.
enum class VectorUnit { None, Avx2, Avx512 };

// The field of pistons at four points at once, one point per lane of the vector unit (FieldEvaluator): whatever
// depends on a point and a piston but not on the frequency (the placement, the distance, the angle) is worked out once
// per piston for the four points, and the per-frequency work then runs on the four lanes together.
constexpr std::size_t PistonFieldLanes = 4;

// One piston seen from the four points.
struct PistonLanes
{
    alignas(32) double r[PistonFieldLanes] = {}; // distance from the piston's centre
    alignas(32) double invR[PistonFieldLanes] = {}; // 1 / r; 0 at the very centre, where the piston is silent
    alignas(32) double uScale[PistonFieldLanes] = {}; // radius * sin(theta) in directivity-table steps per wavenumber
    alignas(32) double sinTheta[PistonFieldLanes] = {}; // sine of the angle off the piston's axis
};

// Places the four points (px, py, pz) in the piston's frame, local = matrix * p + offset (matrix row-major), and fills
// the lanes. Returns a bit per lane whose distance is not above 1e-6 or not a number: there the rounding of the
// composed map matters, and the caller places the point again frame by frame and sets it with setPistonLane.
unsigned placePistonLanes(const double *matrix, const double *offset, double radius, const double *px,
                          const double *py, const double *pz, PistonLanes &lanes, VectorUnit unit);
// Sets one lane from the point in the piston's own frame.
void setPistonLane(PistonLanes &lanes, std::size_t lane, double x, double y, double z, double radius);

// Pistons (one speaker's) with their point-independent factors per frequency.
struct PistonFieldSources
{
    std::size_t count = 0;
    const QelAlgo::PistonRadiator *const *pistons = nullptr; // radius and directivity, per piston
    const double *const *coefficientRe = nullptr; // per piston, per frequency
    const double *const *coefficientIm = nullptr;
    const double *wavenumbers = nullptr; // omega / c per frequency
    // The step between the wavenumbers when they are evenly spaced from the first (the bins of a grid), else 0.
    double wavenumberStep = 0.0;
};

// Adds the pistons' fields coefficient * D(k a sin theta) / r * exp(i (pi/2 - k r)) at the frequencies
// [first, first + count) to the four points' sums: re[j * 4 + lane], im[j * 4 + lane] for frequency first + j; piston
// s is seen through lanes[s], D is its directivity. A lane at a piston's very centre gets nothing from it.
// On the vector unit (AVX2 with FMA, or AVX-512) when allowed and present; directivities beyond the piston's table and
// not-a-number arguments take the piston's own evaluation. Over evenly spaced wavenumbers the vector unit rotates
// sine and cosine from one frequency to the next instead of evaluating them (relative differences of about 1e-12);
// otherwise AVX-512 takes two frequencies at once and sums the pistons in registers.
void addPistonFields(const PistonFieldSources &sources, const PistonLanes *lanes, std::size_t first,
                     std::size_t count, double *re, double *im, VectorUnit unit);
// Whether the processor has the unit.
bool hasVectorUnit(VectorUnit unit);
