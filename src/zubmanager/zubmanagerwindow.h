#pragma once

#include "zubcontroller/zubcontrollerwindow.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"

#include "comm/basicrequest.h"
#include "comm/base/serialportinfo.h"
#include "preset/firmwareversionnumber.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <memory>

class DbManager;
class DemoDeviceController;
class Device;
class DevTools;
class DirectlyConnectedDevice;
class FirmwareUpdateFlows;
class MockDeviceDialog;
class PresetManager;
class ProjectUploadFlows;
class ScenarioDbManager;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;
class ZubDeviceOverviewModel;
class ZubFirmwareRepository;
class ZubManagerWindowForm;
class WoxManagerWindow;
class ZubSystemWindow;

// The application's main window. It owns the long-lived services (project database, preset manager, device
// manager, device table model, firmware repository, demo devices, developer tools, mock devices), shows the
// device table and a summary of the developer project, and opens the developer window. Its construction is
// guarded by the start-up marker "dev": a start that did not complete offers to reset the application state at
// the next one.
class ZubManagerWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The start-up markers of the developer project and of the designer database.
    static constexpr const char *DeveloperMarker = "dev";
    static constexpr const char *ScenarioMarker = "sce";
    static constexpr const char *RescueDumpName = "ZUB RESCUE DUMP";
    // The connection pulser's monitoring period while a controller window is shown.
    static constexpr int ControllerMonitoringPeriod_ms = 100;
    static constexpr const char *ScenarioRescueDumpName = "ZUBSYSTEM RESCUE DUMP";

    // The repository is not owned and must outlive the window.
    ZubManagerWindow(ZUBDeviceConfigRepo *repo, int flashSizeMbit, const QHostAddress &localInterface,
                     bool developerMode, QWidget *parent = nullptr);
    ~ZubManagerWindow() override;

    ZubDeviceManager *deviceManager() const { return m_deviceManager; }
    ZubDeviceOverviewModel *deviceTableModel() const { return m_deviceTableModel; }
    PresetManager *presetManager() const { return m_presetManager; }
    DbManager *dbManager() const { return m_dbManager.get(); }
    ZubFirmwareRepository *firmwareRepository() const { return m_firmwareRepository; }
    DemoDeviceController *demoDeviceController() const { return m_demoDeviceController; }
    DevTools *devTools() const { return m_devTools; }
    FirmwareUpdateFlows *firmwareFlows() const { return m_firmwareFlows; }
    ProjectUploadFlows *projectUploadFlows() const { return m_projectUploadFlows; }
    MockDeviceDialog *mockDeviceDialog() const { return m_mockDeviceDialog; }
    ZubDeveloperWindow *developerWindow() const { return m_developerWindow; }
    bool isDeveloperMode() const { return m_developerMode; }
    // Null until the device's controller was first shown.
    ZubControllerWindow *controllerWindow(Device *device) const { return m_controllerWindows.value(device); }

    // The designer's working database, guarded by the marker "sce" like the project database. A database that
    // cannot be read is dumped to the desktop and made afresh; null, with the text to show, when that fails too or
    // when a data file of the installation cannot be read (the database then stays in place). A project that uses
    // speaker definitions the library lacks opens after a warning naming them.
    std::shared_ptr<ScenarioDbManager> makeScenarioDbManager(QString *failure = nullptr);
    // Null until "Open WEM" first opened the designer.
    ZubSystemWindow *systemWindow() const;

public slots:
    // "raise" raises the window, "open:<path>" opens the file; anything else is logged.
    void processApplicationMessage(const QByteArray &message);
    void processFileOpenRequest(const QString &path);
    void updateProjectSummary();
    void openDeveloper();
    // Opens the designer over its working database at the first call, raises it later.
    void openSystemWindow();
    void showAbout();
    // Help > "Demo Devices": the demo devices go on- or offline; the first time they go online, a demo project
    // file that gave no device is reported.
    void switchDemoDevices(bool on);

    // The device table's per-row requests.
    void showDeviceInfo(int row);
    void openVendorIdDialog(int row);
    void openVendorDataDialog(int row);
    void refreshDevice(int row);
    // Shows or hides the row's controller window, made at its first showing and kept afterwards.
    void toggleControllerShown(int row, bool show);
    // As the application quits: what the controllers still hold back for their timers goes to the amplifiers, and the
    // quit waits a short while for their answers.
    void finishControllerWrites();
    void showSetInputError(BasicRequest *request, BasicRequest::FailureReason reason);
    void showPresetRecallError(BasicRequest *request, BasicRequest::FailureReason reason);

    // Firmware: the newest firmware the application carries (true when the update succeeded), a file the user
    // chooses, and the switch of a device into its boot loader.
    bool guidedFirmwareUpdate(int row);
    void guidedFirmwareUpload(int row);
    void switchToFirmwareUpload(int row);
    bool carryOutUsbDriveFwu(const SerialPortInfo &port, const QString &path);
    bool carryOutV2Fwu(DirectlyConnectedDevice *device, const QString &path, const FirmwareVersionNumber &version);

    // A signed DDD file or the open developer project onto the row's device, and erasing its preset flash.
    void uploadDdd(int row);
    void uploadDeveloperProject(int row);
    void eraseFlash(int row);
    // The DDD at the path when it passes its checks; none (after a box saying why) otherwise.
    std::unique_ptr<DbManager> openDddInternal(const QString &path);
    // One more demo device from a DDD the user chooses; nothing in the window leads here.
    void createDemoDeviceFromDdd();

private:
    std::unique_ptr<DbManager> makeDbManager();
    // Shows the window, also when it was closed or minimised, and raises it.
    void bringToFront();
    void runRescueBeforeOpeningDb();
    void runRescueAfterOpeningDb();
    void dumpRescueFile();
    void runRescueBeforeOpeningScenario();
    void runRescueAfterOpeningScenario();
    void dumpScenarioRescue();
    // Asks whether to reset after an incomplete start; true for the reset.
    bool askForReset(const QString &title, const QString &resetText);
    QString unreadableStateText(const QString &dumpName) const;
    // The data folder of the working project, and what to do when it cannot be made.
    static QString projectFolder();
    QString unusableFolderText() const;
    QString projectInUseText() const;
    // The first free name of the dump on the desktop ("NAME", "NAME (1)", ...): none of the database's files is
    // there under it.
    static QString dumpTarget(const QStringList &dbFiles, const QString &dumpName);
    // Moves the database file (and SQLite's side files) to the first free name of the dump on the desktop; tells
    // the user where the file stays when that fails. True when the database was moved or was not there.
    bool dumpToDesktop(const QStringList &dbFiles, const QString &dumpName);

    // The boxes of a failed device request: %1 the device name; %2 the device's error code (rejected) or the
    // reason number (internal).
    struct RequestErrorTexts
    {
        QString title;
        QString timedOut;
        QString rejected;
        QString internal;
    };
    void showRequestError(BasicRequest *request, BasicRequest::FailureReason reason, const RequestErrorTexts &texts);

    void initMenus(bool developerMode);
    void updateUIStructure();
    void initDeviceTable();
    // The device table's per-device requests, each to its slot.
    void connectDeviceActions();

    std::unique_ptr<ZubManagerWindowForm> m_ui;
    ZUBDeviceConfigRepo *m_repo;
    std::unique_ptr<DbManager> m_dbManager;
    PresetManager *m_presetManager = nullptr;
    ZubDeviceManager *m_deviceManager = nullptr;
    ZubDeviceOverviewModel *m_deviceTableModel = nullptr;
    ZubFirmwareRepository *m_firmwareRepository = nullptr;
    DemoDeviceController *m_demoDeviceController = nullptr;
    QPointer<ZubDeveloperWindow> m_developerWindow;
    std::shared_ptr<ScenarioDbManager> m_scenarioDb;
    QPointer<ZubSystemWindow> m_systemWindow;
    QPointer<WoxManagerWindow> m_woxManager;
    QMap<Device *, QPointer<ZubControllerWindow>> m_controllerWindows;
    DevTools *m_devTools = nullptr;
    FirmwareUpdateFlows *m_firmwareFlows = nullptr;
    ProjectUploadFlows *m_projectUploadFlows = nullptr;
    MockDeviceDialog *m_mockDeviceDialog = nullptr;
    bool m_demoProblemsShown = false;
    bool m_developerMode;
    // The working project is locked by another program and was left unopened.
    bool m_projectInUse = false;
};
