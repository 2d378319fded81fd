// Reads arbitrary bytes as the .dat balloon of a speaker definition, with grids chosen by the first bytes.
#include "algo/radiatormeasurementdat.h"

#include "fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <sstream>

using FuzzSupport::check;

namespace {

template<int Min, int Max>
void readAndQuery(const std::string &bytes, int vStep, int hStep, const QelAlgo::LogFrequencySet &set)
{
    try {
        const QelAlgo::RadiatorMeasurementDat<Min, Max> m(std::make_unique<std::istringstream>(bytes), vStep, hStep,
                                                          2.0, set, 0.001);
        // A full circle whose step does not divide it may also hold the row below 360 degrees.
        const int rows = QelAlgo::RadiatorMeasurementDat<Min, Max>::nVAngles(vStep);
        const int held = static_cast<int>(m.magnitudes().size());
        check(held == rows || (Max - Min == 360 && 360 % vStep != 0 && held == rows + 1));
        for (double phi : {-M_PI, -1.0, 0.0, 2.0, M_PI})
            for (double theta : {0.0, 1.0, M_PI})
                for (double omega : {0.0, 1000.0, 1e6})
                    m.fieldAtAngle(omega, theta, phi);
    } catch (const QelAlgo::MeasurementInconsistency &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    // Steps of up to 200 degrees (0 and too large ones included) and up to 15 frequencies keep the tables small.
    const int vStep = data[0] % 201;
    const int hStep = data[1] % 201;
    const QelAlgo::LogFrequencySet set {data[2] % 16, -8, 1 + data[3] % 12};
    const std::string bytes(reinterpret_cast<const char *>(data + 4), size - 4);
    readAndQuery<0, 90>(bytes, vStep, hStep, set);
    readAndQuery<-90, 90>(bytes, vStep, hStep, set);
    readAndQuery<0, 360>(bytes, vStep, hStep, set);
    return 0;
}
