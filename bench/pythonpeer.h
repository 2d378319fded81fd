#pragma once

// Runs a python peer of a benchmark (bench/peers/) on the system's python3 with scipy.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

// bench/peers of this clone; defined in benchmain.cpp, the one file that is given the folder.
QString benchPeersDir();

// The JSON object the peer prints, given its script name, its iteration count and the JSON file of its inputs;
// empty without python3 or when the peer fails.
inline QJsonObject runPythonPeer(const QString &script, int iterations, const QJsonObject &input)
{
    // Debian's python3-scipy serves the system interpreter, which another python3 on the path may shadow.
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QTemporaryDir dir;
    if (python.isEmpty() || !dir.isValid())
        return QJsonObject();
    const QString path = dir.filePath(QStringLiteral("input.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(input).toJson(QJsonDocument::Compact)) < 0)
        return QJsonObject();
    file.close();
    QProcess peer;
    peer.start(python, {benchPeersDir() + QLatin1Char('/') + script, QString::number(iterations), path});
    if (!peer.waitForFinished(300000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
}
