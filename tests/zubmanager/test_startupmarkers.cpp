#include "managerwindowfixture.h"

#include "support/filesizelimit.h"
#include "support/showntext.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"

#include <QLabel>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace {

class StartupMarkerTest : public ManagerWindowTest
{
protected:
    // A working project from an earlier start, and the marker of a start that did not complete.
    QByteArray crashedStart()
    {
        makeWindow();
        window.reset();
        EXPECT_TRUE(touch(marker(QStringLiteral("dev"))));
        return contentOf(projectFile());
    }
    QString startupTitle() const { return QCoreApplication::applicationName() + QStringLiteral(" Startup Problem"); }
    static void rememberProject()
    {
        QSettings settings;
        settings.setValue(QStringLiteral("projectFnam"), QStringLiteral("/home/someone/work.zubp"));
        settings.setValue(QStringLiteral("isProjectDirty"), true);
        settings.setValue(QStringLiteral("dddUploadFnam"), QStringLiteral("/kept"));
    }
};

TEST_F(StartupMarkerTest, RetryKeepsTheDatabaseAndDumpsNothing)
{
    const QByteArray before = crashedStart();
    ASSERT_FALSE(before.isEmpty());
    dialogs.buttons = QStringList {QStringLiteral("Retry Starting without Reset")};
    makeWindow();
    ASSERT_EQ(dialogs.titles(), QStringList {startupTitle()});
    EXPECT_TRUE(dialogs.shown.at(0).text.startsWith(
        QStringLiteral("It seems that %1 software couldn't complete startup").arg(QCoreApplication::applicationName())));
    EXPECT_EQ(contentOf(projectFile()), before);
    EXPECT_FALSE(QDir(desktopDir()).exists());
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("dev"))));
}

TEST_F(StartupMarkerTest, ResetDumpsUnderTheFirstFreeNameAndForgetsTheProject)
{
    // The desktop folder does not exist before the first dump.
    ASSERT_FALSE(QDir(desktopDir()).exists());
    const QString names[] = {QStringLiteral("ZUB RESCUE DUMP"), QStringLiteral("ZUB RESCUE DUMP (1)"),
                             QStringLiteral("ZUB RESCUE DUMP (2)")};
    for (const QString &name : names) {
        const QByteArray before = crashedStart();
        // SQLite's journal of the dumped database goes along with it.
        ASSERT_TRUE(touch(projectFile() + QStringLiteral("-journal"), "journal of " + name.toUtf8()));
        rememberProject();
        dialogs.shown.clear();
        dialogs.buttons = QStringList {QStringLiteral("Reset Application State")};
        makeWindow();
        ASSERT_EQ(dialogs.titles(), QStringList {startupTitle()}) << name.toStdString();
        EXPECT_EQ(contentOf(desktopFile(name)), before) << name.toStdString();
        EXPECT_EQ(contentOf(desktopFile(name + QStringLiteral("-journal"))), "journal of " + name.toUtf8());
        EXPECT_FALSE(QFile::exists(projectFile() + QStringLiteral("-journal")));
        // A fresh working database took the dumped one's place.
        EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
        QSettings settings;
        EXPECT_FALSE(settings.contains(QStringLiteral("projectFnam")));
        EXPECT_FALSE(settings.contains(QStringLiteral("isProjectDirty")));
        EXPECT_TRUE(settings.contains(QStringLiteral("dddUploadFnam")));
        window.reset();
    }
}

// A journal of an earlier dump whose database was taken away: the new dump must not be paired with it, and its own
// journal must not stay behind with the fresh working database.
TEST_F(StartupMarkerTest, ResetSkipsANameWhoseJournalIsTaken)
{
    const QByteArray before = crashedStart();
    ASSERT_TRUE(touch(projectFile() + QStringLiteral("-journal"), "journal of this start"));
    ASSERT_TRUE(touch(desktopFile(QStringLiteral("ZUB RESCUE DUMP-journal")), "journal of an earlier dump"));
    dialogs.buttons = QStringList {QStringLiteral("Reset Application State")};
    makeWindow();
    ASSERT_EQ(dialogs.titles(), QStringList {startupTitle()});
    EXPECT_FALSE(QFileInfo::exists(desktopFile(QStringLiteral("ZUB RESCUE DUMP"))));
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUB RESCUE DUMP-journal"))), "journal of an earlier dump");
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUB RESCUE DUMP (1)"))), before);
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUB RESCUE DUMP (1)-journal"))), "journal of this start");
    EXPECT_FALSE(QFile::exists(projectFile() + QStringLiteral("-journal")));
    EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
}

// A folder in a marker's place is no start that failed: it would offer a reset at every start, and the default
// answer would move the working database away each time. It stays, as it may be someone's.
TEST_F(StartupMarkerTest, AFolderInPlaceOfAMarkerOffersNoReset)
{
    Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    makeWindow();
    ASSERT_NE(window->makeScenarioDbManager(), nullptr);
    window.reset();
    const QByteArray before = contentOf(projectFile());
    for (const QString &suffix : {QStringLiteral("dev"), QStringLiteral("sce")}) {
        QFile::remove(marker(suffix));
        ASSERT_TRUE(QDir().mkpath(marker(suffix)));
    }
    dialogs.buttons = QStringList {QStringLiteral("Reset Application State"), QStringLiteral("Reset WEM State")};
    makeWindow();
    EXPECT_NE(window->makeScenarioDbManager(), nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.titles().join(", ").toStdString();
    EXPECT_EQ(contentOf(projectFile()), before);
    EXPECT_TRUE(QFileInfo::exists(ScenarioDbManager::standardProjectFnam()));
    EXPECT_FALSE(QDir(desktopDir()).exists());
    for (const QString &suffix : {QStringLiteral("dev"), QStringLiteral("sce")})
        EXPECT_TRUE(QFileInfo(marker(suffix)).isDir()) << suffix.toStdString();
}

TEST_F(StartupMarkerTest, UnreadableDatabaseIsDumpedAndReplaced)
{
    QByteArray garbage(4096, '\0');
    QRandomGenerator generator(19);
    for (char &byte : garbage)
        byte = char(generator.bounded(256));
    ASSERT_TRUE(touch(projectFile(), garbage));
    makeWindow();
    ASSERT_EQ(dialogs.titles(),
              QStringList {QCoreApplication::applicationName() + QStringLiteral(" Application State Unreadable")});
    EXPECT_TRUE(dialogs.shown.at(0).text.contains(QStringLiteral("\"ZUB RESCUE DUMP\"")));
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUB RESCUE DUMP"))), garbage);
    EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
    EXPECT_NE(contentOf(projectFile()), garbage);
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("dev"))));
}

TEST_F(StartupMarkerTest, AnUnreadableDatabaseNamesTheDumpItIsWrittenTo)
{
    ASSERT_TRUE(QDir().mkpath(desktopDir()));
    ASSERT_TRUE(touch(desktopFile(QStringLiteral("ZUB RESCUE DUMP")), "an earlier dump"));
    const QByteArray garbage(4096, 'x');
    ASSERT_TRUE(touch(projectFile(), garbage));
    makeWindow();
    ASSERT_EQ(dialogs.shown.size(), 1);
    // The user is to find this start's dump, not the earlier one.
    EXPECT_TRUE(dialogs.shown.at(0).text.contains(QStringLiteral("\"ZUB RESCUE DUMP (1)\"")))
        << dialogs.shown.at(0).text.toStdString();
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUB RESCUE DUMP (1)"))), garbage);
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUB RESCUE DUMP"))), "an earlier dump");
}

TEST_F(StartupMarkerTest, FailedDumpSaysWhereTheDatabaseStays)
{
    // A file where the desktop folder should be: neither the folder nor the dump can be made.
    const QByteArray before = crashedStart();
    ASSERT_TRUE(touch(desktopDir(), "not a folder"));
    rememberProject();
    dialogs.buttons = QStringList {QStringLiteral("Reset Application State")};
    makeWindow();
    ASSERT_EQ(dialogs.titles(),
              QStringList({startupTitle(), QCoreApplication::applicationName() + QStringLiteral(" Rescue Dump Failed")}));
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(projectFile())) << dialogs.shown.at(1).text.toStdString();
    EXPECT_EQ(contentOf(projectFile()), before);
    EXPECT_EQ(contentOf(desktopDir()), "not a folder");
    // The database that stays is still the remembered project, with its unsaved changes: forgetting them would let
    // the next project command replace it without asking.
    QSettings settings;
    EXPECT_EQ(settings.value(QStringLiteral("projectFnam")).toString(), QStringLiteral("/home/someone/work.zubp"));
    EXPECT_TRUE(settings.value(QStringLiteral("isProjectDirty")).toBool());
}

// A desktop on another drive than the data folder takes a copy of the working database. A disk that fills up while
// the copy's last part is written must not leave a cut dump as the only copy of the work: the database stays, the
// failure is reported, and no partial dump is left on the desktop.
TEST_F(StartupMarkerTest, ADumpOntoAnotherDriveIsCompleteBeforeTheDatabaseGoes)
{
    // The desktop folder is a link to a folder on another drive.
    QTemporaryDir otherDrive(QStringLiteral("/dev/shm/quorlin-desktop-XXXXXX"));
    ASSERT_TRUE(otherDrive.isValid());
    ASSERT_TRUE(QFile::link(otherDrive.path(), desktopDir()));
    const QString desktop = desktopDir();
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    struct stat data;
    struct stat other;
    ASSERT_EQ(::stat(QFile::encodeName(dataDir()).constData(), &data), 0);
    ASSERT_EQ(::stat(QFile::encodeName(otherDrive.path()).constData(), &other), 0);
    if (data.st_dev == other.st_dev)
        GTEST_SKIP() << "/dev/shm is on the drive of the test's home";
    const QString dump = QDir(desktop).filePath(QStringLiteral("ZUB RESCUE DUMP"));
    const QString failedTitle = QCoreApplication::applicationName() + QStringLiteral(" Rescue Dump Failed");

    const struct
    {
        const char *name;
        qint64 journalBytes; // of a journal beside the database, larger than it; 0: none
        qint64 missingBytes; // of the last file copied; 0: room for all
    } cases[] = {{"room for the whole dump", 0, 0},
                 {"disk full in the last part", 0, 512},
                 {"room for the database but not for its journal", 1 << 20, 512}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = crashedStart();
        ASSERT_GT(before.size(), c.missingBytes);
        const QString journal = projectFile() + QStringLiteral("-journal");
        if (c.journalBytes > 0) {
            ASSERT_GT(c.journalBytes - c.missingBytes, before.size());
            ASSERT_TRUE(touch(journal, QByteArray(int(c.journalBytes), 'j')));
        }
        rememberProject();
        std::unique_ptr<FileSizeLimit> limit;
        if (c.missingBytes > 0) {
            const qint64 last = c.journalBytes > 0 ? c.journalBytes : before.size();
            limit = std::make_unique<FileSizeLimit>(rlim_t(last - c.missingBytes));
            ASSERT_TRUE(limit->isActive());
        }
        dialogs.shown.clear();
        dialogs.buttons = QStringList {QStringLiteral("Reset Application State")};
        dialogs.beforeAnswer = [&limit, failedTitle](QMessageBox *box) {
            if (box->windowTitle() == failedTitle)
                limit.reset();
        };
        makeWindow();
        limit.reset();
        QSettings settings;
        if (c.missingBytes == 0) {
            EXPECT_EQ(dialogs.titles(), QStringList {startupTitle()});
            EXPECT_EQ(contentOf(dump), before);
            EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
            EXPECT_FALSE(settings.contains(QStringLiteral("projectFnam")));
        } else {
            EXPECT_EQ(dialogs.titles(), QStringList({startupTitle(), failedTitle}));
            EXPECT_EQ(contentOf(projectFile()), before);
            EXPECT_FALSE(QFileInfo::exists(dump));
            EXPECT_EQ(QDir(desktop).entryList(QDir::Files | QDir::Hidden), QStringList());
            EXPECT_TRUE(settings.value(QStringLiteral("isProjectDirty")).toBool());
        }
        window.reset();
        QFile::remove(dump);
        QFile::remove(journal);
    }
}

// The working database went after the crash (removed by hand): there is nothing to dump, the reset still forgets the
// remembered project, and no failure is reported.
TEST_F(StartupMarkerTest, ResetWithoutAWorkingDatabaseForgetsTheProjectWithoutAFailure)
{
    crashedStart();
    ASSERT_TRUE(QFile::remove(projectFile()));
    rememberProject();
    dialogs.buttons = QStringList {QStringLiteral("Reset Application State")};
    makeWindow();
    EXPECT_EQ(dialogs.titles(), QStringList {startupTitle()});
    QSettings settings;
    EXPECT_FALSE(settings.contains(QStringLiteral("projectFnam")));
    EXPECT_FALSE(settings.contains(QStringLiteral("isProjectDirty")));
    EXPECT_FALSE(QFileInfo::exists(desktopFile(QStringLiteral("ZUB RESCUE DUMP"))));
    EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
}

// A home folder named with characters that look like markup: the failure box shows both paths as they are.
TEST_F(StartupMarkerTest, FailedDumpShowsThePathsAsTheyAre)
{
    const QString home = m_home.filePath(QStringLiteral("<b>Home</b> & <A>"));
    ASSERT_TRUE(QDir().mkpath(home));
    const EnvironmentGuard homeGuard("HOME", QFile::encodeName(home));
    crashedStart();
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    ASSERT_TRUE(desktop.startsWith(home));
    ASSERT_TRUE(touch(desktop, "not a folder"));
    QStringList seen;
    dialogs.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    dialogs.buttons = QStringList {QStringLiteral("Reset Application State")};
    makeWindow();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(1).toStdString(),
              QStringLiteral("The rescue file could not be written to \"%1\". The application state stays in \"%2\".")
                  .arg(QDir(desktop).filePath(QStringLiteral("ZUB RESCUE DUMP")), projectFile())
                  .toStdString());
    // Closed while the home is still the test's.
    window.reset();
}

// A file in place of the data folder or of one of its parents: no working database can be opened there, and there
// is none to dump. The box names the folder at fault and claims no reset or dump; the remembered project stays, and
// the developer window, which would edit a database that never opened, is refused.
TEST_F(StartupMarkerTest, AnUnusableDataFolderIsNamedAndNothingIsDumped)
{
    const QString above = QFileInfo(dataDir()).absolutePath();
    for (const QString &blocked : {dataDir(), above}) {
        SCOPED_TRACE(blocked.toStdString());
        ASSERT_TRUE(QFile::remove(above) || QDir(above).removeRecursively());
        ASSERT_TRUE(touch(blocked, "not a folder"));
        rememberProject();
        dialogs.shown.clear();
        makeWindow();
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.titles().join(", ").toStdString();
        const QString text = dialogs.shown.at(0).text;
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(dataDir()))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("dump"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("reset"), Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(desktopDir()));
        EXPECT_EQ(contentOf(blocked), "not a folder");
        QSettings settings;
        EXPECT_EQ(settings.value(QStringLiteral("projectFnam")).toString(), QStringLiteral("/home/someone/work.zubp"));
        EXPECT_TRUE(settings.value(QStringLiteral("isProjectDirty")).toBool());

        dialogs.shown.clear();
        window->openDeveloper();
        EXPECT_EQ(window->developerWindow(), nullptr);
        ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.titles().join(", ").toStdString();
        EXPECT_TRUE(dialogs.shown.at(0).text.contains(QDir::toNativeSeparators(dataDir())))
            << dialogs.shown.at(0).text.toStdString();
        window.reset();
    }
}

// An unreadable working database that could not be dumped stays in place: the developer window must not run on it,
// where every change would be lost, but say where the database is.
TEST_F(StartupMarkerTest, AnUnreadableDatabaseThatStaysRefusesTheDeveloperWindow)
{
    const QByteArray garbage(4096, 'x');
    ASSERT_TRUE(touch(projectFile(), garbage));
    ASSERT_TRUE(touch(desktopDir(), "not a folder"));
    makeWindow();
    ASSERT_EQ(dialogs.titles(),
              QStringList({QCoreApplication::applicationName() + QStringLiteral(" Application State Unreadable"),
                           QCoreApplication::applicationName() + QStringLiteral(" Rescue Dump Failed")}));
    dialogs.shown.clear();
    window->openDeveloper();
    EXPECT_EQ(window->developerWindow(), nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.titles().join(", ").toStdString();
    EXPECT_TRUE(dialogs.shown.at(0).text.contains(QDir::toNativeSeparators(projectFile())))
        << dialogs.shown.at(0).text.toStdString();
    EXPECT_EQ(contentOf(projectFile()), garbage);
}

// A working database that another program holds locked is neither damaged nor from a newer version: it is not moved
// away and replaced by an empty one. The box says where it is and why it stays; the remembered project, and the
// marker of a start that did not complete, stay for a start once it is free; the developer window, which could store
// nothing, is refused.
TEST_F(StartupMarkerTest, AWorkingDatabaseLockedByAnotherProgramIsNamedAndKept)
{
    const QString inUse = QCoreApplication::applicationName() + QStringLiteral(" Application State In Use");
    for (const bool crashedBefore : {false, true}) {
        SCOPED_TRACE(crashedBefore ? "after a start that did not complete" : "after a normal run");
        const QByteArray before = crashedStart();
        if (!crashedBefore) {
            ASSERT_TRUE(QFile::remove(marker(QStringLiteral("dev"))));
        }
        rememberProject();
        dialogs.shown.clear();
        dialogs.buttons = QStringList {QStringLiteral("Retry Starting without Reset")};
        {
            ExclusiveSqliteLock lock(projectFile());
            ASSERT_TRUE(lock.isHeld());
            makeWindow();
            const QStringList expected = crashedBefore ? QStringList {startupTitle(), inUse} : QStringList {inUse};
            ASSERT_EQ(dialogs.titles(), expected);
            const QString text = dialogs.shown.last().text;
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(projectFile()))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("in use"))) << text.toStdString();

            dialogs.shown.clear();
            window->openDeveloper();
            EXPECT_EQ(window->developerWindow(), nullptr);
            ASSERT_EQ(dialogs.shown.size(), 1) << dialogs.titles().join(", ").toStdString();
            EXPECT_TRUE(dialogs.shown.at(0).text.contains(QStringLiteral("in use")))
                << dialogs.shown.at(0).text.toStdString();
            window.reset();
        }
        EXPECT_EQ(contentOf(projectFile()), before);
        EXPECT_FALSE(QFileInfo::exists(desktopDir()));
        EXPECT_EQ(QFile::exists(marker(QStringLiteral("dev"))), crashedBefore);
        QSettings settings;
        EXPECT_EQ(settings.value(QStringLiteral("projectFnam")).toString(), QStringLiteral("/home/someone/work.zubp"));
        EXPECT_TRUE(settings.value(QStringLiteral("isProjectDirty")).toBool());
    }
    // Once the other program has let go, the next start opens the project as it was.
    dialogs.shown.clear();
    makeWindow();
    EXPECT_EQ(dialogs.titles(), QStringList {startupTitle()});
    EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
}

TEST_F(StartupMarkerTest, DesignerDatabaseIsGuardedLikeTheProject)
{
    Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    makeWindow();
    // The designer's working database of an earlier start.
    ASSERT_NE(window->makeScenarioDbManager(), nullptr);
    QFile::remove(marker(QStringLiteral("sce")));
    const struct
    {
        bool marker;
        QByteArray content; // empty: the database of the last start
        QStringList buttons;
        QStringList titles;
        const char *dump; // empty: none
    } cases[] = {
        {false, {}, {}, {}, ""},
        {true, {}, {QStringLiteral("Retry Starting without Reset")}, {QStringLiteral("WEM Startup Problem")}, ""},
        {true, {}, {QStringLiteral("Reset WEM State")}, {QStringLiteral("WEM Startup Problem")}, "ZUBSYSTEM RESCUE DUMP"},
        {false, QByteArray(64, 'x'), {}, {QStringLiteral("WEM State Unreadable")}, "ZUBSYSTEM RESCUE DUMP (1)"},
    };
    for (const auto &c : cases) {
        if (c.marker) {
            ASSERT_TRUE(touch(marker(QStringLiteral("sce"))));
        }
        if (!c.content.isEmpty()) {
            ASSERT_TRUE(touch(ScenarioDbManager::standardProjectFnam(), c.content));
        }
        const QByteArray before = contentOf(ScenarioDbManager::standardProjectFnam());
        dialogs.shown.clear();
        dialogs.buttons = c.buttons;
        const std::shared_ptr<ScenarioDbManager> db = window->makeScenarioDbManager();
        EXPECT_EQ(dialogs.titles(), c.titles);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->fileState(), 0);
        if (*c.dump) {
            EXPECT_EQ(contentOf(desktopFile(QLatin1String(c.dump))), before) << c.dump;
            // The box of an unreadable database names the dump it is written to.
            if (!c.content.isEmpty()) {
                EXPECT_TRUE(dialogs.shown.value(0).text.contains(QStringLiteral("\"%1\"").arg(QLatin1String(c.dump))))
                    << dialogs.shown.value(0).text.toStdString();
            }
        } else {
            EXPECT_EQ(contentOf(ScenarioDbManager::standardProjectFnam()), before);
        }
        // The marker stays until the next start of the main window.
        EXPECT_TRUE(QFile::exists(marker(QStringLiteral("sce"))));
        QFile::remove(marker(QStringLiteral("sce")));
    }
}

} // namespace
