/*
 * Builds the page of one input and binds it to a preset: gain and delay controls work on addresses
 * below m_inputAddr, and the EQ plot and table share one model. The constructor creates the form
 * first, since all later steps use its widgets, then binds the controls and meters, and fills
 * everything from the preset last. The meters cover all inputs and outputs, not just the page's
 * own input. Their levels arrive separately, from the device's monitoring signal once init has
 * connected it.
 */
#include "zubcontroller/pctabinput.h"

#include "comm/base/monitoringdata.h"
#include "comm/device.h"
#include "modelgui/delayeditor.h"
#include "modelgui/qelgui.h"
#include "modelgui/scalelevelmeter.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pchelper.h"

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>
#include <qwt_scale_widget.h>

using namespace TuvTags;

PcTabInput::PcTabInput(DevicePreset *preset, int index, QWidget *parent)
    : QWidget(parent)
    , m_inputAddr {TuvTags::Device, 0, Input, index}
    , m_preset(preset)
    , m_eqModel(new PcEqTableModel(preset, m_inputAddr, this))
    , m_connector(new UiPresetConnector(preset))
{
    // This has to run before anything else in the body: it sets the widget pointers, which are
    // null until then, and fills the two meter lists.
    buildForm();
    m_delayEditor->setElementsShown(true, true, false);
    m_delayEditor->setAltElementsEditable(true);
    PcHelper::prepareEqGui(m_eqGui, m_eqTableView, m_eqModel, preset->presetDescription());

    // The scale is no member and is found by its object name, so the name must stay the same as in
    // buildForm; otherwise the pointer used on the next line is null.
    auto *scale = findChild<QwtScaleWidget *>(QStringLiteral("gainScale"));
    // With one medium and no minor ticks the finest step is 5 dB, so major and medium ticks
    // alternate: -80, -75, -70 and so on.
    scale->setScaleDiv(PcHelper::makeLinearScaleDiv(-80, 20, 10, 1, 0));
    scale->setScaleDraw(new PcHelper::SliderScaleDraw(true));
    scale->setBorderDist(10, 10);

    // Box and slider share one address, so both stand for the same gain. The box already works in
    // dB; only the slider, which counts tenths, needs the transformations.
    m_connector->addBox(m_gainBox, m_inputAddr.child(Gain));
    m_connector->addBox(m_gainSlider, m_inputAddr.child(Gain));
    PcHelper::setGainSliderTransformations(m_connector, m_gainSlider);
    m_connector->addBox(m_delayEditor, m_inputAddr.child(Delay));
    m_delayEditor->storeShownCountThrough(m_connector);
    m_connector->initBoxRange(m_delayEditor);
    // Taken from the slider so that the box accepts just what the slider can show: -800 and 200
    // become -80.0 and 20.0.
    m_gainBox->setRange(m_gainSlider->minimum() / 10.0, m_gainSlider->maximum() / 10.0);

    // Input meters are checked against the preset's own inputs, output meters against the base
    // preset, so a row can be enabled while the other is not.
    PcHelper::initChannelMeters(m_connector, m_inputMeters, 10,
                                [](int j) { return TreeItemAddress {TuvTags::Device, 0, Input, j, Gain, 0}; });
    PcHelper::initChannelMeters(m_connector, m_outputMeters, 11, PcHelper::baseOutputGainAddress);
    // A tab made on a preset that already holds its values shows them.
    m_connector->updateUiFromPreset();
}

PcTabInput::~PcTabInput() = default;

void PcTabInput::buildForm()
{
    auto *layout = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    m_eqGui = new PcEqGui(this);
    m_eqGui->setObjectName(QStringLiteral("eqGui"));
    m_eqGui->setMinimumWidth(740);
    m_eqGui->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_eqTableView = new QTableView(this);
    m_eqTableView->setObjectName(QStringLiteral("eqTableView"));
    m_eqTableView->setMinimumWidth(740);
    m_eqTableView->setFixedHeight(182);
    left->addWidget(m_eqGui, 1);
    left->addWidget(m_eqTableView);
    layout->addLayout(left, 1);

    auto *right = new QGridLayout;
    // The meters are appended in channel order, so the list index is the channel number that
    // initChannelMeters and showLevels rely on.
    auto *outputs
        = PcHelper::makeMeterGroup(tr("Outputs"), QStringLiteral("outLevelMeter"), NOutputs, 4, this, m_outputMeters);
    right->addWidget(outputs, 0, 0, 1, 2);

    auto *gain = new QGroupBox(tr("Gain"), this);
    auto *gainGrid = new QGridLayout(gain);
    gainGrid->setContentsMargins(3, 3, 3, 3);
    auto *scale = new QwtScaleWidget(QwtScaleDraw::LeftScale, gain);
    scale->setObjectName(QStringLiteral("gainScale"));
    m_gainSlider = PcHelper::makeGainSlider(Qt::Vertical, QStringLiteral("gainSlider"), gain);
    m_gainBox = PcHelper::makeGainBox(QStringLiteral("gainBox"), gain);
    m_gainBox->setStyleSheet(QStringLiteral("margin: 0 3px 3px 6px;"));
    gainGrid->addWidget(scale, 0, 0);
    gainGrid->addWidget(m_gainSlider, 0, 1);
    // Spans both columns, so the box sits centred below the scale and the slider together.
    gainGrid->addWidget(m_gainBox, 1, 0, 1, 2);
    right->addWidget(gain, 1, 0);

    auto *inputs = PcHelper::makeMeterGroup(tr("Inputs"), QStringLiteral("levelMeter"), NInputs, 1, this, m_inputMeters);
    right->addWidget(inputs, 1, 1);

    auto *delay = new QGroupBox(tr("Delay"), this);
    // The width follows the scaling factor, cut to whole pixels: a factor of 1.25 gives int(287.5)
    // = 287.
    delay->setFixedWidth(int(230 * QelGui::computeScalingFactor(this)));
    auto *delayLayout = new QVBoxLayout(delay);
    m_delayEditor = new DelayEditor(delay);
    m_delayEditor->setObjectName(QStringLiteral("delayEditor"));
    delayLayout->addWidget(m_delayEditor);
    right->addWidget(delay, 2, 0, 1, 2);
    layout->addLayout(right);
}

// To be called once per device, as each call adds another connection. Device is written with a
// leading :: because the TuvTags namespace, opened above, has a Device of its own. With the tab as
// context object, the connection ends when the tab is destroyed.
void PcTabInput::init(::Device *device)
{
    connect(device, &::Device::receivedMonitoringData, this,
            [this](::Device *dev, const MonitoringData &data, int) { displayMonitoringData(dev, data); });
}

void PcTabInput::displayMonitoringData(::Device *, const MonitoringData &data)
{
    // The channel counts of the data need not match the rows: meters without a level fall to the
    // floor.
    PcHelper::showLevels(m_inputMeters, data.inputLevels());
    PcHelper::showLevels(m_outputMeters, data.outputLevels());
}
