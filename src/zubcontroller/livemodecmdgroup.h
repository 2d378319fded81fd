#pragma once

#include "comm/tv2livecommandmsg.h"
#include "preset/treeitemaddress.h"

#include <QVector>

class DevicePreset;

namespace Zub {

// Every message one changed address of a user preset needs, the preset already holding the new value: the item
// itself; for a filter value also the EQ bands of the base preset that run the filter (type, frequency and quality
// of each section and each band's "active"); for a post-FIR delay, in front, the output delay with the base
// preset's pre-FIR delay added. Throws what the preset lookups and the filter design throw.
QVector<tV2LiveCommandMsg> buildLiveModeCmdGroup(const TreeItemAddress &address, const DevicePreset *preset,
                                                 bool delayRecompute);

} // namespace Zub
