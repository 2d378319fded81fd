#pragma once

// Spectral helpers on Armadillo column vectors: smoothing, completion of half spectra, energy centre and impulse
// start, levels, group delay and resampling; tapering windows, the analytic signal and the conversion of minimum
// phase into mixed phase. Pure functions without state, safe on any thread.
//
// A half spectrum has n bins from 0 Hz to the Nyquist frequency; its full spectrum N = 2n - 2 bins. Forward
// transforms are unscaled with the kernel e^(-2 pi i km/N), inverse transforms scale by 1/N.

#include "algo/samplingmetadata.h"

#include <armadillo>

#include <cstdint>

namespace QelAlgo {

// Fractional-octave smoothing: bin i becomes the mean of the bins from 1/F octave below to 1/F octave above it
// (cut at the top). binSpacing is the grid's spacing in Hz; it only affects rounding. Needs binSpacing > 0 and
// octaveFraction > 0. Pass linear magnitudes, not dB.
arma::vec logSmooth(const arma::vec &v, double binSpacing, double octaveFraction);
arma::fvec logSmooth(const arma::fvec &v, double binSpacing, double octaveFraction);

// The full spectrum of 2n - 2 bins of a half spectrum of n >= 1 bins (std::logic_error for an empty one): the
// upper half mirrors the lower one conjugated; the real variant mirrors without conjugation.
arma::cx_vec completeFrequencyVector(const arma::cx_vec &half);
arma::cx_fvec completeFrequencyVector(const arma::cx_fvec &half);
arma::vec completeFrequencyVector(const arma::vec &half);

// The energy centre of the impulse response of a half spectrum, in samples. The response is not rotated: energy
// before time zero counts at the end of the period.
double curveOffset_samples(const arma::cx_vec &half);
double curveOffset_samples(const arma::cx_fvec &half);

// Sum k x[k] / sum x[k]; std::logic_error for an empty vector.
double centreOfDistribution(const arma::vec &x);
double centreOfDistribution(const arma::fvec &x);

// The first sample of the impulse response whose energy exceeds a thousandth of the peak energy (30 dB below
// it); the full length N when there is none.
double curveImpulseStart_samples(const arma::cx_vec &half);
double curveImpulseStart_samples(const arma::cx_fvec &half);

// 20 log10 of linear magnitudes, floored at -80 dB (magnitudes below 0.0001, zero and negative ones).
arma::vec dBAmpl(const arma::vec &v);

// The phase slope between neighbouring bins in seconds (a delay of tau gives -tau); the first element is the
// phase of bin 0 divided by the angular step.
arma::vec groupDelay(const arma::cx_vec &h, const SamplingMetaData &grid);

// The curve on the target grid, nearest bin by angular frequency; target bins beyond the curve's end stay 0.
arma::cx_vec resample(const ComplexFloatVector &curve, const SamplingMetaData &source, const SamplingMetaData &target);

// Tukey windows of n values: a cosine taper of ratio * (n - 1) / 2 samples on a side, 1.0 elsewhere. Ratio 1
// gives a Hann window, ratio 0 leaves the side untapered. A window of one value is 1.0.
arma::fvec asymTukey(arma::uword n, float risingRatio, float fallingRatio);
arma::fvec tukey(arma::uword n, float ratio);
// The falling half of the symmetric window of 2n values, 0 at its last value; n must be at least 1.
arma::fvec oneSidedTukey(arma::uword n, float ratio);

// One past the highest pair of neighbouring bins whose group delay (the negative phase slope, in seconds)
// exceeds threshold, searched below the top nTopBinsLeftOut bins; 0 when there is none.
std::int32_t findTransitionIndex(const arma::vec &phase, const SamplingMetaData &grid, double threshold,
                                 int nTopBinsLeftOut);

// A minimum-phase response turned into one that keeps its phase (shifted by a constant) up to the transition bin
// for the delay and is a pure delay of delay seconds above it. The magnitude is unchanged.
arma::cx_vec mixedPhaseFilterFromMinimal(const arma::cx_vec &minimumPhase, const SamplingMetaData &grid, double delay);

// The analytic signal of a real signal of even length: its real part is the signal, its imaginary part the
// discrete Hilbert transform.
arma::cx_vec analyticSignal(const arma::vec &x);

} // namespace QelAlgo
