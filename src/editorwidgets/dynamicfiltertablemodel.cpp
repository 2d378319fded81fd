/*
 * Extends the base filter table with a maximum-order column and a remove column, and colours rows
 * by their state. isSurplus() is worked out from the preset items on each call and nothing is
 * cached, so data() is current whenever the view asks. The view must still be told when to ask:
 * onValueChanged() announces the rows below a change, and columnRangeByTag() gives the columns a
 * tag affects.
 */
#include "editorwidgets/dynamicfiltertablemodel.h"

#include "modelgui/palette.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QCoreApplication>

namespace {

// These positions must match the base table's columns, because the overrides below pass the
// columns they do not handle on to the base class.
constexpr int TypeColumn = 1;
constexpr int FrequencyColumn = 3;
constexpr int OrderColumn = 4;

} // namespace

DynamicFilterTableModel::DynamicFilterTableModel(QObject *parent)
    : FilterTableModel(parent)
{
}

int DynamicFilterTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RemoveColumn + 1;
}

// With user-controllable rows low pass, high pass, low pass, only row 2 is surplus. If row 0 loses
// its user control, row 2 is no longer surplus, since rows without it are neither marked nor
// counted.
bool DynamicFilterTableModel::isSurplus(int row) const
{
    const TreeItem *item = itemByRow(row);
    if (!item || !item->getChildData(TuvTags::IsSpecial).toBool())
        return false;
    const TreeItem *type = item->child(TuvTags::Filtertype, 0);
    for (int earlier = 0; earlier < row; ++earlier) {
        const TreeItem *other = itemByRow(earlier);
        if (other && other->getChildData(TuvTags::IsSpecial).toBool()
            && other->child(TuvTags::Filtertype, 0)->binaryExportValue() == type->binaryExportValue())
            return true;
    }
    return false;
}

void DynamicFilterTableModel::onValueChanged(const TreeItemAddress &address)
{
    FilterTableModel::onValueChanged(address);
    // A row's surplus mark depends on the user-controllable rows above it, so a row's type or user control can mark
    // or unmark the rows below it as well.
    const QString &tag = address.lastTag();
    if ((tag != TuvTags::Filtertype && tag != TuvTags::IsSpecial) || !address.isDescendantOf(baseAddress())
        || !address.contains(rowTag()))
        return;
    const int row = address.positionOf(rowTag());
    const int rows = rowCount();
    // With five rows, a change in row 1 announces rows 2 to 4; a change in the last row announces
    // nothing here. The empty role list means that any role may have changed, which covers colours
    // and tooltip.
    if (row >= 0 && row + 1 < rows)
        emit dataChanged(index(row + 1, 0), index(rows - 1, RemoveColumn), {});
}

QVariant DynamicFilterTableModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::ToolTipRole && isSurplus(index.row())) {
        const QString type = itemByRow(index.row())->getChildData(TuvTags::Filtertype).toString();
        return tr("surplus %1 filter unusable in %2 Controller").arg(type, QCoreApplication::applicationName());
    }
    if (role == Qt::BackgroundRole) {
        // Surplus is tested before inactivity, so a row that is both gets the warning colour. An
        // active, ordinary row returns an invalid QVariant, which leaves the view's own
        // background.
        if (isSurplus(index.row()))
            return Palette::WarningControlColor;
        return isRowActive(index.row()) ? QVariant() : QVariant(Palette::InactiveTableCellBackground);
    }
    // A row with a light background of its own gets dark text: the view's text is light on a dark desktop.
    if (role == Qt::ForegroundRole && index.column() != RemoveColumn) {
        if (isSurplus(index.row()))
            return QColor(Qt::black);
        if (!isRowActive(index.row()))
            return Palette::InactiveTableCellForeground;
    }
    // Stops the remove column from reaching the base class. Tooltip and background are handled
    // above, so the button cell still shares its row's marking.
    if (index.column() == RemoveColumn) {
        if (role == ButtonKindRole)
            return QStringLiteral("remove");
        if (role == EditorKindRole)
            return QStringLiteral("button");
        return QVariant();
    }
    return FilterTableModel::data(index, role);
}

// The button cell is enabled but neither selectable nor editable.
Qt::ItemFlags DynamicFilterTableModel::flags(const QModelIndex &index) const
{
    if (index.column() == RemoveColumn)
        return Qt::ItemIsEnabled;
    return FilterTableModel::flags(index);
}

QString DynamicFilterTableModel::sectionHeader(int section) const
{
    switch (section) {
    case TypeColumn:
        return tr("Type");
    case FrequencyColumn:
        return tr("Freq.");
    case MaxOrderColumn:
        return tr("Max.");
    case RemoveColumn:
        return QString();
    default:
        return FilterTableModel::sectionHeader(section);
    }
}

QString DynamicFilterTableModel::tagForColumn(int column) const
{
    if (column == MaxOrderColumn)
        return TuvTags::MaxOrder;
    if (column == RemoveColumn)
        return QString();
    return FilterTableModel::tagForColumn(column);
}

// First and last column affected by a tag. Active spans the whole row because data() colours every
// column of an inactive row; a maximum-order change covers columns 4 and 5.
QPair<int, int> DynamicFilterTableModel::columnRangeByTag(const QString &tag) const
{
    if (tag == TuvTags::Active)
        return qMakePair(0, RemoveColumn);
    if (tag == TuvTags::MaxOrder)
        return qMakePair(OrderColumn, MaxOrderColumn);
    // User control decides the row's surplus mark, which every column shows.
    if (tag == TuvTags::IsSpecial)
        return qMakePair(0, RemoveColumn);
    return FilterTableModel::columnRangeByTag(tag);
}
