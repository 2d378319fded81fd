/*
 * Checks how a working project is saved, opened, exported as a signed DDD and cleared, against
 * real SQLite files in the fixture's folder. Every test starts from the same filled project, acts
 * through DbManager, and then judges the result from outside: by dumping a file, querying it
 * separately, or opening it read-only. The failure tests set up an obstacle first, remove it again
 * before they look at the outcome, and expect the old contents to be intact. Rows written by plain
 * SQL bypass the list models, so reloadModels() has to follow before a model is consulted.
 */
#include "projectdbfixture.h"

#include "preset/aescrypt.h"
#include "preset/devicepreset.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace ProjectDb;

// The thread works without the privileges that let root write where permissions forbid it, for the guard's life.
class FilePermissionsApply
{
public:
    // Lowers just the effective set and keeps the permitted one, which is what allows the
    // destructor to raise the same capabilities again. If either system call fails, the guard
    // stays inactive and changes nothing.
    FilePermissionsApply()
    {
        // Version 3 of this interface splits the capabilities over two 32-bit elements, hence the
        // arrays of two here and in the members.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_active = syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_active)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Index is the number divided by 32, bit is the remainder. The three capabilities are
        // numbers 1, 2 and 3, so all land in element 0 and the bits 0b1110 are cleared there.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        // From here on m_active means that the reduced set is in force, so a refused capset leaves
        // nothing for the destructor to undo.
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Puts back the whole saved set. Must run on the thread that built the guard, since
    // capabilities belong to a thread.
    ~FilePermissionsApply()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would restore the saved set a second time, possibly in the middle of another guard's
    // life.
    FilePermissionsApply(const FilePermissionsApply &) = delete;
    FilePermissionsApply &operator=(const FilePermissionsApply &) = delete;

private:
    // Zeroed, so its pid is 0, which addresses the calling thread.
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_saved[2] {};
    bool m_active = false;
};

// A working project with presets (plain and encrypted), measurements of both lists and changed settings.
class ProjectFilesTest : public ProjectDbTest
{
protected:
    // The state is asserted before filling, so a working project that did not open properly fails
    // here and not later in a misleading place.
    void SetUp() override
    {
        ProjectDbTest::SetUp();
        project = openWorking();
        ASSERT_EQ(project->fileState(), DbManager::FileState::Ok);
        fill(*project);
    }
    // Closes the working project while the rest of the fixture still exists.
    void TearDown() override { project.reset(); }

    // Fills the project with fixed ids, so it expects tables in which these ids are free: a fresh
    // project or one that clearDb() has emptied. The preset with id 5 has position 0 and the one
    // with id 3 has position 1, so list order is the reverse of id order.
    static void fill(DbManager &target)
    {
        const std::unique_ptr<DevicePreset> encrypted
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        encrypted->setName(QStringLiteral("Encrypted"));
        execOn(target, {presetRowSql(3, QStringLiteral("Plain \"quoted\""), presetXml(QStringLiteral("Plain")), 1),
                        QStringLiteral("INSERT INTO presets VALUES (5, 'Encrypted', %1, 0);")
                            .arg(sqlBlob(PresetListSqlModel::encryptedXml(encrypted.get()))),
                        QStringLiteral("INSERT INTO measurements VALUES (4, 'woofer', X'0011', 1.5, 4.0);"),
                        QStringLiteral("INSERT INTO extra_measurements VALUES (6, 'target', X'22', 0.5, 2.83);"),
                        QStringLiteral("UPDATE demo_devices SET name = 'Stage', has_aes = 0;")});
        target.setDeviceTypeId(136);
        // Vendor 3 and model 12 are the values the export test finds again in the DDD.
        target.projectSettings()->setBatch({{QStringLiteral("vendor_id"), 3},
                                            {QStringLiteral("model_id"), 12},
                                            {QStringLiteral("model_name"), QStringLiteral("Column 12")}});
        // The inserts above went around the models, which would otherwise still show the earlier
        // rows.
        target.reloadModels();
    }

    // Held by pointer so that a test can close the project by resetting it and open another in the
    // same place.
    std::unique_ptr<DbManager> project;
};

TEST_F(ProjectFilesTest, SavedProjectOpensIntoAFreshWorkingProjectWithTheSameRows)
{
    const QString file = path(QStringLiteral("saved.zubp"));
    ASSERT_TRUE(project->writeProject(file));
    const QString saved = dump(workingFile());
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(dump(file), saved);
    // The connection has to be closed before the database files are removed, or the old project
    // would live on in the open handle.
    project.reset();
    for (const QString &side : DbManager::workingDatabaseFiles())
        QFile::remove(side);

    project = openWorking();
    // Proves that the working project really started empty, so the rows compared below can only
    // come from the saved file.
    ASSERT_EQ(project->presetListModel()->rowCount(), 0);
    ASSERT_TRUE(project->readProject(file));
    project->reloadModels();
    EXPECT_EQ(dump(workingFile()), saved);
    EXPECT_EQ(project->getFileVersion(), 5);
    EXPECT_EQ(project->presetListModel()->rowCount(), 2);
    // Row 0 is the preset with id 5, because the list follows the position and not the id.
    EXPECT_EQ(project->presetListModel()->presetName(0), QStringLiteral("Encrypted"));
    EXPECT_EQ(project->projectSettings()->modelName(), QStringLiteral("Column 12"));
}

TEST_F(ProjectFilesTest, SaveReplacesAnExistingProjectWhole)
{
    const QString file = path(QStringLiteral("saved.zubp"));
    // The file to be replaced has an older schema and a preset id that the working project lacks,
    // so anything surviving from it would show up in the dump.
    makeProject(file, QStringLiteral("version-1.sql"),
                presetRowSql(9, QStringLiteral("Old"), presetXml(QStringLiteral("Old")), 0));
    ASSERT_TRUE(project->writeProject(file));
    EXPECT_EQ(dump(file), dump(workingFile()));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(m_home.path()).entryList({QStringLiteral("saved.zubp*")}, QDir::Files),
              QStringList {QStringLiteral("saved.zubp")});
}

// Runs one save against four obstacles. Each case builds the old file and its obstacle in prepare,
// and release takes the obstacle away again so that the next case can start in the same folder.
TEST_F(ProjectFilesTest, FailedSaveLeavesTheOldFileAlone)
{
    const QString folder = path(QStringLiteral("target"));
    const QString file = folder + QStringLiteral("/old.zubp");
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        std::function<void()> release;
    };
    // These live outside the lambdas because an obstacle set up in prepare must last through the
    // save until release ends it.
    QSqlDatabase holder;
    std::unique_ptr<FileSizeLimit> limit;
    std::unique_ptr<FilePermissionsApply> permissions;
    const Case cases[] = {
        {"not a database", [&] { ASSERT_TRUE(writeFile(file, QByteArray(4096, 'x'))); }, [] {}},
        {"locked by another connection",
         [&] {
             makeProject(file, QStringLiteral("version-5.sql"));
             holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
             holder.setDatabaseName(file);
             ASSERT_TRUE(holder.open());
             // Takes SQLite's write lock at once, and the open transaction keeps it, so no other
             // connection can write to the file.
             ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE;")));
             ASSERT_TRUE(QSqlQuery(holder).exec(QStringLiteral("UPDATE project_settings SET device_type_id = 1;")));
         },
         [&] {
             QSqlQuery(holder).exec(QStringLiteral("ROLLBACK;"));
             holder.close();
             // The handle must be dropped first: Qt wants no QSqlDatabase object left for a
             // connection that is being removed.
             holder = QSqlDatabase();
             QSqlDatabase::removeDatabase(QStringLiteral("holder"));
         }},
        {"read-only folder",
         [&] {
             makeProject(file, QStringLiteral("version-5.sql"));
             // Without write permission on the folder no file can be created beside the project.
             // Root would ignore this, hence the guard that follows.
             ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
             permissions = std::make_unique<FilePermissionsApply>();
         },
         [&] {
             // The folder becomes writable again too, since the next case creates its file there.
             permissions.reset();
             ::chmod(QFile::encodeName(folder).constData(), 0755);
         }},
        {"disk full midway",
         [&] {
             makeProject(file, QStringLiteral("version-5.sql"));
             // Room for a part of the copy only.
             limit = std::make_unique<FileSizeLimit>(QFileInfo(workingFile()).size() / 2);
             ASSERT_TRUE(limit->isActive());
         },
         [&] { limit.reset(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Read after prepare, so it holds the old file exactly as the save will meet it.
        const QByteArray before = contentOf(file);
        ASSERT_FALSE(before.isEmpty());
        LogCapture log;
        const bool saved = project->writeProject(file);
        // Comes before the checks, so that neither the lock, the permissions nor the size limit
        // can disturb them.
        c.release();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(log.count(QtCriticalMsg) > 0);
        EXPECT_EQ(contentOf(file), before);
        // Also catches journals or partial copies that a failed save might leave in the folder.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("old.zubp")});
        QFile::remove(file);
    }
}

// Saving, exporting and opening must each refuse the working file as their path. Both the bytes
// and the loaded list are compared, as a refusal has to leave them untouched.
TEST_F(ProjectFilesTest, ProjectIsNeverSavedOverItself)
{
    const QByteArray before = contentOf(workingFile());
    EXPECT_FALSE(project->writeProject(workingFile()));
    EXPECT_FALSE(project->exportProject(workingFile()));
    EXPECT_FALSE(project->readProject(workingFile()));
    EXPECT_EQ(contentOf(workingFile()), before);
    EXPECT_EQ(project->presetListModel()->rowCount(), 2);
}

// Checks first what an export carries, then which later edits break its signature. Measurements
// stay out and the device configuration is NULL, while presets, ids, names and demo devices go
// along.
TEST_F(ProjectFilesTest, ExportedDddVerifiesUntilItsSignedContentChanges)
{
    const QString ddd = path(QStringLiteral("export.ddd"));
    ASSERT_TRUE(project->exportProject(ddd));
    {
        // The block closes the read-only view before the file is queried and copied.
        std::unique_ptr<DbManager> view = openReadonly(ddd);
        ASSERT_EQ(view->fileState(), DbManager::FileState::Ok);
        EXPECT_TRUE(view->verifyDddSignature());
        EXPECT_EQ(view->computeDddSignature().size(), 28);
        EXPECT_EQ(view->presetListModel()->rowCount(), 2);
    }
    EXPECT_EQ(cliValue(ddd, QStringLiteral("SELECT count(*) FROM measurements;")), QStringLiteral("0"));
    EXPECT_EQ(cliValue(ddd, QStringLiteral("SELECT id, file_version, device_type_id, spl_range_lo, spl_range_hi, "
                                           "device_configuration IS NULL, model_id, model_name, vendor_id, "
                                           "length(ddd_signature) FROM project_settings;")),
              QStringLiteral("1|5|136|0.0|0.0|1|12|Column 12|3|28"));
    EXPECT_EQ(cliValue(ddd, QStringLiteral("SELECT * FROM demo_devices;")), QStringLiteral("1|Stage|1|0|1"));

    // The first edit swaps a single character: 200 are kept, the 201st becomes 'b' if it was 'a'
    // and otherwise 'a', and the rest follows. The length stays the same while the content surely
    // differs. Demo devices are not covered by the signature, so the last edit still verifies.
    const struct
    {
        const char *change;
        bool verifies;
    } cases[] = {
        {"UPDATE presets SET xml = substr(xml, 1, 200) || (CASE substr(xml, 201, 1) WHEN 'a' THEN 'b' ELSE 'a' END) "
         "|| substr(xml, 202) WHERE id = 3;",
         false},
        {"UPDATE presets SET name = 'Other' WHERE id = 5;", false},
        {"UPDATE presets SET pos = 7 WHERE id = 5;", false},
        {"UPDATE project_settings SET model_id = 13;", false},
        {"UPDATE project_settings SET model_name = 'Column 13';", false},
        {"UPDATE project_settings SET vendor_id = 4;", false},
        {"UPDATE project_settings SET device_type_id = 137;", false},
        {"UPDATE demo_devices SET name = 'Other', has_dante = 0;", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        const QString changed = path(QStringLiteral("changed.ddd"));
        // QFile::copy() does not overwrite, so the copy from the previous round has to go first.
        QFile::remove(changed);
        ASSERT_TRUE(QFile::copy(ddd, changed));
        ASSERT_TRUE(makeSqliteFile(changed, QLatin1String(c.change)));
        std::unique_ptr<DbManager> view = openReadonly(changed);
        EXPECT_EQ(view->verifyDddSignature(), c.verifies);
    }
}

TEST_F(ProjectFilesTest, PresetsSharingAPositionGoOutInTheOrderTheSignatureCovers)
{
    // Files may hold shared positions; an index added to the DDD must not reorder what the signature put in order.
    execOn(*project, {QStringLiteral("UPDATE presets SET pos = 4;")});
    project->reloadModels();
    const QString ddd = path(QStringLiteral("tied.ddd"));
    ASSERT_TRUE(project->exportProject(ddd));
    // The empty entry checks the export as written. The index sorts equal positions by descending
    // id, so a query ordered by position alone could walk it and return 5 before 3.
    for (const char *index : {"", "CREATE INDEX reorder ON presets(pos, id DESC);"}) {
        SCOPED_TRACE(index);
        const QString changed = path(QStringLiteral("changed.ddd"));
        QFile::remove(changed);
        ASSERT_TRUE(QFile::copy(ddd, changed));
        if (*index)
            ASSERT_TRUE(makeSqliteFile(changed, QLatin1String(index)));
        std::unique_ptr<DbManager> view = openReadonly(changed);
        ASSERT_TRUE(view->verifyDddSignature());
        const PresetListSqlModel *presets = view->presetListModel();
        ASSERT_EQ(presets->rowCount(), 2);
        // With both positions at 4 the id decides, and the lower one comes first.
        EXPECT_EQ(presets->presetId(0), 3);
        EXPECT_EQ(presets->presetId(1), 5);
    }
}

TEST_F(ProjectFilesTest, ADddWhosePresetsAnUploadWouldNotSendAsSignedDoesNotVerify)
{
    // The ids are not signed. Without their key a table may hold ids that are missing or shared, and the preset list
    // would then leave out or repeat signed rows.
    execOn(*project, {QStringLiteral("UPDATE presets SET pos = 4;")});
    project->reloadModels();
    const QString ddd = path(QStringLiteral("tied.ddd"));
    ASSERT_TRUE(project->exportProject(ddd));
    // Rebuilds the table without a primary key, as SQLite would otherwise reject a NULL or
    // repeated id. The rows are copied in id order and keep their names, XML and positions.
    const QString unkeyed
        = QStringLiteral("CREATE TABLE keyed AS SELECT * FROM presets; DROP TABLE presets; CREATE TABLE presets (id "
                         "INTEGER, name TEXT NOT NULL, xml TEXT NOT NULL, pos INTEGER); INSERT INTO presets SELECT * "
                         "FROM keyed ORDER BY id; DROP TABLE keyed; ");
    const struct
    {
        const char *change;
        // Row count the preset list shows for the damaged table, which itself holds two rows in
        // both cases.
        int rows;
    } cases[] = {
        {"UPDATE presets SET id = NULL WHERE id = 3;", 1},
        {"UPDATE presets SET id = 5;", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        const QString changed = path(QStringLiteral("changed.ddd"));
        QFile::remove(changed);
        ASSERT_TRUE(QFile::copy(ddd, changed));
        ASSERT_TRUE(makeSqliteFile(changed, unkeyed + QLatin1String(c.change)));
        std::unique_ptr<DbManager> view = openReadonly(changed);
        // The file still opens normally, so it is the signature check that has to turn it down.
        ASSERT_EQ(view->fileState(), DbManager::FileState::Ok);
        ASSERT_EQ(view->presetListModel()->rowCount(), c.rows);
        EXPECT_FALSE(view->verifyDddSignature());
    }
}

TEST_F(ProjectFilesTest, ADddExportedWhileARowIsBeingAddedIsSignedOverTheRowsItHolds)
{
    PresetListSqlModel *presets = project->presetListModel();
    // Adds a row to the model that is not yet in the table: the list counts three, while the
    // export below holds two.
    presets->addNewRow();
    ASSERT_EQ(presets->rowCount(), 3);
    const QString ddd = path(QStringLiteral("pending.ddd"));
    ASSERT_TRUE(project->exportProject(ddd));
    {
        std::unique_ptr<DbManager> view = openReadonly(ddd);
        EXPECT_EQ(view->presetListModel()->rowCount(), 2);
        EXPECT_TRUE(view->verifyDddSignature());
    }
    // Once stored, the row is part of the next export's signature.
    std::unique_ptr<DevicePreset> copy(presets->preset(0, false));
    // Stores the pending preset in the database, which is why the second export has three rows and
    // a signature over all of them.
    ASSERT_TRUE(presets->savePresetToNewRow(QStringLiteral("Added"), copy.get()));
    ASSERT_TRUE(project->exportProject(ddd));
    std::unique_ptr<DbManager> view = openReadonly(ddd);
    EXPECT_EQ(view->presetListModel()->rowCount(), 3);
    EXPECT_TRUE(view->verifyDddSignature());
}

// The two formats do not stand in for each other: a saved project does not verify as a DDD, and a
// DDD cannot be opened as a project.
TEST_F(ProjectFilesTest, ProjectFilesAndDddsKeepToTheirUse)
{
    const QString file = path(QStringLiteral("project.zubp"));
    const QString ddd = path(QStringLiteral("export.ddd"));
    ASSERT_TRUE(project->writeProject(file));
    ASSERT_TRUE(project->exportProject(ddd));
    EXPECT_FALSE(openReadonly(file)->verifyDddSignature());

    // A DDD opened as a project is refused whole.
    const QString before = dump(workingFile());
    LogCapture log;
    EXPECT_FALSE(project->readProject(ddd));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed updating project settings:")));
    // The refusal comes while settings are being updated, so an equal dump shows that nothing from
    // the DDD stayed in the working project.
    EXPECT_EQ(dump(workingFile()), before);
}

TEST_F(ProjectFilesTest, ExportReplacesThePathOnlyWhenComplete)
{
    const QString ddd = path(QStringLiteral("export.ddd"));
    ASSERT_TRUE(writeFile(ddd, "an older export"));
    ASSERT_TRUE(writeFile(ddd + QLatin1Char('~'), "kept"));
    ASSERT_TRUE(writeFile(ddd + QStringLiteral("~1"), "kept too"));
    // Both "~" and "~1" are taken, so the next free number is used. Files that already carry such
    // names belong to someone else and must survive the export.
    EXPECT_EQ(DbManager::temporaryExportName(ddd), ddd + QStringLiteral("~2"));
    ASSERT_TRUE(project->exportProject(ddd));
    EXPECT_TRUE(openReadonly(ddd)->verifyDddSignature());
    EXPECT_EQ(contentOf(ddd + QLatin1Char('~')), "kept");
    EXPECT_EQ(contentOf(ddd + QStringLiteral("~1")), "kept too");
    EXPECT_FALSE(QFile::exists(ddd + QStringLiteral("~2")));
    // The export works through a named connection of its own, which has to be gone afterwards for
    // the name to be usable again.
    EXPECT_FALSE(QSqlDatabase::connectionNames().contains(QStringLiteral("ddd_export")));
}

TEST_F(ProjectFilesTest, ADddWhoseNameLeavesNoRoomForTheTemporarySuffixIsExported)
{
    // 255 bytes: a legal name, to which the "~" of the file written first could not be added.
    const QString ddd = path(QString(125, QChar(0x00fc)) + QStringLiteral("a.ddd"));
    // 125 letters of two UTF-8 bytes each make 250, and "a.ddd" adds 5. One more byte would exceed
    // the usual limit for a file name.
    ASSERT_EQ(QFileInfo(ddd).fileName().toUtf8().size(), 255);
    // The order matters: the first round creates the file that the second one replaces.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing file" : "to a new file");
        ASSERT_TRUE(project->exportProject(ddd));
        EXPECT_TRUE(openReadonly(ddd)->verifyDddSignature());
        EXPECT_EQ(QDir(m_home.path()).entryList({QStringLiteral("*~*")}, QDir::Files), QStringList());
    }
}

// The link must remain a link and its target receive the new content. Replacing the path by a
// rename alone would put a plain file where the link was. The folder and file names add spaces,
// '#', '&' and an umlaut.
TEST_F(ProjectFilesTest, AnExportThroughALinkReplacesTheFileItPointsTo)
{
    const QString shared = path(QStringLiteral("Share/Versand (neu) #2"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString ddd = QDir(shared).filePath(QStringLiteral("Bühne & Halle.ddd"));
    ASSERT_TRUE(writeFile(ddd, "an older export"));
    const QString link = path(QStringLiteral("aktuell.ddd"));
    ASSERT_TRUE(QFile::link(ddd, link));

    ASSERT_TRUE(project->exportProject(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(openReadonly(ddd)->verifyDddSignature());
}

TEST_F(ProjectFilesTest, FailedExportLeavesNothingBehind)
{
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an existing file" : "to a new file");
        const QString ddd = path(QStringLiteral("export.ddd"));
        QFile::remove(ddd);
        if (existing) {
            ASSERT_TRUE(writeFile(ddd, "an older export"));
        }
        // Starts as true, so the check below can pass only if exportProject() itself reported the
        // failure.
        bool exported = true;
        {
            // Room for a few pages only.
            const FileSizeLimit limit(16384);
            ASSERT_TRUE(limit.isActive());
            exported = project->exportProject(ddd);
        }
        EXPECT_FALSE(exported);
        EXPECT_EQ(contentOf(ddd), existing ? QByteArray("an older export") : QByteArray());
        // Checked separately because an empty content alone would not tell a missing file from an
        // empty one.
        EXPECT_EQ(QFile::exists(ddd), existing);
        EXPECT_TRUE(QDir(m_home.path()).entryList({QStringLiteral("export.ddd~*")}, QDir::Files).isEmpty());
        EXPECT_FALSE(QSqlDatabase::connectionNames().contains(QStringLiteral("ddd_export")));
    }
    // The next export works.
    EXPECT_TRUE(project->exportProject(path(QStringLiteral("export.ddd"))));
}

TEST_F(ProjectFilesTest, PathsWithQuotesSaveOpenAndExport)
{
    const QString folder = path(QStringLiteral("the \"best\" folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/a \"quoted\" project.zubp");
    const QString ddd = folder + QStringLiteral("/a \"quoted\" export.ddd");
    ASSERT_TRUE(project->writeProject(file));
    ASSERT_TRUE(project->exportProject(ddd));
    EXPECT_TRUE(openReadonly(ddd)->verifyDddSignature());
    const QString saved = dump(workingFile());
    // Empties the working project, so that the equal dump at the end shows the rows came back from
    // the quoted path.
    ASSERT_TRUE(project->clearDb());
    ASSERT_TRUE(project->readProject(file));
    EXPECT_EQ(dump(workingFile()), saved);
}

TEST_F(ProjectFilesTest, FailedCommitOfAnOpenIsRolledBack)
{
    const QString file = path(QStringLiteral("other.zubp"));
    makeProject(file, QStringLiteral("version-5.sql"),
                presetRowSql(100, QStringLiteral("Other"), presetXml(QStringLiteral("Other")), 0));
    const QString before = dump(workingFile());
    // A reader in the middle of a read keeps the commit from writing; it gives up soon.
    const QVariant handle = project->database().driver()->handle();
    // The driver's handle is a QVariant holding a sqlite3 pointer. 50 milliseconds keep the
    // blocked commit from waiting for the connection's usual timeout.
    sqlite3_busy_timeout(*static_cast<sqlite3 *const *>(handle.constData()), 50);
    bool loaded = true;
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(workingFile());
        ASSERT_TRUE(reader.open());
        QSqlQuery read(reader);
        ASSERT_TRUE(read.exec(QStringLiteral("BEGIN;")));
        // BEGIN alone takes no lock. The SELECT takes a shared one, and the open transaction keeps
        // it, which stops a writer from getting the exclusive lock its commit needs.
        ASSERT_TRUE(read.exec(QStringLiteral("SELECT count(*) FROM presets;")) && read.next());
        LogCapture log;
        loaded = project->readProject(file);
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Failed to commit the loaded project:")));
        // The statement has to be finished before its transaction can end and release the lock.
        read.finish();
        read.exec(QStringLiteral("COMMIT;"));
        reader.close();
    }
    // Stands after the block, since the query and the database object must be destroyed before
    // their connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(dump(workingFile()), before);
    // No transaction was left open: the next open works.
    ASSERT_TRUE(project->readProject(file));
    project->reloadModels();
    // The file's single preset replaces the two of the working project and is not added to them.
    EXPECT_EQ(project->presetListModel()->rowCount(), 1);
}

TEST_F(ProjectFilesTest, NewProjectEmptiesTheRowsInOneStep)
{
    // A clear that cannot finish leaves everything as it was.
    execOn(*project, {QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON demo_devices BEGIN SELECT RAISE(ABORT, "
                                     "'kept'); END;")});
    const QString before = dump(workingFile());
    // The trigger aborts the delete on one table, so whatever was cleared in the others must be
    // rolled back with it.
    EXPECT_FALSE(project->clearDb());
    EXPECT_EQ(dump(workingFile()), before);
    execOn(*project, {QStringLiteral("DROP TRIGGER keep;")});

    // The model id follows the vendor; device type, vendor and ranges stay.
    const struct
    {
        int vendor;
        int modelId;
    } cases[] = {{3, 1}, {1, 0xffff}, {255, 0xffff}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vendor);
        project->projectSettings()->set(QStringLiteral("vendor_id"), c.vendor);
        ASSERT_TRUE(project->clearDb());
        project->reloadModels();
        EXPECT_EQ(project->presetListModel()->rowCount(), 0);
        EXPECT_EQ(project->measurementModel()->rowCount(), 1);
        EXPECT_EQ(project->extraMeasurementModel()->rowCount(), 0);
        EXPECT_EQ(project->projectSettings()->modelId(), c.modelId);
        EXPECT_EQ(project->projectSettings()->modelName(), QString());
        EXPECT_EQ(project->projectSettings()->vendorId(), c.vendor);
        EXPECT_EQ(project->projectSettings()->deviceTypeId(), 136);
        EXPECT_EQ(cliValue(workingFile(), QStringLiteral("SELECT * FROM demo_devices;")),
                  QStringLiteral("1|DEMO|1|1|1"));
        // Gives the next round something to clear. Its fixed ids are free again because the
        // project was just emptied, and the vendor it sets is overwritten at the start of the
        // round.
        fill(*project);
    }
}

// Exporting and saving come first, since either could have left altered settings on the
// connection. Asking through the project's own connection matters because synchronous is set per
// connection and not stored in the file.
TEST_F(ProjectFilesTest, WorkingProjectKeepsItsJournalAndSyncedWrites)
{
    ASSERT_TRUE(project->exportProject(path(QStringLiteral("export.ddd"))));
    ASSERT_TRUE(project->writeProject(path(QStringLiteral("saved.zubp"))));
    QSqlQuery query(project->database());
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode;")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("delete"));
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA synchronous;")) && query.next());
    // SQLite reports FULL as 2.
    EXPECT_EQ(query.value(0).toInt(), 2);
}

} // namespace
