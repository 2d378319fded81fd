/*
 * Evaluates the target curve at an angular frequency in radians per second. Two IIR filters give
 * the complex band limits, and a real power of the frequency gives the tilt. The complex value
 * multiplies both, and the other methods return its magnitude or one factor alone.
 */
#include "algo/targetresponse.h"

#include "algo/autoeqconfig.h"
#include "algo/iirfilter.h"

#include <cmath>

namespace QelAlgo {

namespace {
// 1 / (20 log10 2): turns dB per octave into the exponent of a power of the frequency.
constexpr double DbPerOctaveToExponent = 0.1660964047443681;
// 2 pi times 1000 Hz, the angular frequency at which the tilt is 1.
constexpr double OmegaOf1kHz = 6283.185307179586;
} // namespace

// m_slopeNorm is computed from m_slopeExponent, so the exponent must stay declared before it in
// the class.
TargetResponse::TargetResponse(const AutoEqConfig &config, const SamplingMetaData &grid)
    : m_highPass(std::make_unique<IirFilter>(config.lowCutOffFreq, IirFilter::HighPass, config.lowCutOffFilterChar,
                                             config.lowCutOffOrder, grid))
    , m_lowPass(std::make_unique<IirFilter>(config.highCutOffFreq, IirFilter::LowPass, config.highCutOffFilterChar,
                                            config.highCutOffOrder, grid))
    , m_slopeExponent(config.slopeDbOctave * DbPerOctaveToExponent)
    , m_slopeNorm(std::pow(OmegaOf1kHz, -m_slopeExponent))
{
}

// Defined here because the header only forward-declares IirFilter, and unique_ptr needs the
// complete type to delete it.
TargetResponse::~TargetResponse() = default;

std::complex<double> TargetResponse::bandLimits(double omega) const
{
    return m_highPass->valueAt(omega) * m_lowPass->valueAt(omega);
}

std::complex<double> TargetResponse::complexValueAt(double omega) const
{
    const std::complex<double> p = bandLimits(omega);
    const double t = valueAtSlopeOnly(omega);
    const double re = p.real() * t;
    // At omega 0 a falling slope makes the tilt infinite. A band limit of 0 there gives 0 times
    // infinity, which is NaN and is returned as 0.
    if (std::isnan(re))
        return {0.0, 0.0};
    return {re, p.imag() * t};
}

double TargetResponse::valueAt(double omega) const
{
    const std::complex<double> v = complexValueAt(omega);
    return std::hypot(v.real(), v.imag());
}

double TargetResponse::valueAtWithoutSlope(double omega) const
{
    const std::complex<double> p = bandLimits(omega);
    if (std::isnan(p.real()))
        return 0.0;
    return std::abs(p);
}

// For -3 dB per octave the exponent is about -0.498, so 2 kHz gives 2^-0.498 = 0.708, which is -3
// dB. A slope of 0 gives 1.
double TargetResponse::valueAtSlopeOnly(double omega) const
{
    return std::pow(omega, m_slopeExponent) * m_slopeNorm;
}

} // namespace QelAlgo
