#include "modelgui/columnfitter.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <numeric>

ColumnFitter::ColumnFitter(QTableView *table, const QList<int> &columns)
    : QObject(table)
    , m_table(table)
    , m_columns(columns)
{
    table->viewport()->installEventFilter(this);
    if (QAbstractItemModel *model = table->model()) {
        for (auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, changed, this, &ColumnFitter::fit);
        connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::fit);
        connect(model, &QAbstractItemModel::layoutChanged, this, &ColumnFitter::fit);
        connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::fit);
    }
    fit();
}

int ColumnFitter::neededWidth(int column) const
{
    // The view measures the column's widest cell with its delegate; the table view keeps that call protected.
    const QAbstractItemView *view = m_table;
    return std::max(view->sizeHintForColumn(column), m_table->horizontalHeader()->sectionSizeHint(column));
}

void ColumnFitter::fit()
{
    QHeaderView *header = m_table->horizontalHeader();
    QList<int> columns;
    QList<int> needs;
    int others = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        if (m_columns.contains(column)) {
            columns.append(column);
            needs.append(neededWidth(column));
        } else {
            others += header->sectionSize(column);
        }
    }
    if (columns.isEmpty())
        return;
    const int room = m_table->viewport()->width() - others;
    // Stretched columns share the room equally: each gets the widest one's need only when all of them fit so.
    if (*std::max_element(needs.cbegin(), needs.cend()) * columns.size() <= room) {
        for (int column : qAsConst(columns))
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        return;
    }
    // Otherwise each gets its own need and an equal part of what room is left (the last one the odd pixels); without
    // room left the table scrolls.
    const int spare = std::max(0, room - std::accumulate(needs.cbegin(), needs.cend(), 0));
    for (int i = 0; i < columns.size(); ++i) {
        const int part = spare / columns.size() + (i == columns.size() - 1 ? spare % columns.size() : 0);
        header->setSectionResizeMode(columns.at(i), QHeaderView::Interactive);
        header->resizeSection(columns.at(i), needs.at(i) + part);
    }
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: while the table is being destroyed its viewport still sends events, and the table is no
    // scroll area any more.
    if (event->type() == QEvent::Resize && watched == m_table->viewport())
        fit();
    return QObject::eventFilter(watched, event);
}
