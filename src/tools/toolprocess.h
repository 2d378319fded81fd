#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an external program to its end and collects what it writes to its standard error; standard input and output
// are the null device. The program is started without copying the caller's address space, so a large caller pays
// neither the copy nor the page faults that follow it. Blocks the calling thread, at most the time-out.
class ToolProcess
{
public:
    // What is kept of the program's standard error; the rest is read and dropped.
    static constexpr int MaxStandardError = 64 * 1024;

    struct Result
    {
        bool started = false;
        // Ended by itself within the time-out (then killed otherwise).
        bool finished = false;
        // Ended by a signal.
        bool crashed = false;
        int exitCode = -1;
        // At most MaxStandardError bytes, from the start.
        QByteArray standardError;
        // Why it did not start.
        QString error;
    };

    // The program by absolute path; the environment is the caller's.
    static Result run(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                      int timeout_ms);
};
