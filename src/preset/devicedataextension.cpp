#include "devicedataextension.h"

DeviceDataExtension::DeviceDataExtension(const QByteArray &bytes)
    : m_bytes(bytes)
{
}
