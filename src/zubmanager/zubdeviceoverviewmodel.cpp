/*
 * Presents the serial ports and devices reported by the device manager as a table whose rows hold
 * a port, a device or both, together with a set of actions of their own. refreshPorts() and
 * onDeviceFound() add, join and remove rows as the manager's signals arrive. Views read through
 * data() and flags(), which ask the device at each call, and setData() turns a picked preset or
 * input into a request to the device. The device's signals then lead to dataChanged(), which makes
 * the views read again. Row numbers shift when rows go, so slots and actions look their row up at
 * the moment they need it.
 */
#include "zubdeviceoverviewmodel.h"

#include "comm/base/connectioninfo.h"
#include "comm/connectionpulser.h"
#include "comm/device.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "communication/zubdevicemanager.h"
#include "modelgui/palette.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QFontMetrics>
#include <QSize>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {

// Indexed by column number, so the entries must stand in the order of the columns.
// ZubDeviceOverviewDelegate compares these words: an empty one is painted as plain text, and one
// it does not know is treated like "menu".
const char *const editorKinds[ZubDeviceOverviewModel::ColumnCount]
    = {"", "", "connection", "valuelist", "valuelist", "button", "menu"};

// The menu of the Menu column, top to bottom.
const ZubDeviceOverviewModel::ActionId menuOrder[] = {
    ZubDeviceOverviewModel::ShowDeviceInfoAction,
    ZubDeviceOverviewModel::RefreshDeviceAction,
    ZubDeviceOverviewModel::SeparatorAction1,
    ZubDeviceOverviewModel::UploadDddAction,
    ZubDeviceOverviewModel::UploadProjectAction,
    ZubDeviceOverviewModel::SeparatorAction2,
    ZubDeviceOverviewModel::UpdateFirmwareAction,
    ZubDeviceOverviewModel::UploadCustomFirmwareAction,
    ZubDeviceOverviewModel::SwitchToFirmwareUpdateAction,
    ZubDeviceOverviewModel::EraseFlashAction,
    ZubDeviceOverviewModel::ChangeVendorIdAction,
    ZubDeviceOverviewModel::SendVendorDataAction,
};

} // namespace

// The manager must not be null, and neither may the repository, which is used without a check once
// a device is listed. Ports known already get rows without a device; deviceFound() fills them
// later.
ZubDeviceOverviewModel::ZubDeviceOverviewModel(ZubDeviceManager *deviceManager, ZUBDeviceConfigRepo *repo,
                                               bool developerMode, QObject *parent)
    : QAbstractTableModel(parent)
    , m_deviceManager(deviceManager)
    , m_repo(repo)
    , m_developerMode(developerMode)
{
    for (const SerialPortInfo &port : m_deviceManager->activeSerialPorts()) {
        m_rows.append({port, nullptr, {}});
        const int row = m_rows.size() - 1;
        // updateActionsForRow() reads the actions by id, so they must be stored in the row first.
        // No insert signals are sent, as no view can be attached to a model still being built.
        m_rows[row].actions = buildActionsForRow(row);
        updateActionsForRow(row);
    }
    connect(m_deviceManager, &ZubDeviceManager::activeSerialPortsChanged, this, &ZubDeviceOverviewModel::refreshPorts);
    connect(m_deviceManager, &ZubDeviceManager::deviceFound, this, &ZubDeviceOverviewModel::onDeviceFound);
    connect(m_deviceManager, &ZubDeviceManager::portBusyStateChanged, this,
            &ZubDeviceOverviewModel::onPortBusyStateChanged);
}

// The actions are children of the model as well; a deleted child leaves its parent's list, so none
// is deleted twice.
ZubDeviceOverviewModel::~ZubDeviceOverviewModel()
{
    for (const Row &row : qAsConst(m_rows))
        qDeleteAll(row.actions);
}

int ZubDeviceOverviewModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children: a valid parent must give 0, or the model would look like a tree.
    return parent.isValid() ? 0 : m_rows.size();
}

int ZubDeviceOverviewModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

// The row must exist, as there is no range check. The result is null for a port on which no device
// has been identified.
Device *ZubDeviceOverviewModel::deviceForRow(int row) const
{
    return m_rows.at(row).device;
}

SerialPortInfo ZubDeviceOverviewModel::portForRow(int row) const
{
    return m_rows.at(row).port;
}

int ZubDeviceOverviewModel::rowOfDevice(const Device *device) const
{
    // Rows with only a port hold a null device, so a search for null would find the first of them
    // instead of nothing.
    if (!device)
        return -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).device == device)
            return row;
    }
    return -1;
}

// Rows that lost their port, or never had one, hold a null port. onDeviceFound() therefore does
// not search for a null port, which could lead to a row that has nothing to do with the device.
int ZubDeviceOverviewModel::rowOfPort(const SerialPortInfo &port) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).port == port)
            return row;
    }
    return -1;
}

// The average width with an allowance of 30 percent: an average of 7 pixels gives 9.1, rounded to
// 9.
int ZubDeviceOverviewModel::characterWidth() const
{
    return int(std::lround(QFontMetrics(QApplication::font()).averageCharWidth() * 1.3));
}

// Decides whether a device is pulsed, and whether it is listed at all outside developer mode.
bool ZubDeviceOverviewModel::isSupported(const Device *device) const
{
    return device && m_repo->defaultDescriptionByDeviceId(device->typeId()) != nullptr;
}

// Independent of isSupported(): this one needs a default preset id for the type and a firmware
// version other than 0. The controller and DDD commands are shown only where both hold.
bool ZubDeviceOverviewModel::isManageable(const Device *device) const
{
    return device && m_repo->defaultPresetIdByDeviceId(device->typeId()) != 0
        && device->firmwareVersion().toUint32() != 0;
}

bool ZubDeviceOverviewModel::isColumnEnabledForDev(Column column, Device *device) const
{
    // Without a device the menu alone stays usable, as some of its commands work over the bare
    // port.
    if (!device)
        return column == MenuColumn;
    if (!device->isOnline())
        return false;
    switch (column) {
    case ControllerColumn:
        return isManageable(device);
    // Without presets there is nothing to pick, so the list must not open.
    case PresetColumn:
        return device->presetInfoList().size() > 0;
    default:
        return true;
    }
}

// A port without a device is described by the port alone, so its busy state can be asked for
// before anything has been identified on it.
ConnectionInfo ZubDeviceOverviewModel::connectionInfoForRow(int row) const
{
    const Row &r = m_rows.at(row);
    return r.device ? r.device->connectionInfo() : ConnectionInfo(r.port);
}

bool ZubDeviceOverviewModel::isRowBusy(int row) const
{
    const Row &r = m_rows.at(row);
    // An offline device counts as idle whatever happens on its last connection, which may serve
    // another device by now.
    if (r.device && !r.device->isOnline())
        return false;
    return m_deviceManager->isProtocolBusyForConnection(connectionInfoForRow(row));
}

QString ZubDeviceOverviewModel::activePresetName(const Device *device) const
{
    if (!device || device->activePresetPosition() < 0)
        return QStringLiteral("-");
    const int position = device->activePresetPosition();
    const PresetInfoList presets = device->presetInfoList();
    // The position and the list are signalled separately, so the position can lie outside the
    // list. With 3 presets, position 2 gives the last name, with "*" added when it has live edits,
    // and position 3 gives "-".
    if (position >= presets.size()) {
        qWarning() << "Active preset on device refers to non-existing position" << position;
        return QStringLiteral("-");
    }
    return presets.name(position) + (device->isActivePresetDirty() ? QStringLiteral("*") : QString());
}

QVariant ZubDeviceOverviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    const Row &r = m_rows.at(row);
    Device *d = r.device;

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NameColumn:
            if (d)
                return d->name();
            // No device yet: while the port is busy the identification counts as running,
            // otherwise as failed. ForegroundRole makes the same distinction for the alert colour.
            return isRowBusy(row) ? tr("Retrieving device info...") : tr("Failed getting device info");
        case TypeColumn:
            return Zub::modelNameOrType(m_repo, d);
        case ConnectionColumn:
            // The port name comes first, even for an offline device. A device without a port shows
            // its host address while online, or "Virtual" if it has none.
            if (!r.port.isNull())
                return r.port.portName();
            if (d && d->isOnline()) {
                const QHostAddress host = d->connectionInfo().hostAddress;
                return host.isNull() ? QStringLiteral("Virtual") : host.toString();
            }
            return tr("Offline");
        case PresetColumn:
            return activePresetName(d);
        case InputColumn:
            return Zub::activeInputNameForDevice(d);
        default:
            return QVariant();
        }
    case Qt::EditRole:
        // The list editor opens at the entry of this value; the shown name may carry the live-edit mark.
        if (column == PresetColumn && d && d->activePresetPosition() >= 0
            && d->activePresetPosition() < d->presetInfoList().size())
            return d->activePresetPosition();
        // Without a value the delegate looks for the entry by the displayed text; that is how the
        // input list finds its current entry.
        return QVariant();
    case Qt::ToolTipRole:
        if (column == NameColumn && d) {
            // A tip shows a text that looks like markup as rich text: such a name is handed over as rich text.
            const QString name = d->name();
            return Qt::mightBeRichText(name) ? Qt::convertFromPlainText(name) : name;
        }
        return QVariant();
    case Qt::FontRole:
        if (column == NameColumn && !d) {
            // Italics mark the text as a notice about the port and not as a device name.
            QFont font;
            font.setItalic(true);
            return font;
        }
        return QVariant();
    case Qt::ForegroundRole:
        // A port on which no device could be identified.
        if (column == NameColumn && !d && !isRowBusy(row))
            return Palette::AlertFontColor;
        return QVariant();
    case Qt::SizeHintRole: {
        const int height = int(QFontMetrics(QFont()).height() * 1.5);
        // Widths in characters by column, with -1 for no wish about the width. At a character
        // width of 9 pixels, 14 characters ask for 126 pixels.
        static const int widthInCharacters[ColumnCount] = {-1, 14, 14, 15, 9, -1, -1};
        const int chars = widthInCharacters[column];
        return QSize(chars < 0 ? -1 : chars * characterWidth(), height);
    }
    case ConnectionInfoRole:
        return QVariant::fromValue(connectionInfoForRow(row));
    case EditorKindRole:
        return QString::fromLatin1(editorKinds[column]);
    // The type of the result depends on the column: texts for presets and inputs, a single QAction
    // pointer for the controller, a list of them for the menu. The delegate unpacks exactly these
    // types; with another type it would get an empty value and make no button.
    case EntriesRole:
        switch (column) {
        case PresetColumn:
            return d ? d->presetInfoList().names() : QStringList();
        case InputColumn: {
            QStringList names;
            if (d) {
                for (quint8 id : Zub::availableInputIds(d->deviceData()))
                    names << Zub::nameForUserInput(Zub::UserInputType(id));
            }
            return names;
        }
        case ControllerColumn:
            return QVariant::fromValue(r.actions.at(ControllerAction));
        case MenuColumn: {
            QList<QAction *> menu;
            for (ActionId id : menuOrder)
                menu << r.actions.at(id);
            return QVariant::fromValue(menu);
        }
        default:
            return QStringList();
        }
    // The delegate pairs these numbers with the texts of EntriesRole by position and drops what
    // has no partner. Both roles must therefore walk the same source in the same order.
    case EntryValuesRole: {
        QVector<int> values;
        if (column == PresetColumn && d) {
            // A preset's value is its position, which is what setData() hands to recallPreset(): 3
            // presets give 0, 1 and 2.
            for (int i = 0; i < d->presetInfoList().size(); ++i)
                values << i;
        } else if (column == InputColumn && d) {
            for (quint8 id : Zub::availableInputIds(d->deviceData()))
                values << int(id);
        }
        // The two list columns give a vector even without a device, then an empty one, so that the
        // delegate shows no entries.
        if (column == PresetColumn || column == InputColumn)
            return QVariant::fromValue(values);
        return QVariant();
    }
    case BusyRole:
        return isRowBusy(row);
    default:
        return QVariant();
    }
}

// Sends the pick and leaves the cell alone: no dataChanged() is emitted here. The new value
// appears when the device reports it through the signals connected in onDeviceFound().
bool ZubDeviceOverviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    Device *device = m_rows.at(index.row()).device;
    if (!device)
        return false;
    // A list opened before the device went offline still takes a pick; its line may hold another amplifier by now.
    if (!device->isOnline()) {
        qWarning().noquote() << "Not sending the pick to" << device->name() << ": it is offline";
        return false;
    }
    if (index.column() == PresetColumn) {
        qDebug() << "Recalling preset" << value.toInt();
        // The handler of presetRecallAboutToBeSent() raises the pick count while the recall is
        // being sent, so the count is read only afterwards, in reportFailureOfNewestPick().
        if (SimpleCommandRequest *request = device->recallPreset(value.toInt(), false))
            reportFailureOfNewestPick(request, device, m_presetPicks, &ZubDeviceOverviewModel::presetRecallFailed);
        return true;
    }
    if (index.column() == InputColumn) {
        // An input id is one byte, so only the low 8 bits are kept: 258 would become 2.
        const auto input = quint8(value.toInt() & 0xFF);
        qDebug() << "Setting input" << Zub::nameForUserInput(Zub::UserInputType(input));
        // Counted as it is sent (inputSelectionAboutToBeSent).
        if (SubmitDeviceDataRequest *request = device->submitDeviceDataExtension(Zub::inputBlock(input)))
            reportFailureOfNewestPick(request, device, m_inputPicks, &ZubDeviceOverviewModel::setInputFailed);
        return true;
    }
    return false;
}

// Remembers the device's count at this pick and compares it when the request fails. If pick 4
// fails after pick 5 was sent, the table holds 5 and the failure is only logged. The signal to
// emit is passed in, so presets and inputs share this code.
void ZubDeviceOverviewModel::reportFailureOfNewestPick(BasicRequest *request, const Device *device,
                                                       QHash<const Device *, int> &picks, FailureSignal failed)
{
    // The newest pick decides what the device runs; the failure of one it overtook tells nothing.
    const int pick = picks.value(device);
    // The count table is captured by reference and must therefore be a member of the model, which
    // is also the context object of the connection. The device serves only as a key in the handler
    // and is not dereferenced there.
    connect(request, &BasicRequest::failed, this, [this, request, device, &picks, pick, failed](BasicRequest::FailureReason reason) {
        if (picks.value(device) == pick)
            emit(this->*failed)(request, reason);
        else
            qDebug() << "An overtaken pick failed:" << int(reason);
    });
}

QVariant ZubDeviceOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount) {
        switch (section) {
        case NameColumn:
            return tr("Name");
        case TypeColumn:
            return tr("Type");
        case ConnectionColumn:
            return tr("Connection");
        case PresetColumn:
            return tr("Current Preset");
        case InputColumn:
            return tr("Input");
        case ControllerColumn:
            return tr("Controller");
        case MenuColumn:
            return tr("Menu");
        }
    }
    // Everything else, such as the row headers, is left to the base class, which numbers the
    // sections from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ZubDeviceOverviewModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row >= m_rows.size())
        return false;
    // A count reaching past the end is cut: row 3 with count 5 in a table of 6 removes the rows 3
    // to 5.
    const int last = qMin(row + count, m_rows.size()) - 1;
    beginRemoveRows(QModelIndex(), row, last);
    // Each removal moves the next row up to the same number, hence the fixed position. The row's
    // actions are deleted with it; the device is not.
    for (int i = row; i <= last; ++i)
        qDeleteAll(m_rows.takeAt(row).actions);
    endRemoveRows();
    return true;
}

// Editable depends on the column alone, enabled on the device. When a cell loses the enabled flag,
// the delegate closes a list still open on it at the next paint.
Qt::ItemFlags ZubDeviceOverviewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.row() >= m_rows.size())
        return result;
    if (index.column() == PresetColumn || index.column() == InputColumn)
        result |= Qt::ItemIsEditable;
    if (!isColumnEnabledForDev(Column(index.column()), m_rows.at(index.row()).device))
        result &= ~Qt::ItemIsEnabled;
    return result;
}

// The row gets its actions before endInsertRows(), because views may read the new cells from then
// on and EntriesRole takes the actions by position.
void ZubDeviceOverviewModel::appendRow(const SerialPortInfo &port, Device *device)
{
    const int row = m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append({port, device, {}});
    m_rows[row].actions = buildActionsForRow(row);
    updateActionsForRow(row);
    endInsertRows();
}

void ZubDeviceOverviewModel::addRowForRawPort(const SerialPortInfo &port)
{
    appendRow(port, nullptr);
}

// The actions are brought up to date first, so that they fit the row when the views react to the
// signal.
void ZubDeviceOverviewModel::refreshRow(int row)
{
    updateActionsForRow(row);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

// New ports are added first, then the rows of vanished ports are handled: one with a device stays
// and loses its port, one without goes.
void ZubDeviceOverviewModel::refreshPorts()
{
    const QList<SerialPortInfo> ports = m_deviceManager->activeSerialPorts();
    for (const SerialPortInfo &port : ports) {
        if (rowOfPort(port) < 0)
            addRowForRawPort(port);
    }
    // Collected as ports and not as row numbers, since each removal shifts the rows below: with
    // rows 2 and 3 both gone, removing 2 turns 3 into 2.
    QList<SerialPortInfo> gone;
    for (int row = 0; row < m_rows.size(); ++row) {
        Row &r = m_rows[row];
        // Devices reached without a serial port, and those that lost theirs, do not depend on the
        // port list.
        if (r.port.isNull() || ports.contains(r.port))
            continue;
        if (r.device) {
            // The device keeps its row; it is reached again when the manager announces it anew.
            r.port = SerialPortInfo();
            refreshRow(row);
        } else {
            gone << r.port;
        }
    }
    for (const SerialPortInfo &port : gone) {
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row).port == port && !m_rows.at(row).device) {
                removeRows(row, 1);
                break;
            }
        }
    }
}

// A device that already has a row gets its port updated there. A new one moves into the row of its
// port if that row has no device, and otherwise gets a new row. The manager may announce the same
// device repeatedly.
void ZubDeviceOverviewModel::onDeviceFound(Device *device)
{
    if (!device)
        return;
    // Both rows are looked up before anything changes; -1 stands for no row, as for the port of a
    // device without a serial line.
    const int deviceRow = rowOfDevice(device);
    const SerialPortInfo port = device->connectionInfo().serialPort;
    const int portRow = port.isNull() ? -1 : rowOfPort(port);
    // Another device's stale claim on the port: it keeps its row, without the port.
    const auto takePortFrom = [this](int row) {
        m_rows[row].port = SerialPortInfo();
        refreshRow(row);
    };

    if (deviceRow >= 0) {
        // Kept before it is overwritten, since the end of this branch decides whether the former
        // port needs a row of its own.
        const SerialPortInfo left = m_rows.at(deviceRow).port;
        m_rows[deviceRow].port = port;
        pulseIfNowSupported(device);
        refreshRow(deviceRow);
        // The device announced again on the same port finds its own row here and leaves it alone.
        // Removing the other row may shift deviceRow, so that number is not used after this point.
        if (portRow >= 0 && portRow != deviceRow) {
            if (m_rows.at(portRow).device)
                takePortFrom(portRow);
            else
                removeRows(portRow, 1);
        }
        // Found on another port while its last one is still listed (another amplifier of its unique id stays
        // there): that port keeps a row, from which whatever is on it can be identified again.
        if (!left.isNull() && left != port && rowOfPort(left) < 0
            && m_deviceManager->activeSerialPorts().contains(left))
            addRowForRawPort(left);
        return;
    }

    // An unsupported device outside developer mode leaves here before anything is connected; its
    // port keeps the row without a device.
    if (isSupported(device)) {
        initPulserForDevice(device);
    } else {
        qDebug().noquote().nospace() << "Detected unsupported device " << device->name() << "("
                                     << Zub::fullModelId(device) << ")"
                                     << ", enlisting:" << (m_developerMode ? "true" : "false");
        if (!m_developerMode)
            return;
    }

    // The port's row takes the device in place, so it keeps its position and its actions, and no
    // row is inserted.
    if (portRow >= 0 && !m_rows.at(portRow).device) {
        m_rows[portRow].device = device;
        refreshRow(portRow);
    } else {
        if (portRow >= 0)
            takePortFrom(portRow);
        // A device on a port the table does not list yet, or held by another device, gets a row of its own.
        appendRow(port, device);
    }

    // Also a serial device: its line may fail while its port stays listed, and nothing else then shows it offline.
    connect(device, &Device::onlineStateChanged, this, &ZubDeviceOverviewModel::onDeviceOnlineStateChanged);
    // A device that already has a row returned further up, so these connections are not repeated
    // when it is announced again.
    connect(device, &Device::retrievedPresetList, this, &ZubDeviceOverviewModel::updatePresetSelector);
    connect(device, &Device::deviceDataChanged, this, &ZubDeviceOverviewModel::onDeviceDataReceived);
    connect(device, &Device::activePresetPositionChanged, this, [this, device] { updatePresetSelector(device); });
    // Every recall the user asks for counts, wherever it was chosen (this table, the controller, the designer's device
    // mapping): a pick overtaken by a recall from another window must not report its failure. Silent recalls are
    // the controller's own after a store.
    connect(device, &Device::presetRecallAboutToBeSent, this, [this, device](bool silent) {
        if (!silent)
            ++m_presetPicks[device];
    });
    // Inputs alike: an input chosen in the controller overtakes a pick of the table.
    connect(device, &Device::inputSelectionAboutToBeSent, this, [this, device] { ++m_inputPicks[device]; });
}

// Called whenever a listed device is found again or sends its data. The look into m_pulsers keeps
// it from getting a second pulser.
void ZubDeviceOverviewModel::pulseIfNowSupported(Device *device)
{
    // Listed unsupported in developer mode, until its identity tells a type this application knows.
    if (!m_pulsers.contains(device) && isSupported(device))
        initPulserForDevice(device);
}

// Meant to run once per device: a second call would replace the entry in m_pulsers while the first
// pulser's connections stayed in place.
void ZubDeviceOverviewModel::initPulserForDevice(Device *device)
{
    auto *pulser = new ConnectionPulser(device);
    pulser->startPulsing(PulsePeriod_ms, ConnectionModeTimeout_ms);
    m_pulsers.insert(device, pulser);
    // Shared by the online signal and the restart timer. Its two conditions make a superfluous
    // call harmless: nothing starts for an offline device or while pulsing is under way.
    const auto pulseIfOnline = [pulser, device] {
        if (device->isOnline() && pulser->connectionState() == ConnectionPulser::NotConnected)
            pulser->startPulsing(PulsePeriod_ms, ConnectionModeTimeout_ms);
    };
    connect(device, &Device::onlineStateChanged, pulser, pulseIfOnline);
    // A pulse lost while the device stays listed (its line was replugged before the poll saw it go, or it was
    // busy) would leave it out of live mode for good: pulsing starts again a period later.
    auto *restart = new QTimer(pulser);
    restart->setSingleShot(true);
    restart->setInterval(PulsePeriod_ms);
    connect(restart, &QTimer::timeout, pulser, pulseIfOnline);
    // Any change of state first cancels a waiting restart. A loss with an error while the device
    // is online then starts the wait anew, so the attempts go on, a period apart, until one
    // succeeds or the device goes offline.
    connect(pulser, &ConnectionPulser::connectionStateChanged, pulser,
            [device, restart](ConnectionPulser::ConnectionState state, ConnectionPulser::ErrorCode code) {
                // Pulsing again, or stopped on purpose.
                restart->stop();
                // An offline device needs no timer: onlineStateChanged() starts the pulsing when
                // it comes back.
                if (state != ConnectionPulser::NotConnected || !device->isOnline())
                    return;
                if (code == ConnectionPulser::PulseTimedOut)
                    qDebug() << "Pulser lost connection to" << device->name()
                             << "due to timeout... is the device just going offline?";
                else
                    qWarning() << "Pulser lost connection to" << device->name() << "errCode=" << int(code);
                // NoError means that the pulsing was ended deliberately, so it must not start
                // again by itself.
                if (code != ConnectionPulser::NoError)
                    restart->start();
            });
}

// Null for a device without a pulser, such as an unsupported one listed in developer mode.
ConnectionPulser *ZubDeviceOverviewModel::pulserForDevice(const Device *device) const
{
    return m_pulsers.value(device);
}

void ZubDeviceOverviewModel::onPortBusyStateChanged(const SerialPortInfo &port)
{
    const int row = rowOfPort(port);
    // The busy state shows in the text and colour of the name and in the animation of the
    // connection, so the signal spans just these columns.
    if (row >= 0)
        emit dataChanged(index(row, NameColumn), index(row, ConnectionColumn));
}

// A change of presets touches only this cell, as none of the row's actions depend on them. For a
// single cell, the view also passes the new data to a list open on it, through setEditorData().
void ZubDeviceOverviewModel::updatePresetSelector(Device *device)
{
    const int row = rowOfDevice(device);
    if (row < 0)
        return;
    qDebug() << "Updating preset selector for" << device->name();
    emit dataChanged(index(row, PresetColumn), index(row, PresetColumn));
}

void ZubDeviceOverviewModel::onDeviceDataReceived(Device *device)
{
    const int row = rowOfDevice(device);
    if (row < 0)
        return;
    qDebug() << "Received device data for" << device->name();
    // The data may carry a new type id, which can make the device a supported one. The type, the
    // input and most actions depend on it too, so the whole row is refreshed.
    pulseIfNowSupported(device);
    refreshRow(row);
}

void ZubDeviceOverviewModel::onDeviceOnlineStateChanged(Device *device)
{
    const int row = rowOfDevice(device);
    // The online state decides which cells and actions are enabled, so here too the whole row is
    // refreshed.
    if (row >= 0)
        refreshRow(row);
}

// Affects only the actions. No dataChanged() is needed, because a QAction reports its changes to
// the menus showing it.
void ZubDeviceOverviewModel::setProjectDeviceTypeId(int deviceTypeId)
{
    if (deviceTypeId == m_projectDeviceTypeId)
        return;
    m_projectDeviceTypeId = deviceTypeId;
    updateAllActions();
}

// Row actions

QList<QAction *> ZubDeviceOverviewModel::buildActionsForRow(int)
{
    using Signal = void (ZubDeviceOverviewModel::*)(int);
    // Ties a command's id to its text, its icon and the signal that carries the row number; a null
    // icon leaves the action without one.
    struct Command
    {
        ActionId id;
        const char *text;
        Signal signal;
        const char *icon;
    };
    // The order here is free: the id places an action in the row's list, and menuOrder sets its
    // place in the menu.
    const Command commands[] = {
        {ShowDeviceInfoAction, QT_TR_NOOP("Show Device Info..."), &ZubDeviceOverviewModel::showDeviceInfoRequested,
         "linedpaper32"},
        {UpdateFirmwareAction, QT_TR_NOOP("Update Firmware..."), &ZubDeviceOverviewModel::guidedFirmwareUpdateRequested,
         "wrench32"},
        {UploadCustomFirmwareAction, QT_TR_NOOP("Upload Custom Firmware..."),
         &ZubDeviceOverviewModel::guidedFirmwareUploadRequested, "wrench32"},
        {SwitchToFirmwareUpdateAction, QT_TR_NOOP("Switch to Firmware Update Mode"),
         &ZubDeviceOverviewModel::switchToFirmwareUploadRequested, "wrench32"},
        {UploadDddAction, QT_TR_NOOP("Upload DDD..."), &ZubDeviceOverviewModel::uploadDddRequested, "upload32"},
        {UploadProjectAction, QT_TR_NOOP("Upload Designer Project"),
         &ZubDeviceOverviewModel::uploadDeveloperProjectRequested, "boxupload32"},
        {RefreshDeviceAction, QT_TR_NOOP("Refresh Device Data"), &ZubDeviceOverviewModel::refreshDeviceRequested,
         "exchange32"},
        {ChangeVendorIdAction, QT_TR_NOOP("Change Vendor Id..."), &ZubDeviceOverviewModel::openVendorIdDialogRequested,
         nullptr},
        {SendVendorDataAction, QT_TR_NOOP("Send Vendor Data..."),
         &ZubDeviceOverviewModel::openVendorDataDialogRequested, nullptr},
        {EraseFlashAction, QT_TR_NOOP("Erase Flash"), &ZubDeviceOverviewModel::eraseFlashRequested, nullptr},
    };

    // The position in the list has to equal the action's id, so all actions are created first and
    // then filled in by id.
    QList<QAction *> actions;
    for (int id = 0; id < ActionCount; ++id)
        actions << new QAction(this);
    actions.at(SeparatorAction1)->setSeparator(true);
    actions.at(SeparatorAction2)->setSeparator(true);
    for (const Command &command : commands) {
        QAction *action = actions.at(command.id);
        action->setText(tr(command.text));
        if (command.icon)
            action->setIcon(Palette::makeIcon(QLatin1String(command.icon), Palette::LightIcon));
        // Copied for the lambda, which outlives the local command table.
        const Signal signal = command.signal;
        // The row is looked up at the trigger: rows above may have gone since the action was made.
        connect(action, &QAction::triggered, this, [this, action, signal] {
            const int row = rowOfAction(action);
            if (row >= 0)
                emit(this->*signal)(row);
        });
    }
    QAction *controller = actions.at(ControllerAction);
    controller->setCheckable(true);
    controller->setIcon(Palette::makeIcon(QStringLiteral("bargraph32"), Palette::LightIcon));
    // toggled() also fires when code changes the check mark with setChecked(), so such a change
    // requests the controller too, unlike with triggered(). While the action belongs to no row
    // yet, nothing is emitted.
    connect(controller, &QAction::toggled, this, [this, controller](bool checked) {
        const int row = rowOfAction(controller);
        if (row >= 0)
            emit toggleControllerRequested(row, checked);
    });
    return actions;
}

int ZubDeviceOverviewModel::rowOfAction(const QAction *action) const
{
    // Walks all rows, as an action does not know its own; -1 means that no row holds it.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).actions.contains(const_cast<QAction *>(action)))
            return row;
    }
    return -1;
}

QAction *ZubDeviceOverviewModel::actionForRow(int row, ActionId id) const
{
    return m_rows.at(row).actions.at(id);
}

// Unlike actionForRow(), this accepts a device without a row, or null, and returns null for it.
QAction *ZubDeviceOverviewModel::actionForDevice(Device *device, ActionId id) const
{
    const int row = rowOfDevice(device);
    return row < 0 ? nullptr : actionForRow(row, id);
}

QString ZubDeviceOverviewModel::deviceTypeName(int deviceTypeId) const
{
    return m_repo->deviceNameByTypeId(deviceTypeId);
}

// Sets every state and text anew from the row, its device and the project type, so it can be
// called at any time once the actions are stored. Visibility mostly follows what the device is,
// and enabling what can be done at the moment.
void ZubDeviceOverviewModel::updateActionsForRow(int row)
{
    const Row &r = m_rows.at(row);
    const QList<QAction *> &a = r.actions;
    Device *d = r.device;
    // For a row without a device this and the following device conditions are all false;
    // qobject_cast also accepts null.
    const bool online = d && d->isOnline();
    const bool supported = isSupported(d);
    const bool manageable = isManageable(d);
    const bool direct = qobject_cast<DirectlyConnectedDevice *>(d) != nullptr;
    const bool hasFirmware = d && d->firmwareVersion().toUint32() != 0;
    // A project of the universal type fits any device; otherwise the two type ids must be equal.
    const bool typeMatches
        = d && (m_projectDeviceTypeId == d->typeId() || m_projectDeviceTypeId == UniversalProjectDeviceType);
    const bool portValid = !r.port.isNull();

    a.at(SeparatorAction1)->setVisible(true);
    a.at(ShowDeviceInfoAction)->setEnabled(d != nullptr);
    a.at(UpdateFirmwareAction)->setEnabled(direct && online);
    a.at(UpdateFirmwareAction)->setVisible(manageable);
    // A serial port is enough, even with no device identified. Without one, the device must be
    // directly connected and online.
    a.at(UploadCustomFirmwareAction)->setEnabled((direct && online) || portValid);
    // A port on which no amplifier identifies itself may hold one left in its boot loader by a cut update; the
    // upload over that port is the only way to bring it back.
    a.at(UploadCustomFirmwareAction)->setVisible(hasFirmware || (!d && portValid));
    a.at(SwitchToFirmwareUpdateAction)->setEnabled(portValid && m_developerMode);
    a.at(SwitchToFirmwareUpdateAction)->setVisible(m_developerMode);
    a.at(UploadDddAction)->setEnabled(online);
    a.at(UploadDddAction)->setVisible(supported && manageable);
    a.at(UploadProjectAction)->setEnabled(hasFirmware && online && typeMatches);
    a.at(UploadProjectAction)->setVisible(true);
    // A bare port can be refreshed as well, which gives a failed identification another try.
    a.at(RefreshDeviceAction)->setEnabled(online || portValid);
    a.at(ChangeVendorIdAction)->setEnabled(online);
    a.at(ChangeVendorIdAction)->setVisible(true);
    // Hidden instead of disabled, so outside developer mode, or while offline, the menu does not
    // mention it.
    a.at(SendVendorDataAction)->setVisible(online && m_developerMode);
    a.at(ControllerAction)->setEnabled(online);
    a.at(ControllerAction)->setVisible(supported && manageable);
    a.at(EraseFlashAction)->setEnabled(online);
    a.at(EraseFlashAction)->setVisible(true);

    // Both branches set texts and tips in full, because the same action can change from blocked to
    // free and back when the row gets a device or the project type changes.
    if (hasFirmware) {
        a.at(UploadDddAction)->setText(tr("Upload DDD..."));
        a.at(UploadDddAction)->setStatusTip(QString());
        if (typeMatches) {
            a.at(UploadProjectAction)->setText(tr("Upload Designer Project"));
            a.at(UploadProjectAction)->setStatusTip(QString());
        } else {
            // The status tip names both types, so that the user sees why the upload is blocked.
            a.at(UploadProjectAction)->setText(tr("Upload Project Blocked (type incompatible)"));
            a.at(UploadProjectAction)
                ->setStatusTip(tr("device: %1, project: %2")
                                   .arg(d ? deviceTypeName(d->typeId()) : QStringLiteral("-"),
                                        deviceTypeName(m_projectDeviceTypeId)));
        }
    } else {
        // Reached with a firmware version of 0, and also by a row that has no device yet.
        const QString tip = tr("Device hardware is incompatible with this software version.");
        a.at(UploadProjectAction)->setText(tr("Upload Project Blocked (HW incompatible)"));
        a.at(UploadProjectAction)->setStatusTip(tip);
        a.at(UploadDddAction)->setText(tr("Upload DDD Blocked (HW incompatible)"));
        a.at(UploadDddAction)->setStatusTip(tip);
    }
}

void ZubDeviceOverviewModel::updateAllActions()
{
    for (int row = 0; row < m_rows.size(); ++row)
        updateActionsForRow(row);
}
