/*
 * Logs the SQL that SQLite runs on one connection, and makes database files for tests. The
 * constructor gives SQLite `this` as the trace context, so the connection must stay open until the
 * destructor has taken the hook off again.
 */
#include "sqlstatementcounter.h"

#include <QProcess>
#include <QSqlDriver>

#include <sqlite3.h>

SqlStatementCounter::SqlStatementCounter(const QSqlDatabase &db)
{
    // The handle of another driver has another type name: m_handle then stays null and nothing is
    // recorded.
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.data());
    if (m_handle)
        sqlite3_trace_v2(static_cast<sqlite3 *>(m_handle), SQLITE_TRACE_STMT, &SqlStatementCounter::trace, this);
}

SqlStatementCounter::~SqlStatementCounter()
{
    if (m_handle)
        sqlite3_trace_v2(static_cast<sqlite3 *>(m_handle), 0, nullptr, nullptr);
}

int SqlStatementCounter::count(const QString &firstWord) const
{
    int n = 0;
    for (const QString &s : m_statements)
        n += s.trimmed().startsWith(firstWord, Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

int SqlStatementCounter::trace(unsigned type, void *context, void *statement, void *)
{
    if (type == SQLITE_TRACE_STMT) {
        auto *self = static_cast<SqlStatementCounter *>(context);
        self->m_statements << QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    }
    return 0;
}

bool makeSqliteFile(const QString &path, const QString &sqlText)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path});
    if (!sqlite.waitForStarted(60000))
        return false;
    sqlite.write(sqlText.toUtf8());
    // sqlite3 reads statements up to the end of its input; without this it would wait for more
    // until the timeout.
    sqlite.closeWriteChannel();
    if (!sqlite.waitForFinished(120000))
        return false;
    return sqlite.exitStatus() == QProcess::NormalExit && sqlite.exitCode() == 0;
}
