#pragma once

// Runs a python peer of a benchmark (bench/peers/) on the system's python3 with scipy, on one thread.

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// bench/peers of this clone; defined in benchmain.cpp, the one file that is given the folder.
QString benchPeersDir();

// The system's python3, for which Debian's numpy and scipy are installed; empty without it. Another python3 earlier on
// the path (pyenv, a virtual environment) may lack them or time another interpreter.
inline QString systemPython3()
{
    const QString python = QStringLiteral("/usr/bin/python3");
    return QFileInfo(python).isExecutable() ? python : QString();
}

// The JSON object the peer prints, given its script name, its iteration count and the JSON file of its inputs;
// empty without python3 or when the peer fails.
inline QJsonObject runPythonPeer(const QString &script, int iterations, const QJsonObject &input)
{
    const QString python = systemPython3();
    const QTemporaryDir dir;
    if (python.isEmpty() || !dir.isValid())
        return QJsonObject();
    const QString path = dir.filePath(QStringLiteral("input.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(input).toJson(QJsonDocument::Compact)) < 0)
        return QJsonObject();
    file.close();
    QProcess peer;
    // Peers run on one thread, as the times of ours beside them are taken: numpy's linear algebra would take all cores.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"})
        environment.insert(QLatin1String(name), QStringLiteral("1"));
    peer.setProcessEnvironment(environment);
    peer.start(python, {benchPeersDir() + QLatin1Char('/') + script, QString::number(iterations), path});
    if (!peer.waitForFinished(300000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
}
