#include "tools/toolprocess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An executable script in the folder.
QString installScript(const QTemporaryDir &dir, const QByteArray &script)
{
    const QString path = dir.filePath(QStringLiteral("tool"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
        return QString();
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// What a tool writes to its standard error is kept for the user up to a bound, whether the tool ends by itself or is
// killed at the time-out; a tool that floods it must not take the application's memory with it.
TEST(ToolProcess, StandardErrorIsKeptUpToItsBound)
{
    const struct
    {
        const char *what;
        QByteArray script;
        int timeout_ms;
        bool finished;
        int exitCode;
        QByteArray errorStart;
    } cases[] = {
        {"short message", "#!/bin/sh\necho 'tool: boom' >&2\nexit 3\n", 30000, true, 3, "tool: boom\n"},
        {"flood, then an end", "#!/bin/sh\nhead -c 5000000 /dev/zero | tr '\\0' x >&2\nexit 2\n", 30000, true, 2,
         "xxxx"},
        {"flood without end", "#!/bin/sh\nexec yes 'tool: again' >&2\n", 500, false, -1, "tool: again\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        const QString tool = installScript(dir, c.script);
        ASSERT_FALSE(tool.isEmpty());
        const ToolProcess::Result result = ToolProcess::run(tool, {}, dir.path(), c.timeout_ms);
        EXPECT_TRUE(result.started);
        EXPECT_EQ(result.finished, c.finished);
        if (c.finished) {
            EXPECT_EQ(result.exitCode, c.exitCode);
        }
        EXPECT_TRUE(result.standardError.startsWith(c.errorStart));
        EXPECT_LE(result.standardError.size(), ToolProcess::MaxStandardError);
    }
}

// A program that has ended has finished, even when something it left behind still holds its standard error open.
TEST(ToolProcess, AProgramThatEndedHasFinishedThoughItsErrorOutputStaysOpen)
{
    const QTemporaryDir dir;
    const QString tool = installScript(dir, "#!/bin/sh\necho 'tool: done' >&2\nsleep 5 &\nexit 4\n");
    ASSERT_FALSE(tool.isEmpty());
    const ToolProcess::Result result = ToolProcess::run(tool, {}, dir.path(), 3000);
    EXPECT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.standardError, QByteArray("tool: done\n"));
}
