#pragma once

#include <functional>

#include "system/model/qeltools.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVector>

#include <tuple>
#include <vector>

class AbstractPersistentObject;

// A designer table as a list of persistent objects, one per row in id order. Updates apply the smallest
// difference between the listed ids and the table's, so objects that stay keep their identity and caches.
class AbstractPersistentObjectsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using ObjectPtr = QelTools::qup<AbstractPersistentObject>;
    // (old start, new start, length)
    using Block = std::tuple<int, int, int>;

    AbstractPersistentObjectsModel(QSqlDatabase db, QObject *parent = nullptr);
    ~AbstractPersistentObjectsModel() override;

    QSqlDatabase database() const { return m_db; }

    void reload();
    void updateCache();
    // Saves now every object of this model's database with a waiting change, rows and objects that are no row (the
    // components of loudspeaker systems) alike; a save that was rolled back is tried again. True when all were saved.
    bool flushPendingSaves();
    // Called by an object whose change waits for its save, so that flushPendingSaves finds it.
    void notePendingSave(AbstractPersistentObject *object);

    AbstractPersistentObject *object(int row) const;
    int idByRow(int row) const;
    int rowById(int id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    virtual ObjectPtr createObject(const QSqlRecord &record) = 0;
    virtual QString tableName() const = 0;
    virtual QStringList basicColumns() const = 0;

    // The common runs of two id lists, sorted by position, without the closing block.
    static std::vector<Block> commonBlocks(const QVector<int> &a, const QVector<int> &b);

signals:
    void objectChanged(int row, const QString &field);

protected:
    // Runs body in a transaction of the model's database and returns its id; a QelException or a failed begin or
    // commit is logged after failText, rolled back and gives -1.
    int runInTransaction(const char *failText, const std::function<int()> &body);

    ObjectPtr createAndConnectObject(const QSqlRecord &record);
    // The row with this id was deleted behind its object's back: the next update replaces the object even when a new
    // row has taken the same id, as SQLite gives it to the next row once the highest row is gone.
    void forgetOnNextUpdate(int id);
    void removeObjectsFromCache(int row, int count);
    void insertObjectsIntoCache(QSqlQuery &query, int row, int firstQueryRow, int count);

private:
    QSqlQuery readTable() const;

    // Rows left the model: their objects never write again (a reused id would take their stale values).
    static void dropPendingSaves(const std::vector<ObjectPtr> &items, std::size_t first, std::size_t last);

    QSqlDatabase m_db;
    std::vector<ObjectPtr> m_items;
    QVector<QPointer<AbstractPersistentObject>> m_pendingSaves;
    QSet<int> m_forgottenIds;
};
