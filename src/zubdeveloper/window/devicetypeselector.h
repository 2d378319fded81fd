#pragma once

#include "preset/deviceconfigrepo.h"

#include <QComboBox>
#include <QList>

class PresetDescription;
class PresetManager;
class ProjectManagementUI;

// The project's device type as a combo box of every amplifier and DSP module type in a fixed order, with separators
// between the families. It follows the project when one is opened, cleared or converted; a choice of the user
// changes the project's type, through the project management's question when the project holds presets, and a
// refused change puts the previous row back.
class DeviceTypeSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit DeviceTypeSelector(QWidget *parent = nullptr);

    // Once, before use; neither object is owned.
    void init(PresetManager *presetManager, ProjectManagementUI *projectManagement);

    DeviceConfigRepo::DeviceTypeId currentDeviceType() const;
    int idxByDeviceTypeId(DeviceConfigRepo::DeviceTypeId id) const;
    const PresetDescription *presetDescriptionForRow(int row) const;
    bool mayCurrentlyChooseProjectDevice() const;
    int lastAcceptedIndex() const { return m_lastAcceptedIndex; }

public slots:
    void syncFromPresetManager();
    // False, with the reason in error, when the project keeps its device type.
    bool syncToPresetManager(QString *error = nullptr);
    void onCurrentIndexChanged();

private:
    void rebuildRows();
    void onDeviceTypeChanged(DeviceConfigRepo::DeviceTypeId id);
    // Makes the row current as the selector's own move, not as a choice of the user.
    void moveToRow(int row);

    QList<DeviceConfigRepo::DeviceTypeId> m_deviceTypeOrder;
    PresetManager *m_presetManager = nullptr;
    ProjectManagementUI *m_projectManagement = nullptr;
    int m_lastAcceptedIndex = -1;
    bool m_syncing = false;
};
