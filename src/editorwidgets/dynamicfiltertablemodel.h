#pragma once

#include "modelgui/filtertablemodel.h"

// The IIR filters of an output as a list the user grows and shrinks: a maximum-order column, a remove button per
// row, and surplus user-controllable filters (which the controller cannot use) marked in the warning colour.
class DynamicFilterTableModel : public FilterTableModel
{
    Q_OBJECT

public:
    static constexpr int MaxOrderColumn = 5;
    static constexpr int RemoveColumn = 6;

    explicit DynamicFilterTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString sectionHeader(int section) const override;
    QString tagForColumn(int column) const override;
    QPair<int, int> columnRangeByTag(const QString &tag) const override;

    // A user-controllable filter after an earlier user-controllable one of the same type: the controller only
    // offers the first low pass and the first high pass.
    bool isSurplus(int row) const;

public slots:
    void onValueChanged(const TreeItemAddress &address) override;
};
