#pragma once

#include <QDebug>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

class QSerialPortInfo;

// Names one serial port. A port is identified by its system location (the device path) alone: two values for
// the same path are the same port even when they were listed at different times or carry other details, and
// ports are opened by that path. Made from what the system lists, or from a bare path (a pseudo-terminal of a
// simulated device is not listed by the system).
class SerialPortInfo
{
public:
    // The null port: no system location.
    SerialPortInfo() = default;
    // USB ids that are not given stay unknown.
    SerialPortInfo(const QString &systemLocation, const QString &portName, const QString &description = QString());
    SerialPortInfo(const QString &systemLocation, const QString &portName, const QString &description,
                   quint16 vendorIdentifier, quint16 productIdentifier);

    // A null QSerialPortInfo gives the null port.
    static SerialPortInfo fromQSerialPortInfo(const QSerialPortInfo &info);
    // The system location is the absolute, cleaned path (symbolic links are kept, not resolved) and the port name
    // its file name; no description, no USB ids. An empty path gives the null port.
    static SerialPortInfo fromPath(const QString &path);

    bool isNull() const { return m_systemLocation.isEmpty(); }
    QString systemLocation() const { return m_systemLocation; }
    QString portName() const { return m_portName; }
    QString description() const { return m_description; }
    bool hasVendorIdentifier() const { return m_hasVendorIdentifier; }
    bool hasProductIdentifier() const { return m_hasProductIdentifier; }
    // 0 when not known.
    quint16 vendorIdentifier() const { return m_vendorIdentifier; }
    quint16 productIdentifier() const { return m_productIdentifier; }

    friend bool operator==(const SerialPortInfo &a, const SerialPortInfo &b)
    {
        return a.m_systemLocation == b.m_systemLocation;
    }
    friend bool operator!=(const SerialPortInfo &a, const SerialPortInfo &b) { return !(a == b); }

private:
    QString m_systemLocation;
    QString m_portName;
    QString m_description;
    quint16 m_vendorIdentifier = 0;
    quint16 m_productIdentifier = 0;
    bool m_hasVendorIdentifier = false;
    bool m_hasProductIdentifier = false;
};

inline uint qHash(const SerialPortInfo &info, uint seed = 0) noexcept
{
    return qHash(info.systemLocation(), seed);
}

// Writes the port name, quoted or not as the stream is set.
QDebug operator<<(QDebug debug, const SerialPortInfo &info);

Q_DECLARE_METATYPE(SerialPortInfo)
