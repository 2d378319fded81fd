/*
 * Takes projects through their whole life on disk: writing the working database to a file, reading
 * a file back, clearing, and failing at each of these on purpose. A previous project is put into
 * the working database first, so a failed read can be told from a successful one by comparing
 * dumps taken before and after. Besides the rows, the tests watch what else must be in order
 * afterwards: the models, the signals, the attached databases, an ended transaction and the files
 * left in the folder. Edits wait in the objects until they are saved, so several tests make sure
 * that a save is pending before they write. The last part repeats reading with installed speaker
 * definitions and with files altered as an older version or damage would leave them.
 */
#include "scenariodbfixture.h"
#include "woxinstallfixture.h"

#include "sql/sqlitebackup.h"
#include "support/filesizelimit.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/presetssystemmodel.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

#include <sqlite3.h>

namespace {

// A project of its own in the working database, unlike the fixture's file in every table it has rows in.
const char *const PreviousProject =
    "UPDATE scenario SET name='Previous', listener_colour_index=2;"
    "INSERT INTO dsp VALUES(7, 101, 1, NULL);"
    "INSERT INTO device VALUES(8, 0, 'Old amp', 7);"
    "INSERT INTO device_loudspeaker_system VALUES(8, 'old', 0, 0, 4, 0, 0, NULL, NULL, NULL, 0);"
    "INSERT INTO listener_object VALUES(9, 'Old seat', 0, 0, 0, 0, 1.2, '#00ff00');"
    "INSERT INTO auto_eq VALUES(10, 'Old EQ', 9, 2, 100, 4, 2, 20000, 4, 0, 3, 20);"
    "INSERT INTO auto_eq_speakers VALUES(10, 8);";

// Adds the previous project and a few probes of the database connection to the common fixture.
class ProjectFilesTest : public ScenarioDbFixture
{
protected:
    // The rows go in with SQL behind the models' back, so the models have to be reloaded
    // afterwards or they would still show the empty new project. Within the script, rows that
    // others refer to come first, for example listener object 9 before the auto EQ 10 that names
    // it.
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        openNewProject();
        exec(QString::fromLatin1(PreviousProject));
        manager->reloadModels();
    }

    QString working() const { return ScenarioDbManager::standardProjectFnam(); }
    sqlite3 *handle() const { return SqliteBackup::nativeHandle(manager->database()); }
    // Reading a project attaches its file to this connection. A result of "main" alone shows that
    // the file was detached again, on success and on failure.
    QStringList attached() const { return values("SELECT name FROM pragma_database_list"); }
    // The files of a folder, hidden ones included.
    static QStringList filesIn(const QString &folder)
    {
        // Hidden files count because a save works with a partial file whose name starts with a
        // dot; a plain listing would not show one that was left behind.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A second connection on the working database inside a read transaction: nobody can write the database until
    // it ends.
    struct Reader
    {
        // Opens a connection under a name of its own, so it does not replace one already in use.
        explicit Reader(const QString &file)
            : name(QUuid::createUuid().toString())
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery query(db);
            // BEGIN alone takes no lock in SQLite; the shared lock comes with the first read. The
            // query is therefore needed, and the flag is true only if a row was really read.
            locked = query.exec("BEGIN") && query.exec("SELECT count(*) FROM sqlite_master") && query.next();
        }
        // The inner block ends the life of the QSqlDatabase copy before the connection is removed;
        // Qt warns about a connection still in use otherwise.
        ~Reader()
        {
            {
                QSqlDatabase db = QSqlDatabase::database(name);
                QSqlQuery(db).exec("ROLLBACK");
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        QString name;
        // Tests must check this before relying on the lock, since a constructor has no result to
        // report a failure with.
        bool locked = false;
    };
};

TEST_F(ProjectFilesTest, WritingAndReadingBackGiveTheSameRowsAndIds)
{
    const QString file = path("project.wem");
    ASSERT_TRUE(manager->writeProject(file));
    // Dumped after the write, so that anything the manager saves on the way is in both texts.
    const QString written = dump(working());
    // Makes sure the dump holds the seeded rows; two empty dumps would be equal as well.
    ASSERT_TRUE(written.contains("Old EQ"));
    EXPECT_EQ(dump(file), written);
    // Only the file itself is left in its folder.
    EXPECT_EQ(filesIn(m_home.path()), QStringList({"project.wem"}));

    // Empties the working database, and the check below confirms that it differs now. Without this
    // step the comparison after reading would hold even if nothing had been read.
    manager->clearProject();
    ASSERT_NE(dump(working()), written);
    // The spies are created after the clearing, so they count the signals of the reading alone:
    // one change of the summary, and none that stands for an edit by the user.
    QSignalSpy summary(manager.get(), &ScenarioDbManager::summaryChanged);
    QSignalSpy user(manager.get(), &ScenarioDbManager::userChange);
    ASSERT_TRUE(manager->readProject(file));
    EXPECT_EQ(dump(working()), written);
    EXPECT_EQ(summary.count(), 1);
    EXPECT_TRUE(user.isEmpty());
    EXPECT_EQ(manager->scenario()->get("name").toString(), "Previous");
    // The virtual matrix and the old amplifier.
    EXPECT_EQ(manager->devicesModel()->rowCount(), 2);
    // Compares pointers: after the reload the auto EQ must refer to the very object that the
    // listener model holds, not to an equal one.
    EXPECT_EQ(manager->autoEqsModel()->autoEqObject(0)->listenerObject(),
              manager->listenerObjectsModel()->listenerObject(0));
    EXPECT_EQ(manager->fileState(), ScenarioDbManager::Ok);
    EXPECT_EQ(attached(), QStringList({"main"}));
}

// A kind of listener object with the columns that only matter for its shape; the values common to
// the kinds are added by the test.
struct ListenerKindCase
{
    const char *name;
    // The number stored in the object's type column.
    int type;
    std::vector<std::pair<const char *, double>> dimensions;
};

// Ties the table of kinds to the project fixture, so each kind starts from a fresh previous
// project.
class ListenerKindFileTest : public ProjectFilesTest, public ::testing::WithParamInterface<ListenerKindCase>
{
};

// Every value of every kind of listener object, edited and not yet saved, comes back from the file as it was.
TEST_P(ListenerKindFileTest, EditedValuesComeBackFromTheFile)
{
    ListenerObjectsModel *listeners = manager->listenerObjectsModel();
    // Gives the id of the new row, and a value above 0 means success. The id is kept since it has
    // to lead to the same object after the file is read.
    const int id = listeners->addListenerObject(GetParam().type);
    ASSERT_GT(id, 0);
    std::vector<std::pair<QString, QVariant>> edits {{"name", "Stalls"}, {"pos_x", 3.5},    {"pos_y", -2.25},
                                                     {"pos_z", 1.25},    {"dir_phi", 33.0}, {"colour", "#123456"}};
    for (const auto &[key, value] : GetParam().dimensions)
        edits.emplace_back(QLatin1String(key), value);
    ListenerObject *object = listeners->listenerObject(listeners->rowById(id));
    // Nothing is flushed here on purpose: the write below has to collect the pending edits itself.
    for (const auto &[key, value] : edits)
        object->set(key, value);

    const QString file = path("project.wem");
    ASSERT_TRUE(manager->writeProject(file));
    manager->clearProject();
    ASSERT_TRUE(manager->readProject(file));
    // Model and object are fetched again because reading builds the objects anew; the pointer used
    // for editing must not be used any more.
    listeners = manager->listenerObjectsModel();
    object = listeners->listenerObject(listeners->rowById(id));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type(), GetParam().type);
    // Compared as text, since a number may come back from the database with another numeric type
    // than it was set with.
    for (const auto &[key, value] : edits)
        EXPECT_EQ(object->get(key).toString(), value.toString()) << key.toStdString();
    EXPECT_EQ(manager->fileState(), ScenarioDbManager::Ok);
}

// The two kinds of trapezium have the same four dimensions and differ in their type only, as do
// the tests made from them. The sectors keep an angle in geom.pos_y where the other shapes keep a
// length.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, ListenerKindFileTest,
    ::testing::ValuesIn(std::vector<ListenerKindCase> {
        {"Position", 0, {}},
        {"Rectangle", 1, {{"rect.pos_x", 8.25}, {"rect.pos_y", 5.5}, {"rect.pos_z", 2.75}}},
        {"Trapezium", 2, {{"geom.pos_x", 8.25}, {"geom.pos_y", 4.5}, {"geom2.pos_y", 12.5}, {"geom.pos_z", 2.25}}},
        {"RightTrapezium", 3, {{"geom.pos_x", 8.25}, {"geom.pos_y", 4.5}, {"geom2.pos_y", 12.5}, {"geom.pos_z", 2.25}}},
        {"CircularSector", 4, {{"geom.pos_x", 9.5}, {"geom.pos_y", 60}, {"geom.pos_z", 2.5}}},
        {"AnnularSector", 5, {{"geom.pos_x", 4.5}, {"geom2.pos_x", 11.5}, {"geom.pos_y", 120}, {"geom.pos_z", 2.5}}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ProjectFilesTest, WritingOverAProjectFileReplacesItWhole)
{
    const QString file = path("project.wem");
    // The file starts out as a complete project with other rows, here recognised by the name
    // "Hall". Had the write merged into it, that name would still be found.
    ASSERT_TRUE(makeProjectFile(file));
    ASSERT_TRUE(dump(file).contains("Hall"));
    ASSERT_TRUE(manager->writeProject(file));
    EXPECT_EQ(dump(file), dump(working()));
    EXPECT_FALSE(dump(file).contains("Hall"));
    // The second file is there because makeProjectFile was used; what matters is that no partial
    // file remains beside the two.
    EXPECT_EQ(filesIn(m_home.path()), QStringList({"project.wem", "vm-preset.xml"}));
}

TEST_F(ProjectFilesTest, WhatAnInterruptedSaveLeftBesideTheFileGoesWhenItIsOpenedOrSaved)
{
    const QString file = path("project.wem");
    ASSERT_TRUE(makeProjectFile(file));
    // A partial database and its journal, named after the project file. The names carry a suffix
    // of their own, so they have to be found by pattern and not by one fixed name.
    const QStringList leftovers {".project.wem.saving-1a2b3c4d", ".project.wem.saving-1a2b3c4d-journal"};
    const struct
    {
        const char *name;
        std::function<bool()> use;
    } cases[] = {
        {"open", [&] { return manager->readProject(file); }},
        {"save", [&] { return manager->writeProject(file); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, because the case before has removed them.
        for (const QString &name : leftovers) {
            QFile partial(path(name));
            // The write must report the 7 bytes of the word. The file is closed at the end of the
            // loop's body, before the project is used.
            ASSERT_TRUE(partial.open(QIODevice::WriteOnly) && partial.write("partial") == 7);
        }
        ASSERT_TRUE(c.use());
        for (const QString &name : leftovers)
            EXPECT_FALSE(QFile::exists(path(name))) << name.toStdString();
        EXPECT_TRUE(QFile::exists(file));
    }
}

TEST_F(ProjectFilesTest, AChangeWaitingForItsSaveIsWrittenToo)
{
    ListenerObject *seat = manager->listenerObjectsModel()->listenerObject(0);
    seat->set("name", "Renamed seat");
    // Without this check the test could pass although the write saves nothing: the timer might
    // have stored the name already.
    ASSERT_TRUE(seat->isSavePending());
    ASSERT_TRUE(manager->writeProject(path("project.wem")));
    EXPECT_TRUE(dump(path("project.wem")).contains("Renamed seat"));
}

// A loudspeaker system of two components, which are no rows of any model.
class ComponentSaveTest : public ProjectFilesTest
{
protected:
    // A frame and a box in system 20. The device and the system row are inserted before the
    // components that refer to them, and the reload makes the models see them.
    void SetUp() override
    {
        ProjectFilesTest::SetUp();
        exec("INSERT INTO device VALUES(20, 1, 'Line', NULL);"
             "INSERT INTO device_loudspeaker_system VALUES(20, 'line', 0, 0, 4, 0, 0, 0, NULL, NULL, 0);"
             "INSERT INTO line_array_component VALUES(21, 20, 'frame', 0, 0, 0);"
             "INSERT INTO line_array_component VALUES(22, 20, 'box', 0, 0, 0);");
        manager->reloadModels();
    }
    // Looks the box up anew on each call, so no pointer outlives a reload. The frame is component
    // 0 and the box is 1; the result is null if device 20 is not a loudspeaker system.
    LoudspeakerComponentObject *box() const
    {
        DevicesModel *devices = manager->devicesModel();
        auto *system = qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(20)));
        return system ? system->component(1) : nullptr;
    }
    // The box's gain in a project file.
    static double gainIn(const QString &file)
    {
        const QString name = QUuid::createUuid().toString();
        // Stays in place when the file cannot be opened or has no such row, so a failure is not
        // mistaken for a gain that a test expects.
        double gain = -1000.0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(file);
            QSqlQuery query(db);
            if (db.open() && query.exec("SELECT gain FROM line_array_component WHERE id=22") && query.next())
                gain = query.value(0).toDouble();
        }
        // Only after the block above has ended, since the database object and the query must be
        // gone before their connection is removed.
        QSqlDatabase::removeDatabase(name);
        return gain;
    }
};

TEST_F(ComponentSaveTest, AComponentEditMadeJustBeforeSaveIsInTheFileAndSurvivesQuit)
{
    ASSERT_NE(box(), nullptr);
    // Components are rows of no model, so a save that only asked the models for pending edits
    // would miss this one.
    box()->set("gain", -3.0);
    ASSERT_TRUE(box()->isSavePending());
    ASSERT_TRUE(manager->writeProject(path("project.wem")));
    EXPECT_EQ(gainIn(path("project.wem")), -3.0);

    // A second edit, made after the project was written and saved by nothing in this test except
    // the end of the manager.
    box()->set("mount_angle", 2.0);
    ASSERT_TRUE(box()->isSavePending());
    // Quitting destroys the manager with the change still waiting for its timer.
    manager.reset();
    // Objects handed to deleteLater() live until the event loop gets to them. They have to be gone
    // before the working database is opened again.
    TestSupport::drainDeferredDeletes();
    makeWorking();
    // Read through a new manager on the same working file, so the value can only come from what
    // was stored at the end of the old one.
    EXPECT_EQ(stored("SELECT mount_angle FROM line_array_component WHERE id=22").toDouble(), 2.0);
}

TEST_F(ComponentSaveTest, ARolledBackComponentSaveIsTriedAgainAndAFileWithoutItIsNoSavedProject)
{
    // Makes SQLite refuse each update of a component row, which stands in for a save that is
    // rolled back. The trigger is part of the working database until it is dropped.
    ASSERT_TRUE(QSqlQuery(manager->database())
                    .exec("CREATE TRIGGER refuse BEFORE UPDATE ON line_array_component BEGIN SELECT RAISE(ABORT, "
                          "'busy'); END"));
    LogCapture log;
    box()->set("gain", -3.0);
    // The failed flush must leave the edit pending; that is what later lets the write succeed
    // without setting the gain again.
    EXPECT_FALSE(box()->flush());
    // Still refused: the file would lack the change, so nothing is written.
    EXPECT_FALSE(manager->writeProject(path("project.wem")));
    EXPECT_FALSE(QFile::exists(path("project.wem")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Not saving to")) << log.texts().join('\n').toStdString();

    exec("DROP TRIGGER refuse");
    // No new edit is made before this. The value -3 reaches the file only if the refused save was
    // remembered and tried again.
    ASSERT_TRUE(manager->writeProject(path("project.wem")));
    EXPECT_EQ(gainIn(path("project.wem")), -3.0);
    EXPECT_FALSE(box()->isSavePending());
}

TEST_F(ProjectFilesTest, ReadingTakesTheFilesProjectAndScenario)
{
    // The same project in two file versions. Without the mute column the system comes in unmuted,
    // with it the stored 1 is kept.
    const struct
    {
        const char *name;
        const char *edits;
        int isMute;
    } cases[] = {
        {"version 1", "", 1},
        {"version 0", "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute; UPDATE scenario SET file_version=0;",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name) + ".wem");
        ASSERT_TRUE(makeProjectFile(file, QString::fromLatin1(c.edits)));
        ASSERT_TRUE(manager->readProject(file));
        // Written as id and mute value, so "2:1" for version 1. It also shows that system 8 of the
        // previous project is gone.
        EXPECT_EQ(stored("SELECT group_concat(device_id || ':' || is_mute) FROM device_loudspeaker_system").toString(),
                  QStringLiteral("2:%1").arg(c.isMute));
        // The working project has version 1 whichever version the file had, both in what the
        // manager reports and in the row itself.
        EXPECT_EQ(manager->getFileVersion(), 1);
        EXPECT_EQ(stored("SELECT file_version FROM scenario").toInt(), 1);
        // Matched by position with the column names below it, so the two lists must be kept in the
        // same order.
        const QVariantList scenario {"Hall", "Main hall", 18.5, 80.0, "2", 1.23, 7};
        const QStringList columns {"name", "description", "temperature", "coherent_threshold", "excitation_spectrum",
                                   "system_input_voltage", "listener_colour_index"};
        for (int i = 0; i < columns.size(); ++i)
            EXPECT_EQ(manager->scenario()->get(columns.at(i)).toString(), scenario.at(i).toString()) << i;
        // The ids are those of the file and are not renumbered. Other tables refer to them, as the
        // auto EQ's speaker row below does with "4:2".
        EXPECT_EQ(stored("SELECT group_concat(id) FROM device").toString(), "1,2");
        EXPECT_EQ(manager->listenerObjectsModel()->rowCount(), 1);
        EXPECT_EQ(manager->listenerObjectsModel()->listenerObject(0)->myId(), 3);
        EXPECT_EQ(manager->autoEqsModel()->autoEqObject(0)->name(), "Auto EQ for Stage");
        EXPECT_EQ(stored("SELECT auto_eq_id || ':' || device_id FROM auto_eq_speakers").toString(), "4:2");
        EXPECT_EQ(manager->fileState(), ScenarioDbManager::Ok);
    }
}

// An alteration that turns a good project file into one that must be refused, and the reason
// expected in the log.
struct FailedReadCase
{
    const char *name;
    const char *edits;
    // Part of the reason only; the line it is looked for in begins with a fixed prefix.
    const char *log;
};

class FailedReadTest : public ProjectFilesTest, public testing::WithParamInterface<FailedReadCase>
{
};

TEST_P(FailedReadTest, KeepsThePreviousProject)
{
    const FailedReadCase &c = GetParam();
    const QString file = path("project.wem");
    ASSERT_TRUE(makeProjectFile(file, QString::fromLatin1(c.edits)));
    // The yardstick for the whole test: after the failed read the working database has to give
    // this very text again.
    const QString before = dump(working());
    QSignalSpy summary(manager.get(), &ScenarioDbManager::summaryChanged);
    QSignalSpy user(manager.get(), &ScenarioDbManager::userChange);
    LogCapture log;
    EXPECT_FALSE(manager->readProject(file));
    const QStringList reasons = log.texts().filter(QRegularExpression("^Failed to read project: "));
    // Exactly one reason may be logged. The ASSERT also protects front() below, which must not be
    // called on an empty list.
    ASSERT_EQ(reasons.size(), 1) << log.texts().join('\n').toStdString();
    EXPECT_TRUE(reasons.front().contains(QLatin1String(c.log))) << reasons.front().toStdString();
    EXPECT_TRUE(log.contains(QtWarningMsg, reasons.front()));
    EXPECT_EQ(dump(working()), before);
    // The summary is announced once although the project is the same as before, and no change by
    // the user is reported.
    EXPECT_EQ(summary.count(), 1);
    EXPECT_TRUE(user.isEmpty());
    // The models are checked beside the dump, because rows that were rolled back do not help if
    // the objects still show the refused file.
    EXPECT_EQ(manager->scenario()->get("name").toString(), "Previous");
    ASSERT_EQ(manager->listenerObjectsModel()->rowCount(), 1);
    EXPECT_EQ(manager->listenerObjectsModel()->listenerObject(0)->myId(), 9);
    EXPECT_EQ(manager->devicesModel()->rowCount(), 2);
    EXPECT_EQ(manager->fileState(), ScenarioDbManager::Ok);
    EXPECT_EQ(attached(), QStringList({"main"}));
    // SQLite is back in autocommit mode only when no transaction is open. One left open would
    // swallow the edits that follow.
    EXPECT_NE(sqlite3_get_autocommit(handle()), 0);
}

// The rows fail at different stages: at the version check, while a table is copied, or when the
// models are built from rows already copied. In the last group the copy has succeeded, so the
// previous project returns only if it is undone as a whole. The tables are copied with SELECT *,
// which is why a dropped column shows up as a wrong number of values and why the order of the
// columns is checked separately. The routing row names device 99, which no row provides, and fails
// on its foreign key.
const FailedReadCase FailedReadCases[] = {
    {"VersionTwo", "UPDATE scenario SET file_version=2;",
     "DB transaction failed: Attempting to load file of version 2, ours is 1"},
    {"NoScenarioRow", "DELETE FROM scenario;", "DB query failed: Failed to read file version."},
    // The working project keeps its settings in the row of id 1, made anew with the defaults at the next start: the
    // file's settings would be gone then.
    {"ScenarioRowOfAnotherId", "UPDATE scenario SET id=2;", "DB query failed: Failed to read file version."},
    {"NoPresetTable", "DROP TABLE preset;", "DB transaction failed: INSERT INTO preset SELECT * FROM loadme.preset;"},
    {"RoutingToAMissingDevice", "INSERT INTO routing VALUES(1, 1, 'vm.direct', 99, 'component.0', 'hilevel');",
     "DB transaction failed: INSERT INTO routing SELECT * FROM loadme.routing; -> FOREIGN KEY constraint failed"},
    {"VersionOneWithoutMute", "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute;", "no such column: is_mute"},
    {"MissingTable", "DROP TABLE auto_eq_speakers;", "no such table: loadme.auto_eq_speakers"},
    {"OtherColumnCount", "ALTER TABLE listener_object DROP COLUMN colour;", "has 8 columns but 7 values were supplied"},
    // The copy goes by position: the same columns in another order would land in each other's places.
    {"ScenarioColumnsInAnotherOrder", OtherColumnOrder::Scenario, "Columns of scenario in another order"},
    {"PresetColumnsInAnotherOrder", OtherColumnOrder::Preset, "Columns of preset in another order"},
    {"ListenerObjectColumnsInAnotherOrder", OtherColumnOrder::ListenerObject,
     "Columns of listener_object in another order"},
    {"DspColumnsInAnotherOrder", OtherColumnOrder::Dsp, "Columns of dsp in another order"},
    // Copied whole, but the models cannot tell it.
    // The item would take its default, and the next sync would write it over the file's value.
    {"MatrixPresetValueThatDoesNotRead", MatrixEq::GainThatDoesNotRead,
     "Found inconsistent project data: Preset Virtual Matrix Preset holds 1 value(s) that cannot be read"},
    {"UnknownListenerObjectType", "INSERT INTO listener_object VALUES(11, 'Odd', 9, 0, 0, 0, 0, '#000000');",
     "Found inconsistent project data: Unknown ListenerObject type 9"},
};

INSTANTIATE_TEST_SUITE_P(Files, FailedReadTest, testing::ValuesIn(FailedReadCases),
                         [](const testing::TestParamInfo<FailedReadCase> &info) { return info.param.name; });

TEST_F(ProjectFilesTest, AFileThatCannotBeAttachedChangesNothing)
{
    const QString before = dump(working());
    // A file that does not exist, one in a folder that does not exist, and a folder. SQLite
    // creates an absent database file by default, hence the check further down that none has
    // appeared.
    const QString names[] = {path("missing.wem"), path("no-folder/project.wem"), m_home.path()};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        QSignalSpy summary(manager.get(), &ScenarioDbManager::summaryChanged);
        LogCapture log;
        EXPECT_FALSE(manager->readProject(name));
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed attach:")) << log.texts().join('\n').toStdString();
        // In contrast to a read that fails after attaching, nothing has been touched at this
        // point, so not even the summary is announced.
        EXPECT_TRUE(summary.isEmpty());
    }
    // Nothing was created where the names point.
    EXPECT_FALSE(QFile::exists(path("missing.wem")));
    EXPECT_FALSE(QFile::exists(path("no-folder")));
    EXPECT_EQ(dump(working()), before);
    EXPECT_EQ(attached(), QStringList({"main"}));
}

TEST_F(ProjectFilesTest, FileNamesAreTakenAsTheyAre)
{
    // Quotes of either kind would end a name pasted into the statement.
    for (const QString &name : {QStringLiteral("my \"best\" show.wem"), QStringLiteral("it's \" AS x; --.wem")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(makeProjectFile(path(name)));
        // Cleared first, so that the name "Hall" found below can only come from the file just
        // opened.
        manager->clearProject();
        EXPECT_TRUE(manager->readProject(path(name)));
        EXPECT_EQ(manager->scenario()->get("name").toString(), "Hall");
        EXPECT_EQ(attached(), QStringList({"main"}));
        // Writing takes the name along another way than attaching does, so it is tried with the
        // same quotes.
        EXPECT_TRUE(manager->writeProject(path(name)));
        EXPECT_EQ(dump(path(name)), dump(working()));
    }
}

TEST_F(ProjectFilesTest, ClearingKeepsTheColourCounterAndTheVirtualMatrix)
{
    // A value unlike the default, and not yet flushed: clearing has to keep the counter as it
    // stands in the object.
    manager->scenario()->set("listener_colour_index", 9);
    QSignalSpy summary(manager.get(), &ScenarioDbManager::summaryChanged);
    QSignalSpy user(manager.get(), &ScenarioDbManager::userChange);
    LogCapture log;
    manager->clearProject();
    EXPECT_TRUE(log.contains(QtDebugMsg, "clearProject called..."));
    EXPECT_EQ(summary.count(), 1);
    EXPECT_TRUE(user.isEmpty());

    // Read with SQL so that the stored row is tested; the scenario object is compared separately
    // below.
    QSqlQuery row(manager->database());
    ASSERT_TRUE(row.exec("SELECT file_version, name, description, temperature, coherent_threshold, "
                         "excitation_spectrum, system_input_voltage, listener_colour_index FROM scenario"));
    ASSERT_TRUE(row.next());
    // In the order of the selected columns. The last value is the colour counter set above, the
    // others are the defaults of a new project.
    const QVariantList expected {1, "My System Setup", "", 20.0, 50.0, "4", 2.45, 9};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(row.value(i), expected.at(i)) << i;
    EXPECT_EQ(stored("SELECT group_concat(id || ':' || name || ':' || category) FROM device").toString(),
              "1:Virtual Matrix:2");
    EXPECT_EQ(stored("SELECT group_concat(id || ':' || name) FROM preset").toString(), "1:Virtual Matrix Preset");
    // The remaining tables have to be empty. They are counted one by one, so the message of a
    // failure names the table.
    for (const char *table : {"dsp", "device_loudspeaker_system", "line_array_component", "listener_object",
                              "listener_object_geometry", "routing", "auto_eq", "auto_eq_speakers"})
        EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt(), 0) << table;
    EXPECT_EQ(manager->devicesModel()->rowCount(), 1);
    EXPECT_EQ(manager->listenerObjectsModel()->rowCount(), 0);
    EXPECT_EQ(manager->autoEqsModel()->rowCount(), 0);
    EXPECT_EQ(manager->scenario()->get("name").toString(), "My System Setup");
    EXPECT_EQ(manager->compileHtmlSummary(), "<h3>My System Setup</h3>0 Speaker Systems, 0 Audience Areas");
    EXPECT_EQ(manager->fileState(), ScenarioDbManager::Ok);
}

TEST_F(ProjectFilesTest, AFailedCommitIsRolledBack)
{
    const QString file = path("project.wem");
    ASSERT_TRUE(makeProjectFile(file));
    const QString before = dump(working());
    // Wait for no lock: the commit fails at once while the reader holds the database.
    sqlite3_busy_timeout(handle(), 0);
    {
        // The reader's shared lock lets the other connection prepare its changes but not commit
        // them, so the failure comes at the very last step of the transaction.
        const Reader reader(working());
        ASSERT_TRUE(reader.locked);
        LogCapture log;
        QSignalSpy summary(manager.get(), &ScenarioDbManager::summaryChanged);
        EXPECT_FALSE(manager->readProject(file));
        EXPECT_TRUE(log.contains(QtWarningMsg, "Failed to read project: database is locked"))
            << log.texts().join('\n').toStdString();
        // A COMMIT refused because of a lock leaves the transaction open in SQLite. Autocommit
        // being on again shows that it was rolled back explicitly.
        EXPECT_NE(sqlite3_get_autocommit(handle()), 0);
        EXPECT_EQ(attached(), QStringList({"main"}));
        EXPECT_EQ(summary.count(), 1);
        EXPECT_EQ(manager->scenario()->get("name").toString(), "Previous");

        // Empties the capture, so the message looked for next belongs to the clearing and not to
        // the read.
        log.clear();
        manager->clearProject();
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed clearing DB: database is locked"))
            << log.texts().join('\n').toStdString();
        EXPECT_NE(sqlite3_get_autocommit(handle()), 0);
        EXPECT_EQ(manager->listenerObjectsModel()->rowCount(), 1);
    }
    // Compared after the block, when the reader has released its lock. It covers both failed
    // attempts.
    EXPECT_EQ(dump(working()), before);
    // With the reader gone both work.
    EXPECT_TRUE(manager->readProject(file));
    manager->clearProject();
    EXPECT_EQ(manager->listenerObjectsModel()->rowCount(), 0);
}

TEST_F(ProjectFilesTest, AFailedWriteLeavesTheTargetAsItWas)
{
    const QString target = path("target.wem");
    const struct
    {
        const char *name;
        // Sets up the obstacle for its case when called, not when the table is built.
        std::function<QString()> prepare; // returns the file written to
        const char *log;
    } cases[] = {
        {"no database",
         [&] {
             // 8192 bytes that are no SQLite database. The manager must not replace a file it does
             // not recognise as one of its own kind.
             QFile f(target);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(8192, 'x'));
             return target;
         },
         "Cannot replace"},
        {"below a regular file",
         [&] {
             // A regular file stands where the path needs a folder, so nothing can be created
             // below it.
             QFile f(path("plain"));
             f.open(QIODevice::WriteOnly);
             f.write("plain");
             return path("plain/project.wem");
         },
         "Failed to open db:"},
        {"its own database", [&] { return working(); }, "Refusing to save the database over itself"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.prepare();
        // Taken after prepare(), which creates files itself. The listing that follows includes
        // hidden files, so a partial file left by the failed write would be noticed.
        const QByteArray before = contentOf(file);
        const QStringList filesBefore = filesIn(m_home.path());
        LogCapture log;
        EXPECT_FALSE(manager->writeProject(file));
        EXPECT_TRUE(log.contains(QtCriticalMsg, QLatin1String(c.log))) << log.texts().join('\n').toStdString();
        EXPECT_EQ(contentOf(file), before);
        EXPECT_EQ(filesIn(m_home.path()), filesBefore);
    }
}

TEST_F(ProjectFilesTest, AWriteThatRunsOutOfSpaceOrMeetsALockIsNotReportedAsDone)
{
    const QString target = path("target.wem");
    ASSERT_TRUE(makeProjectFile(target));
    const QByteArray before = contentOf(target);
    const QStringList filesBefore = filesIn(m_home.path());
    {
        LogCapture log;
        // Caps the size files can grow to at 4096 bytes, less than the database needs, so the copy
        // breaks off halfway. The cap ends with this block, before the contents are compared.
        const FileSizeLimit full(4096);
        // If the cap could not be set, the write would succeed and the test would fail for a
        // misleading reason.
        ASSERT_TRUE(full.isActive());
        EXPECT_FALSE(manager->writeProject(target));
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to copy the database:")) << log.texts().join('\n').toStdString();
    }
    EXPECT_EQ(contentOf(target), before);
    EXPECT_EQ(filesIn(m_home.path()), filesBefore);
    {
        // Another connection in the middle of a transaction on the target.
        const Reader reader(target);
        ASSERT_TRUE(reader.locked);
        LogCapture log;
        EXPECT_FALSE(manager->writeProject(target));
        EXPECT_TRUE(log.contains(QtCriticalMsg, "database is locked")) << log.texts().join('\n').toStdString();
    }
    EXPECT_EQ(contentOf(target), before);
    EXPECT_EQ(filesIn(m_home.path()), filesBefore);
    // Once both obstacles are gone the same call succeeds, so neither failure has left anything
    // that blocks later saves.
    EXPECT_TRUE(manager->writeProject(target));
    EXPECT_EQ(dump(target), dump(working()));
}

TEST_F(ProjectFilesTest, AConnectionWithoutSqliteHandleSavesNothing)
{
    LogCapture log;
    // A default-constructed database has no usable driver, which is reported differently from the
    // connection below that has a driver but was never opened.
    EXPECT_FALSE(SqliteBackup::saveTo(QSqlDatabase(), path("x.wem")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to obtain database driver. Type:"));
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase closed = QSqlDatabase::addDatabase("QSQLITE", name);
        EXPECT_FALSE(SqliteBackup::saveTo(closed, path("x.wem")));
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to create sqlite3 handle."));
    }
    QSqlDatabase::removeDatabase(name);
    EXPECT_FALSE(QFile::exists(path("x.wem")));
}

// Projects with loudspeaker systems of installed speaker definitions.
class SystemProjectFileTest : public WoxInstallFixture
{
protected:
    // Runs SQL on a project file, as another version of the program would have written it.
    static bool editFile(const QString &file, const QStringList &statements)
    {
        // A connection of its own under a unique name, so the manager's connection is not
        // disturbed.
        const QString name = QUuid::createUuid().toString();
        bool done = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
            db.setDatabaseName(file);
            QSqlQuery query(db);
            done = db.open();
            // Stops at the first statement that fails, because && skips the rest. The result is
            // true only if the file was opened and each statement ran.
            for (const QString &statement : statements)
                done = done && query.exec(statement);
        }
        QSqlDatabase::removeDatabase(name);
        return done;
    }
    // Looks the system up by id on each call, because reading or clearing a project replaces the
    // objects. It gives null if the device found is of another kind.
    LoudspeakerSystemObject *system(int id) const
    {
        DevicesModel *devices = manager->devicesModel();
        return qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
    }
};

// Files of version 0 have no mute column; their systems are not muted.
TEST_F(SystemProjectFileTest, AFileOfTheVersionBeforeMutingIsJudgedUsableAndOpens)
{
    install(Def::definition("a"));
    const int id = manager->devicesModel()->addSpeakerSystem("a.S", "Main");
    ASSERT_GT(id, 0);
    system(id)->set("ls.pos_x", 3.5);
    const QString file = path("older.wem");
    ASSERT_TRUE(manager->writeProject(file));
    // Turns the file into one of version 0: the column has to go and the number has to be lowered.
    // Changing only one of the two makes a different case.
    ASSERT_TRUE(editFile(
        file, {"ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute", "UPDATE scenario SET file_version=0"}));
    manager->clearProject();

    // The file is first judged through a separate read-only manager, as it is on disk, before the
    // main one reads it.
    makeReadonly(file);
    QString reason;
    EXPECT_EQ(readonly->fileState(&reason), ScenarioDbManager::Ok) << reason.toStdString();
    // Closes the read-only manager, so that it holds nothing of the file while it is read.
    readonly.reset();
    ASSERT_TRUE(manager->readProject(file));
    ASSERT_NE(system(id), nullptr);
    EXPECT_EQ(system(id)->name(), "Main");
    EXPECT_FALSE(system(id)->isMute());
    // Exact comparison works because 3.5 has an exact representation in single precision.
    EXPECT_EQ(system(id)->pos().x(), 3.5f);
    EXPECT_EQ(manager->fileState(), ScenarioDbManager::Ok);
}

// A file of version 0 that holds the mute column (saved while an upgrade was under way) shows its systems muted when
// judged; opening it keeps them so.
TEST_F(SystemProjectFileTest, AFileOfTheVersionBeforeMutingThatHoldsTheMuteKeepsIt)
{
    install(Def::definition("a"));
    const int id = manager->devicesModel()->addSpeakerSystem("a.S", "Main");
    ASSERT_GT(id, 0);
    system(id)->set("ls.is_mute", 1);
    ASSERT_TRUE(system(id)->isMute());
    const QString file = path("upgrading.wem");
    ASSERT_TRUE(manager->writeProject(file));
    // Only the number is lowered and the column stays, so the version alone must not decide
    // whether the mute is read.
    ASSERT_TRUE(editFile(file, {"UPDATE scenario SET file_version=0"}));
    manager->clearProject();

    makeReadonly(file);
    ASSERT_EQ(readonly->fileState(), ScenarioDbManager::Ok);
    readonly.reset();
    ASSERT_TRUE(manager->readProject(file));
    ASSERT_NE(system(id), nullptr);
    EXPECT_TRUE(system(id)->isMute());
    // The file said 0, the opened project has the current version, and the mute has come through
    // the upgrade.
    EXPECT_EQ(manager->getFileVersion(), 1);
}

// A damaged or hand-edited file may hold numbers no editor stores; one such loudspeaker system made every level of the
// project infinite or not a number, so maps and spectra stayed blank without a word.
struct UnusableNumberCase
{
    const char *name;
    // Has no WHERE clause: the project written by the test holds one loudspeaker system, so the
    // statement hits that system or its components.
    const char *edit;
};

class UnusableNumberTest : public SystemProjectFileTest, public testing::WithParamInterface<UnusableNumberCase>
{
};

TEST_P(UnusableNumberTest, ALoudspeakerSystemWithANumberNoPredictionCanUseIsRefused)
{
    install(Def::definition("a"));
    // The name given here has to turn up in the reason below, so that the user learns which system
    // is meant.
    ASSERT_GT(manager->devicesModel()->addSpeakerSystem("a.S", "Main"), 0);
    const QString file = path("damaged.wem");
    ASSERT_TRUE(manager->writeProject(file));
    ASSERT_TRUE(editFile(file, {QString::fromLatin1(GetParam().edit)}));

    // The judgement is made on the file itself; the project is not read into the working database
    // in this test.
    makeReadonly(file);
    QString reason;
    EXPECT_EQ(readonly->fileState(&reason), ScenarioDbManager::Inconsistent);
    EXPECT_TRUE(reason.contains("\"Main\"")) << reason.toStdString();
}

// SQLite has no literal for NaN and turns a stored NaN into NULL, so these values are written as
// text. The large numbers are finite as doubles: 1e39 fits a double but exceeds the largest float,
// about 3.4e38, so a check for finite doubles alone would let it pass. Gain, position, direction
// and mount angle are each represented, the gain on the system as well as on a component.
const UnusableNumberCase UnusableNumberCases[] = {
    {"SystemGainNotANumber", "UPDATE device_loudspeaker_system SET gain='nan'"},
    {"SystemGainBeyondAnyLevel", "UPDATE device_loudspeaker_system SET gain=1e308"},
    {"PositionBeyondSinglePrecision", "UPDATE device_loudspeaker_system SET pos_x=1e39"},
    {"HeightInfinite", "UPDATE device_loudspeaker_system SET pos_z='-inf'"},
    {"DirectionBeyondSinglePrecision", "UPDATE device_loudspeaker_system SET dir_phi=1e308"},
    {"ComponentGainNotANumber", "UPDATE line_array_component SET gain='nan'"},
    {"ComponentGainBeyondAnyLevel", "UPDATE line_array_component SET gain=1e308"},
    {"MountAngleNotANumber", "UPDATE line_array_component SET mount_angle='nan'"},
};

INSTANTIATE_TEST_SUITE_P(Files, UnusableNumberTest, testing::ValuesIn(UnusableNumberCases),
                         [](const testing::TestParamInfo<UnusableNumberCase> &info) { return info.param.name; });

} // namespace
