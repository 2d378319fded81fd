#pragma once

#include "support/eventloop.h"

#include "support/devicesimprocess.h"
#include "support/ptypair.h"

#include "comm/base/abstractserialportenumerator.h"
#include "comm/basicrequest.h"
#include "comm/directlyconnecteddevice.h"
#include "communication/zubdevicemanager.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <functional>
#include <list>
#include <memory>

// The longest wait for anything the tests wait for.
constexpr int Wait_ms = TestSupport::WillHappenMs;

// Runs the event loop until the condition holds; false after Wait_ms.
bool waitFor(const std::function<bool()> &condition);

// How a request ended.
struct RequestOutcome
{
    bool finished = false;
    bool failed = false;
    BasicRequest::FailureReason reason = BasicRequest::Aborted;
};

// Runs the event loop until the request has ended. onFinished runs inside its finished signal, while its results
// are still there.
RequestOutcome waitForEnd(BasicRequest *request, const std::function<void()> &onFinished = {});

// The ports a test lists, seen by the manager at its next poll; the polls are counted.
class ListedPortEnumerator : public AbstractSerialPortEnumerator
{
public:
    struct Listing
    {
        QList<SerialPortInfo> ports;
        int nPolls = 0;
    };

    explicit ListedPortEnumerator(std::shared_ptr<Listing> listing)
        : m_listing(std::move(listing))
    {
    }

    QList<SerialPortInfo> availablePorts() const override
    {
        ++m_listing->nPolls;
        return m_listing->ports;
    }

private:
    std::shared_ptr<Listing> m_listing;
};

// The device simulator on the device end of a pseudo-terminal pair of its own; the host end is port().
struct SimulatedAmplifier
{
    // Starts the pair when it is not running, then the simulator with the unique id.
    bool start(quint32 uniqueId, const QStringList &moreArguments = {});
    SerialPortInfo port() const { return pty.portA(); }

    PtyPair pty;
    DeviceSimProcess simulator;
};

// A device manager on the application's repository that polls the ports the test lists every few milliseconds, with
// short serial time-outs; simulated amplifiers on pseudo-terminals to find.
class DeviceManagerFixture : public ::testing::Test
{
protected:
    static constexpr int PollInterval_ms = 20;
    static constexpr quint32 FirstId = 0x51A70001;
    static constexpr quint32 SecondId = 0x51A70002;

    void SetUp() override;
    void TearDown() override;

    // A running simulator with the unique id, not listed yet; null after a failed expectation.
    SimulatedAmplifier *addAmplifier(quint32 uniqueId, const QStringList &moreArguments = {});
    void list(const QList<SerialPortInfo> &ports) { listing->ports = ports; }

    // Waits until the manager has polled n more times.
    bool waitForPolls(int n);
    // The device of the unique id once the manager has announced it and read its preset list; null after Wait_ms.
    DirectlyConnectedDevice *waitForInitializedDevice(quint32 uniqueId);
    // The devices the manager made, announced or not.
    QList<DirectlyConnectedDevice *> deviceObjects() const;

    std::list<std::unique_ptr<SimulatedAmplifier>> amplifiers;
    std::shared_ptr<ListedPortEnumerator::Listing> listing = std::make_shared<ListedPortEnumerator::Listing>();
    std::unique_ptr<ZubDeviceManager> manager;
    // Every device announced by deviceInitialized, in order.
    QList<Device *> initialized;
    QList<Device *> found;
    QList<SerialPortInfo> initFailed;
};
