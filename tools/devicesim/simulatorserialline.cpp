/*
 * Joins the device simulator to a serial port: packets from the link go through handleMessage and
 * the answers return to the port they came from. A resource error or the disappearance of the path
 * leads to close, which reports the loss.
 */
#include "simulatorserialline.h"

#include "devicesimulator.h"

#include "comm/base/serialportinfo.h"
#include "comm/base/slipport.h"
#include "comm/base/slipudpdatagram.h"
#include "comm/base/slipudpport.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

SimulatorSerialLine::SimulatorSerialLine(DeviceSimulator &device, const QString &path, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_path(path)
    , m_link(new SlipUdpPort(SerialPortInfo::fromPath(path), SlipUdpDatagram::DevicePort, this))
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_link, &SlipUdpPort::packetReceived, this, &SimulatorSerialLine::onPacket);
    connect(m_link, &SlipUdpPort::error, this, &SimulatorSerialLine::onError);
    // The directory is watched because removing an entry changes it; checkPath then looks whether
    // the entry removed was this line's.
    m_watcher->addPath(QFileInfo(path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SimulatorSerialLine::checkPath);
}

SimulatorSerialLine::~SimulatorSerialLine() = default;

bool SimulatorSerialLine::isOpen() const
{
    return m_link->slipPort()->ready();
}

void SimulatorSerialLine::send(const QByteArray &message)
{
    if (isOpen())
        m_link->sendPacket(message, SlipUdpDatagram::HostPort);
}

void SimulatorSerialLine::onPacket(const QByteArray &payload, quint16 sourcePort)
{
    for (const QByteArray &answer : m_device.handleMessage(payload))
        m_link->sendPacket(answer, sourcePort);
}

void SimulatorSerialLine::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::ResourceError)
        close();
}

void SimulatorSerialLine::checkPath()
{
    if (!QFileInfo::exists(m_path))
        close();
}

void SimulatorSerialLine::close()
{
    // The port closes itself after a failed read; the line is lost all the same.
    if (m_lost)
        return;
    // Set before the port is closed, so that an error or directory change arriving later does not
    // emit lost again.
    m_lost = true;
    m_link->slipPort()->close();
    emit lost();
}
