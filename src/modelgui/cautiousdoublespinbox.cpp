/*
 * Uses the wheel only when focused; StrongFocus gives focus by Tab or click, not by wheel.
 */
#include "modelgui/cautiousdoublespinbox.h"

#include <QWheelEvent>

CautiousDoubleSpinBox::CautiousDoubleSpinBox(QWidget *parent)
    : QDoubleSpinBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousDoubleSpinBox::wheelEvent(QWheelEvent *event)
{
    if (hasFocus())
        QDoubleSpinBox::wheelEvent(event);
    else
        event->ignore();
}
