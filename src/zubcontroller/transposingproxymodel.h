#pragma once

#include <QAbstractProxyModel>

// Shows a flat table model turned by 90 degrees: source row r, column c appears at row c, column r, and the header
// orientations swap. The source's row insertions and removals arrive as column insertions and removals.
class TransposingProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit TransposingProxyModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Meant to be set once.
    void setSourceModel(QAbstractItemModel *sourceModel) override;
};
