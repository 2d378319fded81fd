/*
 * Checks how project databases are created, upgraded, read, judged and saved, against SQLite files
 * that each test makes for itself. Tables of cases pair a fixture and extra SQL with the expected
 * contents, states and ids, and parameterised tests run one file through upgrade in place, copying
 * into a fresh project and read-only viewing. Contents are compared as one line of text, read back
 * over a separate connection or by the sqlite3 command line, so a wrong answer of the project's
 * own models cannot hide a wrong file. A working project must be put in place before the manager
 * is opened, since opening creates one where none exists.
 */
#include "projectdbfixture.h"

#include "presetlogic/zubpresetcontext.h"
#include "support/dialoganswerer.h"
#include "support/logcapture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlRecord>
#include <QThreadPool>
#include <QWidget>

namespace {

using namespace ProjectDb;
using State = DbManager::FileState;

// The rows of a project that the file versions tell apart, read on a connection of its own: presets as id@pos,
// measurements as id:voltage, the settings row, the demo-device row ("-" for a missing column or table).
QString summary(const QString &file)
{
    // A random name keeps this connection apart from the ones the project managers hold open in
    // the same process.
    const QString connection = QUuid::createUuid().toString();
    QString text;
    {
        // The inner block ends the life of the database handle and the query before removeDatabase
        // below; Qt warns that a connection is still in use when it is removed while such objects
        // exist.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // Read-only, so that taking the summary neither creates a missing file nor alters the one
        // under test.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        // SQLite opens a file without looking at its contents, so open() succeeds even on random
        // bytes. The first statement that reads the schema is what fails there.
        if (!db.open() || !query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            text = QStringLiteral("not a database");
        } else {
            // Reads a field of the row the shared query stands on. A missing column gives "-", a
            // null gives "null" and an empty text stays empty, so the three cases remain distinct
            // in the summary.
            const auto column = [&query](const char *name) {
                const int field = query.record().indexOf(QLatin1String(name));
                if (field < 0)
                    return QStringLiteral("-");
                return query.isNull(field) ? QStringLiteral("null") : query.value(field).toString();
            };
            // Joins the texts of the selected rows with blanks. A select that fails, as on a
            // missing table, gives "-", while an existing table without rows gives an empty text:
            // "extra[]" means present but empty.
            const auto rows = [&](const QString &select, const std::function<QString()> &row) {
                QStringList out;
                if (!query.exec(select))
                    return QStringLiteral("-");
                while (query.next())
                    out << row();
                return out.join(QLatin1Char(' '));
            };
            const auto measurement = [&] { return column("id") + ':' + column("measurement_voltage"); };
            // The five texts go into one arg() call, which fills the places in a single pass, so a
            // percent sign inside a stored value is not taken for a place. The calls of rows share
            // one query, but each reads its result to the end before returning, so the order in
            // which they are evaluated does not matter.
            text = QStringLiteral("presets[%1] meas[%2] extra[%3] settings[%4] demo[%5]")
                       .arg(rows(QStringLiteral("SELECT * FROM presets ORDER BY id"),
                                 [&] { return column("id") + '@' + column("pos"); }),
                            rows(QStringLiteral("SELECT * FROM measurements ORDER BY id"), measurement),
                            rows(QStringLiteral("SELECT * FROM extra_measurements ORDER BY id"), measurement),
                            rows(QStringLiteral("SELECT * FROM project_settings"),
                                 [&] {
                                     // For a fresh project this gives "v5 t0 cfg:
                                     // model:65535//255": the configuration and the model name are
                                     // empty texts there, not nulls.
                                     return QStringLiteral("v%1 t%2 cfg:%3 model:%4/%5/%6")
                                         .arg(column("file_version"), column("device_type_id"),
                                              column("device_configuration"), column("model_id"),
                                              column("model_name"), column("vendor_id"));
                                 }),
                            rows(QStringLiteral("SELECT * FROM demo_devices"), [&] {
                                return QStringList {column("name"), column("has_analog2"), column("has_aes"),
                                                    column("has_dante")}
                                    .join(QLatin1Char('/'));
                            }));
        }
    }
    // Must stay after the block above, when no handle or query refers to the connection any
    // longer.
    QSqlDatabase::removeDatabase(connection);
    return text;
}

// Defined ahead of versionCases, whose entries copy it: objects with run-time initialisation in
// one source file are set up in the order of their definitions.
const QString Config = QStringLiteral("{\"bridging_mode\": 1}");
// The summary of a working project right after its creation. It is also what must remain when
// readProject refuses a file, so a partial copy shows up as a difference.
const QString Fresh = QStringLiteral("presets[] meas[] extra[] settings[v5 t0 cfg: model:65535//255] demo[DEMO/1/1/1]");

// Builds the expected summary for a project with the fixtures' one measurement 4, one extra
// measurement 2 and device type 130. The voltage is used for both measurements: rows("7@7 8@8",
// "2.83", "null", "65535//255", Default) gives "presets[7@7 8@8] meas[4:2.83] extra[2:2.83]
// settings[v5 t130 cfg:null model:65535//255] demo[DEMO/1/1/1]". Cases that differ in other places
// spell out their text.
QString rows(const char *presets, const char *voltage, const QString &config, const char *model, const char *demo,
             const char *version = "5")
{
    return QStringLiteral("presets[%1] meas[4:%2] extra[2:%2] settings[v%3 t130 cfg:%4 model:%5] demo[%6]")
        .arg(QLatin1String(presets), QLatin1String(voltage), QLatin1String(version), config, QLatin1String(model),
             QLatin1String(demo));
}

// One file and what is expected of it on three ways: opened as the working project, copied into a
// fresh one, and viewed read-only. Entries are filled by position, so a new field needs a value in
// each entry.
struct VersionCase
{
    // Shown on failure and turned into the test's name, where signs other than letters and digits
    // are dropped; names must still differ after that.
    const char *name;
    const char *fixture; // empty: a file of random bytes
    // Runs after the fixture and the two preset rows, so it may change, copy or drop what those
    // have put in.
    const char *moreSql;
    // Whether the presets table of the fixture has the pos column. The rows are inserted without a
    // column list, so the number of values must match the table exactly.
    bool hasPos;
    // The working project migrated from the file.
    QString migrated;
    // State of the working project after opening. The read test also uses it to know that a third,
    // unreadable preset is in the file.
    State migratedState;
    // A fresh working project after readProject of the file.
    bool accepted;
    // Summary of the working project after the attempt; Fresh where the file is refused.
    QString loaded;
    // The file opened read-only, and verifyFile's answers.
    State readonlyState;
    // Whether the read-only view offers its preset and settings models. A state other than Ok does
    // not rule them out: demo versions and files with unreadable presets have them too.
    bool hasModels;
    // The three ids as verifyFile reports them. A file judged invalid gives 255, 0 and 0xffff
    // whatever its settings row holds; a valid file without a settings row gives 0 for each.
    int vendor;
    int deviceType;
    int modelId;
};

// GoogleTest finds this overload through the argument's type and prints the case's name in
// messages; without it the raw bytes of the struct would be shown.
void PrintTo(const VersionCase &c, std::ostream *out)
{
    *out << c.name;
}

// Demo-device rows in the summary's form, name/analog2/aes/dante. This one is the row a newly made
// table gets.
const char *const Default = "DEMO/1/1/1";
// The row that the version 5 fixture holds. It differs from the default in the name and two of the
// flags, so a kept row cannot be mistaken for one made anew.
const char *const Stage = "Stage/0/1/0";
// Model id, model name and vendor id in the summary's form, as the fixtures from version 4 on hold
// them.
const char *const Model = "7/Model Four/3";

// The expected values follow the upgrade steps: version 1 brings positions, 2 the device
// configuration, 3 the voltages, 4 the model and 5 the demo device. What a file lacks gets a
// default: the version 0 file has no positions, so presets 7 and 8 come out as 7@7 and 8@8, with
// voltage 2.83, a null configuration and model 65535. Opening in place is more lenient than
// copying: a missing settings row or table is made anew in the working project, while readProject
// refuses the same file.
const VersionCase versionCases[] = {
    {"version 0", "version-0.sql", "", false, rows("7@7 8@8", "2.83", "null", "65535//255", Default), State::Ok, true,
     rows("7@7 8@8", "2.83", "null", "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 1", "version-1.sql", "", true, rows("7@2 8@1", "2.83", "null", "65535//255", Default), State::Ok, true,
     rows("7@2 8@1", "2.83", "null", "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 2", "version-2.sql", "", true, rows("7@2 8@1", "2.83", Config, "65535//255", Default), State::Ok, true,
     rows("7@2 8@1", "2.83", Config, "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 3", "version-3.sql", "", true, rows("7@2 8@1", "5", Config, "65535//255", Default), State::Ok, true,
     rows("7@2 8@1", "5", Config, "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 4", "version-4.sql", "", true, rows("7@2 8@1", "5", Config, Model, Default), State::Ok, true,
     rows("7@2 8@1", "5", Config, Model, Default), State::Ok, true, 3, 130, 7},
    {"version 5", "version-5.sql", "", true, rows("7@2 8@1", "5", Config, Model, Stage), State::Ok, true,
     rows("7@2 8@1", "5", Config, Model, Stage), State::Ok, true, 3, 130, 7},
    {"demo version", "demo-version.sql", "", false, rows("7@7 8@8", "2.83", "null", "65535//255", Default), State::Ok,
     true, rows("7@7 8@8", "2.83", "null", "65535//255", Default), State::DemoVersion, true, 255, 130, 0xffff},
    // Files that hold a column of a later version than they claim (an upgrade begun before, a working project that
    // got a table anew): what they hold is kept, and an upgrade adds only what they lack.
    {"version 0 holding positions", "version-1.sql", "UPDATE project_settings SET file_version = 0;", true,
     rows("7@2 8@1", "2.83", "null", "65535//255", Default), State::Ok, true,
     rows("7@2 8@1", "2.83", "null", "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 1 holding the device configuration", "version-2.sql", "UPDATE project_settings SET file_version = 1;",
     true, rows("7@2 8@1", "2.83", Config, "65535//255", Default), State::Ok, true,
     rows("7@2 8@1", "2.83", Config, "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 2 holding voltages", "version-3.sql", "UPDATE project_settings SET file_version = 2;", true,
     rows("7@2 8@1", "5", Config, "65535//255", Default), State::Ok, true,
     rows("7@2 8@1", "5", Config, "65535//255", Default), State::Ok, true, 255, 130, 0xffff},
    {"version 3 holding the model", "version-4.sql", "UPDATE project_settings SET file_version = 3;", true,
     rows("7@2 8@1", "5", Config, Model, Default), State::Ok, true, rows("7@2 8@1", "5", Config, Model, Default),
     State::Ok, true, 3, 130, 7},
    {"version 4 holding a demo device", "version-5.sql", "UPDATE project_settings SET file_version = 4;", true,
     rows("7@2 8@1", "5", Config, Model, Stage), State::Ok, true, rows("7@2 8@1", "5", Config, Model, Stage),
     State::Ok, true, 3, 130, 7},
    {"version 6", "version-5.sql", "UPDATE project_settings SET file_version = 6;", true,
     rows("7@2 8@1", "5", Config, Model, Stage, "6"), State::Invalid, false, Fresh, State::Invalid, false, 255, 0,
     0xffff},
    {"version -2", "version-5.sql", "UPDATE project_settings SET file_version = -2;", true,
     rows("7@2 8@1", "5", Config, Model, Stage, "-2"), State::Invalid, false, Fresh, State::Invalid, false, 255, 0,
     0xffff},
    {"no settings row", "version-5.sql", "DELETE FROM project_settings;", true,
     QStringLiteral("presets[7@2 8@1] meas[4:5] extra[2:5] settings[v5 t0 cfg: model:65535//255] demo[Stage/0/1/0]"),
     State::Ok, false, Fresh, State::Ok, true, 0, 0, 0},
    {"no extra_measurements", "version-5.sql", "DROP TABLE extra_measurements;", true,
     QStringLiteral("presets[7@2 8@1] meas[4:5] extra[] settings[v5 t130 cfg:%1 model:7/Model Four/3] "
                    "demo[Stage/0/1/0]")
         .arg(Config),
     State::Ok, false, Fresh, State::Invalid, false, 255, 0, 0xffff},
    {"no demo_devices", "version-5.sql", "DROP TABLE demo_devices;", true, rows("7@2 8@1", "5", Config, Model, Default),
     State::Ok, false, Fresh, State::Ok, true, 3, 130, 7},
    // Editing the demo device of a project opened from such a file must have a row to write to.
    {"demo_devices without a row", "version-5.sql", "DELETE FROM demo_devices;", true,
     rows("7@2 8@1", "5", Config, Model, Default), State::Ok, true, rows("7@2 8@1", "5", Config, Model, Default),
     State::Ok, true, 3, 130, 7},
    {"DDD", "ddd.sql", "", true,
     QStringLiteral("presets[7@2 8@1] meas[] extra[] settings[v5 t130 cfg:null model:7/Model Four/3] "
                    "demo[Stage/0/1/0]"),
     State::Ok, false, Fresh, State::Ok, true, 3, 130, 7},
    {"unreadable preset", "version-5.sql", "INSERT INTO presets VALUES (9, 'C', 'neither XML nor encrypted', 0);", true,
     rows("7@2 8@1 9@0", "5", Config, Model, Stage), State::PresetsUnreadable, true,
     rows("7@2 8@1 9@0", "5", Config, Model, Stage), State::PresetsUnreadable, true, 3, 130, 7},
    // A value that does not read (hand-edited, or written by a newer version) would take its item's default and be
    // saved so: such a preset is not read at all.
    {"preset with a value that does not read", "version-5.sql",
     "INSERT INTO presets SELECT 9, 'C', replace(xml, '<gain>', '<gain>loud'), 0 FROM presets WHERE id = 8;", true,
     rows("7@2 8@1 9@0", "5", Config, Model, Stage), State::PresetsUnreadable, true,
     rows("7@2 8@1 9@0", "5", Config, Model, Stage), State::PresetsUnreadable, true, 3, 130, 7},
    {"settings without file_version", "version-5.sql", "ALTER TABLE project_settings DROP COLUMN file_version;", true,
     rows("7@2 8@1", "5", Config, Model, Stage, "-"), State::Invalid, false, Fresh, State::Invalid, false, 255, 0,
     0xffff},
    {"settings without device_type_id", "version-5.sql", "ALTER TABLE project_settings DROP COLUMN device_type_id;",
     true,
     QStringLiteral("presets[7@2 8@1] meas[4:5] extra[2:5] settings[v5 t- cfg:%1 model:7/Model Four/3] "
                    "demo[Stage/0/1/0]")
         .arg(Config),
     State::Invalid, false, Fresh, State::Invalid, false, 255, 0, 0xffff},
    {"measurements without spk", "version-5.sql", "ALTER TABLE measurements DROP COLUMN spk;", true,
     rows("7@2 8@1", "5", Config, Model, Stage), State::Invalid, false, Fresh, State::Invalid, false, 255, 0, 0xffff},
    {"demo_devices without has_dante", "version-5.sql", "ALTER TABLE demo_devices DROP COLUMN has_dante;", true,
     QStringLiteral("presets[7@2 8@1] meas[4:5] extra[2:5] settings[v5 t130 cfg:%1 model:7/Model Four/3] "
                    "demo[Stage/0/1/-]")
         .arg(Config),
     State::Invalid, false, Fresh, State::Invalid, false, 255, 0, 0xffff},
    // A file that lost a column its version added: no file of its version can be copied into it, nor it into one.
    {"version 5 presets without pos", "version-5.sql", "ALTER TABLE presets DROP COLUMN pos;", true,
     rows("7@- 8@-", "5", Config, Model, Stage), State::Invalid, false, Fresh, State::Invalid, false, 255, 0, 0xffff},
    {"version 5 settings without device_configuration", "version-5.sql",
     "ALTER TABLE project_settings DROP COLUMN device_configuration;", true,
     rows("7@2 8@1", "5", QStringLiteral("-"), Model, Stage), State::Invalid, false, Fresh, State::Invalid, false, 255,
     0, 0xffff},
    {"version 5 measurements without voltage", "version-5.sql",
     "ALTER TABLE measurements DROP COLUMN measurement_voltage;", true,
     QStringLiteral("presets[7@2 8@1] meas[4:-] extra[2:5] settings[v5 t130 cfg:%1 model:7/Model Four/3] "
                    "demo[Stage/0/1/0]")
         .arg(Config),
     State::Invalid, false, Fresh, State::Invalid, false, 255, 0, 0xffff},
    {"version 4 settings without model_name", "version-4.sql", "ALTER TABLE project_settings DROP COLUMN model_name;",
     true, rows("7@2 8@1", "5", Config, "7/-/3", Default, "4"), State::Invalid, false, Fresh, State::Invalid, false,
     255, 0, 0xffff},
    {"not a database", "", "", false, QStringLiteral("not a database"), State::Invalid, false, Fresh, State::Invalid,
     false, 255, 0, 0xffff},
};

// Gives the three tests below the same file for a case, each at a path of its own choice.
class DbManagerVersions : public ProjectDbTest, public ::testing::WithParamInterface<VersionCase>
{
protected:
    // Returns nothing because ASSERT macros need a void function. A failed one leaves this
    // function but not the calling test, which then goes on with whatever file there is.
    void makeFile(const QString &file)
    {
        const VersionCase &c = GetParam();
        if (!*c.fixture) {
            // The fixed seed makes the bytes the same in each run, so a failure can be repeated.
            QByteArray garbage(8192, '\0');
            QRandomGenerator generator(33);
            for (char &byte : garbage)
                byte = char(generator.bounded(256));
            ASSERT_TRUE(writeFile(file, garbage));
            return;
        }
        // An invalid QVariant makes presetRowSql leave the position out, as tables without that
        // column need.
        const QVariant first = c.hasPos ? QVariant(2) : QVariant();
        const QVariant second = c.hasPos ? QVariant(1) : QVariant();
        // Positions run against the ids: preset 7 gets position 2 and preset 8 position 1. An
        // upgrade that wrongly filled positions from the ids would give 7@7 8@8 instead of 7@2
        // 8@1. The case's own SQL comes last because some of it copies preset 8 or drops the
        // column just filled.
        makeProject(file, QLatin1String(c.fixture),
                    presetRowSql(7, QStringLiteral("A"), presetXml(QStringLiteral("A")), first)
                        + presetRowSql(8, QStringLiteral("B"), presetXml(QStringLiteral("B")), second)
                        + QLatin1String(c.moreSql));
    }
};

// For a file that cannot be upgraded the expected summary is the file's own contents, a version of
// 6 or -2 included: being refused must not cost the owner any rows.
TEST_P(DbManagerVersions, WorkingProjectIsMigratedInPlace)
{
    const VersionCase &c = GetParam();
    makeFile(workingFile());
    {
        // The inner block closes the project before the summary is taken, so what is compared is
        // what stays behind in the file.
        std::unique_ptr<DbManager> project = openWorking();
        EXPECT_EQ(project->fileState(), c.migratedState);
        if (c.migratedState == State::Ok) {
            // The models see the migrated columns: positions order the presets, model ids can be read.
            EXPECT_TRUE(project->presetListModel()->hasPosColumn);
            EXPECT_TRUE(project->projectSettings()->hasModelColumns);
            EXPECT_EQ(project->getFileVersion(), 5);
        }
    }
    EXPECT_EQ(summary(workingFile()), c.migrated);
}

// A refused file must leave the fresh project as it was, and the file itself must keep its bytes
// in either case.
TEST_P(DbManagerVersions, ReadProjectCopiesIntoAFreshWorkingProject)
{
    const VersionCase &c = GetParam();
    const QString file = path(QStringLiteral("file.zubp"));
    makeFile(file);
    const QByteArray before = contentOf(file);
    std::unique_ptr<DbManager> project = openWorking();
    EXPECT_EQ(project->readProject(file), c.accepted);
    // Done before the models are asked below, so that their answers belong to the rows now in the
    // database.
    project->reloadModels();
    // The project is still open here. The summary has a connection of its own and therefore sees
    // just what has been committed.
    EXPECT_EQ(summary(workingFile()), c.loaded);
    // Whatever the file holds, it is only read.
    EXPECT_EQ(contentOf(file), before);
    if (c.accepted) {
        // Each file has the presets 7 and 8; the cases with an unreadable preset add a third,
        // numbered 9, which is still listed.
        EXPECT_EQ(project->presetListModel()->rowCount(), c.migratedState == State::PresetsUnreadable ? 3 : 2);
        // Row 0 is the flat entry that a project without measurements shows too, so the first
        // stored measurement follows in row 1.
        EXPECT_EQ(project->measurementModel()->rowById(4), 1);
        EXPECT_EQ(project->demoDevices()->name(), c.loaded.contains(QLatin1String(Stage)) ? "Stage" : "DEMO");
        // What the demo device editor writes stays in every project that was read.
        ASSERT_TRUE(project->demoDevices()->setAll(QStringLiteral("Edited"), false, true, false));
        // Drops remembered values, so that the name and flag below have to come from the table. A
        // write that met no row would show here.
        project->demoDevices()->clearCache();
        EXPECT_EQ(project->demoDevices()->name(), QStringLiteral("Edited"));
        EXPECT_TRUE(project->demoDevices()->hasAes());
    }
}

// Judges the same file twice, by a view and by verifyFile; both must agree on the state and leave
// the bytes alone, even where an upgrade would be possible.
TEST_P(DbManagerVersions, ReadonlyViewJudgesWithoutChanging)
{
    const VersionCase &c = GetParam();
    const QString file = path(QStringLiteral("file.zubp"));
    makeFile(file);
    const QByteArray before = contentOf(file);
    {
        // The view is gone before verifyFile opens the file, so the two judgements do not overlap.
        std::unique_ptr<DbManager> view = openReadonly(file);
        EXPECT_EQ(view->fileState(), c.readonlyState);
        EXPECT_EQ(view->presetListModel() != nullptr, c.hasModels);
        EXPECT_EQ(view->projectSettings() != nullptr, c.hasModels);
        if (c.hasModels) {
            EXPECT_EQ(view->presetListModel()->rowCount(), c.readonlyState == State::PresetsUnreadable ? 3 : 2);
        }
    }
    const DbManager::FileInfo info = DbManager::verifyFile(&ApplicationRepository::repository(), file);
    EXPECT_EQ(info.state, c.readonlyState);
    EXPECT_EQ(int(info.vendorId), c.vendor);
    EXPECT_EQ(info.deviceTypeId, c.deviceType);
    EXPECT_EQ(info.modelId, c.modelId);
    EXPECT_EQ(contentOf(file), before);
}

// GoogleTest takes letters, digits and underscores in these names and needs them to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(StoredVersions, DbManagerVersions, ::testing::ValuesIn(versionCases),
                         [](const ::testing::TestParamInfo<VersionCase> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             // Must come before the removal below: "version -2" becomes
                             // "versionminus2", whereas dropping the sign would make it
                             // "version2", the name of another case.
                             name.replace(QLatin1Char('-'), QLatin1String("minus"));
                             name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")));
                             return name.toStdString();
                         });

using DbManagerTest = ProjectDbTest;

TEST_F(DbManagerTest, FirstStartCreatesTheWorkingProject)
{
    ASSERT_FALSE(QFile::exists(workingFile()));
    // Set up before the project is opened, since the messages in question are written during
    // opening.
    LogCapture log;
    std::unique_ptr<DbManager> project = openWorking();
    EXPECT_EQ(project->fileState(), State::Ok);
    EXPECT_EQ(project->fnam(), workingFile());
    EXPECT_FALSE(log.contains(QStringLiteral("Migrating")));
    // The command line separates columns with bars and prints nothing for an empty text. A null
    // would look the same here; the summaries compared with Fresh are what tell the two apart.
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT * FROM project_settings;")),
              QStringLiteral("1|5|0|60.0|120.0|0.0|10.0||65535||255"));
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT * FROM demo_devices;")), QStringLiteral("1|DEMO|1|1|1"));
    EXPECT_EQ(project->demoDevices()->name(), QStringLiteral("DEMO"));
    EXPECT_TRUE(project->demoDevices()->hasAnalog2() && project->demoDevices()->hasAes()
                && project->demoDevices()->hasDante());
    // The one flat entry, and the settings the preset context reads.
    EXPECT_EQ(project->measurementModel()->rowCount(), 1);
    // The flat entry answers to id 0; measurement 4 exists just in projects made from fixtures.
    EXPECT_TRUE(project->hasMeasurement(0));
    EXPECT_FALSE(project->hasMeasurement(4));
    EXPECT_EQ(project->presetContext()->readValue(ZubPresetContext::keyAddress(ZubPresetContext::DeviceTypeId)), 0);
}

// Saves the working project as it is and opens the file again, as its owner would.
void expectSavedAsIsOpensAgain(DbManager &project, const QString &file)
{
    // On failure this returns to the calling test without opening the file.
    ASSERT_TRUE(project.writeProject(file));
    const DbManager::FileInfo info = DbManager::verifyFile(&ApplicationRepository::repository(), file);
    EXPECT_EQ(int(info.vendorId), 255);
    EXPECT_EQ(info.modelId, 0xffff);

    PresetManager manager(&ApplicationRepository::repository(), &project, 16);
    QWidget parent;
    // Declared after the manager and the widget it is given, so it is destroyed before both of
    // them.
    ProjectManagementUI ui(&manager, &parent);
    DialogAnswerer answerer;
    EXPECT_EQ(ui.tryOpenFile(file), ProjectManagementUI::Opened);
    // The opening must go through without a question; an unexpected one would leave its title in
    // this list.
    EXPECT_EQ(answerer.titles(), QStringList());
    // Work left in the global thread pool is finished before the objects above go out of scope.
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(DbManagerTest, AFirstStartProjectSavedAsIsOpensAgain)
{
    // Nothing touches the settings row between the first start and the save.
    std::unique_ptr<DbManager> project = openWorking();
    // Sets the device type alone. Vendor and model keep what the first start wrote, 255 and
    // 0xffff, which the helper then expects in the saved file.
    project->setDeviceTypeId(136);
    expectSavedAsIsOpensAgain(*project, path(QStringLiteral("first.zubp")));
}

// A file without a vendor together with the model id stored in it.
struct VendorlessCase
{
    // Used unchanged as the test's name, so it must hold nothing but letters, digits and
    // underscores.
    const char *name;
    const char *fixture;
    // The id written into the file, not the one expected: the tests expect 0xffff for both 0 and
    // 1.
    int modelId;
};

void PrintTo(const VendorlessCase &c, std::ostream *out)
{
    *out << c.name;
}

// Without a vendor, earlier releases wrote model id 0 at a first start and 1 when the model columns were added.
const VendorlessCase vendorlessCases[] = {
    {"Version4FirstStart", "version-4.sql", 0},
    {"Version4Migrated", "version-4.sql", 1},
    {"Version5FirstStart", "version-5.sql", 0},
    {"Version5Migrated", "version-5.sql", 1},
};

// Adds nothing but the parameter, which TEST_P needs; the home folder and the helpers come from
// the base.
class VendorlessFileTest : public ProjectDbTest, public ::testing::WithParamInterface<VendorlessCase>
{
};

TEST_P(VendorlessFileTest, OpensWithTheGenericModelId)
{
    const QString file = path(QStringLiteral("earlier.zubp"));
    // The fixtures hold vendor 3 with model 7, so vendor, name and id are overwritten together to
    // get a consistent file without a vendor.
    makeProject(file, QLatin1String(GetParam().fixture),
                QStringLiteral("UPDATE project_settings SET vendor_id = 255, model_name = '', model_id = %1;")
                    .arg(GetParam().modelId));
    // Checked before the opening, because verifyFile has to translate the stored 0 or 1 by itself,
    // without help from an upgraded copy.
    const DbManager::FileInfo info = DbManager::verifyFile(&ApplicationRepository::repository(), file);
    EXPECT_EQ(info.state, State::Ok);
    EXPECT_EQ(int(info.vendorId), 255);
    EXPECT_EQ(info.modelId, 0xffff);

    std::unique_ptr<DbManager> project = openWorking();
    PresetManager manager(&ApplicationRepository::repository(), project.get(), 16);
    QWidget parent;
    ProjectManagementUI ui(&manager, &parent);
    DialogAnswerer answerer;
    EXPECT_EQ(ui.tryOpenFile(file), ProjectManagementUI::Opened);
    EXPECT_EQ(answerer.titles(), QStringList());
    // Waited for before the settings are read and before the manager and the window objects are
    // destroyed.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(project->projectSettings()->vendorId(), 255);
    EXPECT_EQ(project->projectSettings()->modelId(), 0xffff);
    // Vendor 255 and model 0xffff are also what a fresh project holds, so those two would pass
    // without any copying. Device type 130 comes from the fixture, a fresh project having 0, and
    // so proves that the file was really read.
    EXPECT_EQ(project->projectSettings()->deviceTypeId(), 130);
}

TEST_P(VendorlessFileTest, AsWorkingProjectHasTheGenericModelId)
{
    // Kept in the data folder, the working project of the earlier release is the one the next start opens.
    makeProject(workingFile(), QLatin1String(GetParam().fixture),
                QStringLiteral("UPDATE project_settings SET vendor_id = 255, model_name = '', model_id = %1;")
                    .arg(GetParam().modelId));
    std::unique_ptr<DbManager> project = openWorking();
    EXPECT_EQ(project->fileState(), State::Ok);
    EXPECT_EQ(project->projectSettings()->vendorId(), 255);
    // A DDD is exported only for a model; a project without vendor has none.
    EXPECT_EQ(project->projectSettings()->modelId(), 0xffff);
    // Reads the file past the project's models: the generic id must be stored, not merely answered
    // in place of the old one.
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT model_id, vendor_id FROM project_settings;")),
              QStringLiteral("65535|255"));
}

// The counterpart to the vendorless files: the same stored id 1 is a real model as soon as a
// vendor, here 3 from the fixture, stands beside it, and must not be replaced.
TEST_F(DbManagerTest, AWorkingProjectWithAVendorKeepsItsModelId)
{
    makeProject(workingFile(), QStringLiteral("version-5.sql"),
                QStringLiteral("UPDATE project_settings SET model_id = 1;"));
    std::unique_ptr<DbManager> project = openWorking();
    EXPECT_EQ(project->projectSettings()->vendorId(), 3);
    EXPECT_EQ(project->projectSettings()->modelId(), 1);
}

INSTANTIATE_TEST_SUITE_P(EarlierReleases, VendorlessFileTest, ::testing::ValuesIn(vendorlessCases),
                         [](const ::testing::TestParamInfo<VendorlessCase> &info) { return info.param.name; });

// The parameter is the name of the fixture file itself.
class MigratedWorkingProjectTest : public ProjectDbTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(MigratedWorkingProjectTest, SavedAsIsOpensAgain)
{
    // The working project of an older version gains the model columns without a vendor.
    makeProject(workingFile(), QLatin1String(GetParam()));
    std::unique_ptr<DbManager> project = openWorking();
    // Stops here if the upgrade failed, as the model id would then be answered without any column
    // behind it.
    ASSERT_TRUE(project->projectSettings()->hasModelColumns);
    EXPECT_EQ(project->projectSettings()->modelId(), 0xffff);
    expectSavedAsIsOpensAgain(*project, path(QStringLiteral("migrated.zubp")));
}

// Fixtures without model columns of their own. Versions 4 and 5 already have them and are covered
// by the vendorless cases.
INSTANTIATE_TEST_SUITE_P(StoredVersions, MigratedWorkingProjectTest,
                         ::testing::Values("version-0.sql", "version-1.sql", "version-2.sql", "version-3.sql",
                                           "demo-version.sql"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // "version-0.sql" becomes "version0": neither the dot nor the hyphen
                             // is allowed in a test name.
                             QString name = QString::fromLatin1(info.param);
                             name.remove(QStringLiteral(".sql"));
                             name.remove(QLatin1Char('-'));
                             return name.toStdString();
                         });

TEST_F(DbManagerTest, DeviceTypeAndConfigurationReachTheCharacteristicAndTheContext)
{
    std::unique_ptr<DbManager> project = openWorking();
    // Attached after the opening, so that it records the changes of the two calls below and not
    // those of loading.
    QSignalSpy contextChanges(project->presetContext(), &PresetContext::valueChanged);
    project->setDeviceTypeId(136);
    project->setDeviceConfiguration(QJsonObject {{QStringLiteral("bridging_mode"), 1}});
    const TreeItemAddress characteristic = ZubPresetContext::keyAddress(ZubPresetContext::Characteristic);
    QList<TreeItemAddress> changed;
    for (const QList<QVariant> &signal : qAsConst(contextChanges))
        changed << signal.at(0).value<TreeItemAddress>();
    EXPECT_TRUE(changed.contains(ZubPresetContext::keyAddress(ZubPresetContext::DeviceTypeId)));
    // One announcement for each setter: the characteristic depends on the device type as well as
    // on the configuration.
    EXPECT_EQ(changed.count(characteristic), 2);
    EXPECT_EQ(project->presetContext()->readValue(ZubPresetContext::keyAddress(ZubPresetContext::DeviceTypeId)), 136);
    AmplifierCharacteristic expected(&ApplicationRepository::repository());
    // Built independently of the project from the same inputs: type 136 and the bridging mode 1
    // set above.
    expected.setModuleType(136, 1);
    EXPECT_EQ(project->ampCharacteristic()->nOutputs(), expected.nOutputs());
    EXPECT_EQ(project->ampCharacteristic()->minImpedance(0), expected.minImpedance(0));
}

TEST_F(DbManagerTest, MigratedSettingsAnswerAndTakeTheModelId)
{
    // Version 3 is the last one without model columns, so the settings model has to work with
    // columns that were added during this very opening.
    makeProject(workingFile(), QStringLiteral("version-3.sql"));
    std::unique_ptr<DbManager> project = openWorking();
    ProjectSettings *settings = project->projectSettings();
    ASSERT_TRUE(settings->hasModelColumns);
    EXPECT_EQ(settings->modelId(), 0xffff);
    EXPECT_EQ(settings->vendorId(), 255);
    // The project has no vendor, yet 42 is answered and stored: the generic id replaces old values
    // at opening, not a value set afterwards.
    settings->set(QStringLiteral("model_id"), 42);
    EXPECT_EQ(settings->modelId(), 42);
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT model_id FROM project_settings;")), QStringLiteral("42"));
}

// The trigger fires once for each updated row, so the file needs at least one preset; with an
// empty table nothing would be refused and the upgrade would succeed. Inserting that preset is not
// affected, as the trigger stops updates alone.
TEST_F(DbManagerTest, FailedMigrationStepKeepsTheOldVersion)
{
    // The positions of the first step cannot be written (as on a full disk): no later step may run either.
    makeProject(workingFile(), QStringLiteral("version-0.sql"),
                presetRowSql(7, QStringLiteral("A"), presetXml(QStringLiteral("A")))
                    + QStringLiteral("CREATE TRIGGER refused BEFORE UPDATE ON presets BEGIN SELECT RAISE(ABORT, "
                                     "'refused'); END;"));
    LogCapture log;
    {
        std::unique_ptr<DbManager> project = openWorking();
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("File upgrade failed")));
        EXPECT_EQ(project->getFileVersion(), 0);
        EXPECT_FALSE(project->projectSettings()->hasModelColumns);
        // The column does not exist here, and the settings must still answer with the generic id
        // instead of 0.
        EXPECT_EQ(project->projectSettings()->modelId(), 0xffff);
    }
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT file_version FROM project_settings;")), QStringLiteral("0"));
    // RAISE(ABORT) by itself takes back just the statement it stops. A column added earlier in the
    // same step would still be there unless the whole step was rolled back, so the count must be
    // 0.
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT count(*) FROM pragma_table_info('presets') "
                                                     "WHERE name = 'pos';")),
              QStringLiteral("0"));
    // The model columns belong to a later step, so their absence shows that the upgrade stopped at
    // the first failure.
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT count(*) FROM pragma_table_info('project_settings') "
                                                     "WHERE name = 'model_id';")),
              QStringLiteral("0"));
    EXPECT_EQ(cliValue(workingFile(), QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
}

TEST_F(DbManagerTest, DemoVersionIsMigratedWithAWarning)
{
    makeProject(workingFile(), QStringLiteral("demo-version.sql"));
    LogCapture log;
    std::unique_ptr<DbManager> project = openWorking();
    // The summary of such a file looks the same after the upgrade as that of version 0, so the
    // warning is what shows that it was recognised as a demo version.
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Trying schema update for zubp generated by demo version...")));
    EXPECT_EQ(project->getFileVersion(), 5);
}

TEST_F(DbManagerTest, ReadonlyConnectionsCountUpAndLeaveTheRegistry)
{
    makeProject(path(QStringLiteral("a.zubp")), QStringLiteral("version-5.sql"));
    // Taken before the first view is opened, as the state the registry has to return to.
    const QStringList before = QSqlDatabase::connectionNames();
    QStringList names;
    for (int k = 0; k < 3; ++k) {
        // Destroyed at the end of each pass, so the numbers must go on counting even though no
        // earlier view is open any more.
        std::unique_ptr<DbManager> view = openReadonly(path(QStringLiteral("a.zubp")));
        names << view->database().connectionName();
        EXPECT_EQ(view->fileState(), State::Ok);
    }
    // Counted for the whole run: three openings take three consecutive numbers.
    ASSERT_TRUE(names.at(0).startsWith(QLatin1String("readonly_db_")));
    // The prefix is 12 characters long, so mid(12) leaves the number. The start is taken from the
    // first name because other tests may have opened views before: with 5 as the first, 6 and 7
    // must follow.
    const int first = names.at(0).mid(12).toInt();
    EXPECT_EQ(names, (QStringList {QStringLiteral("readonly_db_%1").arg(first),
                                   QStringLiteral("readonly_db_%1").arg(first + 1),
                                   QStringLiteral("readonly_db_%1").arg(first + 2)}));
    // Browsing many files leaves no connection behind.
    for (int k = 0; k < 40; ++k)
        DbManager::verifyFile(&ApplicationRepository::repository(), path(QStringLiteral("a.zubp")));
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
}

// A missing file is told apart from one that is no project: the state is NotOpen here and Invalid
// for random bytes.
TEST_F(DbManagerTest, ReadonlyViewOfAMissingFileHasNoModels)
{
    std::unique_ptr<DbManager> view = openReadonly(path(QStringLiteral("missing.zubp")));
    EXPECT_EQ(view->fileState(), State::NotOpen);
    EXPECT_EQ(view->presetListModel(), nullptr);
    // SQLite creates a missing file when it opens one for writing, so this shows that looking at a
    // path leaves nothing behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("missing.zubp"))));
    const DbManager::FileInfo info = DbManager::verifyFile(&ApplicationRepository::repository(),
                                                           path(QStringLiteral("missing.zubp")));
    EXPECT_EQ(info.state, State::NotOpen);
    EXPECT_EQ(info.vendorId, QelTypes::VendorId::NotSet);
    EXPECT_EQ(info.modelId, 0xffff);
}

TEST_F(DbManagerTest, ContextReadsTheProjectsMeasurements)
{
    // The fixture holds measurement 4 and extra measurement 2. Its voltage of 5 differs from the
    // 2.83 that an upgrade fills in, so a default cannot pass for the stored value.
    makeProject(workingFile(), QStringLiteral("version-5.sql"));
    std::unique_ptr<DbManager> project = openWorking();
    EXPECT_TRUE(project->hasMeasurement(4));
    EXPECT_FALSE(project->hasMeasurement(2)); // an extra measurement is no measurement of an output
    EXPECT_DOUBLE_EQ(project->measurementDelay(4), 1.25);
    EXPECT_DOUBLE_EQ(project->measurementVoltage(4), 5.0);
    const PresetContext *context = project->presetContext();
    EXPECT_EQ(context->readValue(ZubPresetContext::keyAddress(ZubPresetContext::DeviceTypeId)), 130);
    // Compares addresses: the context hands out the project's own characteristic object, not a
    // copy, so the pointer must not be used after the project is gone.
    EXPECT_EQ(context->readValue(ZubPresetContext::keyAddress(ZubPresetContext::Characteristic))
                  .value<const AmplifierCharacteristic *>(),
              project->ampCharacteristic());
}

} // namespace
