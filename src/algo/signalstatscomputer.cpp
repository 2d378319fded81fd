#include "algo/signalstatscomputer.h"

#include <cmath>
#include <stdexcept>

namespace QelAlgo {

SignalStatsComputer::SignalStatsComputer(int nBins)
    : m_nBins(nBins > 0 ? static_cast<std::uint64_t>(nBins) : 0)
{
}

SignalStats SignalStatsComputer::computeStats(const arma::cx_fcolvec &spectrum) const
{
    if (spectrum.n_elem != m_nBins || m_nBins < 2)
        throw std::runtime_error("computeStats called with erroneous signal size.");
    // The real signal's full spectrum: bins 0 and n - 1 real, the rest mirrored as conjugates.
    const arma::uword n = m_nBins;
    const arma::uword length = 2 * n - 2;
    arma::cx_vec full(length);
    full(0) = {spectrum(0).real(), 0.0};
    full(n - 1) = {spectrum(n - 1).real(), 0.0};
    for (arma::uword k = 1; k + 1 < n; ++k) {
        const std::complex<double> v(spectrum(k).real(), spectrum(k).imag());
        full(k) = v;
        full(length - k) = std::conj(v);
    }
    // Unscaled backward transform; Armadillo's inverse divides by the length.
    const arma::fvec x = arma::conv_to<arma::fvec>::from(arma::real(arma::ifft(full)) * static_cast<double>(length));

    const float peak = x.max();
    float sumOfSquares = 0.0f;
    for (float v : x)
        sumOfSquares += v * v;
    const float meanSquare = sumOfSquares / static_cast<float>(length);
    SignalStats stats;
    stats.peak = peak / 1.4142135f;
    stats.rms = std::sqrt(meanSquare * 0.5f);
    return stats;
}

} // namespace QelAlgo
