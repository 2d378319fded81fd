#pragma once

#include "binary/shared/abstractpresetpreprocessor.h"

namespace Sorrelby {

// Adapts a Sorrelby preset to the channels of one device before it is uploaded. Stateless.
class PresetPreprocessor : public AbstractPresetPreprocessor
{
public:
    PresetPreprocessor() = default;

    // One new preset: a copy of the given one with the channels the preset itself marks not installed muted, then
    // adapted to the device, then every output given a hardware number. Muting comes first, so that a channel the
    // preset left out stays silent even where the device has it.
    QList<DevicePreset *> process(const DevicePreset *preset, const DeviceData &deviceData) const override;
};

} // namespace Sorrelby
