#include "simulatedwindowfixture.h"

#include "communication/mockdevicedialog.h"

#include <QPushButton>

namespace {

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

    {
        // Listed again only once the simulator answers: a port that does not answer is given up, and a sanitized
        // simulator on a loaded machine can take longer to start than the answer time-out.
        const EnvironmentGuard hidden("QUORLIN_SERIAL_PORTS", QByteArray());
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        startSimulator();
    }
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
