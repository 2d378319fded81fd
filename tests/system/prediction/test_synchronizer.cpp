/*
 * Checks that a Synchronizer keeps maps from model objects to view items in step with the device
 * model. A test adopts one or two recording maps, provokes a change through SQL, a property or a
 * direct slot call, and compares what the maps counted. SQL alone changes nothing in the maps: the
 * model has to notice it through updateCache or reload. Removed device objects live on until
 * deferred deletes are drained, so a row can be gone while its object and item still exist.
 */
#include "system/model/amplifierobject.h"
#include "system/prediction/synchronizedmap.h"

#include "system/model/projectfixture.h"

#include <QPointer>
#include <QSqlQuery>

#include <set>

namespace {

// A view item that knows whether it is still alive.
struct TestItem
{
    // Keeps a reference to the owner's set, not a copy, so the set must outlive the item: the
    // destructor erases from it.
    explicit TestItem(std::set<const TestItem *> &alive)
        : alive(alive)
    {
        alive.insert(this);
    }
    ~TestItem() { alive.erase(this); }

    std::set<const TestItem *> &alive;
    QString name;
    int updates = 0;
};

// Records what the synchroniser asks of a map.
template <typename Object>
class RecordingMap : public SynchronizedMap<Object, TestItem>
{
public:
    // An empty key list makes each key relevant, so a map built without one is updated by any
    // property change of its objects.
    RecordingMap(bool deferReplot, QStringList relevantKeys = {})
        : SynchronizedMap<Object, TestItem>(deferReplot)
        , relevantKeys(std::move(relevantKeys))
    {
    }

    // The items go before the set they report to.
    ~RecordingMap() override { this->clear(); }

    // Clears the records only. Items, the alive set and each item's own update count stay, so size
    // and lifetime checks still describe the map's present content.
    void forget()
    {
        created = 0;
        replots = 0;
        finishes.clear();
        updatedObjects.clear();
    }

    QStringList relevantKeys; // empty: every key
    std::set<const TestItem *> alive;
    int created = 0;
    int replots = 0;
    QList<bool> finishes;
    QList<QObject *> updatedObjects;

    // Notes the flag and then hands over to the base, whose own finishing work must still run for
    // the replot counts to mean anything.
    void finish(bool structureChanged) override
    {
        finishes << structureChanged;
        SynchronizedMap<Object, TestItem>::finish(structureChanged);
    }

protected:
    // Hands a bare new item to the base map, which holds it from then on. The alive set shows from
    // outside whether the map has really deleted it.
    TestItem *createItem(Object *) override
    {
        ++created;
        return new TestItem(alive);
    }
    bool isRelevantKey(const QString &key) override { return relevantKeys.isEmpty() || relevantKeys.contains(key); }
    // Records the object even when there is no item for it, so a needless call shows up in
    // updatedObjects. Copying the name lets a test see that the item got the current value, not
    // just that a call came.
    void update(Object *object, TestItem *item) override
    {
        updatedObjects << object;
        if (item) {
            item->name = object->name();
            ++item->updates;
        }
    }
    void replot() override { ++replots; }
};

using MatrixMap = RecordingMap<VirtualMatrixObject>;
using AmplifierMap = RecordingMap<AmplifierObject>;

class SynchronizerTest : public ProjectFixture
{
protected:
    // The synchroniser was built on the fixture's model, so it goes before the base fixture tears
    // down.
    void TearDown() override
    {
        sync.reset();
        ProjectFixture::TearDown();
    }

    // Splits at each semicolon, so no SQL text here may hold one inside a quoted value. A failed
    // assertion leaves this helper only; the calling test runs on.
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        for (const QString &statement : sql.split(';', Qt::SkipEmptyParts))
            ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
    }
    // Looks the row up afresh on each call, so after a reload the same id gives the new object.
    DeviceObject *device(int id) const { return model->deviceObject(model->rowById(id)); }

    // The first call creates the synchroniser and later calls reuse it, so several maps can watch
    // one model. Adoption fills the map and counts as work; forget drops those counts, leaving a
    // test with only what happens afterwards.
    template <typename Map>
    std::shared_ptr<Map> adopt(std::shared_ptr<Map> map)
    {
        if (!sync)
            sync = std::make_unique<Synchronizer>(model.get(), nullptr);
        sync->adoptMap(map);
        map->forget();
        return map;
    }

    std::unique_ptr<Synchronizer> sync;
};

TEST_F(SynchronizerTest, AdoptingAMapFillsItAtOnce)
{
    openProject("INSERT INTO device VALUES(3, 0, 'Amp A', NULL);");
    auto map = std::make_shared<MatrixMap>(false);
    // Adopts by hand because adopt would erase the very counts this test is about.
    sync = std::make_unique<Synchronizer>(model.get(), nullptr);
    sync->adoptMap(map);
    EXPECT_EQ(map->size(), 1);
    ASSERT_NE(map->item(device(1)), nullptr);
    EXPECT_EQ(map->item(device(1))->name, "Virtual Matrix");
    EXPECT_EQ(map->item(device(3)), nullptr);
    EXPECT_EQ(map->finishes, QList<bool>({true}));
    EXPECT_EQ(map->replots, 1);
}

TEST_F(SynchronizerTest, InsertedRowsGiveItemsForTheMatchingObjectsInOneBatch)
{
    // Leaves one amplifier and no matrix, so the matrix map starts empty and what it creates later
    // comes from the insertion alone.
    openProject("DELETE FROM device; INSERT INTO device VALUES(10, 0, 'Amp Z', NULL);");
    auto matrices = adopt(std::make_shared<MatrixMap>(false));
    exec("INSERT INTO device VALUES(1, 0, 'Amp A', NULL);"
         "INSERT INTO device VALUES(2, 2, 'Matrix', NULL);"
         "INSERT INTO device VALUES(3, 0, 'Amp C', NULL);");
    model->updateCache();
    ASSERT_EQ(model->rowCount(), 4);

    EXPECT_EQ(matrices->created, 1);
    EXPECT_EQ(matrices->size(), 1);
    ASSERT_NE(matrices->item(device(2)), nullptr);
    // Three new rows, one of them a matrix, end in one finish with false and, as this map is not
    // deferred, one replot.
    EXPECT_EQ(matrices->finishes, QList<bool>({false}));
    EXPECT_EQ(matrices->replots, 1);

    // One connection: one update per change.
    matrices->forget();
    device(2)->set("name", "Renamed");
    EXPECT_EQ(matrices->updatedObjects, QList<QObject *>({device(2)}));
    EXPECT_EQ(matrices->item(device(2))->name, "Renamed");
    // The objects no map took are not connected.
    device(1)->set("name", "Amp A2");
    EXPECT_EQ(matrices->updatedObjects.size(), 1);
}

TEST_F(SynchronizerTest, RowsThatNoMapTakesFinishNoMap)
{
    openProject();
    auto matrices = adopt(std::make_shared<MatrixMap>(false));
    auto deferred = adopt(std::make_shared<MatrixMap>(true));
    exec("INSERT INTO device VALUES(5, 0, 'Amp A', NULL); INSERT INTO device VALUES(6, 0, 'Amp B', NULL);");
    // Both maps take matrices and both new rows are amplifiers. With nothing created, neither map
    // may be finished or redrawn, whether deferred or not.
    model->updateCache();
    for (const auto &map : {matrices, deferred}) {
        EXPECT_EQ(map->created, 0);
        EXPECT_TRUE(map->finishes.isEmpty());
        EXPECT_EQ(map->replots, 0);
    }
}

TEST_F(SynchronizerTest, AResetRefillsEveryMapAndRedrawsOnlyTheUndeferred)
{
    openProject("INSERT INTO device VALUES(3, 0, 'Amp A', NULL);");
    auto matrices = adopt(std::make_shared<MatrixMap>(false));
    auto deferred = adopt(std::make_shared<AmplifierMap>(true));
    ASSERT_EQ(matrices->size(), 1);
    ASSERT_EQ(deferred->size(), 1);
    const TestItem *before = matrices->item(device(1)).get();

    exec("DELETE FROM device;");
    model->reload();

    EXPECT_EQ(matrices->size(), 0);
    EXPECT_EQ(deferred->size(), 0);
    EXPECT_TRUE(matrices->alive.empty());
    EXPECT_TRUE(deferred->alive.empty());
    // A reset that leaves no objects finishes both maps with false. That flag redraws the
    // undeferred map but not the deferred one.
    EXPECT_EQ(matrices->finishes, QList<bool>({false}));
    EXPECT_EQ(deferred->finishes, QList<bool>({false}));
    EXPECT_EQ(matrices->replots, 1);
    EXPECT_EQ(deferred->replots, 0);

    // A reset with rows gives new items for the new objects.
    exec("INSERT INTO device VALUES(1, 2, 'Virtual Matrix', NULL);");
    matrices->forget();
    model->reload();
    ASSERT_EQ(matrices->size(), 1);
    EXPECT_EQ(matrices->created, 1);
    // The flag follows the refill: false above, where the table was empty, and true here, where
    // one item was created.
    EXPECT_EQ(matrices->finishes, QList<bool>({true}));
    EXPECT_NE(matrices->item(device(1)).get(), before);
}

TEST_F(SynchronizerTest, DestroyingAnObjectRemovesItsItemAndFinishesEveryMap)
{
    openProject("INSERT INTO dsp VALUES(4, 130, NULL, NULL); INSERT INTO device VALUES(3, 0, 'Amp A', 4);");
    auto matrices = adopt(std::make_shared<MatrixMap>(true));
    auto amplifiers = adopt(std::make_shared<AmplifierMap>(false));
    ASSERT_EQ(amplifiers->alive.size(), 1u);

    exec("DELETE FROM device WHERE id=3;");
    // The item belongs to the object's lifetime, not to the row's. Until the deferred delete runs,
    // the map keeps its item and no finish is reported.
    model->updateCache();
    // The row goes at once, its object with the event loop.
    EXPECT_EQ(amplifiers->size(), 1);
    EXPECT_TRUE(amplifiers->finishes.isEmpty());
    TestSupport::drainDeferredDeletes();

    EXPECT_EQ(amplifiers->size(), 0);
    EXPECT_TRUE(amplifiers->alive.empty());
    EXPECT_EQ(matrices->size(), 1);
    EXPECT_EQ(matrices->alive.size(), 1u);
    EXPECT_EQ(amplifiers->finishes, QList<bool>({true}));
    // The matrix map lost nothing, yet it is finished with true as well, and that redraws it
    // although it is deferred.
    EXPECT_EQ(matrices->finishes, QList<bool>({true}));
    EXPECT_EQ(amplifiers->replots, 1);
    EXPECT_EQ(matrices->replots, 1);
}

TEST_F(SynchronizerTest, ASecondInsertionReportReplacesTheItemAndKeepsOneConnection)
{
    openProject();
    auto matrices = adopt(std::make_shared<MatrixMap>(false));
    const TestItem *first = matrices->item(device(1)).get();
    const int row = model->rowById(1);

    // Reports a row the map already took during adoption, as a repeated insertion signal would.
    // The old item must be replaced, not joined by a second.
    sync->onObjectAdded(QModelIndex(), row, row);

    EXPECT_EQ(matrices->created, 1);
    EXPECT_EQ(matrices->size(), 1);
    EXPECT_EQ(matrices->alive.size(), 1u);
    EXPECT_EQ(matrices->alive.count(first), 0u);
    matrices->forget();
    device(1)->set("name", "Once");
    // Were the object connected a second time, this one change would be recorded twice.
    EXPECT_EQ(matrices->updatedObjects.size(), 1);
    EXPECT_EQ(matrices->item(device(1))->updates, 2); // made, then this change
    EXPECT_EQ(matrices->replots, 1);
}

TEST_F(SynchronizerTest, OnlyRelevantKeysUpdateAndRedraw)
{
    openProject("INSERT INTO dsp VALUES(4, 130, NULL, NULL); INSERT INTO device VALUES(3, 0, 'Amp A', 4);");
    // One map cares for "name" alone and redraws at once; the other takes each key but is
    // deferred. Both hold the same amplifier, so one change shows both rules side by side.
    auto named = adopt(std::make_shared<AmplifierMap>(false, QStringList{"name"}));
    auto deferred = adopt(std::make_shared<AmplifierMap>(true));
    DeviceObject *amp = device(3);

    amp->set("dsp.active_preset_id", 65539);
    EXPECT_TRUE(named->updatedObjects.isEmpty());
    EXPECT_EQ(named->replots, 0);
    EXPECT_EQ(deferred->updatedObjects.size(), 1); // every key matters to it, but it redraws itself
    EXPECT_EQ(deferred->replots, 0);

    amp->set("name", "Delay line");
    EXPECT_EQ(named->updatedObjects, QList<QObject *>({amp}));
    EXPECT_EQ(named->item(amp)->name, "Delay line");
    EXPECT_EQ(named->replots, 1);

    named->forget();
    deferred->forget();
    // updateAll passes over the key filter and updates each item once. It causes a single replot
    // for the undeferred map and none for the deferred one.
    named->updateAll();
    deferred->updateAll();
    EXPECT_EQ(named->updatedObjects.size(), 1);
    EXPECT_EQ(named->replots, 1);
    EXPECT_EQ(deferred->updatedObjects.size(), 1);
    EXPECT_EQ(deferred->replots, 0);
}

TEST_F(SynchronizerTest, AChangeOfAnObjectDroppedByAResetUpdatesNothing)
{
    openProject();
    auto matrices = adopt(std::make_shared<MatrixMap>(false));
    // A QPointer turns null when the object is deleted, so the test can tell an object that is
    // merely dropped from one that is gone.
    QPointer<DeviceObject> dropped = device(1);
    model->reload();
    ASSERT_FALSE(dropped.isNull()); // released with the event loop, still connected until then
    ASSERT_NE(device(1), dropped.data());
    matrices->forget();

    // The old object can still signal, but the map now belongs to its successor with the same id.
    // Neither an update nor a redraw may follow, and the successor's item keeps its name.
    dropped->set("name", "Ghost");

    EXPECT_TRUE(matrices->updatedObjects.isEmpty());
    EXPECT_EQ(matrices->replots, 0);
    EXPECT_EQ(matrices->item(device(1))->name, "Virtual Matrix");
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(dropped.isNull());
    // The late destruction of the old object must not take away the item made for the new one.
    EXPECT_EQ(matrices->size(), 1);
}

} // namespace
