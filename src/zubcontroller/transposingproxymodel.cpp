/*
 * Swaps row and column numbers on the fly and stores no cells of its own. Lookups go to the source
 * through mapToSource, and its change signals, connected in setSourceModel, come back with rows
 * turned into columns. Sizes are read from the source at each call, so without a source the model
 * is empty.
 */
#include "zubcontroller/transposingproxymodel.h"

TransposingProxyModel::TransposingProxyModel(QObject *parent)
    : QAbstractProxyModel(parent)
{
}

QModelIndex TransposingProxyModel::index(int row, int column, const QModelIndex &) const
{
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex TransposingProxyModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int TransposingProxyModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: nothing below a cell.
    if (!sourceModel() || parent.isValid())
        return 0;
    return sourceModel()->columnCount();
}

int TransposingProxyModel::columnCount(const QModelIndex &parent) const
{
    if (!sourceModel() || parent.isValid())
        return 0;
    return sourceModel()->rowCount();
}

bool TransposingProxyModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

QModelIndex TransposingProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!sourceModel() || !proxyIndex.isValid())
        return QModelIndex();
    // Proxy row 2, column 5 reads source row 5, column 2.
    return sourceModel()->index(proxyIndex.column(), proxyIndex.row());
}

QModelIndex TransposingProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    // Going through index() bounds the result: a position beyond the current size gives an invalid
    // index.
    return index(sourceIndex.column(), sourceIndex.row());
}

QVariant TransposingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!sourceModel())
        return QVariant();
    // Only the orientation flips; the section number stays, since proxy column 3 is source row 3.
    return sourceModel()->headerData(section, orientation == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal, role);
}

void TransposingProxyModel::setSourceModel(QAbstractItemModel *source)
{
    // The reset encloses the change of source, so views drop indexes that belong to the old one.
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Each begin call must run before the source changes and its end call after, so that
        // persistent indexes move correctly.
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &parent, int first, int last) { beginInsertColumns(parent, first, last); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertColumns(); });
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &parent, int first, int last) { beginRemoveColumns(parent, first, last); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveColumns(); });
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
        connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                    // The corners keep their roles when turned: source (1,2) to (3,4) becomes
                    // (2,1) to (4,3).
                    emit dataChanged(mapFromSource(topLeft), mapFromSource(bottomRight), roles);
                });
    }
    endResetModel();
}
