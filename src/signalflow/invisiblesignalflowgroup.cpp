/*
 * Relays state changes and clicks between member elements and the diagram; the members are not
 * owned here.
 */
#include "signalflow/invisiblesignalflowgroup.h"

#include "signalflow/signalflowelement.h"

InvisibleSignalFlowGroup::InvisibleSignalFlowGroup(SignalFlow::ComponentId id, QObject *parent)
    : QObject(parent), m_id(id)
{
    SignalFlow::registerMetaTypes();
}

void InvisibleSignalFlowGroup::addMember(SignalFlowElement *element)
{
    m_members.push_back(element);
    element->startReceivingMouseEvents();
    connect(element, &SignalFlowElement::internalStateChanged, this, [this](SignalFlow::ElementState state) {
        // The list is read when the signal fires, so members added later are reached too, and the
        // sender is among the receivers.
        for (SignalFlowElement *member : m_members)
            member->setExternalState(state);
    });
    connect(element, &SignalFlowElement::clicked, this, [this](SignalFlow::ComponentId) { emit clicked(m_id); });
}

void InvisibleSignalFlowGroup::setActive(bool active)
{
    for (SignalFlowElement *member : m_members)
        member->setActive(active);
}
