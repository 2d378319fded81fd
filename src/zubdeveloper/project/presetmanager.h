#pragma once

#include "preset/deviceconfigrepo.h"
#include "tools/toollocator.h"
#include "zubdeveloper/project/presetaddr.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class AmplifierCharacteristic;
class DbManager;
class DefaultFlatMeasurementListModel;
class DevicePreset;
class FlashProgrammer;
class MeasurementListModel;
class PresetListSqlModel;
class QJsonObject;
class QTemporaryDir;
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
    // Why an export of the given outputs of the working preset is refused: "name: reason" for each whose FIR design
    // failed (what it stores is not its design); empty when every design holds.
    QString failedFirDesignsText(const QList<int> &outputs) const;
    // Why an export of the given outputs of a stored preset is refused while their FIRs await the design that is
    // running: until it is stored, the preset holds the coefficients designed for its settings before. Empty when none
    // of them awaits one.
    QString runningFirDesignsText(const DevicePreset *preset, const QList<int> &outputs) const;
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
    // are repaired and row 0 becomes the working preset. endOpenProject answers whether a preset was repaired; a
    // repair that could not be stored leaves the presets as read, with the reason in *repairError.
    bool beginOpenProject(const QString &fileName);
    bool endOpenProject(QString *repairError = nullptr);
    // False when the project could not be emptied: it is then left as it was.
    bool clearProject();
    // A new project of the device type, or with the device configuration: the presets are removed, not converted,
    // in the transaction that stores the type or configuration. False when either was refused: the project is then
    // left as it was, its type, configuration and presets.
    bool clearProjectForDeviceType(DeviceConfigRepo::DeviceTypeId id);
    bool clearProjectForDeviceConfiguration(const QJsonObject &configuration);
    // Counts the projects opened or started in place of the one before: a deed that waited for a write-back tells by
    // it whether its project is still the one in place.
    int projectGeneration() const { return m_projectGeneration; }
    void triggerUpdateApplicationState();
    // False when the project refused the change: the rows and the working preset's address stay as they were.
    bool deletePreset(int row);
    bool swapPresets(int rowA, int rowB);
    // The new device type (or device configuration) and every stored preset rewritten for it, in one transaction:
    // when a preset cannot be rewritten, the project keeps its type and presets, and the call returns false with
    // the reason in *error when given. deviceTypeChanged follows only a change that was stored.
    bool setCurrentDeviceTypeId(DeviceConfigRepo::DeviceTypeId id, QString *error = nullptr);
    bool setDeviceConfiguration(const QJsonObject &configuration, QString *error = nullptr);
    // Every stored preset to the current device type's description, rewritten and repaired, in one transaction;
    // the working preset follows once they are. False, with the reason, when the rewrite was rolled back.
    bool adaptPresetsToAmpCharacteristic(QString *error = nullptr);
    // True when at least one stored preset was repaired. False, with the reason in *error, when the repairs could
    // not be stored: the presets then stay as they are stored, unrepaired. *adapted names each repair other than a
    // value brought into its range, as "preset": item.
    bool tryRepairPresets(QString *error = nullptr, QStringList *adapted = nullptr);

    // Runs the callback once the working row holds the working preset: at once when there is nothing to write,
    // else after the write-back, which may wait for the FIR design. When that write fails the callback is dropped
    // and onFailure, where given, runs with the database's error text instead.
    void writeWorkingPresetChangesToDbIfNeeded(Callback callback, FailureCallback onFailure = nullptr);
    void writeWorkingPresetChangesToDb();
    void actuallyWriteWorkingPresetChangesToDb();
    // Gives up a write-back that waits for the FIR design, before the project it belongs to is replaced: writing
    // the old working preset later would overwrite another project's preset. Its continuations fail with the
    // reason; pendingWriteDropped names the preset. Nothing when no write-back waits.
    void abandonPendingWrite(const QString &reason);
    // Stores the designed coefficients of every output whose FIR is marked for a new design; an output whose design
    // failed, or that no input feeds, keeps its coefficients and its mark. The failed outputs, one line each with
    // the reason.
    QStringList updatePresetFirsFromSimulation();

    // Copies the presets of another project (ids of its presets table) with the measurements they use, in the
    // source's order.
    // All of them or none: when a row cannot be stored, the import is rolled back and the call returns false with
    // the reason in *error when given. The repair that follows is apart: when it cannot be stored, the presets stay
    // as stored, unrepaired, with the reason in *repairError; *adapted names what it changed as tryRepairPresets does.
    bool importPresetsFromDb(const DbManager *source, const QSet<int> &presetIds, QString *error = nullptr,
                             QString *repairError = nullptr, QStringList *adapted = nullptr);
    // False, with the reason, at the first preset that cannot be stored.
    bool copyAndConvertPresets(const PresetListSqlModel *source, const QSet<int> &presetIds,
                               const QMap<int, int> &measurementIds, QString *error = nullptr);
    bool canConvertTo(DeviceConfigRepo::DeviceTypeId id) const;
    bool isConversionSupported(DeviceConfigRepo::DeviceTypeId a, DeviceConfigRepo::DeviceTypeId b) const;
    // The ids of the measurements that no stored preset uses, in list order, once the working preset is written;
    // the reason instead when it cannot be.
    void findUnusedMeasurements(UnusedMeasurementsCallback callback, FailureCallback onFailure = nullptr);
    // The measurement ids other than 0 that the preset's outputs use, in output order (repeats kept).
    static QList<int> measurementIdsOf(const DevicePreset *preset);
    // The measurement ids other than 0 that a preset's XML names, read as far as it is well-formed: a row this
    // program cannot read (a preset type it does not know, a damaged row) still uses its measurements.
    static QSet<int> measurementIdsInXml(const QByteArray &xml);
    // The ids of the list (the built-in flat entry, id 0, aside) that none of the presets uses, in list order.
    static QList<int> unusedMeasurementIds(const MeasurementListModel *measurements,
                                           const QList<const DevicePreset *> &presets);

    // The working preset with its FIR designs as device image with its C source twin (the file name followed by
    // ".c"), or as preset XML. False, with the reason in *error when given, when a file was not written; none is
    // written while a FIR design still runs (the file would carry the design before) or after one failed.
    bool exportBinaryWorkingPreset(const QString &fileName, QString *error = nullptr);
    bool exportXmlWorkingPreset(const QString &fileName, QString *error = nullptr);
    // The project file, the DDD file and the flash image of the stored presets in row order, each after the
    // working preset was written back; exactly one of the callbacks runs, possibly after the call returned.
    void saveProject(const QString &fileName, Callback onSuccess, Callback onFailure);
    void exportDdd(const QString &fileName, Callback onSuccess, Callback onFailure);
    void exportBinaryProject(const QString &fileName, Callback onSuccess, Callback onFailure);
    // Why the last flash image or DDD file was not written.
    QString lastExportError() const { return m_lastExportError; }
    // The stored presets whose FIRs are marked for a design not made yet (after a copy into them, say): they hold
    // the coefficients designed for their settings before. One line per preset naming its outputs, with what the
    // user can do; empty when there is none. Flash images, DDD files and project uploads are refused then.
    QString firDesignsAwaitingText() const;
    // The stored presets that no amplifier takes, each named as its row is listed with the reason (a name outside
    // Latin-1, say): an upload would refuse them. Empty when there is none. DDD files are refused then.
    QString presetsNoAmplifierTakesText() const;
    // The stored presets that need more of the amplifier's DSP than it has (the rows the project's list marks), each
    // with what it needs beyond the amplifier: it could not run them. Empty when all fit. Flash images, DDD files and
    // project uploads are refused then.
    QString presetsBeyondTheDspText() const;
    // The outputs of a preset whose FIR design is marked and would be made: fed by an input, and switched on or
    // holding coefficients.
    static QList<int> outputsAwaitingFirDesign(const DevicePreset *preset);
    // Builds the flash image and writes it into the module through the flash programmer. The output arrives as
    // logOutputAvailable, the end as one flashProjectFinished: the programmer's exit code, -1 when the image could
    // not be built or the programmer not started, FlashProgrammer::Aborted after abortFlashProject.
    void flashProject();
    // Ends a running programmer; before the programmer started, the run ends as aborted without starting it;
    // nothing outside a flash run.
    void abortFlashProject();
    bool isFlashing() const;
    // Where the flash tools and their files are found, and how long the image tool may run.
    void setFlashToolLocator(const ToolLocator &locator) { m_flashToolLocator = locator; }
    void setFlashImageTimeout(int ms) { m_flashImageTimeout_ms = ms; }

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
    // The working preset was written, but the FIR design of some outputs failed: they keep the coefficients stored
    // before and stay marked for a new design. One line per output with the reason.
    void firDesignsFailed(const QString &presetName, const QString &failures);
    // The working preset could not be written into its row; it stays changed in memory.
    void savingPresetFailed(const QString &presetName, const QString &error);
    // A write-back that waited for the FIR design was given up: the preset's row went with its project.
    void pendingWriteDropped(const QString &presetName, const QString &reason);

public slots:
    void onWorkingPresetEdited();
    void onFirsCompleted();
    void onAboutToQuit();

private:
    // One line per preset row that has a problem (the row's name and the problem), the first few standing for the
    // rest; empty when no row has one. An empty problem is none.
    QString presetProblemLines(const std::function<QString(int row)> &problemOf) const;
    struct PendingWrite
    {
        Callback onSuccess;
        FailureCallback onFailure;
    };

    // Gives the preset the current device type's preset type id; a preset of another description is switched to
    // the current one (its values back to their defaults) only where mayResetValues. True when it changed.
    bool fitPresetToCurrentType(DevicePreset *preset, bool mayResetValues) const;
    // Stores the designed coefficients into the preset for every output marked for a new design; with onlyComplete
    // an output whose design still runs keeps its stored coefficients and its mark (and is named in *running), as
    // does one whose design failed. The failed outputs, one line each with the reason.
    QStringList storeDesignedFirs(DevicePreset *preset, bool onlyComplete, QStringList *running = nullptr) const;
    // Why an export is refused after the failed designs given ("name: reason" each); empty without any.
    static QString failedDesignsText(const QStringList &failed);
    // Why an export is refused while the designs of the outputs named still run; empty without any.
    static QString runningDesignsText(const QStringList &running);
    // Marks for a new design the FIRs of the working and the stored presets that equalise the measurement, whose
    // voltage changed: designed for the old level, they would otherwise go out unmarked.
    void markDesignsOfMeasurement(int id);
    // Whether the working preset has completed designs for outputs marked for one that its write-back would store.
    bool hasDesignsToStore() const;
    // The working preset is the content of the row being added, stored only when that row is saved.
    bool isWorkingPresetPendingRow() const;
    // A copy of the working preset with every design stored; the working preset is left as it is. None, with the
    // reason in *error, when a design failed or still runs.
    std::unique_ptr<DevicePreset> workingPresetForExport(QString *error) const;
    // Empties the project together with the store of a device setting (the settings column it writes), if any.
    bool clearProject(const QString &column, const std::function<bool()> &store);
    // Stores a device setting (the settings column it writes) with the presets adapted to it, all or nothing.
    bool changeDeviceSetting(const QString &column, const std::function<bool()> &store, QString *error);
    // Rewrites the stored presets for the current type; the reason of the first failure, empty on success.
    QString rewritePresetsForCurrentType();
    // Writes a changed working preset into its row without waiting for a running design: its stored coefficients
    // stay. A failure is only logged.
    void storeWorkingPresetAtQuit();
    // Drops the queued continuations, running their failure callbacks, and ends the busy state.
    void failPendingWrites(const QString &error);
    // A measurement the source lacks is left out (its presets take the flat entry); false, with the reason, when
    // one it has cannot be stored.
    bool copyMeasurements(const DbManager *source, const QSet<int> &ids, QMap<int, int> &translation, QString *error);
    void connectProjectSignals();
    void endFlashRun(int code);
    // The flash image of the stored presets, without a write-back first.
    void buildFlashImage(const QString &fileName, const Callback &onSuccess, const Callback &onFailure);

    ZUBDeviceConfigRepo *m_repo;
    DbManager *m_project;
    PresetListSqlModel *m_presets;
    RoutingSimulation *m_routingSimulation = nullptr;
    // 1-way to 4-way amplifier, DSP module 134, DSP module 64.
    std::vector<DevicePreset *> m_defaultPresets;
    std::unique_ptr<DevicePreset> m_workingPreset;
    Zub::PresetAddr m_workingAddr;
    bool m_workingPresetDirty = false;
    // From reading another project's rows until its first row is loaded: the working preset is the one left.
    bool m_leftPresetInOpenedProject = false;
    int m_projectGeneration = 0;
    bool m_writePending = false;
    // From the application's aboutToQuit on: no write-back waits for the design any more.
    bool m_quitting = false;
    // The name of the row the waiting write-back is for, taken when it began to wait.
    QString m_pendingPresetName;
    QList<PendingWrite> m_pendingWrites;
    int m_flashSizeMbit;
    ToolLocator m_flashToolLocator;
    int m_flashImageTimeout_ms;
    FlashProgrammer *m_flashProgrammer = nullptr;
    // From flashProject until its one flashProjectFinished.
    bool m_flashRunning = false;
    // Numbers the flash runs, so that the continuation of a cancelled one does nothing.
    quint64 m_flashRun = 0;
    // Holds the flash image; made at the first flash run, removed with the manager.
    std::unique_ptr<QTemporaryDir> m_temporaryFolder;
    QString m_lastExportError;
};
