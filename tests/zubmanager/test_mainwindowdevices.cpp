#include "managerwindowfixture.h"

#include "communication/mockdevicedialog.h"
#include "support/devicesimprocess.h"
#include "support/ptypair.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QPushButton>

namespace {

constexpr int Wait_ms = 30000;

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

TEST_F(MainWindowDeviceTest, SimulatedAmplifierGetsARowAndRecallsThePickedPreset)
{
    makeWindow();
    const int row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(cell(row, ZubDeviceOverviewModel::NameColumn), QStringLiteral("Simulated 51a70001"));
    EXPECT_EQ(cell(row, ZubDeviceOverviewModel::TypeColumn), QStringLiteral("Virtual Device"));
    EXPECT_EQ(cell(row, ZubDeviceOverviewModel::PresetColumn), QStringLiteral("Preset 1"));
    EXPECT_FALSE(cell(row, ZubDeviceOverviewModel::InputColumn).isEmpty());

    // The table's list sends the recall; the cell follows once the device reports the preset running.
    ASSERT_TRUE(model()->setData(model()->index(row, ZubDeviceOverviewModel::PresetColumn), 2));
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return cell(row, ZubDeviceOverviewModel::PresetColumn) == QStringLiteral("Preset 3"); }, Wait_ms))
        << cell(row, ZubDeviceOverviewModel::PresetColumn).toStdString();
}

TEST_F(MainWindowDeviceTest, PortThatGoesAndReturnsKeepsOneRow)
{
    makeWindow();
    ASSERT_GE(waitForDeviceRow(), 0);

    pty.stop();
    ASSERT_TRUE(simulator->waitForFinished(Wait_ms));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            return model()->rowCount() == 1
                && cell(0, ZubDeviceOverviewModel::ConnectionColumn) != QStringLiteral("ttyHost");
        },
        Wait_ms));

    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    startSimulator();
    ASSERT_EQ(waitForDeviceRow(), 0);
    EXPECT_EQ(model()->rowCount(), 1);
}

TEST_F(MainWindowDeviceTest, BuiltMockDeviceGetsAVirtualRow)
{
    makeWindow(true);
    ASSERT_GE(waitForDeviceRow(), 0);
    auto *build = window->mockDeviceDialog()->findChild<QPushButton *>(QStringLiteral("buildButton"));
    ASSERT_NE(build, nullptr);
    EXPECT_EQ(build->text(), QStringLiteral("Build Device"));
    build->click();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            return model()->rowCount() == 2
                && cell(1, ZubDeviceOverviewModel::ConnectionColumn) == QStringLiteral("Virtual");
        },
        Wait_ms));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

} // namespace
