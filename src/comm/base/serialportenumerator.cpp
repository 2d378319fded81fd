/*
 * Builds a fresh port list on each call and keeps no state in between. availablePorts() converts
 * the system's entries and reads the environment variable, then selectPorts() filters the former
 * and merges in the latter. The static steps depend on their arguments and, for the extra paths,
 * on the file system at that moment.
 */
#include "serialportenumerator.h"

#include "comm/base/zubusbids.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

namespace {
// The file a path ends at, so that a link and its target count as one port; the path itself when it cannot be
// resolved.
QString fileKey(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
} // namespace

QList<SerialPortInfo> SerialPortEnumerator::availablePorts() const
{
    QList<SerialPortInfo> systemPorts;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        systemPorts.append(SerialPortInfo::fromQSerialPortInfo(info));
    return selectPorts(systemPorts, parsePathList(qEnvironmentVariable(ExtraPortsVariable)));
}

bool SerialPortEnumerator::isFamilyPort(const SerialPortInfo &port)
{
    // An unknown id reads as 0, so the flags are tested along with the values.
    return !port.isNull() && port.hasVendorIdentifier() && port.vendorIdentifier() == ZubUsbIds::VendorId
        && port.hasProductIdentifier() && port.productIdentifier() == ZubUsbIds::ProductId
        && !port.portName().startsWith(QLatin1String("tty.usb"), Qt::CaseSensitive);
}

QStringList SerialPortEnumerator::parsePathList(const QString &value)
{
    QStringList paths;
    const auto entries = value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (!paths.contains(entry))
            paths.append(entry);
    }
    return paths;
}

QList<SerialPortInfo> SerialPortEnumerator::selectPorts(const QList<SerialPortInfo> &systemPorts,
                                                        const QStringList &extraPaths)
{
    QList<SerialPortInfo> ports;
    // Holds resolved files next to the port list, because ports compare by path text alone and a
    // link differs from its target there.
    QSet<QString> files;
    for (const SerialPortInfo &port : systemPorts) {
        if (isFamilyPort(port) && !ports.contains(port)) {
            ports.append(port);
            files.insert(fileKey(port.systemLocation()));
        }
    }
    // Extra paths skip the USB id test, as a bare path carries no ids.
    for (const QString &path : extraPaths) {
        const SerialPortInfo port = SerialPortInfo::fromPath(path);
        if (port.isNull() || !QFileInfo::exists(port.systemLocation()))
            continue;
        const QString file = fileKey(port.systemLocation());
        // If a link to /dev/pts/3 is listed before /dev/pts/3 itself, the link stays and the
        // second path is dropped, because both resolve to the same key.
        if (ports.contains(port) || files.contains(file))
            continue;
        ports.append(port);
        files.insert(file);
    }
    return ports;
}
