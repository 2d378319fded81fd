/*
 * Implements the nodes of a preset tree whose shape, limits and value conversions come from each
 * node's description. Structural edits change a node's child list and parent pointer together, and
 * the public ones mostly end in notifyStructureChange, which emits from the root. Value edits
 * store the new value, compare it with the old one as the device would see it, and report a
 * difference through notifyChange. Lookups scan the child list in order, by tag or by description.
 * The repair methods fill in missing children from the description's connections.
 */
#include "treeitem.h"

#include "preset/qelexception.h"
#include "preset/treeitemdescription.h"

#include <QDebug>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

const QString AddNotAllowed = QStringLiteral("Add not allowed.");
const QString TagNotKnown = QStringLiteral("Child xml-tag not known.");

// Both signals may be queued, so their argument types must be known to the meta-type system at run time.
void registerSignalTypes()
{
    // Initialising a function-local static runs the lambda once, when the first item is
    // constructed.
    static const bool registered = [] {
        qRegisterMetaType<TreeItem *>("TreeItem*");
        qRegisterMetaType<QList<TreeItem *>>("QList<TreeItem*>");
        return true;
    }();
    Q_UNUSED(registered)
}

bool isNotANumber(const QVariant &value)
{
    const int type = value.userType();
    return (type == QMetaType::Double || type == QMetaType::Float) && std::isnan(value.toDouble());
}

} // namespace

TreeItem::TreeItem(const TreeItemDescription *description, bool createDefaultChildren, TreeItem *parent)
    : QObject(nullptr)
    , m_description(description)
    , m_parent(parent)
{
    Q_ASSERT(description);
    registerSignalTypes();
    if (description->defaultValue().isValid())
        m_value = description->cleanData(description->defaultValue());
    if (createDefaultChildren) {
        // A throwing constructor runs no destructor: free what was built so far.
        try {
            // Each createChild builds its child with defaults enabled, so this loop produces the
            // whole default subtree recursively.
            const QList<TreeItemDescription *> defaults = description->defaultChildren();
            for (TreeItemDescription *childDescription : defaults)
                createChild(childDescription);
        } catch (...) {
            deleteChildren();
            throw;
        }
    }
}

TreeItem::~TreeItem()
{
    // Without this step the parent would keep a dangling pointer and delete the item a second time
    // later.
    detachFromTree();
    deleteChildren();
}

void TreeItem::deleteChildren()
{
    // Cleared first so the children's own detaching does not touch the list being deleted.
    const QList<TreeItem *> children = std::exchange(m_children, {});
    for (TreeItem *c : children) {
        c->m_parent = nullptr;
        delete c;
    }
}

void TreeItem::detachFromTree()
{
    if (m_parent) {
        m_parent->m_children.removeOne(this);
        m_parent = nullptr;
    }
}

TreeItem *TreeItem::clone() const
{
    // Default children are switched off, otherwise they would stand beside the copied ones. The
    // unique_ptr frees the partly built copy if cloning a deeper child throws.
    std::unique_ptr<TreeItem> copy(new TreeItem(m_description, false, nullptr));
    for (const TreeItem *c : m_children) {
        TreeItem *childCopy = c->clone();
        childCopy->m_parent = copy.get();
        copy->m_children.append(childCopy);
    }
    if (m_value.isValid())
        copy->m_value = m_description->cleanData(m_value);
    return copy.release();
}

TreeItem *TreeItem::createChild(const TreeItemDescription *childDescription)
{
    if (!childDescription)
        throw FailedChildCreationError(descriptionName(), QString(), TagNotKnown);
    const TreeItemConnection connection = m_description->connectionTo(childDescription);
    // The limit is counted by description, not by tag. With maxCount 2 and two such children
    // present, the call throws.
    if (childCountByItemDescription(childDescription) >= connection.maxCount)
        failAddNotAllowed(childDescription->xmlTag());
    // The item joins the list only once it is fully built, so a throwing constructor leaves the
    // children unchanged.
    auto *item = new TreeItem(childDescription, true, this);
    m_children.append(item);
    return item;
}

TreeItem *TreeItem::createChild(const QString &tag)
{
    return createChild(knownChildDescription(tag));
}

TreeItemDescription *TreeItem::knownChildDescription(const QString &tag) const
{
    TreeItemDescription *childDescription = m_description->childDescriptionByXmlTag(tag);
    if (!childDescription)
        throw FailedChildCreationError(descriptionName(), tag, TagNotKnown);
    return childDescription;
}

// Does not return: it logs and throws, so code after a call runs only when the limit was
// respected.
void TreeItem::failAddNotAllowed(const QString &childTag) const
{
    qWarning().noquote().nospace() << "Item xmlTag: " << xmlTag() << ", failed to add child: " << childTag;
    throw FailedChildCreationError(descriptionName(), childTag, AddNotAllowed);
}

void TreeItem::appendChild(TreeItem *item)
{
    Q_ASSERT(item && item != this);
    // Detaching first keeps an item in one child list at a time. An item that already belongs to
    // this parent moves to the end.
    item->detachFromTree();
    item->m_parent = this;
    m_children.append(item);
}

void TreeItem::addChild(TreeItem *item)
{
    if (!item)
        return;
    appendChild(item);
    notifyStructureChange(this);
}

void TreeItem::addChildInternal(TreeItem *item)
{
    if (!item)
        return;
    appendChild(item);
}

void TreeItem::insertChild(TreeItem *item, TreeItem *before)
{
    if (!item)
        return;
    Q_ASSERT(item != this);
    // The item must leave its old place before the position is looked up. Moving A before C in A,
    // B, C leaves B, C with C at 1 and gives B, A, C; a position taken earlier would be 2 and put
    // A last.
    item->detachFromTree();
    int at = m_children.size();
    if (before) {
        // Without a before item the new one goes last; if before is not a child here, it goes
        // first.
        at = m_children.indexOf(before);
        if (at < 0)
            at = 0;
    }
    item->m_parent = this;
    m_children.insert(at, item);
    notifyStructureChange(this);
}

// The item leaves the tree at once, so counts and lookups no longer see it, while the object
// itself survives until the event loop runs and pointers held further up the call stack stay
// valid. As it is no longer in the child list, destroying the parent meanwhile does not delete it
// twice.
void TreeItem::scheduleDeletion(TreeItem *item)
{
    item->detachFromTree();
    item->deleteLater();
}

void TreeItem::removeChild(TreeItem *item)
{
    if (!item || item->m_parent != this)
        return;
    scheduleDeletion(item);
    notifyStructureChange(this);
}

// Emits no signal, unlike removeChild; listeners learn of the removal only if the caller then uses
// notifyStructureChange. childrenByXmlTag returns a separate list, so detaching does not disturb
// the loop.
void TreeItem::removeAllChildrenWithTag(const QString &tag)
{
    const QList<TreeItem *> doomed = childrenByXmlTag(tag);
    for (TreeItem *c : doomed)
        scheduleDeletion(c);
}

void TreeItem::resizeChildArray(const QString &tag, int n)
{
    if (n < 0) {
        qWarning().noquote().nospace() << "resizeChildArray: negative count " << n << " for " << tag << " ignored";
        return;
    }
    const int count = childCountByXmlTag(tag);
    // An unchanged count ends here without a signal, and before the tag is looked up, so asking
    // for 0 children of an unknown tag does not throw.
    if (count == n)
        return;
    if (count < n) {
        // Checked up front and built aside, so a failure leaves the tree as it was.
        TreeItemDescription *childDescription = knownChildDescription(tag);
        const int maxCount = m_description->connectionTo(childDescription).maxCount;
        // Going from 2 to 5 children adds 3, so with maxCount 4 this throws.
        if (childCountByItemDescription(childDescription) + (n - count) > maxCount)
            failAddNotAllowed(tag);
        // The new items already name this node as parent but are not in its list yet. If a later
        // one throws, the unique_ptrs destroy the earlier ones, whose detaching finds nothing to
        // remove.
        std::vector<std::unique_ptr<TreeItem>> fresh;
        fresh.reserve(size_t(n - count));
        for (int i = count; i < n; ++i)
            fresh.emplace_back(new TreeItem(childDescription, true, this));
        for (std::unique_ptr<TreeItem> &item : fresh)
            m_children.append(item.release());
    } else {
        const QList<TreeItem *> withTag = childrenByXmlTag(tag);
        // Surplus items go from the end, so the first n keep their order and indexes. Shrinking
        // from 5 to 2 removes 4, 3 and 2.
        for (int i = withTag.size() - 1; i >= n; --i)
            scheduleDeletion(withTag.at(i));
    }
    notifyStructureChange(this);
}

bool TreeItem::mayAdd(const QString &tag) const
{
    const TreeItemDescription *childDescription = m_description->childDescriptionByXmlTag(tag);
    return childDescription && mayAdd(childDescription);
}

bool TreeItem::mayAdd(const TreeItemDescription *childDescription) const
{
    const TreeItemConnection connection = m_description->connectionTo(childDescription);
    // A connection without a child means the description is not permitted here, whatever the
    // counts say.
    return connection.child && childCountByItemDescription(childDescription) < connection.maxCount;
}

bool TreeItem::mayRemove(const QString &tag) const
{
    const TreeItemDescription *childDescription = m_description->childDescriptionByXmlTag(tag);
    return childDescription && mayRemove(childDescription);
}

bool TreeItem::mayRemove(const TreeItemDescription *childDescription) const
{
    const TreeItemConnection connection = m_description->connectionTo(childDescription);
    // With minCount 1, a single child may not be removed, but one of two may. This only answers
    // the question; removeChild does not ask it.
    return connection.child && childCountByItemDescription(childDescription) > connection.minCount;
}

TreeItem *TreeItem::child(const QString &tag, int index) const
{
    if (TreeItem *c = childOrNull(tag, index))
        return c;
    throw ChildNotFoundError(descriptionName(), tag);
}

TreeItem *TreeItem::childOrNull(const QString &tag, int index) const
{
    if (index < 0)
        return nullptr;
    int seen = 0;
    for (TreeItem *c : m_children) {
        // The counter advances only on a matching tag, because && skips the right side otherwise.
        // For tags a, b, a and index 1, the second a is returned.
        if (c->m_description->xmlTag() == tag && seen++ == index)
            return c;
    }
    return nullptr;
}

TreeItem *TreeItem::child(int index) const
{
    // Counts all children regardless of tag and gives null when out of range, where the lookup by
    // tag throws.
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

QList<TreeItem *> TreeItem::childrenByXmlTag(const QString &tag) const
{
    QList<TreeItem *> result;
    for (TreeItem *c : m_children) {
        if (c->m_description->xmlTag() == tag)
            result.append(c);
    }
    return result;
}

bool TreeItem::hasChild(const QString &tag) const
{
    return childOrNull(tag) != nullptr;
}

int TreeItem::childCountByXmlTag(const QString &tag) const
{
    int n = 0;
    for (const TreeItem *c : m_children) {
        if (c->m_description->xmlTag() == tag)
            ++n;
    }
    return n;
}

int TreeItem::childCountByItemDescription(const TreeItemDescription *description) const
{
    int n = 0;
    for (const TreeItem *c : m_children) {
        // Compares description pointers, so two descriptions sharing a tag are counted apart.
        if (c->m_description == description)
            ++n;
    }
    return n;
}

TreeItem *TreeItem::rootItem() const
{
    const TreeItem *item = this;
    while (item->m_parent)
        item = item->m_parent;
    return const_cast<TreeItem *>(item);
}

QString TreeItem::xmlTag() const
{
    return m_description->xmlTag();
}

QString TreeItem::descriptionName() const
{
    return m_description->name();
}

// The index among siblings with the same description, or -1 for a root. In a parent holding A, B,
// A, the second A has position 1.
int TreeItem::position() const
{
    if (!m_parent)
        return -1;
    int n = 0;
    for (const TreeItem *sibling : m_parent->m_children) {
        if (sibling == this)
            return n;
        if (sibling->m_description == m_description)
            ++n;
    }
    return n;
}

void TreeItem::notifyStructureChange(TreeItem *item)
{
    emit rootItem()->structureChanged(item);
}

void TreeItem::notifyChange()
{
    QList<TreeItem *> line;
    TreeItem *item = this;
    line.append(item);
    while (item->m_parent) {
        item = item->m_parent;
        line.append(item);
    }
    // After the walk, item is the root. A change in a leaf below a group sends leaf, group, root.
    emit item->itemChanged(line);
}

QVariant TreeItem::comparisonKey() const
{
    return comparisonKey(m_value);
}

QVariant TreeItem::comparisonKey(const QVariant &value) const
{
    // Values with a device integer are compared by that integer, so two doubles that convert to
    // the same one count as equal.
    if (!hasBinaryExportValue())
        return value;
    // Not a number has no device integer (it would read as 0): its key is one that no device integer has.
    if (isNotANumber(value))
        return QVariant(std::numeric_limits<qint64>::min());
    return QVariant(m_description->binaryValueFromVariant(value));
}

bool TreeItem::setDataFromVariant(const QVariant &value)
{
    // The old key must be taken before the value is overwritten. The cleaned value is stored even
    // when the keys match; only the signal and the true result depend on a difference.
    const QVariant before = comparisonKey();
    m_value = m_description->cleanData(value);
    if (comparisonKey() == before)
        return false;
    notifyChange();
    return true;
}

bool TreeItem::setDataFromBinaryImported(int binaryValue)
{
    // A stored not-a-number exports as 0, so the second test lets an imported 0 replace it instead
    // of passing for no change.
    if (binaryValue == binaryExportValue() && !isNotANumber(m_value))
        return false;
    m_value = m_description->variantFromBinaryValue(binaryValue);
    notifyChange();
    return true;
}

// Stores the cleaned value without comparing or emitting, so listeners are not told.
void TreeItem::setDataInternal(const QVariant &value)
{
    m_value = m_description->cleanData(value);
}

int TreeItem::binaryExportValue() const
{
    return m_description->binaryValueFromVariant(m_value);
}

bool TreeItem::hasBinaryExportValue() const
{
    switch (m_description->qType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Double:
        return true;
    default:
        // Other types, such as text, have a device integer only if the description lists their
        // values.
        return m_description->hasValueList();
    }
}

bool TreeItem::valueEquals(const QVariant &value) const
{
    return comparisonKey() == comparisonKey(value);
}

// Gives the first matching child's value, or an invalid QVariant if there is none. The two setters
// below go through child() and throw in that case.
QVariant TreeItem::getChildData(const QString &tag) const
{
    for (const TreeItem *c : m_children) {
        if (c->m_description->xmlTag() == tag)
            return c->m_value;
    }
    return {};
}

bool TreeItem::setChildDataFromVariant(const QString &tag, const QVariant &value)
{
    return child(tag, 0)->setDataFromVariant(value);
}

bool TreeItem::setChildDataFromBinaryImported(const QString &tag, int binaryValue)
{
    return child(tag, 0)->setDataFromBinaryImported(binaryValue);
}

void TreeItem::correctStructure()
{
    const QList<TreeItemConnection> connections = m_description->listConnections();
    for (const TreeItemConnection &c : connections) {
        const QString &tag = c.child->xmlTag();
        const int count = childCountByXmlTag(tag);
        // Surplus children are only logged and stay in the tree; just the shortfall is repaired.
        if (count > c.maxCount) {
            qWarning().noquote().nospace() << "Too many children of type " << tag << ", found: " << count
                                           << ", allowed: " << c.maxCount << " Ignoring.";
        } else if (count < c.minCount) {
            qDebug().noquote().nospace() << "Not enough children of type " << tag << ", found: " << count
                                         << ", required: " << c.minCount << " Correcting.";
            // With minCount 2 and no such child, two are created, each with its own default
            // children. No signal is sent.
            for (int i = count; i < c.minCount; ++i)
                createChild(c.child);
        }
    }
}

void TreeItem::correctStructureRecursively()
{
    // Existing children are repaired before this node, so children that correctStructure then adds
    // are not visited; they come with their defaults from construction.
    const QList<TreeItem *> children = m_children;
    for (TreeItem *c : children)
        c->correctStructureRecursively();
    correctStructure();
}
