#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

class DeviceSimulator;
class QFileSystemWatcher;
class SlipUdpPort;

// The simulated device's end of a serial line: SLIP frames with the datagram port header, the device listening on
// port 5001 and answering the host on port 5002.
class SimulatorSerialLine : public QObject
{
    Q_OBJECT

public:
    // Opens the line at once; isOpen tells whether that worked.
    SimulatorSerialLine(DeviceSimulator &device, const QString &path, QObject *parent = nullptr);
    ~SimulatorSerialLine() override;

    bool isOpen() const;

    // A message of the device's own.
    void send(const QByteArray &message);

signals:
    // The line has gone: its path was removed (socat removes its links when the pair closes) or the port failed.
    void lost();

private:
    void onPacket(const QByteArray &payload, quint16 sourcePort);
    void onError(QSerialPort::SerialPortError error);
    void checkPath();
    void close();

    DeviceSimulator &m_device;
    const QString m_path;
    SlipUdpPort *m_link;
    // A pseudo-terminal whose other end has closed only reads as empty, so the line watches its path instead.
    QFileSystemWatcher *m_watcher;
    bool m_lost = false;
};
