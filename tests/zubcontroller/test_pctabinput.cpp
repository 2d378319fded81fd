/*
 * Checks that the tab for one input edits that input's gain, delay and EQ, while its meters show
 * the channels of the whole amplifier. Each test layers a user preset on a factory-built base,
 * builds one or two tabs on it, then goes both ways: it writes the preset and reads the widgets,
 * or moves a widget and reads the preset. The preset is the only link between two tabs, so a
 * change made in one reaches the other through it.
 */
#include "communication/zubmockdevicefixture.h"
#include "zubcontroller/layereduserpreset.h"
#include "zubcontroller/monitoringmessage.h"

#include "comm/base/monitoringdata.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/delayeditor.h"
#include "modelgui/palette.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pchelper.h"
#include "zubcontroller/pctabinput.h"
#include "zubcontroller/transposingproxymodel.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QSlider>
#include <QTableView>

#include <cmath>
#include <limits>

namespace test_pctabinput {

using namespace TuvTags;

namespace {

TreeItemAddress input(int n)
{
    return TreeItemAddress {TuvTags::Device, 0, Input, n};
}

// The EQ settings go into the base while it is still owned here; the move into layeredOn() leaves
// the local pointer empty. The base has six outputs whatever the number of inputs.
std::unique_ptr<DevicePreset> userWithInputs(int nInputs)
{
    auto base = FactoryPresetBuilder::make(amplifierRepository(), nInputs, 6);
    for (int n = 0; n < nInputs; ++n)
        FactoryPresetBuilder::setEqs(base.get(), input(n), {true, true, true});
    return ControllerTest::layeredOn(amplifierRepository(), std::move(base));
}

class PcTabInputTest : public testing::Test
{
protected:
    // Runs before each test body, so the palette is ready before a tab is built.
    PcTabInputTest() { Palette::initQelPalette(); }
};

TEST_F(PcTabInputTest, EveryTabShowsTheLevelsOfAllChannels)
{
    const auto user = userWithInputs(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        QVector<float> in, out;
        QVector<double> inDb, outDb;
    } cases[] = {
        {{1.0f, 0.1f}, {0.5f}, {0, -20, -60, -60}, {-6.0206, -60, -60, -60, -60, -60}},
        {{}, {}, {-60, -60, -60, -60}, {-60, -60, -60, -60, -60, -60}},
        {{0.0f, -1.0f, nan, 1.0f}, {nan, 0.01f, 0, 0, 0, 1}, {-60, -60, -60, 0}, {-60, -40, -60, -60, -60, 0}},
    };
    for (const auto &c : cases) {
        // Fresh meters: a lower level lets a bar fall back slowly.
        PcTabInput first(user.get(), 0), last(user.get(), 3);
        for (PcTabInput *tab : {&first, &last}) {
            tab->displayMonitoringData(nullptr, MonitoringData(ControllerTest::monitoring(c.in, c.out)));
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(tab->inputMeters().at(j)->level(), c.inDb.at(j), 1e-3) << j;
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(tab->outputMeters().at(j)->level(), c.outDb.at(j), 1e-3) << j;
        }
    }
}

// The number of meters is fixed at four inputs and six outputs; a smaller preset only disables the
// surplus ones.
TEST_F(PcTabInputTest, MetersOfChannelsThePresetsLackAreDisabled)
{
    const auto user = userWithInputs(2);
    PcTabInput tab(user.get(), 1);
    EXPECT_EQ(tab.inputMeters().size(), 4);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(tab.inputMeters().at(j)->isEnabled(), j < 2) << j;
    for (int j = 0; j < 6; ++j)
        EXPECT_TRUE(tab.outputMeters().at(j)->isEnabled()) << j;

    // Without a base preset there are no outputs to show.
    std::unique_ptr<DevicePreset> orphan(amplifierRepository().createEmptyPreset(6501));
    // This preset gets its inputs by hand and has no base, so input meters can be enabled while
    // output meters are not.
    orphan->setNChildren(TreeItemAddress {TuvTags::Device, 0}, Input, 2);
    PcTabInput alone(orphan.get(), 0);
    for (int j = 0; j < 6; ++j)
        EXPECT_FALSE(alone.outputMeters().at(j)->isEnabled()) << j;
    EXPECT_TRUE(alone.inputMeters().at(1)->isEnabled());
}

// The slider works in whole tenths of a dB: 3.5 dB is position 35, and position -125 writes -12.5.
TEST_F(PcTabInputTest, GainBoxAndSliderEditTheInputsGainInTenthsOfADb)
{
    const auto user = userWithInputs(2);
    PcTabInput tab(user.get(), 1);
    EXPECT_EQ(tab.gainBox()->minimum(), -80);
    EXPECT_EQ(tab.gainBox()->maximum(), 20);
    user->writeValue(input(1).child(Gain), 3.5);
    EXPECT_DOUBLE_EQ(tab.gainBox()->value(), 3.5);
    EXPECT_EQ(tab.gainSlider()->value(), 35);
    tab.gainSlider()->setValue(-125);
    EXPECT_DOUBLE_EQ(user->readValue(input(1).child(Gain)).toDouble(), -12.5);
    EXPECT_DOUBLE_EQ(tab.gainBox()->value(), -12.5);
    tab.gainBox()->setValue(6.0);
    EXPECT_DOUBLE_EQ(user->readValue(input(1).child(Gain)).toDouble(), 6.0);
    // The neighbouring input must keep its 0 dB, which shows that the tab writes to its own input
    // only.
    EXPECT_DOUBLE_EQ(user->readValue(input(0).child(Gain)).toDouble(), 0.0);
}

TEST_F(PcTabInputTest, TabsOfLinkedInputsFollowEachOther)
{
    const auto user = userWithInputs(2);
    PcTabInput left(user.get(), 0), right(user.get(), 1);
    user->writeValue(TreeItemAddress {TuvTags::Device, 0, StereoLink, 0}, true);
    // Position -40 is -4.0 dB; the link mirrors it to the second input, and the right tab picks it
    // up from there.
    left.gainSlider()->setValue(-40);
    EXPECT_DOUBLE_EQ(right.gainBox()->value(), -4.0);
    right.delayEditor()->setValue(96);
    EXPECT_EQ(user->readValue(input(0).child(Delay)), user->readValue(input(1).child(Delay)));
}

TEST_F(PcTabInputTest, DelayAndEqsAreThoseOfTheTabsInput)
{
    const auto user = userWithInputs(2);
    // Set before the tab exists, so the tab has to read the band while it is being built; the
    // delay below is written afterwards and tests following a change.
    ControllerTest::setBand(user.get(), input(1), 2, QStringLiteral("Bell"), 2000, -3, 2, true);
    PcTabInput tab(user.get(), 1);
    EXPECT_FALSE(tab.delayEditor()->delayMsBox->isHidden());
    EXPECT_FALSE(tab.delayEditor()->delayMmBox->isHidden());
    EXPECT_TRUE(tab.delayEditor()->delayFtBox->isHidden());
    user->writeValue(input(1).child(Delay), 48);
    EXPECT_EQ(tab.delayEditor()->numericalValue(), 48);

    EXPECT_EQ(tab.eqTableModel()->baseAddress(), input(1));
    auto *proxy = qobject_cast<TransposingProxyModel *>(tab.eqTableView()->model());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->columnCount(), 3);
    EXPECT_EQ(proxy->index(2, 2).data().toString(), QStringLiteral("2 kHz"));
    // The Bell's 3 dB cut at its centre, on the plot of this input only.
    const int centre = int(std::lround(145.0 * std::log(2000.0 / 20.0)));
    // The sample index is 145 * ln(2000 / 20) = 667.75, rounded to 668, so the sample lies just
    // beside 2 kHz and the tolerance absorbs the difference.
    EXPECT_NEAR(tab.eqGui()->mainCurve()->sample(std::size_t(centre)).y(), -3.0, 0.05);
}

// The delay box counts in pairs of samples; an odd count typed must not reach the amplifier while the box shows the
// even count below it.
TEST_F(PcTabInputTest, AnOddDelayTypedIsStoredAsTheEvenCountTheBoxShows)
{
    const auto user = userWithInputs(2);
    PcTabInput tab(user.get(), 1);
    auto *samples = tab.delayEditor()->delaySamplesBox;
    // The last count is typed over the even count below it, which the preset holds already.
    for (const int typed : {101, 3, 3}) {
        samples->setValue(typed);
        // Integer division drops the odd sample: 101 / 2 * 2 = 100, and 3 gives 2.
        EXPECT_EQ(samples->value(), typed / 2 * 2) << typed;
        EXPECT_EQ(user->readValue(input(1).child(Delay)).toInt(), typed / 2 * 2) << typed;
    }
}

} // namespace

} // namespace test_pctabinput
