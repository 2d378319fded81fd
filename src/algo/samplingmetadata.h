#pragma once

#include <QPair>
#include <QVector>

#include <complex>
#include <cstdint>

namespace UnitConverters {
struct DelayTime;
}

namespace QelAlgo {

// A uniform frequency grid: nSamples() bins from 0 Hz up to and including the Nyquist frequency.
class SamplingMetaData
{
public:
    // The default grid: 48000 Hz, 8193 bins.
    SamplingMetaData();
    SamplingMetaData(double sampleRate, std::uint64_t nSamples);

    std::uint64_t nSamples() const { return m_nSamples; }
    // Length of the real time signal whose one-sided spectrum the grid holds (0 for a grid without bins).
    std::uint64_t nSamplesTimeDomain() const;

    static constexpr double DefaultSampleRate = 48000.0;
    static constexpr std::uint64_t DefaultNSamples = 8193;

    double sampleRate;
    // Angular frequency between two bins in rad/s. A grid of fewer than two bins has no spacing; it gets 0.
    double omegaStep;
    double timeOffset_ms = 0.0;

private:
    std::uint64_t m_nSamples;
};

// The same rate and bin count, with the delay attached as the grid's time offset.
SamplingMetaData withOffset(const UnitConverters::DelayTime &delay, const SamplingMetaData &grid);

using ComplexFloatVector = QVector<std::complex<float>>;
// A spectrum sampled on a grid: one value per bin.
using ComplexCurve = QPair<ComplexFloatVector, SamplingMetaData>;

} // namespace QelAlgo
