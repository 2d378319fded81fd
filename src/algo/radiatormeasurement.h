#pragma once

#include "algo/safeinterpolation.h"

#include <complex>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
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

// The spectrum file measured at azimuth vDeg (0 ... 359) and polar angle hDeg, in whole degrees.
using AngleStreamProvider = std::function<std::unique_ptr<std::istream>(int vDeg, int hDeg)>;

// Makes phases continuous along the polar angle: each bin of entry j turns by whole turns, at most one more per
// entry, so that it lies within pi of entry j - 1. Entry 0 is unchanged.
void unwrapAlongTheta(FloatTable2D &phases);

// The frequency grid of a measurement read from spectrum files, fixed by the first file.
struct MeasuredGrid
{
    bool isRead = false; // set by the first file; every later file is held to its bin count and sample rate
    double omegaStep = 0.0; // rad/s per bin
    double sampleRate = 0.0;
    std::size_t nBins = 0;
};

// One row of a measurement from spectrum files: the first channel of the file of (vDeg, h) for h = 0, hStepDeg, ...
// up to 180 degrees, as magnitudes per volt and phases unwrapped along the row. The first file read fixes the
// grid; a file with another number of bins or another sample rate throws MeasurementInconsistency ("Expecting the
// same number of samples in each file!" or "... sample rate ...", after mismatchPrefix), one with fewer than two
// bins or a sample rate that is not positive and finite "Unusable measurement grid". Errors of the spectrum reader
// pass through.
void readMeasuredRow(const AngleStreamProvider &provider, int vDeg, int hStepDeg, double measurementVoltage,
                     const std::string &mismatchPrefix, MeasuredGrid &grid, FloatTable2D &magnitudes,
                     FloatTable2D &phases);

// The complex value of a magnitude and an angle; a negative or not-a-number magnitude gives not-a-number.
std::complex<double> measuredValue(float magnitude, float phase);

} // namespace QelAlgo
