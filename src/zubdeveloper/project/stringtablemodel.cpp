/*
 * Serves table cells to a view from a function that makes one row at a time, so that large tables
 * cost little until they are shown. setRows installs the function and the dimensions, and
 * setMatrix wraps a ready matrix into such a function. data goes through cellsOfRow, which keeps
 * the last row made, while matrix calls the function directly for all rows. The column scheme
 * affects only the header titles, never the cells.
 */
#include "zubdeveloper/project/stringtablemodel.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

constexpr int NSchemes = 3;
constexpr int NTitles = 3;

const QStringList &titlesOfScheme(int scheme)
{
    // Translated at the first call and then kept, so a translator has to be installed before a
    // header is first shown.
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
    const int columns = matrix.isEmpty() ? 0 : matrix.first().size();
    // The lambda holds its own implicitly shared copy of the matrix, so the rows stay valid after
    // the caller's list is gone.
    setRows(matrix.size(), columns, [matrix](int row) { return matrix.at(row); });
}

void StringTableModel::setRows(int rowCount, int columnCount, RowSource source)
{
    beginResetModel();
    // Without a source the row count is 0, which keeps the range check in data and the loop in
    // matrix from calling an empty function.
    m_rowCount = source ? std::max(rowCount, 0) : 0;
    m_columnCount = m_rowCount > 0 ? std::max(columnCount, 0) : 0;
    m_source = std::move(source);
    // Row numbers start again with the new source; a kept row 0 would otherwise show the old
    // table's cells.
    m_cachedRow = -1;
    m_cachedCells.clear();
    endResetModel();
}

QList<QStringList> StringTableModel::matrix() const
{
    QList<QStringList> rows;
    rows.reserve(m_rowCount);
    for (int row = 0; row < m_rowCount; ++row)
        rows.append(m_source(row));
    return rows;
}

void StringTableModel::setColumnScheme(int scheme)
{
    m_columnScheme = scheme;
    const int columns = columnCount();
    emit headerDataChanged(Qt::Horizontal, 0, columns > 0 ? columns - 1 : 0);
}

int StringTableModel::rowCount(const QModelIndex &) const
{
    return m_rowCount;
}

int StringTableModel::columnCount(const QModelIndex &) const
{
    return m_columnCount;
}

QVariant StringTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    const int row = index.row();
    if (row < 0 || row >= m_rowCount)
        return QString();
    // Rows may be shorter than the first one: with three columns and a row of two cells, value(2)
    // gives an empty text instead of failing.
    return cellsOfRow(row).value(index.column());
}

const QStringList &StringTableModel::cellsOfRow(int row) const
{
    // Painting three cells of one row calls the source once. The returned reference holds that row
    // only until another is asked for or the model is reset.
    if (row != m_cachedRow) {
        m_cachedCells = m_source(row);
        m_cachedRow = row;
    }
    return m_cachedCells;
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A fourth column gets an empty title; a scheme outside 0 to 2 falls back to the base class's
    // section numbers.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_columnScheme >= 0 && m_columnScheme < NSchemes)
        return section >= 0 && section < NTitles ? titlesOfScheme(m_columnScheme).at(section) : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}
