/*
 * Drives the table model of devices and serial ports from the outside and reads its rows back.
 * Ports come in through listPorts, devices through manager.injectDevice, and results are read with
 * cell, action, the row lookups and signal spies. Commands that the devices and their pulsers send
 * pile up in transport.queued, where a test answers, refuses or times them out by hand; sending
 * goes through the event loop, so tests wait for a command before they look at it. Preset lists
 * and device data are set before a device is injected. Three tests replace the fake transport with
 * a simulator process on a pseudo-terminal pair, to see a line really fail and return.
 */
#include "devicetablefixture.h"

#include "comm/base/abstractserialportenumerator.h"
#include "comm/base/basicheader.h"
#include "comm/connectionpulser.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/fakecommunicator.h"
#include "communication/zubdevicemanager.h"
#include "modelgui/palette.h"
#include "presetlogic/applicationrepository.h"
#include "support/devicesimprocess.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/ptypair.h"
#include "support/showntext.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A port without an identified device still has a row: deviceForRow gives null for it, the menu is
// its one enabled column, and the preset and input cells hold placeholder text. Port n must sit in
// row n, because the loop builds the expected name from the row number.
TEST_F(DeviceTableTest, PortsAtStartAreRawRowsThatOfferOnlyTheirMenu)
{
    listPorts({port("ttyUSB0"), port("ttyUSB1")});
    makeModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->columnCount(), 7);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(model->deviceForRow(row), nullptr);
        EXPECT_EQ(cell(row, Model::ConnectionColumn).toString(), QStringLiteral("ttyUSB%1").arg(row));
        EXPECT_EQ(enabledColumns(row), QList<int>({Model::MenuColumn}));
        EXPECT_TRUE(cell(row, Model::NameColumn, Qt::FontRole).value<QFont>().italic());
        EXPECT_EQ(cell(row, Model::PresetColumn).toString(), QStringLiteral("-"));
        EXPECT_EQ(cell(row, Model::InputColumn).toString(), QStringLiteral("..."));
        EXPECT_EQ(cell(row, Model::ConnectionColumn, Model::ConnectionInfoRole).value<ConnectionInfo>(),
                  ConnectionInfo(port(QStringLiteral("ttyUSB%1").arg(row))));
    }
    // Once the manager has given up on the port, the name says so in the alert colour.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !cell(0, 0, Model::BusyRole).toBool(); }, TestSupport::WillHappenMs));
    // The order matters: while the row is still busy the name cell may hold something else, so
    // text and colour are read after BusyRole has dropped.
    EXPECT_EQ(cell(0, Model::NameColumn).toString(), QStringLiteral("Failed getting device info"));
    EXPECT_EQ(cell(0, Model::NameColumn, Qt::ForegroundRole).value<QColor>(), Palette::AlertFontColor);
}

// Removal is matched by port, not by position. With ports 0, 1 and 2 listed and 1 gone, a single
// rowsRemoved is expected and ttyUSB2 moves from row 2 to row 1. A port that turns up later is
// appended, so ttyUSB3 lands in row 2.
TEST_F(DeviceTableTest, PortThatLeavesTakesItsRawRowAlong)
{
    listPorts({port("ttyUSB0"), port("ttyUSB1"), port("ttyUSB2")});
    makeModel();
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    listPorts({port("ttyUSB0"), port("ttyUSB2")});
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model->rowOfPort(port("ttyUSB2")), 1);

    listPorts({port("ttyUSB0"), port("ttyUSB2"), port("ttyUSB3")});
    EXPECT_EQ(model->rowOfPort(port("ttyUSB3")), 2);
}

TEST_F(DeviceTableTest, DeviceTakesOverItsPortRowAndGetsAPulser)
{
    listPorts({port("ttyUSB0")});
    makeModel();
    // The spy starts after the raw row exists, so a count of 0 further down proves that the device
    // took over that row in place. Removing the raw row and inserting a new one would leave the
    // row count at 1 as well, but would count one insertion here.
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    ExtensionTestDevice *device = makeDevice(ConnectionInfo(port("ttyUSB0")));
    manager.injectDevice(device);

    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model->deviceForRow(0), device);
    EXPECT_EQ(cell(0, Model::NameColumn).toString(), QStringLiteral("Amp"));
    EXPECT_EQ(cell(0, Model::NameColumn, Qt::ToolTipRole).toString(), QStringLiteral("Amp"));
    EXPECT_EQ(cell(0, Model::TypeColumn).toString(), QStringLiteral("ZUB A2-2400"));
    EXPECT_EQ(cell(0, Model::ConnectionColumn).toString(), QStringLiteral("ttyUSB0"));

    ConnectionPulser *pulser = model->pulserForDevice(device);
    ASSERT_NE(pulser, nullptr);
    // The device is the QObject parent, so the pulser is destroyed with its device and must not be
    // deleted separately or kept beyond it.
    EXPECT_EQ(pulser->parent(), device);
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::Connecting);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgLiveModePulse).isEmpty(); }, TestSupport::WillHappenMs));
    const QByteArray pulse = queuedOfType(BasicHeader::MsgLiveModePulse).first().header->msgData();
    // The timeout sits at offset 2 of the message, low byte first: 0x58 is 88 and 0x1b is 27, and
    // 27 * 256 + 88 = 7000.
    EXPECT_EQ(pulse.mid(2, 2), QByteArray::fromHex("581b")); // 7000 ms

    // A device without serial port gets a row of its own at the end.
    ExtensionTestDevice *virtualDevice = makeDevice(ConnectionInfo(), 130, Firmware, QStringLiteral("Sim"));
    manager.injectDevice(virtualDevice);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->rowOfDevice(virtualDevice), 1);
    EXPECT_EQ(cell(1, Model::ConnectionColumn).toString(), QStringLiteral("Virtual"));
}

// A device row outlives its port. After the port has left the list and the connection is reported
// dead, the row stays with a null port, the text "Offline" and no enabled column, and it is not
// busy.
TEST_F(DeviceTableTest, SerialDeviceKeepsItsRowWhenThePortGoesAndTakesItsNewPort)
{
    listPorts({port("ttyUSB0")});
    makeModel();
    DirectlyConnectedDevice *device = makeDirectDevice(port("ttyUSB0"));
    manager.injectDevice(device);
    ASSERT_EQ(model->rowOfDevice(device), 0);

    listPorts({});
    device->setConnectionAlive(false);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(model->portForRow(0).isNull());
    EXPECT_EQ(cell(0, Model::ConnectionColumn).toString(), QStringLiteral("Offline"));
    EXPECT_TRUE(enabledColumns(0).isEmpty());
    EXPECT_FALSE(cell(0, 0, Model::BusyRole).toBool());

    // Announced again on another port: the row takes that port and the port's raw row goes.
    listPorts({port("ttyUSB5")});
    // For a moment there are two rows, the offline device's and a raw one for ttyUSB5. Nothing
    // links them until the device is announced with that port.
    ASSERT_EQ(model->rowCount(), 2);
    // Contact data and connection state are brought up to date before the device is injected
    // again, so that the announcement already carries ttyUSB5. That is what lets the model merge
    // the two rows into one.
    device->setContactData(ConnectionInfo(port("ttyUSB5")), AbstractHeader::V2);
    device->setConnectionAlive(true);
    manager.injectDevice(device);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->deviceForRow(0), device);
    EXPECT_EQ(cell(0, Model::ConnectionColumn).toString(), QStringLiteral("ttyUSB5"));
    EXPECT_TRUE(isEnabled(0, Model::NameColumn));
}

// Two amplifiers of one unique id: the device follows the one found last, on another port, while the first stays
// plugged in. Its port is still listed and keeps a row, from which it can be identified again.
TEST_F(DeviceTableTest, APortLeftByADeviceFoundElsewhereKeepsARow)
{
    listPorts({port("ttyUSB0"), port("ttyUSB1")});
    makeModel();
    DirectlyConnectedDevice *device = makeDirectDevice(port("ttyUSB0"));
    manager.injectDevice(device);
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->rowOfDevice(device), 0);

    // The device moves to ttyUSB1 while ttyUSB0 is still listed. The total stays at two: the raw
    // row of ttyUSB1 is absorbed by the device, and ttyUSB0 gets a raw row again.
    device->setContactData(ConnectionInfo(port("ttyUSB1")), AbstractHeader::V2);
    manager.injectDevice(device);
    ASSERT_EQ(model->rowCount(), 2);
    const int deviceRow = model->rowOfDevice(device);
    const int leftRow = model->rowOfPort(port("ttyUSB0"));
    EXPECT_EQ(model->rowOfPort(port("ttyUSB1")), deviceRow);
    // Rows are looked up by port and device because the test leaves their order open. rowOfPort
    // gives -1 for a port without a row, so the lookup is checked before its result is used as a
    // row number.
    ASSERT_GE(leftRow, 0);
    EXPECT_NE(leftRow, deviceRow);
    EXPECT_EQ(model->deviceForRow(leftRow), nullptr);
    EXPECT_EQ(cell(leftRow, Model::ConnectionColumn).toString(), QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(action(leftRow, Model::RefreshDeviceAction)->isEnabled());

    // Found back on the first port: one row each again, the second port's raw.
    device->setContactData(ConnectionInfo(port("ttyUSB0")), AbstractHeader::V2);
    manager.injectDevice(device);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->rowOfPort(port("ttyUSB0")), model->rowOfDevice(device));
    ASSERT_GE(model->rowOfPort(port("ttyUSB1")), 0);
    EXPECT_EQ(model->deviceForRow(model->rowOfPort(port("ttyUSB1"))), nullptr);

    // A port that goes takes its raw row along, as any.
    listPorts({port("ttyUSB0")});
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowOfPort(port("ttyUSB1")), -1);
}

// Another amplifier is found on a line before the port list showed the first one's going: the port is the new
// one's alone, and the first keeps its row without it.
TEST_F(DeviceTableTest, NewDeviceOnAPortAnotherDeviceHeldTakesThePort)
{
    listPorts({port("ttyUSB0")});
    makeModel();
    DirectlyConnectedDevice *first = makeDirectDevice(port("ttyUSB0"));
    manager.injectDevice(first);
    ASSERT_EQ(model->rowOfDevice(first), 0);

    // A separate device object on the port that the first one still holds. A port belongs to one
    // row at a time: the newcomer gets it, while row 0 keeps the first device with a null port, so
    // looking up ttyUSB0 must lead to the second device.
    DirectlyConnectedDevice *second = makeDirectDevice(port("ttyUSB0"));
    manager.injectDevice(second);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->rowOfDevice(first), 0);
    EXPECT_TRUE(model->portForRow(0).isNull());
    EXPECT_EQ(model->rowOfPort(port("ttyUSB0")), model->rowOfDevice(second));
    EXPECT_EQ(cell(model->rowOfDevice(second), Model::ConnectionColumn).toString(), QStringLiteral("ttyUSB0"));
}

TEST_F(DeviceTableTest, UnsupportedDeviceIsListedOnlyInDeveloperMode)
{
    // Each round builds a new model, and the expected count of one row in developer mode covers
    // just the device injected in that round. Listed or not, an unsupported device gets no pulser,
    // so nothing is sent to keep it in live mode.
    for (const bool developer : {false, true}) {
        makeModel(developer);
        LogCapture log;
        ExtensionTestDevice *device = makeDevice(ConnectionInfo(), 999);
        manager.injectDevice(device);
        EXPECT_EQ(model->rowCount(), developer ? 1 : 0);
        EXPECT_EQ(model->pulserForDevice(device), nullptr);
        // The type appears in the log as four hexadecimal digits: 999 is 3 * 256 + 231, or 03e7.
        EXPECT_TRUE(log.contains(QtDebugMsg,
                                 QStringLiteral("Detected unsupported device Amp(0x00:03e7:ffff), "
                                                "enlisting:%1")
                                     .arg(developer ? "true" : "false")));
    }
}

// In developer mode an amplifier of a type the application does not know (a new one, its identity not yet written) is
// listed; once it tells a type it knows (written through Vendor Data, say), read again or found again after a
// restart, it is kept in live mode like any other: its controller's meters and live control depend on that.
TEST_F(DeviceTableTest, AnUnsupportedDeviceThatTurnsSupportedGetsAPulser)
{
    // The same change of type reaches the model by two paths, a new announcement or the device's
    // own deviceDataChanged signal. Both must end with the controller action visible and a pulser
    // running, still in the one row.
    for (const bool foundAgain : {false, true}) {
        SCOPED_TRACE(foundAgain ? "found again" : "data read again");
        makeModel(true);
        ExtensionTestDevice *device = makeDevice(ConnectionInfo(), 999);
        manager.injectDevice(device);
        ASSERT_EQ(model->rowCount(), 1);
        ASSERT_EQ(model->pulserForDevice(device), nullptr);

        // Type 999 becomes 130 inside the existing device object. The assignment alone tells the
        // model nothing; the injection or the signal that follows does.
        device->data = DeviceData(record(130, Firmware, QStringLiteral("Amp")));
        if (foundAgain)
            manager.injectDevice(device);
        else
            emit device->deviceDataChanged(device);
        EXPECT_EQ(model->rowCount(), 1);
        EXPECT_TRUE(action(0, Model::ControllerAction)->isVisible());
        ConnectionPulser *pulser = model->pulserForDevice(device);
        ASSERT_NE(pulser, nullptr);
        EXPECT_EQ(pulser->connectionState(), ConnectionPulser::Connecting);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgLiveModePulse).isEmpty(); },
                                           TestSupport::WillHappenMs));
        // Without this the next round's wait would be met at once by the pulse left over from this
        // round.
        transport.queued.clear();
    }
}

struct PresetCase
{
    const char *name;
    // Position of the active preset on the device. A negative value means that no active preset is
    // set at all, which stands for a device that has not told it yet.
    int position;
    bool dirty;
    const char *shown;
    // Whether reading the cell logs a warning about a position that does not exist. The cases
    // below expect false, even the one whose position is not in the list.
    bool warns;
};

class ActivePreset : public DeviceTableTest, public testing::WithParamInterface<PresetCase>
{
};

TEST_P(ActivePreset, ShowsTheListedNameWithTheLiveEditMark)
{
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    device->presetList = makePresetList({{0, false}, {1, false}, {2, false}});
    manager.injectDevice(device);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    const PresetCase &c = GetParam();
    // Positions 0 to 2 are listed. Position 3 is set on the device but has no entry, and -1 skips
    // the call, so in that case no dataChanged is required either.
    if (c.position >= 0)
        device->setActivePreset(PresetInfoList::Index(quint8(c.position), false), {}, c.dirty);
    EXPECT_GE(changed.count(), c.position >= 0 ? 1 : 0);
    // The capture begins after the preset was set, so the warning is looked for just in what
    // reading the cell logs.
    LogCapture log;
    EXPECT_EQ(cell(0, Model::PresetColumn).toString(), QString::fromLatin1(c.shown));
    EXPECT_EQ(log.contains(QtWarningMsg, QStringLiteral("Active preset on device refers to non-existing position")),
              c.warns);
    EXPECT_TRUE(isEnabled(0, Model::PresetColumn));
}

// Position 2 shows the listed name "P2", and with live edits an asterisk is appended, "P2*".
// Without a matching entry the cell shows a dash, yet the column stays enabled because the device
// does have a preset list to choose from.
INSTANTIATE_TEST_SUITE_P(DeviceTable, ActivePreset,
                         testing::Values(PresetCase {"Third", 2, false, "P2", false},
                                         PresetCase {"ThirdWithLiveEdits", 2, true, "P2*", false},
                                         PresetCase {"NotListed", 3, false, "-", false},
                                         PresetCase {"NotReadYet", -1, false, "-", false}),
                         [](const testing::TestParamInfo<PresetCase> &info) { return std::string(info.param.name); });

// The dash alone does not tell whether presets can be picked, since it also stands for an unknown
// active preset. Here the missing list disables the column, and both entry roles give empty lists.
TEST_F(DeviceTableTest, DeviceWithoutPresetListCannotOpenThePresetList)
{
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    manager.injectDevice(device);
    EXPECT_EQ(cell(0, Model::PresetColumn).toString(), QStringLiteral("-"));
    EXPECT_FALSE(isEnabled(0, Model::PresetColumn));
    EXPECT_TRUE(cell(0, Model::PresetColumn, Model::EntriesRole).toStringList().isEmpty());
    EXPECT_TRUE(cell(0, Model::PresetColumn, Model::EntryValuesRole).value<QVector<int>>().isEmpty());
}

TEST_F(DeviceTableTest, ConnectionTextOfDevicesWithoutPort)
{
    makeModel();
    ExtensionTestDevice *network = makeDevice(ConnectionInfo(QHostAddress(QStringLiteral("192.168.1.20"))));
    manager.injectDevice(network);
    EXPECT_EQ(cell(0, Model::ConnectionColumn).toString(), QStringLiteral("192.168.1.20"));
    // The spy is created after the injection, so the count of one belongs to setOnline alone:
    // going offline must announce the change exactly once, or a view would keep showing the old
    // connection text.
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    network->setOnline(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(cell(0, Model::ConnectionColumn).toString(), QStringLiteral("Offline"));
}

TEST_F(DeviceTableTest, RolesOfAnOnlineDevice)
{
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    // The positions have gaps on purpose, so that a preset's position (0, 3, 7) and its index in
    // the list (0, 1, 2) cannot be mistaken for one another in the checks below.
    device->presetList = makePresetList({{0, false}, {3, false}, {7, true}});
    device->extension = DeviceDataExtension(QByteArray::fromHex("01040200"));
    manager.injectDevice(device);

    // One editor kind per column, in column order; an empty string means that the cell has no
    // editor. ASSERT-free indexing with at() relies on this list being as long as ColumnCount.
    const QStringList kinds {"", "", "connection", "valuelist", "valuelist", "button", "menu"};
    for (int c = 0; c < Model::ColumnCount; ++c)
        EXPECT_EQ(cell(0, c, Model::EditorKindRole).toString(), kinds.at(c)) << c;
    EXPECT_EQ(cell(0, Model::PresetColumn, Model::EntriesRole).toStringList(), QStringList({"P0", "P3", "P7"}));
    // The values offered with the entries are list indexes, not preset positions: picking "P7"
    // hands back 2. setData receives such an index and has to translate it into the preset to
    // recall.
    EXPECT_EQ(cell(0, Model::PresetColumn, Model::EntryValuesRole).value<QVector<int>>(), QVector<int>({0, 1, 2}));
    EXPECT_EQ(cell(0, Model::InputColumn).toString(), QStringLiteral("AES"));
    EXPECT_EQ(cell(0, Model::InputColumn, Model::EntriesRole).toStringList(), QStringList({"Analog", "AES"}));
    // For inputs the values are not list indexes, they start at 1. The extension set above carries
    // 2 in its third byte, and the cell accordingly shows "AES", the entry with value 2.
    EXPECT_EQ(cell(0, Model::InputColumn, Model::EntryValuesRole).value<QVector<int>>(), QVector<int>({1, 2}));
    EXPECT_EQ(cell(0, Model::ControllerColumn, Model::EntriesRole).value<QAction *>(),
              action(0, Model::ControllerAction));
    const auto menu = cell(0, Model::MenuColumn, Model::EntriesRole).value<QList<QAction *>>();
    // The exact order of the menu, separators included. The cell has to hand out the row's own
    // QAction objects, which is why pointers are compared below and not texts.
    const QList<Model::ActionId> order {
        Model::ShowDeviceInfoAction, Model::RefreshDeviceAction,        Model::SeparatorAction1,
        Model::UploadDddAction,      Model::UploadProjectAction,        Model::SeparatorAction2,
        Model::UpdateFirmwareAction, Model::UploadCustomFirmwareAction, Model::SwitchToFirmwareUpdateAction,
        Model::EraseFlashAction,     Model::ChangeVendorIdAction,       Model::SendVendorDataAction};
    ASSERT_EQ(menu.size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ(menu.at(i), action(0, order.at(i))) << i;
    EXPECT_EQ(enabledColumns(0), QList<int>({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Current Preset"));
}

// The tip of the name shows rich text when the text looks like it: every name reads as it is.
TEST_F(DeviceTableTest, NameTipShowsTheNameAsItIs)
{
    makeModel();
    // Each name would be altered if a tip took it for rich text: repeated spaces collapse, tags
    // vanish, and an entity such as "&lt;" turns into the character it stands for.
    const QStringList names {QStringLiteral("Stage Amp  2"), QStringLiteral("Amp & Co"),
                             QStringLiteral("Rack <A> & <b>B</b>"), QStringLiteral("Tom &lt; Jerry")};
    for (const QString &name : names)
        manager.injectDevice(makeDevice(ConnectionInfo(), 130, Firmware, name));
    ASSERT_EQ(model->rowCount(), names.size());
    for (int row = 0; row < names.size(); ++row) {
        EXPECT_EQ(cell(row, Model::NameColumn).toString(), names.at(row));
        // The tip itself may contain escapes, so it is compared by what it would display. The name
        // cell, by contrast, has to hold the plain name.
        EXPECT_EQ(TestSupport::shownText(cell(row, Model::NameColumn, Qt::ToolTipRole).toString()), names.at(row));
    }
}

TEST_F(DeviceTableTest, SizeHintsCountInCharacterWidths)
{
    makeModel();
    model->addRowForRawPort(port("ttyUSB0"));
    // The height is cut off, not rounded: a font 15 pixels high gives 22.5 and so a hint of 22.
    const int height = int(QFontMetrics(QFont()).height() * 1.5);
    // Widths in characters per column; -1 means that the hint leaves the width open. The others
    // are multiplied by characterWidth, so with a character width of 9 a column of 14 asks for 126
    // pixels.
    const QList<int> widths {-1, 14, 14, 15, 9, -1, -1};
    for (int c = 0; c < Model::ColumnCount; ++c) {
        const QSize hint = cell(0, c, Qt::SizeHintRole).toSize();
        EXPECT_EQ(hint.height(), height);
        EXPECT_EQ(hint.width(), widths.at(c) < 0 ? -1 : widths.at(c) * model->characterWidth()) << c;
    }
    // The character width is the average width plus 30 percent, rounded to whole pixels before it
    // is multiplied: an average of 7 gives 9.1 and so 9.
    EXPECT_EQ(model->characterWidth(), qRound(QFontMetrics(QApplication::font()).averageCharWidth() * 1.3));
}

TEST_F(DeviceTableTest, PickingAnInputSendsTheInputBlock)
{
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    manager.injectDevice(device);
    // Injecting the device may already have queued commands. They are dropped so that the first
    // device-data message found below is the one caused by the pick.
    transport.queued.clear();
    QSignalSpy failed(model.get(), &Model::setInputFailed);

    EXPECT_TRUE(model->setData(model->index(0, Model::InputColumn), 3, Qt::EditRole));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgDeviceData).isEmpty(); }, TestSupport::WillHappenMs));
    const DeviceCommand cmd = queuedOfType(BasicHeader::MsgDeviceData).first();
    // Header data and payload are joined before the search, so the check does not depend on which
    // of the two carries the block. The picked value 3 shows up as the third byte.
    EXPECT_TRUE((cmd.header->msgData() + cmd.payload).contains(QByteArray::fromHex("01040300")));

    transport.timeOut(cmd);
    // The command is left without an answer, which must surface as exactly one failure signal. It
    // carries the request first and the reason second, so a receiver can tell a timeout from a
    // refusal.
    ASSERT_EQ(failed.count(), 1);
    EXPECT_NE(failed.at(0).at(0).value<BasicRequest *>(), nullptr);
    EXPECT_EQ(failed.at(0).at(1).value<BasicRequest::FailureReason>(), BasicRequest::TimedOut);
}

TEST_F(DeviceTableTest, PickingAPresetRecallsIt)
{
    listAmplifierWithPresets();
    QSignalSpy failed(model.get(), &Model::presetRecallFailed);

    // The 2 is an index into the offered entries, not a preset number. The command checked below
    // carries preset 4, so the model has looked up the entry before sending.
    EXPECT_TRUE(model->setData(model->index(0, Model::PresetColumn), 2, Qt::EditRole));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgActivePreset).isEmpty(); }, TestSupport::WillHappenMs));
    const DeviceCommand cmd = queuedOfType(BasicHeader::MsgActivePreset).first();
    EXPECT_EQ(cmd.header->msgData().left(4), QByteArray::fromHex("00000400")); // not silent, factory preset 4

    // An error answer differs from silence: it is reported as RejectedByDevice, where a timeout
    // gives TimedOut.
    transport.answerError(cmd, 0x0101);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(1).value<BasicRequest::FailureReason>(), BasicRequest::RejectedByDevice);
}

// A list opened before the device went offline still takes a pick: the device's line may hold another amplifier by
// now, which would take the recall or the input as its own.
TEST_F(DeviceTableTest, APickForADeviceGoneOfflineSendsNothing)
{
    // Both columns that accept picks, with a valid value for each, so that a refusal can come only
    // from the device being offline: index 2 exists in the list of three presets, and 3 is the
    // input value that another test sends successfully.
    const struct
    {
        int column;
        int msgType;
        int value;
    } cases[]
        = {{Model::PresetColumn, BasicHeader::MsgActivePreset, 2}, {Model::InputColumn, BasicHeader::MsgDeviceData, 3}};
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    device->presetList = makePresetList({{0, false}, {1, false}, {4, false}});
    manager.injectDevice(device);
    device->setOnline(false);
    transport.queued.clear();

    for (const auto &c : cases)
        EXPECT_FALSE(model->setData(model->index(0, c.column), c.value, Qt::EditRole)) << c.column;
    // Queued behind whatever the picks sent.
    device->retrievePresetList();
    // Sending is asynchronous, so an empty queue right after the picks would prove nothing. Once
    // this later request has arrived, a command sent by an earlier pick would have to be in the
    // queue too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !queuedOfType(BasicHeader::MsgPresetList).isEmpty(); },
                                       TestSupport::WillHappenMs));
    for (const auto &c : cases)
        EXPECT_TRUE(queuedOfType(c.msgType).isEmpty()) << c.column;
}

// Picking presets or inputs one after another on an amplifier that refuses or does not answer the first: only the
// newest pick tells whether the amplifier runs what the row shows, so only its failure is reported, once.
struct OvertakenPickCase
{
    const char *name;
    int column;
    int msgType;
    int first;
    int second;
    // Whether the second pick is refused. The first one times out in every case, and that failure
    // must stay unreported because the second pick has replaced it.
    bool secondFails;
};

class DeviceTableOvertakenPicks : public DeviceTableTest, public testing::WithParamInterface<OvertakenPickCase>
{
};

TEST_P(DeviceTableOvertakenPicks, ReportOnlyTheNewestPicksFailure)
{
    const OvertakenPickCase &c = GetParam();
    listAmplifierWithPresets();
    QSignalSpy recallFailed(model.get(), &Model::presetRecallFailed);
    QSignalSpy inputFailed(model.get(), &Model::setInputFailed);

    EXPECT_TRUE(model->setData(model->index(0, c.column), c.first, Qt::EditRole));
    EXPECT_TRUE(model->setData(model->index(0, c.column), c.second, Qt::EditRole));
    // Both commands have to be queued before either is answered. Otherwise the first pick could
    // fail while it was still the newest, and its failure would rightly be reported.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return queuedOfType(c.msgType).size() == 2; }, TestSupport::WillHappenMs));
    const QList<DeviceCommand> cmds = queuedOfType(c.msgType);

    transport.timeOut(cmds.at(0));
    if (c.secondFails)
        transport.answerError(cmds.at(1), 0x0101);
    else
        transport.answer(cmds.at(1));
    // Deferred deletions run before counting, so that a signal sent only while finished requests
    // are being cleaned up is counted as well.
    TestSupport::drainDeferredDeletes();
    const QSignalSpy &failed = c.column == Model::PresetColumn ? recallFailed : inputFailed;
    ASSERT_EQ(failed.count(), c.secondFails ? 1 : 0);
    if (c.secondFails) {
        EXPECT_EQ(failed.at(0).at(1).value<BasicRequest::FailureReason>(), BasicRequest::RejectedByDevice);
    }
    // The sum equals the count of the spy chosen by column, so the other kind's failure signal
    // must have stayed silent.
    EXPECT_EQ(recallFailed.count() + inputFailed.count(), failed.count());
}

INSTANTIATE_TEST_SUITE_P(
    Picks, DeviceTableOvertakenPicks,
    testing::Values(
        OvertakenPickCase {"PresetThenWorking", Model::PresetColumn, BasicHeader::MsgActivePreset, 1, 2, false},
        OvertakenPickCase {"PresetThenRefused", Model::PresetColumn, BasicHeader::MsgActivePreset, 1, 2, true},
        OvertakenPickCase {"InputThenWorking", Model::InputColumn, BasicHeader::MsgDeviceData, 3, 1, false},
        OvertakenPickCase {"InputThenRefused", Model::InputColumn, BasicHeader::MsgDeviceData, 3, 1, true}),
    [](const testing::TestParamInfo<OvertakenPickCase> &info) { return std::string(info.param.name); });

// A pick in the table, then the same kind of write sent by another window (the controller, the designer's device
// mapping) before the pick's answer: that write decides what the amplifier runs or plays, so the pick's failure is no
// news. A write that chooses nothing (a silent recall, the controller's own after storing a preset; a master gain in
// the device-data extension) leaves the pick the newest.
struct PickElsewhereCase
{
    const char *name;
    int column;
    int pick;
    BasicHeader::MsgType message;
    // Sends the competing write directly on the device, past the model. The model therefore has to
    // learn of it from the device in order to know that its own pick is no longer the newest.
    std::function<void(ExtensionTestDevice *)> elsewhere;
    // True where the other write chooses nothing, so that the pick still counts as the newest and
    // its timeout has to be reported.
    bool pickFailureReported;
};

class DeviceTablePickElsewhere : public DeviceTableTest, public testing::WithParamInterface<PickElsewhereCase>
{
};

TEST_P(DeviceTablePickElsewhere, OnlyTheNewestChoiceReportsAFailedPick)
{
    const PickElsewhereCase &c = GetParam();
    ExtensionTestDevice *device = listAmplifierWithPresets();
    // The table reports each kind of pick's failure with its own signal.
    const std::unique_ptr<QSignalSpy> spy = c.column == Model::PresetColumn
        ? std::make_unique<QSignalSpy>(model.get(), &Model::presetRecallFailed)
        : std::make_unique<QSignalSpy>(model.get(), &Model::setInputFailed);
    const QSignalSpy &failed = *spy;

    EXPECT_TRUE(model->setData(model->index(0, c.column), c.pick, Qt::EditRole));
    c.elsewhere(device);
    // The pick and the other write use the same message type, so two commands are awaited. The
    // pick was made first and is therefore the first in the queue: it times out while the other
    // one succeeds.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return queuedOfType(c.message).size() == 2; }, TestSupport::WillHappenMs));
    const QList<DeviceCommand> cmds = queuedOfType(c.message);

    transport.timeOut(cmds.at(0));
    transport.answer(cmds.at(1));
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(failed.count(), c.pickFailureReported ? 1 : 0);
    if (c.pickFailureReported) {
        EXPECT_EQ(failed.at(0).at(1).value<BasicRequest::FailureReason>(), BasicRequest::TimedOut);
    }
}

// The two recalls differ only in the last argument, the silent flag: the same preset 2 overrides
// the pick when recalled openly and leaves it standing when recalled silently.
INSTANTIATE_TEST_SUITE_P(
    Choices, DeviceTablePickElsewhere,
    testing::Values(PickElsewhereCase {"RecalledElsewhere", Model::PresetColumn, 1, BasicHeader::MsgActivePreset,
                                       [](ExtensionTestDevice *device) { device->recallPreset(2, false); }, false},
                    PickElsewhereCase {"SilentRecall", Model::PresetColumn, 1, BasicHeader::MsgActivePreset,
                                       [](ExtensionTestDevice *device) { device->recallPreset(2, true); }, true},
                    PickElsewhereCase {"InputChosenElsewhere", Model::InputColumn, 3, BasicHeader::MsgDeviceData,
                                       [](ExtensionTestDevice *device) {
                                           // Starts with the same two bytes as the block that a
                                           // picked input sends, with 1 in place of 3 as the
                                           // value. It is a choice of input and so replaces the
                                           // pick.
                                           device->submitDeviceDataExtension(QByteArray::fromHex("01040100"));
                                       },
                                       false},
                    PickElsewhereCase {"MasterGainWritten", Model::InputColumn, 3, BasicHeader::MsgDeviceData,
                                       [](ExtensionTestDevice *device) {
                                           // The same kind of message with a different block in
                                           // it. The message type alone must not make the model
                                           // drop the pick; the content decides.
                                           device->submitDeviceDataExtension(QByteArray::fromHex("030610000000"));
                                       },
                                       true}),
    [](const testing::TestParamInfo<PickElsewhereCase> &info) { return std::string(info.param.name); });

TEST_F(DeviceTableTest, OtherEditsAreRefused)
{
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    device->presetList = makePresetList({{0, false}});
    manager.injectDevice(device);
    TestSupport::drainDeferredDeletes();
    transport.queued.clear();
    // The display role is refused in every column, even in the two that take picks, because a pick
    // arrives with the edit role. Value 0 is a valid preset index here, so the refusal rests on
    // the role or the column and not on the value.
    for (int c = 0; c < Model::ColumnCount; ++c) {
        EXPECT_FALSE(model->setData(model->index(0, c), 0, Qt::DisplayRole)) << c;
        if (c != Model::PresetColumn && c != Model::InputColumn) {
            EXPECT_FALSE(model->setData(model->index(0, c), 0, Qt::EditRole)) << c;
        }
    }
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(queuedOfType(BasicHeader::MsgActivePreset).isEmpty());
    EXPECT_TRUE(queuedOfType(BasicHeader::MsgDeviceData).isEmpty());
}

// A supported device in the table, once its pulser has sent the first pulse.
class PulsedDevice : public DeviceTableTest
{
protected:
    void SetUp() override
    {
        DeviceTableTest::SetUp();
        makeModel();
        device = makeDevice(ConnectionInfo());
        manager.injectDevice(device);
        pulser = model->pulserForDevice(device);
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests built
        // on this class can use the pulser and the first pulse without checking them again.
        ASSERT_NE(pulser, nullptr);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !pulses().isEmpty(); }, TestSupport::WillHappenMs));
    }

    // Pulses stay in this list after they have been answered or timed out, so its size counts
    // those sent so far. The tests rely on that when they wait for a second or third one.
    QList<DeviceCommand> pulses() const { return queuedOfType(BasicHeader::MsgLiveModePulse); }

    ExtensionTestDevice *device = nullptr;
    ConnectionPulser *pulser = nullptr;
};

// A lost pulse ends the connection state by itself, and going offline afterwards changes nothing
// further. The return of the device must bring the pulser back to Connecting immediately, with no
// timer involved.
TEST_F(PulsedDevice, PulserStartsAgainWhenItsDeviceComesBackOnline)
{
    LogCapture log;
    transport.timeOut(pulses().first());
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::NotConnected);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Pulser lost connection to")));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("due to timeout... is the device just going offline?")));

    device->setOnline(false);
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::NotConnected);
    device->setOnline(true);
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::Connecting);
}

// A pulse lost while the device stays listed: its line was replugged before the poll saw it go, or it was busy.
enum class PulseLoss { TimedOut, Rejected, DeviceOffline };

class LostPulse : public PulsedDevice, public testing::WithParamInterface<PulseLoss>
{
};

TEST_P(LostPulse, PulsingStartsAgainAPeriodLaterWhileTheDeviceIsOnline)
{
    // The device goes offline before its pulse is lost, so the pulser already knows at the moment
    // of the loss that a restart would be pointless.
    if (GetParam() == PulseLoss::DeviceOffline)
        device->setOnline(false);
    if (GetParam() == PulseLoss::Rejected)
        transport.answerError(pulses().first(), 1);
    else
        transport.timeOut(pulses().first());
    ASSERT_EQ(pulser->connectionState(), ConnectionPulser::NotConnected);
    // The restart timer is a child of the pulser and exists in all three cases. What differs is
    // whether it runs: after a loss while online it is active, after a loss while offline it must
    // be idle.
    auto *restart = pulser->findChild<QTimer *>();
    ASSERT_NE(restart, nullptr);

    if (GetParam() == PulseLoss::DeviceOffline) {
        // Its return starts pulsing again.
        EXPECT_FALSE(restart->isActive());
        return;
    }
    EXPECT_EQ(restart->interval(), Model::PulsePeriod_ms);
    // The lost pulse and the one that ends live mode.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pulses().size() == 2; }, TestSupport::WillHappenMs));
    // On a slow machine the period may already have run out on its own.
    if (restart->isActive()) {
        // Fires the timer by hand to spare the test a full pulse period of waiting.
        ASSERT_TRUE(TestSupport::fireTimer(restart));
    }
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::Connecting);
    // The third pulse is the first of the new run. Answering an earlier one would say nothing
    // about the restart, so the last one is answered, and that alone moves the state from
    // Connecting to Connected.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pulses().size() == 3; }, TestSupport::WillHappenMs));
    transport.answer(pulses().last());
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::Connected);
}

INSTANTIATE_TEST_SUITE_P(Losses, LostPulse,
                         testing::Values(PulseLoss::TimedOut, PulseLoss::Rejected, PulseLoss::DeviceOffline));

TEST_F(PulsedDevice, APulserStoppedOnPurposeAfterALostPulseStaysStopped)
{
    transport.timeOut(pulses().first());
    auto *restart = pulser->findChild<QTimer *>();
    ASSERT_NE(restart, nullptr);
    ASSERT_TRUE(restart->isActive());

    // Pulsing is started by hand while the restart is still pending and then stopped. If the
    // pending timer survived this, it would fire later and put a device back into live mode after
    // the caller had ended it.
    pulser->startPulsing(Model::PulsePeriod_ms, Model::ConnectionModeTimeout_ms);
    pulser->stopPulsing();
    EXPECT_FALSE(restart->isActive());
    EXPECT_EQ(pulser->connectionState(), ConnectionPulser::NotConnected);
}

// The simulated amplifier's line is unplugged and plugged back in between two polls of the port list.
TEST_F(DeviceTableTest, LiveModeComesBackAfterTheLineIsRepluggedUnseenByThePoll)
{
    // The pair stands in for a serial cable: the application opens end A and the simulator end B.
    // It is declared before the simulator, so it is destroyed after it when the test ends.
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    const QStringList simulatorArguments {QStringLiteral("--port"), pty.pathB()};
    auto simulator = std::make_unique<DeviceSimProcess>();
    ASSERT_TRUE(simulator->start(simulatorArguments)) << simulator->errorString().toStdString();
    makeModel();
    listPorts({pty.portA()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->deviceForRow(0) != nullptr; }, TestSupport::WillHappenMs));
    Device *device = model->deviceForRow(0);
    ConnectionPulser *pulser = model->pulserForDevice(device);
    ASSERT_NE(pulser, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pulser->isConnected(); }, TestSupport::WillHappenMs));

    pty.stop();
    // The simulator ends by itself once its line is gone. Waiting for that keeps the old process
    // from overlapping with the one started later on the same end.
    ASSERT_TRUE(simulator->waitForFinished());
    // The pulse its timer sends while the line is out.
    pulser->sendPulse();
    // The port is still listed, so the failing pulse is what reveals the loss: first the pulser
    // drops its connection, then the device goes offline.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !pulser->isConnected(); }, TestSupport::WillHappenMs));
    // Whatever is plugged in next may be another amplifier: the device is offline until it is identified anew.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, TestSupport::WillHappenMs));
    // The line returns first and the simulator after it, since the simulator opens an end of the
    // pair. listPorts is not called again, so the model gets no hint of the replug from the port
    // list.
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    simulator = std::make_unique<DeviceSimProcess>();
    ASSERT_TRUE(simulator->start(simulatorArguments)) << simulator->errorString().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return device->isOnline(); }, TestSupport::WillHappenMs));

    auto *restart = pulser->findChild<QTimer *>();
    ASSERT_NE(restart, nullptr);
    // The replug and the simulator's start may outlast the period: then the pulser has started again on its own.
    if (restart->isActive()) {
        ASSERT_TRUE(TestSupport::fireTimer(restart));
    }
    EXPECT_TRUE(TestSupport::waitUntil([&] { return pulser->isConnected(); }, TestSupport::WillHappenMs));
    // The same device came back on the same port, so it must have been recognised and given its
    // old row.
    EXPECT_EQ(model->rowCount(), 1);
}

// Another amplifier is plugged in where the simulated one was, between two polls of the port list.
TEST_F(DeviceTableTest, ASwappedAmplifierGetsARowOfItsOwnAndTheOldRowPulsesItNoMore)
{
    // Same setup as the replug test, except that the second simulator runs with another unique id.
    // The id is what makes it a different device on an unchanged port.
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    auto simulator = std::make_unique<DeviceSimProcess>();
    ASSERT_TRUE(simulator->start(
        {QStringLiteral("--port"), pty.pathB(), QStringLiteral("--unique-id"), QStringLiteral("51a70001")}))
        << simulator->errorString().toStdString();
    makeModel();
    listPorts({pty.portA()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->deviceForRow(0) != nullptr; }, TestSupport::WillHappenMs));
    Device *first = model->deviceForRow(0);
    ConnectionPulser *firstPulser = model->pulserForDevice(first);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return firstPulser->isConnected(); }, TestSupport::WillHappenMs));

    pty.stop();
    ASSERT_TRUE(simulator->waitForFinished());
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    simulator = std::make_unique<DeviceSimProcess>();
    ASSERT_TRUE(simulator->start(
        {QStringLiteral("--port"), pty.pathB(), QStringLiteral("--unique-id"), QStringLiteral("51a70002")}))
        << simulator->errorString().toStdString();
    // The old row's timer comes round while the new amplifier is on the line.
    firstPulser->sendPulse();
    // The right-hand side is evaluated only once there are two rows, so row 1 is not asked for
    // before it exists. A raw row would not be enough: the new amplifier has to be identified.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->rowCount() == 2 && model->deviceForRow(1); },
                                       TestSupport::WillHappenMs));
    // The order of the two rows is left open, so the new device is whichever is not the old one.
    Device *second = model->deviceForRow(0) == first ? model->deviceForRow(1) : model->deviceForRow(0);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isOnline());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return model->pulserForDevice(second)->isConnected(); },
                                       TestSupport::WillHappenMs));
    EXPECT_FALSE(first->isOnline());
    // The old pulser tries once more while the new amplifier is answering on that line. It must
    // not end up connected, or the old row would be holding a different amplifier in live mode.
    firstPulser->sendPulse();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !firstPulser->isConnected(); }, TestSupport::WillHappenMs));
}

// The simulated amplifier's line fails while its port stays listed, and nothing answers there since.
TEST_F(DeviceTableTest, DeviceThatLostItsLineWhileThePortStaysListedOffersNoCommands)
{
    PtyPair pty;
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    auto simulator = std::make_unique<DeviceSimProcess>();
    ASSERT_TRUE(simulator->start({QStringLiteral("--port"), pty.pathB()})) << simulator->errorString().toStdString();
    makeModel();
    listPorts({pty.portA()});
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->deviceForRow(0) != nullptr; }, TestSupport::WillHappenMs));
    Device *device = model->deviceForRow(0);
    ConnectionPulser *pulser = model->pulserForDevice(device);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pulser->isConnected(); }, TestSupport::WillHappenMs));
    ASSERT_TRUE(action(0, Model::ControllerAction)->isEnabled());
    // Created once the connection stands, so that the changes recorded are those that follow the
    // loss of the line.
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);

    pty.stop();
    ASSERT_TRUE(simulator->waitForFinished());
    pulser->sendPulse();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, TestSupport::WillHappenMs));

    EXPECT_EQ(model->deviceForRow(0), device);
    // The device is still in its row and the port still listed, so these actions have to be
    // disabled because of the online state alone.
    for (const Model::ActionId id : {Model::ControllerAction, Model::UploadDddAction, Model::EraseFlashAction,
                                     Model::ChangeVendorIdAction, Model::UpdateFirmwareAction})
        EXPECT_FALSE(action(0, id)->isEnabled()) << id;
    // The view repaints the whole row, so that its buttons and lists show the device offline.
    const auto wholeRow = [&] {
        // Looks for one signal whose range contains row 0 and runs from the first to the last
        // column. Several partial signals would not satisfy it, nor would a change to the
        // connection cell alone.
        for (const QList<QVariant> &change : changes) {
            const auto from = change.at(0).toModelIndex();
            const auto to = change.at(1).toModelIndex();
            if (from.row() <= 0 && to.row() >= 0 && from.column() == 0 && to.column() == Model::ColumnCount - 1)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(wholeRow());
}

// Row actions

struct Shown
{
    bool visible;
    bool enabled;
};

// The enabled state is compared only for visible actions, so for a hidden one the second value of
// the expectation is not checked.
void expectAction(QAction *action, Shown expected, const char *what)
{
    EXPECT_EQ(action->isVisible(), expected.visible) << what;
    if (expected.visible) {
        EXPECT_EQ(action->isEnabled(), expected.enabled) << what;
    }
}

TEST_F(DeviceTableTest, RawPortRowActions)
{
    for (const bool developer : {false, true}) {
        makeModel(developer);
        // The row is added directly, without a port list, so no manager search runs on it and its
        // actions can be read at once.
        model->addRowForRawPort(port("ttyUSB0"));
        expectAction(action(0, Model::ShowDeviceInfoAction), {true, false}, "info");
        expectAction(action(0, Model::RefreshDeviceAction), {true, true}, "refresh");
        expectAction(action(0, Model::UploadProjectAction), {true, false}, "project");
        EXPECT_EQ(action(0, Model::UploadProjectAction)->text(),
                  QStringLiteral("Upload Project Blocked (HW incompatible)"));
        EXPECT_EQ(action(0, Model::UploadProjectAction)->statusTip(),
                  QStringLiteral("Device hardware is incompatible with this software version."));
        expectAction(action(0, Model::EraseFlashAction), {true, false}, "erase");
        expectAction(action(0, Model::ChangeVendorIdAction), {true, false}, "vendor id");
        expectAction(action(0, Model::UploadDddAction), {false, false}, "ddd");
        expectAction(action(0, Model::UpdateFirmwareAction), {false, false}, "update");
        // An amplifier that does not identify itself (one left in its boot loader) has only its port: the
        // firmware upload over that port is its way back.
        expectAction(action(0, Model::UploadCustomFirmwareAction), {true, true}, "custom");
        expectAction(action(0, Model::SendVendorDataAction), {false, false}, "vendor data");
        // The only action here whose visibility depends on developer mode; where it is shown, it
        // is enabled even without an identified device.
        expectAction(action(0, Model::SwitchToFirmwareUpdateAction), {developer, true}, "switch");
        EXPECT_FALSE(action(0, Model::ControllerAction)->isVisible());
        EXPECT_TRUE(action(0, Model::SeparatorAction1)->isSeparator());
    }
}

TEST_F(DeviceTableTest, DeviceWithoutFirmwareIsBlocked)
{
    makeModel();
    manager.injectDevice(makeDevice(ConnectionInfo(), 130, FirmwareVersionNumber(0, 0, 0, 0)));
    expectAction(action(0, Model::UploadDddAction), {false, false}, "ddd");
    expectAction(action(0, Model::UpdateFirmwareAction), {false, false}, "update");
    expectAction(action(0, Model::UploadCustomFirmwareAction), {false, false}, "custom");
    expectAction(action(0, Model::UploadProjectAction), {true, false}, "project");
    EXPECT_EQ(action(0, Model::UploadProjectAction)->text(),
              QStringLiteral("Upload Project Blocked (HW incompatible)"));
    // The text is set although the action is hidden, so it can be read without the action being
    // shown.
    EXPECT_EQ(action(0, Model::UploadDddAction)->text(), QStringLiteral("Upload DDD Blocked (HW incompatible)"));
    EXPECT_FALSE(isEnabled(0, Model::ControllerColumn));
}

TEST_F(DeviceTableTest, ProjectUploadFollowsTheProjectDeviceType)
{
    makeModel();
    manager.injectDevice(makeDevice(ConnectionInfo(), 130));
    // The device has type 130, so a project for 131 blocks the upload, and the status tip names
    // both types. The universal type fits this device and has to clear the tip as well as the
    // block.
    model->setProjectDeviceTypeId(131);
    // The pointer is fetched once and read again after the project type changes: the model updates
    // the existing action in place and does not replace it.
    QAction *project = action(0, Model::UploadProjectAction);
    EXPECT_EQ(project->text(), QStringLiteral("Upload Project Blocked (type incompatible)"));
    EXPECT_EQ(project->statusTip(), QStringLiteral("device: ZUB A2-2400, project: ZUB A4-600"));
    EXPECT_FALSE(project->isEnabled());

    model->setProjectDeviceTypeId(Model::UniversalProjectDeviceType);
    EXPECT_EQ(project->text(), QStringLiteral("Upload Designer Project"));
    EXPECT_TRUE(project->statusTip().isEmpty());
    EXPECT_TRUE(project->isEnabled());
    expectAction(action(0, Model::UploadDddAction), {true, true}, "ddd");
    expectAction(action(0, Model::ControllerAction), {true, true}, "controller");
}

TEST_F(DeviceTableTest, FirmwareCommandsOfDevicesTheApplicationDoesNotReachItself)
{
    listPorts({port("ttyUSB0")});
    makeModel();
    manager.injectDevice(makeDevice(ConnectionInfo()));
    // The device without a port goes to row 1, since row 0 belongs to the raw port. Firmware
    // commands stay visible but disabled there, because the device is not directly connected.
    expectAction(action(1, Model::UpdateFirmwareAction), {true, false}, "update, simulated");
    expectAction(action(1, Model::UploadCustomFirmwareAction), {true, false}, "custom, simulated");

    DirectlyConnectedDevice *direct = makeDirectDevice(port("ttyUSB0"));
    manager.injectDevice(direct);
    // The directly connected device has taken over the raw row of ttyUSB0, hence row 0. The same
    // firmware commands are enabled for it.
    expectAction(action(0, Model::UpdateFirmwareAction), {true, true}, "update, direct");
    expectAction(action(0, Model::UploadCustomFirmwareAction), {true, true}, "custom, direct");
}

TEST_F(DeviceTableTest, ActionsReportTheRowTheyAreInNow)
{
    listPorts({port("ttyUSB0"), port("ttyUSB1"), port("ttyUSB2")});
    makeModel();
    // Taken while ttyUSB2 is in row 2 and triggered after ttyUSB0 has left. The action must report
    // row 1, so the row has to be worked out at the time of the trigger and not remembered from
    // when the action was made.
    QAction *info = action(2, Model::RefreshDeviceAction);
    QSignalSpy refresh(model.get(), &Model::refreshDeviceRequested);
    listPorts({port("ttyUSB1"), port("ttyUSB2")});
    info->trigger();
    ASSERT_EQ(refresh.count(), 1);
    EXPECT_EQ(refresh.at(0).at(0).toInt(), 1);
}

TEST_F(DeviceTableTest, ControllerToggleReportsItsState)
{
    makeModel();
    ExtensionTestDevice *device = makeDevice(ConnectionInfo());
    manager.injectDevice(device);
    QSignalSpy toggled(model.get(), &Model::toggleControllerRequested);
    QAction *toggle = model->actionForDevice(device, Model::ControllerAction);
    ASSERT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    // setChecked emits toggled but not triggered, unlike the trigger call above. The model has to
    // follow the checked state itself, or a controller closed from elsewhere would go unreported.
    model->actionForDevice(device, Model::ControllerAction)->setChecked(false);
    ASSERT_EQ(toggled.count(), 2);
    EXPECT_EQ(toggled.at(0), QList<QVariant>({0, true}));
    EXPECT_EQ(toggled.at(1), QList<QVariant>({0, false}));
}

TEST_F(DeviceTableTest, EveryCommandSignalsItsRow)
{
    makeModel();
    model->addRowForRawPort(port("ttyUSB0"));
    model->addRowForRawPort(port("ttyUSB1"));
    // Pairs each command with the signal it has to send. Separators have none, and the controller
    // toggle is left out because its signal also carries a state.
    const QList<QPair<Model::ActionId, void (Model::*)(int)>> commands {
        {Model::ShowDeviceInfoAction, &Model::showDeviceInfoRequested},
        {Model::UpdateFirmwareAction, &Model::guidedFirmwareUpdateRequested},
        {Model::UploadCustomFirmwareAction, &Model::guidedFirmwareUploadRequested},
        {Model::SwitchToFirmwareUpdateAction, &Model::switchToFirmwareUploadRequested},
        {Model::UploadDddAction, &Model::uploadDddRequested},
        {Model::UploadProjectAction, &Model::uploadDeveloperProjectRequested},
        {Model::RefreshDeviceAction, &Model::refreshDeviceRequested},
        {Model::ChangeVendorIdAction, &Model::openVendorIdDialogRequested},
        {Model::SendVendorDataAction, &Model::openVendorDataDialogRequested},
        {Model::EraseFlashAction, &Model::eraseFlashRequested},
    };
    for (const auto &command : commands) {
        QSignalSpy spy(model.get(), command.second);
        // Row 1 is used so that a signal carrying a fixed or default 0 would be noticed.
        QAction *a = action(1, command.first);
        // Several of these actions are disabled on a raw port row. Enabling them first checks the
        // wiring from action to signal on its own, apart from the rules for when a command is
        // offered.
        a->setEnabled(true);
        a->trigger();
        ASSERT_EQ(spy.count(), 1) << int(command.first);
        EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    }
}

// The opaque colours of an icon's picture in one mode; none when the picture is missing.
QSet<QRgb> opaqueColours(const QIcon &icon, QIcon::Mode mode)
{
    QSet<QRgb> colours;
    const QImage image = icon.pixmap(32, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Pixels that are partly transparent, such as smoothed edges, are skipped, so a
            // picture in a single colour gives a set with one element. A missing picture has no
            // pixels and gives an empty set.
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y) | 0xff000000u);
        }
    }
    return colours;
}

TEST_F(DeviceTableTest, ActionsShowLightIconsThatGreyOutWhenDisabled)
{
    makeModel();
    model->addRowForRawPort(port("ttyUSB0"));
    // The strings label failed checks; a null pointer marks actions that must have no icon at all.
    const QList<QPair<Model::ActionId, const char *>> icons {
        {Model::ShowDeviceInfoAction, "linedpaper32"},
        {Model::UpdateFirmwareAction, "wrench32"},
        {Model::UploadCustomFirmwareAction, "wrench32"},
        {Model::SwitchToFirmwareUpdateAction, "wrench32"},
        {Model::UploadDddAction, "upload32"},
        {Model::UploadProjectAction, "boxupload32"},
        {Model::RefreshDeviceAction, "exchange32"},
        {Model::ControllerAction, "bargraph32"},
        {Model::SeparatorAction1, nullptr},
        {Model::SeparatorAction2, nullptr},
        {Model::ChangeVendorIdAction, nullptr},
        {Model::SendVendorDataAction, nullptr},
        {Model::EraseFlashAction, nullptr},
    };
    for (const auto &entry : icons) {
        const QIcon icon = action(0, entry.first)->icon();
        if (!entry.second) {
            EXPECT_TRUE(icon.isNull()) << int(entry.first);
            continue;
        }
        // Comparing whole sets demands exactly one colour: a stray second colour fails, and so
        // does a missing picture with its empty set. The disabled picture has to be mid grey, 128
        // in each channel, where the normal one is pure white.
        EXPECT_EQ(opaqueColours(icon, QIcon::Normal), QSet<QRgb>({qRgb(255, 255, 255)})) << entry.second;
        EXPECT_EQ(opaqueColours(icon, QIcon::Disabled), QSet<QRgb>({qRgb(128, 128, 128)})) << entry.second;
    }
}

} // namespace
