#include "algo/radiatormeasurementdat.h"

#include "algo/binaryio.h"

#include <cmath>
#include <cstdint>
#include <istream>

namespace QelAlgo {

namespace {

constexpr double DegToRad = M_PI / 180.0;

} // namespace

template<> double measurementRowIndex<0, 90>(double phi, double vStep)
{
    const double a = std::abs(phi);
    return (a <= M_PI / 2 ? a : M_PI - a) / vStep;
}

template<> double measurementRowIndex<-90, 90>(double phi, double vStep)
{
    double folded;
    if (phi < -M_PI / 2)
        folded = -M_PI / 2 - phi;
    else if (phi > M_PI / 2)
        folded = 3 * M_PI / 2 - phi;
    else
        folded = phi + M_PI / 2;
    return folded / vStep;
}

template<> double measurementRowIndex<0, 360>(double phi, double vStep)
{
    return (phi >= 0.0 ? phi : 2 * M_PI + phi) / vStep;
}

double closedCircleRowIndex(double iV, double vStep, int wrapRow, double wrapFrom)
{
    if (wrapRow > 0 && iV * vStep > wrapFrom)
        return wrapRow + (iV * vStep - wrapFrom) / (2 * M_PI - wrapFrom);
    return iV;
}

template<int Min, int Max> int RadiatorMeasurementDat<Min, Max>::nVAngles(int vStepDeg)
{
    return (Max - Min) / vStepDeg + 1;
}

template<int Min, int Max> int RadiatorMeasurementDat<Min, Max>::nHAngles(int hStepDeg)
{
    return 180 / hStepDeg + 1;
}

template<int Min, int Max> int RadiatorMeasurementDat<Min, Max>::nVAnglesExpectedInDat(int vStepDeg)
{
    // The full circle's last row repeats its first and is not stored.
    return Max - Min == 360 ? 360 / vStepDeg : nVAngles(vStepDeg);
}

template<int Min, int Max> int RadiatorMeasurementDat<Min, Max>::nHAnglesExpectedInDat(int hStepDeg)
{
    return nHAngles(hStepDeg);
}

template<int Min, int Max>
RadiatorMeasurementDat<Min, Max>::RadiatorMeasurementDat(std::unique_ptr<std::istream> stream, int vStepDeg,
                                                         int hStepDeg, double measurementVoltage,
                                                         const LogFrequencySet &frequencySet, double delayOffset)
    : m_hStep(hStepDeg * DegToRad)
    , m_vStep(vStepDeg * DegToRad)
    , m_frequencySet(frequencySet)
{
    // Interpolation needs two points on every axis.
    if (vStepDeg <= 0 || vStepDeg > Max - Min || hStepDeg <= 0 || hStepDeg > 180 || frequencySet.nFreqs < 2)
        throw MeasurementInconsistency("Unusable measurement grid");
    if (!stream)
        throw MeasurementInconsistency("Could not read dat file");
    const std::vector<double> omegas = frequencySet.omgVector();
    const auto nFreqs = static_cast<std::size_t>(frequencySet.nFreqs);
    const int nRows = nVAngles(vStepDeg);
    const int nH = nHAngles(hStepDeg);
    // The rows in the file; on the full circle the last row held repeats the first one.
    int nStored = nVAnglesExpectedInDat(vStepDeg);
    // The rows held: those stored, then copies of the first row.
    int nHeld = nRows;
    if (Max - Min == 360 && 360 % vStepDeg != 0) {
        // A step that does not divide the circle leaves a row below 360 degrees beyond the count. A file that holds
        // it in both blocks is read with it. Either way the first row closes the circle after a last cell of its own
        // width.
        const std::streamsize withIt = 2 * std::streamsize(nStored + 1) * nH * std::streamsize(nFreqs) * 4;
        if (stream->rdbuf() && stream->rdbuf()->in_avail() >= withIt) {
            nStored = nRows;
            nHeld = nRows + 1;
        }
        m_wrapRow = nStored - 1;
        m_wrapFrom = m_wrapRow * m_vStep;
    }

    // Stops at the first shortfall, so that a damaged stream cannot make it read (or allocate) on.
    auto readBlock = [&](FloatTable3D &table, auto convert) {
        for (int r = 0; r < nHeld; ++r) {
            if (r >= nStored) {
                table.push_back(table.front());
                continue;
            }
            FloatTable2D row(static_cast<std::size_t>(nH));
            for (auto &entry : row) {
                if (!BinaryIo::readFloats(*stream, static_cast<std::int64_t>(nFreqs), entry))
                    throw MeasurementInconsistency("Could not read dat file");
                for (std::size_t j = 0; j < nFreqs; ++j) {
                    entry[j] = convert(entry[j], j);
                    // A tiny voltage or a huge delay offset takes a value beyond floats, where it is no level.
                    if (!std::isfinite(entry[j]))
                        throw MeasurementInconsistency("Value beyond the range of the table in dat file");
                }
            }
            table.push_back(std::move(row));
        }
    };
    readBlock(m_magnitudes,
              [&](float v, std::size_t) { return static_cast<float>(static_cast<double>(v) / measurementVoltage); });
    readBlock(m_phases, [&](float v, std::size_t j) {
        return v - static_cast<float>(static_cast<double>(static_cast<float>(omegas[j])) * delayOffset);
    });
}

template<int Min, int Max>
std::complex<double> RadiatorMeasurementDat<Min, Max>::fieldAtAngle(double omega, double theta, double phi) const
{
    const double iV = closedCircleRowIndex(measurementRowIndex<Min, Max>(phi, m_vStep), m_vStep, m_wrapRow, m_wrapFrom);
    const double iH = theta / m_hStep;
    const double iF = m_frequencySet.indexForOmg(omega);
    return measuredValue(safeInterpolate3D(m_magnitudes, iV, iH, iF), safeInterpolatePhase3D(m_phases, iV, iH, iF));
}

template class RadiatorMeasurementDat<0, 90>;
template class RadiatorMeasurementDat<-90, 90>;
template class RadiatorMeasurementDat<0, 360>;

} // namespace QelAlgo
