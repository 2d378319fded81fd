/*
 * Builds port values from a system entry or a bare path, and makes the type known to Qt's
 * meta-object system. Both factories return the null port when there is no location to open.
 */
#include "serialportinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {
// Queued signals carry ports between objects (the serial transport's busy notice, the device manager's).
void registerSerialPortInfo()
{
    qRegisterMetaType<SerialPortInfo>("SerialPortInfo");
}
// Runs during static initialization, so no object has to be created first.
Q_CONSTRUCTOR_FUNCTION(registerSerialPortInfo)
} // namespace

SerialPortInfo::SerialPortInfo(const QString &systemLocation, const QString &portName, const QString &description)
    : m_systemLocation(systemLocation)
    , m_portName(portName)
    , m_description(description)
{
}

// Marks both ids as known, whatever their values, even 0.
SerialPortInfo::SerialPortInfo(const QString &systemLocation, const QString &portName, const QString &description,
                               quint16 vendorIdentifier, quint16 productIdentifier)
    : m_systemLocation(systemLocation)
    , m_portName(portName)
    , m_description(description)
    , m_vendorIdentifier(vendorIdentifier)
    , m_productIdentifier(productIdentifier)
    , m_hasVendorIdentifier(true)
    , m_hasProductIdentifier(true)
{
}

SerialPortInfo SerialPortInfo::fromQSerialPortInfo(const QSerialPortInfo &info)
{
    if (info.isNull() || info.systemLocation().isEmpty())
        return SerialPortInfo();
    // Starts with the constructor that leaves both ids unknown, since the system may report one
    // without the other; the lines below then set each separately.
    SerialPortInfo port(info.systemLocation(), info.portName(), info.description());
    port.m_hasVendorIdentifier = info.hasVendorIdentifier();
    port.m_vendorIdentifier = info.hasVendorIdentifier() ? info.vendorIdentifier() : 0;
    port.m_hasProductIdentifier = info.hasProductIdentifier();
    port.m_productIdentifier = info.hasProductIdentifier() ? info.productIdentifier() : 0;
    return port;
}

SerialPortInfo SerialPortInfo::fromPath(const QString &path)
{
    if (path.isEmpty())
        return SerialPortInfo();
    // The serial library prefixes a relative name with /dev/, so a relative path must not reach it as it is.
    const QString location = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // With /tmp as working directory, "ttyS0" becomes /tmp/ttyS0. Cleaning also makes
    // "/dev//ttyS0" and "/dev/ttyS0" the same port, as equality compares the text.
    return SerialPortInfo(location, QFileInfo(location).fileName());
}

QDebug operator<<(QDebug debug, const SerialPortInfo &info)
{
    return debug << info.portName();
}
