#include "algo/autoeqconfig.h"

#include "algo/targetresponse.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QelAlgo {

namespace {

// 1/N-octave moving average: bin i becomes the mean of the bins from 1/N octave below to 1/N octave above it, the
// window cut at the top. binSpacing only affects the rounding of the window edges.
arma::vec fractionalOctaveSmooth(const arma::vec &v, double binSpacing, double octaveFraction)
{
    const arma::uword n = v.n_elem;
    arma::vec out(n);
    if (n == 0)
        return out;
    const double r = std::pow(2.0, 1.0 / octaveFraction);
    const arma::vec prefix = arma::cumsum(v);
    const double last = static_cast<double>(n - 1);
    for (arma::uword i = 0; i < n; ++i) {
        const double f = static_cast<double>(i) * binSpacing;
        // Checked in double before the conversion: a degenerate fraction or spacing must not make an index undefined.
        double lo = std::round(f / r / binSpacing);
        double hi = std::round(r * f / binSpacing);
        if (!(lo >= 0.0))
            lo = 0.0;
        if (!(hi <= last))
            hi = last;
        if (lo > hi)
            std::swap(lo, hi);
        const auto a = static_cast<arma::uword>(lo);
        const auto b = static_cast<arma::uword>(hi);
        const double sum = prefix(b) - (a > 0 ? prefix(a - 1) : 0.0);
        out(i) = sum / static_cast<double>(b - a + 1);
    }
    return out;
}

} // namespace

arma::vec AutoEqConfig::computeModelCurve(const std::vector<float> &curve, const SamplingMetaData &grid,
                                          double rate) const
{
    const std::size_t n = curve.size();
    const double length = std::round(rate / grid.sampleRate * (static_cast<double>(n) - 1.0)) + 1.0;
    const arma::uword l = length > 0.0 ? static_cast<arma::uword>(length) : 0;

    arma::vec model(l, arma::fill::zeros);
    for (arma::uword i = 0; i < l && i < n; ++i)
        model(i) = std::isfinite(curve[i]) ? std::abs(static_cast<double>(curve[i])) : 0.0;

    // Reference level: the mean of the unsmoothed magnitudes from 750 Hz up to below 1500 Hz.
    const double binHz = grid.omegaStep * 0.5 / M_PI;
    const double first = std::trunc(750.0 / binHz);
    const double end = std::trunc(1500.0 / binHz);
    // Checked before the conversion: a grid without spacing would make the indexes undefined.
    if (!(binHz > 0.0 && end <= static_cast<double>(l)))
        throw std::out_of_range("computeModelCurve: the curve does not reach 1500 Hz");
    const auto j0 = static_cast<arma::uword>(first);
    const auto j1 = static_cast<arma::uword>(end);
    double sum = 0.0;
    for (arma::uword j = j0; j < j1; ++j)
        sum += std::abs(model(j));
    const double reference = sum / static_cast<double>(j1 - j0);

    model = fractionalOctaveSmooth(model, binHz, logSmoothBwOctFraction);
    model = reference / model;

    const TargetResponse target(*this, SamplingMetaData());
    const double maxGain = std::pow(10.0, maxBoostDb / 20.0);
    const double minGain = 1.0 / maxGain;
    for (arma::uword k = 0; k < l; ++k) {
        const double omega = static_cast<double>(k) * grid.omegaStep;
        double v = model(k) * target.valueAtSlopeOnly(omega);
        v = std::isnan(v) ? minGain : std::min(std::max(v, minGain), maxGain);
        model(k) = v * target.valueAtWithoutSlope(omega);
    }
    return model;
}

} // namespace QelAlgo
