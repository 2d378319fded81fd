#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Another start of the program, run in a child process of the test:
//   <test program> --probe send <organisation> <application> <message> <timeout_ms>
//       prints "primary" or "secondary"; a secondary sends the message and ends with 0 when it was delivered,
//       with 3 when not; a primary ends with 4.
//   <test program> --probe serve <organisation> <application>
//       prints "primary" or "secondary" and, as primary, one line "message:<bytes>" per received message until
//       it is killed.
//   <test program> --probe serve-until-signal <organisation> <application>
//       as serve, but quits on termination signals: prints "listening for signals" once they are taken, and
//       "about to quit" when the application ends through its event loop.
//   <test program> --probe end-in-start-loop <organisation> <application> signal|exception
//       as a start with a question before the application's event loop: quits on termination signals, prints
//       "asking" and runs a loop of its own, which a termination signal or (with "exception") an exception escaping
//       a timer there ends; prints "reported" for the exception's report, "answered" when that loop has ended, then
//       runs the application's event loop and prints "about to quit" when it ends.
//   <test program> --probe end-slowly <organisation> <application>
//       as a primary that writes what it holds at its end: quits on termination signals, prints "listening for
//       signals" once they are taken, runs the application's event loop and, when it ends, prints "about to quit"
//       and goes on with events until its standard input is closed; prints "message:<bytes>" per received message.
//   <test program> --probe squat <organisation> <application> <path>
//       listens on a local socket at path that every user may reach; prints "listening" or "not listening", then one
//       line "message:<bytes>" per message received until it is killed.
//   <test program> --probe icon <organisation> <application>
//       prints the size in pixels ("32x32") of the picture that an icon with a 32 pixel image gives for IconProbeSize
//       on a window of the screen (its scale set by the environment, QT_SCALE_FACTOR).
// With the environment variable QUORLIN_PROBE_UID set, a probe started by root runs as that user.
namespace QelAppProbe {

enum ExitCode { Delivered = 0, NotDelivered = 3, UnexpectedlyPrimary = 4, BadArguments = 5, UserNotTaken = 6 };

constexpr int IconProbeSize = 16;

int run(int argc, char *argv[]);

// The test program and the arguments of a probe.
QString program();
QStringList sendArguments(const QString &organisation, const QString &application, const QByteArray &message,
                          int timeout_ms);
QStringList serveArguments(const QString &organisation, const QString &application);
QStringList serveUntilSignalArguments(const QString &organisation, const QString &application);
QStringList endInStartLoopArguments(const QString &organisation, const QString &application, const QByteArray &how);
QStringList endSlowlyArguments(const QString &organisation, const QString &application);
QStringList squatArguments(const QString &organisation, const QString &application, const QString &path);
QStringList iconArguments(const QString &organisation, const QString &application);

} // namespace QelAppProbe
