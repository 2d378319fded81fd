// A curve export once every curve is computed: the seven spectrum files of a preset with two inputs feeding three
// outputs each (2 x 3 input curves, 6 x 4 output curves, 8193 bins each) taken from the routing simulation and
// written into a new folder. The peer writes the same arrays into the same files with numpy's tofile
// (bench/peers/curvewriter_numpy.py, run once when python3 with numpy is on the path), once plainly and once as the
// application saves files (a temporary file flushed to the disk and renamed); both times are reported beside ours
// with their ratios, "curves_us" is the part of ours that takes the curves from the simulation, and "same_bytes"
// tells whether both wrote identical files.

#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "computation/routingsimulation.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/window/curvewriter.h"

#include "pythonpeer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
namespace QUORLIN_BENCH_FILE {

// Every output measured flat.
class FlatList : public MeasurementListModel
{
public:
    QelAlgo::ComplexCurve curveForId(int) const override { return DefaultFlatMeasurementListModel::flatCurve(); }
    double measurementVoltageForId(int) const override { return 2.83; }
};

struct Setup
{
    Setup()
    {
        QStandardPaths::setTestModeEnabled(true);
        project.selectDevice(999);
        preset = DefaultPresets::read(DefaultPresets::resource("default-dolk.xml"));
        preset->setContext(&project.context);
        preset->inputItem(0)->setChildDataFromVariant(TuvTags::Inputtype, QStringLiteral("User1"));
        preset->inputItem(1)->setChildDataFromVariant(TuvTags::Inputtype, QStringLiteral("User2"));
        for (int o = 0; o < 6; ++o)
            preset->outputItem(o)->setChildDataFromVariant(TuvTags::Inputtype,
                                                           o < 3 ? QStringLiteral("User1") : QStringLiteral("User2"));
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &list);
        writer = std::make_unique<CurveWriter>(simulation.get());
        // The first export waits for every curve.
        bool done = false;
        writer->saveAllCurves(
            dir.filePath(QStringLiteral("first")), [&] { done = true; }, [&](const QString &) { done = true; });
        QElapsedTimer patience;
        patience.start();
        while (!done && patience.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }

    // The header, the channel data in export order and the files with their channel counts, from an export.
    QJsonObject peerSpec(const QString &exported)
    {
        QByteArray header;
        QByteArray data;
        QJsonArray files;
        for (const int key : writer->neededCurves().uniqueKeys()) {
            const FullCurveId first = writer->neededCurves().value(key);
            const QString name = Zub::filePrefix(first) + QStringLiteral(".spk");
            QFile file(QDir(exported).filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                return QJsonObject();
            const QByteArray bytes = file.readAll();
            header = bytes.left(256);
            data += bytes.mid(256);
            files.append(QJsonArray {name, writer->neededCurves().count(key)});
        }
        QFile dataFile(dir.filePath(QStringLiteral("channels.f32")));
        if (!dataFile.open(QIODevice::WriteOnly) || dataFile.write(data) != data.size())
            return QJsonObject();
        dataFile.close();
        QDir(dir.path()).mkdir(QStringLiteral("peer"));
        return {{"header", QString::fromLatin1(header.toHex())},
                {"data", dataFile.fileName()},
                {"bins", 8193},
                {"files", files},
                {"folder", dir.filePath(QStringLiteral("peer"))}};
    }

    static bool sameFiles(const QString &a, const QString &b)
    {
        const QStringList names = QDir(a).entryList(QDir::Files, QDir::Name);
        if (names.size() != 7 || names != QDir(b).entryList(QDir::Files, QDir::Name))
            return false;
        for (const QString &name : names) {
            QFile fa(QDir(a).filePath(name));
            QFile fb(QDir(b).filePath(name));
            if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.readAll() != fb.readAll())
                return false;
        }
        return true;
    }

    QTemporaryDir dir;
    ZubTestProject project;
    FlatList list;
    std::unique_ptr<DevicePreset> preset;
    std::unique_ptr<RoutingSimulation> simulation;
    std::unique_ptr<CurveWriter> writer;
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void BM_CurveExport(benchmark::State &state)
{
    Setup s;
    if (!s.writer->allCurvesComplete()) {
        state.SkipWithError("the curves did not complete");
        return;
    }
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    int run = 0;
    bool failed = false;
    QString last;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        last = s.dir.filePath(QStringLiteral("run%1").arg(run++));
        s.writer->saveAllCurves(
            last, [] {}, [&failed](const QString &) { failed = true; });
    }
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    qInstallMessageHandler(previous);
    if (failed) {
        state.SkipWithError("an export failed");
        return;
    }

    // The curves alone, as the export takes them.
    QElapsedTimer fetching;
    fetching.start();
    constexpr int Rounds = 10;
    for (int r = 0; r < Rounds; ++r) {
        for (const FullCurveId &id : s.writer->neededCurves())
            benchmark::DoNotOptimize(s.simulation->getCustomCurve(id, QelAlgo::SamplingMetaData()).first.constData());
    }
    state.counters["curves_us"] = double(fetching.nsecsElapsed()) / 1000.0 / Rounds;

    const QJsonObject peer = runPythonPeer(QStringLiteral("curvewriter_numpy.py"), 10, s.peerSpec(last));
    const double peerUs = peer.value(QLatin1String("us")).toDouble(-1);
    const double plainUs = peer.value(QLatin1String("plain_us")).toDouble(-1);
    if (peerUs <= 0 || plainUs <= 0)
        return;
    state.counters["numpy_us"] = peerUs;
    state.counters["ratio_to_numpy"] = oursUs / peerUs;
    state.counters["numpy_plain_us"] = plainUs;
    state.counters["ratio_to_plain_numpy"] = oursUs / plainUs;
    state.counters["same_bytes"] = Setup::sameFiles(last, peer.value(QLatin1String("last")).toString()) ? 1 : 0;
}

BENCHMARK(BM_CurveExport)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
