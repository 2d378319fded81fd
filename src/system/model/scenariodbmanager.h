#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class AbstractPersistentObjectsModel;
class AutoEqsModel;
class DevicesModel;
class ListenerObjectsModel;
class PresetsSystemModel;
class QSqlQuery;
class RoutingModel;
class Scenario;
class SpeakerLibraryModel;
class WoxFilesModel;
class ZUBDeviceConfigRepo;

// The loudspeaker-system designer's project in one SQLite database: the working database in the application's data
// folder, open for the manager's life, or a project file opened read-only to be judged before it is read. The
// manager creates and upgrades the schema, builds the project's models, relays their changes as two signals, judges
// whether the database is complete and consistent, and saves the project to files and reads it from them.
class ScenarioDbManager : public QObject
{
    Q_OBJECT
public:
    enum FileState {
        Ok = 0,
        Reserved = 1,
        Unsupported = 2,
        Inconsistent = 3,
        NotOpen = 4,
        SpeakerDefinitionsMissing = 5
    };
    Q_ENUM(FileState)

    // Deleting through it also removes the manager's connection name, so the name can be used again.
    using ScenarioDbPtr = std::unique_ptr<ScenarioDbManager, void (*)(ScenarioDbManager *)>;

    static constexpr int CurrentFileVersion = 1;

    // Registers the connection; opens nothing. Neither the repository nor the library model is owned.
    ScenarioDbManager(const QString &connectionName, const ZUBDeviceConfigRepo *repo, SpeakerLibraryModel *library,
                      QObject *parent = nullptr);
    ~ScenarioDbManager() override;

    // The manager of the working database, created and upgraded as needed. Always a manager: one that could not be
    // made whole tells so by its file state.
    static ScenarioDbPtr makeProjectDbManager(ZUBDeviceConfigRepo *repo, SpeakerLibraryModel *library);
    // A manager of a project file opened read-only; its models exist only when the file passed the judgement.
    static ScenarioDbPtr makeReadonlyDbManager(const ZUBDeviceConfigRepo *repo, SpeakerLibraryModel *library,
                                               const QString &fileName);
    // Judges the tables and the version of any open connection.
    static FileState verifyApplicationDatabase(const QSqlDatabase &db);
    static QString standardProjectFnam();

    // With reason: why an inconsistent project is refused, when that is known.
    FileState fileState(QString *reason = nullptr) const;
    int getFileVersion() const;
    // The project's name as a heading, and what it holds.
    QString compileHtmlSummary() const;
    // Rereads every model; failures are logged.
    void reloadModels();

    // Saves the project into the file, with every change still waiting for its save; true only when all of them
    // were stored and the complete copy took the file's place.
    bool writeProject(const QString &fileName);
    // Stores the changes that wait for their objects' save timers (edits of presets among them, which are no change
    // of the project until stored); false when one could not be stored.
    bool flushPendingSaves();
    // Replaces the project by the one of the file; false, with the previous project kept, when it cannot be read.
    bool readProject(const QString &fileName);
    // Replaces the project by an empty one; the colour counter of listener objects stays. False, with the project
    // kept as it was, when the database refused.
    bool clearProject();

    QSqlDatabase database() const { return m_db; }
    QString connectionName() const { return m_connectionName; }
    // 0 constructed, 1 open (and upgraded), 2 models built and loaded.
    int initialisationStage() const { return m_stage; }
    // Why the manager stopped below stage 2 (empty when it did not).
    QString failureReason() const { return m_failure; }
    // The manager stopped because a data file of the installation (an excitation spectrum) cannot be read, not
    // because of the database; the reason names the file.
    bool isDataFileUnreadable() const { return m_dataFileUnreadable; }

    // Each null until the models are built.
    Scenario *scenario() const { return m_scenario; }
    PresetsSystemModel *presetsModel() const { return m_presets; }
    DevicesModel *devicesModel() const { return m_devices; }
    ListenerObjectsModel *listenerObjectsModel() const { return m_listenerObjects; }
    RoutingModel *routingModel() const { return m_routing; }
    AutoEqsModel *autoEqsModel() const { return m_autoEqs; }
    // The installed speaker definitions; null without a speaker library.
    WoxFilesModel *woxFilesModel() const { return m_woxFiles; }
    SpeakerLibraryModel *speakerLibraryModel() const { return m_libraryModel; }
    const ZUBDeviceConfigRepo *configRepo() const { return m_repo; }

    // One user action that changes many objects at once (an auto splay moves every cabinet of an array): while a
    // batch lives, those that follow the project can put off their work until batchEnded. Batches nest.
    class ChangeBatch
    {
    public:
        explicit ChangeBatch(ScenarioDbManager *manager);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch &) = delete;
        ChangeBatch &operator=(const ChangeBatch &) = delete;

    private:
        ScenarioDbManager *m_manager;
    };
    bool isInChangeBatch() const { return m_changeBatches > 0; }

signals:
    // Project data changed through the models (not by reloading them).
    void userChange();
    // The summary may have changed.
    void summaryChanged();
    // The outermost change batch has ended.
    void batchEnded();

private:
    static void release(ScenarioDbManager *manager);

    void createSchemaIfNecessary();
    void buildModelObjects();
    void performSchemaUpdateIfNecessary();
    void openReadonlyDb(const QString &fileName);
    void generateSpeakerSystemMuteColumn();
    void connectModel(AbstractPersistentObjectsModel *model);
    // The models of project objects, in the order they are connected; empty until they are built.
    std::vector<AbstractPersistentObjectsModel *> objectModels() const;
    // Scenario row, presets, listener objects, devices, routing, auto-EQs; throws the system's exceptions.
    void reloadModelsInternal();

    // Each throws the system's database exceptions; called inside a transaction.
    void clearTablesInternal();
    void readProjectInternal();
    void sqlInsertVirtualMatrix();

    QString m_connectionName;
    QSqlDatabase m_db;
    Scenario *m_scenario = nullptr;
    PresetsSystemModel *m_presets = nullptr;
    DevicesModel *m_devices = nullptr;
    ListenerObjectsModel *m_listenerObjects = nullptr;
    RoutingModel *m_routing = nullptr;
    AutoEqsModel *m_autoEqs = nullptr;
    WoxFilesModel *m_woxFiles = nullptr;
    SpeakerLibraryModel *m_libraryModel;
    const ZUBDeviceConfigRepo *m_repo;
    int m_stage = 0;
    int m_changeBatches = 0;
    QString m_failure;
    bool m_dataFileUnreadable = false;
};
