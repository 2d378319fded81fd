#pragma once

#include "algo/signalstats.h"

#include <armadillo>

#include <cstdint>

namespace QelAlgo {

// Computes SignalStats of spectra of one bin count n through a real inverse transform of length 2n - 2.
class SignalStatsComputer
{
public:
    explicit SignalStatsComputer(int nBins);
    SignalStatsComputer(const SignalStatsComputer &) = delete;
    SignalStatsComputer &operator=(const SignalStatsComputer &) = delete;

    // Throws std::runtime_error when the spectrum does not have the bin count this computer was made for.
    SignalStats computeStats(const arma::cx_fcolvec &spectrum) const;

private:
    std::uint64_t m_nBins;
};

} // namespace QelAlgo
