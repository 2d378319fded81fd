/*
 * Lets the developer choose each output's measurement, pre-FIR delay and channel EQ, and the
 * microphone distance that all outputs share. The distance and delay boxes exchange their values
 * with the preset through m_connector, whereas the measurement boxes are filled and stored by the
 * code here. m_updating marks changes made while showing the preset, m_listReloading those of a
 * model reset and m_mirroringDistance those passed between the distance boxes, so that the
 * handlers do not take a refresh for a choice. When the active EQs of an output change, its
 * algorithm id is set to 0, which asks for a new FIR design.
 */
#include "zubdeveloper/window/basicconfigurationwidget.h"

#include "computation/fircurvecalculator.h"
#include "editorwidgets/eqeditor.h"
#include "editorwidgets/eqgui.h"
#include "editorwidgets/prefirdelaycomponent.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/developereqtablemodel.h"
#include "modelgui/qelgui.h"
#include "modelgui/uipresetconnector.h"
#include "modelgui/userprompt.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/measurementcleanupdialog.h"
#include "zubdeveloper/project/measurementimportui.h"
#include "zubdeveloper/project/measurementinfodisplay.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/algoversion.h"

#include <QDebug>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pre-FIR delays count samples at this rate, whatever the preset's own.
constexpr double PreFirDelayRate = 48000.0;

// An absent value comes back as an invalid QVariant, which converts to false, 0 or 0.0.
// updateFirPeakMarks() relies on this for outputs that lack some of the addresses it reads.
QVariant valueOrNone(const DevicePreset *preset, const TreeItemAddress &address)
{
    return preset->hasAddress(address) ? preset->readValue(address) : QVariant();
}

// Without keyboard tracking a typed number is reported when it is finished, not after each digit;
// otherwise the other two distance boxes would be rewritten during typing.
CautiousDoubleSpinBox *distanceBox(const QString &suffix, double step, QWidget *parent)
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setDecimals(2);
    box->setKeyboardTracking(false);
    box->setSuffix(suffix);
    box->setSingleStep(step);
    return box;
}

QPushButton *measurementButton(const QString &text, const QString &icon, const QString &toolTip, int output,
                               QWidget *parent)
{
    auto *button = new QPushButton(QIcon(icon), text, parent);
    button->setToolTip(toolTip);
    // Small icons leave the text room within the fixed width; a larger font widens it to what the label needs.
    button->setIconSize(QSize(12, 12));
    // The frame is what the style takes from the designed width. If it leaves 60 of 70 pixels for
    // the contents, the frame is 10, and a text 50 pixels wide needs 12 + 4 + 50 + 10 = 76, so the
    // button becomes 76 wide. A text of 30 pixels needs 56 and the button stays at 70.
    constexpr int DesignedWidth = 70;
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect.setWidth(DesignedWidth);
    const int frame
        = DesignedWidth - button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    const int label = button->iconSize().width() + 4 + button->fontMetrics().horizontalAdvance(text);
    button->setFixedWidth(std::max(DesignedWidth, label + frame));
    // The slots find the output of a clicked button through this property, see senderOutput().
    button->setProperty(AbstractConfigurationWidget::OutputNoProp, output);
    return button;
}

} // namespace

// The two flags ask the base class for output tabs and for the block overlay. The shared boxes are
// made here, before buildPrefixWidget() lays them out and fillOutputGroupWidget() connects to the
// milliseconds box.
BasicConfigurationWidget::BasicConfigurationWidget(PresetManager *manager, ProjectSettings *settings, QWidget *parent)
    : AbstractConfigurationWidget(manager, true, true, parent)
    , m_connector(new UiPresetConnector(manager->workingPreset()))
    , m_manager(manager)
    , m_measurements(manager->measurementListModel())
    , m_settings(settings)
    , m_metresBox(distanceBox(QStringLiteral(" m"), 0.1, this))
    , m_millisecondsBox(distanceBox(QStringLiteral(" ms"), 0.1, this))
    , m_feetBox(distanceBox(QStringLiteral(" ft"), 0.05, this))
    , m_autoPreDelayButton(new QPushButton(tr("Automatic Pre-FIR delay"), this))
{
    // The pane owns its binding; the preset may go first at the end of the run.
    m_connector->setParent(this);
    // Addresses given to the connector's addBox functions are relative to the device, so they
    // start below it. Addresses used with the preset itself are full ones, built with
    // deviceAddress() or outputAddress().
    m_connector->setBaseAddr(deviceAddress());
    m_autoPreDelayButton->setCheckable(true);
    if (const TreeItemDescription *range = preset()->itemDescriptionByTag(TuvTags::MeasurementMicDistance))
        m_metresBox->setRange(range->min(), range->max());
    // The ranges are set before the handlers are connected, so a value that a new range moves does
    // not count as an entry.
    followMetresRange();

    connect(m_metresBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &BasicConfigurationWidget::onMicrophoneDistanceChanged_m);
    connect(m_feetBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &BasicConfigurationWidget::onMicrophoneDistanceChanged_ft);
    connect(m_millisecondsBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &BasicConfigurationWidget::onMicrophoneDistanceChanged_ms);
    connect(preset(), &DevicePreset::valueChanged, this, &BasicConfigurationWidget::onValueChanged);
    connect(preset(), &DevicePreset::presetChanged, this, &BasicConfigurationWidget::onPresetChanged);
    connect(preset(), &DevicePreset::structureChanged, this, &BasicConfigurationWidget::onStructureChanged);
    // A reset makes every box select its first row (the flat entry) on its own; that is no choice of the user.
    connect(m_measurements, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Stays set until reloaded() arrives, and onMeasurementPicked() ignores every row until
        // then. A reset of this model must therefore be followed by that signal.
        m_listReloading = true;
        m_listedBeforeReload.clear();
        // There may be more boxes than outputs, since the pane has one per possible output. The
        // old rows still exist at this point, so this is the last chance to learn which stored ids
        // the list knew.
        for (int n = 0; n < std::min(preset()->nOutputs(), int(m_measurementBoxes.size())); ++n) {
            const TreeItemAddress address = outputAddress(n).child(TuvTags::MeasurementId);
            m_listedBeforeReload << (preset()->hasAddress(address)
                                     && m_measurements->rowById(preset()->readValue(address).toInt()) >= 0);
        }
    });
    connect(m_measurements, &MeasurementListModel::reloaded, this,
            &BasicConfigurationWidget::onMeasurementListReloaded);
}

BasicConfigurationWidget::~BasicConfigurationWidget() = default;

QString BasicConfigurationWidget::title() const
{
    return tr("Speakers");
}

QString BasicConfigurationWidget::copyButtonText() const
{
    return tr("Copy Speaker Settings to ...");
}

// The batch is built at the first call and shared from then on. The order in which the addresses
// are added is the order in which copyToPreset() has them copied, so it must be kept when values
// are added.
const TreeItemBatchAddress &BasicConfigurationWidget::copiedValues()
{
    static const TreeItemBatchAddress values = [] {
        // The switch first: while the target still computes its pre-FIR delays, a copied post-FIR delay would have
        // the target's own computed one replace the pre-FIR delay set in the source.
        TreeItemBatchAddress batch;
        batch << deviceAddress().child(TuvTags::AutoPreDelay);
        // An output's delay is the sum of its two parts, which the rules keep; copied alone it would disagree.
        batch << TreeItemBatchAddress {TuvTags::Device, TuvTags::Output, TreeItemBatchAddress::Wildcard {},
                                       TuvTags::PreFirDelay};
        batch << TreeItemBatchAddress {TuvTags::Device, TuvTags::Output, TreeItemBatchAddress::Wildcard {},
                                       TuvTags::PostFirDelay};
        batch << TreeItemBatchAddress {TuvTags::Device, TuvTags::Output, TreeItemBatchAddress::Wildcard {},
                                       TuvTags::MeasurementId};
        batch << deviceAddress().child(TuvTags::MeasurementMicDistance);
        return batch;
    }();
    return values;
}

// The two wildcards cover every EQ of every output. EQs are copied as whole items rather than
// value by value, since the target may hold a different number of them.
const TreeItemBatchAddress &BasicConfigurationWidget::copiedItems()
{
    static const TreeItemBatchAddress items {TuvTags::Device, TuvTags::Output, TreeItemBatchAddress::Wildcard {},
                                             TuvTags::Eq, TreeItemBatchAddress::Wildcard {}};
    return items;
}

// Adding the distance boxes and the button to the layouts moves them from the pane, their first
// parent, into the group box. Their connections from the constructor stay.
QWidget *BasicConfigurationWidget::buildPrefixWidget()
{
    auto *general = new QGroupBox(tr("General"), contentWidget());
    auto *column = new QVBoxLayout(general);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    auto *distances = new QHBoxLayout;
    distances->setSpacing(2);
    distances->addWidget(m_metresBox, 3);
    distances->addWidget(m_feetBox, 2);
    distances->addWidget(m_millisecondsBox, 2);
    form->addRow(tr("Measurement Mic Distance"), distances);
    column->addLayout(form);
    column->addWidget(m_autoPreDelayButton);
    // Only the metres box is bound to the preset. Feet and milliseconds have no address of their
    // own and get their values from mirrorMetres().
    m_connector->addBox(m_metresBox, TreeItemAddress {TuvTags::MeasurementMicDistance});
    m_connector->addBox(m_autoPreDelayButton, TreeItemAddress {TuvTags::AutoPreDelay});
    return general;
}

// Must run once per output in ascending order from 0, because the lists filled at the end are
// indexed by output number. The output number is also fixed in the properties, addresses and
// lambdas made here.
void BasicConfigurationWidget::fillOutputGroupWidget(QWidget *group, int outputNo)
{
    auto *grid = new QGridLayout(group);
    auto *measurementBox = new CautiousComboBox(group);
    measurementBox->setModel(m_measurements);
    // Column 1 is what the box displays; column 0 of the same row holds the measurement's id,
    // which the handlers read.
    measurementBox->setModelColumn(1);
    measurementBox->setProperty(OutputNoProp, outputNo);
    QPushButton *cleanUp = measurementButton(tr("Clean Up"), QStringLiteral("://resources/cleanup.png"),
                                             tr("Remove unused measurements from project"), outputNo, group);
    QPushButton *add = measurementButton(tr("New"), QStringLiteral("://resources/mono/plus32.png"),
                                         tr("Add new measurement from file..."), outputNo, group);
    auto *info = new MeasurementInfoDisplay(m_measurements, group);
    auto *delay = new PreFirDelayComponent(group);
    grid->addWidget(measurementBox, 0, 0);
    grid->addWidget(cleanUp, 0, 1);
    grid->addWidget(add, 0, 2);
    grid->addWidget(info, 1, 0, 1, -1);
    grid->addWidget(delay, 2, 0, 1, -1);
    // The model selected a row when it was set, before the signals below are connected, so the
    // info display is told of that row by hand.
    info->setMeasurementRow(measurementBox->currentIndex());

    auto *eqEditor = new EqEditor;
    auto *eqModel = new DeveloperEqTableModel(this);
    auto *eqGroup = new QGroupBox(tr("Channel EQ"), group);
    auto *eqLayout = new QVBoxLayout(eqGroup);
    eqLayout->setContentsMargins(0, 0, 0, 0);
    eqLayout->addWidget(eqEditor);
    grid->addWidget(eqGroup, 3, 0, 1, -1);
    // Height beyond the rows' own goes below them: a row that took it would change height with every EQ added.
    grid->setRowStretch(4, 1);
    // The graph keeps its height while the table below it gains or loses rows with each preset: a short pane scrolls
    // rather than squeezing the graph, and a new preset lays out the table alone instead of the graph's axes too.
    eqEditor->eqGui()->setMinimumHeight(eqEditor->eqGui()->maximumHeight());
    // The table is as tall as its rows and the pane scrolls, so the table needs no scroll bar of its own: one would
    // show and hide again while a new preset's rows arrive, laying the table out each time.
    QTableView *eqTable = eqEditor->tableView();
    eqTable->setMinimumHeight(0);
    eqTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    eqEditor->init(preset(), eqModel, tr("EQ"), outputAddress(outputNo), true);
    // The shares of the six columns add up to 1.
    eqEditor->setColumnWidths({0.09, 0.3, 0.22, 0.15, 0.15, 0.09});

    // Despite its short name this is the address of the FIR's active flag. The lambda keeps a
    // copy, as it is called long after this function has returned.
    const TreeItemAddress fir = outputAddress(outputNo).child(TuvTags::CrossoverFir).child(TuvTags::Active);
    // The delay can be edited only while the output's FIR is active and the automatic pre-FIR
    // delay is off. Either an inactive FIR or the automatic mode alone disables the box.
    m_connector->addBoxWithChecker(
        delay, TreeItemAddress {TuvTags::Output, outputNo, TuvTags::PreFirDelay},
        [fir](const UiPresetConnector::PresetProxy &proxy) {
            const bool firActive = proxy.read(fir).toBool();
            const bool automatic = proxy.read(deviceAddress().child(TuvTags::AutoPreDelay)).toBool();
            return firActive && !automatic ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
        });
    m_connector->initBoxRange(delay);

    connect(add, &QPushButton::clicked, this, &BasicConfigurationWidget::importMeasurement);
    connect(cleanUp, &QPushButton::clicked, this, &BasicConfigurationWidget::cleanUpMeasurements);
    connect(measurementBox, QOverload<int>::of(&QComboBox::currentIndexChanged), info,
            &MeasurementInfoDisplay::setMeasurementRow);
    // This signal also comes for changes made by the program, which is why the handler checks the
    // flags. The activated() signal connected next comes only from the user, and also when the
    // chosen row is already the current one.
    connect(measurementBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &BasicConfigurationWidget::onMeasurementPicked);
    connect(measurementBox, QOverload<int>::of(&QComboBox::activated), this,
            &BasicConfigurationWidget::onMeasurementActivated);
    connect(m_millisecondsBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), info,
            &MeasurementInfoDisplay::setMeasurementDistance);
    // The model reports here only what it counts as an effective change. EQs that arrive as whole
    // items are caught by onStructureChanged() instead.
    connect(eqModel, &DynamicEqTableModel::eqEffectivelyChanged, this,
            [this, outputNo] { clearAlgorithmIdOnOutput(outputNo); });

    m_measurementBoxes.append(measurementBox);
    m_newButtons.append(add);
    m_cleanUpButtons.append(cleanUp);
    m_eqGroupBoxes.append(eqGroup);
    m_eqEditors.append(eqEditor);
    m_preFirDelays.append(delay);
}

// Only the measurement box needs reloading by hand: the delay is bound to the connector and the EQ
// editor to the preset. The rollback restores the former value of m_updating, so it may be nested
// in another such scope.
void BasicConfigurationWidget::reloadOutput(int outputNo)
{
    QScopedValueRollback<bool> updating(m_updating, true);
    updateMeasurementBox(outputNo);
}

void BasicConfigurationWidget::updateGeneralWidgets()
{
    // Takes the newly shown EQs as the state to compare with. With the list of the former preset,
    // the next structure change would look like an edit and clear a valid algorithm id.
    rememberSoundingEqs();
    {
        // Filling the metres box still runs its handler, which updates the mirrors but leaves the
        // style alone while m_updating is set. The style is then judged once below.
        QScopedValueRollback<bool> updating(m_updating, true);
        m_connector->updateUiFromPreset();
    }
    // The outputs are reloaded first: the marks are judged once, on the new measurements and distance together.
    updateMicDistanceStyle();
    updateFirPeakMarks();
}

// Showing or hiding the EQ groups works on m_eqGroupBoxes, so it has to wait until the output
// widgets exist.
void BasicConfigurationWidget::afterOutputWidgetsInitialized()
{
    letOutputTabsFillHeight();
    updateUiStructureFromDescription(preset()->presetDescription());
}

void BasicConfigurationWidget::onUserUnblock()
{
    AlgoVersion::unblockAlgorithm(preset());
}

Zub::ConfigurationBlockReason BasicConfigurationWidget::blockReason() const
{
    return AlgoVersion::blockReason(preset());
}

void BasicConfigurationWidget::copyToPreset(DevicePreset *target) const
{
    // Must be taken before anything is copied, as it is the only record of how the target's EQs
    // were.
    QList<QVariantList> eqsBefore;
    for (int n = 0; n < target->nOutputs(); ++n)
        eqsBefore << soundingEqs(target, n);
    Zub::copyValues(preset(), target, copiedValues());
    Zub::copyItems(preset(), target, copiedItems());
    // The target keeps its own configurability; the copied EQs follow it.
    Zub::reapplyIirConfigurability(target);
    // The EQs arrive as whole items, past the rules: an output whose EQs now sound otherwise has its FIR designed
    // anew, as after an edit of its EQ table.
    for (int n = 0; n < target->nOutputs() && n < eqsBefore.size(); ++n) {
        const TreeItemAddress algorithm = outputAddress(n).child(TuvTags::CrossoverFir).child(TuvTags::AlgorithmId);
        // If an EQ's gain goes from 0 to 3 dB while it is active, the lists differ and the id
        // becomes 0. If the EQ is inactive before and after the copy, the lists are equal and the
        // designed filter is kept.
        if (soundingEqs(target, n) != eqsBefore.at(n) && target->hasAddress(algorithm))
            target->itemForAddress(algorithm.parent())->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
    }
}

// Flattens the active EQs of an output into one list, four values for each, so that two states can
// be compared with ==. With one inactive and one active EQ the list has four entries. The order of
// the active EQs counts, but inactive ones between them do not.
QVariantList BasicConfigurationWidget::soundingEqs(const DevicePreset *preset, int outputNo)
{
    QVariantList values;
    const TreeItemAddress output = outputAddress(outputNo);
    for (int eq = 0; eq < preset->nChildren(output, TuvTags::Eq); ++eq) {
        const TreeItem *item = preset->itemForAddress(output.child(TuvTags::Eq, eq));
        if (!item->getChildData(TuvTags::Active).toBool())
            continue;
        // A missing value still takes its place as an empty QVariant. Without it the values of the
        // following EQs would move up, and different EQs could give the same list.
        for (const QLatin1String tag : {TuvTags::Eqtype, TuvTags::Frequency, TuvTags::Gain, TuvTags::Quality})
            values << (item->hasChild(tag) ? item->getChildData(tag) : QVariant());
    }
    return values;
}

// Works only inside a slot that a signal has called, and only for senders that carry the property.
// The answer is -1 otherwise, since an invalid QVariant would convert to 0 and pass for the first
// output.
int BasicConfigurationWidget::senderOutput() const
{
    const QObject *origin = sender();
    const QVariant output = origin ? origin->property(OutputNoProp) : QVariant();
    return output.isValid() ? output.toInt() : -1;
}

// Returns whether the list holds the stored measurement, not whether the box shows a row. For an
// id that is not listed the row is -1; if that changes the index, onMeasurementPicked() runs and
// puts the flat entry in its place. An output without the address counts as id 0.
bool BasicConfigurationWidget::updateMeasurementBox(int outputNo)
{
    if (outputNo < 0 || outputNo >= m_measurementBoxes.size())
        return false;
    const TreeItemAddress address = outputAddress(outputNo).child(TuvTags::MeasurementId);
    const int id = preset()->hasAddress(address) ? preset()->readValue(address).toInt() : 0;
    const int row = m_measurements->rowById(id);
    m_measurementBoxes.at(outputNo)->setCurrentIndex(row);
    return row >= 0;
}

void BasicConfigurationWidget::onMeasurementListReloaded()
{
    m_listReloading = false;
    const int outputs = std::min(preset()->nOutputs(), int(m_measurementBoxes.size()));
    for (int n = 0; n < m_measurementBoxes.size(); ++n) {
        bool listed = false;
        {
            // The scope ends before storePick(), because onValueChanged() does not react to values
            // written while m_updating is set.
            QScopedValueRollback<bool> updating(m_updating, true);
            listed = updateMeasurementBox(n);
            if (!listed)
                m_measurementBoxes.at(n)->setCurrentIndex(0);
        }
        // Only a measurement the reload took away gives way to the flat entry; an id the list lacked before stays.
        if (!listed && n < outputs && n < m_listedBeforeReload.size() && m_listedBeforeReload.at(n))
            storePick(n, 0);
    }
    updateMicDistanceStyle();
    updateFirPeakMarks();
}

// Rows from 0 up are ignored while the preset is being shown, but -1 is let through even then, so
// that a box whose measurement is not listed does not stay empty.
void BasicConfigurationWidget::onMeasurementPicked(int row)
{
    // A reload judges the distance once at its end; a box it emptied is mended below.
    if (m_listReloading || (m_updating && row >= 0))
        return;
    const int n = senderOutput();
    if (n < 0 || n >= preset()->nOutputs() || n >= m_measurementBoxes.size())
        return;
    if (row < 0) {
        // The list lost the stored measurement: show the stored one, else the flat entry.
        if (!updateMeasurementBox(n))
            m_measurementBoxes.at(n)->setCurrentIndex(0);
        return;
    }
    // The style is judged by the rows the boxes show, so it need not wait for the write. The FIR
    // marks read the preset and follow from onValueChanged() once the id is stored.
    updateMicDistanceStyle();
    storePick(n, row);
}

void BasicConfigurationWidget::onMeasurementActivated(int row)
{
    // The flat entry shown for a measurement the list lacks changes no index when chosen; the choice still counts.
    const int n = senderOutput();
    if (row < 0 || n < 0 || n >= preset()->nOutputs() || n >= m_measurementBoxes.size())
        return;
    const TreeItemAddress address = outputAddress(n).child(TuvTags::MeasurementId);
    const int id = m_measurements->data(m_measurements->index(row, 0)).toInt();
    // After an ordinary choice onMeasurementPicked() has stored the id already, so the comparison
    // keeps it from being stored twice, which could also show the warning twice.
    if (preset()->hasAddress(address) && preset()->readValue(address).toInt() != id)
        storePick(n, row);
}

void BasicConfigurationWidget::storePick(int outputNo, int row)
{
    const int id = m_measurements->data(m_measurements->index(row, 0)).toInt();
    qDebug() << "measurement picked: row" << row << "(" << id << ")"
             << "for output" << outputNo;
    // Called from slots, and Qt does not support exceptions that leave a slot, so a refused write
    // ends here in the log.
    try {
        preset()->writeValue(outputAddress(outputNo).child(TuvTags::MeasurementId), id);
    } catch (const QelException &e) {
        qWarning() << "Cannot store measurement" << id << "for output" << outputNo << ":" << e.what();
    }
    // Without its data the measurement's curves stay empty; the developer learns why instead of seeing them vanish.
    QString problem = m_measurements->curveProblem(id);
    // The problem is put in parentheses within a sentence, so its own full stop has to go: "file
    // is damaged." appears as "(file is damaged)".
    if (problem.endsWith(QLatin1Char('.')))
        problem.chop(1);
    if (!problem.isEmpty()) {
        // Both texts go into one arg() call, which replaces the two places in a single pass. With
        // two calls, a "%2" in a measurement's name would be taken for the second place.
        UserPrompt::current().tell(
            this, QMessageBox::Warning, tr("Measurement Not Readable"),
            QelGui::plainForAutoText(tr("The data of the measurement \"%1\" cannot be read (%2). Its curves cannot "
                                        "be shown; import the measurement again.")
                                         .arg(m_measurements->nameById(id), problem)));
    }
}

void BasicConfigurationWidget::importMeasurement()
{
    const int n = senderOutput();
    // A negative row means there is nothing to select. Otherwise choosing the row in the box is
    // enough: the index change leads to onMeasurementPicked(), which stores the id.
    const int row = MeasurementImportUI::importMeasurementFromUserFile(tr("Import Measurement"), m_measurements, this);
    if (row >= 0 && n >= 0 && n < m_measurementBoxes.size())
        m_measurementBoxes.at(n)->setCurrentIndex(row);
}

void BasicConfigurationWidget::cleanUpMeasurements()
{
    PresetManager *manager = m_manager;
    // The dialog gets the search as a function with two callbacks, one for the unused ids and one
    // for a failure. The clean-up concerns the whole project, so the output number of the clicked
    // button plays no part.
    MeasurementCleanUpDialog dialog(
        [manager](const MeasurementCleanUpDialog::UnusedIdsCallback &answer,
                  const MeasurementCleanUpDialog::SearchFailedCallback &onFailure) {
            manager->findUnusedMeasurements(answer, onFailure);
        },
        m_measurements, this);
    UserPrompt::current().run(&dialog);
}

// The order matters: the mirrors need their new range before they take the value, and the style
// reads the milliseconds box, so it comes last.
void BasicConfigurationWidget::onMicrophoneDistanceChanged_m(double distance_m)
{
    followMetresRange();
    mirrorMetres(distance_m);
    if (!m_updating)
        updateMicDistanceStyle();
}

// The time is the distance divided by the speed of sound. In the line for feet the speed cancels
// out, which leaves the distance divided by Foot_m.
void BasicConfigurationWidget::mirrorMetres(double distance_m)
{
    const double time_s = distance_m / SpeedOfSound_m_s;
    // The mirrors follow the metres; they do not hand their rounded values back, which would lay out the metres
    // box's text again for the same value.
    const QScopedValueRollback<bool> mirroring(m_mirroringDistance, true);
    m_feetBox->setValue(SpeedOfSound_m_s * time_s / Foot_m);
    m_millisecondsBox->setValue(time_s * 1000.0);
}

void BasicConfigurationWidget::onMicrophoneDistanceChanged_ms(double distance_ms)
{
    if (m_mirroringDistance)
        return;
    // If the entry changes the metres, their handler has already updated the mirrors when
    // setValue() returns. The box holds two decimals: an entry that amounts to 1.004 m is kept as
    // 1.00 m, and the call below makes the milliseconds show the time for 1.00 m.
    m_metresBox->setValue(distance_ms / 1000.0 * SpeedOfSound_m_s);
    // An entry within the metres' rounding leaves them as they are; the entry then shows what they hold.
    mirrorMetres(m_metresBox->value());
}

void BasicConfigurationWidget::onMicrophoneDistanceChanged_ft(double distance_ft)
{
    if (m_mirroringDistance)
        return;
    // The speed of sound cancels out here, so the result is the feet times Foot_m.
    m_metresBox->setValue(distance_ft / SpeedOfSound_m_s * Foot_m * SpeedOfSound_m_s);
    mirrorMetres(m_metresBox->value());
}

void BasicConfigurationWidget::followMetresRange()
{
    // The feet and milliseconds span the metres box's whole range: a mirror that clamped a far distance would hand
    // the clamped value back and shorten the distance itself.
    const double min_m = m_metresBox->minimum();
    const double max_m = m_metresBox->maximum();
    if (m_mirroredRange_m == qMakePair(min_m, max_m))
        return;
    // Noted before the ranges are set: setRange() can change a mirror's value, and that box's
    // handler can lead back here through the metres box. The comparison above then ends the second
    // call.
    m_mirroredRange_m = qMakePair(min_m, max_m);
    m_feetBox->setRange(min_m / Foot_m, max_m / Foot_m);
    m_millisecondsBox->setRange(min_m / SpeedOfSound_m_s * 1000.0, max_m / SpeedOfSound_m_s * 1000.0);
}

// Compares the distance, as time in milliseconds, with the earliest impulse start among the
// outputs' measurements. If they start at 9 and 12 ms, 9 counts: a distance of 9.5 ms is too far,
// and one below 9 less DistanceTolerance_ms is too near. The style and tool tip go to all three
// boxes, since they show the same distance.
void BasicConfigurationWidget::updateMicDistanceStyle()
{
    double minStart = std::numeric_limits<double>::max();
    const int outputs = std::min(preset()->nOutputs(), int(m_measurementBoxes.size()));
    for (int i = 0; i < outputs; ++i) {
        const int row = m_measurementBoxes.at(i)->currentIndex();
        // A box is briefly without a row while its measurement is being replaced. The earlier
        // marks are then left standing instead of being judged on an incomplete set.
        if (row < 0) {
            qDebug() << "umds: No value set, returning. We'll be called again!";
            return;
        }
        const int id = m_measurements->data(m_measurements->index(row, 0)).toInt();
        // A measurement whose data cannot be read has no impulse start; its 0 would mark any distance too far.
        if (id != 0 && m_measurements->samplingForId(id).nSamples() >= 2)
            minStart = std::min(minStart, m_measurements->computedImpulseStartForId(id));
    }
    const QList<QWidget *> boxes {m_millisecondsBox, m_metresBox, m_feetBox};
    // The start value is still there, so no output has a readable measurement and there is nothing
    // to compare the distance with. Old marks and tool tips are removed.
    if (minStart == std::numeric_limits<double>::max()) {
        for (QWidget *box : boxes) {
            QelGui::setStyleProperty(box, "isRangeViolated", false);
            QelGui::setToolTipIfChanged(box, QString());
        }
        return;
    }
    const double distance_ms = m_millisecondsBox->value();
    const bool tooFar = distance_ms > minStart;
    const bool tooNear = distance_ms < minStart - DistanceTolerance_ms;
    for (QWidget *box : boxes)
        QelGui::setStyleProperty(box, "isRangeViolated", tooFar || tooNear);
    QString toolTip;
    if (tooFar)
        toolTip = tr("Are you sure that this value is correct?\nIt is greater than the calculated Impulse Start.\n"
                     "The Measurement Mic Distance distance is needed\nfor latency normalisation in the FIR "
                     "algorithm.");
    else if (tooNear)
        toolTip = tr("Are you sure that this value is correct?\nIt is over 2 ms less than the calculated Impulse "
                     "Start.\nThe Measurement Mic Distance is needed\nfor latency normalisation in the FIR algorithm.");
    else
        toolTip = tr("The Measurement Mic Distance is needed\nfor latency normalisation in the FIR algorithm.");
    for (QWidget *box : {static_cast<QWidget *>(m_feetBox), static_cast<QWidget *>(m_metresBox),
                         static_cast<QWidget *>(m_millisecondsBox)})
        QelGui::setToolTipIfChanged(box, toolTip);
}

// Without a description, or with one that allows no EQs on an output, the EQ groups of all outputs
// are hidden.
void BasicConfigurationWidget::updateUiStructureFromDescription(const PresetDescription *description)
{
    const bool withEqs = description && description->nMaxChildren(TuvTags::Output, TuvTags::Eq) > 0;
    for (QGroupBox *group : qAsConst(m_eqGroupBoxes))
        group->setVisible(withEqs);
}

// Works out where the peak of each active FIR would lie and marks the delay box if that is outside
// the filter. Boxes beyond the preset's outputs and those with an inactive FIR keep cutOff at
// false, so marks from an earlier state are cleared.
void BasicConfigurationWidget::updateFirPeakMarks()
{
    const DevicePreset *p = preset();
    const double distance_m = valueOrNone(p, deviceAddress().child(TuvTags::MeasurementMicDistance)).toDouble();
    for (int n = 0; n < m_preFirDelays.size(); ++n) {
        const TreeItemAddress output = outputAddress(n);
        const TreeItemAddress fir = output.child(TuvTags::CrossoverFir);
        bool cutOff = false;
        double peak = 0.0;
        int taps = 0;
        if (n < p->nOutputs() && valueOrNone(p, fir.child(TuvTags::Active)).toBool()) {
            const int id = valueOrNone(p, output.child(TuvTags::MeasurementId)).toInt();
            const bool equalize = valueOrNone(p, fir.child(TuvTags::EqualizeMeasurement)).toBool();
            taps = valueOrNone(p, fir.child(TuvTags::Taps)).toInt();
            // The measurement's spectrum is offset by the sound's way to the microphone; the flat entry by nothing.
            const double offset_ms = id != 0 ? distance_m / SpeedOfSound_m_s * 1000.0 : 0.0;
            const bool listed = id != 0 && m_measurements->rowById(id) >= 0;
            // One the project does not hold is designed without equalisation, as the design finds it empty.
            const bool equalized = equalize && (id == 0 || listed);
            // The units differ: the target delay is stored in milliseconds, the pre-FIR delay in
            // samples, and both are passed in seconds. 480 samples at 48000 per second are 0.01 s.
            // The offset stays in milliseconds.
            const double delay_s = FirCurveCalculator::designDelay_s(
                valueOrNone(p, fir.child(TuvTags::TargetDelay)).toDouble() / 1000.0,
                valueOrNone(p, output.child(TuvTags::PreFirDelay)).toDouble() / PreFirDelayRate, taps, equalized,
                offset_ms);
            peak = FirCurveCalculator::expectedPeak_taps(delay_s, equalized,
                                                         listed ? m_measurements->computedDelayForId(id) : 0.0);
            // Taps count from 0, so with 1024 taps a peak from 0 to 1023 fits and one at 1023.5
            // does not. The negated form also marks a peak that is not a number.
            cutOff = !(peak >= 0.0 && peak <= taps - 1);
        }
        CautiousSpinBox *box = m_preFirDelays.at(n)->delaySamplesBox;
        QelGui::setStyleProperty(box, "isRangeViolated", cutOff);
        QelGui::setToolTipIfChanged(box, cutOff ? tr("The FIR filter's peak would lie at tap %1, outside its %2 taps: the designed "
                                    "filter would be cut off.\nCheck the Pre-FIR Delay, the Target Latency and the "
                                    "Measurement Mic Distance.")
                                     .arg(std::lround(peak))
                                     .arg(taps)
                               : QString());
    }
}

// The list gets one entry per output of the preset; onStructureChanged() and onValueChanged() use
// its size as their limit.
void BasicConfigurationWidget::rememberSoundingEqs()
{
    m_soundingEqs.resize(preset()->nOutputs());
    for (int n = 0; n < m_soundingEqs.size(); ++n)
        m_soundingEqs[n] = soundingEqs(preset(), n);
}

void BasicConfigurationWidget::onStructureChanged(const TreeItemAddress &address)
{
    const int n = address.positionOf(TuvTags::Output);
    // Only a change reported for the output itself is examined, not one reported for an item below
    // it.
    if (n < 0 || n >= m_soundingEqs.size() || address != outputAddress(n))
        return;
    QVariantList now = soundingEqs(preset(), n);
    // Adding or removing an inactive EQ changes the structure but not this list, so the designed
    // filter stays valid.
    if (now == m_soundingEqs.at(n))
        return;
    m_soundingEqs[n] = std::move(now);
    clearAlgorithmIdOnOutput(n);
}

void BasicConfigurationWidget::onValueChanged(const TreeItemAddress &address)
{
    // Runs before the check of m_updating, so that the remembered EQs also follow values written
    // during a refresh. Otherwise the next structure change would be compared with outdated
    // values. The id is not cleared here; the EQ table's model reports edits itself.
    const int eqOutput = address.contains(TuvTags::Eq) ? address.positionOf(TuvTags::Output) : -1;
    if (eqOutput >= 0 && eqOutput < m_soundingEqs.size())
        m_soundingEqs[eqOutput] = soundingEqs(preset(), eqOutput);
    if (m_updating || address.isEmpty())
        return;
    // blockReason() is computed from these ids, so a change to one can alter whether the pane has
    // to be blocked.
    if (address.lastTag() == TuvTags::AlgorithmId)
        verifyUnblocked();
    // Only the last tag is compared, so the active flag of an EQ also brings a recalculation,
    // which just gives the same marks. A further value read by updateFirPeakMarks() has to be
    // added to this list, or the marks would not follow it.
    const QString &tag = address.lastTag();
    for (const QLatin1String designInput :
         {TuvTags::Active, TuvTags::MeasurementId, TuvTags::EqualizeMeasurement, TuvTags::Taps, TuvTags::TargetDelay,
          TuvTags::PreFirDelay, TuvTags::MeasurementMicDistance, TuvTags::XoverType}) {
        if (tag == designInput) {
            updateFirPeakMarks();
            return;
        }
    }
}

// Another preset description may allow a different number of EQs, so the visibility of the groups
// is decided again.
void BasicConfigurationWidget::onPresetChanged()
{
    updateUiStructureFromDescription(preset()->presetDescription());
}

void BasicConfigurationWidget::clearAlgorithmIdOnOutput(int outputNo)
{
    // EQ signals that come while the preset is being shown are no edits; clearing the id then
    // would discard a filter that still fits.
    if (m_updating)
        return;
    const TreeItemAddress fir = outputAddress(outputNo).child(TuvTags::CrossoverFir);
    if (!preset()->hasAddress(fir.child(TuvTags::AlgorithmId)))
        return;
    preset()->itemForAddress(fir)->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
}
