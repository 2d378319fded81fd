// The device configuration repository as start-up builds it, from the five embedded device descriptions, beside a
// bare QXmlStreamReader pass over the same five resources (every token read, nothing kept). Start-up waits for the
// repository before the main window comes up; the target is at most five times the bare pass, reported as the
// counter ratio_to_bare_pass.

#include "presetlogic/zubdeviceconfigrepo.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

namespace {
namespace QUORLIN_BENCH_FILE {

const char *const Descriptions[] = {":/config", ":/vk5config", ":/dolkconfig", ":/userconfig", ":/vmconfig"};

// Tokens read; the resources are read from the embedded data like the repository does.
qint64 bareXmlPass()
{
    qint64 tokens = 0;
    for (const char *path : Descriptions) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        QXmlStreamReader reader(&file);
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        if (reader.hasError())
            return -1;
    }
    return tokens;
}

double bareXmlPassUs()
{
    static const double us = [] {
        constexpr int Rounds = 20;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Rounds; ++i)
            benchmark::DoNotOptimize(bareXmlPass());
        return double(timer.nsecsElapsed()) / 1000.0 / Rounds;
    }();
    return us;
}

void BM_BareXmlPass(benchmark::State &state)
{
    qint64 tokens = 0;
    for (auto _ : state) {
        tokens = bareXmlPass();
        benchmark::DoNotOptimize(tokens);
    }
    if (tokens < 0)
        state.SkipWithError("a description cannot be read");
    state.counters["tokens"] = double(tokens);
}

void BM_BuildRepository(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const double bareUs = bareXmlPassUs();
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        ZUBDeviceConfigRepo repo {QString::fromLatin1(Descriptions[0]), QString::fromLatin1(Descriptions[1]),
                                  QString::fromLatin1(Descriptions[2]), QString::fromLatin1(Descriptions[3]),
                                  QString::fromLatin1(Descriptions[4])};
        benchmark::DoNotOptimize(&repo);
    }
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    state.counters["bare_pass_us"] = bareUs;
    state.counters["ratio_to_bare_pass"] = oursUs / bareUs;
}

BENCHMARK(BM_BareXmlPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRepository)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
