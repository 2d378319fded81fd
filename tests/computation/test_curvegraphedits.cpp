/*
 * Checks that a routing simulation which lives through edits of its preset ends up with the same
 * curves as one built afterwards on the edited state. For each edit the preset is reset, a graph
 * is built and fully computed, the edit is applied and the graph is computed again. A second graph
 * on a clone of the edited preset then serves as the reference, and the two are compared curve by
 * curve in each format handled. Computing everything before the edit is essential, since only then
 * can an outdated result survive and be noticed.
 */
#include "computation/routingsimulation.h"

#include "algo/arma/firfilter.h"
#include "preset/devicepreset.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetcontext.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubxoverlocks.h"

#include "measurementtesthelpers.h"
#include "support/eventloop.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace test_curvegraphedits {

namespace {

using namespace TuvTags;
using QelAlgo::SamplingMetaData;

// Limit in milliseconds for each wait, not for a whole test.
constexpr int Patience = TestSupport::WillHappenMs;

// Every id a graph of this preset may have.
QList<FullCurveId> allIds()
{
    QList<FullCurveId> ids;
    // Relies on the curve kinds being consecutive from Measurement to Crossover; a kind placed
    // outside that range would not be compared. Each kind gives 2 sides * 8 indices = 16 ids, more
    // than the preset has channels, so callers have to check hasCurve().
    for (int kind = Zub::Measurement; kind <= Zub::Crossover; ++kind) {
        for (const FullCurveId::Side side : {FullCurveId::Input, FullCurveId::Output}) {
            for (int index = 0; index < 8; ++index)
                ids.append(FullCurveId(Zub::CurvesId(kind), side, index));
        }
    }
    return ids;
}

// Largest deviation relative to the second curve, which is the reference. Both must have the same
// length, as the index runs over the first one; two empty curves give 0. Reference values below
// 1e-6 are treated as 1e-6, so 1e-7 against 0 counts as 0.1 and not as infinite.
double worstDifference(const QVector<std::complex<float>> &a, const QVector<std::complex<float>> &b)
{
    double worst = 0.0;
    for (int k = 0; k < a.size(); ++k)
        worst = std::max(worst, double(std::abs(a[k] - b[k])) / std::max(1e-6, double(std::abs(b[k]))));
    return worst;
}

// The same measure in double precision, with a lower floor of 1e-9.
double worstDifference(const QVector<std::complex<double>> &a, const QVector<std::complex<double>> &b)
{
    double worst = 0.0;
    for (int k = 0; k < a.size(); ++k)
        worst = std::max(worst, std::abs(a[k] - b[k]) / std::max(1e-9, std::abs(b[k])));
    return worst;
}

// The 6-output preset: input 0 "User1" feeds outputs 0 and 1, input 1 "Aes1" feeds output 2; the other outputs are
// "Off". Every curve of the graph was computed before an edit, as the plots had asked for them.
class CurveGraphEdits : public DesignedPresetTest
{
protected:
    void SetUp() override
    {
        loadDesignedPreset("default-dolk.xml");
        routeTwoInputsToThreeOutputs();
    }

    // Runs before the fixture's members are destroyed, so a job left in the global pool cannot
    // outlive the preset and the measurements.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // Settles the graph and computes every curve it has.
    static ::testing::AssertionResult computeAll(RoutingSimulation &simulation)
    {
        // A pending rebuild can change which curves exist, so the ids are looked at only after it
        // is done and the FIR filters are complete.
        if (!TestSupport::waitUntil([&] { return !simulation.isRebuildPending() && simulation.allFirsComplete(); },
                                    Patience))
            return ::testing::AssertionFailure() << "the FIR curves did not complete";
        // Asked for once, and again whenever announced invalid, as the plots ask for what they show.
        const QMetaObject::Connection again
            = QObject::connect(&simulation, &RoutingSimulation::resultInvalidated, &simulation,
                               [&simulation](const FullCurveId &id) { simulation.recompute(id); });
        const QList<FullCurveId> ids = allIds();
        // Curves invalidated before the connection was made are caught here because they are
        // incomplete; later ones are requested again by the connection. Completed curves are left
        // alone, so a result that an edit wrongly failed to invalidate stays in place and shows up
        // in the comparison.
        for (const FullCurveId &id : ids) {
            if (simulation.hasCurve(id) && !simulation.isComplete(id))
                simulation.recompute(id);
        }
        // Asks hasCurve() again at each check, so a curve that vanishes in the meantime does not
        // hold up the wait.
        const auto complete = [&] {
            return std::all_of(ids.cbegin(), ids.cend(), [&](const FullCurveId &id) {
                return !simulation.hasCurve(id) || simulation.isComplete(id);
            });
        };
        const bool completed = TestSupport::waitUntil(complete, Patience);
        // Done before either return, so that the next edit meets a graph without this connection
        // and a second call does not add another one.
        QObject::disconnect(again);
        if (!completed)
            return ::testing::AssertionFailure() << "not every curve completed";
        return ::testing::AssertionSuccess();
    }

    // Every curve of the edited graph against the one a graph built on the edited preset computes.
    static void expectSameCurves(const RoutingSimulation &edited, const RoutingSimulation &fresh)
    {
        // Different routing would explain many of the differences that follow, so it is reported
        // first.
        EXPECT_EQ(edited.routing, fresh.routing);
        const SamplingMetaData grid(48000.0, 1025);
        for (const FullCurveId &id : allIds()) {
            const std::string name = id.toString().toStdString();
            // A fatal failure leaves only this function; the test goes on with its next edit.
            ASSERT_EQ(edited.hasCurve(id), fresh.hasCurve(id)) << name;
            // The fresh graph decides which formats are compared.
            for (const CurveCalculator::ResultFormat format : fresh.resultFormats(id)) {
                switch (format) {
                case CurveCalculator::RegularCurve: {
                    const QelAlgo::ComplexCurve a = edited.getCurve(id);
                    const QelAlgo::ComplexCurve b = fresh.getCurve(id);
                    // The lengths have to agree before worstDifference() may index both curves.
                    ASSERT_EQ(a.first.size(), b.first.size()) << name;
                    EXPECT_EQ(a.second.timeOffset_ms, b.second.timeOffset_ms) << name;
                    EXPECT_LT(worstDifference(a.first, b.first), 1e-4) << name;
                    break;
                }
                case CurveCalculator::IrregularCurve: {
                    const auto a = edited.getIrregularCurve(id);
                    const auto b = fresh.getIrregularCurve(id);
                    ASSERT_EQ(a.first.size(), b.first.size()) << name;
                    EXPECT_LT(worstDifference(a.first, b.first), 1e-6) << name;
                    break;
                }
                case CurveCalculator::FirFilterFormat: {
                    const QelAlgo::FirFilter *a = edited.getFirFilter(id);
                    const QelAlgo::FirFilter *b = fresh.getFirFilter(id);
                    // Either pointer may be null, so both are checked before use.
                    ASSERT_TRUE(a && b) << name;
                    // Armadillo cannot subtract vectors of different lengths, so this has to stop
                    // the comparison first.
                    ASSERT_EQ(a->getFirCoeffs().n_elem, b->getFirCoeffs().n_elem) << name;
                    // An absolute limit, since many coefficients can lie close to zero, where a
                    // relative one would be too strict.
                    EXPECT_LT(arma::abs(a->getFirCoeffs() - b->getFirCoeffs()).max(), 1e-6) << name;
                    // The delay is asked for by output index and not by curve id; it belongs to
                    // the filter, so equal coefficients alone are not enough.
                    EXPECT_EQ(edited.getPreFirDelay(id.index).seconds, fresh.getPreFirDelay(id.index).seconds) << name;
                    break;
                }
                case CurveCalculator::CustomCurve: {
                    // Both graphs compute on the same grid, so the values can be compared bin by
                    // bin.
                    const QelAlgo::ComplexCurve a = edited.getCustomCurve(id, grid);
                    const QelAlgo::ComplexCurve b = fresh.getCustomCurve(id, grid);
                    ASSERT_EQ(a.first.size(), b.first.size()) << name;
                    EXPECT_LT(worstDifference(a.first, b.first), 1e-4) << name;
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
};

// A named change, applied while a computed graph is watching. It gets the preset, the project and
// the measurement list because some edits leave the preset untouched.
struct Edit
{
    const char *name;
    std::function<void(DevicePreset *, ZubTestProject &, SpkMeasurementList &)> apply;
};

void addBell(DevicePreset *p, const TreeItemAddress &channel, bool special)
{
    // The new row goes behind the existing ones: with 2 rows the count becomes 3 and the values
    // are written to index 2.
    const int n = p->nChildren(channel, Eq);
    p->setNChildren(channel, Eq, n + 1);
    const TreeItemAddress eq = channel.child(Eq, n);
    p->writeValue(eq.child(Eqtype), 4);
    p->writeValue(eq.child(Frequency), 1200.0);
    p->writeValue(eq.child(Quality), 2.0);
    p->writeValue(eq.child(Gain), 5.0);
    // Not every channel's rows have this value; where it is missing, the argument has no effect.
    if (p->hasAddress(eq.child(IsSpecial)))
        p->writeValue(eq.child(IsSpecial), special);
    p->writeValue(eq.child(Active), true);
}

// Edits made as the developer window's panes make them, each on the preset that a graph computes; afterwards the
// graph's curves are those of a graph built on the edited preset.
TEST_F(CurveGraphEdits, AnEditedGraphComputesWhatAFreshGraphComputes)
{
    const Edit edits[] = {
        {"output gain, delay and polarity",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(outputAddress(0).child(Gain), -6.0);
             p->writeValue(outputAddress(1).child(Delay), 96);
             p->writeValue(outputAddress(2).child(PhaseInversion), true);
         }},
        {"output mute",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(outputAddress(1).child(Mute), true);
         }},
        {"input gain, delay and polarity",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(inputAddress(0).child(Gain), 4.0);
             p->writeValue(inputAddress(1).child(Delay), 48);
             p->writeValue(inputAddress(1).child(PhaseInversion), true);
         }},
        {"EQ rows added to outputs and inputs",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             addBell(p, outputAddress(0), false);
             addBell(p, inputAddress(0), false);
             addBell(p, inputAddress(1), true);
         }},
        {"an output EQ row switched off",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             addBell(p, outputAddress(2), false);
             p->writeValue(outputAddress(2).child(Eq, 0).child(Active), false);
         }},
        {"IIR filter row of an output",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             // Sets the number of filter rows to exactly one, whatever the output had before.
             p->setNChildren(outputAddress(1), Filter, 1);
             p->writeValue(outputAddress(1).child(Filter, 0).child(Frequency), 300.0);
             p->writeValue(outputAddress(1).child(Filter, 0).child(Active), true);
         }},
        {"crossover taps and pre-FIR delay",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(outputAddress(0).child(CrossoverFir).child(Taps), 64);
             p->writeValue(outputAddress(1).child(PreFirDelay), 48);
         }},
        {"crossover overlap of locked outputs",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             // Outputs 0 and 1 are fed by the same input, and both are entered in the lock before
             // its overlap is switched on.
             const TreeItemAddress lock = Zub::lockAddr(0);
             p->writeValue(lock.child(OutputMap, 0), 0);
             p->writeValue(lock.child(OutputMap, 1), 1);
             p->writeValue(lock.child(OverlapRatio), 0.3);
             p->writeValue(lock.child(OverlapActive), true);
         }},
        {"measurement and microphone distance",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(outputAddress(1).child(MeasurementId), 0);
             p->writeValue(deviceAddress().child(MeasurementMicDistance), 3.0);
         }},
        {"measurement voltage", [](DevicePreset *, ZubTestProject &, SpkMeasurementList &m) { m.setVoltage(7, 2.83); }},
        {"amplifier gains",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(outputAddress(0).child(Extgain), 3.0);
             p->writeValue(outputAddress(2).child(Maxv), 20.0);
         }},
        {"limiter and routing matrix",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             p->writeValue(outputAddress(0).child(LimiterType), 1);
             // The routing matrix is changed through its own interface and not by writing a value
             // to an address.
             p->routingMatrix()->setGain(0, 1, -3.0);
         }},
        {"device type of the project",
         [](DevicePreset *, ZubTestProject &project, SpkMeasurementList &) {
             // The device type belongs to the project, so no preset value changes; listeners are
             // told by the explicit notification.
             project.selectDevice(64);
             project.context.notifyAmpCharacteristicChanged();
         }},
        {"an output fed by another input",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             // Output 3 was off and now takes the input of output 0, so the graph itself has to
             // change and not just the values of its curves.
             p->writeValue(outputAddress(3).child(Inputtype), p->readValue(outputAddress(0).child(Inputtype)));
         }},
        {"EQ rows copied in without a value written",
         [](DevicePreset *p, ZubTestProject &, SpkMeasurementList &) {
             // The rows are created and filled in a clone and then copied over, so the watched
             // preset gets them without a writeValue() of its own.
             const std::unique_ptr<DevicePreset> source(p->clone());
             addBell(source.get(), outputAddress(1), false);
             addBell(source.get(), inputAddress(1), false);
             Zub::copyItems(source.get(), p,
                            TreeItemBatchAddress {outputAddress(1), Eq, TreeItemBatchAddress::Wildcard {}});
             Zub::copyItems(source.get(), p,
                            TreeItemBatchAddress {inputAddress(1), Eq, TreeItemBatchAddress::Wildcard {}});
         }},
    };
    // Taken before the first edit, so that the cases do not depend on each other or on their
    // order.
    const std::unique_ptr<DevicePreset> start(preset->clone());
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        preset->copyStateFrom(*start);
        project.selectDevice(999);
        // Device and voltage lie outside the preset, so copyStateFrom() does not bring them back.
        // They are reset before the graph is built, which therefore needs no notification.
        measurements.setVoltage(7, 0.7746);
        // Lives for one pass of the loop and is gone before the preset is reset for the next edit.
        RoutingSimulation simulation(preset.get(), &measurements);
        ASSERT_TRUE(computeAll(simulation));

        edit.apply(preset.get(), project, measurements);
        ASSERT_TRUE(computeAll(simulation));

        // The reference graph gets its own preset, declared first so that it outlives the graph;
        // the measurement list is shared by both.
        const std::unique_ptr<DevicePreset> edited(preset->clone());
        RoutingSimulation fresh(edited.get(), &measurements);
        ASSERT_TRUE(computeAll(fresh));
        expectSameCurves(simulation, fresh);
    }
}

} // namespace

} // namespace test_curvegraphedits
