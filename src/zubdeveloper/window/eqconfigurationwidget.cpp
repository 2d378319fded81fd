/*
 * Binds the gain, delay and mute widgets of the working preset to their addresses through one
 * connector, which carries values both ways, while the EQ editors work on the preset through a
 * table model per input. Pages for the highest possible number of inputs are built once.
 * updateGeneralWidgets() then puts as many of them into tabs as the preset has inputs, so tab
 * index and input index are the same number. Later changes of an input's type only rename its tab.
 * Copying to another preset covers fixed address lists and needs equal input counts.
 */
#include "zubdeveloper/window/eqconfigurationwidget.h"

#include "editorwidgets/eqeditor.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/developereqtablemodel.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/inputtypenames.h"

#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace TuvTags;

namespace {

// Only the look is set here. The box has no address and no range until the caller passes it to
// addBox() and then to initBoxRange().
CautiousDoubleSpinBox *gainBox(QWidget *parent)
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setSuffix(QStringLiteral(" dB"));
    box->setDecimals(1);
    return box;
}

// The layout is installed on the group, so adding the editor to it also makes the group the
// editor's parent and owner. Callers can therefore create the editor without a parent.
QGroupBox *eqGroup(const QString &title, EqEditor *editor, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    return group;
}

} // namespace

EqConfigurationWidget::EqConfigurationWidget(PresetManager *manager, QWidget *parent)
    : AbstractConfigurationWidget(manager, false, false, parent)
    , m_connector(new UiPresetConnector(manager->workingPreset()))
    , m_inputTabs(new QTabWidget(this))
{
    // The pane owns its binding; the preset may go first at the end of the run.
    m_connector->setParent(this);
    // Addresses given to the connector later, such as Input, i, Gain, are relative to the device,
    // so the base has to be set before the first box is added.
    m_connector->setBaseAddr(deviceAddress());
    connect(m_inputTabs, &QTabWidget::currentChanged, this, &EqConfigurationWidget::currentInputChanged);
}

EqConfigurationWidget::~EqConfigurationWidget() = default;

QString EqConfigurationWidget::title() const
{
    return tr("EQ / Gain");
}

QString EqConfigurationWidget::copyButtonText() const
{
    return tr("Copy EQs to ...");
}

// The wildcard stands for the index of the output, so one entry covers the mutes of all outputs
// and a second one their gains. Output delays and the gains and delays of the inputs are not in
// the list and keep the target's values. The batch is built at the first call and shared
// afterwards.
const TreeItemBatchAddress &EqConfigurationWidget::copiedValueAddrs()
{
    static const TreeItemBatchAddress values = [] {
        TreeItemBatchAddress batch {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, Mute};
        batch << TreeItemBatchAddress {TuvTags::Device, Output, TreeItemBatchAddress::Wildcard {}, Gain};
        return batch;
    }();
    return values;
}

// Two wildcards, one for the input and one for the EQ row, select whole EQ items rather than
// single values, which is why these go through copyItems(). Master and room EQs are both included,
// since they are rows of the same list.
const TreeItemBatchAddress &EqConfigurationWidget::copiedItemAddrs()
{
    static const TreeItemBatchAddress items {TuvTags::Device, Input, TreeItemBatchAddress::Wildcard {}, Eq,
                                             TreeItemBatchAddress::Wildcard {}};
    return items;
}

int EqConfigurationWidget::currentInput() const
{
    return m_inputTabs->currentIndex();
}

void EqConfigurationWidget::setCurrentInput(int index)
{
    m_inputTabs->setCurrentIndex(index);
}

// The base class can refuse first, and then the inputs are not counted. The counts must be equal,
// so a preset with 2 inputs can be copied neither to one with 4 nor the other way round.
bool EqConfigurationWidget::isCopyToPresetOkay(const DevicePreset *target) const
{
    // The copied EQ items need their input in the target.
    return AbstractConfigurationWidget::isCopyToPresetOkay(target) && nPresetInputs(target) == nPresetInputs(preset());
}

// Meant to run once: a second call would append another 8 pages to the lists and connect the value
// handler again. The returned tab widget is still empty, as the tabs are added by
// updateGeneralWidgets().
QWidget *EqConfigurationWidget::buildPrefixWidget()
{
    // Shares of the six columns, which add up to 1. Both editors get the same ones, so their
    // columns line up.
    const QList<double> widths {0.09, 0.30, 0.22, 0.15, 0.15, 0.09};
    for (int i = 0; i < MaxInputs; ++i) {
        auto *page = new QWidget(this);
        auto *pageLayout = new QVBoxLayout(page);
        auto *form = new QFormLayout;

        CautiousDoubleSpinBox *gain = gainBox(page);
        form->addRow(tr("Input Gain"), gain);
        m_connector->addBox(gain, TreeItemAddress {Input, i, Gain});
        m_connector->initBoxRange(gain);
        auto *delay = new DelayEditor(page);
        form->addRow(tr("Input Delay"), delay);
        m_connector->addBox(delay, TreeItemAddress {Input, i, Delay});
        m_connector->initBoxRange(delay);

        // Both editors of the input show rows of its one list; their model is shared and owned by the pane.
        auto *model = new DeveloperEqTableModel(this);
        auto *master = new EqEditor;
        auto *room = new EqEditor;
        // Unlike the connector, the editors know no base address and are given the full one,
        // starting at the device.
        const TreeItemAddress input = deviceAddress().child(Input, i);
        master->init(preset(), model, tr("Master EQ"), input, true);
        room->init(preset(), model, tr("Room EQ"), input, true);
        // The filters are all that tells the two editors apart, as they were given the same model
        // and the same input address.
        master->setFilter(EqEditor::MasterEqs);
        room->setFilter(EqEditor::RoomEqs);
        master->setColumnWidths(widths);
        room->setColumnWidths(widths);

        pageLayout->addWidget(eqGroup(tr("Master EQ"), master, page));
        pageLayout->addLayout(form);
        pageLayout->addWidget(eqGroup(tr("Room EQ"), room, page));
        // Until a page is in a tab it is a plain child of the pane and would be drawn on top of
        // it.
        page->hide();

        m_inputPages.append(page);
        m_inputGains.append(gain);
        m_inputDelays.append(delay);
        m_masterEditors.append(master);
        m_roomEditors.append(room);
    }
    connect(preset(), &DevicePreset::valueChanged, this, &EqConfigurationWidget::onPresetValueChanged);
    return m_inputTabs;
}

// The widgets are appended to the lists in the order of the calls, so a list index equals the
// output number only if outputs are filled in ascending order from 0.
void EqConfigurationWidget::fillOutputGroupWidget(QWidget *group, int output)
{
    auto *layout = new QVBoxLayout(group);
    auto *mute = new QPushButton(tr("Mute"), group);
    mute->setCheckable(true);
    layout->addWidget(mute);
    m_connector->addBox(mute, TreeItemAddress {Output, output, Mute});

    auto *form = new QFormLayout;
    CautiousDoubleSpinBox *gain = gainBox(group);
    form->addRow(tr("Gain"), gain);
    m_connector->addBox(gain, TreeItemAddress {Output, output, Gain});
    m_connector->initBoxRange(gain);
    auto *delay = new DelayEditor(group);
    form->addRow(tr("Delay"), delay);
    m_connector->addBox(delay, TreeItemAddress {Output, output, PostFirDelay});
    m_connector->initBoxRange(delay);
    delay->storeShownCountThrough(m_connector);
    layout->addLayout(form);

    m_mutes.append(mute);
    m_outputGains.append(gain);
    m_outputDelays.append(delay);
}

void EqConfigurationWidget::reloadOutput(int)
{
    // The connector keeps the output's widgets current.
}

// Rebuilds the tabs from scratch. QTabWidget::clear() takes the pages out without deleting them,
// so the same pages can be added again. With 2 inputs, pages 0 and 1 get tabs and pages 2 to 7 are
// hidden. The current tab changes on the way, so currentInputChanged can be emitted during the
// rebuild.
void EqConfigurationWidget::updateGeneralWidgets()
{
    m_connector->updateUiFromPreset();
    const int n = nPresetInputs(preset());
    m_inputTabs->clear();
    for (int i = 0; i < m_inputPages.size(); ++i) {
        if (i >= n) {
            m_inputPages.at(i)->hide();
            continue;
        }
        const TreeItemAddress typeAddress = deviceAddress().child(Input, i).child(Inputtype);
        // An input without a stored type is named as type 0.
        const int type = preset()->hasAddress(typeAddress) ? preset()->readValue(typeAddress).toInt() : 0;
        qDebug() << "update input tabs..." << type;
        m_inputTabs->addTab(m_inputPages.at(i), inputTypeName(type));
    }
}

void EqConfigurationWidget::onPresetValueChanged(const TreeItemAddress &address)
{
    const int levels = address.levelCount();
    // The level count is tested first, because tagAt(levels - 2) needs at least two levels. An
    // address ending in Input 2, Inputtype passes, and its second last level gives the input index
    // 2.
    if (levels < 2 || address.lastTag() != Inputtype || address.tagAt(levels - 2) != Input)
        return;
    const int input = address.indexAt(levels - 2);
    // Pages beyond the preset's inputs have no tab that could be renamed.
    if (input < 0 || input >= m_inputTabs->count())
        return;
    m_inputTabs->setTabText(input, inputTypeName(preset()->readValue(address).toInt()));
}

void EqConfigurationWidget::copyToPreset(DevicePreset *target) const
{
    Zub::copyValues(preset(), target, copiedValueAddrs());
    Zub::copyItems(preset(), target, copiedItemAddrs());
}
