#pragma once

#include "preset/deviceconfigrepo.h"
#include "signalflow/signalflow.h"
#include "zubdeveloper/window/selectedinputsource.h"

#include <QMainWindow>

#include <array>

class AbstractConfigurationWidget;
class BasicConfigurationWidget;
class CrossoverConfigurationWidget;
class CurveWriter;
class DbManager;
class EqConfigurationWidget;
class InputConfigurationWidget;
class LimiterConfigurationWidget;
class DemoDeviceEditorDialog;
class ExportVk5GroupBox;
class GlassOverlay;
class PlotGroup;
class PresetManager;
class PresetOverviewWidget;
class ProjectManagementUI;
class QAction;
class QGroupBox;
class QMenu;
class QTabWidget;
class ResourceOverviewWidget;
class RoutingSimulation;
class SignalFlowWindow;
class ZUBDeviceConfigRepo;
class ZubChannelEditor;
class ZubDeviceManager;

// The preset developer's main window: the project panel, the preset editor with one tab per configuration pane and
// the plot view side by side, the signal flow in a window of its own and a busy overlay over everything while
// presets or curves are written. Built once per run; closing only hides it.
class ZubDeveloperWindow : public QMainWindow, public SelectedInputSource
{
    Q_OBJECT

public:
    // Tab order of the configuration panes in the preset editor.
    enum PaneTab { InputsTab = 0, SpeakersTab = 1, CrossoverTab = 2, EqTab = 3, LimiterTab = 4 };

    // None of the objects is owned. The developer mode adds the Developer menu.
    ZubDeveloperWindow(ZUBDeviceConfigRepo *repo, DbManager *project, PresetManager *presets,
                       ZubDeviceManager *devices, bool developerMode, QWidget *parent = nullptr);
    ~ZubDeveloperWindow() override;

    bool isDeveloperMode() const { return m_developerMode; }
    double scale() const { return m_scale; }

    // "<application> Designer" alone without a project title, else with the title in front, starred when dirty.
    static QString windowTitleFor(const QString &projectTitle, bool dirty);
    // Whether a pane's tab can be used for the device type and a working preset bound to a device.
    static bool isTabEnabled(int tab, DeviceConfigRepo::DeviceTypeId deviceType, bool deviceBound);
    // The signal-flow component that shows the tab's subject; paneIndex is the pane's current output or input.
    static SignalFlow::ComponentId componentForTab(int tab, int paneIndex);
    // The tab that edits a component chosen in the signal flow; -1 for components no pane edits.
    static int tabForComponent(SignalFlow::ComponentType type);
    // The pane of a PaneTab, built when first shown or asked for; null for other values. The preset editor's tabs
    // are hosts that receive their pane then, so that opening the window builds only the pane that is shown.
    AbstractConfigurationWidget *pane(int tab);
    // Whether the pane of the PaneTab has been built yet.
    bool isPaneBuilt(int tab) const;
    // The PaneTab of the preset editor's tab at the index, or -1.
    int paneTabAt(int index) const;

    int currentlySelectedInput() const override;
    QMetaObject::Connection connectSelectedInputChanged(QObject *context, std::function<void()> changed) override;

    void updateSignalFlowActiveComponent();
    void updateSignalFlowComponentTypes();
    void onSignalFlowActiveComponentChanged(const SignalFlow::ComponentId &id);
    void onProjectStateChanged();
    void updateUIStructure();
    void updateWindowSizeRestrictions();
    // A designed minimum size, scaled with the font and bounded by the screen the window is on.
    QSize minimumOnScreen(int width, int height) const;
    void onOutputLayoutChanged();
    void updateExportDddActionState();
    void changeVirtualOutputNumber(bool add, bool above);

    // A write-back of the working preset failed: the developer learns that the edits are not in the project.
    void showSavingPresetError(const QString &presetName, const QString &error);
    // A write-back that waited for the FIR design was given up with the project it belonged to.
    void showDroppedWrite(const QString &presetName, const QString &reason);
    // A write-back stored the preset without the FIR designs that failed.
    void showFailedDesigns(const QString &presetName, const QString &failures);

    // The panes, each built when first asked for.
    BasicConfigurationWidget *speakersPane();
    InputConfigurationWidget *inputConfigWidget();
    CrossoverConfigurationWidget *crossoverConfigWidget();
    EqConfigurationWidget *eqConfigWidget();
    LimiterConfigurationWidget *limiterConfigWidget();
    PlotGroup *plotGroup() const { return m_plotGroup; }
    QTabWidget *presetEditor() const { return m_presetEditor; }
    QWidget *projectPanel() const { return m_projectPanel; }
    QGroupBox *projectBox() const { return m_projectBox; }
    QGroupBox *outputRoutingBox() const { return m_outputRoutingBox; }
    // Null until the "Output Routing" box is first shown.
    ZubChannelEditor *channelEditor() const { return m_channelEditor; }
    ExportVk5GroupBox *vk5Box() const { return m_vk5Box; }
    ResourceOverviewWidget *presetStatus() const { return m_presetStatus; }
    GlassOverlay *busyOverlay() const { return m_overlay; }
    // Both are built when first shown or asked for.
    SignalFlowWindow *signalFlowWindow();
    DemoDeviceEditorDialog *demoDeviceEditor();
    CurveWriter *curveWriter() const { return m_curveWriter; }
    ProjectManagementUI *projectManagement() const { return m_projectManagement; }
    PresetOverviewWidget *presetOverview() const { return m_presetOverview; }
    // The window's actions by their menu text.
    QAction *action(const QString &text) const;

signals:
    void currentlySelectedInputChanged();

public slots:
    void exportPresetToBinary();
    void exportPresetToXml();
    void saveStateToSettings() const;
    void restoreStateFromSettings();
    void saveCurves();
    void exportProjectToBinary();
    void flashProject();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createMenus(bool developerMode);
    void buildLayout();
    void connectSignals();
    void watchStartupMarker();
    bool isWorkingPresetDeviceBound() const;
    void hostPanes();
    AbstractConfigurationWidget *buildPane(int tab, QWidget *host);
    // The current output tab (or, for EQ / Gain, the current input) of the pane of the PaneTab; -1 without one.
    int paneIndex(int tab) const;
    void reportFailure(const QString &title, const QString &text);

    ZUBDeviceConfigRepo *m_repo;
    DbManager *m_database;
    PresetManager *m_presetManager;
    ZubDeviceManager *m_deviceManager;
    RoutingSimulation *m_simulation;
    bool m_developerMode;
    double m_scale = 1.0;

    CurveWriter *m_curveWriter;
    ProjectManagementUI *m_projectManagement;
    PresetOverviewWidget *m_presetOverview = nullptr;
    QGroupBox *m_outputRoutingBox = nullptr;
    ZubChannelEditor *m_channelEditor = nullptr;
    ExportVk5GroupBox *m_vk5Box = nullptr;
    QGroupBox *m_projectBox = nullptr;
    ResourceOverviewWidget *m_presetStatus = nullptr;
    QTabWidget *m_presetEditor = nullptr;
    // Indexed by PaneTab; the preset editor shows them in this order, each inside its tab's host.
    std::array<AbstractConfigurationWidget *, LimiterTab + 1> m_panes {};
    std::array<QWidget *, LimiterTab + 1> m_paneHosts {};
    BasicConfigurationWidget *m_speakersPane = nullptr;
    InputConfigurationWidget *m_inputPane = nullptr;
    CrossoverConfigurationWidget *m_crossoverPane = nullptr;
    EqConfigurationWidget *m_eqPane = nullptr;
    LimiterConfigurationWidget *m_limiterPane = nullptr;
    QWidget *m_projectPanel = nullptr;
    PlotGroup *m_plotGroup = nullptr;
    GlassOverlay *m_overlay;
    DemoDeviceEditorDialog *m_demoDeviceEditor = nullptr;
    SignalFlowWindow *m_signalFlowWindow = nullptr;

    QAction *m_saveProjectAction;
    QAction *m_flashProjectAction;
    QAction *m_exportProjectToBinaryAction;
    QAction *m_exportDddAction = nullptr;
    QAction *m_projectViewAction = nullptr;
    QAction *m_presetEditorViewAction = nullptr;
    QAction *m_plotViewAction = nullptr;
    QAction *m_signalFlowAction = nullptr;
    QAction *m_addAboveAction = nullptr;
    QAction *m_addBelowAction = nullptr;
    QAction *m_removeAboveAction = nullptr;
    QAction *m_removeBelowAction = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_deviceMenu = nullptr;
    QMenu *m_windowMenu = nullptr;
    QMenu *m_presetMenu = nullptr;
};
