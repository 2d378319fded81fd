#pragma once

#include <QDate>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace QelTools {

// Writes log lines into the "logs" folder of the application's data location: one file a day ("circular", files
// older than a week are deleted at start) or one file a run ("session"). Lines are flushed as they are written.
class FileLogger
{
public:
    static FileLogger &instance();

    // Keeps its files in dataLocation/logs, or in dataLocation itself when that folder cannot be made.
    explicit FileLogger(const QString &dataLocation);
    FileLogger(const FileLogger &) = delete;
    FileLogger &operator=(const FileLogger &) = delete;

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
};

} // namespace QelTools
