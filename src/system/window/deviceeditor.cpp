/*
 * Shows and edits the current device of the project, whichever kind it is. The header reports the
 * selected row to onObjectSelected(), which passes the device to the connector and the warning
 * model and then refreshes the page, the link indicator and the amplifier gain.
 * updateUiStructure() decides by the object's class and the speaker category which sections are
 * visible and which sub-editor holds the system; the connector then fills the bound fields.
 * Speaker library, device mapper, connected devices and simulation may be absent, and the parts
 * that depend on them then stay passive.
 */
#include "system/window/deviceeditor.h"

#include "comm/device.h"
#include "communication/zubdevicemanager.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/flexiblesizestackedwidget.h"
#include "modelgui/htmldelegate.h"
#include "modelgui/ledindicator.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/library/speakersystemdescription.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/virtualmatrixobject.h"
#include "system/prediction/simulation.h"
#include "system/views/clustercomponenteditor.h"
#include "system/views/riggingsubeditor.h"
#include "system/views/singlespeakereditor.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/devicemapper.h"
#include "system/window/devicewarninglistmodel.h"
#include "system/window/geompageform.h"
#include "system/window/identifydevicedialog.h"
#include "system/window/objecteditorheader.h"
#include "system/window/systemconnecteddevicesmodel.h"
#include "system/window/virtualmatrixeditor.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Builds the widget tree and keeps pointers to the parts the editor works with. Sections for all
// kinds of devices exist side by side in one scrolled column, and the editor shows and hides them;
// they are not created anew for each device.
class Ui_DeviceEditor
{
public:
    void setupUi(QWidget *editor)
    {
        editor->setObjectName(QStringLiteral("DeviceEditor"));
        editor->resize(371, 650);
        auto *layout = new QVBoxLayout(editor);
        header = new ObjectEditorHeader(editor);
        header->setObjectName(QStringLiteral("header"));
        layout->addWidget(header);

        auto *scroll = new QScrollArea(editor);
        scroll->setObjectName(QStringLiteral("scrollArea"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setMinimumHeight(400);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        // Made without a parent because the scroll area takes ownership in setWidget() further
        // down.
        auto *content = new QWidget;
        auto *contentLayout = new QVBoxLayout(content);
        contentLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
        contentLayout->setContentsMargins(0, 0, 6, 0);

        dspSection = new QWidget(content);
        dspSection->setObjectName(QStringLiteral("dspSection"));
        auto *dsp = new QGridLayout(dspSection);
        dsp->setContentsMargins(0, 0, 0, 0);
        identifyButton = new QPushButton(DeviceEditor::tr("Identify..."), dspSection);
        identifyButton->setObjectName(QStringLiteral("identifyButton"));
        led = new LedIndicator(dspSection);
        led->setObjectName(QStringLiteral("ledIndicator"));
        led->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        led->setMinimumSize(24, 24);
        dsp->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
        dsp->addWidget(identifyButton, 0, 1);
        dsp->addWidget(led, 0, 2);
        dsp->addWidget(new QLabel(DeviceEditor::tr("<h3>DSP</h3>"), dspSection), 1, 0, 1, 3);
        deviceType = new QLineEdit(dspSection);
        deviceType->setObjectName(QStringLiteral("deviceTypeEdit"));
        deviceType->setReadOnly(true);
        dsp->addWidget(deviceType, 2, 0, 1, 3);
        contentLayout->addWidget(dspSection);

        matrixEditor = new VirtualMatrixEditor(content);
        matrixEditor->setObjectName(QStringLiteral("virtualMatrixEditor"));
        contentLayout->addWidget(matrixEditor);

        systemSection = new QWidget(content);
        systemSection->setObjectName(QStringLiteral("speakerSystemSection"));
        systemSection->setMinimumSize(100, 100);
        auto *ls = new QGridLayout(systemSection);
        ls->setContentsMargins(0, 0, 0, 0);
        ls->setColumnStretch(0, 1);
        auto *title = new QLabel(DeviceEditor::tr("<span style=\"font-size:large; font-weight:600;\">Speaker "
                                                  "System</span>"),
                                 systemSection);
        title->setTextFormat(Qt::RichText);
        ls->addWidget(title, 0, 0, 1, 2);
        systemType = new CautiousComboBox(systemSection);
        systemType->setObjectName(QStringLiteral("systemTypeBox"));
        setupLabel = new QLabel(DeviceEditor::tr("Setup"), systemSection);
        setupLabel->setObjectName(QStringLiteral("setupLabel"));
        setup = new CautiousComboBox(systemSection);
        setup->setObjectName(QStringLiteral("setupBox"));
        // The upper limit of 0 dB means this field can attenuate but not boost.
        gain = spinBox(systemSection, "gainBox", -200, 0, 0.1, " dB");
        gain->setDecimals(1);
        gain->setMinimumWidth(75);
        mute = new QPushButton(systemSection);
        mute->setObjectName(QStringLiteral("muteButton"));
        mute->setCheckable(true);
        mute->setToolTip(DeviceEditor::tr("Toggle Mute"));
        mute->setMaximumWidth(26);
        // The four images cover checked and unchecked, each enabled and disabled, so the icon
        // follows the button's state without any code in the editor.
        QIcon muteIcon;
        muteIcon.addFile(QStringLiteral(":/speaker"), QSize(), QIcon::Normal, QIcon::Off);
        muteIcon.addFile(QStringLiteral(":/speakermute"), QSize(), QIcon::Normal, QIcon::On);
        muteIcon.addFile(QStringLiteral(":/speaker-disabled"), QSize(), QIcon::Disabled, QIcon::Off);
        muteIcon.addFile(QStringLiteral(":/speakermute-disabled"), QSize(), QIcon::Disabled, QIcon::On);
        mute->setIcon(muteIcon);
        // This field is a display: it has no binding in the connector and is filled by
        // updateAmpGainValue(). The range matters all the same, since setValue() clips whatever
        // lies outside -200 to 200.
        ampGain = new QDoubleSpinBox(systemSection);
        ampGain->setObjectName(QStringLiteral("ampGainBox"));
        ampGain->setReadOnly(true);
        ampGain->setButtonSymbols(QAbstractSpinBox::NoButtons);
        ampGain->setRange(-200, 200);
        ampGain->setDecimals(1);
        ampGain->setSuffix(QStringLiteral(" dB"));
        ampGain->setMinimumWidth(75);
        ampGain->setToolTip(DeviceEditor::tr("Amplifier Gain chosen to achieve max SPL\nwith the selected Excitation "
                                             "Signal."));
        ls->addWidget(new QLabel(DeviceEditor::tr("System Type"), systemSection), 1, 0);
        ls->addWidget(systemType, 1, 1, 1, 2);
        ls->addWidget(setupLabel, 2, 0);
        ls->addWidget(setup, 2, 1, 1, 2);
        ls->addWidget(new QLabel(DeviceEditor::tr("Gain"), systemSection), 3, 0);
        auto *gainRow = new QHBoxLayout;
        gainRow->addWidget(gain);
        gainRow->addWidget(mute);
        ls->addLayout(gainRow, 3, 1, 1, 2);
        ls->addWidget(new QLabel(DeviceEditor::tr("Amplifier Gain"), systemSection), 4, 0);
        ls->addWidget(ampGain, 4, 1, 1, 2);
        ls->addWidget(new QLabel(DeviceEditor::tr("<h3>Position</h3>"), systemSection), 5, 0);
        // The plan view drags a system anywhere on the plan.
        x = spinBox(systemSection, "xBox", -GeomPageForm::MaxPlanPosition, GeomPageForm::MaxPlanPosition, 0.1, " m");
        y = spinBox(systemSection, "yBox", -GeomPageForm::MaxPlanPosition, GeomPageForm::MaxPlanPosition, 0.1, " m");
        z = spinBox(systemSection, "zBox", -100, 100, 0.1, " m");
        const char *names[] = {"x = ", "y = ", "z = "};
        QDoubleSpinBox *boxes[] = {x, y, z};
        for (int i = 0; i < 3; ++i)
            ls->addLayout(labelled(systemSection, DeviceEditor::tr(names[i]), boxes[i]), 6, i);
        ls->addWidget(new QLabel(DeviceEditor::tr("<h3>Orientation</h3>"), systemSection), 7, 0, 1, 2);
        phi = spinBox(systemSection, "phiBox", 0, 360, 1, QStringLiteral("°"));
        phi->setDecimals(0);
        // Stepping up from 360 continues at 0 and stepping down from 0 at 360, so the user can
        // turn a system on without meeting an end stop.
        phi->setWrapping(true);
        ls->addLayout(labelled(systemSection, DeviceEditor::tr("φ = "), phi), 8, 0);
        subEditors = new FlexibleSizeStackedWidget(systemSection);
        subEditors->setObjectName(QStringLiteral("subEditorStack"));
        subEditors->setFrameShape(QFrame::NoFrame);
        // The rigging, single-speaker and cluster editors, in the order of SubEditorPage.
        rigging = new RiggingSubEditor;
        rigging->setObjectName(QStringLiteral("riggingEditorPage"));
        single = new SingleSpeakerEditor;
        single->setObjectName(QStringLiteral("singleSpeakerEditorPage"));
        cluster = new ClusterComponentEditor;
        cluster->setObjectName(QStringLiteral("clusterEditorPage"));
        // The stack numbers its pages in the order of these calls and becomes their parent:
        // rigging is 0, single speaker 1, cluster 2. A page inserted in between shifts the numbers
        // the editor switches by.
        subEditors->addWidget(rigging);
        subEditors->addWidget(single);
        subEditors->addWidget(cluster);
        subEditors->setCurrentIndex(1);
        ls->addWidget(subEditors, 9, 0, 1, 3);
        contentLayout->addWidget(systemSection);

        notInstalled = new QLabel(DeviceEditor::tr("<h2>Speaker Definition is not installed</h2>"), content);
        notInstalled->setObjectName(QStringLiteral("notInstalledLabel"));
        contentLayout->addWidget(notInstalled);
        contentLayout->addStretch();
        // The content must have its layout before it is handed over, or it would not show up in
        // the scroll area.
        scroll->setWidget(content);
        layout->addWidget(scroll);

        // Belongs to the outer layout and not to the scrolled content, so the warnings stay in
        // sight wherever the user has scrolled.
        warningList = new QListView(editor);
        warningList->setObjectName(QStringLiteral("warningList"));
        warningList->setMinimumHeight(40);
        warningList->setMaximumHeight(128);
        warningList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        warningList->setSelectionMode(QAbstractItemView::NoSelection);
        warningList->setIconSize(QSize(32, 32));
        warningList->setResizeMode(QListView::Adjust);
        warningList->setWordWrap(true);
        warningList->setProperty("meaning", DeviceEditor::tr("warningList"));
        layout->addWidget(warningList);
    }

    static QDoubleSpinBox *spinBox(QWidget *parent, const char *name, double min, double max, double step,
                                   const QString &suffix)
    {
        auto *box = new CautiousDoubleSpinBox(parent);
        box->setObjectName(QLatin1String(name));
        box->setRange(min, max);
        box->setSingleStep(step);
        box->setSuffix(suffix);
        return box;
    }
    static QHBoxLayout *labelled(QWidget *parent, const QString &text, QWidget *box)
    {
        auto *row = new QHBoxLayout;
        row->setSpacing(3);
        auto *label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(label);
        row->addWidget(box);
        return row;
    }

    ObjectEditorHeader *header = nullptr;
    QWidget *dspSection = nullptr;
    QPushButton *identifyButton = nullptr;
    LedIndicator *led = nullptr;
    QLineEdit *deviceType = nullptr;
    VirtualMatrixEditor *matrixEditor = nullptr;
    QWidget *systemSection = nullptr;
    QComboBox *systemType = nullptr;
    QLabel *setupLabel = nullptr;
    QComboBox *setup = nullptr;
    QDoubleSpinBox *gain = nullptr;
    QPushButton *mute = nullptr;
    QDoubleSpinBox *ampGain = nullptr;
    QDoubleSpinBox *x = nullptr;
    QDoubleSpinBox *y = nullptr;
    QDoubleSpinBox *z = nullptr;
    QDoubleSpinBox *phi = nullptr;
    FlexibleSizeStackedWidget *subEditors = nullptr;
    RiggingSubEditor *rigging = nullptr;
    SingleSpeakerEditor *single = nullptr;
    ClusterComponentEditor *cluster = nullptr;
    QLabel *notInstalled = nullptr;
    QListView *warningList = nullptr;
};

namespace {

// Indexes into the sub-editor stack. setupUi() runs with the plain number 1, which is
// SingleSpeakerPage, so a change of order has to be made there too.
enum SubEditorPage { RiggingPage = 0, SingleSpeakerPage = 1, ClusterPage = 2 };

} // namespace

// Wires the editor once for its whole life; what depends on the current device is connected in
// onObjectSelected(). The order matters in places: the type list gets its model before the
// library's reset handlers are added, and the header is initialised after its selection signal is
// connected.
DeviceEditor::DeviceEditor(ScenarioDbManager *manager, DynamicEqTableModel *eqModel, DeviceMapper *mapper,
                           SystemConnectedDevicesModel *connected, AutoSplayAlgorithm *autoSplay, Simulation *simulation,
                           EqGui *eqGui, QList<QAction *> deviceActions, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_DeviceEditor>())
    , m_manager(manager)
    , m_devices(manager->devicesModel())
    , m_mapper(mapper)
    , m_connected(connected)
    , m_simulation(simulation)
    , m_warnings(new DeviceWarningListModel(this))
    , m_cloneAction(new QAction(tr("Clone Current Device"), this))
    , m_connector(new WidgetModelConnector(this))
{
    m_ui->setupUi(this);
    connect(m_cloneAction, &QAction::triggered, this, &DeviceEditor::cloneCurrentDevice);
    // The list was passed by value, so the caller's own list does not gain the clone action.
    deviceActions.append(m_cloneAction);

    // setItemDelegate() does not take ownership, hence the view as the delegate's parent.
    m_ui->warningList->setItemDelegate(new HtmlDelegate(m_ui->warningList));
    m_ui->warningList->setModel(m_warnings);
    // The warning list's visibility follows model resets; it is set once more at the end of this
    // constructor for the initial state.
    connect(m_warnings, &QAbstractItemModel::modelReset, this, &DeviceEditor::updateWarningListVisibility);

    m_ui->rigging->init(autoSplay, manager);
    m_ui->matrixEditor->init(eqModel, eqGui);
    SpeakerLibraryModel *library = manager->speakerLibraryModel();
    // A combo box picks a row by itself when it is given a filled model. The binding is made
    // further down, so this pick is not written to a device.
    if (library)
        m_ui->systemType->setModel(library);

    m_connector->add(QStringLiteral("ls.pos_x"), m_ui->x);
    m_connector->add(QStringLiteral("ls.pos_y"), m_ui->y);
    m_connector->add(QStringLiteral("ls.pos_z"), m_ui->z);
    m_connector->addDirection(QStringLiteral("ls.dir_phi"), m_ui->phi);
    m_connector->add(QStringLiteral("ls.gain"), m_ui->gain);
    m_connector->add(QStringLiteral("ls.is_mute"), m_ui->mute);
    m_connector->add(QStringLiteral("calc.system_type"), m_ui->systemType);
    m_connector->add(QStringLiteral("calc.device_type"), m_ui->deviceType);
    m_connector->add(QStringLiteral("calc.base_setup"), m_ui->setup);

    // Gives the three position fields and the angle one common width that grows with the display:
    // a factor of 1.5 makes 112.5, cut to 112 pixels.
    const int width = int(75 * QelGui::computeScalingFactor(this));
    for (QDoubleSpinBox *box : {m_ui->x, m_ui->y, m_ui->z, m_ui->phi})
        box->setFixedWidth(width);

    // Without a mapper (no device manager) project devices are never bound to connected ones.
    if (mapper)
        connect(mapper->deviceManager(), &ZubDeviceManager::deviceInitialized, this,
                &DeviceEditor::updateIdentifyEnabledState);
    connect(m_ui->identifyButton, &QPushButton::clicked, this, &DeviceEditor::runDeviceIdentification);
    connect(m_ui->header, &ObjectEditorHeader::objectSelected, this, &DeviceEditor::onObjectSelected);
    connect(m_ui->header, &ObjectEditorHeader::removeRequested, this, [this] {
        if (m_current && !m_current->remove())
            QMessageBox::critical(this, tr("Device"), tr("The device could not be removed from the project."));
    });
    if (library) {
        // During the reset the type list loses its rows and may pick another by itself. With its
        // signals blocked, this cannot reach the device as a change of its system type.
        connect(library, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_ui->systemType->blockSignals(true);
            m_ui->systemType->setEnabled(false);
        });
        // The combo box connected itself to this signal in setModel() above, earlier than this
        // handler, so its own reaction has run by the time the signals are let through again.
        // Setting the model later would reverse that order.
        connect(library, &QAbstractItemModel::modelReset, this, [this] {
            m_ui->systemType->setEnabled(true);
            m_ui->systemType->blockSignals(false);
            // These editors fill their choices from the definition when they take a system: they take it anew.
            m_ui->single->setObject(nullptr);
            m_ui->cluster->setObject(nullptr);
            // Gives the system back to the editor that fits its category, refills the setup list
            // from the new definition and lets the connector select the stored system type again.
            updateUiStructure();
            m_ui->rigging->forceUpdateTypeSelectors();
            // The limits the warnings judge by are the definition's.
            m_warnings->updateWarnings();
        });
    }
    // The selection and removal signals are connected by now, so a row chosen while the header is
    // set up is not missed.
    m_ui->header->init(m_connector, m_devices, 2, deviceActions);
    // Makes a newly added device current, whether it was cloned here or added elsewhere; of
    // several inserted rows the first is taken.
    connect(m_devices, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first) { m_ui->header->setCurrentRow(first); });
    if (mapper) {
        connect(mapper, &DeviceMapper::deviceStateChanged, this, &DeviceEditor::updateLedState);
        // A project amplifier removed elsewhere (another view) frees the connected amplifier bound to it.
        connect(m_devices, &QAbstractItemModel::rowsRemoved, this, &DeviceEditor::updateIdentifyEnabledState);
        connect(m_devices, &QAbstractItemModel::modelReset, this, &DeviceEditor::updateIdentifyEnabledState);
    }
    if (simulation)
        connect(simulation, &Simulation::audioSystemChanged, this, &DeviceEditor::updateAmpGainValue);

    updateUiStructure();
    updateLedState();
    updateAmpGainValue();
    updateWarningListVisibility();
}

DeviceEditor::~DeviceEditor() = default;

// An id of 0 is a valid DSP; a negative one means the device has none. Without a current device
// the answer is false.
bool DeviceEditor::hasDsp() const
{
    return m_current && m_current->dspId() >= 0;
}

// Selects by way of the header, which then reports the row to onObjectSelected(); a null object
// changes nothing.
void DeviceEditor::selectObject(DeviceObject *object)
{
    if (object)
        m_ui->header->setCurrentRow(m_devices->rowById(object->myId()));
}

// Makes the device of the given row current. The connector and the warnings are told on every
// call, while the rest runs for an actual change, so the signal connection is not doubled and
// showingObject is not emitted for a device that is already shown.
void DeviceEditor::onObjectSelected(int row)
{
    DeviceObject *device = m_devices->deviceObject(row);
    m_connector->setObject(device);
    m_warnings->setDevice(device);
    if (device == m_current)
        return;
    // Without this the previous device would go on triggering updates here when its system type
    // changes.
    if (m_current)
        disconnect(m_current, nullptr, this, nullptr);
    m_current = device;
    if (device) {
        connect(device, &AbstractPersistentObject::somethingChanged, this, [this](const QString &key) {
            // Just a new system type changes which sections and setups apply. The list is bound to
            // "calc.system_type", but the change to act on is announced under this key.
            if (key == QLatin1String("ls.system_type")) {
                updateUiStructure();
                updateAmpGainValue();
            }
        });
    }
    updateUiStructure();
    updateLedState();
    updateAmpGainValue();
    // Emitted last, so that a receiver finds the editor already showing the new device; the
    // argument is null when nothing is selected.
    emit showingObject(m_current);
}

// Chooses the visible sections for five cases: no device, a speaker system without an installed
// definition, an installed speaker system, a virtual matrix and another device. The first two
// return early; the others share the tail, which hides the notice, decides about the DSP section
// and refreshes the bound fields.
void DeviceEditor::updateUiStructure()
{
    if (!m_current) {
        m_ui->header->setObjectEditable(false);
        for (QWidget *w : {m_ui->dspSection, m_ui->systemSection, static_cast<QWidget *>(m_ui->notInstalled),
                           static_cast<QWidget *>(m_ui->matrixEditor)})
            w->hide();
        m_cloneAction->setEnabled(false);
        return;
    }
    m_ui->header->setObjectEditable(!m_current->isPermanent());
    m_cloneAction->setEnabled(m_current->canBeCloned());
    if (auto *system = qobject_cast<LoudspeakerSystemObject *>(m_current.data())) {
        const SpeakerSystemDescription description = system->description();
        // An empty id in the description is the sign that the library has no definition for this
        // system.
        if (description.speakerSystemId.isEmpty()) {
            m_ui->systemSection->hide();
            m_ui->dspSection->hide();
            m_ui->matrixEditor->hide();
            m_ui->notInstalled->show();
            // Its other fields are not refreshed, but it may be renamed: the name field must not keep the previous
            // device's name, which leaving the field would write to this one.
            m_ui->header->showStoredName();
            // The return skips the tail of this method, which would hide the notice again and fill
            // the hidden fields.
            return;
        }
        m_ui->systemSection->show();
        m_ui->matrixEditor->hide();
        m_ui->subEditors->show();
        // A single speaker has no setup to choose, so label and list disappear. A category other
        // than single speaker and cluster, a line array for one, is edited on the rigging page.
        const int category = system->systemCategory();
        const bool single = category == SpeakerSystemDescription::SingleSpeaker;
        m_ui->setupLabel->setVisible(!single);
        m_ui->setup->setVisible(!single);
        const int page = single ? SingleSpeakerPage
                                : category == SpeakerSystemDescription::Cluster ? ClusterPage : RiggingPage;
        // Only the shown editor follows the system; the others let go of it.
        m_ui->rigging->setObject(page == RiggingPage ? system : nullptr);
        m_ui->single->setObject(page == SingleSpeakerPage ? system : nullptr);
        m_ui->cluster->setObject(page == ClusterPage ? system : nullptr);
        m_ui->subEditors->setCurrentIndex(page);
        // Must come before updateUi() below: the stored setup can be selected only once the list
        // contains it.
        updateSetupSelection(description);
    } else {
        // For a device that is no speaker system the sub-editors let go of the one they held, so
        // they do not keep following a system that is no longer shown.
        m_ui->systemSection->hide();
        m_ui->rigging->setObject(nullptr);
        m_ui->single->setObject(nullptr);
        m_ui->cluster->setObject(nullptr);
        if (auto *matrix = qobject_cast<VirtualMatrixObject *>(m_current.data())) {
            m_ui->dspSection->hide();
            m_ui->notInstalled->hide();
            m_ui->matrixEditor->show();
            m_ui->matrixEditor->setObject(matrix);
        } else {
            m_ui->matrixEditor->hide();
        }
    }
    m_ui->notInstalled->hide();
    // Applies to speaker systems as well: one with a DSP of its own shows both sections.
    m_ui->dspSection->setVisible(hasDsp());
    m_connector->updateUi();
}

// Fills the setup list with what the definition offers: the frames of a line array or the cluster
// setups of other categories. The visible text is the name and the item data the id, so two
// entries with the same name remain distinct.
void DeviceEditor::updateSetupSelection(const SpeakerSystemDescription &description)
{
    // clear() and the first addItem() change the current index. Unblocked, these steps could be
    // written to the device as a choice of setup.
    const QSignalBlocker blocker(m_ui->setup);
    m_ui->setup->clear();
    if (description.systemCategory != SpeakerSystemDescription::LineArray) {
        for (const auto &setup : description.clusterSetups)
            m_ui->setup->addItem(setup.name, setup.setupId);
        return;
    }
    const SpeakerLibrary *library = m_devices->speakerLibrary();
    // Without a library the frame ids cannot be turned into names, and the list stays empty.
    if (!library)
        return;
    for (const QString &id : description.frameIds) {
        const FrameDescription frame = library->frameDescription(id);
        // Frames of other categories are left out, so the list can be shorter than frameIds: with
        // categories 0, 2 and 1 it gets two entries.
        if (frame.frameCategory == 0 || frame.frameCategory == 1)
            m_ui->setup->addItem(frame.geometry.name, frame.geometry.componentId);
    }
}

// Shows the link between the current device and a connected one by colour and tooltip, then
// settles whether the Identify button is visible and enabled. It runs for a new current device and
// whenever the mapper reports a changed state.
void DeviceEditor::updateLedState()
{
    if (!m_current) {
        m_ui->led->setBrush(QBrush(Palette::MeterBackground));
        m_ui->led->setToolTip(QString());
        m_ui->identifyButton->hide();
        return;
    }
    // With no mapper a device counts as not connected, which gives the neutral colour.
    const DeviceMapper::MappingState state
        = m_mapper ? m_mapper->stateForDevice(m_current) : DeviceMapper::NotConnected;
    switch (state) {
    case DeviceMapper::NotConnected:
        m_ui->led->setBrush(QBrush(Palette::MeterBackground));
        m_ui->led->setToolTip(tr("Not Connected"));
        break;
    case DeviceMapper::Online:
        m_ui->led->setBrush(Palette::LinkIndicatorInSync);
        m_ui->led->setToolTip(tr("Online"));
        break;
    case DeviceMapper::ConflictingData:
        m_ui->led->setBrush(Palette::LinkIndicatorSyncing);
        m_ui->led->setToolTip(tr("Conflicting Data"));
        break;
    case DeviceMapper::Offline:
        m_ui->led->setBrush(Palette::LinkIndicatorOutOfSync);
        m_ui->led->setToolTip(tr("Offline"));
        break;
    }
    m_ui->led->update();
    // Identifying makes sense for a device with a DSP that is not bound yet; in the other three
    // states the button is hidden.
    m_ui->identifyButton->setVisible(state == DeviceMapper::NotConnected && hasDsp());
    updateIdentifyEnabledState();
}

// The button is usable while the mapper knows a connected device of the same type that is still
// free. This can change without any change to the current device, when a device comes up or a
// project amplifier is removed, so it is kept apart from updateLedState(). Without a device the
// type asked for is 0, and without a mapper the button is off.
void DeviceEditor::updateIdentifyEnabledState()
{
    const int type = m_current ? m_current->deviceTypeId() : 0;
    m_ui->identifyButton->setEnabled(m_mapper && m_mapper->hasUnmappedDeviceOfType(type));
}

void DeviceEditor::runDeviceIdentification()
{
    if (!m_current || !m_connected)
        return;
    // exec() returns when the dialog is closed, and its result is not used: a binding made in the
    // meantime shows up through the mapper's deviceStateChanged signal.
    IdentifyDeviceDialog dialog(m_connected, m_current, nullptr);
    dialog.setModal(true);
    dialog.exec();
}

// Copies the gain computed by the simulation into the read-only field, rounded to one decimal:
// 12.34 is shown as 12.3. For other kinds of device the value is left alone, as the field's
// section is hidden then.
void DeviceEditor::updateAmpGainValue()
{
    if (auto *system = qobject_cast<LoudspeakerSystemObject *>(m_current.data())) {
        if (m_simulation)
            m_ui->ampGain->setValue(m_simulation->ampGainForLss(system));
    }
}

void DeviceEditor::cloneCurrentDevice()
{
    // A negative result means that no clone was made. On success the rowsInserted handler makes
    // the clone current, so nothing is selected here.
    if (m_current && m_devices->cloneDevice(m_current) < 0)
        QMessageBox::critical(this, tr("Device"), tr("The clone could not be added to the project."));
}

// An empty list is hidden, which leaves its height to the scrolled sections above.
void DeviceEditor::updateWarningListVisibility()
{
    m_ui->warningList->setVisible(m_warnings->rowCount() > 0);
}
