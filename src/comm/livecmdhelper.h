#pragma once

#include "comm/base/tdevparheader.h"
#include "comm/tv2livecommandmsg.h"
#include "preset/devicevalue.h"
#include "preset/treeitemaddress.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtGlobal>

class Device;
class DevicePreset;
class SimpleCommandRequest;

// Live commands: one value of a device's active preset, named by its tree address, changed at once without a
// preset transfer. Covers the values of the amplifier and Sorrelby families (gains, delays, mutes, EQs, filters,
// compressors, microphone inputs, open-mic controllers and routing crosspoints) in both protocol generations.
//
// Builders read the value from the given preset. An address whose item the preset lacks throws
// ChildNotFoundError; a command that cannot carry the address is refused with a warning and a QelException, and a
// value that its item's description refuses, or that the value field cannot carry, with ValueOutOfRange
// (DeviceValue), so nothing half-built or wrapped reaches a device.
namespace QelComm {

// A second-generation live command: the message and the text payload behind it (empty for numeric values).
using V2LiveCmd = QPair<tV2LiveCommandMsg, QByteArray>;

// The longest address a second-generation message names: its first level plus one per level pair.
constexpr int MaxV2AddressLevels = tV2LiveCommandMsg::NLevelPairs + 1;

// First-generation parameter type of a tag, 0xFFFF for a tag without one; and the type of routing crosspoints.
constexpr quint16 V1NoParameterType = 0xFFFF;
constexpr quint16 V1RoutingParameterType = 37;
quint16 v1ParameterType(const QString &tag);
// Second-generation level code of a tag, 0 for a tag without one.
quint8 v2LevelCode(const QString &tag);
// The tag of a second-generation level code; empty for a code without one (0 among them).
QString v2LevelTag(quint8 code);

// Addresses below "device" and routing crosspoints ("matrix"). Other first tags give a command of type 0 after a
// warning. A device integer outside -32768..65535 does not fit the 16-bit value and is refused (ValueOutOfRange).
tDevParHeader buildV1LiveCmd(const TreeItemAddress &address, const DevicePreset *preset);
// flag: bit 0 of byte 1 (more values of the same element follow). Addresses deeper than MaxV2AddressLevels are
// refused.
V2LiveCmd buildV2LiveCmd(const TreeItemAddress &address, const DevicePreset *preset, bool flag);

// "[code, index]" per level pair up to the first unused one, then " -> " and the text payload or the value.
QString printV2LiveCmd(const V2LiveCmd &cmd);
// "Cmd" and the one command's text, or "Group { " with the texts joined by "; " and " }".
QString printV2LiveCmdGroup(const QVector<V2LiveCmd> &cmds);

// Requests that send the commands to the whole device; not yet sent, and like every request they delete
// themselves once ended. A device whose command factory is of the other generation throws a QelException when
// the request is sent.
SimpleCommandRequest *buildV1LiveRequest(Device *device, const tDevParHeader &header);
// All commands travel back to back in one message. No commands leave nothing to send: the request finishes.
SimpleCommandRequest *buildV2LiveRequest(Device *device, const QVector<V2LiveCmd> &cmds);

} // namespace QelComm

class PresetDescription;
class QVariant;

// The amplifier family's live commands: second-generation messages restricted to the level codes 1 to 15
// (input, output, eq, gain, eqtype, frequency, quality, active, mute, delay, phase-inversion, post-fir-delay,
// filter, characteristic, order) with a device integer as value.
namespace Zub {

constexpr quint8 MaxLiveModeLevelCode = 15;

// The level code of a tag in the amplifier family's messages, 0 for a tag without one.
quint8 liveModeLevelCode(const QString &tag);

// A one-level address, or one whose levels below the first all have a level code and fit into the message.
bool isLiveModeRelevant(const TreeItemAddress &address);
// One message carrying the device integer. An address deeper than the message holds is refused with a warning and
// a QelException.
tV2LiveCommandMsg buildLiveModeCmd(const TreeItemAddress &address, unsigned value, bool delayRecompute);
// The value converted to its device integer by the description of the address's last tag (DeviceValue): a value
// outside the item's range, or not finite, throws ValueOutOfRange. A tag the description does not know is refused
// like an address that does not fit.
tV2LiveCommandMsg buildLiveModeCmdFromVariant(const PresetDescription *description, const TreeItemAddress &address,
                                              const QVariant &value, bool delayRecompute);
// The same with the limits to check: a value computed from the preset is bounded by the device field only.
tV2LiveCommandMsg buildLiveModeCmdFromVariant(const PresetDescription *description, const TreeItemAddress &address,
                                              const QVariant &value, bool delayRecompute, DeviceValue::Limits limits);
// The message for the preset's item at the address, carrying its device integer as the 32-bit field does.
tV2LiveCommandMsg buildLiveModeCmdForItem(const TreeItemAddress &address, const DevicePreset *preset,
                                          bool delayRecompute);

// "[code, index]" per used pair and " -> value"; a group as printV2LiveCmdGroup lays it out.
QString printLiveModeCmd(const tV2LiveCommandMsg &msg);
QString printLiveModeCmdGroup(const QVector<tV2LiveCommandMsg> &group);

// The address a second-generation live command names below "device"; pairs whose code names no tag are skipped.
TreeItemAddress addressFromMsg(const tV2LiveCommandMsg &msg);

} // namespace Zub
