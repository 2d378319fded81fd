/*
 * Runs the SQL helper functions against a small SQLite table and checks both the stored rows and
 * the reported failures. Each test starts from the same three rows, passes records or column lists
 * to the helper and mostly reads the outcome back through row(). Failing writes and multi-row
 * selects throw, while a failing single-row select only logs and returns a record without values.
 */
#include "support/sqlfixture.h"

#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "support/logcapture.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Inserted as 7, 3, 5, while sorting by id or by gain gives 3, 5, 7. The highest id is 7, so
// SQLite gives the next row without an id the number 8.
const char *const Schema = "CREATE TABLE gains(id INTEGER PRIMARY KEY, name TEXT, gain REAL);"
                           "INSERT INTO gains VALUES(7, 'seven', 1.5);"
                           "INSERT INTO gains VALUES(3, 'three', -2.0);"
                           "INSERT INTO gains VALUES(5, 'five', 0.0);";

// Each field takes its type from its value and starts out as generated, so the helper writes it
// unless a test clears that flag.
QSqlRecord record(const QList<QPair<QString, QVariant>> &fields)
{
    QSqlRecord r;
    for (const auto &f : fields) {
        QSqlField field(f.first, f.second.type());
        field.setValue(f.second);
        r.append(field);
    }
    return r;
}

class SqlHelperTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        open(QString::fromLatin1(Schema));
    }

    QSqlRecord row(int id) { return SqlHelper::selectSingleRow(m_db, "gains", {"id", "name", "gain"}, id); }
};

TEST_F(SqlHelperTest, UpdateWritesEveryNonKeyFieldOfTheKeyedRow)
{
    struct Case
    {
        int id;
        QString name;
        double gain;
    };
    // The values include an empty name, a zero gain and a text that looks like a QString place
    // marker, which must be stored unchanged.
    const Case cases[] = {{7, "Seven dB", -3.25}, {3, "", 0.0}, {5, "x%1y", 12.0}};
    for (const Case &c : cases) {
        SqlHelper::updateOrThrow(m_db, record({{"id", c.id}, {"name", c.name}, {"gain", c.gain}}), "gains");
        const QSqlRecord stored = row(c.id);
        EXPECT_EQ(stored.value("name").toString(), c.name) << c.id;
        EXPECT_DOUBLE_EQ(stored.value("gain").toDouble(), c.gain) << c.id;
    }
    // Rows of other ids are not touched.
    SqlHelper::updateOrThrow(m_db, record({{"id", 3}, {"gain", 9.0}}), "gains");
    EXPECT_DOUBLE_EQ(row(7).value("gain").toDouble(), -3.25);
    // The second update carried no name, so the empty one written by the loop is still there.
    EXPECT_EQ(row(3).value("name").toString(), QString());
}

TEST_F(SqlHelperTest, UpdateOfTheKeyAloneThrowsWithStatementAndError)
{
    // Caught by hand because the message matters: with only the key given, the SET list is empty
    // and SQLite rejects the statement.
    try {
        SqlHelper::updateOrThrow(m_db, record({{"id", 7}}), "gains");
        FAIL() << "no exception";
    } catch (const DbTransactionFailed &e) {
        const QString text = e.message();
        EXPECT_TRUE(text.startsWith("DB transaction failed: UPDATE gains SET  WHERE id=?; -> ")) << text.toStdString();
        // Longer than the fixed part means that the database's own error text follows it.
        EXPECT_GT(text.size(), QString("DB transaction failed: UPDATE gains SET  WHERE id=?; -> ").size());
    }
}

TEST_F(SqlHelperTest, InsertLeavesOutFieldsNotGeneratedAndReturnsTheNewId)
{
    QSqlRecord r = record({{"id", 1}, {"name", "new"}, {"gain", 4.5}});
    // A field not generated is left out of the statement, so the 1 in the record is ignored and
    // SQLite assigns 7 + 1 = 8.
    r.setGenerated("id", false);
    const int id = SqlHelper::insertOrThrow(m_db, r, "gains");
    EXPECT_EQ(id, 8);
    EXPECT_EQ(row(8).value("name").toString(), "new");
    EXPECT_TRUE(row(1).value("name").isNull());

    // With the id generated it is written as given.
    const int given = SqlHelper::insertOrThrow(m_db, record({{"id", 20}, {"name", "twenty"}, {"gain", 1.0}}), "gains");
    EXPECT_EQ(given, 20);
    EXPECT_EQ(row(20).value("name").toString(), "twenty");
}

TEST_F(SqlHelperTest, InsertOfAnExistingKeyThrows)
{
    EXPECT_THROW(SqlHelper::insertOrThrow(m_db, record({{"id", 7}, {"name", "dup"}}), "gains"), DbTransactionFailed);
    // The failed insert must leave the existing row as it was.
    EXPECT_EQ(row(7).value("name").toString(), "seven");
}

TEST_F(SqlHelperTest, SelectSingleRowOfAMissingIdGivesNullFieldsAndADebugLine)
{
    LogCapture log;
    const QSqlRecord r = row(42);
    // A missing row still gives a record with the requested columns, so callers have to look at
    // the values and not at the count.
    ASSERT_EQ(r.count(), 3);
    EXPECT_EQ(r.fieldName(1), "name");
    for (int i = 0; i < r.count(); ++i)
        EXPECT_TRUE(r.value(i).isNull()) << i;
    EXPECT_TRUE(log.contains(QtDebugMsg, "id 42 not found in \"gains\""));
}

TEST_F(SqlHelperTest, SelectSingleRowOfABadColumnGivesNoFieldsAndAWarning)
{
    LogCapture log;
    const QSqlRecord r = SqlHelper::selectSingleRow(m_db, "gains", {"id", "nonsense"}, 7);
    // Here the statement itself fails, so unlike for a missing id there are not even field names.
    EXPECT_EQ(r.count(), 0);
    EXPECT_TRUE(log.contains(QtWarningMsg, "failed:"));
}

TEST_F(SqlHelperTest, SelectAllOrdersByTheFirstColumn)
{
    QSqlQuery byId = SqlHelper::selectAllOrThrow(m_db, "gains", {"id", "name"});
    EXPECT_EQ(byId.lastQuery(), "SELECT id, name FROM gains ORDER BY id;");
    QList<int> ids;
    while (byId.next())
        ids << byId.value(0).toInt();
    EXPECT_EQ(ids, (QList<int> {3, 5, 7}));

    // The first column given sets the order: gains -2.0, 0.0 and 1.5 belong to ids 3, 5 and 7. The
    // id is now the second column, hence value(1).
    QSqlQuery byGain = SqlHelper::selectAllOrThrow(m_db, "gains", {"gain", "id"});
    QList<int> order;
    while (byGain.next())
        order << byGain.value(1).toInt();
    EXPECT_EQ(order, (QList<int> {3, 5, 7}));
}

TEST_F(SqlHelperTest, SelectAllOfAMissingTableThrowsWithStatementAndError)
{
    try {
        SqlHelper::selectAllOrThrow(m_db, "absent", {"id"});
        FAIL() << "no exception";
    } catch (const DbSelectFailed &e) {
        EXPECT_TRUE(e.message().startsWith("DB query failed: SELECT id FROM absent ORDER BY id; -> "));
        EXPECT_TRUE(e.message().contains("no such table")) << e.what();
    }
}

} // namespace
