/*
 * Maps a protocol version to the concrete command factory and hands its ownership to the caller,
 * so code that includes only the interface header needs no knowledge of either implementation.
 */
#include "comm/base/abstractdevicecommandfactory.h"

#include "comm/base/v1devicecommandfactory.h"
#include "comm/base/v2devicecommandfactory.h"

AbstractDeviceCommandFactory::~AbstractDeviceCommandFactory() = default;

std::unique_ptr<AbstractDeviceCommandFactory> AbstractDeviceCommandFactory::createDeviceCommandFactory(
    AbstractHeader::ProtocolVersion version, const ConnectionInfo &info, int nComponents, quint16 firstSeqNo)
{
    if (version == AbstractHeader::V2)
        return std::make_unique<V2DeviceCommandFactory>(info, nComponents, firstSeqNo);
    // firstSeqNo has no effect on this path.
    return std::make_unique<V1DeviceCommandFactory>(info, nComponents);
}
