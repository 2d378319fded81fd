#include "qelapplication.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QMetaMethod>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A secondary instance writes one message and disconnects; nothing legitimate comes near this size.
constexpr int maxMessageSize = 1 << 20;
constexpr qint64 ConnectRetryPause_ms = 10;

void showCriticalBox(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
}

// Written by the termination signals' handler, read by the event loop (see quitOnTerminationSignals).
int terminationPipe[2] = {-1, -1};

void onTerminationSignal(int signal)
{
    // Only what is safe in a signal handler: the event loop reads the byte and ends the application.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

} // namespace

QelApplication::QelApplication(const QString &organisation, const QString &application, int &argc, char **argv)
    : QApplication(argc, argv)
    , m_key(instanceKey(organisation, application))
    , m_name(instanceName(organisation, application))
    , m_reporter(showCriticalBox)
{
    {
        // A segment left behind by a process that died without releasing it goes away with its last detach;
        // one that a running instance holds stays.
        QSharedMemory stale(m_name);
        stale.attach(QSharedMemory::ReadWrite);
    }
    m_sharedMemory = new QSharedMemory(m_name, this);

    setOrganizationName(organisation);
    setApplicationName(application);
    // On a scaled screen (QT_SCALE_FACTOR 1.5, 2) icons are drawn from their larger images at the screen's pixels; the
    // toolkit would otherwise take a picture at the unscaled size and blow it up, blurred.
    setAttribute(Qt::AA_UseHighDpiPixmaps);

    // The segment's system key comes from 16 bits of a file's inode (ftok): another program's segment, or an
    // instance of another user or temporary folder, can have it too. Only the lock files say that one of ours runs.
    // The one in the temporary folder keeps one instance per user and socket; the one beside the working databases
    // keeps a start under another temporary folder (another TMPDIR) from opening them while they are in use.
    const InstanceLock lock = takeInstanceLock(QDir::tempPath() + QLatin1Char('/') + m_name + QLatin1String(".lock"),
                                               m_lockFile);
    const InstanceLock dataLock = lock == InstanceLock::HeldElsewhere ? lock : takeDataFolderLock();
    if (lock == InstanceLock::HeldElsewhere || dataLock == InstanceLock::HeldElsewhere) {
        if (m_lockFile >= 0)
            ::close(std::exchange(m_lockFile, -1));
        return;
    }
    const bool created = m_sharedMemory->create(1, QSharedMemory::ReadWrite);
    if (lock == InstanceLock::Taken || dataLock == InstanceLock::Taken || created)
        startServer();
}

QelApplication::~QelApplication()
{
    // The server removes its socket file when it goes: only then may another start take over.
    delete m_server;
    delete m_sharedMemory;
    if (m_lockFile >= 0)
        ::close(m_lockFile);
    if (m_dataLockFile >= 0)
        ::close(m_dataLockFile);
}

QelApplication::InstanceLock QelApplication::takeDataFolderLock()
{
    // Hidden: the speaker library lists the files of this folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return InstanceLock::Unavailable;
    return takeInstanceLock(QDir(folder).filePath(QStringLiteral(".instance.lock")), m_dataLockFile);
}

QelApplication::InstanceLock QelApplication::takeInstanceLock(const QString &lockPath, int &lockFile)
{
    // The system releases the lock with the process, however it ends; the file stays, so that no one takes a lock
    // on a file that is about to go. Not inherited by children, which may outlive the instance.
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning() << "Cannot open the instance lock" << path << ::strerror(errno);
        return InstanceLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFile = fd;
        return InstanceLock::Taken;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return InstanceLock::HeldElsewhere;
    qWarning() << "Cannot lock the instance lock" << path << ::strerror(error);
    return InstanceLock::Unavailable;
}

QString QelApplication::instanceKey(const QString &organisation, const QString &application)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("QelApplication"));
    hash.addData(organisation.toUtf8());
    hash.addData(application.toUtf8());
    QString key = QString::fromLatin1(hash.result().toBase64());
    key.replace(QLatin1Char('/'), QLatin1Char('_'));
    return key;
}

QString QelApplication::instanceName(const QString &organisation, const QString &application)
{
    // The lock and the socket live in the temporary folder, which is often one for all users: without the user in
    // the name, a second user's start would take the first user's instance for its own and fail to reach it.
    return instanceKey(organisation, application) + QLatin1Char('-') + QString::number(::getuid());
}

QString QelApplication::serverName(const QString &instanceName)
{
    // A local socket's path has room for about a hundred bytes: under a temporary folder with a longer path, or one
    // that is not there, the server could not listen, and every later start would take the running instance for
    // hung. Its socket then goes to /tmp, where every start of the user looks for it by the same rule.
    // The temporary folder is often shared and the name is known: a file that another user made under it first would
    // keep the instance from listening and take the requests of its later starts. The user's runtime folder, which
    // no one else may write into, is then taken, by every start of the user alike.
    const auto usable = [&instanceName](const QString &folder) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + instanceName);
        struct stat status;
        return !folder.isEmpty() && QFileInfo(folder).isDir() && path.size() < int(sizeof(sockaddr_un::sun_path))
            && (::lstat(path.constData(), &status) != 0 || status.st_uid == ::geteuid());
    };
    if (usable(QDir::tempPath()))
        return instanceName;
    const QString tmp = QStringLiteral("/tmp");
    if (usable(tmp))
        return tmp + QLatin1Char('/') + instanceName;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (usable(runtime))
        return runtime + QLatin1Char('/') + instanceName;
    return tmp + QLatin1Char('/') + instanceName;
}

bool QelApplication::isSecondary() const
{
    return !m_server;
}

void QelApplication::startServer()
{
    const QString name = serverName(m_name);
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name))
        qWarning() << "Cannot listen for other instances:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &QelApplication::onConnectionToServer);
    // Connected before any window's own handler, which may run a loop of its own to write what it holds.
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_mainLoopRuns)
            stopListening();
    });
}

void QelApplication::stopListening()
{
    // An ending instance opens nothing more: a later start that reached it would end as if its request had been
    // taken. Without the socket it is told that no one answers. The lock stays until the databases are closed.
    if (m_server && m_server->isListening())
        m_server->close();
}

void QelApplication::onConnectionToServer()
{
    struct Incoming
    {
        QByteArray bytes;
        bool dropped = false;
        bool ended = false;
    };
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The sender writes its message and disconnects: the message is emitted once the connection has ended,
        // however its bytes were split on their way.
        auto incoming = QSharedPointer<Incoming>::create();
        auto collect = [socket, incoming] {
            if (incoming->dropped)
                return;
            incoming->bytes.append(socket->readAll());
            if (incoming->bytes.size() > maxMessageSize) {
                qWarning() << "Dropping an oversized message of another instance";
                incoming->dropped = true;
                incoming->bytes.clear();
                socket->abort();
            }
        };
        auto end = [this, socket, incoming, collect] {
            if (incoming->ended)
                return;
            incoming->ended = true;
            collect();
            socket->deleteLater();
            if (!incoming->dropped && !incoming->bytes.isEmpty())
                handOverMessage(incoming->bytes);
        };
        connect(socket, &QLocalSocket::readyRead, socket, collect);
        connect(socket, &QLocalSocket::disconnected, socket, end);
        if (socket->bytesAvailable() > 0)
            collect();
        if (socket->state() == QLocalSocket::UnconnectedState)
            end();
    }
}

void QelApplication::handOverMessage(const QByteArray &message)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&QelApplication::receivedMessage)))
        emit receivedMessage(message);
    else
        m_keptMessages.append(message);
}

void QelApplication::handOverFileOpenRequest(const QString &path)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&QelApplication::fileOpenRequested)))
        emit fileOpenRequested(path);
    else
        m_keptFileOpenRequests.append(path);
}

void QelApplication::connectNotify(const QMetaMethod &signal)
{
    QApplication::connectNotify(signal);
    // From the event loop: the receiver may still be finishing its construction.
    if ((signal == QMetaMethod::fromSignal(&QelApplication::receivedMessage) && !m_keptMessages.isEmpty())
        || (signal == QMetaMethod::fromSignal(&QelApplication::fileOpenRequested) && !m_keptFileOpenRequests.isEmpty()))
        QMetaObject::invokeMethod(this, &QelApplication::deliverKeptRequests, Qt::QueuedConnection);
}

void QelApplication::deliverKeptRequests()
{
    const QList<QByteArray> messages = std::exchange(m_keptMessages, {});
    for (const QByteArray &message : messages)
        handOverMessage(message);
    const QStringList paths = std::exchange(m_keptFileOpenRequests, {});
    for (const QString &path : paths)
        handOverFileOpenRequest(path);
}

bool QelApplication::sendMessage(const QByteArray &message, int timeout_ms)
{
    QLocalSocket socket;
    const QString name = serverName(m_name);
    // A primary that started at the same moment may hold the lock but not listen yet: try again until the time is up.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        socket.connectToServer(name, QIODevice::ReadWrite);
        if (socket.waitForConnected(int(qMax<qint64>(0, timeout_ms - clock.elapsed()))))
            break;
        socket.abort();
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0)
            return false;
        QThread::msleep(quint64(qMin(ConnectRetryPause_ms, left)));
    }
    // Only an instance of this user may learn what the user opens.
    ucred peer {};
    socklen_t peerSize = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0
        || peer.uid != ::geteuid()) {
        qWarning() << "The socket" << name << "is not one of this user's instances";
        return false;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeout_ms);
    return true;
}

void QelApplication::quitOnTerminationSignals()
{
    if (terminationPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) {
        qWarning() << "No quitting on termination signals:" << std::strerror(errno);
        return;
    }
    auto *notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char signal = 0;
        if (::read(terminationPipe[0], &signal, 1) != 1)
            return;
        qInfo() << "Ending on signal" << int(signal);
        notifier->setEnabled(false);
        m_requestedExit = 0;
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A second signal of the same kind ends the process at once, as it would have without the handler.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void QelApplication::setExceptionReporter(ExceptionReporter reporter)
{
    m_reporter = reporter ? std::move(reporter) : ExceptionReporter(showCriticalBox);
}

bool QelApplication::event(QEvent *e)
{
    if (e->type() == QEvent::FileOpen) {
        handOverFileOpenRequest(static_cast<QFileOpenEvent *>(e)->file());
        return true;
    }
    return QApplication::event(e);
}

bool QelApplication::notify(QObject *receiver, QEvent *e)
{
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception &ex) {
        reportEscapedException(tr("Oops, something has gone wrong..."), QString::fromUtf8(ex.what()));
    } catch (const char *text) {
        reportEscapedException(tr("Ouch, it looks like the programmer has made a mistake..."), QString::fromUtf8(text));
    }
    return false;
}

void QelApplication::reportEscapedException(const QString &title, const QString &description)
{
    const QString text = tr("Tell this to the support team, they may be able to help you:\n\"%1\"").arg(description);
    qCritical().noquote() << title << text;
    if (QThread::currentThread() == thread()) {
        showReportAndExit(title, text);
        return;
    }
    // The report belongs to the main thread; the failing worker goes on with its next event.
    QMetaObject::invokeMethod(
        this, [this, title, text] { showReportAndExit(title, text); }, Qt::QueuedConnection);
}

void QelApplication::showReportAndExit(const QString &title, const QString &text)
{
    // The report's box runs a loop of its own, in which a failing timer or worker escapes again and again: those
    // are logged only, else boxes would pile up on the box until the stack runs out.
    if (m_reporting)
        return;
    m_reporting = true;
    m_reporter(title, text);
    m_reporting = false;
    m_requestedExit = 1;
    exit(1);
}

int QelApplication::runEventLoop()
{
    if (m_requestedExit)
        QTimer::singleShot(0, this, [code = *m_requestedExit] { exit(code); });
    m_mainLoopRuns = true;
    const int code = exec();
    stopListening();
    return code;
}
