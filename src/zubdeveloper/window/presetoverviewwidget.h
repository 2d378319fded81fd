#pragma once

#include "preset/deviceconfigrepo.h"
#include "zubdeveloper/project/presetaddr.h"

#include <QList>
#include <QPair>
#include <QWidget>

#include <memory>

class PresetListSqlModel;
class PresetManager;
class ProjectManagementUI;
class ProjectSettings;
class QAction;
class QModelIndex;
class QTimer;
class Ui_PresetOverviewWidget;

// The project view of the developer window: the project's identity (device type, vendor, model id and name,
// bridging mode) written straight into the project settings, and the preset list, whose current row is the preset
// manager's working preset. New presets start as a pending row whose name the user types.
class PresetOverviewWidget : public QWidget
{
    Q_OBJECT

public:
    // None of the objects is owned.
    PresetOverviewWidget(PresetManager *presetManager, ProjectSettings *projectSettings,
                         ProjectManagementUI *projectManagement, QWidget *parent = nullptr);
    ~PresetOverviewWidget() override;

    // The bridging modes a device type offers, in the box's order: (label, value); none where the box is hidden or
    // the type is unknown.
    static QList<QPair<QString, int>> bridgingEntries(DeviceConfigRepo::DeviceTypeId type);
    static bool hidesBridgingBox(DeviceConfigRepo::DeviceTypeId type);
    static bool hidesModelUi(DeviceConfigRepo::DeviceTypeId type);

    const Ui_PresetOverviewWidget *ui() const { return m_ui.get(); }
    QAction *cloneAction() const { return m_cloneAction; }
    QTimer *modelIdTimer() const { return m_modelIdTimer; }

    void switchVendorId();
    void updateAvailableVendorIds();
    void switchBridgingMode();
    void updateBridgingBoxState();
    void updateBridgingBoxValue();
    void updateModelIdSelector();
    void updateModelIdentUi();
    void updateModelUiVisibility();
    void onCurrentChanged(const QModelIndex &current);
    void onProjectLoaded();
    void onWorkingPresetAddrChanged(const Zub::PresetAddr &address);
    void updateButtonState();
    int currentPresetRow() const;
    void startAddPreset();

public slots:
    void startAddingNewClonedPreset();
    void startAddingNewDefaultPreset();
    void onEditingFinished(QWidget *editor);
    void deletePreset(int row);
    void swapPresets(int rowA, int rowB);
    void selectFirstPreset();
    void restoreSelection();

private:
    void startAddingNewPreset(bool fromDefault);
    void openPendingRow();
    // False, told to the user, when the presets could not be converted; the project keeps its configuration.
    bool applyBridgingMode(int mode);

    std::unique_ptr<Ui_PresetOverviewWidget> m_ui;
    PresetManager *m_presetManager;
    ProjectSettings *m_projectSettings;
    PresetListSqlModel *m_presetListModel;
    ProjectManagementUI *m_projectManagement;
    QAction *m_cloneAction = nullptr;
    QTimer *m_modelIdTimer;
    bool m_adding = false;
};
