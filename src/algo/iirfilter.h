#pragma once

#include "algo/biquadfilter.h"

#include <memory>
#include <utility>
#include <vector>

namespace QelAlgo {

// A low or high pass of a given characteristic and order: a cascade of biquad sections made from a normalised
// analog prototype. Immutable once built.
class IirFilter : public Filter
{
public:
    // The numbers are the "filtertype" values of presets.
    enum FilterType : int {
        LowPass = 0,
        HighPass = 1,
    };

    // The numbers are the "characteristic" values of presets.
    enum FilterChar : int {
        Critical = 0,
        Bessel = 1,
        Butterworth = 2,
        LinkwitzRiley = 3,
    };

    // An order of 0 or less gives a flat filter without sections. Otherwise the design throws a bare text when it
    // cannot build the filter: "Logical error: Unknown filter type!" for an unknown characteristic or filter type,
    // and its own texts for a Bessel order above 10 and an odd Linkwitz-Riley order.
    IirFilter(double frequency, FilterType type, FilterChar characteristic, int order, const SamplingMetaData &meta);

    std::complex<double> valueAt(double omega) const override;
    ComplexFloatVector getVector() const override;

    // The Bessel design has no table beyond this order.
    static constexpr int MaxBesselOrder = 10;
    // The order the design builds that is nearest to the order for the characteristic (a "characteristic" value):
    // a Bessel order above 10 becomes 10, an odd Linkwitz-Riley order the even one above; others stay.
    static int runnableOrder(int order, int characteristic);

    // (order + 1) / 2 sections; for an odd order section 0 is the first-order one.
    const std::vector<std::unique_ptr<BiquadFilter>> &sections() const { return m_sections; }
    std::vector<BiquadFilter::Coeffs> coeffs() const;

private:
    // Section i of the normalised low-pass prototype 1 / (1 + a s + b s^2) as the pair (a, b).
    static std::pair<double, double> calcAB(FilterChar characteristic, int order, int section);

    std::vector<std::unique_ptr<BiquadFilter>> m_sections;
};

} // namespace QelAlgo
