#pragma once

#include "modelgui/eqtablemodel.h"

// An EQ table whose rows the user adds and removes: a last column holds each row's remove button, and frequencies
// are shown with a kilo prefix from 1 kHz up.
class DynamicEqTableModel : public EqTableModel
{
    Q_OBJECT

public:
    static constexpr int RemoveColumn = 5;

    explicit DynamicEqTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QPair<int, int> columnRangeByTag(const QString &tag) const override;
};
