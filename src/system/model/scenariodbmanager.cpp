/*
 * Opens a project database, builds the models on top of it and moves whole projects in and out.
 * The working project lives in a fixed file whose schema is made or upgraded at the start; other
 * project files are opened read-only to be judged, or attached to the working connection and
 * copied table by table. Loading and clearing run in one transaction and end with the models
 * reloaded, after a failure too, so that database and models agree. The stage reached and the
 * failure text are kept, and fileState uses them to tell whether the models can be used.
 */
#include "system/model/scenariodbmanager.h"

#include "algo/spkreader.h"
#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "sql/sqlhelper.h"
#include "sql/sqlitebackup.h"
#include "sql/sqlitefile.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/presetobject.h"
#include "system/model/presetssystemmodel.h"
#include "system/model/routingmodel.h"
#include "system/model/scenario.h"
#include "system/model/virtualmatrixobject.h"
#include "system/model/woxfilesmodel.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace {

// The connection name of the one working project; read-only managers get numbered names instead.
const QString WorkingConnectionName = QStringLiteral("scenario");
// The name under which a project file is attached while it is read. The copy statements and the
// DETACH have to use the same one.
const QString AttachedSchema = QStringLiteral("loadme");

// IF NOT EXISTS leaves an existing table as it is, so a new column written here does not reach
// older databases; that takes an ALTER TABLE, as for is_mute. The order of the columns matters
// too, because most tables are copied between files by position. Each entry holds one statement,
// as Qt's SQLite driver runs one per call.
const char *const CreateTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS dsp(id INTEGER PRIMARY KEY, device_type_id INTEGER NOT NULL, "
    "active_preset_id INTEGER, unique_id INTEGER UNIQUE);",
    "CREATE TABLE IF NOT EXISTS device(id INTEGER PRIMARY KEY, category INTEGER NOT NULL, name TEXT NOT NULL, "
    "dsp_id INTEGER, FOREIGN KEY (dsp_id) REFERENCES dsp (id));",
    "CREATE TABLE IF NOT EXISTS device_loudspeaker_system(device_id INTEGER PRIMARY KEY, system_type TEXT NOT NULL, "
    "pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, dir_phi REAL NOT NULL, gain REAL NOT NULL, "
    "is_manual_pinpoint INTEGER, pinpoint INTEGER, cluster_setup TEXT, is_mute INTEGER NOT NULL DEFAULT 0, "
    "FOREIGN KEY(device_id) REFERENCES device(id));",
    "CREATE TABLE IF NOT EXISTS line_array_component(id INTEGER PRIMARY KEY, device_id INTEGER NOT NULL, "
    "component_type TEXT NOT NULL, mount_angle REAL, gain REAL, filter_setting INTEGER, "
    "FOREIGN KEY(device_id) REFERENCES device(id));",
    "CREATE TABLE IF NOT EXISTS listener_object(id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
    "object_type INTEGER NOT NULL, dir_phi REAL NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, "
    "pos_z REAL NOT NULL, colour TEXT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS listener_object_geometry(listener_object_id INTEGER NOT NULL, "
    "vertex_no INTEGER NOT NULL, pos_x REAL NOT NULL, pos_y REAL NOT NULL, pos_z REAL NOT NULL, "
    "FOREIGN KEY (listener_object_id) REFERENCES listener_object(id), PRIMARY KEY (listener_object_id, vertex_no));",
    "CREATE TABLE IF NOT EXISTS routing(id INTEGER PRIMARY KEY, out_device_id INTEGER NOT NULL, "
    "out_port_id TEXT NOT NULL, in_device_id INTEGER NOT NULL, in_port_id TEXT NOT NULL, "
    "connection_type INTEGER NOT NULL, FOREIGN KEY (out_device_id) REFERENCES device(id), "
    "FOREIGN KEY (in_device_id) REFERENCES device(id));",
    "CREATE TABLE IF NOT EXISTS auto_eq(id INTEGER PRIMARY KEY, name TEXT NOT NULL, listener_object_id INTEGER, "
    "low_cut_off_filter_char INTEGER NOT NULL, low_cut_off_freq REAL NOT NULL, low_cut_off_order INTEGER NOT NULL, "
    "high_cut_off_filter_char INTEGER NOT NULL, high_cut_off_freq REAL NOT NULL, "
    "high_cut_off_order INTEGER NOT NULL, slope_db_octave REAL NOT NULL, log_smooth_bw_oct_fraction REAL NOT NULL, "
    "max_boost_db REAL NOT NULL, "
    "FOREIGN KEY (listener_object_id) REFERENCES listener_object(id) ON DELETE SET NULL);",
    "CREATE TABLE IF NOT EXISTS auto_eq_speakers(auto_eq_id INTEGER NOT NULL, device_id INTEGER NOT NULL, "
    "FOREIGN KEY (device_id) REFERENCES device_loudspeaker_system(device_id), "
    "FOREIGN KEY (auto_eq_id) REFERENCES auto_eq(id) ON DELETE CASCADE, PRIMARY KEY (auto_eq_id, device_id));",
    "CREATE TABLE IF NOT EXISTS scenario(id INTEGER PRIMARY KEY, file_version INTEGER NOT NULL, name TEXT NOT NULL, "
    "description TEXT, temperature REAL NOT NULL, coherent_threshold REAL NOT NULL, "
    "excitation_spectrum TEXT NOT NULL, system_input_voltage REAL NOT NULL, listener_colour_index INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS preset(id INTEGER PRIMARY KEY, name TEXT NOT NULL, xml TEXT NOT NULL);",
};

// Referencing tables before the tables they reference.
const char *const ProjectTablesToEmpty[] = {"routing",       "auto_eq_speakers",          "auto_eq",
                                            "listener_object_geometry", "listener_object", "line_array_component",
                                            "device_loudspeaker_system", "device",   "dsp", "preset"};
// Referenced tables before the tables that reference them; device_loudspeaker_system goes by column names.
const char *const TablesCopiedBeforeSystems[] = {"dsp", "device"};
// auto_eq_speakers refers to device_loudspeaker_system, so it can be filled only when the systems
// are there. The table "scenario" is in none of these lists because its existing row has to be
// removed just before the copy.
const char *const TablesCopiedAfterSystems[] = {"line_array_component",     "listener_object", "listener_object_geometry",
                                                "auto_eq",                  "auto_eq_speakers", "routing", "preset"};

// The table "preset" is left out: a file without it passes this test, and its columns are judged
// only when it exists.
const QStringList RequiredTables = {"scenario",     "auto_eq_speakers", "auto_eq", "routing",
                                    "listener_object_geometry", "listener_object", "line_array_component", "dsp",
                                    "device",       "device_loudspeaker_system"};

// The columns of the tables every file version has, as their CREATE statements above name them.
const std::pair<const char *, QStringList> RequiredColumns[] = {
    {"dsp", {"id", "device_type_id", "active_preset_id", "unique_id"}},
    {"device", {"id", "category", "name", "dsp_id"}},
    {"line_array_component", {"id", "device_id", "component_type", "mount_angle", "gain", "filter_setting"}},
    {"listener_object", {"id", "name", "object_type", "dir_phi", "pos_x", "pos_y", "pos_z", "colour"}},
    {"listener_object_geometry", {"listener_object_id", "vertex_no", "pos_x", "pos_y", "pos_z"}},
    {"routing", {"id", "out_device_id", "out_port_id", "in_device_id", "in_port_id", "connection_type"}},
    {"auto_eq",
     {"id", "name", "listener_object_id", "low_cut_off_filter_char", "low_cut_off_freq", "low_cut_off_order",
      "high_cut_off_filter_char", "high_cut_off_freq", "high_cut_off_order", "slope_db_octave",
      "log_smooth_bw_oct_fraction", "max_boost_db"}},
    {"auto_eq_speakers", {"auto_eq_id", "device_id"}},
    {"scenario",
     {"id", "file_version", "name", "description", "temperature", "coherent_threshold", "excitation_spectrum",
      "system_input_voltage", "listener_colour_index"}},
};
// Not required by the judgement, but copied like the others when there.
const std::pair<const char *, QStringList> PresetColumns = {"preset", {"id", "name", "xml"}};

// Strikes each column found from the wanted list; what remains is missing. Order and additional
// columns do not count: a table with id, name and gain satisfies a request for gain and id. The
// list is taken by value because it is used up.
bool columnsFoundInTable(const QString &tableName, QStringList columns, QSqlQuery &query)
{
    for (const QString &name : SqlHelper::columnsOf(query, QStringLiteral("main"), tableName))
        columns.removeOne(name);
    if (columns.isEmpty())
        return true;
    qDebug() << "Missing columns in" << tableName << ":" << columns;
    return false;
}

// For statements without values: a statement that cannot even be prepared (a missing table) keeps its error.
void execOrThrow(QSqlDatabase db, const QString &statement)
{
    QSqlQuery query(db);
    if (!query.exec(statement))
        throw DbTransactionFailed(SqlHelper::failureDetail(query));
}

} // namespace

// Registers the connection but opens nothing. Qt replaces a connection that already has this name,
// so the name must be unique among living managers. The repo and the library are borrowed and are
// not deleted here.
ScenarioDbManager::ScenarioDbManager(const QString &connectionName, const ZUBDeviceConfigRepo *repo,
                                     SpeakerLibraryModel *library, QObject *parent)
    : QObject(parent)
    , m_connectionName(connectionName)
    , m_db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName))
    , m_libraryModel(library)
    , m_repo(repo)
{
}

// The models are children of this object and are destroyed only after this body, when the
// connection is closed. Changes still waiting must therefore be stored here, before close().
ScenarioDbManager::~ScenarioDbManager()
{
    if (m_db.isOpen()) {
        flushPendingSaves();
        // Fails on a read-only connection, which has nothing to compact.
        QSqlQuery(m_db).exec(QStringLiteral("VACUUM;"));
    }
    m_db.close();
}

// Serves as the deleter of ScenarioDbPtr. The name is copied before the manager goes, and the
// connection is removed after it, because Qt wants no QSqlDatabase object of a connection left
// when that connection is removed.
void ScenarioDbManager::release(ScenarioDbManager *manager)
{
    if (!manager)
        return;
    const QString name = manager->connectionName();
    delete manager;
    QSqlDatabase::removeDatabase(name);
}

QString ScenarioDbManager::standardProjectFnam()
{
    return SqliteFile::dataFilePath(QStringLiteral("scenario"));
}

// Returns a manager even when a step fails; m_stage then stays below 2 and m_failure holds the
// reason, which fileState passes on. The order counts: the models need the tables, the upgrade
// reads the version through m_scenario, and the models load their rows only after the upgrade.
ScenarioDbManager::ScenarioDbPtr ScenarioDbManager::makeProjectDbManager(ZUBDeviceConfigRepo *repo,
                                                                         SpeakerLibraryModel *library)
{
    ScenarioDbPtr db(new ScenarioDbManager(WorkingConnectionName, repo, library), &ScenarioDbManager::release);
    try {
        db->createSchemaIfNecessary();
        db->buildModelObjects();
        db->performSchemaUpdateIfNecessary();
        db->m_stage = 1;
        db->reloadModelsInternal();
        emit db->summaryChanged();
        db->m_stage = 2;
    } catch (const QelException &e) {
        qWarning().noquote() << "Failed to make project db:" << e.message();
        db->m_failure = e.message();
    } catch (const SpkReadError &e) {
        qWarning().noquote() << "Failed to make project db:" << e.what();
        db->m_failure = QString::fromUtf8(e.what());
        db->m_dataFileUnreadable = true;
    }
    return db;
}

// Judges the file before any model is built on it. For a refused file m_stage stays at 1 and the
// models stay null, without an exception and without a failure text; fileState repeats the
// judgement to give the state.
ScenarioDbManager::ScenarioDbPtr ScenarioDbManager::makeReadonlyDbManager(const ZUBDeviceConfigRepo *repo,
                                                                          SpeakerLibraryModel *library,
                                                                          const QString &fileName)
{
    // Names are never used twice in a process, so a manager still alive elsewhere keeps its connection.
    static int counter = 0;
    // The first manager is "readonly_scenario_0", the next "readonly_scenario_1", and so on.
    const QString name = QStringLiteral("readonly_scenario_%1").arg(counter++);
    ScenarioDbPtr db(new ScenarioDbManager(name, repo, library), &ScenarioDbManager::release);
    try {
        db->openReadonlyDb(fileName);
        db->m_stage = 1;
        const FileState state = verifyApplicationDatabase(db->m_db);
        if (state == Ok || state == Reserved) {
            db->buildModelObjects();
            db->reloadModelsInternal();
            emit db->summaryChanged();
            db->m_stage = 2;
        }
    } catch (const QelException &e) {
        qDebug().noquote() << "Failed to make readonly db:" << e.message();
        db->m_failure = e.message();
    } catch (const SpkReadError &e) {
        qDebug().noquote() << "Failed to make readonly db:" << e.what();
        db->m_failure = QString::fromUtf8(e.what());
    }
    return db;
}

// Works for a new file and an existing one alike: tables and settings row are made only where they
// are missing. Throws when the file cannot be opened or a statement fails.
void ScenarioDbManager::createSchemaIfNecessary()
{
    const QString path = standardProjectFnam();
    // A fresh profile has no data folder yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_db.setDatabaseName(path);
    // Not a file SQLite can open (a folder in its place): handled as a damaged database, not an end of the program.
    if (!m_db.open())
        throw QelException(QStringLiteral("Couldn't open application DB %1: %2").arg(path, m_db.lastError().text()));
    qDebug() << "DB opened:" << m_db.lastError().text() << path;

    // SQLite keeps this setting per connection and not in the file, so it is needed at each
    // opening. Without it the REFERENCES clauses and the ON DELETE rules of auto_eq and
    // auto_eq_speakers would have no effect.
    execOrThrow(m_db, QStringLiteral("PRAGMA foreign_keys=ON;"));
    // TRUNCATE cuts the rollback journal to length zero after a transaction instead of deleting
    // the file; NORMAL, set next, waits for the disk less often than FULL.
    execOrThrow(m_db, QStringLiteral("PRAGMA journal_mode=TRUNCATE;"));
    execOrThrow(m_db, QStringLiteral("PRAGMA synchronous=NORMAL;"));
    for (const char *statement : CreateTableStatements)
        execOrThrow(m_db, QString::fromLatin1(statement));

    QSqlQuery query(m_db);
    // CREATE TABLE IF NOT EXISTS accepts an old table of any shape, so the columns are tested
    // here, before the insert below relies on them.
    if (!columnsFoundInTable(QStringLiteral("scenario"), QStringList(QStringLiteral("id")) + Scenario::basicColumns(),
                             query))
        throw ProjectDataInconsistency(QStringLiteral("scenario table misses basic column"));

    // A row of id 1 that exists already makes the insert do nothing, so stored settings survive
    // each start. The values go by position: id 1, the file version, name, empty description,
    // temperature 20, coherence threshold 50, spectrum 4, input voltage 2.45 and colour counter 0.
    // clearProject repeats these defaults and has to be kept in step.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO scenario VALUES (1, ?, 'My System Setup', '', ?, 50, ?, 2.45, 0);"));
    query.addBindValue(CurrentFileVersion);
    query.addBindValue(20.0);
    query.addBindValue(Scenario::DefaultExcitationSpectrum);
    SqlHelper::execOrThrow(query);
    sqlInsertVirtualMatrix();
}

// Called at the start and after a project was cleared. It needs the device configuration, so a
// manager without one cannot make a working project.
void ScenarioDbManager::sqlInsertVirtualMatrix()
{
    if (!m_repo)
        throw ProjectDataInconsistency(QStringLiteral("No device configuration to make the virtual matrix's preset"));
    VirtualMatrixObject::insertDefaultRows(m_db, m_repo);
}

// The order follows the constructors: devices take the presets, listener objects the scenario,
// routing the devices, and auto EQs the listener objects. The devices get the routing afterwards
// through a setter, as the two models refer to each other. The models are children of this
// manager. They are only created and connected here; reloadModelsInternal loads their rows.
void ScenarioDbManager::buildModelObjects()
{
    // Reads the spectra and may throw. The model pointers set further down then stay null, which
    // objectModels and flushPendingSaves allow for.
    m_scenario = new Scenario(m_db, this);
    m_presets = new PresetsSystemModel(m_db, m_repo, this);
    m_devices = new DevicesModel(m_db, m_repo, m_libraryModel ? m_libraryModel->speakerLibrary() : nullptr,
                                 m_presets, this);
    m_listenerObjects = new ListenerObjectsModel(m_db, m_scenario, this);
    m_routing = new RoutingModel(m_db, m_devices, this);
    m_autoEqs = new AutoEqsModel(m_db, m_listenerObjects, this);
    m_devices->setRoutingModel(m_routing);
    if (m_libraryModel)
        m_woxFiles = new WoxFilesModel(m_libraryModel, m_devices, this);

    connect(m_scenario, &SqlSingeltonTable::somethingChanged, this, &ScenarioDbManager::userChange);
    for (AbstractPersistentObjectsModel *model : objectModels())
        connectModel(model);
    // The summary counts speaker systems and audience areas, so added or removed rows of these two
    // models change it.
    for (QAbstractItemModel *model : {static_cast<QAbstractItemModel *>(m_listenerObjects),
                                      static_cast<QAbstractItemModel *>(m_devices)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &ScenarioDbManager::summaryChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &ScenarioDbManager::summaryChanged);
    }
    // The name is the only setting the summary shows.
    connect(m_scenario, &SqlSingeltonTable::somethingChanged, this, [this](const QString &column) {
        if (column == QLatin1String("name"))
            emit summaryChanged();
    });
}

// The models are built together, so the first one stands for them all: while it is null the list
// is empty and loops over it do nothing.
std::vector<AbstractPersistentObjectsModel *> ScenarioDbManager::objectModels() const
{
    if (!m_presets)
        return {};
    return {m_presets, m_devices, m_listenerObjects, m_routing, m_autoEqs};
}

// Reports added, removed, moved and changed objects as a change by the user. A reset of a model is
// not among these signals, so it does not count by itself.
void ScenarioDbManager::connectModel(AbstractPersistentObjectsModel *model)
{
    connect(model, &QAbstractItemModel::rowsInserted, this, &ScenarioDbManager::userChange);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ScenarioDbManager::userChange);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ScenarioDbManager::userChange);
    connect(model, &AbstractPersistentObjectsModel::objectChanged, this, &ScenarioDbManager::userChange);
}

// Gives 0 without a scenario, which is also the number of the oldest file version.
int ScenarioDbManager::getFileVersion() const
{
    return m_scenario ? m_scenario->get(QStringLiteral("file_version")).toInt() : 0;
}

// Only version 0 is migrated. A positive version is left alone apart from the repair of a lost
// mute column, and a negative one is logged and left as it is.
void ScenarioDbManager::performSchemaUpdateIfNecessary()
{
    const int version = getFileVersion();
    if (version > 0) {
        // A database of this version that lost the column (damaged, or hand-edited) takes no edit of a loudspeaker
        // system and no project file: the column comes back with the value every system had before it was muted.
        QSqlQuery query(m_db);
        if (version == CurrentFileVersion
            && !columnsFoundInTable(QStringLiteral("device_loudspeaker_system"), {QStringLiteral("is_mute")}, query)) {
            qWarning() << "Adding the missing mute column of the loudspeaker systems";
            generateSpeakerSystemMuteColumn();
        }
        return;
    }
    if (version < 0) {
        qWarning() << "Can't migrate scenrio from fileVersion" << version;
        return;
    }
    qDebug() << "Migrating scenario FileVersion" << 0 << "to" << CurrentFileVersion << "...";
    // ALTER TABLE takes part in SQLite's transactions, so the rollback after a refused commit
    // takes the new column away again.
    m_db.transaction();
    generateSpeakerSystemMuteColumn();
    m_scenario->set(QStringLiteral("file_version"), CurrentFileVersion);
    if (!m_db.commit()) {
        qCritical().noquote() << "Scenario upgrade failed:" << m_db.lastError().text();
        m_db.rollback();
    }
}

// SQLite adds a NOT NULL column to a table only with a default that is not null. Existing rows get
// 0, and the column lands at the end, where the CREATE statement has it too. The result is not
// looked at, so callers cannot tell a new column from one that was there.
void ScenarioDbManager::generateSpeakerSystemMuteColumn()
{
    // Fails, and changes nothing, when the table has the column already.
    QSqlQuery(m_db).exec(
        QStringLiteral("ALTER TABLE device_loudspeaker_system ADD COLUMN is_mute INTEGER NOT NULL DEFAULT 0;"));
}

// The options take effect only when set before open(). Read-only also means that a missing file is
// not created. The result of open() is not returned; verifyApplicationDatabase asks isOpen()
// instead.
void ScenarioDbManager::openReadonlyDb(const QString &fileName)
{
    m_db.setDatabaseName(fileName);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    m_db.open();
}

// Judges the file by its tables, version and columns with plain queries, so it needs no models and
// can run before they exist. The tests build on each other: the version is read only when the
// tables are there, and the version then decides which loudspeaker columns are expected.
ScenarioDbManager::FileState ScenarioDbManager::verifyApplicationDatabase(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return NotOpen;
    QSqlQuery query(db);
    // Starts with the full list and strikes what the file has. If the query fails, as on a file
    // that is no database, nothing is struck and the file counts as Unsupported.
    QSet<QString> missing(RequiredTables.begin(), RequiredTables.end());
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        while (query.next())
            missing.remove(query.value(0).toString());
    }
    if (!missing.isEmpty()) {
        // A QSet has no fixed order; sorting keeps the log message the same from run to run.
        QStringList names = missing.values();
        names.sort();
        qDebug() << "Missing tables:" << names;
        return Unsupported;
    }
    // A missing row reads as version 0; the row itself is then missed when the models load.
    query.exec(QStringLiteral("SELECT file_version FROM scenario;"));
    const int version = query.next() ? query.value(0).toInt() : 0;
    // The unsigned comparison refuses negative versions together with newer ones: -1 becomes
    // 4294967295, which is above the current version.
    if (unsigned(version) > unsigned(CurrentFileVersion)) {
        qDebug() << "Unsupported file version" << version;
        return Unsupported;
    }
    // The working project keeps its settings in the row of id 1, which the next start makes anew with the defaults
    // when it is missing: a project whose row has another id would lose its settings then.
    if (query.exec(QStringLiteral("SELECT count(*), count(CASE WHEN id = 1 THEN 1 END) FROM scenario;")) && query.next()
        && query.value(0).toInt() > 0 && query.value(1).toInt() == 0) {
        qDebug() << "The scenario has no row of id 1";
        return Inconsistent;
    }
    // The columns of the file's own version: a file that claims the mute column and lacks it cannot be read.
    if (!columnsFoundInTable(QStringLiteral("device_loudspeaker_system"), LoudspeakerSystemObject::lsColumns(version),
                             query))
        return Inconsistent;
    // The other tables' columns are read only for rows they hold: a project without such rows would load, and every
    // later change that stores one would fail.
    // All but the loudspeaker systems are copied by the columns' order (the preset XML would land in its name, the
    // temperature in the coherence threshold).
    for (const auto &[table, columns] : RequiredColumns) {
        const QString name = QLatin1String(table);
        if (!SqlHelper::startsWithColumns(name, SqlHelper::columnsOf(query, QStringLiteral("main"), name), columns))
            return Inconsistent;
    }
    const QString presets = QLatin1String(PresetColumns.first);
    const QStringList presetColumns = SqlHelper::columnsOf(query, QStringLiteral("main"), presets);
    if (!presetColumns.isEmpty() && !SqlHelper::startsWithColumns(presets, presetColumns, PresetColumns.second))
        return Inconsistent;
    // The prediction takes its input signal by this index; a project naming no spectrum cannot be computed.
    query.exec(QStringLiteral("SELECT excitation_spectrum FROM scenario;"));
    // Without a row there is nothing to test, and the file passes here.
    if (query.next() && !Scenario::isExcitationSpectrumIndex(query.value(0))) {
        qDebug() << "Unknown excitation spectrum" << query.value(0);
        return Inconsistent;
    }
    return Ok;
}

// Goes from the file itself to what the models hold, and the first problem decides both the state
// and the reason told. The reason is optional and the tests here write it only when they refuse.
ScenarioDbManager::FileState ScenarioDbManager::fileState(QString *reason) const
{
    if (!m_db.isOpen())
        return NotOpen;
    // A file that failed the judgement says why, although its models were never built.
    const FileState state = verifyApplicationDatabase(m_db);
    // The comparison goes by the order of the FileState values, so a new value has to be placed
    // with this line in mind.
    if (state > Reserved)
        return state;
    // Also guards what follows: before stage 2 the models may be null, and the tests below use
    // them without asking.
    if (m_stage != 2) {
        if (reason)
            *reason = m_failure;
        return Inconsistent;
    }
    if (!m_devices->validateDevices(reason))
        return Inconsistent;
    // Missing speaker definitions have a state of their own, so a caller can tell them from a
    // project that contradicts itself.
    if (m_devices->areWoxsMissing()) {
        if (reason)
            *reason = tr("Not installed: %1").arg(m_devices->missingDefinitions().join(QStringLiteral(", ")));
        return SpeakerDefinitionsMissing;
    }
    if (!m_routing->validateRouting(reason))
        return Inconsistent;
    if (!m_listenerObjects->validateAreas()) {
        if (reason)
            *reason = tr("An audience area misses its shape.");
        return Inconsistent;
    }
    // A seat beyond any finite coordinate spans the plan view to infinity when it is fitted to the scenario.
    if (!m_listenerObjects->validatePositions(reason))
        return Inconsistent;
    // Returns the state of the judgement and not simply Ok, so Reserved reaches the caller.
    return state;
}

// Also works before the models are built, with an empty name and zero counts. The name is text
// from the user and is escaped, so a "<" in it is shown and not read as markup. It stays out of
// the arg() calls, so a name such as "Hall %1" is not filled with a number.
QString ScenarioDbManager::compileHtmlSummary() const
{
    const QString name = m_scenario ? m_scenario->get(QStringLiteral("name")).toString() : QString();
    const int nSystems = m_devices ? m_devices->nSpeakerSystems() : 0;
    const int nAreas = m_listenerObjects ? int(m_listenerObjects->listenerAreas().size()) : 0;
    return QStringLiteral("<h3>") + name.toHtmlEscaped() + QStringLiteral("</h3>")
           + tr("%1 Speaker Systems, %2 Audience Areas").arg(nSystems).arg(nAreas);
}

// Loads the devices before the routing, whose rows find their ends among them, and the listener
// objects before the auto EQs that are built on them. The first failure throws and leaves the
// later models as they were, so the caller has to deal with a mixed state. Testing m_scenario is
// enough for a manager whose build stopped at its first step.
void ScenarioDbManager::reloadModelsInternal()
{
    if (!m_scenario)
        return;
    m_scenario->reload();
    m_presets->reload();
    m_listenerObjects->reload();
    m_devices->reload();
    m_routing->reload();
    m_autoEqs->reload();
}

// For callers that cannot handle an exception: a failure is only logged. The summary is announced
// either way, because some models may have changed before the failure.
void ScenarioDbManager::reloadModels()
{
    try {
        reloadModelsInternal();
    } catch (const QelException &e) {
        qCritical().noquote() << "Failed to reload the project:" << e.message();
    }
    emit summaryChanged();
}

// Works in two steps: the presets first write their edits to their rows, then the models store
// what they still hold back. Without models there is nothing to store and the result is true.
bool ScenarioDbManager::flushPendingSaves()
{
    // A preset's edits reach its row only after the preset has been quiet for a while.
    if (m_presets) {
        for (int row = 0; row < m_presets->rowCount(); ++row)
            m_presets->presetObject(row)->syncToDb();
    }
    bool allSaved = true;
    // The call stands left of && on purpose. With allSaved first, one failure would skip the
    // models after it, and their changes would stay unsaved.
    for (AbstractPersistentObjectsModel *model : objectModels())
        allSaved = model->flushPendingSaves() && allSaved;
    return allSaved;
}

// Refuses before the file is touched, so a failed flush leaves an existing project file as it is.
bool ScenarioDbManager::writeProject(const QString &fileName)
{
    // A change still waiting for its save timer belongs in the file; a file without it is no saved project.
    if (!flushPendingSaves()) {
        qCritical() << "Not saving to" << fileName << ": changes of the project could not be stored";
        return false;
    }
    return SqliteBackup::saveTo(m_db, fileName);
}

// Replaces the working project by the one in the file, or leaves the working project in place and
// returns false. The file is attached, copied within a transaction and detached again. The upgrade
// to the current version happens in the copy; the file is only read from.
bool ScenarioDbManager::readProject(const QString &fileName)
{
    SqliteBackup::removeStaleCopies(fileName);
    // Attaching a name that is no file would create an empty database there.
    if (!QFileInfo(fileName).isFile()) {
        qCritical() << "Failed attach:" << fileName << "is no file";
        return false;
    }
    QSqlQuery attach(m_db);
    attach.prepare(QStringLiteral("ATTACH DATABASE ? AS %1;").arg(AttachedSchema));
    // Bound as a value, so quotes or other special characters in the path need no escaping.
    attach.addBindValue(fileName);
    if (!attach.exec()) {
        qCritical().noquote() << "Failed attach:" << attach.lastError().text();
        return false;
    }
    // When the reading fails, the previous project is loaded again from the database. Changes that
    // still wait for their save timer would be lost then if they were not stored before the
    // transaction begins.
    flushPendingSaves();

    bool result = false;
    if (!m_db.transaction()) {
        qWarning().noquote() << "Failed to read project:" << m_db.lastError().text();
    } else {
        try {
            clearTablesInternal();
            readProjectInternal();
            // Inside the transaction: a project the models cannot tell is rolled back like a failed copy.
            reloadModelsInternal();
            result = m_db.commit();
            // A refused commit leaves the transaction open, so it must be rolled back by hand.
            if (!result) {
                qWarning().noquote() << "Failed to read project:" << m_db.lastError().text();
                m_db.rollback();
            }
        } catch (const QelException &e) {
            qWarning().noquote() << "Failed to read project:" << e.message();
            m_db.rollback();
        } catch (const std::exception &e) {
            qWarning().noquote() << "Failed to read project:" << e.what();
            m_db.rollback();
        }
    }

    // Must come after the commit or rollback, because SQLite does not detach a database in the
    // middle of a transaction. A file left attached would also keep the schema name taken and make
    // the next ATTACH fail.
    QSqlQuery detach(m_db);
    if (!detach.exec(QStringLiteral("DETACH DATABASE %1;").arg(AttachedSchema)))
        qCritical().noquote() << "Failed to detach db:" << detach.lastError().text();
    // After success the models already hold the new rows, loaded inside the transaction. After a
    // failure they may hold parts of the refused project and have to be read again.
    if (result) {
        emit summaryChanged();
    } else {
        // Back to the previous project.
        reloadModels();
    }
    return result;
}

// Call it within a transaction: it throws at the first failure, with the tables before that one
// already emptied. The settings row is not touched, since clearing resets it and reading replaces
// it.
void ScenarioDbManager::clearTablesInternal()
{
    for (const char *table : ProjectTablesToEmpty)
        execOrThrow(m_db, QStringLiteral("DELETE FROM %1;").arg(QLatin1String(table)));
}

// Expects the file to be attached, a transaction to be open and the project tables to be empty.
// Each failure throws, and the rollback is left to the caller.
void ScenarioDbManager::readProjectInternal()
{
    QSqlQuery version(m_db);
    // The settings are those of the row of id 1 (made anew with the defaults at the next start when missing).
    version.prepare(QStringLiteral("SELECT file_version FROM %1.scenario WHERE id = 1;").arg(AttachedSchema));
    if (!version.exec() || !version.next())
        throw DbSelectFailed(QStringLiteral("Failed to read file version."));
    const int fileVersion = version.value(0).toInt();
    // Only the first row was fetched, so the query would otherwise stay active on the attached
    // database while the tables are copied.
    version.finish();
    // A newer file may hold what this program does not know, so it is refused before the first
    // table is copied.
    if (fileVersion > CurrentFileVersion)
        throw DbTransactionFailed(QStringLiteral("Attempting to load file of version %1, ours is %2")
                                      .arg(fileVersion)
                                      .arg(CurrentFileVersion));

    const auto copyTable = [this](const QString &table) {
        // The copy goes by position: the same columns in another order would land in each other's places. Another
        // number of columns is left to the copy to refuse.
        QSqlQuery query(m_db);
        const QStringList ours = SqlHelper::columnsOf(query, QStringLiteral("main"), table);
        const QStringList theirs = SqlHelper::columnsOf(query, AttachedSchema, table);
        // With our columns id, name, xml and the file's id, xml, name, the copy would succeed and
        // put each XML into the name; this test stops it.
        if (ours.size() == theirs.size() && ours != theirs)
            throw DbTransactionFailed(
                QStringLiteral("Columns of %1 in another order: %2").arg(table, theirs.join(QStringLiteral(", "))));
        // The ids are copied along with the rest, which keeps the references between the tables
        // valid. They cannot collide with ids of the old project, because the tables were emptied
        // before.
        execOrThrow(m_db, QStringLiteral("INSERT INTO %1 SELECT * FROM %2.%1;").arg(table, AttachedSchema));
    };
    for (const char *table : TablesCopiedBeforeSystems)
        copyTable(QLatin1String(table));
    // A file of version 0 that holds the mute column (saved while its upgrade was under way) keeps its mutes, as the
    // judgement of the file showed them.
    const bool holdsMute = SqlHelper::hasColumn(m_db, AttachedSchema, QStringLiteral("device_loudspeaker_system"),
                                                QStringLiteral("is_mute"));
    const QString columns
        = LoudspeakerSystemObject::lsColumns(holdsMute ? CurrentFileVersion : fileVersion).join(QStringLiteral(", "));
    // Copied by column names, because a file of an older version may lack the mute column. A
    // column missing from the list takes the default of our table, which for is_mute is 0.
    execOrThrow(m_db, QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM %3.%1;")
                          .arg(QStringLiteral("device_loudspeaker_system"), columns, AttachedSchema));
    for (const char *table : TablesCopiedAfterSystems)
        copyTable(QLatin1String(table));
    // The old row has to go first: it has the id 1 as well, and the copied row would violate the
    // primary key.
    execOrThrow(m_db, QStringLiteral("DELETE FROM scenario;"));
    copyTable(QStringLiteral("scenario"));

    QSqlQuery current(m_db);
    // The rows now lie in tables of the current layout. Keeping an old version 0 would start the
    // migration again the next time the program starts.
    current.prepare(QStringLiteral("UPDATE scenario SET file_version = ?;"));
    current.addBindValue(CurrentFileVersion);
    SqlHelper::execOrThrow(current);
}

// Brings the working project back to the state of a new one, in a single transaction; a failure
// leaves the old project in the database. Returns whether the commit went through.
bool ScenarioDbManager::clearProject()
{
    qDebug() << "clearProject called...";
    // As when reading a project: if clearing fails, the reload below must find the latest changes
    // in the database.
    flushPendingSaves();
    bool cleared = false;
    if (!m_db.transaction()) {
        qCritical().noquote() << "Failed clearing DB:" << m_db.lastError().text();
    } else {
        try {
            clearTablesInternal();
            QSqlQuery reset(m_db);
            // Updates the row in place, so it keeps its id 1. The listener_colour_index is not
            // named here and therefore keeps its value.
            reset.prepare(QStringLiteral(
                "UPDATE scenario SET file_version = ?, name = 'My System Setup', description = '', temperature = ?, "
                "coherent_threshold = 50, excitation_spectrum = ?, system_input_voltage = 2.45;"));
            reset.addBindValue(CurrentFileVersion);
            reset.addBindValue(20.0);
            reset.addBindValue(Scenario::DefaultExcitationSpectrum);
            SqlHelper::execOrThrow(reset);
            // The device, dsp and preset tables were emptied above, so the default rows of the
            // virtual matrix are made anew. Inside the transaction, a failure here also brings the
            // old project back.
            sqlInsertVirtualMatrix();
            cleared = m_db.commit();
            if (!cleared) {
                qCritical().noquote() << "Failed clearing DB:" << m_db.lastError().text();
                m_db.rollback();
            }
        } catch (const QelException &e) {
            qCritical().noquote() << "Failed clearing DB:" << e.message();
            m_db.rollback();
        } catch (const std::exception &e) {
            qCritical().noquote() << "Failed clearing DB:" << e.what();
            m_db.rollback();
        }
    }
    // Needed in both cases: after success the models still hold the old rows, and after a failure
    // this brings them in line with what the rollback restored.
    reloadModels();
    return cleared;
}

// Counts the batches that are open, so batches may be nested. A null manager is allowed and makes
// the batch do nothing.
ScenarioDbManager::ChangeBatch::ChangeBatch(ScenarioDbManager *manager)
    : m_manager(manager)
{
    if (m_manager)
        ++m_manager->m_changeBatches;
}

// Only the end of the outermost batch is announced: two nested batches count up to 2, the inner
// end brings 1 and no signal, the outer end brings 0 and emits batchEnded() once. The manager must
// still exist at this point, so a batch may not outlive it.
ScenarioDbManager::ChangeBatch::~ChangeBatch()
{
    if (m_manager && --m_manager->m_changeBatches == 0)
        emit m_manager->batchEnded();
}
