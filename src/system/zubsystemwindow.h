#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

class AbstractPersistentObject;
class DeviceObject;
class ExtendedBusyAnimation;
class ListenerObject;
class ListenerObjectEditor;
class QAction;
class QSplitter;
class QTabWidget;
class ScenarioDbManager;
class Simulation;
class ZubDeviceManager;

// The main window of the loudspeaker-system designer: the editor panes in tabs on the left, the top view with the
// rigging plot above the spectrum and side view on the right, the "&File" and "&Scenario" menus, and the project
// title in the window title. It owns the prediction engine and every pane; the project database manager, the
// device manager and the speaker-definition window are the caller's.
//
// Panes and dialogs that are built elsewhere are hosted: each has one member below and one place in
// createHostedParts() where it is made, and stands in as a labelled placeholder until then.
class ZubSystemWindow : public QMainWindow
{
    Q_OBJECT
public:
    ZubSystemWindow(ScenarioDbManager *project, ZubDeviceManager *devices, QWidget *speakerDefinitions,
                    QWidget *parent = nullptr);
    ~ZubSystemWindow() override;

    // The window title of a project title (empty without a project file) and its unsaved-changes flag.
    static QString titleFor(const QString &projectTitle, bool unsaved);

    bool tryOpenProject(const QString &path);
    QList<QAction *> buildAddDeviceActions();
    QList<QAction *> buildAddListenerObjectActions();

    void showListener(ListenerObject *object);
    void showDevice(DeviceObject *object);
    void updateSpeakerViewVisibility();
    void updateCurrentObject();
    void onProjectStateChanged();
    void generateReport();

    Simulation *simulation() const { return m_simulation; }
    ListenerObjectEditor *listenerObjectEditor() const { return m_listenerEditor; }
    // What the views show as current: the object of the device or listener editor while its tab is current.
    AbstractPersistentObject *currentObject() const;

private:
    void createHostedParts();
    void initMenus();
    void setViewsCurrentObject(AbstractPersistentObject *object);
    // The device the device editor shows (null for none).
    AbstractPersistentObject *currentDevice() const;
    // The project management's current project title and unsaved-changes flag.
    QString projectTitle() const;
    bool hasUnsavedChanges() const;
    // Writes the report; false when it failed.
    bool writeReport(const QString &path);
    static QWidget *placeholder(const QString &objectName, const QString &text, QWidget *parent);

    QAction *m_propertiesAction;
    ScenarioDbManager *m_project;
    Simulation *m_simulation;
    QPointer<QWidget> m_speakerDefinitions;
    ZubDeviceManager *m_devices;

    // Hosted: ScenarioPropertiesDialog(project, this).
    QWidget *m_propertiesDialog = nullptr;
    // Hosted: SystemProjectManagementUI(project, this), with its "Recent Projects" menu.
    QObject *m_projectManagement = nullptr;

    QSplitter *m_mainSplitter;
    QTabWidget *m_editorTabs;
    QTabWidget *m_viewTabs;
    ExtendedBusyAnimation *m_busy = nullptr;
    QAction *m_saveAction = nullptr;

    ListenerObjectEditor *m_listenerEditor = nullptr;
    // Hosted: DeviceEditor(project, EQ table model, mapper, connected devices, auto splay, simulation, spectrum,
    // device actions).
    QWidget *m_deviceEditor = nullptr;
    // Hosted: TopViewWidget(project, simulation, this).
    QWidget *m_topView = nullptr;
    // Hosted: SideViewWidget(project, simulation, this).
    QWidget *m_sideView = nullptr;
    // Hosted: Spectrum(project, EQ table model, simulation, this).
    QWidget *m_spectrum = nullptr;
    // Hosted: RiggingPlot(this) with its RiggingPlotControl.
    QWidget *m_riggingPlot = nullptr;
    // Hosted: ScenarioEditor, RoutingEditor, AutoEqEditor.
    QWidget *m_scenarioEditor = nullptr;
    QWidget *m_routingEditor = nullptr;
    QWidget *m_autoEqEditor = nullptr;

    // Until the device editor is hosted, the device last shown through showDevice.
    QPointer<AbstractPersistentObject> m_shownDevice;
    QPointer<AbstractPersistentObject> m_currentObject;
};
