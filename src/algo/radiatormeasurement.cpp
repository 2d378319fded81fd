#include "algo/radiatormeasurement.h"

#include "algo/spkreader.h"

#include <cmath>
#include <istream>
#include <limits>

namespace QelAlgo {

std::complex<double> measuredValue(float magnitude, float phase)
{
    if (!(magnitude >= 0.0f)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return std::polar(static_cast<double>(magnitude), static_cast<double>(phase));
}

void unwrapAlongTheta(FloatTable2D &phases)
{
    if (phases.empty())
        return;
    const std::size_t nBins = phases.front().size();
    for (std::size_t b = 0; b < nBins; ++b) {
        int turns = 0;
        for (std::size_t j = 1; j < phases.size(); ++j) {
            const float raw = phases[j][b];
            const float d = static_cast<float>(2 * M_PI * turns) + raw - phases[j - 1][b];
            if (d > M_PI)
                --turns;
            else if (d < -M_PI)
                ++turns;
            phases[j][b] = raw + static_cast<float>(2 * M_PI * turns);
        }
    }
}

void readMeasuredRow(const AngleStreamProvider &provider, int vDeg, int hStepDeg, double measurementVoltage,
                     const std::string &mismatchPrefix, MeasuredGrid &grid, FloatTable2D &magnitudes,
                     FloatTable2D &phases)
{
    magnitudes.clear();
    phases.clear();
    for (int h = 0; h <= 180; h += hStepDeg) {
        SpkReader reader(provider(vDeg, h));
        const ComplexFloatVector channel = reader.readNextChannel();
        const auto count = static_cast<std::size_t>(channel.size());
        const double rate = reader.meta().sampleRate;
        if (!grid.isRead) {
            // Interpolation across frequency needs two bins and a step it can divide by.
            if (count < 2 || !std::isfinite(rate) || rate <= 0.0)
                throw MeasurementInconsistency("Unusable measurement grid");
            grid.omegaStep = rate * M_PI / static_cast<double>(count - 1);
            grid.sampleRate = rate;
            grid.nBins = count;
            grid.isRead = true;
        } else if (count != grid.nBins) {
            throw MeasurementInconsistency(mismatchPrefix + "Expecting the same number of samples in each file!");
        } else if (rate != grid.sampleRate) {
            // Its bins lie at other frequencies than those of the grid they would be stored on.
            throw MeasurementInconsistency(mismatchPrefix + "Expecting the same sample rate in each file!");
        }
        std::vector<float> magnitude(count);
        std::vector<float> phase(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::complex<float> x = channel[static_cast<int>(k)];
            phase[k] = std::atan2(x.imag(), x.real());
            // In double: the magnitude of values near the float maximum exceeds it before the voltage divides it.
            magnitude[k] = static_cast<float>(std::hypot(static_cast<double>(x.real()), static_cast<double>(x.imag()))
                                              / measurementVoltage);
            // A tiny voltage or a value near the float maximum: a magnitude beyond floats is no level.
            if (!std::isfinite(magnitude[k]))
                throw MeasurementInconsistency(mismatchPrefix + "Magnitude beyond the range of the table!");
        }
        magnitudes.push_back(std::move(magnitude));
        phases.push_back(std::move(phase));
    }
    unwrapAlongTheta(phases);
}

} // namespace QelAlgo
