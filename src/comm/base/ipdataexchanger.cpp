/*
 * Carries commands and answers between requests and one protocol engine per device address, over
 * UDP. A timer refreshes the sockets and sends pings; incoming datagrams are collected first, then
 * dispatched from the event loop, where an answer may create or replace its sender's engine before
 * that engine gets it. A queued command goes to the engine of its address, and the engine's bytes
 * leave through the socket that redetermineBestSocket last recorded for it. Until that call has
 * been made for an engine, it counts as not ready and cannot send.
 */
#include "comm/base/ipdataexchanger.h"

#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/responseheader.h"
#include "comm/base/v1dataexchangerprotocol.h"
#include "comm/base/v2dataexchangerprotocol.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {
// Offset of the protocol version in a first-generation ping answer: the first byte of its answer value.
constexpr int V1PingVersionOffset = 10;
// Of a datagram nobody expected, this much goes into the log.
constexpr int LoggedBytes = 20;
constexpr quint8 WholeDevice = 0xFE;

// A QPointer to a deleted socket is null, and a closed socket that still awaits deletion is not
// valid; both count as unusable.
bool isUsable(const QUdpSocket *socket)
{
    return socket && socket->isValid();
}
} // namespace

QList<IpDataExchanger::NetworkInterface> IpDataExchanger::systemInterfaces()
{
    QList<NetworkInterface> interfaces;
    for (const QNetworkInterface &itf : QNetworkInterface::allInterfaces())
        interfaces.append({itf.humanReadableName(), itf.flags(), itf.addressEntries()});
    return interfaces;
}

// Without a parent the object can be moved to another thread. Timer and sockets are left to init,
// so they are created in the thread that runs it.
IpDataExchanger::IpDataExchanger(const QHostAddress &localInterface)
    : DeviceCommunicator(nullptr)
    , m_localInterface(localInterface)
    , m_answerTimeout_ms(V2DataExchangerProtocol::DefaultAnswerTimeout_ms)
    , m_interfaceEnumerator(&IpDataExchanger::systemInterfaces)
{
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<QList<QHostAddress>>("QList<QHostAddress>");
    qDebug() << "New DataExchanger listening on" << m_localInterface;
}

IpDataExchanger::~IpDataExchanger()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    // The engines report the commands they still hold while the transport is whole.
    QHash<QHostAddress, EnginePtr> engines;
    // The table is emptied before the engines are released, so a listener that queues a command on
    // hearing of a time-out finds no engine and gets its own time-out at once. With
    // m_engineSockets cleared too, an engine that tries to send is refused.
    engines.swap(m_engines);
    m_engineSockets.clear();
    engines.clear();
}

void IpDataExchanger::setDevicePort(quint16 port)
{
    // Read at every send, so a change applies from the next datagram on.
    m_devicePort = port;
}

void IpDataExchanger::setPingInterval(int ms)
{
    m_pingInterval_ms = ms;
}

void IpDataExchanger::setInterfaceEnumerator(InterfaceEnumerator enumerator)
{
    m_interfaceEnumerator = std::move(enumerator);
}

void IpDataExchanger::setAnswerTimeout(int ms)
{
    // Kept for engines created later; the loop brings the present ones up to date.
    m_answerTimeout_ms = ms;
    for (const EnginePtr &engine : qAsConst(m_engines))
        applyTimeouts(engine.data());
}

void IpDataExchanger::setConnectionTimeout(int ms)
{
    m_connectionTimeout_ms = ms;
    for (const EnginePtr &engine : qAsConst(m_engines))
        applyTimeouts(engine.data());
}

bool IpDataExchanger::isProtocolBusyForIp(const QHostAddress &ip) const
{
    // value() gives a null pointer for an unknown address and adds nothing to the table; such an
    // address counts as not busy.
    const EnginePtr engine = m_engines.value(ip);
    return engine && engine->isBusy();
}

QHostAddress IpDataExchanger::localIpForIpAddr(const QHostAddress &ip) const
{
    // The same choice as in udpSocketForIpAddr, but the result is not cached, which keeps this a
    // pure query.
    const BestSocket best = m_bestSockets.value(ip);
    const QUdpSocket *socket = isUsable(best.socket) ? best.socket.data() : socketServing(ip);
    return socket ? socket->localAddress() : QHostAddress();
}

bool IpDataExchanger::sendDataForProtocol(const AbstractDEProtocol *engine, const QByteArray &bytes)
{
    const QPointer<QUdpSocket> socket = m_engineSockets.value(engine);
    if (!isUsable(socket))
        return false;
    // An engine that has been taken out of the table has no address any more, so it can send
    // nothing even if it still holds a socket.
    const QHostAddress ip = ipByProtocol(engine);
    if (ip.isNull())
        return false;
    // writeDatagram gives -1 on failure. A count of 0 is reported as not sent as well.
    return socket->writeDatagram(bytes, ip, m_devicePort) > 0;
}

bool IpDataExchanger::isReadyForComm(const AbstractDEProtocol *engine) const
{
    return isUsable(m_engineSockets.value(engine));
}

void IpDataExchanger::notifyTimeout(const DeviceCommand &cmd)
{
    emit cmdTimedOut(cmd);
}

void IpDataExchanger::redetermineBestSocket(const AbstractDEProtocol *engine, const DeviceCommand &cmd)
{
    // The choice holds until the next call for this engine, even if another socket becomes the
    // device's best one meanwhile. It may be null, and then isReadyForComm is false.
    m_engineSockets.insert(engine, socketForCmd(cmd));
}

void IpDataExchanger::queueCmd(DeviceCommand cmd)
{
    const QHostAddress host = cmd.connectionInfo.hostAddress;
    // This copy of the shared pointer keeps the engine alive until the function returns, even if
    // its table entry is replaced meanwhile.
    const EnginePtr engine = m_engines.value(host);
    if (!engine) {
        // The request waits for an answer or a time-out: it gets the time-out now.
        qCritical().noquote() << "Command goes to unknown host." << host.toString() << "Faking timeout.";
        emit cmdTimedOut(cmd);
        return;
    }
    const int engineVersion = int(engine->protocolVersion());
    // A command without header gets -1 here and so ends in the mismatch below.
    const int cmdVersion = cmd.header ? int(cmd.header->protocolVersion()) : -1;
    if (engineVersion != cmdVersion) {
        qWarning().noquote() << "pv mismatch for IP" << host.toString() << "... protocol has pv#" << engineVersion
                             << ", cmd has pv#" << cmdVersion << "... Faking timeout.";
        emit cmdTimedOut(cmd);
        return;
    }
    // Checked before enqueue, so that an oversized payload is refused before its header is sent.
    if (engineVersion == AbstractHeader::V1 && !V1DataExchangerProtocol::fitsBlockTransfer(cmd)) {
        qWarning().noquote() << "Payload of" << cmd.payload.size() << "bytes is too large for the block transfer of"
                             << host.toString() << "... Faking timeout.";
        emit cmdTimedOut(cmd);
        return;
    }
    engine->enqueue(cmd);
}

void IpDataExchanger::cancelCmd(DeviceCommand cmd)
{
    // Without an engine there is nothing to cancel: queueCmd has already reported such a command
    // as timed out.
    if (const EnginePtr engine = m_engines.value(cmd.connectionInfo.hostAddress))
        engine->cancelCmd(cmd);
}

void IpDataExchanger::init()
{
    // A repeated init reuses the timer and restarts it with the current interval, which also
    // resumes pinging after stopSendingPing.
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &IpDataExchanger::poll);
    }
    m_pollTimer->start(m_pingInterval_ms);
    // The sockets must exist before the ping, which goes out through those in the table. This
    // first round does not wait for the timer.
    updateSockets();
    broadcastPing();
}

void IpDataExchanger::stopSendingPing()
{
    if (m_pollTimer)
        m_pollTimer->stop();
}

void IpDataExchanger::setWatchlist(const QList<QHostAddress> &watchlist)
{
    qDebug() << "Setting IP watchlist:" << watchlist;
    // Replaces the former list as a whole and is used from the next ping on.
    m_watchlist = watchlist;
}

void IpDataExchanger::poll()
{
    // Refreshed first, so that an interface that has just come up is pinged in the same round and
    // a failed socket is not used again.
    updateSockets();
    broadcastPing();
}

void IpDataExchanger::readUdpSockets()
{
    // One socket's signal drains all of them, in table order. If copies of an answer wait at two
    // sockets, the earlier entry therefore counts as the first to deliver.
    for (const SocketEntry &entry : m_sockets) {
        QUdpSocket *socket = entry.socket;
        while (socket->hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket->receiveDatagram();
            if (!datagram.isValid())
                break;
            m_received.append({socket, datagram.data(), datagram.senderAddress()});
        }
    }
    // One queued call is enough: it also takes whatever is appended before it runs.
    if (m_dispatchPending || m_received.isEmpty())
        return;
    // Dispatched outside the sockets' signal: a listener may wait in an event loop of its own (a message box on an
    // answer), and a socket signals no datagrams that arrive while its signal is still being handled.
    m_dispatchPending = true;
    QMetaObject::invokeMethod(this, &IpDataExchanger::dispatchReceived, Qt::QueuedConnection);
}

void IpDataExchanger::dispatchReceived()
{
    // Cleared before any listener runs, so that datagrams read in a listener's own event loop can
    // queue another dispatch.
    m_dispatchPending = false;
    // Taken from the member one by one: a listener that waits in an event loop of its own has the datagrams behind
    // its own dispatched from there, in their order, and this call finds them taken.
    while (!m_received.isEmpty()) {
        const ReceivedDatagram received = m_received.takeFirst();
        const QHostAddress &sender = received.sender;
        const int seqNo = processIncomingData(received.bytes, sender);
        // Handling a datagram may refresh the sockets.
        const QPointer<QUdpSocket> &socket = received.socket;
        // A negative number marks a datagram that is no usable answer, and the socket may have
        // been deleted since the read. Neither may change the device's socket.
        if (seqNo < 0 || !socket)
            continue;
        // The first socket to deliver a new answer of the device serves it from now on; copies of the
        // same answer through other interfaces change nothing.
        BestSocket &best = m_bestSockets[sender];
        // If answer 7 comes through sockets A and B, A takes over the device and 7 is stored; B's
        // copy finds 7 and is skipped. Answer 8 decides anew. A fresh entry holds -1, so the first
        // answer counts as new.
        if (seqNo != best.lastSeqNo) {
            if (best.socket != socket) {
                qDebug().noquote() << "Switching socket for" << sender.toString() << "to"
                                   << socket->localAddress().toString() << "#" << seqNo;
                best.socket = socket;
            }
            best.lastSeqNo = seqNo;
        }
    }
}

void IpDataExchanger::updateSockets()
{
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        QUdpSocket *socket = it->socket;
        const QAbstractSocket::SocketError error = socket->error();
        // Besides an invalid state, just these two errors cost a socket its place; after other
        // errors it stays in use. If its address is still listed, the loop below opens a new
        // socket in the same call.
        if (socket->isValid() && error != QAbstractSocket::NetworkError
            && error != QAbstractSocket::SocketAddressNotAvailableError) {
            ++it;
            continue;
        }
        qDebug().noquote() << "Removing socket" << socket->localAddress().toString() << ":" << socket->localPort()
                           << "(" << it->entry.ip().toString() << ")"
                           << "due to" << error << ", valid:" << socket->isValid();
        // Closed now, so that nothing sends through it before it is gone.
        socket->close();
        socket->deleteLater();
        it = m_sockets.erase(it);
    }

    const QNetworkInterface::InterfaceFlags wanted
        = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast;
    const QList<NetworkInterface> interfaces
        = m_interfaceEnumerator ? m_interfaceEnumerator() : QList<NetworkInterface>();
    for (const NetworkInterface &itf : interfaces) {
        // All three flags are required; an interface that lacks one of them is passed over.
        if ((itf.flags & wanted) != wanted)
            continue;
        for (const QNetworkAddressEntry &entry : itf.addressEntries) {
            // IPv6 entries have no broadcast address and drop out here. Entries that already have
            // a socket are skipped, so repeated polls add just the new ones.
            if (entry.broadcast().isNull() || hasSocketFor(entry))
                continue;
            if (!m_localInterface.isNull() && entry.ip() != m_localInterface)
                continue;
            auto *socket = new QUdpSocket(this);
            // Port 0 lets the system pick a free port, and devices answer to the port a ping came
            // from.
            if (!socket->bind(entry.ip(), 0)) {
                qWarning().noquote() << "Cannot bind socket to" << entry.ip().toString() << ":"
                                     << socket->errorString();
                // Not yet connected or in the table, so it can be deleted directly. The next poll
                // tries this address again.
                delete socket;
                continue;
            }
            qDebug().noquote() << "Inserting socket for ip" << entry.ip().toString() << itf.humanReadableName
                               << ", broadcast:" << entry.broadcast().toString();
            insertSocket(entry, socket);
        }
    }

    // Bound to any IPv4 address unless a local interface was set. If binding fails, the next
    // refresh tries again.
    if (!extraSocket()) {
        auto *socket = new QUdpSocket(this);
        const QHostAddress address = m_localInterface.isNull() ? QHostAddress(QHostAddress::AnyIPv4) : m_localInterface;
        if (!socket->bind(address, 0)) {
            qWarning().noquote() << "Cannot bind extra socket to" << address.toString() << ":" << socket->errorString();
            delete socket;
            return;
        }
        qDebug().noquote() << "Inserting extra socket bound to" << socket->localAddress().toString()
                           << socket->localPort();
        // The default-constructed entry is the mark by which extraSocket finds this socket.
        insertSocket(QNetworkAddressEntry(), socket);
    }
}

void IpDataExchanger::broadcastPing()
{
    BasicHeader ping;
    ping.addGenericMsg(BasicHeader::MsgPing);
    // One number serves the whole round and the next round gets the following one. After 65535 it
    // wraps to 0, which does no harm, since dispatchReceived compares numbers for inequality
    // alone.
    ping.setSeqNo(m_pingCounter++);
    ping.setFlag(BasicHeader::EXP, true);
    ping.setFlag(BasicHeader::REQ, true);
    ping.setComponentId(WholeDevice);
    ping.setUniqueId(0);
    const QByteArray bytes = ping.data();

    QList<QHostAddress> unreached = m_watchlist;
    for (const SocketEntry &socketEntry : m_sockets) {
        const QNetworkAddressEntry &entry = socketEntry.entry;
        // Skips the extra socket, whose entry is null; it gets its turn after the loop.
        if (entry.broadcast().isNull())
            continue;
        socketEntry.socket->writeDatagram(bytes, entry.broadcast(), m_devicePort);
        // Runs over the whole watch-list, not over unreached, so an address within the subnets of
        // two interfaces is pinged through both, and the first to deliver the answer can win.
        for (const QHostAddress &ip : qAsConst(m_watchlist)) {
            // The interface's own address is left out, so it stays in unreached unless another
            // interface covers it.
            if (ip != entry.ip() && ip.isInSubnet(entry.ip(), entry.prefixLength())) {
                socketEntry.socket->writeDatagram(bytes, ip, m_devicePort);
                unreached.removeAll(ip);
            }
        }
    }
    if (QUdpSocket *extra = extraSocket()) {
        for (const QHostAddress &ip : qAsConst(unreached))
            extra->writeDatagram(bytes, ip, m_devicePort);
    } else if (!unreached.isEmpty()) {
        qWarning() << "Cannot reach IPs" << unreached;
    }
}

// Expects a bound socket owned by this object. The table keeps a bare pointer, so an entry must
// leave it before its socket is deleted, as updateSockets does.
void IpDataExchanger::insertSocket(const QNetworkAddressEntry &entry, QUdpSocket *socket)
{
    connect(socket, &QUdpSocket::readyRead, this, &IpDataExchanger::readUdpSockets);
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError error) {
        qWarning().noquote() << "socket" << socket->localAddress().toString() << "has" << error
                             << ", that is:" << socket->errorString() << ", state is" << socket->state();
    });
    m_sockets.push_back({entry, socket});
}

bool IpDataExchanger::hasSocketFor(const QNetworkAddressEntry &entry) const
{
    // Whole entries are compared, not just addresses, so an address whose netmask has changed
    // counts as new.
    return std::any_of(m_sockets.cbegin(), m_sockets.cend(),
                       [&entry](const SocketEntry &socketEntry) { return socketEntry.entry == entry; });
}

QUdpSocket *IpDataExchanger::extraSocket() const
{
    const QNetworkAddressEntry none;
    for (const SocketEntry &socketEntry : m_sockets) {
        if (socketEntry.entry == none)
            return socketEntry.socket;
    }
    // Reached before the first refresh or when the extra socket could not be bound; callers must
    // cope with null.
    return nullptr;
}

QUdpSocket *IpDataExchanger::socketForCmd(const DeviceCommand &cmd)
{
    // A command that names its local address gets the socket with that address or none; there is
    // no fallback to another interface.
    if (cmd.localIp.isNull())
        return udpSocketForIpAddr(cmd.connectionInfo.hostAddress);
    return udpSocketForLocalIpAddr(cmd.localIp);
}

QUdpSocket *IpDataExchanger::udpSocketForIpAddr(const QHostAddress &ip)
{
    const BestSocket best = m_bestSockets.value(ip);
    if (isUsable(best.socket))
        return best.socket;
    QUdpSocket *socket = socketServing(ip);
    qDebug().noquote() << "Yet no valid socket cached for" << ip.toString() << ". Returning "
                       << (socket ? socket->localAddress().toString() : QStringLiteral("nullptr"));
    // With -1 stored, the device's next answer counts as new and can replace this guess. A null
    // socket may be cached too; it fails the check above, so the next call searches again.
    m_bestSockets.insert(ip, {-1, socket});
    return socket;
}

QUdpSocket *IpDataExchanger::udpSocketForLocalIpAddr(const QHostAddress &localIp) const
{
    for (const SocketEntry &socketEntry : m_sockets) {
        if (socketEntry.entry.ip() == localIp)
            return socketEntry.socket;
    }
    // The extra socket has no interface entry; what localIpForIpAddr told about it is its bound address.
    QUdpSocket *extra = extraSocket();
    return extra && extra->localAddress() == localIp ? extra : nullptr;
}

QUdpSocket *IpDataExchanger::socketServing(const QHostAddress &ip) const
{
    for (const SocketEntry &socketEntry : m_sockets) {
        const QNetworkAddressEntry &entry = socketEntry.entry;
        // The null check passes over the extra socket. Where subnets overlap, the earlier table
        // entry wins.
        if (!entry.ip().isNull() && ip.isInSubnet(entry.ip(), entry.prefixLength()))
            return socketEntry.socket;
    }
    return extraSocket();
}

QHostAddress IpDataExchanger::ipByProtocol(const AbstractDEProtocol *engine) const
{
    // The table is keyed by address, so the way back from an engine is a search through its
    // values.
    for (auto it = m_engines.cbegin(); it != m_engines.cend(); ++it) {
        if (it.value().data() == engine)
            return it.key();
    }
    return QHostAddress();
}

int IpDataExchanger::processIncomingData(const QByteArray &datagram, const QHostAddress &sender)
{
    int result = -1;
    bool isPingAnswer = false;
    quint32 uniqueId = AbstractDEProtocol::UnknownUniqueId;
    const bool isV2 = hasBasicHeader(datagram);
    if (isV2) {
        const BasicHeader header(datagram);
        // A message sent by the device on its own is reported without creating or changing an
        // engine, and its -1 keeps it from choosing a socket.
        if (!header.isFlagSet(BasicHeader::RES)) {
            emit receivedNonResponse(header);
            return -1;
        }
        // Comes before the engine lookup below, so that the very first answer of a device already
        // finds its engine.
        updateProtocolIfChanged(sender, AbstractHeader::V2);
        isPingAnswer = header.msgType() == BasicHeader::MsgPing;
        uniqueId = header.uniqueId();
        result = header.seqNo();
    } else if (determineCommandHeaderType(datagram) == HeaderTypeResponse) {
        // The classification guarantees the whole 12-byte answer.
        const ResponseHeader header(datagram);
        // In the first generation just the ping answer tells a version, so no other answer can
        // create an engine here.
        if (header.msgType() == 0) {
            // Read as unsigned: a byte of 200 stays 200 and is rejected below, where a signed char
            // would give -56 and pass that check.
            const int version = quint8(datagram.at(V1PingVersionOffset));
            if (version > AbstractHeader::V2) {
                qWarning().noquote() << "Unknown Protocol version" << version << "from" << sender.toString();
                return -1;
            }
            updateProtocolIfChanged(sender, version);
            isPingAnswer = true;
        }
        uniqueId = header.uniqueId();
        result = header.seqNo();
    }

    // Looked up after any replacement above. The copy keeps the engine alive while its listeners
    // run, since they may wait in their own event loop, where a further datagram can replace it.
    const EnginePtr engine = m_engines.value(sender);
    if (!engine) {
        qWarning().noquote() << "Received unexpected message (" << datagram.size() << "bytes) from" << sender.toString()
                             << ":" << datagram.left(LoggedBytes).toHex(' ');
        return -1;
    }
    // Tested before the generation check, so a first-generation ping answer that names version 2
    // still reaches its second-generation engine.
    if (isPingAnswer) {
        engine->notifyPing(uniqueId);
    } else if (engine->protocolVersion() == AbstractHeader::V2 && !isV2) {
        qWarning().noquote() << "Received a packet without BasicHeader for pv# 1 protocol from" << sender.toString()
                             << ". Ignoring.";
        return -1;
    } else {
        // A first-generation engine also gets datagrams that neither header check recognised.
        // Their result stays -1, so they do not affect the choice of socket.
        engine->processIncomingData(datagram);
    }
    return result;
}

void IpDataExchanger::updateProtocolIfChanged(const QHostAddress &ip, int version)
{
    const EnginePtr engine = m_engines.value(ip);
    // An address without engine counts as changed, which is how a device gets its first one.
    if (engine && int(engine->protocolVersion()) == version)
        return;
    updateProtocol(ip, version);
}

void IpDataExchanger::updateProtocol(const QHostAddress &ip, int version)
{
    AbstractDEProtocol *engine = nullptr;
    if (version == AbstractHeader::V1) {
        qDebug().noquote() << "Creating v1 protocol for IP" << ip.toString();
        engine = new V1DataExchangerProtocol(this, this);
    } else if (version == AbstractHeader::V2) {
        qDebug().noquote() << "Creating v2 protocol for IP" << ip.toString();
        engine = new V2DataExchangerProtocol(this, this);
    } else {
        // Returns before the table is touched, so an engine already present stays in use.
        qCritical() << "Unsupported protocol version" << version;
        return;
    }
    applyTimeouts(engine);

    // The old engine goes only once the table is whole again: it reports its commands as timed out, and whoever
    // hears of that may queue anew.
    const EnginePtr previous = m_engines.take(ip);
    // The old engine is released when previous goes out of scope at the end, after the new one is
    // in the table and connected. Its socket entry is keyed by the bare pointer and must go, or a
    // later engine at the same memory address would inherit the socket.
    if (previous)
        m_engineSockets.remove(previous.data());
    // The deleter runs when the last shared pointer is gone. deleteLater postpones the deletion
    // itself, because the release may happen within a call that came from the engine.
    m_engines.insert(ip, EnginePtr(engine, [](AbstractDEProtocol *doomed) {
                         doomed->prepareForDeletion();
                         doomed->deleteLater();
                     }));

    // The engine's signals name the engine, while listeners want its address. That is looked up on
    // arrival, so the engine must be in the table by then.
    connect(engine, &AbstractDEProtocol::newProtocolStarted, this,
            [this](AbstractDEProtocol *proto, quint32 uniqueId, int protoVersion) {
                emit newProtocolStarted(ipByProtocol(proto), uniqueId, protoVersion);
            });
    connect(engine, &AbstractDEProtocol::onlineStateChanged, this,
            [this](AbstractDEProtocol *proto, quint32 uniqueId, int protoVersion, bool isOnline) {
                emit onlineStateChanged(ipByProtocol(proto), uniqueId, protoVersion, isOnline);
            });
    // Progress and answers pass straight on; time-outs arrive through notifyTimeout instead.
    connect(engine, &AbstractDEProtocol::cmdProgressed, this, &DeviceCommunicator::cmdProgressed);
    connect(engine, &AbstractDEProtocol::receivedResponse, this, &DeviceCommunicator::receivedResponse);
}

void IpDataExchanger::applyTimeouts(AbstractDEProtocol *engine) const
{
    engine->setConnectionTimeout(m_connectionTimeout_ms);
    // The cast gives null for a first-generation engine, which therefore gets just the connection
    // time-out.
    if (auto *v2 = qobject_cast<V2DataExchangerProtocol *>(engine))
        v2->setAnswerTimeout(m_answerTimeout_ms);
}
