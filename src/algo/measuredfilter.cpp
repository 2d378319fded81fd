/*
 * Serves a stored curve as a filter: valueAt picks one bin, getVector returns the stored values
 * directly.
 */
#include "algo/measuredfilter.h"

#include <QtGlobal>

#include <cmath>
#include <stdexcept>

namespace QelAlgo {

MeasuredFilter::MeasuredFilter(const ComplexCurve &curve)
    : Filter(curve.second)
    , curve(curve)
{
    // qFatal ends the process, so the bound in valueAt matches the grid of a finished filter.
    if (static_cast<std::uint64_t>(curve.first.size()) != curve.second.nSamples())
        qFatal("MeasuredFilter: check failed: curve.first.size() == curve.second.nSamples()");
}

std::complex<double> MeasuredFilter::valueAt(double omega) const
{
    // Compare as double before converting: a NaN or huge quotient must not reach the integer conversion.
    const double index = std::round(omega / curve.second.omegaStep);
    // With a step of 10, 25 rad/s rounds to bin 3, and -4 rounds to -0.0, which passes as bin 0.
    if (!(index >= 0.0 && index < static_cast<double>(curve.first.size())))
        throw std::out_of_range("MeasuredFilter::valueAt: angular frequency beyond the measured curve");
    const std::complex<float> v = curve.first.at(static_cast<int>(index));
    return {v.real(), v.imag()};
}

ComplexFloatVector MeasuredFilter::getVector() const
{
    return curve.first;
}

} // namespace QelAlgo
