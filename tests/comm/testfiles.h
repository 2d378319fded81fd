#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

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

// What a device's USB drive takes as a firmware image: eight little-endian words adding up to 0, then filler up to
// the size.
inline QByteArray driveImage(int size = 600)
{
    QByteArray image;
    quint32 sum = 0;
    const auto append = [&image](quint32 word) {
        char bytes[4];
        qToLittleEndian(word, bytes);
        image.append(bytes, 4);
    };
    for (int i = 0; i < 7; ++i) {
        const quint32 word = 0x01020304u * quint32(i + 3);
        append(word);
        sum += word;
    }
    append(0u - sum);
    return image + QByteArray(qMax(0, size - image.size()), 'i');
}

} // namespace TestFiles
