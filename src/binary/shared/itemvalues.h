#pragma once

#include "preset/treeitem.h"

#include <QString>
#include <QVariant>

// Values of tree items as the image mappers write them.
namespace Shared {

// The item's value as the device stores it.
inline int deviceInteger(const TreeItem *item)
{
    return item->binaryExportValue();
}

// The device value of the item's first child with the tag; ChildNotFoundError without one.
inline int deviceInteger(const TreeItem *item, const QString &tag)
{
    return deviceInteger(item->child(tag, 0));
}

// The value of the item's first child with the tag as bool; false without one.
inline bool flagValue(const TreeItem *item, const QString &tag)
{
    return item->getChildData(tag).toBool();
}

} // namespace Shared
