// Saving the designer's working project into a project file and reading a project file into it, for a project of
// 50 loudspeaker systems of 16 components each (with a connection to every component), 20 audience areas and 10
// auto EQs, beside SQLite doing the same in the same run through Python's sqlite3 module, without its process start
// (bench/sqlitepeer.h): the online backup into a file, and the same ATTACH, DELETE and INSERT ... SELECT statements
// in one transaction on the same files. Reading includes
// reloading the project's models. The designer cannot show loudspeaker systems and audience areas yet, so their
// device and listener rows carry the amplifier and listener-position types; every other row is as the designer
// stores it.

#include "presetlogic/applicationrepository.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/routingmodel.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"

#include "sqlitepeer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Systems = 50;
constexpr int ComponentsPerSystem = 16;
constexpr int Areas = 20;
constexpr int AutoEqs = 10;

// Emptied child tables before their parents, filled parents before their children: the order of the designer.
const char *const EmptiedTables[] = {"routing", "auto_eq_speakers", "auto_eq", "listener_object_geometry",
                                     "listener_object", "line_array_component", "device_loudspeaker_system",
                                     "device", "dsp", "preset"};
const char *const CopiedBeforeSystems[] = {"dsp", "device"};
const char *const CopiedAfterSystems[] = {"line_array_component", "listener_object", "listener_object_geometry",
                                          "auto_eq", "auto_eq_speakers", "routing", "preset"};
const char *const SystemColumns = "device_id, system_type, pos_x, pos_y, pos_z, dir_phi, gain, is_manual_pinpoint, "
                                  "pinpoint, cluster_setup, is_mute";

// The working project in a temporary data folder.
class BenchProject
{
public:
    BenchProject()
        : m_oldHome(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
        m_library = std::make_unique<SpeakerLibraryModel>(QDir(m_home.filePath(QStringLiteral("library"))));
        project = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), m_library.get());
        fill();
        project->reloadModels();
    }
    ~BenchProject()
    {
        project.reset();
        Scenario::setExcitationSpectraFolder(QString());
        qputenv("HOME", m_oldHome);
    }

    QString file(const QString &name) const { return m_home.filePath(name); }
    // Every row is in the models. The connections into amplifiers fail the routing check, so the file state is not
    // asked.
    bool isWhole() const
    {
        return project && project->initialisationStage() == 2
               && project->devicesModel()->rowCount() == Systems + 1
               && project->routingModel()->rowCount() == Systems * ComponentsPerSystem
               && project->listenerObjectsModel()->rowCount() == Areas
               && project->autoEqsModel()->rowCount() == AutoEqs;
    }

    ScenarioDbManager::ScenarioDbPtr project {nullptr, nullptr};

private:
    void fill()
    {
        QSqlDatabase db = project->database();
        db.transaction();
        QSqlQuery q(db);
        for (int s = 0; s < Systems; ++s) {
            const int device = 100 + s;
            q.exec(QStringLiteral("INSERT INTO dsp VALUES(%1, 136, 0, %2)").arg(device).arg(1000 + s));
            q.exec(QStringLiteral("INSERT INTO device VALUES(%1, 0, 'System %2', %1)").arg(device).arg(s));
            q.exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, 'line-array', %2, %3, 8.0, 90.0, "
                                  "-2.0, 1, 3, NULL, 0)")
                       .arg(device)
                       .arg(s * 0.5)
                       .arg(-s * 0.25));
            for (int c = 0; c < ComponentsPerSystem; ++c) {
                q.exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                      "filter_setting) VALUES(%1, '%2', %3, 0, 1)")
                           .arg(device)
                           .arg(c == 0 ? QStringLiteral("frame") : QStringLiteral("cabinet"))
                           .arg(c * 0.5));
                q.exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                      "connection_type) VALUES(1, 'vm.direct', %1, 'component.%2', 'hilevel')")
                           .arg(device)
                           .arg(c));
            }
        }
        for (int a = 0; a < Areas; ++a) {
            const int id = 10 + a;
            q.exec(QStringLiteral("INSERT INTO listener_object VALUES(%1, 'Area %2', 0, 0.0, %3, 5.0, 0.0, '#336699')")
                       .arg(id)
                       .arg(a)
                       .arg(a * 3.0));
            q.exec(QStringLiteral("INSERT INTO listener_object_geometry VALUES(%1, 0, 10, 7, 0)").arg(id));
            q.exec(QStringLiteral("INSERT INTO listener_object_geometry VALUES(%1, 1, 0, 11, 0)").arg(id));
        }
        for (int e = 0; e < AutoEqs; ++e) {
            const int id = 1 + e;
            q.exec(QStringLiteral("INSERT INTO auto_eq VALUES(%1, 'Auto EQ %1', %2, 2, 100, 4, 2, 20000, 4, 0, 3, 20)")
                       .arg(id)
                       .arg(10 + e));
            for (int s = 0; s < 5; ++s)
                q.exec(QStringLiteral("INSERT INTO auto_eq_speakers VALUES(%1, %2)").arg(id).arg(100 + e * 5 + s));
        }
        db.commit();
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    std::unique_ptr<SpeakerLibraryModel> m_library;
};

// The peer's reading of a project file into the working database, with the designer's statements.
QByteArray peerReadScript(const QString &file)
{
    QByteArray script = "PRAGMA foreign_keys=ON;\nPRAGMA journal_mode=TRUNCATE;\nPRAGMA synchronous=NORMAL;\n";
    QString quoted = file;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    script += QStringLiteral("ATTACH DATABASE '%1' AS loadme;\nBEGIN;\n").arg(quoted).toUtf8();
    for (const char *table : EmptiedTables)
        script += QByteArray("DELETE FROM ") + table + ";\n";
    const auto copy = [&script](const char *table) {
        script += QByteArray("INSERT INTO ") + table + " SELECT * FROM loadme." + table + ";\n";
    };
    for (const char *table : CopiedBeforeSystems)
        copy(table);
    script += QByteArray("INSERT INTO device_loudspeaker_system(") + SystemColumns + ") SELECT " + SystemColumns
              + " FROM loadme.device_loudspeaker_system;\n";
    for (const char *table : CopiedAfterSystems)
        copy(table);
    script += "DELETE FROM scenario;\nINSERT INTO scenario SELECT * FROM loadme.scenario;\n"
              "UPDATE scenario SET file_version = 1;\nCOMMIT;\nDETACH DATABASE loadme;\n";
    return script;
}

void quietLog()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

void BM_WriteProject(benchmark::State &state)
{
    quietLog();
    BenchProject bench;
    SqlitePeer peer;
    if (!bench.isWhole() || !peer.isRunning()) {
        state.SkipWithError("no project or no python3 for the sqlite3 peer");
        return;
    }
    const QString ours = bench.file(QStringLiteral("ours.wem"));
    const QString theirs = bench.file(QStringLiteral("peer.wem"));
    compareWithSqlitePeer(
        state, [&] { return bench.project->writeProject(ours); },
        [&] { return peer.backup(ScenarioDbManager::standardProjectFnam(), theirs); });
    state.counters["size_kB"] = double(QFileInfo(ours).size()) / 1e3;
}
BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadProject(benchmark::State &state)
{
    quietLog();
    BenchProject bench;
    const QString file = bench.file(QStringLiteral("project.wem"));
    SqlitePeer peer;
    if (!bench.isWhole() || !peer.isRunning() || !bench.project->writeProject(file)) {
        state.SkipWithError("no project file or no python3 for the sqlite3 peer");
        return;
    }
    const QByteArray script = peerReadScript(file);
    compareWithSqlitePeer(
        state, [&] { return bench.project->readProject(file); },
        [&] { return peer.runScript(ScenarioDbManager::standardProjectFnam(), script); });
    if (!bench.project->readProject(file) || !bench.isWhole())
        state.SkipWithError("the project read back is not whole");
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace QUORLIN_BENCH_FILE
} // namespace
