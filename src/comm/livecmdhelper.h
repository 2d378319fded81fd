#pragma once

#include "comm/base/tdevparheader.h"
#include "comm/tv2livecommandmsg.h"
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
// ChildNotFoundError; a command that cannot carry the address or the value is refused with a warning and a
// QelException, so nothing half-built reaches a device.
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
// warning. A device integer outside -32768..65535 does not fit the 16-bit value and is refused.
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

namespace Zub {

// The address a second-generation live command names below "device"; pairs whose code names no tag are skipped.
TreeItemAddress addressFromMsg(const tV2LiveCommandMsg &msg);

} // namespace Zub
