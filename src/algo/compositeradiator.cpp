/*
 * Sums the fields of a group of radiators as complex values, so that phase differences between
 * members count. Each member's response passes through that member's filter before the sum, and
 * the two group gains scale the total. The gains are set in dB but stored as linear factors.
 */
#include "algo/compositeradiator.h"

#include "algo/filter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace QelAlgo {

// The unique_ptr members cannot be copied, so each is cloned through its virtual clone, which
// keeps its concrete type and the order of the group.
CompositeRadiator::CompositeRadiator(const CompositeRadiator &other)
    : Radiator(other)
    , m_amplifierGain(other.m_amplifierGain)
    , m_normalizeGain(other.m_normalizeGain)
{
    m_radiators.reserve(other.m_radiators.size());
    for (const auto &r : other.m_radiators)
        m_radiators.push_back(r->clone());
}

CompositeRadiator &CompositeRadiator::operator=(const CompositeRadiator &other)
{
    if (this != &other) {
        // All cloning happens before this object changes, so a clone that throws leaves the group
        // as it was.
        CompositeRadiator copy(other);
        Radiator::operator=(copy);
        m_radiators = std::move(copy.m_radiators);
        m_amplifierGain = copy.m_amplifierGain;
        m_normalizeGain = copy.m_normalizeGain;
    }
    return *this;
}

std::unique_ptr<Radiator> CompositeRadiator::clone() const
{
    return std::make_unique<CompositeRadiator>(*this);
}

ComplexFieldVector CompositeRadiator::fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const
{
    ComplexFieldVector sum(omegas.size());
    for (const auto &member : m_radiators) {
        const ComplexFieldVector v = member->responseVectorAt(omegas, p);
        // A member without a filter adds its response unchanged.
        const Filter *filter = member->internalFilter().get();
        for (std::size_t j = 0; j < sum.size(); ++j)
            sum[j] += filter ? v[j] * filter->valueAt(omegas[j]) : v[j];
    }
    const double gain = m_normalizeGain * m_amplifierGain;
    for (auto &v : sum)
        v *= gain;
    return sum;
}

void CompositeRadiator::addRadiator(std::unique_ptr<Radiator> radiator)
{
    if (!radiator)
        throw std::invalid_argument("CompositeRadiator::addRadiator: no radiator");
    m_radiators.push_back(std::move(radiator));
}

void CompositeRadiator::popRadiator()
{
    if (!m_radiators.empty())
        m_radiators.pop_back();
}

void CompositeRadiator::clearRadiators()
{
    // Destroys the members from last to first, an order that vector::clear does not promise.
    while (!m_radiators.empty())
        m_radiators.pop_back();
}

void CompositeRadiator::setNormalizeGain(double dB)
{
    // 20 dB is stored as 10 and -20 dB as 0.1. The getter returns this factor, so its value must
    // not be passed back here as dB.
    m_normalizeGain = std::pow(10.0, dB / 20.0);
}

void CompositeRadiator::setAmplifierGain(double dB)
{
    m_amplifierGain = std::pow(10.0, dB / 20.0);
}

// The group's own gains do not enter: members allowing 12, 9 and 15 dB give 9, whatever the
// amplifier gain is.
double CompositeRadiator::maxSystemGainForInputSignal(const Filter *input) const
{
    if (m_radiators.empty())
        return 0.0;
    double lowest = m_radiators.front()->maxGainForInputSignal(input);
    for (std::size_t i = 1; i < m_radiators.size(); ++i)
        lowest = std::min(lowest, m_radiators[i]->maxGainForInputSignal(input));
    return lowest;
}

} // namespace QelAlgo
