/*
 * Declares a group that is both a graphics item in the scene and an implementation of the abstract
 * group interface. Activation arrives through that interface, mouse input through the item's event
 * handlers, and both end in the one state that paint reads.
 */
#pragma once

#include "signalflow/abstractsignalflowgroup.h"

#include <QGraphicsObject>
#include <vector>

// A visible frame around its members that takes hover and clicks over its area on their behalf.
class SignalFlowGroup : public QGraphicsObject, public AbstractSignalFlowGroup
{
    Q_OBJECT
public:
    SignalFlowGroup(SignalFlow::ComponentType type, const QSizeF &size);

    void addMember(SignalFlowElement *element) override;
    void setActive(bool active) override;
    SignalFlow::ComponentId componentId() const override { return m_id; }

    SignalFlow::ElementState state() const { return m_state; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    QRectF boundingRect() const override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

signals:
    void clicked(SignalFlow::ComponentId componentId);

private:
    SignalFlow::ElementState m_state = SignalFlow::Normal;
    // Centred on the item's origin, so pos() is the middle of the group.
    QRectF m_frame;
    // Plain pointers; the group's own methods never delete them.
    std::vector<SignalFlowElement *> m_members;
    SignalFlow::ComponentId m_id;
};
