#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace TestFiles {

// Writes the content into the file, replacing what was there; returns the file's absolute path.
inline QString write(const QString &path, const QByteArray &content)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
    return QFileInfo(file).absoluteFilePath();
}

} // namespace TestFiles
