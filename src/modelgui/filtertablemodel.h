#pragma once

#include "modelgui/abstracttreetablemodel.h"

// The IIR filters ("filter") of an output: active, type, characteristic, frequency and order. The orders offered
// follow the characteristic, and a new characteristic first brings the order into its range.
class FilterTableModel : public AbstractTreeTableModel
{
    Q_OBJECT

public:
    explicit FilterTableModel(QObject *parent = nullptr);

    // 0 when the row has no order.
    int getFilterOrder(int row) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QString sectionHeader(int section) const override;
    QString tagForColumn(int column) const override;
    QPair<int, int> columnRangeByTag(const QString &tag) const override;
};
