#include "sqlhelper.h"

#include "preset/qelexception.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlField>

namespace SqlHelper {

QString failureDetail(const QSqlQuery &query)
{
    return query.lastQuery() + QStringLiteral(" -> ") + query.lastError().text();
}

QStringList columnsOf(QSqlQuery &query, const QString &schema, const QString &table)
{
    QStringList names;
    // Column 1 of a table_info row is the column's name; a failed statement just leaves the list
    // empty.
    if (query.exec(QStringLiteral("PRAGMA %1.table_info(%2);").arg(schema, table))) {
        while (query.next())
            names << query.value(1).toString();
    }
    return names;
}

bool hasColumn(const QSqlDatabase &db, const QString &schema, const QString &table, const QString &column)
{
    QSqlQuery query(db);
    return columnsOf(query, schema, table).contains(column);
}

bool startsWithColumns(const QString &table, const QStringList &found, const QStringList &columns)
{
    // mid() stops at the end of a shorter list, so too few columns compare unequal; extra columns
    // at the end are accepted.
    if (found.mid(0, columns.size()) == columns)
        return true;
    QStringList lacking = columns;
    for (const QString &name : found)
        lacking.removeOne(name);
    // Wanted a, b and found b, a leaves nothing lacking, so only the order differs; found a alone
    // leaves b.
    if (lacking.isEmpty())
        qDebug() << "Columns of" << table << "in another order:" << found;
    else
        qDebug() << "Missing columns in" << table << ":" << lacking;
    return false;
}

QSqlRecord selectSingleRow(QSqlDatabase db, const QString &table, const QStringList &columns, int id)
{
    QSqlQuery query(db);
    const QString text = QStringLiteral("SELECT %1 FROM %2 WHERE %3=?;")
                             .arg(columns.join(QStringLiteral(", ")), table, columns.value(0));
    query.prepare(text);
    query.addBindValue(id);
    if (!query.exec()) {
        qWarning() << text << "failed:" << query.lastError().text();
        return QSqlRecord();
    }
    if (!query.next())
        qDebug() << "id" << id << "not found in" << table;
    return query.record();
}

QSqlQuery selectAllOrThrow(QSqlDatabase db, const QString &table, const QStringList &columns)
{
    QSqlQuery query(db);
    const QString text = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3;")
                             .arg(columns.join(QStringLiteral(", ")), table, columns.value(0));
    if (!query.exec(text))
        throw DbSelectFailed(failureDetail(query));
    return query;
}

void execOrThrow(QSqlQuery &query)
{
    if (!query.exec())
        throw DbTransactionFailed(failureDetail(query));
}

void updateOrThrow(QSqlDatabase db, const QSqlRecord &record, const QString &table)
{
    QStringList assignments;
    for (int i = 1; i < record.count(); ++i)
        assignments << record.fieldName(i) + QStringLiteral(" = ?");
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?;")
                      .arg(table, assignments.join(QStringLiteral(", ")), record.fieldName(0)));
    for (int i = 1; i < record.count(); ++i)
        query.addBindValue(record.value(i));
    // The key's mark stands last in the text, so it is bound last: fields id, a, b give SET a = ?,
    // b = ? WHERE id=?.
    query.addBindValue(record.value(0));
    // A key that matches no row updates nothing and does not throw.
    execOrThrow(query);
}

int insertOrThrow(QSqlDatabase db, const QSqlRecord &record, const QString &table)
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (int i = 0; i < record.count(); ++i) {
        // Skipped fields stay out of the statement, so the database fills them in, for example a
        // key it assigns itself; names, marks and values stay equally long.
        if (!record.isGenerated(i))
            continue;
        names << record.fieldName(i);
        marks << QStringLiteral("?");
        values << record.value(i);
    }
    QSqlQuery query(db);
    const QString text = QStringLiteral("INSERT INTO %1(%2) VALUES(%3);")
                             .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    query.prepare(text);
    for (const QVariant &value : values)
        query.addBindValue(value);
    qDebug() << text;
    execOrThrow(query);
    return query.lastInsertId().toInt();
}

} // namespace SqlHelper
