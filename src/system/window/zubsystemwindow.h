#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

class AbstractPersistentObject;
class AddConnectedDevicesDialog;
class AddDspDialog;
class AddSpeakerSystemDialog;
class AutoEqEditor;
class AutoSplayAlgorithm;
class DeviceEditor;
class DeviceMapper;
class DeviceObject;
class DspLibrary;
class DynamicEqTableModel;
class RiggingPlot;
class RiggingPlotControl;
class RoutingEditor;
class ScenarioEditor;
class ScenarioPropertiesDialog;
class SideViewWidget;
class Spectrum;
class SystemConnectedDevicesModel;
class SystemProjectManagementUI;
class TopViewWidget;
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

protected:
    // Keeps the window's geometry and splitter sizes for the next run (also kept when the application quits).
    void closeEvent(QCloseEvent *event) override;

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

    QAction *m_propertiesAction;
    ScenarioDbManager *m_project;
    Simulation *m_simulation;
    QPointer<QWidget> m_speakerDefinitions;
    ZubDeviceManager *m_devices;

    ScenarioPropertiesDialog *m_propertiesDialog = nullptr;
    SystemProjectManagementUI *m_projectManagement = nullptr;
    DynamicEqTableModel *m_eqModel = nullptr;
    AutoSplayAlgorithm *m_autoSplay = nullptr;
    DeviceMapper *m_mapper = nullptr;
    SystemConnectedDevicesModel *m_connectedDevices = nullptr;
    DspLibrary *m_dspLibrary = nullptr;
    // Made with the add-device actions; the connected-devices dialog only with a device manager.
    AddConnectedDevicesDialog *m_addConnectedDialog = nullptr;
    AddSpeakerSystemDialog *m_addSpeakerDialog = nullptr;
    AddDspDialog *m_addDspDialog = nullptr;

    QSplitter *m_mainSplitter;
    QTabWidget *m_editorTabs;
    QTabWidget *m_viewTabs;
    ExtendedBusyAnimation *m_busy = nullptr;
    QAction *m_saveAction = nullptr;

    ListenerObjectEditor *m_listenerEditor = nullptr;
    DeviceEditor *m_deviceEditor = nullptr;
    TopViewWidget *m_topView = nullptr;
    SideViewWidget *m_sideView = nullptr;
    Spectrum *m_spectrum = nullptr;
    RiggingPlot *m_riggingPlot = nullptr;
    RiggingPlotControl *m_riggingControl = nullptr;
    ScenarioEditor *m_scenarioEditor = nullptr;
    RoutingEditor *m_routingEditor = nullptr;
    AutoEqEditor *m_autoEqEditor = nullptr;
    QList<QAction *> m_deviceActions;

    QPointer<AbstractPersistentObject> m_currentObject;
};
