/*
 * Mirrors one database table as a list of objects and gathers their delayed writes. Reading the
 * table either replaces the whole list or, in updateCache, compares ids with the listed objects
 * through commonBlocks and removes or inserts just the stretches that differ. New objects are
 * built before views are told of them, and rows dropped by an update or reload first lose their
 * waiting changes. An object's change signal becomes model signals for its current row, found by
 * id. Objects with unsaved changes register through notePendingSave, and flushPendingSaves writes
 * them on demand.
 */
#include "system/model/abstractpersistentobjectsmodel.h"

#include "preset/qelexception.h"
#include "sql/sqlhelper.h"
#include "system/model/abstractpersistentobject.h"

#include <QDebug>
#include <QHash>
#include <QSqlError>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace {

// The longest run common to a[alo, ahi) and b[blo, bhi); among equally long runs the one starting first in a.
AbstractPersistentObjectsModel::Block longestRun(const QVector<int> &a, int alo, int ahi, int blo, int bhi,
                                                 const QHash<int, QVector<int>> &positionsInB)
{
    int bestI = alo, bestJ = blo, bestSize = 0;
    // Maps a position j in b to the length of the common run ending there and at the previous
    // element of a. With a = 1 2 3 and b = 2 3, id 2 gives length 1 at j = 0; id 3 finds it at j -
    // 1 and makes 2, so the run starts at 2 - 2 + 1 = 1 in a and at 0 in b.
    QHash<int, int> runEndingAt;
    for (int i = alo; i < ahi; ++i) {
        QHash<int, int> next;
        const auto it = positionsInB.constFind(a.at(i));
        if (it != positionsInB.constEnd()) {
            for (int j : *it) {
                // The positions cover the whole of b in ascending order, so the first one behind
                // the range ends the search.
                if (j < blo)
                    continue;
                if (j >= bhi)
                    break;
                const int k = runEndingAt.value(j - 1, 0) + 1;
                next.insert(j, k);
                if (k > bestSize) {
                    bestI = i - k + 1;
                    bestJ = j - k + 1;
                    bestSize = k;
                }
            }
        }
        // Lengths that this element did not extend vanish here, so no run continues across a gap.
        runEndingAt.swap(next);
    }
    return {bestI, bestJ, bestSize};
}

} // namespace

AbstractPersistentObjectsModel::AbstractPersistentObjectsModel(QSqlDatabase db, QObject *parent)
    : QAbstractTableModel(parent)
    , m_db(std::move(db))
{
}

AbstractPersistentObjectsModel::~AbstractPersistentObjectsModel()
{
    // Destroys the objects while the other members still exist; left to member destruction, they
    // would outlive m_pendingSaves, which is declared after them.
    while (!m_items.empty())
        m_items.pop_back();
}

std::vector<AbstractPersistentObjectsModel::Block> AbstractPersistentObjectsModel::commonBlocks(const QVector<int> &a,
                                                                                                const QVector<int> &b)
{
    QHash<int, QVector<int>> positionsInB;
    for (int j = 0; j < b.size(); ++j)
        positionsInB[b.at(j)].append(j);

    std::vector<Block> blocks;
    // Ranges still to search, each (alo, ahi, blo, bhi); an explicit stack keeps long lists off the call stack.
    std::vector<std::tuple<int, int, int, int>> todo{{0, a.size(), 0, b.size()}};
    while (!todo.empty()) {
        const auto [alo, ahi, blo, bhi] = todo.back();
        todo.pop_back();
        const Block run = longestRun(a, alo, ahi, blo, bhi, positionsInB);
        const auto [i, j, k] = run;
        if (k == 0)
            continue;
        blocks.push_back(run);
        // What lies left of the run in one list is matched only with what lies left of it in the
        // other, so blocks never cross.
        if (alo < i && blo < j)
            todo.emplace_back(alo, i, blo, j);
        if (i + k < ahi && j + k < bhi)
            todo.emplace_back(i + k, ahi, j + k, bhi);
    }
    // The stack delivers blocks out of order. As they never cross, sorting by old start puts the
    // new starts in order too.
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

QSqlQuery AbstractPersistentObjectsModel::readTable() const
{
    return SqlHelper::selectAllOrThrow(m_db, tableName(), basicColumns());
}

void AbstractPersistentObjectsModel::reload()
{
    QSqlQuery query = readTable();
    // Every object is built before the reset begins, so a row that cannot be told leaves the model as it was.
    std::vector<ObjectPtr> items;
    while (query.next())
        items.push_back(createAndConnectObject(query.record()));
    beginResetModel();
    dropPendingSaves(m_items, 0, m_items.size());
    // The old objects live on in items until the clear, so they are destroyed when the model
    // already lists the new ones, still inside the reset.
    m_items.swap(items);
    m_forgottenIds.clear();
    items.clear();
    qDebug().noquote() << "reload: Table has" << m_items.size() << "rows";
    endResetModel();
}

void AbstractPersistentObjectsModel::updateCache()
{
    // This result is read twice, here for the ids and again by seek for the rows to insert, so it
    // must not be forward-only.
    QSqlQuery query = readTable();
    QVector<int> newIds;
    // Column 0 must be the id, so a subclass has to name it first in basicColumns.
    while (query.next())
        newIds.append(query.value(0).toInt());
    // A forgotten row matches no row of the table, so its object goes and a row with its id gets a new one.
    constexpr int Forgotten = std::numeric_limits<int>::min();
    QVector<int> oldIds;
    oldIds.reserve(int(m_items.size()));
    for (const ObjectPtr &item : m_items)
        oldIds.append(m_forgottenIds.contains(item->myId()) ? Forgotten : item->myId());
    m_forgottenIds.clear();

    std::vector<Block> blocks = commonBlocks(oldIds, newIds);
    // An empty block at both ends makes the loop below handle what follows the last common run, or
    // everything when no id is shared.
    blocks.emplace_back(oldIds.size(), newIds.size(), 0);

    int oldPos = 0, newPos = 0, row = 0;
    // Old ids 1 2 3 5 and new ids 1 3 4 5 give the blocks (0,0,1), (2,1,1), (3,3,1) and (4,4,0).
    // The second removes row 1 (id 2), the third inserts query row 2 (id 4) at row 2, and the last
    // finds nothing to do.
    for (const auto &[oldStart, newStart, length] : blocks) {
        if (oldStart > oldPos)
            removeObjectsFromCache(row, oldStart - oldPos);
        if (newStart > newPos)
            insertObjectsIntoCache(query, row, newPos, newStart - newPos);
        // Counts inserted and kept rows only, since removed ones have already left the list.
        row += (newStart - newPos) + length;
        oldPos = oldStart + length;
        newPos = newStart + length;
    }
}

void AbstractPersistentObjectsModel::forgetOnNextUpdate(int id)
{
    m_forgottenIds.insert(id);
}

bool AbstractPersistentObjectsModel::flushPendingSaves()
{
    bool allSaved = true;
    // The loop walks a list of its own, so an object noted during a flush goes into the emptied
    // member without disturbing the iteration.
    const QVector<QPointer<AbstractPersistentObject>> pending = std::exchange(m_pendingSaves, {});
    for (const QPointer<AbstractPersistentObject> &object : pending) {
        // A pointer is null once its object was deleted. A failed save is noted again for the next
        // call and does not stop the others.
        if (object && !object->flush()) {
            allSaved = false;
            notePendingSave(object);
        }
    }
    return allSaved;
}

void AbstractPersistentObjectsModel::notePendingSave(AbstractPersistentObject *object)
{
    // Saved and deleted objects leave the list here, so it stays as short as the changes that wait.
    m_pendingSaves.erase(std::remove_if(m_pendingSaves.begin(), m_pendingSaves.end(),
                                        [object](const QPointer<AbstractPersistentObject> &p) {
                                            return !p || p == object || !p->isSavePending();
                                        }),
                         m_pendingSaves.end());
    // An earlier entry of the same object was erased above, so it is listed once, at the place of
    // its latest note.
    m_pendingSaves.append(object);
}

void AbstractPersistentObjectsModel::dropPendingSaves(const std::vector<ObjectPtr> &items, std::size_t first,
                                                      std::size_t last)
{
    for (std::size_t i = first; i < last && i < items.size(); ++i)
        items[i]->discardPendingSave();
}

AbstractPersistentObjectsModel::ObjectPtr AbstractPersistentObjectsModel::createAndConnectObject(const QSqlRecord &record)
{
    ObjectPtr object = createObject(record);
    const int id = object->myId();
    connect(object.get(), &AbstractPersistentObject::somethingChanged, this, [this, id](const QString &field) {
        // Looked up at each signal, because insertions and removals shift rows while the captured
        // id stays valid.
        const int row = rowById(id);
        emit objectChanged(row, field);
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {});
    });
    return object;
}

void AbstractPersistentObjectsModel::removeObjectsFromCache(int row, int count)
{
    // Qt expects the last row inclusively, so count must be at least 1; updateCache calls this
    // only for a nonempty gap.
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // Runs after views have heard of the coming removal, so a change they still make in response
    // is discarded as well.
    dropPendingSaves(m_items, std::size_t(row), std::size_t(row + count));
    m_items.erase(m_items.begin() + row, m_items.begin() + row + count);
    endRemoveRows();
}

void AbstractPersistentObjectsModel::insertObjectsIntoCache(QSqlQuery &query, int row, int firstQueryRow, int count)
{
    // Built before the insertion begins: a failing row leaves no insertion half announced.
    std::vector<ObjectPtr> created;
    query.seek(firstQueryRow);
    for (int i = 0; i < count; ++i) {
        created.push_back(createAndConnectObject(query.record()));
        query.next();
    }
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_items.insert(m_items.begin() + row, std::make_move_iterator(created.begin()),
                   std::make_move_iterator(created.end()));
    endInsertRows();
}

AbstractPersistentObject *AbstractPersistentObjectsModel::object(int row) const
{
    if (row < 0 || row >= int(m_items.size()))
        return nullptr;
    return m_items[size_t(row)].get();
}

int AbstractPersistentObjectsModel::idByRow(int row) const
{
    const AbstractPersistentObject *o = object(row);
    return o ? o->myId() : -1;
}

int AbstractPersistentObjectsModel::rowById(int id) const
{
    for (size_t row = 0; row < m_items.size(); ++row)
        if (m_items[row]->myId() == id)
            return int(row);
    return -1;
}

int AbstractPersistentObjectsModel::rowCount(const QModelIndex &) const
{
    return int(m_items.size());
}

QVariant AbstractPersistentObjectsModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const AbstractPersistentObject *o = object(index.row());
    if (!o) {
        qWarning() << "Failed finding data for index" << index << ", role" << role;
        return QVariant();
    }
    return o->getByColId(index.column());
}

int AbstractPersistentObjectsModel::runInTransaction(const char *failText, const std::function<int()> &body)
{
    QSqlDatabase db = database();
    // When the begin fails, body never runs and there is nothing to roll back.
    if (!db.transaction()) {
        qCritical().noquote() << failText << db.lastError().text();
        return -1;
    }
    int id = -1;
    try {
        // To undo its work body must throw: any value it returns, even -1, leads to the commit.
        id = body();
    } catch (const QelException &e) {
        qCritical().noquote() << failText << e.message();
        db.rollback();
        return -1;
    } catch (const std::exception &e) {
        qCritical().noquote() << failText << e.what();
        db.rollback();
        return -1;
    } catch (...) {
        // Not ours to judge, but the transaction must not stay open under the next statement.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        qCritical().noquote() << failText << db.lastError().text();
        // A failed commit can leave the transaction open, as SQLite does when the database is
        // busy. The error is logged first, before the rollback can replace it.
        db.rollback();
        return -1;
    }
    return id;
}
