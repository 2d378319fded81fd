/*
 * Kills a helper process in the middle of its file operations and checks what is left on disk.
 * Each test first lets the helper finish once, which yields the number of operations and the
 * expected result, then repeats the run stopped at points spread over that number, putting the
 * starting file back before each run. After a kill, the working project and a saved file must each
 * hold the complete old or the complete new content. Temporary files of a killed save must
 * disappear with the next save or open.
 */
#include "projectdbfixture.h"

#include <QDir>
#include <QProcess>

#include <csignal>
#include <sys/types.h>

namespace {

using namespace ProjectDb;

// The writer counts the file operations of what it runs; a stopped one waits for its end.
struct WriterRun
{
    // A killed run keeps operations at 0 and succeeded at false, because runWriter returns before
    // it reads the result words.
    bool stopped = false;
    quint64 operations = 0;
    bool succeeded = false;
};

// Runs the helper for one operation and blocks until it has ended. With stopAt 0 it runs to its
// end and reports a line such as "done 240 ok", which gives operations 240 and succeeded true.
// Otherwise it is expected to report "stopped" at that operation and wait, and is then killed
// here.
WriterRun runWriter(const QStringList &operation, quint64 stopAt = 0)
{
    WriterRun run;
    QStringList arguments;
    if (stopAt > 0)
        arguments << QStringLiteral("--stop-at") << QString::number(stopAt);
    // A child process does not inherit the names set on this QCoreApplication, so they are passed
    // as arguments ahead of the operation.
    arguments << QCoreApplication::organizationName() << QCoreApplication::applicationName() << operation;
    QProcess writer;
    writer.start(QStringLiteral(QUORLIN_TOOLS_BIN_DIR "/projectdbwriter/projectdbwriter"), arguments);
    EXPECT_TRUE(writer.waitForStarted(60000)) << writer.errorString().toStdString();
    QByteArray output;
    // A read may deliver only part of the line, so the pieces are collected until a line break is
    // there. A helper that exits without one ends the loop through its state.
    while (!output.contains('\n') && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(120000);
        output += writer.readAllStandardOutput();
    }
    if (output.startsWith("stopped")) {
        // The end of a process that is in the middle of a write, as a crash or a power cut would make it.
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished(60000);
        // SIGKILL makes QProcess report a crash exit; a normal exit would mean that the helper had
        // ended by itself and was not interrupted.
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);
        run.stopped = true;
        return run;
    }
    writer.waitForFinished(120000);
    output += writer.readAllStandardOutput();
    const QList<QByteArray> words = output.trimmed().split(' ');
    EXPECT_EQ(words.value(0), "done") << output.constData() << writer.readAllStandardError().constData();
    // value() gives an empty word where the output is too short, so a malformed answer ends as 0
    // operations and not succeeded instead of an index out of range.
    run.operations = words.value(1).toULongLong();
    run.succeeded = words.value(2) == "ok";
    return run;
}

// Points spread over a run of n file operations, the first and the last among them.
QList<quint64> stopPoints(quint64 n)
{
    // For n = 100 the points are 1, 20, 40, 60, 80 and 100. For n = 3 the fifths are 0, 1, 1 and
    // 2, which leaves 1, 2 and 3. A 0 must not get through, since runWriter takes it as "do not
    // stop".
    QList<quint64> points;
    for (const quint64 point : {quint64(1), n / 5, 2 * n / 5, 3 * n / 5, 4 * n / 5, n}) {
        if (point > 0 && !points.contains(point))
            points << point;
    }
    return points;
}

// A project of some megabytes: many presets and measurements with random spectra.
QString largeContent(bool withPos)
{
    QString sql;
    for (int k = 0; k < 8; ++k) {
        // The positions run against the ids: id 10 gets position 8 and id 17 gets 1. Without
        // withPos the position is a null variant.
        sql += presetRowSql(10 + k, QStringLiteral("Preset %1").arg(k), presetXml(QStringLiteral("Preset %1").arg(k)),
                            withPos ? QVariant(8 - k) : QVariant());
    }
    // Each table gets 16 rows, ids 101 to 116, with 120000 random bytes each, so the two tables
    // together hold about 3.8 MB. The bytes differ on each call, so expected contents have to be
    // taken from the files themselves.
    const QString measurements
        = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 16) INSERT INTO %1 "
                         "(id, name, spk, offset_ms) SELECT 100 + i, 'measurement ' || i, randomblob(120000), i / 10.0 "
                         "FROM n;\n");
    return sql + measurements.arg(QStringLiteral("measurements")) + measurements.arg(QStringLiteral("extra_measurements"));
}

class DbManagerCrash : public ProjectDbTest
{
protected:
    // The working project as the scenario starts it, kept to be put back before every run.
    void keepWorkingProject()
    {
        // The copy is taken of the main file alone, which is the whole state only while no journal
        // lies beside it. The project must therefore be closed before this is called.
        m_pristine = contentOf(workingFile());
        ASSERT_FALSE(m_pristine.isEmpty());
        ASSERT_FALSE(QFile::exists(workingFile() + QStringLiteral("-journal")));
    }
    void restoreWorkingProject()
    {
        // The side files go too: SQLite would apply a journal left by the killed run to the
        // restored file.
        for (const QString &file : DbManager::workingDatabaseFiles())
            QFile::remove(file);
        ASSERT_TRUE(writeFile(workingFile(), m_pristine));
    }

    QByteArray m_pristine;
};

TEST_F(DbManagerCrash, WorkingProjectSurvivesKillMidWrite)
{
    const QString large = path(QStringLiteral("large.zubp"));
    makeProject(large, QStringLiteral("version-5.sql"), largeContent(true));
    const QString small = path(QStringLiteral("small.zubp"));
    makeProject(small, QStringLiteral("version-5.sql"),
                presetRowSql(1, QStringLiteral("Small"), presetXml(QStringLiteral("Small")), 0));

    const struct
    {
        const char *name;
        // Makes the working project the scenario starts from.
        std::function<void()> prepare;
        QStringList operation;
    } scenarios[] = {
        {"open of a large project file",
         [&] {
             // The project is closed when the lambda returns, before its file is copied and
             // dumped.
             auto project = openWorking();
             ASSERT_TRUE(project->readProject(small));
         },
         {QStringLiteral("read"), large}},
        {"new project over a large one",
         [&] {
             auto project = openWorking();
             ASSERT_TRUE(project->readProject(large));
         },
         {QStringLiteral("clear")}},
        {"migration of a large version 0 project",
         [&] { makeProject(workingFile(), QStringLiteral("version-0.sql"), largeContent(false)); },
         {QStringLiteral("open")}},
        {"preset row write",
         [&] {
             auto project = openWorking();
             ASSERT_TRUE(project->readProject(large));
         },
         {QStringLiteral("rename")}},
    };
    for (const auto &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        for (const QString &file : DbManager::workingDatabaseFiles())
            QFile::remove(file);
        scenario.prepare();
        keepWorkingProject();
        const QString oldContent = dump(workingFile());

        // The complete run changes the working file, so the stopped runs below each start from the
        // kept copy.
        const WriterRun complete = runWriter(scenario.operation);
        ASSERT_TRUE(complete.succeeded);
        const QString newContent = dump(workingFile());
        // With equal contents the comparison after a kill could not tell an untouched project from
        // a finished one.
        ASSERT_NE(newContent, oldContent);
        // More than 20 operations keep the six stop points apart: 21 gives 1, 4, 8, 12, 16 and 21.
        ASSERT_GT(complete.operations, 20u);

        for (const quint64 point : stopPoints(complete.operations)) {
            SCOPED_TRACE(point);
            restoreWorkingProject();
            ASSERT_TRUE(runWriter(scenario.operation, point).stopped);
            {
                // The project is opened as after a real crash before its content is compared, so
                // whatever this open recovers or completes is part of the result. The scope closes
                // query and project again before the dump.
                std::unique_ptr<DbManager> project = openWorking();
                EXPECT_EQ(project->fileState(), DbManager::FileState::Ok);
                QSqlQuery check(project->database());
                ASSERT_TRUE(check.exec(QStringLiteral("PRAGMA integrity_check;")) && check.next());
                EXPECT_EQ(check.value(0).toString(), QStringLiteral("ok"));
            }
            const QString content = dump(workingFile());
            EXPECT_TRUE(content == oldContent || content == newContent);
        }
    }
}

TEST_F(DbManagerCrash, SavedFileSurvivesKillMidSave)
{
    {
        const QString large = path(QStringLiteral("large.zubp"));
        makeProject(large, QStringLiteral("version-5.sql"), largeContent(true));
        auto project = openWorking();
        ASSERT_TRUE(project->readProject(large));
    }
    // Taken after the project above has been closed; a finished save must give exactly this
    // content.
    const QString working = dump(workingFile());
    const QString target = path(QStringLiteral("folder/saved.zubp"));
    makeProject(target, QStringLiteral("version-1.sql"),
                presetRowSql(1, QStringLiteral("Old"), presetXml(QStringLiteral("Old")), 0));
    // Kept as raw bytes, because a target that was not yet replaced must be identical to the old
    // file, not merely equal in content.
    const QByteArray old = contentOf(target);

    const WriterRun complete = runWriter({QStringLiteral("save"), target});
    ASSERT_TRUE(complete.succeeded);
    ASSERT_EQ(dump(target), working);
    ASSERT_GT(complete.operations, 20u);

    int oldFiles = 0;
    int newFiles = 0;
    for (const quint64 point : stopPoints(complete.operations)) {
        SCOPED_TRACE(point);
        ASSERT_TRUE(writeFile(target, old));
        ASSERT_TRUE(runWriter({QStringLiteral("save"), target}, point).stopped);
        // Any difference from the old bytes counts as the new file, which must then be sound and
        // complete; a partly written target fails here.
        if (contentOf(target) == old) {
            ++oldFiles;
        } else {
            EXPECT_EQ(integrityCheck(target), QStringLiteral("ok"));
            EXPECT_EQ(dump(target), working);
            ++newFiles;
        }
    }
    // Stopped before the new file took its place, and after.
    EXPECT_GT(oldFiles, 0);
    EXPECT_GT(newFiles, 0);
}

TEST_F(DbManagerCrash, WhatAKilledSaveLeftIsGoneAfterTheNextSaveOrOpenOfTheFile)
{
    {
        const QString large = path(QStringLiteral("large.zubp"));
        makeProject(large, QStringLiteral("version-5.sql"), largeContent(true));
        auto project = openWorking();
        ASSERT_TRUE(project->readProject(large));
    }
    const QString folder = path(QStringLiteral("folder"));
    const QString target = QDir(folder).filePath(QStringLiteral("saved.zubp"));
    makeProject(target, QStringLiteral("version-5.sql"),
                presetRowSql(1, QStringLiteral("Old"), presetXml(QStringLiteral("Old")), 0));
    const QByteArray old = contentOf(target);
    // The names begin with a dot, which makes them hidden on Unix, so entryList would leave them
    // out without QDir::Hidden.
    auto leftovers = [&folder] {
        return QDir(folder).entryList({QStringLiteral(".saved.zubp.saving-*")}, QDir::Files | QDir::Hidden);
    };
    const WriterRun complete = runWriter({QStringLiteral("save"), target});
    ASSERT_TRUE(complete.succeeded);
    ASSERT_TRUE(leftovers().isEmpty());

    const struct
    {
        const char *name;
        std::function<bool(DbManager &)> use;
    } uses[] = {
        {"save", [&target](DbManager &project) { return project.writeProject(target); }},
        {"open", [&target](DbManager &project) { return project.readProject(target); }},
    };
    int killedWithLeftovers = 0;
    for (const quint64 point : stopPoints(complete.operations)) {
        // Each use gets its own killed save, since the first one already clears the leftovers
        // away.
        for (const auto &use : uses) {
            SCOPED_TRACE(testing::Message() << point << " " << use.name);
            ASSERT_TRUE(writeFile(target, old));
            ASSERT_TRUE(runWriter({QStringLiteral("save"), target}, point).stopped);
            // A kill at some points may leave no temporary file, and then there is nothing to
            // clear. The count checked at the end keeps the test from passing with every run
            // skipped.
            if (leftovers().isEmpty())
                continue;
            ++killedWithLeftovers;
            auto project = openWorking();
            EXPECT_TRUE(use.use(*project));
            EXPECT_EQ(leftovers(), QStringList());
        }
    }
    EXPECT_GT(killedWithLeftovers, 0);
}

} // namespace
