/*
 * Holds a spectrum with its grid and looks values up by frequency. Both constructors end in the
 * one taking a curve, which checks the bin count and sums the energy once, as the values do not
 * change afterwards.
 */
#include "algo/excitationspectrum.h"

#include "algo/signalstatscomputer.h"
#include "algo/spkreader.h"

#include <cmath>
#include <stdexcept>

namespace QelAlgo {

namespace {

// Returns values and grid as one pair because the delegating constructor has a single argument to
// pass them in.
ComplexCurve readFirstChannel(const QString &path)
{
    SpkReader reader(path);
    ComplexFloatVector values = reader.readNextChannel();
    return {values, reader.meta()};
}

} // namespace

ExcitationSpectrum::ExcitationSpectrum(const QString &path)
    : ExcitationSpectrum(readFirstChannel(path))
{
}

ExcitationSpectrum::ExcitationSpectrum(const ComplexCurve &curve)
    : m_values(curve.first)
    , m_grid(curve.second)
{
    if (static_cast<std::uint64_t>(m_values.size()) != m_grid.nSamples())
        throw std::invalid_argument("ExcitationSpectrum: the spectrum does not fit its grid");
    for (const std::complex<float> &v : m_values) {
        const float m = std::hypot(v.real(), v.imag());
        // The square is rounded in float and only the sum runs in double. A bin of 3 + 4i adds 25.
        m_energy += static_cast<double>(m * m);
    }
}

std::complex<double> ExcitationSpectrum::valueAt(double omega) const
{
    // With a step of 10 and 5 values, 24 gives bin 2, 25 gives bin 3, and -4 rounds to bin 0; 45
    // gives 5 and is refused.
    const double k = std::round(omega / m_grid.omegaStep);
    // Negative, not-a-number and too large indexes alike.
    if (!(k >= 0.0 && k < static_cast<double>(m_values.size())))
        throw std::out_of_range("ExcitationSpectrum: frequency outside the spectrum");
    const std::complex<float> v = m_values[static_cast<int>(k)];
    return {v.real(), v.imag()};
}

SignalStats ExcitationSpectrum::computeSignalStats() const
{
    arma::cx_fcolvec column(static_cast<arma::uword>(m_values.size()));
    for (int i = 0; i < m_values.size(); ++i)
        column(static_cast<arma::uword>(i)) = m_values[i];
    return SignalStatsComputer(m_values.size()).computeStats(column);
}

} // namespace QelAlgo
