/*
 * Sets up a table of whole rows and builds its context menu from the selection. A right click
 * collects the distinct selected rows, picks the actions that fit their number and opens a menu
 * only when there are some.
 */
#include "modelgui/presetlistview.h"

#include "modelgui/abstractpresetlistmodel.h"
#include "modelgui/presetlistdelegate.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>

namespace {
constexpr int RowHeight = 25;
}

PresetListView::PresetListView(AbstractPresetListModel *model)
    : m_model(model)
    , m_separator(new QAction(this))
{
    setModel(model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Comes after setModel, since the section must exist, and after the general mode, which would
    // override it.
    horizontalHeader()->setSectionResizeMode(AbstractPresetListModel::NameColumn, QHeaderView::Stretch);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(RowHeight);
    setItemDelegate(new PresetListDelegate(this));
    setShowGrid(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    m_separator->setSeparator(true);
}

PresetListView::~PresetListView() = default;

QList<int> PresetListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectedIndexes()) {
        // The selection lists each selected cell, so a row appears once for every selected column.
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<QAction *> PresetListView::contextMenuActions() const
{
    const QList<int> rows = selectedRows();
    // With no row the list is empty, with one it holds the row's own actions and then the shared
    // ones, and from two on the shared ones alone.
    if (rows.size() >= 2)
        return m_multiPresetActions;
    if (rows.size() != 1)
        return {};
    QList<QAction *> actions = m_model->index(rows.first(), AbstractPresetListModel::ButtonColumn)
                                   .data(PresetListDelegate::ActionsRole)
                                   .value<QList<QAction *>>();
    if (!m_multiPresetActions.isEmpty())
        actions << m_separator << m_multiPresetActions;
    return actions;
}

void PresetListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QAction *> actions = contextMenuActions();
    if (actions.isEmpty())
        return;
    // The menu lives only for this call; adding actions does not hand them over, so they outlast
    // it.
    QMenu menu;
    menu.addActions(actions);
    menu.exec(event->globalPos());
}
