#pragma once

#include <cstddef>

namespace QelAlgo {
class PistonRadiator;
} // namespace QelAlgo

// The widest vector unit the kernel may use; it takes the widest of them that the processor has.
enum class VectorUnit { None, Avx2, Avx512 };

// The field of pistons at eight points at once, one point per lane of the vector unit (FieldEvaluator; AVX2 takes
// them four at a time): whatever depends on a point and a piston but not on the frequency (the placement, the
// distance, the angle) is worked out once per piston for the eight points, and the per-frequency work then runs on
// the lanes together.
constexpr std::size_t PistonFieldLanes = 8;

// One piston seen from the eight points.
struct PistonLanes
{
    alignas(64) double r[PistonFieldLanes] = {}; // distance from the piston's centre
    alignas(64) double invR[PistonFieldLanes] = {}; // 1 / r; 0 at the very centre, where the piston is silent
    alignas(64) double uScale[PistonFieldLanes] = {}; // radius * sin(theta) in directivity-table steps per wavenumber
    alignas(64) double sinTheta[PistonFieldLanes] = {}; // sine of the angle off the piston's axis
};

// Where a piston sits: a point p is at local = matrix * p + offset in its frame (matrix row-major).
struct PistonPlacement
{
    double matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double offset[3] = {0, 0, 0};
    double radius = 0.0;
};

// Within this distance of a piston's centre the rounding of a composed placement matters.
constexpr double PistonCentreDistance = 1e-6;

// Places the eight points (px, py, pz) in the frames of count pistons and fills lanes[0, count). Returns false when
// some lane of some piston has a distance not above PistonCentreDistance or not a number: there the caller places the
// point again frame by frame and sets it with setPistonLane.
bool placePistonLanes(const PistonPlacement *placements, std::size_t count, const double *px, const double *py,
                      const double *pz, PistonLanes *lanes, VectorUnit unit);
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
// [first, first + count) to the eight points' sums: re[j * 8 + lane], im[j * 8 + lane] for frequency first + j; piston
// s is seen through lanes[s], D is its directivity. A lane at a piston's very centre gets nothing from it.
// On the vector unit (AVX2 with FMA, or AVX-512) when allowed and present; directivities beyond the piston's table and
// not-a-number arguments take the piston's own evaluation. Over evenly spaced wavenumbers the vector unit rotates
// sine and cosine from one frequency to the next instead of evaluating them (relative differences of about 1e-12);
// otherwise AVX-512 takes the eight lanes at once and sums the pistons in registers.
void addPistonFields(const PistonFieldSources &sources, const PistonLanes *lanes, std::size_t first,
                     std::size_t count, double *re, double *im, VectorUnit unit);
// Whether the processor has the unit.
bool hasVectorUnit(VectorUnit unit);
