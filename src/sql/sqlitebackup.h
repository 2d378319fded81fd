#pragma once

#include <QSqlDatabase>
#include <QString>

struct sqlite3;

// Saves a whole SQLite database into a file with SQLite's online backup, on the native handle of a connection of
// the toolkit's driver. The copy is written to a new file beside the target and takes the target's place only when
// it is complete and on the disk: a failure at any step leaves the target as it was, and is logged.
class SqliteBackup
{
public:
    // The driver's native handle of the connection; null, logged, when it has none.
    static sqlite3 *nativeHandle(const QSqlDatabase &db);

    // Copies schema "main" of the connection into the file at path, replacing a file that is there. A file that is
    // no database, or that another connection keeps locked for longer than a few seconds, is not replaced. The
    // connection is only read. The copy is written beside the target as ".NAME.saving-XXXXXXXX" under an exclusive
    // lock held while it is written.
    // A link is followed: the file it points to is replaced, and the link stays.
    static bool saveTo(const QSqlDatabase &db, const QString &path);
    // Removes what interrupted saves of the file left beside it: partial copies that no running save holds (of
    // this process or another) and their journals; the number of files removed. Every save runs it first; a file
    // being opened should run it too.
    static int removeStaleCopies(const QString &path);
};
