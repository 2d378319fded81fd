#pragma once

#include "signalflow/abstractsignalflowgroup.h"

#include <QObject>
#include <vector>

// Ties elements in different places of a diagram into one component: a state change of one member is mirrored on
// all, and a click on any member is announced with the group's id.
class InvisibleSignalFlowGroup : public QObject, public AbstractSignalFlowGroup
{
    Q_OBJECT
public:
    InvisibleSignalFlowGroup(SignalFlow::ComponentId id, QObject *parent);

    void addMember(SignalFlowElement *element) override;
    void setActive(bool active) override;
    SignalFlow::ComponentId componentId() const override { return m_id; }

signals:
    void clicked(SignalFlow::ComponentId componentId);

private:
    std::vector<SignalFlowElement *> m_members;
    SignalFlow::ComponentId m_id;
};
