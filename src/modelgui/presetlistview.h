#pragma once

#include <QList>
#include <QTableView>

class AbstractPresetListModel;
class QAction;

// The table of a preset list: whole rows selected, the row's actions in a button cell and, with one row selected,
// in the context menu, followed by the actions for several presets.
class PresetListView : public QTableView
{
    Q_OBJECT

public:
    // The model is not owned.
    explicit PresetListView(AbstractPresetListModel *model);
    ~PresetListView() override;

    // Each selected row once, ascending.
    QList<int> selectedRows() const;
    void setMultiPresetActions(const QList<QAction *> &actions) { m_multiPresetActions = actions; }
    // The context menu's actions for the current selection.
    QList<QAction *> contextMenuActions() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    AbstractPresetListModel *m_model;
    QList<QAction *> m_multiPresetActions;
    QAction *m_separator;
};
