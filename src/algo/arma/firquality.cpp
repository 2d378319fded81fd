/*
 * Refines designed FIR taps by searching for a small, smooth correction. computeOptimizedCoeffs
 * prepares a table of Legendre functions, the fixed parts of the score and one transform plan,
 * then lets the minimiser vary nine weights. For each candidate the weights become taps, the taps
 * a response and the response a single number. The two classes exist to keep the repeated work
 * small; the free functions applyLegendreCorrection and measureFirQuality run the same code for a
 * single evaluation.
 */
#include "algo/arma/firquality.h"

#include "algo/arma/armautils.h"
#include "algo/arma/fastfirfactory.h"
#include "algo/arma/firfilter.h"
#include "algo/neldermead.h"

#include <QtGlobal>

#include <boost/math/special_functions/legendre.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace QelAlgo {

namespace {

constexpr arma::uword CorrectionDegrees = 9;
constexpr double Tolerance = 0.0001;
// Delay errors are in seconds and thus tiny as numbers. An error of 10 ms squares to 0.0001 and
// contributes 0.1 here, as much as a magnitude error of about 0.32 dB in the same bin.
constexpr double DelayWeight = 1000.0;

// The Legendre functions of the correction sampled once at the taps, so that each candidate only sums them.
class LegendreBasis
{
public:
    LegendreBasis(const arma::fvec &x, arma::uword nTaps, arma::uword nDegrees)
        : _values(nTaps, nDegrees)
    {
        if (x.n_elem < nTaps)
            throw std::invalid_argument("applyLegendreCorrection: " + std::to_string(x.n_elem) + " positions for "
                                        + std::to_string(nTaps) + " taps");
        // Degrees start at 1, because the function of order 1 is zero for degree 0. Column 0 is
        // -sqrt(1 - x * x), which is -1 at the middle tap. The positions must lie within [-1, 1],
        // the domain of the function.
        for (arma::uword i = 0; i < nDegrees; ++i)
            for (arma::uword k = 0; k < nTaps; ++k)
                _values(k, i) = float(boost::math::legendre_p(int(i) + 1, 1, double(x[k])));
    }

    // p may hold fewer weights than there are columns, but not more.
    arma::fvec apply(const arma::fvec &base, const arma::vec &p) const
    {
        arma::fvec corr(_values.n_rows, arma::fill::zeros);
        for (arma::uword i = 0; i < p.n_elem; ++i) {
            const auto weight = float(p[i]);
            for (arma::uword k = 0; k < corr.n_elem; ++k)
                corr[k] += _values(k, i) * weight;
        }
        return base + corr;
    }

private:
    arma::fmat _values; // one row per tap, one column per degree
};

// The parts of the score that do not depend on the candidate.
class QualityMeasure
{
public:
    QualityMeasure(const arma::vec &targetAbsValues, const arma::cx_vec &distortion, const SamplingMetaData &grid,
                   double targetDelay)
        : _targetAbs(targetAbsValues)
        , _targetDb(dBAmpl(targetAbsValues))
        , _distortion(distortion)
        , _distortionAbs(arma::abs(distortion))
        , _frequency(targetAbsValues.n_elem)
        , _grid(grid)
        , _targetDelay(targetDelay)
    {
        const double binSpacing = grid.omegaStep * 0.5 / M_PI;
        // The lower limit avoids a division by zero at bin 0: with 3 Hz spacing, bins 0 to 6 count
        // as 20 Hz.
        for (arma::uword k = 0; k < _frequency.n_elem; ++k)
            _frequency[k] = std::min(std::max(double(k) * binSpacing, 20.0), 20000.0);
    }

    double score(const arma::cx_vec &firValues) const
    {
        if (_targetAbs.n_elem != firValues.n_elem)
            qFatal("measureFirQuality: check failed: targetAbsValues.size() == firValues.size()");
        if (_distortion.n_elem != firValues.n_elem)
            qFatal("measureFirQuality: check failed: distortion.size() == firValues.size()");
        const arma::vec firAbs = arma::abs(firValues);
        const arma::vec firDb = dBAmpl(firAbs);
        // The delay is that of the FIR and the loudspeaker model together, as the listener gets
        // it. The magnitude is compared for the FIR alone, since its target already has the model
        // divided out.
        const arma::vec delay = -groupDelay(firValues % _distortion, _grid);
        double magnitudeSum = 0.0;
        double delaySum = 0.0;
        for (arma::uword k = 0; k < firValues.n_elem; ++k) {
            // Taking the larger of the two magnitudes keeps the weight up where the FIR is far too
            // quiet as well as where it is far too loud. Dividing by the frequency gives octaves
            // equal weight, although high ones hold more bins.
            const double w = _distortionAbs[k] * std::max(firAbs[k], _targetAbs[k]) / _frequency[k];
            const double e1 = firDb[k] - _targetDb[k];
            magnitudeSum += w * e1 * e1;
            // Bin 0 has no phase difference to measure a delay from.
            if (k > 0) {
                const double e2 = delay[k] - _targetDelay;
                delaySum += w * e2 * e2;
            }
        }
        return std::sqrt(magnitudeSum + DelayWeight * delaySum);
    }

private:
    arma::vec _targetAbs;
    arma::vec _targetDb;
    arma::cx_vec _distortion;
    arma::vec _distortionAbs;
    arma::vec _frequency;
    SamplingMetaData _grid;
    double _targetDelay;
};

arma::cx_vec widen(const ComplexFloatVector &v)
{
    arma::cx_vec out(arma::uword(v.size()));
    for (arma::uword k = 0; k < out.n_elem; ++k)
        out[k] = {v[int(k)].real(), v[int(k)].imag()};
    return out;
}

} // namespace

arma::fvec legendreCorrectionGrid(arma::uword n)
{
    if (n < 2)
        return arma::fvec {1.0f};
    arma::fvec x(n);
    const float step = 2.0f / float(n - 1);
    // For n = 5 this yields -1, -0.5, 0, 0.5 and then the fixed 1. Setting the last value directly
    // keeps rounding from pushing it past 1.
    for (arma::uword i = 0; i + 1 < n; ++i)
        x[i] = float(i) * step - 1.0f;
    x[n - 1] = 1.0f;
    return x;
}

arma::fvec applyLegendreCorrection(const arma::fvec &base, const arma::fvec &window, const arma::fvec &x,
                                   const arma::vec &p)
{
    return LegendreBasis(x, window.n_elem, p.n_elem).apply(base, p);
}

double measureFirQuality(const arma::cx_vec &firValues, const arma::vec &targetAbsValues,
                         const arma::cx_vec &distortion, const SamplingMetaData &grid, double targetDelay)
{
    return QualityMeasure(targetAbsValues, distortion, grid, targetDelay).score(firValues);
}

arma::fvec computeOptimizedCoeffs(const arma::fvec &base, const arma::fvec &window, const SamplingMetaData &grid,
                                  const arma::cx_vec &firTarget, const arma::cx_vec &measurementModel,
                                  double targetDelay)
{
    // The window serves for its length only. The correction is added to taps that are already
    // windowed and is not windowed itself.
    const LegendreBasis basis(legendreCorrectionGrid(window.n_elem), window.n_elem, CorrectionDegrees);
    const QualityMeasure measure(arma::abs(firTarget), measurementModel, grid, targetDelay);
    // One transform plan for every candidate.
    const FastFirFactory factory(grid);
    // Runs once per candidate. The delay of 0 is mere bookkeeping of the filter and does not enter
    // the score.
    const NelderMeadCost cost
        = [&](arma::vec p) { return measure.score(widen(factory.build(basis.apply(base, p), 0)->getVector())); };
    // The search starts from zero weights, which is the uncorrected design.
    const NelderMeadResult best
        = nelderMeadMinimize(cost, arma::vec(CorrectionDegrees, arma::fill::zeros), Tolerance, Tolerance);
    // The minimiser returns weights, so the taps of the best point are formed once more.
    return basis.apply(base, arma::conv_to<arma::vec>::from(arma::conv_to<arma::fvec>::from(best.point)));
}

} // namespace QelAlgo
