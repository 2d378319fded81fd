#pragma once

#include "preset/deviceconfigrepo.h"
#include "zubdeveloper/presetaddr.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class AmplifierCharacteristic;
class DbManager;
class DefaultFlatMeasurementListModel;
class DevicePreset;
class MeasurementListModel;
class PresetListSqlModel;
class QJsonObject;
class RoutingSimulation;
class ZUBDeviceConfigRepo;

// The presets of the developer project and the one being edited. The working preset lives for the whole run; editors
// change it in place and it is written back into its row of the presets table only on demand: before it moves to
// another row, before anything reads the project's presets from the database, and when the application quits. A
// write-back waits until the routing simulation has designed every FIR, so that the designed coefficients are stored
// with the preset. Main thread only.
class PresetManager : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void()>;
    using FailureCallback = std::function<void(const QString &error)>;
    using UnusedMeasurementsCallback = std::function<void(const QList<int> &ids)>;

    // Neither the repository nor the database is owned; both outlive the manager.
    PresetManager(ZUBDeviceConfigRepo *repo, DbManager *project, int flashSizeMbit, QObject *parent = nullptr);
    ~PresetManager() override;

    ZUBDeviceConfigRepo *repo() const { return m_repo; }
    DbManager *database() const { return m_project; }
    int flashSizeMbit() const { return m_flashSizeMbit; }

    DevicePreset *workingPreset() const { return m_workingPreset.get(); }
    RoutingSimulation *routingSimulation() const { return m_routingSimulation; }
    DefaultFlatMeasurementListModel *measurementListModel() const;
    AmplifierCharacteristic *amplifierCharacteristic() const;
    PresetListSqlModel *presetListModel() const { return m_presets; }
    // The name column of the working row; empty without one.
    QString workingPresetName() const;
    // A copy of the row's preset, owned by the caller; none for a row the project lacks or cannot read.
    std::unique_ptr<DevicePreset> presetFromRow(int row, bool withName) const;
    int nPresets() const;
    bool allPresetsOkay() const;
    // The project settings' device type; 0 without project settings.
    DeviceConfigRepo::DeviceTypeId currentDeviceTypeId() const;
    // The embedded default preset for the current device type (not a copy).
    DevicePreset *rawDefaultPresetForCurrentDevice() const;

    Zub::PresetAddr workingPresetAddr() const { return m_workingAddr; }
    bool isWorkingPresetDirty() const { return m_workingPresetDirty; }
    // A write-back waits for the FIR design.
    bool isWritePending() const { return m_writePending; }

    // Makes another row the working preset once the current one is written back. With omitLoading the working
    // preset keeps its content (and its dirty state) under the new address.
    void setWorkingPresetAddr(const Zub::PresetAddr &address, bool omitLoading = false);
    void reloadWorkingPreset();
    void loadDefaultPreset();
    void switchWorkingPresetToCurrentType();
    // Appends the working preset as a new row named "<Unnamed Preset>"; the working address stays.
    void generateUnnamedPreset();

    // Opening a project file into the working project: the file is read and the models reloaded, then the presets
    // are repaired and row 0 becomes the working preset. endOpenProject answers whether a preset was repaired.
    bool beginOpenProject(const QString &fileName);
    bool endOpenProject();
    void clearProject();
    void triggerUpdateApplicationState();
    void deletePreset(int row);
    void swapPresets(int rowA, int rowB);
    void setCurrentDeviceTypeId(DeviceConfigRepo::DeviceTypeId id);
    void setDeviceConfiguration(const QJsonObject &configuration);
    // Every stored preset to the current device type's description, rewritten and repaired, in one transaction.
    void adaptPresetsToAmpCharacteristic();
    // True when at least one stored preset was repaired.
    bool tryRepairPresets();

    // Runs the callback once the working row holds the working preset: at once when there is nothing to write,
    // else after the write-back, which may wait for the FIR design. When that write fails the callback is dropped
    // and onFailure, where given, runs with the database's error text instead.
    void writeWorkingPresetChangesToDbIfNeeded(Callback callback, FailureCallback onFailure = nullptr);
    void writeWorkingPresetChangesToDb();
    void actuallyWriteWorkingPresetChangesToDb();
    // Stores the designed coefficients of every output whose FIR is marked for a new design.
    void updatePresetFirsFromSimulation();

    // Copies the presets of another project (ids of its presets table) with the measurements they use, in the
    // source's order.
    void importPresetsFromDb(const DbManager *source, const QSet<int> &presetIds);
    void copyAndConvertPresets(const PresetListSqlModel *source, const QSet<int> &presetIds,
                               const QMap<int, int> &measurementIds);
    bool canConvertTo(DeviceConfigRepo::DeviceTypeId id) const;
    bool isConversionSupported(DeviceConfigRepo::DeviceTypeId a, DeviceConfigRepo::DeviceTypeId b) const;
    // The ids of the measurements that no stored preset uses, in list order, once the working preset is written.
    void findUnusedMeasurements(UnusedMeasurementsCallback callback);
    // The measurement ids other than 0 that the preset's outputs use, in output order (repeats kept).
    static QList<int> measurementIdsOf(const DevicePreset *preset);
    // The ids of the list (the built-in flat entry, id 0, aside) that none of the presets uses, in list order.
    static QList<int> unusedMeasurementIds(const MeasurementListModel *measurements,
                                           const QList<const DevicePreset *> &presets);

signals:
    void deviceTypeChanged(DeviceConfigRepo::DeviceTypeId deviceTypeId);
    void workingPresetAddrChanged(const Zub::PresetAddr &address);
    // The project has changes that its file lacks.
    void projectSmudged();
    void projectLoaded();
    void projectStateChanged();
    void logOutputAvailable(const QString &text);
    void flashProjectFinished(int exitCode);
    // A write-back waits for the FIR design; finishedSavingPreset ends it, whatever its outcome.
    void savingPreset(const QString &presetName);
    void finishedSavingPreset();
    void downloadingPreset(const QString &presetName);
    void finishedDownloadingPreset(bool success);
    void finishedImportingPresets();
    // The working preset could not be written into its row; it stays changed in memory.
    void savingPresetFailed(const QString &presetName, const QString &error);

public slots:
    void onWorkingPresetEdited();
    void onFirsCompleted();
    void onAboutToQuit();

private:
    struct PendingWrite
    {
        Callback onSuccess;
        FailureCallback onFailure;
    };

    // Gives the preset the current device type's preset type id; a preset of another description is switched to
    // the current one (its values back to their defaults) only where mayResetValues. True when it changed.
    bool fitPresetToCurrentType(DevicePreset *preset, bool mayResetValues) const;
    // Drops the queued continuations, running their failure callbacks, and ends the busy state.
    void failPendingWrites(const QString &error);
    // The same for a write-back whose row has gone with the project it belonged to.
    void abandonPendingWrite(const QString &reason);
    void copyMeasurements(const DbManager *source, const QSet<int> &ids, QMap<int, int> &translation);
    void connectProjectSignals();

    ZUBDeviceConfigRepo *m_repo;
    DbManager *m_project;
    PresetListSqlModel *m_presets;
    RoutingSimulation *m_routingSimulation = nullptr;
    // 1-way to 4-way amplifier, DSP module 134, DSP module 64.
    std::vector<DevicePreset *> m_defaultPresets;
    std::unique_ptr<DevicePreset> m_workingPreset;
    Zub::PresetAddr m_workingAddr;
    bool m_workingPresetDirty = false;
    bool m_writePending = false;
    QList<PendingWrite> m_pendingWrites;
    int m_flashSizeMbit;
};
