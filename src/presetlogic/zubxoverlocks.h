#pragma once

#include "algo/preset/channelcrossovertarget.h"
#include "preset/treeitemaddress.h"

class DevicePreset;

// The crossover locks that tie two outputs across their common crossover: finding the lock of an output, the other
// output of a lock, and the FIR design target of an output with the overlap compensation its locks ask for.
namespace Zub {

// Which side of an output a lock is looked for on. A lock's "output-map" entry 0 names the output below the
// crossover, entry 1 the output above it.
enum LockTo {
    LowerNeighbour = 0,
    HigherNeighbour = 1,
};

// The first lock (device[0]/xover-lock[j]) that ties the output to a neighbour on that side; empty when none does.
TreeItemAddress xoverLockAddr(const DevicePreset *preset, int output, LockTo side);
// The "crossover-fir" item of the lock's other output; the index is not checked.
TreeItemAddress neighbourAddr(const DevicePreset *preset, const TreeItemAddress &lock, LockTo side);
// The target of the output's "crossover-fir" item, compensated for every active overlap of its locks, the lower
// side first. A lock whose other entry names no output is skipped with a warning. Throws ChildNotFoundError when the
// output has no crossover item.
QelAlgo::ChannelCrossoverTarget buildChannelCrossoverTarget(const DevicePreset *preset, int output);

} // namespace Zub
