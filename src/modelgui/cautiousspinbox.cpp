/*
 * Leaves unfocused wheel events to the parent, and keeps the wheel from giving focus.
 */
#include "modelgui/cautiousspinbox.h"

#include <QWheelEvent>

CautiousSpinBox::CautiousSpinBox(QWidget *parent)
    : QSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousSpinBox::wheelEvent(QWheelEvent *event)
{
    if (hasFocus())
        QSpinBox::wheelEvent(event);
    else
        event->ignore();
}
