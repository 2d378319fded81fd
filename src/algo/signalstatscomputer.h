#pragma once

#include "algo/signalstats.h"

#include <armadillo>

#include <cstdint>
#include <memory>

namespace QelAlgo {

class FftBuffer;

// Computes SignalStats of spectra of one bin count n through a real inverse transform of length 2n - 2. The
// transform writes the computer's buffer: one computer serves one thread at a time.
class SignalStatsComputer
{
public:
    explicit SignalStatsComputer(int nBins);
    ~SignalStatsComputer();
    SignalStatsComputer(const SignalStatsComputer &) = delete;
    SignalStatsComputer &operator=(const SignalStatsComputer &) = delete;

    // Throws std::runtime_error when the spectrum does not have the bin count this computer was made for, and for
    // every spectrum when that count is below 2 (no time signal).
    SignalStats computeStats(const arma::cx_fcolvec &spectrum) const;

private:
    std::uint64_t m_nBins;
    std::unique_ptr<FftBuffer> m_fft; // absent below 2 bins
};

} // namespace QelAlgo
