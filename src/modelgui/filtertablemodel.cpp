/*
 * Presents filter items as table rows and keeps the order consistent with the characteristic from
 * two sides. data() offers only the order names that the row's characteristic allows, and
 * setData() adjusts an unsuitable order before it passes a new characteristic on. Everything else
 * goes to AbstractTreeTableModel, with headers, tags and size hints taken from one static column
 * table.
 */
#include "modelgui/filtertablemodel.h"

#include "modelgui/treetablecolumns.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QSize>

namespace {

// The position of an entry is its column number, so CharacteristicColumn and OrderColumn must be
// changed along with the sequence here. The header texts are only marked for translation at this
// point.
const TreeTableColumns
    columns("FilterTableModel",
            {
                {TuvTags::Active, "", {30, 20}},
                {TuvTags::Filtertype, QT_TRANSLATE_NOOP("FilterTableModel", "Filter Type"), {90, 20}},
                {TuvTags::Characteristic, QT_TRANSLATE_NOOP("FilterTableModel", "Characteristic"), {90, 20}},
                {TuvTags::Frequency, QT_TRANSLATE_NOOP("FilterTableModel", "Frequency"), {80, 20}},
                {TuvTags::Order, QT_TRANSLATE_NOOP("FilterTableModel", "Order"), {50, 20}},
            });
constexpr int CharacteristicColumn = 2;
constexpr int OrderColumn = 4;

const QLatin1String LinkwitzRiley("Linkwitz-Riley");
const QLatin1String Bessel("Bessel");
// Bessel filters are defined up to order 10.
constexpr int highestBesselOrder = 10;

} // namespace

FilterTableModel::FilterTableModel(QObject *parent)
    : AbstractTreeTableModel(TuvTags::Filter, parent)
{
}

int FilterTableModel::getFilterOrder(int row) const
{
    const TreeItem *item = itemByRow(row);
    return item ? item->getChildData(TuvTags::Order).toInt() : 0;
}

int FilterTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns.count();
}

QVariant FilterTableModel::data(const QModelIndex &index, int role) const
{
    const TreeItem *item = itemByIndex(index);
    if (!item)
        return QVariant();
    const int type = item->description()->qType();
    if (role == Qt::TextAlignmentRole && (type == QMetaType::Int || type == QMetaType::Double))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == ValueNamesRole && index.column() == OrderColumn) {
        // The characteristic is a sibling of the order item, so it is looked up through the common
        // parent. With Linkwitz-Riley, the names 1, 2, 3, 4 shrink to 2, 4.
        const QString characteristic = item->parent()->getChildData(TuvTags::Characteristic).toString();
        QStringList names;
        for (const QString &name : item->description()->valueList()) {
            const int order = name.toInt();
            if ((characteristic == LinkwitzRiley && order % 2 != 0)
                || (characteristic == Bessel && order > highestBesselOrder))
                continue;
            names << name;
        }
        return names;
    }
    if (role == Qt::SizeHintRole && index.column() < columns.count())
        return columns.sizeHint(index.column());
    return AbstractTreeTableModel::data(index, role);
}

bool FilterTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Runs before the characteristic itself is written. The nested setData() calls address the
    // order column and so do not enter this branch again.
    if (index.isValid() && index.column() == CharacteristicColumn && role == Qt::EditRole && preset()) {
        // The preset takes enumeration values by their index in the value list.
        const TreeItemDescription *description = itemDescriptionByXmlTag(TuvTags::Characteristic);
        bool isIndex = false;
        const int position = value.toInt(&isIndex);
        // The value may be a list position or the name itself. A position outside the list gives
        // an empty string, which matches neither name and leaves the order alone.
        const QString selected = isIndex && description ? description->valueList().value(position) : value.toString();
        const int order = getFilterOrder(index.row());
        // Order 3 passes 4 to the order column; a missing order counts as 0, which is even, and
        // stays untouched.
        if (selected == LinkwitzRiley && order % 2 != 0)
            setData(this->index(index.row(), OrderColumn), order + 1, Qt::EditRole);
        else if (selected == Bessel && order > highestBesselOrder)
            setData(this->index(index.row(), OrderColumn), highestBesselOrder, Qt::EditRole);
    }
    return AbstractTreeTableModel::setData(index, value, role);
}

QString FilterTableModel::sectionHeader(int section) const
{
    return columns.header(section);
}

QString FilterTableModel::tagForColumn(int column) const
{
    return columns.tag(column);
}

QPair<int, int> FilterTableModel::columnRangeByTag(const QString &tag) const
{
    return columnRangeOf(tag, TuvTags::Filtertype);
}
