// What interrupted saves leave beside a database file, and when it goes.

#include "support/sqlfixture.h"

#include "sql/sqlitebackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A save of another running instance: the partial copy, held open with the lock a save holds.
class RunningSave
{
public:
    explicit RunningSave(const QString &copy)
        : m_fd(::open(QFile::encodeName(copy).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~RunningSave() { end(); }
    RunningSave(const RunningSave &) = delete;
    RunningSave &operator=(const RunningSave &) = delete;

    bool isLocked() const { return m_locked; }
    void end()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_locked = false;
};

class SqliteBackupTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        open(QStringLiteral("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES(1);"));
    }

    QString at(const QString &name) const { return m_dir.filePath(name); }

    bool touch(const QString &name) const
    {
        QFile file(at(name));
        return file.open(QIODevice::WriteOnly) && file.write("partial") == 7;
    }

    // The file at the path is a database holding what the fixture's database holds.
    static void expectHoldsTheSavedRow(const QString &path)
    {
        QSqlDatabase saved = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("saved"));
        {
            saved.setDatabaseName(path);
            ASSERT_TRUE(saved.open());
            QSqlQuery query(saved);
            ASSERT_TRUE(query.exec(QStringLiteral("SELECT a FROM t")) && query.next());
            EXPECT_EQ(query.value(0).toInt(), 1);
        }
        saved = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("saved"));
    }
};

TEST_F(SqliteBackupTest, ASaveRemovesWhatKilledSavesOfItsTargetLeftButNeverACopyBeingWritten)
{
    const QString target = at(QStringLiteral("saved.db"));
    const QStringList stale {QStringLiteral(".saved.db.saving-0123abcd"),
                             QStringLiteral(".saved.db.saving-0123abcd-journal"),
                             QStringLiteral(".saved.db.saving-fedcba98-journal")};
    const QStringList others {QStringLiteral(".other.db.saving-0123abcd"), QStringLiteral(".saved.db.saving-12345"),
                              QStringLiteral(".saved.db.saving-0123ABCD"), QStringLiteral("saved.db.saving-0123abcd"),
                              QStringLiteral(".saved.db.saving-0123abcd.bak")};
    for (const QString &name : stale + others)
        ASSERT_TRUE(touch(name)) << name.toStdString();
    const QString writing = QStringLiteral(".saved.db.saving-00c0ffee");
    RunningSave running(at(writing));
    ASSERT_TRUE(running.isLocked());

    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));

    for (const QString &name : stale)
        EXPECT_FALSE(QFile::exists(at(name))) << name.toStdString();
    for (const QString &name : others + QStringList {writing})
        EXPECT_TRUE(QFile::exists(at(name))) << name.toStdString();

    // Once its writer has gone, the copy is a leftover too.
    running.end();
    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));
    EXPECT_FALSE(QFile::exists(at(writing)));
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(at(name))) << name.toStdString();
}

TEST_F(SqliteBackupTest, ASaveLeavesNoCopyBehindWhetherItSucceedsOrFails)
{
    const QString target = at(QStringLiteral("saved.db"));
    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));
    // A file that is no database is not replaced.
    const QString notADatabase = at(QStringLiteral("notes.db"));
    ASSERT_TRUE(touch(QStringLiteral("notes.db")));
    EXPECT_FALSE(SqliteBackup::saveTo(m_db, notADatabase));
    const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : left)
        EXPECT_FALSE(name.contains(QStringLiteral(".saving-"))) << name.toStdString();
}

TEST_F(SqliteBackupTest, AFileWhoseNameLeavesNoRoomForTheCopysSuffixIsSaved)
{
    // 250 bytes: a legal name, to which ".saving-XXXXXXXX-journal" could not be added.
    const QString name = QString(123, QChar(0x00fc)) + QStringLiteral(".wem");
    ASSERT_EQ(name.toUtf8().size(), 250);
    const QString target = at(name);
    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));
    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".saving-")),
              QStringList());
    expectHoldsTheSavedRow(target);
}

// Folder and file names are the user's: one holding what looks like a place marker is saved where it says.
class SqliteBackupPlaceMarkerName : public SqliteBackupTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(SqliteBackupPlaceMarkerName, IsSavedInThatFolderUnderThatName)
{
    const QString relative = QString::fromUtf8(GetParam());
    const QString target = at(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));

    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));
    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));

    const QDir folder = QFileInfo(target).absoluteDir();
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".saving-")), QStringList());
    expectHoldsTheSavedRow(target);
}

INSTANTIATE_TEST_SUITE_P(Data, SqliteBackupPlaceMarkerName,
                         ::testing::Values("Show %1/saved.db", "Show %2/saved.db", "Tour %3/saved.db",
                                           "50%1 %2/saved.db", "Show %1.db", "%2 and %3.db"));

// Another instance opening the file at the moment of a save reads it inside a short transaction. The save waits
// for that reader to finish instead of reporting the file as locked.
TEST_F(SqliteBackupTest, ASaveWaitsForAnotherInstanceThatIsReadingTheTarget)
{
    const QString target = at(QStringLiteral("saved.db"));
    ASSERT_TRUE(SqliteBackup::saveTo(m_db, target));
    ASSERT_TRUE(QSqlQuery(m_db).exec(QStringLiteral("UPDATE t SET a = 2;")));
    const QByteArray file = target.toUtf8();

    std::atomic<bool> started {false};
    std::atomic<bool> reading {false};
    std::atomic<bool> saveEnded {false};
    std::thread reader([&] {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // A read inside a transaction holds the file's shared lock until the transaction ends.
        reading = sqlite3_exec(db, "BEGIN; SELECT a FROM t;", nullptr, nullptr, nullptr) == SQLITE_OK;
        started = true;
        // The reader finishes once the save is waiting for it: a writer waiting for readers lets no new one in.
        while (!saveEnded) {
            sqlite3 *probe = nullptr;
            sqlite3_open_v2(file.constData(), &probe, SQLITE_OPEN_READONLY, nullptr);
            const int probed = sqlite3_exec(probe, "SELECT a FROM t;", nullptr, nullptr, nullptr);
            sqlite3_close(probe);
            if (probed == SQLITE_BUSY)
                break;
            std::this_thread::yield();
        }
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    while (!started)
        std::this_thread::yield();
    const bool saved = reading && SqliteBackup::saveTo(m_db, target);
    saveEnded = true;
    reader.join();
    ASSERT_TRUE(reading);
    EXPECT_TRUE(saved);

    QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
    {
        copy.setDatabaseName(target);
        ASSERT_TRUE(copy.open());
        QSqlQuery query(copy);
        ASSERT_TRUE(query.exec(QStringLiteral("SELECT a FROM t")) && query.next());
        EXPECT_EQ(query.value(0).toInt(), saved ? 2 : 1);
    }
    copy = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

} // namespace
