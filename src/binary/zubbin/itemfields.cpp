/*
 * Looks up children of a tree item by tag, both those present and those its description allows.
 */
#include "itemfields.h"

#include "binary/shared/itemvalues.h"
#include "preset/treeitemdescription.h"

#include <QVariant>

namespace ZubBin {

const TreeItem *firstChild(const TreeItem *item, QLatin1String tag)
{
    for (const TreeItem *child : item->childItems()) {
        if (child->xmlTag() == tag)
            return child;
    }
    return nullptr;
}

int maxChildren(const TreeItem *item, QLatin1String tag)
{
    // hasChild is asked first, so connectionTo is only called for a tag the description knows.
    return item->description()->hasChild(tag) ? item->description()->connectionTo(tag).maxCount : 0;
}

} // namespace ZubBin
