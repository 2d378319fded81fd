#include "algo/bypassfilter.h"

#include <cmath>
#include <limits>

namespace QelAlgo {

BypassFilter::BypassFilter()
    : Filter(SamplingMetaData())
{
}

std::complex<double> BypassFilter::valueAt(double omega) const
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double phase = -omega * delay;
    // Polar form with the usual rules for non-finite magnitudes and angles.
    if (std::isnan(gain) || std::signbit(gain))
        return {nan, nan};
    if (std::isnan(phase))
        return std::isfinite(gain) ? std::complex<double>(phase, phase) : std::complex<double>(gain, phase);
    if (std::isinf(phase))
        return std::isfinite(gain) ? std::complex<double>(nan, nan) : std::complex<double>(gain, nan);
    double re = gain * std::cos(phase);
    double im = gain * std::sin(phase);
    // An infinite gain at a phase whose cosine or sine is exactly 0.
    if (std::isnan(re))
        re = 0.0;
    if (std::isnan(im))
        im = 0.0;
    return {re, im};
}

} // namespace QelAlgo
