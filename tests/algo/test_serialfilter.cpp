/*
 * Checks that a chain of filters evaluates to the product of its members' complex values at an
 * angular frequency, and to 1 when it is empty.
 */
#include "algo/serialfilter.h"
#include "radiatortesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using QelAlgo::SerialFilter;
using RadiatorTestHelpers::bypass;

namespace {

TEST(SerialFilter, EmptyChainIsOne)
{
    const SerialFilter chain;
    EXPECT_EQ(chain.samplingMetaData().nSamples(), 8193u);
    for (double w : {0.0, 100.0, 1e5})
        EXPECT_EQ(chain.valueAt(w), std::complex<double>(1.0, 0.0));
}

TEST(SerialFilter, ChainIsTheProductOfItsFilters)
{
    SerialFilter chain;
    const auto first = bypass(2.0, 0.001);
    chain.filters.push_back(first);
    EXPECT_EQ(chain.valueAt(1234.0), first->valueAt(1234.0));
    chain.filters.push_back(bypass(0.25, 0.0005));
    chain.filters.push_back(bypass(3.0, 0.0));
    // Gains multiply and delays add.
    for (double w : {0.0, 500.0, 5000.0}) {
        // Gain is 2 * 0.25 * 3 = 1.5 and delay 0.001 + 0.0005 + 0 = 0.0015 s, which turns the
        // phase by -w * 0.0015.
        const std::complex<double> expected = 1.5 * std::polar(1.0, -w * 0.0015);
        EXPECT_NEAR(std::abs(chain.valueAt(w) - expected), 0.0, 1e-12) << w;
    }
    // Sampled on its grid like every filter.
    EXPECT_EQ(chain.getVector().size(), 8193);
}

} // namespace
