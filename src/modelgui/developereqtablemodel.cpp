/*
 * Styles an equaliser table on top of DynamicEqTableModel: data() answers the colour roles for
 * inactive rows and the size hints, and hands other requests to the base class.
 */
#include "modelgui/developereqtablemodel.h"

#include "modelgui/palette.h"

#include <QSize>

namespace {

// Indexed by column number; the sixth entry belongs to the remove button, so a column change needs
// a matching entry here.
const QSize CellSizes[] = {{25, 20}, {98, 20}, {80, 20}, {50, 20}, {55, 20}, {25, 20}};

} // namespace

DeveloperEqTableModel::DeveloperEqTableModel(QObject *parent)
    : DynamicEqTableModel(parent)
{
}

QVariant DeveloperEqTableModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::BackgroundRole)
        return isRowActive(index.row()) ? QVariant() : QVariant(Palette::InactiveTableCellBackground);
    // The light background needs dark text to stay readable under the dark style sheet.
    if (role == Qt::ForegroundRole && !isRowActive(index.row()))
        return QVariant(Palette::InactiveTableCellForeground);
    if (role == Qt::SizeHintRole && index.column() >= 0 && index.column() < int(std::size(CellSizes)))
        return CellSizes[index.column()];
    return DynamicEqTableModel::data(index, role);
}
