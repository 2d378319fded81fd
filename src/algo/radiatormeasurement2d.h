#pragma once

#include "algo/radiatormeasurement.h"
#include "algo/safeinterpolation.h"

namespace QelAlgo {

// A directivity measured in one plane, taken as rotationally symmetric about the axis: one spectrum file per polar
// angle H = 0 ... 180 degrees. The azimuth of a query plays no part.
class RadiatorMeasurement2D : public RadiatorMeasurement
{
public:
    // The files of the plane at azimuth vDeg; steps in whole degrees; magnitudes are divided by the measurement
    // voltage. Throws MeasurementInconsistency for files of different bin counts or an unusable grid; errors of the
    // spectrum reader pass through.
    RadiatorMeasurement2D(const AngleStreamProvider &provider, int vDeg, int hStepDeg, double measurementVoltage);

    std::complex<double> fieldAtAngle(double omega, double theta, double phi) const override;

    const FloatTable2D &magnitudes() const { return m_magnitudes; }
    const FloatTable2D &phases() const { return m_phases; }
    double omegaStep() const { return m_omegaStep; }

private:
    double m_hStep;
    double m_omegaStep = -1.0;
    FloatTable2D m_phases;
    FloatTable2D m_magnitudes;
};

} // namespace QelAlgo
