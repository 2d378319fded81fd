#pragma once

#include "comm/base/abstractdataexchanger.h"
#include "comm/base/abstractdeprotocol.h"
#include "comm/base/devicecommunicator.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <vector>

class QTimer;
class QUdpSocket;

// The transport for devices on an IPv4 network. It keeps one UDP socket per local interface address that can
// broadcast, plus an extra socket for addresses outside every interface's subnet, and pings every interface's
// broadcast address and the addresses of a watch-list periodically with a second-generation ping. Every device
// that answers gets a protocol engine of the generation its answers show, keyed by its address, and a new engine
// when its answers change generation. Commands go to the engine of their host address and leave through the
// socket that last delivered a new answer of that device first, or the one serving its subnet.
//
// Nothing exists before init: every command goes to an unknown host until a device has answered.
class IpDataExchanger : public DeviceCommunicator, public AbstractDataExchanger
{
    Q_OBJECT
    Q_INTERFACES(AbstractDataExchanger)

public:
    static constexpr quint16 DefaultDevicePort = 5001;
    static constexpr int DefaultPingInterval_ms = 2000;

    // A network interface as the transport needs it.
    struct NetworkInterface
    {
        QString humanReadableName;
        QNetworkInterface::InterfaceFlags flags;
        QList<QNetworkAddressEntry> addressEntries;
    };
    using InterfaceEnumerator = std::function<QList<NetworkInterface>()>;

    // The machine's interfaces.
    static QList<NetworkInterface> systemInterfaces();

    // localInterface: the only interface address to use besides the extra socket; null for all of them.
    explicit IpDataExchanger(const QHostAddress &localInterface = QHostAddress());
    ~IpDataExchanger() override;

    // The UDP port devices listen on.
    void setDevicePort(quint16 port);
    quint16 devicePort() const { return m_devicePort; }
    // Takes effect at the next init.
    void setPingInterval(int ms);
    void setInterfaceEnumerator(InterfaceEnumerator enumerator);
    // Time-outs of the engines: the second generation's answer time-out and every engine's connection watchdog.
    void setAnswerTimeout(int ms);
    void setConnectionTimeout(int ms);

    bool isProtocolBusyForIp(const QHostAddress &ip) const;
    // The local address of the socket the device at ip would be reached through; null when there is none.
    Q_INVOKABLE QHostAddress localIpForIpAddr(const QHostAddress &ip) const;

    bool sendDataForProtocol(const AbstractDEProtocol *engine, const QByteArray &bytes) override;
    bool isReadyForComm(const AbstractDEProtocol *engine) const override;
    void notifyTimeout(const DeviceCommand &cmd) override;
    void redetermineBestSocket(const AbstractDEProtocol *engine, const DeviceCommand &cmd) override;

signals:
    void newProtocolStarted(const QHostAddress &ip, quint32 uniqueId, int version);
    void onlineStateChanged(const QHostAddress &ip, quint32 uniqueId, int version, bool isOnline);

public slots:
    // A command for an address without engine, or of the other generation than the device speaks, or too large
    // for the device's block transfer, is reported timed out at once.
    void queueCmd(DeviceCommand cmd) override;
    void cancelCmd(DeviceCommand cmd) override;
    void init();
    // Existing sockets and engines keep working; nothing is refreshed or pinged any more.
    void stopSendingPing();
    void setWatchlist(const QList<QHostAddress> &watchlist);
    void poll();
    void readUdpSockets();

private:
    using EnginePtr = QSharedPointer<AbstractDEProtocol>;

    struct SocketEntry
    {
        // Null for the extra socket.
        QNetworkAddressEntry entry;
        QUdpSocket *socket;
    };

    // The socket that first delivered the device's latest answer.
    struct BestSocket
    {
        int lastSeqNo = -1;
        QPointer<QUdpSocket> socket;
    };

    // A datagram read from a socket, not yet dispatched.
    struct ReceivedDatagram
    {
        QPointer<QUdpSocket> socket;
        QByteArray bytes;
        QHostAddress sender;
    };

    void dispatchReceived();
    void updateSockets();
    void broadcastPing();
    void insertSocket(const QNetworkAddressEntry &entry, QUdpSocket *socket);
    bool hasSocketFor(const QNetworkAddressEntry &entry) const;
    QUdpSocket *extraSocket() const;
    QUdpSocket *socketForCmd(const DeviceCommand &cmd);
    QUdpSocket *udpSocketForIpAddr(const QHostAddress &ip);
    QUdpSocket *udpSocketForLocalIpAddr(const QHostAddress &localIp) const;
    // The socket of the first interface whose subnet holds ip, else the extra socket.
    QUdpSocket *socketServing(const QHostAddress &ip) const;
    QHostAddress ipByProtocol(const AbstractDEProtocol *engine) const;
    // A sequence number for answers, -1 for anything else.
    int processIncomingData(const QByteArray &datagram, const QHostAddress &sender);
    void updateProtocolIfChanged(const QHostAddress &ip, int version);
    void updateProtocol(const QHostAddress &ip, int version);
    void applyTimeouts(AbstractDEProtocol *engine) const;

    QHostAddress m_localInterface;
    QList<QHostAddress> m_watchlist;
    quint16 m_pingCounter = 0;
    std::vector<SocketEntry> m_sockets;
    QHash<QHostAddress, EnginePtr> m_engines;
    QHash<const AbstractDEProtocol *, QPointer<QUdpSocket>> m_engineSockets;
    QHash<QHostAddress, BestSocket> m_bestSockets;
    QList<ReceivedDatagram> m_received;
    bool m_dispatchPending = false;
    QTimer *m_pollTimer = nullptr;
    quint16 m_devicePort = DefaultDevicePort;
    int m_pingInterval_ms = DefaultPingInterval_ms;
    int m_answerTimeout_ms;
    int m_connectionTimeout_ms = AbstractDEProtocol::DefaultConnectionTimeout_ms;
    InterfaceEnumerator m_interfaceEnumerator;
};

// Device addresses travel through queued calls and signals.
Q_DECLARE_METATYPE(QHostAddress)
