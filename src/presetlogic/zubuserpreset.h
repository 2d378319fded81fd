#pragma once

#include "preset/presetinfolist.h"

class DevicePreset;

// A user preset layered on a factory preset of the device, its base preset: the user preset names its base
// preset and carries only the values that the base preset leaves to the user (gains, mutes, delays, phase
// inversions, stereo links, and the EQs, filters and output limiters that the base preset flags as the user's).
namespace Zub {

// The base preset that the user preset names (device/base/preset-idx), a factory preset.
PresetInfoList::Index basePresetIndex(const DevicePreset *userPreset);

// Writes the user preset's values into the base preset: the result is the preset that runs while the user preset
// is active. The k-th user EQ (or filter) of a channel goes into the k-th of the base channel's EQs (filters)
// flagged "is-special"; the output limiters and load values go into the base output's first band limiters when the
// output is "limiter-configurable". Throws ChildNotFoundError, with the values written so far left in place, when
// the two presets' structures do not match.
void applyToBasePreset(const DevicePreset *userPreset, DevicePreset *basePreset);

} // namespace Zub
