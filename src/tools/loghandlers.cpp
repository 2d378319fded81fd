#include "loghandlers.h"

#include "filelogger.h"

#include <QLocale>
#include <QMutex>
#include <QTime>

#include <cstdio>
#include <cstdlib>

namespace QelTools {

namespace {

constexpr int timeFieldWidth = 14;
constexpr int levelFieldWidth = 11;
constexpr int fileFieldWidth = 25;

QString sourceFileName(const char *path)
{
    if (!path)
        return QString();
    const QString file = QString::fromUtf8(path);
    const int cut = qMax(file.lastIndexOf(QLatin1Char('/')), file.lastIndexOf(QLatin1Char('\\')));
    return file.mid(cut + 1);
}

// The local-time conversion behind QTime::currentTime() is not safe when threads log at once: it then gives an
// invalid time and the field comes out blank.
QMutex &clockMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QDate currentLogDate()
{
    const QMutexLocker locker(&clockMutex());
    return QDate::currentDate();
}

QString logLevelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[Debug]");
    case QtWarningMsg:
        return QStringLiteral("[Warning]");
    case QtCriticalMsg:
        return QStringLiteral("[Critical]");
    case QtFatalMsg:
        return QStringLiteral("[Fatal]");
    case QtInfoMsg:
        return QStringLiteral("[Info]");
    }
    return QString();
}

QString formatLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message, bool withTime)
{
    QString line;
    if (withTime) {
        QTime now;
        {
            const QMutexLocker locker(&clockMutex());
            now = QTime::currentTime();
        }
        // The user's locale would write the time in its own digits, which neither support nor tools can read.
        line += QLocale::c().toString(now, QStringLiteral("hh:mm:ss.zzz")).leftJustified(timeFieldWidth);
    }
    line += logLevelTag(type).leftJustified(levelFieldWidth);
    line += sourceFileName(context.file).leftJustified(fileFieldWidth);
    line += QLatin1Char(' ');
    line += message;
    line += QLatin1Char('\n');
    return line;
}

void log2File(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    FileLogger::instance().log(type, context, message);
}

void log2Console(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // One write per line, so lines from several threads do not interleave.
    const QByteArray line = formatLogLine(type, context, message, false).toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace QelTools
