/*
 * Passes wheel events on unless the combo box has focus, which the wheel itself cannot give.
 */
#include "modelgui/cautiouscombobox.h"

#include <QWheelEvent>

CautiousComboBox::CautiousComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void CautiousComboBox::wheelEvent(QWheelEvent *event)
{
    if (hasFocus())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}
