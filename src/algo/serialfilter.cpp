/*
 * Evaluates a filter chain at one angular frequency by multiplying its members' complex responses,
 * starting from unity.
 */
#include "algo/serialfilter.h"

namespace QelAlgo {

SerialFilter::SerialFilter(const SamplingMetaData &grid)
    : Filter(grid)
{
}

std::complex<double> SerialFilter::valueAt(double omega) const
{
    std::complex<double> p(1.0, 0.0);
    for (const auto &filter : filters)
        p *= filter->valueAt(omega);
    return p;
}

} // namespace QelAlgo
