#pragma once

#include "preset/presetinfolist.h"

#include <QString>
#include <QVector>

class DevicePreset;
class TreeItemAddress;

// A user preset layered on a factory preset of the device, its base preset: the user preset names its base
// preset and carries only the values that the base preset leaves to the user (gains, mutes, delays, phase
// inversions, stereo links, and the EQs, filters and output limiters that the base preset flags as the user's).
namespace Zub {

// Names the base preset: device/base/name and device/base/preset-idx, through the description.
void setPresetReference(DevicePreset *userPreset, const QString &baseName, int baseIndex);

// The base preset that the user preset names (device/base/preset-idx), a factory preset.
PresetInfoList::Index basePresetIndex(const DevicePreset *userPreset);

// Writes the user preset's values into the base preset: the result is the preset that runs while the user preset
// is active. The k-th user EQ (or filter) of a channel goes into the k-th of the base channel's EQs (filters)
// flagged "is-special"; the output limiters and load values go into the base output's first band limiters when the
// output is "limiter-configurable". Throws ChildNotFoundError, with the values written so far left in place, when
// the two presets' structures do not match.
void applyToBasePreset(const DevicePreset *userPreset, DevicePreset *basePreset);

// Shapes the user preset after the base preset: its inputs, stereo links and outputs, on each channel as many EQs
// and filters as the base channel flags "is-special", and the output limiters and load values where the base
// output is "limiter-configurable". Sets each output's "active" to the base output's "is-special"; existing items
// keep their values, new ones get their defaults.
void adaptStructureToBasePreset(DevicePreset *userPreset, const DevicePreset *basePreset);

// Fills a user preset from a factory preset of the structure it was adapted to (the base preset or the device's
// active preset running on it). Stereo links are switched off first and restored last, so every input gets its
// own value. Throws ChildNotFoundError, with the values written so far left in place, when the structures differ.
void restoreDefaultValues(DevicePreset *userPreset, const DevicePreset *sourcePreset);

// Resets one user EQ to the base preset's EQ it stands for. A base channel without that EQ changes nothing and
// logs a warning.
void restoreEqValues(DevicePreset *userPreset, const DevicePreset *basePreset, const TreeItemAddress &eqAddress);

// The positions among the output's user-controllable biquads that run the user filter: the user EQs come first,
// then each "is-special" base filter takes (max-order + 1) / 2 positions whatever its order. Empty without a base
// preset in the user preset's context or without a matching base filter.
QVector<int> biquadIndicesForFilter(const DevicePreset *userPreset, const TreeItemAddress &filterAddress);

// Whether stereo link `link` is on while its inputs link and link + 1 differ in mute, gain, delay or EQ values,
// compared as device integers; a surplus EQ of either input differs when it is active.
bool isSyncNeededForLink(const DevicePreset *userPreset, int link);
// Makes input target equal to input source in those values; surplus EQs of either input are switched off.
void resyncInputs(DevicePreset *userPreset, int source, int target);

} // namespace Zub
