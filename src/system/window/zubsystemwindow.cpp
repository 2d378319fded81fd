/*
 * Builds the main window of a loudspeaker planning application and keeps its views on one current
 * object. Construction goes from the models and actions to the editors and plots that take them,
 * then the splitters, the stored geometry and the menus, and ends with a first refresh. Later, tab
 * changes and the editors' showingObject signals lead to updateCurrentObject, which hands the
 * front editor's object to the top and side views. Project state signals refresh the title and the
 * save action. Opening and saving are left to the project management part, while the report is
 * written from here.
 */
#include "system/window/zubsystemwindow.h"

#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/extendedbusyanimation.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "modelgui/windowgeometry.h"
#include "system/library/dsplibrary.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/abstractpersistentobject.h"
#include "system/model/autoeqobject.h"
#include "system/model/deviceobject.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/model/virtualmatrixobject.h"
#include "system/prediction/simulation.h"
#include "system/prediction/spectrum.h"
#include "system/views/autosplayalgorithm.h"
#include "system/views/riggingpicture.h"
#include "system/views/riggingplot.h"
#include "system/views/riggingplotcontrol.h"
#include "system/views/sideviewwidget.h"
#include "system/views/topviewwidget.h"
#include "system/window/addconnecteddevicesdialog.h"
#include "system/window/adddspdialog.h"
#include "system/window/addspeakersystemdialog.h"
#include "system/window/autoeqeditor.h"
#include "system/window/deviceeditor.h"
#include "system/window/devicemapper.h"
#include "system/window/listenerobjecteditor.h"
#include "system/window/routingeditor.h"
#include "system/window/scenarioeditor.h"
#include "system/window/scenariopropertiesdialog.h"
#include "system/window/scenarioreportgenerator.h"
#include "system/window/systemconnecteddevicesmodel.h"
#include "system/window/systemprojectmanagementui.h"
#include "system/window/woxmanagerwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>

#include <qwt_scale_draw.h>

namespace {
// Both strings are settings names: changing one loses the folder or geometry that users have
// stored. The geometry name has to be the same in the restore and in both saves.
const char *const ReportPathKey = "systemReportPath";
const char *const GeometrySettingsName = "systemWindow";

// A function and not a constant, so that tr() runs when a title is made. A static string would be
// translated at program start, before a translator can be installed.
QString product()
{
    return ZubSystemWindow::tr("WEM");
}
} // namespace

ZubSystemWindow::ZubSystemWindow(ScenarioDbManager *project, ZubDeviceManager *devices, QWidget *speakerDefinitions,
                                 QWidget *parent)
    : QMainWindow(parent)
    , m_propertiesAction(
          new QAction(Palette::makeIcon(QStringLiteral("gear32"), Palette::LightIcon), tr("Properties"), this))
    , m_project(project)
    , m_simulation(new Simulation(project, this))
    , m_speakerDefinitions(speakerDefinitions)
    , m_devices(devices)
    , m_mainSplitter(new QSplitter(Qt::Horizontal, this))
    , m_editorTabs(new QTabWidget(this))
    , m_viewTabs(new QTabWidget(this))
{
    m_mainSplitter->setObjectName(QStringLiteral("mainSplitter"));
    m_editorTabs->setObjectName(QStringLiteral("editorTabs"));
    m_viewTabs->setObjectName(QStringLiteral("viewTabs"));
    const double s = QelGui::computeScalingFactor(this);
    setStyleSheet(Palette::buildApplicationStylesheet());

    // Has to precede createHostedParts(): besides the actions it makes the EQ model, the splay
    // algorithm and the device mapper, whose pointers go to the spectrum and the device editor.
    // The other way round they would receive null.
    m_deviceActions = buildAddDeviceActions();
    const QList<QAction *> listenerActions = buildAddListenerObjectActions();
    m_listenerEditor = new ListenerObjectEditor(project, listenerActions, this);
    createHostedParts();

    m_editorTabs->addTab(m_scenarioEditor, tr("Scenario"));
    m_editorTabs->addTab(m_listenerEditor, tr("Audience"));
    m_editorTabs->addTab(m_deviceEditor, tr("Device"));
    m_editorTabs->addTab(m_routingEditor, tr("Routing"));
    m_editorTabs->addTab(m_autoEqEditor, tr("Auto EQ"));

    // Connected after the tabs are in, because QTabWidget emits currentChanged for the first tab
    // added. The first refresh is made explicitly at the end of the constructor.
    connect(m_editorTabs, &QTabWidget::currentChanged, this, &ZubSystemWindow::updateSpeakerViewVisibility);
    connect(m_editorTabs, &QTabWidget::currentChanged, this, &ZubSystemWindow::updateCurrentObject);
    connect(m_listenerEditor, &ListenerObjectEditor::showingObject, this, &ZubSystemWindow::updateCurrentObject);

    m_topView->setMinimumSize(int(200 * s), int(200 * s));
    m_editorTabs->setMinimumWidth(int(200 * s));

    m_viewTabs->addTab(m_spectrum, tr("Spectrum"));
    m_viewTabs->addTab(m_sideView, tr("Side View"));
    m_viewTabs->setMinimumHeight(100);

    // Two splitters nest inside the main one: the rigging plot beside the top view, and that row
    // above the view tabs. Stretch factor 0 lets a part keep its size when the window grows, so
    // the extra room goes to the top view.
    auto *upperRow = new QSplitter(Qt::Horizontal, this);
    upperRow->setObjectName(QStringLiteral("upperSplitter"));
    upperRow->addWidget(m_riggingPlot);
    upperRow->addWidget(m_topView);
    upperRow->setStretchFactor(0, 0);
    upperRow->setStretchFactor(1, 1);
    auto *rightColumn = new QSplitter(Qt::Vertical, this);
    rightColumn->setObjectName(QStringLiteral("rightSplitter"));
    rightColumn->addWidget(upperRow);
    rightColumn->addWidget(m_viewTabs);
    rightColumn->setStretchFactor(0, 1);
    rightColumn->setStretchFactor(1, 0);
    m_mainSplitter->addWidget(m_editorTabs);
    m_mainSplitter->addWidget(rightColumn);
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    m_mainSplitter->setContentsMargins(3, 3, 3, 3);

    // The sizes add up at each level: 364 + 660 = 1024 across, 200 + 460 = 660 in the upper row,
    // 500 + 268 = 768 down. With a scale of 1.5 the window asks for 1536 x 1152 and the main
    // splitter for 546 and 990. They are starting values, set before the restore below so that
    // stored geometry can replace them.
    resize(int(1024 * s), int(768 * s));
    upperRow->setSizes({int(200 * s), int(460 * s)});
    rightColumn->setSizes({int(500 * s), int(268 * s)});
    m_mainSplitter->setSizes({int(364 * s), int(660 * s)});
    // The first run opens as large as the screen allows, the splitters giving the room to the views; later runs open
    // as the window was left.
    WindowGeometry::restore(this, QLatin1String(GeometrySettingsName), WindowGeometry::plotWindowSize(s));
    // Covers an application that ends without a close event for this window. With the window as
    // context object, the connection goes when the window is destroyed, so the lambda can't run on
    // a dead one.
    connect(qApp, &QCoreApplication::aboutToQuit, this,
            [this] { WindowGeometry::save(this, QLatin1String(GeometrySettingsName)); });

    // The overlay is a child of the top view, so it can be made once createHostedParts() has run,
    // and it is destroyed with that view.
    m_busy = new ExtendedBusyAnimation(QStringLiteral("://styled-busy.gif"), m_topView);
    m_busy->setObjectName(QStringLiteral("busyOverlay"));
    m_busy->setExplanation(tr("Loading Measurements..."));
    // Either the library model or its library may be null; the overlay then stays unconnected. The
    // connections use the overlay as context, so they end with it.
    if (SpeakerLibrary *library
        = project->speakerLibraryModel() ? project->speakerLibraryModel()->speakerLibrary() : nullptr) {
        connect(library, &SpeakerLibrary::startedLoadingSpeakers, m_busy, [this] { m_busy->setBusy(true); });
        connect(library, &SpeakerLibrary::finishedLoadingSpeakers, m_busy, [this] { m_busy->setBusy(false); });
        // Loading may have begun before the connections above were made, and its start signal
        // would then have been missed. Asking for the present state closes that gap.
        if (library->hasPendingMeasurements())
            m_busy->setBusy(true);
    }

    // Needs the project management object from createHostedParts(), and has to come before
    // onProjectStateChanged() below, which sets the enabled state of the save action made here.
    initMenus();
    setCentralWidget(m_mainSplitter);

    // Initial pass by hand: the signals report changes, so without it the plot's visibility, the
    // current object and the title would wait for the user's first action.
    updateSpeakerViewVisibility();
    updateCurrentObject();
    onProjectStateChanged();
}

void ZubSystemWindow::closeEvent(QCloseEvent *event)
{
    WindowGeometry::save(this, QLatin1String(GeometrySettingsName));
    QMainWindow::closeEvent(event);
}

// Deletes no part by hand. Children of the window go in the base class destructors, which run
// after this body and after members such as the QPointers are gone.
ZubSystemWindow::~ZubSystemWindow()
{
    qDebug() << "Destroying ZubSystemWindow";
}


// Creates the dialogs, editors and plots and wires them to each other. The slots connected here
// reach views made further down, so no device should be selected until the function has ended.
void ZubSystemWindow::createHostedParts()
{
    const double s = QelGui::computeScalingFactor(this);
    m_propertiesDialog = new ScenarioPropertiesDialog(m_project, this);
    m_projectManagement = new SystemProjectManagementUI(m_project, this);
    connect(m_projectManagement, &SystemProjectManagementUI::projectStateChanged, this,
            &ZubSystemWindow::onProjectStateChanged);

    // The listener actions are a second set, separate from the one given to the listener editor,
    // while the device actions are the same objects that the device editor gets.
    m_scenarioEditor = new ScenarioEditor(m_project, buildAddListenerObjectActions(), m_deviceActions,
                                          m_propertiesAction, this);
    m_scenarioEditor->setObjectName(QStringLiteral("scenarioEditor"));
    connect(m_scenarioEditor, &ScenarioEditor::listenerDoubleClicked, this, &ZubSystemWindow::showListener);
    connect(m_scenarioEditor, &ScenarioEditor::deviceDoubleClicked, this, &ZubSystemWindow::showDevice);

    // Made before the device editor, which takes it as an argument. Both receive the same EQ
    // model, their common ground for the EQs.
    m_spectrum = new Spectrum(m_project, m_eqModel, m_simulation, this);
    m_spectrum->setObjectName(QStringLiteral("spectrum"));
    // The mapper and the connected-devices model are null here when the window was given no device
    // manager.
    m_deviceEditor = new DeviceEditor(m_project, m_eqModel, m_mapper, m_connectedDevices, m_autoSplay, m_simulation,
                                      m_spectrum, m_deviceActions, this);
    m_deviceEditor->setObjectName(QStringLiteral("deviceEditor"));
    connect(m_deviceEditor, &DeviceEditor::showingObject, this, &ZubSystemWindow::updateSpeakerViewVisibility);
    connect(m_deviceEditor, &DeviceEditor::showingObject, this, &ZubSystemWindow::updateCurrentObject);

    m_routingEditor = new RoutingEditor(m_project, this);
    m_routingEditor->setObjectName(QStringLiteral("routingEditor"));
    m_autoEqEditor = new AutoEqEditor(m_project, this);
    m_autoEqEditor->setObjectName(QStringLiteral("autoEqEditor"));

    m_topView = new TopViewWidget(m_project, m_simulation, this);
    m_topView->setObjectName(QStringLiteral("topView"));
    connect(m_topView, &TopViewWidget::listenerDoubleClicked, this, &ZubSystemWindow::showListener);
    connect(m_topView, &TopViewWidget::deviceDoubleClicked, this, &ZubSystemWindow::showDevice);
    m_sideView = new SideViewWidget(m_project, m_simulation, this);
    m_sideView->setObjectName(QStringLiteral("sideView"));
    connect(m_topView, &TopViewWidget::splLimitsChanged, m_sideView, &SideViewWidget::setSplLimits);
    // The signal reports later changes of the limits; this call gives the side view the ones the
    // top view starts with.
    m_sideView->setSplLimits(m_topView->splLimits());

    m_riggingPlot = new RiggingPlot(this);
    m_riggingPlot->setObjectName(QStringLiteral("riggingPlot"));
    m_riggingControl = new RiggingPlotControl(m_riggingPlot);
    // The plot is otherwise fed when the shown device or the tab changes. A reset of the library
    // model is neither, so it has to request the redraw itself.
    if (SpeakerLibraryModel *library = m_project->speakerLibraryModel())
        connect(library, &QAbstractItemModel::modelReset, m_riggingPlot, &RiggingPlot::forceUpdate);

    // The plots of the right column line up on their left axes.
    const int extent = int(40 * s);
    // These are minimum extents, so longer axis labels can still widen an axis. At scale 1 the top
    // view gets 40 and the other two 36, at 1.5 it is 60 and 56: the difference of 4 does not
    // scale.
    m_topView->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(extent);
    m_spectrum->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(extent - 4);
    m_sideView->axisScaleDraw(QwtPlot::yLeft)->setMinimumExtent(extent - 4);
}

// Meant to be called once, by the constructor. Apart from returning the actions it fills the model
// and dialog members, and another call would replace those pointers while the editors go on using
// the first objects.
QList<QAction *> ZubSystemWindow::buildAddDeviceActions()
{
    m_eqModel = new DynamicEqTableModel(this);
    m_autoSplay = new AutoSplayAlgorithm(m_project, this);
    if (m_devices) {
        m_mapper = new DeviceMapper(m_devices, m_project, this);
        m_connectedDevices = new SystemConnectedDevicesModel(m_mapper, m_project->configRepo(), this);
    }
    // The amplifier folder is looked up beside the executable, so the working directory at start
    // has no influence.
    m_dspLibrary = new DspLibrary(m_project->configRepo(),
                                  QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("amp-library")),
                                  this);
    auto *connected = new QAction(tr("... Connected Devices"), this);
    auto *speaker = new QAction(tr("... Speaker System"), this);
    auto *dsp = new QAction(tr("... DSP Amplifier"), this);
    // One dialog each, kept hidden between uses: a second use raises it with the selection it had.
    if (m_connectedDevices) {
        m_addConnectedDialog = new AddConnectedDevicesDialog(m_connectedDevices, this);
        connect(connected, &QAction::triggered, m_addConnectedDialog, &AddConnectedDevicesDialog::start);
    }
    // Without a device manager there is no dialog to start, so the action stays in the list but
    // disabled.
    connected->setEnabled(m_addConnectedDialog != nullptr);
    // The cast gives null when the caller passed no definition window or a widget of another
    // class, and the dialog is then made without a manager.
    m_addSpeakerDialog
        = new AddSpeakerSystemDialog(m_project->speakerLibraryModel(), m_project->devicesModel(),
                                     qobject_cast<WoxManagerWindow *>(m_speakerDefinitions.data()), this);
    connect(speaker, &QAction::triggered, m_addSpeakerDialog, &AddSpeakerSystemDialog::start);
    m_addDspDialog = new AddDspDialog(m_dspLibrary, m_project->devicesModel(), this);
    connect(dsp, &QAction::triggered, m_addDspDialog, &AddDspDialog::start);
    return {connected, speaker, dsp};
}

// Returns new actions on every call, owned by the window; the constructor and createHostedParts()
// each take a set.
QList<QAction *> ZubSystemWindow::buildAddListenerObjectActions()
{
    // The position of a text is the type number passed to addListenerObject(): choosing the
    // circular sector sends 4. Reordering the texts alone would make an entry create a different
    // shape, and the loop bound has to follow their count.
    const QString texts[] = {tr("... new Listener Position"),
                             tr("... new Audience Area (Rectangular)"),
                             tr("... new Audience Area (Trapezoidal)"),
                             tr("... new Audience Area (Right Trapezoidal)"),
                             tr("... new Audience Area (Circular Sector)"),
                             tr("... new Audience Area (Annular Sector)")};
    QList<QAction *> actions;
    for (int type = 0; type < 6; ++type) {
        auto *action = new QAction(texts[type], this);
        // The type is captured by value, as the loop variable is gone when the action fires. A
        // negative result means that nothing was added and is reported to the user.
        connect(action, &QAction::triggered, this, [this, type] {
            if (m_project->listenerObjectsModel()->addListenerObject(type) < 0)
                QMessageBox::critical(this, tr("Audience"), tr("The new object could not be added to the project."));
        });
        actions << action;
    }
    return actions;
}

// Every result other than Opened becomes false, so a caller can't tell the reasons apart.
bool ZubSystemWindow::tryOpenProject(const QString &path)
{
    return m_projectManagement->tryOpenFile(path) == SystemProjectManagementUI::OpenResult::Opened;
}

// Selects before switching the tab, so that the currentChanged handler already finds the new
// object. The views are refreshed through the connected signals, not from here.
void ZubSystemWindow::showListener(ListenerObject *object)
{
    m_listenerEditor->selectObject(object);
    m_editorTabs->setCurrentWidget(m_listenerEditor);
}

void ZubSystemWindow::showDevice(DeviceObject *object)
{
    m_deviceEditor->selectObject(object);
    m_editorTabs->setCurrentWidget(m_deviceEditor);
    // Refreshed directly as well: if the device tab was in front already, setCurrentWidget() emits
    // no currentChanged.
    updateSpeakerViewVisibility();
    updateCurrentObject();
}

// Held in a QPointer, so this turns null when the object is deleted elsewhere.
AbstractPersistentObject *ZubSystemWindow::currentObject() const
{
    return m_currentObject.data();
}

AbstractPersistentObject *ZubSystemWindow::currentDevice() const
{
    return m_deviceEditor->currentObject();
}

void ZubSystemWindow::updateSpeakerViewVisibility()
{
    // The plot keeps the device editor's system while hidden, so that it is ready when the tab comes back.
    auto *system = qobject_cast<LoudspeakerSystemObject *>(currentDevice());
    m_riggingPlot->setSpeakerObject(system);
    // Needs both the device tab in front and a loudspeaker system in it. Switching to the routing
    // tab hides the plot but leaves its system set; showing another kind of device sets null and
    // hides it.
    m_riggingPlot->setVisible(m_editorTabs->currentWidget() == m_deviceEditor && system);
}

void ZubSystemWindow::updateCurrentObject()
{
    // Stays null on the scenario, routing and auto EQ tabs, so moving to one of them clears the
    // current object in the views.
    AbstractPersistentObject *object = nullptr;
    if (m_editorTabs->currentWidget() == m_deviceEditor)
        object = currentDevice();
    else if (m_editorTabs->currentWidget() == m_listenerEditor)
        object = m_listenerEditor->currentObject();
    setViewsCurrentObject(object);
}

void ZubSystemWindow::setViewsCurrentObject(AbstractPersistentObject *object)
{
    m_currentObject = object;
    m_topView->setCurrentObject(object);
    m_sideView->setCurrentObject(object);
    // The spectrum's EQ layer belongs to the virtual matrix's EQs.
    m_spectrum->setEqGuiVisible(qobject_cast<VirtualMatrixObject *>(object) != nullptr);
}

QString ZubSystemWindow::titleFor(const QString &projectTitle, bool unsaved)
{
    // An empty project title gives the bare product name, and the unsaved flag is then not shown.
    if (projectTitle.isEmpty())
        return product();
    // For "Hall" with unsaved changes this gives "Hall* - WEM". Both values go into one arg()
    // call, which replaces in a single pass: a project called "Mix %2" keeps its "%2", where
    // chained calls would put the product name there.
    return (unsaved ? tr("%1* - %2") : tr("%1 - %2")).arg(QelGui::literalInWindowTitle(projectTitle), product());
}

QString ZubSystemWindow::projectTitle() const
{
    return m_projectManagement->currentProjectTitle();
}

bool ZubSystemWindow::hasUnsavedChanges() const
{
    return m_projectManagement->isProjectDirty();
}

void ZubSystemWindow::onProjectStateChanged()
{
    const QString title = projectTitle();
    setWindowTitle(titleFor(title, hasUnsavedChanges()));
    // The state signal is connected before the menus exist, so the action may still be null.
    // Without a project title there is no file to save to, and "Save Project as..." remains
    // available.
    if (m_saveAction)
        m_saveAction->setEnabled(!title.isEmpty());
}

void ZubSystemWindow::initMenus()
{
    const auto icon = [](const char *name) { return Palette::makeIcon(QLatin1String(name), Palette::LightIcon); };
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction *newProject = file->addAction(icon("paper32"), tr("New Project"));
    newProject->setShortcut(QKeySequence::New);
    connect(newProject, &QAction::triggered, m_projectManagement, &SystemProjectManagementUI::newProject);
    QAction *open = file->addAction(icon("folder32"), tr("Open Project..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, m_projectManagement, &SystemProjectManagementUI::openProject);
    m_saveAction = file->addAction(tr("Save Project"));
    m_saveAction->setShortcut(QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, m_projectManagement, &SystemProjectManagementUI::saveProject);
    QAction *saveAs = file->addAction(tr("Save Project as..."));
    saveAs->setShortcut(QKeySequence::SaveAs);
    connect(saveAs, &QAction::triggered, m_projectManagement, &SystemProjectManagementUI::saveProjectAs);
    // The menu belongs to the project management object; it is retitled and inserted here, and
    // addMenu() does not take ownership of it.
    QMenu *recent = m_projectManagement->recentProjectsMenu();
    recent->setTitle(tr("Recent Projects"));
    file->addMenu(recent);
    file->addSeparator();
    QAction *report = file->addAction(icon("notecheck32"), tr("Generate Report..."));
    connect(report, &QAction::triggered, this, &ZubSystemWindow::generateReport);
    file->addSeparator();
    QAction *install = file->addAction(icon("plus32"), tr("Install Speaker Definition..."));
    QAction *manage = file->addAction(tr("Manage Speaker Definitions..."));
    // Evaluated once, when the menu is built. The definition window is the caller's and may be
    // destroyed earlier than this one, so the handlers below check the pointer again when they
    // run.
    install->setEnabled(m_speakerDefinitions);
    manage->setEnabled(m_speakerDefinitions);
    // Passing this window as parent puts the import dialogs and messages over it, so the
    // definition window need not be open.
    connect(install, &QAction::triggered, this, [this] {
        if (auto *manager = qobject_cast<WoxManagerWindow *>(m_speakerDefinitions.data()))
            manager->runWoxImport(this);
    });
    // showNormal() also brings back a minimized window, which show() would leave minimized.
    connect(manage, &QAction::triggered, this, [this] {
        if (m_speakerDefinitions)
            m_speakerDefinitions->showNormal();
    });

    QMenu *scenario = menuBar()->addMenu(tr("&Scenario"));
    scenario->setObjectName(QStringLiteral("scenarioMenu"));
    scenario->addAction(m_propertiesAction);
    // The scenario editor was given this same action, so the one connection serves both places.
    connect(m_propertiesAction, &QAction::triggered, this, [this] {
        m_propertiesDialog->showNormal();
    });
}

// Asks for a file and writes the report there. The folder is remembered after a successful write,
// so a cancelled dialog or a failed location leaves the stored one as it was.
void ZubSystemWindow::generateReport()
{
    QSettings settings;
    const QString folder
        = SaveFileDialog::rememberedPath(settings.value(QLatin1String(ReportPathKey)).toString(),
                                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString name = m_project->scenario()->get(QStringLiteral("name")).toString();
    // A "/" in the name would point the dialog into a folder of that name.
    const QString path = SaveFileDialog::ask(
        this, tr("Generate Report"),
        QDir(folder).filePath(SaveFileDialog::fileNameFor(name, QStringLiteral("pdf"), tr("Report"))),
        tr("PDF - Portable Document Format (*.pdf)"));
    if (path.isEmpty())
        return;
    if (writeReport(path)) {
        // Stores the folder without the file name: "/reports/Hall.pdf" is kept as "/reports", and
        // the next proposal is joined to it from the project name of that time.
        settings.setValue(QLatin1String(ReportPathKey), QFileInfo(path).absolutePath());
        return;
    }
    // The path is the user's: read as markup it would lose its "<...>" parts.
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Failed Generating Report"),
                                 tr("Oh no, I failed to write the report to %1... We may want to try again at a "
                                    "different storage location.")
                                     .arg(path));
}

bool ZubSystemWindow::writeReport(const QString &path)
{
    // A local generator, so nothing carries over from one report to the next. The drawer has to be
    // set before generatePdf(), and as a plain function it does not depend on the on-screen plot
    // being visible.
    ScenarioReportGenerator report(m_project);
    // The pages show each system as the rigging plot draws it, in print colours.
    report.setSystemDrawer(&RiggingPicture::draw);
    return report.generatePdf(path);
}
