#pragma once

#include <QList>

class DeviceData;
class DevicePreset;

// Adapts a preset to one concrete device before it is uploaded.
class AbstractPresetPreprocessor
{
public:
    AbstractPresetPreprocessor() = default;
    AbstractPresetPreprocessor(const AbstractPresetPreprocessor &) = delete;
    AbstractPresetPreprocessor &operator=(const AbstractPresetPreprocessor &) = delete;
    virtual ~AbstractPresetPreprocessor();

    // New presets derived from the given one for that device, owned by the caller; an empty list when the preset
    // goes to the device as it is.
    virtual QList<DevicePreset *> process(const DevicePreset *preset, const DeviceData &deviceData) const = 0;
};
