// Whether a database file is held by another program.

#include "sql/sqlitefile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cctype>

namespace {

// What the other program does with the file while it is asked about.
enum class Hold { Nothing, Reading, Writing, Exclusive };

// One row of the table below. `hold` matters only when `content` is empty, since only then is a
// connection opened that can hold a lock.
struct LockCase
{
    const char *name;
    QByteArray content; // empty: a database made by SQLite; "-": no file at all
    Hold hold;
    // The expected answer: a reader alone does not count as holding the file, while a write
    // reservation (BEGIN IMMEDIATE) already does, before anything is written.
    bool locked;
};

class SqliteFileLockTest : public testing::TestWithParam<LockCase>
{
};

TEST_P(SqliteFileLockTest, TellsAHeldDatabaseFromAFreeOrDamagedOne)
{
    const LockCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("project"));
    const QString holder = QStringLiteral("lock-holder");
    {
        // The inner block destroys this handle before removeDatabase(), which must not run while a
        // QSqlDatabase object still refers to the connection.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        if (c.content.isEmpty()) {
            other.setDatabaseName(path);
            ASSERT_TRUE(other.open());
            QSqlQuery query(other);
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE t (a INTEGER)")));
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO t VALUES (1)")));
            // Indexed by the order of Hold, so the two must change together. Nothing maps to a
            // null pointer: the INSERT has committed by itself and leaves no lock.
            const char *statements[] = {nullptr, "BEGIN; SELECT a FROM t", "BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"};
            if (const char *statement = statements[int(c.hold)]) {
                // QSQLITE runs one statement per exec(), so the Reading text is split into BEGIN
                // and SELECT. The open transaction keeps the shared lock after `query` goes out of
                // scope, which happens before the check.
                for (const QString &part : QString::fromLatin1(statement).split(QStringLiteral("; "))) {
                    ASSERT_TRUE(query.exec(part)) << query.lastError().text().toStdString();
                }
                if (c.hold == Hold::Reading) {
                    ASSERT_TRUE(query.next());
                }
            }
        } else if (c.content != "-") {
            // The file closes at the end of this branch, which flushes its buffer, so the check
            // sees the full content.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.content), c.content.size());
        }
        EXPECT_EQ(SqliteFile::isLockedElsewhere(path, 0), c.locked) << c.name;
        EXPECT_EQ(QFile::exists(path), c.content != "-") << "asking makes no file";
        if (other.isOpen()) {
            // Whatever the other program held is still its own.
            QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
            other.close();
        }
    }
    QSqlDatabase::removeDatabase(holder);
}

INSTANTIATE_TEST_SUITE_P(
    SqliteFile, SqliteFileLockTest,
    testing::Values(LockCase {"free", QByteArray(), Hold::Nothing, false},
                    LockCase {"read by another program", QByteArray(), Hold::Reading, false},
                    LockCase {"written by another program", QByteArray(), Hold::Writing, true},
                    LockCase {"held exclusively by another program", QByteArray(), Hold::Exclusive, true},
                    LockCase {"no file", QByteArrayLiteral("-"), Hold::Nothing, false},
                    LockCase {"no database", QByteArray(4096, 'x'), Hold::Nothing, false},
                    LockCase {"too short for a database", QByteArrayLiteral("\0"), Hold::Nothing, false}),
    [](const testing::TestParamInfo<LockCase> &info) {
        // GoogleTest wants unique names made of letters, digits and underscores: "no file" becomes
        // "no_file".
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
