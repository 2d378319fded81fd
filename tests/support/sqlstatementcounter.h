#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Records the statements SQLite runs on one connection while the counter lives (the trace hook of the driver's
// handle), so a test can tell "nothing ran" from "one SELECT ran" on the real database.
class SqlStatementCounter
{
public:
    explicit SqlStatementCounter(const QSqlDatabase &db);
    ~SqlStatementCounter();
    SqlStatementCounter(const SqlStatementCounter &) = delete;
    SqlStatementCounter &operator=(const SqlStatementCounter &) = delete;

    QStringList statements() const { return m_statements; }
    int count() const { return m_statements.size(); }
    // Statements whose text starts with the word (case-insensitive), e.g. "SELECT" or "UPDATE".
    int count(const QString &firstWord) const;
    void clear() { m_statements.clear(); }

private:
    static int trace(unsigned type, void *context, void *statement, void *sql);

    void *m_handle = nullptr;
    QStringList m_statements;
};

// A SQLite file at path made by the sqlite3 command line from a SQL text; true when the command succeeded.
bool makeSqliteFile(const QString &path, const QString &sqlText);
