// Saving the working project into a project file and opening a project file into the working project, for a project
// of 100 presets and 300 measurements (about 20 MB), beside the sqlite3 command line doing the same in the same run:
// ".backup" into a file, and the same ATTACH and INSERT statements in one transaction. The command line runs as a
// process of its own, so both sides are timed on the wall clock, its start included.

#include "presetlogic/defaultpresets.h"

#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

constexpr int kPresets = 100;
constexpr int kMeasurements = 300;
// A one-channel spectrum of 8193 complex single-precision bins is about this large.
constexpr int kSpectrumBytes = 65600;

// The working project in a temporary data folder.
class BenchProject
{
public:
    BenchProject()
    {
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
        project->setDeviceTypeId(136);
        const std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        QSqlDatabase db = project->database();
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES (?, ?, ?)"));
        for (int k = 0; k < kPresets; ++k) {
            insert.addBindValue(QStringLiteral("Preset %1").arg(k));
            insert.addBindValue(PresetListSqlModel::encryptedXml(preset.get()));
            insert.addBindValue(k);
            insert.exec();
        }
        QSqlQuery(db).exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO measurements (name, spk, offset_ms) SELECT 'measurement ' || i, "
                                          "randomblob(%2), i / 100.0 FROM n;")
                               .arg(kMeasurements)
                               .arg(kSpectrumBytes));
        db.commit();
        project->reloadModels();
        sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    }
    ~BenchProject()
    {
        project.reset();
        qputenv("HOME", m_oldHome);
    }

    QString file(const QString &name) const { return m_home.filePath(name); }

    // Milliseconds the command line took for the arguments and the script on its standard input; -1 on failure.
    double runSqlite(const QStringList &arguments, const QByteArray &script = QByteArray()) const
    {
        QElapsedTimer timer;
        timer.start();
        QProcess cli;
        cli.start(sqlite, arguments);
        if (!cli.waitForStarted(60000))
            return -1.0;
        cli.write(script);
        cli.closeWriteChannel();
        if (!cli.waitForFinished(300000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
            return -1.0;
        return double(timer.nsecsElapsed()) / 1e6;
    }

    std::unique_ptr<DbManager> project;
    QString sqlite;

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

// Times ours against the command line, one after the other in every iteration, and reports the ratio.
void compareWithCli(benchmark::State &state, const std::function<bool()> &ours, const std::function<double()> &cli)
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

void BM_SaveProject(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    BenchProject bench;
    if (bench.sqlite.isEmpty()) {
        state.SkipWithError("no sqlite3 command line");
        return;
    }
    const QString ours = bench.file(QStringLiteral("ours.zubp"));
    const QString theirs = bench.file(QStringLiteral("cli.zubp"));
    compareWithCli(
        state, [&] { return bench.project->writeProject(ours); },
        [&] {
            return bench.runSqlite({DbManager::standardProjectFnam(), QStringLiteral(".backup '%1'").arg(theirs)});
        });
    state.counters["size_MB"] = double(QFileInfo(ours).size()) / 1e6;
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenProject(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    BenchProject bench;
    if (bench.sqlite.isEmpty()) {
        state.SkipWithError("no sqlite3 command line");
        return;
    }
    // The file to open, and a copy of the working project for the command line to load it into.
    const QString file = bench.file(QStringLiteral("open.zubp"));
    const QString cliWorking = bench.file(QStringLiteral("cli-working"));
    QFile::remove(file);
    QFile::remove(cliWorking);
    if (!bench.project->writeProject(file) || !bench.project->writeProject(cliWorking)) {
        state.SkipWithError("cannot make the files");
        return;
    }
    const QByteArray script = QStringLiteral(
                                  "ATTACH DATABASE '%1' AS loadme;\n"
                                  "BEGIN;\n"
                                  "DELETE FROM presets; DELETE FROM measurements; DELETE FROM extra_measurements;\n"
                                  "DELETE FROM demo_devices;\n"
                                  "UPDATE project_settings SET model_name='', model_id=65535;\n"
                                  "INSERT OR IGNORE INTO demo_devices VALUES (1, 'DEMO', 1, 1, 1);\n"
                                  "INSERT INTO measurements SELECT * FROM loadme.measurements;\n"
                                  "INSERT INTO extra_measurements SELECT * FROM loadme.extra_measurements;\n"
                                  "INSERT INTO presets SELECT * FROM loadme.presets;\n"
                                  "DELETE FROM demo_devices;\n"
                                  "INSERT INTO demo_devices SELECT * FROM loadme.demo_devices;\n"
                                  "DELETE FROM project_settings;\n"
                                  "INSERT INTO project_settings SELECT * FROM loadme.project_settings;\n"
                                  "UPDATE project_settings SET file_version = 5;\n"
                                  "COMMIT;\n"
                                  "DETACH DATABASE loadme;\n")
                                  .arg(file)
                                  .toUtf8();
    compareWithCli(
        state, [&] { return bench.project->readProject(file); },
        [&] { return bench.runSqlite({QStringLiteral("-bail"), cliWorking}, script); });
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
