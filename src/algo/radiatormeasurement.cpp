#include "algo/radiatormeasurement.h"

#include <cmath>
#include <limits>

namespace QelAlgo {

std::complex<double> measuredValue(float magnitude, float phase)
{
    if (!(magnitude >= 0.0f)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return std::polar(static_cast<double>(magnitude), static_cast<double>(phase));
}

} // namespace QelAlgo
