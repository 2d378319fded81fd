/*
 * Paints one filled shape from the stored brush and form; both setters schedule a repaint.
 */
#include "modelgui/ledindicator.h"

#include <QPainter>

LedIndicator::LedIndicator(QWidget *parent)
    : QWidget(parent)
{
}

void LedIndicator::setBrush(const QBrush &brush)
{
    m_brush = brush;
    update();
}

void LedIndicator::setRectangular(bool rectangular)
{
    m_rectangular = rectangular;
    update();
}

void LedIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_brush);
    // The rectangle fills the contents area, the circle keeps m_size: in 40 by 30 pixels it starts
    // at (8, 3).
    if (m_rectangular)
        painter.drawRect(contentsRect());
    else
        painter.drawEllipse(QRect(QPoint((width() - m_size.width()) / 2, (height() - m_size.height()) / 2), m_size));
}
