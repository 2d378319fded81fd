// Preset XML written and read back through the application's repository: the DSP module's default (four outputs
// of 512 FIR coefficients, 2048 floats in text) and the four-way amplifier default (many small elements). The peer
// is Python's xml.etree parsing the same documents (and serialising them again for the write-and-read case), run
// once by bench/peers/presetxml_etree.py on the system's python3; for the write it formats every FIR coefficient from
// its float value as ours does, then serialises the tree. Its CPU time per document is reported as
// a counter beside ours, with their ratio; for the ratio ours is taken as the peer takes its own (best of five
// rounds). Qt's tokenizer alone over the same documents is the baseline of parsing,
// beside the reader's own tokenizer that reads such documents now.

#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/presetxmlwriter.h"
#include "preset/xmlsubsettokenizer.h"
#include "preset/xmltokens.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "pythonpeer.h"
#include "threadcputime.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

const char *const Documents[] = {"default-vk5.xml", "default-zub-4way.xml"};

const ZUBDeviceConfigRepo &repository()
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    static const ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                          QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                          QStringLiteral(":/vmconfig"));
    return repo;
}

QByteArray document(const char *name)
{
    QFile file(QStringLiteral("://resources/presets/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<DevicePreset> readPreset(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    return std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&buffer, &repository()));
}

// The peer's microseconds per document name: "parse_us", "roundtrip_us" and "write_us". Empty without python3 or when the peer
// fails; it runs once, on the documents as the application writes them.
const QJsonObject &peerTimes()
{
    static const QJsonObject times = [] {
        const QString python = systemPython3();
        const QTemporaryDir dir;
        if (python.isEmpty() || !dir.isValid())
            return QJsonObject();
        QStringList arguments {QStringLiteral(QUORLIN_BENCH_PEERS_DIR "/presetxml_etree.py"), QStringLiteral("200")};
        for (const char *name : Documents) {
            const QString path = dir.filePath(QLatin1String(name));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(PresetXmlWriter::presetToXml(readPreset(document(name)).get())) < 0)
                return QJsonObject();
            arguments.append(path);
        }
        QProcess peer;
        peer.start(python, arguments);
        if (!peer.waitForFinished(300000) || peer.exitStatus() != QProcess::NormalExit || peer.exitCode() != 0)
            return QJsonObject();
        return QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
    }();
    return times;
}

// Sets the peer's time for the document and the ratio of ours to it, when the peer ran.
void reportPeer(benchmark::State &state, const char *name, const char *key, double oursUs)
{
    const double peerUs = peerTimes().value(QLatin1String(name)).toObject().value(QLatin1String(key)).toDouble(-1);
    if (peerUs <= 0)
        return;
    state.counters[std::string("etree_") + key] = peerUs;
    state.counters["ratio_to_etree"] = oursUs / peerUs;
}

// Our CPU microseconds per call taken as the peer takes its own: the best of five rounds of 200 calls, so that a
// burst of load on a busy machine weighs on both alike.
template<typename Work> double bestOfFiveUs(Work work)
{
    constexpr int Iterations = 200;
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 5; ++round) {
        const double start = threadCpuMicroseconds();
        for (int i = 0; i < Iterations; ++i)
            work();
        best = std::min(best, (threadCpuMicroseconds() - start) / Iterations);
    }
    return best;
}

void BM_WritePresetXml(benchmark::State &state, const char *name)
{
    const std::unique_ptr<DevicePreset> preset = readPreset(document(name));
    peerTimes();
    qint64 bytes = 0;
    const auto write = [&] {
        const QByteArray xml = PresetXmlWriter::presetToXml(preset.get());
        bytes = xml.size();
        benchmark::DoNotOptimize(xml.constData());
    };
    for (auto _ : state)
        write();
    state.SetBytesProcessed(state.iterations() * bytes);
    reportPeer(state, name, "write_us", bestOfFiveUs(write));
    // The peer formats as many coefficients as the document holds.
    state.counters["etree_fir_values"]
        = peerTimes().value(QLatin1String(name)).toObject().value(QLatin1String("fir_values")).toDouble();
}

void BM_ReadPresetXml(benchmark::State &state, const char *name)
{
    const QByteArray xml = PresetXmlWriter::presetToXml(readPreset(document(name)).get());
    peerTimes();
    const auto read = [&] {
        std::unique_ptr<DevicePreset> preset = readPreset(xml);
        benchmark::DoNotOptimize(preset.get());
    };
    for (auto _ : state)
        read();
    state.SetBytesProcessed(state.iterations() * xml.size());
    reportPeer(state, name, "parse_us", bestOfFiveUs(read));
}

// Baseline: Qt's XML tokenizer alone over the same document, no preset built. What the whole read takes beyond it
// is the reader's own work.
void BM_TokenizePresetXml(benchmark::State &state, const char *name)
{
    const QByteArray xml = PresetXmlWriter::presetToXml(readPreset(document(name)).get());
    peerTimes();
    const auto tokenize = [&] {
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        benchmark::DoNotOptimize(reader.hasError());
    };
    for (auto _ : state)
        tokenize();
    state.SetBytesProcessed(state.iterations() * xml.size());
    reportPeer(state, name, "parse_us", bestOfFiveUs(tokenize));
}

// The reader's own tokenizer alone over the same document, what the read takes for parsing now.
void BM_TokenizePresetXmlSubset(benchmark::State &state, const char *name)
{
    const QByteArray xml = PresetXmlWriter::presetToXml(readPreset(document(name)).get());
    peerTimes();
    XmlSubsetTokenizer tokenizer;
    XmlTokens tokens;
    const auto tokenize = [&] {
        const bool read = tokenizer.tokenize(std::string_view(xml.constData(), std::size_t(xml.size())), tokens);
        benchmark::DoNotOptimize(read);
    };
    for (auto _ : state)
        tokenize();
    state.SetBytesProcessed(state.iterations() * xml.size());
    reportPeer(state, name, "parse_us", bestOfFiveUs(tokenize));
}

void BM_WriteAndReadPresetXml(benchmark::State &state, const char *name)
{
    const std::unique_ptr<DevicePreset> preset = readPreset(document(name));
    peerTimes();
    const auto roundTrip = [&] {
        std::unique_ptr<DevicePreset> back = readPreset(PresetXmlWriter::presetToXml(preset.get()));
        benchmark::DoNotOptimize(back.get());
    };
    for (auto _ : state)
        roundTrip();
    reportPeer(state, name, "roundtrip_us", bestOfFiveUs(roundTrip));
}

BENCHMARK_CAPTURE(BM_WritePresetXml, dsp_module_default, Documents[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WritePresetXml, four_way_default, Documents[1])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPresetXml, dsp_module_default, Documents[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadPresetXml, four_way_default, Documents[1])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TokenizePresetXml, dsp_module_default, Documents[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TokenizePresetXml, four_way_default, Documents[1])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TokenizePresetXmlSubset, dsp_module_default, Documents[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TokenizePresetXmlSubset, four_way_default, Documents[1])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteAndReadPresetXml, dsp_module_default, Documents[0])->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteAndReadPresetXml, four_way_default, Documents[1])->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
