/*
 * Draws the frame and passes hover and activation on to the members, so that frame and boxes
 * change together. Clicks are not passed on: the group emits its own id, whose index is 0. Members
 * must be added through addMember to take part.
 */
#include "signalflow/signalflowgroup.h"

#include "modelgui/palette.h"
#include "signalflow/signalflowelement.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

SignalFlowGroup::SignalFlowGroup(SignalFlow::ComponentType type, const QSizeF &size)
    : m_frame(-size.width() / 2, -size.height() / 2, size.width(), size.height()), m_id(type, 0)
{
    SignalFlow::registerMetaTypes();
    setAcceptHoverEvents(true);
    // Keeps Qt's default press handler from ignoring the press, without which no release would be
    // delivered.
    setFlag(QGraphicsItem::ItemIsSelectable);
}

void SignalFlowGroup::addMember(SignalFlowElement *element)
{
    m_members.push_back(element);
}

void SignalFlowGroup::setActive(bool active)
{
    // The members are set even if the group's own state does not change, so one added to an active
    // group catches up with the next call.
    for (SignalFlowElement *member : m_members)
        member->setActive(active);
    const SignalFlow::ElementState state = active ? SignalFlow::Active : SignalFlow::Normal;
    if (state != m_state) {
        m_state = state;
        update();
    }
}

QRectF SignalFlowGroup::boundingRect() const
{
    return m_frame.adjusted(-0.5, -0.5, 0.5, 0.5);
}

void SignalFlowGroup::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    switch (m_state) {
    case SignalFlow::Hover:
        painter->setPen(Palette::SignalFlowElementBorderHover);
        painter->setBrush(Qt::NoBrush);
        break;
    case SignalFlow::Active:
        painter->setPen(Palette::SignalFlowElementBorderActive);
        painter->setBrush(Palette::SignalFlowGroupBackground);
        break;
    default:
        painter->setPen(Palette::SignalFlowGroupBorder);
        painter->setBrush(Qt::NoBrush);
        break;
    }
    painter->drawRoundedRect(m_frame, 3, 3);
}

void SignalFlowGroup::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    // The handlers are called directly, since members that do not accept hover events get none
    // from the scene. Each member guards its active state itself, as the group does below.
    for (SignalFlowElement *member : m_members)
        member->hoverEnterEvent(event);
    if (m_state != SignalFlow::Active)
        m_state = SignalFlow::Hover;
    update();
}

void SignalFlowGroup::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    for (SignalFlowElement *member : m_members)
        member->hoverLeaveEvent(event);
    if (m_state != SignalFlow::Active)
        m_state = SignalFlow::Normal;
    update();
}

void SignalFlowGroup::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // Let go outside the frame, the press is withdrawn, as on an element.
    if (contains(event->pos()))
        emit clicked(m_id);
}
