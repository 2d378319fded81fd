/*
 * Builds the pane that edits a preset's crossover: a general block with crossover type, common
 * level and latency, a tab per input with crossover controls and a target plot, and a group per
 * output with its FIR editor, IIR filters and phase switch. Widgets are bound to preset addresses
 * through one connector, whose checker functions work out from the preset's values whether a
 * widget is hidden, disabled or enabled. The widgets are created once; updateGeneralWidgets then
 * fits them to the preset as a whole, while onValueChanged refreshes just what depends on the tag
 * that changed. Input pages and crossover controls are kept in fixed pools and rearranged, not
 * rebuilt, when the inputs change.
 */
#include "zubdeveloper/window/crossoverconfigurationwidget.h"

#include "editorwidgets/accordeonwidget.h"
#include "editorwidgets/crossovercontrol.h"
#include "editorwidgets/crossoverfireditor.h"
#include "editorwidgets/dynamicfiltertablemodel.h"
#include "editorwidgets/eqeditor.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/qelgui.h"
#include "modelgui/uipresetconnector.h"
#include "modelgui/xovertypelistmodel.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubxoverlocks.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/algoversion.h"
#include "zubdeveloper/window/inputtypenames.h"
#include "zubdeveloper/window/targetfrplot.h"

#include <QCheckBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace TuvTags;

namespace {

// Preset type for which updateHelpTexts names a fixed system latency of 2.54 ms.
constexpr int AmplifierPresetType = 6500;

using Proxy = UiPresetConnector::PresetProxy;
using State = UiPresetConnector::ElementState;

// The checkers read the type through the proxy they are handed. A value that is not valid converts
// to 0, so a preset without a type is treated like type 0, as xoverType() does too.
int readXoverType(const Proxy &proxy)
{
    return proxy.read(deviceAddress().child(XoverType)).toInt();
}

State shownWhen(bool shown)
{
    return shown ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
}

// Shown for the crossover types, editable only while the lock holds.
UiPresetConnector::Checker lockedBoxRule(std::initializer_list<int> hiddenFor, std::initializer_list<int> shownFor,
                                         QLatin1String lock)
{
    // The lists are copied because the returned checker outlives this call, while the array behind
    // an initializer_list does not.
    const QVector<int> hidden(hiddenFor);
    const QVector<int> shown(shownFor);
    return [hidden, shown, lock](const Proxy &proxy) {
        const int type = readXoverType(proxy);
        const bool locked = proxy.read(deviceAddress().child(lock)).toBool();
        // A non-empty shown list decides alone and hidden is then ignored. With {} and {2, 4} the
        // box appears for types 2 and 4 only; with {0, 3} and {} it appears for every type but 0
        // and 3, so for 1, 2 and 4.
        const bool visible = shown.isEmpty() ? !hidden.contains(type) : shown.contains(type);
        if (!visible)
            return UiPresetConnector::Hidden;
        return locked ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
    };
}

// Types without a FIR crossover have no common latency and no crossovers between outputs.
bool hasFirCrossover(int type)
{
    // Written as an exclusion: a type that none of these helpers names counts as having a FIR
    // crossover.
    return type != 0 && type != 3;
}

bool hasCommonSpl(int type)
{
    return type == 2 || type == 4;
}

bool hasIirFilters(int type)
{
    // Type 4 passes all three of these tests, so it shows FIR, common level and IIR parts
    // together; type 3 passes only this one.
    return type == 3 || type == 4;
}

} // namespace

// The connector is made once, for the preset that is the manager's working preset at this moment.
// The widgets created here have the pane as parent and no place yet; buildPrefixWidget puts them
// into layouts.
CrossoverConfigurationWidget::CrossoverConfigurationWidget(PresetManager *manager, QWidget *parent)
    : AbstractConfigurationWidget(manager, true, true, parent)
    , m_measurements(manager->measurementListModel())
    , m_connector(new UiPresetConnector(manager->workingPreset()))
    , m_xoverTypes(new XoverTypeListModel(this))
    , m_xoverTypeBox(new CautiousComboBox(this))
    , m_inputTabs(new QTabWidget(this))
    , m_warningIcon(new QLabel(this))
    , m_latencyLabel(new QLabel(this))
    , m_splLabel(new QLabel(this))
    , m_splBox(new CautiousDoubleSpinBox(this))
    , m_splLock(new QPushButton(this))
    , m_latencyBox(new CautiousDoubleSpinBox(this))
    , m_latencyLock(new QPushButton(this))
    , m_parking(new QWidget(this))
{
    // Children of a hidden widget are not shown whatever their own state, so a control parked here
    // stays out of sight even when its checker enables it.
    m_parking->hide();
    // The pane owns its binding; the preset may go first at the end of the run.
    m_connector->setParent(this);
    setUpLock(m_splLock, m_splBox);
    setUpLock(m_latencyLock, m_latencyBox);
    m_xoverTypeBox->setModel(m_xoverTypes);
    // Addresses handed to addBox and addBoxWithChecker count from the device, as in {XoverType},
    // and this base is set before any box is bound. The checkers themselves read with full
    // addresses that start at deviceAddress().
    m_connector->setBaseAddr(deviceAddress());

    connect(preset(), &DevicePreset::valueChanged, this, &CrossoverConfigurationWidget::onValueChanged);
    connect(m_inputTabs, &QTabWidget::currentChanged, this, &CrossoverConfigurationWidget::currentInputChanged);

    m_warningIcon->setPixmap(QPixmap(QStringLiteral("://resources/warning_16x14.png")));
    m_warningIcon->setToolTip(tr("For speaker compensation to work,\nplease choose a measurement for each output."));
    m_warningIcon->hide();

    m_splBox->setSuffix(QStringLiteral(" dB"));
    m_splBox->setDecimals(1);
    m_splBox->setRange(0, 200);
    m_splBox->setValue(100);
    // Without keyboard tracking the box reports a typed value only when the entry is finished.
    // Otherwise typing 95 would first send 9 into the preset, and every output tied by the lock
    // would follow it.
    m_splBox->setKeyboardTracking(false);
    m_latencyBox->setSuffix(QStringLiteral(" ms"));
    m_latencyBox->setDecimals(1);
    // No range is set here; buildPrefixWidget leaves that to the connector's initBoxRange once the
    // box is bound.
    m_latencyBox->setValue(5);
    m_latencyBox->setKeyboardTracking(false);
}

CrossoverConfigurationWidget::~CrossoverConfigurationWidget() = default;

void CrossoverConfigurationWidget::setUpLock(QPushButton *lock, CautiousDoubleSpinBox *box)
{
    QIcon icon(QelGui::monoPictureOn(lock, QStringLiteral("://resources/mono/unlock32.png")));
    // The On picture is the one Qt draws while the checkable button is down, so a checked button
    // shows the closed lock and the picture added first serves the unchecked state.
    icon.addFile(QelGui::monoPictureOn(lock, QStringLiteral("://resources/mono/lock32.png")), QSize(), QIcon::Normal,
                 QIcon::On);
    lock->setIcon(icon);
    lock->setFixedWidth(24);
    lock->setCheckable(true);
    // Checked before the connection below is made, so this call does not reach the box, which is
    // enabled from the start and thus already agrees with a closed lock.
    lock->setChecked(true);
    // No wider than the range's longest value needs in the font in use.
    box->setSizePolicy(QSizePolicy::Maximum, box->sizePolicy().verticalPolicy());
    // Follows the same sense as lockedBoxRule: a closed lock makes the common value editable, an
    // open one disables the box.
    connect(lock, &QPushButton::toggled, box, &QWidget::setEnabled);
}

QString CrossoverConfigurationWidget::title() const
{
    return tr("Crossover");
}

QString CrossoverConfigurationWidget::copyButtonText() const
{
    return tr("Copy Crossover to ...");
}

// The list is built on the first call and shared afterwards. The order of its entries matters, so
// a new lock belongs in front of the values it ties.
const TreeItemBatchAddress &CrossoverConfigurationWidget::copiedValueAddrs()
{
    static const TreeItemBatchAddress values = [] {
        using W = TreeItemBatchAddress::Wildcard;
        // The wildcard after Output takes in all outputs; with indexed set, a second one takes in
        // the entries below the tag, for tags that hold several values.
        auto fir = [](QLatin1String tag, bool indexed = false) {
            return indexed ? TreeItemBatchAddress {TuvTags::Device, Output, W {}, CrossoverFir, tag, W {}}
                           : TreeItemBatchAddress {TuvTags::Device, Output, W {}, CrossoverFir, tag};
        };
        TreeItemBatchAddress batch {TuvTags::Device, XoverType};
        // The locks before the values they tie: a lock still set in the target would give every tied value the one
        // written last.
        batch << TreeItemBatchAddress {TuvTags::Device, DelayLocked};
        batch << TreeItemBatchAddress {TuvTags::Device, SplLocked};
        for (QLatin1String lock : {FrequencyLocked, OrderLocked, CharacteristicLocked})
            batch << TreeItemBatchAddress {TuvTags::Device, XoverLock, W {}, lock};
        // If the source is unlocked with 5 ms on output 0 and 7 ms on output 1, both arrive as
        // they are because the open lock was written before. Under a closed lock the second write
        // would leave 7 ms on both.
        batch << fir(Active) << fir(LowPassOnly) << fir(Characteristic, true) << fir(Order, true)
              << fir(Frequency, true) << fir(TargetDelay) << fir(Taps) << fir(SmoothingOctFraction)
              << fir(EqualizeMeasurement) << fir(TargetSpl) << fir(IrWindowing) << fir(UseOptimizer);
        // This value lies directly under the output and not under CrossoverFir, so the fir helper
        // cannot name it.
        batch << TreeItemBatchAddress {TuvTags::Device, Output, W {}, PhaseInversion};
        return batch;
    }();
    return values;
}

// Filters are copied as whole items and not value by value, which is why they are kept apart from
// copiedValueAddrs and go through Zub::copyItems.
const TreeItemBatchAddress &CrossoverConfigurationWidget::copiedItemAddrs()
{
    static const TreeItemBatchAddress items {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, Filter,
                                             TreeItemBatchAddress::Wildcard {}};
    return items;
}

// Returns 0 when the preset has no crossover type, which the helpers above treat as no FIR
// crossover, no common level and no IIR filters.
int CrossoverConfigurationWidget::xoverType() const
{
    const TreeItemAddress address = deviceAddress().child(XoverType);
    return preset()->hasAddress(address) ? preset()->readValue(address).toInt() : 0;
}

// The index is -1 while there are no tabs, which happens for a preset without inputs and briefly
// during updateInputTabArrangement.
int CrossoverConfigurationWidget::currentInput() const
{
    return m_inputTabs->currentIndex();
}

QWidget *CrossoverConfigurationWidget::buildPrefixWidget()
{
    // The lock buttons appear for type 4 only, although the boxes they belong to also appear for
    // other types. There the stored lock value still decides whether the box can be edited.
    m_connector->addBoxWithChecker(m_splLock, TreeItemAddress {SplLocked},
                                   [](const Proxy &proxy) { return shownWhen(readXoverType(proxy) == 4); });
    m_connector->addBoxWithChecker(m_latencyLock, TreeItemAddress {DelayLocked},
                                   [](const Proxy &proxy) { return shownWhen(readXoverType(proxy) == 4); });
    // The one common box is bound to output 0. Its value speaks for the other outputs only while
    // the lock ties them together, so the rule disables it when the lock is open.
    m_connector->addBoxWithChecker(m_splBox, TreeItemAddress {Output, 0, CrossoverFir, TargetSpl},
                                   lockedBoxRule({}, {2, 4}, SplLocked));
    m_connector->addBoxWithChecker(m_latencyBox, TreeItemAddress {Output, 0, CrossoverFir, TargetDelay},
                                   lockedBoxRule({0, 3}, {}, DelayLocked));
    m_connector->initBoxRange(m_latencyBox);
    m_connector->addBox(m_xoverTypeBox, TreeItemAddress {XoverType});

    auto *group = new QGroupBox(tr("Crossover Control"), contentWidget());
    auto *column = new QVBoxLayout(group);
    auto *typeRow = new QHBoxLayout;
    m_xoverTypeBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    typeRow->addWidget(m_xoverTypeBox);
    typeRow->addWidget(m_warningIcon);
    column->addLayout(typeRow);
    auto *form = new QFormLayout;
    auto *splRow = new QHBoxLayout;
    splRow->addWidget(m_splBox);
    splRow->addWidget(m_splLock);
    splRow->addStretch();
    form->addRow(m_splLabel, splRow);
    auto *latencyRow = new QHBoxLayout;
    latencyRow->addWidget(m_latencyBox);
    latencyRow->addWidget(m_latencyLock);
    latencyRow->addStretch();
    form->addRow(m_latencyLabel, latencyRow);
    column->addLayout(form);
    column->addWidget(m_inputTabs);

    // Pages are made for the largest number of inputs up front. All four lists grow together, so
    // one index names the page, layout, accordion and plot of the same input.
    for (int i = 0; i < MaxInputs; ++i) {
        auto *page = new QWidget(this);
        // A page that is not in a tab is a plain child of the pane and would otherwise be drawn
        // over its other contents. The tab widget shows the page itself when it becomes current.
        page->hide();
        auto *pageLayout = new QVBoxLayout(page);
        // The controls get an inner layout of their own, so that updateInputTabArrangement can
        // empty it without touching the accordion below.
        auto *controls = new QVBoxLayout;
        pageLayout->addLayout(controls);
        auto *plot = new TargetFrPlot;
        plot->setFixedHeight(220);
        auto *accordion = new AccordeonWidget(page);
        accordion->addWidget(plot, tr("Target Responses"), 0);
        pageLayout->addWidget(accordion);
        m_inputPages.append(page);
        m_controlLayouts.append(controls);
        m_accordions.append(accordion);
        m_plots.append(plot);
    }

    for (int i = 0; i < MaxCrossovers; ++i) {
        // Controls start in the parking widget and are moved to an input's page by
        // updateInputTabArrangement.
        auto *control = new CrossoverControl(preset(), i, m_parking);
        m_controls.append(control);
        const TreeItemAddress locked = deviceAddress().child(XoverLock, i).child(FrequencyLocked);
        m_connector->addChecker(control, [locked](const Proxy &proxy) {
            if (!hasFirCrossover(readXoverType(proxy)))
                return UiPresetConnector::Hidden;
            // What counts is whether the frequency lock can be read, not whether it is set:
            // without a valid value the preset has no crossover of this number and the control is
            // hidden.
            return proxy.read(locked).isValid() ? UiPresetConnector::Disabled : UiPresetConnector::Hidden;
        });
    }

    m_connector->addChecker(m_inputTabs,
                            [](const Proxy &proxy) { return shownWhen(hasFirCrossover(readXoverType(proxy))); });
    // The labels need checkers of their own because the fields of their form rows are layouts, and
    // hiding the boxes inside does not hide the label. The types must stay the same as in the
    // rules of the boxes: all but 0 and 3 for the latency, 2 and 4 for the level.
    m_connector->addChecker(m_latencyLabel,
                            [](const Proxy &proxy) { return shownWhen(hasFirCrossover(readXoverType(proxy))); });
    m_connector->addChecker(m_splLabel,
                            [](const Proxy &proxy) { return shownWhen(hasCommonSpl(readXoverType(proxy))); });
    return group;
}

// Appends one entry to each per-output list. reloadOutput uses the output number as the index, so
// the groups have to be filled in ascending order, starting with output 0.
void CrossoverConfigurationWidget::fillOutputGroupWidget(QWidget *group, int output)
{
    auto *layout = new QVBoxLayout(group);
    auto *firEditor = new CrossoverFirEditor(m_measurements, preset(), output, group);
    layout->addWidget(firEditor);
    m_firEditors.append(firEditor);

    auto *userControl = new QCheckBox(tr("User Controllable Crossover"), group);
    userControl->setToolTip(tr("If checked, IIR filters for this output\nmay later be modified by the user"));
    layout->addWidget(userControl);
    m_connector->addBoxWithChecker(userControl, TreeItemAddress {Output, output, IirsConfigurable},
                                   [](const Proxy &proxy) {
                                       // The proxy tells which address the checker's own box is
                                       // bound to. Its parent is the output, so IsSpecial is read
                                       // from the same output without capturing the number.
                                       const TreeItemAddress mine = proxy.myAddress();
                                       const bool special = proxy.read(mine.parent().child(IsSpecial)).toBool();
                                       // The box needs a type with IIR filters and an output
                                       // marked as special, and even then it appears only if the
                                       // preset's description knows the flag.
                                       if (hasIirFilters(readXoverType(proxy)) && special)
                                           return shownWhen(proxy.hasAddressDescripton(mine));
                                       return UiPresetConnector::Hidden;
                                   });
    m_userControlBoxes.append(userControl);

    auto *iirGroup = new QGroupBox(tr("IIR Filter"), group);
    auto *iirLayout = new QVBoxLayout(iirGroup);
    iirLayout->setContentsMargins(0, 0, 0, 0);
    auto *iirEditor = new EqEditor(iirGroup);
    iirLayout->addWidget(iirEditor);
    iirEditor->init(preset(), new DynamicFilterTableModel(this), tr("IIR Filter"), outputAddress(output), false);
    layout->addWidget(iirGroup);
    m_connector->addChecker(iirGroup, [](const Proxy &proxy) {
        return hasIirFilters(readXoverType(proxy)) ? UiPresetConnector::Disabled : UiPresetConnector::Hidden;
    });
    m_iirGroups.append(iirGroup);

    auto *invert = new QPushButton(tr("Invert Phase"), group);
    invert->setCheckable(true);
    layout->addWidget(invert);
    // The full address of the value that the relative address below binds. The button is hidden
    // when the output has no such value.
    const TreeItemAddress inversion = outputAddress(output).child(PhaseInversion);
    m_connector->addBoxWithChecker(invert, TreeItemAddress {Output, output, PhaseInversion},
                                   [inversion](const Proxy &proxy) { return shownWhen(proxy.read(inversion).isValid()); });
    m_invertButtons.append(invert);
}

// An output without an editor gives a null pointer from value() and is passed over. Boxes bound
// through the connector are not refreshed here but by updateUiFromPreset.
void CrossoverConfigurationWidget::reloadOutput(int output)
{
    if (CrossoverFirEditor *editor = m_firEditors.value(output))
        editor->reload();
}

void CrossoverConfigurationWidget::updateGeneralWidgets()
{
    updateUiStructure();
    updateWrongModeWarningState();
    updateSize();
    updateTargetCurveVisibility();
    // The controls are reloaded before the tabs are arranged, because the arrangement sorts them
    // by the input type that each one reports.
    for (CrossoverControl *control : qAsConst(m_controls))
        control->reload();
    updateInputTabArrangement();
    replotAllTargetResponses();
    updateHelpTexts();
    // Runs last, since moving a control to another parent hides it; the checkers then give every
    // bound widget the state that fits the preset.
    m_connector->updateUiFromPreset();
}

void CrossoverConfigurationWidget::afterOutputWidgetsInitialized()
{
    updateUiStructure();
}

void CrossoverConfigurationWidget::onUserUnblock()
{
    AlgoVersion::unblockAlgorithm(preset());
}

void CrossoverConfigurationWidget::onChannelLayoutChanged()
{
    for (CrossoverControl *control : qAsConst(m_controls))
        control->updateTitle();
}

Zub::ConfigurationBlockReason CrossoverConfigurationWidget::blockReason() const
{
    return AlgoVersion::blockReason(preset());
}

bool CrossoverConfigurationWidget::isCopyToPresetOkay(const DevicePreset *target) const
{
    if (!AbstractConfigurationWidget::isCopyToPresetOkay(target))
        return false;
    // Both presets must pair the same outputs under the same lock number. If lock 0 joins outputs
    // 0 and 1 here but 0 and 2 in the target, the copied lock would tie other outputs there, so
    // the copy is refused.
    const TreeItemBatchAddress pairs {TuvTags::Device, XoverLock, TreeItemBatchAddress::Wildcard {}, OutputMap,
                                      TreeItemBatchAddress::Wildcard {}};
    const QList<TreeItemAddress> addresses = preset()->compileAddrs(pairs);
    if (addresses != target->compileAddrs(pairs))
        return false;
    // The address lists are equal at this point, so each address exists in both presets. With no
    // pairs at all the test passes.
    return std::all_of(addresses.cbegin(), addresses.cend(), [this, target](const TreeItemAddress &address) {
        return preset()->readValue(address) == target->readValue(address);
    });
}

void CrossoverConfigurationWidget::copyToPreset(DevicePreset *target) const
{
    Zub::copyValues(preset(), target, copiedValueAddrs());
    Zub::copyItems(preset(), target, copiedItemAddrs());
    // The target keeps its own "User Controllable Crossover" flag; the copied filters follow it.
    Zub::reapplyIirConfigurability(target);
}

void CrossoverConfigurationWidget::updateUiStructure()
{
    const PresetDescription *description = preset()->presetDescription();
    // A preset without a description is treated like a device without IIR filters.
    m_xoverTypes->setDeviceHasIirFilters(description && description->nMaxChildren(Output, Filter) > 0);
}

// The controls keep the order of m_controls. The same control can be returned for more than one
// input type, which updateInputTabArrangement has to cope with.
QList<CrossoverControl *> CrossoverConfigurationWidget::xoverControlsForInput(Zub::HardwareInput inputType) const
{
    const QSet<Zub::HardwareInput> fed = Zub::outputItypesRequiringInputItype(inputType);
    QList<CrossoverControl *> controls;
    for (CrossoverControl *control : m_controls) {
        if (fed.contains(Zub::HardwareInput(control->relatedInputType())))
            controls.append(control);
    }
    return controls;
}

void CrossoverConfigurationWidget::updateInputTabArrangement()
{
    // Limits n to the pages that exist, so the indexing below stays in range if a preset has more
    // inputs than the pool.
    const int n = std::min(nPresetInputs(preset()), int(m_inputPages.size()));
    // Clearing removes the pages but does not delete them, so they can be added again. The current
    // tab changes meanwhile, which is passed on as currentInputChanged, and the user's choice of
    // tab is not kept.
    m_inputTabs->clear();
    for (QVBoxLayout *layout : qAsConst(m_controlLayouts)) {
        // Deleting a layout item leaves its widget alive and still a child of the old page; hence
        // the later search for controls that found no new place.
        while (QLayoutItem *item = layout->takeAt(0))
            delete item;
    }
    for (int i = 0; i < n; ++i) {
        const TreeItemAddress typeAddress = deviceAddress().child(Input, i).child(Inputtype);
        const int type = preset()->hasAddress(typeAddress) ? preset()->readValue(typeAddress).toInt() : 0;
        // A control that several inputs feed ends on the page of the last of them.
        for (CrossoverControl *control : xoverControlsForInput(Zub::HardwareInput(type)))
            m_controlLayouts.at(i)->addWidget(control);
        m_inputTabs->addTab(m_inputPages.at(i), inputTypeName(type));
    }
    // A control no input feeds waits out of sight, so that it does not lie over a page's controls.
    for (CrossoverControl *control : qAsConst(m_controls)) {
        // Only the first n layouts are searched, as the others belong to pages without a tab. With
        // n at 0 nothing is found and every control is parked.
        const bool placed = std::any_of(m_controlLayouts.cbegin(), m_controlLayouts.cbegin() + n,
                                        [control](QVBoxLayout *layout) { return layout->indexOf(control) >= 0; });
        if (!placed && control->parentWidget() != m_parking)
            control->setParent(m_parking);
    }
}

void CrossoverConfigurationWidget::updateTargetCurveVisibility()
{
    const int outputs = std::min(nPresetOutputs(preset()), int(TargetFrPlot::NOutputs));
    for (int j = 0; j < m_plots.size(); ++j) {
        const TreeItemAddress input = deviceAddress().child(Input, j);
        // Runs over all curves a plot can hold and not just the preset's outputs, so that curves
        // of a larger preset shown before are switched off.
        for (int i = 0; i < TargetFrPlot::NOutputs; ++i) {
            bool visible = false;
            if (i < outputs) {
                const TreeItemAddress active = outputAddress(i).child(CrossoverFir).child(Active);
                // A curve appears on an input's plot only if that input is connected to the output
                // and the output's crossover FIR is active. The level data plays no part in this.
                visible = Zub::areConnected(preset(), input, outputAddress(i)) && preset()->hasAddress(active)
                    && preset()->readValue(active).toBool();
            }
            m_plots.at(j)->setOutputVisible(visible, i);
        }
    }
}

// Every plot receives the levels of all outputs; which of them an input's plot draws is decided
// separately in updateTargetCurveVisibility.
void CrossoverConfigurationWidget::replotAllTargetResponses()
{
    QMap<int, QVector<double>> levels;
    const int outputs = std::min(nPresetOutputs(preset()), int(TargetFrPlot::NOutputs));
    for (int i = 0; i < outputs; ++i)
        addTargetLevels(i, &levels);
    for (TargetFrPlot *plot : qAsConst(m_plots))
        plot->setOutputLevels(levels);
}

void CrossoverConfigurationWidget::replotTargetResponse(int output)
{
    // The map holds this output alone, so no other output's target is evaluated again.
    QMap<int, QVector<double>> levels;
    addTargetLevels(output, &levels);
    for (TargetFrPlot *plot : qAsConst(m_plots))
        plot->setOutputLevels(levels);
}

void CrossoverConfigurationWidget::addTargetLevels(int output, QMap<int, QVector<double>> *levels) const
{
    // Without a target the output's curve is emptied: the one drawn before belongs to other values.
    levels->insert(output, QVector<double>());
    // If building the target throws, the insert here never happens and the empty curve from above
    // stays. Plain text is caught separately because a const char pointer is not a std::exception.
    try {
        // One evaluation of the output's target serves every input's plot.
        levels->insert(output, TargetFrPlot::levelsOf(Zub::buildChannelCrossoverTarget(preset(), output)));
    } catch (const char *text) {
        // The filter design refuses an edge it cannot build (an odd Linkwitz-Riley order, a Bessel order above 10).
        qWarning() << "No crossover target for output" << output << ":" << text;
    } catch (const std::exception &e) {
        qWarning() << "No crossover target for output" << output << ":" << e.what();
    }
}

// The digital level in the label is the negated adcIn_dBu with one decimal, so a characteristic of
// 21 reads "-21.0 dBFS".
void CrossoverConfigurationWidget::updateHelpTexts()
{
    // The texts only tell the user about the extra latency; the box's value is left as it is. A
    // target of 5.0 ms therefore means 7.54 ms from the analog input.
    if (preset()->presetTypeId() == AmplifierPresetType) {
        m_latencyLabel->setText(tr("Target Latency (w/o 2.54 ms system)"));
        m_latencyLabel->setToolTip(tr("Target Latency excluding 2.54 ms system latency from Analog In"));
        m_latencyBox->setToolTip(tr("+ 2.54 ms system latency from Analog In"));
    } else {
        m_latencyLabel->setText(tr("Target Latency"));
        m_latencyLabel->setToolTip(tr("Target Latency (not including system latency)"));
        m_latencyBox->setToolTip(tr("+ system latency"));
    }
    // Without a characteristic the digital input level is unknown, so only the analog reference is named.
    if (const AmplifierCharacteristic *characteristic = Zub::amplifierCharacteristicOf(preset()))
        m_splLabel->setText(
            tr("Target SPL @ 0 dBu analog/%1 dBFS digital").arg(-characteristic->adcIn_dBu(), 0, 'f', 1));
    else
        m_splLabel->setText(tr("Target SPL @ 0 dBu analog"));
}

// Only type 2 can raise the warning. An output whose measurement id is absent or 0 counts as
// having none, and the first such output ends the search.
void CrossoverConfigurationWidget::updateWrongModeWarningState()
{
    bool missing = false;
    if (xoverType() == 2) {
        for (int i = 0; i < nPresetOutputs(preset()) && !missing; ++i) {
            const TreeItemAddress id = outputAddress(i).child(MeasurementId);
            missing = !preset()->hasAddress(id) || preset()->readValue(id).toInt() == 0;
        }
    }
    m_warningIcon->setVisible(missing);
}

void CrossoverConfigurationWidget::onValueChanged(const TreeItemAddress &address)
{
    if (address.isEmpty())
        return;
    const QString &tag = address.lastTag();
    const bool underCrossover = address.contains(CrossoverFir);
    // EQ changes are recognised by an Eq tag anywhere in the address, since the last tag names the
    // value inside the EQ. The test below also asks for CrossoverFir, so an EQ outside it causes
    // no replot.
    const bool shapesTarget = tag == LowPassOnly || tag == Characteristic || tag == Order || tag == Frequency
        || address.contains(Eq);
    // A lock paired anew compensates the overlap between other outputs.
    if ((underCrossover && shapesTarget) || tag == OverlapActive || tag == OverlapRatio || tag == OutputMap)
        replotAllTargetResponses();
    // Switching an output's FIR on or off changes only whether its curve is drawn, so no target is
    // calculated again.
    if (tag == Active && underCrossover)
        updateTargetCurveVisibility();
    if (tag == AlgorithmId)
        verifyUnblocked();
    if (tag == MeasurementId)
        updateWrongModeWarningState();
    if (tag == Inputtype) {
        // The arrangement can move or park controls and so hide them, which is why the connector's
        // update has to come after it.
        updateInputTabArrangement();
        updateTargetCurveVisibility();
        // Controls that came back onto a page take their rule's state again.
        m_connector->updateUiFromPreset();
    }
    if (tag == XoverType) {
        updateWrongModeWarningState();
        // The type decides which rows and groups are visible, so the space the pane needs changes
        // with it.
        updateSize();
    }
}
