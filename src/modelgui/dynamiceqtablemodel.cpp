/*
 * Extends the plain equaliser table by a sixth column that carries no preset value, only a remove
 * button. Requests for that column are answered here where they concern the button; the frequency
 * column gets its own display text, and the rest goes to EqTableModel.
 */
#include "modelgui/dynamiceqtablemodel.h"

#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QLocale>

namespace {

// Must match the position of the frequency entry in EqTableModel's column list.
constexpr int FrequencyColumn = 2;

} // namespace

DynamicEqTableModel::DynamicEqTableModel(QObject *parent)
    : EqTableModel(parent)
{
}

int DynamicEqTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : RemoveColumn + 1;
}

QVariant DynamicEqTableModel::data(const QModelIndex &index, int role) const
{
    if (index.column() == RemoveColumn) {
        if (role == ButtonKindRole)
            return QStringLiteral("remove");
        if (role == EditorKindRole)
            return QStringLiteral("button");
    } else if (index.column() == FrequencyColumn && role == Qt::DisplayRole) {
        const TreeItem *item = itemByIndex(index);
        if (!item)
            return QVariant();
        const double hz = item->data().toDouble();
        const QString unit = item->description()->unit();
        const QLocale locale;
        // With the unit "Hz", 850 reads "850 Hz" and 12500 reads "12.5 kHz"; exactly 1000 already
        // takes the kilo form.
        if (hz < 1000.0)
            return locale.toString(hz, 'g', 6) + QLatin1Char(' ') + unit;
        return locale.toString(hz / 1000.0, 'g', 6) + QStringLiteral(" k") + unit;
    }
    return EqTableModel::data(index, role);
}

Qt::ItemFlags DynamicEqTableModel::flags(const QModelIndex &index) const
{
    if (index.column() == RemoveColumn)
        return Qt::ItemIsEnabled;
    return EqTableModel::flags(index);
}

QPair<int, int> DynamicEqTableModel::columnRangeByTag(const QString &tag) const
{
    // The active flag concerns the whole row, so its range reaches to the remove column.
    if (tag == TuvTags::Active)
        return qMakePair(0, RemoveColumn);
    return EqTableModel::columnRangeByTag(tag);
}
