#pragma once

#include "preset/treeitemaddress.h"
#include "preset/treeitembatchaddress.h"

#include <QString>
#include <QStringList>

#include <functional>

class AmplifierCharacteristic;
class DevicePreset;
class TreeItem;

// Helpers over the amplifier family's presets: the channel layout of their outputs, channel names, hardware inputs
// and outputs, converter levels and copies between presets. Values are written through the preset's writeValue, so
// the description's rules follow every change; several helpers write a value back unchanged only for that.
//
// Outputs are real (driving an amplifier channel) or virtual (a neighbouring loudspeaker way designed with them).
// The virtual outputs stand below ("LF") or above ("HF") the run of real outputs; an output's real position (its
// index minus the virtual outputs below) indexes the amplifier characteristic's per-output values.
namespace Zub {

// Channel layout.
//
// An output item without a "virtual" child, or whose "virtual" is false, is real.
bool isRealOutputItem(const TreeItem *output);
int nRealOutputs(const DevicePreset *preset);
// The outputs before the first real one (all of them when none is real).
int nVirtualOutputsBelow(const DevicePreset *preset);
// The virtual outputs after the first real one.
int nVirtualOutputsAbove(const DevicePreset *preset);
// Throws ChildNotFoundError for an output the preset lacks.
bool isOutputReal(const DevicePreset *preset, int output);
// Whether the output's input type is Off; false for a preset type without input types.
bool isOutputOff(const DevicePreset *preset, int output);
// The index of the address's last level minus the virtual outputs below; negative below the real outputs.
int realOutputPosition(const DevicePreset *preset, const TreeItemAddress &output);

// Adds a real output with default values at the end of the run of real outputs. The additions throw
// FailedChildCreationError, changing nothing, when the description allows no further output.
void addRealOutput(DevicePreset *preset);
// Removes the highest real output of the first run, if any, switching off the hardware outputs that carried it.
void removeRealOutput(DevicePreset *preset);
void addVirtualOutputAbove(DevicePreset *preset);
void addVirtualOutputBelow(DevicePreset *preset);
// Remove the last or the first output when it is virtual (nothing otherwise), then restoreDefaultXoverLockSetup.
void removeVirtualOutputAbove(DevicePreset *preset);
void removeVirtualOutputBelow(DevicePreset *preset);
// Turns the virtual outputs next to the real ones into real ones, or the highest real ones into virtual ones, and
// adds real outputs when that is not enough, until the preset has the requested number of real outputs (at least
// none). Hardware outputs that carried a real output turned virtual are switched off (-1).
void setNRealOutputs(DevicePreset *preset, int requested);
// After outputs were added: input types that the device does not offer become the first one it offers, and the
// input types, the output array, the crossover type and the lock flags are written back so that their rules run over
// the new layout.
void restoreConsistencyAfterAddingChannels(DevicePreset *preset);
// Rebuilds the inputs and the crossover locks from the outputs' input types (or, without input types, one lock
// between each pair of neighbouring outputs).
void restoreDefaultXoverLockSetup(DevicePreset *preset);
// Runs a change of the output layout whole or not at all: when a step of it is refused (an output or an input the
// description cannot hold), the preset is put back as it was and the reason returned; empty when the change was made.
QString changeLayoutWholly(DevicePreset *preset, const std::function<void()> &change);

// Channel names.
//
// "Out 2", "Virtual LF 1", "Virtual HF 1"; empty for an output the preset lacks.
QString nameForOutput(const DevicePreset *preset, int output);
// The names of all outputs in their order, as nameForOutput gives them, from one walk over the outputs.
QStringList namesForOutputs(const DevicePreset *preset);
// "2", "Virt LF 1", "Virt HF 1"; "-?-" below 0 and "???" beyond the outputs.
QString shortNameForOutput(const DevicePreset *preset, int output);
// The display name of the input's input type; empty without one.
QString nameForInput(const DevicePreset *preset, int input);
// The name of the input or output that the address's last level names.
QString nameForChannel(const DevicePreset *preset, const TreeItemAddress &channel);

// Hardware inputs and outputs.
//
// Whether the input feeds the output: their input types match (always, for a preset type without input types);
// false when the preset lacks either of them.
bool areConnected(const DevicePreset *preset, const TreeItemAddress &input, const TreeItemAddress &output);
// Writes the characteristic's hardware-output routing into device/hardwareoutput; without a fixed routing the
// preset gets the description's maximum number of hardware outputs, keeping the values of those it has. A preset
// type without hardware outputs is left alone. Throws ConfigurationError, changing nothing, when the preset's context
// gives no amplifier characteristic.
void configureHardwareOutputs(DevicePreset *preset);
// Points the DSP module's channels (device/output-map) at the outputs, the last channels first.
void generateDefaultVk5ChannelMapping(DevicePreset *preset);

// Output gain and converter levels of the output at the address. Each throws ConfigurationError when the preset's
// context gives no amplifier characteristic.
//
// From the output's "maxv" (-infinity for a voltage that is not positive), or, without "maxv", the characteristic's
// level for the output's real position.
double readDacOut_dBu(const DevicePreset *preset, const TreeItemAddress &output);
// Writes the output's "maxv" for the level; throws IllegalItemData, writing nothing, for a level that is not finite.
void writeDacOut(DevicePreset *preset, const TreeItemAddress &output, double level_dBu);
// The gain from the analog input to the loudspeaker terminals.
double totalGain_dB(const DevicePreset *preset, const TreeItemAddress &output);
// The characteristic that the preset's context holds under "amplifier-characteristic"; none when the preset has no
// context, or its context has no characteristic.
const AmplifierCharacteristic *amplifierCharacteristicOf(const DevicePreset *preset);

// Copies between presets.
//
// Writes each value of the source at the batch address into the same address of the target, through the target's
// rules. An address the target lacks throws; the values written before stay.
void copyValues(const DevicePreset *source, DevicePreset *target, const TreeItemBatchAddress &address);
// Replaces the target's items at the batch address by copies of the source's, appended after the remaining children
// of their parents, without the target's rules. Throws ChildNotFoundError, changing nothing, when the target lacks a
// parent of the copies.
void copyItems(const DevicePreset *source, DevicePreset *target, const TreeItemBatchAddress &address);
// Writes each output's "iirs-configurable" again through the rules, so that EQs and filters copied in without them
// take the flag their output gives them.
void reapplyIirConfigurability(DevicePreset *preset);

} // namespace Zub
