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

// The locks of one output on both sides, indexed by LockTo, found in one walk over the device's locks.
struct OutputLocks
{
    struct Side
    {
        // The position j of the first lock device[0]/xover-lock[j] that ties the output on this side; -1 when none.
        int lock = -1;
        // The output the lock's other "output-map" entry names, unchecked; only with hasNeighbour.
        int neighbour = -1;
        // False for a lock whose map lacks the other entry (only an entry 0 naming the output).
        bool hasNeighbour = false;

        bool operator==(const Side &o) const
        {
            return lock == o.lock && neighbour == o.neighbour && hasNeighbour == o.hasNeighbour;
        }
    };
    Side sides[2];

    const Side &side(LockTo s) const { return sides[s]; }
    bool operator==(const OutputLocks &o) const { return sides[0] == o.sides[0] && sides[1] == o.sides[1]; }
    bool operator!=(const OutputLocks &o) const { return !(*this == o); }
};

// Throws ChildNotFoundError when the preset has no device item.
OutputLocks findOutputLocks(const DevicePreset *preset, int output);
TreeItemAddress lockAddr(int lock);
// The "crossover-fir" item of an output.
TreeItemAddress crossoverAddr(int output);

// The first lock (device[0]/xover-lock[j]) that ties the output to a neighbour on that side; empty when none does.
TreeItemAddress xoverLockAddr(const DevicePreset *preset, int output, LockTo side);
// The "crossover-fir" item of the lock's other output; the index is not checked.
TreeItemAddress neighbourAddr(const DevicePreset *preset, const TreeItemAddress &lock, LockTo side);
// The target of the output's "crossover-fir" item, compensated for every active overlap of its locks, the lower
// side first. A lock whose other entry names no output is skipped with a warning. Throws ChildNotFoundError when the
// output has no crossover item.
QelAlgo::ChannelCrossoverTarget buildChannelCrossoverTarget(const DevicePreset *preset, int output);

} // namespace Zub
