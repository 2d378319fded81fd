/*
 * Keeps each network device in one of two tables keyed by unique id, pending or initialised, and
 * moves it from the first to the second when its identity read succeeds. Reports from the
 * transport's thread arrive through queued connections, so the tables are touched on the manager's
 * own thread; calls in the other direction block until the transport has run them. A report about
 * an unknown id creates a pending device and queries it, a failed query starts a timer for that
 * id, and a successful one initialises and announces the device. For an initialised device,
 * reports update its connection state or its contact data and reload its records.
 */
#include "comm/deviceconnectionmanager.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/base/connectioninfo.h"
#include "comm/base/hexid.h"
#include "comm/base/ipdataexchanger.h"
#include "comm/devicegroup.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/retrievedevicedatarequest.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicedata.h"
#include "preset/tdevicedata.h"
#include "preset/tpresetinfo.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Every number other than V2 becomes V1, so the devices are given one of these two generations
// whatever integer the transport reported.
AbstractHeader::ProtocolVersion toProtocolVersion(int version)
{
    return version == AbstractHeader::V2 ? AbstractHeader::V2 : AbstractHeader::V1;
}
} // namespace

// The transport is created on the caller's thread; the delegated constructor then moves it to its
// own.
DeviceConnectionManager::DeviceConnectionManager(const DeviceConfigRepo *repository, const QHostAddress &localAddress,
                                                 bool autoInitialize, QObject *parent)
    : DeviceConnectionManager(repository, std::make_unique<IpDataExchanger>(localAddress), autoInitialize, parent)
{
}

// Takes over the transport: the unique_ptr is released into a raw pointer because the thread's
// finished signal, not the manager, triggers the deletion.
DeviceConnectionManager::DeviceConnectionManager(const DeviceConfigRepo *repository,
                                                 std::unique_ptr<IpDataExchanger> transport, bool autoInitialize,
                                                 QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_binaryConverter(std::make_unique<BinaryConverter>(repository))
    , m_transport(transport.release())
    , m_thread(new QThread(this))
    , m_autoInitialize(autoInitialize)
{
    qDebug() << "Constructing DeviceConnectionManager...";
    // Queued connections copy their arguments into events and need the types registered by name,
    // so this comes before any connection is made.
    qRegisterMetaType<QHostAddress>("QHostAddress");
    qRegisterMetaType<tDeviceData>("tDeviceData");
    qRegisterMetaType<QList<tPresetInfo>>("QList<tPresetInfo>");
    qRegisterMetaType<BasicHeader>("BasicHeader");
    // The manager's own announcements, for receivers on other threads.
    qRegisterMetaType<Device *>("Device*");

    // Qt refuses to move an object that has a parent to another thread, so the parent is cleared
    // first.
    m_transport->setParent(nullptr);
    m_transport->moveToThread(m_thread);
    // The transport already belongs to the new thread when started is emitted there, so init runs
    // on that thread and before its event loop takes any posted call.
    connect(m_thread, &QThread::started, m_transport, &IpDataExchanger::init);
    // A deferred delete requested on finished is still carried out by the ending thread, so the
    // transport is destroyed where it lived.
    connect(m_thread, &QThread::finished, m_transport, &QObject::deleteLater);
    m_thread->start(QThread::InheritPriority);

    // Queued, so that the handlers run on the manager's thread and can use the tables without a
    // lock.
    connect(m_transport, &IpDataExchanger::onlineStateChanged, this, &DeviceConnectionManager::onOnlineStateChanged,
            Qt::QueuedConnection);
    connect(m_transport, &IpDataExchanger::newProtocolStarted, this, &DeviceConnectionManager::registerNewProtocol,
            Qt::QueuedConnection);
}

DeviceConnectionManager::~DeviceConnectionManager()
{
    // quit only asks the event loop to end; wait makes sure the transport is gone before the rest
    // is torn down.
    m_thread->quit();
    m_thread->wait();
    // The devices keep their transport by a guarded pointer; the transport went with its thread.
    qDeleteAll(m_retryTimers);
    m_retryTimers.clear();
    // These tables only refer to the objects; the devices and groups are deleted as children of
    // the manager afterwards.
    m_pendingDevices.clear();
    m_devices.clear();
    m_groups.clear();
}

DirectlyConnectedDevice *DeviceConnectionManager::getDeviceObject(quint32 uniqueId) const
{
    return m_devices.value(uniqueId, nullptr);
}

QList<DirectlyConnectedDevice *> DeviceConnectionManager::devices() const
{
    return m_devices.values();
}

DeviceGroup *DeviceConnectionManager::groupDevices(const QList<DirectlyConnectedDevice *> &devices)
{
    if (devices.isEmpty() || devices.contains(nullptr)) {
        qWarning() << "Cannot group" << devices.size() << "devices: a group needs devices, each of them known.";
        return nullptr;
    }
    // The group is stored before it is announced, so a receiver of the signals already finds it in
    // groups(). Both signals are emitted whatever autoInitialize says, as no preset list is read
    // here.
    auto *group = new DeviceGroup(devices, this);
    m_groups.append(group);
    emit newDeviceFound(group);
    emit newDeviceInitialized(group);
    return group;
}

template<typename Call> void DeviceConnectionManager::runOnTransportThread(Call call)
{
    // A blocking queued call to the current thread would wait for itself forever, so the call is
    // made directly in that case.
    if (QThread::currentThread() == m_thread) {
        call();
        return;
    }
    // Blocking also keeps whatever the call captured alive until it has run.
    QMetaObject::invokeMethod(m_transport, call, Qt::BlockingQueuedConnection);
}

void DeviceConnectionManager::setIpWatchlist(const QList<QHostAddress> &watchlist)
{
    runOnTransportThread([this, watchlist] { m_transport->setWatchlist(watchlist); });
}

void DeviceConnectionManager::stopSendingPing()
{
    runOnTransportThread([this] { m_transport->stopSendingPing(); });
}

// Sorts a report by whether the id is initialised and whether address and protocol match what the
// device holds. Pending devices are handled at the end, since they have no records to reload.
void DeviceConnectionManager::onOnlineStateChanged(QHostAddress addr, quint32 uniqueId, int protocolVersion,
                                                   bool isOnline)
{
    if (DirectlyConnectedDevice *device = m_devices.value(uniqueId, nullptr)) {
        const QHostAddress current = device->connectionInfo().hostAddress;
        // Same contact as before: the state is taken over, and a device that is back online has
        // its records read again.
        if (current == addr && device->protocolVersion() == protocolVersion) {
            device->setConnectionAlive(isOnline);
            if (isOnline)
                device->reloadDeviceData();
        } else if (isOnline) {
            moveDevice(device, addr, protocolVersion);
        } else {
            // An offline report for a former contact must not take the device down. For example, a
            // device moves from address A to B and A times out afterwards: the device stays online
            // under B.
            qDebug().noquote() << "Device" << hexId(uniqueId) << "has been reported to go offline from IP"
                               << addr.toString() << ". However, we have already found it under" << current.toString();
        }
        return;
    }
    if (isOnline) {
        prepareDevice(addr, uniqueId, protocolVersion);
        return;
    }
    qDebug().noquote() << "onlineStateChange to offline for uninitialized device" << hexId(uniqueId) << ","
                       << addr.toString();
    // While a pending device is offline, queryDeviceData sends nothing for it.
    if (DirectlyConnectedDevice *pending = m_pendingDevices.value(uniqueId, nullptr))
        pending->setConnectionAlive(false);
    else
        qCritical().noquote() << "..." << hexId(uniqueId) << "not found in uninitialized list.";
}

void DeviceConnectionManager::registerNewProtocol(QHostAddress addr, quint32 uniqueId, int protocolVersion)
{
    if (DirectlyConnectedDevice *device = m_devices.value(uniqueId, nullptr))
        moveDevice(device, addr, protocolVersion);
    else
        prepareDevice(addr, uniqueId, protocolVersion);
}

void DeviceConnectionManager::moveDevice(DirectlyConnectedDevice *device, const QHostAddress &addr, int protocolVersion)
{
    // Logged before the update, while the device still holds its old address and protocol.
    qDebug().noquote() << "Device" << hexId(device->uniqueId())
                       << "moved:" << device->connectionInfo().hostAddress.toString() << "pv#"
                       << int(device->protocolVersion()) << "to" << addr.toString() << "pv#" << protocolVersion;
    updateDeviceContactData(device, addr, protocolVersion);
}

void DeviceConnectionManager::updateDeviceContactData(DirectlyConnectedDevice *device, const QHostAddress &addr,
                                                      int protocolVersion)
{
    // The new contact data must be in place before the reload, or the read would go to the old
    // address.
    device->setContactData(ConnectionInfo(addr), toProtocolVersion(protocolVersion));
    device->setConnectionAlive(true);
    device->reloadDeviceData();
}

// Creates a pending device on the first report of an id; a repeated report only redirects the
// existing object, so an id never gets two.
void DeviceConnectionManager::prepareDevice(const QHostAddress &addr, quint32 uniqueId, int protocolVersion)
{
    if (DirectlyConnectedDevice *pending = m_pendingDevices.value(uniqueId, nullptr)) {
        qDebug().noquote() << "Moving uninitialized device: uniqueId" << hexId(uniqueId) << ", IP" << addr.toString()
                           << ", pv#" << protocolVersion;
        // The contact data and connection state only: a pending device has no identity records to reload yet.
        pending->setContactData(ConnectionInfo(addr), toProtocolVersion(protocolVersion));
        pending->setConnectionAlive(true);
        queryDeviceData(pending);
        return;
    }
    qDebug().noquote() << "Preparing device: uniqueId" << hexId(uniqueId) << ", IP" << addr.toString() << ", pv#"
                       << protocolVersion;
    auto *device = new DirectlyConnectedDevice(m_transport, ConnectionInfo(addr), uniqueId,
                                               toProtocolVersion(protocolVersion), this);
    // Inserted before the query, because both the success and the failure handler look the device
    // up in this table.
    m_pendingDevices.insert(uniqueId, device);
    queryDeviceData(device);
}

void DeviceConnectionManager::queryDeviceData(DirectlyConnectedDevice *device)
{
    // No retry is scheduled on this path; the next online or protocol report for the id leads
    // through prepareDevice and queries again.
    if (!device->isOnline()) {
        qWarning().noquote() << "Wanted queryDeviceData, but device (last seen under"
                             << device->connectionInfo().hostAddress.toString() << ") isn't found online.";
        return;
    }
    auto *request = new RetrieveDeviceDataRequest(device);
    // Connected before sending, so that no outcome is missed. Both handlers find their request
    // through sender() and work only when invoked by its signals.
    connect(request, &BasicRequest::finished, this, &DeviceConnectionManager::onDeviceDataReceived);
    connect(request, &BasicRequest::failed, this, &DeviceConnectionManager::onDeviceDataRequestFailed);
    request->send();
}

void DeviceConnectionManager::onDeviceDataReceived()
{
    auto *request = qobject_cast<RetrieveDeviceDataRequest *>(sender());
    if (!request)
        return;
    const DeviceData deviceData(request->deviceData());
    const quint32 uniqueId = request->uniqueId();
    // Several reads can be under way for one id, for instance after a move while pending. The
    // first answer initialises the device and later ones are dropped here.
    if (m_devices.contains(uniqueId))
        return;
    DirectlyConnectedDevice *device = m_pendingDevices.take(uniqueId);
    if (!device) {
        qWarning().noquote() << "Unique ID confusion - received" << hexId(uniqueId);
        return;
    }
    // A retry still waiting from an earlier failure is cancelled, as the device has now answered.
    if (QTimer *timer = m_retryTimers.take(uniqueId))
        timer->deleteLater();

    int nComponents = m_repository->nComponents(deviceData);
    // A device is initialised with at least one component: a count of 0 or -1 becomes 1.
    if (nComponents <= 0) {
        qWarning() << "Device claims to have" << nComponents << "components. Assuming 1.";
        nComponents = 1;
    }
    const AbstractPresetPreprocessor *preprocessor = m_repository->presetPreprocessor(deviceData.typeId());
    // Initialised and entered in the table before the announcement, so receivers of newDeviceFound
    // get a complete device that getDeviceObject also returns.
    device->init(deviceData, m_binaryConverter.get(), preprocessor, nComponents, request->extension(0));
    m_devices.insert(uniqueId, device);
    initNewDevice(device);
}

void DeviceConnectionManager::initNewDevice(DirectlyConnectedDevice *device)
{
    emit newDeviceFound(device);
    if (!m_autoInitialize)
        return;
    // Announced once: later reads of the preset list do not make the device new again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(device, &Device::retrievedPresetList, this, [this, connection](Device *dev) {
        // The handle exists only once connect has returned, so the lambda shares it through the
        // pointer. Disconnecting before the signal keeps a list read started by a receiver from
        // announcing the device again.
        disconnect(*connection);
        emit newDeviceInitialized(dev);
    });
    // Started after the connection is made, so the end of this read is the one that triggers the
    // announcement.
    device->retrievePresetList();
}

void DeviceConnectionManager::onDeviceDataRequestFailed()
{
    auto *request = qobject_cast<RetrieveDeviceDataRequest *>(sender());
    if (!request)
        return;
    qDebug().noquote() << "Failed to initialize device on" << request->hostAddress().toString() << ". Retry in"
                       << QString::number(m_retryInterval_ms / 1000.0) << "seconds.";
    const quint32 uniqueId = request->uniqueId();
    // A read can fail after another one has already initialised the device; then there is nothing
    // left to retry.
    if (!m_pendingDevices.contains(uniqueId)) {
        qWarning().noquote() << "Failed request for unknown uniqueId" << hexId(uniqueId);
        return;
    }
    scheduleRetry(uniqueId);
}

// Keeps at most one timer per id. A further failure while one is waiting restarts it: with 3000
// ms, failures at 0 and 1000 ms give one retry at 4000 ms.
void DeviceConnectionManager::scheduleRetry(quint32 uniqueId)
{
    QTimer *timer = m_retryTimers.value(uniqueId, nullptr);
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, uniqueId, timer] {
            // Removed from the table before the query, so a new failure creates a fresh timer
            // instead of restarting one that is about to be deleted.
            m_retryTimers.remove(uniqueId);
            timer->deleteLater();
            // The device may have answered another read meanwhile.
            if (DirectlyConnectedDevice *device = m_pendingDevices.value(uniqueId, nullptr))
                queryDeviceData(device);
        });
        m_retryTimers.insert(uniqueId, timer);
    }
    // The interval is read at each start, so setRetryInterval affects the next failure but not a
    // timer already running.
    timer->start(m_retryInterval_ms);
}
