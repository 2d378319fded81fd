#pragma once

#include "algo/logfrequencyset.h"
#include "algo/radiatormeasurement.h"
#include "algo/safeinterpolation.h"

#include <iosfwd>
#include <memory>

namespace QelAlgo {

// The fractional azimuth row of phi (-pi ... pi) in a table of rows Min, Min + step, ... degrees, folded by the
// symmetry of the range.
template<int Min, int Max> double measurementRowIndex(double phi, double vStep);
template<> double measurementRowIndex<0, 90>(double phi, double vStep);
template<> double measurementRowIndex<-90, 90>(double phi, double vStep);
template<> double measurementRowIndex<0, 360>(double phi, double vStep);

// The row index on a full circle whose last cell, from row wrapRow at wrapFrom (rad) to the closing copy of row 0, is
// not one step wide; unchanged when wrapRow is 0 (every cell one step wide).
double closedCircleRowIndex(double iV, double vStep, int wrapRow, double wrapFrom);

// A measured balloon from a .dat stream: for azimuth rows Min ... Max degrees (V) and polar angles 0 ... 180 degrees
// (H), one value per frequency of a logarithmic set; first all magnitudes, then all phases, as little-endian 32-bit
// floats. Min/Max = 0/90 holds a quarter (mirrored in y and z), -90/90 a right half (mirrored in y), 0/360 the full
// sphere (the 360 degree row repeats the 0 degree row and is not in the file; with a step that does not divide 360 the
// file holds the 360 / step rows from 0 degrees, and the row below 360 only when both blocks carry it). Values are
// interpolated linearly in angle and log frequency; phases between angles the short way round.
template<int Min, int Max> class RadiatorMeasurementDat : public RadiatorMeasurement
{
public:
    // Steps in whole degrees. Magnitudes are divided by the measurement voltage; the delay offset (s) is taken out
    // of the phases. Throws MeasurementInconsistency for a short or failing stream or an unusable grid.
    RadiatorMeasurementDat(std::unique_ptr<std::istream> stream, int vStepDeg, int hStepDeg, double measurementVoltage,
                           const LogFrequencySet &frequencySet, double delayOffset);

    std::complex<double> fieldAtAngle(double omega, double theta, double phi) const override;

    static int nVAngles(int vStepDeg);
    static int nHAngles(int hStepDeg);
    static int nVAnglesExpectedInDat(int vStepDeg);
    static int nHAnglesExpectedInDat(int hStepDeg);

    const FloatTable3D &magnitudes() const { return m_magnitudes; }
    const FloatTable3D &phases() const { return m_phases; }

private:
    double m_hStep;
    double m_vStep;
    // Where a full circle's last cell, wider than the step, starts: its row and azimuth (rad); row 0 when the cells
    // are even.
    int m_wrapRow = 0;
    double m_wrapFrom = 0.0;
    LogFrequencySet m_frequencySet;
    FloatTable3D m_phases;
    FloatTable3D m_magnitudes;
};

extern template class RadiatorMeasurementDat<0, 90>;
extern template class RadiatorMeasurementDat<-90, 90>;
extern template class RadiatorMeasurementDat<0, 360>;

} // namespace QelAlgo
