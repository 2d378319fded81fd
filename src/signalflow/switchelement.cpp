/*
 * Draws four contact circles around the item's origin; the edge methods add pos() and so answer in
 * the parent's coordinates, while painting and the bounding rectangle use the item's own.
 */
#include "signalflow/switchelement.h"

#include "modelgui/palette.h"

#include <QPainter>

SwitchElement::SwitchElement() : m_contactPitch(10), m_contactRadius(3), m_contactOffset(10) {}

QPointF SwitchElement::leftEdge(int i) const
{
    // For i = 0, the top contact, this is pos() + (-13, -10).
    return pos() + QPointF(-(m_contactOffset + m_contactRadius), (i - 1) * m_contactPitch);
}

QPointF SwitchElement::rightEdge() const
{
    return pos() + QPointF(m_contactOffset + m_contactRadius, 0);
}

QRectF SwitchElement::boundingRect() const
{
    // The circles reach 13 units out; these literals must grow with the contact members.
    return QRectF(QPointF(-14, -14), QPointF(14, 14));
}

void SwitchElement::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(Palette::SignalFlowWireStd);
    const int r = m_contactRadius;
    const QPoint centres[] = {{-m_contactOffset, -m_contactPitch},
                              {-m_contactOffset, 0},
                              {-m_contactOffset, m_contactPitch},
                              {m_contactOffset, 0}};
    for (const QPoint &c : centres)
        painter->drawEllipse(QRect(c.x() - r, c.y() - r, 2 * r, 2 * r));
}
