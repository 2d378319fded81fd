#pragma once

#include "comm/base/serialportinfo.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>

#include <memory>

class AbstractSerialPortEnumerator;
class BinaryConverter;
class ConnectionInfo;
class Device;
class DeviceConfigRepo;
class DirectlyConnectedDevice;
class IpDataExchanger;
class QTimer;
class RetrieveDeviceDataRequest;
class SlipDataExchanger;
class V2DeviceCommandFactory;

// Finds the amplifiers on USB serial lines, identifies each by the unique id it reports and announces it. It keeps
// one device object per unique id for the whole run: a device whose port disappears goes offline (or moves to a
// network address it is also known under) and the same object is announced again when the device comes back, on
// the same port or another. Devices without a transport (simulated and demo devices) are announced through
// injectDevice.
//
// It owns both transports of the device protocol. The serial one is used from the start; the UDP one only once
// initIpPolling starts the network path, which finds devices by the transport's ping, reads their device data
// (retrying while that fails) and announces them like serial devices.
//
// Everything runs on the main thread; the devices are the manager's children.
class ZubDeviceManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultPollInterval_ms = 1000;
    static constexpr int DefaultIpRetryInterval_ms = 3000;
    // The discovery queries' sequence numbers start here, apart from those of the devices' own factories.
    static constexpr quint16 FirstDiscoverySeqNo = 5000;

    // localAddress: the local interface for UDP traffic, null for all. The repository is not owned. The port poll
    // starts at once, through a SerialPortEnumerator.
    ZubDeviceManager(DeviceConfigRepo *repository, const QHostAddress &localAddress, QObject *parent = nullptr);
    ~ZubDeviceManager() override;

    // The source of the ports polled from now on.
    void setSerialPortEnumerator(std::unique_ptr<AbstractSerialPortEnumerator> enumerator);
    void setPollInterval(int ms);
    int pollInterval() const;
    // The wait before a failed device-data read of a network device is repeated.
    void setIpRetryInterval(int ms) { m_ipRetryInterval_ms = ms; }
    int ipRetryInterval() const { return m_ipRetryInterval_ms; }

    // The ports of the device family now, in the order the enumerator lists them.
    QList<SerialPortInfo> pollSerialPorts() const;
    // The ports found at the last poll.
    QList<SerialPortInfo> activeSerialPorts() const { return m_activeSerialPorts; }

    // Starts identifying the device on the port; the request is sent already. Its success announces the device,
    // its failure emits deviceInitFailed(port); a port whose device did not answer is asked again at the next poll
    // for as long as it is listed.
    RetrieveDeviceDataRequest *queryDeviceDataViaSlip(const SerialPortInfo &port);
    // The device object of the unique id, now reached on the port; created when the id is new.
    DirectlyConnectedDevice *getOrCreateSlipDevice(quint32 uniqueId, const SerialPortInfo &port);
    // The port has disappeared: its link goes, and the device last found on it goes offline, or over to UDP when
    // it is also known under a network address.
    void notifyConnectionLost(const SerialPortInfo &port);
    // A command of the connection is queued or in flight on its transport.
    bool isProtocolBusyForConnection(const ConnectionInfo &info) const;

    // Announces a device that no transport found: deviceFound, then deviceInitialized; nothing is read.
    void injectDevice(Device *device);
    // Announces a device and starts reading its preset list, as a successful query does.
    void initNewDevice(Device *device);

    // The devices announced through deviceInitialized so far (their preset list is read), by unique id. A window
    // made later takes these in, as they are not announced again until their preset list is read once more.
    QList<DirectlyConnectedDevice *> initializedDevices() const;

    SlipDataExchanger *slipDataExchanger() const { return m_slipDataExchanger; }
    IpDataExchanger *ipDataExchanger() const { return m_ipDataExchanger; }

    // The network path.
    void initIpPolling();
    // The UDP transport heard a device for the first time under the address.
    void registerNewProtocol(const QHostAddress &ip, quint32 uniqueId, int version);
    void onOnlineStateChanged(const QHostAddress &ip, quint32 uniqueId, int version, bool isOnline);
    // An announced device was heard under the address: a device on a serial line stays there and keeps the address
    // for when its port goes; any other moves to the address.
    void moveIpDevice(const QHostAddress &ip, quint32 uniqueId);
    // A device not announced yet was heard under the address: its device data are read.
    void prepareIpDevice(const QHostAddress &ip, quint32 uniqueId);
    void queryDeviceDataViaIp(DirectlyConnectedDevice *device);
    // Schedules the next attempt for the device the failed request was reading.
    void onIpDeviceDataRequestFailed(RetrieveDeviceDataRequest *request);

signals:
    // A device has been identified and initialised with its device data; its preset list is being read.
    void deviceFound(Device *device);
    // The device's preset list has been read.
    void deviceInitialized(Device *device);
    void activeSerialPortsChanged();
    // The identification of the device on the port failed.
    void deviceInitFailed(const SerialPortInfo &port);
    // Forwarded from the serial transport.
    void portBusyStateChanged(const SerialPortInfo &port);

private:
    void poll();
    void onSlipQueryFinished(RetrieveDeviceDataRequest *request, const SerialPortInfo &port);
    void onLineLost(const SerialPortInfo &port);
    void onIpQueryFinished(RetrieveDeviceDataRequest *request);
    // Gives the device the data the request read, with the converter and preprocessor of its type.
    void initDevice(DirectlyConnectedDevice *device, const RetrieveDeviceDataRequest *request);
    void announce(Device *device);
    void retryIpQuery(DirectlyConnectedDevice *device);

    DeviceConfigRepo *m_repository;
    BinaryConverter *m_binaryConverter;
    std::unique_ptr<V2DeviceCommandFactory> m_discoveryFactory;
    SlipDataExchanger *m_slipDataExchanger;
    IpDataExchanger *m_ipDataExchanger;
    // Owns the UDP transport until the network path starts and makes it a child.
    std::unique_ptr<IpDataExchanger> m_idleIpDataExchanger;
    std::unique_ptr<AbstractSerialPortEnumerator> m_enumerator;
    QList<SerialPortInfo> m_activeSerialPorts;
    // Listed ports whose last query went unanswered: asked again at the next poll, until they answer or go.
    QSet<SerialPortInfo> m_portsToAskAgain;
    QTimer *m_pollTimer;
    int m_ipRetryInterval_ms = DefaultIpRetryInterval_ms;

    QMap<quint32, DirectlyConnectedDevice *> m_initializedDevices;
    QMap<quint32, DirectlyConnectedDevice *> m_uninitializedDevices;
    QMap<DirectlyConnectedDevice *, SerialPortInfo> m_serialPortByDevice;
    QMap<DirectlyConnectedDevice *, QHostAddress> m_ipAddressByDevice;
    QMap<DirectlyConnectedDevice *, QTimer *> m_retryTimers;
};
