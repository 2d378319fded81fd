/*
 * Turns a transfer function into a spectrum by default: getVector passes the filter itself to
 * sampleFilterOnGrid, which calls the virtual valueAt once per bin.
 */
#include "algo/filter.h"

#include <limits>
#include <stdexcept>

namespace QelAlgo {

Filter::Filter(const SamplingMetaData &meta)
    : _meta(meta)
{
}

ComplexFloatVector Filter::getVector() const
{
    return sampleFilterOnGrid(*this);
}

ComplexFloatVector sampleFilterOnGrid(const Filter &filter)
{
    const SamplingMetaData &meta = filter.samplingMetaData();
    const std::uint64_t n = meta.nSamples();
    // QVector counts in int; no grid the system makes comes near that.
    if (n > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw std::length_error("sampleFilterOnGrid: grid has too many bins");
    ComplexFloatVector result(static_cast<int>(n));
    std::complex<float> *out = result.data();
    for (std::uint64_t k = 0; k < n; ++k) {
        // Multiplying instead of adding up the step keeps rounding errors from accumulating: with
        // a step of 10 rad/s, bin 3 is evaluated at 30.
        const std::complex<double> v = filter.valueAt(static_cast<double>(k) * meta.omegaStep);
        out[k] = std::complex<float>(static_cast<float>(v.real()), static_cast<float>(v.imag()));
    }
    return result;
}

} // namespace QelAlgo
