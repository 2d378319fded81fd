#pragma once

#include "preset/treeitembatchaddress.h"

#include <QAbstractListModel>
#include <QStringList>

class DevicePreset;

// The filter orders 1 to 16 (6 to 96 dB/Oct) of a crossover filter; orders that the filters' characteristics do
// not allow are greyed out. Judged afresh on every call, so it follows the preset without listening to it.
class FilterOrderModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The characteristics of the filter(s) whose order the list sets.
    FilterOrderModel(const DevicePreset *preset, const TreeItemBatchAddress &characteristics,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const DevicePreset *m_preset;
    TreeItemBatchAddress m_characteristics;
    QStringList m_texts;
};
