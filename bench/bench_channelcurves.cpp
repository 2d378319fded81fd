// The curves of one output of a 2-way preset and of its input, computed directly (without the calculators' 1 ms
// scheduling steps): an 8193-bin measured response through ten active EQ rows, two Linkwitz-Riley filter rows and a
// FIR of 1024 stored coefficients; the FIR source, FIR, output, crossover, IIR and net-filter results, the Net, Sum
// and Total curves on the default grid and the level, phase and group delay of the Net curve. The peer does the same
// with numpy and scipy (bench/peers/channelcurves.py, run once when python3 with scipy is on the path); its time per
// round is reported beside ours with their ratio, and the difference of the Total curves' magnitude sums shows that
// both computed the same curves.

#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "algo/arma/firfilter.h"
#include "algo/biquadfilter.h"
#include "algo/iirfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "computation/crossovercurvecalculator.h"
#include "computation/fircurvecalculator.h"
#include "computation/firsourcecurvecalculator.h"
#include "computation/iircurvecalculator.h"
#include "computation/measurementcurvecalculator.h"
#include "computation/netfiltercurvecalculator.h"
#include "computation/outputcurvecalculator.h"
#include "computation/plothelper.h"
#include "computation/routingsimulation.h"
#include "computation/sumcurvecalculator.h"
#include "computation/totalcurvecalculator.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include "pythonpeer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace {
namespace QUORLIN_BENCH_FILE {

using namespace TuvTags;
using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;

// Hides the tag of the same name that the using-directive brings in, which is why the tag is
// spelled TuvTags::MeasurementId below. The project entry, output 0 and SpkList must all use this
// one id.
constexpr int MeasurementId = 7;
// Goes into the preset in dB and to the peer as a linear factor: 10^(-3/20), about 0.708.
constexpr double OutputGain_dB = -3.0;

// The measurement read back from the spectrum file it was written to.
class SpkList : public MeasurementListModel
{
public:
    // Any id but the one under test gets an empty curve. The curve itself stays empty until Setup
    // has read the spectrum file back.
    ComplexCurve curveForId(int id) const override { return id == MeasurementId ? curve : ComplexCurve(); }
    // The id is ignored; the figure repeats the one Setup enters in the project's measurements, so
    // change both together.
    double measurementVoltageForId(int) const override { return 0.7746; }
    ComplexCurve curve;
};

// Calculators whose computation the benchmark calls without going through the step timer.
template<typename Calculator> class Direct : public Calculator
{
public:
    using Calculator::Calculator;
    // The this-> is needed because the base class depends on the template parameter. Nothing here
    // brings the inputs up to date first, so the caller has to run the calculators in the order of
    // their dependencies.
    void run() { this->actuallyCompute(); }
};

// The fields run frequency, gain, quality, whereas the BiquadFilter constructor takes quality
// before gain; peerSpec() swaps them by name.
struct Bell
{
    double frequency, gain, quality;
};

// Both the preset's EQ rows and the peer's sections are made from this table, so an edit here
// reaches both sides.
const Bell Bells[] = {{60, 3, 1.0},   {120, -4, 2.0}, {250, 2, 0.7}, {500, -3, 1.4},  {900, 1.5, 3.0},
                      {1500, -2, 1.0}, {2500, 4, 2.5}, {4000, -1, 0.9}, {7000, 2, 1.2}, {12000, -3, 0.8}};

struct Setup
{
    // Builds the input data first, then the preset, then the calculators that read both, and
    // finally lets everything compute once, so that the benchmark loop starts from filled
    // calculators.
    Setup()
    {
        // Has to precede the project, so that standard locations looked up from here on are the
        // test ones and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        project.selectDevice(999);
        project.measurements.insert(MeasurementId, {0.0, 0.7746});
        preset = DefaultPresets::read(DefaultPresets::resource("default-zub-2way.xml"));
        preset->setContext(&project.context);

        ComplexCurve measured {QelAlgo::ComplexFloatVector(8193), SamplingMetaData()};
        // A made-up but repeatable response: the magnitude climbs from 0.020 to 0.036 and starts
        // again every 17 bins (bin 20 has 20 % 17 = 3, so 0.023), while the phase falls linearly
        // like that of a pure delay.
        for (int k = 0; k < measured.first.size(); ++k)
            measured.first[k] = std::polar(0.02f + 0.001f * float(k % 17), -0.004f * float(k));
        const QString path = dir.filePath(QStringLiteral("7.spk"));
        {
            // The inner block ends the writer's life, after an explicit close, before the reader
            // opens the same path.
            SpkWriter writer(path, measured.second, 1);
            writer.write(measured.first);
            writer.close();
        }
        SpkReader reader(path);
        // Elements of a braced list are evaluated from left to right, so the channel is read
        // before the meta data is asked for.
        list.curve = {reader.readNextChannel(), reader.meta()};

        TreeItem *output = preset->outputItem(0);
        output->setChildDataFromVariant(TuvTags::MeasurementId, MeasurementId);
        output->setChildDataFromVariant(Gain, OutputGain_dB);
        for (const Bell &b : Bells) {
            TreeItem *eq = output->createChild(Eq);
            eq->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
            eq->setChildDataFromVariant(Frequency, b.frequency);
            eq->setChildDataFromVariant(Gain, b.gain);
            eq->setChildDataFromVariant(Quality, b.quality);
            eq->setChildDataFromVariant(Active, true);
        }
        // The loop below indexes the first two filter rows without creating them, so the default
        // preset has to supply at least two for output 0.
        const QList<TreeItem *> filters = output->childrenByXmlTag(Filter);
        // peerSpec() repeats these two edges and their types as its own literals; a change on one
        // side only would make the Total curves differ.
        const double edges[] = {90.0, 2000.0};
        for (int i = 0; i < 2; ++i) {
            filters[i]->setChildDataFromVariant(Filtertype, QLatin1String(i == 0 ? "High Pass" : "Low Pass"));
            filters[i]->setChildDataFromVariant(Characteristic, QStringLiteral("Linkwitz-Riley"));
            filters[i]->setChildDataFromVariant(Order, 4);
            filters[i]->setChildDataFromVariant(Frequency, edges[i]);
            filters[i]->setChildDataFromVariant(Active, true);
        }
        arma::fvec coefficients(1024);
        // A decaying cosine: 1 at n = 0, its envelope down to 1/e at n = 40 and to about 1e-11 at
        // the last coefficient, so the response has practically died out before the end.
        for (arma::uword n = 0; n < coefficients.n_elem; ++n)
            coefficients[n] = float(std::exp(-double(n) / 40.0) * std::cos(0.3 * double(n)));
        // The filter object is kept because peerSpec() reads the coefficients back from it; the
        // peer thus gets what the filter holds and not this local vector.
        fir = QelAlgo::FirFilter::fromFirCoeffs(coefficients, FirCurveCalculator::designGrid());
        QelAlgo::setItemCoeffsFromFirFilter(fir.get(), output->child(Fir, 0));
        output->child(CrossoverFir, 0)->setChildDataFromVariant(Active, true);
        output->child(CrossoverFir, 0)->setChildDataFromVariant(AlgorithmId, 1);

        // Log-spaced points: 20 Hz at i = 0, ten times as much about every 334 steps, and roughly
        // 19.6 kHz at i = 999.
        for (int i = 0; i < 1000; ++i)
            frequencies << 20.0 * std::exp(i / 145.0);
        const TreeItemAddress a = outputAddress(0);
        // From here each calculator takes the ones before it as input: measurement, source,
        // firCurve, then net, crossover and netFilter side by side, and sum and total behind net.
        // Only iir depends on none of them.
        measurement = std::make_shared<MeasurementCurveCalculator>(&list, preset.get(), a.child(TuvTags::MeasurementId),
                                                                   deviceAddress().child(MeasurementMicDistance));
        source = std::make_shared<Direct<FirSourceCurveCalculator>>(measurement, preset.get(), a, &list);
        firCurve = std::make_shared<Direct<FirCurveCalculator>>(source, frequencies, preset.get(), a);
        net = std::make_shared<Direct<OutputCurveCalculator>>(source, firCurve, preset.get(), a);
        iir = std::make_shared<Direct<IirCurveCalculator>>(frequencies, preset.get(), a, Zub::Iir);
        crossover = std::make_shared<Direct<CrossoverCurveCalculator>>(firCurve, preset.get(), a);
        netFilter = std::make_shared<Direct<NetFilterCurveCalculator>>(firCurve, preset.get(), a, inputAddress(0));
        // The sum has a single member, since just one output is under test.
        sum = std::make_shared<SumCurveCalculator>(QList<std::shared_ptr<CurveCalculator>> {net}, 0);
        total = std::make_shared<TotalCurveCalculator>(sum, preset.get(), inputAddress(0));

        // Everything computed once through the calculators' own steps.
        const QList<CurveCalculator *> all {total.get(), iir.get(), crossover.get(), netFilter.get()};
        // These four are the ends of the chain; source, firCurve, net and sum are inputs on the
        // way to total, so they are not started here by themselves.
        for (CurveCalculator *c : all)
            c->compute();
        QElapsedTimer patience;
        patience.start();
        // Done only when all four ends report state 2; one that lags behind keeps the wait going.
        const auto complete = [&] {
            for (CurveCalculator *c : all) {
                if (c->currentState() != 2)
                    return false;
            }
            return true;
        };
        // The calculators advance by events, so the loop must process them instead of sleeping.
        // After 60 seconds it ends whether or not they are complete.
        while (!complete() && patience.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }

    // Describes the same job to the peer. The EQ and filter sections are designed by our own
    // classes and sent as finished coefficients, so the comparison covers evaluating the curves
    // and not designing the filters.
    QJsonObject peerSpec() const
    {
        // JSON has no complex numbers, so the response travels as two parallel arrays of equal
        // length.
        QJsonArray re, im;
        for (const std::complex<float> &v : list.curve.first) {
            re.append(double(v.real()));
            im.append(double(v.imag()));
        }
        QJsonArray eqs, filters, coefficients, grid;
        for (const Bell &b : Bells) {
            // Each section is sent as five numbers, b0, b1, b2, a1, a2, with no a0 among them.
            const QelAlgo::BiquadFilter::Coeffs c
                = QelAlgo::BiquadFilter(b.frequency, QelAlgo::BiquadFilter::Bell, b.quality, b.gain, SamplingMetaData())
                      .coeffs();
            eqs.append(QJsonArray {c.b0, c.b1, c.b2, c.a1, c.a2});
        }
        const struct
        {
            double frequency;
            QelAlgo::IirFilter::FilterType type;
        } edges[] = {{90.0, QelAlgo::IirFilter::HighPass}, {2000.0, QelAlgo::IirFilter::LowPass}};
        for (const auto &e : edges) {
            // One filter can consist of several sections; they are appended to one flat list, the
            // high pass first.
            for (const QelAlgo::BiquadFilter::Coeffs &c :
                 QelAlgo::IirFilter(e.frequency, e.type, QelAlgo::IirFilter::LinkwitzRiley, 4, SamplingMetaData()).coeffs())
                filters.append(QJsonArray {c.b0, c.b1, c.b2, c.a1, c.a2});
        }
        for (const float c : fir->getFirCoeffs())
            coefficients.append(double(c));
        for (const double f : frequencies)
            grid.append(f);
        // Both gains are converted from dB to linear factors here, so the peer only has to
        // multiply.
        return {{"measurement", QJsonArray {re, im}},
                {"source_gain", std::pow(10.0, Zub::totalGain_dB(preset.get(), outputAddress(0)) / 20.0)},
                {"eq", eqs},
                {"filters", filters},
                {"fir", coefficients},
                {"gain", std::pow(10.0, OutputGain_dB / 20.0)},
                {"grid", grid}};
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // calculators go before the preset and the list they were given pointers to, and the preset
    // goes before the project whose context it uses.
    QTemporaryDir dir;
    ZubTestProject project;
    SpkList list;
    std::unique_ptr<DevicePreset> preset;
    std::unique_ptr<QelAlgo::FirFilter> fir;
    QVector<double> frequencies;
    std::shared_ptr<MeasurementCurveCalculator> measurement;
    std::shared_ptr<Direct<FirSourceCurveCalculator>> source;
    std::shared_ptr<Direct<FirCurveCalculator>> firCurve;
    std::shared_ptr<Direct<OutputCurveCalculator>> net;
    std::shared_ptr<Direct<IirCurveCalculator>> iir;
    std::shared_ptr<Direct<CrossoverCurveCalculator>> crossover;
    std::shared_ptr<Direct<NetFilterCurveCalculator>> netFilter;
    std::shared_ptr<SumCurveCalculator> sum;
    std::shared_ptr<TotalCurveCalculator> total;
};

// Every finished computation of a complete calculator is reported as unexpected; the benchmark does that on purpose.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void BM_ChannelCurves(benchmark::State &state)
{
    // Setup and the peer's run stay outside the timed loop.
    Setup s;
    const QJsonObject peer = runPythonPeer(QStringLiteral("channelcurves.py"), 10, s.peerSpec());
    const SamplingMetaData grid;
    QelAlgo::ComplexCurve totalCurve;
    // The handler drops every message of the process, not just the expected ones, so it is
    // installed for the loop alone and put back right after it. Without it, writing the messages
    // would count as computing time.
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        // The order follows the inputs: firCurve reads source, net reads both, and crossover and
        // netFilter read firCurve. A changed order would compute from the previous round's
        // results.
        s.source->run();
        s.firCurve->run();
        s.net->run();
        s.crossover->run();
        s.iir->run();
        s.netFilter->run();
        // Sum and Total are not Direct calculators; their work is requested through
        // resultCustomCurve() on the default grid.
        const QelAlgo::ComplexCurve netCurve = s.net->resultCustomCurve(grid);
        const QelAlgo::ComplexCurve sumCurve = s.sum->resultCustomCurve(grid);
        // Declared outside the loop so that the last round's curve is left for the magnitude
        // check.
        totalCurve = s.total->resultCustomCurve(grid);
        const PlotHelper::Plottable plot = PlotHelper::prepareComplexCurveForPlotting(netCurve);
        const auto delay = PlotHelper::groupDelay(plot);
        benchmark::DoNotOptimize(sumCurve.first.constData());
        benchmark::DoNotOptimize(delay.first.constData());
    }
    // Nanoseconds to microseconds per round: 2e9 ns over 500 rounds gives 4000.
    const double oursUs = double(timer.nsecsElapsed()) / 1000.0 / double(state.iterations());
    qInstallMessageHandler(previous);

    // A missing "us" reads as -1, so without a peer result the benchmark still reports its own
    // time, only without the counters.
    const double peerUs = peer.value(QLatin1String("us")).toDouble(-1);
    if (peerUs <= 0)
        return;
    double magnitudeSum = 0;
    for (const std::complex<float> &v : totalCurve.first)
        magnitudeSum += std::abs(v);
    state.counters["numpy_us"] = peerUs;
    state.counters["ratio_to_numpy"] = oursUs / peerUs;
    // Relative to our sum: 200 against 200.02 gives 0.0001. Only magnitudes enter, so a pure phase
    // difference would not show.
    state.counters["magnitude_sum_rel_diff"]
        = std::abs(magnitudeSum - peer.value(QLatin1String("magnitude_sum")).toDouble()) / magnitudeSum;
}

// The time column is in milliseconds, while the numpy_us counter is in microseconds.
BENCHMARK(BM_ChannelCurves)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
