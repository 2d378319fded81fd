#pragma once

class Device;

namespace Zub {

// Where a preset being edited comes from: a device's preset (device set) or the project's preset in a row.
struct PresetAddr
{
    Device *device = nullptr;
    int row = -1;

    bool isProjectPreset() const { return !device && row >= 0; }
};

} // namespace Zub
