// Monitoring messages come straight from devices: parsing and every accessor must stay inside the message
// whatever its bytes, and valid data must agree with its own counts.
#include "comm/base/monitoringdata.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// Aborting ends the process, so the fuzzer keeps the input that broke a rule.
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(bytes), int(size));
    const MonitoringData data(message);

    const QVector<float> inputs = data.inputLevels();
    const QVector<float> outputs = data.outputLevels();
    // A level takes four bytes, so three inputs mean a block of 12. This must hold for refused
    // messages too, where both sides are 0.
    check(data.inputBlockSize() == 4 * inputs.size());
    check(data.outputBlockSize() == 4 * outputs.size());
    if (data.isValid()) {
        // The size is tested first, so a message shorter than four bytes is never indexed here or
        // in the next line.
        check(size >= 4 && bytes[0] != 0);
        check(inputs.size() == bytes[1] && outputs.size() == bytes[2]);
        check(data.extensionBlocksSize() == (data.hasExtension(4) ? 12 * outputs.size() : 0));
    } else {
        check(inputs.isEmpty() && outputs.isEmpty() && data.extensionBlocksSize() == 0);
    }

    // Being volatile, the sink keeps the compiler from dropping accessor calls whose results
    // nobody uses.
    volatile float sink = 0;
    // Runs one index past either end: two outputs give -1, 0, 1 and 2, and an empty message still
    // gives -1 and 0.
    for (int output = -1; output <= outputs.size(); ++output) {
        const tSignalSummaryExtensionBlock record = data.signalSummaryExtensionBlock(output);
        sink = sink + record.peakLimiterFactor + record.rmsLimiterFactor + record.rms;
    }
    sink = sink + data.cpuWorkload() + data.mem1Utilistion() + data.mem2Utilistion() + data.thermoTemp()
        + data.powerSupplyTemp() + data.minPeakLimiterFactor() + data.minThermoLimiterFactor()
        + data.minPowerLimiterFactor();
    for (int channel : {-33, -1, 0, 1, 31, 32, 63})
        sink = sink + data.isOmcAboveThreshold(channel) + data.isCompressorAboveThreshold(channel);
    (void)sink;
    return 0;
}
