/*
 * Joins a preset's item tree, its routing matrix and an optional context behind one kind of
 * address. Single reads choose among the three by the first tag of the address, while writes,
 * resizing and recommended ranges are left to the preset description. Changes in the tree and the
 * matrix arrive as signals and go out again with addresses. Replacing the device item, copying
 * another preset's state and switching the description are framed by presetAboutToChange and
 * presetChanged. The matrix takes its dimensions from the inputs and outputs in the tree, so the
 * tree has to be in place first.
 */
#include "devicepreset.h"

#include "preset/presetcontext.h"
#include "preset/presetdescription.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace {


// A word character in the Unicode sense: a letter, a digit, a mark or the underscore.
bool isWordCharacter(uint codePoint)
{
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint) || codePoint == '_';
}

bool isNameCharacter(uint codePoint)
{
    return isWordCharacter(codePoint) || codePoint == '(' || codePoint == ')' || codePoint == ' ';
}

// Calls visit with every code point of the text and the number of UTF-16 units it takes; a lone surrogate is a code
// point of its own, which no name may contain.
template<typename Visit> void forEachCodePoint(const QString &text, const Visit &visit)
{
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // The bound is tested before looking at the next unit, so a high surrogate at the very end
        // of the text is passed on as a lone one.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            visit(QChar::surrogateToUcs4(c, text.at(i + 1)), 2);
            i += 2;
        } else {
            visit(uint(c.unicode()), 1);
            ++i;
        }
    }
}

} // namespace

DevicePreset::DevicePreset(const PresetDescription *description, QObject *parent)
    : QObject(parent)
    , m_description(description)
    , m_routingMatrix(new RoutingMatrix(this))
{
    Q_ASSERT(description);
    // The tree comes first, because initRoutingMatrix() counts the inputs and outputs in it.
    buildRootItem();
    initRoutingMatrix();
}

DevicePreset::DevicePreset(const PresetDescription *description, const TreeItem *deviceItem,
                           const RoutingMatrix *routingMatrix, PresetContext *context, int presetTypeId,
                           QObject *parent)
    : QObject(parent)
    , m_description(description)
    , m_routingMatrix(nullptr)
    , m_context(context)
    , m_presetTypeId(presetTypeId)
{
    Q_ASSERT(description);
    // Needs only m_description, so a wrong item is refused before any tree or matrix has been
    // built.
    checkDeviceItem(deviceItem);
    // Built without default children, as the clone of the given device item is put in below.
    buildRootItem(false);
    // Without a matrix to copy, every crosspoint starts at its default.
    m_routingMatrix = routingMatrix ? routingMatrix->clone(this) : new RoutingMatrix(this);
    // Only the connection is made here; replaceDeviceItemInternal() sets the dimensions once the
    // device item is in the tree.
    connect(m_routingMatrix, &RoutingMatrix::entryChanged, this, &DevicePreset::onRoutingItemChanged,
            Qt::UniqueConnection);
    replaceDeviceItemInternal(std::unique_ptr<TreeItem>(deviceItem->clone()));
}

DevicePreset::DevicePreset(const PresetDescription *description, std::unique_ptr<TreeItem> deviceItem,
                           int presetTypeId, QObject *parent)
    : QObject(parent)
    , m_description(description)
    , m_routingMatrix(new RoutingMatrix(this))
    , m_presetTypeId(presetTypeId)
{
    Q_ASSERT(description);
    // The unique_ptr still owns the item at this point, so it is freed when the check throws.
    checkDeviceItem(deviceItem.get());
    buildRootItem(false);
    replaceDeviceItemInternal(std::move(deviceItem));
    // The dimensions are already right after the replacement; what this call adds is the
    // connection to the matrix's signal.
    initRoutingMatrix();
}

DevicePreset::DevicePreset(const PresetDescription *description, const QString &path, QObject *parent)
    : DevicePreset(description, parent)
{
    // The delegated constructor has completed by now, so an exception from loading runs the
    // destructor and frees the tree.
    loadFile(path);
}

DevicePreset::~DevicePreset() = default;

void DevicePreset::loadFile(const QString &path)
{
    QFile file(path);
    PresetXmlReader reader(&file);
    if (!reader.readPreset(this))
        throw PresetLoadFailed(path);
}

void DevicePreset::readDataFromBuffer(QIODevice *device)
{
    PresetXmlReader reader(device);
    // A buffer has no path, so a fixed text fills its place in the exception.
    if (!reader.readPreset(this))
        throw PresetLoadFailed(QStringLiteral("<< attempt to copy from buffer >>"));
}

void DevicePreset::saveFile(const QString &path) const
{
    PresetXmlWriter writer(this);
    if (!writer.writeFile(path))
        throw PresetSaveFailed(path);
}

DevicePreset *DevicePreset::clone(QObject *parent) const
{
    // The copy gets its own device item and matrix, but shares the description and the context by
    // pointer; both must outlive it as well.
    return new DevicePreset(m_description, deviceItem(), m_routingMatrix, m_context, m_presetTypeId, parent);
}

void DevicePreset::checkDeviceItem(const TreeItem *item) const
{
    // The tree's own description object, not just the tag: counts and defaults are looked up by description.
    const TreeItemDescription *device = m_description->itemDescriptionByXmlTag(TuvTags::Device);
    // Refuses a null item, an item built on another description and, when the preset's description
    // has no device item, whatever is offered.
    if (!item || !device || item->description() != device) {
        const QString tag = item ? item->xmlTag() : QString();
        qWarning().noquote().nospace() << "Item xmlTag: " << m_description->rootTag()
                                       << ", failed to add child: " << tag;
        throw FailedChildCreationError(m_description->name(), tag, QStringLiteral("Add not allowed."));
    }
}

void DevicePreset::replaceDeviceItemInternal(std::unique_ptr<TreeItem> item)
{
    // The device item is looked up at index 0, so the old one has to go before the new one comes
    // in. Pointers to the old item or anything below it are invalid from here on.
    if (TreeItem *old = m_rootItem->childOrNull(TuvTags::Device, 0))
        delete old;
    m_rootItem->addChildInternal(item.release());
    m_rootItem->correctStructureRecursively();
    // Comes last, so that the counts are those of the corrected structure.
    m_routingMatrix->setDimensions(nInputs(), nOutputs());
}

void DevicePreset::replaceDeviceItem(std::unique_ptr<TreeItem> item)
{
    // Checked before the first signal: a refused item throws without leaving listeners waiting for
    // presetChanged.
    checkDeviceItem(item.get());
    emit presetAboutToChange();
    replaceDeviceItemInternal(std::move(item));
    emit presetChanged();
}

void DevicePreset::copyStateFrom(const DevicePreset &other)
{
    // Nothing would change, so listeners are not told of a change either.
    if (&other == this)
        return;
    // Copied before the frame opens, so a failure leaves this preset and its listeners as they were.
    std::unique_ptr<TreeItem> device(other.deviceItem()->clone());
    emit presetAboutToChange();
    // The root item belongs to one description and has to be rebuilt for another. A device item
    // that comes with the new root is replaced below by the copied one.
    if (other.m_description != m_description) {
        m_description = other.m_description;
        buildRootItem();
    }
    // Not a plain assignment: setContext() also moves the signal connection from the old context
    // to the new one.
    setContext(other.m_context);
    m_presetTypeId = other.m_presetTypeId;
    replaceDeviceItemInternal(std::move(device));
    // The matrix already has the dimensions of the copied device item here; its entries follow.
    m_routingMatrix->copyStateFrom(*other.m_routingMatrix);
    emit presetChanged();
}

void DevicePreset::switchPresetDescription(const PresetDescription *description, int presetTypeId)
{
    Q_ASSERT(description);
    emit presetAboutToChange();
    m_presetTypeId = presetTypeId;
    m_description = description;
    // The old tree is dropped, not converted: values set under the former description are lost,
    // and item pointers fetched earlier are invalid.
    buildRootItem();
    initRoutingMatrix();
    emit presetChanged();
}

QString DevicePreset::getName() const
{
    // A tree without a device item yields an empty name here.
    const TreeItem *device = m_rootItem->childOrNull(TuvTags::Device, 0);
    return device ? device->getChildData(TuvTags::Name).toString() : QString();
}

void DevicePreset::setName(const QString &name)
{
    // A refused name throws before the tree is touched, so the old name stays.
    if (!isValidName(name))
        throw IllegalPresetName(name, QStringLiteral("bad name"));
    deviceItem()->setChildDataFromVariant(TuvTags::Name, name);
}

bool DevicePreset::isValidName(const QString &name)
{
    // The length is counted in UTF-16 units, so a character outside the Basic Multilingual Plane
    // uses up two of them.
    if (name.size() > maximumNameLength()) {
        qDebug() << "name to long";
        return false;
    }
    // The test for an empty name comes first, since at(0) needs a character and the loop below
    // would let an empty name pass. The leading space needs its own test because spaces are
    // allowed further on.
    if (name.isEmpty() || name.at(0) == QLatin1Char(' '))
        return false;
    bool valid = true;
    forEachCodePoint(name, [&valid](uint codePoint, int) { valid = valid && isNameCharacter(codePoint); });
    return valid;
}

QString DevicePreset::makeValidName(const QString &text)
{
    QString name;
    bool full = false;
    // Trimming takes away leading spaces, which isValidName() would refuse. Then each code point
    // is kept or becomes one underscore: " a/b " turns into "a_b".
    forEachCodePoint(text.trimmed(), [&name, &full](uint codePoint, int units) {
        const bool keep = isNameCharacter(codePoint);
        // A character of two units that would cross the limit is left out whole rather than split.
        full = full || name.size() + (keep ? units : 1) > maximumNameLength();
        // The flag stays set once the limit is hit, so a later, shorter character cannot slip in
        // behind one that was left out.
        if (full)
            return;
        if (keep)
            name.append(QString::fromUcs4(&codePoint, 1));
        else
            name.append(QLatin1Char('_'));
    });
    // Still empty when the text held nothing but white space.
    if (!name.isEmpty())
        return name;
    // A translation must not make the fallback illegal.
    const QString unnamed = tr("(unnamed)");
    return isValidName(unnamed) ? unnamed : QStringLiteral("(unnamed)");
}

void DevicePreset::buildRootItem(bool withDefaults)
{
    const TreeItemDescription *rootDescription = m_description->itemDescriptionByXmlTag(m_description->rootTag());
    auto root = std::make_unique<TreeItem>(rootDescription, withDefaults);
    // Connected after the root is constructed, so the making of its default children is not
    // reported as changes.
    connect(root.get(), &TreeItem::itemChanged, this, &DevicePreset::onItemChanged, Qt::UniqueConnection);
    connect(root.get(), &TreeItem::structureChanged, this, &DevicePreset::onStructureChanged, Qt::UniqueConnection);
    // Deletes the previous root together with its tree; its connections to this preset end with
    // it.
    m_rootItem = std::move(root);
}

void DevicePreset::initRoutingMatrix()
{
    m_routingMatrix->setDimensions(nInputs(), nOutputs());
    // A switch of description comes through here again with the same matrix. The unique connection
    // keeps each change from being reported twice.
    connect(m_routingMatrix, &RoutingMatrix::entryChanged, this, &DevicePreset::onRoutingItemChanged,
            Qt::UniqueConnection);
}

const TreeItemDescription *DevicePreset::itemDescriptionByTag(const QString &tag) const
{
    return m_description->itemDescriptionByXmlTag(tag);
}

void DevicePreset::setPresetTypeId(int id)
{
    m_presetTypeId = id;
}

TreeItem *DevicePreset::deviceItem() const
{
    // Asked for at nearly every read: the tag is made a QString once.
    static const QString device(TuvTags::Device);
    return m_rootItem->child(device, 0);
}

TreeItem *DevicePreset::inputItem(int n) const
{
    return deviceItem()->child(TuvTags::Input, n);
}

TreeItem *DevicePreset::outputItem(int n) const
{
    return deviceItem()->child(TuvTags::Output, n);
}

int DevicePreset::nInputs() const
{
    // No device item counts as no inputs, which lets the matrix be given dimensions even then.
    const TreeItem *device = m_rootItem->childOrNull(TuvTags::Device, 0);
    return device ? device->childCountByXmlTag(TuvTags::Input) : 0;
}

int DevicePreset::nOutputs() const
{
    const TreeItem *device = m_rootItem->childOrNull(TuvTags::Device, 0);
    return device ? device->childCountByXmlTag(TuvTags::Output) : 0;
}

TreeItem *DevicePreset::itemForAddress(const TreeItemAddress &address) const
{
    // An empty address has no levels to follow and gives the root itself.
    TreeItem *item = m_rootItem.get();
    for (const TreeItemAddress::Level &level : address.levels())
        item = item->child(level.tag, level.index);
    return item;
}

TreeItemAddress DevicePreset::addressForItem(const TreeItem *item) const
{
    // Built leaf first in one vector, then turned round: the checks compile many addresses per preset.
    QVector<TreeItemAddress::Level> levels;
    // The reverse of itemForAddress(). The loop ends at the item without a parent, so the root is
    // left out of the address; the root itself and a null item both give an empty one.
    for (; item && item->parent(); item = item->parent())
        levels.append(TreeItemAddress::Level {item->xmlTag(), item->position()});
    std::reverse(levels.begin(), levels.end());
    return TreeItemAddress::fromLevels(std::move(levels));
}

int DevicePreset::nChildren(const TreeItemAddress &address, const QString &tag) const
{
    return itemForAddress(address)->childCountByXmlTag(tag);
}

QList<TreeItem *> DevicePreset::itemsForAddress(const TreeItemBatchAddress &address) const
{
    QList<TreeItem *> result;
    // Each pattern is followed level by level from the root, with current holding the items
    // matched so far. A negative index takes all children with the tag, any other index at most
    // one: an output level with index -1 under a device with 8 outputs gives 8 items. A branch
    // without the wanted child drops out silently.
    for (const TreeItemAddress &pattern : address.patterns()) {
        QList<TreeItem *> current {m_rootItem.get()};
        for (const TreeItemAddress::Level &level : pattern.levels()) {
            QList<TreeItem *> next;
            for (const TreeItem *item : qAsConst(current)) {
                if (level.index < 0) {
                    next.append(item->childrenByXmlTag(level.tag));
                } else if (TreeItem *child = item->childOrNull(level.tag, level.index)) {
                    next.append(child);
                }
            }
            current.swap(next);
        }
        // Results are strung together in pattern order without removing duplicates, so an item
        // matched by two patterns appears, and is counted by nItems(), twice.
        result.append(current);
    }
    return result;
}

QList<TreeItemAddress> DevicePreset::compileAddrs(const TreeItemBatchAddress &address) const
{
    QList<TreeItemAddress> addresses;
    const QList<TreeItem *> items = itemsForAddress(address);
    addresses.reserve(items.size());
    for (const TreeItem *item : items)
        addresses.append(addressForItem(item));
    return addresses;
}

int DevicePreset::nItems(const TreeItemBatchAddress &address) const
{
    return itemsForAddress(address).size();
}

bool DevicePreset::isContextAddress(const TreeItemAddress &address) const
{
    // Without a context such an address is looked up in the tree, where it names nothing.
    return m_context && address.firstTag() == PresetContext::Tag;
}

bool DevicePreset::isMatrixAddress(const TreeItemAddress &address)
{
    return address.firstTag() == RoutingMatrix::Tag;
}

QVariant DevicePreset::readValue(const TreeItemAddress &address) const
{
    // Context and matrix values are no tree items, so both kinds of address must be sorted out
    // before the tree is searched.
    if (isContextAddress(address))
        return m_context->readValue(address);
    if (isMatrixAddress(address))
        return m_routingMatrix->readValue(address);
    return itemValue(itemForAddress(address));
}

QVariant DevicePreset::itemValue(const TreeItem *item)
{
    // Enum items give their binary export value instead of data(). The readers of single values
    // and of lists both come through here, so they agree on an item.
    if (item->description()->qType() == TreeItemDescription::EnumQType)
        return QVariant(item->binaryExportValue());
    return item->data();
}

bool DevicePreset::hasAddress(const TreeItemAddress &address) const
{
    if (isContextAddress(address))
        return m_context->hasAddress(address);
    // The matrix object exists in each preset, even when the description provides for none, so its
    // own answer is not enough.
    if (isMatrixAddress(address))
        return m_description->hasRoutingMatrix() && m_routingMatrix->hasAddress(address);
    const TreeItem *item = m_rootItem.get();
    for (const TreeItemAddress::Level &level : address.levels()) {
        item = item->childOrNull(level.tag, level.index);
        if (!item)
            return false;
    }
    // Reached at once for an empty address, which names the root and therefore exists.
    return true;
}

bool DevicePreset::writeValue(const TreeItemAddress &address, const QVariant &value)
{
    return m_description->writeValue(this, address, value);
}

// Stores directly in the matched tree items instead of going through the description's
// writeValue(). True when at least one item changed; an address that matches nothing gives false.
bool DevicePreset::writeValuesRaw(const TreeItemBatchAddress &address, const QVariant &value)
{
    const QList<TreeItem *> items = itemsForAddress(address);
    // A separate pass over all items before the first is stored: if a check throws, none of them
    // has been changed.
    for (const TreeItem *item : items)
        PresetDescription::checkItemValue(item, value);
    bool changed = false;
    // The loop goes on after the first change, because the remaining items have to be stored too.
    for (TreeItem *item : items) {
        if (PresetDescription::storeItemValue(item, value))
            changed = true;
    }
    return changed;
}

void DevicePreset::setNChildren(const TreeItemAddress &address, const QString &tag, int n)
{
    m_description->resizeChildArray(this, address, tag, n);
}

void DevicePreset::setNOutputs(int n)
{
    m_description->resizeChildArray(this, TreeItemAddress {TuvTags::Device}, TuvTags::Output, n);
    // The outputs are one side of the matrix, so its dimensions have to follow the new count.
    m_routingMatrix->setDimensions(nInputs(), nOutputs());
}

QPair<double, double> DevicePreset::recommendedRange(const TreeItemAddress &address) const
{
    return m_description->recommendedRange(this, address);
}

QList<PresetErrorReport> DevicePreset::errorReports() const
{
    return m_description->buildErrorReports(this);
}

void DevicePreset::setContext(PresetContext *context)
{
    // Without this a former context would keep sending its changes through this preset. It also
    // keeps a context that is set a second time from being connected twice.
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = context;
    if (context)
        connect(context, &PresetContext::valueChanged, this, &DevicePreset::valueChanged);
}

void DevicePreset::onItemChanged(QList<TreeItem *> line)
{
    // The line runs from the changed item up to the root, which is not part of any address.
    TreeItemAddress address;
    // Starting at size - 2 skips the root at the end of the line, and counting down puts the
    // outermost level first. A line of four items begins at i = 2 and gives an address of three
    // levels; a line with the root alone gives an empty address.
    for (int i = line.size() - 2; i >= 0; --i)
        address = TreeItemAddress {address, line.at(i)->xmlTag(), line.at(i)->position()};
    emit valueChanged(address);
    emit itemChanged(line);
    const TreeItemBatchAddress affected = m_description->affectedRanges(address);
    if (affected.isEmpty())
        return;
    // The patterns are resolved into addresses before the first signal goes out, so a listener
    // that alters the tree does not disturb the loop.
    const QList<TreeItemAddress> ranges = compileAddrs(affected);
    for (const TreeItemAddress &range : ranges)
        emit recommendedRangeChanged(range);
}

void DevicePreset::onStructureChanged(TreeItem *item)
{
    emit structureChanged(addressForItem(item));
}

void DevicePreset::onRoutingItemChanged(int inpPos, int outPos)
{
    // One change, two signals: the first names the crosspoint by its positions, the second by
    // address, so listeners to valueChanged hear of tree and matrix in the same form.
    emit routingItemChanged(inpPos, outPos);
    emit valueChanged(RoutingMatrix::addressForItem(inpPos, outPos));
}

TreeItemAddress deviceAddress()
{
    return TreeItemAddress {TuvTags::Device};
}

TreeItemAddress outputAddress(int n)
{
    // The index n counts from 0, as in DevicePreset::outputItem().
    return TreeItemAddress {TuvTags::Device, TuvTags::Output, n};
}

TreeItemAddress contextAddress()
{
    // Leads to the context only in a preset that has one set.
    return TreeItemAddress {PresetContext::Tag};
}

int nPresetInputs(const DevicePreset *preset)
{
    // Finds the device item through its address, whereas DevicePreset::nInputs() uses
    // childOrNull() and answers 0 when there is none.
    return preset->nChildren(deviceAddress(), TuvTags::Input);
}

int nPresetOutputs(const DevicePreset *preset)
{
    return preset->nChildren(deviceAddress(), TuvTags::Output);
}

QVariantList readValues(const DevicePreset *preset, const TreeItemBatchAddress &address)
{
    // Read from the matched items themselves: they are tree items, whose addresses would only lead back to them.
    QVariantList values;
    // The values keep the order of the matched items, pattern by pattern and in tree order within
    // a pattern.
    const QList<TreeItem *> items = preset->itemsForAddress(address);
    values.reserve(items.size());
    for (const TreeItem *item : items)
        values.append(DevicePreset::itemValue(item));
    return values;
}

namespace {
// The lookup shared by the typed readers below. A value that cannot be converted still takes its
// place in the result, so index i belongs to the same item as in readValues() for the same
// address.
template<typename T, typename Convert>
QVector<T> readConvertedValues(const DevicePreset *preset, const TreeItemBatchAddress &address, Convert convert)
{
    QVector<T> values;
    const QList<TreeItem *> items = preset->itemsForAddress(address);
    values.reserve(items.size());
    for (const TreeItem *item : items)
        values.append(convert(DevicePreset::itemValue(item)));
    return values;
}
} // namespace

QVector<bool> readBoolValues(const DevicePreset *preset, const TreeItemBatchAddress &address)
{
    // toBool gives false for values it cannot convert.
    return readConvertedValues<bool>(preset, address, [](const QVariant &value) { return value.toBool(); });
}

// A value held as a double is rounded to float precision, about seven significant digits.
QVector<float> readFloatValues(const DevicePreset *preset, const TreeItemBatchAddress &address)
{
    // toFloat gives 0 for values it cannot convert.
    return readConvertedValues<float>(preset, address, [](const QVariant &value) { return value.toFloat(); });
}
