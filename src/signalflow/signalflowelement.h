#pragma once

#include "signalflow/signalflow.h"

#include <QGraphicsObject>
#include <QPicture>

// One labelled box of a signal-flow diagram with an optional picture inside. It takes hover events and clicks only
// after startReceivingMouseEvents: members of a visible group leave both to their group.
class SignalFlowElement : public QGraphicsObject
{
    Q_OBJECT
public:
    SignalFlowElement(const QString &text, const SignalFlow::ComponentId &id);

    void setActive(bool active);
    void setInternalState(SignalFlow::ElementState state);
    void setExternalState(SignalFlow::ElementState state);
    void setPicture(const QPicture &picture);
    QPointF leftEdge() const;
    QPointF rightEdge() const;
    void startReceivingMouseEvents();

    SignalFlow::ComponentId componentId() const { return m_id; }
    SignalFlow::ElementState state() const { return m_state; }
    QString text() const { return m_text; }
    const QPicture &picture() const { return m_picture; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF boundingRect() const override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

signals:
    void clicked(SignalFlow::ComponentId componentId);
    void internalStateChanged(SignalFlow::ElementState newState);

private:
    void setHoverState(SignalFlow::ElementState state);
    // The base font, or a smaller one where the label would not fit on its line.
    QFont labelFont(const QFont &base, qreal room) const;

    QString m_text;
    SignalFlow::ElementState m_state = SignalFlow::Normal;
    QRectF m_box{-50, -30, 100, 60};
    QPicture m_picture;
    SignalFlow::ComponentId m_id;
};
