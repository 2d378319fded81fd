#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// A table of exactly one row used as a key/value store: each column is a key. Values are read lazily and cached
// per column; writes go straight to the database and leave the cache, so the next read shows what was stored.
class SqlSingeltonTable : public QObject
{
    Q_OBJECT
public:
    SqlSingeltonTable(const QSqlDatabase &db, const QString &tableName, QObject *parent = nullptr);

    QVariant get(const QString &column) const;
    QVariant getFromDb(const QString &column) const;
    // Writes only when the value differs from the current one; false when the write failed.
    bool set(const QString &column, const QVariant &value);
    bool setInDb(const QString &column, const QVariant &value);
    // All differing columns in one statement, signalled in key order; false when the write failed.
    bool setBatch(QMap<QString, QVariant> values);
    // The next read of every column goes to the database (after its rows changed underneath).
    void clearCache() { m_cache.clear(); }
    // After the row was put back underneath (a rolled-back transaction): the next reads go to the database, and the
    // listeners of the columns hear that their values changed.
    void reread(const QStringList &columns);
    // Reads the columns in one statement into the cache; throws DbSelectFailed.
    void cacheOrThrow(const QStringList &columns);

    QString tableName() const { return m_tableName; }

signals:
    void somethingChanged(const QString &column);

protected:
    QSqlDatabase database() const { return m_db; }

private:
    QSqlDatabase m_db;
    QString m_tableName;
    mutable QHash<QString, QVariant> m_cache;
};
