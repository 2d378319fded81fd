#pragma once

#include "algo/samplingmetadata.h"

#include <complex>
#include <memory>

namespace QelAlgo {

class IirFilter;
struct AutoEqConfig;

// The target curve of an automatic EQ: a high and a low pass that limit the band, times a tilt of the configured
// slope in dB per octave that passes 1 kHz at 0 dB.
class TargetResponse
{
public:
    // The band limits are designed for the grid's sample rate.
    TargetResponse(const AutoEqConfig &config, const SamplingMetaData &grid);
    ~TargetResponse();
    TargetResponse(const TargetResponse &) = delete;
    TargetResponse &operator=(const TargetResponse &) = delete;

    // Band limits times tilt; 0 where the product is not a number.
    std::complex<double> complexValueAt(double omega) const;
    double valueAt(double omega) const;
    // Magnitude of the band limits alone; 0 where it is not a number.
    double valueAtWithoutSlope(double omega) const;
    // (omega / 2 pi 1000)^(slope / 20 log10 2).
    double valueAtSlopeOnly(double omega) const;

private:
    std::complex<double> bandLimits(double omega) const;

    std::unique_ptr<IirFilter> m_highPass;
    std::unique_ptr<IirFilter> m_lowPass;
    double m_slopeExponent;
    double m_slopeNorm;
};

} // namespace QelAlgo
