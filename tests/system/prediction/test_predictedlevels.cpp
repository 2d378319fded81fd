#include "simulationfixture.h"

#include "support/futurewait.h"

#include "algo/excitationspectrumfilter.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/presetobject.h"
#include "system/model/virtualmatrixobject.h"
#include "system/prediction/dinfrequencyband.h"

#include <cmath>

// Levels the engine predicts, checked against what a single piston and simple edits give by hand: the answers a
// designer reads off the spectra and maps.
namespace {

using Curve = QVector<QPointF>;

const double SixDb = 20.0 * std::log10(2.0); // a doubled pressure or distance
const int MapBandIndex = 12; // of the third-octave bands: 355 Hz to 447 Hz

class PredictedLevelsTest : public SimulationFixture
{
protected:
    // One single A at (0, 0, 4), turned by dirPhi degrees, fed from the matrix.
    void addOneSource(double dirPhi = 0.0)
    {
        exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
        addSystems({{3, "Source", "SA", {{"A"}}, QVector3D(0.0f, 0.0f, 4.0f), dirPhi}});
    }

    void startActive()
    {
        startEngine();
        engine->setActive(true);
        engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Third, MapBandIndex));
    }

    // The level at each frequency at a point, as the spectrum of a listener position gets it.
    QVector<double> levelsAt(const QVector3D &p, const QVector<double> &frequencies) const
    {
        const QFuture<Curve> curve = engine->computeFrequencyResponse(p, frequencies);
        QVector<double> levels;
        if (!TestSupport::waitForFuture(curve) || curve.isCanceled() || curve.resultCount() == 0) {
            ADD_FAILURE() << "no response";
            return levels;
        }
        for (const QPointF &point : curve.result())
            levels.append(point.y());
        return levels;
    }

    // The map's values at the points, for the band set.
    QVector<double> mapAt(const QVector<QVector3D> &points) const
    {
        const QFuture<double> map = engine->computeFieldForSelectedBand(points);
        if (!TestSupport::waitForFuture(map) || map.isCanceled() || map.resultCount() != points.size()) {
            ADD_FAILURE() << "no map";
            return {};
        }
        return map.results().toVector();
    }

    // The level of the map's band in the band spectrum of a position.
    double bandLevelAt(const QVector3D &p) const
    {
        const QFuture<Curve> curve = engine->computeFrequencyResponseForBands(p, DinFrequencyBand::Third);
        if (!TestSupport::waitForFuture(curve) || curve.isCanceled() || curve.resultCount() == 0) {
            ADD_FAILURE() << "no band response";
            return 0.0;
        }
        return curve.result().value(2 * MapBandIndex).y();
    }

    VirtualMatrixObject *matrix() const
    {
        return qobject_cast<VirtualMatrixObject *>(devices()->deviceObject(devices()->rowById(1)));
    }
};

struct AxisCase
{
    const char *name;
    double dirPhi; // degrees
};

class PredictedLevelsAxisTest : public PredictedLevelsTest, public ::testing::WithParamInterface<AxisCase>
{
};

// On its axis, 1 m, 2 m and 4 m away, a source is 6.02 dB quieter per doubled distance, in the spectra as in the map;
// and the axis is where it points: at 8 kHz the piston of 0.1 m beams, so 90 degrees off it the level is far lower.
TEST_P(PredictedLevelsAxisTest, OnItsAxisASourceFallsBySixDbPerDoubledDistance)
{
    const double phi = GetParam().dirPhi * M_PI / 180.0;
    addOneSource(GetParam().dirPhi);
    startActive();
    // Its direction on the floor plan, as the top view draws it.
    const QVector3D axis(float(std::cos(phi)), float(-std::sin(phi)), 0.0f);
    const QVector3D side(-axis.y(), axis.x(), 0.0f);
    const QVector3D centre(0.0f, 0.0f, 4.0f);
    const QVector<double> frequencies {125.0, 1000.0, 8000.0};
    const QVector<double> at1 = levelsAt(centre + axis, frequencies);
    const QVector<double> at2 = levelsAt(centre + 2.0f * axis, frequencies);
    const QVector<double> at4 = levelsAt(centre + 4.0f * axis, frequencies);
    const QVector<double> off = levelsAt(centre + 2.0f * side, frequencies);
    ASSERT_EQ(at1.size(), 3);
    ASSERT_EQ(at2.size(), 3);
    ASSERT_EQ(at4.size(), 3);
    ASSERT_EQ(off.size(), 3);
    for (int i = 0; i < frequencies.size(); ++i) {
        SCOPED_TRACE(frequencies.at(i));
        ASSERT_TRUE(std::isfinite(at1.at(i)));
        EXPECT_NEAR(at1.at(i) - at2.at(i), SixDb, 1e-3);
        EXPECT_NEAR(at2.at(i) - at4.at(i), SixDb, 1e-3);
    }
    EXPECT_GT(at2.at(2) - off.at(2), 10.0);

    const QVector<double> map = mapAt({centre + axis, centre + 2.0f * axis, centre + 4.0f * axis});
    ASSERT_EQ(map.size(), 3);
    EXPECT_NEAR(map.at(0) - map.at(1), SixDb, 1e-3);
    EXPECT_NEAR(map.at(1) - map.at(2), SixDb, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Directions, PredictedLevelsAxisTest,
                         ::testing::Values(AxisCase {"along_x", 0.0}, AxisCase {"turned_45", 45.0},
                                           AxisCase {"turned_minus_135", -135.0}),
                         [](const testing::TestParamInfo<AxisCase> &info) { return std::string(info.param.name); });

// The map's value at a point is the level of its band in the band spectrum at that point.
TEST_F(PredictedLevelsTest, TheMapAtAPointIsTheBandLevelOfItsSpectrum)
{
    addOneSource(30.0);
    startActive();
    const QVector<QVector3D> points {{1.0f, 0.0f, 1.2f}, {3.5f, -2.0f, 1.2f}, {-2.0f, 5.0f, 1.7f}, {10.0f, 1.0f, 4.0f}};
    const QVector<double> map = mapAt(points);
    ASSERT_EQ(map.size(), points.size());
    for (int i = 0; i < points.size(); ++i) {
        const double band = bandLevelAt(points.at(i));
        ASSERT_TRUE(std::isfinite(band));
        EXPECT_NEAR(map.at(i), band, 1e-6) << "point " << i;
    }
}

// Asked again after an edit, the spectrum and the map show the edit by its own amount, never the level before it.
TEST_F(PredictedLevelsTest, SpectraAndMapsAskedAfterAnEditShowIt)
{
    addOneSource();
    startActive();
    const QVector3D listener(2.0f, 0.0f, 4.0f);
    const QVector<double> frequencies {100.0, 1000.0};
    const QVector<double> before = levelsAt(listener, frequencies);
    const QVector<double> mapBefore = mapAt({listener});
    ASSERT_EQ(before.size(), 2);
    ASSERT_EQ(mapBefore.size(), 1);

    const auto expectShift = [&](const char *edit, double shift) {
        SCOPED_TRACE(edit);
        ASSERT_TRUE(waitForSystem());
        const QVector<double> after = levelsAt(listener, frequencies);
        ASSERT_EQ(after.size(), 2);
        for (int i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR(after.at(i) - before.at(i), shift, 1e-3) << frequencies.at(i) << " Hz";
        const QVector<double> map = mapAt({listener});
        ASSERT_EQ(map.size(), 1);
        EXPECT_NEAR(map.at(0) - mapBefore.at(0), shift, 1e-3);
    };

    systemById(3)->set("ls.gain", 6.0);
    expectShift("system gain +6 dB", 6.0);
    systemById(3)->component(0)->set("gain", -6.0);
    expectShift("component gain -6 dB", 0.0);
    systemById(3)->set("ls.pos_x", -2.0);
    expectShift("source moved to twice the distance", -SixDb);
    systemById(3)->set("ls.pos_x", 0.0);
    expectShift("source moved back", 0.0);
}

// A bell of the matrix lifts what it feeds at its frequency by its gain, and a changed gain shows at once.
TEST_F(PredictedLevelsTest, AMatrixEqShowsItsGainAndItsChangedGain)
{
    using namespace TuvTags;
    addOneSource();
    startActive();
    const QVector3D listener(2.0f, 0.0f, 4.0f);
    const QVector<double> before = levelsAt(listener, {1000.0});
    ASSERT_EQ(before.size(), 1);

    TreeItem *eq
        = matrix()->presetObject()->preset()->itemForAddress({TuvTags::Device, 0, TuvTags::Input, 0})->createChild(Eq);
    eq->setChildDataFromVariant(Eqtype, QStringLiteral("Bell"));
    eq->setChildDataFromVariant(Frequency, 1000.0);
    eq->setChildDataFromVariant(Quality, 1.0);
    eq->setChildDataFromVariant(Gain, 6.0);
    eq->setChildDataFromVariant(Active, true);
    matrix()->presetObject()->syncToDb();
    ASSERT_TRUE(waitForSystem());
    const QVector<double> lifted = levelsAt(listener, {1000.0});
    ASSERT_EQ(lifted.size(), 1);
    EXPECT_NEAR(lifted.at(0) - before.at(0), 6.0, 1e-3);

    eq->setChildDataFromVariant(Gain, -3.0);
    matrix()->presetObject()->syncToDb();
    ASSERT_TRUE(waitForSystem());
    const QVector<double> cut = levelsAt(listener, {1000.0});
    ASSERT_EQ(cut.size(), 1);
    EXPECT_NEAR(cut.at(0) - before.at(0), -3.0, 1e-3);
}

// 1 m in front of it a source gives what its measurement says there, raised by its amplifier gain and weighted by the
// input signal. Its element is measured flat at 1 Pa per volt every 1500 Hz: at the measured frequencies the level is
// the measured one; below the first of them, where nothing was measured, it is never louder than the measurement.
TEST_F(PredictedLevelsTest, OneMetreOnItsAxisASourceGivesItsMeasuredResponse)
{
    addOneSource();
    startActive();
    const QVector<double> measured {1500.0, 4500.0, 6000.0};
    const QVector<double> below {30.0, 100.0, 1000.0, 1400.0};
    const QVector<double> frequencies = measured + below;
    const QVector<double> levels = levelsAt(QVector3D(1.0f, 0.0f, 4.0f), frequencies);
    ASSERT_EQ(levels.size(), frequencies.size());
    const double amplifierGain = engine->ampGainForLss(systemById(3));
    ASSERT_GT(amplifierGain, 0.0);
    const QelAlgo::AudioSystem &system = engine->currentSystem().first;
    for (int i = 0; i < frequencies.size(); ++i) {
        SCOPED_TRACE(frequencies.at(i));
        const double input = std::abs(system.inputSignalFilter->valueAt(2.0 * M_PI * frequencies.at(i)));
        const double fromMeasurement = amplifierGain + 20.0 * std::log10(input / 2e-5);
        ASSERT_TRUE(std::isfinite(levels.at(i)));
        if (i < measured.size())
            EXPECT_NEAR(levels.at(i), fromMeasurement, 0.01);
        else
            EXPECT_LE(levels.at(i), fromMeasurement + 0.01);
    }
}

// An auto EQ lifts where its listener hears less: 90 degrees off the axis of a piston of 0.1 m the highs fall away, so
// its curve there lifts the highs far more than that of a listener on the axis.
TEST_F(PredictedLevelsTest, AutoEqLiftsWhatItsListenerHearsLess)
{
    addOneSource();
    startEngine();
    const auto curveAt = [&](int id, const QVector3D &pos) {
        exec(QStringLiteral("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, pos_z, colour) "
                            "VALUES(%1, 'Listener %1', 0, 0, %2, %3, %4, '#ff0000')")
                 .arg(id)
                 .arg(double(pos.x()))
                 .arg(double(pos.y()))
                 .arg(double(pos.z())));
        ListenerObjectsModel *listeners = manager->listenerObjectsModel();
        listeners->updateCache();
        AutoEqsModel *eqs = manager->autoEqsModel();
        AutoEqObject *eq = eqs->autoEqObject(
            eqs->rowById(eqs->addEqForListenerObject(listeners->listenerObject(listeners->rowById(id)))));
        eq->set("max_boost_db", 24.0);
        const QFuture<Simulation::ModelCurve> request = engine->computeAutoEqModelCurve(eq);
        if (!TestSupport::waitForFuture(request) || request.isCanceled() || request.result().first.size() != 8193) {
            ADD_FAILURE() << "no curve";
            return QVector<double>(8193, 1.0);
        }
        return request.result().first;
    };
    const QVector<double> onAxis = curveAt(7, QVector3D(4.0f, 0.0f, 4.0f));
    const QVector<double> offAxis = curveAt(8, QVector3D(0.0f, 4.0f, 4.0f));
    const auto db = [](const QVector<double> &curve, double hz) {
        return 20.0 * std::log10(curve.at(int(std::lround(hz / (48000.0 / 16384.0)))));
    };
    // Both curves share the target; what the off-axis one lifts more grows with the frequency.
    const auto moreLift = [&](double hz) { return db(offAxis, hz) - db(onAxis, hz); };
    EXPECT_GT(moreLift(10000.0), 10.0);
    EXPECT_GT(moreLift(10000.0), moreLift(3000.0));
    EXPECT_GT(moreLift(3000.0), moreLift(1000.0));
}

// Two equal sources on one axis, one 1.715 m behind the other, summed as pressures: at 100 Hz their paths differ by
// half a wavelength and they cancel but for their different distances, at 200 Hz by a whole one and they add.
TEST_F(PredictedLevelsTest, TwoSourcesOnOneAxisInterfereByTheirPathDifference)
{
    exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
    addSystems({{3, "Front", "SA", {{"A"}}, QVector3D(1.715f, 0.0f, 4.0f)}, {4, "Back", "SA", {{"A"}}}});
    manager->scenario()->set("coherent_threshold", 1000.0);
    startActive();
    const QVector3D listener(20.0f, 0.0f, 4.0f);
    const QVector<double> frequencies {100.0, 200.0};
    const QVector<double> both = levelsAt(listener, frequencies);
    systemById(4)->set("ls.is_mute", true);
    ASSERT_TRUE(waitForSystem());
    const QVector<double> front = levelsAt(listener, frequencies);
    ASSERT_EQ(both.size(), 2);
    ASSERT_EQ(front.size(), 2);
    // Relative to the front source alone: 1 -/+ r1 / r2, the piston's phase following its path at 343 m/s.
    const double r1 = 20.0 - double(1.715f);
    const double r2 = 20.0;
    for (int i = 0; i < 2; ++i) {
        const double k = 2.0 * M_PI * frequencies.at(i) / 343.0;
        const double expected = 20.0 * std::log10(std::abs(1.0 + std::polar(r1 / r2, -k * (r2 - r1))));
        EXPECT_NEAR(both.at(i) - front.at(i), expected, 0.01) << frequencies.at(i) << " Hz";
    }
    EXPECT_LT(both.at(0) - front.at(0), -20.0);
    EXPECT_GT(both.at(1) - front.at(1), 5.0);
}

} // namespace
