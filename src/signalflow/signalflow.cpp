/*
 * Makes the signal-flow types known to Qt's meta-type system by name.
 */
#include "signalflow/signalflow.h"

void SignalFlow::registerMetaTypes()
{
    qRegisterMetaType<SignalFlow::ComponentId>("SignalFlow::ComponentId");
    qRegisterMetaType<SignalFlow::ElementState>("SignalFlow::ElementState");
}
