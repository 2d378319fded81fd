/*
 * Checks the top view's tool bar control against a Simulation engine, without a plot. The fixture
 * builds the engine, a spy on its band signal and then the control, so that a signal sent during
 * the control's construction is counted too. The tests work the control through its combo boxes
 * and buttons and read the result back from the control, the engine or signal spies. Two
 * parameterised suites cover the band chosen when the band type changes, one by expected index and
 * one by switching there and back.
 */
#include "system/prediction/dinfrequencyband.h"
#include "system/views/topviewplotcontrol.h"

#include "system/prediction/simulationfixture.h"

#include <QComboBox>
#include <QPushButton>

namespace {

class TopViewPlotControlTest : public SimulationFixture
{
protected:
    void SetUp() override
    {
        SimulationFixture::SetUp();
        engine = std::make_unique<Simulation>(manager.get());
        // The spy has to exist before the control: constructing the control sets the engine's
        // band, and the first test expects exactly that one signal.
        bands = std::make_unique<QSignalSpy>(engine.get(), &Simulation::frequencyBandChanged);
        control = std::make_unique<TopViewPlotControl>(engine.get(), nullptr);
    }
    void TearDown() override
    {
        // The control was built on the raw engine pointer, so it goes before the base class takes
        // its own objects down.
        control.reset();
        SimulationFixture::TearDown();
    }

    std::unique_ptr<QSignalSpy> bands;
    std::unique_ptr<TopViewPlotControl> control;
};

TEST_F(TopViewPlotControlTest, StartsAtTheTwelfthOctaveBandAboveTwoKilohertzWithTheSimulationOff)
{
    EXPECT_EQ(control->currentBandType(), int(DinFrequencyBand::Octave1_12));
    EXPECT_EQ(control->bandTypeBox()->currentText(), "1/12 octave");
    EXPECT_EQ(control->currentBandIndex(), 77);
    // An octave is a factor of 10^0.3 here, so the 1/12 octave band from 1995.3 to 2113.5 Hz has
    // its middle, by ratio, at 2053.5 Hz.
    EXPECT_NEAR(control->midbandFrequency(77), 2053.5, 0.05);
    EXPECT_EQ(bands->count(), 1);
    EXPECT_EQ(engine->frequencyBand(), DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Octave1_12, 77));
    EXPECT_EQ(control->signalBox()->currentText(), "Simulation Off");
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(control->bandSelectorBox()->toolTip(), "Input Signal");
    EXPECT_EQ(control->moveButton()->toolTip(), "Move Object");
    EXPECT_EQ(control->zoomInButton()->property("blockPos").toString(), "left");
    EXPECT_EQ(control->fitToScenarioButton()->property("blockPos").toString(), "right");
    EXPECT_FALSE(control->zoomInButton()->icon().isNull());
    EXPECT_FALSE(control->moveButton()->icon().isNull());
    EXPECT_DOUBLE_EQ(control->opacity(), 0.7);
}

// One switch away from the starting band at 2053.5 Hz: the type chosen, the index expected and the
// mid-band frequency of that band.
struct BandTypeCase
{
    DinFrequencyBand::BandType type;
    int band;
    double midband; // Hz
};

class TopViewPlotControlBandTest : public TopViewPlotControlTest, public testing::WithParamInterface<BandTypeCase>
{
};

TEST_P(TopViewPlotControlBandTest, SwitchingTheBandTypeTakesTheBandNearestTheLastFrequency)
{
    const BandTypeCase c = GetParam();
    // The enum value is used as the row, so the box has to list the band types in enum order.
    control->bandTypeBox()->setCurrentIndex(c.type);
    EXPECT_EQ(control->currentBandIndex(), c.band);
    EXPECT_NEAR(control->updateMidbandFreq(), c.midband, 0.05);
    EXPECT_EQ(engine->frequencyBand(), DinFrequencyBand::frequencyBandVector(c.type, c.band));
}

// The octave and the third at 1995.26 Hz both contain the starting 2053.5 Hz. Broadband has the
// single index 0 and reports 2000 Hz, which is not the middle of its range by ratio (about 632
// Hz).
const BandTypeCase bandTypeCases[] = {
    {DinFrequencyBand::Octave, 6, 1995.26},
    {DinFrequencyBand::Broadband, 0, 2000.0},
    {DinFrequencyBand::Third, 19, 1995.26},
    // 2053.5 Hz lies within the band at 2113.5 Hz (1995 to 2239 Hz), not the one at 1883.6 Hz below it.
    {DinFrequencyBand::Octave1_6, 38, 2113.49},
};
INSTANTIATE_TEST_SUITE_P(Cases, TopViewPlotControlBandTest, testing::ValuesIn(bandTypeCases));

// The band type that is left and returned to, and the one visited in between.
struct BandTypeRoundTrip
{
    DinFrequencyBand::BandType type;
    DinFrequencyBand::BandType other;
};

class TopViewPlotControlRoundTripTest : public TopViewPlotControlTest,
                                        public testing::WithParamInterface<BandTypeRoundTrip>
{
};

// The finer types' mid-bands lie half a band off the coarser ones': a band type and back must not move the map an
// octave or a band lower each time.
TEST_P(TopViewPlotControlRoundTripTest, ABandTypeAndBackReturnsToTheSameBand)
{
    const BandTypeRoundTrip c = GetParam();
    // With Octave1_12 this call changes nothing, because the control starts there; the band
    // remembered is then 77.
    control->bandTypeBox()->setCurrentIndex(c.type);
    const int band = control->currentBandIndex();
    control->bandTypeBox()->setCurrentIndex(c.other);
    control->bandTypeBox()->setCurrentIndex(c.type);
    EXPECT_EQ(control->currentBandIndex(), band);
    EXPECT_EQ(engine->frequencyBand(), DinFrequencyBand::frequencyBandVector(c.type, band));
}

// Octave1_12 by way of Broadband, for example: 2000 Hz lies between 1995.3 and 2113.5 Hz, the
// edges of band 77, so 77 is expected again.
const BandTypeRoundTrip roundTrips[] = {
    {DinFrequencyBand::Octave, DinFrequencyBand::Octave1_6},
    {DinFrequencyBand::Octave1_6, DinFrequencyBand::Octave1_12},
    {DinFrequencyBand::Third, DinFrequencyBand::Octave1_24},
    {DinFrequencyBand::Octave1_12, DinFrequencyBand::Broadband},
    {DinFrequencyBand::Octave3, DinFrequencyBand::Octave},
};
INSTANTIATE_TEST_SUITE_P(Cases, TopViewPlotControlRoundTripTest, testing::ValuesIn(roundTrips));

TEST_F(TopViewPlotControlTest, BroadbandOffersItsSingleBand)
{
    control->bandTypeBox()->setCurrentIndex(DinFrequencyBand::Broadband);
    ASSERT_EQ(control->bandSelectorBox()->count(), 1);
    EXPECT_EQ(control->bandSelectorBox()->currentText(), "20 Hz - 20 kHz");
}

TEST_F(TopViewPlotControlTest, TheMoveButtonAndSetModeDriveModeChanged)
{
    QSignalSpy modes(control.get(), &TopViewPlotControl::modeChanged);
    control->moveButton()->click();
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.last().at(0).value<ZubSystem::UiMode>(), ZubSystem::Move);
    EXPECT_EQ(control->mode(), ZubSystem::Move);
    // Setting the mode already in force must stay silent, or a receiver that sets the mode in turn
    // would be called again.
    control->setMode(ZubSystem::Move);
    EXPECT_EQ(modes.count(), 1);
    control->setMode(ZubSystem::Default);
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.last().at(0).value<ZubSystem::UiMode>(), ZubSystem::Default);
    EXPECT_FALSE(control->moveButton()->isChecked());
}

TEST_F(TopViewPlotControlTest, TheSignalBoxSwitchesTheEngine)
{
    // The control starts at "Simulation Off", so both texts below are real changes and give one
    // signal each.
    QSignalSpy inputs(engine.get(), &Simulation::inputSignalChanged);
    control->signalBox()->setCurrentText("Simulation On");
    EXPECT_TRUE(engine->isActive());
    control->signalBox()->setCurrentText("Simulation Off");
    EXPECT_FALSE(engine->isActive());
    EXPECT_EQ(inputs.count(), 2);
}

TEST_F(TopViewPlotControlTest, ZoomAndFitButtonsOnlyAnnounce)
{
    QSignalSpy in(control.get(), &TopViewPlotControl::zoomInRequested);
    QSignalSpy out(control.get(), &TopViewPlotControl::zoomOutRequested);
    QSignalSpy fit(control.get(), &TopViewPlotControl::fitToScenarioRequested);
    // Zoom out is clicked twice and zoom in once, so that swapping the two signals would show in
    // the counts.
    control->zoomInButton()->click();
    control->zoomOutButton()->click();
    control->zoomOutButton()->click();
    control->fitToScenarioButton()->click();
    EXPECT_EQ(in.count(), 1);
    EXPECT_EQ(out.count(), 2);
    EXPECT_EQ(fit.count(), 1);
}

} // namespace
