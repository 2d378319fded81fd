/*
 * Checks the frequency responses that the curve calculators derive from a preset against values
 * worked out by hand. A typical test writes settings into the preset, links measurement, FIR
 * source and FIR calculators, hangs the calculator under test on that chain, computes it and
 * compares chosen points with a product of complex factors. The sum and total tests replace the
 * chain with stubs whose curves are known. Regular curves hold bins evenly spaced from 0 Hz to
 * half the sample rate, irregular ones pair values with an explicit frequency list. A stored
 * result follows later settings only after its invalidation has arrived and it was computed again.
 */
#include "computation/crossovercurvecalculator.h"
#include "computation/curveoperations.h"
#include "computation/fircurvecalculator.h"
#include "computation/firsourcecurvecalculator.h"
#include "computation/iircurvecalculator.h"
#include "computation/measurementcurvecalculator.h"
#include "computation/netfiltercurvecalculator.h"
#include "computation/outputcurvecalculator.h"
#include "computation/routingsimulation.h"
#include "computation/sumcurvecalculator.h"
#include "computation/totalcurvecalculator.h"

#include "presetlogic/defaultpresets.h"

#include "algo/arma/firfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "calculatortesthelpers.h"
#include "measurementtesthelpers.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

using namespace TuvTags;
using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;
using cf = std::complex<float>;
using cd = std::complex<double>;
using Irregular = QPair<QVector<cd>, QVector<double>>;

constexpr int Patience = TestSupport::WillHappenMs;

// The spy is attached before compute() so that the completion can't slip past it. A calculator
// that is already complete ignores compute() and would run into the timeout, so after a change its
// invalidation has to arrive first. The ASSERT leaves just this helper: the calling test goes on
// with the failure recorded.
void computeNow(CurveCalculator &calculator)
{
    QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
    calculator.compute();
    ASSERT_TRUE(completed.wait(Patience)) << calculator.id().toString().toStdString();
}

// Gives the hand-made expectation for one filter row: the row is turned into a filter by the
// bridge and evaluated at the angular frequency, hence the factor 2 pi on the frequency in Hz.
cd rowResponse(const TreeItem *row, double frequency)
{
    return QelAlgo::buildFilterFromItem(row)->valueAt(2 * M_PI * frequency);
}

// Compares the real and imaginary parts separately, each within the same absolute tolerance.
// Callers scale the tolerance by a magnitude and mostly add a small floor, because a purely
// relative tolerance would shrink to zero where the curve itself is zero.
void expectNear(const cd &actual, const cd &expected, double tolerance, const std::string &where)
{
    EXPECT_NEAR(actual.real(), expected.real(), tolerance) << where;
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance) << where;
}

// The graph of one output of the 2-way preset: measurement, FIR source, and a FIR from three stored coefficients.
class ChannelCurves : public testing::Test
{
protected:
    void SetUp() override
    {
        // Test mode redirects the standard paths, which keeps the run away from the user's own
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(folder.isValid());
        project.selectDevice(999);
        preset = DefaultPresets::read(DefaultPresets::resource("default-zub-2way.xml"));
        ASSERT_NE(preset, nullptr);
        preset->setContext(&project.context);
        measurements.add(7, someMeasurement(), 0.7746, 1.0);
        // Both outputs get the same measurement and the same stored coefficients, so a test can
        // use either one; the test that removes an output needs the second.
        for (int o = 0; o < 2; ++o) {
            output(o)->setChildDataFromVariant(MeasurementId, 7);
            output(o)->child(CrossoverFir, 0)->setChildDataFromVariant(Active, true);
            output(o)->child(CrossoverFir, 0)->setChildDataFromVariant(AlgorithmId, 1);
            QelAlgo::setItemCoeffsFromFirFilter(storedFir.get(), output(o)->child(Fir, 0));
        }
        // The expectations leave out the filter row unless a test switches it on, so it has to
        // start inactive in the preset.
        ASSERT_FALSE(filterRow()->getChildData(Active).toBool());
    }

    TreeItem *output(int o) const { return preset->outputItem(o); }
    TreeItem *filterRow(int o = 0) const { return output(o)->child(Filter, 0); }

    struct Chain
    {
        std::shared_ptr<MeasurementCurveCalculator> measurement;
        std::shared_ptr<FirSourceCurveCalculator> source;
        std::shared_ptr<FirCurveCalculator> fir;
    };

    // Each stage takes the previous one as its input, which fixes the order of construction. Every
    // call builds new calculators with no results yet, so a test that loops over settings starts
    // each round from scratch. The FIR calculator gets the fixture's grid, and its irregular
    // result is given at those frequencies.
    Chain chain(int o)
    {
        Chain c;
        c.measurement = std::make_shared<MeasurementCurveCalculator>(
            &measurements, preset.get(), outputAddress(o).child(MeasurementId),
            deviceAddress().child(MeasurementMicDistance));
        c.source = std::make_shared<FirSourceCurveCalculator>(c.measurement, preset.get(), outputAddress(o),
                                                              &measurements);
        c.fir = std::make_shared<FirCurveCalculator>(c.source, grid, preset.get(), outputAddress(o));
        return c;
    }

    // The stored FIR's response: sum of c_n exp(-j w n / 48000).
    cd firAt(double frequency) const
    {
        // Starts at zero and adds one turned coefficient per sample of delay. At 0 Hz nothing is
        // turned and the sum is 0.5 + 0.3 + 0.2 = 1.0; at 24000 Hz each sample turns by half a
        // circle, giving 0.5 - 0.3 + 0.2 = 0.4.
        cd v;
        for (int n = 0; n < 3; ++n)
            v += double(coefficients[n]) * std::polar(1.0, -2 * M_PI * frequency * n / 48000.0);
        return v;
    }

    // The order of these members matters. The measurement list is constructed from the folder's
    // path and the project, and storedFir from the coefficients, so those come first. Destruction
    // runs backwards, so the preset goes before the project whose context it was given.
    QTemporaryDir folder;
    ZubTestProject project;
    SpkMeasurementList measurements {folder.path(), project};
    std::unique_ptr<DevicePreset> preset;
    const arma::fvec coefficients {0.5f, 0.3f, 0.2f};
    std::unique_ptr<QelAlgo::FirFilter> storedFir
        = QelAlgo::FirFilter::fromFirCoeffs(coefficients, FirCurveCalculator::designGrid());
    const QVector<double> grid {20.0, 100.0, 1000.0, 5000.0, 15000.0};
};

// One row of settings for an output. The gain is in dB and enters as 10^(gain/20), so -20 becomes
// 0.1; the delay counts samples at 48000 Hz, so 48 means 1 ms.
struct OutputCase
{
    const char *name;
    bool mute;
    double gain;
    double delay; // samples
    bool inverted;
    bool rowActive;
};

// Multiplies the source curve by hand with every factor of the output and expects the calculator
// to agree. The delay shows up as a phase turn in the values, while the time offset in the
// metadata stays that of the source. Mute overrides the other factors and gives zeros.
TEST_F(ChannelCurves, OutputCurveIsSourceTimesRowsFirGainDelayAndPolarity)
{
    const OutputCase cases[] = {
        {"plain", false, 0.0, 0.0, false, false},
        {"gain, delay, inversion", false, -20.0, 48.0, true, false},
        {"active filter row", false, 6.0, 0.0, false, true},
        {"muted", true, -20.0, 48.0, true, true},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.name);
        output(0)->setChildDataFromVariant(Mute, c.mute);
        output(0)->setChildDataFromVariant(Gain, c.gain);
        output(0)->setChildDataFromVariant(Delay, c.delay);
        output(0)->setChildDataFromVariant(PhaseInversion, c.inverted);
        filterRow()->setChildDataFromVariant(Active, c.rowActive);
        // A new chain per case, built once the case's settings are in the preset, keeps results of
        // the previous case out of this one.
        Chain ch = chain(0);
        OutputCurveCalculator net(ch.source, ch.fir, preset.get(), outputAddress(0));
        EXPECT_EQ(net.id(), FullCurveId(Zub::Net, FullCurveId::Output, 0));
        computeNow(net);

        const ComplexCurve source = ch.source->result();
        const ComplexCurve result = net.result();
        ASSERT_EQ(result.first.size(), source.first.size());
        ASSERT_EQ(result.first.size(), 1025);
        EXPECT_EQ(result.second.timeOffset_ms, source.second.timeOffset_ms);
        EXPECT_TRUE(net.irregularResult().first.isEmpty());
        EXPECT_EQ(net.firFilter(), nullptr);
        const double scale = (c.inverted ? -1.0 : 1.0) * std::pow(10.0, c.gain / 20.0);
        // With 1025 bins up to 24000 Hz the spacing is 23.4375 Hz. The chosen bins include both
        // ends, 0 Hz and 24000 Hz; bin 40 lies at 937.5 Hz, where a delay of 48 samples turns the
        // phase by 0.9375 of a circle.
        for (int k : {0, 1, 40, 300, 1024}) {
            const double f = k * 48000.0 / 2048.0;
            cd expected = cd(source.first[k]) * firAt(f) * scale * std::polar(1.0, -2 * M_PI * f * c.delay / 48000.0);
            if (c.rowActive)
                expected *= rowResponse(filterRow(), f);
            if (c.mute)
                expected = 0.0;
            // The tolerance follows the source's magnitude, not the expected one, so it keeps a
            // sensible size in the muted case, where the expected value is zero.
            expectNear(cd(result.first[k]), expected, 1e-5 * std::abs(cd(source.first[k])) + 1e-9,
                       "bin " + std::to_string(k));
        }
    }
}

// The stored result keeps the microphone delay apart from its values, as a time offset in the
// metadata. A custom curve has to carry the difference between that offset and the requested one
// in its phase. Asking for offset 0 therefore gives the values that the sum adds up.
TEST_F(ChannelCurves, OutputCustomCurveKeepsTheMicrophoneDelayAsTheSumAndThePlotDo)
{
    // On the default grid, so that neither resampling nor the sum's interpolation moves a value.
    measurements.add(8, someMeasurement(48000.0, 8193), 0.7746, 0.0);
    output(0)->setChildDataFromVariant(MeasurementId, 8);
    preset->writeValue(deviceAddress().child(MeasurementMicDistance), 1.0);
    Chain ch = chain(0);
    auto net = std::make_shared<OutputCurveCalculator>(ch.source, ch.fir, preset.get(), outputAddress(0));
    SumCurveCalculator sum({net}, 0);
    // Computing the sum also computes the output curve it depends on, so net->result() can be read
    // afterwards without a computation of its own.
    computeNow(sum);
    const double offset_ms = net->result().second.timeOffset_ms;
    // One metre at 343.57 m/s takes about 2.9106 ms, which is the offset expected from the
    // distance written above.
    ASSERT_NEAR(offset_ms, 1000.0 / 343.57, 1e-9);

    for (const double requested_ms : {0.0, 0.75}) {
        SamplingMetaData meta;
        meta.timeOffset_ms = requested_ms;
        const ComplexCurve custom = net->resultCustomCurve(meta);
        ASSERT_EQ(custom.first.size(), 8193);
        EXPECT_EQ(custom.second.timeOffset_ms, requested_ms);
        // Bin 0 is left out because the sum is zero there whatever its summands hold, so the
        // comparison with the sum below would not match.
        for (int k : {1, 40, 300, 1000, 4000}) {
            const double f = k * 48000.0 / 16384.0;
            const std::string where = std::to_string(requested_ms) + " ms, bin " + std::to_string(k);
            // Turning the stored value forward by the whole offset gives the curve as it is
            // plotted; the next line turns it back by the requested part. For a request of 0.75 ms
            // about 2.1606 ms of forward turn remain.
            const cd plotted = cd(net->result().first[k]) * std::polar(1.0, 2 * M_PI * f * offset_ms / 1000.0);
            const cd expected = plotted * std::polar(1.0, -2 * M_PI * f * requested_ms / 1000.0);
            expectNear(cd(custom.first[k]), expected, 1e-4 * std::abs(expected) + 1e-9, where);
            if (requested_ms == 0.0)
                expectNear(cd(custom.first[k]), cd(sum.result().first[k]), 1e-4 * std::abs(expected) + 1e-9, where);
        }
    }
}

// The request reaches up to 48000 Hz, while the FIR designed for 48000 samples per second covers
// frequencies up to 24000 Hz. Above that limit the source values come through untouched, without
// even the output's gain.
TEST_F(ChannelCurves, OutputCustomCurveLeavesTheBinsAboveTheFirAsTheSourceGaveThem)
{
    output(0)->setChildDataFromVariant(Gain, -20.0);
    Chain ch = chain(0);
    OutputCurveCalculator net(ch.source, ch.fir, preset.get(), outputAddress(0));
    computeNow(net);
    const SamplingMetaData wide(96000.0, 1025);
    const ComplexCurve source = ch.source->resultCustomCurve(wide);
    const ComplexCurve curve = net.resultCustomCurve(wide);
    ASSERT_EQ(curve.first.size(), 1025);
    EXPECT_EQ(curve.second.sampleRate, 96000.0);
    // The spacing is 46.875 Hz, so bin 512 lies exactly on 24000 Hz and is the last one with FIR
    // and gain applied; bin 513, at 24046.875 Hz, is the first that equals the source.
    for (int k : {10, 300, 512, 513, 700, 1024}) {
        const double f = k * 48000.0 / 1024.0;
        const cd expected = f <= 24000.0 ? cd(source.first[k]) * firAt(f) * 0.1 : cd(source.first[k]);
        expectNear(cd(curve.first[k]), expected, 1e-5 * std::abs(cd(source.first[k])) + 1e-9,
                   "bin " + std::to_string(k));
    }
    EXPECT_EQ(net.result().first.size(), 1025);

    // No compute() runs between this write and the request, so a custom curve has to take the mute
    // setting at the moment it is asked for. Mute also silences the bins above 24000 Hz that the
    // gain leaves alone.
    preset->writeValue(outputAddress(0).child(Mute), true);
    for (const cf &v : net.resultCustomCurve(wide).first)
        ASSERT_EQ(v, cf());
}

// With the crossover FIR inactive and the other settings as the preset has them, the curve has to
// match exactly, not just within a tolerance.
TEST_F(ChannelCurves, PassThroughOutputEqualsItsFirSource)
{
    output(0)->child(CrossoverFir, 0)->setChildDataFromVariant(Active, false);
    Chain ch = chain(0);
    OutputCurveCalculator net(ch.source, ch.fir, preset.get(), outputAddress(0));
    computeNow(net);
    EXPECT_EQ(net.result().first, ch.source->result().first);
}

// Calculators may outlive the output they were made for. Once its items are gone they still have
// to complete, with the missing settings acting as neutral: the output curve equals its source,
// the crossover equals the FIR curve and the IIR curve is 1.0 at each frequency.
TEST_F(ChannelCurves, CalculatorsOfARemovedOutputReadItsItemsAsAbsent)
{
    Chain ch = chain(1);
    OutputCurveCalculator net(ch.source, ch.fir, preset.get(), outputAddress(1));
    CrossoverCurveCalculator crossover(ch.fir, preset.get(), outputAddress(1));
    NetFilterCurveCalculator netFilter(ch.fir, preset.get(), outputAddress(1), inputAddress(0));
    IirCurveCalculator iir(grid, preset.get(), outputAddress(1), Zub::Iir);
    // The row is switched on before the output is removed, so that a calculator still using the
    // old row would give something other than the neutral curve.
    filterRow(1)->setChildDataFromVariant(Active, true);
    preset->setNOutputs(1);
    // Removed items may still await deferred deletion; draining it makes sure that they are
    // destroyed before the calculators run.
    TestSupport::drainDeferredDeletes();
    for (CurveCalculator *c : std::initializer_list<CurveCalculator *> {&net, &crossover, &netFilter, &iir})
        computeNow(*c);
    EXPECT_EQ(net.result().first, ch.source->result().first);
    EXPECT_EQ(crossover.irregularResult(), ch.fir->irregularResult());
    for (const cd &v : iir.irregularResult().first)
        EXPECT_EQ(v, cd(1.0));
}

// Gain and mute are set to values that would plainly change the curve, to show that the crossover
// ignores both. The delay before the FIR does count: 96 samples at 48000 Hz are the 0.002 s in the
// expected phase.
TEST_F(ChannelCurves, CrossoverCurveIsTheFirCurveTimesTheActiveFilterRows)
{
    output(0)->setChildDataFromVariant(PreFirDelay, 96);
    output(0)->setChildDataFromVariant(Gain, -20.0);
    output(0)->setChildDataFromVariant(Mute, true);
    Chain ch = chain(0);
    CrossoverCurveCalculator crossover(ch.fir, preset.get(), outputAddress(0));
    EXPECT_EQ(crossover.id(), FullCurveId(Zub::Crossover, FullCurveId::Output, 0));
    EXPECT_EQ(crossover.supportedResultFormats(), QList<CurveCalculator::ResultFormat> {CurveCalculator::IrregularCurve});
    computeNow(crossover);
    EXPECT_EQ(crossover.irregularResult(), ch.fir->irregularResult());
    // This calculator offers an irregular curve alone, so the regular and custom requests have to
    // come back empty instead of failing.
    EXPECT_TRUE(crossover.result().first.isEmpty());
    EXPECT_TRUE(crossover.resultCustomCurve(SamplingMetaData()).first.isEmpty());

    // wait() notices a signal that arrives while it is waiting. This relies on the invalidation
    // being posted to the event loop and not emitted inside writeValue().
    QSignalSpy invalidated(&crossover, &CurveCalculator::resultInvalidated);
    preset->writeValue(outputAddress(0).child(Filter).child(Active), true);
    ASSERT_TRUE(invalidated.wait(Patience));
    computeNow(crossover);
    const Irregular result = crossover.irregularResult();
    ASSERT_EQ(result.second, grid);
    for (int i = 0; i < grid.size(); ++i) {
        const double f = grid[i];
        const cd expected = firAt(f) * std::polar(1.0, -2 * M_PI * f * 0.002) * rowResponse(filterRow(), f);
        expectNear(result.first[i], expected, 1e-3 * std::abs(expected), "f " + std::to_string(f));
    }
}

// The factor -0.1 in the expected values is -20 dB times the inverted polarity. Both variants have
// to give the same curve, although the second adds a delay of 480 samples and a mute. The active
// rows of the output and of the given input both count.
TEST_F(ChannelCurves, NetFilterIsFirTimesRowsGainAndPolarityWithoutDelayOrMute)
{
    output(0)->setChildDataFromVariant(Gain, -20.0);
    output(0)->setChildDataFromVariant(PhaseInversion, true);
    filterRow()->setChildDataFromVariant(Active, true);
    TreeItem *inputEq = preset->inputItem(0)->child(Eq, 0);
    inputEq->setChildDataFromVariant(Active, true);
    struct
    {
        double delay;
        bool mute;
    } variants[] = {{0.0, false}, {480.0, true}};
    for (const auto &v : variants) {
        output(0)->setChildDataFromVariant(Delay, v.delay);
        output(0)->setChildDataFromVariant(Mute, v.mute);
        Chain ch = chain(0);
        NetFilterCurveCalculator net(ch.fir, preset.get(), outputAddress(0), inputAddress(0));
        EXPECT_EQ(net.id(), FullCurveId(Zub::NetFilter, FullCurveId::Output, 0));
        computeNow(net);
        const Irregular fir = ch.fir->irregularResult();
        const Irregular result = net.irregularResult();
        ASSERT_EQ(result.second, grid);
        for (int i = 0; i < grid.size(); ++i) {
            const cd expected = -0.1 * fir.first[i] * rowResponse(filterRow(), grid[i]) * rowResponse(inputEq, grid[i]);
            expectNear(result.first[i], expected, 1e-9 + 1e-9 * std::abs(expected), "delay " + std::to_string(v.delay));
        }
        const SamplingMetaData meta(48000.0, 65);
        const ComplexCurve custom = net.resultCustomCurve(meta);
        const ComplexCurve firCustom = ch.fir->resultCustomCurve(meta);
        ASSERT_EQ(custom.first.size(), 65);
        // 65 bins up to 24000 Hz are 375 Hz apart, so bin 10 lies at 3750 Hz.
        const double f = 10 * 375.0;
        const cd expected
            = -0.1 * cd(firCustom.first[10]) * rowResponse(filterRow(), f) * rowResponse(inputEq, f);
        expectNear(cd(custom.first[10]), expected, 1e-5 * std::abs(expected), "custom");

        QSignalSpy invalidated(&net, &CurveCalculator::resultInvalidated);
        // A change in one of the input's rows has to invalidate the curve as well. The written
        // gain depends on the variant, 3.0 first and 7.8 second, so that the second round writes a
        // new value too.
        preset->writeValue(inputAddress(0).child(Eq, 1).child(Gain), 3.0 + v.delay / 100.0);
        ASSERT_TRUE(invalidated.wait(Patience));
    }
}

// Filter rows of an input and an output, with which calculator kinds take them.
TEST_F(ChannelCurves, IirCurvesSelectTheirRows)
{
    // IsSpecial decides where an input row belongs: rows with it go to the room curve, rows
    // without it to the master curve, and the Iir curve takes both.
    TreeItem *input = preset->inputItem(0);
    TreeItem *room = input->child(Eq, 0);
    TreeItem *master = input->child(Eq, 1);
    room->setChildDataFromVariant(IsSpecial, true);
    master->setChildDataFromVariant(IsSpecial, false);
    for (TreeItem *row : {room, master}) {
        row->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
        row->setChildDataFromVariant(Gain, 6.0);
        row->setChildDataFromVariant(Active, true);
    }
    // The two rows differ in frequency alone, which is enough to tell their responses apart: a
    // calculator that took the wrong row would miss the expected values.
    master->setChildDataFromVariant(Frequency, 1000.0);
    room->setChildDataFromVariant(Frequency, 100.0);
    filterRow()->setChildDataFromVariant(Active, true);

    IirCurveCalculator masterEq(grid, preset.get(), inputAddress(0), Zub::MasterEq);
    IirCurveCalculator roomEq(grid, preset.get(), inputAddress(0), Zub::RoomEq);
    IirCurveCalculator inputIir(grid, preset.get(), inputAddress(0), Zub::Iir);
    IirCurveCalculator outputIir(grid, preset.get(), outputAddress(0), Zub::Iir);
    EXPECT_EQ(roomEq.id(), FullCurveId(Zub::RoomEq, FullCurveId::Input, 0));
    EXPECT_EQ(outputIir.id(), FullCurveId(Zub::Iir, FullCurveId::Output, 0));

    // The expected curve is the product of the listed rows, starting from 1.0, so an empty list
    // demands a flat response of exactly one within the tolerance. The irregular result and a
    // custom curve are checked against the same rows.
    const auto check = [&](IirCurveCalculator &c, const QList<const TreeItem *> &rows) {
        SCOPED_TRACE(c.id().toString().toStdString());
        computeNow(c);
        const Irregular result = c.irregularResult();
        ASSERT_EQ(result.second, grid);
        const SamplingMetaData meta(48000.0, 129);
        const ComplexCurve custom = c.resultCustomCurve(meta);
        ASSERT_EQ(custom.first.size(), 129);
        for (int i = 0; i < grid.size(); ++i) {
            cd expected(1.0);
            for (const TreeItem *row : rows)
                expected *= rowResponse(row, grid[i]);
            expectNear(result.first[i], expected, 1e-12, "f " + std::to_string(grid[i]));
        }
        // 129 bins up to 24000 Hz are 187.5 Hz apart, so bin 30 stands for 5625 Hz.
        cd expected(1.0);
        for (const TreeItem *row : rows)
            expected *= rowResponse(row, 30 * 187.5);
        expectNear(cd(custom.first[30]), expected, 1e-5, "custom");
    };
    check(masterEq, {master});
    check(roomEq, {room});
    check(inputIir, {room, master});
    check(outputIir, {filterRow()});

    // Making the room row a master row moves it between the two curves.
    preset->writeValue(inputAddress(0).child(Eq, 0).child(IsSpecial), false);
    // The notice of the change has to arrive before the next check, since a calculator that still
    // counts as complete would not compute again.
    TestSupport::drainDeferredDeletes();
    check(masterEq, {room, master});
    check(roomEq, {});
}

// Summands whose stored curves the test writes.
class SumCurves : public testing::Test
{
protected:
    std::shared_ptr<StubCalculator> summand(const ComplexCurve &curve)
    {
        auto s = std::make_shared<StubCalculator>();
        s->regular = curve;
        return s;
    }

    // Real and imaginary parts grow linearly with the bin number, so linear interpolation between
    // bins reproduces the ramp. Bin 0 holds 1 - 0.5j, so a zero in the sum at 0 Hz comes from the
    // sum's own rule and not from the data.
    static ComplexCurve ramp(std::uint64_t bins, double offset_ms)
    {
        ComplexCurve c {QelAlgo::ComplexFloatVector(int(bins)), SamplingMetaData(48000.0, bins)};
        for (int k = 0; k < c.first.size(); ++k)
            c.first[k] = cf(1.0f + 0.01f * float(k), -0.5f + 0.002f * float(k));
        c.second.timeOffset_ms = offset_ms;
        return c;
    }

    // The summand's value at f by linear interpolation between its bins, turned by its offset; 0 outside (0, L).
    static cd handInterpolated(const ComplexCurve &c, double f)
    {
        // Position of f in bins, with a fraction. For 1025 bins the spacing is 23.4375 Hz, so f =
        // 20.5078125 Hz gives q = 0.875: one eighth of bin 0 plus seven eighths of bin 1.
        const double q = f / (24000.0 / double(c.first.size() - 1));
        // q may run past the last bin by less than one spacing. There k2 is clamped to the last
        // bin, so its value is held; from the next full step on the result is zero.
        if (!(q > 0.0 && q < c.first.size()))
            return 0.0;
        const int k = int(q);
        const int k2 = std::min(k + 1, c.first.size() - 1);
        const double r = q - k;
        return ((1 - r) * cd(c.first[k]) + r * cd(c.first[k2])) * std::polar(1.0, 2 * M_PI * f * c.second.timeOffset_ms / 1000.0);
    }
};

// The two summands with 8193 bins share the sum's grid and enter with their plain values. The
// third has 1025 bins and an offset of 1 ms, so it has to be interpolated and turned before it is
// added.
TEST_F(SumCurves, SumOfInterpolatedAndAlignedSummands)
{
    const ComplexCurve fine = ramp(8193, 0.0);
    const ComplexCurve late = ramp(1025, 1.0);
    const QList<std::shared_ptr<CurveCalculator>> summands {summand(fine), summand(fine), summand(late)};
    SumCurveCalculator sum(summands, 1);
    EXPECT_EQ(sum.id(), FullCurveId(Zub::Sum, FullCurveId::Input, 1));
    EXPECT_EQ(sum.result().second.nSamples(), 8193u);
    computeNow(sum);
    const ComplexCurve result = sum.result();
    ASSERT_EQ(result.first.size(), 8193);
    EXPECT_EQ(result.first[0], cf());
    for (int j : {1, 7, 100, 4095, 8191, 8192}) {
        const double f = j * 48000.0 / 16384.0;
        const cd expected = 2.0 * cd(fine.first[j]) + handInterpolated(late, f);
        expectNear(cd(result.first[j]), expected, 2e-4 * std::abs(expected), "bin " + std::to_string(j));
    }

    // Above a summand's highest bin it adds nothing; the request's grid is kept.
    SamplingMetaData wide(96000.0, 2049);
    wide.timeOffset_ms = 0.25;
    const ComplexCurve custom = sum.resultCustomCurve(wide);
    ASSERT_EQ(custom.first.size(), 2049);
    EXPECT_EQ(custom.second.timeOffset_ms, 0.25);
    for (int j : {0, 10, 1023, 1024, 1025, 2048}) {
        const double f = j * 48000.0 / 2048.0;
        const cd expected = 2.0 * handInterpolated(fine, f) + handInterpolated(late, f);
        expectNear(cd(custom.first[j]), expected, 2e-4 * std::abs(expected) + 1e-6, "wide bin " + std::to_string(j));
        // 24000 / 1024 = 23.4375 Hz is one bin of the coarse summand. Bin 1025 sits right on that
        // border and is covered by the tolerance above, while bin 2048 has to be exactly zero.
        if (f > 24000.0 + 24000.0 / 1024) {
            EXPECT_EQ(custom.first[j], cf());
        }
    }
}

// A summand without any bins must not make the sum empty as well: the result is a full default
// grid of 8193 zeros.
TEST_F(SumCurves, AnInputFeedingNothingSumsToZeros)
{
    SumCurveCalculator sum({summand(CurveCalculator::emptyCurve())}, 0);
    computeNow(sum);
    EXPECT_EQ(sum.result().first, QelAlgo::ComplexFloatVector(8193));
}

// The total takes the sum's curve through the input's rows, gain, delay and polarity. With the
// mute on and the rest as the preset has it, the first result has to equal the sum exactly.
TEST_F(ChannelCurves, TotalIsTheSumThroughTheInputsProcessingWhateverItsMute)
{
    auto stub = std::make_shared<StubCalculator>();
    stub->regular = someMeasurement(48000.0, 513);
    TreeItem *input = preset->inputItem(0);
    input->setChildDataFromVariant(Mute, true);
    TotalCurveCalculator total(stub, preset.get(), inputAddress(0));
    EXPECT_EQ(total.id(), FullCurveId(Zub::Net, FullCurveId::Input, 0));
    computeNow(total);
    EXPECT_EQ(total.result().first, stub->regular.first);

    TreeItem *eq = input->child(Eq, 2);
    eq->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
    eq->setChildDataFromVariant(Frequency, 1000.0);
    eq->setChildDataFromVariant(Gain, -6.0);
    QSignalSpy invalidated(&total, &CurveCalculator::resultInvalidated);
    preset->writeValue(inputAddress(0).child(Eq, 2).child(Active), true);
    preset->writeValue(inputAddress(0).child(Gain), -20.0);
    preset->writeValue(inputAddress(0).child(Delay), 48.0);
    preset->writeValue(inputAddress(0).child(PhaseInversion), true);
    ASSERT_TRUE(invalidated.wait(Patience));
    computeNow(total);
    // 513 bins give a spacing of 46.875 Hz. Bin 21 lies at 984.375 Hz, close to the centre of the
    // bell at 1000 Hz where the row has its strongest effect.
    for (int k : {1, 21, 512}) {
        const double f = k * 46.875;
        // -0.1 combines -20 dB with the inverted polarity, and 0.001 s is the delay of 48 samples
        // at 48000 Hz.
        const cd expected = cd(stub->regular.first[k]) * rowResponse(eq, f) * -0.1 * std::polar(1.0, -2 * M_PI * f * 0.001);
        expectNear(cd(total.result().first[k]), expected, 1e-5 * std::abs(expected), "bin " + std::to_string(k));
    }
}

} // namespace
