/*
 * Drives SystemProjectManagementUI over a real working database and real project files, and checks
 * what opening, saving, replacing and restarting do to the project, its dirty mark and the recent
 * list. The fixture owns the settings folder, a parent widget and the UI object. Rebuilding the UI
 * over the same manager and settings plays the part of a program restart. A DialogAnswerer has to
 * exist before the action that opens a dialog: it supplies the button or file and records what was
 * shown. Two parameterized suites send a table of refused files and a table of project-replacing
 * commands through shared test bodies.
 */
#include "system/model/scenariodbfixture.h"

#include "modelgui/savefiledialog.h"
#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"
#include "support/dialoganswerer.h"
#include "support/recentprojects.h"
#include "support/restartcases.h"
#include "support/settingsfolderguard.h"
#include "support/showntext.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/presetssystemmodel.h"
#include "system/views/widgetmodelconnector.h"
#include "system/window/systemprojectmanagementui.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {

using Where = SystemProjectManagementUI::Where;
using OpenResult = SystemProjectManagementUI::OpenResult;

// Holds what one test needs besides the database of the base fixture. The manager stays the same
// for the whole test while the UI may be rebuilt several times, so the working project carries
// over from one makeUi() to the next, just as the stored settings do.
class SystemProjectManagementUITest : public ScenarioDbFixture
{
protected:
    // The order matters: the settings folder is redirected before the first QSettings is created,
    // and the UI comes last because it reads its state from the settings when it is built. A fatal
    // failure in the base SetUp() only returns from that function, so it is checked here before
    // the manager is used.
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        if (HasFatalFailure())
            return;
        // INI settings of this test only.
        settingsFolder.emplace(path(QStringLiteral("config")));
        QSettings().clear();
        openNewProject();
        makeUi();
    }
    // The UI was given a raw pointer to the manager, so it has to go before the base class tears
    // its part down. After a SetUp() that returned early both pointers are null and the resets do
    // nothing.
    void TearDown() override
    {
        ui.reset();
        parent.reset();
        ScenarioDbFixture::TearDown();
    }

    // Acts as a restart of the program: the old UI is gone before the new one reads the settings,
    // so two of them never listen to the manager at once. Replacing the parent also deletes
    // widgets a test has put into it. The UI is detached from the parent again so that the
    // unique_ptr is its only owner.
    void makeUi()
    {
        ui.reset();
        parent = std::make_unique<QWidget>();
        ui = std::make_unique<SystemProjectManagementUI>(manager.get(), parent.get());
        ui->setParent(nullptr);
    }

    // Builds a good project file, runs the given SQL edits on it and returns its canonical path,
    // the form in which the tests compare it with what the UI reports. A file that could not be
    // made yields an empty path. EXPECT is used because the ASSERT macros work only in functions
    // that return void.
    QString project(const QString &name, const QString &edits = QString())
    {
        const QString file = path(name);
        EXPECT_TRUE(makeProjectFile(file, edits)) << name.toStdString();
        return QFileInfo(file).canonicalFilePath();
    }

    // Reads the paths from the "file" property of the menu's actions, in menu order, so the newest
    // entry comes first. The visible text would not do, as it holds the file name and folder in
    // another form.
    QStringList recentFiles() const
    {
        QStringList files;
        for (QAction *action : ui->recentProjectsMenu()->actions())
            files << action->property("file").toString();
        return files;
    }

    // Asks the live working project, not a file on disk. The tests use it to tell projects apart:
    // "Hall" for an unedited made file, "My System Setup" for a new project.
    QString name() const { return manager->scenario()->get(QStringLiteral("name")).toString(); }
    // A change of the user: the working project becomes dirty.
    void edit(const QString &newName)
    {
        // The change goes through the scenario object, so the UI has to notice it by itself;
        // nothing here sets the mark. A failing ASSERT leaves only this helper, and the calling
        // test runs on.
        manager->scenario()->set(QStringLiteral("name"), newName);
        ASSERT_TRUE(ui->isProjectDirty());
    }

    // Optional because its folder comes from path(), which is asked only after the base SetUp()
    // has run. Members are destroyed in reverse order, so the redirected settings outlast the
    // parent and the UI.
    std::optional<SettingsFolderGuard> settingsFolder;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<SystemProjectManagementUI> ui;
};

// Opening a, b and then a again gives the lists [a], [b, a] and [a, b]: the second opening moves
// the entry instead of adding another. The state signal comes once for each opening, hence 3.
// Index 1 of the recorded dialogs is the second one, the first that has an earlier file to start
// from.
TEST_F(SystemProjectManagementUITest, OpeningAFileTakesItsProjectCleanAndPutsItFirstOnce)
{
    const QString a = project(QStringLiteral("a.wem"));
    const QString b = project(QStringLiteral("b.wem"));
    DialogAnswerer answerer;
    answerer.files = QStringList {a, b, a};
    QSignalSpy state(ui.get(), &SystemProjectManagementUI::projectStateChanged);
    ui->openProject();
    ui->openProject();
    ui->openProject();
    EXPECT_EQ(answerer.titles(), QStringList({"Load Project", "Load Project", "Load Project"}));
    EXPECT_EQ(recentFiles(), QStringList({a, b}));
    EXPECT_EQ(ui->currentProjectFileName(), a);
    EXPECT_EQ(ui->currentProjectTitle(), "a");
    EXPECT_FALSE(ui->isProjectDirty());
    EXPECT_EQ(name(), "Hall");
    EXPECT_EQ(state.count(), 3);
    // The second dialog starts in the folder of the first file, with the file chosen.
    ASSERT_EQ(answerer.fileDialogStarts.size(), 3);
    EXPECT_EQ(answerer.fileDialogStarts.at(1), QFileInfo(a).absolutePath());
    EXPECT_EQ(answerer.fileDialogProposals.at(1), a);
    EXPECT_EQ(ui->recentProjectsMenu()->actions().constFirst()->text(),
              QStringLiteral("a.wem [%1]").arg(QFileInfo(a).absolutePath()));
}

// The folder holds double quotes and the file name holds both kinds. SQL uses the single quote for
// strings and the double quote for identifiers, so a path placed in a statement without escaping
// would end early at one of them.
TEST_F(SystemProjectManagementUITest, APathWithADoubleQuoteOpens)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("the \"best\" shows"))));
    const QString file = project(QStringLiteral("the \"best\" shows/it's \"main\".wem"));
    ui->openProjectFile(file);
    EXPECT_EQ(ui->currentProjectFileName(), file);
    EXPECT_EQ(ui->currentProjectTitle(), QStringLiteral("it's \"main\""));
    EXPECT_EQ(name(), "Hall");
    EXPECT_EQ(recentFiles(), QStringList {file});
}

// The files p0 to p10 are opened in turn, and prepending gives the expected order p10, p9 and so
// on down to p0. Removing the last drops p0, the oldest, and leaves the ten entries p10 to p1.
TEST_F(SystemProjectManagementUITest, ElevenFilesKeepTheTenNewestNewestFirst)
{
    QStringList expected;
    for (int i = 0; i < 11; ++i) {
        const QString file = project(QStringLiteral("p%1.wem").arg(i));
        ui->openProjectFile(file);
        expected.prepend(file);
    }
    expected.removeLast();
    EXPECT_EQ(recentFiles(), expected);
}

// One way in which a project file can be refused, together with the error box the user then gets.
struct BadFileCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores only, as googletest demands.
    const char *name;
    // Applied to a good project; "empty" for an empty file, "text" for a file that is no database.
    const char *edits;
    const char *title;
    // May hold %1, which the test replaces with the path of the bad file. A text without the mark
    // passes through arg() unchanged, as the one about missing definitions does.
    const char *text;
};

class BadProjectFileTest : public SystemProjectManagementUITest, public testing::WithParamInterface<BadFileCase>
{
};

// Opens a good file, changes it and then tries a bad one. The question about unsaved work is
// answered with Discard, yet that must not cost the work if the new file cannot be taken: the dump
// of the working database, the name, the current file, the dirty mark and the recent list all have
// to be as before.
TEST_P(BadProjectFileTest, ShowsItsBoxAndKeepsTheWorkingProject)
{
    const BadFileCase &c = GetParam();
    const QString good = project(QStringLiteral("good.wem"));
    ui->openProjectFile(good);
    manager->scenario()->set(QStringLiteral("name"), QStringLiteral("Unsaved work"));
    const QString before = dump(ScenarioDbManager::standardProjectFnam());
    const QString file = path(QStringLiteral("bad.wem"));
    const QString edits = QString::fromLatin1(c.edits);
    // The two keywords are written as plain bytes because SQL edits need a database to run on. An
    // empty file is a case of its own: SQLite opens a file of zero length as a valid database
    // without tables, so opening alone does not reveal it.
    if (edits == "empty" || edits == "text") {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (edits == "text")
            f.write("Stage plan\nnot a database\n");
    } else {
        ASSERT_TRUE(makeProjectFile(file, edits));
    }

    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Discard")};
    QSignalSpy state(ui.get(), &SystemProjectManagementUI::projectStateChanged);
    ui->openProjectFile(file);

    // Two boxes are expected, the question and then the error. This has to be an ASSERT, since
    // at(1) below would reach past the end of a shorter list; value(0) in the message copes with
    // an empty one.
    ASSERT_EQ(answerer.titles().size(), 2) << answerer.titles().join(", ").toStdString()
                                           << answerer.shown.value(0).boxButtons.join(", ").toStdString();
    EXPECT_EQ(answerer.shown.at(1).title, QString::fromLatin1(c.title));
    EXPECT_EQ(answerer.shown.at(1).text, QString::fromLatin1(c.text).arg(file));
    EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
    EXPECT_EQ(answerer.shown.at(1).boxButtons, QStringList {"OK"});
    EXPECT_EQ(dump(ScenarioDbManager::standardProjectFnam()), before);
    EXPECT_EQ(name(), "Unsaved work");
    EXPECT_EQ(ui->currentProjectFileName(), good);
    EXPECT_TRUE(ui->isProjectDirty());
    // A refused file changes neither the current project nor its mark, so listeners must hear
    // nothing.
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(recentFiles(), QStringList {good});
    // The one thing that does follow the failed attempt is the remembered path, while the recent
    // list above keeps only the good file.
    EXPECT_EQ(ui->recentlyUsedPath(), file);
}

// Device 9 is a complete loudspeaker system with a component of its own that refers back to it by
// that number. The rows are thus well formed and only the two named definitions are absent, which
// keeps this apart from the case of a system without components.
const char *const UninstalledDefinitions =
    "INSERT INTO device VALUES(9, 1, 'Main', NULL);"
    "INSERT INTO device_loudspeaker_system VALUES(9, 'not-installed', 0, 0, 0, 0, 0, 0, NULL, NULL, 0);"
    "INSERT INTO line_array_component VALUES(6, 9, 'not-installed-box', 0, 0, 0);";
// Names the system first and its box second, so the check covers definitions missing at both
// levels.
const char *const DefinitionsNotInstalled = "The project requires speaker definitions which are currently not "
                                            "installed.\n\nNot installed: not-installed, not-installed-box";

const char *const NotUnderstood = "Sorry, but the selected project file \"%1\" is not in a format that I can understand.";

// Apart from the first two rows, the edits damage one aspect of an otherwise good project. The
// titles draw a line: "Error Opening Project" is for content that cannot be taken as a project,
// "Failed to Open Project" for a readable project that needs definitions this installation lacks.
// Where a reason is known, it follows the general sentence after a blank line.
const BadFileCase BadFileCases[] = {
    {"NotADatabase", "text", "Error Opening Project", NotUnderstood},
    {"Empty", "empty", "Error Opening Project", NotUnderstood},
    {"VersionTwo", "UPDATE scenario SET file_version=2;", "Error Opening Project", NotUnderstood},
    {"TableMissing", "DROP TABLE routing;", "Error Opening Project", NotUnderstood},
    {"SystemColumnsMissing", "ALTER TABLE device_loudspeaker_system DROP COLUMN pinpoint;", "Error Opening Project",
     NotUnderstood},
    // Copied by position, x and y would change places.
    {"ListenerColumnsInAnotherOrder", OtherColumnOrder::ListenerObject, "Error Opening Project", NotUnderstood},
    // Its settings would give way to the defaults at the next start.
    {"ScenarioRowOfAnotherId", "UPDATE scenario SET id=2;", "Error Opening Project", NotUnderstood},
    // Its EQ would take the default gain, and the next save would write it over the file's value.
    {"MatrixPresetValueThatDoesNotRead", MatrixEq::GainThatDoesNotRead, "Error Opening Project",
     "Sorry, but the selected project file \"%1\" is not in a format that I can understand.\n\nFound inconsistent "
     "project data: Preset Virtual Matrix Preset holds 1 value(s) that cannot be read"},
    // Its version has the mute column: without it the file cannot be read.
    {"MuteColumnMissing", "ALTER TABLE device_loudspeaker_system DROP COLUMN is_mute;", "Error Opening Project",
     NotUnderstood},
    // Every view of a loudspeaker system reads its first component.
    {"SystemWithoutComponents",
     "INSERT INTO device VALUES(9, 1, 'Bare', NULL);"
     "INSERT INTO device_loudspeaker_system VALUES(9, 'not-installed', 0, 0, 0, 0, 0, 0, NULL, NULL, 0);"
     "DELETE FROM line_array_component;",
     "Error Opening Project",
     "Sorry, but the selected project file \"%1\" is not in a format that I can understand.\n\nThe loudspeaker "
     "system \"Bare\" has no components."},
    {"SpeakerDefinitionMissing", UninstalledDefinitions, "Failed to Open Project", DefinitionsNotInstalled},
};

// The name generator makes a failure readable: the row "Empty" runs as a test ending in /Empty
// instead of in its index.
INSTANTIATE_TEST_SUITE_P(Files, BadProjectFileTest, testing::ValuesIn(BadFileCases),
                         [](const testing::TestParamInfo<BadFileCase> &info) { return info.param.name; });

// File names are the user's: one that reads as markup is shown as it is, in the question and in the error.
TEST_F(SystemProjectManagementUITest, FileNamesThatReadAsMarkupAreShownAsTheyAre)
{
    // QMessageBox guesses the format of its text by default, and a name such as "Hall <A>" can
    // pass for rich text, in which case the tag would vanish from view. The current project has
    // such a name for the question, the bad file has one for the error.
    ui->openProjectFile(project(QStringLiteral("Hall <A>.wem")));
    edit(QStringLiteral("Changed"));
    const QString bad = path(QStringLiteral("bad <A>.wem"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Stage plan\nnot a database\n");
    // QFile buffers its writes, so the file is closed before the UI reads it; otherwise it could
    // still look empty.
    file.close();

    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Discard")};
    QStringList shown;
    // Reads the label while the box is still open, since it goes away with the box. The box's own
    // text() would return the string that was set, not what the user sees of it. "qt_msgbox_label"
    // is the object name Qt gives to that label.
    answerer.beforeAnswer = [&shown](QMessageBox *box) {
        shown << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    ui->openProjectFile(bad);
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("What would you like to do with the current project \"Hall <A>\"?"),
                           QStringLiteral("Sorry, but the selected project file \"%1\" is not in a format that "
                                          "I can understand.")
                               .arg(bad)}))
        << shown.join(" | ").toStdString();
}

// With b opened last the menu reads [b, a], so index 1 is the entry whose file has been removed.
// The working project is clean, so no question comes first and the error is the only box. The
// entry goes, while b stays the current project.
TEST_F(SystemProjectManagementUITest, ARecentFileDeletedMeanwhileIsReportedAndLosesItsEntry)
{
    const QString a = project(QStringLiteral("a.wem"));
    const QString b = project(QStringLiteral("b.wem"));
    ui->openProjectFile(a);
    ui->openProjectFile(b);
    ASSERT_EQ(recentFiles(), QStringList({b, a}));
    ASSERT_TRUE(QFile::remove(a));
    DialogAnswerer answerer;
    ui->recentProjectsMenu()->actions().at(1)->trigger();
    // Runs deletions put off with deleteLater(), so that whatever the triggered action left to
    // them is done before the menu is read again.
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.at(0).title, "Error Opening Project");
    EXPECT_EQ(answerer.shown.at(0).text,
              QStringLiteral("Sorry, but the selected project file \"%1\" could not be read.").arg(a));
    EXPECT_EQ(recentFiles(), QStringList {b});
    EXPECT_EQ(ui->currentProjectFileName(), b);
}

// Only a is renamed by its edits, so reading "A" afterwards proves that its content was loaded and
// not merely its path made current.
TEST_F(SystemProjectManagementUITest, ChoosingARecentEntryOpensItAndMovesItFirst)
{
    const QString a = project(QStringLiteral("a.wem"), QStringLiteral("UPDATE scenario SET name='A';"));
    const QString b = project(QStringLiteral("b.wem"));
    ui->openProjectFile(a);
    ui->openProjectFile(b);
    ui->recentProjectsMenu()->actions().at(1)->trigger();
    EXPECT_EQ(recentFiles(), QStringList({a, b}));
    EXPECT_EQ(name(), "A");
    EXPECT_EQ(ui->currentProjectFileName(), a);
}

// The stored list is [a, b, gone, a, c]. The first a yields to the later one and the file that
// does not exist is dropped, which leaves [b, a, c]. The current file b and the remembered path c
// differ on purpose, so that mixing up the two settings would show.
TEST_F(SystemProjectManagementUITest, StateSurvivesARestartAndAStoredDuplicateKeepsItsLastPlace)
{
    const QString a = project(QStringLiteral("a.wem"));
    const QString b = project(QStringLiteral("b.wem"));
    const QString c = project(QStringLiteral("c.wem"));
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("system"));
        settings.setValue(QStringLiteral("projectFnam"), b);
        settings.setValue(QStringLiteral("recentlyUsedPath"), c);
        settings.setValue(QStringLiteral("isProjectDirty"), false);
        TestSupport::storeRecentProjects(settings, QStringList {a, b, path(QStringLiteral("gone.wem")), a, c});
    }
    makeUi();
    EXPECT_EQ(recentFiles(), QStringList({b, a, c}));
    EXPECT_EQ(ui->currentProjectFileName(), b);
    EXPECT_EQ(ui->recentlyUsedPath(), c);

    // Takes c from the third place to the first, giving [c, b, a]; the second restart must bring
    // back exactly this order, now from what the UI itself has stored.
    ui->openProjectFile(c);
    ui->saveStateToSettings();
    makeUi();
    EXPECT_EQ(recentFiles(), QStringList({c, b, a}));
    EXPECT_EQ(ui->currentProjectFileName(), c);
    EXPECT_FALSE(ui->isProjectDirty());
}

// A remembered project or recent entry whose path has become a folder (the file replaced by one of its name) is no
// project file: Save could only fail there, and the entry only fail to open.
TEST_F(SystemProjectManagementUITest, AFolderInPlaceOfAProjectFileIsNeitherCurrentNorRecent)
{
    const QString a = project(QStringLiteral("a.wem"));
    const QString folder = path(QStringLiteral("folder.wem"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both values of the flag are tried because forgetting the file must not touch the mark: a
    // dirty project becomes a dirty project without a file.
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty" : "clean");
        {
            QSettings settings;
            settings.clear();
            settings.beginGroup(QStringLiteral("system"));
            settings.setValue(QStringLiteral("projectFnam"), folder);
            settings.setValue(QStringLiteral("isProjectDirty"), dirty);
            TestSupport::storeRecentProjects(settings, QStringList {folder, a});
        }
        makeUi();
        EXPECT_EQ(recentFiles(), QStringList {a});
        EXPECT_EQ(ui->currentProjectFileName(), QString());
        // Unsaved work of the last run stays marked.
        EXPECT_EQ(ui->isProjectDirty(), dirty);
        // The folder does exist, so a test for mere existence would accept it; it has to be a
        // file.
        ui->setCurrentProjectIfExists(QFileInfo(folder), false);
        EXPECT_EQ(ui->currentProjectFileName(), QString());
    }
}

TEST_F(SystemProjectManagementUITest, AStoredDirtyFlagNeedsItsFile)
{
    const QString file = project(QStringLiteral("a.wem"));
    // For the existing file both the current file and the dirty mark change, and two signals are
    // expected. For the missing one the call does nothing at all: no signal, no mark and no name,
    // even though true is passed.
    const struct
    {
        QString file;
        int emitted;
        bool dirty;
        QString current;
    } cases[] = {{file, 2, true, file}, {path(QStringLiteral("missing.wem")), 0, false, QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The old UI is destroyed before the settings are cleared, so nothing it might store at
        // its end can reach the next case.
        ui.reset();
        // Each case starts without the state the one before stored.
        QSettings().clear();
        ui = std::make_unique<SystemProjectManagementUI>(manager.get(), parent.get());
        ui->setParent(nullptr);
        QSignalSpy state(ui.get(), &SystemProjectManagementUI::projectStateChanged);
        ui->setCurrentProjectIfExists(QFileInfo(c.file), true);
        EXPECT_EQ(state.count(), c.emitted);
        EXPECT_EQ(ui->isProjectDirty(), c.dirty);
        EXPECT_EQ(ui->currentProjectFileName(), c.current);
    }
}

// The working project outlives the run; work saved in no file must still be asked about after a restart.
TEST_F(SystemProjectManagementUITest, UnsavedWorkIsStillAskedAboutAfterARestart)
{
    // The cases combine a project with or without a file and with or without changes. The file is
    // removed between the two runs, so after the restart the project has no name in any case; only
    // the dirty mark can still tell that there is work to lose.
    for (const RestartCase &c : RestartCases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("gone.wem"));
        makeUi();
        if (c.named)
            ui->setCurrentProjectIfExists(QFileInfo(project(QStringLiteral("gone.wem"))), false);
        if (c.dirty)
            edit(QString::fromLatin1(c.name));
        ui->saveStateToSettings();
        QFile::remove(file);

        makeUi();
        EXPECT_EQ(ui->currentProjectFileName(), QString());
        EXPECT_EQ(ui->isProjectDirty(), c.dirty);
        DialogAnswerer answerer;
        answerer.buttons = QStringList {QStringLiteral("Cancel")};
        // newProject() returns whether the new project was started. A clean case shows no box,
        // returns true and takes the name "My System Setup"; a dirty one meets the Cancel, returns
        // false and keeps the name set by edit().
        EXPECT_EQ(ui->newProject(), !c.dirty);
        EXPECT_EQ(answerer.titles(), c.dirty ? QStringList {QStringLiteral("Save current project?")} : QStringList());
        EXPECT_EQ(name(), c.dirty ? QString::fromLatin1(c.name) : QStringLiteral("My System Setup"));
    }
}

// A run that ends without quitting (a crash, a power cut) stores no state at its end: the working project's unsaved
// work, with or without a file, must still be asked about at the next start instead of being discarded.
TEST_F(SystemProjectManagementUITest, UnsavedWorkIsStillAskedAboutAfterARunThatDidNotQuit)
{
    const QString file = project(QStringLiteral("saved.wem"));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        // Without this the mark stored by the unnamed case could make the named one pass.
        QSettings().clear();
        makeUi();
        if (named)
            ui->setCurrentProjectIfExists(QFileInfo(file), false);
        edit(named ? QStringLiteral("Named") : QStringLiteral("Unnamed"));

        // saveStateToSettings() is deliberately not called before this restart, so the dirty mark
        // must have got into the settings without it.
        makeUi();
        EXPECT_EQ(ui->currentProjectFileName(), named ? file : QString());
        EXPECT_TRUE(ui->isProjectDirty());
        DialogAnswerer answerer;
        answerer.buttons = QStringList {QStringLiteral("Cancel")};
        EXPECT_FALSE(ui->newProject());
        EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Save current project?")});
        EXPECT_EQ(name(), named ? QStringLiteral("Named") : QStringLiteral("Unnamed"));
    }
}

// A project file opened under another name keeps all of it in the title.
TEST_F(SystemProjectManagementUITest, TitleIsTheFileNameWithoutTheProjectExtension)
{
    // Only a final ".wem" is cut off, in either case of letters: "LOUD.WEM" gives "LOUD". Another
    // suffix stays, as in "hall.sqlite", and so does a ".wem" in the middle, as in "hall.wem.old".
    const struct
    {
        const char *file;
        const char *title;
    } cases[] = {{"Main Hall.wem", "Main Hall"},
                 {"hall.sqlite", "hall.sqlite"},
                 {"x.wem", "x"},
                 {"LOUD.WEM", "LOUD"},
                 {"Stage", "Stage"},
                 {"hall.wem.old", "hall.wem.old"}};
    for (const auto &c : cases) {
        const QString file = path(QString::fromUtf8(c.file));
        ASSERT_TRUE(makeProjectFile(file));
        ui->setCurrentProjectIfExists(QFileInfo(file), false);
        EXPECT_EQ(ui->currentProjectTitle(), QString::fromUtf8(c.title));
    }
}

// The first edit turns the project from clean to dirty and is the one signal counted. The second
// edit and the direct smudgeProject() find it dirty already and must stay silent.
TEST_F(SystemProjectManagementUITest, UserChangesMakeTheProjectDirtyOnce)
{
    QSignalSpy state(ui.get(), &SystemProjectManagementUI::projectStateChanged);
    edit(QStringLiteral("One"));
    edit(QStringLiteral("Two"));
    ui->smudgeProject();
    EXPECT_EQ(state.count(), 1);
}

// The stored path lies in a folder that was never created. Both dialogs have to fall back by
// themselves, and since the answerer is given no file, they end cancelled: saveProjectAs() returns
// false and nothing is written, but the start folders are on record.
TEST_F(SystemProjectManagementUITest, LoadAndSaveAsStartInTheDocumentsFolderWhenTheRememberedFolderHasGone)
{
    // The last run opened a project on a drive that has been taken away since; this run starts anew.
    QSettings settings;
    settings.setValue(QStringLiteral("system/recentlyUsedPath"), path(QStringLiteral("Gone Drive/Shows/main.wem")));
    settings.sync();
    makeUi();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Makes sure that the documents folder lies inside the test's own folder, so that a save can
    // never land among the real documents of whoever runs the tests.
    ASSERT_TRUE(documents.startsWith(path(QString()))) << documents.toStdString();
    DialogAnswerer answerer;
    EXPECT_FALSE(ui->saveProjectAs());
    ui->openProject();
    ASSERT_EQ(answerer.titles(), QStringList({"Save Project", "Load Project"}));
    EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(), documents.toStdString());
    EXPECT_EQ(answerer.fileDialogStarts.at(1).toStdString(), documents.toStdString());
}

// Only absolute paths are remembered: an empty or relative one (a settings file edited by hand or damaged) would open
// the dialogs in the program's working folder and be written back as a path there at quit.
TEST_F(SystemProjectManagementUITest, LoadAndSaveAsStartInTheDocumentsFolderWhenTheRememberedPathIsNotAbsolute)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // If the working folder were the documents folder, a dialog started with an empty or relative
    // path would look just like the proper fallback and the test would prove nothing.
    ASSERT_NE(QDir::currentPath(), documents);
    for (const char *stored : {"", "main.wem", "Shows/main.wem"}) {
        SCOPED_TRACE(stored);
        {
            QSettings settings;
            settings.setValue(QStringLiteral("system/recentlyUsedPath"), QLatin1String(stored));
        }
        makeUi();
        DialogAnswerer answerer;
        EXPECT_FALSE(ui->saveProjectAs());
        ui->openProject();
        ASSERT_EQ(answerer.titles(), QStringList({"Save Project", "Load Project"}));
        EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(), documents.toStdString());
        EXPECT_EQ(answerer.fileDialogStarts.at(1).toStdString(), documents.toStdString());
        // The unusable value must not survive the run either: what is written back is the absolute
        // documents path.
        ui->saveStateToSettings();
        EXPECT_EQ(QSettings().value(QStringLiteral("system/recentlyUsedPath")).toString().toStdString(),
                  documents.toStdString());
    }
}

// The proposal is built from the scenario's name, "Main Hall.wem", but the user types "Stage" and
// the file becomes "Stage.wem". From then on the title follows the file, while the name inside the
// project stays "Main Hall". The documents folder does not exist at the start, so it has to be
// made on the way.
TEST_F(SystemProjectManagementUITest, SaveAsProposesTheScenarioNameInTheDocumentsFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(path(QString()))) << documents.toStdString();
    ASSERT_FALSE(QFileInfo::exists(documents));
    edit(QStringLiteral("Main Hall"));
    DialogAnswerer answerer;
    // Typed without the extension.
    answerer.files = QStringList {QDir(documents).filePath(QStringLiteral("Stage"))};
    EXPECT_TRUE(ui->saveProjectAs());
    ASSERT_EQ(answerer.titles(), QStringList {"Save Project"});
    EXPECT_EQ(answerer.fileDialogStarts.at(0), documents);
    EXPECT_EQ(answerer.fileDialogProposals.at(0), QDir(documents).filePath(QStringLiteral("Main Hall.wem")));
    const QString saved = QDir(documents).filePath(QStringLiteral("Stage.wem"));
    EXPECT_EQ(ui->currentProjectFileName(), saved);
    EXPECT_EQ(ui->currentProjectTitle(), "Stage");
    EXPECT_FALSE(ui->isProjectDirty());
    EXPECT_TRUE(dump(saved).contains("Main Hall"));
    EXPECT_EQ(recentFiles(), QStringList {saved});
}

// A slash would turn "Halle A/B" into a file B in a folder "Halle A", so it becomes an underscore.
// The dot in "Bühne 2.0" is part of the name and not the start of an extension, so ".wem" is added
// after it. A name of blanks only gives "Untitled.wem".
TEST_F(SystemProjectManagementUITest, SaveAsProposesAFileNameThatStaysInTheChosenFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const struct
    {
        const char *name;
        const char *file;
    } cases[] = {
        {"Halle A/B", "Halle A_B.wem"},
        {"Bühne 2.0", "Bühne 2.0.wem"},
        {"  ", "Untitled.wem"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        manager->scenario()->set(QStringLiteral("name"), QString::fromUtf8(c.name));
        DialogAnswerer answerer;
        EXPECT_FALSE(ui->saveProjectAs());
        ASSERT_EQ(answerer.fileDialogProposals.size(), 1);
        EXPECT_EQ(answerer.fileDialogProposals.at(0).toStdString(),
                  QDir(documents).filePath(QString::fromUtf8(c.file)).toStdString());
    }
}

// In "Bühne 2.1" the part after the dot looks like a suffix, so adding the extension only to names
// without one would leave this file bare. The folder adds blanks, parentheses, an umlaut and a
// "#", which would begin the fragment if the path were treated as a URL.
TEST_F(SystemProjectManagementUITest, SaveAsGivesANameTypedWithADotItsExtension)
{
    const QString folder = path(QStringLiteral("Projekte/Bühne 2 (neu) #1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    edit(QStringLiteral("Main Hall"));
    DialogAnswerer answerer;
    answerer.files = QStringList {QDir(folder).filePath(QStringLiteral("Bühne 2.1"))};
    EXPECT_TRUE(ui->saveProjectAs());
    // Else the open dialog, which lists projects by their extension, would not find it again.
    const QString saved = QDir(folder).filePath(QStringLiteral("Bühne 2.1.wem"));
    EXPECT_EQ(ui->currentProjectFileName().toStdString(), saved.toStdString());
    EXPECT_EQ(ui->currentProjectTitle().toStdString(), "Bühne 2.1");
    EXPECT_TRUE(dump(saved).contains("Main Hall"));
    EXPECT_EQ(recentFiles(), QStringList {saved});
}

// Common Linux file systems allow 255 bytes for a file name. The 200 umlauts take two bytes each
// in UTF-8, 400 in all, although their count is below the limit; the 300 plain letters exceed it
// either way. The proposal has to be shortened by bytes for both to be written.
TEST_F(SystemProjectManagementUITest, SaveAsOfAVeryLongNameWritesTheProposedFile)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const struct
    {
        const char *what;
        QString name;
    } cases[] = {{"umlauts", QString(200, QChar(0x00fc))}, {"plain", QString(300, QLatin1Char('a'))}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        edit(c.name);
        DialogAnswerer answerer;
        // The proposal taken as it is.
        answerer.files << QDir(documents).filePath(SaveFileDialog::fileNameFor(c.name, QStringLiteral("wem"), {}));
        EXPECT_TRUE(ui->saveProjectAs()) << answerer.titles().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(answerer.fileDialogProposals.size(), 1);
        const QString saved = answerer.fileDialogProposals.at(0);
        EXPECT_EQ(ui->currentProjectFileName().toStdString(), saved.toStdString());
        // Shortening concerns the file name; the project inside must still hold the scenario's
        // name, of which the first 20 characters are looked for.
        EXPECT_TRUE(dump(saved).contains(c.name.left(20)));
    }
}

// The test runs no event loop between the change and the save, so a write that waits for a timer
// would have to be brought forward by saveProject() itself. The dump is taken from the saved file,
// not from the working database.
TEST_F(SystemProjectManagementUITest, AnEditMadeJustBeforeSaveIsInTheFile)
{
    const QString file = project(QStringLiteral("a.wem"));
    ui->openProjectFile(file);
    ListenerObject *seat = manager->listenerObjectsModel()->listenerObject(0);
    ASSERT_TRUE(seat);
    seat->set(QStringLiteral("name"), QStringLiteral("Balcony"));
    ASSERT_TRUE(ui->isProjectDirty());
    EXPECT_TRUE(ui->saveProject());
    EXPECT_FALSE(ui->isProjectDirty());
    EXPECT_TRUE(dump(file).contains("Balcony"));
}

// A save that replaces the file at the opened path would put a plain file in place of the link and
// leave the shared project as it was. So the link must still be a link afterwards and the change
// must be in its target. The title comes from the link's name, the one the user chose.
TEST_F(SystemProjectManagementUITest, SavingAProjectOpenedThroughALinkWritesTheFileItPointsTo)
{
    // The projects live on a share; the folder the user works in links to them.
    const QString shared = path(QStringLiteral("Share/Bühne 2 (neu)"));
    const QString working = path(QStringLiteral("Projekte"));
    ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(working));
    const QString file = project(QStringLiteral("Share/Bühne 2 (neu)/Halle #1.wem"));
    const QString link = QDir(working).filePath(QStringLiteral("Halle aktuell.wem"));
    ASSERT_TRUE(QFile::link(file, link));
    ui->openProjectFile(link);
    ASSERT_EQ(ui->currentProjectTitle(), QStringLiteral("Halle aktuell"));
    ListenerObject *seat = manager->listenerObjectsModel()->listenerObject(0);
    ASSERT_TRUE(seat);
    seat->set(QStringLiteral("name"), QStringLiteral("Balcony"));

    EXPECT_TRUE(ui->saveProject());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(dump(file).contains("Balcony"));
    // Hidden and system entries are listed too, so a temporary file left beside the link would
    // show up here.
    EXPECT_EQ(QDir(working).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList {QStringLiteral("Halle aktuell.wem")});
}

// Two kinds of field are tried, one bound to a text and one to a number. The typed value is still
// only in the widget when saveProject() is called, so the save has to hand it over to the object
// first and then write the file.
TEST_F(SystemProjectManagementUITest, AnEditStillOpenInTheFocusedFieldIsInTheFile)
{
    const QString file = project(QStringLiteral("a.wem"));
    ui->openProjectFile(file);
    ListenerObject *seat = manager->listenerObjectsModel()->listenerObject(0);
    ASSERT_TRUE(seat);
    // Bound fields hand their value over when the edit ends; a save by its shortcut leaves the focus where it is.
    QWidget window;
    auto *nameEdit = new QLineEdit(&window);
    auto *heightBox = new QDoubleSpinBox(&window);
    heightBox->setRange(-100, 100);
    // Without keyboard tracking the box reports its value only when the edit ends, not with each
    // key, so "7.5" stays pending while the focus remains.
    heightBox->setKeyboardTracking(false);
    WidgetModelConnector connector(&window);
    connector.add(QStringLiteral("name"), nameEdit);
    connector.add(QStringLiteral("pos_z"), heightBox);
    connector.setObject(seat);
    window.show();
    // A widget has the keyboard focus only in the active window, so the hasFocus() checks below
    // depend on this and on the wait that follows.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const struct
    {
        QWidget *field;
        const char *typed;
        const char *inFile;
    } cases[] = {{nameEdit, "Balcony", "'Balcony'"}, {heightBox, "7.5", ",7.5,"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        c.field->setFocus();
        ASSERT_TRUE(c.field->hasFocus());
        // Selects the present content so that the typed text replaces it instead of being added to
        // it.
        QTest::keyClick(c.field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.field, QLatin1String(c.typed));
        EXPECT_TRUE(ui->saveProject());
        // The quotes and commas in the expected pieces tie the match to a whole value of a row:
        // ",7.5," does not match 17.5 or 7.55.
        EXPECT_TRUE(dump(file).contains(QLatin1String(c.inFile))) << dump(file).toStdString();
        EXPECT_FALSE(ui->isProjectDirty());
        // The value must be handed over without taking the focus away, so that the user can go on
        // typing after the shortcut.
        EXPECT_TRUE(c.field->hasFocus());
    }
}

// The session ends (the desktop logs out, the application is told to quit) while a value is still being typed: it
// is what the user saw last, so the working project keeps it, as unsaved work of the next start.
TEST_F(SystemProjectManagementUITest, AnEditStillOpenInTheFocusedFieldAtQuitIsKeptAsUnsavedWork)
{
    const QString file = project(QStringLiteral("a.wem"));
    const struct
    {
        const char *typed;
        const char *inWorkingProject;
        bool lineEdit;
    } cases[] = {{"Balcony", "'Balcony'", true}, {"7.5", ",7.5,", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        {
            // The work of the case before is not wanted.
            DialogAnswerer answerer;
            // The first round starts clean and needs no answer; the second finds the unsaved work
            // of the first and is asked.
            answerer.buttons = QStringList {QStringLiteral("Discard")};
            ui->openProjectFile(file);
        }
        ASSERT_FALSE(ui->isProjectDirty());
        ListenerObject *seat = manager->listenerObjectsModel()->listenerObject(0);
        ASSERT_TRUE(seat);
        // The fields are the designer window's, as its editors are.
        QWidget *window = parent.get();
        // The fields belong to the parent window and are deleted with it when makeUi() replaces
        // it, so each round builds its own. The connector is a local object without a parent.
        auto *nameEdit = new QLineEdit(window);
        auto *heightBox = new QDoubleSpinBox(window);
        heightBox->setRange(-100, 100);
        heightBox->setKeyboardTracking(false);
        WidgetModelConnector connector(nullptr);
        connector.add(QStringLiteral("name"), nameEdit);
        connector.add(QStringLiteral("pos_z"), heightBox);
        connector.setObject(seat);
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QWidget *field = c.lineEdit ? static_cast<QWidget *>(nameEdit) : heightBox;
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QLatin1String(c.typed));

        // The signal is private to QCoreApplication and cannot be emitted from here, so it is
        // invoked by name. Only the connected slots run; the application goes on, which lets the
        // test look at the working database and then restart.
        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        const QString working = dump(manager->database().databaseName());
        EXPECT_TRUE(working.contains(QLatin1String(c.inWorkingProject))) << working.toStdString();
        makeUi();
        EXPECT_TRUE(ui->isProjectDirty());
    }
}

// Two failures with different outcomes. A failed Save As leaves the earlier file as the current
// one, since nothing about it has changed. A failed Save gives up the current name. In both the
// work stays marked as unsaved.
TEST_F(SystemProjectManagementUITest, AFailedSaveKeepsTheWorkMarkedAndForgetsTheFile)
{
    // Root writes into read-only folders; nobody creates files in /proc.
    const QString target = QStringLiteral("/proc/quorlin-project.wem");
    ui->setCurrentProjectIfExists(QFileInfo(project(QStringLiteral("a.wem"))), false);
    edit(QStringLiteral("Changed"));
    // Save As into the place first: the previous file stays.
    DialogAnswerer answerer;
    answerer.files = QStringList {target};
    const QString previous = ui->currentProjectFileName();
    EXPECT_FALSE(ui->saveProjectAs());
    // The file dialog counts as the first entry and the error box as the second; the plain save
    // further down adds just one more, as it opens no file dialog.
    ASSERT_EQ(answerer.shown.size(), 2);
    EXPECT_EQ(answerer.shown.at(1).title, "Error saving project");
    EXPECT_EQ(answerer.shown.at(1).text,
              QStringLiteral("Sorry, but the project could not be written to \"%1\".").arg(target));
    EXPECT_EQ(ui->currentProjectFileName(), previous);
    EXPECT_TRUE(ui->isProjectDirty());

    // Save onto a file that became unwritable drops the name.
    ui->setCurrentProjectIfExists(QFileInfo(previous), true);
    ASSERT_TRUE(QFile::remove(previous));
    // Puts a folder that is not empty at the very path of the file. It can neither be opened for
    // writing nor be replaced by renaming a file over it, and that holds for root as well.
    ASSERT_TRUE(QDir().mkpath(previous + QStringLiteral("/in-the-way")));
    QSignalSpy state(ui.get(), &SystemProjectManagementUI::projectStateChanged);
    EXPECT_FALSE(ui->saveProject());
    ASSERT_EQ(answerer.shown.size(), 3);
    EXPECT_EQ(answerer.shown.at(2).title, "Error saving project");
    EXPECT_EQ(answerer.shown.at(2).text,
              QStringLiteral("Sorry, but the project \"%1\" could not be saved.").arg(previous));
    EXPECT_TRUE(ui->isProjectDirty());
    EXPECT_TRUE(ui->currentProjectFileName().isEmpty());
    // The name goes while the mark stays, and this is announced once.
    EXPECT_EQ(state.count(), 1);
}

// The commands that replace the working project, started while it holds unsaved work.
struct ReplacingCommand
{
    const char *name;
    // Receives the path of another project for those commands that take one as an argument; the
    // others get it from the file dialog or the menu and ignore it.
    std::function<void(SystemProjectManagementUI *, const QString &other)> run;
};

class UnsavedWorkTest : public SystemProjectManagementUITest, public testing::WithParamInterface<ReplacingCommand>
{
};

// Runs one command against three answers that must all leave the project alone, then against
// Discard. The project has no file, so Save leads to a file dialog: without a file it is
// cancelled, with the /proc path the write fails. The rounds can share one project because none of
// them may change it.
TEST_P(UnsavedWorkTest, SurvivesACancelledOrFailedSaveAtTheQuestion)
{
    const QString other = project(QStringLiteral("other.wem"), QStringLiteral("UPDATE scenario SET name='Other';"));
    // The command that opens a recent project triggers the first menu entry, so the other file
    // must be at the top beforehand. Adding it does not open it.
    ui->addFileToRecentProjects(QFileInfo(other), Where::Top);
    edit(QStringLiteral("Unsaved work"));
    const struct
    {
        const char *what;
        QStringList buttons;
        QStringList files;
    } answers[] = {
        {"Cancel", {"Cancel"}, {}},
        {"Save, then the file dialog cancelled", {"Save"}, {}},
        {"Save, then the save failed", {"Save"}, {QStringLiteral("/proc/quorlin-project.wem")}},
    };
    for (const auto &a : answers) {
        SCOPED_TRACE(a.what);
        DialogAnswerer answerer;
        answerer.buttons = a.buttons;
        answerer.files = a.files;
        GetParam().run(ui.get(), other);
        EXPECT_EQ(answerer.shown.value(0).title, "Save current project?");
        // This wording belongs to a project without a file; one that has a file is named by its
        // title in the question.
        EXPECT_EQ(answerer.shown.value(0).text, "What would you like to do with the current application state?");
        EXPECT_EQ(name(), "Unsaved work");
        EXPECT_TRUE(ui->isProjectDirty());
        EXPECT_TRUE(ui->currentProjectFileName().isEmpty());
    }
    // Discard goes on.
    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Discard")};
    // Needed by the command that asks for a file; the ones that ask for none leave it unused.
    answerer.files = QStringList {other};
    GetParam().run(ui.get(), other);
    // The result depends on the command: "My System Setup" after a new project, "Other" after the
    // opened file. So only the loss of the old name is checked.
    EXPECT_NE(name(), "Unsaved work");
    EXPECT_FALSE(ui->isProjectDirty());
}

// A name typed but not yet entered is work too: the command asks about it before the project goes.
TEST_P(UnsavedWorkTest, AsksAboutAnEditStillOpenInTheFocusedField)
{
    const QString other = project(QStringLiteral("other.wem"), QStringLiteral("UPDATE scenario SET name='Other';"));
    ui->addFileToRecentProjects(QFileInfo(other), Where::Top);
    ASSERT_FALSE(ui->isProjectDirty());
    QWidget window;
    auto *nameEdit = new QLineEdit(&window);
    // A line edit sends editingFinished when Return is pressed or the focus is lost, and the test
    // does neither. The typed name therefore reaches the scenario only if the command ends the
    // edit itself, and it has to do so before it looks at the dirty mark.
    QObject::connect(nameEdit, &QLineEdit::editingFinished, manager->scenario(),
                     [this, nameEdit] { manager->scenario()->set(QStringLiteral("name"), nameEdit->text()); });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    nameEdit->setFocus();
    QTest::keyClicks(nameEdit, QStringLiteral("Typed"));
    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Cancel")};
    GetParam().run(ui.get(), other);
    EXPECT_EQ(answerer.titles(), QStringList {"Save current project?"});
    EXPECT_EQ(name(), "Typed");
    EXPECT_TRUE(ui->isProjectDirty());
}

// An edit of the virtual matrix's EQs reaches its row only once the preset has been quiet for a while; the command
// asks about it all the same.
TEST_P(UnsavedWorkTest, AsksAboutAVirtualMatrixEditNotYetInItsRow)
{
    const QString other = project(QStringLiteral("other.wem"), QStringLiteral("UPDATE scenario SET name='Other';"));
    ui->addFileToRecentProjects(QFileInfo(other), Where::Top);
    ASSERT_FALSE(ui->isProjectDirty());
    const TreeItemAddress input {"device", "input", 0};
    DevicePreset *preset = manager->presetsModel()->virtualMatrixPreset();
    ASSERT_NE(preset, nullptr);
    // The count of EQs must start at 0, as setting it to 1 would otherwise be no change and leave
    // nothing to ask about.
    ASSERT_EQ(preset->nChildren(input, "eq"), 0);
    preset->setNChildren(input, "eq", 1);
    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Cancel")};
    GetParam().run(ui.get(), other);
    EXPECT_EQ(answerer.titles(), QStringList {"Save current project?"});
    EXPECT_EQ(name(), "My System Setup");
    // The preset is fetched from the model again, so the check holds for the one in use after the
    // cancelled command and not just for the pointer taken before.
    EXPECT_EQ(manager->presetsModel()->virtualMatrixPreset()->nChildren(input, "eq"), 1);
    EXPECT_TRUE(ui->isProjectDirty());
}

// Quitting right after such an edit: the edit reaches the working project as it closes, so the next start must
// still know it is saved in no file.
TEST_F(SystemProjectManagementUITest, AVirtualMatrixEditNotYetInItsRowAtQuitIsUnsavedAfterTheRestart)
{
    ui->setCurrentProjectIfExists(QFileInfo(project(QStringLiteral("saved.wem"))), false);
    ASSERT_FALSE(ui->isProjectDirty());
    const TreeItemAddress input {"device", "input", 0};
    DevicePreset *preset = manager->presetsModel()->virtualMatrixPreset();
    ASSERT_NE(preset, nullptr);
    preset->setNChildren(input, "eq", 1);
    // The order is that of a real quit: first the UI hears that the application ends, then the
    // pending edit is written to its row. The write comes after the UI's last word, yet the
    // project must count as dirty at the next start.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    manager->flushPendingSaves();

    makeUi();
    EXPECT_TRUE(ui->isProjectDirty());
    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Cancel")};
    EXPECT_FALSE(ui->newProject());
    EXPECT_EQ(answerer.titles(), QStringList {"Save current project?"});
}

// The four ways to replace the working project. The tests above run once for each, so a new
// command of this kind gets the same checks by a row here.
const ReplacingCommand ReplacingCommands[] = {
    {"New", [](SystemProjectManagementUI *ui, const QString &) { ui->newProject(); }},
    {"Open", [](SystemProjectManagementUI *ui, const QString &) { ui->openProject(); }},
    {"OpenFile", [](SystemProjectManagementUI *ui, const QString &other) { ui->openProjectFile(other); }},
    {"Recent", [](SystemProjectManagementUI *ui, const QString &) {
         ui->recentProjectsMenu()->actions().constFirst()->trigger();
     }},
};

INSTANTIATE_TEST_SUITE_P(Commands, UnsavedWorkTest, testing::ValuesIn(ReplacingCommands),
                         [](const testing::TestParamInfo<ReplacingCommand> &info) { return info.param.name; });

// The project has a file, so Save writes there without a file dialog, and newProject() goes on and
// returns true. The dump is read after the new project has taken over, which shows that the work
// was written before it was replaced.
TEST_F(SystemProjectManagementUITest, SavingAtTheQuestionGoesOnWithTheSavedWork)
{
    const QString file = project(QStringLiteral("a.wem"));
    ui->openProjectFile(file);
    edit(QStringLiteral("Saved at the question"));
    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Save")};
    EXPECT_TRUE(ui->newProject());
    EXPECT_EQ(answerer.shown.value(0).text, "What would you like to do with the current project \"a\"?");
    EXPECT_TRUE(dump(file).contains("Saved at the question"));
    EXPECT_TRUE(ui->currentProjectFileName().isEmpty());
    EXPECT_FALSE(ui->isProjectDirty());
    EXPECT_EQ(name(), "My System Setup");
}

// The trigger makes the first deletion of a device row fail, so the project needs at least one
// device for it to fire. ABORT undoes only the failing statement and leaves an open transaction as
// it is, so steps done before it have to be rolled back separately. The name, the file and the
// dirty mark show that the old project is whole, although Discard was chosen.
TEST_F(SystemProjectManagementUITest, ANewProjectTheDatabaseRefusesIsReportedAndTheProjectStays)
{
    const QString file = project(QStringLiteral("a.wem"));
    ui->openProjectFile(file);
    edit(QStringLiteral("Still here"));
    // A refused write, as from a full disk.
    ASSERT_TRUE(
        QSqlQuery(manager->database())
            .exec("CREATE TRIGGER refuse BEFORE DELETE ON device BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
    DialogAnswerer answerer;
    answerer.buttons = QStringList {QStringLiteral("Discard")};
    EXPECT_FALSE(ui->newProject());
    EXPECT_EQ(answerer.titles(), (QStringList {"Save current project?", "Error Starting a New Project"}));
    EXPECT_EQ(answerer.shown.value(1).icon, QMessageBox::Critical);
    EXPECT_EQ(name(), "Still here");
    EXPECT_EQ(ui->currentProjectFileName(), file);
    EXPECT_TRUE(ui->isProjectDirty());
}

} // namespace
