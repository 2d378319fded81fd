#include "pagescrollarea.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

namespace {

bool canMove(const QScrollBar *bar)
{
    return bar->isVisible() && bar->maximum() > bar->minimum();
}

// The control whose value a wheel over the widget would change: the widget or the box that it is part of (a spin
// box's line edit).
QWidget *valueControlAt(QWidget *widget, const QWidget *content)
{
    for (QWidget *w = widget; w && w != content; w = w->parentWidget()) {
        if (qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w)
            || (qobject_cast<QAbstractSlider *>(w) && !qobject_cast<QScrollBar *>(w)))
            return w;
    }
    return nullptr;
}

} // namespace

PageScrollArea::PageScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

void PageScrollArea::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    // The wheel reaches the window before the widget under the pointer, which it would give the focus to. The window
    // exists once the page is shown.
    QWindow *handle = window()->windowHandle();
    if (handle == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = handle;
    if (handle)
        handle->installEventFilter(this);
}

bool PageScrollArea::scrolls() const
{
    return canMove(verticalScrollBar()) || canMove(horizontalScrollBar());
}

bool PageScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_watched)
        return false;
    QWidget *content = widget();
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // A wheel that would not move the page (turned up and down while only the width scrolls) is the control's.
    const bool sideways = qAbs(wheel->angleDelta().x()) > qAbs(wheel->angleDelta().y());
    if (!content || !canMove(sideways ? horizontalScrollBar() : verticalScrollBar()))
        return false;
    QWidget *top = window();
    QWidget *under = top->childAt(wheel->position().toPoint());
    if (!under || !content->isAncestorOf(under))
        return false;
    QWidget *control = valueControlAt(under, content);
    if (!control || control->hasFocus())
        return false;
    // The nearest area around the control that can scroll takes it, this page at the latest. Handed on by the
    // application, the event would not go up from the control's parent to such an area.
    auto *area = static_cast<QAbstractScrollArea *>(this);
    for (QWidget *w = control->parentWidget(); w && w != this; w = w->parentWidget()) {
        auto *inner = qobject_cast<QAbstractScrollArea *>(w);
        if (inner && (canMove(inner->verticalScrollBar()) || canMove(inner->horizontalScrollBar()))) {
            area = inner;
            break;
        }
    }
    QWidget *viewport = area->viewport();
    QWheelEvent forwarded(viewport->mapFrom(top, wheel->position().toPoint()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted(), wheel->source());
    QApplication::sendEvent(viewport, &forwarded);
    return true;
}
