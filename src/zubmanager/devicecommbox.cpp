/*
 * Sends single commands to the device picked in a combo box and prints the traffic in a read-only
 * terminal. The selected connection is held in one place, the command factory: onPortSelected()
 * writes it, and connection() reads it for the button states and for the filters on answers and
 * progress. Each button builds its command with the factory and passes it to send(), which prints
 * a line and queues the command on the exchanger. Whatever comes back arrives later through the
 * exchanger's signals.
 */
#include "zubmanager/devicecommbox.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"
#include "preset/devicepreset.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

namespace {
// The pulse keeps live mode with monitoring every half second.
constexpr quint8 MonitoringPeriod_cs = 50;
constexpr int PulseTimeoutUnit_ms = 100;
// The console prints every answer on its line, the connection pulses too, for as long as the application runs: it
// keeps the latest lines only.
constexpr int TerminalLines = 10000;
} // namespace

// The exchanger, the preset manager and the model must not be null: the manager's repo is read in
// the initialiser list already, and the other two are connected below. The factory starts with an
// empty connection until a row is selected.
DeviceCommBox::DeviceCommBox(SlipDataExchanger *exchanger, PresetManager *presetManager,
                             ZubDeviceOverviewModel *model, QWidget *parent)
    : QGroupBox(parent)
    , m_presetManager(presetManager)
    , m_converter(new BinaryConverter(presetManager->repo(), this))
    , m_exchanger(exchanger)
    , m_factory(std::make_unique<V2DeviceCommandFactory>(ConnectionInfo(), 1, 0))
{
    // Has to come first, as the connections below need the widgets.
    setupUi();
    portSelector->setModel(model);
    portSelector->setModelColumn(ZubDeviceOverviewModel::ConnectionColumn);

    connect(portSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { onPortSelected(); });
    // A device found again on another line keeps its row: the commands follow it, not the line it left.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Without a selection the row is -1 and lies before the changed range. The columns
                // are not looked at, so a change in any of them reads the connection again.
                const int row = portSelector->currentIndex();
                if (row >= topLeft.row() && row <= bottomRight.row())
                    onPortSelected();
            });
    // Has to follow setModel() above: Qt calls slots in the order of their connection, and the
    // combo box must have handled a removal before this box corrects the selection.
    keepSelectionOfRemovedRow(model);
    connect(presetListButton, &QPushButton::clicked, this, [this] { sendPresetListReq(); });
    connect(devDataButton, &QPushButton::clicked, this, [this] { sendDeviceDataReq(); });
    connect(sendPresetButton, &QPushButton::clicked, this, [this] { sendPresetTransferCmd(); });
    connect(resetFlashButton, &QPushButton::clicked, this, [this] { sendResetFlashCmd(); });
    connect(recallPresetButton, &QPushButton::clicked, this, [this] { sendRecallPresetCmd(); });
    connect(rebootButton, &QPushButton::clicked, this, [this] { sendRebootCmd(); });
    connect(connPulseButton, &QPushButton::clicked, this, [this] { sendConnectionPulse(); });
    // The signals report the exchanger's whole traffic, not just the commands of this box, so the
    // print methods filter it themselves.
    connect(exchanger, &DeviceCommunicator::receivedResponse, this,
            [this](const DeviceCommand &cmd, AbstractHeaderPtr header, const QByteArray &blockData) {
                printResponse(cmd, header, blockData);
            });
    connect(exchanger, &DeviceCommunicator::receivedNonResponse, this,
            [this](const BasicHeader &header) { printNonResponse(header); });
    connect(exchanger, &DeviceCommunicator::cmdProgressed, this,
            [this](const DeviceCommand &cmd, double progress) { printProgress(cmd, progress); });
    connect(exchanger, &DeviceCommunicator::cmdTimedOut, this,
            [this](const DeviceCommand &cmd) { printTimeout(cmd); });
    // setModel() may have selected a row before the signal was connected; this call takes that row
    // over and sets the buttons.
    onPortSelected();
}

// Defined here because the unique_ptr needs the complete factory type to delete it, and the header
// only declares that class.
DeviceCommBox::~DeviceCommBox() = default;

void DeviceCommBox::setupUi()
{
    setTitle(tr("Device"));
    auto *layout = new QVBoxLayout(this);
    portSelector = new QComboBox(this);
    portSelector->setObjectName(QStringLiteral("portSelector"));
    nonResponseBox = new QCheckBox(tr("Show Non-Responses"), this);
    nonResponseBox->setObjectName(QStringLiteral("nonResponseBox"));
    debugTerminal = new QPlainTextEdit(this);
    debugTerminal->setObjectName(QStringLiteral("debugTerminal"));
    debugTerminal->setReadOnly(true);
    // The limit counts paragraphs, not calls: an answer with block data takes at least five (a
    // blank one, the heading, the header, "BlockData:" and the hex line).
    debugTerminal->setMaximumBlockCount(TerminalLines);
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    // The group box is the parent from the start, so it owns the buttons even before the grid
    // joins the outer layout at the end.
    auto makeButton = [this](const QString &name, const QString &text, int row, int column) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        gridLayout->addWidget(button, row, column);
        return button;
    };
    presetIdxBox = new QSpinBox(this);
    presetIdxBox->setObjectName(QStringLiteral("presetIdxBox"));
    // The range is that of the quint8 the commands take, so the casts in the send methods lose
    // nothing. The same holds for the component number below.
    presetIdxBox->setRange(0, 255);
    presetIdxBox->setValue(0);
    gridLayout->addWidget(presetIdxBox, 0, 0);
    sendPresetButton = makeButton(QStringLiteral("sendPresetButton"), tr("Snd Pre"), 0, 1);
    recallPresetButton = makeButton(QStringLiteral("recallPresetButton"), tr("Recall"), 0, 2);
    devDataButton = makeButton(QStringLiteral("devDataButton"), tr("Dev Data"), 1, 0);
    resetFlashButton = makeButton(QStringLiteral("resetFlashButton"), tr("Res Flash"), 1, 1);
    presetListButton = makeButton(QStringLiteral("presetListButton"), tr("Pre List"), 1, 2);
    rebootButton = makeButton(QStringLiteral("rebootButton"), tr("Reboot"), 2, 0);
    connPulseButton = makeButton(QStringLiteral("connPulseButton"), tr("Conn Pulse"), 2, 1);
    componentNoBox = new QSpinBox(this);
    componentNoBox->setObjectName(QStringLiteral("componentNoBox"));
    componentNoBox->setRange(0, 255);
    componentNoBox->setValue(254);
    componentNoBox->setPrefix(QStringLiteral("comp #"));
    gridLayout->addWidget(componentNoBox, 2, 2);

    layout->addWidget(portSelector);
    layout->addWidget(nonResponseBox);
    layout->addWidget(debugTerminal);
    layout->addLayout(gridLayout);
}

// The combo box hands the selection of a removed row to a neighbour, whose device nobody chose for the next command.
// The selection follows its line to the row that holds it now (a device found on it), else it is cleared.
void DeviceCommBox::keepSelectionOfRemovedRow(ZubDeviceOverviewModel *model)
{
    // The port has to be noted before the removal, while the row can still be asked for it.
    // Example: with row 2 selected, removing rows 1 to 3 notes its port; removing rows 3 to 4
    // notes nothing.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, model](const QModelIndex &parent, int first, int last) {
                const int row = portSelector->currentIndex();
                if (!parent.isValid() && row >= first && row <= last)
                    m_removedSelection = model->portForRow(row);
            });
    // Connected after the combo box's own handler, so this one has the last word.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this, model] {
        // No port was noted, so the selected row was not among those removed and the combo box
        // keeps its selection by itself.
        if (!m_removedSelection)
            return;
        // Copied and reset before the selection changes, because that change runs other handlers,
        // which should find no removal pending.
        const SerialPortInfo port = *m_removedSelection;
        m_removedSelection.reset();
        portSelector->setCurrentIndex(port.isNull() ? -1 : model->rowOfPort(port));
        // Called explicitly, since setCurrentIndex() emits nothing when the index stays the same,
        // although another row may stand at that index by now.
        onPortSelected();
    });
}

ConnectionInfo DeviceCommBox::connection() const
{
    return m_factory->connectionInfo();
}

void DeviceCommBox::onPortSelected()
{
    // Without a selection the data is invalid, and the connection becomes an empty one, which
    // turns the buttons off.
    const QVariant data = portSelector->currentData(Qt::UserRole);
    ConnectionInfo info = data.canConvert<ConnectionInfo>() ? data.value<ConnectionInfo>() : ConnectionInfo();
    // A device whose line went keeps its row without a port but still names the line, where another device may
    // be plugged in by now.
    const auto *model = qobject_cast<const ZubDeviceOverviewModel *>(portSelector->model());
    const int row = portSelector->currentIndex();
    // Only a connection that names a serial port is checked against the row; one without is taken
    // as it stands.
    if (model && row >= 0 && !info.serialPort.isNull() && model->portForRow(row).isNull())
        info = ConnectionInfo();
    // Stored before the buttons are updated, as updateButtonState() reads the connection back from
    // the factory.
    m_factory->setConnectionInfo(info);
    updateButtonState();
}

void DeviceCommBox::updateButtonState()
{
    const ConnectionInfo info = connection();
    // Either a serial port or a host address is enough to send.
    const bool enabled = !info.serialPort.isNull() || !info.hostAddress.isNull();
    for (QPushButton *button : {sendPresetButton, recallPresetButton, devDataButton, resetFlashButton,
                                presetListButton, rebootButton, connPulseButton})
        button->setEnabled(enabled);
}

void DeviceCommBox::append(const QString &text)
{
    debugTerminal->appendPlainText(text);
}

void DeviceCommBox::send(const QString &text, const DeviceCommand &cmd)
{
    // Printed before the command is queued, so the line stands above any dots and answers that
    // belong to it.
    append(text);
    m_exchanger->queueCmd(cmd);
}

void DeviceCommBox::sendPresetListReq()
{
    // The factory returns a list here; the console sends only its first command, and likewise for
    // the device data and the flash reset.
    send(tr("\nSending preset list request..."), m_factory->retrievePresetListCmds().value(0));
}

void DeviceCommBox::sendDeviceDataReq()
{
    send(tr("\nSending device data request..."), m_factory->retrieveDeviceDataCmds().value(0));
}

// Converts a renamed copy of the working preset and sends the image. Without a working preset, or
// when the conversion fails, the announcement is still printed, followed by the reason, and
// nothing is queued.
void DeviceCommBox::sendPresetTransferCmd()
{
    const int index = presetIdxBox->value();
    const int component = componentNoBox->value();
    const QString text = tr("\nSending preset idx %1 to component #%2...").arg(index).arg(component);
    const DevicePreset *working = m_presetManager->workingPreset();
    if (!working) {
        append(text);
        append(tr("No working preset: nothing sent."));
        return;
    }
    // Renaming a copy leaves the working preset's own name alone. The unique_ptr frees the copy on
    // every way out, an exception included.
    std::unique_ptr<DevicePreset> copy(working->clone());
    // The row's name where the preset has one; the device takes only names that it can store.
    const QString rowName = m_presetManager->workingPresetName();
    copy->setName(DevicePreset::makeValidName(rowName.isEmpty() ? copy->getName() : rowName));
    QByteArray image;
    // Caught here because this runs as a slot, and Qt does not support exceptions that pass
    // through its event loop.
    try {
        image = m_converter->convertPresetToBinary(copy.get());
    } catch (const std::exception &e) {
        append(text);
        append(tr("The working preset cannot be converted: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    send(text, m_factory->sendPresetCmd(quint8(index), image, quint8(component), false));
}

void DeviceCommBox::sendResetFlashCmd()
{
    send(tr("\nSending reset flash command..."), m_factory->eraseFlashCmds().value(0));
}

void DeviceCommBox::sendRecallPresetCmd()
{
    const int index = presetIdxBox->value();
    send(tr("\nSending recall idx %1...").arg(index), m_factory->recallPresetCmd(quint8(index), false, false));
}

void DeviceCommBox::sendRebootCmd()
{
    send(tr("\nSending reboot command..."), m_factory->switchToBootloaderCmd(false));
}

void DeviceCommBox::sendConnectionPulse()
{
    // The preset index box doubles as the timeout, in steps of 100 ms: 20 gives 2000 ms and prints
    // as "2s". The largest value, 255, gives 25500 and still fits the quint16. The monitoring
    // period of 50 prints as "0.5s".
    const int timeout_ms = presetIdxBox->value() * PulseTimeoutUnit_ms;
    send(tr("\nSending Connection Pulse: timeout=%1s, monitoringPeriod=%2s")
             .arg(timeout_ms / 1000.0, 0, 'g', 6)
             .arg(MonitoringPeriod_cs / 100.0, 0, 'g', 6),
         m_factory->liveModePulseCmd(quint16(timeout_ms), MonitoringPeriod_cs));
}

void DeviceCommBox::printResponse(const DeviceCommand &cmd, AbstractHeaderPtr header, const QByteArray &blockData)
{
    // Compares by serial port alone: the connection is rebuilt from the port, so other fields of
    // the command's own connection play no part. Answers to commands that others sent on the
    // selected line pass as well.
    if (cmd.connectionInfo.serialPort.isNull() || ConnectionInfo(cmd.connectionInfo.serialPort) != connection())
        return;
    append(tr("\nResponse received from %1:").arg(cmd.connectionInfo.serialPort.portName()));
    // A missing header prints as an empty line.
    append(header ? BasicHeader(header->data()).toString() : QString());
    append(blockData.isEmpty() ? tr("No Block Data.")
                               : tr("BlockData:\n%1").arg(QString::fromLatin1(blockData.toHex())));
}

// The signal brings a header but no connection, so these cannot be filtered by the selected port;
// the check box is the only switch.
void DeviceCommBox::printNonResponse(const BasicHeader &header)
{
    if (nonResponseBox->isChecked())
        append(tr("\nNon-Response: %1").arg(header.toString()));
}

void DeviceCommBox::printProgress(const DeviceCommand &cmd, double)
{
    if (cmd.connectionInfo != connection())
        return;
    // appendPlainText() would start a new line for each dot. Inserting at the end lets them run on
    // behind the last line, and the move is needed because a click in the terminal puts the cursor
    // elsewhere.
    debugTerminal->moveCursor(QTextCursor::End);
    debugTerminal->insertPlainText(QStringLiteral("."));
}

void DeviceCommBox::printTimeout(const DeviceCommand &cmd)
{
    qDebug().noquote() << cmd.toString() << "timed out.";
    append(tr("%1 timed out.").arg(cmd.toString()));
}
