/*
 * Maps table cells to addresses in a preset's tree and looks the items up anew on each access, so
 * no item pointer is kept between calls. Edits go to the preset, whose signals lead back to the
 * slots here, which announce the cells concerned. Rows added or removed by the model itself are
 * announced by it, and a flag keeps the slots quiet meanwhile. When the whole preset changes, the
 * old row count is frozen beforehand and then brought to the new one by a row insertion or
 * removal, so the views are not reset.
 */
#include "modelgui/abstracttreetablemodel.h"

#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QAbstractProxyModel>
#include <QDebug>
#include <QLocale>
#include <QScopedValueRollback>

#include <algorithm>

AbstractTreeTableModel::AbstractTreeTableModel(const QString &rowTag, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rowTag(rowTag)
{
}

const AbstractTreeTableModel *AbstractTreeTableModel::behind(const QAbstractItemModel *model)
{
    // The loop also ends on a null model, so a null argument gives null.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model))
        model = proxy->sourceModel();
    return qobject_cast<const AbstractTreeTableModel *>(model);
}

void AbstractTreeTableModel::setAddress(DevicePreset *preset, const TreeItemAddress &address)
{
    beginResetModel();
    // Drops all connections from the old preset, which also prevents doubled slots when the same
    // preset is set again with another address.
    if (m_preset)
        disconnect(m_preset, nullptr, this, nullptr);
    m_preset = preset;
    m_baseAddress = address;
    if (preset) {
        connect(preset, &DevicePreset::valueChanged, this, &AbstractTreeTableModel::onValueChanged);
        connect(preset, &DevicePreset::structureChanged, this, &AbstractTreeTableModel::onStructureChanged);
        connect(preset, &DevicePreset::presetAboutToChange, this, &AbstractTreeTableModel::onPresetAboutToChange);
        connect(preset, &DevicePreset::presetChanged, this, &AbstractTreeTableModel::onPresetChanged);
        connect(preset, &QObject::destroyed, this, &AbstractTreeTableModel::onPresetDestroyed);
    }
    // A count frozen for the former preset would otherwise hide the rows of the new one.
    m_rowsBeforePresetChange = -1;
    endResetModel();
}

DevicePreset *AbstractTreeTableModel::preset() const
{
    return m_preset;
}

void AbstractTreeTableModel::clear()
{
    beginResetModel();
    // The preset stays set and connected; the empty address alone makes rootItem null and so
    // leaves the table without rows.
    m_baseAddress = TreeItemAddress();
    endResetModel();
}

TreeItem *AbstractTreeTableModel::rootItem() const
{
    // The address may have vanished from the tree since it was set, so it is checked on each call;
    // callers must expect null.
    if (!m_preset || m_baseAddress.isEmpty() || !m_preset->hasAddress(m_baseAddress))
        return nullptr;
    return m_preset->itemForAddress(m_baseAddress);
}

TreeItemAddress AbstractTreeTableModel::rowAddress(int row) const
{
    // Row n is the nth child with the row tag, counted from 0. Whether it exists is not checked
    // here.
    return m_baseAddress.child(m_rowTag, row);
}

TreeItem *AbstractTreeTableModel::itemByRow(int row) const
{
    if (!rootItem() || row < 0)
        return nullptr;
    const TreeItemAddress address = rowAddress(row);
    return m_preset->hasAddress(address) ? m_preset->itemForAddress(address) : nullptr;
}

TreeItemAddress AbstractTreeTableModel::addrByIndex(const QModelIndex &index) const
{
    return rowAddress(index.row()).child(tagForColumn(index.column()));
}

TreeItem *AbstractTreeTableModel::itemByIndex(const QModelIndex &index) const
{
    if (!index.isValid() || !rootItem() || index.row() < 0)
        return nullptr;
    const QString tag = tagForColumn(index.column());
    // A column may have no value child, which it shows by an empty tag; its cells have no item and
    // answer only the roles that need none.
    if (tag.isEmpty())
        return nullptr;
    const TreeItemAddress address = addrByIndex(index);
    return m_preset->hasAddress(address) ? m_preset->itemForAddress(address) : nullptr;
}

int AbstractTreeTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: cells have no rows below them.
    if (parent.isValid())
        return 0;
    // During a whole-preset change the tree may already hold other rows than the views know, so
    // they get the count they last saw.
    if (m_rowsBeforePresetChange >= 0)
        return m_rowsBeforePresetChange;
    const TreeItem *root = rootItem();
    return root ? root->childCountByXmlTag(m_rowTag) : 0;
}

QVariant AbstractTreeTableModel::data(const QModelIndex &index, int role) const
{
    // These roles are answered before the item lookup, so they also work for cells without an
    // item. The empty check state keeps views from drawing a check box of their own.
    switch (role) {
    case ButtonKindRole:
        return QStringLiteral("checkbox");
    case RowRole:
        return index.row();
    case HoveredRole:
        return index.row() == m_hoveredRow;
    case Qt::CheckStateRole:
        return QVariant();
    default:
        break;
    }

    const TreeItem *item = itemByIndex(index);
    if (!item)
        return QVariant();
    const TreeItemDescription *description = item->description();
    const bool isEnum = description->qType() == TreeItemDescription::EnumQType;

    switch (role) {
    case Qt::DisplayRole: {
        if (description->qType() == QMetaType::Bool)
            return item->data().toBool();
        if (description->hasValueList())
            return item->data().toString();
        // Six significant digits without group separators: 12000 with the unit Hz reads "12000
        // Hz", while 1234567 turns into exponent form.
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(item->data().toDouble(), 'g', 6) + QLatin1Char(' ') + description->unit();
    }
    case Qt::EditRole:
        return item->data();
    case BinaryValueRole:
        return description->hasValueList() ? QVariant(item->binaryExportValue()) : QVariant();
    case EditorKindRole:
        if (description->hasValueList())
            return QStringLiteral("valuelist");
        switch (description->qType()) {
        case QMetaType::Bool:
            return QStringLiteral("button");
        case QMetaType::Int:
            return QStringLiteral("int");
        case QMetaType::Double:
            return QStringLiteral("scalar");
        case QMetaType::QString:
            return QStringLiteral("string");
        default:
            return QStringLiteral("unknown");
        }
    case MinimumRole:
        return description->min();
    case MaximumRole:
        return description->max();
    case ResolutionRole:
        // The step is the inverse of the transform factor: a factor of 10 gives steps of 0.1.
        return 1.0 / description->transformFactor();
    case UnitSuffixRole:
        return QStringLiteral(" ") + description->unit();
    case ValueNamesRole:
        return description->valueList();
    // The data belonging to each entry of ValueNamesRole, in the same order: an enum with three
    // names gives 0, 1, 2, any other value list gives the names themselves.
    case ValueDataRole: {
        if (!description->hasValueList())
            return QVariant();
        if (!isEnum)
            return data(index, ValueNamesRole);
        QVariantList indices;
        for (int i = 0; i < description->valueList().size(); ++i)
            indices << i;
        return indices;
    }
    case PlainValueRole:
        return isEnum ? QVariant(item->binaryExportValue()) : item->data();
    default:
        return QVariant();
    }
}

bool AbstractTreeTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An index of a proxy is refused because its row may stand for another row here; callers must
    // map it to this model first.
    if (!index.isValid() || index.model() != this || role != Qt::EditRole || !m_preset)
        return false;
    // Cell editors commit from widget signals, so a refused value is reported here rather than thrown on.
    try {
        // No dataChanged is sent from here; the preset's valueChanged leads to onValueChanged,
        // which announces the cell.
        return m_preset->writeValue(addrByIndex(index), value);
    } catch (const QelException &e) {
        qWarning().noquote() << "Refused value for" << addrByIndex(index).toString() << ":" << e.what();
        return false;
    }
}

QVariant AbstractTreeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return sectionHeader(section);
    // Rows are numbered from 1 for the user: row 0 has the header 1.
    return section + 1;
}

bool AbstractTreeTableModel::removeRows(int row, int count, const QModelIndex &)
{
    if (count != 1)
        return false;
    TreeItem *item = itemByRow(row);
    if (!item)
        return false;
    // Done while the row still exists and before the flag below is set, since onValueChanged
    // ignores changes under that flag.
    setData(index(row, 0), false, Qt::EditRole);
    // Keeps onStructureChanged from resetting the model in the middle of the row removal; the flag
    // is restored on every way out, exceptions included.
    QScopedValueRollback<bool> own(m_ownStructureChange, true);
    beginRemoveRows(QModelIndex(), row, row);
    rootItem()->removeChild(item);
    endRemoveRows();
    return true;
}

Qt::ItemFlags AbstractTreeTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid()) {
        flags |= Qt::ItemIsEditable;
        // The item is null for a cell without one, so overrides of isItemEnabled must accept null.
        if (!isItemEnabled(itemByIndex(index)))
            flags &= ~Qt::ItemIsEnabled;
    }
    return flags;
}

QPair<int, int> AbstractTreeTableModel::columnRangeOf(const QString &tag, const QString &rowKindTag) const
{
    // With five columns the kind tag gives (0, 4), and the tag of column 2 gives (2, 2).
    if (tag == rowKindTag)
        return qMakePair(0, columnCount() - 1);
    for (int column = 0; column < columnCount(); ++column)
        if (tag == tagForColumn(column))
            return qMakePair(column, column);
    return qMakePair(-1, -1);
}

bool AbstractTreeTableModel::isItemEnabled(const TreeItem *) const
{
    return true;
}

bool AbstractTreeTableModel::mayAddElement() const
{
    const TreeItem *root = rootItem();
    return root && root->mayAdd(m_rowTag);
}

bool AbstractTreeTableModel::isRowActive(int row) const
{
    const TreeItem *item = itemByRow(row);
    return item && item->getChildData(TuvTags::Active).toBool();
}

void AbstractTreeTableModel::setChildItemData(int row, const QString &childTag, const QVariant &value)
{
    if (!m_preset)
        return;
    // Unlike in setData, an exception from the preset passes on to the caller, and the row is then
    // not refreshed.
    m_preset->writeValue(rowAddress(row).child(childTag), value);
    emitRowChanged(row);
}

void AbstractTreeTableModel::emitRowChanged(int row)
{
    // The empty role list tells views that all roles may have changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {});
}

void AbstractTreeTableModel::setHoveredEq(int row)
{
    const int n = rowCount();
    // The remembered row may lie beyond the end once rows have been removed, so both the old and
    // the new row are checked against the present count.
    if (m_hoveredRow >= 0 && m_hoveredRow < n)
        emitRowChanged(m_hoveredRow);
    m_hoveredRow = row;
    if (row >= 0 && row < n)
        emitRowChanged(row);
}

const TreeItemDescription *AbstractTreeTableModel::itemDescriptionByXmlTag(const QString &tag) const
{
    return m_preset ? m_preset->itemDescriptionByTag(tag) : nullptr;
}

int AbstractTreeTableModel::addElement()
{
    // The tree refuses a child beyond the description's maximum; nothing is begun then.
    if (!mayAddElement())
        return -1;
    TreeItem *root = rootItem();
    const int n = root->childCountByXmlTag(m_rowTag);
    // Creating the child and switching it on change the tree; the flag keeps both slots from
    // announcing anything before endInsertRows.
    QScopedValueRollback<bool> own(m_ownStructureChange, true);
    beginInsertRows(QModelIndex(), n, n);
    TreeItem *item = root->createChild(m_rowTag);
    item->setChildDataFromVariant(TuvTags::Active, true);
    endInsertRows();
    if (n == 0)
        emit dataChanged(index(0, 0), index(0, 0), {});
    // The old count is the new row's number: after three rows, the new one is row 3.
    return n;
}

void AbstractTreeTableModel::onValueChanged(const TreeItemAddress &address)
{
    // While a row is being inserted the views do not know it yet; addElement announces it afterwards.
    if (m_ownStructureChange || !rootItem() || !address.isDescendantOf(m_baseAddress) || !address.contains(m_rowTag))
        return;
    const QPair<int, int> columns = columnRangeByTag(address.lastTag());
    if (columns.first < 0)
        return;
    // If the address lies in row 2 and the tag's range is (3, 3), only cell (2, 3) is announced.
    // Rows beyond the count the views know are skipped.
    const int row = address.positionOf(m_rowTag);
    if (row < 0 || row >= rowCount())
        return;
    emit dataChanged(index(row, columns.first), index(row, columns.second), {});
}

void AbstractTreeTableModel::onPresetAboutToChange()
{
    // Clears an earlier frozen count first, as rowCount would otherwise return that instead of
    // counting the tree.
    m_rowsBeforePresetChange = -1;
    m_rowsBeforePresetChange = rowCount();
}

// A reset would make every view drop its selection, scroll position, cell widgets and section sizes and lay itself
// out anew; the columns stay, so only the rows that came or went are announced and the rest changed in place.
void AbstractTreeTableModel::onPresetChanged()
{
    // Without a preceding presetAboutToChange there is no old count to compare with, and nothing
    // is announced.
    const int before = m_rowsBeforePresetChange;
    if (before < 0)
        return;
    {
        QScopedValueRollback<bool> following(m_followingPresetChange, true);
        m_rowsBeforePresetChange = -1;
        const int after = rowCount();
        if (after < before) {
            // The old count is put back until the removal has been announced, because views and
            // proxies may ask for it at that point. Going from 8 rows to 5 removes rows 5 to 7.
            m_rowsBeforePresetChange = before;
            beginRemoveRows(QModelIndex(), after, before - 1);
            m_rowsBeforePresetChange = -1;
            endRemoveRows();
        } else if (after > before) {
            m_rowsBeforePresetChange = before;
            // Going from 5 rows to 8 inserts rows 5 to 7 at the end, whichever rows really differ;
            // the update below covers the contents of the others.
            beginInsertRows(QModelIndex(), before, after - 1);
            m_rowsBeforePresetChange = -1;
            endInsertRows();
        }
        const int kept = std::min(before, after);
        if (kept > 0)
            emit dataChanged(index(0, 0), index(kept - 1, columnCount() - 1), {});
    }
    // Sent after the inner block, so listeners already find isFollowingPresetChange false.
    emit presetReplaced();
}

// A preset may go (its project replaced or its object removed) while the table still shows it: the views and plots
// over the table must drop its rows, which are no longer there.
void AbstractTreeTableModel::onPresetDestroyed()
{
    beginResetModel();
    // The guarded preset pointer is null by now, but a frozen count would still make rowCount
    // report the old rows.
    m_rowsBeforePresetChange = -1;
    m_hoveredRow = -1;
    endResetModel();
}

void AbstractTreeTableModel::onStructureChanged(const TreeItemAddress &address)
{
    if (m_ownStructureChange || !m_baseAddress.isDescendantOf(address))
        return;
    // Nothing needs doing between the two calls: rows are read from the tree on demand, and the
    // tree has already changed.
    beginResetModel();
    endResetModel();
}
