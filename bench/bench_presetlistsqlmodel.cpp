// Selecting a project's presets table of 300 encrypted amplifier presets (every row decrypted, parsed and checked),
// beside the floor measured in the same run: the same rows decrypted and parsed alone. The project is the working
// project database as the application opens it, in a temporary data folder. Both are timed on the thread's CPU
// time (everything runs on this thread).

#include "presetlogic/defaultpresets.h"

#include "threadcputime.h"

#include "preset/aescrypt.h"
#include "preset/presetxmlreader.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int kPresets = 300;

// kPresets rows in the project; the stored containers are returned for the floor.
QList<QByteArray> fillPresets(QSqlDatabase db, const DevicePreset &preset)
{
    QList<QByteArray> stored;
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES (?, ?, ?)"));
    for (int k = 0; k < kPresets; ++k) {
        stored << PresetListSqlModel::encryptedXml(&preset);
        insert.addBindValue(QStringLiteral("Preset %1").arg(k));
        insert.addBindValue(stored.last());
        insert.addBindValue(kPresets - k);
        insert.exec();
    }
    db.commit();
    return stored;
}

// The parsed presets are kept, as the table keeps them, each replacing the one of the previous run: holding 300
// preset trees costs memory traffic of its own, which a floor that dropped every preset at once would not pay.
double floorMicroseconds(const QList<QByteArray> &stored, PresetContext *context,
                         std::vector<std::unique_ptr<DevicePreset>> &presets)
{
    presets.resize(size_t(stored.size()));
    const double start = threadCpuMicroseconds();
    for (int k = 0; k < stored.size(); ++k) {
        QByteArray xml = AesCrypt::decrypt(stored.at(k), AesCrypt::commonFileKey());
        QBuffer buffer(&xml);
        std::unique_ptr<DevicePreset> preset(
            PresetXmlReader::buildPreset(&buffer, &ApplicationRepository::repository()));
        preset->setContext(context);
        benchmark::DoNotOptimize(preset->rootItem());
        presets[size_t(k)] = std::move(preset);
    }
    return threadCpuMicroseconds() - start;
}

void BM_SelectPresetsTable(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    {
        std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
        project->setDeviceTypeId(136);
        const std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        const QList<QByteArray> stored = fillPresets(project->database(), *preset);
        PresetListSqlModel *model = project->presetListModel();
        std::vector<std::unique_ptr<DevicePreset>> floorPresets;
        double floorUs = 0.0;
        double oursUs = 0.0;
        for (auto _ : state) {
            const double start = threadCpuMicroseconds();
            model->select();
            oursUs += threadCpuMicroseconds() - start;
            benchmark::DoNotOptimize(model->presetRef(kPresets - 1));
            state.PauseTiming();
            floorUs += floorMicroseconds(stored, project->presetContext(), floorPresets);
            state.ResumeTiming();
        }
        state.counters["floor_us"] = floorUs / double(state.iterations());
        state.counters["ratio_to_floor"] = oursUs / floorUs;
    }
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_SelectPresetsTable)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
