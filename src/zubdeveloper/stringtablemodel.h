#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The cells of a text table as the importer split them, shown read-only under the titles of the column scheme.
class StringTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit StringTableModel(QObject *parent = nullptr);

    // Resets the model, also for an unchanged matrix.
    void setMatrix(const QList<QStringList> &matrix);
    const QList<QStringList> &matrix() const { return m_matrix; }
    // A TextFileCurveImporter::ColumnScheme: selects the horizontal titles.
    void setColumnScheme(int scheme);
    int columnScheme() const { return m_columnScheme; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The number of cells of the first row.
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> m_matrix;
    int m_columnScheme = 0;
};
