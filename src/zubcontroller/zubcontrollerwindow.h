#pragma once

#include <QMainWindow>

class ConnectionPulser;
class Device;
class DeviceData;
class DevicePreset;
class PcGlassOverlay;
class PcTabMain;
class PcToolbar;
class QTabWidget;
class SyncManager;
class TreeItemAddress;
class ZUBDeviceConfigRepo;

// The window in which a user controls one connected device live. It owns the local copy of the device's preset,
// an empty user preset that the sync manager fills from the device and keeps in step with it; the toolbar, the
// tabs and the glass overlay all edit or show that one preset. Closing the window only hides it.
class ZubControllerWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int UserPresetTypeId = 6501;
    static constexpr int MinimumWidth = 1024;
    static constexpr int MinimumHeight = 728;
    static constexpr int NInputTabs = 4;
    static constexpr int NOutputTabs = 6;
    static constexpr int FirstOutputTab = 1 + NInputTabs;

    // Neither the repository, the device nor the pulser is owned; all must outlive the window.
    ZubControllerWindow(const ZUBDeviceConfigRepo *repo, Device *device, ConnectionPulser *pulser, bool developerMode,
                        QWidget *parent = nullptr);
    ~ZubControllerWindow() override;

    // "<model> Controller".
    static QString title(const ZUBDeviceConfigRepo *repo, const Device *device);
    // The firmware is older than the first one with user presets, 0.9.9.103.
    static bool isFirmwareUpdateNeeded(const DeviceData &data);

    // The enabled state of the tabs follows the preset's inputs and active outputs.
    void updateEnabledStates();

    DevicePreset *preset() const { return m_preset; }
    SyncManager *syncManager() const { return m_syncManager; }
    PcToolbar *toolbar() const { return m_toolbar; }
    PcTabMain *tabMain() const { return m_tabMain; }
    PcGlassOverlay *glassOverlay() const { return m_overlay; }
    QTabWidget *tabWidget() const { return m_tabWidget; }

signals:
    void windowClosed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void onPresetValueChanged(const TreeItemAddress &address);

    QTabWidget *m_tabWidget;
    const ZUBDeviceConfigRepo *m_repo;
    DevicePreset *m_preset;
    SyncManager *m_syncManager;
    PcToolbar *m_toolbar;
    PcTabMain *m_tabMain;
    PcGlassOverlay *m_overlay;
};
