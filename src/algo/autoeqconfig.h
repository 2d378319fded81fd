#pragma once

#include "algo/iirfilter.h"

#include <armadillo>

#include <vector>

namespace QelAlgo {

// The parameters of one automatic EQ: the band limits and tilt of its target, and how the measured curve is smoothed
// and how far the correction may boost or cut.
struct AutoEqConfig
{
    IirFilter::FilterChar lowCutOffFilterChar = IirFilter::Butterworth; // the high pass that limits the band below
    double lowCutOffFreq = 0.0; // Hz
    int lowCutOffOrder = 0;
    IirFilter::FilterChar highCutOffFilterChar = IirFilter::Butterworth; // the low pass that limits the band above
    double highCutOffFreq = 0.0; // Hz
    int highCutOffOrder = 0;
    double slopeDbOctave = 0.0; // negative falls towards high frequencies
    double logSmoothBwOctFraction = 3.0; // N of the 1/N-octave smoothing of the source curve
    double maxBoostDb = 0.0; // largest boost and largest cut of the correction
    int nTaps = 1024; // carried along for the EQ built from the configuration; the model curve does not read it

    // The correction for a magnitude curve on grid: the inverse of the smoothed curve, referred to its mean level
    // between 750 and 1500 Hz, tilted, limited to +-maxBoostDb and band-limited. rate decides the length of the
    // model (callers pass the grid's own rate, giving one value per bin). Throws std::out_of_range when the curve
    // does not reach 1500 Hz or the grid has no bin spacing.
    arma::vec computeModelCurve(const std::vector<float> &curve, const SamplingMetaData &grid, double rate) const;
};

// The mean of |magnitudes| from 750 Hz up to below 1500 Hz, the level a correction is referred to; binHz is the
// bin width. Throws std::out_of_range when the bins do not reach 1500 Hz or the grid has no bin spacing.
double autoEqReferenceLevel(const arma::vec &magnitudes, double binHz);

} // namespace QelAlgo
