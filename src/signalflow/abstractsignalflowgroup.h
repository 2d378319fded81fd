#pragma once

#include "signalflow/signalflow.h"

class SignalFlowElement;

// Elements that act as one component of a diagram.
class AbstractSignalFlowGroup
{
public:
    virtual void addMember(SignalFlowElement *element) = 0;
    virtual void setActive(bool active) = 0;
    virtual SignalFlow::ComponentId componentId() const = 0;

protected:
    ~AbstractSignalFlowGroup() = default;
};
