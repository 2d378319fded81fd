#pragma once

#include "preset/treeitemaddress.h"

#include <QAbstractTableModel>
#include <QPair>
#include <QPointer>

class DevicePreset;
class TreeItem;
class TreeItemDescription;

// A table over the children with one tag (the rows) below a base address of a preset; each column shows one value
// child of the row's item. Cells write through the preset's rules; the preset's signals bring changes back. The
// item-data roles tell cell delegates how to edit a cell.
class AbstractTreeTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum ItemDataRole {
        BinaryValueRole = Qt::UserRole,
        EditorKindRole,
        ButtonKindRole,
        MinimumRole,
        MaximumRole,
        ResolutionRole,
        UnitSuffixRole,
        ValueNamesRole,
        ValueDataRole,
        PlainValueRole,
        RowRole,
        HoveredRole,
    };

    AbstractTreeTableModel(const QString &rowTag, QObject *parent = nullptr);

    // The table that a view's model shows, through the proxies in front of it; null when it shows none.
    static const AbstractTreeTableModel *behind(const QAbstractItemModel *model);
    static AbstractTreeTableModel *behind(QAbstractItemModel *model)
    {
        return const_cast<AbstractTreeTableModel *>(behind(static_cast<const QAbstractItemModel *>(model)));
    }

    void setAddress(DevicePreset *preset, const TreeItemAddress &address);
    // Null once the preset is destroyed.
    DevicePreset *preset() const;
    const TreeItemAddress &baseAddress() const { return m_baseAddress; }
    const QString &rowTag() const { return m_rowTag; }

    TreeItem *rootItem() const;
    TreeItem *itemByRow(int row) const;
    TreeItemAddress addrByIndex(const QModelIndex &index) const;
    TreeItem *itemByIndex(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Only single rows: the row is switched off first, then removed.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool mayAddElement() const;
    bool isRowActive(int row) const;
    // Writes through the preset and refreshes the whole row.
    void setChildItemData(int row, const QString &childTag, const QVariant &value);
    // The row under the pointer in an EQ plot; -1 for none.
    void setHoveredEq(int row);
    int hoveredRow() const { return m_hoveredRow; }
    const TreeItemDescription *itemDescriptionByXmlTag(const QString &tag) const;
    // True while the rows are brought to a whole-preset change: they are inserted, removed or changed as the new
    // preset has them, but no user edited them; presetReplaced follows.
    bool isFollowingPresetChange() const { return m_followingPresetChange; }

    virtual QString sectionHeader(int section) const = 0;
    virtual QString tagForColumn(int column) const = 0;
    // The columns that a change of the child tag affects; (-1, -1) for a tag no column shows.
    virtual QPair<int, int> columnRangeByTag(const QString &tag) const = 0;
    virtual bool isItemEnabled(const TreeItem *item) const;

signals:
    // A whole-preset change has been followed: its row and data signals are out.
    void presetReplaced();

public slots:
    // Appends a row with default values, switched on; its row number, or -1 when no further row is allowed.
    int addElement();
    void clear();
    virtual void onValueChanged(const TreeItemAddress &address);
    void onStructureChanged(const TreeItemAddress &address);

protected:
    // A change of the row's kind (its type tag) affects the whole row; any other tag only its own column.
    QPair<int, int> columnRangeOf(const QString &tag, const QString &rowKindTag) const;

private:
    TreeItemAddress rowAddress(int row) const;
    void emitRowChanged(int row);
    void onPresetAboutToChange();
    void onPresetChanged();
    void onPresetDestroyed();

    const QString m_rowTag;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_baseAddress;
    int m_hoveredRow = -1;
    bool m_ownStructureChange = false;
    // The row count the views know while a whole-preset change is under way; -1 outside one.
    int m_rowsBeforePresetChange = -1;
    bool m_followingPresetChange = false;
};
