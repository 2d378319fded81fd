/*
 * Finds the locks around an output by walking the device's children, and builds the output's FIR
 * target from them. findOutputLocks does the search; xoverLockAddr picks one side of its result,
 * and buildChannelCrossoverTarget turns both sides into neighbour addresses and overlap shares. No
 * result is cached here.
 */
#include "zubxoverlocks.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>

namespace Zub {

using namespace TuvTags;

// For output 1 and two locks with the maps (0, 1) and (1, 2), the lower side becomes lock 0 with
// neighbour 0 and the higher side lock 1 with neighbour 2.
OutputLocks findOutputLocks(const DevicePreset *preset, int output)
{
    // Walked directly rather than through addresses: every FIR curve asks at every new preset state.
    OutputLocks result;
    OutputLocks::Side &lower = result.sides[LowerNeighbour];
    OutputLocks::Side &higher = result.sides[HigherNeighbour];
    // Counts lock items only, so it is the index that lockAddr expects, not the position among all
    // children.
    int j = 0;
    for (const TreeItem *lock : preset->deviceItem()->childItems()) {
        if (lock->description()->xmlTag() != XoverLock)
            continue;
        int map[2] = {0, 0};
        // Needed because 0 is a valid output: the count tells a missing entry from one that names
        // output 0.
        int entries = 0;
        for (const TreeItem *c : lock->childItems()) {
            if (c->description()->xmlTag() == OutputMap) {
                map[entries++] = DevicePreset::itemValue(c).toInt();
                if (entries == 2)
                    break;
            }
        }
        // The first match on a side wins. A lone entry is entry 0, so it can never supply a lower
        // side.
        if (lower.lock < 0 && entries == 2 && map[1] == output)
            lower = {j, map[0], true};
        if (higher.lock < 0 && entries > 0 && map[0] == output)
            higher = entries == 2 ? OutputLocks::Side {j, map[1], true} : OutputLocks::Side {j, -1, false};
        if (lower.lock >= 0 && higher.lock >= 0)
            break;
        ++j;
    }
    return result;
}

TreeItemAddress lockAddr(int lock)
{
    return TreeItemAddress {Device, XoverLock, lock};
}

TreeItemAddress crossoverAddr(int output)
{
    return TreeItemAddress {Device, Output, output, CrossoverFir};
}

TreeItemAddress xoverLockAddr(const DevicePreset *preset, int output, LockTo side)
{
    const int lock = findOutputLocks(preset, output).side(side).lock;
    return lock < 0 ? TreeItemAddress() : lockAddr(lock);
}

TreeItemAddress neighbourAddr(const DevicePreset *preset, const TreeItemAddress &lock, LockTo side)
{
    // The side is seen from the asking output, so its lower neighbour is the lock's entry 0.
    const int entry = side == LowerNeighbour ? 0 : 1;
    return crossoverAddr(preset->readValue(lock.child(OutputMap, entry)).toInt());
}

QelAlgo::ChannelCrossoverTarget buildChannelCrossoverTarget(const DevicePreset *preset, int output)
{
    QelAlgo::ChannelCrossoverTarget target(preset, outputAddress(output).child(CrossoverFir));
    const OutputLocks locks = findOutputLocks(preset, output);
    for (const LockTo side : {LowerNeighbour, HigherNeighbour}) {
        const OutputLocks::Side &found = locks.side(side);
        if (found.lock < 0)
            continue;
        const TreeItemAddress lock = lockAddr(found.lock);
        if (!preset->readValue(lock.child(OverlapActive)).toBool())
            continue;
        // Without the other entry the read of it throws, as it always did.
        const TreeItemAddress neighbour
            = found.hasNeighbour ? crossoverAddr(found.neighbour) : neighbourAddr(preset, lock, side);
        if (!preset->hasAddress(neighbour)) {
            qWarning().noquote() << "The crossover lock" << lock.toString() << "of output" << output
                                 << "names no other output; its overlap is not compensated";
            continue;
        }
        // The two outputs of a lock get shares that add up to 1: with a ratio of 0.3 the upper
        // output passes 0.3 and the lower one 0.7.
        const double ratio = preset->readValue(lock.child(OverlapRatio)).toDouble();
        if (side == LowerNeighbour)
            target.compensateLowerNeighbour(neighbour, ratio);
        else
            target.compensateHigherNeighbour(neighbour, 1.0 - ratio);
    }
    return target;
}

} // namespace Zub
