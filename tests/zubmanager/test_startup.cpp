#include "support/environmentguard.h"
#include "support/eventloop.h"
#include "zubmanager/qelapplication.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSharedMemory>
#include <QSystemSemaphore>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int Wait_ms = 60000;

// Starts of the application in a home of their own: its data location, and the shared memory key file and the
// local socket in its temporary folder, are the test's own.
class StartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        for (const char *dir : {"tmp", "data", "home"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(dir)));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
        m_environment.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    }
    void TearDown() override
    {
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(Wait_ms);
        }
        // A killed instance leaves its segment and the segment's lock behind: the last detach removes the one, a
        // semaphore that takes the lock over the other.
        EnvironmentGuard tmp("TMPDIR", QFile::encodeName(m_root.filePath(QStringLiteral("tmp"))));
        const QString key = QelApplication::instanceKey(QStringLiteral("ZENK"), QStringLiteral("Quorlin"));
        QSharedMemory(key).attach();
        QSystemSemaphore(key, 1, QSystemSemaphore::Create);
    }

    QProcess *start(const QStringList &arguments)
    {
        m_processes.push_back(std::make_unique<QProcess>());
        QProcess *process = m_processes.back().get();
        process->setProcessEnvironment(m_environment);
        process->start(QStringLiteral(QUORLIN_APP_BIN), arguments);
        return process;
    }
    static bool waitForExit(QProcess *process)
    {
        return TestSupport::waitUntil([&] { return process->state() == QProcess::NotRunning; }, Wait_ms);
    }
    // The first instance in console mode, once it has logged its start (it listens from then on).
    QProcess *startPrimary()
    {
        QProcess *primary = start({QStringLiteral("--log"), QStringLiteral("console")});
        m_stderr.clear();
        QObject::connect(primary, &QProcess::readyReadStandardError,
                         [this, primary] { m_stderr += primary->readAllStandardError(); });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return m_stderr.contains("Starting"); }, Wait_ms));
        return primary;
    }
    QString logsDir() const { return m_root.filePath(QStringLiteral("data/ZENK/Quorlin/logs")); }

    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QByteArray m_stderr;
};

TEST_F(StartupTest, ConsoleModeLogsTheStartToStandardErrorAndWritesNoFile)
{
    QProcess *primary = startPrimary();
    EXPECT_EQ(primary->state(), QProcess::Running);
    EXPECT_TRUE(
        m_stderr.contains("[Debug]    main.cpp                  Starting \"ZENK\" \"Quorlin\" , version \"1.0.1\""))
        << m_stderr.constData();
    EXPECT_FALSE(QDir(logsDir()).exists());
}

TEST_F(StartupTest, SecondStartHandsOverAndEnds)
{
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
    ASSERT_TRUE(QDir().mkpath(logsDir()));
    const QString session = QDir(logsDir()).filePath(QStringLiteral("session.log"));
    QFile old(session);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier session\n");
    old.close();
    QFileSystemWatcher watcher({session});

    start({QStringLiteral("--log"), QStringLiteral("session")});
    auto content = [&] {
        QFile f(session);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content().contains("Starting"); }, Wait_ms));
    EXPECT_FALSE(content().contains("earlier session"));
}

TEST_F(StartupTest, VersionOptionPrintsNameAndVersion)
{
    QProcess *process = start({QStringLiteral("--version")});
    ASSERT_TRUE(waitForExit(process));
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(process->readAllStandardOutput().trimmed(), QByteArray("Quorlin 1.0.1"));
    // The instance that answered released its local server on the way out.
    const QString key = QelApplication::instanceKey(QStringLiteral("ZENK"), QStringLiteral("Quorlin"));
    EXPECT_FALSE(QFile::exists(m_root.filePath(QStringLiteral("tmp/") + key)));
}

TEST_F(StartupTest, UnknownOptionEndsWithAnError)
{
    QProcess *process = start({QStringLiteral("--no-such-option")});
    ASSERT_TRUE(waitForExit(process));
    EXPECT_EQ(process->exitCode(), 1);
    EXPECT_TRUE(process->readAllStandardError().contains("Unknown option 'no-such-option'."));
}

} // namespace
