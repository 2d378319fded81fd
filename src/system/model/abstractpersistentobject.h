#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>

class AbstractPersistentObjectsModel;

// One row of a designer table plus the rows joined to it. Values are addressed by key: "column" for the own row,
// "prefix.column" for a joined row, "calc.name" for a computed value. Changes go into the cache at once and are
// written in one transaction 100 ms after the last of them.
class AbstractPersistentObject : public QObject
{
    Q_OBJECT
public:
    static constexpr int SaveDelayMs = 100;

    AbstractPersistentObject(AbstractPersistentObjectsModel *model, QSqlRecord basicRecord);

    QVariant get(const QString &key) const;
    QVariant getByColId(int column) const;
    int myId() const;

    void set(const QString &key, QVariant value);
    QSet<QString> setInternal(const QString &key, const QVariant &value);
    void setInCache(const QString &key, const QVariant &value);

    const QSqlRecord &recordForTable(const QString &prefix) const;

    // True while a change waits for the save timer.
    bool isSavePending() const { return m_pending; }
    // Writes a waiting change now, in a transaction of its own; true when nothing was left unsaved.
    bool flush();
    // Forgets a waiting change: the object's rows are gone or were replaced.
    void discardPendingSave();

    void saveTransaction();
    // False, with the object's rows kept and the reason logged, when the database refused.
    bool remove();
    bool carryOutSqlNow(const std::function<void()> &work);

    AbstractPersistentObjectsModel *persistentModel() const { return m_model; }

signals:
    void somethingChanged(const QString &column);

protected:
    virtual void removeFromDb() = 0;
    virtual void save() = 0;
    virtual QSqlRecord selectRecord(const QString &prefix) const = 0;
    virtual QStringList fieldsAffectedBy(const QString &key) const = 0;
    virtual void prepareSetting(const QString &key, const QVariant &value);
    virtual void finishSetting(const QString &key, const QVariant &value);
    virtual QVariant getCalculated(const QString &name) const;
    virtual QSet<QString> setCalculated(const QString &name, const QVariant &value);
    // Puts back a record taken from recordForTable, changes not yet saved included: a rolled-back change of the
    // rows leaves the cache as it was before.
    void restoreRecord(const QString &prefix, const QSqlRecord &record);

private:
    struct CachedRecord
    {
        QSqlRecord record;
        bool complete = false;
    };

    // Replaces a record read in part by the full row, keeping the values cached so far.
    void complete(const QString &prefix, CachedRecord &entry) const;
    static bool isCalculated(const QString &key);
    static QPair<QString, QString> splitKey(const QString &key);
    // Runs body inside a transaction; any failure of the data layer rolls back and is logged. A failed commit is
    // logged as what, the id and tail.
    bool inTransaction(const std::function<void()> &body, const QString &what, const QString &tail);
    // A change waits for its save from now on; the model's flush finds it.
    void markPending();

    AbstractPersistentObjectsModel *m_model;
    QTimer m_saveTimer;
    mutable QMap<QString, CachedRecord> m_cache;
    // Set by every stored change, cleared only by a committed save, so a rolled-back save is retried.
    bool m_pending = false;
};
