/*
 * Emits a signal in place of QTableView's own handling of each focus change.
 */
#include "modelgui/matrixtableview.h"

MatrixTableView::MatrixTableView(QWidget *parent)
    : QTableView(parent)
{
}

void MatrixTableView::focusInEvent(QFocusEvent *)
{
    emit focused();
}

void MatrixTableView::focusOutEvent(QFocusEvent *)
{
    emit unfocused();
}
