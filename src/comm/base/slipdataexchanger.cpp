#include "comm/base/slipdataexchanger.h"

#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/hexid.h"
#include "comm/base/slipport.h"
#include "comm/base/slipudpdatagram.h"
#include "comm/base/slipudpport.h"
#include "comm/base/v2dataexchangerprotocol.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace {
// The serial port closes at once, so the device path can be opened again before the event loop turns; the
// object goes later, since the link may be dropped from inside its own packet signal.
void dropLink(SlipUdpPort *link)
{
    link->slipPort()->close();
    link->deleteLater();
}

// The engine reports what it still holds before it goes; deleted later for the same reason as a link.
void dropEngine(AbstractDEProtocol *engine)
{
    engine->prepareForDeletion();
    engine->deleteLater();
}
} // namespace

SlipDataExchanger::SlipDataExchanger(QObject *parent)
    : DeviceCommunicator(parent)
    , m_answerTimeout_ms(V2DataExchangerProtocol::DefaultAnswerTimeout_ms)
    , m_maxResends(AbstractDEProtocol::DefaultMaxResends)
{
    qRegisterMetaType<SerialPortInfo>("SerialPortInfo");
}

SlipDataExchanger::~SlipDataExchanger()
{
    // The time-out reports of the engines' last commands are posted to this object and go with it.
    const auto links = std::move(m_links);
    const auto engines = std::move(m_engines);
}

void SlipDataExchanger::queueCmd(DeviceCommand cmd)
{
    if (!cmd.header || cmd.header->protocolVersion() != AbstractHeader::V2) {
        qWarning().noquote() << "Serial devices speak the second protocol generation only, dropping" << cmd.toString();
        emit cmdTimedOut(cmd);
        return;
    }
    const SerialPortInfo port = cmd.connectionInfo.serialPort;
    AbstractDEProtocol *engine = engineFor(port);
    if (!engine) {
        emit cmdTimedOut(cmd);
        return;
    }
    const bool wasBusy = engine->isBusy();
    engine->enqueue(cmd);
    if (!wasBusy)
        emit portBusyChanged(port);
}

void SlipDataExchanger::cancelCmd(DeviceCommand cmd)
{
    const SerialPortInfo port = cmd.connectionInfo.serialPort;
    AbstractDEProtocol *engine = m_engines.value(port).get();
    if (!engine)
        return;
    const bool wasBusy = engine->isBusy();
    engine->cancelCmd(cmd);
    // An aborted command may leave the engine idle.
    if (wasBusy && !engine->isBusy() && m_engines.value(port).get() == engine)
        emit portBusyChanged(port);
}

void SlipDataExchanger::notifyConnectionLost(const SerialPortInfo &port)
{
    qDebug() << "Lost connection to" << port;
    dropPort(port);
}

bool SlipDataExchanger::isProtocolBusyOnPort(const SerialPortInfo &port) const
{
    const AbstractDEProtocol *engine = m_engines.value(port).get();
    return engine && engine->isBusy();
}

bool SlipDataExchanger::sendDataForProtocol(const AbstractDEProtocol *engine, const QByteArray &bytes)
{
    SlipUdpPort *link = readyLinkOf(engine);
    return link && link->sendPacket(bytes, SlipUdpDatagram::DevicePort);
}

bool SlipDataExchanger::isReadyForComm(const AbstractDEProtocol *engine) const
{
    return readyLinkOf(engine) != nullptr;
}

void SlipDataExchanger::notifyTimeout(const DeviceCommand &cmd)
{
    // The engine is still inside the step that gave the command up; its listeners hear of it afterwards. The
    // transport is the context, so a report that has not run when the transport goes is dropped with it.
    QTimer::singleShot(0, this, [this, cmd] {
        emit cmdTimedOut(cmd);
        emit portBusyChanged(cmd.connectionInfo.serialPort);
    });
}

void SlipDataExchanger::setAnswerTimeout(int ms)
{
    m_answerTimeout_ms = ms;
    for (const auto &engine : qAsConst(m_engines))
        static_cast<V2DataExchangerProtocol *>(engine.get())->setAnswerTimeout(ms);
}

void SlipDataExchanger::setMaxResends(int maxResends)
{
    m_maxResends = maxResends;
    for (const auto &engine : qAsConst(m_engines))
        engine->setMaxResends(maxResends);
}

AbstractDEProtocol *SlipDataExchanger::engineFor(const SerialPortInfo &port)
{
    if (AbstractDEProtocol *engine = m_engines.value(port).get()) {
        const SlipUdpPort *link = m_links.value(port).get();
        if (link && link->slipPort()->ready())
            return engine;
        // The line was closed after it failed while the port stayed listed: the device may be back on the path.
        qDebug() << "Reopening" << port;
        dropPort(port);
    }

    m_links.remove(port);
    const std::shared_ptr<SlipUdpPort> link(new SlipUdpPort(port, SlipUdpDatagram::HostPort, this), dropLink);
    m_links.insert(port, link);
    if (!link->slipPort()->ready()) {
        m_links.remove(port);
        qDebug() << "Unable to connect to" << port;
        return nullptr;
    }
    const SlipUdpPort *linkPointer = link.get();
    connect(link.get(), &SlipUdpPort::packetReceived, this,
            [this, linkPointer](const QByteArray &payload, quint16) { onPacketReceived(linkPointer, payload); });
    connect(link->slipPort(), &SlipPort::lineFailed, this, [this, linkPointer] {
        if (const SerialPortInfo *port = portOfLink(linkPointer))
            emit lineLost(SerialPortInfo(*port));
    });

    qDebug() << "Creating protocol for port" << port;
    auto *engine = new V2DataExchangerProtocol(this, this);
    const std::shared_ptr<AbstractDEProtocol> owned(engine, dropEngine);
    engine->disableConnectionTimeout();
    engine->setAnswerTimeout(m_answerTimeout_ms);
    engine->setMaxResends(m_maxResends);
    connect(engine, &AbstractDEProtocol::cmdProgressed, this, &DeviceCommunicator::cmdProgressed);
    connect(engine, &AbstractDEProtocol::receivedResponse, this, &DeviceCommunicator::receivedResponse);
    connect(engine, &AbstractDEProtocol::onlineStateChanged, this, &SlipDataExchanger::onOnlineStateChanged);
    m_engines.insert(port, owned);
    return engine;
}

void SlipDataExchanger::onPacketReceived(const SlipUdpPort *link, const QByteArray &payload)
{
    // A listener may wait in an event loop of its own (a message box on an answer), and the port may be dropped
    // meanwhile: the link and engine at work here go only once the packet has been handled.
    const SerialPortInfo *port = portOfLink(link);
    const std::shared_ptr<SlipUdpPort> keptLink = port ? m_links.value(*port) : nullptr;
    const std::shared_ptr<AbstractDEProtocol> keptEngine = port ? m_engines.value(*port) : nullptr;
    // Nothing may escape into the serial port's signal.
    try {
        handlePacket(link, payload);
    } catch (const std::exception &e) {
        qWarning() << "Dropping packet of" << payload.size() << "bytes:" << e.what();
    }
}

void SlipDataExchanger::handlePacket(const SlipUdpPort *link, const QByteArray &payload)
{
    const SerialPortInfo *portEntry = portOfLink(link);
    if (!portEntry) {
        qCritical().nospace() << "Received packet (size=" << payload.size()
                              << ") from port which shouldn't even exist.";
        return;
    }
    const SerialPortInfo port = *portEntry;
    AbstractDEProtocol *engine = m_engines.value(port).get();
    if (!engine) {
        qCritical() << "Received packet from port for which there is no protocol.";
        return;
    }
    if (!hasBasicHeader(payload)) {
        qDebug().nospace() << "Received packet (size=" << payload.size() << ") has no BasicHeader. Ignoring.";
        return;
    }

    const BasicHeader header(payload);
    if (!header.isFlagSet(BasicHeader::RES)) {
        emit receivedNonResponse(header);
        emit receivedNonResponseOnPort(port, header);
        return;
    }
    if (header.msgType() == BasicHeader::MsgPing) {
        engine->notifyPing(header.uniqueId());
        return;
    }
    const bool wasBusy = engine->isBusy();
    engine->processIncomingData(payload);
    // The engine may have been dropped meanwhile (a device that changed its identity); it still exists until the
    // event loop turns, but its port is no longer ours to report on.
    if (wasBusy && !engine->isBusy() && m_engines.value(port).get() == engine)
        emit portBusyChanged(port);
}

void SlipDataExchanger::onOnlineStateChanged(AbstractDEProtocol *engine, quint32 uniqueId, int, bool online)
{
    if (online)
        return;
    qCritical().noquote() << "Unexpected onlineStateChanged:" << hexId(uniqueId);
    if (const SerialPortInfo *entry = portOfEngine(engine)) {
        const SerialPortInfo port = *entry;
        dropPort(port);
        emit lineLost(port);
    }
}

void SlipDataExchanger::dropPort(const SerialPortInfo &port)
{
    // Taken out of the tables before they go, so that what their going reports finds consistent tables.
    std::shared_ptr<SlipUdpPort> link = m_links.take(port);
    // The device path is free at once, also while a packet of the link is still being handled.
    if (link)
        link->slipPort()->close();
    link.reset();
    std::shared_ptr<AbstractDEProtocol> engine = m_engines.take(port);
    engine.reset();
}

const SerialPortInfo *SlipDataExchanger::portOfEngine(const AbstractDEProtocol *engine) const
{
    for (auto it = m_engines.cbegin(); it != m_engines.cend(); ++it) {
        if (it.value().get() == engine)
            return &it.key();
    }
    return nullptr;
}

const SerialPortInfo *SlipDataExchanger::portOfLink(const SlipUdpPort *link) const
{
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        if (it.value().get() == link)
            return &it.key();
    }
    return nullptr;
}

SlipUdpPort *SlipDataExchanger::readyLinkOf(const AbstractDEProtocol *engine) const
{
    const SerialPortInfo *port = portOfEngine(engine);
    if (!port)
        return nullptr;
    SlipUdpPort *link = m_links.value(*port).get();
    return link && link->slipPort()->ready() ? link : nullptr;
}
