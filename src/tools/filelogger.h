#pragma once

#include <QDate>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>

class QMessageLogContext;

namespace QelTools {

// Writes log lines into the "logs" folder of the application's data location: one file a day ("circular", files
// older than a week are deleted at start and as a run goes into a new day) or one file a run ("session"). Lines are
// flushed as they are written.
class FileLogger
{
public:
    static FileLogger &instance();

    // Keeps its files in dataLocation/logs, or in dataLocation itself when that folder cannot be made.
    explicit FileLogger(const QString &dataLocation);
    FileLogger(const FileLogger &) = delete;
    FileLogger &operator=(const FileLogger &) = delete;

    // The clock that tells the day of a line in circular mode; the local date unless a test drives it.
    void setDateSource(std::function<QDate()> source);

    void initCircular(const QDate &today = QDate::currentDate());
    void initSessionBased();

    void log(QtMsgType type, const QMessageLogContext &context, const QString &message);

    void deleteOldLogs(const QDate &today = QDate::currentDate());
    bool exportLogsToZipfile(const QString &zipPath) const;

    QString logDirectory() const { return m_logDir; }
    QString logFilePath() const;
    bool isOpen() const;

    static QString dailyFileName(const QDate &day);

private:
    void open(const QString &fileName, QIODevice::OpenMode mode);

    QString m_logDir;
    mutable QMutex m_mutex;
    QFile m_file;
    std::function<QDate()> m_dateSource;
    // The clock's day at the last line in circular mode; null in session mode.
    QDate m_clockDay;
};

} // namespace QelTools
