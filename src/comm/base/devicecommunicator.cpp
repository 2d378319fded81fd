/*
 * Registers the argument types under the names that queued invocations look up; the commands
 * themselves are left to subclasses.
 */
#include "comm/base/devicecommunicator.h"

DeviceCommunicator::DeviceCommunicator(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<DeviceCommand>("DeviceCommand");
    qRegisterMetaType<AbstractHeaderPtr>("AbstractHeaderPtr");
    qRegisterMetaType<BasicHeader>("BasicHeader");
}

DeviceCommunicator::~DeviceCommunicator() = default;
