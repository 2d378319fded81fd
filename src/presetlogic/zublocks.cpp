/*
 * Works out what a lock flag ties together and whether the preset still honours it.
 * lockErrorReports goes through the flags and passes the set ones to isLockBroken, which tests the
 * preconditions first and then compares the tied items. Which items those are follows from the
 * flag's tag and, for a crossover lock, from the two output maps stored beside the flag.
 */
#include "zublocks.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetdescription.h"

namespace Zub {

namespace {

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

bool isXoverLockFlag(const QString &tag)
{
    return tag == FrequencyLocked || tag == OrderLocked || tag == CharacteristicLocked;
}

// The crossover value a flag of a crossover lock ties.
QString lockedXoverTag(const QString &flag)
{
    if (flag == FrequencyLocked)
        return Frequency;
    if (flag == OrderLocked)
        return Order;
    // Any other tag ends up here too, so callers have to test isXoverLockFlag first, as
    // lockedItemsAddress does.
    return Characteristic;
}

// Output map 0 or 1 of the crossover lock item the flag belongs to; -1 when the item has none.
int outputMapOfLock(const DevicePreset *preset, const TreeItemAddress &lock, int which)
{
    // The map items are siblings of the flag, hence the step up to the parent.
    const TreeItemAddress map = lock.parent().child(OutputMap, which);
    return preset->hasAddress(map) ? preset->readValue(map).toInt() : -1;
}

} // namespace

TreeItemBatchAddress lockedItemsAddress(const TreeItemAddress &lock, const DevicePreset *preset)
{
    const QString &tag = lock.lastTag();
    if (tag == DelayLocked)
        return TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, TargetDelay};
    if (tag == SplLocked)
        return TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, TargetSpl};
    if (!isXoverLockFlag(tag))
        return {};
    const int below = outputMapOfLock(preset, lock, 0);
    const int above = outputMapOfLock(preset, lock, 1);
    if (below < 0 || above < 0)
        return {};
    // For a frequency flag whose maps are 1 and 2, this is the Frequency value on both sides of
    // the crossover between outputs 1 and 2.
    return xoverPairAddress(lockedXoverTag(tag), below, above);
}

QList<LockPrecondition> lockPreconditions(const TreeItemAddress &lock, const DevicePreset *preset)
{
    if (!lock.contains(XoverLock))
        return {};
    const int above = outputMapOfLock(preset, lock, 1);
    return {LockPrecondition(TreeItemAddress {Device, Output, above, CrossoverFir, LowPassOnly}, false)};
}

bool isLockBroken(const DevicePreset *preset, const TreeItemAddress &lock)
{
    const QList<LockPrecondition> preconditions = lockPreconditions(lock, preset);
    for (const LockPrecondition &condition : preconditions) {
        if (!preset->hasAddress(condition.first) || preset->readValue(condition.first) != condition.second)
            return true;
    }
    const QList<TreeItem *> tied = preset->itemsForAddress(lockedItemsAddress(lock, preset));
    for (const TreeItem *item : tied) {
        // Comparing with the first item is enough, since items equal to it are equal to each
        // other. With no tied items the loop body does not run, so first() is not called on an
        // empty list and the lock counts as unbroken.
        if (item->binaryExportValue() != tied.first()->binaryExportValue())
            return true;
    }
    return false;
}

QList<PresetErrorReport> lockErrorReports(const DevicePreset *preset)
{
    QList<PresetErrorReport> reports;
    // Only the locks that are set need their address.
    const QList<TreeItem *> locks = preset->itemsForAddress(ZubPresetDescription::Locks);
    for (const TreeItem *item : locks) {
        // isLockBroken does not look at the flag's own value, so unset locks have to be skipped
        // here.
        if (!DevicePreset::itemValue(item).toBool())
            continue;
        const TreeItemAddress lock = preset->addressForItem(item);
        if (isLockBroken(preset, lock))
            reports.append(PresetErrorReport {ZubPresetDescription::InconsistentValues, {lock}});
    }
    return reports;
}

} // namespace Zub
