// The EQ graph's main curve: 20 active bands and an 8th-order IIR low pass multiplied in by a subclass (as the
// controller's graph does), evaluated at the graph's 1000 frequencies; the plot is not shown. With live updates
// this runs at every pointer move. The peer, bench/peers/eqcurve.py, evaluates the same 24 sections at the same
// frequencies with scipy and sums them in dB; its time per curve is reported beside ours, with the ratio, and the
// largest difference between the two curves as a check that both did the same work.

#include "benchlifetime.h"
#include "pythonpeer.h"
#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "editorwidgets/eqgui.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include "eqcurvebench.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {

constexpr int Bands = 20;

QelAlgo::IirFilter *newLowPass()
{
    return new QelAlgo::IirFilter(3000.0, QelAlgo::IirFilter::LowPass, QelAlgo::IirFilter::Butterworth, 8,
                                  QelAlgo::SamplingMetaData());
}

// Made anew for each curve, as a subclass reading its filter from the preset does.
class ControllerLikeGui : public EqGui
{
protected:
    QelAlgo::Filter *buildExtraFilter() override { return newLowPass(); }
};

struct Setup
{
    Setup()
        : description(QStringLiteral(":/config"))
        , preset(&description)
    {
        Palette::initQelPalette();
        preset.setNOutputs(1);
        preset.setNChildren(outputAddress(0), QStringLiteral("eq"), Bands);
        for (int i = 0; i < Bands; ++i) {
            TreeItem *eq = preset.itemForAddress(outputAddress(0))->child(QStringLiteral("eq"), i);
            eq->setChildDataFromBinaryImported(QStringLiteral("eqtype"), i % 11);
            eq->setChildDataFromVariant(QStringLiteral("frequency"), 25.0 * std::pow(1.4, i));
            eq->setChildDataFromVariant(QStringLiteral("gain"), (i % 9) - 4.0);
            eq->setChildDataFromVariant(QStringLiteral("quality"), 0.5 + 0.2 * i);
            eq->setChildDataFromVariant(QStringLiteral("active"), true);
        }
        model.setAddress(&preset, outputAddress(0));
        gui.init(&model, description.itemDescriptionByXmlTag(QStringLiteral("eqtype"))->valueList());
    }

    // The 24 sections as [b0, b1, b2, 1, a1, a2], bands first.
    QJsonArray sections() const
    {
        QJsonArray all;
        auto add = [&all](const QelAlgo::BiquadFilter::Coeffs &c) {
            all.append(QJsonArray {c.b0, c.b1, c.b2, 1.0, c.a1, c.a2});
        };
        for (int i = 0; i < Bands; ++i) {
            const TreeItem *eq = preset.itemForAddress(outputAddress(0))->child(QStringLiteral("eq"), i);
            add(QelAlgo::BiquadFilter(
                    eq->getChildData(QStringLiteral("frequency")).toDouble(),
                    QelAlgo::BiquadFilter::BiquadType(eq->child(QStringLiteral("eqtype"), 0)->binaryExportValue()),
                    eq->getChildData(QStringLiteral("quality")).toDouble(),
                    eq->getChildData(QStringLiteral("gain")).toDouble(), QelAlgo::SamplingMetaData())
                    .coeffs());
        }
        const std::unique_ptr<QelAlgo::IirFilter> lowPass(newLowPass());
        for (const QelAlgo::BiquadFilter::Coeffs &c : lowPass->coeffs())
            add(c);
        return all;
    }

    PresetDescription description;
    DevicePreset preset;
    DynamicEqTableModel model;
    ControllerLikeGui gui;
};

Setup &setup()
{
    static Setup &s = keptUntilBenchExit<Setup>();
    return s;
}

// The peer's answer ("us" and "db"), empty without python3 and scipy or when it fails; run once.
const QJsonObject &peer()
{
    static const QJsonObject answer = [] {
        QJsonArray frequencies;
        for (double f : setup().gui.frequencies())
            frequencies.append(f);
        return runPythonPeer(QStringLiteral("eqcurve.py"), 200,
                             {{QStringLiteral("fs"), 48000.0},
                              {QStringLiteral("frequencies"), frequencies},
                              {QStringLiteral("sections"), setup().sections()}});
    }();
    return answer;
}

void BM_EqGuiUpdateMainCurve(benchmark::State &state)
{
    Setup &s = setup();
    timeEqCurveBesidePeer(state, s.gui, peer());
}

BENCHMARK(BM_EqGuiUpdateMainCurve)->Unit(benchmark::kMicrosecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
