#pragma once

#include "algo/fftbuffer.h"
#include "algo/samplingmetadata.h"

#include <armadillo>

#include <cstdint>
#include <memory>

namespace QelAlgo {

class FirFilter;

// Builds FIR filters on one grid through one FFT buffer, so that code building many filters (the candidates of a
// design) plans and allocates the transform once. Serves one thread at a time, like its buffer.
class FastFirFactory
{
public:
    explicit FastFirFactory(const SamplingMetaData &grid);

    const SamplingMetaData &grid() const { return _grid; }
    const FftBuffer &fftBuffer() const { return _fft; }

    std::unique_ptr<FirFilter> build(const arma::fvec &coeffs, std::int32_t delaySamples) const;

private:
    SamplingMetaData _grid;
    FftBuffer _fft;
};

} // namespace QelAlgo
