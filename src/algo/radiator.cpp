/*
 * Evaluates a radiator from its holder's frame and relates an input signal's energy to the
 * radiator's rated limit.
 */
#include "algo/radiator.h"

#include "algo/filter.h"

#include <cmath>
#include <stdexcept>

namespace QelAlgo {

ComplexFieldVector Radiator::responseVectorAt(const std::vector<double> &omegas, Point p) const
{
    return fieldVectorInMyCoords(omegas, transformation.apply(p));
}

void Radiator::setInternalFilter(std::shared_ptr<const Filter> filter)
{
    m_internalFilter = std::move(filter);
}

double Radiator::maxGainForInputSignal(const Filter *input) const
{
    if (!input)
        throw std::invalid_argument("maxGainForInputSignal: no input signal");
    const SamplingMetaData &grid = input->samplingMetaData();
    const ComplexFloatVector x = input->getVector();
    double energy = 0.0;
    for (int i = 0; i < x.size(); ++i) {
        std::complex<double> v(x[i].real(), x[i].imag());
        // Bin i lies at i * omegaStep, so the filter is sampled on the input's own grid.
        if (m_internalFilter)
            v *= m_internalFilter->valueAt(static_cast<double>(i) * grid.omegaStep);
        const double m = std::hypot(v.real(), v.imag());
        energy += m * m;
    }
    // A limit of 800 and an energy of 8 give 20 dB; with a positive limit, a silent input gives
    // infinity.
    return 10.0 * std::log10(maxVoltageSquared / energy);
}

} // namespace QelAlgo
