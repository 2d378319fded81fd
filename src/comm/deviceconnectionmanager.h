#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>

class BinaryConverter;
class DeviceConfigRepo;
class DeviceGroup;
class DirectlyConnectedDevice;
class Device;
class IpDataExchanger;
class QThread;
class QTimer;

// Finds and initialises devices on an IPv4 network. It runs the UDP transport on a thread of its own and turns the
// transport's reports (a device answered or went silent, a device speaks another protocol generation) into device
// objects: a device first reported is pending until its identity records have been read, then initialised with
// them and announced. Failed reads are retried until the device answers. Devices are never removed; going offline
// only changes their connection state. Devices and the groups built from them are children of the manager.
class DeviceConnectionManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultRetryInterval_ms = 3000;

    // A transport for the local interface address (null for every interface), initialised once its thread has
    // started. autoInitialize: the preset list of every new device is read, and the device announced again with
    // newDeviceInitialized once that has happened. The repository is not owned and must outlive the manager.
    DeviceConnectionManager(const DeviceConfigRepo *repository, const QHostAddress &localAddress, bool autoInitialize,
                            QObject *parent = nullptr);
    // Runs the given transport, configured but not yet initialised.
    DeviceConnectionManager(const DeviceConfigRepo *repository, std::unique_ptr<IpDataExchanger> transport,
                            bool autoInitialize, QObject *parent = nullptr);
    // Stops the transport's thread and waits for it.
    ~DeviceConnectionManager() override;

    // The initialised device with the unique id, or none.
    DirectlyConnectedDevice *getDeviceObject(quint32 uniqueId) const;
    // Every initialised device, in no particular order; groups are not among them.
    QList<DirectlyConnectedDevice *> devices() const;
    const QList<DeviceGroup *> &groups() const { return m_groups; }

    // A new group of the devices, announced with newDeviceFound and newDeviceInitialized at once. None, after a
    // warning, for an empty list or a null device.
    DeviceGroup *groupDevices(const QList<DirectlyConnectedDevice *> &devices);

    // Both run on the transport's thread and block until they have: never call them from that thread.
    void setIpWatchlist(const QList<QHostAddress> &watchlist);
    void stopSendingPing();

    // How long a pending device whose identity read failed waits before the next read.
    void setRetryInterval(int ms) { m_retryInterval_ms = ms; }
    int retryInterval() const { return m_retryInterval_ms; }

signals:
    void newDeviceFound(Device *device);
    void newDeviceInitialized(Device *device);

public slots:
    // Both are called by an identity request, which they take as the sender.
    void onDeviceDataReceived();
    void onDeviceDataRequestFailed();
    void onOnlineStateChanged(QHostAddress addr, quint32 uniqueId, int protocolVersion, bool isOnline);
    void registerNewProtocol(QHostAddress addr, quint32 uniqueId, int protocolVersion);

private:
    void moveDevice(DirectlyConnectedDevice *device, const QHostAddress &addr, int protocolVersion);
    void updateDeviceContactData(DirectlyConnectedDevice *device, const QHostAddress &addr, int protocolVersion);
    void prepareDevice(const QHostAddress &addr, quint32 uniqueId, int protocolVersion);
    void queryDeviceData(DirectlyConnectedDevice *device);
    void initNewDevice(DirectlyConnectedDevice *device);
    void scheduleRetry(quint32 uniqueId);
    // Runs the call on the transport's thread and waits for it.
    template<typename Call> void runOnTransportThread(Call call);

    const DeviceConfigRepo *m_repository;
    std::unique_ptr<BinaryConverter> m_binaryConverter;
    IpDataExchanger *m_transport;
    QThread *m_thread;
    QHash<quint32, DirectlyConnectedDevice *> m_pendingDevices;
    QHash<quint32, QTimer *> m_retryTimers;
    QHash<quint32, DirectlyConnectedDevice *> m_devices;
    QList<DeviceGroup *> m_groups;
    bool m_autoInitialize;
    int m_retryInterval_ms = DefaultRetryInterval_ms;
};
