#pragma once

#include <QGraphicsObject>

// A switch symbol: three input contacts on the left, one output contact on the right, no lever.
class SwitchElement : public QGraphicsObject
{
    Q_OBJECT
public:
    SwitchElement();

    QPointF leftEdge(int i) const;
    QPointF rightEdge() const;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF boundingRect() const override;

private:
    const int m_contactPitch;
    const int m_contactRadius;
    const int m_contactOffset;
};
