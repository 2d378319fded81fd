/*
 * Binds the input choice of each output, the input gains and the fallback flags to the working
 * preset through one connector. The inputs the device offers come from a value in the preset's
 * context: it decides which AES and Dante widgets are visible and what the outputs' combo boxes
 * list. When that value changes, the boxes are refilled first and the connector then selects the
 * stored inputs again. Copying to another preset writes the values and afterwards repairs the
 * target's input items, which those writes can drop or reassign.
 */
#include "zubdeveloper/window/inputconfigurationwidget.h"

#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/modelgui.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/inputtypenames.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include <map>
#include <memory>

using namespace TuvTags;

namespace {

using Proxy = UiPresetConnector::PresetProxy;

// A variant that holds no such list gives an empty one, which counts as a device without any of
// the inputs.
QList<Zub::HardwareInput> availableInputsOf(const QVariant &value)
{
    return value.value<QList<Zub::HardwareInput>>();
}

QList<Zub::HardwareInput> readAvailableInputs(const Proxy &proxy)
{
    return availableInputsOf(proxy.read(ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs)));
}

// Only the first AES and Dante inputs tell whether the device has those inputs at all.
UiPresetConnector::ElementState aesRule(const Proxy &proxy)
{
    return readAvailableInputs(proxy).contains(Zub::Aes1) ? UiPresetConnector::Enabled : UiPresetConnector::Hidden;
}

UiPresetConnector::ElementState danteRule(const Proxy &proxy)
{
    return readAvailableInputs(proxy).contains(Zub::Ultimo1) ? UiPresetConnector::Enabled
                                                              : UiPresetConnector::Hidden;
}

// For a fallback from one input to the other, which makes sense only where the device has both.
// With AES alone the widget is hidden.
UiPresetConnector::ElementState bothRule(const Proxy &proxy)
{
    const QList<Zub::HardwareInput> inputs = readAvailableInputs(proxy);
    return inputs.contains(Zub::Aes1) && inputs.contains(Zub::Ultimo1) ? UiPresetConnector::Enabled
                                                                         : UiPresetConnector::Hidden;
}

UiPresetConnector::ElementState eitherRule(const Proxy &proxy)
{
    const QList<Zub::HardwareInput> inputs = readAvailableInputs(proxy);
    return inputs.contains(Zub::Aes1) || inputs.contains(Zub::Ultimo1) ? UiPresetConnector::Disabled
                                                                         : UiPresetConnector::Hidden;
}

CautiousDoubleSpinBox *gainBox(const QString &suffix, QWidget *parent)
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setSuffix(suffix);
    box->setDecimals(1);
    return box;
}

} // namespace

InputConfigurationWidget::InputConfigurationWidget(PresetManager *manager, QWidget *parent)
    : AbstractConfigurationWidget(manager, false, false, parent)
    , m_connector(new UiPresetConnector(manager->workingPreset()))
{
    // The pane owns its binding; the preset may go first at the end of the run.
    m_connector->setParent(this);
    // All addresses bound below are relative to the device, so this must come before the first box
    // is added.
    m_connector->setBaseAddr(deviceAddress());
}

InputConfigurationWidget::~InputConfigurationWidget() = default;

QString InputConfigurationWidget::title() const
{
    return tr("Inputs");
}

QString InputConfigurationWidget::copyButtonText() const
{
    return tr("Copy Input Settings...");
}

bool InputConfigurationWidget::hidesOutputsThatAreOff() const
{
    return false;
}

// The wildcard covers the input type of every output, and the three gains are single values of the
// device. User control and the fallback flags are not in the list, so the target keeps its own.
const TreeItemBatchAddress &InputConfigurationWidget::copiedValueAddrs()
{
    static const TreeItemBatchAddress values = [] {
        TreeItemBatchAddress batch {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, Inputtype};
        for (QLatin1String gain : {AnalogGain, AesGain, UltimoGain})
            batch << TreeItemBatchAddress {TuvTags::Device, gain};
        return batch;
    }();
    return values;
}

// An input that is a device setting appears under its plain name, any other one as "Fixed to" and
// the name.
QString InputConfigurationWidget::inputChoiceText(Zub::HardwareInput input)
{
    const QString name = inputTypeName(input);
    return isDeviceSettingInput(input) ? name : tr("Fixed to %1").arg(name);
}

// The AES and Dante labels are made by hand, because each needs a checker of its own to disappear
// together with its box. The analog row has no rule, so plain text is enough for its label.
QWidget *InputConfigurationWidget::buildPrefixWidget()
{
    m_gainsGroup = new QGroupBox(tr("Input Gains"), contentWidget());
    auto *form = new QFormLayout(m_gainsGroup);
    m_analogGain = gainBox(QStringLiteral(" dB"), m_gainsGroup);
    m_aesGain = gainBox(QStringLiteral(" dBFS"), m_gainsGroup);
    m_danteGain = gainBox(QStringLiteral(" dBFS"), m_gainsGroup);
    m_aesLabel = new QLabel(tr("AES"), m_gainsGroup);
    m_danteLabel = new QLabel(tr("Dante"), m_gainsGroup);
    form->addRow(tr("Analog"), m_analogGain);
    form->addRow(m_aesLabel, m_aesGain);
    form->addRow(m_danteLabel, m_danteGain);
    m_connector->addBox(m_analogGain, TreeItemAddress {AnalogGain});
    m_connector->addBoxWithChecker(m_aesGain, TreeItemAddress {AesGain}, aesRule);
    m_connector->addChecker(m_aesLabel, aesRule);
    m_connector->addBoxWithChecker(m_danteGain, TreeItemAddress {UltimoGain}, danteRule);
    m_connector->addChecker(m_danteLabel, danteRule);
    // initBoxRange() is given only the box, so each box must already be bound to its address.
    for (CautiousDoubleSpinBox *box : {m_analogGain, m_aesGain, m_danteGain})
        m_connector->initBoxRange(box);
    return m_gainsGroup;
}

QWidget *InputConfigurationWidget::buildSuffixWidget()
{
    m_fallbacksGroup = new QGroupBox(tr("Fallbacks"), contentWidget());
    auto *form = new QFormLayout(m_fallbacksGroup);
    m_aesFallbackLabel = new QLabel(tr("Use AES as fallback for Ultimo"), m_fallbacksGroup);
    m_aesFallback = new QCheckBox(m_fallbacksGroup);
    m_analogFallback = new QCheckBox(m_fallbacksGroup);
    form->addRow(m_aesFallbackLabel, m_aesFallback);
    form->addRow(tr("Use Analog as fallback for AES+Ultimo"), m_analogFallback);
    m_connector->addBoxWithChecker(m_aesFallback, TreeItemAddress {FallbackToAes}, bothRule);
    m_connector->addChecker(m_aesFallbackLabel, bothRule);
    m_connector->addBox(m_analogFallback, TreeItemAddress {FallbackToAnalog});
    m_connector->addChecker(m_fallbacksGroup, eitherRule);
    return m_fallbacksGroup;
}

// The combo box stays empty here and is filled by setAvailableInputsForOutput(), which looks it up
// by output number. Outputs therefore have to be filled in ascending order from 0.
void InputConfigurationWidget::fillOutputGroupWidget(QWidget *group, int output)
{
    auto *form = new QFormLayout(group);
    auto *combo = new CautiousComboBox(group);
    ModelGui::dataBox(combo);
    form->addRow(tr("From Input"), combo);
    m_connector->addBox(combo, TreeItemAddress {Output, output, Inputtype});
    auto *userControl = new QCheckBox(group);
    userControl->setToolTip(tr("If checked, parameters for this output\nmay later be modified by the user"));
    form->addRow(tr("User Controllable Output"), userControl);
    m_connector->addBox(userControl, TreeItemAddress {Output, output, IsSpecial});
    m_inputCombos.append(combo);
    m_userControlBoxes.append(userControl);
}

// Replaces the choices of one output; an output without a combo box is ignored. Afterwards the
// first entry is current, whatever the preset holds, and the connector has to update the widgets
// to show the stored input.
void InputConfigurationWidget::setAvailableInputsForOutput(int output, const QList<Zub::HardwareInput> &inputs)
{
    QComboBox *combo = m_inputCombos.value(output);
    if (!combo)
        return;
    // Clearing and refilling change the current index. Without the blocker these changes would
    // look like choices and could be written to the preset.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (Zub::HardwareInput input : inputs)
        combo->addItem(inputChoiceText(input), int(input));
    // With a single input there is nothing to choose, and an empty list leaves the box empty and
    // disabled.
    combo->setEnabled(inputs.size() > 1);
}

// A preset whose context has no such value yields an empty list instead of a read from a missing
// address.
QList<Zub::HardwareInput> InputConfigurationWidget::availableInputs() const
{
    const TreeItemAddress address = ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs);
    return preset()->hasAddress(address) ? availableInputsOf(preset()->readValue(address))
                                         : QList<Zub::HardwareInput>();
}

void InputConfigurationWidget::reloadOutput(int output)
{
    setAvailableInputsForOutput(output, availableInputs());
}

void InputConfigurationWidget::updateGeneralWidgets()
{
    m_connector->updateUiFromPreset();
}

// Connected only now because the handler works on the combo boxes, which have to exist by then.
void InputConfigurationWidget::afterOutputWidgetsInitialized()
{
    connect(preset(), &DevicePreset::valueChanged, this, &InputConfigurationWidget::onValueChanged);
}

void InputConfigurationWidget::onValueChanged(const TreeItemAddress &address)
{
    if (address != ZubPresetContext::keyAddress(ZubPresetContext::AvailableInputs))
        return;
    const QList<Zub::HardwareInput> inputs = availableInputs();
    // The number of combo boxes and the preset's number of outputs can differ. With 8 boxes and 4
    // outputs only the first 4 are refilled.
    const int outputs = std::min(preset()->nOutputs(), int(m_inputCombos.size()));
    for (int i = 0; i < outputs; ++i)
        setAvailableInputsForOutput(i, inputs);
    // Refilling left each box on its first entry with its signals blocked, so the stored inputs
    // are selected again here.
    m_connector->updateUiFromPreset();
}

void InputConfigurationWidget::copyToPreset(DevicePreset *target) const
{
    // Each output's input is written on its own, and each write keeps only the inputs needed then: outputs that swap
    // or rotate their inputs drop an input on the way, or hand its item to another input type, and it comes back with
    // defaults. An input whose type the target had before gets its own item back, with its settings and EQs.
    struct OwnInput
    {
        // The address of the target's input before the copy. It serves only for comparison and is
        // not dereferenced, as the item may have been dropped by then.
        const TreeItem *item;
        std::unique_ptr<TreeItem> copy;
    };
    TreeItem *device = target->deviceItem();
    std::map<int, OwnInput> before;
    // Has to run before copyValues(), while the target's inputs are still its old ones. They are
    // keyed by input type; if two had the same type, the first would be kept.
    for (const TreeItem *input : device->childrenByXmlTag(Input)) {
        if (const TreeItem *type = input->childOrNull(Inputtype))
            before.emplace(DevicePreset::itemValue(type).toInt(),
                           OwnInput {input, std::unique_ptr<TreeItem>(input->clone())});
    }
    Zub::copyValues(preset(), target, copiedValueAddrs());
    // Dropped items are deleted on the event loop, so no new item can have the address of an old one yet.
    const QList<TreeItem *> inputs = device->childrenByXmlTag(Input);
    // Suppose the target's outputs use types 1 and 2 and the source has them swapped. Writing 2 to
    // the first output leaves type 1 unused, so its input goes, and writing 1 to the second brings
    // it back as a new item. The address then differs from the recorded one, and the clone takes
    // its place. The list is a copy, so the tree can change during the loop.
    for (TreeItem *input : inputs) {
        const TreeItem *type = input->childOrNull(Inputtype);
        const auto own = type ? before.find(DevicePreset::itemValue(type).toInt()) : before.end();
        // A type the target did not have before keeps its new item with the defaults, and an input
        // that survived the writes as the same item needs no repair.
        if (own == before.end() || own->second.item == input)
            continue;
        // The clone goes in next to the item it replaces before that is removed, so it takes over
        // its position. release() hands it to the tree and leaves the map entry empty, which
        // relies on each type occurring once among the inputs.
        device->insertChild(own->second.copy.release(), input);
        device->removeChild(input);
    }
}
