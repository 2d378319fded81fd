/*
 * Computes the field at a point by looking up the measured value for its direction and applying
 * distance to it.
 */
#include "algo/measuredradiator.h"

#include "algo/radiatormeasurement.h"

#include <cmath>

namespace QelAlgo {

namespace {
constexpr double SpeedOfSound = 343.0;
} // namespace

MeasuredRadiator::MeasuredRadiator(std::shared_ptr<const RadiatorMeasurement> measurement)
    : m_measurement(std::move(measurement))
{
}

std::unique_ptr<Radiator> MeasuredRadiator::clone() const
{
    return std::make_unique<MeasuredRadiator>(*this);
}

ComplexFieldVector MeasuredRadiator::fieldVectorInMyCoords(const std::vector<double> &omegas, const Point &p) const
{
    ComplexFieldVector field(omegas.size());
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (!m_measurement || r < 0.001)
        return field;
    // Theta is the angle off the x axis, 0 to pi; phi turns around that axis from y towards z.
    const double theta = std::atan2(std::sqrt(p.y * p.y + p.z * p.z), p.x);
    const double phi = std::atan2(p.z, p.y);
    for (std::size_t i = 0; i < omegas.size(); ++i) {
        const double k = omegas[i] / SpeedOfSound;
        // At 2 m and 343 rad/s, k is 1: the measured value is halved and turned by -2 rad.
        field[i] = m_measurement->fieldAtAngle(omegas[i], theta, phi) * std::polar(1.0 / r, -k * r);
    }
    return field;
}

} // namespace QelAlgo
