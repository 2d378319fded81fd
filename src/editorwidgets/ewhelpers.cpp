/*
 * Applies one shared set of view settings to a table that the caller owns and fills.
 */
#include "editorwidgets/ewhelpers.h"

#include "modelgui/palette.h"

#include <QHeaderView>
#include <QTableView>

namespace EWHelpers {

void prepareTableView(QTableView *table)
{
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table->setStyleSheet(Palette::TableViewStyleSheet);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Columns and table both adjust to the contents, so no horizontal scrolling is offered.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    // The header is hidden, but its section size still sets the row height.
    table->verticalHeader()->setDefaultSectionSize(25);
}

} // namespace EWHelpers
