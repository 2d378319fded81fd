/*
 * Pins down the exact text of a log line, then follows such lines to standard error and into
 * files. The formatter comes first, because the handler and file tests rely on its column layout
 * when they compare output. The file tests build a logger on a temporary folder, choose daily or
 * session mode with an init call, log, and read the file back from disk while the logger may still
 * hold it open. Dates are passed in or supplied by a callback, so expiry and midnight can be
 * tested without waiting. Tests of fatal messages run the logging call in a child process, since
 * it ends in an abort.
 */
#include "tools/filelogger.h"
#include "tools/loghandlers.h"

#include "support/environmentguard.h"

#include <JlCompress.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

namespace test_logging {

using QelTools::FileLogger;

namespace {

QMessageLogContext contextOf(const char *file)
{
    // The context keeps the bare pointers it is given, so the file name must outlive it; the
    // callers pass string literals or null.
    return QMessageLogContext(file, 12, "void f()", nullptr);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as empty, so a check that some text is absent proves something only
    // beside one that other text is present.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test is marked as failed but runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Everything after the time field of a file line.
QString withoutTime(const QString &line)
{
    // The time takes 12 characters and two spaces follow, which makes 14: "08:15:30.123  [Info]"
    // becomes "[Info]".
    return line.mid(14);
}

struct LineCase
{
    QtMsgType type;
    const char *file;
    const char *expected; // the console line
};

class ConsoleLineLayout : public testing::TestWithParam<LineCase>
{
};

TEST_P(ConsoleLineLayout, PadsTagAndFileNameWithoutCutting)
{
    const LineCase &c = GetParam();
    // The tag column is 11 wide: "[Critical]" gets one space and "[Debug]" four. A file name that
    // is too long for its column is kept whole and pushes the message to the right, with one space
    // between them.
    EXPECT_EQ(QelTools::formatLogLine(c.type, contextOf(c.file), QStringLiteral("hello"), false),
              QString::fromLatin1(c.expected));
}

// Both slash and backslash end the folder part of a path, whatever the platform. A null file name
// leaves its column blank, so the message still starts in its usual place.
INSTANTIATE_TEST_SUITE_P(
    Logging, ConsoleLineLayout,
    testing::Values(LineCase {QtDebugMsg, "src/comm/device.cpp", "[Debug]    device.cpp                hello\n"},
                    LineCase {QtWarningMsg, "device.cpp", "[Warning]  device.cpp                hello\n"},
                    LineCase {QtCriticalMsg, "/abs/path/a.cpp", "[Critical] a.cpp                     hello\n"},
                    LineCase {QtFatalMsg, "C:\\src\\win.cpp", "[Fatal]    win.cpp                   hello\n"},
                    LineCase {QtInfoMsg, "x.cpp", "[Info]     x.cpp                     hello\n"},
                    // 7: unnamed, yet inside the range of the type (42 would be undefined behaviour).
                    LineCase {static_cast<QtMsgType>(7), "x.cpp", "           x.cpp                     hello\n"},
                    LineCase {QtWarningMsg, "dir/averyveryverylongsourcefilename.cpp",
                              "[Warning]  averyveryverylongsourcefilename.cpp hello\n"},
                    LineCase {QtInfoMsg, nullptr, "[Info]                               hello\n"}));

TEST(Logging, FileLineStartsWithThePaddedTime)
{
    const QString line = QelTools::formatLogLine(QtWarningMsg, contextOf("a/b.cpp"), QStringLiteral("text"), true);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  \\[Warning\\]")).match(line).hasMatch())
        << qPrintable(line);
    // Comparing the rest with the console form shows that the time is the only difference between
    // the two, line end included.
    EXPECT_EQ(withoutTime(line), QelTools::formatLogLine(QtWarningMsg, contextOf("a/b.cpp"), "text", false));
}

TEST(LoggingDeathTest, FileLineTimeKeepsLatinDigitsUnderAnyUserLocale)
{
    // The system locale is fixed at its first use: the child started by the death test reads it afresh.
    EnvironmentGuard locale("LC_ALL", "ar_EG.UTF-8");
    // The parent sees only the child's exit code and standard error, so the child prints the line
    // there and exits with 0. The pattern spells out [0-9] to demand Latin digits.
    EXPECT_EXIT(
        {
            const QString line = QelTools::formatLogLine(QtInfoMsg, contextOf("a.cpp"), QStringLiteral("text"), true);
            std::fputs(line.toUtf8().constData(), stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9]  \\[Info\\]");
}

TEST(Logging, ConsoleHandlerWritesTheLineToStandardError)
{
    // The capture has to start before the handler writes; fetching the text also ends it. The
    // comparison is exact, so a time field or any extra output would fail the test.
    testing::internal::CaptureStderr();
    QelTools::log2Console(QtWarningMsg, contextOf("src/tools/x.cpp"), QStringLiteral("disk full"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Warning]  x.cpp                     disk full\n");
}

TEST(LoggingDeathTest, ConsoleHandlerAbortsAfterAFatalLine)
{
    // The handler is called directly and not through qFatal(), so the abort has to come from
    // log2Console itself.
    EXPECT_DEATH(QelTools::log2Console(QtFatalMsg, contextOf("f.cpp"), QStringLiteral("cannot go on")),
                 "\\[Fatal\\]    f\\.cpp +cannot go on");
}

class FileLoggerTest : public testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs on a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString dataDir() const { return m_dir.path(); }
    // Only builds the path. Tests that put files there before a logger exists must create the
    // folder first.
    QString logsDir() const { return m_dir.filePath(QStringLiteral("logs")); }

    // Outlives the loggers local to a test body, so their files are closed before the folder is
    // removed.
    QTemporaryDir m_dir;
};

TEST_F(FileLoggerTest, KeepsItsFilesInTheLogsFolder)
{
    FileLogger logger(dataDir() + QStringLiteral("/not/yet/there"));
    EXPECT_EQ(logger.logDirectory(), dataDir() + QStringLiteral("/not/yet/there/logs"));
    EXPECT_TRUE(QDir(logger.logDirectory()).exists());
}

TEST_F(FileLoggerTest, FallsBackToTheDataLocationWhenLogsCannotBeMade)
{
    // A plain file that already has the name stops the folder from being made, and unlike missing
    // permissions it does so for a privileged user too.
    writeFile(m_dir.filePath(QStringLiteral("logs")), "a file where the folder should be");
    FileLogger logger(dataDir());
    EXPECT_EQ(logger.logDirectory(), dataDir());
    logger.initSessionBased();
    logger.log(QtInfoMsg, contextOf("a.cpp"), QStringLiteral("still logged"));
    EXPECT_TRUE(readAll(m_dir.filePath(QStringLiteral("session.log"))).contains("still logged"));
}

TEST_F(FileLoggerTest, DropsMessagesUntilAFileIsOpen)
{
    // The constructor prepares the folder but opens no file; that is left to the init calls.
    // Logging before them must do nothing.
    FileLogger logger(dataDir());
    logger.log(QtWarningMsg, contextOf("a.cpp"), QStringLiteral("lost"));
    EXPECT_FALSE(logger.isOpen());
    EXPECT_TRUE(QDir(logsDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(FileLoggerTest, CircularModeAppendsToTodaysFileAndFlushesEveryLine)
{
    const QDate today(2026, 12, 10);
    QDir().mkpath(logsDir());
    const QString daily = QDir(logsDir()).filePath(QStringLiteral("day_2026-12-10.log"));
    // The line end matters: without it the first logged line would join this one and the count
    // below would be 2.
    writeFile(daily, "earlier run\n");

    FileLogger logger(dataDir());
    logger.initCircular(today);
    EXPECT_EQ(logger.logFilePath(), daily);
    logger.log(QtWarningMsg, contextOf("src/comm/device.cpp"), QStringLiteral("first"));
    logger.log(QtDebugMsg, contextOf("main.cpp"), QStringLiteral("second"));

    // Read while the logger still holds the file open: nothing may wait in a buffer.
    const QStringList lines = QString::fromUtf8(readAll(daily)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One seeded line plus two logged ones. This is an assertion because the checks below index
    // into the list.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("earlier run"));
    EXPECT_EQ(withoutTime(lines[1]), QStringLiteral("[Warning]  device.cpp                first"));
    EXPECT_EQ(withoutTime(lines[2]), QStringLiteral("[Debug]    main.cpp                  second"));
}

TEST_F(FileLoggerTest, CircularModeDeletesDailyFilesOlderThanAWeekByTheirNames)
{
    QDir().mkpath(logsDir());
    QDir logs(logsDir());
    // On 10 December the file of the 3rd is exactly seven days old and stays, as does one dated in
    // the future. The others carry no date or another prefix.
    const QStringList kept {QStringLiteral("day_2026-12-03.log"),
                            QStringLiteral("day_2026-12-09.log"),
                            QStringLiteral("day_2026-12-20.log"),
                            QStringLiteral("day_backup.log"),
                            QStringLiteral("day_.log"),
                            QStringLiteral("session.log"),
                            QStringLiteral("other_2020-01-01.log")};
    // The 2nd is eight days back, the first age to go. All these files were written just now, so
    // only their names can tell their age.
    const QStringList deleted {QStringLiteral("day_2026-12-02.log"), QStringLiteral("day_2025-01-01.log")};
    for (const QString &name : kept + deleted)
        writeFile(logs.filePath(name), "x");
    logs.mkdir(QStringLiteral("day_2020-01-01.log")); // a folder, not a log file

    FileLogger logger(dataDir());
    logger.initCircular(QDate(2026, 12, 10));

    for (const QString &name : kept)
        EXPECT_TRUE(logs.exists(name)) << qPrintable(name);
    for (const QString &name : deleted)
        EXPECT_FALSE(logs.exists(name)) << qPrintable(name);
    EXPECT_TRUE(QFileInfo(logs.filePath(QStringLiteral("day_2020-01-01.log"))).isDir());
    EXPECT_TRUE(logs.exists(QStringLiteral("day_2026-12-10.log")));
}

struct ExpiryCase
{
    QDate today;
    const char *name;
    bool deleted;
};

// The test framework finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpiryCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const ExpiryCase &c, std::ostream *out)
{
    *out << c.name << " on " << qPrintable(c.today.toString(Qt::ISODate));
}

class DailyFileExpiry : public testing::TestWithParam<ExpiryCase>
{
protected:
    QTemporaryDir m_dir;
};

// Only the logger's own daily files expire: a copy a user put beside them (named after the day it was copied from, as
// file managers do) or a name that merely begins like a date is no log of the logger's and stays.
TEST_P(DailyFileExpiry, DeletesOnlyTheLoggersOwnFilesOfMoreThanAWeek)
{
    const ExpiryCase &c = GetParam();
    ASSERT_TRUE(m_dir.isValid());
    const QDir logs(m_dir.filePath(QStringLiteral("logs")));
    QDir().mkpath(logs.path());
    const QString name = QString::fromUtf8(c.name);
    writeFile(logs.filePath(name), "kept by the user\n");

    FileLogger logger(m_dir.path());
    logger.initCircular(c.today);

    EXPECT_EQ(logs.exists(name), !c.deleted) << qPrintable(name);
    // Shows that initCircular() really ran and opened its file; otherwise the cases that expect a
    // file to stay would pass even if nothing had happened.
    EXPECT_TRUE(logs.exists(FileLogger::dailyFileName(c.today)));
}

// The names built on 2026-12-01 are nine days old, so age alone would delete them; only the exact
// form of the name decides. Month 13 and 29 February 2026 have the right digits but are no real
// dates.
INSTANTIATE_TEST_SUITE_P(
    Logging, DailyFileExpiry,
    testing::Values(ExpiryCase {QDate(2026, 12, 10), "day_2026-12-01 (copy).log", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026-12-01 - Copy.log", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026-12-01.keep.log", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026-12-01T08.log", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026_12_01.log", false},
                    ExpiryCase {QDate(2026, 12, 10), "DAY_2026-12-01.LOG", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026-13-45.log", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026-02-29.log", false},
                    ExpiryCase {QDate(2026, 12, 10), "day_2026-12-01.log", true},
                    // Across the end of a year and of a leap February: 8 days go, 7 stay.
                    ExpiryCase {QDate(2027, 1, 5), "day_2026-12-28.log", true},
                    ExpiryCase {QDate(2027, 1, 5), "day_2026-12-29.log", false},
                    ExpiryCase {QDate(2024, 3, 8), "day_2024-02-29.log", true},
                    ExpiryCase {QDate(2024, 3, 8), "day_2024-03-01.log", false}));

TEST_F(FileLoggerTest, CircularModeGoesOnInTheNextDaysFileAfterMidnight)
{
    QDir().mkpath(logsDir());
    QDir logs(logsDir());
    // A week before the second day: expired once the run reaches it, as at a start on that day.
    writeFile(logs.filePath(QStringLiteral("day_2026-12-03.log")), "x");
    QDate today(2026, 12, 10);
    FileLogger logger(dataDir());
    // Captured by reference, so changing the variable moves the logger's clock. It is declared
    // before the logger and therefore outlives the callback.
    logger.setDateSource([&today] { return today; });
    logger.initCircular(today);
    logger.log(QtInfoMsg, contextOf("a.cpp"), QStringLiteral("before midnight"));

    today = today.addDays(1);
    // No event loop or timer runs here, so the change of file has to happen within this log()
    // call.
    logger.log(QtInfoMsg, contextOf("a.cpp"), QStringLiteral("after midnight"));
    logger.log(QtInfoMsg, contextOf("a.cpp"), QStringLiteral("later that day"));

    const QByteArray first = readAll(logs.filePath(QStringLiteral("day_2026-12-10.log")));
    const QByteArray second = readAll(logs.filePath(QStringLiteral("day_2026-12-11.log")));
    EXPECT_TRUE(first.contains("before midnight"));
    EXPECT_FALSE(first.contains("after midnight"));
    EXPECT_TRUE(second.contains("after midnight"));
    EXPECT_TRUE(second.contains("later that day"));
    EXPECT_EQ(logger.logFilePath(), logs.filePath(QStringLiteral("day_2026-12-11.log")));
    // Seven days old at the start, so initCircular() had to keep it; eight on 11 December, so it
    // goes when the new file is begun.
    EXPECT_FALSE(logs.exists(QStringLiteral("day_2026-12-03.log")));
}

TEST_F(FileLoggerTest, SessionModeKeepsItsFileAcrossMidnight)
{
    QDate today(2026, 12, 10);
    FileLogger logger(dataDir());
    logger.setDateSource([&today] { return today; });
    logger.initSessionBased();
    today = today.addDays(1);
    logger.log(QtInfoMsg, contextOf("a.cpp"), QStringLiteral("after midnight"));

    EXPECT_TRUE(readAll(QDir(logsDir()).filePath(QStringLiteral("session.log"))).contains("after midnight"));
    // The date source has moved on by a day, yet no daily file may appear beside the session file.
    EXPECT_EQ(QDir(logsDir()).entryList(QDir::Files), QStringList {QStringLiteral("session.log")});
}

TEST_F(FileLoggerTest, SessionModeEmptiesTheSessionFileAndLeavesDailyFiles)
{
    QDir().mkpath(logsDir());
    QDir logs(logsDir());
    writeFile(logs.filePath(QStringLiteral("session.log")), "previous session\n");
    // Far older than a week, but only circular mode clears out old files.
    writeFile(logs.filePath(QStringLiteral("day_2000-01-01.log")), "old");

    FileLogger logger(dataDir());
    logger.initSessionBased();
    logger.log(QtCriticalMsg, contextOf("x.cpp"), QStringLiteral("this run"));

    const QByteArray content = readAll(logs.filePath(QStringLiteral("session.log")));
    EXPECT_FALSE(content.contains("previous session"));
    EXPECT_TRUE(content.contains("[Critical] x.cpp                     this run\n"));
    EXPECT_TRUE(logs.exists(QStringLiteral("day_2000-01-01.log")));
}

TEST_F(FileLoggerTest, LinesFromManyThreadsStayWhole)
{
    FileLogger logger(dataDir());
    logger.initSessionBased();
    constexpr int nThreads = 4;
    constexpr int nLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t) {
        // The thread number is copied because the loop variable changes while the threads run; the
        // logger is shared on purpose.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < nLines; ++i)
                logger.log(QtDebugMsg, contextOf("worker.cpp"), QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    }
    // All threads must be joined before the file is read, and before the logger they refer to is
    // destroyed.
    for (std::thread &thread : threads)
        thread.join();

    const QStringList lines = QString::fromUtf8(readAll(logger.logFilePath())).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), nThreads * nLines + 1); // the last line end leaves an empty tail
    // Lines of different threads may come in any order, so only their shape is checked. A single
    // digit for the thread limits nThreads to 10.
    const QRegularExpression whole(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  \\[Debug\\]    worker\\.cpp +thread \\d line \\d+$"));
    for (int i = 0; i < nThreads * nLines; ++i)
        ASSERT_TRUE(whole.match(lines[i]).hasMatch()) << qPrintable(lines[i]);
}

TEST_F(FileLoggerTest, FatalMessageIsWrittenBeforeTheAbort)
{
    // The death test runs this test again in a child process; the variable hands it our folder.
    const char *const dirVariable = "QUORLIN_TEST_FATAL_LOG_DIR";
    // Empty only in the parent, which stores its own folder. The child inherits the value and uses
    // that folder instead of the new one its fixture made.
    if (qEnvironmentVariableIsEmpty(dirVariable))
        qputenv(dirVariable, QFile::encodeName(dataDir()));
    const QString dir = QFile::decodeName(qgetenv(dirVariable));
    // The logger is created inside the statement, so only the child opens the file. The empty
    // pattern accepts any error output; the proof is in the file, which the parent reads
    // afterwards.
    EXPECT_DEATH(
        {
            FileLogger logger(dir);
            logger.initSessionBased();
            logger.log(QtFatalMsg, contextOf("f.cpp"), QStringLiteral("the end"));
        },
        "");
    // A repeated run in this process would otherwise pick up a folder that has already been
    // removed.
    qunsetenv(dirVariable);
    EXPECT_TRUE(readAll(QDir(dir).filePath(QStringLiteral("logs/session.log")))
                    .contains("[Fatal]    f.cpp                     the end\n"));
}

TEST_F(FileLoggerTest, ExportPacksTheFilesDirectlyInTheLogFolder)
{
    FileLogger logger(dataDir());
    QDir logs(logger.logDirectory());
    writeFile(logs.filePath(QStringLiteral("day_2026-12-09.log")), "a");
    writeFile(logs.filePath(QStringLiteral("session.log")), "b");
    logs.mkdir(QStringLiteral("sub"));
    writeFile(logs.filePath(QStringLiteral("sub/nested.log")), "c");

    // Placed beside the log folder and not in it, so the archive cannot become one of its own
    // entries.
    const QString zip = m_dir.filePath(QStringLiteral("logs.zip"));
    EXPECT_TRUE(logger.exportLogsToZipfile(zip));
    QStringList entries = JlCompress::getFileList(zip);
    // Sorted so that the check does not depend on the order in which the files were packed.
    entries.sort();
    EXPECT_EQ(entries, QStringList({QStringLiteral("day_2026-12-09.log"), QStringLiteral("session.log")}));
}

TEST(FileLoggerInstance, LogsIntoTheApplicationDataLocationThroughTheFileHandler)
{
    // Test mode puts the data location below the home folder; a home of our own keeps parallel runs apart.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    EnvironmentGuard homeGuard("HOME", QFile::encodeName(home.path()));
    const QString expected
        = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("logs"));
    // Stops the test before instance() can create folders or empty a session file in the real
    // home.
    ASSERT_TRUE(expected.startsWith(home.path()));

    FileLogger &logger = FileLogger::instance();
    EXPECT_EQ(&logger, &FileLogger::instance());
    EXPECT_EQ(logger.logDirectory(), expected);
    logger.initSessionBased();

    // The previous handler is put back before the checks, so that later messages do not end up in
    // this file.
    const QtMessageHandler previous = qInstallMessageHandler(QelTools::log2File);
    qWarning("through the handler");
    qInstallMessageHandler(previous);

    // The file name comes from the qWarning() macro, which passes it in debug builds or when
    // QT_MESSAGELOGCONTEXT is defined. Renaming this source file changes the expected line.
    EXPECT_TRUE(readAll(QDir(expected).filePath(QStringLiteral("session.log")))
                    .contains("[Warning]  test_logging.cpp          through the handler\n"));
}

} // namespace

} // namespace test_logging
