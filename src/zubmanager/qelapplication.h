#pragma once

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QLocalServer;
class QSharedMemory;

// The application object. The first process of a user becomes the primary instance: it holds a lock on a file of
// the instance's name in the temporary folder and a one-byte shared memory segment, and listens on a local socket
// of the same name (see serverName()). Every later process is secondary and hands its request ("raise" or
// "open:<path>") to the primary with sendMessage().
//
// It also turns the desktop's file-open events into fileOpenRequested() and reports exceptions that escape an
// event handler, then ends the event loop with exit code 1.
//
// A message or file-open request that comes before anything listens (another start while the main window is still
// being built, its start-up questions open) is kept and emitted once a receiver is connected.
class QelApplication : public QApplication
{
    Q_OBJECT

public:
    // Shows the report of an escaped exception; the default is a critical message box.
    using ExceptionReporter = std::function<void(const QString &title, const QString &text)>;

    QelApplication(const QString &organisation, const QString &application, int &argc, char **argv);
    ~QelApplication() override;

    bool isSecondary() const;
    // Delivers one message to the primary instance: true when the connection was made and the bytes were
    // written, each within timeout_ms.
    bool sendMessage(const QByteArray &message, int timeout_ms);

    QString instanceKey() const { return m_key; }
    static QString instanceKey(const QString &organisation, const QString &application);
    // The name of the shared memory segment and of the local server: the key, made the user's own.
    QString instanceName() const { return m_name; }
    static QString instanceName(const QString &organisation, const QString &application);
    // What the local server of an instance name listens under: the name, in the temporary folder, or a path in /tmp
    // when the temporary folder cannot take the socket, or in the user's runtime folder when neither can.
    static QString serverName(const QString &instanceName);

    // Ends the application through its event loop on SIGTERM (a desktop session or the system ending it), SIGHUP and
    // SIGINT, so that what the windows hold is written as at any quit; a second such signal ends it at once.
    void quitOnTerminationSignals();
    // Runs the application's event loop (exec) and returns its result. An end asked for while only a loop of the
    // start ran (a question before the main window shows), by a termination signal or an escaped exception, ended
    // that loop alone and would be forgotten by the toolkit: it ends this one as soon as it runs.
    // When it ends, the instance stops listening for other starts.
    int runEventLoop();

    void setExceptionReporter(ExceptionReporter reporter);

    bool event(QEvent *e) override;
    bool notify(QObject *receiver, QEvent *e) override;

signals:
    void receivedMessage(QByteArray message);
    void fileOpenRequested(QString fnam);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    enum class InstanceLock { Taken, HeldElsewhere, Unavailable };
    InstanceLock takeInstanceLock(const QString &lockPath, int &lockFile);
    InstanceLock takeDataFolderLock();
    void handOverMessage(const QByteArray &message);
    void handOverFileOpenRequest(const QString &path);
    void deliverKeptRequests();
    void startServer();
    void stopListening();
    void onConnectionToServer();
    void reportEscapedException(const QString &title, const QString &description);
    // Main thread only.
    void showReportAndExit(const QString &title, const QString &text);

    QString m_key;
    QString m_name;
    QSharedMemory *m_sharedMemory = nullptr;
    int m_lockFile = -1;
    int m_dataLockFile = -1;
    QLocalServer *m_server = nullptr;
    ExceptionReporter m_reporter;
    bool m_reporting = false;
    // The application's own event loop runs (runEventLoop), not one of a start or a test.
    bool m_mainLoopRuns = false;
    // The exit code of an end already asked for.
    std::optional<int> m_requestedExit;
    QList<QByteArray> m_keptMessages;
    QStringList m_keptFileOpenRequests;
};
