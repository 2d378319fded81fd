#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

class TreeItemDescription;

// One node of a preset tree. It has no object-model parent: it owns its children itself and is owned by its
// parent item (or by the preset for a root). Values pass through the description's cleaning before they are
// stored; only the root item of a tree emits, so a listener connects to the root alone.
class TreeItem : public QObject
{
    Q_OBJECT

public:
    // Does not add itself to the parent's children; createChild does that.
    TreeItem(const TreeItemDescription *description, bool createDefaultChildren, TreeItem *parent = nullptr);
    // Leaves the parent's children first, then destroys all of its own children.
    ~TreeItem() override;

    // A deep copy without parent, connections or signals.
    TreeItem *clone() const;

    // Children
    TreeItem *createChild(const TreeItemDescription *childDescription);
    TreeItem *createChild(const QString &tag);
    void addChild(TreeItem *item);
    void insertChild(TreeItem *item, TreeItem *before);
    // The removed item is deleted on the next turn of the event loop.
    void removeChild(TreeItem *item);
    void removeAllChildrenWithTag(const QString &tag);
    // All or nothing: a count beyond the maximum throws before the tree changes.
    void resizeChildArray(const QString &tag, int n);
    bool mayAdd(const QString &tag) const;
    bool mayAdd(const TreeItemDescription *childDescription) const;
    bool mayRemove(const QString &tag) const;
    bool mayRemove(const TreeItemDescription *childDescription) const;
    // Throws ChildNotFoundError when there are not that many children with the tag.
    TreeItem *child(const QString &tag, int index) const;
    // The index-th child with the tag, none when there are not that many: for lookups that may miss.
    TreeItem *childOrNull(const QString &tag, int index = 0) const;
    TreeItem *child(int index) const;
    int childCount() const { return m_children.size(); }
    const QList<TreeItem *> &childItems() const { return m_children; }
    QList<TreeItem *> childrenByXmlTag(const QString &tag) const;
    bool hasChild(const QString &tag) const;
    int childCountByXmlTag(const QString &tag) const;
    int childCountByItemDescription(const TreeItemDescription *description) const;
    TreeItem *parent() const { return m_parent; }
    TreeItem *rootItem() const;
    const TreeItemDescription *description() const { return m_description; }
    QString xmlTag() const;
    QString descriptionName() const;
    int position() const;
    void notifyStructureChange(TreeItem *item);
    // Appends without a signal.
    void addChildInternal(TreeItem *item);
    // Takes the item out of its parent's children and clears its parent; the caller owns it afterwards.
    void detachFromTree();

    // Values
    const QVariant &data() const { return m_value; }
    bool setDataFromVariant(const QVariant &value);
    bool setDataFromBinaryImported(int binaryValue);
    void setDataInternal(const QVariant &value);
    int binaryExportValue() const;
    bool hasBinaryExportValue() const;
    bool valueEquals(const QVariant &value) const;
    QVariant getChildData(const QString &tag) const;
    bool setChildDataFromVariant(const QString &tag, const QVariant &value);
    bool setChildDataFromBinaryImported(const QString &tag, int binaryValue);

    // Repair
    void correctStructure();
    void correctStructureRecursively();

signals:
    // Emitted by the root: the changed item first, then each parent up to the root.
    void itemChanged(QList<TreeItem *> line);
    // Emitted by the root after the children of parent changed.
    void structureChanged(TreeItem *parent);

private:
    void notifyChange();
    // The device integer where the item has one, else the value itself.
    QVariant comparisonKey() const;
    QVariant comparisonKey(const QVariant &value) const;
    void appendChild(TreeItem *item);
    TreeItemDescription *knownChildDescription(const QString &tag) const;
    void failAddNotAllowed(const QString &childTag) const;
    void scheduleDeletion(TreeItem *item);
    void deleteChildren();

    const TreeItemDescription *m_description;
    TreeItem *m_parent;
    QList<TreeItem *> m_children;
    QVariant m_value;
};
