#include "sql/sqlitebackup.h"

#include "tools/filesaver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isSameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() && first.canonicalFilePath() == second.canonicalFilePath();
}

const QString JournalSuffix = QStringLiteral("-journal");

// The part of the file's name that names its partial copies: all of it, or as much as leaves the journal of a copy
// a name that fits the 255 bytes of a file name.
QString copyStem(const QString &fileName)
{
    // "." before it, ".saving-" and eight digits after it, and the journal's suffix.
    const int added = 1 + 8 + 8 + JournalSuffix.size();
    return FileSaver::fitName(fileName, 255 - added);
}

// The name of a partial copy of the file, and of its journal: ".STEM.saving-" and eight hexadecimal digits.
QRegularExpression partialCopyName(const QString &fileName)
{
    return QRegularExpression(
        QStringLiteral("^\\.%1\\.saving-[0-9a-f]{8}(%2)?$")
            .arg(QRegularExpression::escape(copyStem(fileName)), QRegularExpression::escape(JournalSuffix)));
}

// A partial copy being written: the file, held open with an exclusive lock for as long as the save runs. The lock
// ends with the process, so a copy whose lock can be taken is one whose writer has gone.
class PartialCopy
{
public:
    PartialCopy() = default;
    ~PartialCopy() { release(); }
    PartialCopy(const PartialCopy &) = delete;
    PartialCopy &operator=(const PartialCopy &) = delete;

    // A new empty file in the folder of path under a name of its own, with the permissions of the file it is to
    // replace. False, with the reason, when none can be made there.
    bool create(const QString &path, QString *error)
    {
        const QFileInfo info(path);
        struct stat old;
        const bool replaces = ::stat(encoded(path).constData(), &old) == 0;
        for (int attempt = 0; attempt < 64; ++attempt) {
            // Folder and file names may hold what looks like a place marker ("Show %1"): all are filled in at once.
            const QString name
                = QStringLiteral("%1/.%2.saving-%3")
                      .arg(info.absolutePath(), copyStem(info.fileName()),
                           QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno != EEXIST)
                    break;
                continue;
            }
            // Another save may have taken it for a leftover between the open and the lock, and removed it.
            struct stat own;
            struct stat named;
            if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &own) != 0 || ::stat(encoded(name).constData(), &named) != 0
                || own.st_ino != named.st_ino || own.st_dev != named.st_dev) {
                ::close(fd);
                continue;
            }
            if (replaces)
                ::fchmod(fd, old.st_mode & 07777);
            m_fd = fd;
            m_name = name;
            return true;
        }
        *error = systemError();
        return false;
    }

    QString name() const { return m_name; }

    // Removes the copy and its journal.
    void remove()
    {
        QFile::remove(m_name);
        QFile::remove(m_name + JournalSuffix);
    }

    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    QString m_name;
};

// Removes the file, and its journal, when no running save holds it.
bool removeIfAbandoned(const QString &copy)
{
    const int fd = ::open(encoded(copy).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) {
        QFile::remove(copy);
        QFile::remove(copy + JournalSuffix);
    }
    ::close(fd);
    return abandoned;
}

bool syncPath(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Copies source into the (empty) file at path; false, logged, unless every step reported success.
bool backupInto(sqlite3 *source, const QString &path)
{
    sqlite3 *target = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        qCritical() << "Failed to open db:" << opened << (target ? sqlite3_errmsg(target) : sqlite3_errstr(opened));
        sqlite3_close(target);
        return false;
    }
    bool copied = false;
    if (sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main")) {
        const int step = sqlite3_backup_step(backup, -1);
        const int finish = sqlite3_backup_finish(backup);
        copied = step == SQLITE_DONE && finish == SQLITE_OK;
        if (!copied)
            qCritical() << "Failed to copy the database:" << step << finish << sqlite3_errmsg(target);
    } else {
        qCritical() << "Failed to create backup object:" << sqlite3_errmsg(target);
    }
    const int closed = sqlite3_close(target);
    if (copied && closed != SQLITE_OK) {
        qCritical() << "Failed to close the copy:" << sqlite3_errstr(closed);
        copied = false;
    }
    return copied;
}

// How long a save waits for other connections to release the file it replaces: the default of the toolkit's driver.
constexpr int LockWait_ms = 5000;

// The file a save replaces, held with an exclusive lock until it is replaced: no other connection is in the middle
// of a transaction on it, and it is a database. A missing file needs no lock.
class ReplacedFileLock
{
public:
    ReplacedFileLock() = default;
    ~ReplacedFileLock()
    {
        // Closing ends the empty transaction and releases the lock.
        sqlite3_close(m_handle);
    }
    ReplacedFileLock(const ReplacedFileLock &) = delete;
    ReplacedFileLock &operator=(const ReplacedFileLock &) = delete;

    bool acquire(const QString &path)
    {
        if (!QFileInfo::exists(path))
            return true;
        int result = sqlite3_open_v2(path.toUtf8().constData(), &m_handle, SQLITE_OPEN_READWRITE, nullptr);
        // Another instance opening the file reads it in a short transaction: wait for it as the toolkit's driver
        // waits, instead of failing the save at once.
        if (result == SQLITE_OK)
            result = sqlite3_busy_timeout(m_handle, LockWait_ms);
        // A write-ahead log beside the file would be replayed into its replacement; folding it in first keeps the
        // old content whole. It also makes SQLite read the file, which tells whether it is a database.
        if (result == SQLITE_OK)
            result = sqlite3_exec(m_handle, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_exec(m_handle, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
        if (result != SQLITE_OK) {
            qCritical() << "Cannot replace" << path << ":"
                        << (m_handle ? sqlite3_errmsg(m_handle) : sqlite3_errstr(result));
            return false;
        }
        return true;
    }

private:
    sqlite3 *m_handle = nullptr;
};

// Puts the complete file in the target's place in one step: whoever opens the target sees the old file or the new
// one, never a mix.
bool replaceFile(const QString &complete, const QString &target)
{
    if (!syncPath(complete) || ::rename(encoded(complete).constData(), encoded(target).constData()) != 0) {
        qCritical() << "Failed to move the copy to" << target << ":" << systemError();
        return false;
    }
    // The rename reaches the disk with the folder.
    syncPath(QFileInfo(target).absolutePath());
    return true;
}

} // namespace

sqlite3 *SqliteBackup::nativeHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        qCritical() << "Failed to obtain database driver. Type:" << handle.typeName();
        return nullptr;
    }
    sqlite3 *native = *static_cast<sqlite3 *const *>(handle.constData());
    if (!native)
        qCritical() << "Failed to create sqlite3 handle.";
    return native;
}

bool SqliteBackup::saveTo(const QSqlDatabase &db, const QString &linkOrFile)
{
    // Put in the place of a link, the copy would leave the file the link points to as it was.
    const QString path = FileSaver::linkTarget(linkOrFile);
    sqlite3 *source = nativeHandle(db);
    if (!source)
        return false;
    const char *ownFile = sqlite3_db_filename(source, "main");
    if (ownFile && *ownFile && isSameFile(QString::fromUtf8(ownFile), path)) {
        qCritical() << "Refusing to save the database over itself:" << path;
        return false;
    }
    removeStaleCopies(path);
    QString error;
    PartialCopy copy;
    if (!copy.create(path, &error)) {
        qCritical() << "Failed to open db:" << path << error;
        return false;
    }
    bool saved = backupInto(source, copy.name());
    if (saved) {
        ReplacedFileLock old;
        saved = old.acquire(path) && replaceFile(copy.name(), path);
    }
    if (!saved)
        copy.remove();
    return saved;
}

int SqliteBackup::removeStaleCopies(const QString &path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QRegularExpression leftover = partialCopyName(target.fileName());
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    int removed = 0;
    for (const QString &name : names) {
        if (!leftover.match(name).hasMatch() || name.endsWith(JournalSuffix))
            continue;
        if (removeIfAbandoned(folder.filePath(name))) {
            qInfo() << "Removed the partial copy" << folder.filePath(name) << "of an interrupted save";
            ++removed;
        }
    }
    // A journal whose copy is gone: its save was interrupted while removing them.
    for (const QString &name : names) {
        if (!leftover.match(name).hasMatch() || !name.endsWith(JournalSuffix))
            continue;
        const QString copy = folder.filePath(name.left(name.size() - JournalSuffix.size()));
        if (!QFileInfo::exists(copy) && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}
