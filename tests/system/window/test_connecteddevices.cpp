/*
 * Runs the table model of connected amplifiers, and the dialog that adds them to a project,
 * against a simulated amplifier. Discovery is asynchronous, so most tests start the simulator in
 * SetUp and wait for the device before they read a row. The model, the mapper and the device
 * manager come from the shared base fixture: a signal emitted on the manager or a binding made
 * through the mapper must show in the very model that the dialog displays. Checks that concern
 * project data read the database as well as the objects.
 */
#include "communication/zubmockdevice.h"
#include "communication/zubmockdevicefactory.h"
#include "system/model/deviceobject.h"
#include "system/window/addconnecteddevicesdialog.h"

#include "connecteddevicefixture.h"
#include "support/logcapture.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

using Model = SystemConnectedDevicesModel;

class ConnectedDevicesTest : public ConnectedDeviceFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns from that function only, so the failure is
        // checked here before the simulator starts on a half-built fixture.
        ConnectedDeviceFixture::SetUp();
        if (!HasFatalFailure())
            startSimulator();
    }
};

TEST_F(ConnectedDevicesTest, ASimulatedAmplifierIsListedOnceWithNameTypeAndPort)
{
    EXPECT_EQ(connected->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(connected->headerData(1, Qt::Horizontal).toString(), "Type");
    EXPECT_EQ(connected->headerData(2, Qt::Horizontal).toString(), "Connection");
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(cell(0, Model::NameColumn), "Simulated 51a70001");
    const QString typeName = repo().deviceNameByTypeId(128);
    EXPECT_FALSE(typeName.isEmpty());
    EXPECT_EQ(cell(0, Model::TypeColumn), typeName);
    EXPECT_EQ(cell(0, Model::ConnectionColumn), "ttyHost");
    EXPECT_EQ(qvariant_cast<DirectlyConnectedDevice *>(connected->index(0, 0).data(Qt::UserRole)), device);
    EXPECT_TRUE(connected->flags(connected->index(0, 0)).testFlag(Qt::ItemIsEnabled));

    // A second announcement of a known device must find its row again instead of appending one:
    // the count stays 1.
    emit deviceManager->deviceInitialized(device);
    EXPECT_EQ(connected->rowCount(), 1);
    EXPECT_EQ(connected->rowForDevice(device), 0);
    // With one row and columns 0 to 2, row 1 and column 3 are the first ones past the end; they
    // give null and an invalid value.
    EXPECT_EQ(connected->deviceForRow(1), nullptr);
    EXPECT_FALSE(connected->index(0, 3).data().isValid());

    // Column 0 leaves its width to the view.
    const int height = int(QFontMetrics(QApplication::font()).lineSpacing() * 1.5);
    // The height is one and a half line spacings cut to a whole number, so a spacing of 15 gives
    // 22.
    EXPECT_EQ(connected->index(0, 0).data(Qt::SizeHintRole).toSize(), QSize(-1, height));
    EXPECT_EQ(connected->index(0, 1).data(Qt::SizeHintRole).toSize(), QSize(14 * Model::characterWidth(), height));
    EXPECT_EQ(connected->index(0, 2).data(Qt::SizeHintRole).toSize(), QSize(10 * Model::characterWidth(), height));
}

TEST_F(ConnectedDevicesTest, AnAddedDeviceIsDisabledAndHeldByTheProject)
{
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    LogCapture log;
    connected->addRowToDb(0);
    EXPECT_TRUE(log.contains(QtDebugMsg, "Adding Simulated 51a70001 (0x51a70001)")) << log.texts().join('\n').toStdString();
    // Adding keeps the row in the list and only takes its enabled flag away, so the user still
    // sees the device but cannot add it twice.
    EXPECT_FALSE(connected->flags(connected->index(0, 0)).testFlag(Qt::ItemIsEnabled));
    EXPECT_EQ(connected->rowCount(), 1);
    DeviceObject *object = mapper->objectForDevice(device);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name(), "Simulated 51a70001");
    EXPECT_EQ(object->deviceTypeId(), 128);
    // Read from the database, because the object alone would not show that the binding was stored.
    EXPECT_EQ(stored("SELECT unique_id FROM dsp WHERE id=" + QString::number(object->dspId())).toLongLong(),
              qint64(SimulatedId));
    EXPECT_EQ(object->activePresetIndex(), DeviceMapper::activePresetIndexOf(device));
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::Online);
}

TEST_F(ConnectedDevicesTest, AnUnpluggedDeviceShowsOfflineUntilItIsBack)
{
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    QSignalSpy changed(connected.get(), &QAbstractItemModel::dataChanged);
    unplug();
    // Losing the link changes the text of the row and does not remove it. The state is polled
    // because the loss is noticed only after some time.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cell(0, Model::ConnectionColumn) == "Offline"; }, Wait_ms));
    EXPECT_FALSE(changed.isEmpty());
    plugIn();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cell(0, Model::ConnectionColumn) == "ttyHost"; }, Wait_ms));
    // The device that comes back takes its old row again.
    EXPECT_EQ(connected->rowCount(), 1);
}

TEST_F(ConnectedDevicesTest, AModelMadeAfterTheDeviceWasFoundListsIt)
{
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // This model was not there for the announcement, so it has to list the devices found earlier
    // when it is constructed.
    Model late(mapper.get(), &repo());
    ASSERT_EQ(late.rowCount(), 1);
    EXPECT_EQ(late.deviceForRow(0), device);
    EXPECT_EQ(late.index(0, Model::NameColumn).data().toString(), "Simulated 51a70001");
    emit deviceManager->deviceInitialized(device);
    EXPECT_EQ(late.rowCount(), 1);
    // Listing the device is not enough: the late model must also follow its later changes, or the
    // row would keep showing the port after the unplugging.
    QSignalSpy changed(&late, &QAbstractItemModel::dataChanged);
    unplug();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return late.index(0, Model::ConnectionColumn).data().toString() == "Offline"; }, Wait_ms));
    EXPECT_FALSE(changed.isEmpty());
}

// The dialog may stay open while the user binds the same amplifier another way (Identify).
TEST_F(ConnectedDevicesTest, ADeviceBoundWhileTheDialogIsOpenIsNoLongerOffered)
{
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    AddConnectedDevicesDialog dialog(connected.get());
    dialog.start();
    auto *table = dialog.findChild<QTableView *>();
    ASSERT_NE(table, nullptr);
    QPushButton *add = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // After start() the free row is expected to be selected already, which is what enables OK.
    ASSERT_TRUE(table->selectionModel()->isRowSelected(0, QModelIndex()));
    ASSERT_TRUE(add->isEnabled());

    QSignalSpy changed(connected.get(), &QAbstractItemModel::dataChanged);
    const int id = devices()->addDspAmplifier(128, 0, QStringLiteral("Stage"), PresetInfoList::ActiveIndex);
    ASSERT_GE(id, 0);
    // The binding bypasses the dialog, which gets no call for it. The model has to report the
    // change, and the dialog then has to drop the selection and disable OK.
    mapper->mapDeviceToObject(device, devices()->deviceObject(devices()->rowById(id)), DeviceMapper::DeviceToProject);
    ASSERT_EQ(mapper->objectForDevice(device), devices()->deviceObject(devices()->rowById(id)));

    EXPECT_FALSE(changed.isEmpty());
    EXPECT_FALSE(connected->flags(connected->index(0, 0)).testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(table->selectionModel()->isRowSelected(0, QModelIndex()));
    EXPECT_FALSE(add->isEnabled());
}

// Every 32-bit unique id names a unit: the lowest and the highest bind like any other.
class ConnectedDeviceIdTest : public ConnectedDeviceFixture, public ::testing::WithParamInterface<quint32>
{
protected:
    void SetUp() override
    {
        ConnectedDeviceFixture::SetUp();
        // The id is passed in base 16: 0xFFFFFFFF becomes "ffffffff" and 0 becomes "0".
        if (!HasFatalFailure())
            startSimulator({"--unique-id", QString::number(GetParam(), 16)});
    }
};

TEST_P(ConnectedDeviceIdTest, AnAddedDeviceIsBoundAndNotOfferedAgain)
{
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->uniqueId(), GetParam());
    AddConnectedDevicesDialog dialog(connected.get());
    dialog.start();
    QPushButton *add = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(add->isEnabled());
    add->click();

    // Both edges can go wrong here: an id of 0 stored as NULL would be left out by the condition,
    // and 0xFFFFFFFF stored as a signed 32-bit number would read "-1" instead of "4294967295".
    EXPECT_EQ(values("SELECT unique_id FROM dsp WHERE unique_id IS NOT NULL"),
              QStringList {QString::number(GetParam())});
    DeviceObject *object = mapper->objectForDevice(device);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(mapper->devForObject(object), device);
    EXPECT_EQ(mapper->stateForDevice(object), DeviceMapper::Online);
    EXPECT_FALSE(mapper->hasUnmappedDeviceOfType(object->deviceTypeId()));
    EXPECT_FALSE(connected->flags(connected->index(0, 0)).testFlag(Qt::ItemIsEnabled));

    // Started again, the dialog finds its one row bound, so OK stays disabled and the table keeps
    // a single amplifier of the type.
    dialog.start();
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(values("SELECT COUNT(*) FROM dsp WHERE device_type_id=" + QString::number(object->deviceTypeId())),
              QStringList {"1"});
}

// For addDspAmplifier an id of 0 means no binding, yet a unit that reports 0 still has to be bound
// like the others.
INSTANTIATE_TEST_SUITE_P(EdgeIds, ConnectedDeviceIdTest, ::testing::Values(0u, 0xFFFFFFFFu));

TEST_F(ConnectedDevicesTest, DevicesWithoutTransportAreNotListed)
{
    ZubMockDeviceFactory factory(&repo());
    std::unique_ptr<ZubMockDevice> mock = factory.buildDevice();
    // The mock is announced by no manager here, so the slot is called by hand.
    connected->onDeviceInitialized(mock.get());
    EXPECT_EQ(connected->rowCount(), 0);
    EXPECT_EQ(mapper->objectForDevice(mock.get()), nullptr);
}

TEST_F(ConnectedDevicesTest, RowsOfDestroyedDevicesGo)
{
    ASSERT_NE(waitForDevice(), nullptr);
    QSignalSpy removed(connected.get(), &QAbstractItemModel::rowsRemoved);
    // The devices go with their manager. The model must drop the row in the same step, or it would
    // keep a pointer to a destroyed device.
    deviceManager.reset();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(connected->rowCount(), 0);
    EXPECT_FALSE(connected->index(0, 0).data().isValid());
}

} // namespace
