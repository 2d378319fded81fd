#pragma once

#include "preset/treeitemaddress.h"

#include <QVariant>

class DevicePreset;

// The steps of the amplifier family's write rule (ZubPresetDescription::writeValue) that work on their own. Writes
// "through the rules" go through DevicePreset::writeValue; "direct" writes set the tree item and run no rule.
namespace Zub {

// Speed of sound of the measurement set-up, m/s.
inline constexpr double SpeedOfSound = 343.57;
// Delays in samples are counted at this rate whatever the preset's sample rate.
inline constexpr double DelayCountRate = 48000.0;

// The device's crossover type, device/xover-type.
enum XoverType : int {
    XoverOff = 0,
    XoverFirWithoutCompensation = 1,
    XoverFirWithCompensation = 2,
    XoverIir = 3,
    XoverCustom = 4,
};

// An output's limiter type, "limiter-type".
enum LimiterType : int {
    LimiterSimple = 0,
    LimiterTwoBand = 1,
    LimiterCustom = 2,
    LimiterOff = 3,
};

// The value written to the address as an int: enumerated items take an index of their value list or one of its texts
// (a text the item does not list throws IllegalItemData), other items their value converted to int.
int writtenInteger(const DevicePreset *preset, const TreeItemAddress &address, const QVariant &value);

// Switches the band limiters of the output for the limiter type and, for the types that fix them, clears the
// output's "limiter-configurable" through the rules.
void adaptPresetToLimiterType(DevicePreset *preset, const TreeItemAddress &output, int type);

// With the output's crossover FIR active and built by algorithm 0 or 2, writes its "pre-fir-delay" (samples at
// 48 kHz) through the rules: the target delay less half the FIR's length and less the delay the measurement carries
// beyond the microphone distance, at least 0.
void updateAutoPreFirDelay(DevicePreset *preset, int output);

// The input-type rule, run before an output's new input type is stored: the device's inputs become the hardware
// inputs that the outputs need (in ascending order, their types set direct), the crossover locks pair the outputs of
// equal input types again, and set locks that no longer hold are cleared direct. Throws FailedChildCreationError,
// changing nothing, when the outputs need more inputs than the device has.
void adaptPresetToOutputInputType(DevicePreset *preset, int output, int type);

// Algorithm id 2 marks a crossover FIR built for the current settings; a change of them sets it back to 0, direct.
void clearAlgorithmIds(DevicePreset *preset);
// Sets the output's algorithm id to 0, direct: always, or only where it is 2.
void clearAlgorithmIdOfOutput(DevicePreset *preset, int output, bool always);

} // namespace Zub
