/*
 * Answers directivity queries from a single measured row: the constructor fills both tables and
 * the bin spacing, and each query turns polar angle and frequency into fractional indexes into
 * them.
 */
#include "algo/radiatormeasurement2d.h"

#include <cmath>

namespace QelAlgo {

RadiatorMeasurement2D::RadiatorMeasurement2D(const AngleStreamProvider &provider, int vDeg, int hStepDeg,
                                             double measurementVoltage)
    : m_hStep(hStepDeg * M_PI / 180.0)
{
    // Interpolation needs two polar angles.
    if (hStepDeg <= 0 || hStepDeg > 180)
        throw MeasurementInconsistency("Unusable measurement grid");
    MeasuredGrid grid;
    readMeasuredRow(provider, vDeg, hStepDeg, measurementVoltage, "Failed reading spk-files: ", grid, m_magnitudes,
                    m_phases);
    m_omegaStep = grid.omegaStep;
}

std::complex<double> RadiatorMeasurement2D::fieldAtAngle(double omega, double theta, double /*phi*/) const
{
    const double iH = theta / m_hStep;
    const double iF = omega / m_omegaStep;
    // Phases are unwrapped along theta only, so adjacent bins may differ by whole turns; the
    // nearest bin avoids blending across such a jump.
    return measuredValue(safeInterpolate2D(m_magnitudes, iH, iF), safeInterpolate2DNgp(m_phases, iH, iF));
}

} // namespace QelAlgo
