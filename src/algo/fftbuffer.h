#pragma once

#include <complex>
#include <cstdint>
#include <memory>

class QString;

namespace arma {
template<typename eT> class Col;
}

namespace QelAlgo {

// Real single-precision FFTs between N = 2 * (nBins - 1) time samples and the nBins bins of their one-sided
// spectrum, the layout of a SamplingMetaData grid. The forward transform is unscaled (kernel e^(-2 pi i km/N)),
// the inverse carries the whole factor 1/N, so irfft(rfft(x)) gives x back.
//
// The transform plans are made once per size for the whole process and shared; each buffer owns its aligned work
// areas, so it allocates nothing per transform. The transforms write those areas: one buffer serves one thread at
// a time, and code on worker threads makes its own.
//
// The plans of the system's grid sizes are chosen by measuring, which takes a while per size; what the measuring
// learnt (FFTW's "wisdom") is kept in the application data folder and read at the first plan of a later run, so
// that it plans at once.
class FftBuffer
{
public:
    // nBins must be at least 2 (a transform of at least two samples); throws std::invalid_argument otherwise.
    explicit FftBuffer(std::uint64_t nBins);
    ~FftBuffer();
    FftBuffer(const FftBuffer &) = delete;
    FftBuffer &operator=(const FftBuffer &) = delete;

    std::uint64_t nBins() const { return m_nBins; }
    std::uint64_t nTimeSamples() const { return 2 * m_nBins - 2; }

    // The spectrum of the first N samples of x; x must hold at least N samples (std::length_error otherwise).
    arma::Col<std::complex<float>> rfft(const arma::Col<float> &x) const;
    // The N time samples of a spectrum of exactly nBins values (std::length_error otherwise). The imaginary parts
    // of the first and the last bin are ignored.
    arma::Col<float> irfft(const arma::Col<std::complex<float>> &spectrum) const;

    // The file the wisdom is kept in.
    static QString wisdomFilePath();
    // Imports the wisdom of a file written by saveWisdom. False, importing nothing, when the file is missing,
    // damaged, too large or from another FFTW version: such wisdom is never trusted.
    static bool loadWisdom(const QString &path);
    // Writes all wisdom of this process, replacing the file atomically; false when it could not be written.
    static bool saveWisdom(const QString &path);

    // The time the measuring of one plan may take. A plan cut short by it (a busy machine) serves the process but
    // adds no wisdom, so that a later run measures that size again instead of taking the worse plan at once.
    static constexpr double DefaultMeasureTimeLimitSeconds = 5.0;
    static void setMeasureTimeLimit(double seconds);

private:
    struct Areas;

    std::uint64_t m_nBins;
    std::unique_ptr<Areas> m_areas;
};

} // namespace QelAlgo
