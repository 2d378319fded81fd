/*
 * Translates between preset items and the objects of the algorithm library. Item readers build
 * filters and design parameters, a pair of functions stores FIR coefficients and restores them,
 * and the curve functions work on the impulse response behind a measured spectrum. The storing and
 * restoring functions must agree on the reversed coefficient order.
 */
#include "presetfilterbridge.h"

#include "algo/arma/armautils.h"
#include "algo/arma/firfilter.h"
#include "algo/fftbuffer.h"
#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace QelAlgo {

using namespace TuvTags;

std::unique_ptr<BiquadFilter> buildFilterFromEqItem(const TreeItem *eq)
{
    const auto type = BiquadFilter::BiquadType(eq->child(Eqtype, 0)->binaryExportValue());
    const double frequency = eq->getChildData(Frequency).toDouble();
    const double gain = eq->getChildData(Gain).toDouble();
    const double quality = eq->getChildData(Quality).toDouble();
    return std::make_unique<BiquadFilter>(frequency, type, quality, gain, SamplingMetaData());
}

std::unique_ptr<IirFilter> buildFilterFromFilterItem(const TreeItem *filter)
{
    // The enumerations travel as their device integers, which are the filter's own enum values; a value outside
    // them is handed on for the design to refuse.
    const auto type = IirFilter::FilterType(filter->child(Filtertype, 0)->binaryExportValue());
    const double frequency = filter->getChildData(Frequency).toDouble();
    const auto characteristic = IirFilter::FilterChar(filter->child(Characteristic, 0)->binaryExportValue());
    const int order = filter->getChildData(Order).toInt();
    return std::make_unique<IirFilter>(frequency, type, characteristic, order, SamplingMetaData());
}

std::unique_ptr<Filter> buildFilterFromItem(const TreeItem *item)
{
    // Every tag other than Eq takes the IIR path, so an item without the children of a filter
    // fails there with an exception.
    if (item->xmlTag() == Eq)
        return buildFilterFromEqItem(item);
    return buildFilterFromFilterItem(item);
}

CrossoverConfig buildCrossoverConfigFromItem(const TreeItem *crossover)
{
    CrossoverConfig config;
    // Looks up the first child with the tag; each use is guarded by hasChild so that an absent
    // child keeps the default in config.
    const auto value = [crossover](QLatin1String tag) { return crossover->child(tag, 0)->data(); };
    if (crossover->hasChild(SmoothingOctFraction))
        config.smoothingOctFraction = value(SmoothingOctFraction).toDouble();
    // A stored 5 ms becomes 0.005 s.
    if (crossover->hasChild(TargetDelay))
        config.targetDelay = value(TargetDelay).toDouble() / 1000.0;
    if (crossover->hasChild(Taps))
        config.taps = value(Taps).toInt();
    if (crossover->hasChild(EqualizeMeasurement))
        config.equalizeMeasurement = value(EqualizeMeasurement).toBool();
    if (crossover->hasChild(TargetSpl))
        config.targetSpl = value(TargetSpl).toDouble();
    if (crossover->hasChild(LowPassOnly))
        config.lowPassOnly = value(LowPassOnly).toBool();
    if (crossover->hasChild(IrWindowing))
        config.irWindowing = value(IrWindowing).toBool();
    if (crossover->hasChild(UseOptimizer))
        config.useOptimizer = value(UseOptimizer).toBool();
    return config;
}

void setItemCoeffsFromFirFilter(const FirFilter *filter, TreeItem *fir)
{
    FloatVector stored;
    if (filter && filter->getFirCoeffs().n_elem >= 2) {
        const arma::fvec &coeffs = filter->getFirCoeffs();
        stored = FloatVector(QVector<float>(coeffs.begin(), coeffs.end()));
        // Coefficients 1, 2, 3 are stored as 3, 2, 1. buildFirFilterFromCoeffsItem reverses them
        // again, so a change of order here must be matched there.
        std::reverse(stored.begin(), stored.end());
    }
    FloatVector::metaTypeId();
    fir->setDataFromVariant(QVariant::fromValue(stored));
}

std::unique_ptr<FirFilter> buildFirFilterFromCoeffsItem(const TreeItem *fir, const SamplingMetaData &grid)
{
    const QVariant &value = fir->data();
    const FloatVector stored = value.canConvert<FloatVector>() ? value.value<FloatVector>() : FloatVector();
    if (stored.isEmpty())
        return FirFilter::buildBypass(1, grid);
    // The vector needs its full size first, because reverse_copy writes into existing elements.
    arma::fvec coeffs(arma::uword(stored.size()));
    std::reverse_copy(stored.begin(), stored.end(), coeffs.begin());
    return FirFilter::fromFirCoeffs(coeffs, grid);
}

namespace {

// Armadillo copies from a const pointer, so work on the column leaves the curve untouched.
arma::cx_fvec column(const ComplexCurve &curve)
{
    return arma::cx_fvec(curve.first.constData(), arma::uword(curve.first.size()));
}

} // namespace

// Samples become milliseconds through the curve's own rate: 96 samples at 48000 Hz are 2 ms.
double impulseCentreFromComplexCurve_ms(const ComplexCurve &curve)
{
    return curveOffset_samples(column(curve)) * (1000.0 / curve.second.sampleRate);
}

double impulseStartFromComplexCurve_ms(const ComplexCurve &curve)
{
    return curveImpulseStart_samples(column(curve)) * (1000.0 / curve.second.sampleRate);
}

void removeOffset(ComplexCurve &curve, double offset)
{
    const arma::uword n = arma::uword(curve.first.size());
    if (offset < 0.0 || n < 2) {
        qWarning() << "Cannot remove an offset of" << offset << "s from a curve of" << n << "bins";
        return;
    }
    const FftBuffer fft(n);
    arma::fvec impulse = fft.irfft(column(curve));
    // Only whole samples are shifted: 1.01 ms at 48000 Hz is 48.48 samples and becomes 48, so up
    // to half a sample of delay stays.
    const double shift = std::round(offset * curve.second.sampleRate);
    // Compared as a double, before the conversion to an unsigned integer, which is undefined for
    // values out of its range.
    if (shift >= double(n)) {
        impulse.zeros();
    } else if (shift > 0) {
        const arma::uword d = arma::uword(shift);
        const arma::uword length = impulse.n_elem;
        // Source and destination can overlap, so eval() takes a copy of the tail first. The first
        // d samples are dropped, not wrapped round to the end.
        impulse.head(length - d) = impulse.tail(length - d).eval();
        // Without this the last d samples would appear twice.
        impulse.tail(d).zeros();
    }
    const arma::cx_fvec spectrum = fft.rfft(impulse);
    // Overwrites the bins in place, which needs as many values from rfft as the curve holds.
    std::copy(spectrum.begin(), spectrum.end(), curve.first.begin());
}

} // namespace QelAlgo
