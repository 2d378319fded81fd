/*
 * Builds six fixed rows of routing box and phase button, and init() binds them to one preset
 * through a connector that carries values both ways. The lists of outputs on offer depend on the
 * preset, so updateUi() refills them whenever its structure or an output's virtual flag changes,
 * and then has the connector show the stored values again.
 */
#include "editorwidgets/zubchanneleditor.h"

#include "modelgui/qelgui.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int Rows = 6;

} // namespace

ZubChannelEditor::ZubChannelEditor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZubChannelEditor"));
    setWindowTitle(tr("Form"));
    resize(196, 192);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    QIcon phaseIcon;
    phaseIcon.addFile(QelGui::monoPictureOn(this, QStringLiteral(":/resources/mono/col-2b1803/phaseinvert32.png")),
                      QSize(), QIcon::Normal, QIcon::Off);
    for (int row = 0; row < Rows; ++row) {
        const QString number = QString::number(row + 1);
        auto *combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("chBox_") + number);
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(combo, row, 1);
        grid->addWidget(new QLabel(tr("→ Output Ch. %1").arg(row + 1), this), row, 2);
        auto *phase = new QPushButton(this);
        phase->setObjectName(QStringLiteral("phaseButton_") + number);
        phase->setCheckable(true);
        phase->setIcon(phaseIcon);
        phase->setToolTip(tr("Phase Invert"));
        grid->addWidget(phase, row, 3);
    }
    // Both lists are in row order, which the rest of the code uses as the hardware output's index.
    // The names must match those given above, as findChild returns null for an unknown one.
    for (int row = 0; row < Rows; ++row) {
        m_comboBoxes.append(findChild<QComboBox *>(QStringLiteral("chBox_%1").arg(row + 1)));
        m_phaseButtons.append(findChild<QPushButton *>(QStringLiteral("phaseButton_%1").arg(row + 1)));
    }
}

ZubChannelEditor::~ZubChannelEditor()
{
    // The QPointer is null if no preset was bound or the connector has gone already; deleting null
    // does nothing.
    delete m_connector;
}

void ZubChannelEditor::init(DevicePreset *preset)
{
    // The old preset's changes no longer concern this editor.
    if (m_preset)
        disconnect(m_preset, nullptr, this, nullptr);
    m_preset = preset;
    // The old connector goes before the new one is made, so the boxes are not bound to two presets
    // at once.
    delete m_connector;
    m_connector = new UiPresetConnector(preset);

    for (int i = 0; i < m_comboBoxes.size(); ++i) {
        const TreeItemAddress hardwareOutput = deviceAddress().child(TuvTags::Hardwareoutput, i);
        m_connector->addBox(m_comboBoxes.at(i), hardwareOutput.child(TuvTags::OutputMap));
        // The preset counts outputs from 0 with -1 for off, while the box has "Off" at index 0:
        // index 3 ("Out 3") is stored as 2, and a stored -1 shows index 0. An empty box has index
        // -1, which qMax also turns into -1 instead of -2.
        m_connector->setUiTransformationsForBox(
            m_comboBoxes.at(i), [](const QVariant &index) { return QVariant(qMax(index.toInt() - 1, -1)); },
            [](const QVariant &value) { return QVariant(value.toInt() + 1); });
        m_connector->addBox(m_phaseButtons.at(i), hardwareOutput.child(TuvTags::PhaseInversion));
    }
    connect(preset, &DevicePreset::presetChanged, this, &ZubChannelEditor::updateUi);
    connect(preset, &DevicePreset::structureChanged, this, [this](const TreeItemAddress &address) {
        if (address == deviceAddress())
            updateUi();
    });
    // An output turned virtual or real changes the outputs on offer.
    connect(preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
        // The rest of the address is not looked at, since the flag of one output shifts the count
        // for all boxes.
        if (address.lastTag() == TuvTags::Virtual)
            updateUi();
    });
    updateUi();
}

void ZubChannelEditor::updateUi()
{
    if (!m_preset)
        return;
    // The amplifier runs the real outputs only, so a routing value counts those: a virtual output feeds nothing.
    const int outputs = Zub::nRealOutputs(m_preset);
    for (QComboBox *combo : qAsConst(m_comboBoxes)) {
        // Clearing and refilling move the current index; unblocked, these passing values would be
        // signalled as if the user had chosen them.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItem(QObject::tr("Off"));
        for (int n = 1; n <= outputs; ++n)
            combo->addItem(QObject::tr("Out %1").arg(n));
    }
    for (int row = 0; row < m_comboBoxes.size(); ++row) {
        const bool bound = m_preset->hasAddress(deviceAddress().child(TuvTags::Hardwareoutput, row));
        m_comboBoxes.at(row)->setEnabled(bound);
        QPushButton *phase = m_phaseButtons.at(row);
        phase->setEnabled(bound);
        if (!bound) {
            // Showing an unbound row as not inverted is display only and must not be signalled as
            // a user's choice.
            const QSignalBlocker blocker(phase);
            phase->setChecked(false);
        }
    }
    if (m_connector)
        m_connector->updateUiFromPreset();
}
