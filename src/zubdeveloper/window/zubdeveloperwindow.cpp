/*
 * Assembles the main window from a project panel, five configuration tabs and a plot group, and
 * keeps menus, tabs and the signal flow window in step with the working preset. Configuration
 * panes are built on demand by pane(), which takes a logical tab number; paneTabAt translates a
 * position in the tab widget into that number. Signals wired in connectSignals lead to
 * updateUIStructure when the device type or preset address changes, and to onOutputLayoutChanged
 * when the outputs of the preset change. The active component passes in both directions between
 * the tabs and the signal flow window.
 */
#include "zubdeveloper/window/zubdeveloperwindow.h"

#include "computation/routingsimulation.h"
#include "editorwidgets/glassoverlay.h"
#include "editorwidgets/zubchanneleditor.h"
#include "modelgui/pagescrollarea.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "modelgui/windowgeometry.h"
#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourceoverviewwidget.h"
#include "presetlogic/zubpresethelper.h"
#include "signalflow/signalflowwindow.h"
#include "tools/startupmarkerfile.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/exportvk5groupbox.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/basicconfigurationwidget.h"
#include "zubdeveloper/window/crossoverconfigurationwidget.h"
#include "zubdeveloper/window/curvewriter.h"
#include "zubdeveloper/window/demodeviceeditordialog.h"
#include "zubdeveloper/window/eqconfigurationwidget.h"
#include "zubdeveloper/window/flashlogbox.h"
#include "zubdeveloper/window/inputconfigurationwidget.h"
#include "zubdeveloper/window/limiterconfigurationwidget.h"
#include "zubdeveloper/window/plotgroup.h"
#include "zubdeveloper/window/presetoverviewwidget.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These two types steer updateUIStructure: the first turns off the Inputs and EQ tabs, flashing
// and the binary project export and shows the VK5 box, the second alone shows the output routing
// box.
constexpr DeviceConfigRepo::DeviceTypeId FirExportType = 134;
constexpr DeviceConfigRepo::DeviceTypeId GenericDeviceType = 135;
// Only presets of this type get the menu entries for adding and removing virtual outputs enabled.
constexpr int AmplifierPresetType = 6500;
constexpr int MaxOutputs = 6;
// The keys name persistent settings, so changing one forgets the user's last location. The first
// holds a directory, the second the full name of the last exported file.
constexpr const char *SpkExportPathKey = "spkExportPath";
constexpr const char *BinaryPathKey = "binaryPath";
constexpr const char *GeometrySettingsName = "developerWindow";

QString userDocuments()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// The steps build on each other: the presets are adapted before any pane reads them, the layout
// exists before the menus connect to its panels, and the menus exist before the handlers enable
// their actions. Members are initialised in the order the class declares them, so m_simulation has
// to be declared ahead of m_curveWriter, which takes it.
ZubDeveloperWindow::ZubDeveloperWindow(ZUBDeviceConfigRepo *repo, DbManager *project, PresetManager *presets,
                                       ZubDeviceManager *devices, bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_repo(repo)
    , m_database(project)
    , m_presetManager(presets)
    , m_deviceManager(devices)
    , m_simulation(presets->routingSimulation())
    , m_developerMode(developerMode)
    , m_curveWriter(new CurveWriter(m_simulation, this))
    , m_projectManagement(new ProjectManagementUI(presets, this))
    , m_overlay(new GlassOverlay(this))
    , m_saveProjectAction(new QAction(tr("Save Project"), this))
    , m_flashProjectAction(new QAction(tr("Flash Project to (non-USB) DSP-module..."), this))
    , m_exportProjectToBinaryAction(new QAction(tr("Export Project to Binary..."), this))
{
    // The flags come before the content: changed later, they go over every widget of the window. The window has no
    // style sheet of its own: the developer sheet's rules select plots, EQ tables and range-marked boxes, so it is set
    // on the panes and the plots only (buildLayout); every other widget keeps the plain style and is polished and
    // measured without the sheet's cost.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint);
    // Needed before buildLayout, which multiplies its fixed widths by this factor.
    m_scale = QelGui::computeScalingFactor(this);
    QString repairError;
    // There are three outcomes: true means presets were adapted, false with a text means adapting
    // failed, and false with an empty text passes without a message.
    if (m_presetManager->tryRepairPresets(&repairError)) {
        QMessageBox::information(this, tr("Presets Were Adapted"),
                                 tr("The Presets in the current working Project have been adapted to the new "
                                    "application version. Please verify that all of the settings are as desired!"),
                                 QMessageBox::Ok);
    } else if (!repairError.isEmpty()) {
        QMessageBox::warning(
            this, tr("Presets Could Not Be Adapted"),
            tr("The Presets in the current working Project need to be adapted to the new application "
               "version, but the adapted Presets could not be stored. They are left as they were.\n\n%1")
                .arg(repairError),
            QMessageBox::Ok);
    }
    buildLayout();
    m_saveProjectAction->setEnabled(false);
    createMenus(developerMode);
    connectSignals();

    // The connections report only later changes, so the handlers are called once by hand to bring
    // actions and title to their starting state.
    onOutputLayoutChanged();
    onProjectStateChanged();
    setMinimumSize(minimumOnScreen(1024, 690));
    updateUIStructure();
    // The saved geometry comes after updateUIStructure has set the size limits, so that no new
    // limit changes the restored size. The signal flow's active component follows last, when the
    // tabs have settled.
    restoreStateFromSettings();
    updateSignalFlowActiveComponent();
    // A value still being typed when the session ends is the user's like an entered one. The preset manager may have
    // written the working preset back already, before the field handed its value over: it writes again what that
    // changed. Fields of other windows are left alone (a controller's preset name would store on the amplifier).
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        QelGui::commitFocusedEditWithin(this);
        m_presetManager->onAboutToQuit();
        saveStateToSettings();
    });
    watchStartupMarker();
}

// Counterpart of restoreStateFromSettings: both must use the same geometry name, or the saved size
// is not found again.
void ZubDeveloperWindow::saveStateToSettings() const
{
    m_projectManagement->saveStateToSettings();
    WindowGeometry::save(this, QLatin1String(GeometrySettingsName));
}

void ZubDeveloperWindow::restoreStateFromSettings()
{
    m_projectManagement->restoreStateFromSettings();
    WindowGeometry::restore(this, QLatin1String(GeometrySettingsName), WindowGeometry::plotWindowSize(m_scale));
}

// Widgets and actions made with this window as their parent are deleted by Qt's object tree, so
// nothing is released by hand.
ZubDeveloperWindow::~ZubDeveloperWindow() = default;

void ZubDeveloperWindow::buildLayout()
{
    // The columns and their boxes are made inside the window: joined later, a finished widget would be told of the
    // style change with all its children (combo boxes then build their popups, scroll areas measure their content).
    // On a screen smaller than the panes need (a laptop's), they scroll rather than being cut off.
    auto *scroll = new PageScrollArea(this);
    setCentralWidget(scroll);
    auto *central = new QWidget(scroll);
    scroll->setWidget(central);
    auto *centralLayout = new QHBoxLayout(central);
    m_projectPanel = new QWidget(central);
    m_presetEditor = new QTabWidget(central);
    // Before the panes: their widgets take the sheet as they are made, also those a pane adds later.
    m_presetEditor->setStyleSheet(Palette::ZubDeveloperStyleSheet);

    m_projectBox = new QGroupBox(tr("Project"), m_projectPanel);
    auto *projectLayout = new QHBoxLayout(m_projectBox);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    // Made apart, as a window of its own: its form keeps the layout margins it has then, which are a window's.
    m_presetOverview = new PresetOverviewWidget(m_presetManager, m_database->projectSettings(), m_projectManagement);
    projectLayout->addWidget(m_presetOverview);
    m_outputRoutingBox = new QGroupBox(tr("Output Routing"), m_projectPanel);
    // The box starts with an empty layout, and updateUIStructure adds the channel editor to it
    // when the generic device is first selected. Without a layout here that step would have
    // nothing to add to.
    new QVBoxLayout(m_outputRoutingBox);
    m_vk5Box = new ExportVk5GroupBox(m_presetManager, m_projectPanel);
    m_presetStatus = new ResourceOverviewWidget(m_projectPanel);
    m_presetStatus->setPreset(m_presetManager->workingPreset());
    m_presetStatus->setTitle(tr("Preset Status"));

    auto *panelLayout = new QVBoxLayout(m_projectPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives spare height to the project box; the boxes below have no stretch of
    // their own.
    panelLayout->addWidget(m_projectBox, 1);
    panelLayout->addWidget(m_outputRoutingBox);
    panelLayout->addWidget(m_vk5Box);
    panelLayout->addWidget(m_presetStatus);

    // At a scale of 1.5 the panel is 315 wide and the overview inside it 305: the 10 pixels
    // between them are not scaled. updateWindowSizeRestrictions uses window widths that have to
    // hold these columns, so the numbers must change together.
    const int w = int(210 * m_scale);
    m_presetOverview->setFixedWidth(int(210 * m_scale - 10));
    m_vk5Box->setFixedWidth(w);
    m_outputRoutingBox->setFixedWidth(w);
    m_projectBox->setMaximumWidth(w);
    m_presetStatus->setMaximumWidth(w);
    m_projectPanel->setMaximumWidth(w);

    hostPanes();
    m_presetEditor->setFixedWidth(int(410 * m_scale));
    // The plots come after the project view, which selects the working preset's row anew as it is built: they start
    // from that preset instead of following its reload.
    m_plotGroup = new PlotGroup(m_simulation, m_database->projectSettings(), m_database->extraMeasurementModel(), this,
                                central);

    centralLayout->addWidget(m_projectPanel);
    centralLayout->addWidget(m_presetEditor);
    centralLayout->addWidget(m_plotGroup);
}

// Fills the tab widget with the hosts and builds the pane of the tab shown first. The titles are
// indexed by tab number and must therefore stand in the order of the tab constants; each is
// replaced by the pane's own title once that pane is built, if the two differ.
void ZubDeveloperWindow::hostPanes()
{
    // Each tab starts as an empty host; its pane is built when the tab is first shown or the pane is asked for
    // (signal flow, tests), and then reads the working preset as it is at that moment.
    const std::array<QString, LimiterTab + 1> titles {tr("Inputs"), tr("Speakers"), tr("Crossover"), tr("EQ / Gain"),
                                                      tr("Limiter")};
    for (int tab = InputsTab; tab <= LimiterTab; ++tab) {
        auto *host = new QWidget(m_presetEditor);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        m_paneHosts[size_t(tab)] = host;
        m_presetEditor->addTab(host, titles[size_t(tab)]);
    }
    // Ahead of the window's other handlers of currentChanged, which read the pane of the new tab.
    connect(m_presetEditor, &QTabWidget::currentChanged, this, [this](int index) { pane(paneTabAt(index)); });
    // Adding the first tab already made it current, before the connection above existed, so its
    // pane has to be asked for by hand.
    pane(paneTabAt(m_presetEditor->currentIndex()));
}

// Creates one pane and keeps it under its own type as well, so that the typed accessors need no
// cast. Only connections special to a pane are made here; pane() does the rest for all of them,
// such as init() and joining the layout. Call it only from there, as a second call would create a
// second pane and overwrite the pointer.
AbstractConfigurationWidget *ZubDeveloperWindow::buildPane(int tab, QWidget *host)
{
    switch (tab) {
    case InputsTab:
        return m_inputPane = new InputConfigurationWidget(m_presetManager, host);
    case SpeakersTab:
        return m_speakersPane = new BasicConfigurationWidget(m_presetManager, m_database->projectSettings(), host);
    case CrossoverTab:
        m_crossoverPane = new CrossoverConfigurationWidget(m_presetManager, host);
        // The pane's signal is passed on as the window's own, which is what listeners from
        // connectSelectedInputChanged are attached to.
        connect(m_crossoverPane, &CrossoverConfigurationWidget::currentInputChanged, this,
                &ZubDeveloperWindow::currentlySelectedInputChanged);
        return m_crossoverPane;
    case EqTab:
        m_eqPane = new EqConfigurationWidget(m_presetManager, host);
        connect(m_eqPane, &EqConfigurationWidget::currentInputChanged, this,
                &ZubDeveloperWindow::currentlySelectedInputChanged);
        // The EQ pane's input is part of its component id, see paneIndex, so a change of input
        // also moves the mark in the signal flow. The crossover pane's component id uses the
        // output instead and needs no such connection.
        connect(m_eqPane, &EqConfigurationWidget::currentInputChanged, this,
                &ZubDeveloperWindow::updateSignalFlowActiveComponent);
        return m_eqPane;
    case LimiterTab:
        return m_limiterPane = new LimiterConfigurationWidget(m_presetManager, host);
    default:
        return nullptr;
    }
}

// Answers the pane of a tab and builds it on the first request. A number outside the tabs, such as
// the -1 from paneTabAt or tabForComponent, gives null, so callers can pass those results on
// unchecked but must test the answer before using it.
AbstractConfigurationWidget *ZubDeveloperWindow::pane(int tab)
{
    if (tab < InputsTab || tab > LimiterTab)
        return nullptr;
    AbstractConfigurationWidget *&slot = m_panes[size_t(tab)];
    if (slot)
        return slot;
    // Made inside its host: its widgets take the window's style as they are made instead of being restyled when the
    // finished pane joins.
    QWidget *host = m_paneHosts[size_t(tab)];
    AbstractConfigurationWidget *built = buildPane(tab, host);
    // The slot is filled before init() runs, so a request for the same tab made during init() gets
    // this pane instead of building another.
    slot = built;
    built->init();
    host->layout()->addWidget(built);
    // A layout shows a widget joining a visible parent only later; the tab that asked for it is drawn now.
    if (host->isVisible())
        built->show();
    // The position is looked up from the host, because the tab number is not used as a position in
    // the tab widget.
    const int index = m_presetEditor->indexOf(host);
    if (m_presetEditor->tabText(index) != built->title())
        m_presetEditor->setTabText(index, built->title());
    connect(built, &AbstractConfigurationWidget::currentOutputTabChanged, this,
            &ZubDeveloperWindow::updateSignalFlowActiveComponent);
    return built;
}

// Asks without building, unlike pane(), for callers that only want to read a pane that is already
// there.
bool ZubDeveloperWindow::isPaneBuilt(int tab) const
{
    return tab >= InputsTab && tab <= LimiterTab && m_panes[size_t(tab)];
}

// pane() is called for its effect: on first use it makes buildPane set the typed pointer returned
// here. The four accessors below work the same way, so asking for a pane can build it even though
// its tab is not shown.
BasicConfigurationWidget *ZubDeveloperWindow::speakersPane()
{
    pane(SpeakersTab);
    return m_speakersPane;
}

InputConfigurationWidget *ZubDeveloperWindow::inputConfigWidget()
{
    pane(InputsTab);
    return m_inputPane;
}

CrossoverConfigurationWidget *ZubDeveloperWindow::crossoverConfigWidget()
{
    pane(CrossoverTab);
    return m_crossoverPane;
}

EqConfigurationWidget *ZubDeveloperWindow::eqConfigWidget()
{
    pane(EqTab);
    return m_eqPane;
}

LimiterConfigurationWidget *ZubDeveloperWindow::limiterConfigWidget()
{
    pane(LimiterTab);
    return m_limiterPane;
}

// Compares the host widgets rather than counting positions, so the answer does not depend on the
// order of the tabs. An index without a widget, such as -1 for an empty tab widget, gives -1.
int ZubDeveloperWindow::paneTabAt(int index) const
{
    QWidget *shown = m_presetEditor->widget(index);
    for (int tab = InputsTab; shown && tab <= LimiterTab; ++tab) {
        if (m_paneHosts[size_t(tab)] == shown)
            return tab;
    }
    return -1;
}

// Needs the panels from buildLayout, since the view actions connect to them. Actions kept in
// members are those whose state is read or changed later, for example by updateUIStructure and
// onOutputLayoutChanged.
void ZubDeveloperWindow::createMenus(bool developerMode)
{
    QMenuBar *bar = menuBar();

    m_fileMenu = bar->addMenu(tr("&File"));
    ProjectManagementUI *projects = m_projectManagement;
    QAction *newProject = m_fileMenu->addAction(
        QelGui::menuPicture(m_fileMenu, QStringLiteral("://resources/mono/paper32.png")), tr("New Project"));
    newProject->setShortcut(QKeySequence::New);
    connect(newProject, &QAction::triggered, projects, [projects](bool checked) { projects->newProject(checked); });
    QAction *openProject
        = m_fileMenu->addAction(QelGui::menuPicture(m_fileMenu, QStringLiteral("://resources/mono/folder32.png")),
                                tr("Open Project..."), projects, &ProjectManagementUI::openProject);
    openProject->setShortcut(QKeySequence::Open);
    m_fileMenu->addMenu(projects->recentProjectsMenu());
    m_fileMenu->addAction(tr("Import Presets from Project..."), projects, &ProjectManagementUI::importPresets,
                          QKeySequence(tr("Ctrl+I")));
    m_saveProjectAction->setShortcut(QKeySequence::Save);
    m_fileMenu->addAction(m_saveProjectAction);
    // The lambda drops the checked flag that triggered carries, so it cannot end up as an argument
    // of saveProject.
    connect(m_saveProjectAction, &QAction::triggered, projects, [projects] { projects->saveProject(); });
    QAction *saveAs = m_fileMenu->addAction(tr("Save Project as..."), projects,
                                            [projects] { projects->saveProjectAs(); });
    saveAs->setShortcut(QKeySequence::SaveAs);
    m_exportDddAction
        = m_fileMenu->addAction(QelGui::menuPicture(m_fileMenu, QStringLiteral("://resources/mono/bag32.png")),
                                tr("Export DDD for Dispatch..."), projects, &ProjectManagementUI::exportDdd);

    m_deviceMenu = bar->addMenu(tr("&Device"));
    m_deviceMenu->addAction(tr("Demo Device Parameters..."), this, [this] { demoDeviceEditor()->open(); });
    m_deviceMenu->addSeparator();
    m_deviceMenu->addAction(m_flashProjectAction);
    connect(m_flashProjectAction, &QAction::triggered, this, &ZubDeveloperWindow::flashProject);

    m_windowMenu = bar->addMenu(tr("&Window"));
    // The check mark is set before the caller connects toggled, so the starting state runs no
    // handler. The shortcut text is translated and is therefore parsed as native text.
    auto addView = [this](const QString &text, const QString &shortcut, bool checked) {
        QAction *view = m_windowMenu->addAction(text);
        view->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
        view->setCheckable(true);
        view->setChecked(checked);
        return view;
    };
    m_projectViewAction = addView(tr("Project View"), tr("Alt+0"), true);
    // Unlike the two views below, this one needs no new size limits: updateWindowSizeRestrictions
    // looks only at the plots and the preset editor.
    connect(m_projectViewAction, &QAction::toggled, m_projectPanel, &QWidget::setVisible);
    m_presetEditorViewAction = addView(tr("Preset Editor View"), tr("Alt+1"), true);
    connect(m_presetEditorViewAction, &QAction::toggled, this, [this](bool on) {
        m_presetEditor->setVisible(on);
        updateWindowSizeRestrictions();
    });
    m_plotViewAction = addView(tr("Plot View"), tr("Alt+2"), true);
    connect(m_plotViewAction, &QAction::toggled, this, [this](bool on) {
        m_plotGroup->setVisible(on);
        updateWindowSizeRestrictions();
    });
    m_windowMenu->addSeparator();
    m_signalFlowAction = addView(tr("Signal Flow"), tr("Alt+4"), false);
    // Checking the action creates the window if needed, while unchecking closes only one that
    // exists. The window reports its visibility back to the action; setting a check mark that is
    // already right emits nothing, so the two do not call each other endlessly.
    connect(m_signalFlowAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            signalFlowWindow()->showNormal();
        else if (m_signalFlowWindow)
            m_signalFlowWindow->close();
    });

    m_presetMenu = bar->addMenu(tr("&Preset"));
    const QIcon plus = QelGui::menuPicture(m_presetMenu, QStringLiteral("://resources/mono/plus32.png"));
    const QIcon remove = QelGui::menuPicture(m_presetMenu, QStringLiteral(":/qel_icons/remove_icon"));
    // The first flag of changeVirtualOutputNumber chooses between adding and removing, the second
    // between above and below.
    m_addAboveAction = m_presetMenu->addAction(plus, tr("Add virtual output above"), this,
                                               [this] { changeVirtualOutputNumber(true, true); });
    m_addBelowAction = m_presetMenu->addAction(plus, tr("Add virtual output below"), this,
                                               [this] { changeVirtualOutputNumber(true, false); });
    m_removeAboveAction = m_presetMenu->addAction(remove, tr("Remove virtual output above"), this,
                                                  [this] { changeVirtualOutputNumber(false, true); });
    m_removeBelowAction = m_presetMenu->addAction(remove, tr("Remove virtual output below"), this,
                                                  [this] { changeVirtualOutputNumber(false, false); });

    // Without developer mode the binary export action is in no menu and not connected, but it
    // still exists, so updateUIStructure can set its state in both modes.
    if (!developerMode)
        return;
    // Alt+D belongs to the Device menu: a second menu on it would only open on every other press.
    QMenu *developer = bar->addMenu(tr("De&veloper"));
    developer->addAction(tr("Export Curves as spks..."), this, &ZubDeveloperWindow::saveCurves);
    developer->addSeparator();
    developer->addAction(m_exportProjectToBinaryAction);
    connect(m_exportProjectToBinaryAction, &QAction::triggered, this, &ZubDeveloperWindow::exportProjectToBinary);
    developer->addAction(tr("Export current Preset to binary..."), this, &ZubDeveloperWindow::exportPresetToBinary);
    developer->addAction(tr("Export current Preset to xml..."), this, &ZubDeveloperWindow::exportPresetToXml);
}

// Runs once, after the layout and the menus, because handlers reach into both. Each signal that
// starts blocking the overlay is paired with one that ends it; a new long operation needs both
// connections, or the window stays covered.
void ZubDeveloperWindow::connectSignals()
{
    PresetManager *presets = m_presetManager;
    connect(m_projectManagement, &ProjectManagementUI::projectStateChanged, this,
            &ZubDeveloperWindow::onProjectStateChanged);
    connect(presets, &PresetManager::projectLoaded, m_plotGroup, &PlotGroup::reloadSettings);
    connect(presets, &PresetManager::savingPreset, m_overlay, &GlassOverlay::beginBlockingForFirComputation);
    connect(presets, &PresetManager::finishedSavingPreset, m_overlay, &GlassOverlay::endBlocking);
    connect(presets, &PresetManager::downloadingPreset, m_overlay, &GlassOverlay::beginBlockingForDownload);
    connect(presets, &PresetManager::finishedDownloadingPreset, m_overlay, &GlassOverlay::endBlocking);
    connect(presets, &PresetManager::deviceTypeChanged, this, &ZubDeveloperWindow::updateUIStructure);
    connect(presets, &PresetManager::workingPresetAddrChanged, this, &ZubDeveloperWindow::updateUIStructure);
    connect(presets, &PresetManager::savingPresetFailed, this, &ZubDeveloperWindow::showSavingPresetError);
    connect(presets, &PresetManager::pendingWriteDropped, this, &ZubDeveloperWindow::showDroppedWrite);
    connect(presets, &PresetManager::firDesignsFailed, this, &ZubDeveloperWindow::showFailedDesigns);
    connect(m_curveWriter, &CurveWriter::savingCurves, m_overlay, &GlassOverlay::beginBlockingForFirComputation);
    connect(m_curveWriter, &CurveWriter::finishedSavingCurves, m_overlay, &GlassOverlay::endBlocking);
    connect(m_presetEditor, &QTabWidget::currentChanged, this, &ZubDeveloperWindow::updateSignalFlowActiveComponent);
    connect(m_presetEditor, &QTabWidget::currentChanged, this, &ZubDeveloperWindow::currentlySelectedInputChanged);
    // Other settings keys do not affect the export action and are passed over.
    connect(m_database->projectSettings(), &SqlSingeltonTable::somethingChanged, this, [this](const QString &key) {
        if (key == QLatin1String("model_id"))
            updateExportDddActionState();
    });
    // A project read or cleared underneath brings its own model id without a change reported for the key.
    connect(presets, &PresetManager::projectLoaded, this, &ZubDeveloperWindow::updateExportDddActionState);
    // The connections below are made once, to this object. They serve the working preset only as
    // long as the manager keeps loading into the same DevicePreset.
    DevicePreset *working = presets->workingPreset();
    // The last tag of the address tells what changed. A virtual flag alters which outputs can be
    // added or removed, so the menu entries are worked out anew; a mute touches only the plot
    // headers. Other values need nothing from the window.
    connect(working, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
        const QString tag = address.lastTag();
        if (tag == TuvTags::Virtual)
            onOutputLayoutChanged();
        else if (tag == TuvTags::Mute)
            m_plotGroup->updateControlHeaders();
    });
    // Only a change directly at the device address counts; structure changes at other addresses
    // are ignored here.
    connect(working, &DevicePreset::structureChanged, this, [this](const TreeItemAddress &address) {
        if (address == deviceAddress())
            onOutputLayoutChanged();
    });
    connect(working, &DevicePreset::presetChanged, this, &ZubDeveloperWindow::onOutputLayoutChanged);
}

// Removes the startup marker file once the plots have all their curves: right away if they are
// complete, otherwise at the first completion signal. Until then the file stays in place, also if
// the application ends early.
void ZubDeveloperWindow::watchStartupMarker()
{
    if (m_plotGroup->allCurvesComplete()) {
        qDebug() << "Application startup complete";
        startupMarkerFile(QStringLiteral("dev"))->remove();
        return;
    }
    qDebug() << "Startup incomplete, waiting for curves...";
    // The handler must know its own connection to end it after one run, but connect() returns that
    // only after the lambda is made. Both share this heap object, which is filled in between.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_plotGroup, &PlotGroup::curveComputationCompleted, this, [connection] {
        qDebug() << "Curves completed, marking startup finished.";
        startupMarkerFile(QStringLiteral("dev"))->remove();
        QObject::disconnect(*connection);
    });
}

// A changed project called "Demo" gives "Demo* - " followed by the application title, an unchanged
// one the same without the star, and an empty project title the application title alone.
QString ZubDeveloperWindow::windowTitleFor(const QString &projectTitle, bool dirty)
{
    const QString appTitle = tr("%1 Designer").arg(QCoreApplication::applicationName());
    if (projectTitle.isEmpty())
        return appTitle;
    // Qt treats "[*]" in a window title as a placeholder, hence the detour for the project's name.
    // Passing both texts in one arg() call keeps a "%2" inside the project title from being
    // replaced.
    return (dirty ? QStringLiteral("%1* - %2") : QStringLiteral("%1 - %2"))
        .arg(QelGui::literalInWindowTitle(projectTitle), appTitle);
}

void ZubDeveloperWindow::onProjectStateChanged()
{
    const QString projectTitle = m_projectManagement->currentProjectTitle();
    setWindowTitle(windowTitleFor(projectTitle, m_projectManagement->isProjectDirty()));
    // Saving depends on the project having a title, not on unsaved changes, so an unchanged
    // project can be saved too.
    m_saveProjectAction->setEnabled(!projectTitle.isEmpty());
}

// Decides from its arguments alone. The FIR export type turns off Inputs and EQ, a preset bound to
// a device turns off Speakers and Crossover, and both together leave only the Limiter tab.
// updateSignalFlowComponentTypes applies the same rules to the signal flow, so a change here
// belongs there as well.
bool ZubDeveloperWindow::isTabEnabled(int tab, DeviceConfigRepo::DeviceTypeId deviceType, bool deviceBound)
{
    switch (tab) {
    case InputsTab:
    case EqTab:
        return deviceType != FirExportType;
    case SpeakersTab:
    case CrossoverTab:
        return !deviceBound;
    default:
        return true;
    }
}

bool ZubDeveloperWindow::isWorkingPresetDeviceBound() const
{
    return m_presetManager->workingPresetAddr().device != nullptr;
}

// Works everything out anew from the current device type and preset address, so it can be called
// at any time and repeatedly. It must come after buildLayout and createMenus, whose widgets and
// actions it uses.
void ZubDeveloperWindow::updateUIStructure()
{
    const DeviceConfigRepo::DeviceTypeId type = m_presetManager->currentDeviceTypeId();
    qDebug() << "Updating UI structure... Current device type is:" << QStringLiteral("0x%1").arg(type, 0, 16);
    const bool deviceBound = isWorkingPresetDeviceBound();
    // When the current tab is disabled, Qt moves on to another enabled one if there is any; the
    // resulting currentChanged builds that tab's pane.
    for (int index = 0; index < m_presetEditor->count(); ++index)
        m_presetEditor->setTabEnabled(index, isTabEnabled(paneTabAt(index), type, deviceBound));
    QelGui::setShown(m_vk5Box, type == FirExportType);
    // Only the generic device routes its outputs: the channel editor is built when the box is first shown.
    if (type == GenericDeviceType && !m_channelEditor) {
        m_channelEditor = new ZubChannelEditor(m_outputRoutingBox);
        m_channelEditor->init(m_presetManager->workingPreset());
        m_outputRoutingBox->layout()->addWidget(m_channelEditor);
    }
    QelGui::setShown(m_outputRoutingBox, type == GenericDeviceType);
    m_flashProjectAction->setEnabled(type != FirExportType);
    m_exportProjectToBinaryAction->setEnabled(type != FirExportType);
    updateExportDddActionState();
    updateSignalFlowComponentTypes();
    // The view actions hold the wanted visibility, so a panel the user has hidden stays hidden
    // when the device type or preset changes.
    QelGui::setShown(m_projectPanel, m_projectViewAction->isChecked());
    QelGui::setShown(m_presetEditor, m_presetEditorViewAction->isChecked());
    QelGui::setShown(m_plotGroup, m_plotViewAction->isChecked());
    QelGui::setShown(m_projectBox, true);
    // Comes last because it chooses the limits by the visibility set just before.
    updateWindowSizeRestrictions();
}

// Chooses the window's limits by the widest part on view: plots, else preset editor, else project
// panel alone. isVisibleTo is asked instead of isVisible because it also answers properly while
// the window itself is not shown yet, as during construction.
void ZubDeveloperWindow::updateWindowSizeRestrictions()
{
    if (m_plotGroup->isVisibleTo(this)) {
        // The other two branches fix the width by setting minimum and maximum alike. The maximum
        // has to be lifted here, or the window could not grow again after the plots return.
        setMaximumWidth(QWIDGETSIZE_MAX);
        setMinimumSize(minimumOnScreen(1024, 690));
    } else if (m_presetEditor->isVisibleTo(this)) {
        // Before scaling, 640 holds the 210 of the project panel and the 410 of the editor, with
        // 20 left over. Below, 220 leaves 10 beside the panel.
        setFixedWidth(int(640 * m_scale));
        setMinimumHeight(minimumOnScreen(0, 690).height());
    } else {
        setFixedWidth(int(220 * m_scale));
        setMinimumHeight(minimumOnScreen(0, 400).height());
    }
}

// Takes sizes before scaling and cuts fractions off: at a scale of 1.25, 1024 by 690 becomes 1280
// by 862 before it is passed on. Callers must not scale the numbers themselves.
QSize ZubDeveloperWindow::minimumOnScreen(int width, int height) const
{
    return WindowGeometry::minimumOnScreen(QSize(int(width * m_scale), int(height * m_scale)), this);
}

// Types without a model cannot export at all; for the others a model id of 0xFFFF keeps the action
// off. The function runs after a change of the type, of the model id setting or of the whole
// project.
void ZubDeveloperWindow::updateExportDddActionState()
{
    if (deviceTypesWithoutModel().contains(m_presetManager->currentDeviceTypeId()))
        m_exportDddAction->setEnabled(false);
    else
        m_exportDddAction->setEnabled(m_database->projectSettings()->modelId() != 0xFFFF);
}

void ZubDeveloperWindow::onOutputLayoutChanged()
{
    const DevicePreset *preset = m_presetManager->workingPreset();
    const bool editable = !isWorkingPresetDeviceBound() && preset->presetTypeId() == AmplifierPresetType;
    // With four outputs, for example, both add entries are on; at six both go off, while each
    // remove entry depends only on whether its own side has a virtual output.
    const bool room = editable && nPresetOutputs(preset) < MaxOutputs;
    m_addAboveAction->setEnabled(room);
    m_addBelowAction->setEnabled(room);
    m_removeAboveAction->setEnabled(editable && Zub::nVirtualOutputsAbove(preset) > 0);
    m_removeBelowAction->setEnabled(editable && Zub::nVirtualOutputsBelow(preset) > 0);
    m_plotGroup->updateControlHeaders();
}

// Makes the change through changeOutputLayout, which receives the action's label and the edit as a
// function. The limits are not tested here: the menu entries that call this are enabled only while
// onOutputLayoutChanged finds room or something to remove, so another caller must check the same
// conditions first.
void ZubDeveloperWindow::changeVirtualOutputNumber(bool add, bool above)
{
    qDebug() << (add ? "add" : "remove") << "virtual output" << (above ? "above" : "below") << "speaker.";
    DevicePreset *preset = m_presetManager->workingPreset();
    AbstractConfigurationWidget::changeOutputLayout(
        this, preset, add ? tr("Add virtual output") : tr("Remove virtual output"), [preset, add, above] {
            if (add) {
                if (above)
                    Zub::addVirtualOutputAbove(preset);
                else
                    Zub::addVirtualOutputBelow(preset);
                // The lock setup is restored after the outputs have changed, in both branches.
                // Adding then needs one more step for the new channel, which runs last.
                Zub::restoreDefaultXoverLockSetup(preset);
                Zub::restoreConsistencyAfterAddingChannels(preset);
            } else {
                if (above)
                    Zub::removeVirtualOutputAbove(preset);
                else
                    Zub::removeVirtualOutputBelow(preset);
                Zub::restoreDefaultXoverLockSetup(preset);
            }
        });
}

// Pairs a tab with the component to mark in the signal flow. The second number is an output,
// except for the EQ tab, where it is an input, and for Inputs, where it is 0 whatever is passed:
// the EQ tab with 2 gives {MasterRoomEq, 2}. Unknown tabs give {None, 0}.
SignalFlow::ComponentId ZubDeveloperWindow::componentForTab(int tab, int paneIndex)
{
    using namespace SignalFlow;
    switch (tab) {
    case InputsTab:
        return {Input, 0};
    case SpeakersTab:
        return {Output, paneIndex};
    case CrossoverTab:
        return {Crossover, paneIndex};
    case EqTab:
        return {MasterRoomEq, paneIndex};
    case LimiterTab:
        return {Limiter, paneIndex};
    default:
        return {None, 0};
    }
}

// Not an exact reverse of componentForTab: ChannelEqDelay and Output both lead to the Speakers
// tab. Types that are not listed give -1, for which pane() answers null, so choosing such a
// component leaves the tabs as they are.
int ZubDeveloperWindow::tabForComponent(SignalFlow::ComponentType type)
{
    using namespace SignalFlow;
    switch (type) {
    case MasterRoomEq:
        return EqTab;
    case Crossover:
        return CrossoverTab;
    case ChannelEqDelay:
    case Output:
        return SpeakersTab;
    case Limiter:
        return LimiterTab;
    default:
        return -1;
    }
}

// Reads without building, so a tab whose pane does not exist yet gives -1.
int ZubDeveloperWindow::paneIndex(int tab) const
{
    // For EqTab: the EQ pane's currentInput().
    if (tab == EqTab && m_eqPane)
        return m_eqPane->currentInput();
    const AbstractConfigurationWidget *shown = isPaneBuilt(tab) ? m_panes[size_t(tab)] : nullptr;
    return shown ? shown->currentOutputTab() : -1;
}

// Carries the rules of isTabEnabled over to the components, so that none can be chosen whose tab
// is disabled. ChannelEqDelay follows the Speakers tab, on which it is shown. Without a signal
// flow window there is nothing to update.
void ZubDeveloperWindow::updateSignalFlowComponentTypes()
{
    if (!m_signalFlowWindow)
        return;
    using namespace SignalFlow;
    const bool deviceBound = isWorkingPresetDeviceBound();
    for (ComponentType bound : {Output, ChannelEqDelay, Crossover})
        m_signalFlowWindow->setComponentTypeEnabled(bound, !deviceBound);
    m_signalFlowWindow->setComponentTypeEnabled(MasterRoomEq, m_presetManager->currentDeviceTypeId() != FirExportType);
    m_signalFlowWindow->setComponentTypeEnabled(Limiter, true);
}

SignalFlowWindow *ZubDeveloperWindow::signalFlowWindow()
{
    if (!m_signalFlowWindow) {
        m_signalFlowWindow = new SignalFlowWindow(m_simulation, m_presetManager->workingPreset(), this);
        connect(m_signalFlowWindow, &SignalFlowWindow::visibilityChanged, m_signalFlowAction, &QAction::setChecked);
        connect(m_signalFlowWindow, &SignalFlowWindow::activeComponentChanged, this,
                &ZubDeveloperWindow::onSignalFlowActiveComponentChanged);
        // Earlier updates returned without effect because there was no window, so its state is
        // brought up to date here.
        updateSignalFlowComponentTypes();
        updateSignalFlowActiveComponent();
    }
    return m_signalFlowWindow;
}

// Made on first use and then kept, so opening it again shows the same dialog object.
DemoDeviceEditorDialog *ZubDeveloperWindow::demoDeviceEditor()
{
    if (!m_demoDeviceEditor)
        m_demoDeviceEditor = new DemoDeviceEditorDialog(m_database->demoDevices(), this);
    return m_demoDeviceEditor;
}

// Tells the signal flow which component belongs to the current tab and its selected output or
// input. It is connected to every source of such a change: the tab widget, the panes' output tabs
// and the EQ pane's input.
void ZubDeveloperWindow::updateSignalFlowActiveComponent()
{
    if (!m_signalFlowWindow)
        return;
    const int tab = paneTabAt(m_presetEditor->currentIndex());
    m_signalFlowWindow->setActiveComponent(componentForTab(tab, paneIndex(tab)));
}

// The reverse direction: a component chosen in the signal flow brings its tab to the front and
// selects its output or input there. The pane is built here if it was never shown, so that there
// is something to select in.
void ZubDeveloperWindow::onSignalFlowActiveComponentChanged(const SignalFlow::ComponentId &id)
{
    const int tab = tabForComponent(id.first);
    AbstractConfigurationWidget *target = pane(tab);
    if (!target)
        return;
    m_presetEditor->setCurrentWidget(m_paneHosts[size_t(tab)]);
    // For EqTab the EQ pane's setCurrentInput(id.second) instead.
    const QTabWidget *tabs = target->outputTabs();
    // The disabled tab is looked for only when the id lies within the pane's tabs. A pane without
    // output tabs, or an id outside them, goes straight to goToOutput.
    if (target == m_eqPane)
        m_eqPane->setCurrentInput(id.second);
    else if (tabs && id.second >= 0 && id.second < tabs->count() && !tabs->isTabEnabled(id.second))
        // The pane keeps this output's tab disabled (a virtual output has no limiter on the amplifier): it stays at
        // the output it shows, and the signal flow marks that one again.
        updateSignalFlowActiveComponent();
    else
        target->goToOutput(id.second);
}

// Tabs other than Crossover and EQ have no input selection and give -1. The answer therefore
// changes with the tab as well as within a pane, which is why connectSignals ties both to the same
// signal.
int ZubDeveloperWindow::currentlySelectedInput() const
{
    // The crossover pane's currentInput() on CrossoverTab, the EQ pane's currentInput() on EqTab.
    const int tab = paneTabAt(m_presetEditor->currentIndex());
    if (tab == CrossoverTab && m_crossoverPane)
        return m_crossoverPane->currentInput();
    if (tab == EqTab && m_eqPane)
        return m_eqPane->currentInput();
    return -1;
}

QMetaObject::Connection ZubDeveloperWindow::connectSelectedInputChanged(QObject *context,
                                                                        std::function<void()> changed)
{
    return connect(this, &ZubDeveloperWindow::currentlySelectedInputChanged, context, std::move(changed));
}

// Compares with the full text as displayed: translated, with any "&" and trailing dots. If several
// actions share a text, the first one found is returned; if none matches, the result is null.
QAction *ZubDeveloperWindow::action(const QString &text) const
{
    const QList<QAction *> all = findChildren<QAction *>();
    for (QAction *candidate : all) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

void ZubDeveloperWindow::reportFailure(const QString &title, const QString &text)
{
    // The texts name files, whose paths may look like markup.
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, title, text);
}

void ZubDeveloperWindow::exportPresetToBinary()
{
    // The file is named after the preset: a new name still being typed in the list (a menu leaves the field open)
    // ends first, so the proposal is the name the file holds.
    QelGui::commitFocusedEdit();
    const QString name
        = SaveFileDialog::ask(this, tr("Export preset as binary"),
                              SaveFileDialog::proposal(userDocuments(), m_presetManager->workingPresetName(),
                                                       QStringLiteral("bin"), QStringLiteral("zub-testfile")),
                              tr("bin-Presets (*.bin)"));
    // An empty name means that no file was chosen; the command then ends without a message.
    if (name.isEmpty())
        return;
    QString error;
    if (!m_presetManager->exportBinaryWorkingPreset(name, &error))
        reportFailure(tr("Error exporting preset"),
                      tr("The preset could not be exported to \"%1\": %2").arg(name, error));
}

// Follows the same steps as exportPresetToBinary, including handing over a name still being typed
// before it is proposed as the file name.
void ZubDeveloperWindow::exportPresetToXml()
{
    QelGui::commitFocusedEdit();
    const QString name
        = SaveFileDialog::ask(this, tr("Export preset as xml"),
                              SaveFileDialog::proposal(userDocuments(), m_presetManager->workingPresetName(),
                                                       QStringLiteral("xml"), QStringLiteral("zub-preset")),
                              tr("xml-Presets (*.xml)"));
    if (name.isEmpty())
        return;
    QString error;
    if (!m_presetManager->exportXmlWorkingPreset(name, &error))
        reportFailure(tr("Error exporting preset"),
                      tr("The preset could not be exported to \"%1\": %2").arg(name, error));
}

// Asks for a target and lets the curve writer do the work, which reports back through the two
// functions passed to it. While it saves, its signals keep the overlay over the window.
void ZubDeveloperWindow::saveCurves()
{
    QSettings settings;
    QFileDialog dialog(
        this, tr("Export Curves as spks"),
        SaveFileDialog::openStart(settings.value(QLatin1String(SpkExportPathKey), userDocuments()).toString()));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QString path;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path = dialog.selectedFiles().constFirst();
    qDebug() << "Saving curves to" << path << "...";
    // Stored before the path is tested, so the folder last browsed to is remembered even when the
    // dialog is cancelled.
    settings.setValue(QLatin1String(SpkExportPathKey), dialog.directory().absolutePath());
    if (path.isEmpty())
        return;
    // The writer may call back later. The QPointer turns null if the window is deleted meanwhile,
    // and a failure is then only logged.
    QPointer<ZubDeveloperWindow> self(this);
    m_curveWriter->saveAllCurves(
        path, [] { qDebug() << "Curve export successful."; },
        [self, path](const QString &message) {
            qDebug() << "Curve export failed:" << message;
            if (self)
                self->reportFailure(tr("Error exporting curves"),
                                    tr("The curves could not be exported to \"%1\": %2").arg(path, message));
        });
}

// Like saveCurves, hands over two functions for success and failure, but the location is
// remembered only after a successful export.
void ZubDeveloperWindow::exportProjectToBinary()
{
    QSettings settings;
    const QString name = SaveFileDialog::ask(
        this, tr("Export Project to Binary"),
        SaveFileDialog::proposal(settings.value(QLatin1String(BinaryPathKey), userDocuments()).toString(),
                                 m_projectManagement->currentProjectTitle(), QStringLiteral("flash"),
                                 QStringLiteral("project")),
        tr("Binary flash files (*.flash)"));
    if (name.isEmpty())
        return;
    QPointer<ZubDeveloperWindow> self(this);
    m_presetManager->exportBinaryProject(
        name,
        [name] {
            qDebug() << "Exported Project as" << name;
            // Keeps the whole file name, not just its folder; the next export passes it on as the
            // starting point of the proposal.
            QSettings().setValue(QLatin1String(BinaryPathKey), name);
        },
        [self, name] {
            qWarning() << "Failed to export project" << name;
            // Must come before anything below, which reads the failure reason and shows the
            // message through the window.
            if (!self)
                return;
            // The builder knows why: a missing tool, too many presets for the flash.
            QString text = tr("Sorry, but the selected project file \"%1\" could not be written.").arg(name);
            const QString reason = self->m_presetManager->lastExportError();
            if (!reason.isEmpty())
                text += QStringLiteral("\n\n") + reason;
            self->reportFailure(tr("Error saving project"), text);
        });
}

void ZubDeveloperWindow::flashProject()
{
    // The image is built from the stored presets before the dialog shows: a name or value still being typed (a new
    // preset's name among them) is handed over first, as the project commands do.
    QelGui::commitFocusedEdit();
    // The box lives on the stack and exec() returns only when it is closed, so it exists exactly
    // as long as the command runs.
    FlashLogBox box(m_presetManager, this);
    box.exec();
}

// The overlay is in no layout, so it has to follow the window's size here to cover all of it while
// blocking.
void ZubDeveloperWindow::resizeEvent(QResizeEvent *event)
{
    m_overlay->setFixedSize(size());
    QMainWindow::resizeEvent(event);
}

// Shown as plain text because preset names and reasons may contain characters that would be taken
// for markup. Both texts go into one arg() call, so a "%2" in a preset name stays as it is.
void ZubDeveloperWindow::showDroppedWrite(const QString &presetName, const QString &reason)
{
    QelGui::showPlainTextMessage(this, QMessageBox::Warning, tr("Preset Changes Dropped"),
                                 tr("The changes of the preset \"%1\" were not written: %2").arg(presetName, reason));
}

// A warning only, since the preset itself has been saved; the second argument lists the outputs
// concerned and gets lines of its own.
void ZubDeveloperWindow::showFailedDesigns(const QString &presetName, const QString &failures)
{
    QelGui::showPlainTextMessage(
        this, QMessageBox::Warning, tr("FIR Design Failed"),
        tr("The preset \"%1\" was saved, but the FIR design failed for\n%2\n\nThese outputs keep the coefficients "
           "stored before and are designed again after the next change or when the preset is loaded. Check their "
           "measurements.")
            .arg(presetName, failures));
}

// Marked critical, unlike the two warnings above, because the changes have not reached the project
// file yet.
void ZubDeveloperWindow::showSavingPresetError(const QString &presetName, const QString &error)
{
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Error Saving Preset"),
                                 tr("The changes of the preset \"%1\" could not be written to the project: %2\n\n"
                                    "They are kept while the application runs; try again once the cause is removed.")
                                     .arg(presetName, error));
}
