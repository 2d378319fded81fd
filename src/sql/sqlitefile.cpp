#include "sql/sqlitefile.h"

#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {
// Marks the file as one of this application's databases.
constexpr qint64 ApplicationId = 0x51454C4C;

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("sqlitefile-%1").arg(counter.fetchAndAddRelaxed(1));
}
} // namespace

SqliteFile::SqliteFile(const QString &path)
    : m_path(path)
    , m_connectionName(nextConnectionName())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    // Opening reads nothing yet; the first statement finds out whether the file is a database at all. A new file
    // gets the application id, which makes it a real (non-empty) database; an existing one is left untouched.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA application_id")) || !query.next()) {
        m_error = query.lastError().text();
        return;
    }
    if (query.value(0).toLongLong() != ApplicationId
        && !query.exec(QStringLiteral("PRAGMA application_id = %1").arg(ApplicationId))) {
        m_error = query.lastError().text();
        return;
    }
    m_usable = true;
}

QString SqliteFile::dataFilePath(const QString &name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(name);
}

QStringList SqliteFile::filesOf(const QString &path)
{
    return {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
}

bool SqliteFile::isLockedElsewhere(const QString &path, int wait_ms)
{
    // Opening a path that is not there would create it.
    if (!QFileInfo(path).isFile())
        return false;
    const QString name = nextConnectionName();
    bool locked = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, wait_ms)));
        if (db.open()) {
            // Takes the lock that a writer needs and gives it back at once; nothing is written.
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                query.exec(QStringLiteral("ROLLBACK"));
            } else {
                // SQLITE_BUSY or SQLITE_LOCKED, with or without an extended code.
                const int code = query.lastError().nativeErrorCode().toInt() & 0xff;
                locked = code == 5 || code == 6;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return locked;
}

SqliteFile::~SqliteFile()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}
