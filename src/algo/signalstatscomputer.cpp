/*
 * Derives peak and RMS levels from a spectrum by transforming it back to time. The transform
 * buffer is created once for a fixed bin count and reused by each computation, which first checks
 * that the spectrum fits it.
 */
#include "algo/signalstatscomputer.h"

#include "algo/fftbuffer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QelAlgo {

SignalStatsComputer::SignalStatsComputer(int nBins)
    : m_nBins(nBins > 0 ? static_cast<std::uint64_t>(nBins) : 0)
{
    if (m_nBins >= 2)
        m_fft = std::make_unique<FftBuffer>(m_nBins);
}

SignalStatsComputer::~SignalStatsComputer() = default;

SignalStats SignalStatsComputer::computeStats(const arma::cx_fcolvec &spectrum) const
{
    if (!m_fft || spectrum.n_elem != m_nBins)
        throw std::runtime_error("computeStats called with erroneous signal size.");
    // The statistics are of the unscaled backward transform; the buffer's inverse carries 1/N, taken back here.
    const arma::uword length = m_fft->nTimeSamples();
    // The length serves twice: it undoes the 1/N on each sample and is the divisor of the mean
    // square.
    const float scale = static_cast<float>(length);
    const arma::fvec x = m_fft->irfft(spectrum);

    float peak = x(0) * scale;
    float sumOfSquares = 0.0f;
    for (const float sample : x) {
        const float v = sample * scale;
        peak = std::max(peak, v);
        sumOfSquares += v * v;
    }
    const float meanSquare = sumOfSquares / scale;
    SignalStats stats;
    stats.peak = peak / 1.4142135f;
    // Halving under the root equals dividing the RMS by sqrt(2).
    stats.rms = std::sqrt(meanSquare * 0.5f);
    return stats;
}

} // namespace QelAlgo
