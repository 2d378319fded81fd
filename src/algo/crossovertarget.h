#pragma once

#include <complex>

namespace QelAlgo {

// The target response of one FIR crossover design. Holders keep the concrete class and destroy it as such, so the
// destructor is protected rather than virtual.
class CrossoverTarget
{
public:
    // The complex target response (linear, no unit) at the angular frequency omega in rad/s.
    virtual std::complex<double> valueAt(double omega) const = 0;

protected:
    CrossoverTarget() = default;
    CrossoverTarget(const CrossoverTarget &) = default;
    CrossoverTarget &operator=(const CrossoverTarget &) = default;
    ~CrossoverTarget() = default;
};

} // namespace QelAlgo
