#pragma once

#include "algo/radiator.h"

namespace QelAlgo {

// An ordered group of radiators, each placed by its own transformation and passed through its own internal filter,
// summed coherently and scaled by a normalisation and an amplifier gain. Owns its members; a copy clones them.
class CompositeRadiator : public Radiator
{
public:
    CompositeRadiator() = default;
    CompositeRadiator(const CompositeRadiator &other);
    CompositeRadiator &operator=(const CompositeRadiator &other);

    std::unique_ptr<Radiator> clone() const override;
    ComplexFieldVector fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const override;

    // Takes ownership; a null radiator is refused with std::invalid_argument.
    void addRadiator(std::unique_ptr<Radiator> radiator);
    // Removes the last member; nothing happens when there is none.
    void popRadiator();
    void clearRadiators();
    const std::vector<std::unique_ptr<Radiator>> &radiators() const { return m_radiators; }

    void setNormalizeGain(double dB);
    void setAmplifierGain(double dB);
    double normalizeGain() const { return m_normalizeGain; }
    double amplifierGain() const { return m_amplifierGain; }

    // The smallest maxGainForInputSignal of the members (the weakest element decides); 0 dB without members.
    double maxSystemGainForInputSignal(const Filter *input) const;

private:
    std::vector<std::unique_ptr<Radiator>> m_radiators;
    double m_amplifierGain = 1.0;
    double m_normalizeGain = 1.0;
};

} // namespace QelAlgo
