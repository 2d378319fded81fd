#pragma once

#include "algo/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace FilterTestHelpers {

inline double omegaOf(double hz)
{
    return 2 * M_PI * hz;
}

// The filter designs fail by throwing a bare text; this returns it, or a marker when nothing was thrown.
inline std::string thrownText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const char *text) {
        return text;
    }
    return "(nothing thrown)";
}

// The response on the filter's own grid is valueAt at every bin, rounded to single precision (up to a few roundings
// of double precision, which only shows near zero).
inline void expectGridMatchesValueAt(const QelAlgo::Filter &filter)
{
    const QelAlgo::SamplingMetaData &grid = filter.samplingMetaData();
    const QelAlgo::ComplexFloatVector v = filter.getVector();
    ASSERT_EQ(std::uint64_t(v.size()), grid.nSamples());
    for (int k = 0; k < v.size(); ++k) {
        const std::complex<double> expected = filter.valueAt(k * grid.omegaStep);
        ASSERT_LE(std::abs(std::complex<double>(v[k]) - expected), 1.2e-7 * std::abs(expected) + 1e-12)
            << "bin " << k << " of " << v.size();
    }
}

} // namespace FilterTestHelpers
