/*
 * Checks an output's page, PcTabOutput, against a preset held in memory. userPreset() builds a
 * factory preset and layers a user preset on it, and a page is then opened on one output number.
 * The tests work in both directions: they operate a widget, found by its object name, and read the
 * preset, or they write the preset and read the widget. Signal spies on the preset catch values
 * written when the page should only have changed its display. Base preset settings that a page is
 * to open with must be made before the page is built; two tests swap the base under an open page
 * instead.
 */
#include "communication/zubmockdevicefixture.h"
#include "zubcontroller/layereduserpreset.h"
#include "zubcontroller/monitoringmessage.h"

#include "comm/base/monitoringdata.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/delayeditor.h"
#include "modelgui/palette.h"
#include "modelgui/scalelevelmeter.h"
#include "modelgui/uipresetconnector.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "zubcontroller/livemodecmdgroup.h"
#include "zubcontroller/pctaboutput.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest/QTest>

#include <limits>

namespace test_pctaboutput {

using namespace TuvTags;

namespace {

// One filter of the base preset's output 0. The flag and the highest order form the filter's
// shape, while the type is filled in separately, so userPreset() reads this list twice.
struct BaseFilter
{
    bool special;
    const char *type;
    int maxOrder;
};

// A factory preset with two inputs and six outputs: outputs 0 and 1 the user's, output 0 with configurable
// limiters; output 0's filters as given, output 1 with one special low pass; three user EQs on outputs 0 and 1.
std::unique_ptr<DevicePreset> userPreset(const QList<BaseFilter> &filters = {{false, "High Pass", 8},
                                                                              {true, "High Pass", 8},
                                                                              {true, "Low Pass", 8}})
{
    auto base = FactoryPresetBuilder::make(amplifierRepository(), 2, 6);
    for (int k : {0, 1}) {
        FactoryPresetBuilder::set(base.get(), outputAddress(k).child(IsSpecial), true);
        FactoryPresetBuilder::setEqs(base.get(), outputAddress(k), {true, true, true});
    }
    FactoryPresetBuilder::set(base.get(), outputAddress(0).child(LimiterConfigurable), true);
    // Shape comes before content: setFilters() lays out the flags and highest orders, then the
    // loop below fills each filter by its index. The frequencies follow the index, 100, 200 and
    // 300 for the default three, so that the filters can be told apart.
    QList<FactoryPresetBuilder::Filter> shape;
    for (const BaseFilter &f : filters)
        shape.append({f.special, f.maxOrder});
    FactoryPresetBuilder::setFilters(base.get(), outputAddress(0), shape);
    for (int j = 0; j < filters.size(); ++j)
        ControllerTest::setFilter(base.get(), outputAddress(0), j, QLatin1String(filters.at(j).type),
                                  QStringLiteral("Butterworth"), 100.0 * (j + 1), 2);
    // Output 1 gets its single filter by the same two steps, with other settings than output 0.
    FactoryPresetBuilder::setFilters(base.get(), outputAddress(1), {{true, 4}});
    ControllerTest::setFilter(base.get(), outputAddress(1), 0, QStringLiteral("Low Pass"), QStringLiteral("Bessel"),
                              3000, 4);
    // The base preset is moved into the layered preset, so the base pointer must not be used after
    // this. Tests that need the base later reach it through contextOf().
    return ControllerTest::layeredOn(amplifierRepository(), std::move(base));
}

// The cast gives null for a preset whose context is of another type. Callers use the result
// unchecked, so pass only presets that come from userPreset().
UserPresetContext *contextOf(const DevicePreset *preset)
{
    return qobject_cast<UserPresetContext *>(preset->context());
}

// Sets up the palette in its constructor, so it is ready before a test body builds its first page.
class PcTabOutputTest : public testing::Test
{
protected:
    PcTabOutputTest() { Palette::initQelPalette(); }

    // Looks up a widget of the page by type and object name. The expectation is not fatal: a wrong
    // name is reported with its text, but null is still returned to the caller.
    template<class T> static T *part(const PcTabOutput &tab, const char *name)
    {
        T *widget = tab.part<T>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
};

TEST_F(PcTabOutputTest, MissingOrDamagedLevelsShowTheMetersLowerEnd)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four levels are given for six meters: a full one, a tenth, a zero and a NaN, with the last
    // two missing. As 20 times the decimal logarithm, 1.0 gives 0 dB and 0.1 gives -20 dB; the
    // zero, the NaN and the missing levels must all land on -60. The small tolerance allows for
    // 0.1 not being exact as a float.
    tab.displayMonitoringData(nullptr, MonitoringData(ControllerTest::monitoring({1.0f}, {1.0f, 0.1f, 0.0f, nan})));
    const double expected[] = {0, -20, -60, -60, -60, -60};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(tab.outputMeters().at(i)->level(), expected[i], 1e-4) << i;
}

TEST_F(PcTabOutputTest, MetersOfOutputsTheBasePresetLacksAreDisabled)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 0);
    for (ScaleLevelMeter *meter : tab.outputMeters())
        EXPECT_TRUE(meter->isEnabled());

    // This preset has two outputs of its own but has been given no base preset. Its own output
    // count must not be enough to enable a meter.
    std::unique_ptr<DevicePreset> orphan(amplifierRepository().createEmptyPreset(6501));
    orphan->setNChildren(TreeItemAddress {TuvTags::Device, 0}, Output, 2);
    PcTabOutput alone(orphan.get(), 0);
    for (ScaleLevelMeter *meter : alone.outputMeters())
        EXPECT_FALSE(meter->isEnabled());
}

TEST_F(PcTabOutputTest, GainMovesInTenthsOfADbUpToTwentyDb)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 1);
    auto *slider = part<QSlider>(tab, "gainSlider");
    auto *box = part<QDoubleSpinBox>(tab, "gainBox");
    // The slider counts tenths of a dB and cuts the rest off, so -12.37 gives -123, while the box
    // rounds to one decimal and shows -12.4. The two may therefore differ by a tenth for a stored
    // value finer than their steps.
    user->writeValue(outputAddress(1).child(Gain), -12.37);
    EXPECT_EQ(slider->value(), -123);
    EXPECT_EQ(box->text(), QStringLiteral("-12.4 dB"));
    EXPECT_EQ(box->maximum(), 20);
    // Steps start from the slider's position, not from the stored -12.37. A single step is 10
    // units, so -123 becomes -113 and -11.3 dB is written; a page step is 50 units, so -113
    // becomes -63 and -6.3 dB is written.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(user->readValue(outputAddress(1).child(Gain)).toDouble(), -11.3);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(user->readValue(outputAddress(1).child(Gain)).toDouble(), -6.3);
    // A gain above the range is shown clamped at both widgets: 200 tenths on the slider and 20.0
    // in the box.
    user->writeValue(outputAddress(1).child(Gain), 40.0);
    EXPECT_EQ(slider->value(), 200);
    EXPECT_DOUBLE_EQ(box->value(), 20.0);
}

TEST_F(PcTabOutputTest, MutePhaseAndDelayWriteTheOutput)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 1);
    part<QPushButton>(tab, "muteButton")->click();
    part<QPushButton>(tab, "phaseInvertButton")->click();
    part<DelayEditor>(tab, "delayEditor")->setValue(100);
    EXPECT_TRUE(user->readValue(outputAddress(1).child(Mute)).toBool());
    EXPECT_TRUE(user->readValue(outputAddress(1).child(PhaseInversion)).toBool());
    EXPECT_EQ(user->readValue(outputAddress(1).child(PostFirDelay)).toInt(), 100);
    // The neighbouring output must stay as it was, which shows that the page writes to the output
    // number it was built with.
    EXPECT_FALSE(user->readValue(outputAddress(0).child(Mute)).toBool());
    // isHidden() is asked because the page itself is not shown: isVisible() would be false for
    // every child and prove nothing.
    EXPECT_TRUE(part<DelayEditor>(tab, "delayEditor")->delayFtBox->isHidden());
}

// The delay box counts in pairs of samples; an odd count typed must not reach the amplifier while the box shows the
// even count below it.
TEST_F(PcTabOutputTest, AnOddDelayTypedIsStoredAsTheEvenCountTheBoxShows)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 1);
    auto *samples = part<DelayEditor>(tab, "delayEditor")->delaySamplesBox;
    // The last count is typed over the even count below it, which the preset holds already.
    for (const int typed : {101, 3, 3}) {
        // Integer division drops the odd sample: 101 becomes 100 and 3 becomes 2. In the third
        // round the preset already holds 2, so no change of the stored value can be relied on to
        // bring the box back from 3 to 2.
        samples->setValue(typed);
        EXPECT_EQ(samples->value(), typed / 2 * 2) << typed;
        EXPECT_EQ(user->readValue(outputAddress(1).child(PostFirDelay)).toInt(), typed / 2 * 2) << typed;
    }
}

// A base preset's pre-FIR delay and the highest delay the user may then add, both in samples. The
// two add up to 65534 in every case.
struct DelayCase
{
    int preFirDelay;
    int highest;
};

// Adds the delay cases to the common fixture, keeping its palette setup and part().
class PcTabOutputDelay : public PcTabOutputTest, public testing::WithParamInterface<DelayCase>
{
};

// The amplifier runs the output's delay as the base preset's pre-FIR delay plus the user's: the editor takes no
// more than the output delay can hold, and the most it takes still goes out live.
TEST_P(PcTabOutputDelay, TakesWhatTheOutputDelayLeavesBesideTheBasePreFirDelay)
{
    const DelayCase &c = GetParam();
    const auto user = userPreset();
    // The fixture's own base preset, before any page sees it.
    FactoryPresetBuilder::set(const_cast<DevicePreset *>(contextOf(user.get())->basePreset()),
                              outputAddress(1).child(PreFirDelay), c.preFirDelay);
    PcTabOutput tab(user.get(), 1);
    auto *samples = part<DelayEditor>(tab, "delayEditor")->delaySamplesBox;
    EXPECT_EQ(samples->maximum(), c.highest);

    // The spin box clamps what it is given to its maximum. With a pre-FIR delay of 1000 the 65534
    // becomes 64534, and with 65534 only 0 is left.
    samples->setValue(65534);
    const TreeItemAddress address = outputAddress(1).child(PostFirDelay);
    EXPECT_EQ(user->readValue(address).toInt(), c.highest);
    // Building the live command for the highest delay must not throw; a range that is too wide
    // would let the user enter a delay that cannot be sent.
    EXPECT_NO_THROW(Zub::buildLiveModeCmdGroup(address, user.get(), false));
}

// The two ends and one value between: nothing used by the base, part of it used, and all of it
// used.
const DelayCase delayCases[] = {{0, 65534}, {1000, 64534}, {65534, 0}};

// The generated name may hold only letters, digits and underscores and must differ for each case,
// so the pre-FIR delay is enough to tell them apart.
INSTANTIATE_TEST_SUITE_P(, PcTabOutputDelay, testing::ValuesIn(delayCases),
                         [](const testing::TestParamInfo<DelayCase> &info) {
                             return "preFirDelay" + std::to_string(info.param.preFirDelay);
                         });

TEST_F(PcTabOutputTest, DelayRangeFollowsANewBasePresetWithoutWriting)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 0);
    auto *samples = part<DelayEditor>(tab, "delayEditor")->delaySamplesBox;
    // 64000 fits while the base has no pre-FIR delay set, but not beside the 2000 of the next
    // base, which leaves 65534 - 2000 = 63534.
    samples->setValue(64000);
    auto next = FactoryPresetBuilder::make(amplifierRepository(), 2, 6);
    FactoryPresetBuilder::set(next.get(), outputAddress(0).child(IsSpecial), true);
    FactoryPresetBuilder::set(next.get(), outputAddress(0).child(PreFirDelay), 2000);
    // The structure is adapted before the spy exists, so changes made by this step are not
    // counted. It also has to come before the next base is moved into the context.
    Zub::adaptStructureToBasePreset(user.get(), next.get());
    QSignalSpy written(user.get(), &DevicePreset::valueChanged);
    contextOf(user.get())->setBasePreset(std::move(next));
    EXPECT_EQ(samples->maximum(), 63534);
    // The range shows the delay clamped; the user's delay is not replaced behind their back.
    EXPECT_EQ(user->readValue(outputAddress(0).child(PostFirDelay)).toInt(), 64000);
    // Other values may be signalled while the base is exchanged; only a write to the user's delay
    // would be wrong. Clamping the box emits a change of its own, which must not reach the preset.
    for (const auto &args : qAsConst(written))
        EXPECT_NE(args.at(0).value<TreeItemAddress>().lastTag(), PostFirDelay);
}

TEST_F(PcTabOutputTest, LimiterGroupFollowsTheOutputsItemsAndTheUserAmplifier)
{
    const auto user = userPreset();
    // Output 0 has the configurable limiters and output 1 does not, so the same preset gives one
    // page with the group and one without.
    PcTabOutput configurable(user.get(), 0), fixed(user.get(), 1);
    auto *group = part<QGroupBox>(configurable, "limiterBox");
    EXPECT_FALSE(group->isHidden());
    EXPECT_FALSE(group->isCheckable());
    EXPECT_TRUE(part<QGroupBox>(fixed, "limiterBox")->isHidden());

    // These rows depend on whether the amplifier is the user's; the rows in the next list must
    // stay in both cases. Labels are listed with their boxes so that none is left behind alone,
    // and the lookups below use QWidget to cover both kinds.
    const char *ampRows[] = {"ampGainBox", "ampPowerBox", "ampGainLabel", "ampPowerLabel"};
    const char *otherRows[] = {"impedanceBox", "peakThresholdBox", "rMSThresholdBox", "rMSTimeconstBox",
                               "rMSReleaseBox"};
    for (const bool userAmp : {false, true}) {
        // An unknown device type has no amplifier table: its gain and power are the user's.
        contextOf(user.get())->setDeviceTypeId(userAmp ? 0xFFFF : 132);
        // Makes sure the device type really switched the amplifier flag, since the row checks
        // below would otherwise test the wrong state. The pages are already open, so they must
        // follow the change.
        ASSERT_EQ(user->readValue(UserPresetContext::keyAddress(UserPresetContext::UserAmp)).toBool(), userAmp);
        for (const char *name : ampRows)
            EXPECT_EQ(part<QWidget>(configurable, name)->isHidden(), !userAmp) << name;
        for (const char *name : otherRows)
            EXPECT_FALSE(part<QWidget>(configurable, name)->isHidden()) << name;
    }
}

TEST_F(PcTabOutputTest, LimiterValuesWaitForSubmitAndCancelRestoresThem)
{
    const auto user = userPreset();
    // With this device type the amplifier's gain and power are editable too, so all seven limiter
    // values can take part.
    contextOf(user.get())->setDeviceTypeId(0xFFFF);
    PcTabOutput tab(user.get(), 0);
    auto *submit = part<QPushButton>(tab, "submitLimiterButton");
    auto *cancel = part<QPushButton>(tab, "cancelLimiterButton");
    EXPECT_FALSE(submit->isEnabled());
    // Each box with the address it stands for and the value to enter. Cancel and submit go through
    // the same table, so a new limiter box needs one row here and the count in the cancel check
    // raised.
    const struct
    {
        const char *box;
        TreeItemAddress address;
        double value;
    } held[] = {
        {"impedanceBox", outputAddress(0).child(Impedance), 8.0},
        {"ampGainBox", outputAddress(0).child(Extgain), 32.0},
        {"ampPowerBox", outputAddress(0).child(Maxw), 800.0},
        {"peakThresholdBox", outputAddress(0).child(Peaklimiter).child(Powerthreshold), 400.0},
        {"rMSThresholdBox", outputAddress(0).child(Rmslimiter).child(Powerthreshold), 200.0},
        {"rMSTimeconstBox", outputAddress(0).child(Rmslimiter).child(Timeconstant), 5.0},
        {"rMSReleaseBox", outputAddress(0).child(Rmslimiter).child(ReleaseRate), 2.5},
    };
    // Taken from the preset before the first edit, as the reference for what cancel must bring
    // back.
    QVariantList before;
    for (const auto &h : held)
        before << user->readValue(h.address);

    // Cancel: every box shows the preset again, nothing was written.
    QSignalSpy written(user.get(), &DevicePreset::valueChanged);
    for (const auto &h : held)
        part<QDoubleSpinBox>(tab, h.box)->setValue(h.value);
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());
    cancel->click();
    // Covers both the edits and the cancel: neither may write, not even the old values again.
    EXPECT_EQ(written.count(), 0);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(part<QDoubleSpinBox>(tab, held[i].box)->value(), before.at(i).toDouble()) << held[i].box;

    // Submit: all seven values reach the preset at once, and the page asks for the preset to be written.
    for (const auto &h : held)
        part<QDoubleSpinBox>(tab, h.box)->setValue(h.value);
    // Created after the cancel part, so the count of one belongs to this submit alone, however
    // many values it carries.
    QSignalSpy submitted(tab.mainConnector(), &UiPresetConnector::submittedChangesToPreset);
    submit->click();
    EXPECT_EQ(submitted.count(), 1);
    for (const auto &h : held)
        EXPECT_DOUBLE_EQ(user->readValue(h.address).toDouble(), h.value) << h.box;
    EXPECT_FALSE(submit->isEnabled());
}

// The impedance is stored in hundredths of an ohm and shown with one decimal: the page opens unchanged, and
// submitting a threshold leaves the stored impedance as it was.
TEST_F(PcTabOutputTest, SubmitKeepsAnImpedanceFinerThanItsBox)
{
    const auto user = userPreset();
    const TreeItemAddress impedance = outputAddress(0).child(Impedance);
    const TreeItemAddress threshold = outputAddress(0).child(Peaklimiter).child(Powerthreshold);
    // 4.25 has one decimal more than the box. Reading it back first shows that the preset itself
    // keeps it, so a later loss could only come from the page.
    user->writeValue(impedance, 4.25);
    ASSERT_DOUBLE_EQ(user->readValue(impedance).toDouble(), 4.25);
    PcTabOutput tab(user.get(), 0);
    auto *submit = part<QPushButton>(tab, "submitLimiterButton");
    EXPECT_FALSE(submit->isEnabled());
    // Rounding for display must not count as an edit. If it did, submitting the threshold below
    // would also write the rounded impedance over 4.25.
    EXPECT_FALSE(part<QDoubleSpinBox>(tab, "impedanceBox")->property("dirty").toBool());

    part<QDoubleSpinBox>(tab, "peakThresholdBox")->setValue(400.0);
    submit->click();
    EXPECT_DOUBLE_EQ(user->readValue(threshold).toDouble(), 400.0);
    EXPECT_DOUBLE_EQ(user->readValue(impedance).toDouble(), 4.25);
}

// An impedance of 4.26 ohm shows as 4.3: the 4.3 typed over it is submitted.
TEST_F(PcTabOutputTest, SubmitWritesAnImpedanceTypedAsShown)
{
    const auto user = userPreset();
    const TreeItemAddress impedance = outputAddress(0).child(Impedance);
    user->writeValue(impedance, 4.26);
    PcTabOutput tab(user.get(), 0);
    auto *box = part<QDoubleSpinBox>(tab, "impedanceBox");
    ASSERT_EQ(box->cleanText(), QStringLiteral("4.3"));
    // The shown text is replaced by the same text, so comparing what the box displays before and
    // after cannot reveal the edit. Real key presses followed by Return stand for the user's
    // decision, which setting an equal value would not.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("4.3"));
    QTest::keyClick(box, Qt::Key_Return);
    auto *submit = part<QPushButton>(tab, "submitLimiterButton");
    EXPECT_TRUE(submit->isEnabled());

    QSignalSpy submitted(tab.mainConnector(), &UiPresetConnector::submittedChangesToPreset);
    submit->click();
    EXPECT_EQ(submitted.count(), 1);
    // The stored 4.26 must give way to 4.3, the opposite of the untouched box in the test above.
    EXPECT_DOUBLE_EQ(user->readValue(impedance).toDouble(), 4.3);
}

// offeredOrders() is called directly, so no page or palette is needed. The filter's highest order
// caps the list, and the characteristic narrows it: Linkwitz-Riley takes even orders only, and
// Bessel stops at 10 even when the filter allows 12. A highest order of 0, or of 1 for
// Linkwitz-Riley, leaves nothing to offer.
TEST(PcTabOutputOrders, EachCharacteristicOffersItsOrders)
{
    const struct
    {
        int maxOrder;
        const char *characteristic;
        QList<int> orders;
    } cases[] = {
        {8, "Linkwitz-Riley", {2, 4, 6, 8}},  {8, "Butterworth", {1, 2, 3, 4, 5, 6, 7, 8}},
        {12, "Bessel", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {4, "Critical", {1, 2, 3, 4}},
        {0, "Butterworth", {}}, {1, "Linkwitz-Riley", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offeredOrders(c.maxOrder, QLatin1String(c.characteristic)), c.orders)
            << c.maxOrder << " " << c.characteristic;
}

// A set of base filters and the user filter each row should find. User filters are numbered over
// the special ones only: in the first case base filters 1 and 2 are user filters 0 and 1.
struct RowCase
{
    const char *name;
    QList<BaseFilter> filters;
    int highPass; // the user filter the row edits, -1: none
    int lowPass;
};

class PcTabOutputRows : public testing::TestWithParam<RowCase>
{
protected:
    PcTabOutputRows() { Palette::initQelPalette(); }
};

TEST_P(PcTabOutputRows, EachRowEditsTheFirstSpecialFilterOfItsType)
{
    const RowCase &c = GetParam();
    const auto user = userPreset(c.filters);
    PcTabOutput tab(user.get(), 0);
    // The frequency is what the test enters, and the fallback is what a row shows when it has no
    // filter to edit.
    const struct
    {
        const char *prefix;
        int filter;
        double frequency;
        double fallback;
    } rows[] = {{"hiPass", c.highPass, 150, 20}, {"loPass", c.lowPass, 6000, 20000}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.prefix);
        auto *group = tab.part<QGroupBox>(QLatin1String(row.prefix) + QStringLiteral("Box"));
        auto *frequency = tab.part<QDoubleSpinBox>(QLatin1String(row.prefix) + QStringLiteral("FreqBox"));
        EXPECT_EQ(group->isEnabled(), row.filter >= 0);
        // Without a filter the row is disabled and unchecked. Disabling stops the user but not a
        // call to setValue(), so the spy shows that the row has no address left to write to.
        if (row.filter < 0) {
            EXPECT_FALSE(group->isChecked());
            EXPECT_EQ(frequency->value(), row.fallback);
            QSignalSpy written(user.get(), &DevicePreset::valueChanged);
            frequency->setValue(row.frequency);
            EXPECT_EQ(written.count(), 0);
            continue;
        }
        // The row must first show this filter's frequency and then write to this same filter. Were
        // it tied to the other one, the two rows would read or overwrite each other's values.
        const TreeItemAddress filter = outputAddress(0).child(Filter, row.filter);
        EXPECT_EQ(frequency->value(), user->readValue(filter.child(Frequency)).toDouble());
        frequency->setValue(row.frequency);
        EXPECT_DOUBLE_EQ(user->readValue(filter.child(Frequency)).toDouble(), row.frequency);
        // The group's check mark is the filter's on/off switch, so clearing it must clear Active.
        group->setChecked(false);
        EXPECT_FALSE(user->readValue(filter.child(Active)).toBool());
    }
}

// Covers a filter that is not special being skipped, rows found in either order, the first of two
// equal types winning, and no filter for either row.
const RowCase rowCases[] = {
    {"high pass not special first", {{false, "High Pass", 8}, {true, "High Pass", 8}, {true, "Low Pass", 8}}, 0, 1},
    {"low pass first", {{true, "Low Pass", 8}, {true, "High Pass", 8}}, 1, 0},
    {"two special low passes", {{true, "Low Pass", 8}, {true, "Low Pass", 8}}, -1, 0},
    {"no special filter", {{false, "Low Pass", 8}, {false, "High Pass", 8}}, -1, -1},
};

// The index serves as the test name because the case names contain spaces, which a test name may
// not.
INSTANTIATE_TEST_SUITE_P(, PcTabOutputRows, testing::ValuesIn(rowCases),
                         [](const testing::TestParamInfo<RowCase> &info) { return std::to_string(info.index); });

TEST_F(PcTabOutputTest, OrderBoxFollowsTheCharacteristicAndARefillWritesNothing)
{
    const auto user = userPreset();
    PcTabOutput tab(user.get(), 0);
    auto *characteristic = part<QComboBox>(tab, "hiPassCharBox");
    auto *order = part<QComboBox>(tab, "hiPassOrderBox");
    const TreeItemAddress filter = outputAddress(0).child(Filter, 0);
    EXPECT_EQ(characteristic->count(), 4);
    EXPECT_EQ(characteristic->currentText(), QStringLiteral("Butterworth"));
    EXPECT_EQ(order->count(), 8);

    // Entries are found by the order kept as their data, not by position, since the position of an
    // order changes with the characteristic.
    order->setCurrentIndex(order->findData(3));
    ASSERT_EQ(user->readValue(filter.child(Order)).toInt(), 3);
    // The preset's rules may adapt the order to the new characteristic; the refill itself writes none.
    QSignalSpy written(user.get(), &DevicePreset::valueChanged);
    // The characteristic is set on the preset's item and not through the box. The order stays 3,
    // and the page has to refill its list around it; changing a combo box's entries moves its
    // current index, which must not be taken for a choice by the user.
    user->itemForAddress(filter.child(Characteristic))->setDataFromVariant(QStringLiteral("Linkwitz-Riley"));
    int orderWrites = 0;
    // Looks only at the last tag of each signalled address, because the characteristic's own
    // change is expected.
    for (const auto &args : qAsConst(written))
        orderWrites += args.at(0).value<TreeItemAddress>().lastTag() == Order;
    EXPECT_EQ(orderWrites, 0);
    QStringList offered;
    for (int i = 0; i < order->count(); ++i)
        offered << order->itemText(i);
    EXPECT_EQ(offered, QStringList({"2", "4", "6", "8"}));
    EXPECT_EQ(user->readValue(filter.child(Order)).toInt(), 3);
    // The box offers no 3 and shows no order rather than one the amplifier does not run.
    EXPECT_EQ(order->currentIndex(), -1);

    // An order the box does not offer leaves it without an entry and nothing is written back.
    user->itemForAddress(filter.child(Order))->setDataFromVariant(5);
    EXPECT_EQ(order->currentIndex(), -1);
    EXPECT_EQ(user->readValue(filter.child(Order)).toInt(), 5);
}

// A starting characteristic and order, the characteristic then picked, and what the preset and the
// box should hold afterwards.
struct CharacteristicSwitch
{
    const char *from;
    int order;
    const char *to;
    int stored; // the order after the switch, as the preset's rules fit it
    const char *shown; // empty: no entry
};

class PcTabOutputCharacteristicSwitch : public PcTabOutputTest, public testing::WithParamInterface<CharacteristicSwitch>
{
};

// The user picks another characteristic; the order box then shows the order the preset (and the amplifier) has.
TEST_P(PcTabOutputCharacteristicSwitch, OrderBoxShowsThePresetsOrder)
{
    const CharacteristicSwitch &c = GetParam();
    const auto user = userPreset();
    const TreeItemAddress filter = outputAddress(0).child(Filter, 0);
    // Both values are put in place before the page is built, so the page opens on them as it would
    // on a loaded preset, including an order its characteristic does not offer.
    user->itemForAddress(filter.child(Characteristic))->setDataFromVariant(QLatin1String(c.from));
    user->itemForAddress(filter.child(Order))->setDataFromVariant(c.order);
    PcTabOutput tab(user.get(), 0);
    auto *characteristic = part<QComboBox>(tab, "hiPassCharBox");
    auto *order = part<QComboBox>(tab, "hiPassOrderBox");

    // This switch goes through the box, unlike the direct item change in the refill test, where an
    // order of 3 stayed. Here 3 becomes 4 for Linkwitz-Riley, which offers even orders only, and
    // the order box must show the adapted order and not the one it had before.
    characteristic->setCurrentIndex(characteristic->findText(QLatin1String(c.to)));
    ASSERT_EQ(user->itemForAddress(filter.child(Characteristic))->data().toString(), QLatin1String(c.to));
    EXPECT_EQ(user->readValue(filter.child(Order)).toInt(), c.stored);
    EXPECT_EQ(order->currentText(), QLatin1String(c.shown));
    if (!*c.shown) {
        EXPECT_EQ(order->currentIndex(), -1);
    }
}

// An order that the new characteristic offers is kept, as with 4 and 5; only the 3 has to be
// fitted.
const CharacteristicSwitch characteristicSwitches[] = {
    {"Butterworth", 4, "Linkwitz-Riley", 4, "4"},
    {"Butterworth", 3, "Linkwitz-Riley", 4, "4"},
    // An odd Linkwitz-Riley order that came with the preset, shown as no entry until another characteristic offers it.
    {"Linkwitz-Riley", 5, "Butterworth", 5, "5"},
    {"Linkwitz-Riley", 5, "Bessel", 5, "5"},
    {"Linkwitz-Riley", 5, "Critical", 5, "5"},
};

INSTANTIATE_TEST_SUITE_P(, PcTabOutputCharacteristicSwitch, testing::ValuesIn(characteristicSwitches),
                         [](const testing::TestParamInfo<CharacteristicSwitch> &info) {
                             // The index is used because a characteristic's name may hold a
                             // hyphen, which is not allowed in a test name.
                             return std::to_string(info.index);
                         });

TEST_F(PcTabOutputTest, ANewBasePresetPointsTheRowsAgain)
{
    // With a low pass as the only filter, the high pass row starts without a filter and is
    // disabled.
    const auto user = userPreset({{true, "Low Pass", 8}});
    PcTabOutput tab(user.get(), 0);
    EXPECT_FALSE(part<QGroupBox>(tab, "hiPassBox")->isEnabled());
    auto next = FactoryPresetBuilder::make(amplifierRepository(), 2, 6);
    FactoryPresetBuilder::set(next.get(), outputAddress(0).child(IsSpecial), true);
    // Two filters now, with the high pass first: the low pass row has to move from user filter 0
    // to 1, and the high pass row gets a filter for the first time.
    FactoryPresetBuilder::setFilters(next.get(), outputAddress(0), {{true, 6}, {true, 6}});
    ControllerTest::setFilter(next.get(), outputAddress(0), 0, QStringLiteral("High Pass"),
                              QStringLiteral("Linkwitz-Riley"), 80, 4);
    ControllerTest::setFilter(next.get(), outputAddress(0), 1, QStringLiteral("Low Pass"),
                              QStringLiteral("Butterworth"), 8000, 4);
    // The order matters: the structure is adapted first so that the new filters exist, then their
    // values are filled in from the new base, and only then is that base moved into the context,
    // after which next is empty.
    Zub::adaptStructureToBasePreset(user.get(), next.get());
    Zub::restoreDefaultValues(user.get(), next.get());
    contextOf(user.get())->setBasePreset(std::move(next));
    EXPECT_TRUE(part<QGroupBox>(tab, "hiPassBox")->isEnabled());
    EXPECT_TRUE(part<QGroupBox>(tab, "loPassBox")->isEnabled());
    EXPECT_EQ(part<QDoubleSpinBox>(tab, "hiPassFreqBox")->value(), 80);
    // Linkwitz-Riley with a highest order of 6 offers 2, 4 and 6, hence three entries, with the
    // base's 4 selected.
    EXPECT_EQ(part<QComboBox>(tab, "hiPassOrderBox")->count(), 3);
    EXPECT_EQ(part<QComboBox>(tab, "hiPassOrderBox")->currentText(), QStringLiteral("4"));
    EXPECT_EQ(part<QDoubleSpinBox>(tab, "loPassFreqBox")->value(), 8000);
}

} // namespace

} // namespace test_pctaboutput
