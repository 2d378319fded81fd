#include "tools/filesaver.h"

#include "support/filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

} // namespace

TEST(FileSaver, ReplacesTheFileWithTheWholeContent)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    ASSERT_TRUE(FileSaver::save(path, QByteArray(5000, 'a')));
    ASSERT_TRUE(FileSaver::save(path, "new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("f.bin")});
}

// A write that fails part-way (here at a file size limit, as on a full disk) must neither report success nor cut
// the old file, whether it fails in the first buffered block or in a later one.
TEST(FileSaver, WriteThatFailsPartWayKeepsTheOldFile)
{
    for (const int size : {300, 20000, 200000}) {
        SCOPED_TRACE(size);
        const QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        ASSERT_TRUE(FileSaver::save(path, "old content"));
        QString error;
        {
            const FileSizeLimit full(200);
            ASSERT_TRUE(full.isActive());
            EXPECT_FALSE(FileSaver::save(path, QByteArray(size, 'x'), &error));
        }
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readAll(path), QByteArray("old content"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("f.bin")});
    }
}

TEST(FileSaver, FolderThatDoesNotExistIsAnError)
{
    const QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(FileSaver::save(dir.filePath(QStringLiteral("missing/f.bin")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
