// Reads arbitrary bytes as the spectrum files of a measured balloon and of a measured plane: the bytes after the
// first two are split into one file per angle, so that files of one measurement differ from each other.
#include "algo/radiatormeasurement2d.h"
#include "algo/radiatormeasurementballoon.h"
#include "algo/spkreader.h"

#include "fuzzsupport.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace {

void query(const QelAlgo::RadiatorMeasurement &m)
{
    for (double phi : {-M_PI, -1.0, 0.0, 2.0, M_PI})
        for (double theta : {0.0, 1.0, M_PI})
            for (double omega : {0.0, 1000.0, 1e6})
                m.fieldAtAngle(omega, theta, phi);
}

template<typename Build> void buildAndQuery(Build build)
{
    try {
        query(*build());
    } catch (const QelAlgo::MeasurementInconsistency &) {
    } catch (const SpkReadError &) {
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
    if (size < 2)
        return 0;
    // Steps of 45 degrees and more (and unusable ones) keep the number of files small.
    const int vStep = data[0] % 4 == 0 ? 0 : 45 * (data[0] % 4);
    const int hStep = data[1] % 4 == 0 ? 200 : 45 * (data[1] % 4);
    const std::string bytes(reinterpret_cast<const char *>(data + 2), size - 2);
    // The file of (v, h) starts at an offset of its own and runs to the end.
    const QelAlgo::AngleStreamProvider provider = [&bytes](int v, int h) {
        const std::size_t offset = bytes.empty() ? 0 : std::size_t(v * 7 + h) % (bytes.size() < 64 ? 1 : 64);
        return std::unique_ptr<std::istream>(std::make_unique<std::istringstream>(bytes.substr(offset)));
    };
    buildAndQuery(
        [&] { return std::make_unique<QelAlgo::RadiatorMeasurementBalloon<0, 90>>(provider, vStep, hStep, 2.0); });
    buildAndQuery(
        [&] { return std::make_unique<QelAlgo::RadiatorMeasurementBalloon<-90, 90>>(provider, vStep, hStep, 2.0); });
    buildAndQuery(
        [&] { return std::make_unique<QelAlgo::RadiatorMeasurementBalloon<0, 360>>(provider, vStep, hStep, 2.0); });
    buildAndQuery([&] { return std::make_unique<QelAlgo::RadiatorMeasurement2D>(provider, 0, hStep, 2.0); });
    return 0;
}
