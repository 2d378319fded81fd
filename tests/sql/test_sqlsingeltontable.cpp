/*
 * Checks a wrapper around a one-row table that caches column values, by comparing what it returns
 * with the statements run, the signals emitted, the messages logged and the row read directly.
 * Each test opens a database first and then makes the wrapper on the fixture's m_db. Together they
 * pin down when a value comes from the cache, when it is written, and when it is dropped so that
 * the next read goes to the database.
 */
#include "support/sqlfixture.h"

#include "preset/qelexception.h"
#include "sql/sqlsingeltontable.h"
#include "support/logcapture.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

const char *const OneRow = "CREATE TABLE scenario(a INTEGER, b TEXT, c REAL);"
                           "INSERT INTO scenario VALUES(1, 'one', 0.5);";

class SingeltonTableTest : public SqlFixture
{
protected:
    // Reads the column past the wrapper's cache. The name is pasted into the SQL because
    // identifiers cannot be bound; a failed query or an empty table gives an invalid QVariant.
    QVariant stored(const QString &column)
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT %1 FROM scenario").arg(column));
        return q.next() ? q.value(0) : QVariant();
    }
};

TEST_F(SingeltonTableTest, SetOfAnEqualValueRunsNothingAndADifferentOneWritesOnce)
{
    open(OneRow);
    SqlSingeltonTable table(m_db, "scenario");
    // Reading before the counter exists caches the 1, so the equal value set below can be compared
    // without running a statement.
    EXPECT_EQ(table.get("a").toInt(), 1);
    QSignalSpy changed(&table, &SqlSingeltonTable::somethingChanged);
    SqlStatementCounter counter(m_db);

    table.set("a", 1);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(changed.count(), 0);

    table.set("a", 2);
    EXPECT_EQ(counter.count(), 1);
    EXPECT_EQ(counter.count("UPDATE"), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "a");
    EXPECT_EQ(stored("a").toInt(), 2);

    // Without this the UPDATE above would still be counted. The write dropped the cached value, so
    // the first of the two reads runs the one SELECT and the second is served from the cache.
    counter.clear();
    EXPECT_EQ(table.get("a").toInt(), 2);
    EXPECT_EQ(table.get("a").toInt(), 2);
    EXPECT_EQ(counter.count("SELECT"), 1);
    EXPECT_EQ(counter.count(), 1);
}

TEST_F(SingeltonTableTest, BatchWritesDifferingColumnsInKeyOrderInOneStatement)
{
    struct Case
    {
        const char *name;
        // QMap sorts by key, so values listed as "b", "a" are still expected as "a", "b" in the
        // signals and in the SET list.
        QMap<QString, QVariant> values;
        QStringList signalled;
        int updates;
    };
    const Case cases[] = {
        {"all equal", {{"b", "one"}, {"a", 1}}, {}, 0},
        {"two changed", {{"b", "two"}, {"a", 5}}, {"a", "b"}, 1},
        {"one of two changed", {{"b", "one"}, {"c", 1.25}}, {"c"}, 1},
    };
    for (const Case &c : cases) {
        open(OneRow);
        {
            SqlSingeltonTable table(m_db, "scenario");
            QStringList signalled;
            // While a key is signalled, it has left the cache and later keys still hold their old values.
            QStringList seenAtSignal;
            QObject::connect(&table, &SqlSingeltonTable::somethingChanged, [&](const QString &column) {
                signalled << column;
                // Reading inside the handler means that a signal sent before the UPDATE would show
                // the old value and fail the comparison below.
                seenAtSignal << table.get(column).toString();
            });
            SqlStatementCounter counter(m_db);
            table.setBatch(c.values);
            // Counts UPDATE alone, because reads through get() may run SELECTs of their own.
            EXPECT_EQ(counter.count("UPDATE"), c.updates) << c.name;
            EXPECT_EQ(signalled, c.signalled) << c.name;
            for (const QString &column : c.signalled) {
                EXPECT_EQ(stored(column), c.values.value(column)) << c.name << column.toStdString();
                EXPECT_EQ(seenAtSignal.at(signalled.indexOf(column)), c.values.value(column).toString()) << c.name;
            }
            if (c.updates == 1) {
                const QString update = counter.statements().filter("UPDATE").value(0);
                // The driver names the positional values (:a, :bb, ...) in the text SQLite sees.
                QString pattern = "^UPDATE scenario SET " + c.signalled.join(" = :\\w+, ") + " = :\\w+;$";
                EXPECT_TRUE(QRegularExpression(pattern).match(update).hasMatch()) << update.toStdString();
            }
        }
        // Called by hand so that the next case can open a new database; GoogleTest calls it once
        // more after the test. The table and the counter are already destroyed by the end of the
        // block above.
        TearDown();
    }
}

TEST_F(SingeltonTableTest, AMissingColumnIsLoggedOnceAndCachedAsInvalid)
{
    open(OneRow);
    SqlSingeltonTable table(m_db, "scenario");
    LogCapture log;
    SqlStatementCounter counter(m_db);
    EXPECT_FALSE(table.get("missing").isValid());
    EXPECT_FALSE(table.get("missing").isValid());
    EXPECT_EQ(log.count(QtCriticalMsg), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to execute query."));
    // SQLite refuses an unknown column while preparing the statement, so the one attempt may not
    // be counted at all.
    EXPECT_LE(counter.count(), 1);
}

TEST_F(SingeltonTableTest, AFailedWriteIsWarnedAboutAndStillSignalled)
{
    open("CREATE TABLE scenario(a INTEGER NOT NULL, b TEXT); INSERT INTO scenario VALUES(1, 'x');");
    SqlSingeltonTable table(m_db, "scenario");
    QSignalSpy changed(&table, &SqlSingeltonTable::somethingChanged);
    LogCapture log;
    // A typed null is bound as SQL NULL, which the NOT NULL column refuses.
    table.set("a", QVariant(QVariant::Int));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, "NOT NULL")) << log.texts().join('\n').toStdString();
    log.clear();
    table.setBatch({{"a", QVariant(QVariant::Int)}, {"b", "y"}});
    // The spy still holds the signal from set(), so the two columns of the batch bring it from 1
    // to 3.
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(log.contains(QtWarningMsg, "NOT NULL"));
    // The next read shows what the database really holds.
    EXPECT_EQ(table.get("a").toInt(), 1);
    // Both columns went into one UPDATE that failed as a whole, so b keeps "x" although "y" alone
    // would have been accepted.
    EXPECT_EQ(table.get("b").toString(), "x");
}

TEST_F(SingeltonTableTest, CacheOrThrowReplacesCachedValuesOfTheListedColumns)
{
    open(OneRow);
    SqlSingeltonTable table(m_db, "scenario");
    EXPECT_EQ(table.get("a").toInt(), 1);
    EXPECT_EQ(table.get("b").toString(), "one");
    // Changes the row without the wrapper noticing, so its cached 1 and "one" are out of date.
    // Only a is reloaded and gives 9; b still gives "one", and neither read runs a statement.
    QSqlQuery(m_db).exec("UPDATE scenario SET a = 9, b = 'nine'");
    table.cacheOrThrow({"a"});
    SqlStatementCounter counter(m_db);
    EXPECT_EQ(table.get("a").toInt(), 9);
    EXPECT_EQ(table.get("b").toString(), "one");
    EXPECT_EQ(counter.count(), 0);
}

TEST_F(SingeltonTableTest, CacheOrThrowFailures)
{
    struct Case
    {
        const char *sql;
        QStringList columns;
        // Only the start of the message is compared; in the second case the error text after the
        // arrow is left open.
        QString expectedStart;
    };
    const Case cases[] = {
        {"CREATE TABLE scenario(a INTEGER);", {"a"}, "DB query failed: Singleton scenario contains no entry"},
        {OneRow, {"a", "nope"}, "DB query failed: SELECT a, nope FROM scenario; -> "},
    };
    for (const Case &c : cases) {
        open(c.sql);
        {
            SqlSingeltonTable table(m_db, "scenario");
            try {
                table.cacheOrThrow(c.columns);
                ADD_FAILURE() << c.sql;
            } catch (const DbSelectFailed &e) {
                EXPECT_TRUE(e.message().startsWith(c.expectedStart)) << e.what();
            }
        }
        TearDown();
    }
}

} // namespace
