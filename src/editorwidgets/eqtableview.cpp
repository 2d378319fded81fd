#include "editorwidgets/eqtableview.h"

EqTableView::EqTableView(QWidget *parent)
    : QTableView(parent)
{
}

void EqTableView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // A shown table places its cell buttons in the layout that the new rows scheduled, which runs before it paints.
    if (isVisible())
        return;
    QTableView::rowsInserted(parent, start, end);
}
