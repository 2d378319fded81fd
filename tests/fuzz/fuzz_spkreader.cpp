// Reads arbitrary bytes as a spectrum file: every channel the header announces, until the reader refuses.
#include "algo/spkreader.h"

#include "fuzzsupport.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    try {
        SpkReader reader(std::make_unique<std::istringstream>(bytes, std::ios::binary));
        FuzzSupport::check(reader.meta().nSamples() <= SpkReader::MaxBins);
        // A channel can only come from bytes that are there.
        std::size_t consumed = SpkReader::HeaderSize;
        for (int c = 0; c < reader.nChannels(); ++c) {
            const QelAlgo::ComplexFloatVector channel = reader.readNextChannel();
            FuzzSupport::check(std::uint64_t(channel.size()) == reader.meta().nSamples());
            consumed += 8 * std::size_t(channel.size());
            FuzzSupport::check(consumed <= size);
        }
    } catch (const SpkReadError &) {
    }
    return 0;
}
