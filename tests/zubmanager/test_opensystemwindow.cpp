#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/window/listenerobjecteditor.h"
#include "system/window/zubsystemwindow.h"

#include "managerwindowfixture.h"
#include "support/showntext.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>

namespace {

class OpenSystemWindowTest : public ManagerWindowTest
{
protected:
    void SetUp() override
    {
        ManagerWindowTest::SetUp();
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    }
    void TearDown() override
    {
        ManagerWindowTest::TearDown();
        Scenario::setExcitationSpectraFolder(QString());
    }

    // Statements on the designer's working database, through a connection of their own.
    static QVariant onWorkingDatabase(const QStringList &statements)
    {
        const QString name = QStringLiteral("open-system-window-test");
        QVariant last;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(ScenarioDbManager::standardProjectFnam());
            if (db.open()) {
                QSqlQuery query(db);
                for (const QString &statement : statements) {
                    if (!query.exec(statement)) {
                        last = QStringLiteral("failed: ") + statement;
                        break;
                    }
                    last = query.next() ? query.value(0) : QVariant();
                }
            }
        }
        QSqlDatabase::removeDatabase(name);
        return last;
    }
    // A working database of an earlier run, named Earlier work.
    void earlierRun()
    {
        makeWindow();
        pressOpenWem();
        ASSERT_NE(window->systemWindow(), nullptr);
        window.reset();
        TestSupport::drainDeferredDeletes();
        ASSERT_TRUE(onWorkingDatabase({QStringLiteral("UPDATE scenario SET name='Earlier work'")}).isNull());
        dialogs.shown.clear();
    }
    QString workingProjectName() const
    {
        return onWorkingDatabase({QStringLiteral("SELECT name FROM scenario")}).toString();
    }

    // The texts of the boxes that open from now on, as they are shown.
    void recordShownTexts(QStringList &seen)
    {
        dialogs.beforeAnswer = [&seen](QMessageBox *box) {
            seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
        };
    }

    void pressOpenWem()
    {
        auto *button = window->findChild<QPushButton *>(QStringLiteral("openSystemButton"));
        ASSERT_NE(button, nullptr);
        button->click();
    }
};

TEST_F(OpenSystemWindowTest, FirstPressOpensTheDesignerLaterPressesRaiseIt)
{
    makeWindow();
    EXPECT_EQ(window->systemWindow(), nullptr);
    pressOpenWem();
    ZubSystemWindow *designer = window->systemWindow();
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_EQ(designer->windowTitle(), QStringLiteral("WEM"));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce")))) << "the designer opened completely";

    designer->hide();
    pressOpenWem();
    EXPECT_EQ(window->systemWindow(), designer);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A designer that did not finish opening (a crash on the way) leaves its marker behind. The next start of the
// application lets it be; the next opening of the designer asks about it.
TEST_F(OpenSystemWindowTest, AnOpeningThatDidNotFinishIsAskedAboutNextTime)
{
    ASSERT_TRUE(touch(marker(QStringLiteral("sce"))));
    makeWindow();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    dialogs.buttons = QStringList {QStringLiteral("Retry Starting without Reset")};
    pressOpenWem();
    ASSERT_EQ(dialogs.titles(), QStringList {QStringLiteral("WEM Startup Problem")});
    QStringList buttons = dialogs.shown.first().boxButtons;
    buttons.sort();
    EXPECT_EQ(buttons,
              (QStringList {QStringLiteral("Reset WEM State"), QStringLiteral("Retry Starting without Reset")}));
    ASSERT_NE(window->systemWindow(), nullptr);
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce"))));
    EXPECT_FALSE(QDir(desktopDir()).exists()) << "nothing was dumped";
}

TEST_F(OpenSystemWindowTest, DamagedWorkingDatabaseIsDumpedAndReplaced)
{
    ASSERT_TRUE(touch(ScenarioDbManager::standardProjectFnam(), QByteArray(64, 'x')));
    makeWindow();
    pressOpenWem();
    EXPECT_EQ(dialogs.titles(), QStringList({"WEM State Unreadable"}));
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))), QByteArray(64, 'x'));
    ASSERT_NE(window->systemWindow(), nullptr);
    // A fresh project: the default scenario, no listener objects.
    EXPECT_EQ(window->systemWindow()->listenerObjectEditor()->currentObject(), nullptr);
}

// The fresh working database that replaces a dumped one is no project file's content: were it still taken for the
// project of the last run, the next save would overwrite that file with it.
TEST_F(OpenSystemWindowTest, AResetForgetsTheProjectFileOfTheLastRun)
{
    const struct
    {
        const char *name;
        bool marker;
        QByteArray damage; // empty: the database is readable
        QStringList buttons;
    } cases[] = {
        {"startup problem", true, {}, {QStringLiteral("Reset WEM State")}},
        {"unreadable", false, QByteArray(64, 'x'), {}},
    };
    for (const auto &c : cases) {
        earlierRun();
        const QString projectFile = QDir(m_home.path()).filePath(QStringLiteral("Stage.wem"));
        ASSERT_TRUE(touch(projectFile, "the user's project"));
        {
            QSettings settings;
            settings.setValue(QStringLiteral("system/projectFnam"), projectFile);
            settings.setValue(QStringLiteral("system/isProjectDirty"), true);
        }
        if (c.marker) {
            ASSERT_TRUE(touch(marker(QStringLiteral("sce"))));
        }
        if (!c.damage.isEmpty()) {
            ASSERT_TRUE(touch(ScenarioDbManager::standardProjectFnam(), c.damage));
        }
        QDir(desktopDir()).removeRecursively();
        dialogs.buttons = c.buttons;
        makeWindow();
        pressOpenWem();
        ASSERT_EQ(dialogs.shown.size(), 1) << c.name;
        EXPECT_TRUE(QFileInfo::exists(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP")))) << c.name;
        ZubSystemWindow *designer = window->systemWindow();
        ASSERT_NE(designer, nullptr) << c.name;
        EXPECT_EQ(designer->windowTitle().toStdString(), "WEM") << c.name;
        window.reset();
        TestSupport::drainDeferredDeletes();
    }
}

TEST_F(OpenSystemWindowTest, DatabaseThatCannotBeMadeGivesTheReasonAndOpensNothing)
{
    // The dump cannot be written (the desktop is a file), so the damaged database stays and fails again.
    ASSERT_TRUE(touch(ScenarioDbManager::standardProjectFnam(), QByteArray(64, 'x')));
    ASSERT_TRUE(touch(desktopDir(), "not a folder"));
    makeWindow();
    pressOpenWem();
    ASSERT_GE(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown.first().title, QStringLiteral("WEM State Unreadable"));
    EXPECT_EQ(dialogs.shown.last().title, QStringLiteral("WEM Cannot Open"));
    EXPECT_EQ(dialogs.shown.last().icon, QMessageBox::Critical);
    EXPECT_FALSE(dialogs.shown.last().text.isEmpty());
    EXPECT_EQ(window->systemWindow(), nullptr);
    EXPECT_EQ(contentOf(ScenarioDbManager::standardProjectFnam()), QByteArray(64, 'x'));
}

// A working database that another program holds locked is not taken for a damaged one: it is neither dumped nor
// replaced, and the designer opens on it once the other program has let go.
TEST_F(OpenSystemWindowTest, AWorkingDatabaseLockedByAnotherProgramIsNamedAndKept)
{
    earlierRun();
    const QString working = ScenarioDbManager::standardProjectFnam();
    const QByteArray before = contentOf(working);
    makeWindow();
    {
        ExclusiveSqliteLock lock(working);
        ASSERT_TRUE(lock.isHeld());
        pressOpenWem();
        ASSERT_EQ(dialogs.titles(), QStringList {QStringLiteral("WEM Cannot Open")});
        const QString text = dialogs.shown.first().text;
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(working))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("in use"))) << text.toStdString();
        EXPECT_EQ(window->systemWindow(), nullptr);
    }
    EXPECT_EQ(contentOf(working), before);
    EXPECT_FALSE(QFileInfo::exists(desktopDir()));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce"))));

    dialogs.shown.clear();
    pressOpenWem();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.titles().join(", ").toStdString();
    ASSERT_NE(window->systemWindow(), nullptr);
    EXPECT_EQ(workingProjectName(), QStringLiteral("Earlier work"));
}

// A folder where the working database belongs is no database: it is moved aside as an unreadable file is, with what
// it holds, and the designer opens on a fresh database.
TEST_F(OpenSystemWindowTest, AFolderInPlaceOfTheWorkingDatabaseIsDumpedAndReplaced)
{
    const QString working = ScenarioDbManager::standardProjectFnam();
    ASSERT_TRUE(touch(QDir(working).filePath(QStringLiteral("kept")), "kept by the user"));
    makeWindow();
    pressOpenWem();
    EXPECT_EQ(dialogs.titles(), QStringList({"WEM State Unreadable"}));
    EXPECT_EQ(contentOf(QDir(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))).filePath(QStringLiteral("kept"))),
              "kept by the user");
    ASSERT_NE(window->systemWindow(), nullptr);
    EXPECT_TRUE(QFileInfo(working).isFile());
}

// A working database that lost a column of a table it holds no rows of yet would open, and every area, system or
// device added later would fail to be stored: it is dumped and replaced as an unreadable one is.
TEST_F(OpenSystemWindowTest, AWorkingDatabaseThatLostAColumnIsDumpedAndReplaced)
{
    earlierRun();
    ASSERT_TRUE(onWorkingDatabase({QStringLiteral("ALTER TABLE listener_object_geometry DROP COLUMN pos_z")}).isNull());
    makeWindow();
    pressOpenWem();
    EXPECT_EQ(dialogs.titles(), QStringList({"WEM State Unreadable"}));
    EXPECT_TRUE(QFileInfo::exists(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))));
    ASSERT_NE(window->systemWindow(), nullptr);
    window.reset();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(onWorkingDatabase({QStringLiteral("SELECT count(*) FROM pragma_table_info('listener_object_geometry') "
                                                "WHERE name = 'pos_z'")})
                  .toInt(),
              1);
}

// A file where the speaker library's folder belongs: the library can neither be read nor take definitions. The
// designer says which file is in the way and opens nothing; the file and the working project stay as they are.
TEST_F(OpenSystemWindowTest, AFileInPlaceOfTheSpeakerLibraryIsNamedAndKept)
{
    earlierRun();
    const QString library = QDir(dataDir()).filePath(QStringLiteral("speaker_library"));
    ASSERT_TRUE(QDir(library).removeRecursively());
    ASSERT_TRUE(touch(library, "not a folder"));
    makeWindow();
    pressOpenWem();
    ASSERT_EQ(dialogs.titles(), QStringList({"WEM Cannot Open"}));
    EXPECT_EQ(dialogs.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs.shown.first().text.contains(library)) << dialogs.shown.first().text.toStdString();
    EXPECT_EQ(window->systemWindow(), nullptr);
    EXPECT_EQ(contentOf(library), "not a folder");
    EXPECT_FALSE(QFileInfo::exists(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce"))));
    EXPECT_EQ(workingProjectName(), QStringLiteral("Earlier work"));

    // With the file gone the same project opens.
    ASSERT_TRUE(QFile::remove(library));
    pressOpenWem();
    ASSERT_NE(window->systemWindow(), nullptr);
    window.reset();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(workingProjectName(), QStringLiteral("Earlier work"));
}

TEST_F(OpenSystemWindowTest, AMissingDataFileNamesTheFileAndLeavesTheWorkingDatabase)
{
    earlierRun();
    const QString missing = QDir(m_home.path()).filePath(QStringLiteral("no-spectra"));
    Scenario::setExcitationSpectraFolder(missing);
    makeWindow();
    pressOpenWem();
    ASSERT_EQ(dialogs.titles(), QStringList({"WEM Cannot Open"}));
    EXPECT_EQ(dialogs.shown.first().icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs.shown.first().text.contains(QDir(missing).filePath(QStringLiteral("eia-426b-6s-48khz.spk"))))
        << dialogs.shown.first().text.toStdString();
    EXPECT_EQ(window->systemWindow(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))));
    EXPECT_EQ(workingProjectName(), QStringLiteral("Earlier work"));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce"))));

    // With the file back the same project opens.
    Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    pressOpenWem();
    ASSERT_NE(window->systemWindow(), nullptr);
    window.reset();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(workingProjectName(), QStringLiteral("Earlier work"));
}

// Paths and identifiers that look like markup are shown as they are.
TEST_F(OpenSystemWindowTest, AMissingDataFileInAFolderNamedLikeMarkupIsNamedAsItIs)
{
    earlierRun();
    const QString missing = QDir(m_home.path()).filePath(QStringLiteral("<b>no</b> & <A>"));
    Scenario::setExcitationSpectraFolder(missing);
    QStringList seen;
    recordShownTexts(seen);
    makeWindow();
    pressOpenWem();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().contains(QDir(missing).filePath(QStringLiteral("eia-426b-6s-48khz.spk"))))
        << seen.first().toStdString();
}

TEST_F(OpenSystemWindowTest, MissingSpeakerDefinitionsNamedLikeMarkupAreNamedAsTheyAre)
{
    earlierRun();
    ASSERT_TRUE(onWorkingDatabase(
                    {QStringLiteral("INSERT INTO device VALUES(5, 1, 'Gone', NULL)"),
                     QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(5, '<b>gone</b> & <A>', 0, 0, 4, 0, "
                                    "0, 0, NULL, NULL, 0)"),
                     QStringLiteral("INSERT INTO line_array_component VALUES(6, 5, 'gone-frame', 0, 0, 0)"),
                     QStringLiteral("INSERT INTO line_array_component VALUES(7, 5, 'gone-box', 0, 0, 0)")})
                    .isNull());
    QStringList seen;
    recordShownTexts(seen);
    makeWindow();
    pressOpenWem();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.first().contains(QStringLiteral("installed: <b>gone</b> & <A>, gone-frame, gone-box.")))
        << seen.first().toStdString();
}

// A project of many uninstalled components names the first ones and counts the rest: a box naming every id would
// run off the screen, its button out of reach.
TEST_F(OpenSystemWindowTest, ManyMissingSpeakerDefinitionsNameTheFirstAndCountTheRest)
{
    earlierRun();
    QStringList statements {QStringLiteral("INSERT INTO device VALUES(5, 1, 'Gone', NULL)"),
                            QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(5, 'gone-line', 0, 0, 4, 0, "
                                           "0, 0, NULL, NULL, 0)")};
    for (int k = 0; k < 40; ++k)
        statements << QStringLiteral("INSERT INTO line_array_component VALUES(%1, 5, 'gone-box-%2', 0, 0, 0)")
                          .arg(6 + k)
                          .arg(k, 2, 10, QLatin1Char('0'));
    ASSERT_TRUE(onWorkingDatabase(statements).isNull());
    QStringList seen;
    recordShownTexts(seen);
    makeWindow();
    pressOpenWem();
    ASSERT_EQ(seen.size(), 1);
    const QString &text = seen.first();
    EXPECT_TRUE(text.contains(QStringLiteral("installed: gone-line, gone-box-00, gone-box-01, gone-box-02, gone-box-03, "
                                             "gone-box-04, gone-box-05, gone-box-06, gone-box-07, gone-box-08 and 31 "
                                             "more. These")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("gone-box-09"))) << text.toStdString();
    ASSERT_NE(window->systemWindow(), nullptr);
}

TEST_F(OpenSystemWindowTest, MissingSpeakerDefinitionsOpenTheProjectWithAWarningNamingThem)
{
    earlierRun();
    ASSERT_TRUE(onWorkingDatabase(
                    {QStringLiteral("INSERT INTO device VALUES(5, 1, 'Gone', NULL)"),
                     QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(5, 'gone-line', 0, 0, 4, 0, 0, 0, "
                                    "NULL, NULL, 0)"),
                     QStringLiteral("INSERT INTO line_array_component VALUES(6, 5, 'gone-frame', 0, 0, 0)"),
                     QStringLiteral("INSERT INTO line_array_component VALUES(7, 5, 'gone-box', 0, 0, 0)")})
                    .isNull());
    makeWindow();
    pressOpenWem();
    ASSERT_EQ(dialogs.titles(), QStringList({"Speaker Definitions Missing"}));
    EXPECT_EQ(dialogs.shown.first().icon, QMessageBox::Warning);
    for (const char *id : {"gone-line", "gone-frame", "gone-box"})
        EXPECT_TRUE(dialogs.shown.first().text.contains(QLatin1String(id))) << dialogs.shown.first().text.toStdString();
    ASSERT_NE(window->systemWindow(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))));
    window.reset();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(workingProjectName(), QStringLiteral("Earlier work"));
    EXPECT_EQ(
        onWorkingDatabase({QStringLiteral("SELECT count(*) FROM line_array_component WHERE device_id=5")}).toInt(), 2);
}

// A window the user had maximised comes back maximised when it is opened again after a close or from the task bar;
// WEM, which stores its window state as it closes, also at the next start.
TEST_F(OpenSystemWindowTest, AWindowLeftMaximisedComesBackMaximised)
{
    const struct
    {
        const char *name;
        const char *button;
        std::function<QWidget *(const ZubManagerWindow *)> opened;
    } kinds[] = {
        {"WEM", "openSystemButton", [](const ZubManagerWindow *w) -> QWidget * { return w->systemWindow(); }},
        {"designer project", "openDeveloperButton",
         [](const ZubManagerWindow *w) -> QWidget * { return w->developerWindow(); }},
    };
    const struct
    {
        const char *name;
        std::function<void(QWidget *)> putAway;
    } routes[] = {
        {"closed", [](QWidget *w) { w->close(); }},
        {"minimised", [](QWidget *w) { w->showMinimized(); }},
    };
    makeWindow();
    for (const auto &kind : kinds) {
        auto *button = window->findChild<QPushButton *>(QLatin1String(kind.button));
        ASSERT_NE(button, nullptr) << kind.name;
        button->click();
        QWidget *opened = kind.opened(window.get());
        ASSERT_NE(opened, nullptr) << kind.name;
        for (const auto &route : routes) {
            opened->showMaximized();
            route.putAway(opened);
            button->click();
            EXPECT_TRUE(opened->isVisible()) << kind.name << ", " << route.name;
            EXPECT_FALSE(opened->isMinimized()) << kind.name << ", " << route.name;
            EXPECT_TRUE(opened->isMaximized()) << kind.name << ", " << route.name;
        }
    }

    window->systemWindow()->close();
    window.reset();
    TestSupport::drainDeferredDeletes();
    makeWindow();
    pressOpenWem();
    ASSERT_NE(window->systemWindow(), nullptr);
    EXPECT_TRUE(window->systemWindow()->isMaximized());
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.titles().join(QLatin1Char(',')).toStdString();
}

} // namespace
