#pragma once

#include "algo/filter.h"

#include <armadillo>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace QelAlgo {

class CrossoverTarget;
class FastFirFactory;
class FftBuffer;
struct AutoEqConfig;
struct CrossoverConfig;

// A finite impulse response: 32-bit float coefficients with their complex response on a grid, computed once at
// construction. Immutable afterwards except for the window coefficients, which are kept for display only.
class FirFilter : public Filter
{
public:
    // The buffer must be made for the grid's bin count.
    FirFilter(const SamplingMetaData &grid, const arma::fvec &coeffs, const FftBuffer &fft, std::int32_t delaySamples);

    // The response at the nearest bin; outside the grid a warning and 0.
    std::complex<double> valueAt(double omega) const override;
    // The response between the two neighbouring bins: magnitude geometrically, phase linearly the short way
    // round. Outside the grid a warning and 0.
    std::complex<double> valueAtInterpolate(double omega) const;
    ComplexFloatVector getVector() const override { return _amplitudeVec; }

    const arma::fvec &getFirCoeffs() const { return _firCoeffs; }
    const arma::fvec &getWindowCoeffs() const { return _windowCoeffs; }
    // Throws std::invalid_argument, keeping the previous window, unless the window is as long as the coefficients.
    void setWindowCoeffs(const arma::fvec &windowCoeffs);

    // The latency the design put into the filter, in seconds.
    double delayIntroduced() const;
    // The largest magnitude of the response.
    float passbandGain() const;

    static std::unique_ptr<FirFilter> fromFirCoeffs(const arma::fvec &coeffs, const SamplingMetaData &grid);
    // A pass-through of nTaps taps (at least 1, std::out_of_range otherwise): tap 0 is 1.
    static std::unique_ptr<FirFilter> buildBypass(arma::uword nTaps, const SamplingMetaData &grid);
    static std::unique_ptr<FirFilter> fromFilter(const Filter &filter, arma::uword nTaps);
    // The linear-phase FIR of nTaps taps of the product of the filters' responses, delayed by nTaps / 2 samples
    // and optionally inverted, on the first filter's grid. Throws std::out_of_range for an empty list and
    // std::length_error for more taps than the grid's time-domain length.
    static std::unique_ptr<FirFilter> fromSeries(const std::vector<const Filter *> &filters, arma::uword nTaps,
                                                 bool invert);
    static std::unique_ptr<FirFilter> fromSeries(const FastFirFactory &factory,
                                                 const std::vector<const Filter *> &filters, arma::uword nTaps,
                                                 bool invert);
    // The FIR of one output channel that makes the measured loudspeaker follow the target at the configured level
    // and delay (defined in fircrossover.cpp). An empty measurement designs without equalisation. Throws
    // std::invalid_argument for negative taps or a silent measurement and std::length_error for more taps than the
    // design grid's 16384 samples. Re-entrant: reads only its arguments.
    static std::unique_ptr<FirFilter> buildCrossover(const ComplexFloatVector &measurement,
                                                     const SamplingMetaData &measurementGrid,
                                                     const CrossoverConfig &config, const CrossoverTarget &target,
                                                     const SamplingMetaData &firGrid);

    // The minimum-phase equaliser of filterLen taps on firGrid for a magnitude curve (one value per bin of
    // curveGrid): the inverse of the smoothed curve, limited to +-maxBoostDb around its 750-1500 Hz level and
    // shaped by the configuration's target, normalised to 1 in that band. Throws std::invalid_argument when the
    // curve does not fit its grid, filterLen is not below the curve's time-domain length or the curve has no
    // level in that band, and std::out_of_range when it does not reach 1500 Hz.
    static std::unique_ptr<FirFilter> fromAutoEq(const std::vector<float> &curve, const SamplingMetaData &curveGrid,
                                                 const AutoEqConfig &autoEqConfig, arma::uword filterLen,
                                                 const SamplingMetaData &firGrid);
    // While set, fromAutoEq writes its intermediate curves as spectrum files into the working directory, named
    // after the step and the number of the call ("02-inverted-3.spk").
    static void setDebugFlag(bool flag);

private:
    void computeAmplitudesFromCoeffs(const FftBuffer &fft);
    void warnOutOfRange(double omega) const;

    ComplexFloatVector _amplitudeVec;
    arma::fvec _firCoeffs;
    arma::fvec _windowCoeffs;
    std::int32_t _delaySamples;
};

// An asymmetric Tukey window of n values whose rising and falling tapers are placed by an impulse peak at
// peakPosition samples: the taper on each side covers half of the span on that side.
arma::fvec smartWindow(int n, double peakPosition);

// The first window.n_elem samples of the impulse response of a full spectrum, windowed and divided by the mean
// magnitude of the spectrum in the band (f0, f1) Hz; a band with f0 <= 0 divides by 1. Throws std::length_error
// for a window longer than the spectrum and std::out_of_range for a band beyond it.
arma::fvec coeffsFromSpectrum(const arma::cx_vec &spectrum, const SamplingMetaData &grid, const arma::fvec &window,
                              std::pair<double, double> band);

} // namespace QelAlgo
