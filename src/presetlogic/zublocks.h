#pragma once

#include "preset/preseterrorreport.h"
#include "preset/treeitemaddress.h"
#include "preset/treeitembatchaddress.h"

#include <QList>
#include <QPair>
#include <QVariant>

class DevicePreset;

// The lock flags of amplifier presets (ZubPresetDescription::Locks): what each one ties together and what must hold
// while it is set. The write rule keeps the tied items equal, the input-type rule clears locks that no longer hold and
// the error reports name them.
namespace Zub {

// An address that must hold a value while a lock is set.
using LockPrecondition = QPair<TreeItemAddress, QVariant>;

// The items the lock flag at the address ties: every output's crossover target delay for delay-locked, every target
// SPL for spl-locked, and for the flags of a crossover lock the upper edge of the output below and the lower edge of
// the output above (xoverPairAddress with the lock's two output maps). A crossover lock whose output maps do not
// both name an output (a negative map) ties nothing: a wildcard there would tie the edges of every output. Empty for
// an address that is no lock flag.
TreeItemBatchAddress lockedItemsAddress(const TreeItemAddress &lock, const DevicePreset *preset);
// What must hold besides while the flag is set: the output above a crossover lock must not be low-pass only. Empty
// for the device-wide locks.
QList<LockPrecondition> lockPreconditions(const TreeItemAddress &lock, const DevicePreset *preset);
// Whether the lock, set or not, would be broken in the preset: a precondition's address is missing or holds another
// value, or the tied items disagree as device integers (so values that encode alike count as equal).
bool isLockBroken(const DevicePreset *preset, const TreeItemAddress &lock);
// One inconsistency report per set lock flag that is broken, in the order of ZubPresetDescription::Locks.
QList<PresetErrorReport> lockErrorReports(const DevicePreset *preset);

} // namespace Zub
