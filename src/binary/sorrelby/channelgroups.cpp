/*
 * Finds the channels that share a group id and copies values between them. The group functions
 * work on addresses cut to the two channel levels, and isGroupable decides which leaves below take
 * part. syncChannelToGroup writes the channel's own values again, whereas syncChannelFromGroup
 * pulls values in from the other members. Both collect their addresses before the first write and
 * test them again later, because a write can reshape the tree.
 */
#include "channelgroups.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"

#include <QVariant>
#include <QVector>

namespace Sorrelby {

// Since GroupId is in this list, a sync does not write the membership it is based on.
const QStringList Ungroupable {TuvTags::Automixer,      TuvTags::Nr,   TuvTags::Installed, TuvTags::Hardwareinput,
                               TuvTags::Hardwareoutput, TuvTags::Name, TuvTags::GroupId};

namespace {

constexpr int ChannelLevels = 2;

// The addresses of the channel's groupable values, in pre-order. Taken as addresses before anything is written, so
// that rules which reshape the tree cannot leave a stale item behind.
QList<TreeItemAddress> groupableValues(const DevicePreset *preset, const TreeItemAddress &channel)
{
    // filterSubtree yields items, which are turned into addresses at once; no item pointer
    // outlives this loop.
    QList<TreeItemAddress> addresses;
    for (const TreeItem *item : TreeItemHelper::filterSubtree(preset->itemForAddress(channel), isGroupable))
        addresses.append(preset->addressForItem(item));
    return addresses;
}

} // namespace

bool isGroupable(const TreeItem *item)
{
    return item->description()->isLeaf() && !Ungroupable.contains(item->xmlTag());
}

int nGroupMembers(const DevicePreset *preset, const QString &tag, int id)
{
    // Without this exit, all ungrouped channels of the tag would be counted as one group.
    if (id == 0)
        return 0;
    const QVariantList ids = readValues(
        preset, TreeItemBatchAddress {TuvTags::Device, tag, TreeItemBatchAddress::Wildcard(), TuvTags::GroupId});
    int n = 0;
    for (const QVariant &value : ids) {
        if (value.toInt() == id)
            ++n;
    }
    return n;
}

int groupId(const DevicePreset *preset, const TreeItemAddress &address)
{
    // Cutting the address to the channel first lets callers pass the address of a value deep
    // inside the channel.
    return preset->readValue(address.upToLevel(ChannelLevels).child(TuvTags::GroupId)).toInt();
}

QList<TreeItemAddress> channelsInGroup(const DevicePreset *preset, const TreeItemAddress &channel)
{
    const int id = groupId(preset, channel);
    const TreeItemAddress parent = channel.parent();
    const QList<TreeItem *> siblings
        = preset->itemsForAddress(TreeItemBatchAddress {parent, channel.lastTag(), TreeItemBatchAddress::Wildcard()});
    QList<TreeItemAddress> members;
    for (const TreeItem *sibling : siblings) {
        if (sibling->getChildData(TuvTags::GroupId).toInt() == id)
            members.append(preset->addressForItem(sibling));
    }
    return members;
}

void syncChannelToGroup(DevicePreset *preset, const TreeItemAddress &channel)
{
    for (const TreeItemAddress &address : groupableValues(preset, channel)) {
        // An earlier write in this loop may have removed the address.
        if (preset->hasAddress(address))
            preset->writeValue(address, preset->readValue(address));
    }
}

void syncChannelFromGroup(DevicePreset *preset, const TreeItemAddress &channel)
{
    const QList<TreeItemAddress> leaves = groupableValues(preset, channel);
    QList<TreeItemAddress> others = channelsInGroup(preset, channel);
    // The channel would otherwise be found as its own source. For input 1 in a group of inputs 0,
    // 1 and 3, the sources are 0 and then 3.
    others.removeOne(channel);
    for (const TreeItemAddress &leaf : leaves) {
        const TreeItemAddress relative = leaf.relativeFromLevel(ChannelLevels);
        for (const TreeItemAddress &member : qAsConst(others)) {
            const TreeItemAddress candidate = member.descendant(relative);
            if (preset->hasAddress(candidate)) {
                if (preset->hasAddress(leaf))
                    preset->writeValue(leaf, preset->readValue(candidate));
                // The first member that has the value decides, even if the leaf itself has gone in
                // the meantime.
                break;
            }
        }
    }
}

int getSyncWarning(const DevicePreset *preset, const TreeItemAddress &channel)
{
    if (channel.lastTag() != TuvTags::Input)
        return 0;
    TreeItemBatchAddress phantomPowers;
    for (const TreeItemAddress &member : channelsInGroup(preset, channel))
        phantomPowers << member.child(TuvTags::PhantomPower);
    const QVector<bool> values = readBoolValues(preset, phantomPowers);
    // One value unlike the first is enough for a disagreement: on, on, off has first on and
    // contains off. A lone member cannot disagree with itself.
    if (values.isEmpty() || !values.contains(!values.first()))
        return 0;
    return 1 + int(preset->readValue(channel.child(TuvTags::PhantomPower)).toBool());
}

} // namespace Sorrelby
