/*
 * Runs the built application as child processes in a temporary home and judges it from outside, by
 * exit code, console output and the files it leaves. The fixture prepares one environment, which
 * start() copies into every child, so a test that changes m_environment must do so before it
 * starts a process. Output reaches the tests through QProcess signals while waitUntil() waits, so
 * conditions are polled against growing buffers or log files. The first process stays alive as the
 * running instance and later ones hand their arguments to it. TearDown() ends whatever still runs
 * before the fixture's members go.
 */
#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "zubmanager/qelapplication.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSharedMemory>
#include <QSystemSemaphore>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace test_startup {

namespace {

constexpr int Wait_ms = TestSupport::WillHappenMs;

// Starts of the application in a home of their own: its data location, and the shared memory key file and the
// local socket in its temporary folder, are the test's own.
class StartupTest : public testing::Test
{
protected:
    // A fatal failure here skips the test body, but TearDown() still runs; with no process started
    // its loop does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char *dir : {"tmp", "data", "home"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(dir)));
        // Built on the inherited environment, so that whatever else the binary needs to run stays
        // set; the inserts below replace only single variables.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
        m_environment.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    }
    void TearDown() override
    {
        // Every process has to be gone before the clean-up below, because a living one would still
        // be attached to the segment. A process that has already ended passes through both calls
        // without effect.
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(Wait_ms);
        }
        // A killed instance leaves its segment and the segment's lock behind: the last detach removes the one, a
        // semaphore that takes the lock over the other.
        EnvironmentGuard tmp("TMPDIR", QFile::encodeName(m_root.filePath(QStringLiteral("tmp"))));
        // Must be the same name the application uses, and TMPDIR must already point to the test's
        // folder, or the lines below would work on another key file than the children did.
        const QString key = QelApplication::instanceName(QStringLiteral("ZENK"), QStringLiteral("Quorlin"));
        // The temporary is destroyed at the end of the statement and detaches there. If no segment
        // exists, attach() just fails.
        QSharedMemory(key).attach();
        // Create mode makes this object the owner, so its destruction at the end of the statement
        // also removes the semaphore from the system.
        QSystemSemaphore(key, 1, QSystemSemaphore::Create);
    }

    // Returns at once, without waiting for the process to come up. The fixture keeps ownership;
    // the pointer stays valid when the vector grows, since only the unique_ptr moves.
    QProcess *start(const QStringList &arguments)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *process = m_processes.back().get();
        process->setProcessEnvironment(m_environment);
        process->start(QStringLiteral(QUORLIN_APP_BIN), arguments);
        return process;
    }
    // True only says that the process isn't running, so callers check the exit code or status as
    // well.
    static bool waitForExit(QProcess *process)
    {
        return TestSupport::waitUntil([&] { return process->state() == QProcess::NotRunning; }, Wait_ms);
    }
    // The first instance in console mode, once it has logged its start (it listens from then on).
    QProcess *startPrimary()
    {
        QProcess *primary = start({QStringLiteral("--log"), QStringLiteral("console")});
        // Clearing after the start loses nothing: output is delivered only once events are
        // processed in the wait below.
        m_stderr.clear();
        QObject::connect(primary, &QProcess::readyReadStandardError,
                         [this, primary] { m_stderr += primary->readAllStandardError(); });
        // A fatal assertion can't be used in a function that returns a value, so a timeout is
        // recorded and the test goes on with the pointer.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_stderr.contains("Starting"); }, Wait_ms));
        return primary;
    }
    // The application's data location: XDG_DATA_HOME from SetUp(), then the organization and the
    // application name.
    QString logsDir() const { return m_root.filePath(QStringLiteral("data/ZENK/Quorlin/logs")); }

    // Declared first and so destroyed last: the folder is removed only after the process objects
    // are gone.
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    // Grows over a whole test. It is destroyed before m_processes, whose handlers append to it, so
    // the processes have to end in TearDown() while it still exists.
    QByteArray m_stderr;
};

TEST_F(StartupTest, ConsoleModeLogsTheStartToStandardErrorAndWritesNoFile)
{
    QProcess *primary = startPrimary();
    EXPECT_EQ(primary->state(), QProcess::Running);
    // The blanks are part of the expected text: the columns are padded, and QDebug puts quotes
    // around strings and a space between items, hence the one before the comma.
    EXPECT_TRUE(
        m_stderr.contains("[Debug]    main.cpp                  Starting \"ZENK\" \"Quorlin\" , version \"1.0.1\""))
        << m_stderr.constData();
    EXPECT_FALSE(QDir(logsDir()).exists());
}

TEST_F(StartupTest, CircularLogShowsTheManagerWindowAndLeavesNoMarker)
{
    // Any other case than "console" and "session" keeps the daily file.
    const QDate before = QDate::currentDate();
    start({QStringLiteral("--log"), QStringLiteral("Console")});
    // The day's file: a start just before midnight may name it after either day.
    auto content = [&] {
        // Read afresh on each call, over all matching files. A folder that doesn't exist yet gives
        // an empty list and so an empty result.
        QByteArray all;
        const QDir logs(logsDir());
        for (const QString &name : logs.entryList({QStringLiteral("day_*.log")}, QDir::Files)) {
            QFile f(logs.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    };
    // The file grows without an event in this process: look again now and then.
    QTimer look;
    // No slot is connected: the timeout event alone wakes the wait every 20 ms, and the condition
    // is checked again.
    look.start(20);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content().contains("Showing \"Quorlin Manager\""); }, Wait_ms))
        << content().constData();
    // Needs no wait of its own, because the start is logged before the window.
    EXPECT_TRUE(content().contains("Starting \"ZENK\" \"Quorlin\" , version \"1.0.1\""));
    const auto dayLog = [&](const QDate &day) {
        return QDir(logsDir()).exists(QStringLiteral("day_%1.log").arg(day.toString(Qt::ISODate)));
    };
    EXPECT_TRUE(dayLog(before) || dayLog(QDate::currentDate()));
    const QDir data(m_root.filePath(QStringLiteral("data/ZENK/Quorlin")));
    EXPECT_TRUE(data.exists(QStringLiteral("project")));
    EXPECT_TRUE(data.entryList({QStringLiteral("STARTUP*")}, QDir::Files).isEmpty());
}

TEST_F(StartupTest, FlashSizeReachesThePresetManagerAsANumber)
{
    // Without the option the size is 16; "32" is passed on as 32; "abc" is no number and arrives
    // as 0, and the application still starts.
    const struct
    {
        const char *value; // null: the option is not given
        const char *logged;
    } cases[] = {{nullptr, "Flash size 16 MBit"}, {"32", "Flash size 32 MBit"}, {"abc", "Flash size 0 MBit"}};
    // The cases share one home, so each process must be dead before the next starts. Otherwise the
    // next would hand over to it and never log "Showing" itself.
    for (const auto &c : cases) {
        QStringList arguments {QStringLiteral("--log"), QStringLiteral("console")};
        if (c.value)
            arguments << QStringLiteral("--flash_mbit=") + QLatin1String(c.value);
        QProcess *process = start(arguments);
        QByteArray err;
        QObject::connect(process, &QProcess::readyReadStandardError,
                         [&err, process] { err += process->readAllStandardError(); });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return err.contains("Showing"); }, Wait_ms)) << c.logged;
        EXPECT_TRUE(err.contains(c.logged)) << err.constData();
        process->kill();
        process->waitForFinished(Wait_ms);
        // The process object lives on in the fixture, but err ends with this round, so the handler
        // that refers to it has to go first.
        process->disconnect();
    }
}

TEST_F(StartupTest, HandedOverMessagesRaiseOrOpen)
{
    startPrimary();
    // startPrimary() returns at "Starting", which comes before the window.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_stderr.contains("Showing \"Quorlin Manager\""); }, Wait_ms));
    const struct
    {
        QStringList arguments;
        const char *logged;
    } cases[] = {
        {{}, "Received application message: \"raise\""},
        {{QStringLiteral("sub/project.zubp"), QStringLiteral("other.wav")}, "Unknown Filetype ZUBP of sub/project.zubp"},
    };
    // m_stderr isn't cleared between the rounds, so each case needs a text that no earlier one
    // produces. The second process can exit before the first has logged the message, hence the
    // wait after the exit check.
    for (const auto &c : cases) {
        QProcess *second = start(c.arguments);
        ASSERT_TRUE(waitForExit(second));
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_stderr.contains(c.logged); }, Wait_ms)) << c.logged;
    }
}

TEST_F(StartupTest, FileOfTheFirstStartIsOpenedOnceTheWindowShows)
{
    QProcess *primary = start({QStringLiteral("--log"), QStringLiteral("console"), QStringLiteral("first.zubp")});
    QObject::connect(primary, &QProcess::readyReadStandardError,
                     [this, primary] { m_stderr += primary->readAllStandardError(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return m_stderr.contains("Unknown Filetype ZUBP of first.zubp"); },
                                       Wait_ms));
    // indexOf() gives -1 for a missing text, which would pass the "less than" check below; the
    // check for 0 or more rules that out.
    const int shown = m_stderr.indexOf("Showing \"Quorlin Manager\"");
    EXPECT_GE(shown, 0);
    EXPECT_LT(shown, m_stderr.indexOf("Unknown Filetype"));
}

TEST_F(StartupTest, SecondStartHandsOverAndEnds)
{
    // The first instance logs to the console only, so a log folder found at the end could only
    // come from a second start.
    startPrimary();
    for (const QStringList &arguments :
         {QStringList(), QStringList({QStringLiteral("relative/a.zubp"), QStringLiteral("b.zubp")})}) {
        QProcess *second = start(arguments);
        ASSERT_TRUE(waitForExit(second));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
    }
    // A second start touches no log files.
    EXPECT_FALSE(QDir(logsDir()).exists());
}

TEST_F(StartupTest, SessionModeWritesTheSessionLog)
{
    // Opening a file for writing doesn't create its folders.
    ASSERT_TRUE(QDir().mkpath(logsDir()));
    const QString session = QDir(logsDir()).filePath(QStringLiteral("session.log"));
    QFile old(session);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier session\n");
    old.close();
    // The file has to exist to be watched, so this comes after it is written. As with a timer, no
    // slot is needed: a change notice wakes the wait.
    QFileSystemWatcher watcher({session});

    start({QStringLiteral("--log"), QStringLiteral("session")});
    auto content = [&] {
        QFile f(session);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content().contains("Starting"); }, Wait_ms));
    // Looked at only after "Starting" has appeared, so it shows that the new session replaced the
    // old text instead of adding to it.
    EXPECT_FALSE(content().contains("earlier session"));
}

TEST_F(StartupTest, VersionAndCommandLineErrorsNeedNoDisplay)
{
    // Neither a display nor a platform: the answer comes before the application object needs one.
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A toolkit option in front doesn't hide "--version". An unknown option and a missing value
    // both end with code 1 and a message on standard error.
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char *out;
        const char *err;
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "Quorlin 1.0.1", ""},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")},
         0,
         "Quorlin 1.0.1",
         ""},
        {{QStringLiteral("--no-such-option")}, 1, "", "Unknown option 'no-such-option'."},
        {{QStringLiteral("--log")}, 1, "", "Missing value after '--log'."},
    };
    for (const auto &c : cases) {
        QProcess *process = start(c.arguments);
        ASSERT_TRUE(waitForExit(process));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << c.out << c.err;
        EXPECT_EQ(process->exitCode(), c.exitCode) << c.out << c.err;
        // QProcess buffers the output, so it can be read in one go after the exit. Only
        // surrounding white space is ignored; the rest must match exactly.
        EXPECT_EQ(process->readAllStandardOutput().trimmed(), QByteArray(c.out));
        const QByteArray err = process->readAllStandardError();
        EXPECT_TRUE(err.contains(c.err)) << err.constData();
    }
    // The help, in both forms, lists the options and ends the process.
    for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        QProcess *process = start({help});
        ASSERT_TRUE(waitForExit(process));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << help.toStdString();
        const QByteArray out = process->readAllStandardOutput();
        EXPECT_TRUE(out.startsWith("Usage: ")) << out.constData();
        EXPECT_TRUE(out.contains("--log <loggingMode>")) << out.constData();
        EXPECT_TRUE(process->readAllStandardError().isEmpty());
    }
    // No instance came up: no local server and no log.
    const QString key = QelApplication::instanceName(QStringLiteral("ZENK"), QStringLiteral("Quorlin"));
    // The local server's socket is a file in the temporary folder that carries the instance name.
    EXPECT_FALSE(QFile::exists(m_root.filePath(QStringLiteral("tmp/") + key)));
    EXPECT_FALSE(QDir(logsDir()).exists());
}

// The toolkit's own options reach the toolkit and the application starts as usual: without a display in the
// environment only "-platform offscreen" lets it start at all.
class StartupWithToolkitOptions : public StartupTest, public testing::WithParamInterface<QStringList>
{
};

TEST_P(StartupWithToolkitOptions, StartsNormally)
{
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess *process = start(QStringList {QStringLiteral("--log"), QStringLiteral("console")} + GetParam());
    // Read until the end of the process, which the fixture's tear-down brings.
    auto err = std::make_shared<QByteArray>();
    // The process outlives the test body and may still deliver output during tear-down, so the
    // handler shares ownership of the buffer instead of referring to a local.
    QObject::connect(process, &QProcess::readyReadStandardError,
                     [err, process] { *err += process->readAllStandardError(); });
    // Also stops when the process ends early, so that a failed start is reported with its error
    // output right away and not after the full timeout.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return err->contains("Showing") || process->state() == QProcess::NotRunning; }, Wait_ms));
    EXPECT_TRUE(err->contains("Showing")) << err->constData();
    EXPECT_EQ(process->state(), QProcess::Running) << err->constData();
}

// Covers one and two dashes, values after a space or "=", and an option without a value. If the
// toolkit left an option unclaimed, the application would reject it as unknown and exit, as
// "--no-such-option" does above. Each set names the offscreen platform, since the test removes the
// variable that otherwise selects it.
INSTANTIATE_TEST_SUITE_P(Startup, StartupWithToolkitOptions,
                         testing::ValuesIn(std::vector<QStringList> {
                             {"-platform", "offscreen"},
                             {"-platform", "offscreen", "-style", "fusion"},
                             {"-style=windows", "--platform", "offscreen"},
                             {"-platform", "offscreen", "-reverse"},
                             {"-platform", "offscreen", "-session", "1a2b3c4d_5e6f"},
                         }));

} // namespace

} // namespace test_startup
