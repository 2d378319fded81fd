// Selecting a project's presets table of 300 encrypted amplifier presets (every row decrypted, parsed and checked),
// beside the floor measured in the same run: the same rows decrypted and parsed alone.

#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "preset/aescrypt.h"
#include "preset/presetxmlreader.h"
#include "zubdeveloper/presetlistsqlmodel.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kPresets = 300;

// A project database with kPresets rows; the stored containers are returned for the floor.
QList<QByteArray> fillDatabase(QSqlDatabase db, const DevicePreset &preset)
{
    QSqlQuery(db).exec(QStringLiteral(
        "CREATE TABLE presets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, xml TEXT NOT NULL, pos INTEGER)"));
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

double floorMicroseconds(const QList<QByteArray> &stored, PresetContext *context)
{
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &container : stored) {
        QByteArray xml = AesCrypt::decrypt(container, AesCrypt::commonFileKey());
        QBuffer buffer(&xml);
        std::unique_ptr<DevicePreset> preset(
            PresetXmlReader::buildPreset(&buffer, &ApplicationRepository::repository()));
        preset->setContext(context);
        benchmark::DoNotOptimize(preset->rootItem());
    }
    return double(timer.nsecsElapsed()) / 1000.0;
}

void BM_SelectPresetsTable(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    ZubTestProject project;
    project.selectDevice(136);
    const std::unique_ptr<DevicePreset> preset
        = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    QTemporaryDir dir;
    const QString connection = QStringLiteral("bench-presets");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("project.db")));
        db.open();
        const QList<QByteArray> stored = fillDatabase(db, *preset);
        PresetListSqlModel model(QStringLiteral("presets"), &ApplicationRepository::repository(), &project.context,
                                 nullptr, db);
        double floorUs = 0.0;
        double oursUs = 0.0;
        for (auto _ : state) {
            QElapsedTimer timer;
            timer.start();
            model.select();
            oursUs += double(timer.nsecsElapsed()) / 1000.0;
            benchmark::DoNotOptimize(model.presetRef(kPresets - 1));
            state.PauseTiming();
            floorUs += floorMicroseconds(stored, &project.context);
            state.ResumeTiming();
        }
        state.counters["floor_us"] = floorUs / double(state.iterations());
        state.counters["ratio_to_floor"] = oursUs / floorUs;
    }
    QSqlDatabase::removeDatabase(connection);
}
BENCHMARK(BM_SelectPresetsTable)->Unit(benchmark::kMillisecond);

} // namespace
