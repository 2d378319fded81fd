// Opening a project file of 100 presets through the developer window's Open command (the file checked, its tables
// copied into the working project, the models reloaded and the presets repaired where needed), beside the floor in
// the same run: the 100 presets decrypted and parsed once, plus the sqlite3 command line copying the file's tables
// into a copy of the working project in one transaction. The command line runs as a process of its own, so both
// sides are timed on the wall clock. The file is what a first start saves, its presets in the current format, so
// opening it asks nothing.

#include "presetlogic/applicationrepository.h"
#include "presetlogic/defaultpresets.h"
#include "support/dialoganswerer.h"

#include "preset/devicepreset.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int kPresets = 100;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the command line on the database with the script as its input; whether it ended with 0. Spawned without a
// fork of this process: a fork marks every page of ours copy-on-write, and the next round of ours would pay a
// fault for each page it writes first.
bool runCli(const QString &program, const QString &database, const QString &scriptFile)
{
    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray databasePath = QFile::encodeName(database);
    const QByteArray inputPath = QFile::encodeName(scriptFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inputPath.constData(), O_RDONLY, 0);
    char bail[] = "-bail";
    char *const argv[] = {const_cast<char *>(programPath.constData()), bail,
                          const_cast<char *>(databasePath.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, programPath.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_OpenProjectCommand(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) {
        state.SkipWithError("no sqlite3 command line");
        return;
    }
    {
        std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
        project->setDeviceTypeId(136);
        PresetManager manager(&ApplicationRepository::repository(), project.get(), 16);
        const std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        QSqlDatabase db = project->database();
        db.transaction();
        QSqlQuery insert(db);
        // In place of the row the preset manager starts a project with.
        insert.exec(QStringLiteral("DELETE FROM presets;"));
        insert.prepare(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES (?, ?, ?)"));
        for (int k = 0; k < kPresets; ++k) {
            preset->setName(QStringLiteral("Preset %1").arg(k));
            insert.addBindValue(preset->getName());
            insert.addBindValue(PresetListSqlModel::encryptedXml(preset.get()));
            insert.addBindValue(k + 1);
            insert.exec();
        }
        db.commit();
        project->reloadModels();
        // The file holds presets of the current format: opening checks them all and has nothing to repair.
        manager.tryRepairPresets();
        const QString file = home.filePath(QStringLiteral("show.zubp"));
        const QString cliWorking = home.filePath(QStringLiteral("cli-working"));
        if (!project->writeProject(file) || !project->writeProject(cliWorking)) {
            state.SkipWithError("cannot make the files");
            return;
        }
        const QByteArray script = QStringLiteral("ATTACH DATABASE '%1' AS loadme;\n"
                                                 "BEGIN;\n"
                                                 "DELETE FROM presets; DELETE FROM measurements;\n"
                                                 "DELETE FROM extra_measurements; DELETE FROM demo_devices;\n"
                                                 "DELETE FROM project_settings;\n"
                                                 "INSERT INTO measurements SELECT * FROM loadme.measurements;\n"
                                                 "INSERT INTO extra_measurements SELECT * FROM loadme.extra_measurements;\n"
                                                 "INSERT INTO presets SELECT * FROM loadme.presets;\n"
                                                 "INSERT INTO demo_devices SELECT * FROM loadme.demo_devices;\n"
                                                 "INSERT INTO project_settings SELECT * FROM loadme.project_settings;\n"
                                                 "COMMIT;\n"
                                                 "DETACH DATABASE loadme;\n")
                                      .arg(file)
                                      .toUtf8();
        const QString scriptFile = home.filePath(QStringLiteral("copy.sql"));
        {
            QFile out(scriptFile);
            if (!out.open(QIODevice::WriteOnly) || out.write(script) != script.size()) {
                state.SkipWithError("cannot write the script");
                return;
            }
        }
        const std::unique_ptr<DbManager> source = DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), file);
        const PresetListSqlModel *sourcePresets = source->presetListModel();

        QWidget window;
        ProjectManagementUI projects(&manager, &window);
        // Opening asks nothing of this file; a box that comes anyway is answered, and ends the run, instead of
        // waiting for good.
        DialogAnswerer answerer;
        double oursMs = 0.0;
        double floorMs = 0.0;
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            const ProjectManagementUI::OpenResult opened = projects.tryOpenFile(file);
            if (!answerer.shown.isEmpty()) {
                const std::string asked = "opening asked: " + answerer.titles().join(QStringLiteral(", ")).toStdString();
                state.SkipWithError(asked.c_str());
                break;
            }
            if (opened != ProjectManagementUI::Opened || manager.nPresets() != kPresets) {
                state.SkipWithError("the project did not open");
                break;
            }
            oursMs += msSince(timer);
            state.PauseTiming();
            QThreadPool::globalInstance()->waitForDone();
            timer.restart();
            for (int row = 0; row < kPresets; ++row) {
                if (!sourcePresets->parsePreset(row)) {
                    state.SkipWithError("a preset did not parse");
                    break;
                }
            }
            if (!runCli(sqlite, cliWorking, scriptFile)) {
                state.SkipWithError("the sqlite3 command line failed");
                break;
            }
            floorMs += msSince(timer);
            state.ResumeTiming();
        }
        if (state.iterations() > 0 && floorMs > 0) {
            state.counters["floor_ms"] = floorMs / double(state.iterations());
            state.counters["ratio_to_floor"] = oursMs / floorMs;
        }
        QThreadPool::globalInstance()->waitForDone();
    }
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_OpenProjectCommand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
