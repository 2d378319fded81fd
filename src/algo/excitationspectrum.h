#pragma once

#include "algo/samplingmetadata.h"
#include "algo/signalstats.h"

#include <QString>

#include <complex>

namespace QelAlgo {

// The spectrum of a test signal with its total energy: the input signal of an audio system.
class ExcitationSpectrum
{
public:
    // One value per bin of the grid; throws std::invalid_argument otherwise.
    explicit ExcitationSpectrum(const ComplexCurve &curve);
    // The first channel of a spectrum file, on the file's grid. Throws SpkReadError when the file cannot be read or
    // holds no channel.
    explicit ExcitationSpectrum(const QString &path);

    // The value of the bin nearest to omega (halves away from zero); std::out_of_range outside the spectrum.
    std::complex<double> valueAt(double omega) const;
    SignalStats computeSignalStats() const;

    const ComplexFloatVector &values() const { return m_values; }
    const SamplingMetaData &grid() const { return m_grid; }
    // Sum over the bins of the squared magnitudes.
    double energy() const { return m_energy; }

private:
    ComplexFloatVector m_values;
    SamplingMetaData m_grid;
    double m_energy = 0.0;
};

} // namespace QelAlgo
