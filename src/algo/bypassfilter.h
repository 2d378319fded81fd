#pragma once

#include "algo/filter.h"

namespace QelAlgo {

// A pure delay and gain on the default grid: gain * exp(-j * omega * delay).
class BypassFilter : public Filter
{
public:
    BypassFilter();

    std::complex<double> valueAt(double omega) const override;

    double delay = 0.0; // seconds
    double gain = 1.0; // linear
};

} // namespace QelAlgo
