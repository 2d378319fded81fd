/*
 * Stores a project in an SQLite database and moves whole projects between that database and files.
 * The working database is created, migrated and then read through table models; another project
 * file is either opened read-only to be judged or attached to the working connection and copied in
 * within one transaction. Saving goes through an SQLite backup, while an export builds a smaller,
 * signed database under a temporary name and renames it into place. Tables must exist before the
 * models are built, and the models before the migration, which works through them. SQL that
 * changes the settings or demo device tables directly must be followed by clearing the caches of
 * their objects.
 */
#include "zubdeveloper/project/dbmanager.h"

#include "sql/sqlhelper.h"
#include "sql/sqlitebackup.h"

#include "presetlogic/amplifiercharacteristic.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubpresetcontext.h"
#include "sql/sqlitefile.h"
#include "tools/filesaver.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/measurementlistmodel.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Qt keeps connections in a registry by name, and adding a name again replaces the earlier
// connection, so one manager at a time may hold this one.
const QString WorkingConnection = QStringLiteral("working_project");
// One fixed name is enough because writeDdd removes it from the registry again at the end of an
// export.
const QString DddConnection = QStringLiteral("ddd_export");
// Part of every DDD signature; a signature made with another constant does not verify.
const QByteArray SignatureConstant = QByteArrayLiteral("QuorlinDddSignature!");
// Marks a project without a particular model. readProjectInternal also writes this number as a
// literal in its SQL, so the two must change together.
constexpr int NoModelId = 0xffff;
// Upper end of the range 0 to 255 that verifyFile and clearDbInternal accept; they replace a
// stored vendor outside it by this value. It is also the column's default.
constexpr int VendorNotSet = 255;
// clearDbInternal gives a project of this vendor the generic model id, just as it does a project
// without vendor.
constexpr int VendorWithoutModels = 1;

// Earlier releases left a project without vendor at model id 0 (a first start) or 1 (the model columns added): it
// has the generic model id, as such a project has now, else opening the file would refuse it as an unsupported model.
bool hasEarlierVendorlessModelId(int vendor, int modelId)
{
    // With vendor 255 the ids 0 and 1 match and 65535 does not. With vendor 7, model id 1 does not
    // match and is kept.
    return vendor == VendorNotSet && (modelId == 0 || modelId == 1);
}

// Process-wide, so that read-only connection names never repeat within a run.
int readonlyConnectionCounter = 0;

// A column default cannot be a bound value, so the voltage goes into the statement as text.
// QString::number ignores the locale, which keeps the decimal separator a point, as SQL needs it.
QString defaultVoltageText()
{
    return QString::number(MeasurementListModel::DefaultMeasurementVoltage, 'g', 6);
}

QString errorText(const QSqlQuery &query)
{
    return query.lastError().text();
}

// A column already there (a table made anew at this start, an upgrade begun by another release) keeps what it holds:
// adding it again would fail the upgrade at every start.
bool addColumn(const QSqlDatabase &db, QSqlQuery &query, const QString &table, const QString &column,
               const QString &definition)
{
    // When the column exists, the query is not touched and the answer is true. Names and
    // definition are put into the text because SQLite binds only values. A NOT NULL column can be
    // added only with a default that is not null, so such definitions must carry one.
    return SqlHelper::hasColumn(db, QStringLiteral("main"), table, column)
        || query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, definition));
}

// Converts a path to the bytes the POSIX calls expect. The callers take constData() of the
// temporary result, which lives until the end of the full expression and so outlasts the call.
QByteArray encodedPath(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno as the last failed system call left it; another call made in between may change it.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Compares canonical paths, so a relative path or a symbolic link to the same file matches. A path
// where nothing exists matches no other, which lets a save or export to a new file through.
bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

// Writes the file's content to the disk, so that it is complete before it takes another file's place.
bool syncFile(const QString &path)
{
    // A read-only descriptor is enough: fsync writes out the file's pending data, whichever
    // descriptor wrote it.
    const int fd = ::open(encodedPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Puts a complete file in the place of the target in one step: whoever opens the target sees the old file or the
// new one, never a mix.
bool replaceFile(const QString &complete, const QString &target, QString *error)
{
    // The sync must come before the rename: after a power failure the target's name could
    // otherwise lead to a file whose content had not reached the disk. A rename works only within
    // one file system, so the complete file has to lie on the target's.
    if (!syncFile(complete) || ::rename(encodedPath(complete).constData(), encodedPath(target).constData()) != 0) {
        *error = systemError();
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(encodedPath(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not change the result, because the target
    // already holds the complete new file at this point.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}


// Steps 3 to 7 of a DDD export on the export connection; false, logged, at the first failure.
bool fillDdd(QSqlDatabase ddd, const QString &source, const ProjectSettings *settings, const QByteArray &signature,
             bool (*createTables)(QSqlQuery &))
{
    QSqlQuery query(ddd);
    // Fast writes for the new file only; it is synced as a whole before it takes the user's name.
    if (!query.exec(QStringLiteral("PRAGMA main.synchronous=OFF;"))
        || !query.exec(QStringLiteral("PRAGMA main.journal_mode=MEMORY;"))) {
        qWarning() << "Failed setting pragmas:" << errorText(query);
        return false;
    }
    // createTables makes the current project schema, and the signature column is added here alone,
    // so a DDD has one settings column more than a project. The two measurement tables are created
    // too but stay empty.
    if (!createTables(query)
        || !query.exec(QStringLiteral("ALTER TABLE project_settings ADD COLUMN ddd_signature BLOB;"))) {
        qWarning() << "Failed creating tables:" << errorText(query);
        return false;
    }
    // Bound as a value, the path needs no quoting. The source is read through this second
    // connection, which sees what the working connection has committed and nothing of a
    // transaction still open there.
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS src;"));
    query.addBindValue(source);
    if (!query.exec()) {
        qWarning() << "Failed attaching db:" << errorText(query);
        return false;
    }
    // The transaction lies between ATTACH and DETACH because SQLite refuses to detach a database
    // while a transaction is open.
    bool inserted = ddd.transaction();
    if (!inserted) {
        qWarning() << "Failed inserting data:" << ddd.lastError().text();
    } else {
        // SELECT * pairs columns by position, so the working tables must have their columns in the
        // order createProjectTables gives them.
        inserted = query.exec(QStringLiteral("INSERT INTO presets SELECT * FROM src.presets;"))
                   && query.exec(QStringLiteral("INSERT INTO demo_devices SELECT * FROM src.demo_devices;"))
                   && query.prepare(QStringLiteral("\n\t\t\tINSERT INTO project_settings(id, file_version,\n\t\t\t\t\t"
                                                   "vendor_id, device_type_id, model_id, model_name, ddd_signature,"
                                                   "\n\t\t\t\t\tspl_range_lo, spl_range_hi, group_delay_range_lo, "
                                                   "group_delay_range_hi)\n\t\t\tVALUES(1, ?,\n\t\t\t\t   ?, ?, ?, ?, "
                                                   "?,\n\t\t\t\t   0, 0, 0, 0);\n\t\t"));
        if (inserted) {
            // The placeholders are positional: these six values must follow the column list from
            // file_version to ddd_signature. The four range columns get 0, and
            // device_configuration, which the list leaves out, becomes NULL.
            query.addBindValue(DbManager::currentFileVersion);
            query.addBindValue(settings->vendorId());
            query.addBindValue(settings->deviceTypeId());
            query.addBindValue(settings->modelId());
            query.addBindValue(settings->modelName());
            query.addBindValue(signature);
            inserted = query.exec();
        }
        const QString error = errorText(query);
        // Two kinds of failure are told apart: a failed statement is logged with the query's
        // error, a failed commit with the connection's.
        if (inserted && !ddd.commit()) {
            inserted = false;
            qWarning() << "Failed inserting data:" << ddd.lastError().text();
        } else if (!inserted) {
            qWarning() << "Failed inserting data:" << error;
        }
        // A failed commit can leave the transaction open, and the DETACH below would then fail as
        // well.
        if (!inserted)
            ddd.rollback();
    }
    // Detaching is tried after a failed insert too. Its own failure makes the export fail even
    // when the rows were committed.
    if (!query.exec(QStringLiteral("DETACH DATABASE src;"))) {
        qWarning() << "Failed detaching db:" << errorText(query);
        return false;
    }
    return inserted;
}

} // namespace

// Registers the connection without opening a database. createSchemaIfNecessary or openReadonlyDb
// opens one, and buildModelObjects adds the models, so the factory functions below are the way to
// a complete manager.
DbManager::DbManager(const QString &connectionName, const ZUBDeviceConfigRepo *repo, QObject *parent)
    : QObject(parent)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName))
    , m_ampCharacteristic(std::make_unique<AmplifierCharacteristic>(repo))
    , m_repo(repo)
    , m_presetContext(std::make_unique<ZubPresetContext>(this))
{
}

DbManager::~DbManager()
{
    // The models hold copies of the connection and presets on the context: they go first, so that the context is
    // not used after its end and the connection can leave the registry.
    delete m_presetListModel;
    delete m_measurementModel;
    delete m_extraMeasurementModel;
    delete m_projectSettings;
    delete m_demoDevices;
    m_db.close();
    m_presetContext.reset();
    m_ampCharacteristic.reset();
    // Qt expects no QSqlDatabase object to refer to a connection that is removed, so the member is
    // emptied first. The name has to be read before that, as the emptied object no longer knows
    // it.
    const QString connection = m_db.connectionName();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

// The manager keeps the ownership; the pointer ends with the manager.
PresetContext *DbManager::presetContext() const
{
    return m_presetContext.get();
}

// Opens the working project, creating it where needed. The order counts: the models look for their
// columns when they are built, the migration writes through the settings object, and the reload
// comes last so that the lists show the migrated rows. A failed step does not stop the others, and
// the manager is returned in either case, so ask fileState() whether the project can be used.
std::unique_ptr<DbManager> DbManager::makeProjectDbManager(ZUBDeviceConfigRepo *repo)
{
    auto manager = std::make_unique<DbManager>(WorkingConnection, repo);
    manager->createSchemaIfNecessary();
    manager->buildModelObjects();
    manager->performSchemaUpdateIfNecessary();
    manager->adoptGenericModelId();
    manager->reloadModels();
    return manager;
}

// Gives a manager on the working connection with no database behind it: the models exist, but
// nothing is opened or created, and fileState() answers NotOpen.
std::unique_ptr<DbManager> DbManager::makeUnopenedProjectDbManager(ZUBDeviceConfigRepo *repo)
{
    auto manager = std::make_unique<DbManager>(WorkingConnection, repo);
    manager->buildModelObjects();
    manager->reloadModels();
    return manager;
}

std::unique_ptr<DbManager> DbManager::makeReadonlyDbManager(const ZUBDeviceConfigRepo *repo, const QString &path)
{
    const QString name = QStringLiteral("readonly_db_%1").arg(readonlyConnectionCounter++);
    auto manager = std::make_unique<DbManager>(name, repo);
    manager->openReadonlyDb(path);
    // Models are built only over a database with the tables and columns they need. For another
    // file the manager comes back without them, so callers have to test what they fetch from it,
    // as verifyFile does with the settings.
    const FileState state = verifyApplicationDatabase(manager->m_db);
    if (state == FileState::Ok || state == FileState::DemoVersion) {
        manager->buildModelObjects();
        manager->reloadModels();
    }
    return manager;
}

bool DbManager::openReadonlyDb(const QString &path)
{
    // The options count only when set before open(). With read-only access SQLite does not create
    // a missing file, so a wrong path fails here. A file that is no database may still open,
    // because SQLite reads it later; the check of its tables then rejects it.
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    return m_db.open();
}

// Judges a file through a read-only manager of its own, so the working project is not touched.
// Fields for which the file has no source keep the defaults of FileInfo: vendor and model where
// the model columns are missing, and the device type too where no settings object was built.
DbManager::FileInfo DbManager::verifyFile(const ZUBDeviceConfigRepo *repo, const QString &path)
{
    FileInfo info;
    const std::unique_ptr<DbManager> manager = makeReadonlyDbManager(repo, path);
    if (const ProjectSettings *settings = manager->projectSettings()) {
        if (settings->hasModelColumns) {
            // A stored vendor of 300 or -4 is reported as 255. A file with vendor 255 and model id
            // 1 is reported with model id 65535, the id that readProjectInternal stores when it
            // loads such a file.
            const int vendor = settings->vendorId();
            info.vendorId = QelTypes::VendorId(vendor < 0 || vendor > 255 ? VendorNotSet : vendor);
            info.modelId = hasEarlierVendorlessModelId(vendor, settings->modelId()) ? NoModelId : settings->modelId();
        }
        info.deviceTypeId = settings->deviceTypeId();
    }
    info.state = manager->fileState();
    return info;
}

// Looks at tables, columns and version with plain SQL, so it works before models exist. The cheap
// tests come first: connection, table names, then version and columns, because the version decides
// which columns are required.
DbManager::FileState DbManager::verifyApplicationDatabase(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return FileState::NotOpen;
    QSet<QString> missing {QStringLiteral("presets"), QStringLiteral("measurements"),
                           QStringLiteral("extra_measurements"), QStringLiteral("project_settings")};
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
    while (query.next())
        missing.remove(query.value(0).toString());
    if (!missing.isEmpty()) {
        qDebug() << "Missing tables:" << missing;
        return FileState::Invalid;
    }
    query.exec(QStringLiteral("SELECT file_version FROM project_settings;"));
    // A settings table without a row counts as version 0, which asks for the base columns alone.
    const int version = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    // The cast lets one comparison check both ends: as an unsigned number -2 is huge and fails,
    // while 0 up to the current version passes. The demo version -1 would fail as well and is
    // therefore admitted separately.
    const bool known = unsigned(version) <= unsigned(currentFileVersion) || version == -1;
    // The columns every version of the file has, and those its own version added: a table without one of them can
    // neither be read into a project nor take a project's rows, and the migration adds only the columns of later
    // versions. The demo devices, which files of earlier versions lack, are judged only when they are there.
    const auto since
        = [version](int added, const QStringList &columns) { return version >= added ? columns : QStringList(); };
    const QStringList measurementColumns
        = QStringList {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("spk"), QStringLiteral("offset_ms")}
        + since(3, {QStringLiteral("measurement_voltage")});
    // A version 2 file must have pos and device_configuration, but neither the voltage nor the
    // model columns. A demo file, at version -1, passes no since() test and is held to the base
    // columns.
    const std::pair<QString, QStringList> requiredColumns[] = {
        {QStringLiteral("presets"),
         QStringList {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("xml")}
             + since(1, {QStringLiteral("pos")})},
        {QStringLiteral("measurements"), measurementColumns},
        {QStringLiteral("extra_measurements"), measurementColumns},
        {QStringLiteral("project_settings"),
         QStringList {QStringLiteral("id"), QStringLiteral("file_version"), QStringLiteral("device_type_id"),
                      QStringLiteral("spl_range_lo"), QStringLiteral("spl_range_hi"),
                      QStringLiteral("group_delay_range_lo"), QStringLiteral("group_delay_range_hi")}
             + since(2, {QStringLiteral("device_configuration")})
             + since(4, {QStringLiteral("model_id"), QStringLiteral("model_name"), QStringLiteral("vendor_id")})},
        {QStringLiteral("demo_devices"),
         {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("has_analog2"), QStringLiteral("has_aes"),
          QStringLiteral("has_dante")}},
    };
    for (const auto &[table, columns] : requiredColumns) {
        // An empty result means that the table is absent. Only demo_devices can be absent at this
        // point, as the other four names were found above.
        const QStringList found = SqlHelper::columnsOf(query, QStringLiteral("main"), table);
        if (!found.isEmpty() && !SqlHelper::startsWithColumns(table, found, columns))
            return FileState::Invalid;
    }
    if (known)
        return version == -1 ? FileState::DemoVersion : FileState::Ok;
    qDebug() << "Unsupported file version" << version;
    return FileState::Invalid;
}

// Adds the content of the presets to the structural check. Unreadable presets take precedence over
// DemoVersion, so a demo file that has them is reported as PresetsUnreadable. Without a preset
// list the structure alone decides.
DbManager::FileState DbManager::fileState() const
{
    const FileState state = verifyApplicationDatabase(m_db);
    if ((state == FileState::Ok || state == FileState::DemoVersion) && m_presetListModel
        && !m_presetListModel->allPresetsReadable())
        return FileState::PresetsUnreadable;
    return state;
}

// Qt derives the folder from the organization and application names, so these must be set before
// the first call; changing them later would lead to another file.
QString DbManager::standardProjectFnam()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .absoluteFilePath(QStringLiteral("project"));
}

QStringList DbManager::workingDatabaseFiles()
{
    return SqliteFile::filesOf(standardProjectFnam());
}

QString DbManager::fnam() const
{
    return m_db.databaseName();
}

// Answers 0 without a settings object and for a value that is no number. The migration treats 0 as
// the oldest version and tries its steps from the first one.
int DbManager::getFileVersion() const
{
    return m_projectSettings ? m_projectSettings->get(QStringLiteral("file_version")).toInt() : 0;
}

// Creates the current schema on whatever connection the query belongs to, the working project or a
// DDD. The column order is part of the format, because rows are copied by position; later columns
// stand at the end, in the order the migration adds them. An existing table keeps its old columns,
// which are then the migration's task.
bool DbManager::createProjectTables(QSqlQuery &query)
{
    const QString voltage = defaultVoltageText();
    const QString statements[] = {
        QStringLiteral("\n\t\t CREATE TABLE IF NOT EXISTS presets\n\t\t (id INTEGER PRIMARY KEY,\n\t\t name TEXT NOT "
                       "NULL,\n\t\t xml TEXT NOT NULL,\n\t\t pos INTEGER);\n\t"),
        QStringLiteral("\n\t\tCREATE TABLE IF NOT EXISTS measurements\n\t\t(id INTEGER PRIMARY KEY,\n\t\tname TEXT NOT "
                       "NULL,\n\t\tspk BLOB NOT NULL,\n\t\toffset_ms REAL NOT NULL,\n\t\tmeasurement_voltage REAL NOT "
                       "NULL DEFAULT %1);\n\t")
            .arg(voltage),
        QStringLiteral("\n\t\tCREATE TABLE IF NOT EXISTS extra_measurements\n\t\t(id INTEGER PRIMARY KEY,\n\t\tname "
                       "TEXT NOT NULL,\n\t\tspk BLOB NOT NULL,\n\t\toffset_ms REAL NOT NULL,\n\t\tmeasurement_voltage "
                       "REAL NOT NULL DEFAULT %1);\n\t")
            .arg(voltage),
        QStringLiteral("\n\t\tCREATE TABLE IF NOT EXISTS project_settings\n\t\t(id INTEGER PRIMARY KEY,\n\t\t"
                       "file_version INTEGER NOT NULL,\n\t\tdevice_type_id INTEGER NOT NULL,\n\t\tspl_range_lo REAL "
                       "NOT NULL,\n\t\tspl_range_hi REAL NOT NULL,\n\t\tgroup_delay_range_lo REAL NOT NULL,\n\t\t"
                       "group_delay_range_hi REAL NOT NULL,\n\t\tdevice_configuration TEXT,\n\t\tmodel_id INTEGER NOT "
                       "NULL DEFAULT 1,\n\t\tmodel_name TEXT NOT NULL DEFAULT '%1',\n\t\tvendor_id INTEGER NOT NULL "
                       "DEFAULT %2);\n\t")
            .arg(QString())
            .arg(VendorNotSet),
        QStringLiteral("\n\t\tCREATE TABLE IF NOT EXISTS demo_devices\n\t\t(id INTEGER PRIMARY KEY,\n\t\tname TEXT NOT "
                       "NULL,\n\t\thas_analog2 INTEGER NOT NULL,\n\t\thas_aes INTEGER NOT NULL,\n\t\thas_dante INTEGER "
                       "NOT NULL);\n\t"),
    };
    // Stops at the first failure, so that the query still holds the error the caller logs.
    for (const QString &statement : statements) {
        if (!query.exec(statement))
            return false;
    }
    return true;
}

bool DbManager::createSchemaIfNecessary()
{
    const QString path = standardProjectFnam();
    // SQLite creates a missing file but not the folder it lies in.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_db.setDatabaseName(path);
    // An open that fails is logged and not returned at once: the statements below then fail too,
    // and the result is false.
    if (!m_db.open())
        qWarning() << "Failed to open the working project" << path << ":" << m_db.lastError().text();
    // One transaction: a start that ends early leaves the file as it was, and one sync is enough.
    const bool transaction = m_db.transaction();
    QSqlQuery query(m_db);
    const bool created = createProjectTables(query);
    if (!created)
        qWarning() << "Failed creating tables:" << errorText(query);
    const bool settingsRow = insertInitialSettingsRow();
    const bool demoRow = insertOrIgnoreDemoDevice();
    // The commit does not depend on the three results. In a project older than version 4 the
    // settings table has fewer columns than the row has values, so that insert fails here; the
    // migration repeats it once the columns exist.
    if (transaction && !m_db.commit()) {
        qWarning() << "Failed creating tables:" << m_db.lastError().text();
        m_db.rollback();
        return false;
    }
    return created && settingsRow && demoRow;
}

bool DbManager::insertInitialSettingsRow()
{
    // The row goes in by position and must supply a value for each of the eleven columns. The
    // fixed id 1 together with OR IGNORE leaves the settings row of an existing project as it is.
    QSqlQuery query(m_db);
    // A project without vendor carries the generic model id: with any other, opening the saved file is refused.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO project_settings VALUES (1, ?, 0, 60, 120, 0, 10, '', ?, ?, ?);"));
    query.addBindValue(currentFileVersion);
    query.addBindValue(NoModelId);
    query.addBindValue(QString(""));
    query.addBindValue(VendorNotSet);
    if (!query.exec()) {
        qCritical() << "Failed inserting project settings:" << errorText(query);
        return false;
    }
    return true;
}

// The fixed id 1 makes the call repeatable: an existing row 1 stays as it is. It serves a new
// project, a cleared one, and a loaded one whose file brought no demo device.
bool DbManager::insertOrIgnoreDemoDevice()
{
    QSqlQuery query(m_db);
    if (!query.prepare(QStringLiteral("INSERT OR IGNORE INTO demo_devices VALUES (1, 'DEMO', 1, 1, 1)"))
        || !query.exec()) {
        qCritical() << "Failed inserting demo devices:" << errorText(query);
        return false;
    }
    return true;
}

// Call this once per manager: a second call would overwrite the pointers, and the earlier models
// would live on as children. The models take copies of the connection, so its database should be
// open by then for them to find their columns.
void DbManager::buildModelObjects()
{
    m_projectSettings = new ProjectSettings(m_db, this);
    m_demoDevices = new DemoDeviceSingletonTable(m_db, this);
    m_presetListModel = new PresetListSqlModel(QStringLiteral("presets"), m_repo, m_presetContext.get(), this, m_db);
    // With OnFieldChange an edit goes to the table at once, so code that reads the table with SQL,
    // such as computeDddSignature, finds it there.
    m_presetListModel->setEditStrategy(QSqlTableModel::OnFieldChange);
    m_measurementModel = new DefaultFlatMeasurementListModel(QStringLiteral("measurements"), m_db, this);
    m_extraMeasurementModel = new MeasurementListModel(QStringLiteral("extra_measurements"), m_db, this);
    connect(m_projectSettings, &SqlSingeltonTable::somethingChanged, m_presetContext.get(),
            &ZubPresetContext::onProjectSettingChanged);
}

bool DbManager::performSchemaUpdateIfNecessary()
{
    // Only files this program understands are migrated; any other is left for the caller to judge.
    const FileState state = verifyApplicationDatabase(m_db);
    if (state != FileState::Ok && state != FileState::DemoVersion)
        return false;
    // A project of version 2 runs the voltage and model steps; one of version 4 runs none of the
    // four and gets the new version number. Above 4 there is nothing to add, since the demo device
    // table comes from createProjectTables.
    const int version = getFileVersion();
    if (version > 4)
        return true;
    qDebug() << "Migrating FileVersion" << version << "to" << currentFileVersion << "...";
    if (!m_db.transaction()) {
        qWarning() << "File upgrade failed:" << m_db.lastError().text();
        return false;
    }
    // As -1 is below all the version limits that follow, a demo file runs through the four steps,
    // and addColumn passes over the columns it already has.
    if (version == -1)
        qWarning() << "Trying schema update for zubp generated by demo version...";
    // Each step adds what its version lacks; a failed one leaves the file at its old version, to be tried again.
    bool migrated = (version > 0 || generatePresetPosColumn()) && (version > 1 || generateDeviceConfigColumn())
                    && (version > 2 || generateMeasurementVoltageColumn()) && (version > 3 || generateModelColumns())
                    && m_projectSettings->set(QStringLiteral("file_version"), currentFileVersion)
                    // A file without a settings row gets the one a new project starts with.
                    && insertInitialSettingsRow();
    if (migrated && !m_db.commit()) {
        qWarning() << "File upgrade failed:" << m_db.lastError().text();
        migrated = false;
    }
    // In SQLite, ALTER TABLE belongs to the transaction like any other change, so the rollback
    // removes columns that earlier steps added.
    if (!migrated) {
        qWarning() << "File upgrade failed: the project stays at version" << version;
        m_db.rollback();
    }
    // Done after a failure too: a cached value may be one that the rollback has just undone.
    m_projectSettings->clearCache();
    if (migrated) {
        // Both found their columns before the migration added some.
        m_projectSettings->checkFeatures();
        m_presetListModel->checkFeatures();
    }
    return migrated;
}

// Presets get their id as position, so ids 1, 2 and 5 give positions 1, 2 and 5, in the same order
// and with the same gap. The WHERE clause spares positions that an existing column already holds.
bool DbManager::generatePresetPosColumn()
{
    QSqlQuery query(m_db);
    if (addColumn(m_db, query, QStringLiteral("presets"), QStringLiteral("pos"), QStringLiteral("INTEGER"))
        && query.exec(QStringLiteral("UPDATE presets SET pos=id WHERE pos IS NULL;")))
        return true;
    qWarning() << "Failed adding the preset positions:" << errorText(query);
    return false;
}

bool DbManager::generateDeviceConfigColumn()
{
    QSqlQuery query(m_db);
    if (addColumn(m_db, query, QStringLiteral("project_settings"), QStringLiteral("device_configuration"),
                  QStringLiteral("TEXT")))
        return true;
    qWarning() << "Failed adding the device configuration:" << errorText(query);
    return false;
}

bool DbManager::generateMeasurementVoltageColumn()
{
    QSqlQuery query(m_db);
    // SQLite applies the default to the existing rows as well, so measurements stored before have
    // a voltage without an UPDATE.
    const QString definition = QStringLiteral("REAL NOT NULL DEFAULT %1").arg(defaultVoltageText());
    if (addColumn(m_db, query, QStringLiteral("measurements"), QStringLiteral("measurement_voltage"), definition)
        && addColumn(m_db, query, QStringLiteral("extra_measurements"), QStringLiteral("measurement_voltage"),
                     definition))
        return true;
    qWarning() << "Failed adding the measurement voltages:" << errorText(query);
    return false;
}

bool DbManager::generateModelColumns()
{
    QSqlQuery query(m_db);
    // Without a vendor the project has the generic model id, as a new one has: with the column's default, a file
    // saved from it would be refused when opened. A model id the table holds already stays.
    const bool hadModelId = SqlHelper::hasColumn(m_db, QStringLiteral("main"), QStringLiteral("project_settings"),
                                                 QStringLiteral("model_id"));
    // The columns are added in the order createProjectTables has them, which copying by position
    // relies on. hadModelId has to be read before this point, since the column exists afterwards
    // in any case.
    if (addColumn(m_db, query, QStringLiteral("project_settings"), QStringLiteral("model_id"),
                  QStringLiteral("INTEGER NOT NULL DEFAULT 1"))
        && addColumn(m_db, query, QStringLiteral("project_settings"), QStringLiteral("model_name"),
                     QStringLiteral("TEXT NOT NULL DEFAULT '%1'").arg(QString()))
        && addColumn(m_db, query, QStringLiteral("project_settings"), QStringLiteral("vendor_id"),
                     QStringLiteral("INTEGER NOT NULL DEFAULT %1").arg(VendorNotSet))
        && (hadModelId || query.exec(QStringLiteral("UPDATE project_settings SET model_id = %1;").arg(NoModelId))))
        return true;
    qWarning() << "Failed adding the model columns:" << errorText(query);
    return false;
}

// The migration sets the generic id only when it adds the column. A project that already has the
// column and still carries id 0 or 1 without a vendor is put right here. The answer is true as
// well when nothing had to change; false means that the write failed.
bool DbManager::adoptGenericModelId()
{
    // Only a project this program understands: another is judged by the caller as it is.
    const FileState state = verifyApplicationDatabase(m_db);
    if (state != FileState::Ok || !m_projectSettings || !m_projectSettings->hasModelColumns
        || !hasEarlierVendorlessModelId(m_projectSettings->vendorId(), m_projectSettings->modelId()))
        return true;
    return m_projectSettings->set(QStringLiteral("model_id"), NoModelId);
}

// The characteristic is updated even after a failed write, so that it agrees with what the
// settings object answers from then on.
bool DbManager::setDeviceTypeId(int id)
{
    if (!m_projectSettings)
        return false;
    const bool written = m_projectSettings->setDeviceTypeId(id);
    updateAmpCharacteristic();
    return written;
}

bool DbManager::setDeviceConfiguration(const QJsonObject &configuration)
{
    if (!m_projectSettings)
        return false;
    const bool written = m_projectSettings->setDeviceConfiguration(configuration);
    updateAmpCharacteristic();
    return written;
}

void DbManager::updateAmpCharacteristic()
{
    // The new values are set before the context is notified, because whoever reacts to the
    // notification may read them straight away. Without settings both values are 0.
    m_ampCharacteristic->setModuleType(m_projectSettings ? m_projectSettings->deviceTypeId() : 0,
                                       m_projectSettings ? m_projectSettings->bridgingMode() : 0);
    m_presetContext->notifyAmpCharacteristicChanged();
}

// Characteristic and measurements come before the presets, whose context is built over this
// manager and can ask it for both. The settings cache is not cleared here; readProject and clearDb
// have done that when they return.
void DbManager::reloadModels()
{
    updateAmpCharacteristic();
    if (m_measurementModel)
        m_measurementModel->reload();
    if (m_extraMeasurementModel)
        m_extraMeasurementModel->reload();
    if (m_presetListModel)
        m_presetListModel->select();
    if (m_demoDevices)
        m_demoDevices->clearCache();
}

// Needed after SQL that writes to these two tables directly and after a rollback, as neither goes
// through the objects that hold the caches.
void DbManager::clearSettingsCaches()
{
    if (m_projectSettings)
        m_projectSettings->clearCache();
    if (m_demoDevices)
        m_demoDevices->clearCache();
}

bool DbManager::writeProject(const QString &path)
{
    return backupDb(path);
}

bool DbManager::backupDb(const QString &path)
{
    // The comparison follows links, so a link that leads to the working database is refused too.
    if (isSameFile(path, fnam())) {
        qCritical() << "Refusing to save the project over its own database" << path;
        return false;
    }
    // On failure the function returns before touching the side files, which may still belong to
    // the file at the path.
    if (!SqliteBackup::saveTo(m_db, path))
        return false;
    // Files SQLite kept beside the replaced one would be taken for the new file's.
    for (const QString &side : SqliteFile::filesOf(path).mid(2))
        QFile::remove(side);
    return true;
}

// Replaces the content of the working project by that of a file: attach, clear, copy, detach.
// Clearing and copying share one transaction, so a file that fails halfway leaves the working
// project with its old rows. The models are not reloaded here; the caller has to follow up with
// reloadModels.
bool DbManager::readProject(const QString &path)
{
    SqliteBackup::removeStaleCopies(path);
    // ATTACH would create a missing file as an empty database, so the path is tested first. The
    // working database itself is refused because clearing it would delete the rows about to be
    // copied.
    if (!QFileInfo(path).isFile() || isSameFile(path, fnam())) {
        qCritical() << "Failed attach:" << path << "is no project file";
        return false;
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS loadme;"));
    query.addBindValue(path);
    if (!query.exec()) {
        qCritical() << "Failed attach:" << errorText(query);
        return false;
    }
    bool loaded = m_db.transaction();
    if (!loaded)
        qWarning() << "Failed to begin loading the project:" << m_db.lastError().text();
    loaded = loaded && clearDbInternal() && readProjectInternal();
    if (loaded && !m_db.commit()) {
        qWarning() << "Failed to commit the loaded project:" << m_db.lastError().text();
        loaded = false;
    }
    // Brings back the rows that clearDbInternal deleted. If the transaction never began, nothing
    // was changed and there is nothing to undo.
    if (!loaded)
        m_db.rollback();
    clearSettingsCaches();
    // Detached after a failed load as well, else the name loadme would still be taken at the next
    // attempt.
    if (!query.exec(QStringLiteral("DETACH DATABASE loadme;")))
        qCritical() << "Failed to detach db:" << errorText(query);
    return loaded;
}

// Copies the attached file's rows into the working tables, choosing the statements by the columns
// the file has. It relies on readProject's transaction and on tables that clearDbInternal has
// emptied, since the rows keep their ids and would collide with existing ones. A false result
// makes the caller roll back.
bool DbManager::readProjectInternal()
{
    QSqlQuery query(m_db);
    // A file without a settings row is refused, as it gives no version to choose the copy
    // statements by.
    if (!query.exec(QStringLiteral("SELECT file_version FROM loadme.project_settings;")) || !query.next()) {
        qWarning() << "Failed to read file version.";
        return false;
    }
    const int version = query.value(0).toInt();
    query.finish();
    // Below -1 is no version any program wrote.
    if (version > currentFileVersion || version < -1) {
        qCritical() << "Attempting to load file of version" << version << ", ours is" << currentFileVersion;
        return false;
    }

    // The columns of the file's version, and those of a later version it holds all the same (a file saved from a
    // project whose upgrade had begun): what the file holds is copied, not left to the defaults.
    const auto since = [this, version](int added, const QString &table, const QString &column) {
        return version >= added || SqlHelper::hasColumn(m_db, QStringLiteral("loadme"), table, column);
    };
    // SELECT * needs equal column counts, so for a table without voltage the short form names the
    // four columns it has, and the voltage takes its default. One arg() call replaces both places
    // of %1.
    const auto measurements = [&since](const QString &table) {
        return (since(3, table, QStringLiteral("measurement_voltage"))
                    ? QStringLiteral("INSERT INTO %1 SELECT * FROM loadme.%1;")
                    : QStringLiteral("INSERT INTO %1(id, name, spk, offset_ms) SELECT * FROM loadme.%1;"))
            .arg(table);
    };
    if (!query.exec(measurements(QStringLiteral("measurements")))) {
        qWarning() << "Failed insert meas:" << errorText(query);
        return false;
    }
    if (!query.exec(measurements(QStringLiteral("extra_measurements")))) {
        qCritical() << "Failed to insert extra_meas:" << errorText(query);
        return false;
    }

    // Without stored positions the ids take their place, as in generatePresetPosColumn: preset 3
    // gets position 3. The UPDATE needs no condition because the table holds nothing but the rows
    // just copied.
    const bool presets = !since(1, QStringLiteral("presets"), QStringLiteral("pos"))
        ? query.exec(QStringLiteral("INSERT INTO presets(id, name, xml) SELECT * FROM loadme.presets;"))
            && query.exec(QStringLiteral("UPDATE presets SET pos=id;"))
        : query.exec(QStringLiteral("INSERT INTO presets SELECT * FROM loadme.presets;"));
    if (!presets) {
        qWarning() << "Failed insert preset:" << errorText(query);
        return false;
    }

    // Older files keep the default row clearDb inserted.
    if (since(5, QStringLiteral("demo_devices"), QStringLiteral("id"))
        && !(query.exec(QStringLiteral("DELETE FROM demo_devices;"))
             && query.exec(QStringLiteral("INSERT INTO demo_devices SELECT * FROM loadme.demo_devices;")))) {
        qWarning() << "Failed updating demo_devices:" << errorText(query);
        return false;
    }
    // A file whose demo-device table is empty gets the default row too: the demo device editor writes into the row,
    // and without one its edits would be lost while seeming stored.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM demo_devices;")) || !query.next()) {
        qWarning() << "Failed reading demo_devices:" << errorText(query);
        return false;
    }
    // Read before finish(), which discards the result row.
    const bool demoRowMissing = query.value(0).toInt() == 0;
    query.finish();
    if (demoRowMissing && !insertOrIgnoreDemoDevice())
        return false;

    // clearDbInternal keeps the settings row and only updates it, so it has to go before the
    // file's row, usually with the same id, can be inserted.
    bool settings = query.exec(QStringLiteral("DELETE FROM project_settings;"));
    const QString settingsTable = QStringLiteral("project_settings");
    // Three layouts are possible: seven columns for versions 0 and 1, eight with the device
    // configuration for 2 and 3, and the full table from 4 on. vendor_id is the last of the three
    // model columns, so its presence stands for the other two.
    if (!since(2, settingsTable, QStringLiteral("device_configuration"))
        && !since(4, settingsTable, QStringLiteral("vendor_id"))) {
        // The file has no model_id, and the column's default would give the project id 1. The
        // second UPDATE replaces that by the generic id, as generateModelColumns does for the
        // working project.
        settings = settings
                   && query.exec(QStringLiteral(
                       "\n\t\t\t\tINSERT INTO project_settings(id, file_version, device_type_id,\n\t\t\t\t\t\t\t\t\t"
                       "spl_range_lo, spl_range_hi,\n\t\t\t\t\t\t\t\t\tgroup_delay_range_lo, group_delay_range_hi)\n\t"
                       "\t\t\tSELECT * FROM loadme.project_settings;\n\t\t\t"))
                   && query.exec(QStringLiteral("UPDATE project_settings SET model_id = 0xffff;"));
    } else if (!since(4, settingsTable, QStringLiteral("vendor_id"))) {
        settings = settings
                   && query.exec(QStringLiteral(
                       "\n\t\t\t\tINSERT INTO project_settings(id, file_version, device_type_id,\n\t\t\t\t\t\t\t\t\t"
                       "spl_range_lo, spl_range_hi,\n\t\t\t\t\t\t\t\t\tgroup_delay_range_lo, group_delay_range_hi,\n"
                       "\t\t\t\t\t\t\t\t\tdevice_configuration)\n\t\t\t\tSELECT * FROM loadme.project_settings;\n\t\t"
                       "\t"))
                   && query.exec(QStringLiteral("UPDATE project_settings SET model_id = 0xffff;"));
    } else {
        settings = settings && query.exec(QStringLiteral("INSERT INTO project_settings SELECT * FROM loadme.project_settings;"));
    }
    // Takes effect on files that bring their own model columns and applies the test of
    // hasEarlierVendorlessModelId in SQL: vendor 255 with id 1 becomes 65535, vendor 7 with id 1
    // stays. The version is then raised because the copied rows now have the current layout.
    settings = settings
        && query.exec(QStringLiteral("UPDATE project_settings SET model_id = %1 WHERE vendor_id = %2 AND "
                                     "model_id IN (0, 1);")
                          .arg(NoModelId)
                          .arg(VendorNotSet))
        && query.exec(QStringLiteral("UPDATE project_settings SET file_version = %1;").arg(currentFileVersion));
    if (!settings) {
        qWarning() << "Failed updating project settings:" << errorText(query);
        return false;
    }
    return true;
}

// Runs alsoStore, where given, inside the same transaction and before the deletion, so what it
// stores and the clearing take effect together or not at all; a false from it cancels both. It
// must not begin or commit a transaction itself, as SQLite does not nest them. The lists show the
// old rows until reloadModels.
bool DbManager::clearDb(const std::function<bool()> &alsoStore)
{
    if (!m_db.transaction()) {
        qWarning() << "Failed to clear the project:" << m_db.lastError().text();
        return false;
    }
    bool cleared = (!alsoStore || alsoStore()) && clearDbInternal();
    if (cleared && !m_db.commit()) {
        qWarning() << "Failed to clear the project:" << m_db.lastError().text();
        cleared = false;
    }
    if (!cleared)
        m_db.rollback();
    clearSettingsCaches();
    return cleared;
}

// Empties the four content tables but keeps the settings row with its vendor, device type, ranges
// and configuration; only the model name and id are reset. The caller must hold a transaction,
// because a failure halfway leaves some tables already emptied.
bool DbManager::clearDbInternal()
{
    QSqlQuery query(m_db);
    const QString tables[] = {QStringLiteral("presets"), QStringLiteral("measurements"),
                              QStringLiteral("extra_measurements"), QStringLiteral("demo_devices")};
    for (const QString &table : tables) {
        if (!query.exec(QStringLiteral("DELETE FROM %1;").arg(table))) {
            qWarning() << "Failed to clear" << table << ":" << errorText(query);
            return false;
        }
    }
    int vendor = VendorNotSet;
    if (m_projectSettings) {
        // The vendor has to come from the table and not from a cached value, as it decides the
        // model id below.
        m_projectSettings->clearCache();
        const int stored = m_projectSettings->hasModelColumns ? m_projectSettings->vendorId() : VendorNotSet;
        if (stored >= 0 && stored <= 255)
            vendor = stored;
    }
    query.prepare(QStringLiteral("UPDATE project_settings SET model_name=?, model_id=?;"));
    query.addBindValue(QString(""));
    // Vendor 7 gives model id 1. Vendors 1 and 255 give 65535, and so does a stored 300, which was
    // replaced by 255 above.
    query.addBindValue(vendor == VendorNotSet || vendor == VendorWithoutModels ? NoModelId : 1);
    if (!query.exec()) {
        qWarning() << "Failed to reset the model identification:" << errorText(query);
        return false;
    }
    // The loop has just deleted the demo device, so this puts the default row back.
    return insertOrIgnoreDemoDevice();
}

QString DbManager::temporaryExportName(const QString &path)
{
    // A name that takes all its 255 bytes is cut short for the "~": added to it, the export could not be written.
    QString name = FileSaver::besideName(path, QStringLiteral("~"));
    // QFileInfo::exists() is false for a link whose target is missing, so links are tested
    // separately; SQLite would otherwise create the file the link points to. If the names with "~"
    // and "~1" are taken, the next one tried is "~2".
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = FileSaver::besideName(path, QStringLiteral("~%1").arg(n));
    return name;
}

bool DbManager::exportProject(const QString &linkOrFile)
{
    // Written in the place of a link, the DDD would leave the file the link points to as it was.
    const QString path = FileSaver::linkTarget(linkOrFile);
    // fillDdd uses the settings without testing them, and the signature needs the preset list as
    // well, so both must exist before anything is written.
    if (!m_projectSettings || !m_presetListModel) {
        qWarning() << "Cannot export a project whose tables cannot be read";
        return false;
    }
    if (isSameFile(path, fnam())) {
        qWarning() << "Refusing to export the project over its own database" << path;
        return false;
    }
    // Written under a name of its own and renamed over the path only when complete: a failure leaves the file at
    // the path as it was, and no partial DDD under the user's name.
    const QString target = temporaryExportName(path);
    // The temporary name is formed beside the path, so both lie in one folder and the rename in
    // replaceFile stays within one file system.
    bool exported = writeDdd(target);
    QString error;
    if (exported && !replaceFile(target, path, &error)) {
        qWarning() << "Failed to move" << target << "to" << path << ":" << error;
        exported = false;
    }
    // After a successful rename nothing is left under the temporary name, so there is something to
    // remove only on failure.
    if (!exported)
        QFile::remove(target);
    return exported;
}

bool DbManager::writeDdd(const QString &target)
{
    bool written = false;
    {
        // The inner block ends the life of this handle before removeDatabase is called, as Qt
        // requires; the copy and the query in fillDdd are gone when it returns.
        QSqlDatabase ddd = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), DddConnection);
        ddd.setDatabaseName(target);
        if (!ddd.open()) {
            qWarning() << "Failed to open db" << target;
        } else {
            // The signature is computed over the working connection, but the rows are copied from
            // its file. The two agree only while the working connection has no uncommitted
            // changes.
            written = fillDdd(ddd, fnam(), m_projectSettings, computeDddSignature(), &DbManager::createProjectTables);
            ddd.close();
        }
    }
    QSqlDatabase::removeDatabase(DddConnection);
    return written;
}

namespace {

// The model identification and the constant begin every signature.
void startDddSignature(QCryptographicHash &hash, const ProjectSettings &settings)
{
    // Substituted one after the other, as the signature has always been computed.
    hash.addData(QStringLiteral("%1/%2/%3/%4")
                     .arg(settings.modelId())
                     .arg(settings.modelName())
                     .arg(settings.vendorId())
                     .arg(settings.deviceTypeId())
                     .toUtf8());
    // For model id 5, name X, vendor 7 and device type 2 the hash receives the text 5/X/7/2 and
    // then, without a separator, the constant.
    hash.addData(SignatureConstant);
}

// Signing and verifying both come through here, so they hash the same byte sequence: a preset
// named Hall at position 3 adds its XML and then Hall/3. A change to this format would make DDDs
// already exported fail the verification.
void addSignedPreset(QCryptographicHash &hash, const QByteArray &plainXml, const QString &name, int pos)
{
    hash.addData(plainXml);
    hash.addData(QStringLiteral("%1/%2").arg(name).arg(pos).toUtf8());
}

} // namespace

// Hashes the identification and then the presets in the order of their positions, with the id
// deciding between equal ones, so that the sequence is fixed. The result is empty without settings
// or preset list and when the presets cannot be read.
QByteArray DbManager::computeDddSignature() const
{
    if (!m_projectSettings || !m_presetListModel)
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha224);
    startDddSignature(hash, *m_projectSettings);
    // The rows as the table holds them, which are the rows a DDD receives: a row the list still adds is none of them.
    QSqlQuery rows(m_db);
    rows.setForwardOnly(true);
    // A table without positions is signed with 0 in their place, which verifyDddSignature does
    // too.
    const QString select = m_presetListModel->hasPosColumn
        ? QStringLiteral("SELECT xml, name, pos FROM presets ORDER BY pos, id;")
        : QStringLiteral("SELECT xml, name, 0 FROM presets ORDER BY id;");
    if (!rows.exec(select)) {
        qWarning() << "Cannot read the presets to sign:" << errorText(rows);
        return QByteArray();
    }
    // The XML is hashed as plainXml returns it, while the verification takes it from xmlPreset.
    // Both must yield the same bytes for a preset, or no signature would match.
    while (rows.next())
        addSignedPreset(hash, PresetListSqlModel::plainXml(rows.value(0).toByteArray()), rows.value(1).toString(),
                        rows.value(2).toInt());
    return hash.result();
}

bool DbManager::verifyDddSignature() const
{
    if (!m_projectSettings || !m_presetListModel)
        return false;
    const QByteArray stored = m_projectSettings->get(QStringLiteral("ddd_signature")).toByteArray();
    // Over the rows of the preset list, which are the rows an upload sends: a table whose ids are missing or shared
    // gives the list other rows than the table holds.
    QCryptographicHash hash(QCryptographicHash::Sha224);
    startDddSignature(hash, *m_projectSettings);
    const PresetListSqlModel &presets = *m_presetListModel;
    // The column is looked up once, before the loop; -1 stands for a table without positions,
    // whose rows count with position 0.
    const int posColumn = presets.hasPosColumn ? presets.fieldIndex(QStringLiteral("pos")) : -1;
    // The order of the rows enters the hash, so the list has to present them as they were signed,
    // by position and then id.
    for (int row = 0; row < presets.rowCount(); ++row) {
        const int pos = posColumn < 0 ? 0 : presets.index(row, posColumn).data().toInt();
        addSignedPreset(hash, presets.xmlPreset(row), presets.presetName(row), pos);
    }
    // An empty stored value does not verify, whatever the hash, so a file without a signature is
    // not taken for a signed one.
    return !stored.isEmpty() && stored == hash.result();
}

int DbManager::deviceTypeId() const
{
    return m_projectSettings ? m_projectSettings->deviceTypeId() : 0;
}

// A negative row means that the id is unknown. Without a measurement model no id is known, so the
// answer is false.
bool DbManager::hasMeasurement(int id) const
{
    return m_measurementModel && m_measurementModel->rowById(id) >= 0;
}

double DbManager::measurementDelay(int id) const
{
    return m_measurementModel ? m_measurementModel->computedDelayForId(id) : 0.0;
}

// Without a measurement model the result is 0.0; DefaultMeasurementVoltage is not used as a
// fallback here.
double DbManager::measurementVoltage(int id) const
{
    return m_measurementModel ? m_measurementModel->measurementVoltageForId(id) : 0.0;
}

// The object is updated in place and not replaced, so the pointer stays valid as long as the
// manager, while its content changes with updateAmpCharacteristic.
const AmplifierCharacteristic *DbManager::amplifierCharacteristic() const
{
    return m_ampCharacteristic.get();
}
