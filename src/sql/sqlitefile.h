#pragma once

#include <QString>
#include <QStringList>

// One SQLite database file on a connection of its own, opened (and created when missing) for the life of the
// object. A file that SQLite cannot read as a database leaves the object not usable; the file itself is left as it
// was.
class SqliteFile
{
public:
    explicit SqliteFile(const QString &path);
    // The file of the name in the application's writable data folder.
    static QString dataFilePath(const QString &name);
    // The database file followed by the files SQLite keeps beside it while it is in use or after a crash (rollback
    // journal, write-ahead log, its shared-memory index). Whoever moves or copies a database takes all that exist:
    // without its journal, a database left mid-write is unreadable.
    static QStringList filesOf(const QString &path);
    // Whether another connection (another program) holds the existing database at path locked against a writer,
    // still after waiting wait_ms for it to let go. Such a database is in use, not damaged: every statement on it
    // would wait and then fail. A missing file or one that is no database is not locked.
    static bool isLockedElsewhere(const QString &path, int wait_ms = LockWait_ms);
    static constexpr int LockWait_ms = 2000;

    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    bool isUsable() const { return m_usable; }
    QString path() const { return m_path; }
    QString connectionName() const { return m_connectionName; }
    // Why the file is not usable; empty when it is.
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_connectionName;
    QString m_error;
    bool m_usable = false;
};
