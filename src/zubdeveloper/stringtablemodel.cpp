/*
 * Serves a matrix of strings to Qt views, with column titles chosen by a scheme number. Cells and
 * scheme are set independently: new cells reset the model, a new scheme only announces changed
 * headers. The first row alone decides the number of columns.
 */
#include "zubdeveloper/stringtablemodel.h"

#include <QCoreApplication>

namespace {

// Bounds the title table and the check in headerData; titlesOfScheme itself indexes without a
// check.
constexpr int NSchemes = 3;
constexpr int NTitles = 3;

const QStringList &titlesOfScheme(int scheme)
{
    // Filled at the first call, so the titles keep the translation that was installed then.
    static const QStringList titles[NSchemes] = {
        {QCoreApplication::translate("StringTableModel", "Frequency"),
         QCoreApplication::translate("StringTableModel", "Real [Pa]"),
         QCoreApplication::translate("StringTableModel", "Imag [Pa]")},
        {QCoreApplication::translate("StringTableModel", "Frequency"),
         QCoreApplication::translate("StringTableModel", "Magnitude [Pa]"),
         QCoreApplication::translate("StringTableModel", "Phase [°]")},
        {QCoreApplication::translate("StringTableModel", "Frequency"),
         QCoreApplication::translate("StringTableModel", "Magnitude [dB]"),
         QCoreApplication::translate("StringTableModel", "Phase [°]")},
    };
    return titles[scheme];
}

} // namespace

StringTableModel::StringTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void StringTableModel::setMatrix(const QList<QStringList> &matrix)
{
    beginResetModel();
    m_matrix = matrix;
    endResetModel();
}

void StringTableModel::setColumnScheme(int scheme)
{
    m_columnScheme = scheme;
    const int columns = columnCount();
    // The last section is inclusive, hence columns - 1; an empty table announces section 0.
    emit headerDataChanged(Qt::Horizontal, 0, columns > 0 ? columns - 1 : 0);
}

int StringTableModel::rowCount(const QModelIndex &) const
{
    return m_matrix.size();
}

int StringTableModel::columnCount(const QModelIndex &) const
{
    return m_matrix.isEmpty() ? 0 : m_matrix.first().size();
}

QVariant StringTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const int row = index.row();
    if (row < 0 || row >= m_matrix.size())
        return QString();
    // value() gives an empty string for a missing cell, so a row shorter than the first shows
    // blanks.
    return m_matrix.at(row).value(index.column());
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns after the third get an empty title; an unknown scheme falls back to Qt's numbering.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_columnScheme >= 0 && m_columnScheme < NSchemes)
        return section >= 0 && section < NTitles ? titlesOfScheme(m_columnScheme).at(section) : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}
