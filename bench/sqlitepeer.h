#pragma once

// The sqlite3 command line as the peer of database benchmarks: it runs as a process of its own, so both sides are
// timed on the wall clock, its start included.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <functional>

// The command line's path; empty when it is not installed.
inline QString sqliteCli()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// Milliseconds the command line took for the arguments and the script on its standard input; -1 on failure.
inline double runSqliteCli(const QStringList &arguments, const QByteArray &script = QByteArray())
{
    QElapsedTimer timer;
    timer.start();
    QProcess cli;
    cli.start(sqliteCli(), arguments);
    if (!cli.waitForStarted(60000))
        return -1.0;
    cli.write(script);
    cli.closeWriteChannel();
    if (!cli.waitForFinished(300000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        return -1.0;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Times ours and the command line one after the other in every iteration and reports the command line's mean time
// and the ratio of ours to it.
inline void compareWithSqliteCli(benchmark::State &state, const std::function<bool()> &ours,
                                 const std::function<double()> &cli)
{
    double oursMs = 0.0;
    double cliMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!ours()) {
            state.SkipWithError("our operation failed");
            return;
        }
        oursMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const double theirs = cli();
        if (theirs < 0) {
            state.SkipWithError("the sqlite3 command line failed");
            return;
        }
        cliMs += theirs;
        state.ResumeTiming();
    }
    state.counters["cli_ms"] = cliMs / double(state.iterations());
    state.counters["ratio_to_cli"] = oursMs / cliMs;
}
