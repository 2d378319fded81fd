/*
 * Drives a ZubDeveloperWindow over a working project and a preset manager and checks what its user
 * would see and what reaches the project. Edits go from a pane into the working preset, through
 * the FIR design in a thread pool, and from there into the project's rows and files, so many tests
 * wait for designs or curves before they look. A DialogAnswerer has to exist before the call that
 * raises a dialog; it supplies queued answers and records what was shown. The window holds plain
 * pointers to the project and the manager and therefore has to be destroyed before them. Settings,
 * the startup marker and files are checked next to the widgets, because several rules concern what
 * one run leaves for the next.
 */
#include "zubdeveloper/project/flashtoolfixture.h"
#include "zubdeveloper/project/presetmanagerfixture.h"

#include "binary/shared/binaryfileimportexport.h"
#include "editorwidgets/glassoverlay.h"
#include "editorwidgets/zubchanneleditor.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/qelgui.h"
#include "modelgui/windowgeometry.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/qelexception.h"
#include "presetlogic/resourceoverviewwidget.h"
#include "presetlogic/zubpresethelper.h"
#include "signalflow/signalflowwindow.h"
#include "support/axislabels.h"
#include "support/colourcontrast.h"
#include "support/desktoppalette.h"
#include "support/desktopfont.h"
#include "support/dialoganswerer.h"
#include "support/showntext.h"
#include "tools/startupmarkerfile.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/exportvk5groupbox.h"
#include "zubdeveloper/project/measurementinfodisplay.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/basicconfigurationwidget.h"
#include "zubdeveloper/window/crossoverconfigurationwidget.h"
#include "zubdeveloper/window/curvewriter.h"
#include "zubdeveloper/window/eqconfigurationwidget.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/flashlogbox.h"
#include "zubdeveloper/window/groupdelayplot.h"
#include "zubdeveloper/window/inputconfigurationwidget.h"
#include "zubdeveloper/window/plotgroup.h"
#include "zubdeveloper/window/presetoverviewwidget.h"
#include "zubdeveloper/window/projectmanagementui.h"
#include "zubdeveloper/window/ui_presetoverviewwidget.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"
#include "zubdeveloper/window/zubpresetlistview.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QtTest/QTest>

#include <qwt_plot_canvas.h>

#include <functional>

namespace {

using namespace ProjectDb;
using SignalFlow::ComponentId;

// Adds the window to the project and manager that the base fixture holds. Tests that need special
// stored data prepare the project first and call build() afterwards, since the window's
// constructor already adapts presets and starts from the current device type.
class ZubDeveloperWindowTest : public PresetManagerFixture
{
protected:
    // Starts an empty project only when there is no manager yet. After startEmpty() or
    // startWithRows(), or on a second call, deviceType is therefore ignored and the window opens
    // over the project as it stands.
    void build(int deviceType = AmplifierType, bool developerMode = true)
    {
        if (!manager)
            startEmpty(deviceType);
        // A project of another type has its presets adapted, which the window reports in a box.
        DialogAnswerer startup;
        // The assignment constructs the new window before it destroys an old one, so tests that
        // build twice call window.reset() first and never have two windows on one manager.
        window = std::make_unique<ZubDeveloperWindow>(nullptr, project.get(), manager.get(), nullptr, developerMode);
    }

    // The window goes before the base class tears down the project and manager, to which it holds
    // plain pointers.
    void TearDown() override
    {
        window.reset();
        PresetManagerFixture::TearDown();
    }

    // Returns false when the curves are still incomplete after Patience. Callers assert on it, so
    // that a slow or stuck computation ends the test instead of letting it compare half-drawn
    // plots.
    bool curvesComplete()
    {
        return TestSupport::waitUntil([&] { return window->plotGroup()->allCurvesComplete(); }, Patience);
    }
    // An unknown text is reported but the null pointer is still returned, because the fatal
    // assertions of GoogleTest work only in functions returning void. A test that expects an
    // action to be missing calls window->action() directly.
    QAction *action(const QString &text) const
    {
        QAction *found = window->action(text);
        EXPECT_NE(found, nullptr) << text.toStdString();
        return found;
    }
    // Gives the titles in bar order with their ampersands, so a comparison also covers the marked
    // letters.
    QStringList menuTitles() const
    {
        QStringList titles;
        for (QAction *menu : window->menuBar()->actions())
            titles << menu->text();
        return titles;
    }
    static bool markerExists() { return startupMarkerFile(QStringLiteral("dev"))->exists(); }
    // A fatal assertion in here leaves just this helper, not the calling test.
    static void createMarker()
    {
        auto marker = startupMarkerFile(QStringLiteral("dev"));
        // Opening a file for writing does not create its folder, so the folder is made first.
        QDir().mkpath(QFileInfo(marker->fileName()).absolutePath());
        ASSERT_TRUE(marker->open(QIODevice::WriteOnly));
        marker->close();
    }

    std::unique_ptr<ZubDeveloperWindow> window;
};

struct WindowTitleCase
{
    // An empty string stands for a project without a title. Its window shows the bare application
    // name, with unsaved changes as well as without.
    QString projectTitle;
    bool dirty;
    QString title;
};

TEST_F(ZubDeveloperWindowTest, TitleFollowsTheProjectTitleAndItsUnsavedChanges)
{
    const QString app = QCoreApplication::applicationName() + QStringLiteral(" Designer");
    const QList<WindowTitleCase> cases {
        {QString(), false, app},
        {QString(), true, app},
        {QStringLiteral("show"), false, QStringLiteral("show - ") + app},
        {QStringLiteral("show"), true, QStringLiteral("show* - ") + app},
        // A file's name may hold what the toolkit takes for the place of its unsaved-changes mark.
        {QStringLiteral("Gig [*] 2"), false, QStringLiteral("Gig [*] 2 - ") + app},
        {QStringLiteral("Gig [*] 2"), true, QStringLiteral("Gig [*] 2* - ") + app},
        {QStringLiteral("[*][*]"), false, QStringLiteral("[*][*] - ") + app},
    };
    // Compared as displayed and not as returned, because Qt reads "[*]" in a window title as the
    // place of the modified mark. A title such as "Gig [*] 2" has to come out with its own
    // brackets intact and the star after it.
    for (const WindowTitleCase &c : cases) {
        EXPECT_EQ(TestSupport::shownWindowTitle(ZubDeveloperWindow::windowTitleFor(c.projectTitle, c.dirty)), c.title)
            << c.projectTitle.toStdString();
    }

    build();
    EXPECT_EQ(window->windowTitle(), app);
    EXPECT_FALSE(action(QStringLiteral("Save Project"))->isEnabled());
}

// The very first start: the new working project has no device type yet and starts as the first type listed. That is
// no change of the user's, so New and Open Project must not ask about it.
TEST_F(ZubDeveloperWindowTest, AFirstStartHasNoUnsavedChanges)
{
    // The manager exists after this call, so the build() below opens the window over this project
    // without a device type and does not start another one.
    startEmpty(0);
    build(0);
    ASSERT_NE(manager->currentDeviceTypeId(), 0);
    EXPECT_FALSE(window->projectManagement()->isProjectDirty());
    // Records a question if New Project asks one; an empty list of titles afterwards proves that
    // it went through without asking.
    DialogAnswerer answerer;
    window->projectManagement()->newProject(false);
    EXPECT_TRUE(answerer.titles().isEmpty()) << answerer.titles().join(QStringLiteral(", ")).toStdString();
}

// The signal flow is built when first asked for: built before a change of the device type it follows it, built after
// one it starts from it.
TEST_F(ZubDeveloperWindowTest, TheSignalFlowFollowsTheDeviceTypeWhenEverItIsBuilt)
{
    using namespace SignalFlow;
    // In the first half, signalFlowWindow() is called before the type changes, so the built window
    // has to follow the change from type 134, which lacks MasterRoomEq, to the amplifier type,
    // which has it.
    build(134);
    const SignalFlowWindow *early = window->signalFlowWindow();
    EXPECT_FALSE(early->isComponentTypeEnabled(MasterRoomEq));
    ASSERT_TRUE(manager->setCurrentDeviceTypeId(AmplifierType));
    EXPECT_TRUE(early->isComponentTypeEnabled(MasterRoomEq));

    // Destroys the first signal flow window along with its owner, so the pointer early must not be
    // used below this line. The manager stays on the amplifier type set above.
    window.reset();
    build(AmplifierType);
    // Nothing has asked the second window for its signal flow yet, so the call below builds it
    // after this change. Limiter is checked too, to show that the type switches off single
    // components and not the whole flow.
    ASSERT_TRUE(manager->setCurrentDeviceTypeId(134));
    const SignalFlowWindow *late = window->signalFlowWindow();
    EXPECT_FALSE(late->isComponentTypeEnabled(MasterRoomEq));
    EXPECT_TRUE(late->isComponentTypeEnabled(Limiter));
}

struct DeviceTypeCase
{
    // One row holds a device type and what the window must offer for it. The two box flags are
    // about visibility, the export flags about enabled actions.
    int type;
    bool vk5Box;
    bool routingBox;
    bool flashAndBinaryExport;
    bool dddExport;
    // Signal-flow type 2; the types the panes of a project preset edit (6, 4, 3) and the limiters stay enabled.
    bool masterRoomEq;
};

TEST_F(ZubDeveloperWindowTest, TheDeviceTypeDecidesBoxesAndActions)
{
    using namespace SignalFlow;
    // Type 134 shows the VK5 box and disables the exports, the flash and MasterRoomEq. Type 135
    // shows the routing box with everything else enabled, and the amplifier type shows neither box
    // but enables the same actions as 135.
    const QList<DeviceTypeCase> cases {
        {134, true, false, false, false, false},
        {135, false, true, true, true, true},
        {AmplifierType, false, false, true, true, true},
    };
    for (const DeviceTypeCase &c : cases) {
        // Released in order of dependence: the window uses the manager and the project, and the
        // manager uses the project. With the manager gone, build() starts a fresh project of the
        // case's type.
        window.reset();
        manager.reset();
        project.reset();
        build(c.type);
        // A model id is set for all cases, so that a disabled DDD export is due to the device
        // type. With the id 0xFFFF the export would be disabled for the amplifier type as well.
        project->projectSettings()->set(QStringLiteral("model_id"), 7);
        // The window is not shown in this test, so isVisible() would be false for its children.
        // isVisibleTo() tells whether the box would appear if the window were shown.
        EXPECT_EQ(window->vk5Box()->isVisibleTo(window.get()), c.vk5Box) << c.type;
        EXPECT_EQ(window->outputRoutingBox()->isVisibleTo(window.get()), c.routingBox) << c.type;
        if (c.routingBox) {
            ASSERT_NE(window->channelEditor(), nullptr);
            EXPECT_TRUE(window->outputRoutingBox()->isAncestorOf(window->channelEditor()));
        }
        EXPECT_EQ(action(QStringLiteral("Flash Project to (non-USB) DSP-module..."))->isEnabled(),
                  c.flashAndBinaryExport)
            << c.type;
        EXPECT_EQ(action(QStringLiteral("Export Project to Binary..."))->isEnabled(), c.flashAndBinaryExport) << c.type;
        EXPECT_EQ(action(QStringLiteral("Export DDD for Dispatch..."))->isEnabled(), c.dddExport) << c.type;
        EXPECT_TRUE(window->projectBox()->isVisibleTo(window.get()));
        const SignalFlowWindow *flow = window->signalFlowWindow();
        EXPECT_EQ(flow->isComponentTypeEnabled(MasterRoomEq), c.masterRoomEq) << c.type;
        for (ComponentType editable : {Output, ChannelEqDelay, Crossover, Limiter})
            EXPECT_TRUE(flow->isComponentTypeEnabled(editable)) << c.type << " " << editable;
        // The pane sits inside a wrapper widget that forms the tab page, so the tab is found
        // through the pane's parent. indexOf() gives -1 for a widget that is no page, which the
        // assertion below catches.
        const int speakers = window->presetEditor()->indexOf(window->speakersPane()->parentWidget());
        ASSERT_GE(speakers, 0);
        EXPECT_EQ(window->presetEditor()->tabText(speakers), QStringLiteral("Speakers"));
        EXPECT_TRUE(window->presetEditor()->isTabEnabled(speakers)) << c.type;
    }
}

TEST_F(ZubDeveloperWindowTest, TheRoutingBoxGetsItsEditorWhenTheProjectBecomesAGenericDevice)
{
    // Starts with a type that hides the routing box, so the box and the editor inside it have to
    // appear through the change of type and not through the constructor.
    build(AmplifierType);
    EXPECT_FALSE(window->outputRoutingBox()->isVisibleTo(window.get()));
    {
        // The answerer covers just the switch, so that a box raised by the adaptation of the
        // presets does not block the test.
        DialogAnswerer answerer;
        manager->setCurrentDeviceTypeId(135);
    }
    EXPECT_TRUE(window->outputRoutingBox()->isVisibleTo(window.get()));
    ASSERT_NE(window->channelEditor(), nullptr);
    EXPECT_TRUE(window->outputRoutingBox()->isAncestorOf(window->channelEditor()));
    EXPECT_TRUE(window->channelEditor()->isVisibleTo(window.get()));
}

struct TabCase
{
    // The flags in enabled follow the tab numbers from InputsTab to LimiterTab, five in a row.
    int type;
    bool deviceBound;
    QList<bool> enabled;
};

TEST_F(ZubDeveloperWindowTest, TabsAreEnabledByDeviceTypeAndDeviceBinding)
{
    // Binding to a device switches off the second and third tab and leaves the others as the type
    // decides. The amplifier type goes from five enabled tabs to true, false, false, true, true,
    // and type 134 keeps just the last one.
    const QList<TabCase> cases {
        {134, false, {false, true, true, false, true}},
        {135, false, {true, true, true, true, true}},
        {AmplifierType, false, {true, true, true, true, true}},
        {AmplifierType, true, {true, false, false, true, true}},
        {134, true, {false, false, false, false, true}},
    };
    for (const TabCase &c : cases) {
        // Collects the flags into one list, so a failure prints the whole pattern of the type and
        // not a single tab.
        QList<bool> enabled;
        for (int tab = ZubDeveloperWindow::InputsTab; tab <= ZubDeveloperWindow::LimiterTab; ++tab)
            enabled << ZubDeveloperWindow::isTabEnabled(tab, c.type, c.deviceBound);
        EXPECT_EQ(enabled, c.enabled) << c.type << " " << c.deviceBound;
    }
}

TEST_F(ZubDeveloperWindowTest, DddExportFollowsTheModelIdAtOnce)
{
    build();
    // The id 0xFFFF means that no model is set. The action must react to the change of the setting
    // itself, with no window rebuilt in between.
    project->projectSettings()->set(QStringLiteral("model_id"), 0xFFFF);
    EXPECT_FALSE(action(QStringLiteral("Export DDD for Dispatch..."))->isEnabled());
    project->projectSettings()->set(QStringLiteral("model_id"), 0x12);
    EXPECT_TRUE(action(QStringLiteral("Export DDD for Dispatch..."))->isEnabled());
    EXPECT_EQ(deviceTypesWithoutModel(), (QList<int> {134, 64}));
}

// Opening a project of the same device type brings another model id without a change reported for the key: the export
// follows the opened project's model id, not the one left.
TEST_F(ZubDeveloperWindowTest, DddExportFollowsTheModelIdOfAnOpenedProject)
{
    build();
    ProjectSettings *settings = project->projectSettings();
    // Both files are written from the same project and differ in the model id alone, so the device
    // type stays the same from one opening to the next.
    settings->set(QStringLiteral("vendor_id"), 3);
    settings->set(QStringLiteral("model_id"), 0xFFFF);
    const QString generic = path(QStringLiteral("generic.zubp"));
    ASSERT_TRUE(project->writeProject(generic));
    settings->set(QStringLiteral("model_id"), 0x12);
    const QString modelled = path(QStringLiteral("modelled.zubp"));
    ASSERT_TRUE(project->writeProject(modelled));
    // The live project has the id 0x12 at this point. Opening the generic file first therefore has
    // to turn the export off, and opening the other has to turn it on again.
    QAction *exportDdd = action(QStringLiteral("Export DDD for Dispatch..."));
    ASSERT_TRUE(exportDdd->isEnabled());

    DialogAnswerer answerer;
    const struct
    {
        QString file;
        bool enabled;
    } opened[] = {{generic, false}, {modelled, true}};
    for (const auto &o : opened) {
        ASSERT_EQ(window->projectManagement()->tryOpenFile(o.file), ProjectManagementUI::Opened);
        ASSERT_EQ(manager->workingPresetAddr().row, 0);
        EXPECT_EQ(exportDdd->isEnabled(), o.enabled) << o.file.toStdString();
        // Confirms that the opened file's id really arrived in the settings, so that the action is
        // compared with a state that did change.
        EXPECT_EQ(settings->modelId() != 0xFFFF, o.enabled);
    }
}

struct PairingCase
{
    int tab;
    int paneIndex;
    ComponentId component;
};

TEST_F(ZubDeveloperWindowTest, TabsAndSignalFlowComponentsArePaired)
{
    using namespace SignalFlow;
    // The pane index is carried over as the component's index, even the -1 of the limiter. For a
    // tab of -1 there is no component, and the index 4 is dropped: the result is {None, 0}.
    const QList<PairingCase> towardsFlow {
        {ZubDeveloperWindow::InputsTab, 3, {Input, 0}},
        {ZubDeveloperWindow::SpeakersTab, 2, {Output, 2}},
        {ZubDeveloperWindow::CrossoverTab, 1, {Crossover, 1}},
        {ZubDeveloperWindow::EqTab, 1, {MasterRoomEq, 1}},
        {ZubDeveloperWindow::LimiterTab, -1, {Limiter, -1}},
        {-1, 4, {None, 0}},
    };
    for (const PairingCase &c : towardsFlow)
        EXPECT_EQ(ZubDeveloperWindow::componentForTab(c.tab, c.paneIndex), c.component) << c.tab;

    // This direction is no plain inverse of the one above. Both Output and ChannelEqDelay lead to
    // the speakers tab, while Input leads nowhere although the inputs tab leads to Input.
    const QList<QPair<ComponentType, int>> towardsTabs {
        {MasterRoomEq, ZubDeveloperWindow::EqTab},   {Crossover, ZubDeveloperWindow::CrossoverTab},
        {ChannelEqDelay, ZubDeveloperWindow::SpeakersTab}, {Output, ZubDeveloperWindow::SpeakersTab},
        {Limiter, ZubDeveloperWindow::LimiterTab},    {Input, -1},
        {None, -1},
    };
    for (const auto &c : towardsTabs)
        EXPECT_EQ(ZubDeveloperWindow::tabForComponent(c.first), c.second) << c.first;

    // An input component changes nothing in the window.
    build();
    const int before = window->presetEditor()->currentIndex();
    window->onSignalFlowActiveComponentChanged({Input, 0});
    EXPECT_EQ(window->presetEditor()->currentIndex(), before);
    EXPECT_EQ(window->currentlySelectedInput(), -1);
}

TEST_F(ZubDeveloperWindowTest, TheSpeakersPaneAndTheSignalFlowFollowEachOther)
{
    using namespace SignalFlow;
    build();
    // The test visits outputs 0 to 3, so the preset needs at least four.
    ASSERT_GE(nPresetOutputs(working()), 4);
    QTabWidget *editor = window->presetEditor();
    AbstractConfigurationWidget *speakers = window->speakersPane();
    const int speakersIndex = editor->indexOf(speakers->parentWidget());
    EXPECT_EQ(window->paneTabAt(speakersIndex), ZubDeveloperWindow::SpeakersTab);
    EXPECT_EQ(window->pane(ZubDeveloperWindow::SpeakersTab), speakers);
    SignalFlowWindow *flow = window->signalFlowWindow();

    // From the signal flow: output and channel EQ components open the speakers pane at their output.
    const QList<QPair<ComponentId, int>> chosen {
        {{Output, 2}, 2}, {{ChannelEqDelay, 1}, 1}, {{Output, 3}, 3}, {{ChannelEqDelay, 0}, 0}};
    for (const auto &c : chosen) {
        // Emitting the flow's signal stands for a choice made in it. The pane moves to the output,
        // and its own change of tab comes back as the active component, so choosing
        // {ChannelEqDelay, 1} ends with {Output, 1} active.
        emit flow->activeComponentChanged(c.first);
        EXPECT_EQ(editor->currentIndex(), speakersIndex) << c.first.first;
        EXPECT_EQ(speakers->currentOutputTab(), c.second) << c.first.first << " " << c.first.second;
        EXPECT_EQ(flow->activeComponent(), ComponentId(Output, c.second));
    }
    // Components of panes that are not there and inputs change nothing.
    speakers->goToOutput(1);
    for (const ComponentId &ignored : {ComponentId(Input, 0), ComponentId(None, 0)}) {
        emit flow->activeComponentChanged(ignored);
        EXPECT_EQ(speakers->currentOutputTab(), 1) << ignored.first;
    }

    // From the pane: its current output becomes the active output component.
    for (int output = 0; output < 4; ++output) {
        speakers->goToOutput(output);
        EXPECT_EQ(flow->activeComponent(), ComponentId(Output, output));
    }
    // The speakers pane selects no input for the plots.
    EXPECT_EQ(window->currentlySelectedInput(), -1);
}

TEST_F(ZubDeveloperWindowTest, AdaptedPresetsAreReportedOnceWhenTheWindowOpens)
{
    // Builds the window by hand instead of through build(), whose own answerer would take the box
    // that this test wants to see.
    startWithRows();
    std::unique_ptr<DevicePreset> broken = presets()->preset(1, false);
    // Plants a measurement id in stored row 1 that the window has to replace. The reload below
    // makes the project's models take up the changed row before the window looks at them.
    broken->itemForAddress(measurementId(0))->setDataFromVariant(77);
    ASSERT_TRUE(presets()->savePresetToRow(1, broken.get()));
    project->reloadModels();
    {
        DialogAnswerer answerer;
        window = std::make_unique<ZubDeveloperWindow>(nullptr, project.get(), manager.get(), nullptr, false);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown.at(0).title, QStringLiteral("Presets Were Adapted"));
        EXPECT_EQ(answerer.shown.at(0).text,
                  QStringLiteral("The Presets in the current working Project have been adapted to the new application "
                                 "version. Please verify that all of the settings are as desired!"));
    }
    EXPECT_NE(presets()->preset(1, false)->readValue(measurementId(0)).toInt(), 77);
    // The second window opens over the same project. It finds nothing left to adapt, because the
    // first one stored its result, and so shows no box.
    window.reset();
    DialogAnswerer answerer;
    window = std::make_unique<ZubDeveloperWindow>(nullptr, project.get(), manager.get(), nullptr, false);
    EXPECT_TRUE(answerer.shown.isEmpty());
}

TEST_F(ZubDeveloperWindowTest, PresetsWhoseAdaptationCannotBeStoredAreReportedAndShownAsStored)
{
    startWithRows();
    std::unique_ptr<DevicePreset> broken = presets()->preset(1, false);
    broken->itemForAddress(measurementId(0))->setDataFromVariant(77);
    ASSERT_TRUE(presets()->savePresetToRow(1, broken.get()));
    // The trigger makes SQLite abort each update of the presets table with a known message, which
    // turns the adaptation's write into a failure. It is created after the planted row has been
    // stored, so that the planting itself is not refused.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    project->reloadModels();
    DialogAnswerer answerer;

    window = std::make_unique<ZubDeveloperWindow>(nullptr, project.get(), manager.get(), nullptr, false);

    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.at(0).title, QStringLiteral("Presets Could Not Be Adapted"));
    EXPECT_EQ(answerer.shown.at(0).icon, QMessageBox::Warning);
    EXPECT_TRUE(answerer.shown.at(0).text.contains(QStringLiteral("disk is full")))
        << answerer.shown.at(0).text.toStdString();
    // The list shows the preset as stored.
    EXPECT_EQ(presets()->preset(1, false)->readValue(measurementId(0)).toInt(), 77);
    // Reads the row through a separate view of the project file as well, so that the list's model
    // and the stored data are shown to agree on the value 77.
    EXPECT_EQ(fileView()->presetListModel()->presetRef(1)->readValue(measurementId(0)).toInt(), 77);
}

TEST_F(ZubDeveloperWindowTest, TheMarkerGoesAtTheFirstCompletionOnly)
{
    // The project is started here and not by build(), so that the marker can be placed before the
    // window exists.
    startEmpty();
    createMarker();
    build();
    // The curves may already be complete when the constructor returns. Waiting for the signal
    // would then time out, since it was emitted before the spy existed, so the wait is made only
    // for curves still outstanding.
    if (!window->plotGroup()->allCurvesComplete()) {
        EXPECT_TRUE(markerExists());
        QSignalSpy completed(window->plotGroup(), &PlotGroup::curveComputationCompleted);
        ASSERT_TRUE(completed.wait(Patience));
    }
    EXPECT_FALSE(markerExists());

    // A later completion leaves a new marker alone.
    createMarker();
    // The spy is connected before the redesign starts, so that a quick completion is not missed.
    QSignalSpy completed(window->plotGroup(), &PlotGroup::curveComputationCompleted);
    redesign();
    ASSERT_TRUE(completed.wait(Patience));
    EXPECT_TRUE(markerExists());

    // A window built over complete curves removes it at once.
    ASSERT_TRUE(curvesComplete());
    // The marker created above still exists when the second window opens. If its curves are not
    // complete at once there is nothing to check here, hence the condition.
    window.reset();
    build();
    if (window->plotGroup()->allCurvesComplete()) {
        EXPECT_FALSE(markerExists());
    }
}

TEST_F(ZubDeveloperWindowTest, MenusEndWithPresetWithoutDeveloperMode)
{
    build(AmplifierType, false);
    EXPECT_EQ(menuTitles(), QStringList({"&File", "&Device", "&Window", "&Preset"}));
    // Asks the window directly, since action() would report the missing entry as a failure.
    EXPECT_EQ(window->action(QStringLiteral("Export current Preset to xml...")), nullptr);
    window.reset();
    build(AmplifierType, true);
    EXPECT_EQ(menuTitles(), QStringList({"&File", "&Device", "&Window", "&Preset", "De&veloper"}));
}

// Alt with a menu's marked letter opens that menu; two menus marked with one letter would take turns on it.
TEST_F(ZubDeveloperWindowTest, EachMenuOfTheBarHasItsOwnAltKey)
{
    build(AmplifierType, true);
    QHash<int, QString> menuOfKey;
    for (QAction *menu : window->menuBar()->actions()) {
        // For "&File" this is Alt+F, for "De&veloper" Alt+V, which keeps it apart from the Alt+D
        // of "&Device". A title without a marked letter gives an empty sequence, and reading its
        // first key would then be meaningless.
        const QKeySequence mnemonic = QKeySequence::mnemonic(menu->text());
        ASSERT_FALSE(mnemonic.isEmpty()) << menu->text().toStdString();
        EXPECT_FALSE(menuOfKey.contains(mnemonic[0]))
            << menu->text().toStdString() << " and " << menuOfKey.value(mnemonic[0]).toStdString();
        menuOfKey.insert(mnemonic[0], menu->text());
    }
}

TEST_F(ZubDeveloperWindowTest, ViewActionsDecideTheWindowsSizeRules)
{
    // A font small enough that the designed sizes fit the test platform's screen.
    const TestSupport::ApplicationFontSize smallFont(5);
    build();
    // Precondition: on a lower screen the window would limit its minimum height to fit, and the
    // designed numbers below would not hold.
    ASSERT_LE(int(690 * window->scale()),
              WindowGeometry::availableGeometry(window.get()).height() - WindowGeometry::FrameAllowance);
    const double s = window->scale();
    // The designed sizes are multiplied by the window's scale and cut to whole pixels. The
    // expected values repeat exactly that rounding.
    EXPECT_EQ(window->minimumSize(), QSize(int(1024 * s), int(690 * s)));
    // Without the plots there is nothing that gains from more width, so the minimum and maximum
    // width meet at 640 scaled pixels while the designed height stays.
    action(QStringLiteral("Plot View"))->setChecked(false);
    EXPECT_FALSE(window->plotGroup()->isVisibleTo(window.get()));
    EXPECT_EQ(window->minimumWidth(), int(640 * s));
    EXPECT_EQ(window->maximumWidth(), int(640 * s));
    EXPECT_EQ(window->minimumHeight(), int(690 * s));
    // With the plots already hidden, switching off these two views as well leaves the narrowest
    // form: at most 220 wide and down to 400 high.
    action(QStringLiteral("Preset Editor View"))->setChecked(false);
    action(QStringLiteral("Project View"))->setChecked(false);
    EXPECT_FALSE(window->projectPanel()->isVisibleTo(window.get()));
    EXPECT_EQ(window->maximumWidth(), int(220 * s));
    EXPECT_EQ(window->minimumHeight(), int(400 * s));
    // The plot view alone decides about free width: the maximum is lifted and the full minimum
    // returns, although the other two views are still off.
    action(QStringLiteral("Plot View"))->setChecked(true);
    EXPECT_EQ(window->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(window->minimumSize(), QSize(int(1024 * s), int(690 * s)));
    for (const QString view : {"Project View", "Preset Editor View", "Plot View", "Signal Flow"})
        EXPECT_FALSE(action(view)->shortcut().toString().contains(QLatin1Char('3'))) << view.toStdString();

    // The signal flow's own close button unchecks its action.
    action(QStringLiteral("Signal Flow"))->setChecked(true);
    EXPECT_TRUE(window->signalFlowWindow()->isVisible());
    // Closed from its own side and not through the action, so the window has to carry the change
    // back to the action's check mark.
    window->signalFlowWindow()->close();
    EXPECT_FALSE(action(QStringLiteral("Signal Flow"))->isChecked());
}

// On a desktop, the speakers pane shows the figures of an imported measurement whole, units included.
// The colour that most of a widget's pixels have as it is drawn now.
QColor dominantColour(QWidget *widget)
{
    // Renders the widget and counts its colours. Background outnumbers text, lines and frames, so
    // the most frequent colour tells how the widget is filled. With no pixels at all the result is
    // black.
    const QImage image = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

// The window's look reaches every plot, EQ table and range-marked box, wherever it sits in the window and whenever it
// was made: in the plot column, in each pane when its tab is first shown, and in rows added to an EQ table later.
TEST_F(ZubDeveloperWindowTest, TheDarkCanvasesTableChecksAndRangeMarksReachEveryPane)
{
    startEmpty(AmplifierType);
    const int id = measurements()->addMeasurement(QStringLiteral("way 1"), DefaultFlatMeasurementListModel::flatCurve());
    ASSERT_GT(id, 0);
    build();
    // Large enough to have the plot column and a pane in view together. The window is really
    // shown, because the checks below skip hidden widgets and compare drawn pixels.
    window->resize(1600, 1000);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Checks the canvases in view and returns how many there were, so that the caller can tell
    // that the check did not pass for lack of plots. Canvases on other tabs are skipped, as they
    // are not drawn yet.
    const auto expectDarkCanvases = [this](const QString &tab) {
        int shown = 0;
        for (QwtPlotCanvas *canvas : window->findChildren<QwtPlotCanvas *>()) {
            if (!canvas->isVisible())
                continue;
            ++shown;
            EXPECT_EQ(dominantColour(canvas).name(), QStringLiteral("#03151b"))
                << tab.toStdString() << ": " << canvas->parentWidget()->metaObject()->className();
        }
        return shown;
    };
    QTabWidget *editor = window->presetEditor();
    int canvases = 0;
    for (int tab = 0; tab < editor->count(); ++tab) {
        // Panes may be laid out and styled on first showing, so the canvases are looked at tab by
        // tab and not once for the whole window.
        editor->setCurrentIndex(tab);
        ASSERT_TRUE(curvesComplete());
        canvases += expectDarkCanvases(editor->tabText(tab));
    }
    // The plot column's amplitude and group delay plots at each tab, and the panes' EQ and target plots.
    EXPECT_GT(canvases, 2 * editor->count());

    editor->setCurrentIndex(editor->indexOf(window->speakersPane()->parentWidget()));
    window->speakersPane()->goToOutput(0);
    // The measurement is chosen through the pane's own box, as a user would. The box works with
    // rows, so the id is translated first.
    window->speakersPane()->measurementBoxes().at(0)->setCurrentIndex(measurements()->rowById(id));
    QPushButton *addEq = nullptr;
    for (QPushButton *button : window->speakersPane()->findChildren<QPushButton *>()) {
        // Other outputs and panes may have buttons of the same text, so the one that is visible
        // and enabled is taken.
        if (button->text() == QStringLiteral("Add EQ") && button->isVisible() && button->isEnabled())
            addEq = button;
    }
    ASSERT_NE(addEq, nullptr);
    addEq->click();
    ASSERT_TRUE(curvesComplete());
    // Handles pending events, so that the widgets of the new table row are there before the tables
    // are searched.
    QApplication::processEvents();

    int checks = 0;
    for (QTableView *table : window->findChildren<QTableView *>()) {
        for (QCheckBox *box : table->findChildren<QCheckBox *>()) {
            // The count keeps the loop from passing with no check box found; it is tested to be
            // above zero after the loops.
            ++checks;
            EXPECT_EQ(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), 25);
            EXPECT_EQ(box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box), 0);
        }
    }
    EXPECT_GT(checks, 0);

    // A flat measurement starts at once: the microphone's default distance lies too far.
    int marked = 0;
    for (QAbstractSpinBox *box : window->findChildren<QAbstractSpinBox *>()) {
        // The property is dynamic. For a box that does not have it, property() gives an invalid
        // value that converts to false, so the box is skipped.
        if (!box->isVisible() || !box->property("isRangeViolated").toBool())
            continue;
        ++marked;
        const QColor colour = dominantColour(box);
        // High red and green with little blue make a yellow fill. Bounds are used and not an exact
        // colour, so the shade may vary.
        EXPECT_GT(colour.red(), 200) << colour.name().toStdString();
        EXPECT_GT(colour.green(), 200) << colour.name().toStdString();
        EXPECT_LT(colour.blue(), 100) << colour.name().toStdString();
    }
    EXPECT_GT(marked, 0);
}

TEST_F(ZubDeveloperWindowTest, TheSpeakersPaneShowsTheMeasurementFiguresWhole)
{
    const TestSupport::DesktopFont desktopFont;
    startEmpty(AmplifierType);
    // An impulse between two samples, so that its centre has all six digits.
    constexpr int bins = 8193;
    // A spectrum of constant magnitude 1 with a linearly falling phase is a pure delay. With 8193
    // bins the transform length is 2 * 8192 = 16384, and 168.4403 samples at 48 kHz come to about
    // 3.509 ms.
    const double delaySamples = 168.4403;
    const double n = double(2 * (bins - 1));
    QelAlgo::ComplexFloatVector values(bins);
    for (int k = 0; k < bins; ++k)
        values[k] = std::polar(1.0f, float(-2.0 * M_PI * k * delaySamples / n));
    const int id = measurements()->addMeasurement(QStringLiteral("woofer"),
                                                  {values, QelAlgo::SamplingMetaData(48000.0, bins)});
    ASSERT_GT(id, 0);
    build();
    // Uses the size the window would take on a screen of 1600 x 1000, whatever screen the test
    // runs on, because the room for the labels depends on it.
    window->resize(WindowGeometry::fittedSize(WindowGeometry::plotWindowSize(window->scale()), window->minimumSize(),
                                              QRect(0, 0, 1600, 1000)));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTabWidget *editor = window->presetEditor();
    editor->setCurrentIndex(editor->indexOf(window->speakersPane()->parentWidget()));
    window->speakersPane()->goToOutput(0);
    window->speakersPane()->measurementBoxes().at(0)->setCurrentIndex(measurements()->rowById(id));

    MeasurementInfoDisplay *info = nullptr;
    // The pane holds several displays; the visible one belongs to the output now in front.
    for (MeasurementInfoDisplay *candidate : window->speakersPane()->findChildren<MeasurementInfoDisplay *>())
        if (candidate->isVisible())
            info = candidate;
    ASSERT_NE(info, nullptr);
    // "- ms" is what the label shows while there are no figures. Measuring the labels before it
    // changes would check the short placeholder.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return info->offsetLabel()->text() != QStringLiteral("- ms"); }, Patience));
    // Each figure with its unit has the room it needs once the pane is laid out.
    for (QLabel *label : {info->offsetLabel(), info->impulseStartLabel(), info->samplingRateLabel()}) {
        const auto fits = [label] {
            // Compares the width the text needs in the label's font with the width inside its
            // margins. It is polled, since the layout reacts to a longer text only when events are
            // handled.
            return label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text());
        };
        EXPECT_TRUE(TestSupport::waitUntil(fits, 1000))
            << label->text().toStdString() << " in " << label->contentsRect().width() << " pixels";
    }
}

TEST_F(ZubDeveloperWindowTest, OpensAtAReadableSizeAndLaterWhereItWasLeft)
{
    const TestSupport::DesktopFont desktopFont;
    build();
    // With no geometry saved yet, the window takes the wished plot size, fitted between its
    // minimum size and the available screen.
    const QSize first = WindowGeometry::plotWindowSize(window->scale());
    EXPECT_EQ(window->size(), WindowGeometry::fittedSize(first, window->minimumSize(),
                                                         WindowGeometry::availableGeometry(window.get())));

    // Opened first on a screen of 1600 x 1000 pixels, the plots keep their axis labels apart.
    const QSize onDesktop = WindowGeometry::fittedSize(first, window->minimumSize(), QRect(0, 0, 1600, 1000));
    // Makes sure that the desktop case really opens larger than the minimum; otherwise the label
    // checks below would say nothing about the wished size.
    EXPECT_GT(onDesktop.width(), window->minimumWidth());
    window->resize(onDesktop);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(curvesComplete());
    PlotGroup *plots = window->plotGroup();
    // The amplitude plot has a second scale on its right side, the group delay plot does not, so
    // the axes to check are listed with the plot.
    const struct
    {
        const char *name;
        QwtPlot *plot;
        QList<int> axes;
    } shown[] = {
        {"amplitude", plots->amplitudePlot(), {QwtPlot::xBottom, QwtPlot::yLeft, QwtPlot::yRight}},
        {"group delay", plots->groupDelayPlot(), {QwtPlot::xBottom, QwtPlot::yLeft}},
    };
    for (const auto &plot : shown) {
        ASSERT_TRUE(plot.plot->isVisible()) << plot.name;
        for (int axis : plot.axes)
            EXPECT_TRUE(TestSupport::axisLabelsApart(plot.plot, axis)) << plot.name << " axis " << axis;
    }

    // The next run opens where this one left the window on the screen.
    const QRect available = WindowGeometry::availableGeometry(window.get());
    // A small offset and the minimum size keep the window wholly inside the available area. A
    // geometry that reaches beyond it might be corrected on restoring and could not be compared
    // exactly.
    window->setGeometry(QRect(available.topLeft() + QPoint(20, 20), window->minimumSize()));
    ASSERT_TRUE(available.contains(window->geometry()));
    const QRect left = window->geometry();
    // The state is saved explicitly, then the window is destroyed and a new one built. Nothing but
    // the settings carries the geometry over.
    window->saveStateToSettings();
    window.reset();
    build();
    EXPECT_EQ(window->geometry(), left);
}

// A laptop's screen (1280 x 720, or 1366 x 768 less its panel) is smaller than the window's designed minimum at a
// desktop font, as the test platform's is: the window fits the screen, and its panes scroll instead of being cut off
// or left beyond the screen's edge.
TEST_F(ZubDeveloperWindowTest, OnAScreenBelowItsDesignedMinimumFitsAndScrollsToEveryPane)
{
    const TestSupport::DesktopFont desktopFont;
    build();
    const QRect available = WindowGeometry::availableGeometry(window.get());
    // Precondition: the screen must be lower than the designed minimum height, or the window would
    // have no need to shrink and scroll.
    ASSERT_GT(int(690 * window->scale()), available.height());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The frame includes the title bar and borders, so these have to fit the screen too and not
    // just the contents.
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

    QScrollArea *scroll = nullptr;
    // Walks up from the plot group to the nearest scroll area around it. The walk ends with a null
    // pointer when there is none, which the assertion reports.
    for (QWidget *w = window->plotGroup(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    ASSERT_NE(scroll, nullptr);
    QWidget *content = scroll->widget();
    // Nothing squeezed below what its panes need; scrolled to the end, the content's far corner is in view.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // The content has to keep at least its own minimum in both directions, so that a small
            // window leads to scroll bars and not to squashed panes.
            const QSize needed = content->minimumSizeHint();
            return content->width() >= needed.width() && content->height() >= needed.height();
        },
        Patience));
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Width and height less one give the last pixel of the content, mapped into the viewport's
    // coordinates. After scrolling to both ends it has to lie inside the viewport.
    const QPoint corner = content->mapTo(scroll->viewport(), QPoint(content->width() - 1, content->height() - 1));
    EXPECT_TRUE(scroll->viewport()->rect().contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(available.contains(scroll->viewport()->mapToGlobal(scroll->viewport()->rect().bottomRight())));
}

TEST_F(ZubDeveloperWindowTest, VirtualOutputActionsFollowTheOutputLayout)
{
    build();
    QAction *addAbove = action(QStringLiteral("Add virtual output above"));
    QAction *addBelow = action(QStringLiteral("Add virtual output below"));
    QAction *removeAbove = action(QStringLiteral("Remove virtual output above"));
    QAction *removeBelow = action(QStringLiteral("Remove virtual output below"));
    // The virtual outputs belong to this preset type; the end of the test switches to another one
    // to see the actions go.
    ASSERT_EQ(working()->presetTypeId(), 6500);
    const int outputs = nPresetOutputs(working());
    // Six outputs are the limit, so there must be room for one more at the start.
    ASSERT_LT(outputs, 6);
    EXPECT_TRUE(addAbove->isEnabled());
    EXPECT_FALSE(removeAbove->isEnabled());
    EXPECT_FALSE(removeBelow->isEnabled());

    // Removal is tied to the side: an output added above enables only the removal above.
    addAbove->trigger();
    EXPECT_EQ(nPresetOutputs(working()), outputs + 1);
    EXPECT_EQ(Zub::nVirtualOutputsAbove(working()), 1);
    EXPECT_TRUE(removeAbove->isEnabled());
    EXPECT_FALSE(removeBelow->isEnabled());
    // Fills the preset from below up to the limit. Starting with four outputs, the one above makes
    // five and a single one below makes six, after which both add actions have to be disabled.
    while (nPresetOutputs(working()) < 6)
        addBelow->trigger();
    EXPECT_FALSE(addAbove->isEnabled());
    EXPECT_FALSE(addBelow->isEnabled());
    EXPECT_TRUE(removeBelow->isEnabled());
    // Frees one place, so adding above becomes possible again while the virtual output below
    // stays.
    removeAbove->trigger();
    EXPECT_EQ(Zub::nVirtualOutputsAbove(working()), 0);
    EXPECT_FALSE(removeAbove->isEnabled());
    EXPECT_TRUE(addAbove->isEnabled());

    // Another preset type has none of them.
    working()->setPresetTypeId(6501);
    // Called by hand, because the type was changed directly in the working preset and the actions
    // have to be brought up to date for it.
    window->onOutputLayoutChanged();
    for (QAction *each : {addAbove, addBelow, removeAbove, removeBelow})
        EXPECT_FALSE(each->isEnabled()) << each->text().toStdString();
}

// The pictures of the menus' entries, on the light menus of most desktops and on dark ones.
TEST_F(ZubDeveloperWindowTest, MenuPicturesStandOutOnLightAndDarkDesktops)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark desktop" : "light desktop");
        // The scheme is set before the window is built and lasts for the whole pass, so the window
        // is made and measured under the same colours. The window of the previous pass is gone by
        // the next line but one.
        const TestSupport::DesktopScheme desktop(dark);
        window.reset();
        build();
        // A virtual output on either side enables both removals; the working preset keeps them for the next window.
        if (!dark) {
            action(QStringLiteral("Add virtual output above"))->trigger();
            action(QStringLiteral("Add virtual output below"))->trigger();
        }
        ASSERT_TRUE(action(QStringLiteral("Remove virtual output above"))->isEnabled());
        ASSERT_TRUE(action(QStringLiteral("Remove virtual output below"))->isEnabled());
        int measured = 0;
        for (QAction *title : window->menuBar()->actions()) {
            QMenu *menu = title->menu();
            for (QAction *entry : menu->actions()) {
                // Entries without a picture have nothing to measure. Disabled ones are drawn faded
                // on purpose, so they are left out as well.
                if (entry->icon().isNull() || !entry->isEnabled())
                    continue;
                // A picture is not text: WCAG asks 3:1 of graphics that carry meaning.
                EXPECT_GE(TestSupport::menuPictureContrast(menu, entry), 3.0) << entry->text().toStdString();
                ++measured;
            }
            // Closes the menu after its entries have been measured, before the next one is opened.
            menu->hide();
        }
        // New and Open Project, and both removals at least.
        EXPECT_GE(measured, 4);
    }
}

// Outputs on four sums take all eight inputs: a virtual output added to them (on "Device Setting 1") would need a
// ninth, which the preset
// cannot hold. The add is refused in a box and the preset stays as it was.
TEST_F(ZubDeveloperWindowTest, AVirtualOutputThatWouldNeedAnInputTooManyIsRefused)
{
    build();
    // Four sums of two inputs each make the eight inputs.
    const QList<int> sums {Zub::AnalogSum, Zub::AesSum, Zub::UltimoSum12, Zub::UltimoSum34};
    ASSERT_GE(nPresetOutputs(working()), sums.size());
    // Outputs beyond the fourth fall back to AnalogSum, which is in use already, and so they add
    // no further inputs. The assertion below confirms that the total is exactly 8.
    for (int output = 0; output < nPresetOutputs(working()); ++output)
        working()->writeValue(outputAddress(output).child(TuvTags::Inputtype), sums.value(output, Zub::AnalogSum));
    ASSERT_EQ(working()->nChildren(deviceAddress(), TuvTags::Input), 8);
    // The whole preset is kept as XML, so that a partly done add, such as an output without its
    // input, would show as a difference.
    const QByteArray before = PresetXmlWriter::presetToXml(working());

    for (const QString &text :
         {QStringLiteral("Add virtual output below"), QStringLiteral("Add virtual output above")}) {
        SCOPED_TRACE(text.toStdString());
        // A new answerer for each action keeps the count of boxes at one for each refusal.
        DialogAnswerer answerer;
        EXPECT_NO_THROW(action(text)->trigger());
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Warning);
        EXPECT_EQ(PresetXmlWriter::presetToXml(working()), before);
    }
}

TEST_F(ZubDeveloperWindowTest, ANewProjectShowsThePresetTypeOfItsDeviceInActionsAndStatus)
{
    // Device type 154 shares the amplifier description with the default presets but has a preset type of its own:
    // none of the amplifier-only actions. Its presets run in the same image, so its bars are those of every amplifier.
    constexpr int TypeOfItsOwn = 154;
    build();
    window->show();
    QAction *addAbove = action(QStringLiteral("Add virtual output above"));
    QAction *addBelow = action(QStringLiteral("Add virtual output below"));
    // Run twice, after the two ways to get a project of this type. A failed assertion in here
    // leaves only the lambda, so the text in when tells which of the two calls it came from.
    const auto expectTypeOfItsOwn = [&](const char *when) {
        ASSERT_EQ(working()->presetTypeId(), 6503) << when;
        EXPECT_FALSE(addAbove->isEnabled()) << when;
        EXPECT_FALSE(addBelow->isEnabled()) << when;
        EXPECT_TRUE(window->presetStatus()->biquadsBar()->isVisible()) << when;
        EXPECT_TRUE(window->presetStatus()->delayMemBar()->isVisible()) << when;
    };
    ASSERT_TRUE(window->presetStatus()->biquadsBar()->isVisible());

    {
        DialogAnswerer answerer;
        // The answers are used in the order in which the questions come: first what to do about
        // the other device type, then what to do with the changes of the project left.
        answerer.buttons << QStringLiteral("Start a new Project") << QStringLiteral("Discard");
        window->projectManagement()->trySwitchDeviceId(TypeOfItsOwn, [](bool) {});
    }
    ASSERT_EQ(manager->currentDeviceTypeId(), TypeOfItsOwn);
    expectTypeOfItsOwn("after the switch to the device type");

    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Discard");
    // New Project keeps the current device type, so the preset made for it has to be of type 6503
    // again and not of the default type.
    window->projectManagement()->newProject(false);
    ASSERT_EQ(manager->currentDeviceTypeId(), TypeOfItsOwn);
    expectTypeOfItsOwn("after New Project");
}

TEST_F(ZubDeveloperWindowTest, CancelledExportsWriteNothingAndTheCurveExportKeepsItsFolder)
{
    build();
    const QString folder = path(QStringLiteral("curves"));
    QDir().mkpath(folder);
    QSettings().setValue(QStringLiteral("spkExportPath"), folder);
    // No file is queued, so the dialogs are cancelled. The four entries checked below show that
    // each export did ask.
    DialogAnswerer answerer;
    window->exportPresetToBinary();
    window->exportPresetToXml();
    window->exportProjectToBinary();
    window->saveCurves();
    EXPECT_EQ(answerer.kinds(), QStringList({"QFileDialog", "QFileDialog", "QFileDialog", "QFileDialog"}));
    EXPECT_EQ(answerer.fileDialogStarts.last(), folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    EXPECT_EQ(QSettings().value(QStringLiteral("spkExportPath")).toString(), folder);
    // A cancelled dialog must not leave a remembered folder behind.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("binaryPath")));
}

TEST_F(ZubDeveloperWindowTest, TheCurveExportStartsInTheDocumentsFolderWhenItsFolderHasGone)
{
    build();
    // The last curves went to a drive that has been taken away since.
    QSettings().setValue(QStringLiteral("spkExportPath"), path(QStringLiteral("Gone Drive/curves")));
    DialogAnswerer answerer;
    window->saveCurves();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_EQ(answerer.kinds(), QStringList {"QFileDialog"});
    EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(), documents.toStdString());
    // The vanished folder is replaced in the settings too, even though the dialog was cancelled.
    EXPECT_EQ(QSettings().value(QStringLiteral("spkExportPath")).toString().toStdString(), documents.toStdString());
}

TEST_F(ZubDeveloperWindowTest, FailedExportsAreShownInAMessageBox)
{
    build();
    ASSERT_TRUE(curvesComplete());
    // Its parent folders do not exist, so writing fails for all four exports.
    const QString missing = path(QStringLiteral("missing/folder/file"));
    DialogAnswerer answerer;
    // Queued in the order of the calls below: binary preset, XML preset, flash image, folder for
    // the curves.
    answerer.files << missing + QStringLiteral(".bin") << missing + QStringLiteral(".xml")
                   << missing + QStringLiteral(".flash") << missing;
    window->exportPresetToBinary();
    window->exportPresetToXml();
    window->exportProjectToBinary();
    // The flash image is built in the background. Six entries are three file dialogs and three
    // errors; the curve export starts only after them, so the order of the titles is fixed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() >= 6; }, Patience));
    window->saveCurves();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() >= 8; }, Patience));
    EXPECT_EQ(answerer.titles(),
              QStringList({"Export preset as binary", "Error exporting preset", "Export preset as xml",
                           "Error exporting preset", "Export Project to Binary", "Error saving project",
                           "Export Curves as spks", "Error exporting curves"}));
    // The builder's reason under the sentence.
    ASSERT_FALSE(manager->lastExportError().isEmpty());
    // Entry 5 is the third error, as dialogs and errors alternate from 0. The two-argument form of
    // arg() replaces both places in one pass, so a percent sign in the path is not taken for
    // another place.
    EXPECT_EQ(answerer.shown.at(5).text.toStdString(),
              QStringLiteral("Sorry, but the selected project file \"%1.flash\" could not be written.\n\n%2")
                  .arg(missing, manager->lastExportError())
                  .toStdString());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("binaryPath")));
    EXPECT_FALSE(window->busyOverlay()->isVisible());
}

// A folder named with characters that look like markup: every failure names the file as it is.
TEST_F(ZubDeveloperWindowTest, FailedExportsShowThePathAsItIs)
{
    build();
    ASSERT_TRUE(curvesComplete());
    const QString missing = path(QStringLiteral("missing/<b>folder</b> & <A>/file"));
    DialogAnswerer answerer;
    QStringList seen;
    // Takes the text from the box's label while the box is open. Qt names that label
    // "qt_msgbox_label"; what it displays differs from the raw text when markup is interpreted.
    answerer.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    answerer.files << missing + QStringLiteral(".bin") << missing + QStringLiteral(".xml")
                   << missing + QStringLiteral(".flash") << missing;
    window->exportPresetToBinary();
    window->exportPresetToXml();
    window->exportProjectToBinary();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen.size() >= 3; }, Patience));
    window->saveCurves();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return seen.size() >= 4; }, Patience));
    // The closing quote is part of the suffix, so the path has to be shown whole up to its end.
    const QString suffixes[]
        = {QStringLiteral(".bin\""), QStringLiteral(".xml\""), QStringLiteral(".flash\""), QStringLiteral("\"")};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(seen.at(k).contains(QLatin1Char('"') + missing + suffixes[k])) << seen.at(k).toStdString();
}

// A preset export from the menu while the working preset's new name is still in the list's name field: the menu
// leaves the field open, and the file dialog ends the edit only once it shows. The file is proposed under the name
// the list shows, the one the file holds.
struct TypedNameExportCase
{
    const char *name;
    // A pointer to the member function, so that one test body can run both exports.
    void (ZubDeveloperWindow::*exportPreset)();
    const char *extension;
    // Reads the exported file back and returns the preset's name in it, or an empty string if the
    // file cannot be read.
    std::function<QString(const QString &)> nameInFile;
};

// GoogleTest finds this function by the argument's type and prints the case's name; without it a
// failure would list the raw bytes of the struct.
void PrintTo(const TypedNameExportCase &c, std::ostream *os)
{
    *os << c.name;
}

class TypedNameExportTest : public ZubDeveloperWindowTest, public testing::WithParamInterface<TypedNameExportCase>
{
};

TEST_P(TypedNameExportTest, TheFileIsProposedAndWrittenUnderTheTypedName)
{
    const TypedNameExportCase &c = GetParam();
    startWithRows();
    build();
    window->show();
    QApplication::setActiveWindow(window.get());
    // Keyboard input and focus need an active window; without one the typed name might not reach
    // the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ZubPresetListView *list = window->presetOverview()->ui()->presetList;
    list->setCurrentRow(1);
    ASSERT_EQ(manager->workingPresetAddr().row, 1);
    // With the designs finished, no pending design is left to delay the export.
    ASSERT_TRUE(firsComplete());
    list->edit(list->currentIndex());
    auto *editor = list->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Stadium"));
    // Still the old name: the typed text is in the field and has not been taken over yet, which is
    // the state the test needs.
    ASSERT_EQ(manager->workingPresetName(), QStringLiteral("A"));
    const QString folder = path(QStringLiteral("exports"));
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("Stadium.") + QLatin1String(c.extension));
    DialogAnswerer answerer;
    answerer.files << file;

    (window.get()->*c.exportPreset)();

    // The proposal is checked as well as the result, since it has to be made from the name after
    // the edit has ended, not from the old "A".
    ASSERT_EQ(answerer.fileDialogProposals.size(), 1);
    EXPECT_EQ(QFileInfo(answerer.fileDialogProposals.at(0)).fileName().toStdString(),
              std::string("Stadium.") + c.extension);
    EXPECT_EQ(presets()->presetName(1).toStdString(), "Stadium");
    EXPECT_EQ(c.nameInFile(file).toStdString(), "Stadium");
}

const TypedNameExportCase TypedNameExportCases[] = {
    {"Xml", &ZubDeveloperWindow::exportPresetToXml, "xml",
     [](const QString &file) {
         // A file that gives no preset ends as an empty name, so it fails the comparison instead
         // of crashing the test.
         QFile xml(file);
         const std::unique_ptr<DevicePreset> read(
             PresetXmlReader::buildPreset(&xml, &ApplicationRepository::repository()));
         return read ? read->getName() : QString();
     }},
    {"Binary", &ZubDeveloperWindow::exportPresetToBinary, "bin",
     [](const QString &file) {
         // The binary import reports errors by an exception. It is turned into an empty name, so
         // that both cases fail in the same way.
         try {
             const std::unique_ptr<DevicePreset> read
                 = BinaryFileImportExport(&ApplicationRepository::repository()).importFromFile(file);
             return read ? read->getName() : QString();
         } catch (const QelException &) {
             return QString();
         }
     }},
};

// The case's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(MenuExports, TypedNameExportTest, testing::ValuesIn(TypedNameExportCases),
                         [](const testing::TestParamInfo<TypedNameExportCase> &info) { return info.param.name; });

TEST_F(ZubDeveloperWindowTest, AFlashImageWithoutItsToolSaysWhy)
{
    build();
    // An application folder without the S-record tool, and nowhere else to look.
    ToolLocator nowhere;
    nowhere.setApplicationFolder(path(QStringLiteral("empty")));
    nowhere.setProgramSearchPaths({});
    manager->setFlashToolLocator(nowhere);
    DialogAnswerer answerer;
    // Queued without an extension; the texts below expect ".flash" to have been added to it.
    answerer.files << path(QStringLiteral("image"));
    window->exportProjectToBinary();
    // Two entries are the file dialog and the error. The error comes later, after the build in the
    // background has ended.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() >= 2; }, Patience));
    EXPECT_EQ(answerer.shown.at(1).title, QStringLiteral("Error saving project"));
    const QString text = answerer.shown.at(1).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Sorry, but the selected project file \"%1\" could not be written.")
                                    .arg(path(QStringLiteral("image.flash")))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("srec_cat"))) << text.toStdString();
    // The failure must not leave an empty or partial image behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("image.flash"))));
}

// The flash starts from the menu while the name of a new preset is still being typed: the name ends first, so that
// the new preset is one of the project's stored presets that go into the module.
TEST_F(ZubDeveloperWindowTest, AFlashWhileANewPresetIsNamedTakesItAlong)
{
    FlashToolFolder tools;
    ASSERT_TRUE(tools.isReady());
    // Set up by hand, because the size of the chip is given to the manager's constructor. As a
    // manager then exists, build() opens the window over this one.
    project = openWorking();
    project->setDeviceTypeId(AmplifierType);
    manager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(),
                                              FlashToolFolder::ChipMbit);
    manager->setFlashToolLocator(tools.locator());
    build();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(firsComplete());
    window->presetOverview()->startAddingNewClonedPreset();
    // The new row exists in the list but is not stored yet; it waits for its name.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return presets()->isNewRowPending(); }, Patience));
    auto *editor = window->presetOverview()->ui()->presetList->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("New"));

    QString log;
    DialogAnswerer answerer;
    // Called for modal windows that are not message or file dialogs. It leaves the log box alone
    // until the flash has finished, then keeps the log and presses the button so that the action
    // can return.
    answerer.otherModals = [&log](QWidget *modal) {
        auto *box = qobject_cast<FlashLogBox *>(modal);
        if (!box || !box->isFinished())
            return;
        log = box->logView()->toPlainText();
        box->button()->click();
    };
    action(QStringLiteral("Flash Project to (non-USB) DSP-module..."))->trigger();

    EXPECT_TRUE(log.endsWith(QLatin1String("Flash finished successfully."))) << log.toStdString();
    // The pending row has become a stored one: row 1 with the typed name, next to the single row
    // of the new project.
    EXPECT_FALSE(presets()->isNewRowPending());
    ASSERT_EQ(presets()->rowCount(), 2);
    EXPECT_EQ(presets()->presetName(1), QStringLiteral("New"));
}

// The session ends (the desktop logs out, the application is told to quit) while a value is still being typed in a
// field that takes it only when the edit ends: it is what the user saw last, so the working project keeps it.
struct TypedAtQuitCase
{
    // One case names a field that takes its value when the edit ends, the text to type and the way
    // to read the value back from the project.
    const char *name;
    std::function<QWidget *(ZubDeveloperWindow *)> field;
    const char *typed;
    // What the project holds where the field writes.
    std::function<QString(const DbManager *)> stored;
};

// Lets GoogleTest print the case's name in place of the bytes of its functions.
void PrintTo(const TypedAtQuitCase &c, std::ostream *os)
{
    *os << c.name;
}

class TypedAtQuitTest : public ZubDeveloperWindowTest, public testing::WithParamInterface<TypedAtQuitCase>
{
};

TEST_P(TypedAtQuitTest, ReachesTheWorkingProject)
{
    const TypedAtQuitCase &c = GetParam();
    startWithRows();
    build();
    select(1);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(firsComplete());
    QWidget *field = c.field(window.get());
    ASSERT_NE(field, nullptr);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    // Ctrl+A selects the old contents, so that the typed text replaces them and is not appended.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QLatin1String(c.typed));
    // Checked before the quit, so that a field which stores its value at each key press would not
    // make the test pass by itself.
    ASSERT_NE(c.stored(project.get()), QLatin1String(c.typed));

    // The signal is raised by name, as the application would on quitting, but the application goes
    // on running and the result can be examined.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    // Read through a separate view of the project file, so that a value kept only in memory does
    // not count.
    EXPECT_EQ(c.stored(fileView().get()), QLatin1String(c.typed));
}

const TypedAtQuitCase TypedAtQuitCases[] = {
    {"OutputDelay",
     [](ZubDeveloperWindow *w) -> QWidget * {
         // The pane has to be the current tab, or its field could not take the focus.
         w->presetEditor()->setCurrentWidget(w->eqConfigWidget()->parentWidget());
         return w->eqConfigWidget()->outputDelayEditors().at(0)->delaySamplesBox;
     },
     "96",
     [](const DbManager *view) {
         // Row 1 is the row that the test selected before typing. The stored number is compared as
         // text with the typed "96".
         return view->presetListModel()
             ->preset(1, false)
             ->readValue(outputAddress(0).child(TuvTags::PostFirDelay))
             .toString();
     }},
    {"ModelName", [](ZubDeveloperWindow *w) -> QWidget * { return w->presetOverview()->ui()->modelNameEdit; },
     "Typed", [](const DbManager *view) { return view->projectSettings()->modelName(); }},
    {"NewPresetName",
     [](ZubDeveloperWindow *w) -> QWidget * {
         // Starting a new preset opens the name field in the list, so the field is looked up only
         // afterwards.
         w->presetOverview()->startAddingNewClonedPreset();
         return w->presetOverview()->ui()->presetList->findChild<QLineEdit *>();
     },
     "New",
     [](const DbManager *view) {
         const PresetListSqlModel *presets = view->presetListModel();
         // The project starts with three rows, so the named preset is row 3. Until it is stored
         // the result is an empty string, which keeps the check before the quit true.
         return presets->rowCount() > 3 ? presets->presetName(3) : QString();
     }},
};

// Runs the test once for each field, with the case's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Fields, TypedAtQuitTest, testing::ValuesIn(TypedAtQuitCases),
                         [](const testing::TestParamInfo<TypedAtQuitCase> &info) { return info.param.name; });

// A field of another window is not the developer window's to end at quit: a controller's new preset name, ended,
// would store a preset on the amplifier while the application goes.
TEST_F(ZubDeveloperWindowTest, AtQuitAFieldOfAnotherWindowKeepsItsEdit)
{
    startWithRows();
    build();
    window->show();
    QWidget other;
    // Owned by the other window, which is a local variable and deletes the field at the end of the
    // test.
    auto *name = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    QTest::keyClicks(name, QStringLiteral("Preset"));
    // Connected after the typing, so that it counts just what the quit brings about.
    QSignalSpy ended(name, &QLineEdit::editingFinished);

    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(name->hasFocus());
}

TEST_F(ZubDeveloperWindowTest, OpeningAnotherProjectWhileAWriteWaitsNamesThePresetAndProjectWhoseChangesWentAway)
{
    startWithRows();
    build();
    ProjectManagementUI *projects = window->projectManagement();
    const QString first = path(QStringLiteral("first.zubp"));
    ASSERT_TRUE(project->writeProject(first));
    // Makes "first" the current project; its name has to appear in the message about the dropped
    // changes.
    projects->setCurrentProjectIfExists(QFileInfo(first), false);
    // Another project whose presets have names of their own.
    const QString other = path(QStringLiteral("other.zubp"));
    ASSERT_TRUE(project->writeProject(other));
    // Renames the presets in the other file, so that a message naming the wrong project's row
    // would read "Other ..." and be noticed. The final SELECT makes a successful run print
    // something, so empty output means failure.
    ASSERT_FALSE(sqliteCli(other, {QStringLiteral("UPDATE presets SET name = 'Other ' || id; SELECT 1;")}).isEmpty());
    select(1);
    ASSERT_TRUE(firsComplete());

    // The pool's threads are held: the switch to the next row waits for the design.
    HeldPool held;
    // An edit, a design that cannot finish and a move to row 2 leave the write of row 1 waiting,
    // which the assertion below confirms.
    working()->writeValue(gain(0), -3.0);
    redesign();
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 2});
    ASSERT_TRUE(manager->isWritePending());
    DialogAnswerer answerer;
    // Answers the question about the unsaved changes of "first"; the file dialog then gets the
    // other project.
    answerer.buttons << QStringLiteral("Discard");
    answerer.files << other;
    projects->openProject();
    // The designs may finish only now, after the opening has been asked for, so the two really
    // overlap.
    held.letGo();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return projects->currentProjectFileName() == other; }, Patience));
    EXPECT_FALSE(answerer.titles().contains(QStringLiteral("Error Saving Preset")))
        << answerer.titles().join(QLatin1Char('|')).toStdString();
    const int dropped = answerer.titles().indexOf(QStringLiteral("Preset Changes Dropped"));
    ASSERT_GE(dropped, 0) << answerer.titles().join(QLatin1Char('|')).toStdString();
    const QString text = answerer.shown.at(dropped).text;
    // Row 1 of the first project is called "A". The name has to be the one from before the rows
    // were exchanged.
    EXPECT_TRUE(text.contains(QStringLiteral("\"A\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"first\""))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Other"))) << text.toStdString();
    EXPECT_EQ(answerer.shown.at(dropped).icon, QMessageBox::Warning);
    EXPECT_FALSE(manager->isWritePending());
    EXPECT_FALSE(window->busyOverlay()->isVisible());
}

// What the panes set reaches the project file: saved under a new name, cleared away and opened again, the project's
// preset holds every edit.
TEST_F(ZubDeveloperWindowTest, PaneEditsSurviveSaveAsANewProjectAndReopening)
{
    startWithRows();
    build();
    select(1);
    ASSERT_TRUE(curvesComplete());
    // Listed in the order of the five clicks and settings below. The entries lie in four panes'
    // worth of controls but in one preset, so they can be checked in one loop.
    const QList<TreeItemAddress> edited {
        outputAddress(0).child(TuvTags::IsSpecial),
        deviceAddress().child(TuvTags::Input, 0).child(TuvTags::Gain),
        gain(0),
        outputAddress(1).child(TuvTags::Mute),
        outputAddress(0).child(TuvTags::PhaseInversion),
    };
    for (const TreeItemAddress &address : edited)
        ASSERT_TRUE(working()->hasAddress(address)) << address.toString().toStdString();
    window->inputConfigWidget()->userControlBoxes().at(0)->click();
    window->eqConfigWidget()->inputGainBoxes().at(0)->setValue(2.5);
    window->eqConfigWidget()->outputGainBoxes().at(0)->setValue(-4.5);
    window->eqConfigWidget()->muteButtons().at(1)->click();
    window->crossoverConfigWidget()->invertButtons().at(0)->click();
    QVariantList values;
    // The expected values are read back from the working preset, so the test does not depend on
    // how a control turns its state into a stored value.
    for (const TreeItemAddress &address : edited)
        values << working()->readValue(address);
    const std::unique_ptr<DevicePreset> before = presets()->preset(1, false);
    // Each edit has to differ from what is still stored. An edit that changed nothing would seem
    // to survive the round trip without proving it.
    for (int k = 0; k < edited.size(); ++k)
        ASSERT_NE(before->readValue(edited.at(k)), values.at(k)) << edited.at(k).toString().toStdString();

    ProjectManagementUI *projects = window->projectManagement();
    const QString file = path(QStringLiteral("edited.zubp"));
    {
        DialogAnswerer answerer;
        answerer.files << file;
        projects->saveProjectAs();
        // The save may have to wait for designs, so it has finished only when the new file has
        // become the current project.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return projects->currentProjectFileName() == QFileInfo(file).absoluteFilePath(); }, Patience));
    }
    EXPECT_FALSE(projects->isProjectDirty());
    // Puts an empty project with a single row in between, so the values found after opening come
    // from the file.
    projects->newProject(false);
    ASSERT_EQ(presets()->rowCount(), 1);

    DialogAnswerer answerer;
    ASSERT_EQ(projects->tryOpenFile(file), ProjectManagementUI::Opened);
    ASSERT_EQ(presets()->rowCount(), 3);
    select(1);
    for (int k = 0; k < edited.size(); ++k) {
        // Checked twice: in the working preset made by the selection and in the list's own row.
        EXPECT_EQ(working()->readValue(edited.at(k)), values.at(k)) << edited.at(k).toString().toStdString();
        EXPECT_EQ(presets()->presetRef(1)->readValue(edited.at(k)), values.at(k))
            << edited.at(k).toString().toStdString();
    }
}

// A preset selected with FIRs marked for a new design (after a copy into it) stores its completed designs when it is
// left; leaving it because another project opens must not store it into the opened project's row of that number.
TEST_F(ZubDeveloperWindowTest, OpeningAProjectKeepsItsRowsFromTheUnstoredDesignsOfThePresetLeft)
{
    startWithRows();
    build();
    // Changes a stored row without going through the working preset. With markDesign set, the
    // crossover FIR of output 0 is marked for a new design by an algorithm id of 0.
    const auto storeRow = [this](int row, double gainDb, bool markDesign) {
        const std::unique_ptr<DevicePreset> preset = presets()->preset(row, false);
        preset->writeValue(gain(0), gainDb);
        TreeItem *crossover = preset->itemForAddress(outputAddress(0).child(TuvTags::CrossoverFir));
        crossover->setChildDataFromVariant(TuvTags::Active, true);
        if (markDesign)
            crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
        return presets()->savePresetToRow(row, preset.get());
    };
    // The project to open holds -7 dB in its last row.
    ASSERT_TRUE(storeRow(2, -7.0, false));
    const QString other = path(QStringLiteral("other.zubp"));
    ASSERT_TRUE(project->writeProject(other));
    // The working project's last row, marked for a new design, is selected and designed, but not edited.
    ASSERT_TRUE(storeRow(2, 0.0, true));
    select(2);
    ASSERT_TRUE(firsComplete());
    // The state that matters: not edited by the user, yet holding completed designs that are to be
    // stored when the preset is left.
    ASSERT_FALSE(manager->isWorkingPresetDirty());
    ASSERT_FALSE(PresetManager::outputsAwaitingFirDesign(working()).isEmpty());

    DialogAnswerer answerer;
    ASSERT_EQ(window->projectManagement()->tryOpenFile(other), ProjectManagementUI::Opened);
    ASSERT_TRUE(firsComplete());
    ASSERT_EQ(presets()->rowCount(), 3);
    // The left preset had 0 dB in row 2 and the opened project has -7 dB there. Reading 0 would
    // mean that the old preset was stored by its row number into the new project.
    EXPECT_EQ(presets()->presetRef(2)->readValue(gain(0)).toDouble(), -7.0);
    // The file is checked too, since a wrong write could reach it without showing in the loaded
    // model.
    const std::unique_ptr<DbManager> view = fileView();
    EXPECT_EQ(view->presetListModel()->presetRef(2)->readValue(gain(0)).toDouble(), -7.0);
}

TEST_F(ZubDeveloperWindowTest, ACurveExportFillsTheChosenFolder)
{
    build();
    const QString folder = path(QStringLiteral("spks"));
    DialogAnswerer answerer;
    answerer.files << folder;
    window->saveCurves();
    // The export goes on after saveCurves() has returned, so the folder is read only once the
    // writer has finished.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->curveWriter()->isSaving(); }, Patience));
    EXPECT_FALSE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(answerer.kinds(), QStringList {QStringLiteral("QFileDialog")});
}

// A write-back asked for from another window (a project upload, the console's export) while a curve export waits
// for its curves: both wait for the FIR design, and the write-back ends first. The window stays blocked until the
// curves are written too.
TEST_F(ZubDeveloperWindowTest, AWriteBackEndingDuringACurveExportLeavesTheWindowBlocked)
{
    startWithRows();
    build();
    select(1);
    ASSERT_TRUE(curvesComplete());
    // Holds the pool's threads, so that the design caused by the new gain cannot finish before
    // both operations are waiting for it.
    HeldPool held;
    working()->writeValue(gain(0), -3.0);
    DialogAnswerer answerer;
    answerer.files << path(QStringLiteral("spks"));
    window->saveCurves();
    ASSERT_TRUE(window->curveWriter()->isSaving());
    // The window is not shown, so isVisible() would be false in any case. isHidden() tells whether
    // the overlay itself was switched on.
    ASSERT_FALSE(window->busyOverlay()->isHidden());

    int writeBacks = 0;
    bool exportRunningAfterWriteBack = false;
    bool blockedAfterWriteBack = false;
    // Connected after the window's own connection, so it sees the overlay as the write-back's end left it.
    QObject::connect(manager.get(), &PresetManager::finishedSavingPreset, window.get(), [&] {
        ++writeBacks;
        exportRunningAfterWriteBack = window->curveWriter()->isSaving();
        blockedAfterWriteBack = !window->busyOverlay()->isHidden();
    });
    bool written = false;
    // Asks for the write-back from outside the window. The first function is called on success; no
    // handler is given for a failure.
    manager->writeWorkingPresetChangesToDbIfNeeded([&written] { written = true; }, nullptr);
    // Releases the design on which both depend.
    held.letGo();

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !window->curveWriter()->isSaving(); }, Patience));
    ASSERT_TRUE(written);
    // Exactly one write-back, and it ended while the export was still running. Otherwise the
    // recorded overlay state would not belong to the overlap that the test is about.
    ASSERT_EQ(writeBacks, 1);
    ASSERT_TRUE(exportRunningAfterWriteBack);
    EXPECT_TRUE(blockedAfterWriteBack);
    EXPECT_TRUE(window->busyOverlay()->isHidden());
    EXPECT_FALSE(QDir(path(QStringLiteral("spks"))).entryList(QDir::Files).isEmpty());
}

TEST_F(ZubDeveloperWindowTest, AFailedWriteBackAppearsAsAnErrorBox)
{
    build();
    DialogAnswerer answerer;
    // The signal is emitted directly, so no real write error is needed. The box has been shown and
    // answered by the time emit returns.
    emit manager->savingPresetFailed(QStringLiteral("A"), QStringLiteral("disk full"));
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.at(0).title, QStringLiteral("Error Saving Preset"));
    EXPECT_TRUE(answerer.shown.at(0).text.contains(QLatin1String("disk full")));
}

// Preset names are free text: the write-back boxes show one that looks like markup as it is.
TEST_F(ZubDeveloperWindowTest, WriteBackBoxesShowThePresetNameAsItIs)
{
    build();
    DialogAnswerer answerer;
    QStringList seen;
    answerer.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    const QString name = QStringLiteral("<b>Stage</b> & <A>");
    // Three signals lead to three boxes, and the name is put into each of them separately, so all
    // three texts are checked.
    emit manager->savingPresetFailed(name, QStringLiteral("disk full"));
    emit manager->pendingWriteDropped(name, QStringLiteral("the project was closed"));
    emit manager->firDesignsFailed(name, QStringLiteral("Out 1"));
    // One text for each signal, in the order of emission; the comparisons below rely on that
    // order.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(seen.at(0).startsWith(QStringLiteral("The changes of the preset \"%1\" could not be written to the "
                                                     "project: disk full\n\n")
                                          .arg(name)))
        << seen.at(0).toStdString();
    EXPECT_EQ(seen.at(1),
              QStringLiteral("The changes of the preset \"%1\" were not written: the project was closed").arg(name));
    EXPECT_TRUE(seen.at(2).startsWith(
        QStringLiteral("The preset \"%1\" was saved, but the FIR design failed for\nOut 1\n\n").arg(name)))
        << seen.at(2).toStdString();
}

} // namespace
