#pragma once

#include "preset/treeitemaddress.h"

#include <QList>
#include <QString>
#include <QStringList>

class DevicePreset;
class TreeItem;

// Channel groups of Sorrelby presets: channels of one tag ("input" or "output") that share a "group-id" act
// together. A channel address has two levels, device[0]/input[i] or device[0]/output[o].
namespace Sorrelby {

// Tags that stay each channel's own when a group is synchronised.
extern const QStringList Ungroupable;

// Whether the item is a value that group members share: a leaf of the description whose tag is not ungroupable.
bool isGroupable(const TreeItem *item);

// The channels of the tag whose group id is id; 0 for id 0, which means no group.
int nGroupMembers(const DevicePreset *preset, const QString &tag, int id);
// The group id of the channel that the address lies in; ChildNotFoundError when it has none.
int groupId(const DevicePreset *preset, const TreeItemAddress &address);
// Every channel of the channel's tag with the channel's group id, the channel included, in tree order. Here group 0
// is a group like any other, and a channel without a group id is in group 0.
QList<TreeItemAddress> channelsInGroup(const DevicePreset *preset, const TreeItemAddress &channel);
// Writes every groupable value of the channel back to itself through the description's rules, so that the rules
// can carry it to the other members.
void syncChannelToGroup(DevicePreset *preset, const TreeItemAddress &channel);
// Gives every groupable value of the channel the value of the first other member that has the same value address;
// a value no other member has stays.
void syncChannelFromGroup(DevicePreset *preset, const TreeItemAddress &channel);
// For an input: 0 when the phantom power of its group agrees, 1 when the input's is off while another member's is
// on, 2 when the input's is on while another member's is off. 0 for an output.
int getSyncWarning(const DevicePreset *preset, const TreeItemAddress &channel);

} // namespace Sorrelby
