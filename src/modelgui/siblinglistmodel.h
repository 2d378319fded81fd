#pragma once

#include "modelgui/eqfilter.h"
#include "preset/treeitemaddress.h"

#include <QAbstractListModel>
#include <QVector>

class DevicePreset;

// The other channels with the same tag under the same parent as a source channel, greyed out where the source's
// EQs would not fit.
class SiblingListModel : public QAbstractListModel
{
public:
    SiblingListModel(const DevicePreset *preset, const TreeItemAddress &channel, EqRows::Filter filter,
                     QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The EQs the copy keeps plus those it brings stay within the sibling's maximum.
    bool hasChannelEnoughFreeEqs(const QModelIndex &index) const;
    TreeItemAddress addrForIndex(const QModelIndex &index) const;
    int eqsToCopy() const { return m_eqsToCopy; }

private:
    const DevicePreset *m_preset;
    EqRows::Filter m_filter;
    QVector<TreeItemAddress> m_siblings;
    int m_eqsToCopy = 0;
};
