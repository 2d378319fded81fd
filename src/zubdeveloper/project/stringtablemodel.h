#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <functional>

// The cells of a text table as the importer split them, shown read-only under the titles of the column scheme.
class StringTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The cells of one row; called only for rows the model holds.
    using RowSource = std::function<QStringList(int row)>;

    explicit StringTableModel(QObject *parent = nullptr);

    // Resets the model, also for an unchanged matrix.
    void setMatrix(const QList<QStringList> &matrix);
    // Resets the model to rows whose cells are made when they are asked for: a table of ten thousands of lines is
    // split again on every change of an import setting, and a view shows only a few rows of it. columnCount is the
    // number of cells of the first row.
    void setRows(int rowCount, int columnCount, RowSource source);
    // Every row's cells.
    QList<QStringList> matrix() const;
    // A TextFileCurveImporter::ColumnScheme: selects the horizontal titles.
    void setColumnScheme(int scheme);
    int columnScheme() const { return m_columnScheme; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The number of cells of the first row.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const QStringList &cellsOfRow(int row) const;

    int m_rowCount = 0;
    int m_columnCount = 0;
    RowSource m_source;
    int m_columnScheme = 0;
    // The row last asked for: a view asks for its cells one after the other.
    mutable int m_cachedRow = -1;
    mutable QStringList m_cachedCells;
};
