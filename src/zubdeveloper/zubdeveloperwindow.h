#pragma once

#include <QMainWindow>

class DbManager;
class PresetManager;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;

// The developer's main window for the project's presets and measurements. It has no content yet beyond telling
// so; built, it clears the start-up marker that guards its construction.
class ZubDeveloperWindow : public QMainWindow
{
    Q_OBJECT

public:
    // None of the objects is owned.
    ZubDeveloperWindow(ZUBDeviceConfigRepo *repo, DbManager *project, PresetManager *presets,
                       ZubDeviceManager *devices, bool developerMode, QWidget *parent = nullptr);
    ~ZubDeveloperWindow() override;

    bool isDeveloperMode() const { return m_developerMode; }

    // A write-back of the working preset failed: the developer learns that the edits are not in the project.
    void showSavingPresetError(const QString &presetName, const QString &error);

private:
    bool m_developerMode;
};
