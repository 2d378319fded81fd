#pragma once

#include "preset/preseterrorreport.h"
#include "preset/treeitemaddress.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemconnection.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

class DevicePreset;
class TreeItem;
class TreeItemDescription;

// The item descriptions of one preset type, read from its description file, and the rules its presets apply when a
// value is written, a child array is resized, errors are reported or recommended ranges are asked for. Complete when
// the constructor returns and unchanged afterwards; presets refer to it without owning it. Families of presets
// replace the rules; the item descriptions and the address checks are shared by all.
class PresetDescription
{
public:
    // Stops the application when the file cannot be loaded: presets cannot exist without their description.
    explicit PresetDescription(const QString &path);
    PresetDescription(const PresetDescription &) = delete;
    PresetDescription &operator=(const PresetDescription &) = delete;
    virtual ~PresetDescription();

    // Rules. The base writes the one item at the address; enumerated items take their device integer.
    virtual bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const;
    virtual void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                                  int n) const;
    // The base reports every item whose value its description rejects (kind 0), in the order of the tree.
    virtual QList<PresetErrorReport> buildErrorReports(const DevicePreset *preset) const;
    // (minimum, maximum); the base gives the limits of the item description of the address's last tag.
    virtual QPair<double, double> recommendedRange(const DevicePreset *preset, const TreeItemAddress &address) const;
    // The values whose recommended ranges depend on the value at the address; none in the base.
    virtual TreeItemBatchAddress affectedRanges(const TreeItemAddress &address) const;

    // Loading. fromFile is false when the file is missing or unreadable, or names no root item that it describes.
    bool fromFile(const QString &path);
    // The existing description when the tag has one.
    TreeItemDescription *createTreeItemDescription(const QString &name, const QString &xmlTag, int qType);
    bool connectTreeItemProperties(const QString &parentTag, const QString &childTag, int minCount, int maxCount);

    // Queries
    const TreeItemDescription *itemDescriptionByXmlTag(const QString &tag) const;
    // Every tag that has a description, sorted.
    QStringList xmlTags() const;
    QString name() const;
    const QString &rootTag() const { return m_rootTag; }
    bool hasRoutingMatrix() const { return m_hasRoutingMatrix; }
    // A connection without child and with counts 0 and 0 when there is none.
    TreeItemConnection itemConnection(const QString &parentTag, const QString &childTag) const;
    int nMaxChildren(const QString &parentTag, const QString &childTag) const;
    // Whether the address can name an item of some tree of this type: known tags, each a child of the one before,
    // and indices below the maxima. Looks at the description only, not at any preset.
    bool hasAddress(const TreeItemAddress &address) const;

    // How the base rule stores a value into one item: an enumerated item takes its device integer (or one of its
    // texts), any other item the value itself after cleaning. Throws IllegalItemData, keeping the old value, for a
    // value the item cannot hold; true when a change was signalled.
    static bool storeItemValue(TreeItem *item, const QVariant &value);
    // Throws IllegalItemData where storeItemValue would; changes nothing.
    static void checkItemValue(const TreeItem *item, const QVariant &value);

private:
    std::map<QString, std::unique_ptr<TreeItemDescription>> m_items;
    QString m_rootTag;
    bool m_hasRoutingMatrix = true;
};
