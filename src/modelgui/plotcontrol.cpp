/*
 * Keeps a translucent panel 5 pixels from a top corner of its parent and raises it above its
 * siblings, nearly opaque, while the pointer is over it.
 */
#include "modelgui/plotcontrol.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

PlotControl::PlotControl(QWidget *parent)
    : PlotControl(TopLeft, parent)
{
}

PlotControl::PlotControl(Position position, QWidget *parent)
    : QWidget(parent)
    , m_effect(new QGraphicsOpacityEffect(this))
    , m_position(position)
{
    m_effect->setOpacity(0.7);
    setGraphicsEffect(m_effect);
    setCursor(Qt::ArrowCursor);
    updateCoordinate();
    // Only the right corner moves with the parent's width, so only then are the parent's events
    // watched.
    if (position == TopRight && parent)
        parent->installEventFilter(this);
}

double PlotControl::opacity() const
{
    return m_effect->opacity();
}

void PlotControl::updateCoordinate()
{
    // In a parent 800 wide, a panel 200 wide goes to x = 595.
    if (m_position == TopRight && parentWidget())
        move(parentWidget()->width() - width() - 5, 5);
    else
        move(5, 5);
}

bool PlotControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateCoordinate();
    return QWidget::eventFilter(watched, event);
}

void PlotControl::enterEvent(QEvent *event)
{
    raise();
    m_effect->setOpacity(0.99);
    QWidget::enterEvent(event);
}

void PlotControl::leaveEvent(QEvent *event)
{
    m_effect->setOpacity(0.7);
    QWidget::leaveEvent(event);
}
