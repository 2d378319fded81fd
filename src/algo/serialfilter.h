#pragma once

#include "algo/filter.h"

#include <memory>
#include <vector>

namespace QelAlgo {

// A chain of filters: the product of their responses, in the order of appending. Without filters it is 1.
class SerialFilter : public Filter
{
public:
    explicit SerialFilter(const SamplingMetaData &grid = SamplingMetaData());

    std::complex<double> valueAt(double omega) const override;

    std::vector<std::shared_ptr<const Filter>> filters; // its owner appends to it directly
};

} // namespace QelAlgo
