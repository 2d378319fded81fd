#include "zubcontroller/zubcontrollerwindow.h"

#include "comm/device.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubcontroller/pcglassoverlay.h"
#include "zubcontroller/pctabmain.h"
#include "zubcontroller/pctoolbar.h"
#include "zubcontroller/syncmanager.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const FirmwareVersionNumber FirstWithUserPresets(0, 9, 9, 103);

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
    setWindowTitle(title(repo, device));
    const double scale = QelGui::computeScalingFactor(this);
    setMinimumSize(int(MinimumWidth * scale), int(MinimumHeight * scale));

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_tabWidget);
    setCentralWidget(central);
    m_tabWidget->addTab(m_tabMain, tr("Main"));

    m_toolbar->init(device);
    m_tabMain->init(device);

    connect(m_preset, &DevicePreset::valueChanged, this, &ZubControllerWindow::onPresetValueChanged);
    updateEnabledStates();
}

ZubControllerWindow::~ZubControllerWindow() = default;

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
    // The main tab is never disabled; the input and output tabs follow once they are there.
}

void ZubControllerWindow::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address.levelCount() > 0 && address.lastTag() == UserPresetContext::BasePreset)
        updateEnabledStates();
}

void ZubControllerWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    emit windowClosed();
}
