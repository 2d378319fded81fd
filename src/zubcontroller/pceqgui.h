#pragma once

#include "editorwidgets/eqgui.h"
#include "preset/treeitemaddress.h"

#include <QPointer>

class DevicePreset;
class QTableView;

// The controller's EQ plot: the EQ editor coupled with the table that shows the same bands (the band under the
// mouse in the table is highlighted), with an output's active crossover filters multiplied into the curve and a
// menu that switches bands on and off.
class PcEqGui : public EqGui
{
    Q_OBJECT

public:
    explicit PcEqGui(QWidget *parent = nullptr);

    void setAssociatedTable(QTableView *table);
    // The active "filter" children of address become part of the curve, which follows their changes.
    void setExtraFilterAddress(DevicePreset *preset, const TreeItemAddress &address);

    bool eventFilter(QObject *object, QEvent *event) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    QelAlgo::Filter *buildExtraFilter() override;

private:
    QTableView *m_associatedTable = nullptr;
    TreeItemAddress m_extraFilterAddress;
    QPointer<DevicePreset> m_extraFilterPreset;
};
