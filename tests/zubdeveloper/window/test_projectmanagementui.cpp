/*
 * Exercises the project commands of ProjectManagementUI with GoogleTest: new, open, save, save as,
 * the recent projects menu, DDD export, preset import and the switch of the device type. The
 * fixture puts the UI on a preset manager with a working SQLite project of three presets, and a
 * DialogAnswerer in a test's scope answers modal windows from the buttons and files queued in it
 * and records what was shown, so answers have to be queued before the command runs. Commands that
 * may finish later report through a callback; tests start them, wait for the callback, a box or a
 * file, and then compare project, settings and menu. A restart is played by makeUi() followed by
 * restoreStateFromSettings(), with the working project and the settings carried over. Failures are
 * provoked in the data itself, by SQLite triggers that abort a statement or by a folder standing
 * where a file should go.
 */
#include "zubdeveloper/project/presetmanagerfixture.h"

#include "preset/devicevalue.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "support/dialoganswerer.h"
#include "support/recentprojects.h"
#include "support/restartcases.h"
#include "support/settingsfolderguard.h"
#include "support/showntext.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/presetimportdialog.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QSemaphore>
#include <QSettings>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include <limits>

namespace {

using namespace ProjectDb;

// Owns the UI under test and the helpers that several tests share. The manager and the working
// project come from the base fixture and live on while makeUi() replaces the UI, which is what
// makes a restart within one test possible.
class ProjectManagementUITest : public PresetManagerFixture
{
public:
    // Public, because the functions in the table of open cases are not members of the fixture and
    // reach the test folder only through it.
    QString at(const QString &name) const { return path(name); }

protected:
    void SetUp() override
    {
        PresetManagerFixture::SetUp();
        // A fatal assertion in the base's SetUp() leaves only that function. Without this check
        // the lines below would go on with a manager or project that may not exist.
        if (HasFatalFailure())
            return;
        // The settings of this test only.
        settingsFolder.emplace(path(QStringLiteral("settings")));
        // Comes after the guard is in place, so the test begins without a remembered project,
        // recent entries or folders.
        QSettings().clear();
        startWithRows();
        // A project without vendor has the generic model id, as a cleared one does.
        project->projectSettings()->set(QStringLiteral("model_id"), 0xffff);
        select(0);
        ASSERT_TRUE(firsComplete());
        makeUi();
    }
    // The UI goes first, since it was built on a raw pointer to the manager and on the parent
    // widget; the base may take the manager down only after both are gone.
    void TearDown() override
    {
        ui.reset();
        parent.reset();
        PresetManagerFixture::TearDown();
    }

    // Puts a fresh UI on the same manager. Nothing is saved from the old one and nothing is
    // restored into the new one: a test that plays an orderly quit calls saveStateToSettings()
    // before, one that plays a crash does not, and both call restoreStateFromSettings() after.
    void makeUi()
    {
        // The old UI has to go before its parent widget is replaced by the next line.
        ui.reset();
        parent = std::make_unique<QWidget>();
        ui = std::make_unique<ProjectManagementUI>(manager.get(), parent.get());
        // The constructor was given the widget as parent, which would make it a second owner
        // beside the unique_ptr. Detached, the UI is deleted by the unique_ptr alone.
        ui->setParent(nullptr);
    }

    // A project file: the working project (three clean presets) as saved, changed by the statements, and with its
    // last preset needing a repair when broken.
    QString projectFile(const QString &name, const QString &moreSql = QString(), bool broken = false)
    {
        const QString file = path(name);
        // Tests may ask for the same name twice; the file is then written anew and does not build
        // on the earlier one.
        QFile::remove(file);
        EXPECT_TRUE(project->writeProject(file));
        QString sql = moreSql;
        if (broken) {
            std::unique_ptr<DevicePreset> preset(working()->clone());
            // The change is made in a clone, so the working preset and the project in use stay
            // clean and only the written file gets the bad measurement id.
            preset->itemForAddress(measurementId(0))->setDataFromVariant(99);
            // Appended after the caller's statements, so it takes the highest id that is left once
            // those have run.
            sql += QStringLiteral("UPDATE presets SET xml = %1 WHERE id = (SELECT MAX(id) FROM presets);")
                       .arg(sqlText(QString::fromUtf8(xmlOf(preset.get()))));
        }
        // Without statements the file stays exactly as writeProject() left it.
        if (!sql.isEmpty())
            sqliteCli(file, {sql});
        return file;
    }

    // Answers the preset import dialog with every preset of the file.
    static std::function<void(QWidget *)> importingEveryPresetOf(const QString &file)
    {
        // The path is captured by value because the function is called later, from the running
        // dialog, when the argument may be gone. It can be called for other modal windows too, or
        // for the dialog before it is visible; it then does nothing and leaves the window to a
        // later call.
        return [file](QWidget *modal) {
            auto *dialog = qobject_cast<PresetImportDialog *>(modal);
            if (!dialog || !dialog->isVisible())
                return;
            dialog->fileChooser()->selectFile(file);
            // Called directly, so that the list holds the file's presets before selectAll() runs;
            // selecting in a list not yet filled would import nothing.
            dialog->onFileChanged(file);
            dialog->presetList()->selectAll();
            dialog->accept();
        };
    }

    // The row's preset, stored with a FIR crossover whose filter is still to be designed; null when it was not stored.
    std::unique_ptr<DevicePreset> markFirsStillToDesign(int row)
    {
        // Works on the copy that preset() hands out; the project changes only when that copy is
        // stored below.
        std::unique_ptr<DevicePreset> marked = presets()->preset(row, false);
        TreeItem *crossover = marked->itemForAddress(outputAddress(0).child(TuvTags::CrossoverFir));
        crossover->setChildDataFromVariant(TuvTags::Active, true);
        crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
        // A refused save gives null, which callers assert on, so a test does not go on to expect a
        // refusal for a preset that was never marked.
        if (!presets()->savePresetToRow(row, marked.get()))
            marked.reset();
        return marked;
    }

    // Reads the menu itself, not the settings: the files come in the order the user sees, and an
    // action without a "file" property would show up as an empty string and fail the comparison.
    QStringList recentFiles() const
    {
        QStringList files;
        for (QAction *action : ui->recentProjectsMenu()->actions())
            files << action->property("file").toString();
        return files;
    }

    // Makes the project dirty through the preset manager.
    void smudge()
    {
        // Each call goes one lower, -1 then -2 and so on, so a second call in the same test, after
        // a save, is a change again and not the value already there. The assertion below ends only
        // this helper; the calling test continues.
        m_gain -= 1.0;
        working()->writeValue(gain(0), m_gain);
        ASSERT_TRUE(ui->isProjectDirty());
    }

    // Optional because the guard needs path(), which is usable only once the base's SetUp() has
    // run. Declared ahead of the UI, it is also destroyed after it.
    std::optional<SettingsFolderGuard> settingsFolder;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<ProjectManagementUI> ui;

private:
    // The gain last written by smudge(), kept between its calls.
    double m_gain = 0.0;
};

// A file name below the test folder and the title expected for it, both plain Latin-1 text.
struct TitleCase
{
    const char *file;
    const char *title;
};

// A project file opened under another name keeps all of it in the title.
TEST_F(ProjectManagementUITest, TitleIsTheFileNameWithoutTheProjectExtension)
{
    // The extension goes only as a whole and only from the end: "LOUD.ZUBP" loses it whatever its
    // case, "show.zubp.old" keeps it in the middle. "abcde" and "Bass Horn" catch a cut by length:
    // taking five characters off without looking would leave nothing of the first and "Bass" of
    // the second.
    const TitleCase cases[] = {
        {"show.zubp", "show"},
        {"sub/folder/Big Hall.zubp", "Big Hall"},
        {"LOUD.ZUBP", "LOUD"},
        {"notes.txt.backup", "notes.txt.backup"},
        {"Bass Horn", "Bass Horn"},
        {"abcde", "abcde"},
        {"show.zubp.old", "show.zubp.old"},
    };
    // Before any project has a file the title is empty.
    EXPECT_EQ(ui->currentProjectTitle(), QString());
    for (const TitleCase &c : cases) {
        const QString file = path(QString::fromLatin1(c.file));
        // A file has to exist to become the current one, but it is not read for that, so a single
        // letter is enough as content.
        ASSERT_TRUE(writeFile(file, "x"));
        ui->setCurrentProjectIfExists(QFileInfo(file), false);
        // The streamed file name tells which row failed, as the loop goes on after a failed
        // expectation.
        EXPECT_EQ(ui->currentProjectTitle(), QString::fromLatin1(c.title)) << c.file;
    }
}

// One file to open with everything expected of the attempt: the result, the box, the dirty mark
// and the number of signals.
struct OpenCase
{
    // Becomes the end of the test's name, so it has to be unique in the table and made of letters
    // and digits only.
    const char *name;
    // Builds the file and answers what the box asks.
    std::function<QString(ProjectManagementUITest &)> file;
    // The button to click, or an empty string for cases in which no particular button is queued.
    const char *answer;
    ProjectManagementUI::OpenResult result;
    // An empty title means that no box at all may appear.
    const char *boxTitle;
    // Whether the project counts as changed after the attempt; only a repair that was stored makes
    // it so.
    bool dirtyAfter;
    // How often projectStateChanged is emitted during the attempt: not at all when the file is
    // refused or cancelled, once when it opens, and twice when it opens and its repair is stored
    // as well.
    int stateSignals;
};

// Makes the protected helpers of the fixture callable for the table's functions. Those receive a
// ProjectManagementUITest and cast it down to this class, which holds because the table is run by
// this suite only.
class OpenFileTest : public ProjectManagementUITest, public ::testing::WithParamInterface<OpenCase>
{
public:
    QString makeFile(const QString &name, const QString &more = QString(), bool broken = false)
    {
        return projectFile(name, more, broken);
    }
    // Builds the file from a named SQL script, for projects that the working project could not be
    // turned into with a few statements.
    QString makeFromFixture(const QString &name, const QString &fixture)
    {
        const QString file = path(name);
        makeProject(file, fixture);
        return file;
    }
};

// The files are built by functions and not named outright, since the test folder and the working
// project exist only while a test runs. Each row reads: name, file, button, result, box title,
// dirty afterwards, signals.
const OpenCase OpenCases[] = {
    {"DemoVersionCancelled", [](ProjectManagementUITest &t) {
         return static_cast<OpenFileTest &>(t).makeFromFixture(QStringLiteral("demo.zubp"), QStringLiteral("demo-version.sql"));
     }, "Cancel", ProjectManagementUI::Cancelled, "Importing Demo File", false, 0},
    {"DemoVersionAccepted", [](ProjectManagementUITest &t) {
         // The same file as in the case before; only the answer differs, so the two results show
         // what the button decides.
         return static_cast<OpenFileTest &>(t).makeFromFixture(QStringLiteral("demo.zubp"), QStringLiteral("demo-version.sql"));
     }, "OK", ProjectManagementUI::Opened, "Importing Demo File", false, 1},
    {"UnreadablePresets", [](ProjectManagementUITest &t) {
         // The file's other three presets are readable. One that is not makes the whole file
         // refused, rather than opened without it.
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("bad.zubp"),
             QStringLiteral("INSERT INTO presets VALUES (9, 'C', 'neither XML nor encrypted', 0);"));
     }, "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    // Its gains would take their defaults in the working project, and the next Save would write them into the file.
    {"PresetValueThatDoesNotRead", [](ProjectManagementUITest &t) {
         // The replacement touches every gain of the preset: a value of 0 becomes "loud0", which
         // is still well-formed XML but no number.
         QString xml = QString::fromUtf8(PresetXmlWriter::presetToXml(t.working()));
         xml.replace(QStringLiteral("<gain>"), QStringLiteral("<gain>loud"));
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("unread.zubp"),
             QStringLiteral("UPDATE presets SET xml = %1 WHERE id = (SELECT MAX(id) FROM presets);").arg(sqlText(xml)));
     }, "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    {"NotOpen", [](ProjectManagementUITest &t) { return t.at(QStringLiteral("missing/none.zubp")); },
     "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    {"Invalid", [](ProjectManagementUITest &t) {
         // A sound SQLite database that lacks the tables of a project, so opening the database
         // succeeds and the check of its content has to refuse it.
         const QString file = t.at(QStringLiteral("other.zubp"));
         EXPECT_TRUE(makeSqliteFile(file, QStringLiteral("CREATE TABLE x (a INTEGER);")));
         return file;
     }, "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    {"VendorOneWithModel", [](ProjectManagementUITest &t) {
         // Has the same model as the next case and differs from it only in the vendor, so the pair
         // shows that the vendor decides here whether a model id is accepted.
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("v1.zubp"),
             QStringLiteral("UPDATE project_settings SET vendor_id = 1, model_id = 5;"));
     }, "", ProjectManagementUI::Failed, "Model Not Supported", false, 0},
    {"VendorThreeWithModel", [](ProjectManagementUITest &t) {
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("v3.zubp"),
             QStringLiteral("UPDATE project_settings SET vendor_id = 3, model_id = 5;"));
     }, "", ProjectManagementUI::Opened, "", false, 1},
    // No device type this application knows: its presets cannot be matched to a device, and a project without a type
    // would be started anew, emptied under the file's name, at the next start.
    {"DeviceTypeZero", [](ProjectManagementUITest &t) {
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("untyped.zubp"),
             QStringLiteral("UPDATE project_settings SET device_type_id = 0;"));
     }, "", ProjectManagementUI::Failed, "Device Type Not Supported", false, 0},
    {"UnknownDeviceType", [](ProjectManagementUITest &t) {
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("foreign.zubp"),
             QStringLiteral("UPDATE project_settings SET device_type_id = 127;"));
     }, "", ProjectManagementUI::Failed, "Device Type Not Supported", false, 0},
    // The copy into the working project goes by position: columns in another order would land in each other's place,
    // the preset XML in the position and the spectrum in the delay.
    {"PresetColumnsInAnotherOrder", [](ProjectManagementUITest &t) {
         // Names, types and rows are kept and only xml and pos change places, so a check that
         // looked for the column names alone would let this file through.
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("presets.zubp"), QStringLiteral(
             "CREATE TABLE p2 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, pos INTEGER, xml TEXT NOT NULL);"
             "INSERT INTO p2 (id, name, pos, xml) SELECT id, name, pos, xml FROM presets;"
             "DROP TABLE presets; ALTER TABLE p2 RENAME TO presets;"));
     }, "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    {"MeasurementColumnsInAnotherOrder", [](ProjectManagementUITest &t) {
         // Here offset_ms stands before spk. Unlike the two cases around it, no rows are copied
         // into the new table, so the refusal cannot rest on a measurement's content.
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("measurements.zubp"), QStringLiteral(
             "CREATE TABLE m2 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, offset_ms REAL NOT NULL, "
             "spk BLOB NOT NULL, measurement_voltage REAL NOT NULL DEFAULT 2.83);"
             "DROP TABLE measurements; ALTER TABLE m2 RENAME TO measurements;"));
     }, "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    {"SettingsColumnsInAnotherOrder", [](ProjectManagementUITest &t) {
         // The INSERT names its columns on both sides, so every setting keeps its value under its
         // own name; just the positions in the new table are different.
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("settings.zubp"), QStringLiteral(
             "CREATE TABLE s2 (id INTEGER PRIMARY KEY, device_type_id INTEGER NOT NULL, file_version INTEGER NOT NULL, "
             "spl_range_lo REAL NOT NULL, spl_range_hi REAL NOT NULL, group_delay_range_lo REAL NOT NULL, "
             "group_delay_range_hi REAL NOT NULL, device_configuration TEXT, model_id INTEGER NOT NULL DEFAULT 1, "
             "model_name TEXT NOT NULL DEFAULT '', vendor_id INTEGER NOT NULL DEFAULT 255);"
             "INSERT INTO s2 (id, device_type_id, file_version, spl_range_lo, spl_range_hi, group_delay_range_lo, "
             "group_delay_range_hi, device_configuration, model_id, model_name, vendor_id) "
             "SELECT id, device_type_id, file_version, spl_range_lo, spl_range_hi, group_delay_range_lo, "
             "group_delay_range_hi, device_configuration, model_id, model_name, vendor_id FROM project_settings;"
             "DROP TABLE project_settings; ALTER TABLE s2 RENAME TO project_settings;"));
     }, "", ProjectManagementUI::Failed, "Error Opening Project", false, 0},
    {"RepairedPresets", [](ProjectManagementUITest &t) {
         // The third argument puts a bad measurement id into the last preset. The file opens, the
         // repair is stored in the working project, and the project is dirty because the file on
         // disk still holds the unrepaired preset.
         return static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("old.zubp"), QString(), true);
     }, "", ProjectManagementUI::Opened, "Presets are Auto-Repaired", true, 2},
    // The working project refuses the repaired rows: the presets stay as the file holds them, and nothing claims a
    // repair.
    {"RepairRefused", [](ProjectManagementUITest &t) {
         // The file is written first, before the working project gets the trigger that refuses
         // changes.
         const QString file = static_cast<OpenFileTest &>(t).makeFile(QStringLiteral("old.zubp"), QString(), true);
         // The trigger stands in the working project, not in the file, and fires on UPDATE only.
         // Copying the file's presets in goes through, so the project opens; the repair, which
         // updates those rows, is what fails.
         EXPECT_TRUE(QSqlQuery(t.project->database())
                         .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                                              "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")));
         return file;
     }, "", ProjectManagementUI::Opened, "Presets Could Not Be Repaired", false, 1},
};

TEST_P(OpenFileTest, FilesOpenOrAreRefusedWithTheirMessage)
{
    const OpenCase &c = GetParam();
    // Built before the name is noted and the spy is set up, so nothing done to make the file is
    // counted as an effect of opening it.
    const QString file = c.file(*this);
    const QString before = presets()->presetName(1);
    QSignalSpy state(ui.get(), &ProjectManagementUI::projectStateChanged);
    DialogAnswerer answerer;
    // Looks at the first character, which is the terminating zero for an empty string.
    if (*c.answer)
        answerer.buttons << QString::fromLatin1(c.answer);

    EXPECT_EQ(ui->tryOpenFile(file), c.result);

    // The whole list is compared, so an additional box fails the test just as a missing one does.
    QStringList expectedTitles;
    if (*c.boxTitle)
        expectedTitles << QString::fromLatin1(c.boxTitle);
    EXPECT_EQ(answerer.titles(), expectedTitles);
    EXPECT_EQ(state.count(), c.stateSignals);
    EXPECT_EQ(ui->isProjectDirty(), c.dirtyAfter);
    if (c.result == ProjectManagementUI::Opened) {
        EXPECT_EQ(ui->currentProjectFileName(), QFileInfo(file).absoluteFilePath());
    } else {
        // Nothing of the working project changed.
        EXPECT_EQ(ui->currentProjectFileName(), QString());
        EXPECT_EQ(presets()->presetName(1), before);
        EXPECT_EQ(presets()->rowCount(), 3);
        EXPECT_EQ(manager->currentDeviceTypeId(), AmplifierType);
    }
    // Outside the branch above because it holds for every result: even a file that was refused,
    // cancelled or does not exist is remembered as the last one used.
    EXPECT_EQ(ui->recentlyUsedPath(), QFileInfo(file).absoluteFilePath());
}

// The generator puts the case's name at the end of the test's name, so a failure reads
// "DemoVersionCancelled" and not a bare index.
INSTANTIATE_TEST_SUITE_P(Files, OpenFileTest, ::testing::ValuesIn(OpenCases),
                         [](const ::testing::TestParamInfo<OpenCase> &info) { return std::string(info.param.name); });

// Eleven entries, p0 to p10, are one more than the menu keeps.
TEST_F(ProjectManagementUITest, RecentProjectsKeepTenMostRecentFirstAndRenewAnEntry)
{
    QStringList files;
    for (int i = 0; i < 11; ++i) {
        const QString file = path(QStringLiteral("p%1.zubp").arg(i));
        ASSERT_TRUE(writeFile(file, "x"));
        // Entries hold canonical paths, and a canonical path exists only for an existing file, so
        // this must follow the writing. Prepending gives the menu's order, with p10 at index 0 and
        // p0 at index 10.
        files.prepend(QFileInfo(file).canonicalFilePath());
        ui->addFileToRecentProjects(QFileInfo(file), ProjectManagementUI::First);
    }
    // The 11th dropped the oldest.
    EXPECT_EQ(recentFiles(), files.mid(0, 10));
    QAction *first = ui->recentProjectsMenu()->actions().constFirst();
    // An entry shows the file name followed by its folder in brackets, which tells files of the
    // same name apart.
    EXPECT_EQ(first->text(), QStringLiteral("p10.zubp [%1]").arg(QFileInfo(files.first()).canonicalPath()));

    // Re-entering the third moves it to the top.
    ui->addFileToRecentProjects(QFileInfo(files.at(2)), ProjectManagementUI::First);
    QStringList expected = files.mid(0, 10);
    // From p10, p9, p8, p7 the list becomes p8, p10, p9, p7: the entry moves, it is not entered a
    // second time, and the count stays at ten.
    expected.move(2, 0);
    EXPECT_EQ(recentFiles(), expected);

    // A missing file is not entered.
    ui->addFileToRecentProjects(QFileInfo(path(QStringLiteral("gone.zubp"))), ProjectManagementUI::First);
    EXPECT_EQ(recentFiles(), expected);
}

TEST_F(ProjectManagementUITest, ARecentEntryShowsAnAmpersandOfItsPathAsWritten)
{
    // Folder and file name each hold an ampersand, since an entry is made up of both.
    const QString folder = path(QStringLiteral("Proben & Shows Süd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("R&D Bühne.zubp"));
    ASSERT_TRUE(writeFile(file, "x"));
    ui->addFileToRecentProjects(QFileInfo(file), ProjectManagementUI::First);
    // With no icon text set, QAction derives iconText() from the text by dropping shortcut marks:
    // "&&" comes out as "&", a single "&" disappears. It therefore reads like the entry in the
    // menu.
    QAction *entry = ui->recentProjectsMenu()->actions().constFirst();
    // The menu takes a single "&" for a shortcut mark and does not show it.
    EXPECT_EQ(entry->iconText().toStdString(),
              QStringLiteral("R&D Bühne.zubp [%1]").arg(QFileInfo(folder).canonicalFilePath()).toStdString());
    // The path behind the entry stays untouched, with its ampersands single, or the file would not
    // be found when the entry is chosen.
    EXPECT_EQ(recentFiles(), QStringList {QFileInfo(file).canonicalFilePath()});
}

TEST_F(ProjectManagementUITest, ReopeningTheThirdEntryMovesItFirstAndADeletedFileLeavesOnFailure)
{
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        // Real project files this time, because triggering an entry opens it. After the loop the
        // menu reads r2, r1, r0.
        const QString file = projectFile(QStringLiteral("r%1.zubp").arg(i));
        files.prepend(QFileInfo(file).canonicalFilePath());
        ui->addFileToRecentProjects(QFileInfo(file), ProjectManagementUI::First);
    }
    DialogAnswerer answerer;
    // Opens r0, the oldest entry, which then comes first: r0, r2, r1.
    ui->recentProjectsMenu()->actions().at(2)->trigger();
    EXPECT_EQ(ui->currentProjectFileName(), files.at(2));
    EXPECT_EQ(recentFiles(), (QStringList {files.at(2), files.at(0), files.at(1)}));

    ASSERT_TRUE(QFile::remove(files.at(0)));
    // The second entry is r2, the file just deleted. It opens nothing, so its entry goes, while r0
    // stays the current project and keeps the first place.
    ui->recentProjectsMenu()->actions().at(1)->trigger();
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Error Opening Project")});
    EXPECT_EQ(recentFiles(), (QStringList {files.at(2), files.at(1)}));
    // A failed opening leaves the project that was open before in place.
    EXPECT_EQ(ui->currentProjectFileName(), files.at(2));
}

TEST_F(ProjectManagementUITest, CancellingADemoFileKeepsItsRecentEntry)
{
    const QString file = path(QStringLiteral("demo.zubp"));
    makeProject(file, QStringLiteral("demo-version.sql"));
    ui->addFileToRecentProjects(QFileInfo(file), ProjectManagementUI::First);
    // Declining the demo file is neither success nor failure. The file is still there and may be
    // chosen again, so the entry must not be dropped the way that of a deleted file is.
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Cancel");
    ui->recentProjectsMenu()->actions().constFirst()->trigger();
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Importing Demo File")});
    EXPECT_EQ(recentFiles(), QStringList {QFileInfo(file).canonicalFilePath()});
    EXPECT_EQ(ui->currentProjectFileName(), QString());
}

// Covers three starts: with a list longer than the menu keeps, after an orderly quit, and after
// the project's file has gone.
TEST_F(ProjectManagementUITest, StateSurvivesARestartAndTwelveStoredEntriesGiveTen)
{
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        const QString file = path(QStringLiteral("s%1.zubp").arg(i));
        ASSERT_TRUE(writeFile(file, "x"));
        files << QFileInfo(file).canonicalFilePath();
    }
    {
        QSettings settings;
        // Stored directly and not through the UI, which would never hold more than ten itself.
        // Here the files are appended, so the first stored is the first in the menu and s0 to s9
        // are the ones that stay.
        TestSupport::storeRecentProjects(settings, files);
    }
    ui->restoreStateFromSettings();
    EXPECT_EQ(recentFiles(), files.mid(0, 10));

    // The second argument is the dirty mark. Making s4 current this way does not move it in the
    // menu, as the list compared after the restart shows.
    ui->setCurrentProjectIfExists(QFileInfo(files.at(4)), true);
    const QString exportDir = path(QStringLiteral("exports"));
    ui->saveStateToSettings();
    makeUi();
    // The spy is attached between the creation of the new UI and the restore, so the two signals
    // counted below come from the restore alone.
    QSignalSpy state(ui.get(), &ProjectManagementUI::projectStateChanged);
    ui->restoreStateFromSettings();
    EXPECT_EQ(ui->currentProjectFileName(), files.at(4));
    EXPECT_TRUE(ui->isProjectDirty());
    EXPECT_EQ(state.count(), 2);
    EXPECT_EQ(recentFiles(), files.mid(0, 10));
    EXPECT_EQ(ui->recentlyUsedPath(), QSettings().value(QStringLiteral("recentlyUsedPath")).toString());

    // A stored project that has gone leaves the project unnamed; its unsaved work stays marked.
    ASSERT_TRUE(QFile::remove(files.at(4)));
    // Nothing was saved since the first restart, so the settings still name s4 as the project.
    makeUi();
    ui->restoreStateFromSettings();
    EXPECT_EQ(ui->currentProjectFileName(), QString());
    EXPECT_TRUE(ui->isProjectDirty());
    // The quit stored the ten entries that were left, and s4 is gone from those. Had all twelve
    // still been in the settings, the menu would be full again with ten.
    EXPECT_EQ(recentFiles().size(), 9);
}

// A remembered project or recent entry whose path has become a folder (the file replaced by one of its name) is no
// project file: Save could only fail there, and the entry only fail to open.
TEST_F(ProjectManagementUITest, AFolderInPlaceOfAProjectFileIsNeitherCurrentNorRecent)
{
    const QString file = path(QStringLiteral("a.zubp"));
    ASSERT_TRUE(writeFile(file, "x"));
    const QString folder = path(QStringLiteral("folder.zubp"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both marks are tried because dropping the project's name must neither set nor lose the mark
    // of unsaved work.
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty" : "clean");
        {
            QSettings settings;
            // Clears what the round before left, so each round reads only the values written here.
            settings.clear();
            settings.setValue(QStringLiteral("projectFnam"), folder);
            settings.setValue(QStringLiteral("isProjectDirty"), dirty);
            // The folder comes first in the list, which shows that it is skipped and does not end
            // the reading of the entries after it.
            TestSupport::storeRecentProjects(settings, QStringList {folder, file});
        }
        makeUi();
        ui->restoreStateFromSettings();
        EXPECT_EQ(recentFiles(), QStringList {QFileInfo(file).canonicalFilePath()});
        EXPECT_EQ(ui->currentProjectFileName(), QString());
        // Unsaved work of the last run stays marked.
        EXPECT_EQ(ui->isProjectDirty(), dirty);
        // The direct way is refused like the one through the settings.
        ui->setCurrentProjectIfExists(QFileInfo(folder), false);
        EXPECT_EQ(ui->currentProjectFileName(), QString());
    }
}

// A damaged settings file may store any count of recent projects: what is read are the entries that are there, at
// once, not the count's worth of empty ones.
TEST_F(ProjectManagementUITest, ADamagedCountOfRecentProjectsReadsTheStoredOnes)
{
    QStringList files;
    for (const QString &name : {QStringLiteral("first.zubp"), QStringLiteral("third.zubp")}) {
        ASSERT_TRUE(writeFile(path(name), "x"));
        files << QFileInfo(path(name)).canonicalFilePath();
    }
    {
        QSettings settings;
        settings.beginWriteArray(QStringLiteral("recentProjects"));
        // Leaves a gap at index 1, so the entries read need not be adjacent. Dividing by two maps
        // the indexes 0 and 2 to the files 0 and 1.
        for (const int i : {0, 2}) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("file"), files.at(i / 2));
        }
        settings.endArray();
        // Has to follow endArray(), which writes a size of its own and would replace this one. A
        // loop that trusted the number would run over two billion times.
        settings.setValue(QStringLiteral("recentProjects/size"), std::numeric_limits<int>::max());
    }
    makeUi();
    ui->restoreStateFromSettings();
    EXPECT_EQ(recentFiles(), files);
}

// The working project outlives the run; work saved in no file must still be asked about after a restart.
TEST_F(ProjectManagementUITest, UnsavedWorkIsStillAskedAboutAfterARestart)
{
    // The rounds share one working project, and a clean case ends with it replaced by a project of
    // one preset. The dirty cases need a second preset to rename and expect three rows, so
    // RestartCases has to list them before the clean ones.
    for (const RestartCase &c : RestartCases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("gone.zubp"));
        // A new UI that restores nothing, so the name and the mark of the previous round do not
        // carry over.
        makeUi();
        if (c.named) {
            ASSERT_TRUE(writeFile(file, "x"));
            ui->setCurrentProjectIfExists(QFileInfo(file), false);
        }
        if (c.dirty) {
            // Taking the new name from the case makes each rename a real change, also when the
            // preset was already renamed in an earlier round.
            ASSERT_TRUE(presets()->renamePresetInRow(1, QString::fromLatin1(c.name)));
        }
        ASSERT_EQ(ui->isProjectDirty(), c.dirty);
        ui->saveStateToSettings();
        // The name is stored by now, but its file is gone at the next start. Named or not, the
        // project comes back unnamed, and the question depends on the dirty mark alone. For an
        // unnamed case there is no file and the call changes nothing.
        QFile::remove(file);

        makeUi();
        ui->restoreStateFromSettings();
        EXPECT_EQ(ui->currentProjectFileName(), QString());
        EXPECT_EQ(ui->isProjectDirty(), c.dirty);
        DialogAnswerer answerer;
        answerer.buttons = QStringList {QStringLiteral("Cancel")};
        bool replaced = false;
        ui->newProject(false, [&](bool done) { replaced = done; });
        EXPECT_EQ(answerer.titles(), c.dirty ? QStringList {QStringLiteral("Save current project?")} : QStringList());
        // A clean project is replaced without a question, a dirty one is kept by Cancel: one
        // preset remains in the first case and three in the second.
        EXPECT_EQ(replaced, !c.dirty);
        EXPECT_EQ(presets()->rowCount(), c.dirty ? 3 : 1);
    }
}

// A run that ends without quitting (a crash, a power cut) stores no state at its end: the working project's unsaved
// work, with or without a file, must still be asked about at the next start instead of being discarded.
TEST_F(ProjectManagementUITest, UnsavedWorkIsStillAskedAboutAfterARunThatDidNotQuit)
{
    const QString file = path(QStringLiteral("saved.zubp"));
    ASSERT_TRUE(writeFile(file, "x"));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        // The previous round ended with unsaved work in the settings; cleared, the round starts
        // clean again.
        QSettings().clear();
        makeUi();
        ui->restoreStateFromSettings();
        if (named)
            ui->setCurrentProjectIfExists(QFileInfo(file), false);
        // The two names differ, so that the second round changes the preset as well.
        ASSERT_TRUE(presets()->renamePresetInRow(1, named ? QStringLiteral("Named") : QStringLiteral("Unnamed")));
        ASSERT_TRUE(ui->isProjectDirty());

        // No saveStateToSettings() precedes this: the dirty mark and the project's name can be
        // restored only if they were written to the settings at the moment they changed.
        makeUi();
        ui->restoreStateFromSettings();
        EXPECT_EQ(ui->currentProjectFileName(), named ? QFileInfo(file).canonicalFilePath() : QString());
        EXPECT_TRUE(ui->isProjectDirty());
        DialogAnswerer answerer;
        answerer.buttons = QStringList {QStringLiteral("Cancel")};
        // Starts as true, so that the false expected below proves the callback was called.
        bool replaced = true;
        ui->newProject(false, [&](bool done) { replaced = done; });
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Save current project?")});
        EXPECT_FALSE(replaced);
        EXPECT_EQ(presets()->rowCount(), 3);
    }
}

// Project and file names may look like markup: the boxes show them as they are, and keep their own markup.
TEST_F(ProjectManagementUITest, BoxesShowProjectAndFileNamesAsTheyAre)
{
    DialogAnswerer answerer;
    QStringList seen;
    // Runs while the box is still up, as its label is gone afterwards. "qt_msgbox_label" is the
    // object name that Qt gives to the text label of a message box.
    answerer.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    // Looks like an opening bold tag, an anchor and a bare ampersand: taken for markup, parts of
    // the name would vanish from the text.
    const QString file = path(QStringLiteral("<b>Hall & <A>.zubp"));
    ASSERT_TRUE(writeFile(file, "x"));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    // Follows setCurrentProjectIfExists(), whose second argument has just marked the project as
    // clean. Without a change there would be no question and no box to read.
    smudge();
    answerer.buttons << QStringLiteral("Cancel");
    bool replaced = true;
    ui->newProject(false, [&replaced](bool done) { replaced = done; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !replaced; }, Patience));

    const QString missing = path(QStringLiteral("missing/<b>Hall & <A>.zubp"));
    EXPECT_EQ(ui->tryOpenFile(missing), ProjectManagementUI::Failed);
    const QString other = path(QStringLiteral("v1.zubp"));
    QFile::remove(other);
    ASSERT_TRUE(project->writeProject(other));
    // The vendor and model that are refused with a message of their own, giving a third text to
    // look at.
    sqliteCli(other, {QStringLiteral("UPDATE project_settings SET vendor_id = 1, model_id = 5;")});
    EXPECT_EQ(ui->tryOpenFile(other), ProjectManagementUI::Failed);

    const QStringList expected {
        QStringLiteral("What would you like to do with the current project \"<b>Hall & <A>\"?"),
        QStringLiteral("Sorry, but the selected project file \"%1\" could not be read.").arg(missing),
        QStringLiteral("This software version does not support the vendor/model assigned to this project. However, you "
                       "may choose to import presets instead.")};
    // Joined, the texts are compared in number, order and wording at once.
    EXPECT_EQ(seen.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(ProjectManagementUITest, FailedSaveLeavesAnUnnamedDirtyProjectAndFailedSaveAsKeepsTheName)
{
    const QString file = path(QStringLiteral("show.zubp"));
    ASSERT_TRUE(writeFile(file, "x"));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    smudge();
    // The file's place is taken by a folder: nothing can be written there.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    DialogAnswerer answerer;
    // The outcome may arrive after saveProject() has returned. The count tells when it has, which
    // the value alone could not.
    int calls = 0;
    bool outcome = true;
    ui->saveProject([&](bool saved) {
        ++calls;
        outcome = saved;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls == 1; }, Patience));
    EXPECT_FALSE(outcome);
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Error saving project")});
    // The file that the name stood for can no longer be written, so the project gives the name up
    // and still counts as changed. The next save then has to ask for a file.
    EXPECT_EQ(ui->currentProjectFileName(), QString());
    EXPECT_TRUE(ui->isProjectDirty());

    const QString good = path(QStringLiteral("good.zubp"));
    answerer.files << good;
    ui->saveProjectAs();
    // The failed save has emptied the name, so a name that is there again is a sign that this save
    // has finished.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !ui->currentProjectFileName().isEmpty(); }, Patience));
    EXPECT_EQ(ui->currentProjectFileName(), good);
    EXPECT_FALSE(ui->isProjectDirty());
    EXPECT_EQ(recentFiles(), QStringList {QFileInfo(good).canonicalFilePath()});

    // The save has just cleared the mark, and a changed project is needed to see that a failing
    // Save As leaves it set.
    smudge();
    // A folder where nothing can be written.
    answerer.files << QStringLiteral("/proc/quorlin-test.zubp");
    ui->saveProjectAs();
    // File dialogs are recorded along with the boxes: the first error, two Save As dialogs and the
    // second error make four.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() == 4; }, Patience));
    EXPECT_EQ(answerer.titles().last(), QStringLiteral("Error saving project"));
    // Unlike the failed save above, a failed Save As does not touch the name: the earlier file
    // still holds the project as it was last saved.
    EXPECT_EQ(ui->currentProjectFileName(), good);
    EXPECT_TRUE(ui->isProjectDirty());
}

TEST_F(ProjectManagementUITest, SaveTakesTheEditStillOpenInTheFocusedField)
{
    // Fields that hand their value over only when the edit ends (Return or leaving the field); a save by its
    // shortcut leaves the focus where it is.
    const struct
    {
        const char *name;
        // Creates the field and connects it to the setting it edits, the way a window would.
        std::function<QWidget *(QWidget *parent, ProjectSettings *settings)> make;
        const char *typed;
        const char *column;
        // The text that the sqlite shell prints for the column, which need not be the text typed:
        // 42 is stored as a real number and comes back as "42.0".
        const char *stored;
    } cases[] = {
        {"line edit",
         [](QWidget *parent, ProjectSettings *settings) {
             auto *edit = new QLineEdit(parent);
             QObject::connect(edit, &QLineEdit::editingFinished, settings,
                              [edit, settings] { settings->set(QStringLiteral("model_name"), edit->text()); });
             return edit;
         },
         "Tour", "model_name", "Tour"},
        {"spin box",
         [](QWidget *parent, ProjectSettings *settings) {
             auto *box = new QSpinBox(parent);
             box->setRange(0, 200);
             // With tracking off, valueChanged comes when the edit ends and not with every key, so
             // after typing "42" the setting still has its old value.
             box->setKeyboardTracking(false);
             QObject::connect(box, QOverload<int>::of(&QSpinBox::valueChanged), settings,
                              [settings](int value) { settings->set(QStringLiteral("spl_range_lo"), value); });
             return box;
         },
         "42", "spl_range_lo", "42.0"},
    };
    const QString file = path(QStringLiteral("show.zubp"));
    // A real project file, as the column is read back from it after the save.
    ASSERT_TRUE(project->writeProject(file));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        QWidget *field = c.make(&window, project->projectSettings());
        window.show();
        QApplication::setActiveWindow(&window);
        // A window gives its fields the keyboard focus only while it is active, and the save has
        // to find the field focused.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Selects the old content, so that the typed text replaces it; in the spin box "42" would
        // otherwise join the digits already there.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QLatin1String(c.typed));
        int calls = 0;
        bool outcome = false;
        // Called with the edit still open: neither Return nor a change of focus has handed the
        // value over.
        ui->saveProject([&](bool saved) {
            ++calls;
            outcome = saved;
        });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return calls == 1; }, Patience));
        EXPECT_TRUE(outcome);
        // Read from the file by the command line tool, so it shows what was written and not what
        // the program holds in memory.
        EXPECT_EQ(cliValue(file, QStringLiteral("SELECT %1 FROM project_settings;").arg(QLatin1String(c.column))),
                  QLatin1String(c.stored));
        // The user goes on typing where they were.
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST_F(ProjectManagementUITest, SaveAsAndDddExportProposeTheProjectsNameAndAddTheExtensionToABareName)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    const QString shows = path(QStringLiteral("shows"));
    const QString dispatch = path(QStringLiteral("dispatch"));
    ASSERT_TRUE(QDir().mkpath(shows));
    ASSERT_TRUE(QDir().mkpath(dispatch));
    DialogAnswerer answerer;

    // An unnamed project in a home without its documents folder: a file name there, not the folder's own name.
    answerer.files << QDir(shows).filePath(QStringLiteral("Big Hall"));
    ui->saveProjectAs();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !ui->currentProjectFileName().isEmpty(); }, Patience));
    // Asserted, because at(0) on an empty list would end the whole test program.
    ASSERT_EQ(answerer.fileDialogProposals.size(), 1);
    EXPECT_EQ(answerer.fileDialogProposals.at(0), QDir(documents).filePath(QStringLiteral("Untitled.zubp")));
    EXPECT_EQ(answerer.fileDialogStarts.at(0), documents);
    const QString saved = QDir(shows).filePath(QStringLiteral("Big Hall.zubp"));
    EXPECT_EQ(ui->currentProjectFileName(), saved);
    EXPECT_EQ(ui->currentProjectTitle(), QStringLiteral("Big Hall"));
    // Found again under the filter of the Open dialog.
    EXPECT_EQ(QDir(shows).entryList({QStringLiteral("*.zubp")}, QDir::Files),
              QStringList {QStringLiteral("Big Hall.zubp")});
    EXPECT_EQ(recentFiles(), QStringList {QFileInfo(saved).canonicalFilePath()});

    // The next Save As starts at that file.
    ui->saveProjectAs();
    // No file is queued for this dialog, so it ends without a choice and the project stays where
    // it is. value() returns an empty string should the dialog not have come.
    EXPECT_EQ(answerer.fileDialogProposals.value(1), saved);

    // The DDD starts in its own folder with the project's name; a bare name is given the extension.
    answerer.files << QDir(dispatch).filePath(QStringLiteral("hall"));
    ui->exportDdd();
    const QString ddd = QDir(dispatch).filePath(QStringLiteral("hall.ddd"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(ddd); }, Patience));
    // The export remembers a folder of its own: although the project was saved in "shows", the
    // first DDD dialog starts in the documents folder.
    EXPECT_EQ(answerer.fileDialogProposals.value(2), QDir(documents).filePath(QStringLiteral("Big Hall.ddd")));
    ui->exportDdd();
    // The folder follows the last export, but the name is the project's again and not the "hall"
    // chosen before.
    EXPECT_EQ(answerer.fileDialogProposals.value(3), QDir(dispatch).filePath(QStringLiteral("Big Hall.ddd")));
    // The second export ended without a file chosen and must have written nothing.
    EXPECT_EQ(QDir(dispatch).entryList(QDir::Files), QStringList {QStringLiteral("hall.ddd")});
}

// The export is refused for presets that would carry FIRs designed for their settings before; the box says which.
TEST_F(ProjectManagementUITest, ADddRefusedForFirsStillToDesignNamesThePresets)
{
    // The last preset, so the text has to name the one concerned and not simply the first.
    const int row = presets()->rowCount() - 1;
    std::unique_ptr<DevicePreset> marked = markFirsStillToDesign(row);
    ASSERT_TRUE(marked);

    DialogAnswerer answerer;
    const QString ddd = path(QStringLiteral("marked.ddd"));
    answerer.files << ddd;
    ui->exportDdd();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return answerer.titles().contains(QStringLiteral("Error Exporting DDD")); }, Patience));
    const QString text = answerer.shown.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(presets()->presetName(row)))) << text.toStdString();
    // The box shows the manager's own text, so the reason is worded in one place.
    EXPECT_EQ(text, manager->firDesignsAwaitingText());
    // The refusal comes before anything is written, so no partial file is left behind.
    EXPECT_FALSE(QFile::exists(ddd));
}

// A measurement used throughout a large project marks every preset at once: a box of a line per preset would run
// far past the screen, with its button below its edge.
TEST_F(ProjectManagementUITest, ADddRefusedForManyPresetsFitsOnTheScreen)
{
    const int row = presets()->rowCount() - 1;
    std::unique_ptr<DevicePreset> marked = markFirsStillToDesign(row);
    ASSERT_TRUE(marked);
    // With the preset marked above, 121 presets are waiting for their filters. The box names ten
    // of them and counts the rest, which gives the "111 more" expected below.
    for (int k = 0; k < 120; ++k) {
        presets()->addNewRow();
        ASSERT_TRUE(presets()->savePresetToNewRow(QStringLiteral("Marked %1").arg(k), marked.get()));
    }
    // Reads the table again, so the model has all the rows just added when the export looks
    // through them.
    ASSERT_TRUE(presets()->select());

    DialogAnswerer answerer;
    answerer.files << path(QStringLiteral("marked.ddd"));
    int boxHeight = -1;
    int screenHeight = -1;
    // Measured while the box is on the screen. The frame counts as part of its height, and the
    // available area leaves out what the desktop reserves for itself.
    answerer.beforeAnswer = [&](QMessageBox *box) {
        boxHeight = box->frameGeometry().height();
        screenHeight = box->screen()->availableGeometry().height();
    };
    ui->exportDdd();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return answerer.titles().contains(QStringLiteral("Error Exporting DDD")); }, Patience));
    const QString text = answerer.shown.last().text;
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(presets()->presetName(row)))) << text.toStdString();
    // The presets left out are counted.
    EXPECT_TRUE(text.contains(QStringLiteral("111 more"))) << text.toStdString();
    // Fails if the box was never measured: both heights start at -1 and would pass the comparison
    // below on their own.
    EXPECT_GT(boxHeight, 0);
    EXPECT_LE(boxHeight, screenHeight);
}

// A DDD that cannot be written: the box, which may come only after the FIR design, says which file that was.
TEST_F(ProjectManagementUITest, ADddThatCannotBeWrittenNamesItsFile)
{
    const QString blocker = path(QStringLiteral("blocker"));
    ASSERT_TRUE(writeFile(blocker, "not a folder"));
    const QString cases[] = {
        // A file in the place of the folder.
        QDir(blocker).filePath(QStringLiteral("hall.ddd")),
        // A folder that takes no writes.
        QStringLiteral("/proc/quorlin-test.ddd"),
    };
    DialogAnswerer answerer;
    for (const QString &file : cases) {
        SCOPED_TRACE(file.toStdString());
        // The second round waits for the same title as the first. An entry left over would end the
        // wait at once, before the new box has come.
        answerer.shown.clear();
        answerer.files << file;
        ui->exportDdd();
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return answerer.titles().contains(QStringLiteral("Error Exporting DDD")); }, Patience));
        const QString text = answerer.shown.last().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Something went wrong when trying to write the DDD.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"%1\"").arg(file))) << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // The file standing in the way was neither replaced nor written to.
    EXPECT_EQ(contentOf(blocker), "not a folder");
}

TEST_F(ProjectManagementUITest, ANewProjectThatCannotClearTheOldOneSaysSoAndLeavesItAsItWas)
{
    const QString file = projectFile(QStringLiteral("show.zubp"));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    // The refusal sits on demo_devices and not on the presets, so a new project that removed the
    // presets before it met the error has to bring them back. SQLite fires such a trigger once per
    // deleted row, so the table needs at least one.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON demo_devices "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END;")});
    DialogAnswerer answerer;
    int calls = 0;
    bool outcome = true;

    ui->newProject(false, [&](bool done) {
        ++calls;
        outcome = done;
    });

    // No wait is needed: the project is clean, nothing has to be saved first, and the callback
    // comes before newProject() returns.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(outcome);
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Error Starting a New Project")});
    EXPECT_EQ(presets()->rowCount(), 3);
    // The rows are counted through fileView() as well as through presets(), since neither may show
    // a project that has been emptied.
    EXPECT_EQ(fileView()->presetListModel()->rowCount(), 3);
    EXPECT_EQ(ui->currentProjectFileName(), QFileInfo(file).canonicalFilePath());
}

// What a command that replaces the project does when the question about saving is answered.
struct ReplaceCase
{
    const char *name;
    QStringList buttons;
    // For a Save on a project without a file, which leads on to the Save As dialog: whether that
    // dialog is left without a file.
    bool saveAsCancelled;
    bool replaced;
};

class ReplaceProjectTest : public ProjectManagementUITest, public ::testing::WithParamInterface<ReplaceCase>
{
};

// The last two rows press the same button and differ only in the dialog that follows it, so a save
// that was begun and not finished counts as a refusal.
const ReplaceCase ReplaceCases[] = {
    {"Cancel", {QStringLiteral("Cancel")}, false, false},
    {"Discard", {QStringLiteral("Discard")}, false, true},
    {"SaveAsCancelled", {QStringLiteral("Save")}, true, false},
    {"SaveAsDone", {QStringLiteral("Save")}, false, true},
};

TEST_P(ReplaceProjectTest, NewProjectGoesOnOnlyFromDiscardOrASuccessfulSave)
{
    const ReplaceCase &c = GetParam();
    smudge();
    DialogAnswerer answerer;
    answerer.buttons = c.buttons;
    const QString saved = path(QStringLiteral("saved.zubp"));
    // With nothing queued, the file dialog closes without a choice.
    if (!c.saveAsCancelled)
        answerer.files << saved;
    int calls = 0;
    bool outcome = false;
    ui->newProject(false, [&](bool done) {
        ++calls;
        outcome = done;
    });
    // A save goes on once the working preset is written back.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls > 0; }, Patience));
    // Gives a second call of the callback the time to arrive; it must come exactly once.
    QTest::qWait(50);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(outcome, c.replaced);
    // A new project begins with one preset.
    EXPECT_EQ(presets()->rowCount(), c.replaced ? 1 : 3);
    EXPECT_EQ(ui->isProjectDirty(), !c.replaced);
    ASSERT_FALSE(answerer.shown.isEmpty());
    EXPECT_EQ(answerer.shown.first().title, QStringLiteral("Save current project?"));
    // The wording for a project that has no file yet; one with a name is asked about by that name.
    EXPECT_EQ(answerer.shown.first().text, QStringLiteral("What would you like to do with the current application state?"));
    if (c.buttons.first() == QLatin1String("Save") && !c.saveAsCancelled) {
        // The saved file holds the old project.
        EXPECT_EQ(cliValue(saved, QStringLiteral("SELECT COUNT(*) FROM presets;")), QStringLiteral("3"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplaceProjectTest, ::testing::ValuesIn(ReplaceCases),
                         [](const ::testing::TestParamInfo<ReplaceCase> &info) { return std::string(info.param.name); });

// A value typed but not yet entered is a change too: New asks about it before the project goes.
TEST_F(ProjectManagementUITest, NewProjectAsksAboutAnEditStillOpenInTheFocusedField)
{
    // Nothing else is unsaved, so the question further down can only come from the edit in the
    // field.
    ASSERT_FALSE(ui->isProjectDirty());
    QWidget window;
    auto *box = new QDoubleSpinBox(&window);
    box->setRange(-60, 20);
    box->setKeyboardTracking(false);
    // Writes to the first output gain of the working preset, as a control of the main window
    // would, but only once the box hands its value over.
    QObject::connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), manager.get(),
                     [this](double value) { working()->writeValue(gain(0), value); });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("-7"));
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Cancel");
    int calls = 0;
    bool outcome = true;
    ui->newProject(false, [&](bool done) {
        ++calls;
        outcome = done;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls > 0; }, Patience));
    EXPECT_FALSE(outcome);
    // Had the open edit been ignored, the project would pass for clean and be replaced without
    // this question.
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Save current project?")});
    EXPECT_EQ(presets()->rowCount(), 3);
    // The value is handed over before the question is put, so it stays entered after Cancel, which
    // gives up the new project and not the edit.
    EXPECT_EQ(working()->readValue(gain(0)).toDouble(), -7.0);
    EXPECT_TRUE(ui->isProjectDirty());
}

TEST_F(ProjectManagementUITest, AFailedSaveStopsOpeningAnotherProject)
{
    const QString file = path(QStringLiteral("show.zubp"));
    ASSERT_TRUE(writeFile(file, "x"));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    smudge();
    // The folder put in the file's place makes the save fail that the answer "Save" is about to
    // start.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    const QString other = projectFile(QStringLiteral("other.zubp"));
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Save");
    // Queued for a dialog that must not appear. It is still in the list at the end, which proves
    // that no dialog took it.
    answerer.files << other;
    ui->openProject();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() >= 2; }, Patience));
    // Time for a file dialog that might follow the error box, since the wait above ends as soon as
    // that box is recorded.
    QTest::qWait(100);
    EXPECT_EQ(answerer.titles(), (QStringList {QStringLiteral("Save current project?"), QStringLiteral("Error saving project")}));
    // No file dialog: the project stays as it was, still changed.
    EXPECT_EQ(presets()->rowCount(), 3);
    EXPECT_TRUE(ui->isProjectDirty());
    EXPECT_EQ(answerer.files, QStringList {other});
}

TEST_F(ProjectManagementUITest, LoadProjectStartsInTheDocumentsFolderWhenTheRememberedFolderHasGone)
{
    // The last run opened a project on a drive that has been taken away since.
    QSettings().setValue(QStringLiteral("recentlyUsedPath"), path(QStringLiteral("Gone Drive/Shows/main.zubp")));
    // The remembered path is written straight to the settings and takes effect in the restore, so
    // a new UI has to read it.
    makeUi();
    ui->restoreStateFromSettings();
    DialogAnswerer answerer;
    ui->openProject();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !answerer.fileDialogStarts.isEmpty(); }, Patience));
    EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    // The project is clean, so the dialog comes without a question about saving before it.
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Load Project")});
}

// The window remembers absolute paths only: an empty or relative one (a settings file edited by hand or damaged) would
// open the dialogs in the program's working folder and be written back as that folder at quit.
TEST_F(ProjectManagementUITest, RememberedPathsThatAreNotAbsoluteStartTheDialogsInTheDocumentsFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // If both were the same folder, a dialog starting in the program's working folder could not be
    // told from one starting in the documents folder.
    ASSERT_NE(QDir::currentPath(), documents);
    // Nothing, a bare file name and a path below a folder: the ways in which a stored path can
    // fail to be absolute.
    for (const char *stored : {"", "main.zubp", "Shows/main.zubp"}) {
        SCOPED_TRACE(stored);
        QSettings().setValue(QStringLiteral("recentlyUsedPath"), QLatin1String(stored));
        QSettings().setValue(QStringLiteral("dddExportPath"), QLatin1String(stored));
        makeUi();
        ui->restoreStateFromSettings();
        DialogAnswerer answerer;
        ui->openProject();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !answerer.fileDialogStarts.isEmpty(); }, Patience));
        ui->saveProjectAs();
        ui->exportDdd();
        // One each for Load Project, Save As and the DDD export, none of which is given a file.
        // They use the two remembered paths between them.
        ASSERT_EQ(answerer.fileDialogStarts.size(), 3);
        for (const QString &start : qAsConst(answerer.fileDialogStarts))
            EXPECT_EQ(start.toStdString(), documents.toStdString());
        // What is written at quit is the replacement, so the unusable path does not survive into
        // the next run.
        ui->saveStateToSettings();
        EXPECT_EQ(QSettings().value(QStringLiteral("recentlyUsedPath")).toString().toStdString(),
                  documents.toStdString());
        EXPECT_EQ(QSettings().value(QStringLiteral("dddExportPath")).toString().toStdString(), documents.toStdString());
    }
}

TEST_F(ProjectManagementUITest, ImportPresetsStartsInTheDocumentsFolderWhenTheRememberedFolderHasGone)
{
    QSettings().setValue(QStringLiteral("recentlyUsedPath"), path(QStringLiteral("Gone Drive/Shows/main.zubp")));
    makeUi();
    ui->restoreStateFromSettings();
    DialogAnswerer dialogs;
    QString shown;
    // The import opens a window of its own class and not a plain file dialog, so its folder is
    // read here. The dialog is then rejected, which lets importPresets() return without importing.
    dialogs.otherModals = [&shown](QWidget *modal) {
        auto *dialog = qobject_cast<PresetImportDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return;
        shown = dialog->fileChooser()->directory().absolutePath();
        dialog->reject();
    };
    ui->importPresets();
    EXPECT_EQ(shown.toStdString(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
}

TEST_F(ProjectManagementUITest, ASaveWaitingForTheFirDesignFinishesBeforeTheNewProjectReplacesTheOld)
{
    const QString file = projectFile(QStringLiteral("show.zubp"));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    ASSERT_TRUE(firsComplete());
    // The pool's threads are held, so the design waits until the question has been answered.
    QSemaphore release;
    // One task per thread leaves no thread free, so whatever the pool is given next has to queue.
    // The tasks refer to the semaphore, which has to outlive them.
    for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
        QThreadPool::globalInstance()->start([&release] { release.acquire(); });
    // Changes the preset so that its filters must be designed again. That design is now stuck
    // behind the held threads, which the three assertions below confirm.
    redesign();
    ASSERT_TRUE(ui->isProjectDirty());
    ASSERT_TRUE(manager->isWorkingPresetDirty());
    ASSERT_FALSE(simulation()->allFirsComplete());
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Save");
    int calls = 0;
    ui->newProject(false, [&](bool done) {
        ++calls;
        EXPECT_TRUE(done);
    });
    // The save waits for the design: nothing was replaced yet.
    EXPECT_EQ(calls, 0);
    // The presets are still all there while the save waits.
    EXPECT_EQ(presets()->rowCount(), 3);
    // One permit for each held task; the design then gets its thread, the save completes, and the
    // new project follows from it.
    release.release(QThreadPool::globalInstance()->maxThreadCount());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls == 1; }, Patience));
    EXPECT_EQ(presets()->rowCount(), 1);
    // The new project does not take over the old one's file, or the next save would overwrite it.
    EXPECT_EQ(ui->currentProjectFileName(), QString());
    // The file got the old project, with the designed preset.
    EXPECT_EQ(cliValue(file, QStringLiteral("SELECT COUNT(*) FROM presets;")), QStringLiteral("3"));
}

// One answer to the question about the device type and what remains afterwards: the type, and the
// number of presets.
struct SwitchCase
{
    const char *name;
    // Null stands for pressing Return instead of clicking a button.
    const char *button;
    bool switched;
    // Three when the presets are kept, converted or not; one when a new project has been started.
    int rows;
};

class DeviceTypeSwitchTest : public ProjectManagementUITest, public ::testing::WithParamInterface<SwitchCase>
{
};

// Without a button the question is answered with Return: the conversion rewrites every preset for the new type and
// cannot be taken back, so Return keeps the type and the presets.
const SwitchCase SwitchCases[] = {
    {"Cancel", "Cancel", false, 3},
    {"Convert", "Convert to new device type", true, 3},
    {"NewProject", "Start a new Project", true, 1},
    {"Return", nullptr, false, 3},
};

TEST_P(DeviceTypeSwitchTest, ConvertsStartsANewProjectOrCancels)
{
    const SwitchCase &c = GetParam();
    const DeviceConfigRepo::DeviceTypeId before = manager->currentDeviceTypeId();
    // Another model of the project's amplifier family.
    const DeviceConfigRepo::DeviceTypeId target = 0x89;
    ASSERT_TRUE(manager->canConvertTo(target));
    DialogAnswerer answerer;
    // Return goes to the box itself and so triggers its default button, which is what the last
    // case is about.
    if (c.button)
        answerer.buttons << QString::fromLatin1(c.button);
    else
        answerer.beforeAnswer = [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); };
    // Starts as the opposite of what is expected, so a callback that is never called fails the
    // test in every case.
    bool outcome = !c.switched;
    ui->trySwitchDeviceId(target, [&](bool done) { outcome = done; });
    EXPECT_EQ(outcome, c.switched);
    EXPECT_EQ(manager->currentDeviceTypeId(), c.switched ? target : before);
    EXPECT_EQ(presets()->rowCount(), c.rows);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.first().title, QStringLiteral("Changing Device Type"));
    EXPECT_EQ(answerer.shown.first().text,
              QStringLiteral("Should I convert the Presets in the current Project to the new device type?"));
}

INSTANTIATE_TEST_SUITE_P(Answers, DeviceTypeSwitchTest, ::testing::ValuesIn(SwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

TEST_F(ProjectManagementUITest, AConversionThePresetsRefuseKeepsTheDeviceTypeAndSaysWhy)
{
    const DeviceConfigRepo::DeviceTypeId before = manager->currentDeviceTypeId();
    const DeviceConfigRepo::DeviceTypeId target = 0x89;
    ASSERT_TRUE(manager->canConvertTo(target));
    // A conversion stores every preset again, and the trigger turns down the first such update.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    // A type that was announced and then taken back would show here, even though the type read at
    // the end is the old one.
    QSignalSpy changed(manager.get(), &PresetManager::deviceTypeChanged);
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Convert to new device type");
    bool outcome = true;

    ui->trySwitchDeviceId(target, [&](bool done) { outcome = done; });

    EXPECT_FALSE(outcome);
    EXPECT_EQ(manager->currentDeviceTypeId(), before);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(fileView()->projectSettings()->deviceTypeId(), before);
    // The question first, then the error. Asserted, because the checks below read the second entry
    // by its index.
    ASSERT_EQ(answerer.shown.size(), 2);
    EXPECT_EQ(answerer.shown.at(1).title, QStringLiteral("Changing Device Type"));
    EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
    // The database's own message is passed on, so the user learns the cause and not just that the
    // conversion failed.
    EXPECT_TRUE(answerer.shown.at(1).text.contains(QStringLiteral("disk is full")))
        << answerer.shown.at(1).text.toStdString();
    EXPECT_EQ(presets()->rowCount(), 3);
}

TEST_F(ProjectManagementUITest, ANewProjectWhosePresetsCannotBeRemovedLeavesTheProjectAsItWas)
{
    const DeviceConfigRepo::DeviceTypeId before = manager->currentDeviceTypeId();
    const DeviceConfigRepo::DeviceTypeId target = 0x89;
    ASSERT_TRUE(manager->canConvertTo(target));
    const int outputs = manager->amplifierCharacteristic()->nOutputs();
    // Written before the trigger is created; a project with a name of its own lets the test see
    // that the name is kept too.
    const QString file = projectFile(QStringLiteral("show.zubp"));
    ui->setCurrentProjectIfExists(QFileInfo(file), false);
    smudge();
    // The XML of each row as stored before the attempt, to be compared byte for byte afterwards.
    QList<QByteArray> stored;
    for (int row = 0; row < presets()->rowCount(); ++row)
        stored << presets()->xmlPreset(row);
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    QSignalSpy changed(manager.get(), &PresetManager::deviceTypeChanged);
    DialogAnswerer answerer;
    // Two questions are answered here: the first about the device type, the second about the
    // unsaved change made by smudge(). Discard means that no save comes between the answer and the
    // removal of the presets.
    answerer.buttons << QStringLiteral("Start a new Project") << QStringLiteral("Discard");
    bool outcome = true;

    ui->trySwitchDeviceId(target, [&](bool done) { outcome = done; });

    // Neither converted nor of the new type: the presets are the project's, with the edits not yet saved.
    EXPECT_FALSE(outcome);
    EXPECT_EQ(manager->currentDeviceTypeId(), before);
    EXPECT_EQ(fileView()->projectSettings()->deviceTypeId(), before);
    // The manager's description of the amplifier must match the type that was kept, not the one
    // that was tried.
    EXPECT_EQ(manager->amplifierCharacteristic()->nOutputs(), outputs);
    EXPECT_EQ(changed.count(), 0);
    QList<QByteArray> after;
    for (int row = 0; row < presets()->rowCount(); ++row)
        after << presets()->xmlPreset(row);
    // Compared as a plain condition, so a failure prints this short sentence and not the XML of
    // all presets.
    EXPECT_TRUE(after == stored) << "the presets were changed";
    EXPECT_EQ(ui->currentProjectFileName(), QFileInfo(file).canonicalFilePath());
    EXPECT_TRUE(ui->isProjectDirty());
    ASSERT_EQ(answerer.shown.size(), 3);
    EXPECT_EQ(answerer.shown.at(2).title, QStringLiteral("Error Starting a New Project"));
    EXPECT_EQ(answerer.shown.at(2).icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.shown.at(2).text.toStdString(), "The current project could not be cleared; it stays as it was.");
}

TEST_F(ProjectManagementUITest, AnInconvertibleTypeOffersOnlyANewProject)
{
    const DeviceConfigRepo::DeviceTypeId target = 0x86;
    // The test depends on a type that the manager refuses to convert to, so this is made sure of
    // before the box is looked at.
    ASSERT_FALSE(manager->canConvertTo(target));
    DialogAnswerer answerer;
    answerer.buttons << QStringLiteral("Convert to new device type");
    bool outcome = true;
    ui->trySwitchDeviceId(target, [&](bool done) { outcome = done; });
    // The hidden button cannot be clicked; the box closes without a choice.
    EXPECT_FALSE(outcome);
    EXPECT_EQ(answerer.shown.first().text, QStringLiteral("The current Project cannot be converted to this device type."));
    EXPECT_NE(manager->currentDeviceTypeId(), target);
}

} // namespace

namespace {

// A project file whose last preset holds a first output gain of -100 dB, below its range.
class LoudImportTest : public ProjectManagementUITest
{
protected:
    QString loudProjectFile()
    {
        // Only the clone gets the illegal gain. The working project stays in range, so whatever a
        // test finds out of range came in with the file.
        std::unique_ptr<DevicePreset> loud(working()->clone());
        // Takes the -100 as it is, without limiting it; the question shown on import quotes the
        // same number.
        loud->itemForAddress(gain(0))->setDataFromVariant(-100.0);
        return projectFile(QStringLiteral("loud.zubp"),
                           QStringLiteral("UPDATE presets SET xml = %1 WHERE id = (SELECT MAX(id) FROM presets);")
                               .arg(sqlText(QString::fromUtf8(xmlOf(loud.get())))));
    }
};

// Presets of another project that hold values outside their ranges come in only with the developer's consent, and
// then brought into range by the repair that follows the import.
TEST_F(LoudImportTest, ImportingPresetsWithValuesOutOfRangeAsksAndRepairs)
{
    const QString file = loudProjectFile();

    // The refusal runs first and must leave no rows behind, so the round with consent starts from
    // the same project.
    for (const bool consent : {false, true}) {
        SCOPED_TRACE(consent);
        DialogAnswerer dialogs;
        dialogs.buttons << (consent ? QStringLiteral("Import and Repair") : QStringLiteral("Cancel"));
        dialogs.otherModals = importingEveryPresetOf(file);
        const int rowsBefore = presets()->rowCount();
        ui->importPresets();

        // The import dialog is recorded as the first entry, so the question is the second.
        ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.titles().join(", ").toStdString();
        EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Presets Hold Values Outside Their Ranges"));
        EXPECT_TRUE(dialogs.shown.at(1).text.contains(QStringLiteral("device/output/gain = -100")))
            << dialogs.shown.at(1).text.toStdString();
        if (!consent) {
            EXPECT_EQ(presets()->rowCount(), rowsBefore);
            continue;
        }
        // All three presets of the file come in, the two without illegal values as well.
        ASSERT_EQ(presets()->rowCount(), rowsBefore + 3);
        for (int row = rowsBefore; row < presets()->rowCount(); ++row) {
            std::unique_ptr<DevicePreset> imported = presets()->preset(row, false);
            ASSERT_NE(imported, nullptr);
            EXPECT_EQ(DeviceValue::illegalValuesText(imported.get()), QString());
        }
        // The file's last preset is the third one imported. Its gain of -100 is raised to -80, the
        // lower end of the range, and not reset to a default.
        EXPECT_EQ(presets()->preset(rowsBefore + 2, false)->readValue(gain(0)).toDouble(), -80.0);
    }
}

// The import is stored, its repair is not: the presets are in the project as the other project holds them, and the
// developer is told so, not that the import failed.
TEST_F(LoudImportTest, ImportedPresetsWhoseRepairCannotBeStoredAreKeptWithAWarning)
{
    const QString file = loudProjectFile();
    // Stops updates but not inserts: the imported rows can be added, while the repair that
    // rewrites them afterwards is refused.
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    DialogAnswerer dialogs;
    dialogs.buttons << QStringLiteral("Import and Repair");
    dialogs.otherModals = importingEveryPresetOf(file);
    const int rowsBefore = presets()->rowCount();

    ui->importPresets();

    // The import dialog, the question and the warning, in this order.
    ASSERT_EQ(dialogs.shown.size(), 3) << dialogs.titles().join(", ").toStdString();
    EXPECT_EQ(dialogs.shown.at(2).title, QStringLiteral("Presets Could Not Be Repaired"));
    EXPECT_EQ(dialogs.shown.at(2).icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.shown.at(2).text.contains(QStringLiteral("disk is full")))
        << dialogs.shown.at(2).text.toStdString();
    EXPECT_TRUE(dialogs.shown.at(2).text.contains(QStringLiteral("were imported")))
        << dialogs.shown.at(2).text.toStdString();
    ASSERT_EQ(presets()->rowCount(), rowsBefore + 3);
    // The gain is still the file's -100: the failed repair neither removed the imported preset nor
    // left it half changed.
    EXPECT_EQ(presets()->preset(rowsBefore + 2, false)->readValue(gain(0)).toDouble(), -100.0);
    EXPECT_EQ(fileView()->presetListModel()->rowCount(), rowsBefore + 3);
}

// A preset of another project whose target delays are locked but differ comes in with the lock released by the repair
// that follows the import; the developer is told which preset was adapted, as at the opening of a project.
TEST_F(ProjectManagementUITest, ImportedPresetsAdaptedByTheRepairAreNamed)
{
    std::unique_ptr<DevicePreset> loose(working()->clone());
    const TreeItemAddress locked {TuvTags::Device, TuvTags::DelayLocked};
    loose->itemForAddress(locked)->setDataFromVariant(true);
    // Moves the target delay of one output only, so the outputs differ although the lock says they
    // are the same.
    loose->itemForAddress(outputAddress(1).child(TuvTags::CrossoverFir).child(TuvTags::TargetDelay))
        ->setDataFromVariant(7.0);
    // Without a FIR crossover the repair releases the lock.
    ASSERT_EQ(loose->readValue({TuvTags::Device, TuvTags::XoverType}).toInt(), 0);
    const QString file
        = projectFile(QStringLiteral("loose.zubp"),
                      QStringLiteral("UPDATE presets SET xml = %1 WHERE id = (SELECT MAX(id) FROM presets);")
                          .arg(sqlText(QString::fromUtf8(xmlOf(loose.get())))));
    DialogAnswerer dialogs;
    dialogs.otherModals = importingEveryPresetOf(file);
    // Imported rows are added after the existing ones, so the adapted preset, the last of the
    // file, ends up at this count plus two.
    const int rowsBefore = presets()->rowCount();

    ui->importPresets();

    ASSERT_EQ(presets()->rowCount(), rowsBefore + 3);
    EXPECT_FALSE(presets()->preset(rowsBefore + 2, false)->readValue(locked).toBool());
    // The import dialog and the report. No question comes in between, as the preset holds no value
    // outside its range.
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.titles().join(", ").toStdString();
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Presets Were Adapted"));
    EXPECT_EQ(dialogs.shown.at(1).icon, QMessageBox::Information);
    const QString text = dialogs.shown.at(1).text;
    // The line gives the preset's name in the project, then the address of the value that was
    // changed.
    EXPECT_TRUE(text.contains(QStringLiteral("\"%1\": device/delay-locked").arg(presets()->presetName(rowsBefore + 2))))
        << text.toStdString();
    // Only the adapted preset is named.
    EXPECT_FALSE(text.contains(presets()->presetName(rowsBefore))) << text.toStdString();
}

// A range narrowed since a large project was made leaves a value outside it in every preset: a question naming each
// of them would run far past the screen, with its buttons below its edge.
TEST_F(ProjectManagementUITest, TheQuestionAboutManyPresetsOutOfRangeFitsOnTheScreen)
{
    std::unique_ptr<DevicePreset> loud(working()->clone());
    loud->itemForAddress(gain(0))->setDataFromVariant(-100.0);
    const QString xml = sqlText(QString::fromUtf8(xmlOf(loud.get())));
    // The UPDATE spoils the three presets of the project, and the recursive query counts k from 1
    // to 120 to add as many more, at the positions 101 to 220. One arg() call fills both places
    // marked %1.
    const QString file
        = projectFile(QStringLiteral("loud.zubp"),
                      QStringLiteral("UPDATE presets SET xml = %1;\n"
                                     "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 120) "
                                     "INSERT INTO presets (name, xml, pos) SELECT 'Loud ' || k, %1, 100 + k FROM n;")
                          .arg(xml));

    DialogAnswerer dialogs;
    dialogs.buttons << QStringLiteral("Cancel");
    dialogs.otherModals = importingEveryPresetOf(file);
    int boxHeight = -1;
    int screenHeight = -1;
    dialogs.beforeAnswer = [&](QMessageBox *box) {
        boxHeight = box->frameGeometry().height();
        screenHeight = box->screen()->availableGeometry().height();
    };
    const int rowsBefore = presets()->rowCount();
    ui->importPresets();

    // Asserted before the second entry is read; with Cancel as the answer nothing follows the
    // question.
    ASSERT_EQ(dialogs.shown.size(), 2) << dialogs.titles().join(", ").toStdString();
    EXPECT_EQ(dialogs.shown.at(1).title, QStringLiteral("Presets Hold Values Outside Their Ranges"));
    const QString text = dialogs.shown.at(1).text;
    // The value is still spelled out for the presets named. Of 123 presets in all, five are named
    // and 118 counted, which is the number expected next.
    EXPECT_TRUE(text.contains(QStringLiteral("device/output/gain = -100"))) << text.toStdString();
    // The presets left out are counted.
    EXPECT_TRUE(text.contains(QStringLiteral("118 more"))) << text.toStdString();
    // Shows that the box was measured at all, as both heights begin at -1.
    EXPECT_GT(boxHeight, 0);
    EXPECT_LE(boxHeight, screenHeight);
    // Cancel leaves the project without a single one of the 123 presets.
    EXPECT_EQ(presets()->rowCount(), rowsBefore);
}

} // namespace
