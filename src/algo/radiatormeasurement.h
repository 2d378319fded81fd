#pragma once

#include <complex>
#include <stdexcept>
#include <string>

namespace QelAlgo {

// Measurement data that do not fit together or cannot be read.
class MeasurementInconsistency : public std::runtime_error
{
public:
    explicit MeasurementInconsistency(const std::string &message)
        : std::runtime_error("MeasurementInconsistency:" + message)
    {
    }
};

// The measured complex directivity of one element: its pressure 1 m away per volt, by angular frequency, polar angle
// theta (0 ... pi, from the axis) and azimuth phi (-pi ... pi, around it). Immutable once built; read from many
// threads.
class RadiatorMeasurement
{
public:
    virtual ~RadiatorMeasurement() = default;
    virtual std::complex<double> fieldAtAngle(double omega, double theta, double phi) const = 0;
};

// The complex value of a magnitude and an angle; a negative or not-a-number magnitude gives not-a-number.
std::complex<double> measuredValue(float magnitude, float phase);

} // namespace QelAlgo
