#include "extensiontestdevice.h"
#include "managerwindowfixture.h"

#include "comm/base/abstractdeprotocol.h"
#include "comm/base/basicheader.h"
#include "comm/base/commandheadertype.h"
#include "comm/connectionpulser.h"
#include "comm/deviceextensionblocks.h"
#include "comm/devicerequest.h"
#include "comm/fakecommunicator.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/testfiles.h"
#include "comm/testvolumes.h"
#include "comm/vendoriddialog.h"
#include "comm/zubfirmwarerepository.h"
#include "communication/serialdrivefwudialog.h"
#include "communication/zubdevicemanager.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/devicesimprocess.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/ptypair.h"
#include "support/showntext.h"
#include "support/slipptydevice.h"
#include "zubcontroller/syncmanager.h"
#include "zubcontroller/zubcontrollerwindow.h"
#include "zubmanager/deviceinfodialog.h"
#include "zubmanager/firmwareupdateflows.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace test_windowdeviceactions {

namespace {
constexpr int Wait_ms = TestSupport::WillHappenMs;
using Model = ZubDeviceOverviewModel;

// The main window with the amplifiers of the test: devices handed to its device manager, or a simulated amplifier
// (or a bare device end) on a pseudo-terminal that the window finds through the extra-ports variable.
class WindowDeviceActionsTest : public ManagerWindowTest
{
protected:
    void TearDown() override
    {
        ManagerWindowTest::TearDown();
        simulator.stop();
    }

    void listPtyPort()
    {
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        // The fixture's guard goes first, or it would restore its empty value over ours.
        m_portsGuard.reset();
        m_portsGuard = std::make_unique<EnvironmentGuard>("QUORLIN_SERIAL_PORTS", QFile::encodeName(pty.pathA()));
    }
    void startSimulator(const QStringList &more = {})
    {
        listPtyPort();
        ASSERT_TRUE(simulator.start(QStringList {"--port", pty.pathB()} + more))
            << simulator.errorString().toStdString();
    }
    Model *model() const { return window->deviceTableModel(); }
    // The row of the first device the table shows; -1 after Wait_ms.
    int waitForDeviceRow() const
    {
        int row = -1;
        TestSupport::waitUntil(
            [&] {
                for (int r = 0; r < model()->rowCount(); ++r) {
                    if (model()->deviceForRow(r) && model()->deviceForRow(r)->isOnline()) {
                        row = r;
                        return true;
                    }
                }
                return false;
            },
            Wait_ms);
        return row;
    }
    QString nameCell(int row) const { return model()->data(model()->index(row, Model::NameColumn)).toString(); }
    // A simulated amplifier with the firmware, found by a fresh main window; its row.
    void startWindowWithFirmware(const QString &firmware, int &row)
    {
        startSimulator({"--firmware-version", firmware});
        ASSERT_FALSE(HasFatalFailure());
        makeWindow();
        row = waitForDeviceRow();
        ASSERT_GE(row, 0);
    }

    // The amplifier on the port restarts out of the polls' sight (its port stays listed) with the simulator's fault
    // set, which takes effect from its first answer; the polls stay stopped.
    void restartOutOfThePollsSight(const Device *device, const QString &fault)
    {
        window->deviceManager()->setPollInterval(24 * 3600 * 1000);
        pty.stop();
        ASSERT_TRUE(simulator.waitForFinished());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, Wait_ms));
        ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
        ASSERT_TRUE(simulator.start({"--port", pty.pathB()})) << simulator.errorString().toStdString();
        ASSERT_TRUE(simulator.command(fault)) << simulator.errorString().toStdString();
    }

    PtyPair pty;
    DeviceSimProcess simulator;
};

struct ErrorCase
{
    bool recall;
    BasicRequest::FailureReason reason;
    QMessageBox::Icon icon;
    const char *title;
    const char *text;
};
} // namespace

// A failed preset recall or input switch of a row: one box by reason, naming the device and the device's error code.
TEST_F(WindowDeviceActionsTest, FailedRecallAndInputSwitchAreReportedByReason)
{
    makeWindow();
    FakeCommunicator transport;
    ExtensionTestDevice device(&transport, ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyUSB3")));
    device.data.data().setName(QStringLiteral("Amp"));
    const ErrorCase cases[] = {
        {false, BasicRequest::TimedOut, QMessageBox::Warning, "Input Switch Failed",
         "We couldn't get an answer from \"Amp\" to our request to switch the input."},
        {false, BasicRequest::RejectedByDevice, QMessageBox::Warning, "Input Switch Failed",
         "\"Amp\" rejected our request to switch the input. (Error 4)"},
        {false, BasicRequest::Aborted, QMessageBox::Critical, "Input Switch Failed",
         "Oops! Looks like there is an application error. The input switch on \"Amp\" probably didn't work "
         "(technical reason #0). Please contact support."},
        {false, BasicRequest::ErrorProcessing, QMessageBox::Critical, "Input Switch Failed",
         "Oops! Looks like there is an application error. The input switch on \"Amp\" probably didn't work "
         "(technical reason #3). Please contact support."},
        {true, BasicRequest::TimedOut, QMessageBox::Warning, "Preset Recall Failed",
         "We couldn't get an answer from \"Amp\" to our preset recall request."},
        {true, BasicRequest::RejectedByDevice, QMessageBox::Warning, "Preset Recall Failed",
         "\"Amp\" rejected our request to recall the preset. (Error 4)"},
        {true, BasicRequest::Aborted, QMessageBox::Critical, "Preset Recall Failed",
         "Oops! Looks like there is an application error. The preset recall on \"Amp\" probably didn't work "
         "(technical reason #0). Please contact support."},
        {true, BasicRequest::ErrorProcessing, QMessageBox::Critical, "Preset Recall Failed",
         "Oops! Looks like there is an application error. The preset recall on \"Amp\" probably didn't work "
         "(technical reason #3). Please contact support."},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(std::string(c.recall ? "recall, reason " : "input, reason ") + std::to_string(int(c.reason)));
        dialogs.shown.clear();
        transport.queued.clear();
        // A real request that the device rejects with error 4; the table's signal reports it with the case's reason.
        BasicRequest *request = nullptr;
        if (c.recall) {
            auto *recall = new SimpleCommandRequest(&device, [](const AbstractDeviceCommandFactory *factory) {
                return QList<DeviceCommand> {factory->recallPresetCmd(1, false, false)};
            });
            recall->send();
            request = recall;
        } else {
            request = device.submitDeviceDataExtension(QByteArray::fromHex("01040200"));
        }
        ASSERT_TRUE(transport.waitForQueued(1));
        QObject::connect(request, &BasicRequest::failed, window.get(), [&, request](BasicRequest::FailureReason) {
            if (c.recall)
                emit model()->presetRecallFailed(request, c.reason);
            else
                emit model()->setInputFailed(request, c.reason);
        });
        transport.answerError(transport.queued.first(), 4);
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.at(0).icon, c.icon);
        EXPECT_EQ(dialogs.shown.at(0).title, QString::fromLatin1(c.title));
        EXPECT_EQ(dialogs.shown.at(0).text, QString::fromUtf8(c.text));
        EXPECT_EQ(dialogs.shown.at(0).boxButtons, QStringList {"OK"});
        TestSupport::drainDeferredDeletes();
    }
}

// A device named with characters that look like markup or like a text's placeholder: its failure boxes show the
// name as it is.
TEST_F(WindowDeviceActionsTest, FailedRecallAndInputSwitchShowTheNameAsItIs)
{
    makeWindow();
    FakeCommunicator transport;
    ExtensionTestDevice device(&transport, ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyUSB3")));
    device.data.data().setName(QStringLiteral("Rack <A> & <b>B</b> %2"));
    QStringList seen;
    dialogs.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    auto *recall = new SimpleCommandRequest(&device, [](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand> {factory->recallPresetCmd(1, false, false)};
    });
    window->showPresetRecallError(recall, BasicRequest::TimedOut);
    BasicRequest *input = device.submitDeviceDataExtension(QByteArray::fromHex("01040200"));
    window->showSetInputError(input, BasicRequest::TimedOut);
    window->showSetInputError(input, BasicRequest::ErrorProcessing);
    window->showPresetRecallError(recall, BasicRequest::RejectedByDevice);
    const QStringList expected {
        QStringLiteral("We couldn't get an answer from \"Rack <A> & <b>B</b> %2\" to our preset recall request."),
        QStringLiteral("We couldn't get an answer from \"Rack <A> & <b>B</b> %2\" to our request to switch the input."),
        QStringLiteral("Oops! Looks like there is an application error. The input switch on \"Rack <A> & <b>B</b> %2\" "
                       "probably didn't work (technical reason #3). Please contact support."),
        QStringLiteral("\"Rack <A> & <b>B</b> %2\" rejected our request to recall the preset. (Error 65535)")};
    EXPECT_EQ(seen.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    delete recall;
    TestSupport::drainDeferredDeletes();
}

// The gear menu's "Refresh" on a row that has a port but no device asks the port for its device data.
TEST_F(WindowDeviceActionsTest, RefreshOfAPortOnlyRowQueriesThePort)
{
    listPtyPort();
    SlipPtyDevice silent(pty.pathB());
    ASSERT_TRUE(silent.isOpen());
    const auto deviceDataRequests = [&silent] {
        int n = 0;
        for (const QByteArray &payload : silent.received) {
            if (hasBasicHeader(payload) && BasicHeader(payload).msgType() == BasicHeader::MsgDeviceData)
                ++n;
        }
        return n;
    };
    makeWindow();
    // The discovery's own query comes first and ends unanswered, repeats included.
    bool discoveryEnded = false;
    QObject::connect(window->deviceManager(), &ZubDeviceManager::deviceInitFailed, window.get(),
                     [&] { discoveryEnded = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return discoveryEnded; }, Wait_ms));
    ASSERT_GT(deviceDataRequests(), 0);
    ASSERT_EQ(model()->rowCount(), 1);
    ASSERT_EQ(model()->deviceForRow(0), nullptr);
    const int before = deviceDataRequests();
    QAction *refresh = model()->actionForRow(0, Model::RefreshDeviceAction);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return deviceDataRequests() > before; }, Wait_ms));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// An amplifier still busy when it is found answers its device data but not the reading of its presets: its row
// has no current preset until "Refresh Device Data" reads them again.
TEST_F(WindowDeviceActionsTest, RefreshOfADeviceWhosePresetsCouldNotBeReadReadsThemAgain)
{
    startSimulator();
    ASSERT_FALSE(HasFatalFailure());
    // Every send of the first preset-list read, resends included, goes unanswered.
    ASSERT_TRUE(simulator.command(QStringLiteral("fault ignore %1 %2")
                                      .arg(int(BasicHeader::MsgPresetList))
                                      .arg(AbstractDEProtocol::DefaultMaxResends + 1)))
        << simulator.errorString().toStdString();
    makeWindow();
    QPointer<DeviceRequest> firstListRead;
    QObject::connect(window->deviceManager(), &ZubDeviceManager::deviceFound, window.get(), [&](Device *found) {
        QObject::connect(found, &Device::requestSent, window.get(), [&](DeviceRequest *request) {
            if (!firstListRead)
                firstListRead = request;
        });
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !firstListRead.isNull(); }, Wait_ms));
    bool failed = false;
    QObject::connect(firstListRead, &BasicRequest::failed, window.get(), [&] { failed = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return failed; }, Wait_ms));
    const int row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    const QModelIndex preset = model()->index(row, Model::PresetColumn);
    EXPECT_EQ(model()->data(preset).toString(), QStringLiteral("-"));

    QAction *refresh = model()->actionForRow(row, Model::RefreshDeviceAction);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return model()->data(model()->index(row, Model::PresetColumn)).toString() == "Preset 1"; }, Wait_ms))
        << model()->data(model()->index(row, Model::PresetColumn)).toString().toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The amplifier's line drops out while its port stays listed, and its first answer afterwards is garbled, so the
// port is not asked again: "Refresh Device Data" on its row, which stays enabled, identifies what answers on the port
// now and brings the amplifier back, rather than reading the offline device's data and leaving it offline.
TEST_F(WindowDeviceActionsTest, RefreshOfAnOfflineAmplifierWhosePortStaysListedIdentifiesThePortAgain)
{
    startSimulator();
    ASSERT_FALSE(HasFatalFailure());
    makeWindow();
    const int row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    Device *device = model()->deviceForRow(row);
    ZubDeviceManager *manager = window->deviceManager();
    bool garbled = false;
    QObject::connect(manager, &ZubDeviceManager::deviceInitFailed, window.get(), [&] { garbled = true; });

    restartOutOfThePollsSight(device, QStringLiteral("fault unterminated-name"));
    ASSERT_FALSE(HasFatalFailure());
    manager->setPollInterval(20);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return garbled; }, Wait_ms));
    ASSERT_TRUE(simulator.command(QStringLiteral("fault none"))) << simulator.errorString().toStdString();
    ASSERT_EQ(model()->deviceForRow(row), device);
    ASSERT_FALSE(model()->portForRow(row).isNull());
    ASSERT_FALSE(device->isOnline());

    QAction *refresh = model()->actionForRow(row, Model::RefreshDeviceAction);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return device->isOnline(); }, Wait_ms));
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// An amplifier restarts (a power cycle, a firmware update) and comes back with presets other than those it had, and
// still too busy to tell them: its row keeps the presets it had before. "Refresh Device Data" reads them again.
TEST_F(WindowDeviceActionsTest, RefreshOfAnAmplifierThatCameBackReadsItsPresetsAgain)
{
    startSimulator();
    ASSERT_FALSE(HasFatalFailure());
    makeWindow();
    const int row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    Device *device = model()->deviceForRow(row);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->activeBasePresetIndex().has_value(); }, Wait_ms));
    ASSERT_NE(device->renamePreset(0, QStringLiteral("Renamed")), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->presetInfoList().name(0) == "Renamed"; }, Wait_ms));

    // It restarts with its first preset-list read going unanswered.
    ZubDeviceManager *manager = window->deviceManager();
    restartOutOfThePollsSight(device, QStringLiteral("fault ignore %1 %2")
                                          .arg(int(BasicHeader::MsgPresetList))
                                          .arg(AbstractDEProtocol::DefaultMaxResends + 1));
    ASSERT_FALSE(HasFatalFailure());
    QPointer<RetrievePresetListRequest> listRead;
    QObject::connect(device, &Device::requestSent, window.get(), [&](DeviceRequest *request) {
        // Its pulses may go first.
        if (!listRead)
            listRead = qobject_cast<RetrievePresetListRequest *>(request);
    });
    bool failed = false;
    manager->setPollInterval(20);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !listRead.isNull(); }, Wait_ms));
    QObject::connect(listRead, &BasicRequest::failed, window.get(), [&] { failed = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return failed; }, Wait_ms));
    ASSERT_TRUE(device->isOnline());
    ASSERT_EQ(device->presetInfoList().name(0), "Renamed");

    QAction *refresh = model()->actionForRow(row, Model::RefreshDeviceAction);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return device->presetInfoList().name(0) == "Preset 1"; }, Wait_ms))
        << device->presetInfoList().name(0).toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Over a simulated amplifier: the gear menu opens the device information (a new name reaches the table), the
// vendor id dialog (not for an offline device) and the firmware flows.
TEST_F(WindowDeviceActionsTest, GearMenuOfASimulatedAmplifier)
{
    startSimulator();
    if (HasFatalFailure())
        return;
    makeWindow(true);
    const int row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    Device *device = model()->deviceForRow(row);

    dialogs.otherModals = [](QWidget *modal) {
        if (auto *info = qobject_cast<DeviceInfoDialog *>(modal)) {
            auto *name = info->findChild<QLineEdit *>(QStringLiteral("deviceNameLineEdit"));
            if (name->text() != QLatin1String("Stage Right")) {
                name->setText(QStringLiteral("Stage Right"));
                info->accept();
            }
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            dialog->reject();
        }
    };
    model()->actionForRow(row, Model::ShowDeviceInfoAction)->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return nameCell(row) == QLatin1String("Stage Right"); }, Wait_ms))
        << nameCell(row).toStdString();
    EXPECT_EQ(device->name(), QStringLiteral("Stage Right"));

    model()->actionForRow(row, Model::ChangeVendorIdAction)->trigger();
    model()->actionForRow(row, Model::SendVendorDataAction)->trigger();
    EXPECT_EQ(dialogs.kinds(), (QStringList {"DeviceInfoDialog", "VendorIdDialog", "VendorDataDialog"}));
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Change Vendor Id..."));

    // The repository has no firmware for the device; a chosen file is cancelled.
    dialogs.shown.clear();
    model()->actionForRow(row, Model::UpdateFirmwareAction)->trigger();
    model()->actionForRow(row, Model::UploadCustomFirmwareAction)->trigger();
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("Failed Initializing Automatic Update"));
    EXPECT_EQ(dialogs.shown.at(1).kind, QStringLiteral("QFileDialog"));
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Choose Stage Right Firmware..."));

    LogCapture log;
    model()->actionForRow(row, Model::SwitchToFirmwareUpdateAction)->trigger();
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Triggering FWU on")));

    // Offline: neither vendor dialog opens, each only says why.
    dialogs.shown.clear();
    ASSERT_TRUE(QFile::remove(pty.pathA()));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !device->isOnline(); }, Wait_ms));
    const int offlineRow = model()->rowOfDevice(device);
    ASSERT_GE(offlineRow, 0);
    log.clear();
    window->openVendorIdDialog(offlineRow);
    window->openVendorDataDialog(offlineRow);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("change vendor id: Device is offline.")));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("open vendor data: Device is offline.")));
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The Controller button of a row opens the device's controller window; closing it unchecks the button, and the
// same window comes back with the next showing. The pulser monitors while the window is shown.
TEST_F(WindowDeviceActionsTest, ControllerButtonShowsOneWindowPerDeviceAndClosingUnchecksIt)
{
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.103"), row));
    Device *device = model()->deviceForRow(row);
    QAction *toggle = model()->actionForRow(row, Model::ControllerAction);
    ConnectionPulser *pulser = model()->pulserForDevice(device);
    ASSERT_NE(pulser, nullptr);

    toggle->setChecked(true);
    ZubControllerWindow *controller = window->controllerWindow(device);
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(pulser->monitoringPeriod(), 100);
    EXPECT_EQ(controller->windowTitle(), ZubControllerWindow::title(&ApplicationRepository::repository(), device));

    controller->close();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(pulser->monitoringPeriod(), 0);
    toggle->setChecked(true);
    EXPECT_EQ(window->controllerWindow(device), controller);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(pulser->monitoringPeriod(), 100);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A controller the user had maximised comes back maximised at its next showing.
TEST_F(WindowDeviceActionsTest, AControllerLeftMaximisedComesBackMaximised)
{
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.103"), row));
    Device *device = model()->deviceForRow(row);
    QAction *toggle = model()->actionForRow(row, Model::ControllerAction);
    toggle->setChecked(true);
    ZubControllerWindow *controller = window->controllerWindow(device);
    ASSERT_NE(controller, nullptr);
    const struct
    {
        const char *name;
        std::function<void()> putAway;
    } routes[] = {
        {"closed", [controller] { controller->close(); }},
        {"hidden from the table", [toggle] { toggle->setChecked(false); }},
    };
    for (const auto &route : routes) {
        controller->showMaximized();
        route.putAway();
        ASSERT_FALSE(toggle->isChecked()) << route.name;
        toggle->setChecked(true);
        EXPECT_TRUE(controller->isVisible()) << route.name;
        EXPECT_TRUE(controller->isMaximized()) << route.name;
    }
}

// A value changed in the controller waits for its batch (about a tenth of a second) before it goes to the amplifier.
// A quit within that time (a value typed and the controller closed as the last window, or the session ending) still
// delivers it: the controller showed it, and the amplifier is found with it at the next start.
struct QuitWithChangeCase
{
    const char *name;
    std::function<void(ZubControllerWindow *)> change;
    std::function<bool(const Device *)> arrived;
};

class WindowQuitWithChangeWaiting : public WindowDeviceActionsTest,
                                    public testing::WithParamInterface<QuitWithChangeCase>
{
};

TEST_P(WindowQuitWithChangeWaiting, TheChangeReachesTheAmplifier)
{
    const QuitWithChangeCase &c = GetParam();
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.103"), row));
    Device *device = model()->deviceForRow(row);
    model()->actionForRow(row, Model::ControllerAction)->setChecked(true);
    ZubControllerWindow *controller = window->controllerWindow(device);
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return controller->syncManager()->currentLinkState() == SyncManager::InSync; }, Wait_ms));
    ASSERT_FALSE(c.arrived(device));

    // The change and the quit in one go: the batch's timer has no chance to run.
    QTimer::singleShot(0, controller, [&] {
        c.change(controller);
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    // As after the event loop of the application: the main window goes, and with it the controllers and devices.
    window.reset();

    makeWindow();
    row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    const Device *again = model()->deviceForRow(row);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return c.arrived(again); }, Wait_ms));
}

const TreeItemAddress QuitInputGain {TuvTags::Device, TuvTags::Input, 0, TuvTags::Gain};

INSTANTIATE_TEST_SUITE_P(
    Changes, WindowQuitWithChangeWaiting,
    testing::Values(
        QuitWithChangeCase {
            "MasterGain",
            [](ZubControllerWindow *controller) { controller->syncManager()->submitMasterGainMute(-6.0, true); },
            [](const Device *device) {
                const std::unique_ptr<DevicePreset> user(ApplicationRepository::repository().createEmptyPreset(6501));
                return Zub::gainAndMuteForDevice(device, user->presetDescription()) == qMakePair(-6.0, true);
            }},
        // The amplifier marks its running preset changed when a live change arrives.
        QuitWithChangeCase {"LiveValue",
                            [](ZubControllerWindow *controller) {
                                DevicePreset *preset = controller->preset();
                                preset->writeValue(QuitInputGain, preset->readValue(QuitInputGain).toDouble() - 3.0);
                            },
                            [](const Device *device) { return device->isActivePresetDirty(); }}),
    [](const testing::TestParamInfo<QuitWithChangeCase> &info) { return std::string(info.param.name); });

TEST_F(WindowDeviceActionsTest, OldFirmwareAsksForAnUpdateAndCancelOpensNothing)
{
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.102"), row));
    Device *device = model()->deviceForRow(row);
    const int periodBefore = model()->pulserForDevice(device)->monitoringPeriod();
    dialogs.buttons << QStringLiteral("Cancel");
    model()->actionForRow(row, Model::ControllerAction)->setChecked(true);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.first().title, QStringLiteral("Firmware Update Needed"));
    EXPECT_EQ(dialogs.shown.first().icon, QMessageBox::Information);
    EXPECT_EQ(dialogs.shown.first().boxButtons.size(), 2);
    EXPECT_TRUE(dialogs.shown.first().boxButtons.contains(QStringLiteral("Update Firmware Now")));
    EXPECT_EQ(window->controllerWindow(device), nullptr);
    EXPECT_EQ(model()->pulserForDevice(device)->monitoringPeriod(), periodBefore);
    EXPECT_FALSE(model()->actionForRow(row, Model::ControllerAction)->isChecked());
}

// The model name is the amplifier's: in the question's text a "[*]" in it is text like any other.
TEST_F(WindowDeviceActionsTest, OldFirmwareQuestionNamesTheModelAsItIs)
{
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.102"), row));
    Device *device = model()->deviceForRow(row);
    const ZUBDeviceConfigRepo *repo = &ApplicationRepository::repository();
    ASSERT_NE(device->submitDeviceDataExtension(makeModelBlock(QStringLiteral("Rack [*] 2"), 0x12)), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return Zub::modelNameOrType(repo, device) == QStringLiteral("Rack [*] 2"); }, Wait_ms));
    dialogs.buttons << QStringLiteral("Cancel");
    model()->actionForRow(row, Model::ControllerAction)->setChecked(true);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.first().text.toStdString(),
              QStringLiteral("In order to work with this version of Rack [*] 2 Controller, the firmware on \"%1\" "
                             "needs an update.")
                  .arg(device->name())
                  .toStdString());
}

// The Controller button in the table, not only its action, comes back up when the question is cancelled.
TEST_F(WindowDeviceActionsTest, CancelledFirmwareQuestionLeavesTheControllerButtonUp)
{
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.102"), row));
    auto *view = window->findChild<QTableView *>(QStringLiteral("deviceTableView"));
    ASSERT_NE(view, nullptr);
    window->show();
    // Cells get their widgets when painted.
    view->grab();
    auto *button = qobject_cast<QPushButton *>(view->indexWidget(model()->index(row, Model::ControllerColumn)));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    ASSERT_FALSE(button->isChecked());

    dialogs.buttons << QStringLiteral("Cancel");
    button->click();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(window->controllerWindow(model()->deviceForRow(row)), nullptr);
    EXPECT_FALSE(model()->actionForRow(row, Model::ControllerAction)->isChecked());
    EXPECT_FALSE(button->isChecked());
}

// The question names the device as it is, also by a name that looks like markup.
TEST_F(WindowDeviceActionsTest, FirmwareQuestionShowsTheNameAsItIs)
{
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.102"), row));
    Device *device = model()->deviceForRow(row);
    const QString name = QStringLiteral("Rack <A> & <b>B</b>");
    ASSERT_NE(device->submitName(name), nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return device->name() == name; }, Wait_ms));
    QStringList seen;
    dialogs.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    dialogs.buttons << QStringLiteral("Cancel");
    model()->actionForRow(row, Model::ControllerAction)->setChecked(true);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().endsWith(QStringLiteral("the firmware on \"Rack <A> & <b>B</b>\" needs an update.")))
        << seen.first().toStdString();
}

// "Update Firmware Now" for a device below the USB drive limit takes the USB drive route. Whatever becomes of it,
// the device does not run new firmware before the user has restarted it, so no controller window opens on it:
// without a drive the update failed; with one, the user is told to restart the device.
TEST_F(WindowDeviceActionsTest, AfterTheUsbDriveRouteNoControllerOpens)
{
    ASSERT_TRUE(touch(QDir(dataDir()).filePath(QStringLiteral("firmware/amp-1-1-v1.0.2.0.sfwu")),
                      ")DAV)FWU" + TestFiles::driveImage(900)));
    int row = -1;
    ASSERT_NO_FATAL_FAILURE(startWindowWithFirmware(QStringLiteral("0.9.9.102"), row));
    Device *device = model()->deviceForRow(row);
    ASSERT_FALSE(window->firmwareRepository()->filename(device->deviceData()).isEmpty());
    const QString drive = m_home.filePath(QStringLiteral("drive"));
    ASSERT_TRUE(QDir().mkpath(drive));
    QAction *toggle = model()->actionForRow(row, Model::ControllerAction);

    for (const bool driveComes : {false, true}) {
        SCOPED_TRACE(driveComes ? "the drive comes" : "no drive");
        ASSERT_TRUE(touch(drive + QStringLiteral("/firmware.bin"), "old firmware"));
        auto volumes = std::make_shared<QList<StorageVolume>>();
        window->firmwareFlows()->setUsbDriveDialogSetup([volumes](SerialDriveFwuDialog &dialog) {
            dialog.setVolumeProvider(std::make_unique<TestVolumes>(volumes));
            dialog.setPollInterval(1);
        });
        QString shown;
        dialogs.otherModals = [&](QWidget *modal) {
            auto *dialog = qobject_cast<SerialDriveFwuDialog *>(modal);
            if (!dialog || dialog->pollsLeft() < 0)
                return;
            if (driveComes && volumes->isEmpty())
                volumes->append(TestVolumes::updateDrive(drive));
            if (dialog->buttonBox()->isEnabled()) {
                shown = dialog->message();
                dialog->accept();
            }
        };
        dialogs.shown.clear();
        dialogs.buttons = QStringList {QStringLiteral("Update Firmware Now")};
        toggle->setChecked(true);

        QStringList expected {QStringLiteral("Firmware Update Needed"), QStringLiteral("ZUB Firmware Update")};
        if (driveComes)
            expected << QStringLiteral("Device Restart Needed");
        EXPECT_EQ(dialogs.titles(), expected);
        EXPECT_EQ(shown.startsWith(QStringLiteral("The new firmware has successfully been copied")), driveComes)
            << shown.toStdString();
        EXPECT_EQ(window->controllerWindow(device), nullptr);
        EXPECT_FALSE(toggle->isChecked());
        dialogs.otherModals = nullptr;
    }
}

// A port without a device is listed above the amplifier and goes while the question is open: the update is still
// for the amplifier asked about, not for whatever now holds its row.
TEST_F(WindowDeviceActionsTest, AnUpdateAgreedToWhileTheRowsMoveStaysWithTheDevice)
{
    ASSERT_TRUE(touch(QDir(dataDir()).filePath(QStringLiteral("firmware/amp-1-1-v1.0.2.0.sfwu")),
                      ")DAV)FWU" + TestFiles::driveImage(900)));
    PtyPair idle(QStringLiteral("ttyIdleHost"), QStringLiteral("ttyIdleDevice"));
    ASSERT_TRUE(idle.start()) << idle.errorString().toStdString();
    ASSERT_TRUE(pty.start()) << pty.errorString().toStdString();
    m_portsGuard.reset();
    m_portsGuard = std::make_unique<EnvironmentGuard>("QUORLIN_SERIAL_PORTS",
                                                      QFile::encodeName(idle.pathA() + QLatin1Char(':') + pty.pathA()));
    ASSERT_TRUE(simulator.start({"--port", pty.pathB(), "--firmware-version", "0.9.9.102"}))
        << simulator.errorString().toStdString();
    makeWindow();
    const int row = waitForDeviceRow();
    ASSERT_EQ(row, 1);
    Device *device = model()->deviceForRow(row);
    window->firmwareFlows()->setUsbDriveDialogSetup([](SerialDriveFwuDialog &dialog) {
        dialog.setVolumeProvider(std::make_unique<TestVolumes>(std::make_shared<QList<StorageVolume>>()));
        dialog.setPollInterval(1);
    });
    dialogs.otherModals = [](QWidget *modal) {
        auto *dialog = qobject_cast<SerialDriveFwuDialog *>(modal);
        if (dialog && dialog->buttonBox()->isEnabled())
            dialog->accept();
    };
    bool moved = false;
    dialogs.beforeAnswer = [&](QMessageBox *box) {
        if (box->windowTitle() != QStringLiteral("Firmware Update Needed") || moved)
            return;
        idle.stop();
        moved = TestSupport::waitUntil([&] { return model()->rowOfDevice(device) == 0; }, Wait_ms);
    };
    dialogs.buttons = QStringList {QStringLiteral("Update Firmware Now")};

    model()->actionForRow(row, Model::ControllerAction)->setChecked(true);

    EXPECT_TRUE(moved);
    EXPECT_EQ(dialogs.titles(),
              (QStringList {QStringLiteral("Firmware Update Needed"), QStringLiteral("ZUB Firmware Update")}));
    EXPECT_EQ(window->controllerWindow(device), nullptr);
}

} // namespace test_windowdeviceactions
