/*
 * Converts between positions in a log-spaced set and angular frequencies; the two methods stay
 * inverse only while both treat odd and even freqsPerOct alike.
 */
#include "algo/logfrequencyset.h"

#include <cmath>

namespace QelAlgo {

namespace {
constexpr double Log10Of2 = 0.3; // decades per octave, as the measurement data define their positions
constexpr double OmegaOf1kHz = 6283.185307179586;
} // namespace

std::vector<double> LogFrequencySet::omgVector() const
{
    std::vector<double> omegas;
    if (nFreqs <= 0)
        return omegas;
    omegas.reserve(static_cast<std::size_t>(nFreqs));
    const double d = freqsPerOct;
    for (int j = 0; j < nFreqs; ++j) {
        const double c = static_cast<double>(freqIndexStart + j) - 0.5;
        // With 3 per octave, position 0 gives -0.5 * 0.3 / 3 = -0.05, about 891 Hz; with an even
        // count the +1 cancels the half step, giving 1 kHz.
        const double x = freqsPerOct % 2 != 0 ? c * Log10Of2 / d : (2 * c + 1) * Log10Of2 / (2 * d);
        omegas.push_back(std::pow(10.0, x) * 1000.0 * 2 * M_PI);
    }
    return omegas;
}

double LogFrequencySet::indexForOmg(double omega) const
{
    double r = std::log10(omega / OmegaOf1kHz) * freqsPerOct / Log10Of2 - freqIndexStart;
    if (freqsPerOct % 2 != 0)
        r += 0.5;
    return r;
}

} // namespace QelAlgo
