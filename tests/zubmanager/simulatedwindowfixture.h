#pragma once

#include "support/eventloop.h"

#include "managerwindowfixture.h"

#include "support/devicesimprocess.h"
#include "support/ptypair.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

constexpr int Wait_ms = TestSupport::WillHappenMs;

// The main window with the device simulator on the far end of a serial line that the window's device manager
// polls.
class MainWindowDeviceTest : public ManagerWindowTest
{
protected:
    void SetUp() override
    {
        ManagerWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        startSimulator();
        if (HasFatalFailure())
            return;
        // The guard of no ports goes first, or it would restore its value over this one.
        m_portsGuard.reset();
        m_portsGuard = std::make_unique<EnvironmentGuard>("QUORLIN_SERIAL_PORTS", QFile::encodeName(pty.pathA()));
    }
    void TearDown() override
    {
        ManagerWindowTest::TearDown();
        simulator.reset();
    }
    void startSimulator()
    {
        simulator = std::make_unique<DeviceSimProcess>();
        ASSERT_TRUE(simulator->start({QStringLiteral("--port"), pty.pathB()})) << simulator->errorString().toStdString();
    }

    ZubDeviceOverviewModel *model() const { return window->deviceTableModel(); }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    // The simulated device's row, once it shows a preset: -1 when it does not come.
    int waitForDeviceRow()
    {
        int found = -1;
        TestSupport::waitUntil(
            [&] {
                for (int row = 0; row < model()->rowCount(); ++row) {
                    if (model()->deviceForRow(row) && cell(row, ZubDeviceOverviewModel::ConnectionColumn)
                            == QStringLiteral("ttyHost") && cell(row, ZubDeviceOverviewModel::PresetColumn) != "-") {
                        found = row;
                        return true;
                    }
                }
                return false;
            },
            Wait_ms);
        return found;
    }

    PtyPair pty;
    std::unique_ptr<DeviceSimProcess> simulator;
};
