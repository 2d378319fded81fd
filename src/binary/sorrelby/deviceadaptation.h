#pragma once

#include <QString>

class DeviceData;
class DevicePreset;
class TreeItem;

// Adapting a Sorrelby preset to the channels a device has installed. Channels are the "input" and "output" children
// of the device item; the first 16 of each are the device's own, from index 16 on they are Dante channels. Every
// function stops at the preset's last channel, so a preset with fewer channels than a device loses nothing and
// gains nothing. Values are written into the tree directly, past the description's rules.
namespace Sorrelby {

// Feature bits of a device (DeviceData::hasFeature) that decide its channels.
enum ChannelFeature {
    FourMoreInputsFeature = 0, // 4 more inputs, without SixteenInputsFeature
    FourFurtherInputsFeature = 1, // 4 more inputs, without SixteenInputsFeature
    SixteenInputsFeature = 2, // 16 inputs, inputs 9 to 16 on digital hardware numbers
    EightMoreOutputsFeature = 3, // 8 more outputs, without SixteenOutputsFeature
    SixteenOutputsFeature = 4, // 16 outputs, outputs 9 to 16 on digital hardware numbers
    DanteFeature = 5,
};

constexpr int NonDanteChannels = 16;
// Hardware numbers from 16 on are digital; channels 9 to 16 carried digitally, and Dante outputs, sit 8 above
// their index.
constexpr int FirstDigitalHardwareNumber = 16;
constexpr int DigitalHardwareOffset = 8;

// Installs the device's own channels, sets their hardware numbers and switches the Dante channels; on firmware
// older than 1.2.0.102, which cannot exclude a crosspoint from delay, every excluded crosspoint becomes a plain one
// with delay 0.
void adaptPresetToDevice(DevicePreset *preset, const DeviceData &data);
// Mutes every input and output whose "installed" is false or missing.
void muteNotInstalledChannels(DevicePreset *preset);
// Gives every output without a hardware number its default: its index, or index + 8 from 16 on.
void supplementHardwareOutputs(DevicePreset *preset);
// Channels 0 to 15 of the tag ("input" or "output"): the first count installed, the others not; channels 8 to 15 on
// hardware numbers 16 to 23 when digital, else on their own index.
void trimNonDanteChannels(DevicePreset *preset, const QString &tag, int count, bool digital9To16);
void setDanteInstalled(DevicePreset *preset, bool installed);
// The "installed" of input 16; ChildNotFoundError when the preset has no input 16.
bool isDanteInstalled(const DevicePreset *preset);
// The installed channels of the tag counted from channel 0 up to the first one not installed: 0 to 16.
int nInstalledNonDanteChannels(const DevicePreset *preset, const QString &tag);
// Whether channel 12 of the tag has a digital hardware number; ChildNotFoundError when the preset has no channel 12.
bool isDigital9To16(const DevicePreset *preset, const QString &tag);
// An input (output) whose hardware number is analog; false for any other item and for a channel without a
// hardware-number child.
bool isAnalogInput(const TreeItem *item);
bool isAnalogOutput(const TreeItem *item);

} // namespace Sorrelby
