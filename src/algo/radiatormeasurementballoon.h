#pragma once

#include "algo/radiatormeasurement.h"
#include "algo/safeinterpolation.h"

namespace QelAlgo {

// A measured balloon from spectrum files, one per azimuth row V = Min, Min + step, ... Max degrees and polar angle
// H = 0 ... 180 degrees. Min/Max = 0/90 holds a quarter (mirrored in y and z), -90/90 a right half (mirrored in y),
// 0/360 the full sphere (closed by the 0 degree row also when the step does not divide 360). Magnitudes are
// interpolated linearly in angle and frequency, phases (unwrapped along H) linearly in angle at the nearest bin,
// between azimuth rows the short way round.
template<int Min, int Max> class RadiatorMeasurementBalloon : public RadiatorMeasurement
{
public:
    // Steps in whole degrees; magnitudes are divided by the measurement voltage. Throws MeasurementInconsistency
    // for files of different bin counts or an unusable grid; errors of the spectrum reader pass through.
    RadiatorMeasurementBalloon(const AngleStreamProvider &provider, int vStepDeg, int hStepDeg,
                               double measurementVoltage);

    std::complex<double> fieldAtAngle(double omega, double theta, double phi) const override;

    const FloatTable3D &magnitudes() const { return m_magnitudes; }
    const FloatTable3D &phases() const { return m_phases; }
    double omegaStep() const { return m_omegaStep; }

private:
    double m_hStep;
    double m_vStep;
    double m_omegaStep = -1.0;
    // Where a full circle's last cell, wider than the step, starts: its row and azimuth (rad); row 0 when the cells
    // are even.
    int m_wrapRow = 0;
    double m_wrapFrom = 0.0;
    FloatTable3D m_phases;
    FloatTable3D m_magnitudes;
};

extern template class RadiatorMeasurementBalloon<0, 90>;
extern template class RadiatorMeasurementBalloon<-90, 90>;
extern template class RadiatorMeasurementBalloon<0, 360>;

} // namespace QelAlgo
