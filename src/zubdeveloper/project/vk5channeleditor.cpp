/*
 * Shows one combo box for each module channel and ties it to that channel's entry of the output
 * map in the preset. The constructor registers the boxes with the connector, together with the
 * conversions between box index and stored output. updateUi then rebuilds the item lists and has
 * the connector select the stored entries, at construction and again when the preset or its device
 * structure changes.
 */
#include "zubdeveloper/project/vk5channeleditor.h"

#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/project/vk5firxmlexport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

Vk5ChannelEditor::Vk5ChannelEditor(DevicePreset *preset, QWidget *parent)
    : QWidget(parent)
    , m_preset(preset)
    , m_connector(new UiPresetConnector(preset))
{
    setWindowTitle(tr("Form"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_connector->setBaseAddr(deviceAddress());
    for (int k = 0; k < Vk5FirXmlExport::nChannels; ++k) {
        auto *combo = new QComboBox(this);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(combo, k, 1);
        grid->addWidget(new QLabel(tr("→ VK5 Channel %1").arg(k + 1), this), k, 2);
        m_comboBoxes.append(combo);
        m_connector->addBox(combo, TreeItemAddress().child(TuvTags::OutputMap, k));
        // Entry 0 is "Default", so index and stored value differ by one: "Out 3" has index 3 and
        // is stored as 2, and a stored -1 shows index 0. qMax keeps the index -1 of a box without
        // a selection from becoming -2.
        m_connector->setUiTransformationsForBox(
            combo, [](const QVariant &index) { return QVariant(qMax(index.toInt() - 1, -1)); },
            [](const QVariant &value) { return QVariant(value.toInt() + 1); });
    }
    connect(preset, &DevicePreset::presetChanged, this, &Vk5ChannelEditor::updateUi);
    connect(preset, &DevicePreset::structureChanged, this, [this](const TreeItemAddress &address) {
        if (address == deviceAddress())
            updateUi();
    });
    // The preset is usually complete already; empty boxes would hide its mapping until its next change.
    updateUi();
}

Vk5ChannelEditor::~Vk5ChannelEditor()
{
    // The boxes are child widgets and go later, in the destructor of QWidget, so the connector is
    // gone before them.
    delete m_connector;
}

void Vk5ChannelEditor::updateUi()
{
    const int outputs = nPresetOutputs(m_preset);
    for (QComboBox *combo : qAsConst(m_comboBoxes)) {
        // Clearing and filling move the current index; unblocked, that would look like a user's
        // choice and could overwrite the mapping.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(tr("Default"));
        for (int n = 1; n <= outputs; ++n)
            combo->addItem(tr("Out %1").arg(n));
    }
    // Needs the filled lists: an index can only be selected once its item exists.
    m_connector->updateUiFromPreset();
}
