/*
 * Builds FIR filters for one sampling grid, handing each the same transform, which the constructor
 * sets up once.
 */
#include "algo/arma/fastfirfactory.h"

#include "algo/arma/firfilter.h"

namespace QelAlgo {

FastFirFactory::FastFirFactory(const SamplingMetaData &grid)
    : _grid(grid)
    , _fft(grid.nSamples())
{
}

std::unique_ptr<FirFilter> FastFirFactory::build(const arma::fvec &coeffs, std::int32_t delaySamples) const
{
    return std::make_unique<FirFilter>(_grid, coeffs, _fft, delaySamples);
}

} // namespace QelAlgo
