/*
 * Shows the routing connections in a sortable table and lets the user add new ones from four
 * selectors. Each side has a device selector, filled from a filtered view of the project's
 * devices, and a port selector that is refilled whenever its device changes. The add button
 * follows the four current indexes, and adding checks both ports again before the routing model is
 * asked to insert. Changed devices and a reset speaker library refill the port lists as well,
 * keeping a chosen port that still exists. Sorting happens in a proxy that compares numbers inside
 * names by value, so the routing model keeps its own order.
 */
#include "system/window/routingeditor.h"

#include "modelgui/columnfitter.h"
#include "modelgui/palette.h"
#include "preset/qelexception.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/routingmodel.h"
#include "system/model/scenariodbmanager.h"
#include "system/window/routingtabledelegate.h"
#include "system/window/socketdevicesmodel.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QChar::isDigit would also accept digits of other scripts, for which the stripping of '0' and the
// digit comparison below would not hold.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Ports and device names carry numbers ("component.10", "Amp 10"): runs of digits compare by their values, not digit
// by digit, so component.2 comes before component.10.
int compareWithNumbers(const QString &a, const QString &b)
{
    // For "component.10" and "component.2" the text up to the dot matches character by character.
    // Then the runs "10" and "2" are compared as wholes: two digits against one gives 1, so
    // component.10 comes later.
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        // Taken when at least one side is not a digit, so a digit against a letter is decided by
        // character code.
        if (!isAsciiDigit(a.at(i)) || !isAsciiDigit(b.at(j))) {
            if (a.at(i) != b.at(j))
                return a.at(i) < b.at(j) ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        int endA = i;
        int endB = j;
        while (endA < a.size() && isAsciiDigit(a.at(endA)))
            ++endA;
        while (endB < b.size() && isAsciiDigit(b.at(endB)))
            ++endB;
        // The bound i + 1 < endA leaves at least one digit standing, so "000" becomes "0" and not
        // an empty run.
        while (i + 1 < endA && a.at(i) == QLatin1Char('0'))
            ++i;
        while (j + 1 < endB && b.at(j) == QLatin1Char('0'))
            ++j;
        // Without leading zeros the longer run is the larger number; runs of one length compare digit by digit.
        if (endA - i != endB - j)
            return endA - i < endB - j ? -1 : 1;
        // Runs of equal length order the same as text and as numbers. Nothing is converted to an
        // integer, so a run of any length cannot overflow.
        const int digits = QStringRef(&a, i, endA - i).compare(QStringRef(&b, j, endB - j));
        if (digits != 0)
            return digits;
        i = endA;
        j = endB;
    }
    // One string has ended and the other goes on: the shorter comes first, "Amp" before "Amp 2".
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Reached when the strings differ at most in leading zeros. The plain comparison puts "Amp 01"
    // before "Amp 1", so the result is 0 for identical strings only.
    return a.compare(b);
}

// Sorts text by compareWithNumbers and leaves other values to the base class.
class RoutingSortModel : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant a = left.data(sortRole());
        const QVariant b = right.data(sortRole());
        // Both sides must be strings; a mixed pair goes to the base class too.
        if (a.type() == QVariant::String && b.type() == QVariant::String)
            return compareWithNumbers(a.toString(), b.toString()) < 0;
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

} // namespace

class Ui_RoutingEditor
{
public:
    void setupUi(QWidget *editor)
    {
        if (editor->objectName().isEmpty())
            editor->setObjectName(QStringLiteral("RoutingEditor"));
        editor->resize(400, 595);
        editor->setWindowTitle(QStringLiteral("Form"));
        verticalLayout = new QVBoxLayout(editor);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        routingTable = new QTableView(editor);
        routingTable->setObjectName(QStringLiteral("routingTable"));
        routingTable->setFocusPolicy(Qt::NoFocus);
        routingTable->setEditTriggers(QAbstractItemView::AllEditTriggers);
        routingTable->setSelectionMode(QAbstractItemView::NoSelection);
        routingTable->setSortingEnabled(true);
        routingTable->setProperty("hasHeader", true);
        routingTable->verticalHeader()->hide();
        routingTable->verticalHeader()->setDefaultSectionSize(23);
        verticalLayout->addWidget(routingTable);

        groupBox = new QGroupBox(editor);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        gridLayout = new QGridLayout(groupBox);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        outDevBox = combo(groupBox, "outDevBox");
        outPortBox = combo(groupBox, "outPortBox");
        label_2 = new QLabel(groupBox);
        label_2->setObjectName(QStringLiteral("label_2"));
        label_2->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        inDevBox = combo(groupBox, "inDevBox");
        inPortBox = combo(groupBox, "inPortBox");
        addButton = new QPushButton(groupBox);
        addButton->setObjectName(QStringLiteral("addButton"));
        // Disabled until updateAddButtonState finds a choice in all four selectors.
        addButton->setEnabled(false);
        // Source and destination on a line each: four selectors side by side do not fit into the designer's pane.
        gridLayout->addWidget(outDevBox, 0, 0);
        gridLayout->addWidget(outPortBox, 0, 1);
        gridLayout->addWidget(label_2, 1, 0, 1, 2, Qt::AlignHCenter);
        gridLayout->addWidget(inDevBox, 2, 0);
        gridLayout->addWidget(inPortBox, 2, 1);
        gridLayout->addWidget(addButton, 3, 0, 1, 2);
        verticalLayout->addWidget(groupBox);

        groupBox->setTitle(RoutingEditor::tr("New Connection"));
        label_2->setText(QStringLiteral("->"));
        addButton->setText(RoutingEditor::tr("Add"));
    }

    static QComboBox *combo(QWidget *parent, const char *name)
    {
        auto *box = new QComboBox(parent);
        box->setObjectName(QLatin1String(name));
        // The entries arrive after the first show; the box follows them and is never made narrower than they are.
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        return box;
    }

    QVBoxLayout *verticalLayout = nullptr;
    QTableView *routingTable = nullptr;
    QGroupBox *groupBox = nullptr;
    QGridLayout *gridLayout = nullptr;
    QComboBox *outDevBox = nullptr;
    QComboBox *outPortBox = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *inDevBox = nullptr;
    QComboBox *inPortBox = nullptr;
    QPushButton *addButton = nullptr;
};

namespace {

// Gives null when the box has no current entry, because the cast of an invalid variant yields a
// null pointer.
const DeviceObject *currentDevice(const QComboBox *box)
{
    return qvariant_cast<DeviceObject *>(box->currentData(DevicesModel::DeviceObjectRole));
}

// Keeps the chosen port when the device still offers it.
void fillPorts(QComboBox *portBox, const QStringList &ports)
{
    // Read before clear() empties the box. The port's name is stored as the entry's data, so the
    // choice is found again by name even when its position has moved.
    const QString chosen = portBox->currentData().toString();
    // Clearing and refilling would otherwise emit an index change while the list is incomplete. As
    // the signals are blocked, the callers must update the add button themselves.
    const QSignalBlocker quiet(portBox);
    portBox->clear();
    for (const QString &port : ports)
        portBox->addItem(port, port);
    // indexOf gives -1 for a port that is gone, which max turns into the first entry. With "a",
    // "b", "c" and "b" chosen the index is 1; with "b" gone it is 0. An empty list leaves the box
    // without a current entry, which disables the add button.
    portBox->setCurrentIndex(std::max(0, ports.indexOf(chosen)));
}

} // namespace

// Delegates first, so the widgets and both device models exist before the library is connected. A
// manager without a speaker library simply gets no such connection.
RoutingEditor::RoutingEditor(ScenarioDbManager *manager, QWidget *parent)
    : RoutingEditor(manager->routingModel(), parent)
{
    // A loudspeaker system's ports are its components as its definition knows them: installing or removing one changes
    // which systems can be connected and how.
    if (SpeakerLibraryModel *library = manager->speakerLibraryModel()) {
        connect(library, &QAbstractItemModel::modelReset, this, [this] {
            // The device filters are re-evaluated before the ports are read, since a device may
            // enter or leave a list and so change the current entry.
            m_sources->invalidate();
            m_destinations->invalidate();
            updateOutPortSelection();
            updateInPortSelection();
        });
    }
}

RoutingEditor::RoutingEditor(RoutingModel *routing, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_RoutingEditor>())
    , m_routing(routing)
{
    m_ui->setupUi(this);
    m_ui->addButton->setIcon(Palette::makeIcon(QStringLiteral("plus32"), Palette::DarkIcon));

    m_proxy = new RoutingSortModel(this);
    m_proxy->setSourceModel(routing);
    m_ui->routingTable->setModel(m_proxy);
    // The view does not take ownership of a delegate; the parent given here does.
    m_delegate = new RoutingTableDelegate(m_ui->routingTable);
    m_ui->routingTable->setItemDelegate(m_delegate);

    // Columns can be hidden only once the model is set, as the header has no sections before that.
    m_ui->routingTable->hideColumn(RoutingModel::IdColumn);
    m_ui->routingTable->hideColumn(RoutingModel::ConnectionTypeColumn);
    QHeaderView *header = m_ui->routingTable->horizontalHeader();
    // This call sets the mode of all sections, so the exception for the remove button has to
    // follow it.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(RoutingModel::RemoveButtonColumn, QHeaderView::ResizeToContents);
    // Stretched while the names fit into the pane; sized to them, and scrolled, when they do not.
    new ColumnFitter(m_ui->routingTable,
                     {RoutingModel::OutDeviceColumn, RoutingModel::OutPortColumn, RoutingModel::InDeviceColumn,
                      RoutingModel::InPortColumn});

    m_sources = new SocketDevicesModel(routing->devicesModel(), SocketDevicesModel::Sources, this);
    m_destinations = new SocketDevicesModel(routing->devicesModel(), SocketDevicesModel::Destinations, this);

    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_ui->outDevBox, indexChanged, this, &RoutingEditor::updateOutPortSelection);
    connect(m_ui->inDevBox, indexChanged, this, &RoutingEditor::updateInPortSelection);
    connect(m_ui->outPortBox, indexChanged, this, &RoutingEditor::updateAddButtonState);
    connect(m_ui->inPortBox, indexChanged, this, &RoutingEditor::updateAddButtonState);
    connect(m_ui->addButton, &QPushButton::clicked, this, &RoutingEditor::addRoutingConnection);
    // A loudspeaker system that loses components or changes its type offers other inputs from then on.
    connect(routing->devicesModel(), &AbstractPersistentObjectsModel::objectChanged, this,
            &RoutingEditor::followChangedDevice);

    // The signals are connected before the models are set, so a first entry that becomes current
    // is followed at once. With an empty model no index changes, and the two explicit calls at the
    // end still bring the ports and the add button into a defined state.
    const int nameColumn = 2;
    m_ui->outDevBox->setModel(m_sources);
    m_ui->outDevBox->setModelColumn(nameColumn);
    m_ui->inDevBox->setModel(m_destinations);
    m_ui->inDevBox->setModelColumn(nameColumn);
    updateOutPortSelection();
    updateInPortSelection();
}

RoutingEditor::~RoutingEditor() = default;

// This and the following accessors hand out widgets that the editor continues to own.
QTableView *RoutingEditor::table() const
{
    return m_ui->routingTable;
}

QComboBox *RoutingEditor::outDevBox() const
{
    return m_ui->outDevBox;
}

QComboBox *RoutingEditor::outPortBox() const
{
    return m_ui->outPortBox;
}

QComboBox *RoutingEditor::inDevBox() const
{
    return m_ui->inDevBox;
}

QComboBox *RoutingEditor::inPortBox() const
{
    return m_ui->inPortBox;
}

QPushButton *RoutingEditor::addButton() const
{
    return m_ui->addButton;
}

// Also correct without a device: the port list is then emptied. The button is updated explicitly
// because fillPorts blocks the port box's signals.
void RoutingEditor::updateOutPortSelection()
{
    const DeviceObject *device = currentDevice(m_ui->outDevBox);
    fillPorts(m_ui->outPortBox, device ? device->availableOutputs() : QStringList());
    updateAddButtonState();
}

void RoutingEditor::updateInPortSelection()
{
    const DeviceObject *device = currentDevice(m_ui->inDevBox);
    fillPorts(m_ui->inPortBox, device ? device->availableInputs() : QStringList());
    updateAddButtonState();
}

// Refills the ports of a changed device if it is selected. The two tests are independent, because
// one device can be chosen as source and destination at once.
void RoutingEditor::followChangedDevice(int row)
{
    const DeviceObject *changed = m_routing->devicesModel()->deviceObject(row);
    if (!changed)
        return;
    if (changed == currentDevice(m_ui->outDevBox))
        updateOutPortSelection();
    if (changed == currentDevice(m_ui->inDevBox))
        updateInPortSelection();
}

void RoutingEditor::updateAddButtonState()
{
    // An index of -1 means no choice, so a device without ports keeps the button disabled.
    m_ui->addButton->setEnabled(m_ui->outDevBox->currentIndex() >= 0 && m_ui->outPortBox->currentIndex() >= 0
                                && m_ui->inDevBox->currentIndex() >= 0 && m_ui->inPortBox->currentIndex() >= 0);
}

void RoutingEditor::addRoutingConnection()
{
    // The devices are read from the boxes again instead of being remembered, so a device that has
    // left the list is not used here.
    const DeviceObject *source = currentDevice(m_ui->outDevBox);
    const DeviceObject *destination = currentDevice(m_ui->inDevBox);
    if (!source || !destination)
        return;
    const QString outPort = m_ui->outPortBox->currentData().toString();
    const QString inPort = m_ui->inPortBox->currentData().toString();
    // A port the device no longer offers would make the saved project unopenable.
    if (!source->availableOutputs().contains(outPort) || !destination->availableInputs().contains(inPort)) {
        // Both lists are refilled before the message opens, so the user already sees the current
        // ports behind it. Nothing is added with the replaced choice; the user has to press the
        // button again.
        updateOutPortSelection();
        updateInPortSelection();
        QMessageBox::warning(this, tr("Routing"),
                             tr("The connection was not added: the chosen port no longer exists. The port lists show "
                                "the ports the devices offer now."));
        return;
    }
    try {
        // The table is not touched here: a new row reaches it through the routing model and the
        // sorting proxy.
        m_routing->addConnection(source, outPort, destination, inPort);
    } catch (const QelException &e) {
        // A refused insert must not take the application and every unsaved edit with it.
        qCritical().noquote() << "Adding the connection failed:" << e.message();
        QMessageBox::warning(this, tr("Routing"), tr("The connection could not be added:\n%1").arg(e.message()));
    }
}
