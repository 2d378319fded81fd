#pragma once

#include "algo/filter.h"

namespace QelAlgo {

// A measured complex curve played back bin by bin, without interpolation.
class MeasuredFilter : public Filter
{
public:
    // The curve must hold exactly one value per bin of its grid.
    explicit MeasuredFilter(const ComplexCurve &curve);

    // The value of the bin nearest to omega (halves away from zero); throws std::out_of_range beyond the curve.
    std::complex<double> valueAt(double omega) const override;
    ComplexFloatVector getVector() const override;

    const ComplexCurve curve;
};

} // namespace QelAlgo
