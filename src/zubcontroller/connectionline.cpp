/*
 * Draws the line for a rise on the right and mirrors the painter for RiseLeft.
 */
#include "zubcontroller/connectionline.h"

#include <QPainter>

ConnectionLine::ConnectionLine(QWidget *parent)
    : QWidget(parent)
{
}

void ConnectionLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width() - 1;
    const int m = qRound((height() - 1) / 2.0);
    if (m_direction == RiseLeft)
        painter.setTransform(QTransform(-1, 0, 0, 1, width(), 0));
    painter.drawLine(0, m, w - 5, m);
    // Angles count in sixteenths of a degree: from -90° a quarter turn counter-clockwise, joining
    // the horizontal line to the vertical one.
    painter.drawArc(QRect(w - 10, m - 10, 10, 10), -1440, 1440);
    painter.drawLine(w, m - 5, w, 0);
}
