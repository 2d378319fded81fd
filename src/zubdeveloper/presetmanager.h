#pragma once

#include "preset/deviceconfigrepo.h"
#include "zubdeveloper/presetaddr.h"

#include <QObject>

#include <functional>
#include <memory>

class DbManager;
class DevicePreset;
class QAbstractItemModel;
class QStringListModel;
class ZUBDeviceConfigRepo;

// The presets of the developer project and the one being edited. Until project presets can be read, a project
// holds none: device type 0, an empty preset list and no working preset.
class PresetManager : public QObject
{
    Q_OBJECT

public:
    // Neither the repository nor the database is owned.
    PresetManager(ZUBDeviceConfigRepo *repo, DbManager *project, int flashSizeMbit, QObject *parent = nullptr);
    ~PresetManager() override;

    ZUBDeviceConfigRepo *repo() const { return m_repo; }
    int flashSizeMbit() const { return m_flashSizeMbit; }

    // 0 without project settings.
    DeviceConfigRepo::DeviceTypeId currentDeviceTypeId() const { return m_deviceTypeId; }
    int nPresets() const;
    // One row per project preset.
    QAbstractItemModel *presetListModel() const;

    // The preset being edited, none when nothing is being edited.
    DevicePreset *workingPreset() const { return nullptr; }
    QString workingPresetName() const { return QString(); }
    Zub::PresetAddr workingPresetAddr() const { return m_workingAddr; }

    // Runs the callback once the working preset's pending changes are stored; at once when there are none.
    void writeWorkingPresetChangesToDbIfNeeded(const std::function<void()> &callback);
    // A copy of the project preset of the row, owned by the caller; none for a row the project lacks.
    std::unique_ptr<DevicePreset> presetFromRow(int row, bool rename) const;

signals:
    void deviceTypeChanged(DeviceConfigRepo::DeviceTypeId deviceTypeId);

private:
    ZUBDeviceConfigRepo *m_repo;
    DbManager *m_project;
    int m_flashSizeMbit;
    DeviceConfigRepo::DeviceTypeId m_deviceTypeId = 0;
    QStringListModel *m_presetList;
    Zub::PresetAddr m_workingAddr;
};
