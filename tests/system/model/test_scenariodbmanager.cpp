/*
 * Checks how the manager opens project databases: the working one, which it may create, upgrade or
 * complete, and read-only ones, which it judges without changing them. Each test first puts a
 * file, or nothing, in place, then builds a manager and reads its stage, state, log and rows. A
 * broken file does not stop a manager from being returned, so callers must look at the state. Two
 * parameterised tests run tables of SQL edits against the fixture's project. The last tests cover
 * connection names, the signals that follow a change and the HTML summary.
 */
#include "scenariodbfixture.h"

#include "support/localecodecguard.h"

#include "preset/devicepreset.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/presetssystemmodel.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>

namespace {

using State = ScenarioDbManager::FileState;

class ScenarioDbManagerTest : public ScenarioDbFixture
{
protected:
    // Sorted by name, so the comparison does not depend on the order in which the tables are
    // created.
    QStringList tables() const { return values("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"); }
    // The working database of an earlier start: the fixture's project with edits.
    void prepareWorkingFile(const QString &edits)
    {
        // A new profile lacks this folder, and SQLite creates a file but not its directories. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        ASSERT_TRUE(makeProjectFile(ScenarioDbManager::standardProjectFnam(), edits));
    }
};

TEST_F(ScenarioDbManagerTest, AFreshDataFolderGetsTheTablesTheDefaultRowsAndStateOk)
{
    // A new profile has not even the data folder.
    ASSERT_FALSE(QDir(dataDir()).exists());
    makeWorking();
    ASSERT_TRUE(manager);
    EXPECT_EQ(ScenarioDbManager::standardProjectFnam(), QDir(dataDir()).absoluteFilePath("scenario"));
    EXPECT_TRUE(QFileInfo(ScenarioDbManager::standardProjectFnam()).isFile());
    EXPECT_EQ(manager->connectionName(), "scenario");
    // Stage and state are checked apart because neither implies the other: some read-only cases
    // below reach stage 2 and are still Inconsistent.
    EXPECT_EQ(manager->initialisationStage(), 2);
    EXPECT_EQ(manager->fileState(), State::Ok);

    EXPECT_EQ(tables(), QStringList({"auto_eq", "auto_eq_speakers", "device", "device_loudspeaker_system", "dsp",
                                     "line_array_component", "listener_object", "listener_object_geometry", "preset",
                                     "routing", "scenario"}));
    // typeof() is selected as well because the spectrum index has to be stored as text; the value
    // alone might hide a number.
    QSqlQuery row(manager->database());
    ASSERT_TRUE(row.exec("SELECT id, file_version, name, description, temperature, coherent_threshold, "
                         "excitation_spectrum, typeof(excitation_spectrum), system_input_voltage, "
                         "listener_colour_index FROM scenario"));
    ASSERT_TRUE(row.next());
    // In the order of the SELECT: id 1, file version 1, the name and so on, with the spectrum "4"
    // followed by its storage type "text".
    const QVariantList scenario {1, 1, "My System Setup", "", 20.0, 50.0, "4", "text", 2.45, 0};
    for (int i = 0; i < scenario.size(); ++i)
        EXPECT_EQ(row.value(i), scenario.at(i)) << i;
    // No second row: the scenario table holds exactly one.
    EXPECT_FALSE(row.next());
    // One string checks the whole table: 1 row, id 1, category 2, the name, and 1 because dsp_id
    // is NULL. The other columns beside count(*) are well defined only as long as there is a
    // single row.
    EXPECT_EQ(stored("SELECT count(*) || ':' || id || ':' || category || ':' || name || ':' || (dsp_id IS NULL) "
                     "FROM device").toString(),
              "1:1:2:Virtual Matrix:1");
    EXPECT_EQ(stored("SELECT count(*) || ':' || id || ':' || name FROM preset").toString(),
              "1:1:Virtual Matrix Preset");
    ASSERT_NE(manager->presetsModel()->virtualMatrixPreset(), nullptr);
    EXPECT_EQ(manager->presetsModel()->virtualMatrixPreset()->presetTypeId(), VirtualMatrixObject::PresetTypeId);

    // The working connection enforces foreign keys and runs with the faster journal and sync modes.
    EXPECT_EQ(stored("PRAGMA foreign_keys").toInt(), 1);
    EXPECT_EQ(stored("PRAGMA journal_mode").toString(), "truncate");
    EXPECT_EQ(stored("PRAGMA synchronous").toInt(), 1);
}

TEST_F(ScenarioDbManagerTest, ASecondStartKeepsEveryRow)
{
    makeWorking();
    // Touches both kinds of rows: defaults that a start creates, which must not be reset, and
    // added ones, which must not be dropped.
    exec("UPDATE scenario SET name='Arena', listener_colour_index=3;"
         "INSERT INTO listener_object VALUES(7, 'Seat', 0, 0, 1, 2, 1.2, '#00ff00');"
         "INSERT INTO auto_eq VALUES(2, 'Eq', 7, 2, 100, 4, 2, 20000, 4, 0, 3, 20);"
         "UPDATE preset SET name='Renamed' WHERE id=1;"
         "UPDATE device SET name='Matrix' WHERE id=1");
    // Closes the database and removes its connection. The name "scenario" is fixed, so the next
    // manager can take it only after this one has gone.
    manager.reset();
    EXPECT_FALSE(QSqlDatabase::contains("scenario"));
    const QString before = dump(ScenarioDbManager::standardProjectFnam());
    // Guards the comparison below: two empty dumps would also be equal.
    ASSERT_TRUE(before.contains("Arena"));

    makeWorking();
    EXPECT_EQ(manager->fileState(), State::Ok);
    EXPECT_EQ(dump(ScenarioDbManager::standardProjectFnam()), before);
    // The equal dump covers the file; the row counts show that the kept rows reach the models as
    // well.
    EXPECT_EQ(manager->listenerObjectsModel()->rowCount(), 1);
    EXPECT_EQ(manager->autoEqsModel()->rowCount(), 1);
}

// One earlier working database and what a start has to make of it. The edits are applied to the
// fixture's project, whose loudspeaker system, device 2, is stored as muted.
struct WorkingVersionCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    const char *edits;
    // The version expected after the start, not the one the edits store.
    int version;
    State state;
    int isMuteOfSystem; // -1: the column is missing
    // Empty if the case makes no demand on the log.
    const char *log;
};

class WorkingDatabaseVersionTest : public ScenarioDbManagerTest, public testing::WithParamInterface<WorkingVersionCase>
{
};

// The start may raise version 0 to 1 and add a missing mute column to a file of version 0 or 1.
// Files of other versions keep both their version and their columns.
TEST_P(WorkingDatabaseVersionTest, OnlyVersionZeroIsUpgraded)
{
    const WorkingVersionCase &c = GetParam();
    prepareWorkingFile(QString::fromLatin1(c.edits));
    // Capturing starts before the manager is built, because the messages are written while it
    // opens the file.
    LogCapture log;
    makeWorking();
    EXPECT_EQ(manager->getFileVersion(), c.version);
    // Read from the table as well, so that an upgrade which changed only the manager's own number
    // would fail here.
    EXPECT_EQ(stored("SELECT file_version FROM scenario").toInt(), c.version);
    EXPECT_EQ(manager->fileState(), c.state);
    const QVariant isMute = stored("SELECT is_mute FROM device_loudspeaker_system WHERE device_id=2");
    if (c.isMuteOfSystem < 0) {
        // Without the column the query fails, which shows as an invalid variant. This keeps a
        // missing column apart from a stored 0.
        EXPECT_FALSE(isMute.isValid());
    } else {
        EXPECT_EQ(isMute, QVariant(c.isMuteOfSystem));
    }
    if (*c.log) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.texts().join('\n').toStdString();
    }
}

// The mute value tells an added column from a kept one. The fixture stores 1; once the column is
// dropped and added again it reads 0, while a version 0 file that still has the column must keep
// its 1. For version -1 nothing is added, so the column stays missing.
const WorkingVersionCase WorkingVersionCases[] = {
    {"VersionZeroWithoutMuteGainsIt",
     "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute; UPDATE scenario SET file_version=0;", 1, State::Ok, 0,
     "Migrating scenario FileVersion 0 to 1 ..."},
    {"VersionZeroWithMuteKeepsIt", "UPDATE scenario SET file_version=0;", 1, State::Ok, 1,
     "Migrating scenario FileVersion 0 to 1 ..."},
    {"VersionOneStays", "", 1, State::Ok, 1, ""},
    // Every edit of a loudspeaker system stores its mute, and every project file of version 1 brings it along.
    {"VersionOneWithoutMuteGainsIt", "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute;", 1, State::Ok, 0,
     "Adding the missing mute column"},
    {"NegativeVersionOnlyWarns", "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute; "
                                 "UPDATE scenario SET file_version=-1;",
     -1, State::Unsupported, -1, "Can't migrate scenrio from fileVersion -1"},
    {"LaterVersionStaysUnsupported", "UPDATE scenario SET file_version=2;", 2, State::Unsupported, 1, ""},
};

// Gives names such as
// Versions/WorkingDatabaseVersionTest.OnlyVersionZeroIsUpgraded/VersionOneStays, by which a single
// case can be run.
INSTANTIATE_TEST_SUITE_P(Versions, WorkingDatabaseVersionTest, testing::ValuesIn(WorkingVersionCases),
                         [](const testing::TestParamInfo<WorkingVersionCase> &info) { return info.param.name; });

TEST_F(ScenarioDbManagerTest, AWorkingDatabaseThatLostTheMuteColumnOpensProjectsOfItsVersion)
{
    const QString file = path(QStringLiteral("muted.wem"));
    ASSERT_TRUE(makeProjectFile(file));
    // Both files come from the same project, but only the working one loses the column. The start
    // has to add it before readProject() brings in rows that have a value for it.
    prepareWorkingFile(QStringLiteral("ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute;"));
    makeWorking();
    ASSERT_EQ(manager->fileState(), State::Ok);
    EXPECT_TRUE(manager->readProject(file));
    // The file's muted system arrives muted.
    EXPECT_EQ(stored("SELECT is_mute FROM device_loudspeaker_system WHERE device_id=2"), QVariant(1));
}

// The start cannot repair these databases. It must still return a manager, with the state
// Inconsistent and the reason in the log.
TEST_F(ScenarioDbManagerTest, AWorkingDatabaseThatCannotBeMadeWholeTellsByItsState)
{
    const struct
    {
        const char *name;
        // Empty for the case that takes the fixture's project and adds a bad row to it instead.
        const char *sql; // the whole database of the earlier start
        // How far the start got: a broken scenario table stops it at 0, a listener object that
        // cannot be loaded at 1.
        int stage;
        const char *log;
    } cases[] = {
        {"scenario table without a basic column", "CREATE TABLE scenario(id INTEGER PRIMARY KEY, file_version INTEGER);",
         0, "Found inconsistent project data: scenario table misses basic column"},
        {"listener object of no known type", "", 1, "Found inconsistent project data: Unknown ListenerObject type 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.sql) {
            ASSERT_TRUE(QDir().mkpath(dataDir()));
            ASSERT_TRUE(makeSqliteFile(ScenarioDbManager::standardProjectFnam(), QString::fromLatin1(c.sql)));
        } else {
            // The third value is the object's type. Elsewhere in these tests 0 is a listener
            // position and 1 an audience area; 9 is neither.
            prepareWorkingFile("INSERT INTO listener_object VALUES(9, 'Odd', 9, 0, 0, 0, 0, '#000000');");
        }
        LogCapture log;
        makeWorking();
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->initialisationStage(), c.stage);
        EXPECT_EQ(manager->fileState(), State::Inconsistent);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to make project db: ") + QLatin1String(c.log)))
            << log.texts().join('\n').toStdString();
        // The manager goes first, so that the file is closed when it is removed. Without the
        // removal the next case would start from this one's database.
        manager.reset();
        QFile::remove(ScenarioDbManager::standardProjectFnam());
    }
}

TEST_F(ScenarioDbManagerTest, MissingExcitationSpectraLeaveAManagerThatIsNotWhole)
{
    // Set before a manager is built, because building one reads the spectra. The folder does not
    // exist.
    Scenario::setExcitationSpectraFolder(path("no-spectra"));
    LogCapture log;
    makeWorking();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->initialisationStage(), 0);
    EXPECT_EQ(manager->fileState(), State::Inconsistent);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to make project db: Could not open"))
        << log.texts().join('\n').toStdString();

    ASSERT_TRUE(makeProjectFile(path("good.wem")));
    makeReadonly(path("good.wem"));
    ASSERT_TRUE(readonly);
    // The same failure leaves the read-only manager at stage 1 and the working one at 0, so a
    // stage has to be read together with the kind of manager. The log level differs too: debug
    // here, warning above.
    EXPECT_EQ(readonly->initialisationStage(), 1);
    EXPECT_EQ(readonly->fileState(), State::Inconsistent);
    EXPECT_TRUE(log.contains(QtDebugMsg, "Failed to make readonly db: Could not open"));
}

TEST_F(ScenarioDbManagerTest, AMissingSpectrumInAFolderWithAccentsIsNamedAsItIsUnderALatin1Locale)
{
    // Needs a name to last until the end of the test; an unnamed temporary would restore the codec
    // at once.
    const LocaleCodecGuard latin1("ISO-8859-1");
    const QString folder = path(QStringLiteral("Spektren für Müller"));
    Scenario::setExcitationSpectraFolder(folder);
    // Built from QString alone, without a pass through the locale's codec. A name turned into
    // UTF-8 and read back as Latin-1 would have two characters in place of each "ü" and not match.
    const QString expected = QStringLiteral("Could not open %1.")
                                 .arg(QDir(folder).absoluteFilePath(QStringLiteral("eia-426b-6s-48khz.spk")));
    makeWorking();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->failureReason(), expected) << manager->failureReason().toStdString();

    ASSERT_TRUE(makeProjectFile(path("good.wem")));
    // Asked of both kinds of manager, as each has to pass the reason on unharmed.
    makeReadonly(path("good.wem"));
    ASSERT_TRUE(readonly);
    EXPECT_EQ(readonly->failureReason(), expected) << readonly->failureReason().toStdString();
}

// A folder in the database's place: the manager stops before its models and names the file, for the caller to
// move it aside; the program goes on.
TEST_F(ScenarioDbManagerTest, AWorkingDatabaseThatCannotBeOpenedGivesAManagerWithoutModels)
{
    // Makes a directory at the very path of the database file, which SQLite cannot open as a
    // database.
    ASSERT_TRUE(QDir().mkpath(ScenarioDbManager::standardProjectFnam()));
    makeWorking();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->initialisationStage(), 0);
    // Only the beginning is compared; the text after the colon is left open.
    EXPECT_TRUE(manager->failureReason().startsWith(
        QStringLiteral("Couldn't open application DB %1:").arg(ScenarioDbManager::standardProjectFnam())))
        << manager->failureReason().toStdString();
}

// One project file and how a read-only manager has to judge it. Two results are kept, since a file
// can pass the check of its tables and still fail when its rows are loaded.
struct JudgementCase
{
    const char *name;
    const char *edits; // applied to the fixture's project; "-" for no file, "garbage" for a file that is no database
    // Result of verifyApplicationDatabase() alone. The test takes each value up to State::Reserved
    // as passed and then expects models, so the order of the enumerators matters.
    State verified;
    // State after loading as well. It differs from the verified one where only loading finds the
    // fault, as for a routing to device 99, which does not exist.
    State state;
    // 1 if the file failed the check or its first rows could not be loaded. Stage 2 does not mean
    // success: contradictions between rows are found there.
    int stage;
    const char *log;
};

class ReadonlyJudgementTest : public ScenarioDbManagerTest, public testing::WithParamInterface<JudgementCase>
{
};

TEST_P(ReadonlyJudgementTest, JudgesTheFileBeforeBuildingModels)
{
    const JudgementCase &c = GetParam();
    const QString file = path("project.wem");
    const QString edits = QString::fromLatin1(c.edits);
    if (edits == "garbage") {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Has no SQLite header. SQLite notices that only when it first reads the file and not on
        // opening, so the case ends as Unsupported with missing tables instead of NotOpen.
        f.write(QByteArray(4096, 'x'));
    } else if (edits != "-") {
        ASSERT_TRUE(makeProjectFile(file, edits));
    }
    // Taken before the manager exists, to be compared once it is gone.
    const QByteArray before = contentOf(file);
    LogCapture log;
    makeReadonly(file);
    ASSERT_TRUE(readonly);
    // Runs the check again on the open connection, to get its result apart from what loading added
    // to fileState().
    EXPECT_EQ(ScenarioDbManager::verifyApplicationDatabase(readonly->database()), c.verified);
    EXPECT_EQ(readonly->fileState(), c.state);
    EXPECT_EQ(readonly->initialisationStage(), c.stage);
    // Models exist only for a file that passed the judgement.
    EXPECT_EQ(readonly->devicesModel() != nullptr, c.verified <= State::Reserved);
    if (*c.log) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.texts().join('\n').toStdString();
    }
    // Destroyed before the file is read again, so that a write on closing would show up too.
    readonly.reset();
    // Judging writes nothing, not even on destruction.
    EXPECT_EQ(contentOf(file), before);
}

// A missing table makes a file Unsupported, a missing column Inconsistent. The coordinate cases
// turn on the largest single-precision number, about 3.4e38: 1e39 is beyond it by itself. An area
// at 3e38 that extends 1e38 further has two values that fit, but its far edge at 4e38 does not. An
// area at 1e30 with a length of 1e30 ends at 2e30 and stays valid, however far out it is. Where
// the log text is empty, only states and stage are checked.
const JudgementCase JudgementCases[] = {
    {"CompleteProject", "", State::Ok, State::Ok, 2, ""},
    {"VersionZeroWithoutMute",
     "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute; UPDATE scenario SET file_version=0;", State::Ok,
     State::Ok, 2, ""},
    // Its version has the column; reading the file would fail.
    {"VersionOneWithoutMute", "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute;", State::Inconsistent,
     State::Inconsistent, 1, "Missing columns in \"device_loudspeaker_system\" : (\"is_mute\")"},
    {"VersionTwo", "UPDATE scenario SET file_version=2;", State::Unsupported, State::Unsupported, 1,
     "Unsupported file version 2"},
    {"NegativeVersion", "UPDATE scenario SET file_version=-1;", State::Unsupported, State::Unsupported, 1,
     "Unsupported file version -1"},
    {"MissingTable", "DROP TABLE auto_eq_speakers;", State::Unsupported, State::Unsupported, 1,
     "Missing tables: (\"auto_eq_speakers\")"},
    {"MissingSystemColumn", "ALTER TABLE device_loudspeaker_system DROP COLUMN pinpoint;", State::Inconsistent,
     State::Inconsistent, 1, "Missing columns in \"device_loudspeaker_system\" : (\"pinpoint\")"},
    // Tables whose columns are read only when they hold rows: a project without such rows would load, and every
    // later change that writes them would fail.
    {"MissingGeometryColumn", "ALTER TABLE listener_object_geometry DROP COLUMN pos_z;", State::Inconsistent,
     State::Inconsistent, 1, "Missing columns in \"listener_object_geometry\" : (\"pos_z\")"},
    {"MissingComponentColumn", "ALTER TABLE line_array_component DROP COLUMN gain;", State::Inconsistent,
     State::Inconsistent, 1, "Missing columns in \"line_array_component\" : (\"gain\")"},
    {"MissingDspColumn", "ALTER TABLE dsp DROP COLUMN active_preset_id;", State::Inconsistent, State::Inconsistent, 1,
     "Missing columns in \"dsp\" : (\"active_preset_id\")"},
    // The version reads as 0, but there is no row to load.
    {"EmptyScenario", "DELETE FROM scenario;", State::Ok, State::Inconsistent, 1, "contains no entry"},
    // The working project keeps its settings in the row of id 1: the file's settings would give way to the defaults
    // at the next start.
    {"ScenarioRowOfAnotherId", "UPDATE scenario SET id=2;", State::Inconsistent, State::Inconsistent, 1,
     "The scenario has no row of id 1"},
    {"MatrixPresetWithAnEq", MatrixEq::Readable, State::Ok, State::Ok, 2, ""},
    // Its item would take the default, which the next sync writes over the file's value.
    {"MatrixPresetValueThatDoesNotRead", MatrixEq::GainThatDoesNotRead, State::Ok, State::Inconsistent, 1,
     "Preset Virtual Matrix Preset holds 1 value(s) that cannot be read"},
    // The table check does not ask for it; the presets cannot be loaded.
    {"NoPresetTable", "DROP TABLE preset;", State::Ok, State::Inconsistent, 1, "no such table"},
    {"RoutingToAMissingDevice", "INSERT INTO routing VALUES(1, 1, 'vm.direct', 99, 'component.0', 'hilevel');",
     State::Ok, State::Inconsistent, 2, "Routing misses in-device: 99"},
    {"NoVirtualMatrix", "DELETE FROM device WHERE id=1;", State::Ok, State::Inconsistent, 2, ""},
    {"SystemWithoutComponents",
     "INSERT INTO device VALUES(9, 1, 'Bare', NULL);"
     "INSERT INTO device_loudspeaker_system VALUES(9, 'line-x', 0, 0, 4, 0, 0, 0, NULL, NULL, 0);",
     State::Ok, State::Inconsistent, 2, "The loudspeaker system \"Bare\" has no components."},
    // Not a speaker definition that is missing: the project lost the row that names the system's type.
    {"SystemWithoutItsSystemRow",
     "INSERT INTO device VALUES(9, 1, 'Bare', NULL);"
     "INSERT INTO line_array_component VALUES(1, 9, 'frame-x', 0, 0, 0);",
     State::Ok, State::Inconsistent, 2, "The loudspeaker system \"Bare\" has no system row."},
    // A damaged file: fitting the plan view to such a seat spanned it to infinity and its next zoom ran out of memory.
    {"ListenerPositionBeyondSinglePrecision",
     "INSERT INTO listener_object VALUES(20, 'Seat', 0, 0, 1e39, 0, 1.2, '#00ff00');", State::Ok, State::Inconsistent,
     2, "The listener position \"Seat\" has coordinates that are no usable numbers."},
    {"ListenerPositionNotANumber", "INSERT INTO listener_object VALUES(20, 'Seat', 0, 0, 3, 'nan', 1.2, '#00ff00');",
     State::Ok, State::Inconsistent, 2, "The listener position \"Seat\" has coordinates that are no usable numbers."},
    {"ListenerPositionHeightInfinite", "INSERT INTO listener_object VALUES(20, 'Seat', 0, 0, 3, 2, '-inf', '#00ff00');",
     State::Ok, State::Inconsistent, 2, "The listener position \"Seat\" has coordinates that are no usable numbers."},
    // Its aim line in the plan and a side view section through it had no direction.
    {"ListenerPositionDirectionNotANumber",
     "INSERT INTO listener_object VALUES(20, 'Seat', 0, 'nan', 3, 2, 1.2, '#00ff00');", State::Ok, State::Inconsistent,
     2, "The listener position \"Seat\" has a direction that is no usable number."},
    {"ListenerPositionDirectionBeyondSinglePrecision",
     "INSERT INTO listener_object VALUES(20, 'Seat', 0, 1e39, 3, 2, 1.2, '#00ff00');", State::Ok, State::Inconsistent,
     2, "The listener position \"Seat\" has a direction that is no usable number."},
    // Its samples and map grid lay at infinity, and fitting the plan view to it spanned it to infinity.
    {"AudienceAreaBeyondSinglePrecision",
     "INSERT INTO listener_object VALUES(21, 'Stalls', 1, 0, 1e39, 0, 1.2, '#00ff00');"
     "INSERT INTO listener_object_geometry VALUES(21, 0, 10, 10, 0);",
     State::Ok, State::Inconsistent, 2, ""},
    {"AudienceAreaReachingBeyondSinglePrecision",
     "INSERT INTO listener_object VALUES(21, 'Stalls', 1, 0, 3e38, 0, 1.2, '#00ff00');"
     "INSERT INTO listener_object_geometry VALUES(21, 0, 1e38, 10, 0);",
     State::Ok, State::Inconsistent, 2, ""},
    {"AudienceAreaFarOut",
     "INSERT INTO listener_object VALUES(21, 'Stalls', 1, 0, 1e30, 0, 1.2, '#00ff00');"
     "INSERT INTO listener_object_geometry VALUES(21, 0, 1e30, 10, 0);",
     State::Ok, State::Ok, 2, ""},
    {"ExcitationSpectrumOutOfRange", "UPDATE scenario SET excitation_spectrum='5';", State::Inconsistent,
     State::Inconsistent, 1, "Unknown excitation spectrum"},
    {"ExcitationSpectrumNoNumber", "UPDATE scenario SET excitation_spectrum='pink';", State::Inconsistent,
     State::Inconsistent, 1, ""},
    // Copied by position into the working project, the values would land in each other's places.
    {"ScenarioColumnsInAnotherOrder", OtherColumnOrder::Scenario, State::Inconsistent, State::Inconsistent, 1,
     "Columns of \"scenario\" in another order"},
    {"PresetColumnsInAnotherOrder", OtherColumnOrder::Preset, State::Inconsistent, State::Inconsistent, 1,
     "Columns of \"preset\" in another order"},
    {"ListenerObjectColumnsInAnotherOrder", OtherColumnOrder::ListenerObject, State::Inconsistent,
     State::Inconsistent, 1, "Columns of \"listener_object\" in another order"},
    {"DspColumnsInAnotherOrder", OtherColumnOrder::Dsp, State::Inconsistent, State::Inconsistent, 1,
     "Columns of \"dsp\" in another order"},
    {"NoFile", "-", State::NotOpen, State::NotOpen, 1, ""},
    {"NoDatabase", "garbage", State::Unsupported, State::Unsupported, 1, "Missing tables:"},
};

// Gives names such as Files/ReadonlyJudgementTest.JudgesTheFileBeforeBuildingModels/NoFile, so the
// case names must be unique here too.
INSTANTIATE_TEST_SUITE_P(Files, ReadonlyJudgementTest, testing::ValuesIn(JudgementCases),
                         [](const testing::TestParamInfo<JudgementCase> &info) { return info.param.name; });

// The child process reports through its exit code, 0 if both names match. Each manager in its loop
// is destroyed at the end of its statement, so the second name also shows that a freed number is
// not given out again.
TEST_F(ScenarioDbManagerTest, ReadonlyConnectionsAreNamedByACounterThatStartsAtZero)
{
    ASSERT_TRUE(makeProjectFile(path("a.wem")));
    // A fresh process: the first two read-only managers are numbered 0 and 1, and the numbers are not reused.
    EXPECT_EXIT(
        {
            QStringList names;
            for (int i = 0; i < 2; ++i)
                names << ScenarioDbManager::makeReadonlyDbManager(&repo(), library.get(), path("a.wem"))
                             ->connectionName();
            std::exit(names == QStringList({"readonly_scenario_0", "readonly_scenario_1"}) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    // In this process other tests may have used up numbers, so the first one is read from the name
    // and not assumed: after readonly_scenario_4 the next has to be readonly_scenario_5.
    makeReadonly(path("a.wem"));
    const QString first = readonly->connectionName();
    const QRegularExpressionMatch match = QRegularExpression("^readonly_scenario_(\\d+)$").match(first);
    ASSERT_TRUE(match.hasMatch()) << first.toStdString();
    // Both open at once, each on its own connection.
    auto second = ScenarioDbManager::makeReadonlyDbManager(&repo(), library.get(), path("a.wem"));
    EXPECT_EQ(second->connectionName(), QStringLiteral("readonly_scenario_%1").arg(match.captured(1).toInt() + 1));
    EXPECT_EQ(readonly->fileState(), State::Ok);
    EXPECT_EQ(second->fileState(), State::Ok);
    // Closing one manager may remove only its own connection; the first must stay registered.
    second.reset();
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("readonly_scenario_%1").arg(match.captured(1).toInt() + 1)));
    EXPECT_TRUE(QSqlDatabase::contains(first));
}

TEST_F(ScenarioDbManagerTest, ChangesThroughTheModelsAreAnnouncedResetsAreNot)
{
    makeWorking();
    exec("INSERT INTO listener_object VALUES(3, 'Stage', 0, 0, 1, 2, 1.5, '#ff0000')");
    // The row was inserted past the model, which learns of it only through this call.
    manager->listenerObjectsModel()->updateCache();
    const int eq = manager->autoEqsModel()->addDefaultEq();
    // The case that sets a key needs an auto EQ at index 0.
    ASSERT_GT(eq, 0);
    // The cases build on each other and must keep their order. "same name" is no change only
    // because "rename" has stored Arena, and object(1) exists only because a case before it has
    // added a second listener object.
    const struct
    {
        const char *name;
        std::function<void()> change;
        // Whether userChange is expected. A reload replaces the data without an edit by the user,
        // so it must not send it.
        bool user;
        // Whether summaryChanged is expected. The summary shows the name and counts, so a
        // description or an auto EQ leaves it alone. A listener position does send it, although
        // only audience areas are counted in the text.
        bool summary;
    } cases[] = {
        {"rename", [&] { manager->scenario()->set("name", "Arena"); }, true, true},
        {"same name", [&] { manager->scenario()->set("name", "Arena"); }, false, false},
        {"description", [&] { manager->scenario()->set("description", "Big"); }, true, false},
        {"colour counter", [&] { manager->scenario()->set("listener_colour_index", 5); }, true, false},
        {"listener object added",
         [&] {
             exec("INSERT INTO listener_object VALUES(4, 'Desk', 0, 0, 0, 0, 1.5, '#00ff00')");
             manager->listenerObjectsModel()->updateCache();
         },
         true, true},
        {"auto EQ added", [&] { manager->autoEqsModel()->addDefaultEq(); }, true, false},
        {"key of an object", [&] { manager->autoEqsModel()->autoEqObject(0)->set("max_boost_db", 6.0); }, true, false},
        {"device renamed", [&] { manager->devicesModel()->deviceObject(0)->set("name", "VM"); }, true, false},
        {"listener object removed", [&] { manager->listenerObjectsModel()->object(1)->remove(); }, true, true},
        {"reload", [&] { manager->reloadModels(); }, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // New spies for each case, so signals of the cases before are not counted.
        QSignalSpy user(manager.get(), &ScenarioDbManager::userChange);
        QSignalSpy summary(manager.get(), &ScenarioDbManager::summaryChanged);
        c.change();
        // One change may send userChange several times, so only its presence is checked;
        // summaryChanged has to come exactly once.
        EXPECT_EQ(!user.isEmpty(), c.user);
        EXPECT_EQ(summary.count(), c.summary ? 1 : 0);
    }
}

TEST_F(ScenarioDbManagerTest, SummaryNamesTheProjectAndCountsSystemsAndAreas)
{
    makeWorking();
    EXPECT_EQ(manager->compileHtmlSummary(), "<h3>My System Setup</h3>0 Speaker Systems, 0 Audience Areas");
    // A listener position is no audience area.
    exec("INSERT INTO listener_object VALUES(3, 'Stage', 0, 0, 1, 2, 1.5, '#ff0000')");
    // Gives the model an object of type 0, so that the area count of 0 below is a real result and
    // not that of an empty model.
    manager->listenerObjectsModel()->updateCache();
    // The name is user text inside HTML, so its markup has to arrive escaped: < becomes &lt; and &
    // becomes &amp;, while the apostrophe stays as it is.
    manager->scenario()->set("name", "<b>Tom & Jerry's</b>");
    EXPECT_EQ(manager->compileHtmlSummary(),
              "<h3>&lt;b&gt;Tom &amp; Jerry's&lt;/b&gt;</h3>0 Speaker Systems, 0 Audience Areas");
}

} // namespace
