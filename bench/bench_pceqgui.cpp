// The controller's EQ plot of an output with 20 active bands and three active crossover filters (a 4th-order
// Linkwitz-Riley high pass, an 8th-order Butterworth low pass and a 4th-order Bessel low pass): the main curve at
// the plot's 1000 frequencies, filters designed from the preset each time, the work of every mouse move while a
// marker is dragged. The peer, bench/peers/eqcurve_sosfreqz.py, runs scipy's sosfreqz over the same 28 sections and
// frequencies; its time per curve is reported beside ours with the ratio, and the largest difference between the two
// curves shows that both did the same work.

#include "benchlifetime.h"
#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pchelper.h"

#include "eqcurvebench.h"
#include "pythonpeer.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTableView>

#include <cmath>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace TuvTags;

constexpr int Bands = 20;

struct CrossoverFilter
{
    const char *type;
    const char *characteristic;
    double frequency;
    int order;
};

const CrossoverFilter Filters[] = {
    {"High Pass", "Linkwitz-Riley", 80.0, 4},
    {"Low Pass", "Butterworth", 3000.0, 8},
    {"Low Pass", "Bessel", 16000.0, 4},
};

const char *const BandTypes[] = {"Bell", "Low Shelf 12", "High Shelf 6", "Bell", "Allpass 12"};

struct Setup
{
    Setup()
        : repository(QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
                     QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        Palette::initQelPalette();
        std::unique_ptr<DevicePreset> base(repository.createEmptyPreset(6500));
        TreeItem *output = base->itemForAddress(outputAddress(0));
        output->setChildDataFromVariant(IsSpecial, true);
        output->resizeChildArray(Eq, Bands);
        for (int i = 0; i < Bands; ++i) {
            TreeItem *eq = output->child(Eq, i);
            eq->setChildDataFromVariant(IsSpecial, true);
            eq->setChildDataFromVariant(Eqtype, QLatin1String(BandTypes[i % 5]));
            eq->setChildDataFromVariant(Frequency, 25.0 * std::pow(1.4, i));
            eq->setChildDataFromVariant(Gain, (i % 9) - 4.0);
            eq->setChildDataFromVariant(Quality, 0.5 + 0.2 * i);
            eq->setChildDataFromVariant(Active, true);
        }
        output->resizeChildArray(Filter, 3);
        for (int k = 0; k < 3; ++k) {
            TreeItem *filter = output->child(Filter, k);
            filter->setChildDataFromVariant(IsSpecial, true);
            filter->setChildDataFromVariant(MaxOrder, Filters[k].order);
            filter->setChildDataFromVariant(Filtertype, QLatin1String(Filters[k].type));
            filter->setChildDataFromVariant(Characteristic, QLatin1String(Filters[k].characteristic));
            filter->setChildDataFromVariant(Frequency, Filters[k].frequency);
            filter->setChildDataFromVariant(Order, Filters[k].order);
            filter->setChildDataFromVariant(Active, true);
        }
        user.reset(repository.createEmptyPreset(6501));
        Zub::adaptStructureToBasePreset(user.get(), base.get());
        Zub::restoreDefaultValues(user.get(), base.get());
        auto *context = new UserPresetContext(user.get());
        context->setBasePreset(std::move(base));
        user->setContext(context);

        model = std::make_unique<PcEqTableModel>(user.get(), outputAddress(0));
        PcHelper::prepareEqGui(&gui, &table, model.get(), user->presetDescription());
        gui.setExtraFilterAddress(user.get(), outputAddress(0));
    }

    // The 28 sections as [b0, b1, b2, 1, a1, a2], bands first.
    QJsonArray sections() const
    {
        QJsonArray all;
        auto add = [&all](const QelAlgo::BiquadFilter::Coeffs &c) {
            all.append(QJsonArray {c.b0, c.b1, c.b2, 1.0, c.a1, c.a2});
        };
        const TreeItem *output = user->itemForAddress(outputAddress(0));
        for (int i = 0; i < Bands; ++i)
            add(QelAlgo::buildFilterFromEqItem(output->child(Eq, i))->coeffs());
        for (int k = 0; k < 3; ++k)
            for (const QelAlgo::BiquadFilter::Coeffs &c : QelAlgo::buildFilterFromFilterItem(output->child(Filter, k))->coeffs())
                add(c);
        return all;
    }

    ZUBDeviceConfigRepo repository;
    std::unique_ptr<DevicePreset> user;
    std::unique_ptr<PcEqTableModel> model;
    QTableView table;
    PcEqGui gui;
};

Setup &setup()
{
    static Setup &s = keptUntilBenchExit<Setup>();
    return s;
}

const QJsonObject &peerResult()
{
    static const QJsonObject result = [] {
        QJsonArray frequencies;
        for (double f : setup().gui.frequencies())
            frequencies.append(f);
        const QJsonArray sections = setup().sections();
        return runPythonPeer(QStringLiteral("eqcurve_sosfreqz.py"), 200,
                             QJsonObject {{"fs", 48000.0}, {"frequencies", frequencies}, {"sections", sections}});
    }();
    return result;
}

void BM_PcEqGuiOutputCurve(benchmark::State &state)
{
    Setup &s = setup();
    const QJsonObject &peer = peerResult();
    state.counters["sections"] = s.sections().size();
    timeEqCurveBesidePeer(state, s.gui, peer);
}

BENCHMARK(BM_PcEqGuiOutputCurve)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
