#pragma once

// The optional refinement of a FIR crossover design: a smooth correction of the designed coefficients, a series of
// associated Legendre functions of order 1 over the tap index, chosen by the Nelder-Mead minimiser so that the
// quality score of the corrected FIR is as small as possible. Pure functions, safe on worker threads.

#include "algo/samplingmetadata.h"

#include <armadillo>

namespace QelAlgo {

// The tap positions of a correction over n taps, spread over [-1, 1] with the last exactly 1; a single 1.0 for
// fewer than two taps.
arma::fvec legendreCorrectionGrid(arma::uword n);

// base plus sum_i p[i] * P(i + 1, 1; x[k]) at every tap k, P the associated Legendre function with the Condon-Shortley
// phase. The correction has as many values as the window (x must hold at least as many); the base must have that
// length too, else Armadillo's size error. It vanishes at x = +-1, so the first and the last tap stay unchanged.
arma::fvec applyLegendreCorrection(const arma::fvec &base, const arma::fvec &window, const arma::fvec &x,
                                   const arma::vec &p);

// The score (>= 0, smaller is better) of a candidate FIR response firValues against the target magnitudes and the
// target delay of the system played through the measurement model distortion: dB magnitude error and group delay
// error, both weighted by level and by 1/f (20 Hz to 20 kHz). All three vectors have one value per bin of the grid.
double measureFirQuality(const arma::cx_vec &firValues, const arma::vec &targetAbsValues,
                         const arma::cx_vec &distortion, const SamplingMetaData &grid, double targetDelay);

// The coefficients base plus the nine-term correction that minimises the score of its response on the design grid
// against the FIR target and the measurement model.
arma::fvec computeOptimizedCoeffs(const arma::fvec &base, const arma::fvec &window, const SamplingMetaData &grid,
                                  const arma::cx_vec &firTarget, const arma::cx_vec &measurementModel,
                                  double targetDelay);

} // namespace QelAlgo
