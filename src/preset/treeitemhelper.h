#pragma once

#include <QList>
#include <QSet>

#include <functional>

class TreeItem;

// Counters of DSP resources over preset tree items, and walks over subtrees. Children's values are read with
// TreeItem::getChildData, so a missing child counts like an inactive item or a count of 0.
namespace TreeItemHelper {

// Items that run in parallel share one budget: each set of positions in items costs as much as its most demanding
// item, and the sets add up. Positions outside items cost nothing.
int countParallelResources(const QList<TreeItem *> &items, const QList<QSet<int>> &sets,
                           const std::function<int(const TreeItem *)> &cost);

// One biquad per active "eq" child, (order + 1) / 2 per active "filter" child.
int nBiquadsForChannel(const TreeItem *channel);
int nActiveAutoEqsForChannel(const TreeItem *channel);
// The "taps" of the active "crossover-fir" children.
int nTaps(const TreeItem *item);
// The "delay" of every item, active or not.
int countDelaySamples(const QList<TreeItem *> &items);
// True for an empty list.
bool noneActive(const QList<TreeItem *> &items);

// The item and every item below it for which the predicate holds, in pre-order: an item before its children,
// children in their order.
QList<TreeItem *> filterSubtree(TreeItem *item, const std::function<bool(const TreeItem *)> &predicate);

} // namespace TreeItemHelper
