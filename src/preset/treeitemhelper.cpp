/*
 * Counts what the items of a preset tree consume and collects items by predicate. The per-channel
 * counts share one summing helper, which looks at direct children only, and differ in the tag and
 * the value they add. The subtree search recurses through all levels instead.
 */
#include "treeitemhelper.h"

#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <algorithm>

namespace {

bool isActive(const TreeItem *item)
{
    return item->getChildData(TuvTags::Active).toBool();
}

int childInt(const TreeItem *item, const QString &tag)
{
    return item->getChildData(tag).toInt();
}

// Sums the value of the tag over the children with the child tag whose "active" child is true.
int sumOverActiveChildren(const TreeItem *item, const QString &childTag,
                          const std::function<int(const TreeItem *)> &value)
{
    int sum = 0;
    for (const TreeItem *child : item->childItems()) {
        if (child->xmlTag() == childTag && isActive(child))
            sum += value(child);
    }
    return sum;
}

// Descends even below an item the predicate rejects; a parent precedes its descendants in the
// result.
void collectPreOrder(TreeItem *item, const std::function<bool(const TreeItem *)> &predicate, QList<TreeItem *> &out)
{
    if (predicate(item))
        out.append(item);
    for (TreeItem *child : item->childItems())
        collectPreOrder(child, predicate, out);
}

} // namespace

namespace TreeItemHelper {

// Each set holds positions in items and adds only its highest cost: costs 3, 5, 2 with sets {0, 1}
// and {2} give 5 + 2 = 7. Positions outside the list are skipped, and an empty set adds 0.
int countParallelResources(const QList<TreeItem *> &items, const QList<QSet<int>> &sets,
                           const std::function<int(const TreeItem *)> &cost)
{
    int total = 0;
    for (const QSet<int> &set : sets) {
        int most = 0;
        for (int position : set) {
            if (position >= 0 && position < items.size())
                most = std::max(most, cost(items.at(position)));
        }
        total += most;
    }
    return total;
}

int nBiquadsForChannel(const TreeItem *channel)
{
    const int eqs = sumOverActiveChildren(channel, TuvTags::Eq, [](const TreeItem *) { return 1; });
    // One biquad covers two orders, rounded up: order 3 gives (3 + 1) / 2 = 2, as does order 4.
    const int filters = sumOverActiveChildren(
        channel, TuvTags::Filter, [](const TreeItem *filter) { return (childInt(filter, TuvTags::Order) + 1) / 2; });
    return eqs + filters;
}

int nActiveAutoEqsForChannel(const TreeItem *channel)
{
    return sumOverActiveChildren(channel, TuvTags::AutoEq, [](const TreeItem *) { return 1; });
}

int nTaps(const TreeItem *item)
{
    return sumOverActiveChildren(item, TuvTags::CrossoverFir,
                                 [](const TreeItem *fir) { return childInt(fir, TuvTags::Taps); });
}

// Unlike the channel counts, this includes inactive items.
int countDelaySamples(const QList<TreeItem *> &items)
{
    int sum = 0;
    for (const TreeItem *item : items)
        sum += childInt(item, TuvTags::Delay);
    return sum;
}

bool noneActive(const QList<TreeItem *> &items)
{
    // An empty list gives true.
    return std::none_of(items.cbegin(), items.cend(), isActive);
}

QList<TreeItem *> filterSubtree(TreeItem *item, const std::function<bool(const TreeItem *)> &predicate)
{
    QList<TreeItem *> result;
    if (item)
        collectPreOrder(item, predicate, result);
    return result;
}

} // namespace TreeItemHelper
