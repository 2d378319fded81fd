// A measurement text table of 16385 rows (frequency in Hz, real and imaginary part in Pa, six decimals, as
// measurement programs export them) read into a spectrum by the text importer: the whole import from the file, and
// "parse_us" the parse again of the lines it holds, which every change of a setting in the import dialog costs. The
// peer reads the same file with numpy.loadtxt and makes the same single-precision spectrum
// (bench/peers/textimport_numpy.py, run once when python3 with numpy is on the path); its time is reported beside
// ours with the ratio, and "max_diff" is the largest difference between the two spectra (0: identical values).

#include "zubdeveloper/project/textfilecurveimporter.h"

#include "pythonpeer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Rows = 16385;

struct Table
{
    Table()
    {
        path = dir.filePath(QStringLiteral("response.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray text;
        for (int k = 0; k < Rows; ++k) {
            const double f = 24000.0 * k / (Rows - 1);
            const double magnitude = 0.5 + 0.4 * std::sin(k * 0.001);
            const double phase = -0.01 * k;
            text += QByteArray::number(f, 'f', 6) + ',' + QByteArray::number(magnitude * std::cos(phase), 'f', 6) + ','
                + QByteArray::number(magnitude * std::sin(phase), 'f', 6) + '\n';
        }
        ok = file.write(text) == text.size();
    }

    QTemporaryDir dir;
    QString path;
    bool ok = false;
};

void BM_TextTableImport(benchmark::State &state)
{
    Table table;
    if (!table.ok) {
        state.SkipWithError("cannot write the table");
        return;
    }
    QelAlgo::ComplexCurve result;
    bool ready = true;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        TextFileCurveImporter importer(table.path);
        ready = ready && importer.status() == TextFileCurveImporter::Ready;
        result = importer.result();
        benchmark::DoNotOptimize(result.first.constData());
    }
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    if (!ready || result.first.size() != Rows) {
        state.SkipWithError("the table was not read");
        return;
    }

    TextFileCurveImporter importer(table.path);
    constexpr int Rounds = 20;
    QElapsedTimer parsing;
    parsing.start();
    for (int r = 0; r < Rounds; ++r)
        benchmark::DoNotOptimize(importer.parseData());
    state.counters["parse_us"] = double(parsing.nsecsElapsed()) / 1000.0 / Rounds;

    const QString spectrum = table.dir.filePath(QStringLiteral("numpy.c64"));
    const QJsonObject peer
        = runPythonPeer(QStringLiteral("textimport_numpy.py"), 10, {{"path", table.path}, {"out", spectrum}});
    const double peerUs = peer.value(QLatin1String("us")).toDouble(-1);
    if (peerUs <= 0)
        return;
    state.counters["numpy_us"] = peerUs;
    state.counters["ratio_to_numpy"] = oursUs / peerUs;
    QFile file(spectrum);
    if (file.open(QIODevice::ReadOnly) && file.size() == qint64(Rows * sizeof(std::complex<float>))) {
        const QByteArray bytes = file.readAll();
        const auto *theirs = reinterpret_cast<const std::complex<float> *>(bytes.constData());
        double diff = 0.0;
        for (int k = 0; k < Rows; ++k)
            diff = std::max(diff, double(std::abs(theirs[k] - result.first[k])));
        state.counters["max_diff"] = diff;
    }
}

BENCHMARK(BM_TextTableImport)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
