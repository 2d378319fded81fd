#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

// Statements on a project database. Table and column names go into the statement text as they are; values are
// always bound. The first listed column (or record field) is the key.
namespace SqlHelper {

// The row of the id; fields with null values when there is none, no fields when the statement failed. Never throws.
QSqlRecord selectSingleRow(QSqlDatabase db, const QString &table, const QStringList &columns, int id);
// All rows ordered by the first column, the query positioned before the first. Throws DbSelectFailed.
QSqlQuery selectAllOrThrow(QSqlDatabase db, const QString &table, const QStringList &columns);
// Throws DbTransactionFailed when the prepared query fails.
void execOrThrow(QSqlQuery &query);
// Writes fields 1..n-1 of the record into the row whose key is field 0.
void updateOrThrow(QSqlDatabase db, const QSqlRecord &record, const QString &table);
// Inserts the fields whose generated flag is set; returns the id the database gave the row.
int insertOrThrow(QSqlDatabase db, const QSqlRecord &record, const QString &table);

// The names of the table's columns in their order; empty for a table that is not there.
QStringList columnsOf(QSqlQuery &query, const QString &schema, const QString &table);
// Whether the table has the column; false for a table that is not there.
bool hasColumn(const QSqlDatabase &db, const QString &schema, const QString &table, const QString &column);
// Whether the table's columns (found) start with these, in this order: a project is copied into the working one
// column by column in their order, and in another order values would land in each other's places. Logs the columns
// lacking, or the order found.
bool startsWithColumns(const QString &table, const QStringList &found, const QStringList &columns);

// The text the database exceptions carry: the last statement, " -> " and the driver's error.
QString failureDetail(const QSqlQuery &query);

} // namespace SqlHelper
