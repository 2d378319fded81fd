#pragma once

#include "algo/samplingmetadata.h"

#include <complex>

namespace QelAlgo {

// A transfer function, evaluated at an angular frequency or sampled on its own grid.
// Evaluation never changes a filter, so a filter nobody modifies may be evaluated from several threads.
class Filter
{
public:
    virtual ~Filter() = default;

    // The response at the angular frequency omega in rad/s.
    virtual std::complex<double> valueAt(double omega) const = 0;
    // The response at every bin of the filter's grid.
    virtual ComplexFloatVector getVector() const;

    const SamplingMetaData &samplingMetaData() const { return _meta; }

protected:
    explicit Filter(const SamplingMetaData &meta);
    Filter(const Filter &) = default;
    Filter &operator=(const Filter &) = default;

    SamplingMetaData _meta;
};

// valueAt at every bin k of the filter's grid (angular frequency k * omegaStep), rounded to single precision.
// The grid's time offset is not applied.
ComplexFloatVector sampleFilterOnGrid(const Filter &filter);

} // namespace QelAlgo
