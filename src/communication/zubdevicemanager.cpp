/*
 * Finds amplifiers on serial ports and in the IP network and keeps their device objects by unique
 * id. A timer compares the listed serial ports with those of the last poll and queries new ones,
 * while the IP exchanger reports devices by address; these wait in m_uninitializedDevices until
 * their device data has been read. Both paths end in initDevice and announce and register the
 * device in m_initializedDevices. The maps from device to serial port and to IP address let a
 * device change its transport while its object stays the same. IP reports are handled once
 * initIpPolling has been called.
 */
#include "communication/zubdevicemanager.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/abstractheader.h"
#include "comm/base/connectioninfo.h"
#include "comm/base/hexid.h"
#include "comm/base/ipdataexchanger.h"
#include "comm/base/serialportenumerator.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/retrievedevicedatarequest.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicedata.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace {
constexpr AbstractHeader::ProtocolVersion SecondGeneration = AbstractHeader::V2;
} // namespace

// The IP exchanger is made without a parent and held by m_idleIpDataExchanger until initIpPolling
// starts it. Members are initialised in the order of their declaration, so m_idleIpDataExchanger,
// which is set from m_ipDataExchanger, has to be declared after it. The first poll runs one
// interval later, from the event loop, which leaves time to replace the enumerator.
ZubDeviceManager::ZubDeviceManager(DeviceConfigRepo *repository, const QHostAddress &localAddress, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_binaryConverter(new BinaryConverter(repository, this))
    , m_discoveryFactory(std::make_unique<V2DeviceCommandFactory>(ConnectionInfo(), 1, FirstDiscoverySeqNo))
    , m_slipDataExchanger(new SlipDataExchanger(this))
    , m_ipDataExchanger(new IpDataExchanger(localAddress))
    , m_idleIpDataExchanger(m_ipDataExchanger)
    , m_enumerator(std::make_unique<SerialPortEnumerator>())
    , m_pollTimer(new QTimer(this))
{
    connect(m_slipDataExchanger, &SlipDataExchanger::portBusyChanged, this, &ZubDeviceManager::portBusyStateChanged);
    connect(m_slipDataExchanger, &SlipDataExchanger::lineLost, this, &ZubDeviceManager::onLineLost);
    connect(m_pollTimer, &QTimer::timeout, this, &ZubDeviceManager::poll);
    m_pollTimer->start(DefaultPollInterval_ms);
}

ZubDeviceManager::~ZubDeviceManager()
{
    // Pending retries have no parent.
    qDeleteAll(m_retryTimers);
}

void ZubDeviceManager::setSerialPortEnumerator(std::unique_ptr<AbstractSerialPortEnumerator> enumerator)
{
    m_enumerator = std::move(enumerator);
}

void ZubDeviceManager::setPollInterval(int ms)
{
    // Starting a running timer restarts its countdown, so the next poll comes a full new interval
    // from now.
    m_pollTimer->start(ms);
}

int ZubDeviceManager::pollInterval() const
{
    return m_pollTimer->interval();
}

QList<SerialPortInfo> ZubDeviceManager::pollSerialPorts() const
{
    return m_enumerator ? m_enumerator->availablePorts() : QList<SerialPortInfo>();
}

// Lost ports are handled before new ones, so a device replugged from one port to another is
// released from the old port before the new one is queried. The stored list is replaced last;
// until then it still holds the state of the previous poll.
void ZubDeviceManager::poll()
{
    const QList<SerialPortInfo> current = pollSerialPorts();
    const QList<SerialPortInfo> previous = m_activeSerialPorts;
    for (const SerialPortInfo &port : previous) {
        if (!current.contains(port)) {
            m_portsToAskAgain.remove(port);
            notifyConnectionLost(port);
        }
    }
    for (const SerialPortInfo &port : current) {
        // A new port, or a listed one whose device did not answer (still booting, say): one query at a time.
        const bool askAgain = m_portsToAskAgain.remove(port);
        if (askAgain || !previous.contains(port))
            queryDeviceDataViaSlip(port);
    }
    // Ports compare by system location, so a change of order alone counts as a change too.
    if (current != m_activeSerialPorts) {
        m_activeSerialPorts = current;
        emit activeSerialPortsChanged();
    }
}

RetrieveDeviceDataRequest *ZubDeviceManager::queryDeviceDataViaSlip(const SerialPortInfo &port)
{
    // The one factory serves all ports, so the port has to be set before the request is made from
    // it.
    m_discoveryFactory->setConnectionInfo(ConnectionInfo(port));
    // The manager's own: a query still waiting when the manager goes (and its transport with it) goes too.
    auto *request = new RetrieveDeviceDataRequest(m_discoveryFactory.get(), m_slipDataExchanger, this);
    connect(request, &BasicRequest::finished, this, [this, request, port] { onSlipQueryFinished(request, port); });
    connect(request, &BasicRequest::failed, this, [this, port](BasicRequest::FailureReason reason) {
        // A device that did not answer may yet; a damaged answer is not asked for again unasked.
        if (reason == BasicRequest::TimedOut || reason == BasicRequest::RejectedByDevice)
            m_portsToAskAgain.insert(port);
        emit deviceInitFailed(port);
    });
    request->send();
    return request;
}

// The device is set up, marked alive and mapped to its port before announce, because announce
// hands it to the listeners and at once reads its preset list over this connection.
void ZubDeviceManager::onSlipQueryFinished(RetrieveDeviceDataRequest *request, const SerialPortInfo &port)
{
    m_portsToAskAgain.remove(port);
    // Nothing may escape into the request's signal.
    try {
        DirectlyConnectedDevice *device = getOrCreateSlipDevice(request->uniqueId(), port);
        initDevice(device, request);
        device->setConnectionAlive(true);
        m_serialPortByDevice.insert(device, port);
        announce(device);
    } catch (const std::exception &e) {
        qWarning() << "Failed to set up the device on" << port << ":" << e.what();
        emit deviceInitFailed(port);
    }
}

// A known device keeps its object and is switched to the serial line, even if it was running over
// IP. Its entry in m_ipAddressByDevice stays, so notifyConnectionLost can switch it back when the
// cable goes.
DirectlyConnectedDevice *ZubDeviceManager::getOrCreateSlipDevice(quint32 uniqueId, const SerialPortInfo &port)
{
    if (DirectlyConnectedDevice *device = m_initializedDevices.value(uniqueId)) {
        device->setCommunicator(m_slipDataExchanger);
        device->setContactData(ConnectionInfo(port), SecondGeneration);
        return device;
    }
    auto *device
        = new DirectlyConnectedDevice(m_slipDataExchanger, ConnectionInfo(port), uniqueId, SecondGeneration, this);
    m_initializedDevices.insert(uniqueId, device);
    return device;
}

// Shared by the serial and the IP path. Both call it inside a try block, so an exception from here
// ends in a warning and the device is not announced. The type id in the data just read selects the
// preset preprocessor.
void ZubDeviceManager::initDevice(DirectlyConnectedDevice *device, const RetrieveDeviceDataRequest *request)
{
    const DeviceData data(request->deviceData());
    device->init(data, m_binaryConverter, m_repository->presetPreprocessor(data.typeId()),
                 m_repository->nComponents(data), request->extension(0));
}

// Listeners hear of a device in two steps: deviceFound at once, deviceInitialized when its preset
// list has arrived. The connection is made before the list is requested, so the answer cannot come
// too early. Qt::UniqueConnection works with pointers to member functions but not with lambdas, so
// this has to stay a direct connection.
void ZubDeviceManager::announce(Device *device)
{
    emit deviceFound(device);
    // Once per device, however often it is announced: every preset-list read is one initialisation.
    connect(device, &Device::retrievedPresetList, this, &ZubDeviceManager::deviceInitialized, Qt::UniqueConnection);
    device->retrievePresetList();
}

// Erasing the map entry makes a repeated call for the same port harmless to the device: after a
// lost line, the poll that sees the port disappear finds no device mapped to it and returns early.
void ZubDeviceManager::notifyConnectionLost(const SerialPortInfo &port)
{
    m_slipDataExchanger->notifyConnectionLost(port);
    DirectlyConnectedDevice *device = nullptr;
    for (auto it = m_serialPortByDevice.begin(); it != m_serialPortByDevice.end(); ++it) {
        if (it.value() == port) {
            device = it.key();
            m_serialPortByDevice.erase(it);
            break;
        }
    }
    if (!device)
        return;
    // A device also known under an IP address carries on there and is not marked offline.
    const auto ip = m_ipAddressByDevice.constFind(device);
    if (ip != m_ipAddressByDevice.cend()) {
        device->setCommunicator(m_ipDataExchanger);
        device->setContactData(ConnectionInfo(ip.value()), SecondGeneration);
        return;
    }
    device->setConnectionAlive(false);
}

void ZubDeviceManager::onLineLost(const SerialPortInfo &port)
{
    // The port may stay listed while another amplifier takes its place between two polls: its device goes as if
    // the port had, and whatever answers there is identified at the next poll.
    notifyConnectionLost(port);
    m_portsToAskAgain.insert(port);
}

// A serial port takes precedence over a host address; with neither given, nothing can be busy.
bool ZubDeviceManager::isProtocolBusyForConnection(const ConnectionInfo &info) const
{
    if (!info.serialPort.isNull())
        return m_slipDataExchanger->isProtocolBusyOnPort(info.serialPort);
    if (info.hostAddress.isNull())
        return false;
    return m_ipDataExchanger->isProtocolBusyForIp(info.hostAddress);
}

QList<DirectlyConnectedDevice *> ZubDeviceManager::initializedDevices() const
{
    QList<DirectlyConnectedDevice *> devices;
    for (DirectlyConnectedDevice *device : m_initializedDevices) {
        if (device->presetInfoList().isValid())
            devices << device;
    }
    return devices;
}

// Emits both signals at once, without a query or a preset-list read. The device is not registered,
// so initializedDevices does not return it.
void ZubDeviceManager::injectDevice(Device *device)
{
    emit deviceFound(device);
    emit deviceInitialized(device);
}

void ZubDeviceManager::initNewDevice(Device *device)
{
    announce(device);
}

void ZubDeviceManager::initIpPolling()
{
    qDebug() << "Init IP polling...";
    connect(m_ipDataExchanger, &IpDataExchanger::onlineStateChanged, this, &ZubDeviceManager::onOnlineStateChanged);
    connect(m_ipDataExchanger, &IpDataExchanger::newProtocolStarted, this, &ZubDeviceManager::registerNewProtocol);
    // From here on the manager owns the exchanger as its QObject parent. The smart pointer has to
    // let go, or the exchanger would have two owners; m_ipDataExchanger stays valid throughout.
    if (m_idleIpDataExchanger)
        m_idleIpDataExchanger.release()->setParent(this);
    // Started after the connections are made, so that no report is emitted before someone listens.
    m_ipDataExchanger->init();
}

void ZubDeviceManager::registerNewProtocol(const QHostAddress &ip, quint32 uniqueId, int version)
{
    if (version != SecondGeneration) {
        qWarning() << "registerNewProtocol: Ignoring unsupported pv#" << version;
        return;
    }
    if (m_initializedDevices.contains(uniqueId))
        moveIpDevice(ip, uniqueId);
    else
        prepareIpDevice(ip, uniqueId);
}

// For a device in use at address A, a report about A switches it on or off, an online report from
// B goes to moveIpDevice, and an offline report from B leaves it running at A. A device not yet
// initialised is queried when online and marked offline otherwise.
void ZubDeviceManager::onOnlineStateChanged(const QHostAddress &ip, quint32 uniqueId, int version, bool isOnline)
{
    if (version != SecondGeneration) {
        qWarning() << "onlineStateChanged: Ignoring unsupported pv#" << version;
        return;
    }
    if (DirectlyConnectedDevice *device = m_initializedDevices.value(uniqueId)) {
        const QHostAddress current = device->connectionInfo().hostAddress;
        if (current == ip) {
            device->setConnectionAlive(isOnline);
            if (isOnline)
                device->reloadDeviceData();
        } else if (!isOnline) {
            qDebug().noquote() << "Device " << hexId(uniqueId) << "has been reported to go offline from IP"
                               << ip.toString() << ", but it is also found under" << current.toString();
            // Forgets the address only if it is the one reported, so that a later serial unplug
            // does not fall back to an address where the device is gone; a different recorded
            // address remains usable.
            if (m_ipAddressByDevice.value(device) == ip)
                m_ipAddressByDevice.remove(device);
        } else {
            moveIpDevice(ip, uniqueId);
        }
        return;
    }
    if (isOnline) {
        prepareIpDevice(ip, uniqueId);
        return;
    }
    qDebug().noquote() << "onlineStateChange to offline for uninitialized device" << hexId(uniqueId) << ","
                       << ip.toString();
    if (DirectlyConnectedDevice *device = m_uninitializedDevices.value(uniqueId)) {
        // The object stays in m_uninitializedDevices, and prepareIpDevice reuses it when the
        // device comes back.
        m_ipAddressByDevice.remove(device);
        device->setConnectionAlive(false);
    } else {
        qCritical().noquote() << hexId(uniqueId) << "not found in uninitialized list.";
    }
}

void ZubDeviceManager::moveIpDevice(const QHostAddress &ip, quint32 uniqueId)
{
    DirectlyConnectedDevice *device = m_initializedDevices.value(uniqueId);
    if (!device)
        return;
    // Recorded before the check below, so that a device staying on its serial line already has the
    // address notifyConnectionLost falls back to.
    m_ipAddressByDevice.insert(device, ip);
    const ConnectionInfo info = device->connectionInfo();
    if (device->isOnline() && !info.serialPort.isNull()) {
        qDebug().noquote() << "Device" << hexId(uniqueId) << "connected to" << info.toString() << "now also found under"
                           << ip.toString();
        return;
    }
    qDebug().noquote() << "Device" << hexId(uniqueId) << "moved:" << info.toString() << "->" << ip.toString();
    // Communicator and address are switched before the reload, since the reload has to go out over
    // the new connection.
    device->setCommunicator(m_ipDataExchanger);
    device->setContactData(ConnectionInfo(ip), SecondGeneration);
    device->setConnectionAlive(true);
    device->reloadDeviceData();
}

// Reuses the waiting object for this id, if there is one, so repeated reports from a device that
// has not answered yet do not create further objects.
void ZubDeviceManager::prepareIpDevice(const QHostAddress &ip, quint32 uniqueId)
{
    DirectlyConnectedDevice *device = m_uninitializedDevices.value(uniqueId);
    if (device) {
        qDebug().noquote() << "Moving uninitialized device: uniqueId" << hexId(uniqueId) << ", IP" << ip.toString();
        // The device has just been heard under this address: read it there, even when it was reported offline
        // before or under another address.
        device->setContactData(ConnectionInfo(ip), SecondGeneration);
        device->setConnectionAlive(true);
    } else {
        qDebug().noquote() << "Preparing device: uniqueId" << hexId(uniqueId) << ", IP" << ip.toString();
        device = new DirectlyConnectedDevice(m_ipDataExchanger, ConnectionInfo(ip), uniqueId, SecondGeneration, this);
        m_uninitializedDevices.insert(uniqueId, device);
    }
    m_ipAddressByDevice.insert(device, ip);
    queryDeviceDataViaIp(device);
}

void ZubDeviceManager::queryDeviceDataViaIp(DirectlyConnectedDevice *device)
{
    // This also ends the retries: a device that went offline while its retry timer ran gets no new
    // request, hence no new failure and no new timer, until prepareIpDevice marks it alive again.
    if (!device->isOnline()) {
        qWarning().noquote() << "Wanted queryDeviceData, but device (last seen under"
                             << device->connectionInfo().hostAddress.toString() << ") isn't found online.";
        return;
    }
    auto *request = new RetrieveDeviceDataRequest(device);
    connect(request, &BasicRequest::finished, this, [this, request] { onIpQueryFinished(request); });
    connect(request, &BasicRequest::failed, this, [this, request] { onIpDeviceDataRequestFailed(request); });
    request->send();
}

void ZubDeviceManager::onIpQueryFinished(RetrieveDeviceDataRequest *request)
{
    const quint32 id = request->uniqueId();
    if (!m_uninitializedDevices.contains(id)) {
        qWarning().noquote() << "Unique ID confusion? Received" << hexId(id);
        return;
    }
    // Taken out before the setup, so if the setup throws, the id is in neither map and the next
    // online report starts with a new object.
    DirectlyConnectedDevice *device = m_uninitializedDevices.take(id);
    // A serial query may have registered the same id while this one was running; the object
    // registered first stays in use.
    if (DirectlyConnectedDevice *known = m_initializedDevices.value(id)) {
        qWarning().noquote() << "Device" << hexId(id) << "is already initialized:" << device << known;
        return;
    }
    // Nothing may escape into the request's signal.
    try {
        initDevice(device, request);
        m_initializedDevices.insert(id, device);
        announce(device);
    } catch (const std::exception &e) {
        qWarning() << "Failed to set up the device at" << request->hostAddress().toString() << ":" << e.what();
    }
}

// Retries after every kind of failure, unlike the serial path, which asks again only after a
// timeout or a rejection. There is one single-shot timer per device, and another failure while it
// runs restarts its countdown. A device no longer waiting in m_uninitializedDevices gets no retry.
void ZubDeviceManager::onIpDeviceDataRequestFailed(RetrieveDeviceDataRequest *request)
{
    qDebug().noquote() << "Failed to initialize device on" << request->hostAddress().toString() << ". Retry in"
                       << m_ipRetryInterval_ms / 1000 << "seconds.";
    const quint32 id = request->uniqueId();
    DirectlyConnectedDevice *device = m_uninitializedDevices.value(id);
    if (!device) {
        qWarning().noquote() << "Failed request for unknown uniqueId" << hexId(id);
        return;
    }
    QTimer *timer = m_retryTimers.value(device);
    if (!timer) {
        timer = new QTimer;
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, device] { retryIpQuery(device); });
        m_retryTimers.insert(device, timer);
    }
    timer->start(m_ipRetryInterval_ms);
}

void ZubDeviceManager::retryIpQuery(DirectlyConnectedDevice *device)
{
    // The timer is dropped from the map first, so a new failure creates a fresh one. It is still
    // emitting timeout here, so it has to be deleted later and not on the spot.
    if (QTimer *timer = m_retryTimers.take(device))
        timer->deleteLater();
    if (!device->connectionInfo().hostAddress.isNull())
        queryDeviceDataViaIp(device);
}
