/*
 * Reads and writes columns of one table's row through a cache that get() fills on demand and
 * cacheOrThrow() fills in advance. set() and setBatch() first compare through get(), so unchanged
 * values cause neither an UPDATE nor a signal. Changed ones are written, dropped from the cache
 * and announced with somethingChanged, even when the write failed.
 */
#include "sqlsingeltontable.h"

#include "preset/qelexception.h"
#include "sql/sqlhelper.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

SqlSingeltonTable::SqlSingeltonTable(const QSqlDatabase &db, const QString &tableName, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_tableName(tableName)
{
}

QVariant SqlSingeltonTable::get(const QString &column) const
{
    // Comparing with the end iterator, not testing the value, lets a cached invalid value count as
    // a hit.
    const auto it = m_cache.constFind(column);
    if (it != m_cache.constEnd())
        return it.value();
    // An unreadable column is cached as invalid too, so it is not asked for again until written.
    const QVariant value = getFromDb(column);
    m_cache.insert(column, value);
    return value;
}

QVariant SqlSingeltonTable::getFromDb(const QString &column) const
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT %1 FROM %2;").arg(column, m_tableName));
    query.exec();
    qDebug() << "Getting" << column << ":" << query.lastQuery();
    if (query.next())
        return query.value(0);
    qCritical() << "Failed to execute query.";
    return QVariant();
}

bool SqlSingeltonTable::set(const QString &column, const QVariant &value)
{
    if (get(column) == value)
        return true;
    // Dropped before setInDb() emits, so a listener that calls get() reads the database and not
    // the old value.
    m_cache.remove(column);
    return setInDb(column, value);
}

bool SqlSingeltonTable::setInDb(const QString &column, const QVariant &value)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE %1 SET %2 = ?").arg(m_tableName, column));
    query.addBindValue(value);
    const bool written = query.exec();
    if (!written)
        qWarning() << "Failed to write" << column << "of" << m_tableName << ":" << query.lastError().text();
    emit somethingChanged(column);
    return written;
}

void SqlSingeltonTable::reread(const QStringList &columns)
{
    // The whole cache goes before the first signal, so a listener may read other columns too and
    // get fresh values.
    m_cache.clear();
    for (const QString &column : columns)
        emit somethingChanged(column);
}

bool SqlSingeltonTable::setBatch(QMap<QString, QVariant> values)
{
    QStringList assignments;
    for (auto it = values.begin(); it != values.end();) {
        if (get(it.key()) == it.value()) {
            // With a unchanged and b changed, a is erased and only "b = ?" is written; values then
            // holds just what is assigned.
            it = values.erase(it);
        } else {
            assignments << QStringLiteral("%1 = ?").arg(it.key());
            ++it;
        }
    }
    if (assignments.isEmpty())
        return true;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE %1 SET %2;").arg(m_tableName, assignments.join(QStringLiteral(", "))));
    // The map iterates in the same key order as above, which matches each value to its mark.
    for (const QVariant &value : qAsConst(values))
        query.addBindValue(value);
    const bool written = query.exec();
    if (!written)
        qWarning() << "Failed to write" << values.keys() << "of" << m_tableName << ":" << query.lastError().text();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        m_cache.remove(it.key());
        emit somethingChanged(it.key());
    }
    return written;
}

void SqlSingeltonTable::cacheOrThrow(const QStringList &columns)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT %1 FROM %2;").arg(columns.join(QStringLiteral(", ")), m_tableName));
    if (!query.exec())
        throw DbSelectFailed(SqlHelper::failureDetail(query));
    if (!query.next())
        throw DbSelectFailed(QStringLiteral("Singleton %1 contains no entry").arg(m_tableName));
    // Values are taken by position, in the order the columns were listed in the SELECT.
    for (int i = 0; i < columns.size(); ++i)
        m_cache.insert(columns.at(i), query.value(i));
}
