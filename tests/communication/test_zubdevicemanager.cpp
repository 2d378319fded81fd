#include "devicemanagerfixture.h"

#include "support/environmentguard.h"
#include "support/logcapture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "comm/base/serialportenumerator.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/devicepreset.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

SerialPortInfo missingPort(const char *name)
{
    return SerialPortInfo::fromPath(QStringLiteral("/nonexistent/quorlin/") + QLatin1String(name));
}

using ZubDeviceManagerSerial = DeviceManagerFixture;

TEST_F(ZubDeviceManagerSerial, FindsIdentifiesAndAnnouncesTheDeviceOnANewPort)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    QSignalSpy portsChanged(manager.get(), &ZubDeviceManager::activeSerialPortsChanged);
    list({amplifier->port()});

    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(found, QList<Device *>({device}));
    EXPECT_EQ(device->parent(), manager.get());
    EXPECT_EQ(device->connectionInfo(), ConnectionInfo(amplifier->port()));
    EXPECT_EQ(device->communicator(), manager->slipDataExchanger());
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(device->typeId(), 128);
    EXPECT_EQ(device->name(), QStringLiteral("Simulated 51a70001"));
    EXPECT_EQ(device->binaryConverter()->parent(), manager.get());
    EXPECT_TRUE(device->deviceDataExtension().bytes().contains("Virtual Device"));
    EXPECT_EQ(device->presetInfoList().names(),
              QStringList({QStringLiteral("Preset 1"), QStringLiteral("Preset 2"), QStringLiteral("Preset 3")}));
    EXPECT_EQ(manager->activeSerialPorts(), QList<SerialPortInfo>({amplifier->port()}));
    EXPECT_EQ(portsChanged.count(), 1);
    EXPECT_TRUE(initFailed.isEmpty());
}

TEST_F(ZubDeviceManagerSerial, ReadsWritesAndRenamesPresetsOfTheFoundDevice)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);

    // Read by block transfer into a preset of the device's type.
    std::unique_ptr<DevicePreset> read;
    RetrievePresetRequest *retrieve = device->retrievePresetByIdx(PresetInfoList::Index(1, false), 0xFE);
    ASSERT_TRUE(waitForEnd(retrieve, [&] {
                    read.reset(retrieve->preset());
                    read->setParent(nullptr);
                }).finished);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getName(), QStringLiteral("Preset 2"));
    EXPECT_EQ(read->presetTypeId(), 6500);

    // Written back under another number and name, it reads back as the same image.
    read->setName(QStringLiteral("Written"));
    ASSERT_TRUE(waitForEnd(device->submitPresetToIdx(read.get(), PresetInfoList::Index(5, false))).finished);
    std::unique_ptr<DevicePreset> readBack;
    retrieve = device->retrievePresetByIdx(PresetInfoList::Index(5, false), 0xFE);
    ASSERT_TRUE(waitForEnd(retrieve, [&] {
                    readBack.reset(retrieve->preset());
                    readBack->setParent(nullptr);
                }).finished);
    const BinaryConverter *converter = device->binaryConverter();
    EXPECT_EQ(converter->convertPresetToBinary(readBack.get()), converter->convertPresetToBinary(read.get()));
    ASSERT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    EXPECT_EQ(device->presetInfoList().nameByPresetIdx(PresetInfoList::Index(5, false)), QStringLiteral("Written"));

    // A rename reads, renames and writes back, then the device reads its list again.
    QSignalSpy listRead(device, &Device::retrievedPresetList);
    ASSERT_TRUE(waitForEnd(device->renamePreset(0, QStringLiteral("Renamed"))).finished);
    ASSERT_TRUE(listRead.wait(Wait_ms));
    EXPECT_EQ(device->presetInfoList().name(0), QStringLiteral("Renamed"));
    EXPECT_EQ(device->presetInfoList().name(1), QStringLiteral("Preset 2"));
}

TEST_F(ZubDeviceManagerSerial, AVanishedPortTakesItsDeviceOfflineAndItsReturnAnnouncesTheSameDevice)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    // The application's own enumerator, with the pseudo-terminal listed in the environment: a path is listed
    // exactly while it exists.
    const EnvironmentGuard environment(SerialPortEnumerator::ExtraPortsVariable, amplifier->pty.pathA().toLocal8Bit());
    manager->setSerialPortEnumerator(std::make_unique<SerialPortEnumerator>());
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    QSignalSpy onlineChanged(device, &Device::onlineStateChanged);

    LogCapture log;
    amplifier->pty.stop();
    ASSERT_TRUE(waitFor([&] { return !device->isOnline(); }));
    EXPECT_EQ(onlineChanged.count(), 1);
    EXPECT_TRUE(manager->activeSerialPorts().isEmpty());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Lost connection to")));
    // Unplugged, the simulator ends by itself.
    EXPECT_TRUE(amplifier->simulator.waitForFinished());

    {
        // The path is listed again only once the simulator answers on it: a port that does not answer is given
        // up, and a sanitized simulator on a loaded machine can take longer to start than the answer time-out.
        const EnvironmentGuard hidden(SerialPortEnumerator::ExtraPortsVariable, QByteArray());
        ASSERT_TRUE(amplifier->start(FirstId));
    }
    ASSERT_TRUE(waitFor([&] { return initialized.count() == 2; }));
    EXPECT_EQ(found, QList<Device *>({device, device}));
    EXPECT_EQ(initialized, QList<Device *>({device, device}));
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(deviceObjects(), QList<DirectlyConnectedDevice *>({device}));

    // Announced twice, the device still reports each later preset-list read once.
    ASSERT_TRUE(waitForEnd(device->retrievePresetList()).finished);
    EXPECT_EQ(initialized.count(), 3);
}

// The port stays listed at every poll: only the line tells that another amplifier now answers on it.
TEST_F(ZubDeviceManagerSerial, AnAmplifierSwappedBetweenTwoPollsIsFoundAndTheOldOneGoesOffline)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *first = waitForInitializedDevice(FirstId);
    ASSERT_NE(first, nullptr);

    amplifier->pty.stop();
    ASSERT_TRUE(amplifier->simulator.waitForFinished());
    ASSERT_TRUE(amplifier->start(SecondId));
    DirectlyConnectedDevice *second = waitForInitializedDevice(SecondId);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isOnline());
    EXPECT_TRUE(second->isOnline());
    EXPECT_EQ(second->connectionInfo(), ConnectionInfo(amplifier->port()));
    EXPECT_EQ(found, QList<Device *>({first, second}));
    EXPECT_EQ(manager->activeSerialPorts(), QList<SerialPortInfo>({amplifier->port()}));
}

// Another amplifier answers on a line that never failed: the device of the port is identified anew.
TEST_F(ZubDeviceManagerSerial, AnotherUniqueIdAnsweringOnThePortTakesItsDeviceOfflineAndFindsTheNewOne)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *first = waitForInitializedDevice(FirstId);
    ASSERT_NE(first, nullptr);

    ASSERT_TRUE(amplifier->simulator.command(QStringLiteral("uniqueid %1").arg(SecondId, 0, 16)));
    // The first answer under the new id tells.
    (void)waitForEnd(first->retrievePresetList());
    DirectlyConnectedDevice *second = waitForInitializedDevice(SecondId);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->isOnline());
    EXPECT_TRUE(second->isOnline());
    EXPECT_EQ(second->connectionInfo(), ConnectionInfo(amplifier->port()));

    // The first comes back on the line: the same object, online again, and the other one offline.
    ASSERT_TRUE(amplifier->simulator.command(QStringLiteral("uniqueid %1").arg(FirstId, 0, 16)));
    (void)waitForEnd(second->retrievePresetList());
    ASSERT_TRUE(waitFor([&] { return first->isOnline(); }));
    EXPECT_FALSE(second->isOnline());
    EXPECT_EQ(deviceObjects().size(), 2);
}

TEST_F(ZubDeviceManagerSerial, TwoSimulatorsOnTwoPortsAreTwoDevices)
{
    SimulatedAmplifier *first = addAmplifier(FirstId);
    SimulatedAmplifier *second = addAmplifier(SecondId);
    ASSERT_TRUE(first && second);
    QSignalSpy portsChanged(manager.get(), &ZubDeviceManager::activeSerialPortsChanged);
    list({first->port(), second->port()});

    DirectlyConnectedDevice *firstDevice = waitForInitializedDevice(FirstId);
    DirectlyConnectedDevice *secondDevice = waitForInitializedDevice(SecondId);
    ASSERT_TRUE(firstDevice && secondDevice);
    EXPECT_NE(firstDevice, secondDevice);
    EXPECT_EQ(firstDevice->connectionInfo().serialPort, first->port());
    EXPECT_EQ(secondDevice->connectionInfo().serialPort, second->port());
    EXPECT_EQ(deviceObjects().size(), 2);
    EXPECT_EQ(portsChanged.count(), 1);
}

TEST_F(ZubDeviceManagerSerial, TheInitializedDevicesAreThoseWhosePresetListWasRead)
{
    // Known by its unique id, but nothing read of it yet.
    DirectlyConnectedDevice *unread = manager->getOrCreateSlipDevice(0x1234, missingPort("unread"));
    ASSERT_NE(unread, nullptr);
    EXPECT_TRUE(manager->initializedDevices().isEmpty());

    SimulatedAmplifier *first = addAmplifier(FirstId);
    SimulatedAmplifier *second = addAmplifier(SecondId);
    ASSERT_TRUE(first && second);
    list({second->port(), first->port()});
    DirectlyConnectedDevice *firstDevice = waitForInitializedDevice(FirstId);
    DirectlyConnectedDevice *secondDevice = waitForInitializedDevice(SecondId);
    ASSERT_TRUE(firstDevice && secondDevice);
    EXPECT_EQ(manager->initializedDevices(), QList<DirectlyConnectedDevice *>({firstDevice, secondDevice}));

    // A device that went offline was initialised all the same.
    list({first->port()});
    ASSERT_TRUE(waitFor([&] { return !secondDevice->isOnline(); }));
    EXPECT_EQ(manager->initializedDevices(), QList<DirectlyConnectedDevice *>({firstDevice, secondDevice}));
}

// Two amplifiers under one unique id: the device is found on the first one's port, then both ports are listed.
class ZubDeviceManagerSerialTwins : public DeviceManagerFixture
{
protected:
    void listBoth()
    {
        first = addAmplifier(FirstId);
        second = addAmplifier(FirstId);
        ASSERT_TRUE(first && second);
        list({first->port()});
        device = waitForInitializedDevice(FirstId);
        ASSERT_NE(device, nullptr);
        list({first->port(), second->port()});
        ASSERT_TRUE(waitFor([&] { return found.count() == 2; }));
    }

    SimulatedAmplifier *first = nullptr;
    SimulatedAmplifier *second = nullptr;
    DirectlyConnectedDevice *device = nullptr;
};

TEST_F(ZubDeviceManagerSerialTwins, AKnownUniqueIdOnAnotherPortMovesItsDeviceThere)
{
    ASSERT_NO_FATAL_FAILURE(listBoth());
    EXPECT_EQ(found.last(), device);
    EXPECT_EQ(device->connectionInfo().serialPort, second->port());

    // The old port is no longer the device's: losing it changes nothing.
    list({second->port()});
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_TRUE(device->isOnline());
    list({});
    ASSERT_TRUE(waitFor([&] { return !device->isOnline(); }));
    EXPECT_EQ(deviceObjects().size(), 1);
}

// Two amplifiers under one unique id: the device follows the newer one, and what the older one still sends on its own
// (a preset recalled at its panel, monitoring) is not the device's.
TEST_F(ZubDeviceManagerSerialTwins, MessagesFromThePortADeviceLeftAreNotItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(listBoth());
    ASSERT_EQ(device->connectionInfo().serialPort, second->port());
    ASSERT_EQ(device->activePresetPosition(), 0);

    QSignalSpy monitoring(device, &Device::receivedMonitoringData);
    QSignalSpy positionChanged(device, &Device::activePresetPositionChanged);
    ASSERT_TRUE(first->simulator.command(QStringLiteral("recall 2"))) << first->simulator.errorString().toStdString();
    ASSERT_TRUE(first->simulator.command(QStringLiteral("monitor")));
    ASSERT_TRUE(second->simulator.command(QStringLiteral("recall 1")));
    ASSERT_TRUE(second->simulator.command(QStringLiteral("monitor")));
    ASSERT_TRUE(waitFor([&] { return monitoring.count() >= 1 && device->activePresetPosition() == 1; }));
    // Whatever the older port still had on its way has been read by now.
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_EQ(monitoring.count(), 1);
    EXPECT_EQ(device->activePresetPosition(), 1);
    EXPECT_EQ(positionChanged.count(), 1);
}

TEST_F(ZubDeviceManagerSerial, NewPortsAreQueriedInListOrderAndEveryChangeOfTheListIsReported)
{
    const SerialPortInfo x = missingPort("ttyX");
    const SerialPortInfo y = missingPort("ttyY");
    QSignalSpy portsChanged(manager.get(), &ZubDeviceManager::activeSerialPortsChanged);
    list({x, y});
    // A port that does not open fails its query at once.
    ASSERT_TRUE(waitFor([&] { return initFailed.count() >= 2; }));
    EXPECT_EQ(initFailed.mid(0, 2), QList<SerialPortInfo>({x, y}));
    EXPECT_EQ(portsChanged.count(), 1);

    // Failed ports stay listed; a new order alone is a change.
    list({y, x});
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_EQ(portsChanged.count(), 2);
    EXPECT_EQ(manager->activeSerialPorts(), QList<SerialPortInfo>({y, x}));

    LogCapture log;
    list({y});
    ASSERT_TRUE(waitFor([&] { return portsChanged.count() == 3; }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Lost connection to \"ttyX\"")));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(deviceObjects().isEmpty());
}

// A device still starting (right after a firmware update, say) lets its first queries go unanswered.
TEST_F(ZubDeviceManagerSerial, ADeviceThatDoesNotAnswerAtFirstIsFoundAtALaterPoll)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    // Two queries, each sent twice.
    ASSERT_TRUE(amplifier->simulator.command(QStringLiteral("fault ignore %1 4").arg(int(BasicHeader::MsgDeviceData))))
        << amplifier->simulator.errorString().toStdString();
    list({amplifier->port()});

    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(initFailed, QList<SerialPortInfo>({amplifier->port(), amplifier->port()}));
    EXPECT_EQ(found, QList<Device *>({device}));
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(manager->activeSerialPorts(), QList<SerialPortInfo>({amplifier->port()}));

    // Found, the port is not asked again.
    ASSERT_TRUE(waitForPolls(3));
    EXPECT_EQ(initFailed.count(), 2);
    EXPECT_EQ(found.count(), 1);
}

TEST_F(ZubDeviceManagerSerial, AnUnansweredPortIsAskedAgainUntilItGoes)
{
    amplifiers.push_back(std::make_unique<SimulatedAmplifier>());
    SimulatedAmplifier &amplifier = *amplifiers.back();
    ASSERT_TRUE(amplifier.pty.start()) << amplifier.pty.errorString().toStdString();
    const SerialPortInfo missing = missingPort("ttyX");
    // Nothing answers on the far end of the one; the other does not even open.
    list({amplifier.port(), missing});
    ASSERT_TRUE(waitFor([&] { return initFailed.count(amplifier.port()) >= 2 && initFailed.count(missing) >= 2; }));
    EXPECT_TRUE(found.isEmpty());

    list({});
    ASSERT_TRUE(waitFor([&] { return manager->activeSerialPorts().isEmpty(); }));
    // The query in flight ends with its port.
    ASSERT_TRUE(waitForPolls(2));
    const int failures = initFailed.count();
    ASSERT_TRUE(waitForPolls(5));
    EXPECT_EQ(initFailed.count(), failures);
    EXPECT_FALSE(manager->slipDataExchanger()->isProtocolBusyOnPort(amplifier.port()));
}

TEST_F(ZubDeviceManagerSerial, APortIsAlsoQueriedWhenAsked)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    // Not listed: only the request asks.
    manager->queryDeviceDataViaSlip(amplifier->port());
    EXPECT_NE(waitForInitializedDevice(FirstId), nullptr);
    EXPECT_TRUE(initFailed.isEmpty());
}

// A query still waiting for its answer when the manager goes, and its transport with it, ends then: nothing is left
// waiting for ever.
TEST_F(ZubDeviceManagerSerial, AQueryStillWaitingEndsWithTheManager)
{
    amplifiers.push_back(std::make_unique<SimulatedAmplifier>());
    SimulatedAmplifier &amplifier = *amplifiers.back();
    ASSERT_TRUE(amplifier.pty.start()) << amplifier.pty.errorString().toStdString();
    // Nothing answers on the far end.
    const QPointer<RetrieveDeviceDataRequest> query = manager->queryDeviceDataViaSlip(amplifier.port());
    QList<BasicRequest::FailureReason> failures;
    QObject listener;
    QObject::connect(query.data(), &BasicRequest::failed, &listener,
                     [&](BasicRequest::FailureReason reason) { failures << reason; });
    ASSERT_TRUE(waitFor([&] { return manager->slipDataExchanger()->isProtocolBusyOnPort(amplifier.port()); }));
    ASSERT_FALSE(query->pendingCmds().isEmpty());

    manager.reset();
    EXPECT_TRUE(query.isNull());
    EXPECT_EQ(failures, QList<BasicRequest::FailureReason> {BasicRequest::Aborted});
    EXPECT_TRUE(initFailed.isEmpty());
}

TEST_F(ZubDeviceManagerSerial, BusyStateOfAPortIsForwardedAndAnswered)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    const ConnectionInfo reach(amplifier->port());
    QList<bool> busyStates;
    QObject::connect(manager.get(), &ZubDeviceManager::portBusyStateChanged, [&](const SerialPortInfo &port) {
        EXPECT_EQ(port, amplifier->port());
        busyStates << manager->isProtocolBusyForConnection(reach);
    });
    EXPECT_FALSE(manager->isProtocolBusyForConnection(reach));

    // The query, then the preset list and the active preset of the announced device: busy while each is in flight.
    manager->queryDeviceDataViaSlip(amplifier->port());
    ASSERT_NE(waitForInitializedDevice(FirstId), nullptr);
    ASSERT_TRUE(waitFor([&] { return !manager->isProtocolBusyForConnection(reach); }));
    ASSERT_GE(busyStates.size(), 2);
    for (int i = 0; i < busyStates.size(); ++i)
        EXPECT_EQ(busyStates.at(i), i % 2 == 0) << i;
    EXPECT_FALSE(busyStates.last());
    EXPECT_FALSE(manager->isProtocolBusyForConnection(ConnectionInfo()));
    EXPECT_FALSE(manager->isProtocolBusyForConnection(ConnectionInfo(QHostAddress(QStringLiteral("127.0.0.1")))));
}

TEST_F(ZubDeviceManagerSerial, AnnouncingAFoundDeviceAgainReadsItsPresetListAgain)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);

    QSignalSpy requests(device, &Device::requestSent);
    manager->initNewDevice(device);
    EXPECT_EQ(found, QList<Device *>({device, device}));
    ASSERT_TRUE(waitFor([&] { return initialized.count() == 2; }));
    EXPECT_GE(requests.count(), 1);
}

TEST_F(ZubDeviceManagerSerial, AnInjectedDeviceIsAnnouncedWithoutBeingAskedAnything)
{
    auto *device = new DirectlyConnectedDevice(manager->slipDataExchanger(), ConnectionInfo(missingPort("ttyZ")),
                                               0x1234, AbstractHeader::V2, manager.get());
    QStringList order;
    QObject::connect(manager.get(), &ZubDeviceManager::deviceFound, [&](Device *d) {
        EXPECT_EQ(d, device);
        order << QStringLiteral("found");
    });
    QObject::connect(manager.get(), &ZubDeviceManager::deviceInitialized, [&](Device *d) {
        EXPECT_EQ(d, device);
        order << QStringLiteral("initialized");
    });
    QSignalSpy requests(device, &Device::requestSent);

    manager->injectDevice(device);
    EXPECT_EQ(order, QStringList({QStringLiteral("found"), QStringLiteral("initialized")}));
    EXPECT_EQ(requests.count(), 0);
    EXPECT_FALSE(manager->isProtocolBusyForConnection(device->connectionInfo()));
}

} // namespace
