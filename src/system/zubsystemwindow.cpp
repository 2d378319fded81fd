/*
 * Builds the main window and keeps its title, Save command and views in step with the project and
 * the selected editor. Construction runs in a fixed order: hosted parts, tabs and splitters, busy
 * overlay, menus, and then one explicit round of updates. Afterwards tab changes and editor
 * signals lead to updateCurrentObject(), which picks the object that belongs to the current tab
 * and passes it on to the views. Project commands and queries go through Qt's meta-object system
 * by name, guarded by null checks. Reports take a path from the user, are written as PDF and are
 * checked before the folder is remembered.
 */
#include "system/zubsystemwindow.h"

#include "modelgui/extendedbusyanimation.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "system/abstractpersistentobject.h"
#include "system/deviceobject.h"
#include "system/dsplibrary.h"
#include "system/listenerobject.h"
#include "system/listenerobjecteditor.h"
#include "system/listenerobjectsmodel.h"
#include "system/loudspeakersystemobject.h"
#include "system/scenario.h"
#include "system/scenariodbmanager.h"
#include "system/simulation.h"
#include "system/speakerlibrary.h"
#include "system/speakerlibrarymodel.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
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

namespace {
// Shared by the read and the write in generateReport(); the two must use the same key for the
// folder to be remembered.
const char *const ReportPathKey = "systemReportPath";

// A free function has no tr() of its own, so the text is looked up in the window's translation
// context.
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
    // Scales most of the pixel sizes below. With s = 1.5 the window opens at 1536 by 1152 instead
    // of 1024 by 768.
    const double s = QelGui::computeScalingFactor(this);
    setStyleSheet(Palette::buildApplicationStylesheet());

    const QList<QAction *> deviceActions = buildAddDeviceActions();
    // Must come before the listener editor, which takes the finished actions in its constructor.
    const QList<QAction *> listenerActions = buildAddListenerObjectActions();
    m_listenerEditor = new ListenerObjectEditor(project, listenerActions, this);
    // Creates the widgets that the tabs, splitters and busy overlay below use, so it has to run
    // before them.
    createHostedParts();

    m_editorTabs->addTab(m_scenarioEditor, tr("Scenario"));
    m_editorTabs->addTab(m_listenerEditor, tr("Audience"));
    m_editorTabs->addTab(m_deviceEditor, tr("Device"));
    m_editorTabs->addTab(m_routingEditor, tr("Routing"));
    m_editorTabs->addTab(m_autoEqEditor, tr("Auto EQ"));

    // Connected after the tabs are added, because adding the first tab already emits
    // currentChanged. The initial state is set by the explicit calls at the end of the
    // constructor.
    connect(m_editorTabs, &QTabWidget::currentChanged, this, &ZubSystemWindow::updateSpeakerViewVisibility);
    connect(m_editorTabs, &QTabWidget::currentChanged, this, &ZubSystemWindow::updateCurrentObject);
    connect(m_listenerEditor, &ListenerObjectEditor::showingObject, this, &ZubSystemWindow::updateCurrentObject);

    m_topView->setMinimumSize(int(200 * s), int(200 * s));
    m_editorTabs->setMinimumWidth(int(200 * s));

    m_viewTabs->addTab(m_spectrum, tr("Spectrum"));
    m_viewTabs->addTab(m_sideView, tr("Side View"));
    m_viewTabs->setMinimumHeight(100);

    auto *upperRow = new QSplitter(Qt::Horizontal, this);
    upperRow->setObjectName(QStringLiteral("upperSplitter"));
    upperRow->addWidget(m_riggingPlot);
    upperRow->addWidget(m_topView);
    // Extra width goes to the top view; the rigging plot keeps its size when the window grows.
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

    resize(int(1024 * s), int(768 * s));
    // The three size lists fit together: at s = 1 the upper row's 200 + 460 make the 660 of the
    // right column, 364 + 660 make the window width of 1024, and 500 + 268 its height of 768.
    upperRow->setSizes({int(200 * s), int(460 * s)});
    rightColumn->setSizes({int(500 * s), int(268 * s)});
    m_mainSplitter->setSizes({int(364 * s), int(660 * s)});

    // The overlay is a child of the top view, so it needs that widget to exist and is destroyed
    // with it.
    m_busy = new ExtendedBusyAnimation(QStringLiteral("://styled-busy.gif"), m_topView);
    m_busy->setObjectName(QStringLiteral("busyOverlay"));
    m_busy->setExplanation(tr("Loading Measurements..."));
    if (SpeakerLibrary *library
        = project->speakerLibraryModel() ? project->speakerLibraryModel()->speakerLibrary() : nullptr) {
        // With the overlay as context object, Qt drops these connections when it is destroyed, so
        // the lambdas cannot run on a deleted m_busy.
        connect(library, &SpeakerLibrary::startedLoadingSpeakers, m_busy, [this] { m_busy->setBusy(true); });
        connect(library, &SpeakerLibrary::finishedLoadingSpeakers, m_busy, [this] { m_busy->setBusy(false); });
        // Loading may have begun before the signals were connected. Its start would then have been
        // missed, so the state is asked for once.
        if (library->hasPendingMeasurements())
            m_busy->setBusy(true);
    }

    // Has to precede onProjectStateChanged() below, which sets the Save action made here;
    // otherwise Save would start out enabled without a project.
    initMenus();
    setCentralWidget(m_mainSplitter);

    updateSpeakerViewVisibility();
    updateCurrentObject();
    onProjectStateChanged();
}

ZubSystemWindow::~ZubSystemWindow()
{
    qDebug() << "Destroying ZubSystemWindow";
}

QWidget *ZubSystemWindow::placeholder(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    // Disabled so that it looks inactive and takes no input.
    label->setEnabled(false);
    return label;
}

void ZubSystemWindow::createHostedParts()
{
    // The one place where the hosted panes, views and dialogs are made. A placeholder keeps each one's place in
    // the layout until its class is there.
    m_propertiesDialog = nullptr;
    // Uses of these two pointers check for null first. While there is no project management, the
    // title is empty, the window shows just the product name and Save is disabled.
    m_projectManagement = nullptr;
    m_scenarioEditor = placeholder(QStringLiteral("scenarioEditor"), tr("Scenario"), this);
    m_deviceEditor = placeholder(QStringLiteral("deviceEditor"), tr("Device"), this);
    m_routingEditor = placeholder(QStringLiteral("routingEditor"), tr("Routing"), this);
    m_autoEqEditor = placeholder(QStringLiteral("autoEqEditor"), tr("Auto EQ"), this);
    m_topView = placeholder(QStringLiteral("topView"), tr("Top View"), this);
    m_sideView = placeholder(QStringLiteral("sideView"), tr("Side View"), this);
    m_spectrum = placeholder(QStringLiteral("spectrum"), tr("Spectrum"), this);
    m_riggingPlot = placeholder(QStringLiteral("riggingPlot"), tr("Rigging"), this);
    // Hosted connections, made here once the parts are: the scenario editor's and the top view's
    // listenerDoubleClicked to showListener and deviceDoubleClicked to showDevice; the device editor's
    // showingObject to updateSpeakerViewVisibility and updateCurrentObject; the project management's
    // projectStateChanged to onProjectStateChanged; the top view's splLimitsChanged to the side view's
    // setSplLimits (with the current interval at once); the speaker library model's modelReset to the rigging
    // plot's forceUpdate; the left axis extents 40·s (top view) and 40·s − 4 (spectrum, side view).
}

// Not a plain getter: a call creates another DspLibrary and a fresh set of actions.
QList<QAction *> ZubSystemWindow::buildAddDeviceActions()
{
    // The DSP library feeds the add-DSP dialog; the three dialogs are hosted and started by these actions.
    new DspLibrary(m_project->configRepo(),
                   QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("amp-library")), this);
    QList<QAction *> actions;
    for (const QString &text : {tr("... Connected Devices"), tr("... Speaker System"), tr("... DSP Amplifier")})
        actions << new QAction(text, this);
    return actions;
}

QList<QAction *> ZubSystemWindow::buildAddListenerObjectActions()
{
    // The position in this array is the type number given to addListenerObject(), so the order
    // must agree with the types that the model expects. Index 2, for example, is the trapezoidal
    // area.
    const QString texts[] = {tr("... new Listener Position"),
                             tr("... new Audience Area (Rectangular)"),
                             tr("... new Audience Area (Trapezoidal)"),
                             tr("... new Audience Area (Right Trapezoidal)"),
                             tr("... new Audience Area (Circular Sector)"),
                             tr("... new Audience Area (Annular Sector)")};
    QList<QAction *> actions;
    // The bound must equal the number of texts above; a new type needs both changed.
    for (int type = 0; type < 6; ++type) {
        auto *action = new QAction(texts[type], this);
        // The type is captured by value because the loop variable is gone when the action fires.
        // The model is looked up at that moment, not when the action is built.
        connect(action, &QAction::triggered, this,
                [this, type] { m_project->listenerObjectsModel()->addListenerObject(type); });
        actions << action;
    }
    return actions;
}

bool ZubSystemWindow::tryOpenProject(const QString &path)
{
    // Hosted: SystemProjectManagementUI::openProjectFile(path).
    bool opened = false;
    // The method is found by name at run time, so it must be invokable and match this signature.
    // If the lookup fails, opened keeps its false and the caller sees a failed opening.
    if (m_projectManagement)
        QMetaObject::invokeMethod(m_projectManagement, "openProjectFile", Q_RETURN_ARG(bool, opened),
                                  Q_ARG(QString, path));
    return opened;
}

void ZubSystemWindow::showListener(ListenerObject *object)
{
    // Selected before the tab is switched, because the switch emits currentChanged and
    // updateCurrentObject() then reads the editor's object. In the other order it would first pass
    // on the old one.
    m_listenerEditor->selectObject(object);
    m_editorTabs->setCurrentWidget(m_listenerEditor);
}

void ZubSystemWindow::showDevice(DeviceObject *object)
{
    // Hosted: DeviceEditor::selectObject(object).
    m_shownDevice = object;
    // The shown device is set before this switch for the same reason. If the Device tab is already
    // current, no signal comes, which is why both updates are also called directly below.
    m_editorTabs->setCurrentWidget(m_deviceEditor);
    // What the device editor's showingObject does once it is hosted.
    updateSpeakerViewVisibility();
    updateCurrentObject();
}

AbstractPersistentObject *ZubSystemWindow::currentObject() const
{
    // Held in a QPointer, so this turns null by itself when the object is destroyed.
    return m_currentObject.data();
}

AbstractPersistentObject *ZubSystemWindow::currentDevice() const
{
    // Hosted: DeviceEditor::currentObject().
    return m_shownDevice.data();
}

void ZubSystemWindow::updateSpeakerViewVisibility()
{
    // The cast gives null both for no device and for a device of another kind. The rigging plot
    // therefore shows just for a loudspeaker system, and just while the Device tab is current.
    auto *system = qobject_cast<LoudspeakerSystemObject *>(currentDevice());
    // Hosted: RiggingPlot::setSpeakerObject(system).
    m_riggingPlot->setVisible(m_editorTabs->currentWidget() == m_deviceEditor && system);
}

void ZubSystemWindow::updateCurrentObject()
{
    // Stays null on the Scenario, Routing and Auto EQ tabs, so switching to one of them clears the
    // current object.
    AbstractPersistentObject *object = nullptr;
    if (m_editorTabs->currentWidget() == m_deviceEditor)
        object = currentDevice();
    else if (m_editorTabs->currentWidget() == m_listenerEditor)
        object = m_listenerEditor->currentObject();
    setViewsCurrentObject(object);
}

void ZubSystemWindow::setViewsCurrentObject(AbstractPersistentObject *object)
{
    // The class name is compared below as text and exactly, so an object of a derived class would
    // not switch the EQ layer on.
    m_currentObject = object;
    // Hosted: TopViewWidget::setCurrentObject(object), SideViewWidget::setCurrentObject(object), and the spectrum's
    // EQ layer (EqGui::setEqGuiVisible) on exactly while the object is the virtual matrix.
    const bool eqLayer = object && object->metaObject()->className() == QByteArrayLiteral("VirtualMatrixObject");
    m_spectrum->setProperty("eqLayerVisible", eqLayer);
}

// "Hall" with unsaved changes gives "Hall* - WEM", without them "Hall - WEM". An empty title gives
// "WEM" whatever the flag says.
QString ZubSystemWindow::titleFor(const QString &projectTitle, bool unsaved)
{
    if (projectTitle.isEmpty())
        return product();
    // Both values are filled in by one arg() call, so a project title that itself contains "%2" is
    // left as it is. Two chained calls would replace it with the product name.
    return (unsaved ? tr("%1* - %2") : tr("%1 - %2")).arg(projectTitle, product());
}

QString ZubSystemWindow::projectTitle() const
{
    // Hosted: SystemProjectManagementUI::currentProjectTitle().
    return m_projectManagement ? m_projectManagement->property("currentProjectTitle").toString() : QString();
}

// No project management, or one without this property, counts as no unsaved changes.
bool ZubSystemWindow::hasUnsavedChanges() const
{
    // Hosted: the project management's unsaved-changes flag.
    return m_projectManagement && m_projectManagement->property("hasUnsavedChanges").toBool();
}

void ZubSystemWindow::onProjectStateChanged()
{
    const QString title = projectTitle();
    setWindowTitle(titleFor(title, hasUnsavedChanges()));
    // The null check allows a call before the menus exist. Without a project title there is no
    // file to save to, so Save is disabled.
    if (m_saveAction)
        m_saveAction->setEnabled(!title.isEmpty());
}

void ZubSystemWindow::initMenus()
{
    const auto icon = [](const char *name) { return Palette::makeIcon(QLatin1String(name), Palette::LightIcon); };
    // Makes a slot that calls the named method. Only the pointer to the name is captured, so pass
    // string literals, which live as long as the program. The project management object is read
    // when the action fires, so it may be set after the menus are built.
    const auto projectCommand = [this](const char *method) {
        return [this, method] {
            // Hosted: the project management object's command of that name.
            if (m_projectManagement)
                QMetaObject::invokeMethod(m_projectManagement, method);
        };
    };
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction *newProject = file->addAction(icon("paper32"), tr("New Project"));
    newProject->setShortcut(QKeySequence::New);
    connect(newProject, &QAction::triggered, this, projectCommand("newProject"));
    QAction *open = file->addAction(icon("folder32"), tr("Open Project..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, projectCommand("openProject"));
    m_saveAction = file->addAction(tr("Save Project"));
    m_saveAction->setShortcut(QKeySequence::Save);
    connect(m_saveAction, &QAction::triggered, this, projectCommand("saveProject"));
    QAction *saveAs = file->addAction(tr("Save Project as..."));
    saveAs->setShortcut(QKeySequence::SaveAs);
    connect(saveAs, &QAction::triggered, this, projectCommand("saveProjectAs"));
    // Hosted: the project management object's "Recent Projects" submenu.
    QMenu *recent = file->addMenu(tr("Recent Projects"));
    // Evaluated once, while the menu is built, unlike the commands above; the hosted parts must
    // have been created by then.
    recent->setEnabled(m_projectManagement != nullptr);
    file->addSeparator();
    QAction *report = file->addAction(icon("notecheck32"), tr("Generate Report..."));
    connect(report, &QAction::triggered, this, &ZubSystemWindow::generateReport);
    file->addSeparator();
    QAction *install = file->addAction(icon("plus32"), tr("Install Speaker Definition..."));
    QAction *manage = file->addAction(tr("Manage Speaker Definitions..."));
    // Without a definitions window both commands are greyed out from the start.
    install->setEnabled(m_speakerDefinitions);
    manage->setEnabled(m_speakerDefinitions);
    // The definitions window belongs to the caller and may be gone by the time of the click. Its
    // QPointer is then null, so both handlers check it again.
    connect(install, &QAction::triggered, this, [this] {
        // Hosted: WoxManagerWindow::runWoxImport(this).
        if (m_speakerDefinitions)
            QMetaObject::invokeMethod(m_speakerDefinitions, "runWoxImport", Q_ARG(QWidget *, this));
    });
    connect(manage, &QAction::triggered, this, [this] {
        // Also brings the window back from a minimised state, which show() alone would not do.
        if (m_speakerDefinitions)
            m_speakerDefinitions->showNormal();
    });

    QMenu *scenario = menuBar()->addMenu(tr("&Scenario"));
    scenario->setObjectName(QStringLiteral("scenarioMenu"));
    scenario->addAction(m_propertiesAction);
    connect(m_propertiesAction, &QAction::triggered, this, [this] {
        if (m_propertiesDialog)
            m_propertiesDialog->showNormal();
    });
}

void ZubSystemWindow::generateReport()
{
    QSettings settings;
    // Proposes the folder of the last successful report, or the documents folder if none has been
    // stored yet.
    const QString folder
        = settings
              .value(QLatin1String(ReportPathKey), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .toString();
    const QString name = m_project->scenario()->get(QStringLiteral("name")).toString();
    const QString path = QFileDialog::getSaveFileName(this, tr("Generate Report"),
                                                      QDir(folder).filePath(name + QStringLiteral(".pdf")),
                                                      tr("PDF - Portable Document Format (*.pdf)"));
    // The dialog returns an empty path when the user cancels, which is not reported as an error.
    if (path.isEmpty())
        return;
    if (writeReport(path)) {
        // Stored after a success, so a folder that could not be written to is not proposed next
        // time. For "/a/b/x.pdf" this keeps "/a/b".
        settings.setValue(QLatin1String(ReportPathKey), QFileInfo(path).absolutePath());
        return;
    }
    QMessageBox::critical(this, tr("Failed Generating Report"),
                          tr("Oh no, I failed to write the report to %1... We may want to try again at a different "
                             "storage location.")
                              .arg(path),
                          QMessageBox::Ok);
}

// The first check turns down an existing file that is write-protected. A new path passes it, and a
// folder that cannot be written to shows up when the painter fails to begin.
bool ZubSystemWindow::writeReport(const QString &path)
{
    // Hosted: ScenarioReportGenerator(project).generatePdf(path). Until then a one-page summary of the scenario.
    if (QFileInfo::exists(path) && !QFileInfo(path).isWritable())
        return false;
    {
        // The inner block destroys the writer before the size is checked, so the file is finished
        // by then. The painter is declared after the writer and so goes first, even on an early
        // return.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        // This is a copy, so a new size takes effect when the font is set on the painter again, as
        // is done for the description.
        QFont font = painter.font();
        font.setPointSize(20);
        painter.setFont(font);
        const QString name = m_project->scenario()->get(QStringLiteral("name")).toString();
        // The name gets the top tenth of the page and the description starts right below: with a
        // height of 10000 units, the name has 0 to 1000 and the description begins at 1000.
        painter.drawText(QRect(0, 0, writer.width(), writer.height() / 10), Qt::AlignLeft | Qt::AlignTop, name);
        font.setPointSize(11);
        painter.setFont(font);
        painter.drawText(QRect(0, writer.height() / 10, writer.width(), writer.height()), Qt::AlignLeft | Qt::AlignTop,
                         m_project->scenario()->get(QStringLiteral("description")).toString());
        // Ended explicitly so that a failure to complete the document is reported to the caller.
        if (!painter.end())
            return false;
    }
    // Read through a fresh QFileInfo; a missing file has size 0 and so counts as a failure, just
    // like an empty one.
    return QFileInfo(path).size() > 0;
}
