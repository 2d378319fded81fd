/*
 * Presents a preset's equaliser bands as a table, one column per band field, on top of
 * AbstractTreeTableModel. The column list supplies tags, headings and sizes. Edits pass through
 * setData(), which also decides whether they alter the audible response and, if so, emits
 * eqEffectivelyChanged(); inserted rows emit it too, unless they come from a preset change.
 */
#include "modelgui/eqtablemodel.h"

#include "modelgui/treetablecolumns.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QSize>

namespace {

// The order fixes the column numbers: the code here takes 0 as the active flag and 1 as the type,
// and DynamicEqTableModel puts its remove column at 5, right after these.
const TreeTableColumns columns("EqTableModel",
                               {
                                   {TuvTags::Active, "", {30, 20}},
                                   {TuvTags::Eqtype, QT_TRANSLATE_NOOP("EqTableModel", "EQ-Type"), {110, 20}},
                                   {TuvTags::Frequency, QT_TRANSLATE_NOOP("EqTableModel", "Frequency"), {85, 20}},
                                   {TuvTags::Gain, QT_TRANSLATE_NOOP("EqTableModel", "Gain"), {55, 20}},
                                   {TuvTags::Quality, QT_TRANSLATE_NOOP("EqTableModel", "Quality"), {60, 20}},
                               });

} // namespace

EqTableModel::EqTableModel(QObject *parent)
    : AbstractTreeTableModel(TuvTags::Eq, parent)
{
    // Rows that a new preset state brings were not added by the user: the response changed, but no edit made it.
    connect(this, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!isFollowingPresetChange())
            emit eqEffectivelyChanged();
    });
}

int EqTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns.count();
}

QVariant EqTableModel::data(const QModelIndex &index, int role) const
{
    const int column = index.column();
    if (role == Qt::SizeHintRole)
        return columns.sizeHint(column);
    if (role == Qt::TextAlignmentRole && column != 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return AbstractTreeTableModel::data(index, role);
}

bool EqTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Read before the write, which may change this very flag.
    const bool wasActive = data(this->index(index.row(), 0), Qt::DisplayRole).toBool();
    AbstractTreeTableModel::setData(index, value, role);
    // Toggling the flag counts only if it really flips; another field counts only in an active
    // row. A new gain in a switched-off band therefore emits nothing.
    if (index.column() == 0 ? wasActive != value.toBool() : wasActive)
        emit eqEffectivelyChanged();
    return true;
}

QString EqTableModel::sectionHeader(int section) const
{
    return columns.header(section);
}

QString EqTableModel::tagForColumn(int column) const
{
    return columns.tag(column);
}

QPair<int, int> EqTableModel::columnRangeByTag(const QString &tag) const
{
    return columnRangeOf(tag, TuvTags::Eqtype);
}

// Decides by the band's type name whether its quality and gain apply. The match is case-sensitive
// and on parts of the name: "Bell" enables both, "Shel" without "12" only the gain, and "12"
// without "Shel" or "Bell" only the quality. Renaming types can thus change which cells are
// enabled.
bool EqTableModel::isItemEnabled(const TreeItem *item) const
{
    // Items that are not direct fields of a band are not restricted here.
    if (!item || !item->parent() || item->parent()->xmlTag() != TuvTags::Eq)
        return true;
    const QString type = item->parent()->getChildData(TuvTags::Eqtype).toString();
    if (item->xmlTag() == TuvTags::Quality)
        return type.contains(QLatin1String("12")) || type.contains(QLatin1String("Bell"));
    if (item->xmlTag() == TuvTags::Gain)
        return type.contains(QLatin1String("Shel")) || type.contains(QLatin1String("Bell"));
    return true;
}
