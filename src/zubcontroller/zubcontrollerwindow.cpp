#include "zubcontroller/zubcontrollerwindow.h"

#include "comm/device.h"
#include "modelgui/pagescrollarea.h"
#include "modelgui/qelgui.h"
#include "modelgui/windowgeometry.h"
#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctabinput.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctaboutput.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const FirmwareVersionNumber FirstWithUserPresets(0, 9, 9, 103);
constexpr const char *GeometrySettingsName = "controllerWindow";

} // namespace

ZubControllerWindow::ZubControllerWindow(const ZUBDeviceConfigRepo *repo, Device *device, ConnectionPulser *pulser,
                                         bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_tabWidget(new QTabWidget(this))
    , m_repo(repo)
    , m_preset(repo->createEmptyPreset(UserPresetTypeId, this))
    , m_syncManager(new SyncManager(m_preset, device, pulser, this))
    , m_toolbar(new PcToolbar(m_preset, m_syncManager, repo, developerMode, this))
    , m_tabMain(new PcTabMain(m_preset, m_syncManager, developerMode, this))
    , m_overlay(new PcGlassOverlay(device, m_syncManager, this))
{
    const auto showTitle = [this, repo, device] { setWindowTitle(QelGui::literalInWindowTitle(title(repo, device))); };
    showTitle();
    const double scale = QelGui::computeScalingFactor(this);
    setMinimumSize(WindowGeometry::minimumOnScreen(QSize(int(MinimumWidth * scale), int(MinimumHeight * scale)), this));

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabWidget);
    // On a screen smaller than the controls need (a laptop's), they scroll rather than being cut off.
    auto *scroll = new PageScrollArea;
    scroll->setWidget(central);
    setCentralWidget(scroll);
    m_tabWidget->addTab(m_tabMain, tr("Main"));
    for (int i = 0; i < NInputTabs; ++i) {
        auto *tab = new PcTabInput(m_preset, i, this);
        tab->init(device);
        m_tabWidget->addTab(tab, tr("In %1").arg(i + 1));
    }
    for (int j = 0; j < NOutputTabs; ++j) {
        auto *tab = new PcTabOutput(m_preset, j, this);
        tab->init(device, m_syncManager);
        m_tabWidget->addTab(tab, tr("Out %1").arg(j + 1));
    }

    m_toolbar->init(device);
    m_tabMain->init(device);
    // A controller opens where the last one was closed.
    WindowGeometry::restore(this, QLatin1String(GeometrySettingsName), QSize());

    connect(m_preset, &DevicePreset::valueChanged, this, &ZubControllerWindow::onPresetValueChanged);
    // An upload may give the amplifier another model name while this window is open or kept hidden.
    connect(device, &Device::deviceDataChanged, this, showTitle);
    updateEnabledStates();
}

ZubControllerWindow::~ZubControllerWindow()
{
    // A window still shown is hidden as it goes, with the same loss of the keyboard as a close.
    m_toolbar->setInsertMode(false);
}

QString ZubControllerWindow::title(const ZUBDeviceConfigRepo *repo, const Device *device)
{
    return tr("%1 Controller").arg(Zub::modelNameOrType(repo, device));
}

bool ZubControllerWindow::isFirmwareUpdateNeeded(const DeviceData &data)
{
    return data.firmwareVersion() < FirstWithUserPresets;
}

void ZubControllerWindow::updateEnabledStates()
{
    // The main tab is never disabled.
    const TreeItemAddress device {TuvTags::Device, 0};
    const int nInputs = m_preset->hasAddress(device) ? m_preset->nChildren(device, TuvTags::Input) : 0;
    for (int k = 1; k <= NInputTabs; ++k)
        m_tabWidget->setTabEnabled(k, nInputs > k - 1);
    for (int i = 0; i < NOutputTabs; ++i) {
        const TreeItemAddress active {TuvTags::Device, 0, TuvTags::Output, i, TuvTags::Active, 0};
        const bool on = m_preset->hasAddress(active) && m_preset->readValue(active).toBool();
        m_tabWidget->setTabEnabled(FirstOutputTab + i, on);
    }
}

void ZubControllerWindow::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address.levelCount() > 0 && address.lastTag() == UserPresetContext::BasePreset)
        updateEnabledStates();
}

void ZubControllerWindow::closeEvent(QCloseEvent *event)
{
    // The field naming a new preset loses the keyboard as the window goes, which would store the preset on the
    // amplifier: closing drops the name, as Escape does.
    m_toolbar->setInsertMode(false);
    WindowGeometry::save(this, QLatin1String(GeometrySettingsName));
    QMainWindow::closeEvent(event);
    emit windowClosed();
}
