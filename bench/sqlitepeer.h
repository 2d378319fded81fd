#pragma once

// SQLite driven through Python's sqlite3 module as the peer of database benchmarks (bench/peers/sqlitepeer.py): one
// process on the system's python3 serves every request and times each operation itself, so neither its start nor
// the round trip to it is counted. Ours and the peer are timed on the wall clock, one after the other in every
// iteration.

#include "pythonpeer.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <functional>

class SqlitePeer
{
public:
    SqlitePeer()
    {
        const QString python = systemPython3();
        if (python.isEmpty())
            return;
        m_process.start(python, {benchPeersDir() + QStringLiteral("/sqlitepeer.py")});
        m_process.waitForStarted(60000);
    }
    ~SqlitePeer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
    }
    SqlitePeer(const SqlitePeer &) = delete;
    SqlitePeer &operator=(const SqlitePeer &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Milliseconds of the online backup of the database into the file; -1 on failure.
    double backup(const QString &database, const QString &file)
    {
        return request({{"op", "backup"}, {"database", database}, {"file", file}});
    }
    // Milliseconds of running the statements on the database; -1 on failure.
    double runScript(const QString &database, const QByteArray &script)
    {
        return request({{"op", "script"}, {"database", database}, {"script", QString::fromUtf8(script)}});
    }

private:
    double request(const QJsonObject &request)
    {
        if (!isRunning())
            return -1.0;
        m_process.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(300000))
                return -1.0;
        }
        return QJsonDocument::fromJson(m_process.readLine()).object().value(QLatin1String("ms")).toDouble(-1.0);
    }

    QProcess m_process;
};

// Times ours and the peer one after the other in every iteration and reports the peer's mean time and the ratio of
// ours to it.
inline void compareWithSqlitePeer(benchmark::State &state, const std::function<bool()> &ours,
                                  const std::function<double()> &peer)
{
    double oursMs = 0.0;
    double peerMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!ours()) {
            state.SkipWithError("our operation failed");
            return;
        }
        oursMs += double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        const double theirs = peer();
        if (theirs < 0) {
            state.SkipWithError("the sqlite3 peer failed");
            return;
        }
        peerMs += theirs;
        state.ResumeTiming();
    }
    state.counters["sqlite_ms"] = peerMs / double(state.iterations());
    state.counters["ratio_to_sqlite"] = oursMs / peerMs;
}
