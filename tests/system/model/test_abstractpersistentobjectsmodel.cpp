/*
 * Checks how a model of row objects follows its table: which rows it inserts and removes, which
 * objects it keeps, and what it does when a read fails. Tests change the table behind the model's
 * back with setTable, then call updateCache, which signals the difference between the listed and
 * the stored ids. The blocks common to both lists decide what stays, so they are also compared
 * with a slow search written out here. Kept objects are compared by address, so one made anew for
 * the same id counts as an error.
 */
#include "itemsmodel.h"

#include "designerfixture.h"
#include "support/logcapture.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace {

using Block = AbstractPersistentObjectsModel::Block;

// The plain definition: try every pair of starts, keep the first longest run in scan order (a first, then b),
// and recurse on both sides.
void bruteForceBlocks(const QVector<int> &a, int alo, int ahi, const QVector<int> &b, int blo, int bhi,
                      std::vector<Block> &out)
{
    // Start in a, start in b and length of the longest run found so far.
    int bi = 0, bj = 0, bk = 0;
    for (int i = alo; i < ahi; ++i)
        for (int j = blo; j < bhi; ++j) {
            int k = 0;
            while (i + k < ahi && j + k < bhi && a[i + k] == b[j + k])
                ++k;
            // Of equally long runs the one that starts first in a wins, then the one first in b.
            // For {5, 6} and {6, 5} both runs have length 1, and the 5 at a 0, b 1 is kept over
            // the 6 at a 1, b 0.
            if (k > bk || (k == bk && k > 0 && (i < bi || (i == bi && j < bj)))) {
                bi = i;
                bj = j;
                bk = k;
            }
        }
    if (bk == 0)
        return;
    // Recursing into the left part before adding the block, and into the right part after it,
    // gives the blocks in ascending order in both lists.
    bruteForceBlocks(a, alo, bi, b, blo, bj, out);
    out.emplace_back(bi, bj, bk);
    bruteForceBlocks(a, bi + bk, ahi, b, bj + bk, bhi, out);
}

class PersistentObjectsModelTest : public DesignerFixture<ItemsModel>
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        open("CREATE TABLE item(id INTEGER PRIMARY KEY, pos_x REAL NOT NULL, name TEXT, extra TEXT);"
             "CREATE TABLE side(id INTEGER PRIMARY KEY, value INTEGER);");
        model = std::make_unique<ItemsModel>(m_db);
    }

    // Replaces every row without telling the model, which lists the old ones until updateCache or
    // reload. Each %1 becomes the id: 3 gives the row 3, 3.5, 'n3'.
    void setTable(const QVector<int> &ids)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec("DELETE FROM item;"));
        for (int id : ids)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO item VALUES(%1, %1.5, 'n%1', NULL);").arg(id)));
    }
    QVector<int> listedIds() const
    {
        QVector<int> ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids << model->idByRow(r);
        return ids;
    }
};

struct UpdateCase
{
    QVector<int> before;
    QVector<int> after;
    // Each block is its start in before, its start in after and its length. From {1, 2, 3, 4} to
    // {1, 3, 4, 5}, {0, 0, 1} keeps the 1 and {2, 1, 2} keeps 3 and 4.
    std::vector<Block> blocks;
    // (first, last) of each removal and insertion, in the order they happen
    QVector<QPair<int, int>> removals;
    // Row numbers hold at the moment of the signal: in that example row 1 is removed first, which
    // leaves three rows, so the 5 comes in at row 3.
    QVector<QPair<int, int>> insertions;
    QVector<int> keptIds;
};

class UpdateCacheTest : public PersistentObjectsModelTest, public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(UpdateCacheTest, AppliesTheSmallestDifferenceAndKeepsUnchangedObjects)
{
    const UpdateCase &c = GetParam();
    setTable(c.before);
    model->reload();
    EXPECT_EQ(AbstractPersistentObjectsModel::commonBlocks(c.before, c.after), c.blocks);
    // Rows come in id order, so a reordering can only be checked as blocks.
    if (!std::is_sorted(c.after.begin(), c.after.end()))
        return;
    std::map<int, AbstractPersistentObject *> objects;
    for (int r = 0; r < model->rowCount(); ++r) {
        model->object(r)->get("extra"); // fills the cache, which must survive
        objects[model->idByRow(r)] = model->object(r);
    }

    setTable(c.after);
    QVector<QPair<int, int>> removals, insertions;
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved,
            [&](const QModelIndex &, int first, int last) { removals << qMakePair(first, last); });
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
            [&](const QModelIndex &, int first, int last) { insertions << qMakePair(first, last); });
    SqlStatementCounter counter(m_db);
    model->updateCache();

    EXPECT_EQ(listedIds(), c.after);
    EXPECT_EQ(removals, c.removals);
    EXPECT_EQ(insertions, c.insertions);
    for (int id : c.keptIds) {
        auto *kept = static_cast<ItemObject *>(model->object(model->rowById(id)));
        EXPECT_EQ(kept, objects[id]) << id;
        EXPECT_EQ(kept->selected, QStringList({""})) << id; // read once before, not again
    }
    EXPECT_EQ(counter.count("SELECT"), 1);
}

// Filling an empty list or emptying a full one has no common block, so its three rows come or go
// in a single signal over rows 0 to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCacheTest,
    ::testing::Values(UpdateCase{{1, 2, 3, 4}, {1, 3, 4, 5}, {{0, 0, 1}, {2, 1, 2}}, {{1, 1}}, {{3, 3}}, {1, 3, 4}},
                      UpdateCase{{}, {4, 5, 6}, {}, {}, {{0, 2}}, {}},
                      UpdateCase{{4, 5, 6}, {}, {}, {{0, 2}}, {}, {}},
                      UpdateCase{{1, 2, 3}, {3, 1, 2}, {{0, 1, 2}}, {{3, 3}}, {{0, 0}}, {1, 2}},
                      UpdateCase{{5, 6}, {6, 5}, {{0, 1, 1}}, {{2, 2}}, {{0, 0}}, {5}}));

TEST_F(PersistentObjectsModelTest, RandomEditsMatchTheDefinitionOfCommonBlocks)
{
    // The fixed seed repeats the same lists in every run, so a round number printed by a failure
    // can be found again.
    QRandomGenerator random(4711);
    for (int round = 0; round < 60; ++round) {
        QVector<int> a;
        // Up to 24 values, drawn only from 1 to 11, tend to repeat, which brings runs of equal
        // length and so tests the choice between them.
        for (int i = 0, n = int(random.bounded(25)); i < n; ++i)
            a << int(random.bounded(1, 12));
        QVector<int> b = a;
        for (int e = 0, n = int(random.bounded(6)); e < n; ++e) {
            const int op = int(random.bounded(3));
            if (op == 0 && !b.isEmpty())
                b.remove(int(random.bounded(b.size())));
            else if (op == 1)
                b.insert(int(random.bounded(b.size() + 1)), int(random.bounded(1, 12)));
            else if (b.size() > 1) {
                std::swap(b[int(random.bounded(b.size()))], b[int(random.bounded(b.size()))]);
            }
        }
        std::vector<Block> expected;
        bruteForceBlocks(a, 0, a.size(), b, 0, b.size(), expected);
        EXPECT_EQ(AbstractPersistentObjectsModel::commonBlocks(a, b), expected) << round;
    }
}

TEST_F(PersistentObjectsModelTest, RandomTableEditsKeepTheObjectsOfUnchangedRows)
{
    QRandomGenerator random(815);
    QVector<int> ids;
    for (int id = 1; id <= 30; ++id)
        ids << id;
    setTable(ids);
    model->reload();
    // New ids are higher than all earlier ones and never reused, so next stays in ascending order,
    // which is the order the model lists.
    int nextId = 31;
    for (int round = 0; round < 20; ++round) {
        std::map<int, AbstractPersistentObject *> before;
        for (int r = 0; r < model->rowCount(); ++r)
            before[model->idByRow(r)] = model->object(r);
        QVector<int> next;
        for (int id : ids)
            if (random.bounded(5) != 0) {
                next << id;
            }
        for (int n = int(random.bounded(4)); n > 0; --n)
            next << nextId++;
        setTable(next);
        model->updateCache();
        ASSERT_EQ(listedIds(), next) << round;
        for (int id : next) {
            if (before.count(id)) {
                EXPECT_EQ(model->object(model->rowById(id)), before[id]) << id;
            }
        }
        ids = next;
    }
}

TEST_F(PersistentObjectsModelTest, AValueChangeSignalsTheObjectsRowAndOneDataChangeOverIt)
{
    setTable({3, 8});
    model->reload();
    QSignalSpy changed(model.get(), &AbstractPersistentObjectsModel::objectChanged);
    QSignalSpy data(model.get(), &QAbstractItemModel::dataChanged);
    model->object(1)->set("name", "other");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.at(0).at(1).toString(), "name");
    ASSERT_EQ(data.count(), 1);
    EXPECT_EQ(data.at(0).at(0).toModelIndex(), model->index(1, 0));
    EXPECT_EQ(data.at(0).at(1).toModelIndex(), model->index(1, 2));
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), "other");
    EXPECT_TRUE(model->flushPendingSaves());
}

TEST_F(PersistentObjectsModelTest, RowsOutOfRangeGiveNoObject)
{
    setTable({3, 8});
    model->reload();
    for (int row : {-1, 2}) {
        EXPECT_EQ(model->object(row), nullptr);
        EXPECT_EQ(model->idByRow(row), -1);
    }
    EXPECT_EQ(model->rowById(99), -1);
    LogCapture log;
    EXPECT_FALSE(model->data(QModelIndex()).isValid());
    EXPECT_TRUE(log.contains("Failed finding data for index"));
}

TEST_F(PersistentObjectsModelTest, DroppedObjectsAreDeletedThroughTheEventLoop)
{
    setTable({1, 2});
    model->reload();
    // A QPointer turns null when its object is destroyed, so it can tell when the deletion happens
    // without touching a dead object.
    QPointer<AbstractPersistentObject> dropped = model->object(1);
    setTable({1});
    model->updateCache();
    EXPECT_FALSE(dropped.isNull()); // still alive for the slot that may be running
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(dropped.isNull());
}

TEST_F(PersistentObjectsModelTest, ARowThatCannotBeToldLeavesNoResetOrInsertionOpen)
{
    setTable({1, 2});
    model->reload();
    model->unknownIds = {7};
    setTable({1, 2, 7});
    QSignalSpy aboutToInsert(model.get(), &QAbstractItemModel::rowsAboutToBeInserted);
    // Both calls have to throw before they begin an insertion or a reset: Qt needs each begin to
    // be followed by its end, and an exception in between would leave attached views in a
    // half-changed state.
    EXPECT_THROW(model->updateCache(), ProjectDataInconsistency);
    EXPECT_THROW(model->reload(), ProjectDataInconsistency);
    EXPECT_EQ(aboutToInsert.count(), 0);
    EXPECT_EQ(listedIds(), QVector<int>({1, 2}));
    // The model still works once the row is understood.
    model->unknownIds.clear();
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    model->updateCache();
    EXPECT_EQ(listedIds(), QVector<int>({1, 2, 7}));
    EXPECT_EQ(inserted.count(), 1);
}

TEST_F(PersistentObjectsModelTest, AFailingReadChangesNoRow)
{
    setTable({1, 2});
    model->reload();
    QSqlQuery(m_db).exec("DROP TABLE item;");
    LogCapture log;
    // A table that cannot be read must not pass for an empty one, which would remove both rows.
    EXPECT_THROW(model->updateCache(), DbSelectFailed);
    EXPECT_EQ(model->rowCount(), 2);
}

} // namespace
