/*
 * Runs a private clone of the preset through three in-place steps, leaving the caller's preset
 * unchanged.
 */
#include "presetpreprocessor.h"

#include "binary/sorrelby/deviceadaptation.h"
#include "preset/devicepreset.h"

#include <memory>

namespace Sorrelby {

QList<DevicePreset *> PresetPreprocessor::process(const DevicePreset *preset, const DeviceData &deviceData) const
{
    std::unique_ptr<DevicePreset> copy(preset->clone());
    muteNotInstalledChannels(copy.get());
    adaptPresetToDevice(copy.get(), deviceData);
    supplementHardwareOutputs(copy.get());
    // The caller takes over the clone along with the list.
    return {copy.release()};
}

} // namespace Sorrelby
