/*
 * Checks how a measured loudspeaker curve becomes the input curve of the FIR computation. The
 * fixture prepares a preset, a project and a measurement list; the tests build a measurement
 * calculator and usually chain a source calculator onto it. Computing the source also brings its
 * measurement up to date, and the outcome is compared with a value worked out separately from the
 * raw measurement, the gain, the voltage and the bell filter. Other tests change the preset or the
 * list after a computation, flush the posted events and count the invalidation signals. Those
 * counts are cumulative within a test, so the order of its steps matters.
 */
#include "computation/firsourcecurvecalculator.h"
#include "computation/measurementcurvecalculator.h"

#include "presetlogic/defaultpresets.h"
#include "presetlogic/zubtestproject.h"

#include "algo/arma/armautils.h"
#include "algo/biquadfilter.h"
#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "computation/curveoperations.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/measurementlistmodel.h"

#include "measurementtesthelpers.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace test_curvecalculators {

namespace {

using namespace TuvTags;
using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;
using cf = std::complex<float>;
using cd = std::complex<double>;

// Upper limit in milliseconds for one computation; a passing test moves on as soon as the signal
// arrives.
constexpr int Patience = TestSupport::WillHappenMs;

// Common starting state: output 0 has 32 dB of gain, measurement 7 taken at 2.83 V and no active
// EQ row, and the device has a microphone distance of 4.0. The expected numbers in the tests are
// derived from these values, so changing one here means reworking them.
class CurveCalculators : public testing::Test
{
protected:
    // A fatal assertion in here, or in set() when called from here, makes GoogleTest skip the test
    // body, so no test runs on a half-prepared preset.
    void SetUp() override
    {
        // Sends later standard path lookups to Qt's test locations instead of the user's own. The
        // members are already constructed by now.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(folder.isValid());
        project.selectDevice(999);
        preset = DefaultPresets::read(DefaultPresets::resource("default-zub-2way.xml"));
        ASSERT_NE(preset, nullptr);
        preset->setContext(&project.context);
        // 32 dB from the input to the loudspeaker terminals of output 0.
        Zub::writeDacOut(preset.get(), outputAddress(0), 10.0);
        set(outputAddress(0).child(Extgain), 44.88);
        ASSERT_NEAR(Zub::totalGain_dB(preset.get(), outputAddress(0)), 32.0, 1e-9);
        // The expected curves account just for the rows a test adds itself, so a row that the
        // preset brings along active would falsify them.
        for (const TreeItem *eq : preset->itemsForAddress({outputAddress(0), Eq, TreeItemBatchAddress::Wildcard {}}))
            ASSERT_FALSE(eq->getChildData(Active).toBool());

        // The 2.83 is the voltage by which the expected scales divide.
        measurements.add(7, someMeasurement(), 2.83, 2.5);
        set(outputAddress(0).child(MeasurementId), 7);
        set(deviceAddress().child(MeasurementMicDistance), 4.0);
    }

    // Writes the item directly and reads it back as a double, so a value the item rejects, clamps
    // or rounds fails here rather than as a puzzling curve later. It therefore suits numeric
    // values only, and the address must exist.
    void set(const TreeItemAddress &address, const QVariant &value)
    {
        preset->itemForAddress(address)->setDataFromVariant(value);
        ASSERT_EQ(preset->itemForAddress(address)->data().toDouble(), value.toDouble()) << address.toString().toStdString();
    }

    // The two addresses differ in scope: the measurement id belongs to one output, the microphone
    // distance to the whole device. The pointer is shared because the source calculator takes it
    // as its input while a test may keep its own copy.
    std::shared_ptr<MeasurementCurveCalculator> measurementCalculator(int output)
    {
        return std::make_shared<MeasurementCurveCalculator>(&measurements, preset.get(),
                                                            outputAddress(output).child(MeasurementId),
                                                            deviceAddress().child(MeasurementMicDistance));
    }

    // Each call makes a new measurement calculator that the caller does not see. A test that wants
    // to inspect the inner result has to build the pair by hand.
    std::unique_ptr<FirSourceCurveCalculator> sourceCalculator(int output)
    {
        return std::make_unique<FirSourceCurveCalculator>(measurementCalculator(output), preset.get(),
                                                          outputAddress(output), &measurements);
    }

    // QSignalSpy::wait() counts only signals that arrive while it is waiting, so completion has to
    // come through the event loop and not from within compute(). A timeout is recorded as a fatal
    // failure but ends only this helper; the calling test goes on.
    static void computeNow(CurveCalculator &calculator)
    {
        QSignalSpy completed(&calculator, &CurveCalculator::resultCompleted);
        calculator.compute();
        ASSERT_TRUE(completed.wait(Patience));
    }

    // An active EQ row of output 0.
    TreeItem *addEq(double frequency, double gain, bool active)
    {
        // The argument decides whether the row is active, so the helper also makes rows that must
        // have no effect. The quality of 1.0 has to match the bell filters that the tests build
        // for comparison.
        TreeItem *eq = preset->outputItem(0)->createChild(Eq);
        eq->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
        eq->setChildDataFromVariant(Frequency, frequency);
        eq->setChildDataFromVariant(Gain, gain);
        eq->setChildDataFromVariant(Quality, 1.0);
        eq->setChildDataFromVariant(Active, active);
        return eq;
    }

    // The order of declaration matters: the list is constructed from the folder and the project,
    // and the preset, which points to the project's context, is destroyed first.
    QTemporaryDir folder;
    ZubTestProject project;
    SpkMeasurementList measurements {folder.path(), project};
    std::unique_ptr<DevicePreset> preset;
};

TEST_F(CurveCalculators, AMeasurementTakesTheMicrophoneDistanceAsItsOffset)
{
    auto calculator = measurementCalculator(0);
    EXPECT_EQ(calculator->id(), FullCurveId(Zub::Measurement, FullCurveId::Output, 0));
    EXPECT_EQ(calculator->supportedResultFormats(), QList<CurveCalculator::ResultFormat> {CurveCalculator::RegularCurve});
    // Before the first computation the result is empty and can still be read.
    EXPECT_EQ(calculator->result().second.nSamples(), 0u);
    computeNow(*calculator);

    const ComplexCurve expected = someMeasurement();
    const ComplexCurve result = calculator->result();
    // The values are equal bit for bit: the microphone distance goes into the time offset alone
    // and does not turn the phases.
    EXPECT_EQ(result.first, expected.first);
    EXPECT_EQ(result.second.sampleRate, 48000.0);
    EXPECT_EQ(result.second.nSamples(), 1025u);
    EXPECT_DOUBLE_EQ(result.second.omegaStep, expected.second.omegaStep);
    EXPECT_NEAR(result.second.timeOffset_ms, 11.642, 0.0005);
    // The distance of 4.0 divided by 343.57 m/s gives 0.011642 s, or 11.642 ms.
    EXPECT_DOUBLE_EQ(result.second.timeOffset_ms, 4.0 / 343.57 * 1000.0);
}

TEST_F(CurveCalculators, MeasurementZeroIsTheListsCurveWithoutOffset)
{
    set(outputAddress(1).child(MeasurementId), 0);
    auto calculator = measurementCalculator(1);
    EXPECT_EQ(calculator->id().index, 1);
    computeNow(*calculator);
    const ComplexCurve expected = measurements.curveForId(0);
    EXPECT_EQ(calculator->result().first, expected.first);
    // The device still has its distance of 4.0, but with id 0 it is not applied.
    EXPECT_EQ(calculator->result().second.timeOffset_ms, 0.0);
}

TEST_F(CurveCalculators, WatchedMeasurementValuesInvalidate)
{
    auto own = measurementCalculator(0);
    auto other = measurementCalculator(1);
    computeNow(*own);
    computeNow(*other);
    QSignalSpy ownInvalidated(own.get(), &CurveCalculator::resultInvalidated);
    QSignalSpy otherInvalidated(other.get(), &CurveCalculator::resultInvalidated);

    preset->writeValue(outputAddress(0).child(Gain), -3.0);
    // The gain is not among the watched addresses, the id is; the two writes together give one
    // signal for output 0 and none for output 1.
    preset->writeValue(outputAddress(0).child(MeasurementId), 8);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ownInvalidated.count(), 1);
    EXPECT_EQ(otherInvalidated.count(), 0);

    // One distance serves every output.
    computeNow(*own);
    // Output 0 was computed again first, so both calculators hold a completed result when the
    // shared distance changes. The counts carry on from above: 1 + 1 = 2 and 0 + 1 = 1.
    preset->writeValue(deviceAddress().child(MeasurementMicDistance), 2.0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ownInvalidated.count(), 2);
    EXPECT_EQ(otherInvalidated.count(), 1);
}

// Output 1 is set to measurement 7 before it disappears, so getting curve 0 shows that the id is
// not remembered from the deleted item.
TEST_F(CurveCalculators, ARemovedOutputReadsAsMeasurementZero)
{
    auto measurement = measurementCalculator(1);
    set(outputAddress(1).child(MeasurementId), 7);
    FirSourceCurveCalculator source(measurement, preset.get(), outputAddress(1), &measurements);
    preset->setNOutputs(1);
    // The removed items are gone before the computation comes.
    TestSupport::drainDeferredDeletes();
    LogCapture log;
    // Only the source is asked to compute; the measurement result read next was filled on its
    // behalf.
    computeNow(source);
    EXPECT_EQ(measurement->result().first, measurements.curveForId(0).first);
    EXPECT_EQ(measurement->result().second.timeOffset_ms, 0.0);
}

TEST_F(CurveCalculators, AnUnreadableMeasurementStaysEmptyDownTheChain)
{
    set(outputAddress(0).child(MeasurementId), 12);
    // The project now lists measurement 12, but no curve was added for it, so reading it fails.
    project.measurements.insert(12, {0.0, 2.0});
    auto source = sourceCalculator(0);
    LogCapture log;
    // A failed read still has to report completion, or this would time out; the failure shows in
    // the log and in the empty result.
    computeNow(*source);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Couldn't retrieve spk from database.")));
    EXPECT_TRUE(source->result().first.isEmpty());
    EXPECT_EQ(source->result().second.nSamples(), 0u);
}

// One combination of measurement, voltage and EQ rows, with the factor expected between the
// measured and the computed curve.
struct SourceCase
{
    const char *name;
    int measurementId;
    double projectVoltage; // of measurement 7; negative: leave it at 2.83
    bool activeEq;
    bool inactiveEq;
    double expectedScale; // besides the EQ rows
    bool warns;
};

// GoogleTest finds this through the namespace of the type and prints the case name instead of the
// raw bytes.
void PrintTo(const SourceCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirSourceCases : public CurveCalculators, public testing::WithParamInterface<SourceCase>
{
};

TEST_P(FirSourceCases, ScalesTheMeasurementByRowsGainAndVoltage)
{
    const SourceCase &c = GetParam();
    set(outputAddress(0).child(MeasurementId), c.measurementId);
    if (c.measurementId == 12) {
        // A curve whose measurement the project does not know.
        measurements.add(12, someMeasurement(), 2.83, 0.0);
        project.measurements.remove(12);
    }
    // Zero is a real test value here, so only a negative number means that the voltage is left
    // alone.
    if (c.projectVoltage >= 0)
        project.measurements[7].voltage = c.projectVoltage;
    QList<TreeItem *> rows;
    if (c.inactiveEq)
        rows << addEq(300.0, 12.0, false);
    if (c.activeEq)
        rows << addEq(2000.0, -6.0, true);
    // Rows of another output do not count.
    TreeItem *foreign = preset->outputItem(1)->createChild(Eq);
    foreign->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
    foreign->setChildDataFromVariant(Gain, 10.0);
    foreign->setChildDataFromVariant(Active, true);

    auto source = sourceCalculator(0);
    EXPECT_EQ(source->id(), FullCurveId(Zub::PreFir, FullCurveId::Output, 0));
    // Installed after the calculators are built, so only messages from the computation are
    // counted.
    LogCapture log;
    computeNow(*source);
    EXPECT_EQ(log.count(QtWarningMsg), c.warns ? 1 : 0);

    const ComplexCurve measured = measurements.curveForId(c.measurementId);
    const ComplexCurve result = source->result();
    ASSERT_EQ(result.first.size(), measured.first.size());
    ASSERT_FALSE(result.first.isEmpty());
    // Same frequency, quality and gain as the active row added above.
    const QelAlgo::BiquadFilter bell(2000.0, QelAlgo::BiquadFilter::Bell, 1.0, -6.0, SamplingMetaData());
    const QVector<double> frequencies = binFrequencies(measured.second);
    // A step of 97 samples 11 of the 1025 bins, from 0 to 970.
    for (int k = 0; k < result.first.size(); k += 97) {
        cd expected = cd(measured.first[k]) * c.expectedScale;
        if (c.activeEq)
            expected *= bell.valueAt(2 * M_PI * frequencies[k]);
        // The tolerance is relative because the result is held in single precision.
        EXPECT_NEAR(std::abs(cd(result.first[k]) - expected), 0.0, 1e-5 * std::abs(expected)) << k;
    }
    if (c.measurementId == 7 && c.projectVoltage < 0 && !c.activeEq) {
        // 2.83 V measured, 32 dB of gain: about 10.9 times the measurement.
        EXPECT_NEAR(std::abs(result.first[5]) / std::abs(measured.first[5]), 10.9, 0.01);
    }
    if (c.measurementId == 7) {
        EXPECT_NEAR(result.second.timeOffset_ms, 11.642, 0.0005);
    }
}

// The gain as an amplitude factor: 10^(32/20) is about 39.81.
const double Gain32 = std::pow(10.0, 32.0 / 20.0);

// With a known voltage the factor is 39.81 * 0.7746 / 2.83, about 10.9. Without a usable voltage
// the plain 39.81 remains: silently for measurement zero, with one warning for a voltage of 0 or
// an id the project does not know.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirSourceCases,
    testing::Values(SourceCase {"2.83 V at 32 dB", 7, -1.0, false, false, Gain32 * 0.7746 / 2.83, false},
                    SourceCase {"inactive row", 7, -1.0, false, true, Gain32 * 0.7746 / 2.83, false},
                    SourceCase {"active row", 7, -1.0, true, true, Gain32 * 0.7746 / 2.83, false},
                    SourceCase {"measurement zero", 0, -1.0, true, false, Gain32, false},
                    SourceCase {"no voltage", 7, 0.0, false, false, Gain32, true},
                    SourceCase {"an id the list lacks", 12, -1.0, false, false, Gain32, true}));

TEST_F(CurveCalculators, VoltagesOfTheOwnMeasurementInvalidate)
{
    auto source = sourceCalculator(0);
    computeNow(*source);
    QSignalSpy invalidated(source.get(), &CurveCalculator::resultInvalidated);
    measurements.setVoltage(3, 1.0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(invalidated.count(), 0);
    EXPECT_EQ(source->currentState(), 2);

    // The factor becomes 39.81 * 0.7746 / 1.0, about 30.8, so the division drops out of the
    // expectation below.
    measurements.setVoltage(7, 1.0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(invalidated.count(), 1);
    computeNow(*source);
    const cf value = source->result().first[10];
    EXPECT_NEAR(std::abs(value), std::abs(someMeasurement().first[10]) * Gain32 * 0.7746, 1e-4);
}

// The source calculator is given the address of the output itself and reacts to the whole branch
// below it; a delay serves as the example, first on the wrong output, then on its own.
TEST_F(CurveCalculators, AnyValueBelowTheOutputInvalidates)
{
    auto source = sourceCalculator(0);
    computeNow(*source);
    QSignalSpy invalidated(source.get(), &CurveCalculator::resultInvalidated);
    preset->writeValue(outputAddress(1).child(Delay), 12);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(invalidated.count(), 0);
    preset->writeValue(outputAddress(0).child(Delay), 12);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(invalidated.count(), 1);
}

// Rows added or removed without a value written, as the copy of EQs to sibling channels does, change the curve too.
TEST_F(CurveCalculators, RowsAddedOrRemovedBelowTheOutputInvalidate)
{
    TreeItem *eq = addEq(2000.0, -6.0, true);
    auto source = sourceCalculator(0);
    computeNow(*source);
    // Taken while the row is still in the tree, as the test does not touch the original after
    // removing it.
    const std::unique_ptr<TreeItem> copy(eq->clone());
    const ComplexCurve measured = measurements.curveForId(7);
    const QelAlgo::BiquadFilter bell(2000.0, QelAlgo::BiquadFilter::Bell, 1.0, -6.0, SamplingMetaData());
    const double scale = Gain32 * 0.7746 / 2.83;
    // Reads the result at the time of the call, so it has to follow a computeNow().
    const auto expectRows = [&](bool withBell) {
        const ComplexCurve result = source->result();
        ASSERT_EQ(result.first.size(), measured.first.size());
        const QVector<double> frequencies = binFrequencies(measured.second);
        for (int k = 0; k < result.first.size(); k += 97) {
            cd expected = cd(measured.first[k]) * scale;
            if (withBell)
                expected *= bell.valueAt(2 * M_PI * frequencies[k]);
            EXPECT_NEAR(std::abs(cd(result.first[k]) - expected), 0.0, 1e-5 * std::abs(expected)) << k;
        }
    };
    QSignalSpy invalidated(source.get(), &CurveCalculator::resultInvalidated);
    TreeItem *other = preset->outputItem(1);
    other->removeChild(other->child(Filter, 0));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(invalidated.count(), 0);

    preset->outputItem(0)->removeChild(eq);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(invalidated.count(), 1);
    computeNow(*source);
    expectRows(false);

    // The preset gets a clone of its own, because the copy stays owned by the unique_ptr.
    preset->outputItem(0)->addChild(copy->clone());
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(invalidated.count(), 2);
    computeNow(*source);
    expectRows(true);
}

TEST_F(CurveCalculators, ACustomCurveIsTheMeasurementResampledWithTheSameRowsGainAndDelay)
{
    addEq(2000.0, -6.0, true);
    auto source = sourceCalculator(0);
    // The custom curve is returned directly by the call below, so the result it builds on has to
    // be completed first.
    computeNow(*source);
    EXPECT_EQ(source->supportedResultFormats(),
              (QList<CurveCalculator::ResultFormat> {CurveCalculator::RegularCurve, CurveCalculator::CustomCurve}));

    // Twice the sample rate with 4096 instead of 1024 intervals halves the bin spacing, so values
    // have to be interpolated. The grid's own offset is not zero, so that leaving it out would
    // show.
    SamplingMetaData grid(96000.0, 4097);
    grid.timeOffset_ms = 1.25;
    const ComplexCurve custom = source->resultCustomCurve(grid);
    EXPECT_EQ(custom.second.sampleRate, 96000.0);
    EXPECT_EQ(custom.second.nSamples(), 4097u);
    EXPECT_EQ(custom.second.timeOffset_ms, 1.25);
    ASSERT_EQ(custom.first.size(), 4097);

    const ComplexCurve measured = measurements.curveForId(7);
    const arma::cx_vec resampled = QelAlgo::resample(measured.first, measured.second, grid);
    const QelAlgo::BiquadFilter bell(2000.0, QelAlgo::BiquadFilter::Bell, 1.0, -6.0, SamplingMetaData());
    const QVector<double> frequencies = binFrequencies(grid);
    const double scale = Gain32 * 0.7746 / 2.83;
    // The measurement's offset (the microphone distance) is turned into the values, less the grid's own.
    const double shift_s = (source->result().second.timeOffset_ms - 1.25) / 1000.0;
    // (11.642 - 1.25) / 1000 is about 0.0104 s; a shift near zero would make the phase check below
    // meaningless.
    ASSERT_GT(shift_s, 0.01);
    for (int k = 0; k < 4097; k += 111) {
        const cd expected = resampled[arma::uword(k)] * scale * bell.valueAt(2 * M_PI * frequencies[k])
            * std::polar(1.0, 2 * M_PI * frequencies[k] * shift_s);
        // The small constant keeps the tolerance above zero for bins where the expected value is
        // zero.
        EXPECT_NEAR(std::abs(cd(custom.first[k]) - expected), 0.0, 1e-5 * (1e-9 + std::abs(expected))) << k;
    }
    // Above the measurement's Nyquist frequency nothing was measured.
    EXPECT_EQ(custom.first.last(), cf(0.0f));
}

} // namespace

} // namespace test_curvecalculators
