/*
 * Supplies the fallback results of a calculator, so that a subclass overrides only the formats it
 * offers and the others come back empty or null.
 */
#include "curvecalculator.h"

QelAlgo::ComplexCurve CurveCalculator::emptyCurve()
{
    return {QVector<std::complex<float>>(), QelAlgo::SamplingMetaData(QelAlgo::SamplingMetaData::DefaultSampleRate, 0)};
}

QPair<QVector<std::complex<float>>, QelAlgo::SamplingMetaData> CurveCalculator::result() const
{
    return emptyCurve();
}

QPair<QVector<std::complex<float>>, QelAlgo::SamplingMetaData>
CurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &) const
{
    return emptyCurve();
}

QPair<QVector<std::complex<double>>, QVector<double>> CurveCalculator::irregularResult() const
{
    return {};
}

// Null is the normal answer here, so callers must check it.
const QelAlgo::FirFilter *CurveCalculator::firFilter() const
{
    return nullptr;
}
