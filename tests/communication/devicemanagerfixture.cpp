/*
 * Runs a device manager against simulated amplifiers on pseudo-terminals and waits for what it
 * announces. An amplifier is started first and its port is then put into the listing shared with
 * the enumerator, where the manager sees it at a later poll. The manager's signals fill lists in
 * the fixture, which the waits search while the event loop runs.
 */
#include "devicemanagerfixture.h"

#include "presetlogic/applicationrepository.h"
#include "support/eventloop.h"

#include "comm/base/slipdataexchanger.h"

#include <QHostAddress>
#include <QTest>

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, Wait_ms);
}

// If the time runs out, both flags stay false, so callers can tell a request that never ended from
// one that failed.
RequestOutcome waitForEnd(BasicRequest *request, const std::function<void()> &onFinished)
{
    RequestOutcome outcome;
    // Disconnects both handlers when the wait ends, whether the request has ended or not.
    QObject guard;
    QObject::connect(request, &BasicRequest::finished, &guard, [&] {
        outcome.finished = true;
        if (onFinished)
            onFinished();
    });
    QObject::connect(request, &BasicRequest::failed, &guard, [&](BasicRequest::FailureReason reason) {
        outcome.failed = true;
        outcome.reason = reason;
    });
    waitFor([&] { return outcome.finished || outcome.failed; });
    return outcome;
}

// A pair that already runs is kept, so a further call starts the simulator on the same port. The
// id is passed as bare hex digits: 0x51A70001 becomes "51a70001".
bool SimulatedAmplifier::start(quint32 uniqueId, const QStringList &moreArguments)
{
    if (!pty.isRunning() && !pty.start())
        return false;
    return simulator.start(QStringList {QStringLiteral("--port"), pty.pathB(), QStringLiteral("--unique-id"),
                                        QString::number(uniqueId, 16)}
                           + moreArguments);
}

void DeviceManagerFixture::SetUp()
{
    manager = std::make_unique<ZubDeviceManager>(&ApplicationRepository::repository(), QHostAddress());
    manager->setSerialPortEnumerator(std::make_unique<ListedPortEnumerator>(listing));
    manager->setPollInterval(PollInterval_ms);
    // A port without a device is given up quickly, yet a simulator slowed by a loaded machine still answers in time.
    manager->slipDataExchanger()->setAnswerTimeout(1000);
    manager->slipDataExchanger()->setMaxResends(1);
    QObject::connect(manager.get(), &ZubDeviceManager::deviceFound, [this](Device *device) { found << device; });
    QObject::connect(manager.get(), &ZubDeviceManager::deviceInitialized,
                     [this](Device *device) { initialized << device; });
    QObject::connect(manager.get(), &ZubDeviceManager::deviceInitFailed,
                     [this](const SerialPortInfo &port) { initFailed << port; });
}

void DeviceManagerFixture::TearDown()
{
    // The manager goes first, so that it no longer uses the ports when the simulators behind them
    // disappear.
    manager.reset();
    amplifiers.clear();
    TestSupport::drainDeferredDeletes();
}

SimulatedAmplifier *DeviceManagerFixture::addAmplifier(quint32 uniqueId, const QStringList &moreArguments)
{
    // Stored before it is started, so the fixture also owns an amplifier that failed to start. The
    // returned pointer stays valid until TearDown.
    amplifiers.push_back(std::make_unique<SimulatedAmplifier>());
    SimulatedAmplifier *amplifier = amplifiers.back().get();
    if (!amplifier->start(uniqueId, moreArguments)) {
        ADD_FAILURE() << "No simulated amplifier: " << amplifier->pty.errorString().toStdString()
                      << amplifier->simulator.errorString().toStdString();
        return nullptr;
    }
    return amplifier;
}

bool DeviceManagerFixture::waitForPolls(int n)
{
    // Counts from the polls made so far: after 5 polls, n = 2 waits for the 7th.
    const int target = listing->nPolls + n;
    return waitFor([&] { return listing->nPolls >= target; });
}

// Searches the whole list each time, so a device announced before the call is found too. If
// several entries have the id, the latest one is returned.
DirectlyConnectedDevice *DeviceManagerFixture::waitForInitializedDevice(quint32 uniqueId)
{
    DirectlyConnectedDevice *result = nullptr;
    (void)waitFor([&] {
        for (Device *device : qAsConst(initialized)) {
            auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
            if (direct && direct->uniqueId() == uniqueId)
                result = direct;
        }
        return result != nullptr;
    });
    return result;
}

QList<DirectlyConnectedDevice *> DeviceManagerFixture::deviceObjects() const
{
    // Relies on the manager being the QObject parent of its devices; children further down are
    // left out.
    return manager->findChildren<DirectlyConnectedDevice *>(QString(), Qt::FindDirectChildrenOnly);
}
