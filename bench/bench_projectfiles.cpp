// Saving the working project into a project file and opening a project file into the working project, for a project
// of 100 presets and 300 measurements (about 20 MB), beside SQLite doing the same in the same run through Python's
// sqlite3 module, without its process start (bench/sqlitepeer.h): the online backup into a file, and the same ATTACH
// and INSERT statements in one transaction.

#include "presetlogic/defaultpresets.h"
#include "sqlitepeer.h"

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
namespace QUORLIN_BENCH_FILE {

// Builds a throwaway project below a temporary HOME, fills it with plain SQL and runs both
// directions of file traffic on it. BenchProject owns the folder and the open DbManager, and both
// benchmarks construct it before they start the peer. They then hand two callables, ours and the
// peer's, to compareWithSqlitePeer. HOME is process-wide state: it stays changed while a
// BenchProject lives and is put back by its destructor, so paths that depend on it must be used
// within that lifetime.
constexpr int kPresets = 100;
// The blobs alone come to 300 x 65600 = 19,680,000 bytes, so this count and the blob size decide
// how large the file gets.
constexpr int kMeasurements = 300;
// A one-channel spectrum of 8193 complex single-precision bins is about this large.
constexpr int kSpectrumBytes = 65600;

// The working project in a temporary data folder.
class BenchProject
{
public:
    // HOME has to move before the manager is made: on Linux, test mode still places its folders
    // below HOME.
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
        // One transaction around all 400 rows spares SQLite a commit for each of them.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES (?, ?, ?)"));
        // The rows differ in name and position, such as "Preset 7" at 7, while the XML is made
        // from the same unchanged preset.
        for (int k = 0; k < kPresets; ++k) {
            insert.addBindValue(QStringLiteral("Preset %1").arg(k));
            insert.addBindValue(PresetListSqlModel::encryptedXml(preset.get()));
            insert.addBindValue(k);
            insert.exec();
        }
        // The recursive query counts i from 1 to 300 inside SQLite, so no blob passes through Qt.
        // Dividing by 100.0 keeps the offset a real number: row 150 gets 1.5, where an integer
        // division would give 1.
        QSqlQuery(db).exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO measurements (name, spk, offset_ms) SELECT 'measurement ' || i, "
                                          "randomblob(%2), i / 100.0 FROM n;")
                               .arg(kMeasurements)
                               .arg(kSpectrumBytes));
        db.commit();
        // The rows went in by SQL, past the models, so these are reloaded once the commit is done.
        project->reloadModels();
    }
    ~BenchProject()
    {
        // Members are destroyed in reverse order of declaration, which would remove m_home before
        // project. The explicit reset lets go of the database while its folder still exists.
        project.reset();
        qputenv("HOME", m_oldHome);
    }

    QString file(const QString &name) const { return m_home.filePath(name); }

    std::unique_ptr<DbManager> project;

private:
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

void BM_SaveProject(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    BenchProject bench;
    SqlitePeer peer;
    if (!peer.isRunning()) {
        state.SkipWithError("no python3 for the sqlite3 peer");
        return;
    }
    const QString ours = bench.file(QStringLiteral("ours.zubp"));
    const QString theirs = bench.file(QStringLiteral("peer.zubp"));
    // The two sides write to different files, so neither replaces the other's result.
    compareWithSqlitePeer(
        state, [&] { return bench.project->writeProject(ours); },
        [&] { return peer.backup(DbManager::standardProjectFnam(), theirs); });
    // Decimal megabytes, read after the comparison because the file does not exist before it.
    state.counters["size_MB"] = double(QFileInfo(ours).size()) / 1e6;
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenProject(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    BenchProject bench;
    SqlitePeer peer;
    if (!peer.isRunning()) {
        state.SkipWithError("no python3 for the sqlite3 peer");
        return;
    }
    // The file to open, and a copy of the working project for the peer to load it into.
    const QString file = bench.file(QStringLiteral("open.zubp"));
    const QString peerWorking = bench.file(QStringLiteral("peer-working"));
    QFile::remove(file);
    QFile::remove(peerWorking);
    // Both files come from the same project, so the two sides start from the same tables and
    // columns, which the SELECT * copies in the script rely on.
    if (!bench.project->writeProject(file) || !bench.project->writeProject(peerWorking)) {
        state.SkipWithError("cannot make the files");
        return;
    }
    // Deleting before inserting keeps the tables at the same size however often the script runs:
    // 300 measurements stay 300. The DEMO row and the first UPDATE are replaced before the COMMIT
    // and count only as work. The file version is set last, since the copied settings row would
    // overwrite it. DETACH frees the name loadme for another run on the same connection.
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
    compareWithSqlitePeer(
        state, [&] { return bench.project->readProject(file); },
        [&] { return peer.runScript(peerWorking, script); });
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
