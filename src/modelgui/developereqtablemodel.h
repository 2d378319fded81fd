#pragma once

#include "modelgui/dynamiceqtablemodel.h"

// The EQ table of the developer window: fixed cell sizes and a grey background for inactive rows.
class DeveloperEqTableModel : public DynamicEqTableModel
{
    Q_OBJECT

public:
    explicit DeveloperEqTableModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
