/*
 * Builds a signal path in one scene and keeps its components selectable. The create methods place
 * items in the scene and, except for switches, record them in lists; activation, enabling and
 * lookup then work through those lists by component id. A click on a standalone element or a group
 * reaches setActiveComponent, which updates them all and announces the new id.
 */
#include "signalflow/abstractsignalflowdiagram.h"

#include "modelgui/palette.h"
#include "signalflow/invisiblesignalflowgroup.h"
#include "signalflow/signalflowelement.h"
#include "signalflow/signalflowgroup.h"
#include "signalflow/switchelement.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>

// The scene is a child of the view, so it and its items are destroyed in the base class
// destructor, after the body of this class's own destructor has run.
AbstractSignalFlowDiagram::AbstractSignalFlowDiagram(QWidget *parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this))
{
    SignalFlow::registerMetaTypes();
    m_scene->setBackgroundBrush(Palette::SignalFlowBackground);
    setScene(m_scene);
    setRenderHint(QPainter::Antialiasing);
}

AbstractSignalFlowDiagram::~AbstractSignalFlowDiagram()
{
    // The invisible groups hold connections to elements the scene deletes; they go first.
    for (InvisibleSignalFlowGroup *group : m_ownedGroups)
        delete group;
}

SignalFlowElement *AbstractSignalFlowDiagram::createStandaloneElement(const QString &text, const QPointF &pos,
                                                                      const SignalFlow::ComponentId &id)
{
    auto *element = new SignalFlowElement(text, id);
    element->startReceivingMouseEvents();
    m_standaloneElements.push_back(element);
    m_allElements.push_back(element);
    element->setPos(pos);
    m_scene->addItem(element);
    connect(element, &SignalFlowElement::clicked, this, &AbstractSignalFlowDiagram::setActiveComponent);
    return element;
}

// Neither mouse events nor clicks are set up here; that is left to the group's addMember. The
// element is also kept out of m_standaloneElements, so elementByComponentId does not find it. The
// group must not be null.
SignalFlowElement *AbstractSignalFlowDiagram::createGroupElement(const QString &text, const QPointF &pos,
                                                                 AbstractSignalFlowGroup *group,
                                                                 const SignalFlow::ComponentId &id)
{
    auto *element = new SignalFlowElement(text, id);
    element->setPos(pos);
    m_scene->addItem(element);
    group->addMember(element);
    m_allElements.push_back(element);
    return element;
}

SignalFlowGroup *AbstractSignalFlowDiagram::createGroup(const QPointF &pos, QSizeF size,
                                                        const SignalFlow::ComponentType &type)
{
    auto *group = new SignalFlowGroup(type, size);
    group->setPos(pos);
    m_scene->addItem(group);
    connect(group, &SignalFlowGroup::clicked, this, &AbstractSignalFlowDiagram::setActiveComponent);
    // Not added to m_ownedGroups: the scene owns this group, and a second owner would delete it
    // twice.
    m_groups.push_back(group);
    return group;
}

InvisibleSignalFlowGroup *AbstractSignalFlowDiagram::createInvisibleGroup(const SignalFlow::ComponentId &id)
{
    auto *group = new InvisibleSignalFlowGroup(id, nullptr);
    connect(group, &InvisibleSignalFlowGroup::clicked, this, &AbstractSignalFlowDiagram::setActiveComponent);
    m_groups.push_back(group);
    // This group is no scene item and has no parent, so the destructor has to delete it.
    m_ownedGroups.push_back(group);
    return group;
}

// The switch is in none of the lists, so activation and enabling do not reach it; the caller
// connects it through the returned pointer.
SwitchElement *AbstractSignalFlowDiagram::createSwitchElement(const QPointF &pos)
{
    auto *element = new SwitchElement;
    element->setPos(pos);
    m_scene->addItem(element);
    return element;
}

QPainterPath AbstractSignalFlowDiagram::getConnectionPath(const QPointF &from, const QPointF &to)
{
    QPainterPath path(from);
    // The control points lie 7 units inside each end at the same height, so a wire leaves and
    // arrives horizontally: from (0, 0) to (20, 10) they are (7, 0) and (13, 10).
    path.cubicTo(from + QPointF(7, 0), to - QPointF(7, 0), to);
    return path;
}

void AbstractSignalFlowDiagram::addWire(const QPointF &from, const QPointF &to, const QPen &pen)
{
    m_scene->addPath(getConnectionPath(from, to), pen, Qt::NoBrush);
}

void AbstractSignalFlowDiagram::addWire(const SignalFlowElement *from, const SignalFlowElement *to, const QPen &pen)
{
    // The edges are read once, so both elements must be in their final place before they are
    // wired.
    addWire(from->rightEdge(), to->leftEdge(), pen);
}

bool AbstractSignalFlowDiagram::hasComponent(const SignalFlow::ComponentId &id) const
{
    for (const SignalFlowElement *element : m_standaloneElements)
        if (element->componentId() == id)
            return true;
    for (const AbstractSignalFlowGroup *group : m_groups)
        if (group->componentId() == id)
            return true;
    return false;
}

// An id that matches nothing deactivates everything, yet is still stored and announced. The signal
// comes last, so a slot that asks for activeComponent() gets the new id.
void AbstractSignalFlowDiagram::setActiveComponent(SignalFlow::ComponentId componentId)
{
    for (AbstractSignalFlowGroup *group : m_groups)
        group->setActive(group->componentId() == componentId);
    for (SignalFlowElement *element : m_standaloneElements)
        element->setActive(element->componentId() == componentId);
    m_activeComponent = componentId;
    emit activeComponentChanged(componentId);
}

void AbstractSignalFlowDiagram::setComponentTypeEnabled(SignalFlow::ComponentType type, bool enabled)
{
    // Goes through the group members too, and judges each element by its own id, not by the id of
    // its group.
    for (SignalFlowElement *element : m_allElements)
        if (element->componentId().first == type)
            element->setEnabled(enabled);
}

void AbstractSignalFlowDiagram::setPixmapOnElement(const SignalFlow::ComponentId &id, const QPicture &picture)
{
    if (SignalFlowElement *element = elementByComponentId(id))
        element->setPicture(picture);
}

SignalFlowElement *AbstractSignalFlowDiagram::elementByComponentId(const SignalFlow::ComponentId &id) const
{
    for (SignalFlowElement *element : m_standaloneElements)
        if (element->componentId() == id)
            return element;
    return nullptr;
}

QSize AbstractSignalFlowDiagram::sizeHint() const
{
    return QGraphicsView::sizeHint() + QSize(15, 15);
}
