/*
 * Runs the registered benchmarks inside one QApplication, then the routines collected through
 * atBenchExit, last registered first, before that application object is destroyed.
 */
#include "benchlifetime.h"

#include "modelgui/plottextengine.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include <vector>

namespace {

std::vector<std::function<void()>> &exitRoutines()
{
    static std::vector<std::function<void()>> routines;
    return routines;
}

} // namespace

QString benchPeersDir()
{
    return QStringLiteral(QUORLIN_BENCH_PEERS_DIR);
}

void atBenchExit(std::function<void()> routine)
{
    exitRoutines().push_back(std::move(routine));
}

int main(int argc, char *argv[])
{
    // Qt chooses its platform plugin while QApplication is constructed, so the default must be set
    // before; a non-empty value from the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the application does at its start.
    PlotTextEngine::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // What the benchmarks kept goes while the application object is still there.
    std::vector<std::function<void()>> &routines = exitRoutines();
    while (!routines.empty()) {
        // Moved out and popped before the call, so a routine may register another one, which then
        // runs next.
        const std::function<void()> routine = std::move(routines.back());
        routines.pop_back();
        routine();
    }
    return 0;
}
