#pragma once

#include "modelgui/eqtablemodel.h"

#include <QVector>

class QAction;

// The EQ bands of one input or output of the controller's local user preset: the EQ table with a sixth column of
// reset buttons, frequencies in Hz or kHz and centred text. While an input is stereo-linked to a neighbour it offers
// only as many bands as the neighbour has; the bands beyond show disabled.
class PcEqTableModel : public EqTableModel
{
    Q_OBJECT

public:
    // The most "eq" children an input or output may have in a user preset.
    static constexpr int MaxEqs = 20;
    static constexpr int ResetColumn = 5;

    // address: device/input[i] or device/output[i].
    PcEqTableModel(DevicePreset *preset, const TreeItemAddress &address, QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString sectionHeader(int column) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;

    // Restores the band from its counterpart in the base preset. Without a base preset or a counterpart nothing
    // changes and the reason is logged.
    void resetEq(int row);
    void updateMaxEnabledEqId();
    int maxEnabledEqId() const { return m_maxEnabledEqId; }
    const QVector<QAction *> &resetActions() const { return m_resetActions; }

private:
    void buildResetActions();

    QVector<QAction *> m_resetActions;
    int m_maxEnabledEqId = MaxEqs;
};
