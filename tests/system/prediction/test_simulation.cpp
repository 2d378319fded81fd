#include "simulationfixture.h"

#include "algo/biquadfilter.h"
#include "algo/bypassfilter.h"
#include "algo/compositeradiator.h"
#include "algo/excitationspectrum.h"
#include "algo/excitationspectrumfilter.h"
#include "algo/iirfilter.h"
#include "algo/preset/presetfilterbridge.h"
#include "algo/serialfilter.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/eventloop.h"
#include "system/library/pendingresult.h"
#include "system/model/excitationspectrumrepo.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/presetobject.h"
#include "system/model/routingmodel.h"
#include "system/model/routingobject.h"
#include "system/model/virtualmatrixobject.h"

#include <QScopeGuard>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace QelAlgo;
using C = SimulationFixture::Component;

constexpr double OmegaStep = 18.407769454627694; // rad/s per bin of the 48 kHz, 8193-bin grid
constexpr double DefaultVoltage = 2.45;
// 10 log10(P / E): a piston element of 500 W into 8 Ohm, the input signal's energy the voltage squared.
const double FlatMaxGain = 10.0 * std::log10(500.0 * 8.0 / (DefaultVoltage * DefaultVoltage));
// Through the -6 dB filter of setting "cut" the signal's energy is 10^-0.6 of it.
const double CutMaxGain = FlatMaxGain + 6.0;

class SimulationTest : public SimulationFixture
{
protected:
    // Whether the system's input filter plays the engine's input spectrum; the filter keeps a copy of it.
    ::testing::AssertionResult playsTheInputSpectrum(const AudioSystem &system) const
    {
        const ExcitationSpectrum *played = system.inputSignalFilter->spectrum();
        const ExcitationSpectrum *given = engine->inputSpectrum();
        if (!played || !given)
            return ::testing::AssertionFailure() << "played " << played << ", given " << given;
        if (played->values() != given->values() || played->grid().nSamples() != given->grid().nSamples()
            || played->grid().sampleRate != given->grid().sampleRate)
            return ::testing::AssertionFailure() << "the system plays another spectrum";
        return ::testing::AssertionSuccess();
    }

    // Device 2: an amplifier with a unique id; 3 "Left": a line array of its frame and two A; 4 "Right": one A.
    void addLeftAndRight(const QVector<C> &right = {{"A"}}, const QString &rightType = QStringLiteral("SA"))
    {
        exec("INSERT INTO dsp VALUES(1, 100, 0, 1234)");
        exec("INSERT INTO device VALUES(2, 0, 'Amp', 1)");
        addSystems({{3, "Left", "LA", {{"FR"}, {"A"}, {"A"}}}, {4, "Right", rightType, right, {6.0f, 0.0f, 4.0f}}});
    }

    Scenario *scenario() const { return manager->scenario(); }
    VirtualMatrixObject *matrix() const
    {
        return qobject_cast<VirtualMatrixObject *>(devices()->deviceObject(devices()->rowById(1)));
    }
    // Adds an active EQ to the matrix's input whose type lies outside the type list, as a stored binary image may
    // carry one: no filter can be built from it, so no build can be set up.
    TreeItem *addIllegalMatrixEq() const
    {
        using namespace TuvTags;
        TreeItem *eq = matrix()->presetObject()->preset()->itemForAddress({Device, Input, 0})->createChild(Eq);
        eq->setChildDataFromBinaryImported(Eqtype, 42);
        eq->setChildDataFromVariant(Active, true);
        return eq;
    }
    std::vector<std::uint64_t> speakerIds() const
    {
        std::vector<std::uint64_t> ids;
        for (const AudioSystem::Speaker &speaker : engine->currentSystem().first.speakers)
            ids.push_back(speaker.id);
        return ids;
    }
    // The level in dB at one angular frequency and point of the current system.
    double levelAt(double omega, const Point &p) const
    {
        return engine->currentSystem().first.dBVectorAt({omega}, p).front();
    }
};

TEST_F(SimulationTest, FirstBuildMakesOneSpeakerPerAudibleSystemAndFeedsItFromTheMatrix)
{
    addLeftAndRight();
    engine = std::make_unique<Simulation>(manager.get());
    EXPECT_TRUE(engine->isBuilding());
    EXPECT_EQ(engine->ampGainForLss(systemById(3)), 0.0);
    EXPECT_EQ(engine->inputVoltage(), DefaultVoltage);
    ASSERT_NE(engine->inputSpectrum(), nullptr);
    EXPECT_EQ(engine->inputSpectrum(), scenario()->excitationSpectrum());
    ASSERT_TRUE(waitForSystem());

    const AudioSystem &system = engine->currentSystem().first;
    ASSERT_EQ(system.speakers.size(), 2u);
    ASSERT_EQ(system.dsps.size(), 1u);
    ASSERT_EQ(engine->currentSystem().second.size(), 2);
    // The frame has no input: the routing rows into component.1 and component.2 feed radiators 0 and 1.
    const AudioSystem::Output matrix = system.dsps.front().output(0);
    const std::map<AudioSystem::Input, AudioSystem::Output> expected {
        {speakerOf(3).input(0), matrix}, {speakerOf(3).input(1), matrix}, {speakerOf(4).input(0), matrix}};
    EXPECT_EQ(system.connections, expected);
    std::vector<std::uint64_t> tableIds {speakerOf(3).id, speakerOf(4).id};
    std::vector<std::uint64_t> systemIds = speakerIds();
    std::sort(tableIds.begin(), tableIds.end());
    std::sort(systemIds.begin(), systemIds.end());
    EXPECT_EQ(systemIds, tableIds);
    EXPECT_EQ(system.coherentThreshold, 50 * 6.283185307179586);
    EXPECT_TRUE(playsTheInputSpectrum(system));
    EXPECT_NEAR(engine->ampGainForLss(systemById(4)), FlatMaxGain, 1e-4);
}

TEST_F(SimulationTest, ChangesStartABuildOnlyWhenTheyMatterAcoustically)
{
    addLeftAndRight();
    startEngine();
    const struct
    {
        const char *name;
        std::function<void()> change;
        bool rebuilt;
        int inputSignalChanged;
        int audioSystemChanged;
        int frequencyBandChanged;
    } cases[] = {
        {"device name", [&] { systemById(3)->set("name", "Renamed"); }, false, 0, 0, 0},
        {"dsp unique id", [&] { devices()->deviceObject(devices()->rowById(2))->set("dsp.unique_id", 99); }, false, 0,
         0, 0},
        {"system position", [&] { systemById(3)->set("ls.pos_x", 2.0); }, true, 0, 1, 0},
        {"amplifier device type", [&] { devices()->deviceObject(devices()->rowById(2))->set("dsp.device_type_id", 7); },
         true, 0, 1, 0},
        {"component gain", [&] { systemById(3)->component(1)->set("gain", -3.0); }, true, 0, 1, 0},
        // A radiator not built before: the build waits for it.
        {"component filter setting", [&] { systemById(3)->component(2)->set("filter_setting", 1); }, true, 0, 1, 0},
        {"routing port",
         [&] { manager->routingModel()->routingObject(0)->set("in_port_id", QStringLiteral("component.2")); }, true, 0,
         1, 0},
        {"coherent threshold", [&] { scenario()->set("coherent_threshold", 80.0); }, true, 0, 1, 0},
        {"temperature", [&] { scenario()->set("temperature", 25.0); }, false, 0, 0, 0},
        {"scenario name", [&] { scenario()->set("name", "Hall"); }, false, 0, 0, 0},
        {"same voltage written", [&] { scenario()->set("system_input_voltage", DefaultVoltage); }, false, 0, 0, 0},
        {"same voltage signalled", [&] { emit scenario()->somethingChanged("system_input_voltage"); }, false, 0, 0, 0},
        {"other voltage", [&] { scenario()->set("system_input_voltage", 4.0); }, true, 1, 1, 0},
        {"same spectrum signalled", [&] { emit scenario()->somethingChanged("excitation_spectrum"); }, false, 0, 0, 0},
        {"other spectrum", [&] { scenario()->set("excitation_spectrum", 2); }, true, 1, 1, 0},
        {"active twice",
         [&] {
             engine->setActive(true);
             engine->setActive(true);
         },
         false, 1, 0, 0},
        {"same band twice",
         [&] {
             engine->setFreqBand({100.0, 125.0});
             engine->setFreqBand({100.0, 125.0});
         },
         false, 0, 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy input(engine.get(), &Simulation::inputSignalChanged);
        QSignalSpy system(engine.get(), &Simulation::audioSystemChanged);
        QSignalSpy band(engine.get(), &Simulation::frequencyBandChanged);
        const std::vector<std::uint64_t> before = speakerIds();
        c.change();
        if (c.rebuilt) {
            ASSERT_TRUE(waitForSystem());
        } else {
            EXPECT_FALSE(engine->isBuilding());
            // A build from kept radiators ends at once and is announced by the next round of the event loop.
            TestSupport::drainDeferredDeletes();
        }
        EXPECT_EQ(speakerIds() != before, c.rebuilt);
        EXPECT_EQ(input.count(), c.inputSignalChanged);
        EXPECT_EQ(system.count(), c.audioSystemChanged);
        EXPECT_EQ(band.count(), c.frequencyBandChanged);
    }
    EXPECT_EQ(engine->frequencyBand(), QVector<double>({100.0, 125.0}));
    EXPECT_TRUE(engine->isActive());
    EXPECT_EQ(engine->inputVoltage(), 4.0);
    EXPECT_EQ(engine->inputSpectrum(), &scenario()->excitationSpectra().spectrum(2));
    EXPECT_EQ(engine->currentSystem().first.coherentThreshold, 80.0 * 6.283185307179586);
}

// A threshold that reads as no finite number (text "nan" or "inf" in a damaged project) summed every bin by pressure,
// while the scenario dialog showed its lowest frequency: it counts as not a number.
TEST_F(SimulationTest, AThresholdThatIsNoFiniteNumberIsZero)
{
    addLeftAndRight();
    startEngine();
    const struct
    {
        const char *name;
        QVariant stored;
        double threshold;
    } cases[] = {
        {"nan", QStringLiteral("nan"), 0.0},
        {"inf", QStringLiteral("inf"), 0.0},
        {"-inf", QStringLiteral("-inf"), 0.0},
        {"real infinity", std::numeric_limits<double>::infinity(), 0.0},
        {"words", QStringLiteral("fifty"), 0.0},
        {"number", 80.0, 80.0 * 6.283185307179586},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scenario()->set("coherent_threshold", c.stored);
        ASSERT_TRUE(waitForSystem());
        EXPECT_EQ(engine->currentSystem().first.coherentThreshold, c.threshold);
    }
}

TEST_F(SimulationTest, TwoQuickTriggersAnnounceOnlyTheSecondBuild)
{
    addLeftAndRight();
    startEngine();
    QSignalSpy system(engine.get(), &Simulation::audioSystemChanged);
    systemById(4)->set("ls.pos_x", 1.0);
    systemById(4)->set("ls.pos_x", 2.0);
    // Both built at once from kept radiators; neither is in place before the event loop announces it.
    EXPECT_FALSE(engine->isBuilding());
    EXPECT_EQ(speakerOf(4).transformation.translation.x, 6.0);
    ASSERT_TRUE(waitForSystem());
    // Whatever else the event loop runs, no further build ends.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(system.count(), 1);
    EXPECT_EQ(speakerOf(4).transformation.translation.x, 2.0);
}

TEST_F(SimulationTest, QueriesMadeDuringABuildAreCancelled)
{
    addLeftAndRight();
    startEngine();
    const auto countSpeakers = [this] {
        return engine->withAudioSystem<int>([](const AudioSystem &system) {
            return QtConcurrent::run([system] { return int(system.speakers.size()); });
        });
    };
    // A radiator not built before keeps the build running; the second change supersedes the first.
    systemById(4)->component(0)->set("filter_setting", 1);
    systemById(3)->set("ls.is_mute", true);
    ASSERT_TRUE(engine->isBuilding());
    EXPECT_TRUE(engine->getAudioSystem().isCanceled());
    const QFuture<int> during = countSpeakers();
    // Decided on the next turn of the event loop, before the build ends.
    EXPECT_FALSE(during.isFinished());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return during.isFinished(); }, TestSupport::WillHappenMs));
    EXPECT_TRUE(during.isCanceled());
    EXPECT_EQ(during.resultCount(), 0);

    ASSERT_TRUE(waitForSystem());
    const QFuture<AudioSystem> copy = engine->getAudioSystem();
    ASSERT_FALSE(copy.isCanceled());
    EXPECT_EQ(copy.result().speakers.size(), 1u);
    const QFuture<int> after = countSpeakers();
    // The query's continuation runs in this thread's event loop: wait through it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return after.isFinished(); }, TestSupport::WillHappenMs));
    ASSERT_FALSE(after.isCanceled());
    EXPECT_EQ(after.result(), 1);
}

TEST_F(SimulationTest, MutedSystemsGetNoSpeaker)
{
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    addSystems({{3, "Left", "LA", {{"FR"}, {"A"}}}, {4, "Right", "SA", {{"A"}}, {}, 0.0, 0.0, true}});
    LogCapture log;
    startEngine();
    EXPECT_TRUE(log.contains(QtDebugMsg, "Skipping muted speaker \"Right\"")) << log.texts().join('\n').toStdString();
    EXPECT_EQ(engine->currentSystem().second.keys(), QList<const LoudspeakerSystemObject *>({systemById(3)}));
    EXPECT_EQ(engine->currentSystem().first.speakers.size(), 1u);
    EXPECT_EQ(engine->ampGainForLss(systemById(4)), 0.0);
}

TEST_F(SimulationTest, SystemsThatCannotSoundGetAnEmptySpeakerWhileTheOthersBuild)
{
    const struct
    {
        const char *name;
        QString type;
        QVector<C> components;
        QString clusterSetup;
        QtMsgType level;
        QString message;
    } cases[] = {
        {"unknown component type",
         "SA",
         {{"ZZ"}},
         {},
         QtWarningMsg,
         "Description for component type id \"ZZ\" is not found!"},
        {"filter setting -1",
         "SA",
         {{"A", -1}},
         {},
         QtWarningMsg,
         "Reference to non-existant filterSetting -1 encountered"},
        {"filter setting past the list",
         "SA",
         {{"A", 2}},
         {},
         QtWarningMsg,
         "Reference to non-existant filterSetting 2 encountered"},
        {"unknown type after a good one",
         "LA",
         {{"FR"}, {"A"}, {"ZZ"}},
         {},
         QtWarningMsg,
         "Description for component type id \"ZZ\" is not found!"},
        // Nothing to wait for: the build must still end.
        {"only its frame", "LA", {{"FR"}}, {}, QtWarningMsg, {}},
        {"no components", "LA", {}, {}, QtWarningMsg, {}},
        // A setup of one element gives one transformation for two components.
        {"more components than its setup places",
         "CB",
         {{"B"}, {"B"}},
         "one",
         QtWarningMsg,
         "Loudspeaker system \"Right\" has 2 components but 1 transformations"},
        {"unknown cluster setup",
         "CB",
         {{"B"}},
         "nope",
         QtCriticalMsg,
         "ClusterSetup for \"Right\" couldn't be identified"},
        // Its definition's measurement is missing from the archive.
        {"radiators that cannot be built",
         "SM",
         {{"M"}},
         {},
         QtWarningMsg,
         "The radiators of loudspeaker system \"Right\" could not be built; it stays silent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        exec("DELETE FROM routing; DELETE FROM line_array_component; DELETE FROM device_loudspeaker_system; "
             "DELETE FROM device WHERE id > 1; DELETE FROM dsp");
        addLeftAndRight(c.components, c.type);
        systemById(4)->set("ls.cluster_setup", c.clusterSetup.isEmpty() ? QVariant() : QVariant(c.clusterSetup));
        LogCapture log;
        startEngine();
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(log.contains(c.level, c.message)) << log.texts().join('\n').toStdString();
        }
        EXPECT_TRUE(speakerOf(4).radiators.empty());
        EXPECT_EQ(engine->ampGainForLss(systemById(4)), 0.0);
        EXPECT_EQ(speakerOf(3).radiators.size(), 2u);
        EXPECT_NEAR(engine->ampGainForLss(systemById(3)), FlatMaxGain, 1e-4);
        EXPECT_EQ(engine->currentSystem().first.speakers.size(), 2u);
    }
}

TEST_F(SimulationTest, SpeakerTakesItsComponentsPlacesGainsAndItsSystemsPlacement)
{
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    addSystems({{3, "Left", "LA", {{"FR"}, {"A", 0, 0.0}, {"A", 1, -6.0}}, {1.5f, -2.0f, 7.0f}, 90.0, -3.0}});
    startEngine();
    const AudioSystem::Speaker speaker = speakerOf(3);
    ASSERT_EQ(speaker.radiators.size(), 2u);
    const auto *upper = dynamic_cast<const CompositeRadiator *>(speaker.radiators[0].get());
    const auto *lower = dynamic_cast<const CompositeRadiator *>(speaker.radiators[1].get());
    ASSERT_TRUE(upper && lower);
    // The frame hangs at the origin; each A hangs at the pivot of the one above: 0.1 m below the frame, then 0.5 m
    // below the first A. Taking the frame's transformation for the first A would put it at the origin.
    EXPECT_DOUBLE_EQ(upper->transformation.translation.z, -0.1);
    EXPECT_DOUBLE_EQ(lower->transformation.translation.z, -0.6);
    EXPECT_EQ(upper->normalizeGain(), 1.0);
    EXPECT_NEAR(lower->normalizeGain(), 0.501187, 1e-6);
    // The smaller of the two maximum gains: the uncut one.
    EXPECT_NEAR(20.0 * std::log10(speaker.amplifierGain), FlatMaxGain, 1e-4);
    EXPECT_NEAR(engine->ampGainForLss(systemById(3)), FlatMaxGain, 1e-4);
    EXPECT_NEAR(speaker.normalizeGain, 0.707946, 1e-6);
    EXPECT_EQ(speaker.transformation.translation.x, 1.5);
    EXPECT_EQ(speaker.transformation.translation.y, -2.0);
    EXPECT_EQ(speaker.transformation.translation.z, 7.0);
    // Turned by 90 degrees about the vertical: the project's x axis is the speaker's y axis.
    const Point x = speaker.transformation.rotate({1.0, 0.0, 0.0});
    EXPECT_NEAR(x.x, 0.0, 1e-15);
    EXPECT_NEAR(x.y, 1.0, 1e-15);
    EXPECT_NEAR(x.z, 0.0, 1e-15);

    // With the cut alone the amplifier may drive 6 dB harder.
    systemById(3)->component(1)->set("filter_setting", 1);
    ASSERT_TRUE(waitForSystem());
    EXPECT_NEAR(engine->ampGainForLss(systemById(3)), CutMaxGain, 1e-4);
}

TEST_F(SimulationTest, SystemDeletedBeforeItsSpeakerIsMadeGetsAnEmptySpeaker)
{
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    addSystems({{3, "Left", "LA", {{"FR"}, {"A"}}}, {4, "Right", "SB", {{"B"}}}});
    // The engine's first build has started the radiator builds; a second build waits for them too.
    engine = std::make_unique<Simulation>(manager.get());
    const LoudspeakerSystemObject *right = systemById(4);
    const QFuture<Simulation::ExtendedAudioSystem> build = engine->buildSimSystemFromModel();
    ASSERT_FALSE(build.isFinished());
    // The row goes; the object is deleted before the event loop hands the radiators to the speaker.
    exec("DELETE FROM routing WHERE in_device_id = 4; DELETE FROM line_array_component WHERE device_id = 4; "
         "DELETE FROM device_loudspeaker_system WHERE device_id = 4; DELETE FROM device WHERE id = 4");
    devices()->updateCache();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(devices()->rowById(4), -1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return build.isFinished(); }, TestSupport::WillHappenMs));
    ASSERT_FALSE(build.isCanceled());
    const Simulation::SpeakerHash speakers = build.result().second;
    ASSERT_EQ(speakers.size(), 2);
    EXPECT_TRUE(speakers.value(right).radiators.empty());
    EXPECT_EQ(speakers.value(systemById(3)).radiators.size(), 1u);
}

TEST_F(SimulationTest, MatrixChainHoldsItsActiveEqsThenItsActiveFilters)
{
    using namespace TuvTags;
    const auto *matrix = qobject_cast<VirtualMatrixObject *>(devices()->deviceObject(devices()->rowById(1)));
    ASSERT_NE(matrix, nullptr);
    DevicePreset *preset = matrix->presetObject()->preset();
    TreeItem *input = preset->itemForAddress({Device, Input, 0});
    ASSERT_NE(input, nullptr);
    const auto addEq = [&](double gain, bool active) {
        TreeItem *eq = input->createChild(Eq);
        eq->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
        eq->setChildDataFromVariant(Frequency, 1000.0);
        eq->setChildDataFromVariant(Gain, gain);
        eq->setChildDataFromVariant(Quality, 1.0);
        eq->setChildDataFromVariant(Active, active);
    };
    addEq(6.0, true);
    // The matrix's own description has no filters under its input; one put there is still followed.
    auto *filter = new TreeItem(preset->presetDescription()->itemDescriptionByXmlTag(TuvTags::Filter), true);
    filter->setChildDataFromVariant(Filtertype, QStringLiteral("High Pass"));
    filter->setChildDataFromVariant(Characteristic, QStringLiteral("Butterworth"));
    filter->setChildDataFromVariant(Order, QStringLiteral("2"));
    filter->setChildDataFromVariant(Frequency, 1000.0);
    filter->setChildDataFromVariant(Active, true);
    input->addChild(filter);
    addEq(12.0, false);
    addEq(-3.0, true);

    const AudioSystem::DSP dsp = Simulation::buildVirtualMatrixDsp(matrix);
    ASSERT_EQ(dsp.outputFilters.size(), 1u);
    ASSERT_EQ(dsp.inputFilters.size(), 1u);
    const auto *chain = dynamic_cast<const SerialFilter *>(dsp.outputFilters.front().get());
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->filters.size(), 3u);
    const auto *first = dynamic_cast<const BiquadFilter *>(chain->filters[0].get());
    const auto *second = dynamic_cast<const BiquadFilter *>(chain->filters[1].get());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->gain(), 6.0);
    EXPECT_EQ(second->gain(), -3.0);
    EXPECT_NE(dynamic_cast<const IirFilter *>(chain->filters[2].get()), nullptr);
    // At 1 kHz: the two bells at their full gains, +6 and -3 dB, and the Butterworth high pass at its corner, -3.01 dB.
    const double omega = 2.0 * M_PI * 1000.0;
    EXPECT_NEAR(std::abs(chain->valueAt(omega)), std::pow(10.0, 3.0 / 20.0) / std::sqrt(2.0), 1e-9);
    const auto *through = dynamic_cast<const BypassFilter *>(dsp.inputFilters.front().get());
    ASSERT_NE(through, nullptr);
    EXPECT_EQ(through->valueAt(omega), std::complex<double>(1.0, 0.0));
}

TEST_F(SimulationTest, AllSystemsMutedGivesTheDefaultSystemAtOnce)
{
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    addSystems({{3, "Left", "LA", {{"FR"}, {"A"}}, {}, 0.0, 0.0, true}});
    engine = std::make_unique<Simulation>(manager.get());
    // The matrix and the routing rows exist, but the build has nothing to wait for.
    EXPECT_FALSE(engine->isBuilding());
    ASSERT_TRUE(waitForSystem());
    const AudioSystem &system = engine->currentSystem().first;
    EXPECT_TRUE(system.speakers.empty());
    EXPECT_TRUE(system.dsps.empty());
    EXPECT_TRUE(system.connections.empty());
    EXPECT_TRUE(engine->currentSystem().second.isEmpty());
    EXPECT_EQ(system.inputSignalFilter->spectrum(), nullptr);
    EXPECT_DOUBLE_EQ(system.coherentThreshold, 1570.7963267948965);
}

TEST_F(SimulationTest, SpeakersAddByPressureUpToTheCoherenceThresholdAndByPowerAboveIt)
{
    // Two equal speakers at one place, and a listener 5 m in front of them.
    addSystems({{3, "One", "SA", {{"A"}}}, {4, "Two", "SA", {{"A"}}}});
    startEngine();
    const Point listener {5.0, 0.0, 4.0};
    const double omegas[] = {17 * OmegaStep, 50 * 6.283185307179586, 18 * OmegaStep};
    std::vector<double> both;
    for (double omega : omegas)
        both.push_back(levelAt(omega, listener));
    systemById(4)->set("ls.is_mute", true);
    ASSERT_TRUE(waitForSystem());
    // 20 log10 2 where the pressures add, 10 log10 2 where the powers add.
    const double expected[] = {6.020599913279624, 6.020599913279624, 3.010299956639812};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(omegas[i]);
        ASSERT_TRUE(std::isfinite(both[i]));
        EXPECT_NEAR(both[i] - levelAt(omegas[i], listener), expected[i], 1e-9);
    }
}

TEST_F(SimulationTest, RoutingRowsThatReachNoSimulatedDeviceAreSkippedWithTheirEnd)
{
    const struct
    {
        const char *name;
        QString row;
        QtMsgType level;
        QString message;
    } cases[] = {
        {"muted input", "1, 'vm.direct', 5, 'component.0'", QtDebugMsg,
         "Connection refers to non-existing or muted input device \"Muted\""},
        {"amplifier as input", "1, 'vm.direct', 2, 'component.0'", QtDebugMsg,
         "Connection refers to non-existing or muted input device \"Amp\""},
        {"unknown input", "1, 'vm.direct', 99, 'component.0'", QtDebugMsg,
         "Connection refers to non-existing or muted input device \"null\""},
        {"amplifier output", "2, 'hilevel.0', 4, 'component.0'", QtWarningMsg,
         "Connection refers to non-existing output device \"Amp\""},
        {"system output", "3, 'component.0', 4, 'component.0'", QtWarningMsg,
         "Connection refers to non-existing output device \"Left\""},
        {"unknown output", "99, 'vm.direct', 4, 'component.0'", QtWarningMsg,
         "Connection refers to non-existing output device \"null\""},
        // The input end is judged first.
        {"both ends bad", "99, 'vm.direct', 98, 'component.0'", QtDebugMsg,
         "Connection refers to non-existing or muted input device \"null\""},
        // A port the matrix no longer offers (a damaged or older project) leads nowhere.
        {"unknown output port", "1, 'vm.gone', 4, 'component.0'", QtWarningMsg,
         "Connection refers to an output port that its device does not offer \"vm.gone\""},
    };
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    exec("INSERT INTO device VALUES(2, 0, 'Amp', 1)");
    addSystems({{3, "Left", "SA", {{"A"}}}, {4, "Right", "SA", {{"A"}}}, {5, "Muted", "SA", {{"A"}}, {}, 0, 0, true}});
    startEngine();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows may name devices that do not exist.
        exec("PRAGMA foreign_keys=OFF");
        exec("DELETE FROM routing");
        exec("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, connection_type) VALUES("
             + c.row + ", 0)");
        exec("PRAGMA foreign_keys=ON");
        LogCapture log;
        manager->routingModel()->reload();
        ASSERT_TRUE(waitForSystem());
        EXPECT_TRUE(log.contains(c.level, c.message)) << log.texts().join('\n').toStdString();
        EXPECT_EQ(log.texts().filter("Connection refers").size(), 1);
        EXPECT_TRUE(engine->currentSystem().first.connections.empty());
        EXPECT_EQ(engine->currentSystem().first.speakers.size(), 2u);
        // The speakers still sound.
        double level = 0.0;
        EXPECT_NO_THROW(level = levelAt(2 * M_PI * 1000.0, {5.0, 0.0, 4.0}));
        EXPECT_TRUE(std::isfinite(level));
    }
}

TEST_F(SimulationTest, FirstRowIntoAnInputDefinesItsConnection)
{
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    exec("INSERT INTO device VALUES(6, 2, 'Second Matrix', NULL)");
    addSystems({{3, "Right", "SA", {{"A"}}}});
    exec("DELETE FROM routing");
    exec("INSERT INTO routing VALUES(20, 6, 'vm.direct', 3, 'component.0', 0)");
    exec("INSERT INTO routing VALUES(21, 1, 'vm.direct', 3, 'component.0', 0)");
    manager->routingModel()->reload();
    startEngine();
    const DeviceObject *first = devices()->deviceObject(devices()->rowById(1));
    const DeviceObject *second = devices()->deviceObject(devices()->rowById(6));
    ASSERT_TRUE(first && second);
    const AudioSystem::DSP dspFirst;
    const AudioSystem::DSP dspSecond;
    AudioSystem::Speaker right({std::make_shared<CompositeRadiator>()});
    PendingResult<AudioSystem::Speaker> ready;
    ready.complete(right);
    const Simulation::ExtendedAudioSystem result
        = engine->assembleAudioSystem({{systemById(3), ready.future()}}, {{first, dspFirst}, {second, dspSecond}});
    const std::map<AudioSystem::Input, AudioSystem::Output> expected {{right.input(0), dspSecond.output(0)}};
    EXPECT_EQ(result.first.connections, expected);
    EXPECT_EQ(result.first.dsps.size(), 2u);
    EXPECT_EQ(result.second.value(systemById(3)).id, right.id);
}

// One system that cannot be built must not freeze the prediction of the whole project at what it was before.
TEST_F(SimulationTest, ASystemWhoseRadiatorsCannotBeBuiltLeavesThePredictionGoing)
{
    addSystems(
        {{3, "Left", "SA", {{"A"}}}, {4, "Right", "SB", {{"B"}}}, {5, "Measured", "SM", {{"M"}}, {}, 0, 0, true}});
    startEngine();
    systemById(5)->set("ls.is_mute", false);
    ASSERT_TRUE(engine->isBuilding());
    ASSERT_TRUE(waitForSystem());
    EXPECT_EQ(engine->currentSystem().second.size(), 3);
    EXPECT_TRUE(speakerOf(5).radiators.empty());

    systemById(3)->set("ls.pos_x", 2.0);
    ASSERT_TRUE(waitForSystem());
    EXPECT_EQ(speakerOf(3).transformation.translation.x, 2.0);
    EXPECT_EQ(speakerOf(4).radiators.size(), 1u);
}

TEST_F(SimulationTest, ErrorsWhileABuildIsSetUpKeepThePreviousSystem)
{
    addLeftAndRight();
    startEngine();
    using namespace TuvTags;
    TreeItem *eq = nullptr;
    const struct
    {
        const char *name;
        std::function<void()> breakIt;
        QString message;
        std::function<void()> repair;
        int inputSignalChanged;
    } cases[] = {
        // The matrix's preset reaches the project, and the engine, once it has been quiet for a moment.
        {"illegal EQ type in the matrix",
         [&] {
             eq = addIllegalMatrixEq();
             ASSERT_ANY_THROW(QelAlgo::buildFilterFromEqItem(eq));
         },
         "Audio system could not be built, the previous one stays: Illegal Biquad Type",
         [&] { eq->setChildDataFromVariant(Active, false); }, 0},
        {"spectrum outside the catalogue", [&] { scenario()->set("excitation_spectrum", 99); },
         "the previous input signal stays", [&] { scenario()->set("excitation_spectrum", 1); }, 1},
        // Its archive has gone since the library was read.
        {"component whose radiator build cannot start",
         [&] {
             ASSERT_TRUE(QFile::remove(QDir(libraryFolder()).filePath("beta.wox")));
             systemById(4)->component(0)->set("component_type", "B");
         },
         "Audio system could not be built, the previous one stays",
         [&] { systemById(4)->component(0)->set("component_type", "A"); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint64_t> before = speakerIds();
        const QelAlgo::ExcitationSpectrum *spectrum = engine->inputSpectrum();
        QSignalSpy changed(engine.get(), &Simulation::audioSystemChanged);
        QSignalSpy input(engine.get(), &Simulation::inputSignalChanged);
        {
            LogCapture log;
            EXPECT_NO_THROW(c.breakIt());
            ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains(QtWarningMsg, c.message); }, TestSupport::WillHappenMs))
                << log.texts().join('\n').toStdString();
        }
        EXPECT_FALSE(engine->isBuilding());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(input.count(), 0);
        EXPECT_EQ(speakerIds(), before);
        EXPECT_EQ(engine->inputSpectrum(), spectrum);
        // The engine goes on with the next change.
        c.repair();
        ASSERT_TRUE(waitForSystem());
        EXPECT_EQ(input.count(), c.inputSignalChanged);
        EXPECT_EQ(engine->currentSystem().first.speakers.size(), 2u);
    }
}

// A curve that asked while the superseded build ran was refused; without a cue it would show nothing new until the
// next change, although the system in place answers again.
TEST_F(SimulationTest, QueriesRefusedDuringABuildWhoseSuccessorCannotBeSetUpAreCuedAgain)
{
    addLeftAndRight();
    startEngine();
    const std::vector<std::uint64_t> before = speakerIds();
    QSignalSpy changed(engine.get(), &Simulation::audioSystemChanged);
    // The radiator of a filter setting not built before waits for the pool.
    holdPool();
    systemById(4)->component(0)->set("filter_setting", 1);
    ASSERT_TRUE(engine->isBuilding());
    EXPECT_TRUE(engine->getAudioSystem().isCanceled());
    {
        LogCapture log;
        addIllegalMatrixEq();
        // As the preset's quiet time would.
        matrix()->presetObject()->syncToDb();
        EXPECT_TRUE(log.contains(QtWarningMsg, "Audio system could not be built, the previous one stays"))
            << log.texts().join('\n').toStdString();
    }
    releasePool();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return changed.count() > 0; }, TestSupport::WillHappenMs));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(engine->isBuilding());
    EXPECT_EQ(speakerIds(), before);
    const QFuture<AudioSystem> again = engine->getAudioSystem();
    ASSERT_FALSE(again.isCanceled());
    EXPECT_EQ(again.result().speakers.size(), 2u);
}

// Nobody asked during the build: its end without a successor announces nothing.
TEST_F(SimulationTest, ABuildEndingCancelledWithoutRefusedQueriesAnnouncesNothing)
{
    addLeftAndRight();
    startEngine();
    QSignalSpy changed(engine.get(), &Simulation::audioSystemChanged);
    holdPool();
    systemById(4)->component(0)->set("filter_setting", 1);
    ASSERT_TRUE(engine->isBuilding());
    LogCapture log;
    addIllegalMatrixEq();
    matrix()->presetObject()->syncToDb();
    releasePool();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains(QtDebugMsg, "Audio system is cancelled"); }));
    EXPECT_FALSE(engine->isBuilding());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SimulationTest, AProjectReadAgainBringsItsInputSignal)
{
    addLeftAndRight();
    startEngine();
    QSignalSpy input(engine.get(), &Simulation::inputSignalChanged);
    // Changed behind the models' back, as when a project file is read.
    exec("UPDATE scenario SET system_input_voltage = 10.0, excitation_spectrum = 0");
    manager->reloadModels();
    EXPECT_EQ(input.count(), 1);
    EXPECT_EQ(engine->inputVoltage(), 10.0);
    EXPECT_EQ(engine->inputSpectrum(), &scenario()->excitationSpectra().spectrum(0));
    ASSERT_TRUE(waitForSystem());
    EXPECT_TRUE(playsTheInputSpectrum(engine->currentSystem().first));
}

// A project file may hold a voltage no signal has: 0, a text (which reads as 0) or an infinity. The largest amplifier
// gain would be infinite or zero for it, and every level of the maps and spectra not a number.
TEST_F(SimulationTest, AProjectWithAnUnusableInputVoltageKeepsTheInputSignal)
{
    addLeftAndRight();
    startEngine();
    for (const char *stored : {"0.0", "'none'", "9e999"}) {
        SCOPED_TRACE(stored);
        exec(QStringLiteral("UPDATE scenario SET system_input_voltage = %1").arg(QLatin1String(stored)));
        manager->reloadModels();
        ASSERT_TRUE(waitForSystem());
        EXPECT_EQ(engine->inputVoltage(), DefaultVoltage);
        EXPECT_NEAR(engine->ampGainForLss(systemById(4)), FlatMaxGain, 1e-4);
        const double level = levelAt(100 * OmegaStep, {5.0, 0.0, 4.0});
        EXPECT_TRUE(std::isfinite(level)) << level;
    }
}

TEST_F(SimulationTest, ASupersededBuildIsNotAssembled)
{
    addLeftAndRight();
    LogCapture log;
    // The first build waits for its radiators while every device object is replaced.
    engine = std::make_unique<Simulation>(manager.get());
    ASSERT_TRUE(engine->isBuilding());
    manager->reloadModels();
    ASSERT_TRUE(waitForSystem());
    TestSupport::drainDeferredDeletes();
    // Assembling the first build would have met the routing rows' new device objects, none of them its own.
    EXPECT_FALSE(log.contains("Connection refers")) << log.texts().join('\n').toStdString();
    QList<const LoudspeakerSystemObject *> systems = engine->currentSystem().second.keys();
    std::sort(systems.begin(), systems.end());
    QList<const LoudspeakerSystemObject *> expected {systemById(3), systemById(4)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(systems, expected);
    EXPECT_EQ(engine->currentSystem().first.connections.size(), 3u);
}

TEST_F(SimulationTest, RebuildFromKeptRadiatorsEqualsAFreshBuild)
{
    addLeftAndRight({{"FR"}, {"A", 0, 0.0}, {"A", 1, -2.0}}, "LA");
    startEngine();
    // Moving a system and back builds from kept radiators and gains.
    systemById(3)->set("ls.pos_x", 3.0);
    ASSERT_TRUE(waitForSystem());
    systemById(3)->set("ls.pos_x", 0.0);
    ASSERT_TRUE(waitForSystem());
    const AudioSystem kept = engine->currentSystem().first;
    const double keptGain = engine->ampGainForLss(systemById(4));

    engine = std::make_unique<Simulation>(manager.get());
    ASSERT_TRUE(waitForSystem());
    const AudioSystem fresh = engine->currentSystem().first;
    EXPECT_EQ(engine->ampGainForLss(systemById(4)), keptGain);
    const std::vector<double> omegas {5 * OmegaStep, 100 * OmegaStep, 2000 * OmegaStep};
    for (const Point &p : {Point {5.0, 0.0, 4.0}, Point {3.0, -4.0, 1.2}, Point {-2.0, 7.0, 0.0}})
        EXPECT_EQ(kept.absFieldAt(omegas, p), fresh.absFieldAt(omegas, p));
}

TEST_F(SimulationTest, ALibraryChangeDropsTheKeptRadiators)
{
    addLeftAndRight();
    startEngine();
    ASSERT_NEAR(engine->ampGainForLss(systemById(4)), FlatMaxGain, 1e-4);
    // Version 2 of "alpha": A's piston takes twice the power.
    using W = WoxArchiveWriter;
    W alpha;
    alpha.addCabinet();
    alpha.addSpk("w.spk", {W::constantChannel(1.0f)});
    QJsonObject piston = W::pistonElement("w.spk", {"bypass", "cut6"});
    piston.insert("max_power_aes", 1000.0);
    QJsonObject document = W::definition(
        "alpha", {W::component("A", {piston}, {"flat", "cut"})},
        {QJsonObject {{"filter_id", "cut6"}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 0}}}, {},
        {W::frame("FR")}, {system("LA", 0, {"A"}, {"FR"}), system("SA", 2, {"A"})});
    document.insert("version", 2);
    document.insert("vendor_id", 1);
    alpha.setDocument(document);
    const QString source = path("alpha-2.wox");
    ASSERT_TRUE(alpha.write(source));
    QSignalSpy reset(library.get(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(library->importWox(source, "alpha"));
    ASSERT_EQ(reset.count(), 1);
    ASSERT_TRUE(waitForSystem());
    EXPECT_NEAR(engine->ampGainForLss(systemById(4)), FlatMaxGain + 10.0 * std::log10(2.0), 1e-4);
}

// A new version of an installed definition with the same element but other measured data: the speaker that the
// rebuild makes sounds as the new data say, although the system being replaced still holds what the old version's
// data made. Per case: the element of component "D" and the entries its data need, at a level scale.
struct ReinstallCase
{
    const char *name;
    std::function<QJsonObject(WoxArchiveWriter &writer, float scale)> element;
    // The measurements of the definition.
    QJsonArray measurements;
};

void PrintTo(const ReinstallCase &c, std::ostream *os)
{
    *os << c.name;
}

class SimulationReinstallTest : public SimulationTest, public ::testing::WithParamInterface<ReinstallCase>
{
protected:
    // Version `version` of definition "delta" with every data entry scaled and its element rated for `power` watts,
    // imported as the designer imports it.
    void importDelta(int version, float scale, double power = 500.0)
    {
        using W = WoxArchiveWriter;
        W delta;
        delta.addCabinet();
        QJsonObject element = GetParam().element(delta, scale);
        element.insert("max_power_aes", power);
        QJsonObject document = W::definition("delta", {W::component("D", {element}, {"flat"})}, {},
                                             GetParam().measurements, {}, {system("SD", 2, {"D"})});
        document.insert("version", version);
        document.insert("vendor_id", 1);
        delta.setDocument(document);
        const QString source = path(QStringLiteral("delta-%1.wox").arg(version));
        ASSERT_TRUE(delta.write(source));
        ASSERT_TRUE(library->importWox(source, "delta"));
    }
};

const ReinstallCase ReinstallCases[] = {
    {"PistonSpectrum",
     [](WoxArchiveWriter &w, float scale) {
         w.addSpk("d.spk", {WoxArchiveWriter::constantChannel(scale)});
         return WoxArchiveWriter::pistonElement("d.spk", {"bypass"});
     },
     {}},
    {"MeasuredBalloon",
     [](WoxArchiveWriter &w, float scale) {
         w.addQuarterBalloon45("bal", [scale](int, int, int) { return std::complex<float>(scale, 0.0f); });
         return WoxArchiveWriter::measuredElement("bal", {"bypass"});
     },
     {WoxArchiveWriter::perAngleMeasurement("bal", "bal", "quarter")}},
};

TEST_P(SimulationReinstallTest, ARebuildAfterANewVersionTakesItsData)
{
    importDelta(1, 1.0f);
    addSystems({{5, "Delta", "SD", {{"D"}}}});
    startEngine();
    const Point onAxis {5.0, 0.0, 4.0};
    // 6 kHz, a bin of the definitions' grid where the piston's correction is not limited.
    const double omega = 2048 * OmegaStep;
    const double before = levelAt(omega, onAxis);
    ASSERT_TRUE(std::isfinite(before));

    importDelta(2, 2.0f);
    ASSERT_TRUE(waitForSystem());
    EXPECT_NEAR(levelAt(omega, onAxis) - before, 20.0 * std::log10(2.0), 1e-3);
}

TEST_P(SimulationReinstallTest, ANewVersionInstalledWhileTheOldOneIsBuiltTakesItsOwnGain)
{
    importDelta(1, 1.0f, 500.0);
    addSystems({{5, "Delta", "SD", {{"D"}}}});
    // One pool thread, held: the old version's data are read, and its speaker made, before the new version's.
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    const auto restoreThreads = qScopeGuard([threads] { QThreadPool::globalInstance()->setMaxThreadCount(threads); });
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    holdPool();
    engine = std::make_unique<Simulation>(manager.get());
    ASSERT_TRUE(engine->isBuilding());
    importDelta(2, 1.0f, 2000.0);
    releasePool();
    ASSERT_TRUE(waitForSystem());
    EXPECT_NEAR(engine->ampGainForLss(systemById(5)), FlatMaxGain + 10.0 * std::log10(4.0), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Data, SimulationReinstallTest, ::testing::ValuesIn(ReinstallCases),
                         [](const ::testing::TestParamInfo<ReinstallCase> &info) { return info.param.name; });

} // namespace
