/*
 * Checks an object that stands for one database row and the rows joined to it: when it reads them,
 * which changes it announces, and how its delayed saves behave when SQL fails. A change goes into
 * the object first and stays pending until a later save, a flush of the model or carryOutSqlNow
 * writes it. The tests therefore compare the object's value with the stored one, and add triggers
 * that make chosen statements fail.
 */
#include "itemsmodel.h"

#include "designerfixture.h"
#include "support/logcapture.h"
#include "support/eventloop.h"

#include <QSignalSpy>
#include <QSqlQuery>

namespace {

// Both items have a side row with the same id, whose reference lets SQLite refuse to delete the
// item. The work table refers to nothing and takes rows of its own.
const char *const Schema = "PRAGMA foreign_keys=ON;"
                           "CREATE TABLE item(id INTEGER PRIMARY KEY, pos_x REAL NOT NULL, name TEXT, extra TEXT);"
                           "CREATE TABLE side(id INTEGER PRIMARY KEY REFERENCES item(id), value INTEGER);"
                           "CREATE TABLE work(id INTEGER PRIMARY KEY, note TEXT);"
                           "INSERT INTO item VALUES(1, 0.5, 'one', 'x1');"
                           "INSERT INTO item VALUES(2, 1.5, 'two', 'x2');"
                           "INSERT INTO side VALUES(1, 10);"
                           "INSERT INTO side VALUES(2, 20);";

class PersistentObjectTest : public DesignerFixture<ItemsModel>
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        openWithForeignKeys(QString::fromLatin1(Schema));
        model = std::make_unique<ItemsModel>(m_db);
        model->reload();
        ASSERT_EQ(model->rowCount(), 2);
    }
    // RAISE(ABORT) undoes the refused statement but leaves the surrounding transaction open, so
    // earlier statements vanish only if the tested code rolls back. The trigger is named after the
    // table, as in fail_side, so that a test can drop it.
    void failUpdatesOf(const QString &table)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE UPDATE ON %1 BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END;")
                               .arg(table)));
    }
    void failInsertsInto(const QString &table)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER failins_%1 BEFORE INSERT ON %1 BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END;")
                               .arg(table)));
    }
    // The insert runs when the returned function is called, not here, and a failure leaves it as
    // an exception. It captures the fixture, so it must be called within the test.
    std::function<void()> insertWork(int id)
    {
        return [this, id] {
            QSqlQuery q(m_db);
            q.prepare("INSERT INTO work VALUES(?, 'done');");
            q.addBindValue(id);
            SqlHelper::execOrThrow(q);
        };
    }
    bool awaitStored(const QString &sql, const QVariant &value)
    {
        return TestSupport::waitUntil([&] { return stored(sql) == value; }, TestSupport::WillHappenMs);
    }
};

TEST_F(PersistentObjectTest, SettingTheCurrentValueRunsBothHooksButSignalsAndSavesNothing)
{
    ItemObject *o = model->item(0);
    QSignalSpy changed(o, &AbstractPersistentObject::somethingChanged);
    o->set("pos_x", 0.5);
    EXPECT_EQ(o->prepared, 1);
    EXPECT_EQ(o->finished, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(o->isSavePending());
}

TEST_F(PersistentObjectTest, SeveralChangesGiveOneSaveOfTheLastValue)
{
    ItemObject *o = model->item(0);
    SqlStatementCounter counter(m_db);
    // Running the event loop after each change gives a save that is due at once the chance to
    // happen in between; it must still be pending after the last change.
    for (double v : {2.0, 3.0, 4.0}) {
        o->set("pos_x", v);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(o->isSavePending());
    ASSERT_TRUE(awaitStored("SELECT pos_x FROM item WHERE id=1", 4.0));
    EXPECT_EQ(o->saves, 1);
    EXPECT_EQ(counter.count("UPDATE"), 2); // own row and joined row, once
    EXPECT_FALSE(o->isSavePending());
}

TEST_F(PersistentObjectTest, AChangeAnnouncesTheKeyAndTheComputedKeysThatFollowIt)
{
    ItemObject *o = model->item(1);
    QSignalSpy changed(o, &AbstractPersistentObject::somethingChanged);
    o->set("pos_x", 7.0);
    QStringList keys;
    for (const auto &args : changed)
        keys << args.at(0).toString();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"calc.br_x", "calc.fl_x", "pos_x"}));
    EXPECT_DOUBLE_EQ(o->get("calc.br_x").toDouble(), 8.0);
}

TEST_F(PersistentObjectTest, AJoinedPrefixIsSelectedOnceAndServedFromTheCacheAfterwards)
{
    ItemObject *o = model->item(1);
    SqlStatementCounter counter(m_db);
    EXPECT_EQ(o->get("side.value").toInt(), 20);
    EXPECT_EQ(o->get("side.id").toInt(), 2);
    // The first key loads the whole side row, so the id and even a column that does not exist are
    // answered without a second SELECT.
    EXPECT_EQ(o->get("side.missing"), QVariant());
    EXPECT_EQ(o->selected, QStringList({"side"}));
    EXPECT_EQ(counter.count("SELECT"), 1);
}

TEST_F(PersistentObjectTest, AColumnBeyondTheBasicOnesReadsTheFullRowOnce)
{
    ItemObject *o = model->item(0);
    SqlStatementCounter counter(m_db);
    // Column 1 is held from the load and costs no statement. Column 2 makes the object read its
    // full row, which then also serves column 3, the key extra and the invalid value for column 9.
    EXPECT_EQ(o->getByColId(1).toDouble(), 0.5);
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(o->getByColId(2).toString(), "one");
    EXPECT_EQ(o->getByColId(3).toString(), "x1");
    EXPECT_EQ(o->get("extra").toString(), "x1");
    EXPECT_EQ(o->getByColId(9), QVariant());
    EXPECT_EQ(o->selected, QStringList({""}));
    EXPECT_EQ(counter.count("SELECT"), 1);
}

TEST_F(PersistentObjectTest, AKeyOfThreePartsReadsThePrefixAndTheSecondPart)
{
    ItemObject *o = model->item(0);
    EXPECT_EQ(o->get("side.value.ignored").toInt(), 10);
    EXPECT_EQ(o->get("nothing.value"), QVariant());
}

TEST_F(PersistentObjectTest, CarryOutSqlNowStoresThePendingChangeWithTheWork)
{
    ItemObject *o = model->item(0);
    o->set("side.value", 11);
    SqlStatementCounter counter(m_db);
    ASSERT_TRUE(o->carryOutSqlNow(insertWork(1)));
    EXPECT_FALSE(o->isSavePending());
    EXPECT_EQ(stored("SELECT value FROM side WHERE id=1").toInt(), 11);
    EXPECT_EQ(stored("SELECT note FROM work WHERE id=1").toString(), "done");
    // One BEGIN and one COMMIT show that the side update and the inserted work row share a
    // transaction, so neither can be stored without the other.
    EXPECT_EQ(counter.count("BEGIN"), 1);
    EXPECT_EQ(counter.count("COMMIT"), 1);
}

TEST_F(PersistentObjectTest, FailingWorkStoresNeitherAndKeepsTheChangePending)
{
    ItemObject *o = model->item(0);
    o->set("side.value", 12);
    failInsertsInto("work");
    LogCapture log;
    EXPECT_FALSE(o->carryOutSqlNow(insertWork(1)));
    // After the rollback the database holds the old 10 and the object the new 12; the change has
    // to stay pending, or the two would never agree again.
    EXPECT_EQ(stored("SELECT value FROM side WHERE id=1").toInt(), 10);
    EXPECT_FALSE(stored("SELECT note FROM work WHERE id=1").isValid());
    EXPECT_EQ(o->get("side.value").toInt(), 12);
    // The rolled-back change is not forgotten: the next flush stores it.
    EXPECT_TRUE(o->isSavePending());
    EXPECT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(stored("SELECT value FROM side WHERE id=1").toInt(), 12);
}

TEST_F(PersistentObjectTest, AnyDataLayerExceptionRollsBackAndReportsFailure)
{
    ItemObject *o = model->item(0);
    o->set("pos_x", 9.0);
    LogCapture log;
    // The work throws without running any SQL, so the rollback must follow from the exception and
    // not from a failed statement.
    const bool ok = o->carryOutSqlNow([] { throw ProjectDataInconsistency("broken rows"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(stored("SELECT pos_x FROM item WHERE id=1").toDouble(), 0.5);
    // The connection is out of the transaction: a new one can begin.
    EXPECT_TRUE(m_db.transaction());
    m_db.rollback();
    EXPECT_TRUE(o->isSavePending());
}

TEST_F(PersistentObjectTest, ARolledBackSaveStaysPendingAndIsSavedByTheNextFlush)
{
    ItemObject *o = model->item(1);
    // Only the item's name changes, yet the save writes the joined row too, so a trigger on side
    // is enough to make it fail.
    failUpdatesOf("side");
    o->set("name", "renamed");
    LogCapture log;
    EXPECT_FALSE(model->flushPendingSaves());
    EXPECT_TRUE(log.contains(QtCriticalMsg, "refused"));
    EXPECT_EQ(stored("SELECT name FROM item WHERE id=2").toString(), "two"); // own row rolled back too
    EXPECT_TRUE(o->isSavePending());
    QSqlQuery(m_db).exec("DROP TRIGGER fail_side;");
    EXPECT_TRUE(model->flushPendingSaves());
    EXPECT_EQ(stored("SELECT name FROM item WHERE id=2").toString(), "renamed");
    EXPECT_FALSE(o->isSavePending());
}

TEST_F(PersistentObjectTest, RemoveDeletesTheRowAndTheModelDropsIt)
{
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSqlQuery(m_db).exec("DELETE FROM side WHERE id=1;");
    model->item(0)->remove();
    EXPECT_FALSE(stored("SELECT id FROM item WHERE id=1").isValid());
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->idByRow(0), 2);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
}

TEST_F(PersistentObjectTest, AFailingRemovalKeepsTheRowAndTheObject)
{
    // The joined row still refers to the item, so foreign keys refuse the deletion.
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    LogCapture log;
    // The row may leave the model only after the database has deleted it, or a stored item would
    // no longer be listed.
    model->item(0)->remove();
    EXPECT_TRUE(stored("SELECT id FROM item WHERE id=1").isValid());
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(removed.count(), 0);
}

} // namespace
