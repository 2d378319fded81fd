#pragma once

#include "preset/preseterrorreport.h"

#include <QList>

class DevicePreset;

// The checks of an amplifier preset's error reports (ZubPresetDescription::buildErrorReports) that stand on their
// own. They only read the preset and its context; a violated rule becomes a result, never an exception.
namespace Zub {

// Whether every output fits the device's crossover type, the counterpart of adapting the preset to it. An unknown
// type logs "Unknown xoverType" critically and is inconsistent.
bool checkXoverConsistency(const DevicePreset *preset);
// Whether the output's band limiters fit its limiter type. An unknown type logs "Unknown limiterType" critically and
// is inconsistent.
bool checkLimiterConsistency(const DevicePreset *preset, int output);
// Inconsistencies of the input types: outputs playing an input the device type does not offer (first address the
// context's "available-inputs"; not checked without a context that answers it), duplicate inputs, inputs no output
// needs and inputs some output needs that no input provides.
QList<PresetErrorReport> inputTypeErrorReports(const DevicePreset *preset);
// The preset against the amplifier characteristic of its context, each report naming the context's
// "amplifier-characteristic" first: hardware outputs and the number of real outputs that do not fit (kind 2, or
// kind 1 for one hardware output's routing), and per real output an impedance below the minimum, a maximum power,
// gain or voltage other than the characteristic's (kind 1). None without a characteristic. A DSP module preset may
// have fewer real outputs than the characteristic, not more.
QList<PresetErrorReport> characteristicErrorReports(const DevicePreset *preset);

} // namespace Zub
