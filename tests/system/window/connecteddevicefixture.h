#pragma once

#include "comm/directlyconnecteddevice.h"
#include "communication/zubdevicemanager.h"
#include "support/devicesimprocess.h"
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "support/ptypair.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/window/devicemapper.h"
#include "system/window/systemconnecteddevicesmodel.h"

#include "system/model/scenariodbfixture.h"

#include <QFile>

// A new designer project and the application's device manager, which finds a simulated amplifier on a
// pseudo-terminal through the extra-ports variable; the project's device mapper and connected-devices model.
class ConnectedDeviceFixture : public ScenarioDbFixture
{
protected:
    static constexpr int Wait_ms = TestSupport::WillHappenMs;
    static constexpr quint32 SimulatedId = 0x51A70001;

    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        // Signal spies record the device objects the mapper and the editor announce.
        qRegisterMetaType<DeviceObject *>();
        openNewProject();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        m_portsGuard = std::make_unique<EnvironmentGuard>("QUORLIN_SERIAL_PORTS", QFile::encodeName(pty.pathA()));
        m_linkTarget = QFile::symLinkTarget(pty.pathA());
        deviceManager = std::make_unique<ZubDeviceManager>(&repo(), QHostAddress());
        deviceManager->setPollInterval(50);
        mapper = std::make_unique<DeviceMapper>(deviceManager.get(), manager.get());
        connected = std::make_unique<SystemConnectedDevicesModel>(mapper.get(), &repo());
    }
    void TearDown() override
    {
        connected.reset();
        mapper.reset();
        deviceManager.reset();
        simulator.stop();
        ScenarioDbFixture::TearDown();
    }

    void startSimulator(const QStringList &more = {})
    {
        // The port is listed again only once the simulator answers on it: a port that does not answer is given up,
        // and a sanitized simulator on a loaded machine can take longer to start than the answer time-out.
        const EnvironmentGuard hidden("QUORLIN_SERIAL_PORTS", QByteArray());
        ASSERT_TRUE(simulator.start(QStringList {"--port", pty.pathB(), "--unique-id", QString::number(SimulatedId, 16)}
                                    + more))
            << simulator.errorString().toStdString();
    }
    // The simulated amplifier once the model lists it; null after Wait_ms.
    DirectlyConnectedDevice *waitForDevice()
    {
        TestSupport::waitUntil([&] { return connected->rowCount() > 0 && connected->deviceForRow(0)->isOnline(); },
                               Wait_ms);
        return connected->deviceForRow(0);
    }
    // The port leaves the list of ports and comes back, as an adapter that is unplugged and plugged in again.
    void unplug() { QFile::remove(pty.pathA()); }
    void plugIn() { QFile::link(m_linkTarget, pty.pathA()); }

    DevicesModel *devices() const { return manager->devicesModel(); }
    QString cell(int row, int column) const { return connected->index(row, column).data().toString(); }

    PtyPair pty;
    DeviceSimProcess simulator;
    std::unique_ptr<ZubDeviceManager> deviceManager;
    std::unique_ptr<DeviceMapper> mapper;
    std::unique_ptr<SystemConnectedDevicesModel> connected;

private:
    std::unique_ptr<EnvironmentGuard> m_portsGuard;
    QString m_linkTarget;
};
