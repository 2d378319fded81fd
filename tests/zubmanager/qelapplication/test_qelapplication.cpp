#include "probe.h"

#include "preset/qelexception.h"
#include "zubmanager/qelapplication.h"

#include "support/environmentguard.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QSystemSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QelApplication *qelApp()
{
    return qobject_cast<QelApplication *>(QCoreApplication::instance());
}

QString uniqueAppName()
{
    return QStringLiteral("QuorlinProbe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct Report
{
    QString title;
    QString text;
    bool onMainThread;
};

// A temporary folder that every user may write into, as /tmp is, made the temporary folder of the test and its probes.
// Short: a local socket's path has room for about a hundred bytes.
struct SharedTemporaryFolder
{
    QTemporaryDir dir {QStringLiteral("/tmp/qa-XXXXXX")};
    bool made = dir.isValid() && ::chmod(QFile::encodeName(dir.path()).constData(), 01777) == 0;
    EnvironmentGuard tmp {"TMPDIR", QFile::encodeName(dir.path())};
};

class QelApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(qelApp(), nullptr);
        qelApp()->setExceptionReporter([this](const QString &title, const QString &text) {
            reports.append({title, text, QThread::currentThread() == qelApp()->thread()});
        });
    }
    void TearDown() override { qelApp()->setExceptionReporter(nullptr); }

    // Runs the event loop until it ends (exit code) or a safety limit passes (-99).
    static int runEventLoop(const std::function<void()> &start)
    {
        QTimer::singleShot(0, qelApp(), start);
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, qelApp(), [] { QCoreApplication::exit(-99); });
        safety.start(20000);
        return QCoreApplication::exec();
    }

    // A probe started with the given arguments, as the user of the uid given (root only); its first output line says
    // what kind of instance it became.
    static std::unique_ptr<QProcess> startProbe(const QStringList &arguments, const QString &uid = QString())
    {
        auto process = std::make_unique<QProcess>();
        if (!uid.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QUORLIN_PROBE_UID"), uid);
            // The runtime folder of this user is none of the other's.
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            process->setProcessEnvironment(environment);
        }
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QelAppProbe::program(), arguments);
        return process;
    }
    static QByteArray firstLine(QProcess &process)
    {
        if (!TestSupport::waitUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
                                    TestSupport::WillHappenMs))
            return QByteArray();
        return process.readLine().trimmed();
    }
    static bool waitForExit(QProcess &process)
    {
        return TestSupport::waitUntil([&] { return process.state() == QProcess::NotRunning; }, TestSupport::WillHappenMs);
    }

    // Another start of the user's hands "raise" to the probe that serves as primary.
    static void expectRaiseReaches(QProcess &primary, const QString &organisation, const QString &application)
    {
        auto sender = startProbe(QelAppProbe::sendArguments(organisation, application, "raise", 5000));
        EXPECT_EQ(firstLine(*sender), QByteArray("secondary"));
        ASSERT_TRUE(waitForExit(*sender));
        EXPECT_EQ(sender->exitCode(), QelAppProbe::Delivered);
        EXPECT_EQ(firstLine(primary), QByteArray("message:raise"));
    }
    // A killed primary leaves its segment, the segment's lock and its socket file behind: the last detach removes
    // the segment, a semaphore that takes it over the lock.
    static void removeKilledInstance(const QString &name)
    {
        QSharedMemory(name).attach();
        QSystemSemaphore(name, 1, QSystemSemaphore::Create);
        QLocalServer::removeServer(QelApplication::serverName(name));
    }

    QList<Report> reports;
};

class Thrower : public QObject
{
public:
    explicit Thrower(std::function<void()> doThrow)
        : m_throw(std::move(doThrow))
    {
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            m_throw();
        return QObject::event(e);
    }

private:
    std::function<void()> m_throw;
};

TEST(QelApplicationKey, IsTheSha256OfClassOrganisationAndApplicationInBase64WithoutSlashes)
{
    EXPECT_EQ(QelApplication::instanceKey(QStringLiteral("ZENK"), QStringLiteral("Quorlin")),
              QStringLiteral("Zl0qzxIjPqMXLpZUH2uGQX5ZaTnw6MXqlsyf3aY88BM="));
    // Names go in as UTF-8; a "/" of the Base64 text becomes "_".
    EXPECT_EQ(QelApplication::instanceKey(QStringLiteral("ZENK"), QStringLiteral("Quorlin Z\u00fcrich")),
              QStringLiteral("nl6yoz63jcZXD9_MvB1kpyoBpK_Z8fHeHa1aCDhe16w="));
}

TEST_F(QelApplicationTest, FirstStartIsThePrimaryInstance)
{
    EXPECT_FALSE(qelApp()->isSecondary());
    EXPECT_EQ(qelApp()->instanceKey(),
              QelApplication::instanceKey(QCoreApplication::organizationName(), QCoreApplication::applicationName()));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("ZENK"));
}

// On a screen at 150 % or 200 % the icons of the application (images of 32 pixels) are drawn from their images at the
// screen's pixels, not from a picture of the size at 100 % blown up and blurred.
TEST_F(QelApplicationTest, IconsAreDrawnAtTheScreensPixels)
{
    const struct
    {
        const char *scale;
        QByteArray size;
    } cases[] = {{"1", "16x16"}, {"1.5", "24x24"}, {"2", "32x32"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(c.scale));
        probe.setProcessEnvironment(environment);
        probe.start(QelAppProbe::program(), QelAppProbe::iconArguments(QCoreApplication::organizationName(),
                                                                        uniqueAppName()));
        EXPECT_EQ(firstLine(probe), QByteArray("primary"));
        EXPECT_EQ(firstLine(probe), c.size);
        ASSERT_TRUE(waitForExit(probe));
        EXPECT_EQ(probe.exitCode(), 0);
    }
}

TEST_F(QelApplicationTest, SecondStartHandsItsMessageToTheFirst)
{
    QSignalSpy received(qelApp(), &QelApplication::receivedMessage);
    auto probe = startProbe(QelAppProbe::sendArguments(QCoreApplication::organizationName(),
                                                       QCoreApplication::applicationName(), "raise", 5000));
    EXPECT_EQ(firstLine(*probe), QByteArray("secondary"));
    ASSERT_TRUE(waitForExit(*probe));
    EXPECT_EQ(probe->exitCode(), QelAppProbe::Delivered);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.count() >= 1; }, TestSupport::WillHappenMs));
    EXPECT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("raise"));
}

TEST_F(QelApplicationTest, TwoSecondStartsGiveTwoMessages)
{
    QSignalSpy received(qelApp(), &QelApplication::receivedMessage);
    const QString org = QCoreApplication::organizationName();
    const QString app = QCoreApplication::applicationName();
    auto first = startProbe(QelAppProbe::sendArguments(org, app, "open:/tmp/a.zubp", 5000));
    auto second = startProbe(QelAppProbe::sendArguments(org, app, "open:/tmp/b.zubp", 5000));
    ASSERT_TRUE(waitForExit(*first));
    ASSERT_TRUE(waitForExit(*second));
    EXPECT_EQ(first->exitCode(), QelAppProbe::Delivered);
    EXPECT_EQ(second->exitCode(), QelAppProbe::Delivered);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.count() >= 2; }, TestSupport::WillHappenMs));
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(received.count(), 2);
    QSet<QByteArray> messages {received.at(0).at(0).toByteArray(), received.at(1).at(0).toByteArray()};
    EXPECT_EQ(messages, QSet<QByteArray>({"open:/tmp/a.zubp", "open:/tmp/b.zubp"}));
}

// Another start while the main window is still being built (its start-up questions open): nothing listens yet.
TEST_F(QelApplicationTest, MessageThatComesBeforeAnyReceiverReachesTheFirstOne)
{
    auto *server = qelApp()->findChild<QLocalServer *>();
    ASSERT_NE(server, nullptr);
    QSignalSpy accepted(server, &QLocalServer::newConnection);
    auto probe = startProbe(QelAppProbe::sendArguments(
        QCoreApplication::organizationName(), QCoreApplication::applicationName(), "open:/tmp/early.zubp", 5000));
    ASSERT_TRUE(waitForExit(*probe));
    EXPECT_EQ(probe->exitCode(), QelAppProbe::Delivered);
    // Read and its connection gone, with no receiver.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return accepted.count() >= 1 && server->findChildren<QLocalSocket *>().isEmpty(); },
        TestSupport::WillHappenMs));

    QSignalSpy received(qelApp(), &QelApplication::receivedMessage);
    ASSERT_TRUE(TestSupport::waitForSignals(received));
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("open:/tmp/early.zubp"));
}

TEST_F(QelApplicationTest, LongPathArrivesAsOneMessage)
{
    QSignalSpy received(qelApp(), &QelApplication::receivedMessage);
    const QByteArray message = "open:/" + QByteArray(100000, 'p');
    auto probe = startProbe(QelAppProbe::sendArguments(QCoreApplication::organizationName(),
                                                       QCoreApplication::applicationName(), message, 5000));
    ASSERT_TRUE(waitForExit(*probe));
    EXPECT_EQ(probe->exitCode(), QelAppProbe::Delivered);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return received.count() >= 1; }, TestSupport::WillHappenMs));
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toByteArray(), message);
}

TEST_F(QelApplicationTest, HandOverFailsWhenThePrimaryDoesNotListen)
{
    auto *server = qelApp()->findChild<QLocalServer *>();
    ASSERT_NE(server, nullptr);
    server->close();
    auto probe = startProbe(QelAppProbe::sendArguments(QCoreApplication::organizationName(),
                                                       QCoreApplication::applicationName(), "raise", 100));
    EXPECT_EQ(firstLine(*probe), QByteArray("secondary"));
    ASSERT_TRUE(waitForExit(*probe));
    EXPECT_EQ(probe->exitCode(), QelAppProbe::NotDelivered);
    ASSERT_TRUE(server->listen(qelApp()->instanceName()));
}

// Two starts at once: the second may try to connect between the first's taking the lock and its listening.
TEST_F(QelApplicationTest, HandOverWaitsForAPrimaryThatIsNotListeningYet)
{
    auto *server = qelApp()->findChild<QLocalServer *>();
    ASSERT_NE(server, nullptr);
    server->close();
    QSignalSpy received(qelApp(), &QelApplication::receivedMessage);
    auto probe = startProbe(QelAppProbe::sendArguments(
        QCoreApplication::organizationName(), QCoreApplication::applicationName(), "raise", TestSupport::WillHappenMs));
    EXPECT_EQ(firstLine(*probe), QByteArray("secondary"));
    ASSERT_TRUE(server->listen(qelApp()->instanceName()));
    ASSERT_TRUE(waitForExit(*probe));
    EXPECT_EQ(probe->exitCode(), QelAppProbe::Delivered);
    ASSERT_TRUE(TestSupport::waitForSignals(received));
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("raise"));
}

TEST_F(QelApplicationTest, StartAfterAKilledPrimaryBecomesPrimary)
{
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();
    const QString key = QelApplication::instanceName(org, app);

    auto killed = startProbe(QelAppProbe::serveArguments(org, app));
    ASSERT_EQ(firstLine(*killed), QByteArray("primary"));
    auto secondary = startProbe(QelAppProbe::sendArguments(org, app, "raise", 5000));
    EXPECT_EQ(firstLine(*secondary), QByteArray("secondary"));
    killed->kill(); // no clean-up: the segment and the socket file stay behind
    ASSERT_TRUE(waitForExit(*killed));
    ASSERT_TRUE(waitForExit(*secondary));

    auto next = startProbe(QelAppProbe::serveArguments(org, app));
    EXPECT_EQ(firstLine(*next), QByteArray("primary"));
    expectRaiseReaches(*next, org, app);

    next->kill();
    ASSERT_TRUE(waitForExit(*next));
    removeKilledInstance(key);
}

// A desktop session, the system or a terminal that ends the application by signal lets it quit through its event
// loop, where the windows write what they hold, instead of dying with it.
TEST_F(QelApplicationTest, ATerminationSignalEndsTheApplicationThroughItsEventLoop)
{
    const QString org = QStringLiteral("ZENK");
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        const QString app = uniqueAppName();
        auto probe = startProbe(QelAppProbe::serveUntilSignalArguments(org, app));
        ASSERT_EQ(firstLine(*probe), QByteArray("primary"));
        ASSERT_EQ(firstLine(*probe), QByteArray("listening for signals"));
        ASSERT_EQ(::kill(pid_t(probe->processId()), signal), 0);
        EXPECT_EQ(firstLine(*probe), QByteArray("about to quit"));
        ASSERT_TRUE(waitForExit(*probe));
        EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe->exitCode(), 0);
        // Ended cleanly, it leaves nothing behind: the next start is the primary one.
        auto next = startProbe(QelAppProbe::serveArguments(org, app));
        EXPECT_EQ(firstLine(*next), QByteArray("primary"));
        next->kill();
        ASSERT_TRUE(waitForExit(*next));
        removeKilledInstance(QelApplication::instanceName(org, app));
    }
}

// A start may ask a question (the rescue of a start that did not finish) before the application's event loop runs.
// A termination signal, or an exception that escapes, while the question is open ends the question's loop; the
// application still ends through its own loop once that runs, instead of going on as if nothing had happened.
TEST_F(QelApplicationTest, AnEndAskedForBeforeTheEventLoopRunsEndsItOnceItRuns)
{
    const QString org = QStringLiteral("ZENK");
    const struct
    {
        const char *how;
        int exitCode;
    } cases[] = {{"signal", 0}, {"exception", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const QString app = uniqueAppName();
        auto probe = startProbe(QelAppProbe::endInStartLoopArguments(org, app, c.how));
        const auto cleanUp = qScopeGuard([&] {
            if (probe->state() == QProcess::NotRunning)
                return;
            probe->kill();
            probe->waitForFinished();
            removeKilledInstance(QelApplication::instanceName(org, app));
        });
        ASSERT_EQ(firstLine(*probe), QByteArray("primary"));
        ASSERT_EQ(firstLine(*probe), QByteArray("asking"));
        if (c.exitCode == 0)
            ASSERT_EQ(::kill(pid_t(probe->processId()), SIGTERM), 0);
        else
            ASSERT_EQ(firstLine(*probe), QByteArray("reported"));
        ASSERT_EQ(firstLine(*probe), QByteArray("answered"));
        EXPECT_EQ(firstLine(*probe), QByteArray("about to quit"));
        ASSERT_TRUE(waitForExit(*probe));
        EXPECT_EQ(probe->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe->exitCode(), c.exitCode);
    }
}

// A start while the first instance ends (its windows still writing what they hold) would hand its request to an
// instance that reads no more: the request would be lost without a word. It is told that no one answers instead.
TEST_F(QelApplicationTest, AStartWhileTheFirstEndsIsNotTakenForDelivered)
{
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();
    auto ending = startProbe(QelAppProbe::endSlowlyArguments(org, app));
    const auto cleanUp = qScopeGuard([&] {
        ending->kill();
        ending->waitForFinished();
        removeKilledInstance(QelApplication::instanceName(org, app));
    });
    ASSERT_EQ(firstLine(*ending), QByteArray("primary"));
    ASSERT_EQ(firstLine(*ending), QByteArray("listening for signals"));
    ASSERT_EQ(::kill(pid_t(ending->processId()), SIGTERM), 0);
    ASSERT_EQ(firstLine(*ending), QByteArray("about to quit"));

    auto sender = startProbe(QelAppProbe::sendArguments(org, app, "open:/tmp/late.zubp", 100));
    EXPECT_EQ(firstLine(*sender), QByteArray("secondary"));
    ASSERT_TRUE(waitForExit(*sender));
    EXPECT_EQ(sender->exitCode(), QelAppProbe::NotDelivered);

    ending->closeWriteChannel();
    ASSERT_TRUE(waitForExit(*ending));
    EXPECT_EQ(ending->exitCode(), 0);
    EXPECT_EQ(ending->readAll(), QByteArray());
    // Once it has ended, the next start is the first one again.
    auto next = startProbe(QelAppProbe::serveArguments(org, app));
    EXPECT_EQ(firstLine(*next), QByteArray("primary"));
    next->kill();
    ASSERT_TRUE(waitForExit(*next));
}

// The temporary folder, where the instance lock and the local socket live, is often one for all users.
TEST_F(QelApplicationTest, InstancesOfOtherUsersAreNoneOfOurs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Only root can start a probe as another user.";
    const SharedTemporaryFolder shared;
    ASSERT_TRUE(shared.made);
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();

    auto first = startProbe(QelAppProbe::serveArguments(org, app));
    ASSERT_EQ(firstLine(*first), QByteArray("primary"));
    // Another user's start is the first of its user: it neither hands over to nor waits for this one.
    auto second = startProbe(QelAppProbe::sendArguments(org, app, "raise", 5000), QStringLiteral("65534"));
    EXPECT_EQ(firstLine(*second), QByteArray("primary"));
    ASSERT_TRUE(waitForExit(*second));
    EXPECT_EQ(second->exitCode(), QelAppProbe::UnexpectedlyPrimary);

    // The first user's own second start still reaches the first.
    expectRaiseReaches(*first, org, app);

    first->kill();
    ASSERT_TRUE(waitForExit(*first));
    removeKilledInstance(QelApplication::instanceName(org, app));
}

// The name of a user's socket in a shared temporary folder is known to all: another user who makes a socket under it
// first must neither keep the user's instance from being reached nor receive the paths that its starts hand over.
TEST_F(QelApplicationTest, ASocketOfAnotherUserUnderOurNameTakesNoRequestOfOurs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Only root can start probes as other users.";
    const SharedTemporaryFolder shared;
    ASSERT_TRUE(shared.made);
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();
    const QString user = QStringLiteral("65533");

    const QString usersSocket = shared.dir.filePath(QelApplication::instanceKey(org, app) + QLatin1Char('-') + user);
    auto squatter = startProbe(QelAppProbe::squatArguments(org, app, usersSocket), QStringLiteral("65534"));
    ASSERT_EQ(firstLine(*squatter), QByteArray("primary"));
    ASSERT_EQ(firstLine(*squatter), QByteArray("listening"));

    auto first = startProbe(QelAppProbe::serveArguments(org, app), user);
    ASSERT_EQ(firstLine(*first), QByteArray("primary"));
    auto second = startProbe(QelAppProbe::sendArguments(org, app, "open:/home/user/secret.zubp", 5000), user);
    EXPECT_EQ(firstLine(*second), QByteArray("secondary"));
    ASSERT_TRUE(waitForExit(*second));
    EXPECT_EQ(second->exitCode(), QelAppProbe::Delivered);
    EXPECT_EQ(firstLine(*first), QByteArray("message:open:/home/user/secret.zubp"));

    squatter->kill();
    first->kill();
    ASSERT_TRUE(waitForExit(*squatter));
    ASSERT_TRUE(waitForExit(*first));
    EXPECT_EQ(squatter->readAll(), QByteArray());
}

// The segment's system key is made from 16 bits of a file's inode (ftok): another program's segment, or an instance
// of another user or temporary folder, can have the key of ours. Here a segment that this test holds has it.
TEST_F(QelApplicationTest, SegmentOfAnotherProgramUnderTheSameSystemKeyIsNoneOfOurs)
{
    QTemporaryDir tmpDir(QStringLiteral("/tmp/qa-XXXXXX"));
    ASSERT_TRUE(tmpDir.isValid());
    EnvironmentGuard tmp("TMPDIR", QFile::encodeName(tmpDir.path()));
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();
    const QString name = QelApplication::instanceName(org, app);

    // On this system the native key is the file whose inode gives the system key.
    const QString keyFile = QSharedMemory(name).nativeKey();
    int segment = -1;
    for (int attempt = 0; segment == -1 && attempt < 100; ++attempt) {
        // A key that a segment has already is not this test's to remove: a file kept aside keeps its inode from
        // the next one.
        if (attempt > 0) {
            ASSERT_TRUE(QFile::rename(keyFile, keyFile + QString::number(attempt)));
        }
        ASSERT_TRUE(QFile(keyFile).open(QIODevice::WriteOnly));
        const key_t systemKey = ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
        ASSERT_NE(systemKey, key_t(-1));
        segment = ::shmget(systemKey, 1, IPC_CREAT | IPC_EXCL | 0600);
        if (segment == -1) {
            ASSERT_EQ(errno, EEXIST) << std::strerror(errno);
        }
    }
    ASSERT_NE(segment, -1);
    void *attached = ::shmat(segment, nullptr, 0);
    const auto removeSegment = qScopeGuard([&] {
        if (attached != reinterpret_cast<void *>(-1))
            ::shmdt(attached);
        ::shmctl(segment, IPC_RMID, nullptr);
    });
    ASSERT_NE(attached, reinterpret_cast<void *>(-1)) << std::strerror(errno);

    auto first = startProbe(QelAppProbe::serveArguments(org, app));
    EXPECT_EQ(firstLine(*first), QByteArray("primary"));
    expectRaiseReaches(*first, org, app);

    first->kill();
    ASSERT_TRUE(waitForExit(*first));
    removeKilledInstance(name);
}

// A start from a shell with another TMPDIR finds no lock and no socket of the running instance there; yet both would
// work on the same working databases and settings in the user's data folder.
TEST_F(QelApplicationTest, StartUnderAnotherTemporaryFolderIsNoSecondPrimary)
{
    QTemporaryDir firstTmp(QStringLiteral("/tmp/qa-XXXXXX"));
    QTemporaryDir secondTmp(QStringLiteral("/tmp/qa-XXXXXX"));
    ASSERT_TRUE(firstTmp.isValid() && secondTmp.isValid());
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();

    std::unique_ptr<QProcess> first;
    {
        EnvironmentGuard tmp("TMPDIR", QFile::encodeName(firstTmp.path()));
        first = startProbe(QelAppProbe::serveArguments(org, app));
    }
    ASSERT_EQ(firstLine(*first), QByteArray("primary"));

    {
        EnvironmentGuard tmp("TMPDIR", QFile::encodeName(secondTmp.path()));
        auto second = startProbe(QelAppProbe::sendArguments(org, app, "raise", 100));
        EXPECT_EQ(firstLine(*second), QByteArray("secondary"));
        ASSERT_TRUE(waitForExit(*second));
        // It cannot reach the first under its own temporary folder: it says so and ends.
        EXPECT_EQ(second->exitCode(), QelAppProbe::NotDelivered);
    }

    first->kill();
    ASSERT_TRUE(waitForExit(*first));
    EnvironmentGuard tmp("TMPDIR", QFile::encodeName(firstTmp.path()));
    removeKilledInstance(QelApplication::instanceName(org, app));
}

// A local socket's path has room for about a hundred bytes: under a temporary folder with a long path the socket
// cannot be made there. The running instance must still be reached by the next start of its user, not be reported as
// not responding.
TEST_F(QelApplicationTest, ATemporaryFolderWithALongPathStillLetsTheNextStartReachTheRunningOne)
{
    QTemporaryDir base(QStringLiteral("/tmp/qa-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString folder
        = base.path() + QStringLiteral("/M\u00fcller Projekte/\u00dcbergabe f\u00fcr B\u00fchnen und Hallen/tmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    EnvironmentGuard tmp("TMPDIR", QFile::encodeName(folder));
    const QString org = QStringLiteral("ZENK");
    const QString app = uniqueAppName();
    ASSERT_GT(QFile::encodeName(folder + QLatin1Char('/') + QelApplication::instanceName(org, app)).size(), 107);

    auto first = startProbe(QelAppProbe::serveArguments(org, app));
    ASSERT_EQ(firstLine(*first), QByteArray("primary"));
    expectRaiseReaches(*first, org, app);

    first->kill();
    ASSERT_TRUE(waitForExit(*first));
    removeKilledInstance(QelApplication::instanceName(org, app));
}

TEST_F(QelApplicationTest, FileOpenEventBecomesASignalAndIsConsumed)
{
    QSignalSpy requested(qelApp(), &QelApplication::fileOpenRequested);
    QFileOpenEvent event(QStringLiteral("/home/user/My Project.zubp"));
    EXPECT_TRUE(QCoreApplication::sendEvent(qelApp(), &event));
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toString(), QStringLiteral("/home/user/My Project.zubp"));
}

TEST_F(QelApplicationTest, FileOpenEventThatComesBeforeAnyReceiverReachesTheFirstOne)
{
    QFileOpenEvent event(QStringLiteral("/home/user/Early.zubp"));
    EXPECT_TRUE(QCoreApplication::sendEvent(qelApp(), &event));

    QSignalSpy requested(qelApp(), &QelApplication::fileOpenRequested);
    ASSERT_TRUE(TestSupport::waitForSignals(requested));
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toString(), QStringLiteral("/home/user/Early.zubp"));
}

struct ThrowCase
{
    const char *name;
    std::function<void()> doThrow;
    const char *title;
    const char *description;
};

class EscapedException : public QelApplicationTest, public testing::WithParamInterface<ThrowCase>
{
};

TEST_P(EscapedException, IsReportedAndEndsTheEventLoopWithOne)
{
    const ThrowCase &c = GetParam();
    Thrower thrower(c.doThrow);
    const int rc = runEventLoop([&] { QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User)); });
    EXPECT_EQ(rc, 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].title, QString::fromUtf8(c.title));
    EXPECT_EQ(reports[0].text,
              QStringLiteral("Tell this to the support team, they may be able to help you:\n\"")
                  + QString::fromUtf8(c.description) + QLatin1Char('"'));
}

TEST_P(EscapedException, MakesTheEventCountAsNotHandled)
{
    Thrower thrower(GetParam().doThrow);
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &event));
    EXPECT_EQ(reports.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    QelApplication, EscapedException,
    testing::Values(ThrowCase {"QelException", [] { throw QelException(QStringLiteral("disk full")); },
                               "Oops, something has gone wrong...", "disk full"},
                    ThrowCase {"StandardException", [] { throw std::runtime_error("bad state"); },
                               "Oops, something has gone wrong...", "bad state"},
                    ThrowCase {"CharacterString", [] { throw "not implemented"; },
                               "Ouch, it looks like the programmer has made a mistake...", "not implemented"}),
    [](const testing::TestParamInfo<ThrowCase> &info) { return std::string(info.param.name); });

TEST_F(QelApplicationTest, ExceptionsWhileTheReportIsShownAddNoFurtherReport)
{
    // An event that fails again and again, like a timer whose handler throws: it escapes anew while the first
    // report is on screen, whose modal loop keeps delivering events.
    constexpr int Throws = 3;
    int thrown = 0;
    Thrower *self = nullptr;
    Thrower thrower([&] {
        if (++thrown < Throws)
            QCoreApplication::postEvent(self, new QEvent(QEvent::User));
        throw QelException(QStringLiteral("again"));
    });
    self = &thrower;
    int depth = 0;
    int deepest = 0;
    qelApp()->setExceptionReporter([&](const QString &title, const QString &text) {
        reports.append({title, text, true});
        deepest = qMax(deepest, ++depth);
        if (depth == 1)
            TestSupport::waitUntil([&] { return thrown >= Throws; });
        --depth;
    });
    const int rc = runEventLoop([&] { QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User)); });
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(thrown, Throws);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(QelApplicationTest, OtherThrowsAreNotCaught)
{
    Thrower thrower([] { throw 42; });
    QEvent event(QEvent::User);
    EXPECT_THROW(QCoreApplication::sendEvent(&thrower, &event), int);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(QelApplicationTest, ExceptionOnAWorkerThreadIsReportedOnTheMainThread)
{
    QThread worker;
    auto *thrower = new Thrower([] { throw QelException(QStringLiteral("worker failed")); });
    thrower->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, thrower, &QObject::deleteLater);
    worker.start();

    const int rc = runEventLoop([thrower] { QCoreApplication::postEvent(thrower, new QEvent(QEvent::User)); });
    worker.quit();
    worker.wait();

    EXPECT_EQ(rc, 1);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].onMainThread);
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("\"worker failed\"")));
}

} // namespace
