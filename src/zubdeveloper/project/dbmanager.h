#pragma once

#include "preset/deviceconfigrepo.h"
#include "preset/qeltypes.h"
#include "presetlogic/abstractzubcontextsource.h"

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class AmplifierCharacteristic;
class DefaultFlatMeasurementListModel;
class DemoDeviceSingletonTable;
class MeasurementListModel;
class PresetContext;
class PresetListSqlModel;
class ProjectSettings;
class QJsonObject;
class QSqlQuery;
class ZUBDeviceConfigRepo;
class ZubPresetContext;

// One developer project database with the models over its tables: the working project (the file "project" in the
// application's data folder, created or migrated at start and kept for the whole run), or another project or DDD
// file opened read-only. Nothing here throws: operations answer booleans or a file state and log their failures.
class DbManager : public QObject, public AbstractZubContextSource
{
    Q_OBJECT

public:
    enum class FileState {
        Ok = 0,
        // Written by a demo version (file version -1).
        DemoVersion = 1,
        // A required table is missing, or the file version is not one this program knows.
        Invalid = 2,
        // Usable, but not every preset row can be decrypted and parsed.
        PresetsUnreadable = 3,
        NotOpen = 4,
    };

    // What a file is, judged before it is loaded.
    struct FileInfo
    {
        FileState state = FileState::NotOpen;
        QelTypes::VendorId vendorId = QelTypes::VendorId::NotSet;
        DeviceConfigRepo::DeviceTypeId deviceTypeId = 0;
        int modelId = 0xffff;
    };

    static constexpr int currentFileVersion = 5;

    // Adds the connection; opens nothing. The repository is not owned.
    DbManager(const QString &connectionName, const ZUBDeviceConfigRepo *repo, QObject *parent = nullptr);
    ~DbManager() override;

    // The working project, its schema created or migrated; judge it with fileState().
    static std::unique_ptr<DbManager> makeProjectDbManager(ZUBDeviceConfigRepo *repo);
    // The working project left unopened (another program holds it): its models over no database, in state NotOpen.
    static std::unique_ptr<DbManager> makeUnopenedProjectDbManager(ZUBDeviceConfigRepo *repo);
    // A read-only view of a file; models only when the file is usable (Ok or DemoVersion).
    static std::unique_ptr<DbManager> makeReadonlyDbManager(const ZUBDeviceConfigRepo *repo, const QString &path);
    static FileInfo verifyFile(const ZUBDeviceConfigRepo *repo, const QString &path);
    static FileState verifyApplicationDatabase(const QSqlDatabase &db);
    FileState fileState() const;

    // The working project file in the writable application data folder.
    static QString standardProjectFnam();
    // The working project file and the files SQLite keeps beside it; a rescue moves every one that exists.
    static QStringList workingDatabaseFiles();
    // The file of this manager's connection.
    QString fnam() const;
    int getFileVersion() const;
    QSqlDatabase database() const { return m_db; }

    // Stored in the settings row and followed by the characteristic; false when the row could not be written.
    bool setDeviceTypeId(int id);
    bool setDeviceConfiguration(const QJsonObject &configuration);
    void updateAmpCharacteristic();
    // After the rows changed underneath the models (a project was loaded or cleared).
    void reloadModels();

    DemoDeviceSingletonTable *demoDevices() const { return m_demoDevices; }
    ProjectSettings *projectSettings() const { return m_projectSettings; }
    PresetListSqlModel *presetListModel() const { return m_presetListModel; }
    DefaultFlatMeasurementListModel *measurementModel() const { return m_measurementModel; }
    MeasurementListModel *extraMeasurementModel() const { return m_extraMeasurementModel; }
    AmplifierCharacteristic *ampCharacteristic() const { return m_ampCharacteristic.get(); }
    const ZUBDeviceConfigRepo *deviceConfigRepo() const { return m_repo; }
    PresetContext *presetContext() const;

    // Saves the whole database into the file, replacing it only once the copy is complete.
    bool writeProject(const QString &path);
    // Replaces the working content by a project file's, in one transaction; then run reloadModels().
    bool readProject(const QString &path);
    // Empties the project (new project) in one transaction, keeping device type, vendor and plot ranges. alsoStore,
    // where given, writes in the same transaction (the new project's device type): false from it leaves all as it was.
    bool clearDb(const std::function<bool()> &alsoStore = nullptr);
    // Writes a signed DDD file, replacing one at the path only once it is complete.
    bool exportProject(const QString &path);
    QByteArray computeDddSignature() const;
    bool verifyDddSignature() const;
    // The name an export is written under before it replaces the path: the path with "~", "~1", "~2"... appended,
    // the first that is free.
    static QString temporaryExportName(const QString &path);

    // What the preset context reads of the project.
    int deviceTypeId() const override;
    bool hasMeasurement(int id) const override;
    double measurementDelay(int id) const override;
    double measurementVoltage(int id) const override;
    const AmplifierCharacteristic *amplifierCharacteristic() const override;

private:
    static bool createProjectTables(QSqlQuery &query);
    bool createSchemaIfNecessary();
    bool insertInitialSettingsRow();
    bool insertOrIgnoreDemoDevice();
    void buildModelObjects();
    bool performSchemaUpdateIfNecessary();
    bool generatePresetPosColumn();
    bool generateDeviceConfigColumn();
    bool generateMeasurementVoltageColumn();
    bool generateModelColumns();
    bool adoptGenericModelId();
    bool openReadonlyDb(const QString &path);

    bool backupDb(const QString &path);
    bool readProjectInternal();
    bool clearDbInternal();
    bool writeDdd(const QString &target);
    void clearSettingsCaches();

    QSqlDatabase m_db;
    DemoDeviceSingletonTable *m_demoDevices = nullptr;
    ProjectSettings *m_projectSettings = nullptr;
    PresetListSqlModel *m_presetListModel = nullptr;
    DefaultFlatMeasurementListModel *m_measurementModel = nullptr;
    MeasurementListModel *m_extraMeasurementModel = nullptr;
    std::unique_ptr<AmplifierCharacteristic> m_ampCharacteristic;
    const ZUBDeviceConfigRepo *m_repo;
    std::unique_ptr<ZubPresetContext> m_presetContext;
};
