#pragma once

#include "algo/iirfilter.h"

#include <memory>

class TreeItem;
class TreeItemDescription;
struct tBiquad;

// Crossover filters of amplifier images: the device runs a "filter" item as the second-order sections of its IIR
// design, one biquad slot each.
namespace ZubBin {

// Slots of a filter of the given order: (order + 1) / 2, none for an order of 0 or less.
int sectionSlotCount(int order);

// The design of the item (QelAlgo::buildFilterFromFilterItem). A design that cannot be built (an odd Linkwitz-Riley
// order, a Bessel order beyond its table, an unknown type or characteristic) is refused with TreeImportFailure
// naming the item's place in its tree and the reason.
std::unique_ptr<QelAlgo::IirFilter> designFilter(const TreeItem *filter);

// Marks the slot active and stores section index of the filter's design: its frequency, quality and type; the
// slot's other bits stay. The device integers come from the descriptions of "frequency" and "quality";
// ValueOutOfRange for a section whose values its fields cannot hold.
void writeSection(const TreeItem *filter, int index, const QelAlgo::BiquadFilter &section, tBiquad &slot,
                  const TreeItemDescription *frequency, const TreeItemDescription *quality);

} // namespace ZubBin
