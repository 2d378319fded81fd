#pragma once

#include "algo/radiator.h"

namespace QelAlgo {

class RadiatorMeasurement;

// A radiator whose directivity is a measured balloon, taken as the pressure 1 m away and propagated with 1/r
// spreading and the phase of the path. Clones share the measurement.
class MeasuredRadiator : public Radiator
{
public:
    // Without a measurement the radiator is silent.
    explicit MeasuredRadiator(std::shared_ptr<const RadiatorMeasurement> measurement);

    std::unique_ptr<Radiator> clone() const override;
    // Zeros closer than 1 mm to the origin, where the measurement says nothing.
    ComplexFieldVector fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const override;

    const std::shared_ptr<const RadiatorMeasurement> &measurement() const { return m_measurement; }

private:
    std::shared_ptr<const RadiatorMeasurement> m_measurement;
};

} // namespace QelAlgo
