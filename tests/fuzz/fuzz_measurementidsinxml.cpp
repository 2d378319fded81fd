// Reads arbitrary bytes as the stored XML of a preset row the program cannot parse, for the measurement ids it names:
// any input gives a set without the flat entry's id 0, and the same set each time.
#include "zubdeveloper/project/presetmanager.h"

#include "fuzzsupport.h"

#include <QByteArray>

#include <cstdint>

using FuzzSupport::check;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray xml(reinterpret_cast<const char *>(data), int(size));
    const QSet<int> ids = PresetManager::measurementIdsInXml(xml);
    check(!ids.contains(0));
    check(PresetManager::measurementIdsInXml(xml) == ids);
    return 0;
}
