#include "algo/radiatormeasurementballoon.h"

#include "algo/radiatormeasurementdat.h"

#include <cmath>

namespace QelAlgo {

template<int Min, int Max>
RadiatorMeasurementBalloon<Min, Max>::RadiatorMeasurementBalloon(const AngleStreamProvider &provider, int vStepDeg,
                                                                 int hStepDeg, double measurementVoltage)
    : m_hStep(hStepDeg * M_PI / 180.0)
    , m_vStep(vStepDeg * M_PI / 180.0)
{
    // Interpolation needs two points on every axis.
    if (vStepDeg <= 0 || vStepDeg > Max - Min || hStepDeg <= 0 || hStepDeg > 180)
        throw MeasurementInconsistency("Unusable measurement grid");
    MeasuredGrid grid;
    int lastV = Min;
    for (int v = Min; v <= Max; v += vStepDeg) {
        // Files are named by azimuths 0 ... 359; the full balloon's 360 degree row is its 0 degree row again.
        const int fileV = v < 0 ? v + 360 : (v >= 360 ? v - 360 : v);
        FloatTable2D magnitudes;
        FloatTable2D phases;
        readMeasuredRow(provider, fileV, hStepDeg, measurementVoltage, "", grid, magnitudes, phases);
        m_magnitudes.push_back(std::move(magnitudes));
        m_phases.push_back(std::move(phases));
        lastV = v;
    }
    if (Max - Min == 360 && lastV < Max) {
        // A step that does not divide the circle ends below 360 degrees: the 0 degree row closes it after a wider
        // last cell, so that the field is continuous across 0 degrees.
        m_wrapRow = int(m_magnitudes.size()) - 1;
        m_wrapFrom = lastV * M_PI / 180.0;
        m_magnitudes.push_back(m_magnitudes.front());
        m_phases.push_back(m_phases.front());
    }
    m_omegaStep = grid.omegaStep;
}

template<int Min, int Max>
std::complex<double> RadiatorMeasurementBalloon<Min, Max>::fieldAtAngle(double omega, double theta, double phi) const
{
    const double iV = closedCircleRowIndex(measurementRowIndex<Min, Max>(phi, m_vStep), m_vStep, m_wrapRow, m_wrapFrom);
    const double iH = theta / m_hStep;
    const double iF = omega / m_omegaStep;
    return measuredValue(safeInterpolate3D(m_magnitudes, iV, iH, iF), safeInterpolatePhase3DNgp(m_phases, iV, iH, iF));
}

template class RadiatorMeasurementBalloon<0, 90>;
template class RadiatorMeasurementBalloon<-90, 90>;
template class RadiatorMeasurementBalloon<0, 360>;

} // namespace QelAlgo
