#include "filelogger.h"

#include "loghandlers.h"

#include <JlCompress.h>

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cstdlib>

namespace QelTools {

namespace {
const QString sessionFileName = QStringLiteral("session.log");
constexpr qint64 maxLogAgeDays = 7;
} // namespace

FileLogger &FileLogger::instance()
{
    static FileLogger logger(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return logger;
}

FileLogger::FileLogger(const QString &dataLocation)
    : m_dateSource(currentLogDate)
{
    const QString logs = QDir(dataLocation).filePath(QStringLiteral("logs"));
    m_logDir = QDir().mkpath(logs) ? logs : dataLocation;
}

QString FileLogger::dailyFileName(const QDate &day)
{
    return QStringLiteral("day_%0.log").arg(day.toString(Qt::ISODate));
}

void FileLogger::setDateSource(std::function<QDate()> source)
{
    QMutexLocker lock(&m_mutex);
    m_dateSource = std::move(source);
}

void FileLogger::initCircular(const QDate &today)
{
    deleteOldLogs(today);
    open(dailyFileName(today), QIODevice::WriteOnly | QIODevice::Append);
    QMutexLocker lock(&m_mutex);
    m_clockDay = m_dateSource();
}

void FileLogger::initSessionBased()
{
    open(sessionFileName, QIODevice::WriteOnly);
    QMutexLocker lock(&m_mutex);
    m_clockDay = QDate();
}

void FileLogger::open(const QString &fileName, QIODevice::OpenMode mode)
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(QDir(m_logDir).filePath(fileName));
    m_file.open(mode);
}

QString FileLogger::logFilePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.fileName();
}

bool FileLogger::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_file.isOpen();
}

void FileLogger::log(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = formatLogLine(type, context, message, true).toUtf8();
    QDate newDay;
    {
        // Several threads log at once; the lock keeps every line whole.
        QMutexLocker lock(&m_mutex);
        // A run left going for days writes each day into that day's file, so none grows without end and a start a
        // week later does not delete the lines of the days just before it.
        if (m_clockDay.isValid()) {
            const QDate today = m_dateSource();
            if (today.isValid() && today != m_clockDay) {
                m_clockDay = today;
                newDay = today;
                m_file.close();
                m_file.setFileName(QDir(m_logDir).filePath(dailyFileName(today)));
                m_file.open(QIODevice::WriteOnly | QIODevice::Append);
            }
        }
        if (m_file.isOpen()) {
            m_file.write(line);
            m_file.flush();
        }
    }
    if (type == QtFatalMsg)
        std::abort();
    if (newDay.isValid())
        deleteOldLogs(newDay);
}

void FileLogger::deleteOldLogs(const QDate &today)
{
    QDir dir(m_logDir);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("day_*.log")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &file : files) {
        // The age comes from the name; a name without a date counts as today's. The date parser reads only the
        // start of a text ("2026-12-01 (copy)", "2026_12_01"), and the base name ends at the first dot: only a name
        // that the logger itself gives is its file, a copy kept beside it under a longer name is the user's.
        const QDate day = QDate::fromString(file.baseName().mid(4), Qt::ISODate);
        if (!day.isValid() || file.fileName() != dailyFileName(day))
            continue;
        if (day.daysTo(today) > maxLogAgeDays)
            QFile::remove(file.absoluteFilePath());
    }
}

bool FileLogger::exportLogsToZipfile(const QString &zipPath) const
{
    return JlCompress::compressDir(zipPath, m_logDir, false);
}

} // namespace QelTools
