#pragma once

#include "algo/iirfilter.h"

#include <memory>

class TreeItem;

// Filters built from the items of a preset tree. They live on the default grid (48000 Hz, 8193 bins).
namespace QelAlgo {

// The IIR low or high pass of a "filter" item: its "filtertype", "frequency", "characteristic" and "order". The
// "active" and "max-order" children are not looked at. A missing "filtertype" or "characteristic" child throws
// ChildNotFoundError; a design the filter cannot build throws the design's bare text (see IirFilter).
std::unique_ptr<IirFilter> buildFilterFromFilterItem(const TreeItem *filter);

} // namespace QelAlgo
