// A designer list model of 2000 rows brought up to date after random edits of its table (removed rows, added rows,
// rows whose ids moved), beside the peer: difflib's matching blocks of the same id lists
// (bench/peers/matchingblocks.py, run once when python3 is on the path). The run also tells whether both found
// the same blocks.

#include "system/model/itemsmodel.h"

#include "pythonpeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Rows = 2000;

struct IdLists
{
    QVector<int> before;
    QVector<int> after;
};

// Old ids 1..Rows; the new list drops about one in ten, gains new ids at random places and moves a few runs.
const IdLists &idLists()
{
    static const IdLists lists = [] {
        QRandomGenerator random(2024);
        IdLists l;
        for (int id = 1; id <= Rows; ++id)
            l.before << id;
        int next = Rows + 1;
        for (int id : l.before) {
            if (random.bounded(10) == 0)
                continue;
            if (random.bounded(20) == 0)
                l.after << next++;
            l.after << id;
        }
        for (int m = 0; m < 5; ++m) {
            const int from = int(random.bounded(l.after.size() - 20));
            const QVector<int> run = l.after.mid(from, 10);
            l.after.remove(from, 10);
            const int to = int(random.bounded(l.after.size()));
            for (int i = 0; i < run.size(); ++i)
                l.after.insert(to + i, run.at(i));
        }
        return l;
    }();
    return lists;
}

QJsonArray toJson(const QVector<int> &ids)
{
    QJsonArray a;
    for (int id : ids)
        a.append(id);
    return a;
}

const QJsonObject &peerResult()
{
    static const QJsonObject result = runPythonPeer(
        QStringLiteral("matchingblocks.py"), 5,
        QJsonObject{{"old", toJson(idLists().before)}, {"new", toJson(idLists().after)}});
    return result;
}

// Adjacent blocks joined, as difflib reports them.
QJsonArray joined(const std::vector<AbstractPersistentObjectsModel::Block> &blocks)
{
    QJsonArray out;
    int i = -1, j = -1, k = 0;
    for (const auto &[bi, bj, bk] : blocks) {
        if (k > 0 && i + k == bi && j + k == bj) {
            k += bk;
            continue;
        }
        if (k > 0)
            out.append(QJsonArray{i, j, k});
        i = bi;
        j = bj;
        k = bk;
    }
    if (k > 0)
        out.append(QJsonArray{i, j, k});
    return out;
}

void setPeerCounters(benchmark::State &state, double oursUs)
{
    const double peerUs = peerResult().value(QLatin1String("us")).toDouble(-1);
    if (peerUs <= 0)
        return;
    state.counters["difflib_us"] = peerUs;
    state.counters["ratio_to_difflib"] = oursUs / peerUs;
    const auto blocks = AbstractPersistentObjectsModel::commonBlocks(idLists().before, idLists().after);
    state.counters["same_blocks_as_difflib"] = joined(blocks) == peerResult().value(QLatin1String("blocks")).toArray();
}

void BM_CommonBlocksOf2000Ids(benchmark::State &state)
{
    peerResult();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        benchmark::DoNotOptimize(AbstractPersistentObjectsModel::commonBlocks(idLists().before, idLists().after));
    setPeerCounters(state, double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations()));
}

// Reads its rows from one of two tables, so one file holds the table before and after the edits.
class SwitchingModel : public ItemsModel
{
public:
    using ItemsModel::ItemsModel;
    QString table = QStringLiteral("item");
    QString tableName() const override { return table; }
};

void fillTable(QSqlDatabase db, const QString &table, const QVector<int> &ids)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE %1(id INTEGER PRIMARY KEY, pos_x REAL NOT NULL, name TEXT, extra TEXT);")
               .arg(table));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO %1 VALUES(?, 0, 'n', NULL);").arg(table));
    for (int id : ids) {
        q.addBindValue(id);
        q.exec();
    }
    db.commit();
}

void BM_UpdateCacheOf2000Rows(benchmark::State &state)
{
    peerResult();
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        db.open();
        fillTable(db, QStringLiteral("item"), idLists().before);
        fillTable(db, QStringLiteral("item_after"), idLists().after);
        // Rows come in id order: the table after the edits lists its ids sorted.
        SwitchingModel model(db);
        double oursNs = 0;
        for (auto _ : state) {
            state.PauseTiming();
            model.table = QStringLiteral("item");
            model.reload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            model.table = QStringLiteral("item_after");
            state.ResumeTiming();
            QElapsedTimer timer;
            timer.start();
            model.updateCache();
            oursNs += double(timer.nsecsElapsed());
        }
        setPeerCounters(state, oursNs / 1000.0 / double(state.iterations()));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

BENCHMARK(BM_CommonBlocksOf2000Ids)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateCacheOf2000Rows)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
