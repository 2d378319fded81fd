/*
 * Plays one start of the application in a child process and reports to the parent test by lines on
 * standard output and by its exit code. The run goes from arguments through an optional change of
 * user to the application object, whose role is printed first, and then into the branch for the
 * mode. Modes that wait for something print a line once they are ready, so the parent can read
 * that line before it acts. The argument builders at the end are the parent's side of the same
 * protocol, and their order must match the positions read here.
 */
#include "probe.h"

#include "zubmanager/qelapplication.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <grp.h>
#include <unistd.h>

namespace QelAppProbe {

namespace {

// Writes by length, so a zero byte inside a message does not cut the line. The flush matters
// because output to a pipe is buffered in blocks: without it the parent would wait for a line that
// a still running probe holds back.
void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

// Expects "--probe" in argv[1], the mode in argv[2], the two names in argv[3] and argv[4], and
// what a mode needs beyond that from argv[5] on.
int run(int argc, char *argv[])
{
    if (argc < 5)
        return BadArguments;
    const QByteArray mode = argv[2];
    const QString organisation = QString::fromUtf8(argv[3]);
    const QString application = QString::fromUtf8(argv[4]);
    // Done before the application object exists, so that whatever it creates belongs to the new
    // user. The one number serves as both user and group.
    if (qEnvironmentVariableIsSet("QUORLIN_PROBE_UID")) {
        const auto uid = static_cast<uid_t>(qEnvironmentVariableIntValue("QUORLIN_PROBE_UID"));
        // The order is needed: once setuid() has given up root, the process may no longer change
        // its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            return UserNotTaken;
    }
    // As the application starts: the toolkit's own scaling off, a scale the user sets still applies.
    if (mode == "icon")
        QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    // The application sees the program name alone and none of the probe's arguments. The count is
    // a named variable because the toolkit keeps a reference to it.
    int appArgc = 1;
    QelApplication app(organisation, application, appArgc, argv);
    say(app.isSecondary() ? "secondary" : "primary");

    if (mode == "send") {
        if (argc < 7)
            return BadArguments;
        if (!app.isSecondary())
            return UnexpectedlyPrimary;
        // Message and timeout are argv[5] and argv[6], hence the minimum of seven arguments.
        return app.sendMessage(QByteArray(argv[5]), std::atoi(argv[6])) ? Delivered : NotDelivered;
    }
    if (mode == "serve" || mode == "serve-until-signal") {
        if (app.isSecondary())
            return NotDelivered;
        if (mode == "serve-until-signal") {
            // Signals are taken before the line is printed, so a parent that has read it can send
            // one at once.
            app.quitOnTerminationSignals();
            QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say("about to quit"); });
            say("listening for signals");
        }
        QObject::connect(&app, &QelApplication::receivedMessage,
                         [](const QByteArray &message) { say("message:" + message); });
        return app.exec();
    }
    if (mode == "end-in-start-loop") {
        if (argc < 6)
            return BadArguments;
        if (app.isSecondary())
            return NotDelivered;
        app.quitOnTerminationSignals();
        app.setExceptionReporter([](const QString &, const QString &) { say("reported"); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say("about to quit"); });
        // A timer of 0 fires only when a loop runs, so the exception is thrown inside
        // question.exec() below, after "asking" is out. With any other word nothing is thrown and
        // the loop waits for a signal.
        if (QByteArray(argv[5]) == "exception")
            QTimer::singleShot(0, [] { throw std::runtime_error("escaped while asking"); });
        say("asking");
        QEventLoop question;
        question.exec();
        say("answered");
        return app.runEventLoop();
    }
    if (mode == "end-slowly") {
        if (app.isSecondary())
            return NotDelivered;
        app.quitOnTerminationSignals();
        QObject::connect(&app, &QelApplication::receivedMessage,
                         [](const QByteArray &message) { say("message:" + message); });
        // As the main window finishes its writes to the devices: a loop of its own while the application ends.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
            say("about to quit");
            // This nested loop holds up the end of the application: the slot does not return until
            // standard input is closed, and messages arriving meanwhile are still printed.
            QEventLoop writing;
            QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
            QObject::connect(&input, &QSocketNotifier::activated, &writing, [&writing, &input] {
                char byte = 0;
                // Reads and drops one byte per activation. If the parent writes two bytes and
                // closes the pipe, the first two reads return 1 and the third returns 0, which
                // ends the loop.
                if (::read(STDIN_FILENO, &byte, 1) <= 0) {
                    // A closed input stays readable, so the notifier would keep firing if it were
                    // left on.
                    input.setEnabled(false);
                    writing.quit();
                }
            });
            writing.exec();
        });
        say("listening for signals");
        return app.runEventLoop();
    }
    if (mode == "squat") {
        if (argc < 6)
            return BadArguments;
        QLocalServer server;
        // Has to be set before listen(), which creates the socket with these access rights.
        server.setSocketOptions(QLocalServer::WorldAccessOption);
        if (!server.listen(QString::fromUtf8(argv[5]))) {
            say("not listening");
            return NotDelivered;
        }
        QObject::connect(&server, &QLocalServer::newConnection, [&server] {
            // One signal may stand for several waiting connections, so all of them are fetched.
            while (QLocalSocket *socket = server.nextPendingConnection()) {
                // The socket buffers what arrives until the sender disconnects, so each connection
                // gives one line however its bytes were split. Deletion is deferred because this
                // runs inside the socket's own signal.
                QObject::connect(socket, &QLocalSocket::disconnected, socket, [socket] {
                    say("message:" + socket->readAll());
                    socket->deleteLater();
                });
            }
        });
        say("listening");
        return app.exec();
    }
    if (mode == "icon") {
        QWidget window;
        // Forces the native window into being; until then windowHandle() is null and the icon
        // would have no window to take its scale from.
        window.winId();
        const QPixmap pixmap = QIcon(QStringLiteral("://resources/mono/col-2b1803/box32.png"))
                                   .pixmap(window.windowHandle(), QSize(IconProbeSize, IconProbeSize));
        // Width and height of a pixmap count device pixels, so a scale factor shows in these
        // numbers.
        say(QByteArray::number(pixmap.width()) + 'x' + QByteArray::number(pixmap.height()));
        return 0;
    }
    // An unknown mode ends here, after the role line has already been printed.
    return BadArguments;
}

// The parent starts its own executable again; "--probe" as the first argument makes main() branch
// into run().
QString program()
{
    return QCoreApplication::applicationFilePath();
}

// The first entry becomes argv[1] in the child. The message travels as text, so it must be valid
// UTF-8; a timeout of 500 goes out as "500" and is turned back into a number by run().
QStringList sendArguments(const QString &organisation, const QString &application, const QByteArray &message,
                          int timeout_ms)
{
    return {QStringLiteral("--probe"),  QStringLiteral("send"),     organisation, application,
            QString::fromUtf8(message), QString::number(timeout_ms)};
}

QStringList serveArguments(const QString &organisation, const QString &application)
{
    return {QStringLiteral("--probe"), QStringLiteral("serve"), organisation, application};
}

QStringList serveUntilSignalArguments(const QString &organisation, const QString &application)
{
    return {QStringLiteral("--probe"), QStringLiteral("serve-until-signal"), organisation, application};
}

// Here "exception" makes the probe throw, while "signal" leaves it waiting for the parent's
// signal.
QStringList endInStartLoopArguments(const QString &organisation, const QString &application, const QByteArray &how)
{
    return {QStringLiteral("--probe"), QStringLiteral("end-in-start-loop"), organisation, application,
            QString::fromLatin1(how)};
}

QStringList endSlowlyArguments(const QString &organisation, const QString &application)
{
    return {QStringLiteral("--probe"), QStringLiteral("end-slowly"), organisation, application};
}

// The path ends up in argv[5], where the probe listens on it.
QStringList squatArguments(const QString &organisation, const QString &application, const QString &path)
{
    return {QStringLiteral("--probe"), QStringLiteral("squat"), organisation, application, path};
}

QStringList iconArguments(const QString &organisation, const QString &application)
{
    return {QStringLiteral("--probe"), QStringLiteral("icon"), organisation, application};
}

} // namespace QelAppProbe
