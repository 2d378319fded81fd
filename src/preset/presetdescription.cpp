/*
 * Holds the item descriptions of a preset type in a map keyed by XML tag, and applies the base
 * rules to presets through them. The constructor loads everything: fromFile hands this object to
 * the XML reader, which calls back to create descriptions and connect them, and then takes over
 * the root tag and the routing-matrix flag. Afterwards lookups start from a tag or from the root.
 * Writing and checking a value share the same treatment of enumerated items, so a number is tested
 * against the value list before it reaches the item.
 */
#include "presetdescription.h"

#include "preset/devicepreset.h"
#include "preset/presetdescriptionxmlreader.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"

#include <QFile>
#include <QtGlobal>

#include <limits>

namespace {

// An enumerated value given as a number is a position in the value list; anything else is one of its texts.
bool positionOf(const QVariant &value, int *position)
{
    // QVariant also converts numeric texts, so the string "2" counts as position 2, while a text
    // such as "Off" fails and leaves the position at 0.
    bool ok = false;
    *position = value.toInt(&ok);
    return ok;
}

// With three listed texts, positions 0 to 2 pass, and -1 and 3 throw. The exception carries the
// value as the caller gave it.
void requireListed(const TreeItemDescription *description, const QVariant &value, int position)
{
    if (position < 0 || position >= description->valueList().size())
        throw IllegalItemData(value, description->xmlTag());
}

} // namespace

PresetDescription::PresetDescription(const QString &path)
{
    if (!fromFile(path))
        qFatal("Failed to load device configuration (tuv) file.");
}

// Defined here because the map's unique pointers need the complete TreeItemDescription to delete
// it; the header only declares that class.
PresetDescription::~PresetDescription() = default;

bool PresetDescription::writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const
{
    // The address must name an item that the preset has now. hasAddress cannot promise that, as it
    // consults the description alone.
    return storeItemValue(preset->itemForAddress(address), value);
}

void PresetDescription::resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                                         int n) const
{
    preset->itemForAddress(address)->resizeChildArray(tag, n);
}

QList<PresetErrorReport> PresetDescription::buildErrorReports(const DevicePreset *preset) const
{
    // One report per rejected item, each with a single address; a preset without rejected values
    // gives an empty list.
    const QList<TreeItem *> illegal = TreeItemHelper::filterSubtree(
        preset->rootItem(), [](const TreeItem *item) { return !item->description()->isLegalValue(item->data()); });
    QList<PresetErrorReport> reports;
    reports.reserve(illegal.size());
    for (const TreeItem *item : illegal)
        reports.append(PresetErrorReport {PresetErrorReport::IllegalValue, {preset->addressForItem(item)}});
    return reports;
}

QPair<double, double> PresetDescription::recommendedRange(const DevicePreset *preset,
                                                          const TreeItemAddress &address) const
{
    Q_UNUSED(preset)
    const TreeItemDescription *description = itemDescriptionByXmlTag(address.lastTag());
    // An unknown tag gets the whole finite range, so it limits nothing. The lower end is lowest(),
    // because min() of a double is its smallest positive normal value.
    if (!description)
        return {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()};
    return {description->min(), description->max()};
}

TreeItemBatchAddress PresetDescription::affectedRanges(const TreeItemAddress &address) const
{
    Q_UNUSED(address)
    return {};
}

bool PresetDescription::fromFile(const QString &path)
{
    if (!QFile::exists(path))
        return false;
    PresetDescriptionXmlReader reader(this);
    if (!reader.readFile(path))
        return false;
    // Taken over only after a successful read. The descriptions themselves enter the map during
    // parsing, so a failed read can leave some behind.
    m_rootTag = reader.rootTag();
    m_hasRoutingMatrix = reader.hasRoutingMatrix();
    // A root tag without item description would leave every preset of the type without a root item.
    return !m_rootTag.isEmpty() && itemDescriptionByXmlTag(m_rootTag);
}

TreeItemDescription *PresetDescription::createTreeItemDescription(const QString &name, const QString &xmlTag, int qType)
{
    // Indexing inserts an empty slot for a new tag. For a known tag the first description stays,
    // and the name and type passed now are ignored.
    std::unique_ptr<TreeItemDescription> &slot = m_items[xmlTag];
    if (!slot)
        slot = std::make_unique<TreeItemDescription>(name, xmlTag, qType);
    return slot.get();
}

bool PresetDescription::connectTreeItemProperties(const QString &parentTag, const QString &childTag, int minCount,
                                                  int maxCount)
{
    if (parentTag == childTag)
        return false;
    // Both tags must already have descriptions, so a file has to define its items before the
    // families that connect them.
    const auto parent = m_items.find(parentTag);
    const auto child = m_items.find(childTag);
    if (parent == m_items.end() || child == m_items.end())
        return false;
    // The parent receives a plain pointer; the map remains the owner of both descriptions.
    parent->second->addChildItem(child->second.get(), minCount, maxCount);
    return true;
}

const TreeItemDescription *PresetDescription::itemDescriptionByXmlTag(const QString &tag) const
{
    const auto it = m_items.find(tag);
    return it == m_items.end() ? nullptr : it->second.get();
}

QStringList PresetDescription::xmlTags() const
{
    QStringList tags;
    tags.reserve(int(m_items.size()));
    // The map iterates in key order, which gives the sorted result without a separate sort.
    for (const auto &entry : m_items)
        tags.append(entry.first);
    return tags;
}

QString PresetDescription::name() const
{
    const TreeItemDescription *root = itemDescriptionByXmlTag(m_rootTag);
    return root ? root->name() : QString();
}

TreeItemConnection PresetDescription::itemConnection(const QString &parentTag, const QString &childTag) const
{
    const TreeItemDescription *parent = itemDescriptionByXmlTag(parentTag);
    const TreeItemDescription *child = itemDescriptionByXmlTag(childTag);
    if (!parent || !child)
        return {};
    return parent->connectionTo(child);
}

int PresetDescription::nMaxChildren(const QString &parentTag, const QString &childTag) const
{
    // Unknown tags and unconnected pairs come out as 0, the same as a child that is not allowed.
    return itemConnection(parentTag, childTag).maxCount;
}

bool PresetDescription::hasAddress(const TreeItemAddress &address) const
{
    // The walk starts at the root, so the first level names one of its children, not the root
    // itself. With a maximum of 4, indices 0 to 3 pass and 4 fails; an unconnected pair has
    // maximum 0 and fails for every index. An address without levels passes.
    const TreeItemDescription *current = itemDescriptionByXmlTag(m_rootTag);
    for (const TreeItemAddress::Level &level : address.levels()) {
        const TreeItemDescription *child = itemDescriptionByXmlTag(level.tag);
        if (!current || !child)
            return false;
        // A negative index names no item, whatever the maximum.
        if (level.index < 0 || level.index >= current->connectionTo(child).maxCount)
            return false;
        current = child;
    }
    return true;
}

bool PresetDescription::storeItemValue(TreeItem *item, const QVariant &value)
{
    const TreeItemDescription *description = item->description();
    int position = 0;
    if (description->qType() == TreeItemDescription::EnumQType && positionOf(value, &position)) {
        // Must come before the store, so that a position outside the list throws while the item
        // still has its old value.
        requireListed(description, value, position);
        return item->setDataFromBinaryImported(position);
    }
    return item->setDataFromVariant(value);
}

// Mirrors the branches of storeItemValue, and the two must change together. cleanData is called
// only for the exception it may throw; its result is dropped.
void PresetDescription::checkItemValue(const TreeItem *item, const QVariant &value)
{
    const TreeItemDescription *description = item->description();
    int position = 0;
    if (description->qType() == TreeItemDescription::EnumQType && positionOf(value, &position))
        requireListed(description, value, position);
    else
        description->cleanData(value);
}
