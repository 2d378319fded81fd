#include "zubxoverlocks.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"

#include <QDebug>

namespace Zub {

using namespace TuvTags;

TreeItemAddress xoverLockAddr(const DevicePreset *preset, int output, LockTo side)
{
    const int entry = side == LowerNeighbour ? 1 : 0;
    // Walked directly rather than through a batch address: every FIR curve asks at every new preset state.
    const QList<TreeItem *> locks = preset->deviceItem()->childrenByXmlTag(XoverLock);
    for (int j = 0; j < locks.size(); ++j) {
        const TreeItem *lock = locks.at(j);
        if (lock->childCountByXmlTag(OutputMap) > entry
            && DevicePreset::itemValue(lock->child(OutputMap, entry)).toInt() == output)
            return TreeItemAddress {Device, XoverLock, j};
    }
    return {};
}

TreeItemAddress neighbourAddr(const DevicePreset *preset, const TreeItemAddress &lock, LockTo side)
{
    const int entry = side == LowerNeighbour ? 0 : 1;
    const int neighbour = preset->readValue(lock.child(OutputMap, entry)).toInt();
    return TreeItemAddress {Device, Output, neighbour, CrossoverFir};
}

QelAlgo::ChannelCrossoverTarget buildChannelCrossoverTarget(const DevicePreset *preset, int output)
{
    QelAlgo::ChannelCrossoverTarget target(preset, outputAddress(output).child(CrossoverFir));
    for (const LockTo side : {LowerNeighbour, HigherNeighbour}) {
        const TreeItemAddress lock = xoverLockAddr(preset, output, side);
        if (lock.isEmpty() || !preset->readValue(lock.child(OverlapActive)).toBool())
            continue;
        const TreeItemAddress neighbour = neighbourAddr(preset, lock, side);
        if (!preset->hasAddress(neighbour)) {
            qWarning().noquote() << "The crossover lock" << lock.toString() << "of output" << output
                                 << "names no other output; its overlap is not compensated";
            continue;
        }
        const double ratio = preset->readValue(lock.child(OverlapRatio)).toDouble();
        if (side == LowerNeighbour)
            target.compensateLowerNeighbour(neighbour, ratio);
        else
            target.compensateHigherNeighbour(neighbour, 1.0 - ratio);
    }
    return target;
}

} // namespace Zub
