#pragma once

#include <vector>

namespace QelAlgo {

using FloatTable2D = std::vector<std::vector<float>>; // [angle][frequency]
using FloatTable3D = std::vector<FloatTable2D>; // [row][angle][frequency]

// Interpolation in tables of measured values at fractional indexes, in single precision. Indexes outside a table
// hold its edge value; a not-a-number index gives the upper end of the first cell.

// Bilinear in the angle index xH and the frequency index xF.
float safeInterpolate2D(const FloatTable2D &m, double xH, double xF);
// Linear in the angle index, nearest frequency column.
float safeInterpolate2DNgp(const FloatTable2D &m, double xH, double xF);
// Linear between the rows around xV of safeInterpolate2D.
float safeInterpolate3D(const FloatTable3D &m, double xV, double xH, double xF);
// Linear between the rows around xV of safeInterpolate2DNgp.
float safeInterpolate3DNgp(const FloatTable3D &m, double xV, double xH, double xF);
// For phases in radians: as safeInterpolate3DNgp and safeInterpolate3D, but between two rows (and, in the second,
// two angles) the short way round, whole turns apart as they may be; linear in frequency.
float safeInterpolatePhase3DNgp(const FloatTable3D &m, double xV, double xH, double xF);
float safeInterpolatePhase3D(const FloatTable3D &m, double xV, double xH, double xF);

} // namespace QelAlgo
