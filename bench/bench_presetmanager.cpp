// Adapting the 100 presets of a project to its device type (every row copied, fitted, checked, encrypted and written
// back in one transaction, then repaired), beside the floor measured in the same run: the same rows decrypted,
// parsed, serialised and encrypted without the presets table. The project is the working project database as the
// application opens it, in a temporary data folder, with the preset manager on it. Both are timed on the thread's
// CPU time (everything runs on this thread; FIR designs of the working preset would run on the pool).

#include "presetlogic/defaultpresets.h"

#include "threadcputime.h"

#include "preset/aescrypt.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "presetlogic/zubpresetrepair.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int kPresets = 100;

// The stored rows after the last adaptation, as the floor starts from them.
QList<QByteArray> storedRows(QSqlDatabase db)
{
    QList<QByteArray> rows;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT xml FROM presets ORDER BY pos"));
    while (query.next())
        rows << query.value(0).toByteArray();
    return rows;
}

double floorMicroseconds(const QList<QByteArray> &stored, PresetContext *context)
{
    const double start = threadCpuMicroseconds();
    for (const QByteArray &container : stored) {
        QByteArray xml = AesCrypt::decrypt(container, AesCrypt::commonFileKey());
        QBuffer buffer(&xml);
        std::unique_ptr<DevicePreset> preset(
            PresetXmlReader::buildPreset(&buffer, &ApplicationRepository::repository()));
        preset->setContext(context);
        const QByteArray sealed = AesCrypt::encrypt(PresetXmlWriter::presetToXml(preset.get()), AesCrypt::commonFileKey());
        benchmark::DoNotOptimize(sealed.constData());
    }
    return threadCpuMicroseconds() - start;
}

void BM_AdaptPresetsToAmpCharacteristic(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\ndefault.warning=false"));
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    {
        std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
        project->setDeviceTypeId(136);
        std::unique_ptr<DevicePreset> preset
            = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
        preset->setContext(project->presetContext());
        Zub::repairPreset(preset.get(), preset->errorReports());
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
        db.commit();
        project->reloadModels();
        PresetManager manager(&ApplicationRepository::repository(), project.get(), 16);
        double floorUs = 0.0;
        double oursUs = 0.0;
        for (auto _ : state) {
            const double start = threadCpuMicroseconds();
            manager.adaptPresetsToAmpCharacteristic();
            oursUs += threadCpuMicroseconds() - start;
            state.PauseTiming();
            floorUs += floorMicroseconds(storedRows(db), project->presetContext());
            state.ResumeTiming();
        }
        state.counters["floor_us"] = floorUs / double(state.iterations());
        state.counters["ratio_to_floor"] = oursUs / floorUs;
        QThreadPool::globalInstance()->waitForDone();
    }
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_AdaptPresetsToAmpCharacteristic)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
