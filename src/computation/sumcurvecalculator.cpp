/*
 * Adds up the stored curves of the outputs that one input feeds. The constructor makes every
 * summand a dependency, actuallyCompute keeps the sum on the default grid, and resultCustomCurve
 * works it out anew from the summands for each requested grid.
 */
#include "sumcurvecalculator.h"

#include "computation/curveoperations.h"

#include <cmath>

SumCurveCalculator::SumCurveCalculator(const QList<std::shared_ptr<CurveCalculator>> &summands, int inputIndex)
    : CurveCalculatorBase(FullCurveId(Zub::Sum, FullCurveId::Input, inputIndex), nullptr)
    , m_summands(summands)
    , m_result({}, QelAlgo::SamplingMetaData())
{
    for (const auto &summand : summands)
        addDependency(summand);
}

QelAlgo::ComplexCurve SumCurveCalculator::resultCustomCurve(const QelAlgo::SamplingMetaData &grid) const
{
    const QVector<double> frequencies = binFrequencies(grid);
    QelAlgo::ComplexCurve sum {QelAlgo::ComplexFloatVector(frequencies.size()), grid};
    std::complex<float> *accumulator = sum.first.data();
    for (const auto &summand : m_summands) {
        const QelAlgo::ComplexCurve curve = summand->result();
        const int length = curve.first.size();
        if (length == 0)
            continue;
        const std::complex<float> *v = curve.first.constData();
        // With 2 Hz per bin, 5 Hz falls at q = 2.5, so bins 2 and 3 count half each.
        const double hzPerBin = curve.second.omegaStep / (2 * M_PI);
        // Radians per Hz: an offset of 1 ms turns 250 Hz by a quarter circle.
        const double turn = curve.second.timeOffset_ms / 1000.0 * 2 * M_PI;
        for (int j = 0; j < frequencies.size(); ++j) {
            const double q = frequencies[j] / hzPerBin;
            // Written as a negation so that a NaN is skipped too.
            if (!(q > 0.0 && q < length))
                continue;
            const int k = int(q);
            // The last bin has no right neighbour and is interpolated with itself.
            const int k2 = k + 1 < length ? k + 1 : k;
            const float r = float(q - k);
            std::complex<float> x = (1.0f - r) * v[k] + r * v[k2];
            const float phi = float(frequencies[j] * turn);
            x *= std::polar(1.0f, phi);
            accumulator[j] += x;
        }
    }
    return sum;
}

void SumCurveCalculator::actuallyCompute()
{
    m_result = resultCustomCurve(QelAlgo::SamplingMetaData());
    notifyComputationFinished();
}
