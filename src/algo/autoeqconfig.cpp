/*
 * Derives an equalizer's correction curve from a measured magnitude curve. The curve is cleaned,
 * referred to its mean level in a middle band, smoothed and inverted; the target's slope is
 * applied before the gain limits and its remaining response after them.
 */
#include "algo/autoeqconfig.h"

#include "algo/arma/armautils.h"
#include "algo/targetresponse.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QelAlgo {

double autoEqReferenceLevel(const arma::vec &magnitudes, double binHz)
{
    const double first = std::trunc(750.0 / binHz);
    // The end bin is exclusive, so it may equal the element count: 100 Hz bins use 7 to 14.
    const double end = std::trunc(1500.0 / binHz);
    // Checked before the conversion: a grid without spacing would make the indexes undefined.
    if (!(binHz > 0.0 && end <= static_cast<double>(magnitudes.n_elem) && end > first))
        throw std::out_of_range("the curve does not reach 1500 Hz");
    const auto j0 = static_cast<arma::uword>(first);
    const auto j1 = static_cast<arma::uword>(end);
    double sum = 0.0;
    for (arma::uword j = j0; j < j1; ++j)
        sum += std::abs(magnitudes(j));
    return sum / static_cast<double>(j1 - j0);
}

arma::vec AutoEqConfig::computeModelCurve(const std::vector<float> &curve, const SamplingMetaData &grid,
                                          double rate) const
{
    const std::size_t n = curve.size();
    // Scales the intervals, not the points: 5 values at twice the grid's rate give 9, the added
    // ones zero.
    const double length = std::round(rate / grid.sampleRate * (static_cast<double>(n) - 1.0)) + 1.0;
    const arma::uword l = length > 0.0 ? static_cast<arma::uword>(length) : 0;

    arma::vec model(l, arma::fill::zeros);
    for (arma::uword i = 0; i < l && i < n; ++i)
        model(i) = std::isfinite(curve[i]) ? std::abs(static_cast<double>(curve[i])) : 0.0;

    const double binHz = grid.omegaStep * 0.5 / M_PI;
    // Taken before smoothing, from the curve as measured.
    const double reference = autoEqReferenceLevel(model, binHz);

    model = logSmooth(model, binHz, logSmoothBwOctFraction);
    model = reference / model;

    const TargetResponse target(*this, SamplingMetaData());
    const double maxGain = std::pow(10.0, maxBoostDb / 20.0);
    const double minGain = 1.0 / maxGain;
    for (arma::uword k = 0; k < l; ++k) {
        const double omega = static_cast<double>(k) * grid.omegaStep;
        double v = model(k) * target.valueAtSlopeOnly(omega);
        // NaN, as from 0 / 0, would pass through both comparisons, so it is caught first. A limit
        // of 6 dB keeps v between about 0.501 and 1.995.
        v = std::isnan(v) ? minGain : std::min(std::max(v, minGain), maxGain);
        // Applied after the limits, so the band edges can fall below minGain.
        model(k) = v * target.valueAtWithoutSlope(omega);
    }
    return model;
}

} // namespace QelAlgo
