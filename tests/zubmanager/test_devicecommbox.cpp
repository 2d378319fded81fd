#include "managerwindowfixture.h"

#include "comm/base/slipdataexchanger.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/fakecommunicator.h"
#include "comm/simplecommandrequest.h"
#include "communication/zubdevicemanager.h"
#include "preset/devicepreset.h"
#include "support/eventloop.h"
#include "support/localecodecguard.h"
#include "support/ptypair.h"
#include "support/slipptydevice.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubmanager/devicecommbox.h"
#include "zubmanager/devtools.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextDocument>

namespace test_devicecommbox {

namespace {

constexpr int Wait_ms = TestSupport::WillHappenMs;

// The device manager numbers its queries from here; the console from 0.
constexpr quint16 FirstManagerSeqNo = 5000;

bool isConsoleMessage(const BasicHeader &header)
{
    return header.seqNo() < FirstManagerSeqNo && !header.isFlagSet(BasicHeader::RES);
}

// A device end that answers every command at once with an empty answer.
QList<QByteArray> answerEverything(const BasicHeader &received)
{
    if (received.isFlagSet(BasicHeader::RES))
        return {};
    BasicHeader answer(received.data().left(BasicHeader::HeaderSize));
    answer.clearFlags();
    answer.setFlag(BasicHeader::RES, true);
    answer.addByteArray(QByteArray(4, '\0'));
    return {answer.data()};
}

// The console of the developer tools, with two serial lines listed in the device table: "ttyHost" and "ttyOther".
class DeviceCommBoxTest : public ManagerWindowTest
{
protected:
    void SetUp() override
    {
        ManagerWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        for (PtyPair *pair : {&pty, &other}) {
            ASSERT_TRUE(pair->start()) << pair->errorString().toStdString();
            devices.push_back(std::make_unique<SlipPtyDevice>(pair->pathB()));
            ASSERT_TRUE(devices.back()->isOpen());
            devices.back()->script = answerEverything;
        }
    }

    void makeConsole(bool withPorts)
    {
        m_portsGuard.reset();
        m_portsGuard = std::make_unique<EnvironmentGuard>(
            "QUORLIN_SERIAL_PORTS", withPorts ? QFile::encodeName(pty.pathA() + ':' + other.pathA()) : QByteArray());
        makeWindow(true);
        box = window->devTools()->commBox();
        if (withPorts) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return box->portSelector->count() == 2; }, Wait_ms));
            box->portSelector->setCurrentIndex(box->portSelector->findText(QStringLiteral("ttyHost")));
            ASSERT_EQ(box->portSelector->currentText(), QStringLiteral("ttyHost"));
        }
    }
    QList<QPushButton *> buttons() const
    {
        return {box->sendPresetButton, box->recallPresetButton, box->devDataButton, box->resetFlashButton,
                box->presetListButton, box->rebootButton, box->connPulseButton};
    }
    // The console's next message on a line (0 "ttyHost", 1 "ttyOther").
    BasicHeader nextConsoleMessage(size_t line = 0)
    {
        BasicHeader found;
        TestSupport::waitUntil(
            [&] {
                QList<QByteArray> &received = devices.at(line)->received;
                while (!received.isEmpty()) {
                    const BasicHeader header(received.takeFirst());
                    if (isConsoleMessage(header)) {
                        found = header;
                        return true;
                    }
                }
                return false;
            },
            Wait_ms);
        return found;
    }
    QString terminal() const { return box->debugTerminal->toPlainText(); }
    static void identify(DirectlyConnectedDevice &device)
    {
        tDeviceData record;
        record.setTypeId(130);
        record.setFirmwareVersion(FirmwareVersionNumber(1, 2, 0, 0));
        record.setName(QStringLiteral("Direct"));
        device.init(DeviceData(record), nullptr, nullptr, 1, DeviceDataExtension());
    }

    PtyPair pty {QStringLiteral("ttyHost"), QStringLiteral("ttyDevice")};
    PtyPair other {QStringLiteral("ttyOther"), QStringLiteral("ttyOtherDevice")};
    std::vector<std::unique_ptr<SlipPtyDevice>> devices;
    DeviceCommBox *box = nullptr;
};

TEST_F(DeviceCommBoxTest, EmptyTableDisablesEveryButton)
{
    makeConsole(false);
    EXPECT_EQ(box->portSelector->count(), 0);
    EXPECT_TRUE(box->connection().serialPort.isNull());
    for (QPushButton *button : buttons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
}

TEST_F(DeviceCommBoxTest, EachButtonSendsItsCommandToTheSelectedPort)
{
    makeConsole(true);
    for (QPushButton *button : buttons())
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(box->connection().serialPort.portName(), QStringLiteral("ttyHost"));

    const struct
    {
        QPushButton *button;
        int index;
        const char *text;
        quint8 msgType;
        bool request;
        quint8 component;
        const char *msgData;
    } cases[] = {
        {box->presetListButton, 0, "Sending preset list request...", 3, true, 0, "00000000"},
        {box->devDataButton, 0, "Sending device data request...", 2, true, 0, "00000000"},
        {box->resetFlashButton, 0, "Sending reset flash command...", 7, false, 255, "00000000"},
        {box->recallPresetButton, 255, "Sending recall idx 255...", 4, false, 255, "0000ff00"},
        {box->rebootButton, 0, "Sending reboot command...", 12, false, 255, "00000000"},
        {box->connPulseButton, 255, "Sending Connection Pulse: timeout=25.5s, monitoringPeriod=0.5s", 9, false, 255,
         "00009c6332000000"},
        {box->connPulseButton, 0, "Sending Connection Pulse: timeout=0s, monitoringPeriod=0.5s", 9, false, 255,
         "0000000032000000"},
    };
    for (const auto &c : cases) {
        box->presetIdxBox->setValue(c.index);
        c.button->click();
        EXPECT_TRUE(terminal().endsWith(QStringLiteral("\n") + QLatin1String(c.text))) << c.text;
        const BasicHeader sent = nextConsoleMessage();
        EXPECT_EQ(sent.msgType(), c.msgType) << c.text;
        EXPECT_TRUE(sent.isFlagSet(BasicHeader::EXP)) << c.text;
        EXPECT_EQ(sent.isFlagSet(BasicHeader::REQ), c.request) << c.text;
        EXPECT_EQ(sent.componentId(), c.component) << c.text;
        EXPECT_EQ(sent.msgData().toHex(), QByteArray(c.msgData)) << c.text;
        // The device's answer is printed.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return terminal().endsWith(QStringLiteral("No Block Data.")); },
                                           Wait_ms))
            << c.text;
        EXPECT_TRUE(terminal().contains(QStringLiteral("\nResponse received from ttyHost:\n")));
    }
}

TEST_F(DeviceCommBoxTest, PresetTransferSendsTheWorkingPresetToTheChosenComponent)
{
    makeConsole(true);
    box->presetIdxBox->setValue(3);
    box->sendPresetButton->click();
    EXPECT_TRUE(terminal().endsWith(QStringLiteral("Sending preset idx 3 to component #254...")));
    EXPECT_FALSE(terminal().contains(QStringLiteral("No working preset")));
    const BasicHeader sent = nextConsoleMessage();
    EXPECT_EQ(sent.msgType(), BasicHeader::MsgPresetTransfer);
    EXPECT_EQ(sent.componentId(), 254);
}

// The refusal quotes the name as the user wrote it, whatever the locale's codec.
TEST_F(DeviceCommBoxTest, APresetNameTheDeviceCannotStoreIsQuotedAsItIsUnderALatin1Locale)
{
    const LocaleCodecGuard latin1("ISO-8859-1");
    makeConsole(true);
    PresetManager *presets = window->presetManager();
    ASSERT_NE(presets->workingPreset(), nullptr);
    const QString name = QStringLiteral("Bühne Ω");
    const int row = presets->workingPresetAddr().row;
    if (row >= 0)
        ASSERT_TRUE(presets->presetListModel()->renamePresetInRow(row, name));
    else
        presets->workingPreset()->setName(name);
    box->sendPresetButton->click();
    EXPECT_TRUE(terminal().contains(QStringLiteral("The working preset cannot be converted: ")))
        << terminal().toStdString();
    EXPECT_TRUE(terminal().contains(QStringLiteral("The value %1 of device/name").arg(name)))
        << terminal().toStdString();
}

TEST_F(DeviceCommBoxTest, OnlyTheSelectedPortsAnswersPrint)
{
    makeConsole(true);
    SlipDataExchanger *exchanger = window->deviceManager()->slipDataExchanger();
    QStringList answeredPorts;
    QObject::connect(exchanger, &DeviceCommunicator::receivedResponse, box, [&](const DeviceCommand &cmd) {
        answeredPorts << cmd.connectionInfo.serialPort.portName();
    });

    // Sent to ttyOther, answered after the selection went back to ttyHost.
    box->portSelector->setCurrentIndex(box->portSelector->findText(QStringLiteral("ttyOther")));
    box->devDataButton->click();
    box->portSelector->setCurrentIndex(box->portSelector->findText(QStringLiteral("ttyHost")));
    box->debugTerminal->clear();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answeredPorts.contains(QStringLiteral("ttyOther")); }, Wait_ms));
    EXPECT_FALSE(terminal().contains(QStringLiteral("ttyOther"))) << terminal().toStdString();

    box->devDataButton->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return terminal().contains(QStringLiteral("No Block Data.")); }, Wait_ms));
    EXPECT_TRUE(terminal().contains(QStringLiteral("Response received from ttyHost:")));
}

// The console lives as long as the main window and prints every answer on its line, the connection pulses of days
// included: what it keeps stays level, and the newest answer is still at its end.
TEST_F(DeviceCommBoxTest, TerminalStaysLevelOverDaysOfAnswers)
{
    makeConsole(true);
    SlipDataExchanger *exchanger = window->deviceManager()->slipDataExchanger();
    DeviceCommand cmd;
    cmd.connectionInfo = box->connection();
    ASSERT_FALSE(cmd.connectionInfo.serialPort.isNull());
    const auto answer = [&](int seqNo) {
        BasicHeader header;
        header.setFlag(BasicHeader::RES, true);
        header.setSeqNo(quint16(seqNo));
        emit exchanger->receivedResponse(cmd, AbstractHeaderPtr(QSharedPointer<BasicHeader>::create(header)),
                                         QByteArray());
    };
    const auto lineCount = [&] { return box->debugTerminal->document()->blockCount(); };

    constexpr int Answers = 4000;
    for (int i = 0; i < Answers; ++i)
        answer(i);
    const int afterFirstRun = lineCount();
    for (int i = 0; i < Answers; ++i)
        answer(Answers + i);
    EXPECT_EQ(lineCount(), afterFirstRun);
    EXPECT_TRUE(terminal().endsWith(QStringLiteral("seqNo: 0x%1\nNo Block Data.").arg(2 * Answers - 1, 0, 16)))
        << terminal().right(200).toStdString();
}

// A device found again on another line keeps its row: commands to the selected row go to that line, not to the one
// it left, where another device may be found by now.
TEST_F(DeviceCommBoxTest, CommandsFollowTheSelectedDeviceToItsNewLine)
{
    makeConsole(true);
    const SerialPortInfo host = SerialPortInfo::fromPath(pty.pathA());
    const SerialPortInfo otherLine = SerialPortInfo::fromPath(other.pathA());
    FakeCommunicator transport;
    DirectlyConnectedDevice device(&transport, ConnectionInfo(host), 77, AbstractHeader::V2);
    identify(device);
    window->deviceManager()->injectDevice(&device);
    ASSERT_EQ(window->deviceTableModel()->rowOfDevice(&device), box->portSelector->currentIndex());

    device.setContactData(ConnectionInfo(otherLine), AbstractHeader::V2);
    window->deviceManager()->injectDevice(&device);
    ASSERT_EQ(window->deviceTableModel()->rowOfDevice(&device), box->portSelector->currentIndex());
    ASSERT_EQ(box->portSelector->currentText(), QStringLiteral("ttyOther"));

    devices.front()->received.clear();
    box->devDataButton->click();
    EXPECT_EQ(nextConsoleMessage(1).msgType(), BasicHeader::MsgDeviceData);
    EXPECT_EQ(box->connection(), ConnectionInfo(otherLine));
    // The command has gone to one line only.
    for (const QByteArray &message : qAsConst(devices.front()->received)) {
        const BasicHeader header(message);
        EXPECT_FALSE(isConsoleMessage(header))
            << "sent to the line the device left: " << header.toString().toStdString();
    }
    window.reset();
}

// The selected line goes away (unplugged): the console must not pass the selection on to a neighbouring row, whose
// device nobody chose for the next "Res Flash" or "Reboot".
TEST_F(DeviceCommBoxTest, SelectionOfALineThatGoesIsNotPassedToAnother)
{
    makeConsole(true);
    box->portSelector->setCurrentIndex(box->portSelector->findText(QStringLiteral("ttyOther")));
    ASSERT_EQ(box->connection().serialPort.portName(), QStringLiteral("ttyOther"));

    other.stop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return box->portSelector->count() == 1; }, Wait_ms));
    EXPECT_EQ(box->portSelector->currentIndex(), -1) << box->portSelector->currentText().toStdString();
    EXPECT_TRUE(box->connection().serialPort.isNull());
    for (QPushButton *button : buttons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();

    // Chosen again by the user, the remaining line takes commands as before.
    box->portSelector->setCurrentIndex(box->portSelector->findText(QStringLiteral("ttyHost")));
    box->devDataButton->click();
    EXPECT_EQ(nextConsoleMessage(0).msgType(), BasicHeader::MsgDeviceData);
}

// A device found on the selected raw line takes the line into its own row: the selection goes with the line.
TEST_F(DeviceCommBoxTest, SelectionFollowsItsLineIntoADevicesRow)
{
    makeConsole(true);
    const SerialPortInfo host = SerialPortInfo::fromPath(pty.pathA());
    const SerialPortInfo otherLine = SerialPortInfo::fromPath(other.pathA());
    FakeCommunicator transport;
    DirectlyConnectedDevice device(&transport, ConnectionInfo(otherLine), 77, AbstractHeader::V2);
    identify(device);
    window->deviceManager()->injectDevice(&device);
    const int deviceRow = window->deviceTableModel()->rowOfDevice(&device);
    ASSERT_GE(deviceRow, 0);

    // The device is found on ttyHost, which the user has selected; its row moves there and the raw row goes.
    box->portSelector->setCurrentIndex(box->portSelector->findText(QStringLiteral("ttyHost")));
    const int rawRow = box->portSelector->currentIndex();
    ASSERT_NE(rawRow, deviceRow);
    device.setContactData(ConnectionInfo(host), AbstractHeader::V2);
    window->deviceManager()->injectDevice(&device);
    EXPECT_EQ(box->portSelector->currentIndex(), window->deviceTableModel()->rowOfDevice(&device));
    EXPECT_EQ(box->connection(), ConnectionInfo(host));
    window.reset();
}

// A device whose line goes keeps its row, shown offline without a port; the console must not go on sending to the
// line it left, where another device may be plugged in next.
TEST_F(DeviceCommBoxTest, DeviceThatLeftItsLineTakesNoCommands)
{
    makeConsole(true);
    FakeCommunicator transport;
    DirectlyConnectedDevice device(&transport, ConnectionInfo(SerialPortInfo::fromPath(other.pathA())), 77,
                                   AbstractHeader::V2);
    identify(device);
    window->deviceManager()->injectDevice(&device);
    const int row = window->deviceTableModel()->rowOfDevice(&device);
    ASSERT_GE(row, 0);
    box->portSelector->setCurrentIndex(row);
    ASSERT_EQ(box->connection().serialPort.portName(), QStringLiteral("ttyOther"));

    other.stop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return window->deviceTableModel()->portForRow(row).isNull(); }, Wait_ms));
    EXPECT_EQ(box->portSelector->currentIndex(), row);
    EXPECT_TRUE(box->connection().serialPort.isNull());
    for (QPushButton *button : buttons())
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    window.reset();
}

// A device object on the selected line numbers its commands on its own. The console's command must not pass for the
// device's: the device end answers the console's reboot but never the device's flash erase, which has to fail.
TEST_F(DeviceCommBoxTest, ConsoleCommandIsNotTakenForADevicesCommandOnTheSameLine)
{
    makeConsole(true);
    SlipDataExchanger *exchanger = window->deviceManager()->slipDataExchanger();
    exchanger->setAnswerTimeout(100);
    exchanger->setMaxResends(0);
    devices.front()->script = [](const BasicHeader &received) {
        return received.msgType() == BasicHeader::MsgEraseFlash ? QList<QByteArray>() : answerEverything(received);
    };
    DirectlyConnectedDevice device(exchanger, box->connection(), 77, AbstractHeader::V2);
    identify(device);

    box->rebootButton->click();
    SimpleCommandRequest *erase = device.eraseFlashMemory();
    QSignalSpy finished(erase, &BasicRequest::finished);
    QSignalSpy failed(erase, &BasicRequest::failed);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished.count() + failed.count() > 0; }, Wait_ms));
    EXPECT_EQ(finished.count(), 0);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<BasicRequest::FailureReason>(), BasicRequest::TimedOut);
    // The console's own command was answered, and the answer printed.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return terminal().contains(QStringLiteral("No Block Data.")); }, Wait_ms))
        << terminal().toStdString();
}

TEST_F(DeviceCommBoxTest, CommandWithoutAnswerIsReportedAsTimedOut)
{
    makeConsole(true);
    window->deviceManager()->slipDataExchanger()->setAnswerTimeout(50);
    window->deviceManager()->slipDataExchanger()->setMaxResends(0);
    devices.front()->script = nullptr;
    box->rebootButton->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return terminal().endsWith(QStringLiteral(" timed out.")); }, Wait_ms))
        << terminal().toStdString();
    EXPECT_TRUE(terminal().contains(QStringLiteral("type=0xc"))) << terminal().toStdString();
}

TEST_F(DeviceCommBoxTest, UnsolicitedMessagesPrintOnlyWhenAskedFor)
{
    makeConsole(true);
    SlipDataExchanger *exchanger = window->deviceManager()->slipDataExchanger();
    QSignalSpy nonResponses(exchanger, &DeviceCommunicator::receivedNonResponse);
    // The line is open once the console has sent something over it.
    box->devDataButton->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return terminal().contains(QStringLiteral("No Block Data.")); }, Wait_ms));

    for (const bool shown : {false, true}) {
        box->nonResponseBox->setChecked(shown);
        box->debugTerminal->clear();
        BasicHeader message;
        message.setMsgType(BasicHeader::MsgMonitoring);
        message.setSeqNo(quint16(700 + int(shown)));
        message.addByteArray(QByteArray(8, '\x11'));
        const int before = nonResponses.count();
        devices.front()->sendPayload(message.data());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return nonResponses.count() > before; }, Wait_ms));
        EXPECT_EQ(terminal().contains(QStringLiteral("\nNon-Response: ")), shown) << terminal().toStdString();
    }
}

} // namespace

} // namespace test_devicecommbox
