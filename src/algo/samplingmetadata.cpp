/*
 * Derives the bin spacing and time-signal length of a uniform frequency grid from its sample rate
 * and bin count.
 */
#include "algo/samplingmetadata.h"

#include "tools/unitconverters.h"

#include <cmath>

namespace QelAlgo {

namespace {

double omegaStepFor(double sampleRate, std::uint64_t nSamples)
{
    if (nSamples < 2)
        return 0.0;
    // n bins span n - 1 intervals up to pi * sampleRate: 48000 Hz with 8193 bins gives about 18.41
    // rad/s.
    return M_PI * sampleRate / static_cast<double>(nSamples - 1);
}

} // namespace

SamplingMetaData::SamplingMetaData()
    : SamplingMetaData(DefaultSampleRate, DefaultNSamples)
{
}

SamplingMetaData::SamplingMetaData(double sampleRate, std::uint64_t nSamples)
    : sampleRate(sampleRate)
    , omegaStep(omegaStepFor(sampleRate, nSamples))
    , m_nSamples(nSamples)
{
}

std::uint64_t SamplingMetaData::nSamplesTimeDomain() const
{
    // Zero is handled apart because the unsigned subtraction would wrap; 8193 bins give 16384
    // samples.
    return m_nSamples == 0 ? 0 : 2 * m_nSamples - 2;
}

SamplingMetaData withOffset(const UnitConverters::DelayTime &delay, const SamplingMetaData &grid)
{
    SamplingMetaData result(grid.sampleRate, grid.nSamples());
    result.timeOffset_ms = delay.seconds * 1000.0;
    return result;
}

} // namespace QelAlgo
