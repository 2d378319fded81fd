/*
 * Drives LimiterEditor through its child widgets and compares what the boxes show with what the
 * preset stores, in both directions: a value set in a widget must reach the preset, and a value
 * changed in the preset must reach the widgets without being written back. A test prepares the
 * preset and the project's characteristic, then builds a loaded editor with editorFor() and looks
 * its widgets up by object name. setDirect() puts values in place ahead of a load or an explicit
 * refresh, while writeValue() changes a preset that an editor is already showing. Parameterised
 * suites repeat one check over tables of limiter types, loads and typed values.
 */
#include "limiterfixture.h"

#include "editorwidgets/limitereditor.h"
#include "editorwidgets/peaklimitereditor.h"
#include "editorwidgets/rmslimitereditor.h"
#include "preset/treeitemdescription.h"
#include "presetlogic/zubpresethelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QtTest/QTest>

#include <cmath>

namespace {

using namespace TuvTags;

// Expectations read stored values through value() and shown ones through spin(), so a box that
// looks right over a wrong stored value still fails.
class LimiterEditorTest : public LimiterPresetFixture
{
protected:
    // A null p stands for the fixture's own preset. The load happens in here, so the device
    // choice, the preset's context and the starting values have to be set before the call if the
    // load is to see them.
    std::unique_ptr<LimiterEditor> editorFor(int output, DevicePreset *p = nullptr)
    {
        auto editor = std::make_unique<LimiterEditor>(&project.characteristic, p ? p : preset.get(), output);
        editor->reload();
        return editor;
    }

    static QDoubleSpinBox *spin(const LimiterEditor &editor, const char *name)
    {
        return child<QDoubleSpinBox>(&editor, name);
    }

    // Reads the preset, not the widget. The conversion to double lets one helper serve whole
    // numbers too: limiter type 1 arrives as 1.0.
    double value(int output, QLatin1String tag) const { return preset->readValue(outputAddress(output).child(tag)).toDouble(); }
};

TEST_F(LimiterEditorTest, AnImpedanceChangeRewritesThePowerOfATabledAmplifier)
{
    // Each letter of the layout stands for one output, r for a real and v for a virtual one, so
    // "rr" gives outputs 0 and 1. The number is the device type.
    makePreset("rr", 128);
    // Starting from 4 ohms makes the later 8.0 a real change. QDoubleSpinBox emits valueChanged
    // only when the value differs, so a box already at 8 would set nothing in motion.
    setDirect(outputAddress(0).child(Impedance), 4.0);
    auto editor = editorFor(0);
    spin(*editor, "speakerImpedanceDoubleSpinBox")->setValue(8.0);
    EXPECT_EQ(value(0, Impedance), 8.0);
    // The tolerance of half a watt suits the box, which shows whole watts while the preset may
    // hold a fraction.
    EXPECT_NEAR(value(0, Maxw), 245.0, 0.5);
    EXPECT_NEAR(spin(*editor, "maximumPowerDoubleSpinBox")->value(), 245.0, 0.5);
    // The thresholds are measured against the new power.
    EXPECT_EQ(child<QDoubleSpinBox>(child<QWidget>(editor.get(), "peakLFGroup"), "wattBox")
                  ->property("isRangeViolated")
                  .toBool(),
              value(0, Maxw) < preset->readValue(limiter(0, BandPeaklimiter, 0).child(Powerthreshold)).toDouble());
}

// The power of a user amplifier is typed in, as its writable box shows, so a new load must store
// the impedance and leave the power alone, both in the preset and in the box.
TEST_F(LimiterEditorTest, AnImpedanceChangeKeepsThePowerOfAUserAmplifier)
{
    makePreset("rr", 999);
    setDirect(outputAddress(0).child(Maxw), 1234.0);
    auto editor = editorFor(0);
    EXPECT_FALSE(spin(*editor, "maximumPowerDoubleSpinBox")->isReadOnly());
    spin(*editor, "speakerImpedanceDoubleSpinBox")->setValue(16.0);
    EXPECT_EQ(value(0, Impedance), 16.0);
    EXPECT_EQ(value(0, Maxw), 1234.0);
    EXPECT_EQ(spin(*editor, "maximumPowerDoubleSpinBox")->value(), 1234.0);
}

// The spin box cannot hold a value below its minimum, so loading 1 ohm shows 2. That clamping must
// stay in the widget: the preset keeps 1.0 until somebody enters another load.
TEST_F(LimiterEditorTest, AStoredImpedanceBelowTheMinimumIsShownClampedAndNotWritten)
{
    makePreset("rr", 128);
    setDirect(outputAddress(1).child(Impedance), 1.0);
    setDirect(limiter(1, BandRmslimiter, 0).child(Powerthreshold), 100.0);
    auto editor = editorFor(1);
    QDoubleSpinBox *impedance = spin(*editor, "speakerImpedanceDoubleSpinBox");
    // The minimum comes from the characteristic for this very output, which is why output 1 is
    // loaded and asked for here.
    EXPECT_EQ(impedance->minimum(), project.characteristic.minImpedance(1));
    EXPECT_EQ(impedance->value(), 2.0);
    EXPECT_EQ(value(1, Impedance), 1.0);
    // 100 W into the shown 2 ohms.
    EXPECT_EQ(child<QDoubleSpinBox>(child<QWidget>(editor.get(), "rmsLFGroup"), "voltBox")->text(),
              QStringLiteral("14.1 V (RMS)"));

    // A user amplifier sets no lower bound on the load, so the minimum drops to 0 and nothing
    // would be clamped.
    makePreset("rr", 999);
    auto user = editorFor(0);
    EXPECT_EQ(spin(*user, "speakerImpedanceDoubleSpinBox")->minimum(), 0.0);
}

// The low band groups change their titles with the type, because with a single band they stand for
// the whole signal and with two bands for the low one. The high band title is the same at every
// step.
TEST_F(LimiterEditorTest, GroupTitlesFollowTheLimiterType)
{
    makePreset("rr");
    auto editor = editorFor(0);
    auto *selector = child<QComboBox>(editor.get(), "limiterTypeSelector");
    auto *peakLF = child<QGroupBox>(editor.get(), "peakLFGroup");
    auto *rmsLF = child<QGroupBox>(editor.get(), "rmsLFGroup");
    struct Step
    {
        // The selector's index is also the stored limiter type: 0 is simple, 1 two-band, 2 custom
        // and 3 off.
        int type;
        const char *peak;
        const char *rms;
    };
    // "Off" keeps the titles of the type before.
    for (const Step &s : {Step {0, "Peak", "RMS"}, Step {3, "Peak", "RMS"}, Step {1, "Peak (LF Limiter Band)", "RMS (LF Limiter Band)"},
                          Step {0, "Peak", "RMS"}, Step {2, "Peak (LF Limiter Band)", "RMS (LF Limiter Band)"},
                          Step {3, "Peak (LF Limiter Band)", "RMS (LF Limiter Band)"}}) {
        // Type 3 is chosen twice on purpose, once after 0 and once after 2, and expects different
        // titles each time. A title computed from the current type alone would fail one of the two
        // steps.
        selector->setCurrentIndex(s.type);
        EXPECT_EQ(value(0, LimiterType), s.type);
        EXPECT_EQ(peakLF->title(), QLatin1String(s.peak)) << s.type;
        EXPECT_EQ(rmsLF->title(), QLatin1String(s.rms)) << s.type;
        EXPECT_EQ(child<QGroupBox>(editor.get(), "peakHFGroup")->title(), QStringLiteral("Peak (HF Limiter Band)"));
    }
}

// Simple uses the low band groups only, two-band and custom use both, and off uses none. Only
// custom lets the groups be checked on and off one by one.
TEST_F(LimiterEditorTest, TheBandGroupsFollowALimiterTypeChosenInTheSelector)
{
    makePreset("rr");
    auto editor = editorFor(0);
    auto *selector = child<QComboBox>(editor.get(), "limiterTypeSelector");
    struct Step
    {
        int type;
        bool lowShown;
        bool highShown;
        bool checkable;
    };
    // The walk ends on type 2 again, straight after type 3 has hidden everything, so groups that
    // were hidden must also come back with their check boxes.
    for (const Step &s : {Step {2, true, true, true}, Step {0, true, false, false}, Step {1, true, true, false},
                          Step {3, false, false, false}, Step {2, true, true, true}}) {
        selector->setCurrentIndex(s.type);
        for (const char *name : {"peakLFGroup", "peakHFGroup", "rmsLFGroup", "rmsHFGroup"}) {
            auto *group = child<QGroupBox>(editor.get(), name);
            const bool high = QByteArray(name).contains("HF");
            // isHidden() gives the widget's own flag. isVisible() would be of no use, since it is
            // false for every child of an editor that has not been shown.
            EXPECT_EQ(!group->isHidden(), high ? s.highShown : s.lowShown) << name << " type " << s.type;
            // Whether a hidden group is checkable is left open, so the check covers shown groups
            // alone.
            if (!group->isHidden()) {
                EXPECT_EQ(group->isCheckable(), s.checkable) << name << " type " << s.type;
                EXPECT_EQ(!child<QWidget>(group, "eqActiveCheckBox")->isHidden(), s.checkable) << name;
            }
        }
    }
}

TEST_F(LimiterEditorTest, TheUserControllableBoxExistsForSimpleLimitersOnly)
{
    makePreset("rr");
    auto editor = editorFor(0);
    auto *box = child<QCheckBox>(editor.get(), "userControllableBox");
    auto *selector = child<QComboBox>(editor.get(), "limiterTypeSelector");
    // The closing 0 checks that the box returns after the other types have hidden it, and it
    // leaves the editor on the simple type, where the box can be used.
    for (int type : {0, 1, 2, 3, 0}) {
        selector->setCurrentIndex(type);
        EXPECT_EQ(!box->isHidden(), type == 0) << type;
    }
    box->setChecked(true);
    EXPECT_TRUE(preset->readValue(outputAddress(0).child(LimiterConfigurable)).toBool());

    // A family whose description lacks the flag.
    project.selectDevice(134);
    // This preset is put together without makePreset(), so its context has to be set by hand, and
    // before the editor loads.
    preset = ZubTestPresets::empty(2000);
    preset->setContext(&project.context);
    auto single = editorFor(0);
    EXPECT_TRUE(child<QCheckBox>(single.get(), "userControllableBox")->isHidden());
}

// The warning stands for one condition: LimiterConfigurable is true and IsSpecial is false. It is
// checked both after changes the editor picks up from the preset and after refreshes called by the
// test.
TEST_F(LimiterEditorTest, TheWarningShowsForAConfigurableLimiterOfAnOutputTheUserCannotControl)
{
    makePreset("rr");
    setLimiterType(0, 0);
    auto editor = editorFor(0);
    auto *warning = child<QLabel>(editor.get(), "controllerWarning");
    // The label has to carry a picture from the start, since showing it later would otherwise
    // display nothing.
    EXPECT_FALSE(warning->pixmap(Qt::ReturnByValue).isNull());
    struct Step
    {
        QLatin1String tag;
        bool value;
        bool shown;
    };
    // Writes in order, each through the preset's rules (a plain output clears the flag).
    for (const Step &s : {Step {IsSpecial, false, false}, Step {LimiterConfigurable, true, true},
                          Step {IsSpecial, true, false}, Step {IsSpecial, false, false},
                          Step {LimiterConfigurable, true, true}, Step {LimiterConfigurable, false, false}}) {
        // No editor method is called here, so the warning must follow the preset's own change. In
        // the fourth step, IsSpecial going to false also clears LimiterConfigurable; the warning
        // stays hidden, and the fifth step has to set the flag again to bring it back.
        preset->writeValue(outputAddress(0).child(s.tag), s.value);
        EXPECT_EQ(!warning->isHidden(), s.shown) << qPrintable(QString(s.tag)) << s.value;
    }
    // Missing flags read as false.
    setDirect(outputAddress(0).child(LimiterConfigurable), true);
    // With IsSpecial gone and the flag set, the condition still holds and the warning shows.
    // Removing the flag as well makes it false, so the warning goes.
    removeItem(outputAddress(0).child(IsSpecial));
    editor->updateControllerWarning();
    EXPECT_FALSE(warning->isHidden());
    removeItem(outputAddress(0).child(LimiterConfigurable));
    editor->updateControllerWarning();
    EXPECT_TRUE(warning->isHidden());
}

// A level in dBu is 20 times the decimal logarithm of the voltage over 0.7746 V. For 6 dBu that
// gives 1.9953 * 0.7746 = 1.5455 V, which is divided by the correction before it is stored.
TEST_F(LimiterEditorTest, ATypedConverterLevelStoresTheVoltageAndTheTotalGainFollows)
{
    makePreset("rr", 999);
    auto editor = editorFor(0);
    QDoubleSpinBox *dac = spin(*editor, "dacOutBox");
    EXPECT_FALSE(dac->isReadOnly());
    dac->setValue(6.0);
    EXPECT_NEAR(value(0, Maxv), std::pow(10.0, 6.0 / 20) * 0.7746 / project.characteristic.maxVCorrection(), 1e-3);
    EXPECT_NEAR(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 6.0, 0.01);
    EXPECT_NEAR(spin(*editor, "totalGainAnalogInDoubleSpinBox")->value(),
                Zub::totalGain_dB(preset.get(), outputAddress(0)), 0.05);
    // The request of 100 is cut to the range of the box first, so at most 49 dBu reaches the
    // conversion to a voltage.
    dac->setValue(100.0);
    EXPECT_LE(dac->value(), 49.0);
    // Without correction 49 dBu lies above the highest voltage a preset holds: that voltage is stored and shown.
    EXPECT_DOUBLE_EQ(value(0, Maxv), preset->itemDescriptionByTag(Maxv)->max());
    EXPECT_NEAR(dac->value(), Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 0.01);
}

// Typed twice above the highest voltage: the second level stores nothing new, and the box must still show the level
// that the stored voltage gives, not the one typed.
TEST_F(LimiterEditorTest, AConverterLevelAboveTheHighestVoltageShowsTheStoredLevelEveryTime)
{
    makePreset("rr", 999);
    auto editor = editorFor(0);
    QDoubleSpinBox *dac = spin(*editor, "dacOutBox");
    // The inverse of the storing formula: the highest stored voltage is multiplied by the
    // correction, then turned into a level.
    const double highest = 20.0
        * std::log10(preset->itemDescriptionByTag(Maxv)->max() * project.characteristic.maxVCorrection() / 0.7746);
    // Each level lies above what the box shows after the step before, so every setValue() is a
    // change for the box even when the stored voltage stays the same.
    for (double typed : {49.0, 48.6, 49.0}) {
        dac->setValue(typed);
        EXPECT_DOUBLE_EQ(value(0, Maxv), preset->itemDescriptionByTag(Maxv)->max()) << typed;
        // The box shows two decimals, so it may differ from the exact level by up to half of the
        // last digit, 0.005.
        EXPECT_NEAR(dac->value(), highest, 0.005) << typed;
        EXPECT_NEAR(spin(*editor, "totalGainAnalogInDoubleSpinBox")->value(),
                    Zub::totalGain_dB(preset.get(), outputAddress(0)), 0.05)
            << typed;
    }
}

// Changes made outside the editor must travel from the preset to the boxes and stop there. The
// recorded addresses show whether a box answered its own update with a write.
TEST_F(LimiterEditorTest, AGainOrPowerChangedElsewhereIsShownWithoutWritingBack)
{
    project.selectDevice(128);
    // Declared before the editor, so it is destroyed after it and the editor's pointer to the
    // preset stays valid.
    RecordedPreset recorded("rr");
    recorded.preset.setContext(&project.context);
    auto editor = editorFor(0, &recorded.preset);
    const double total = spin(*editor, "totalGainAnalogInDoubleSpinBox")->value();
    const double gain = recorded.preset.readValue(outputAddress(0).child(Extgain)).toDouble();
    // Forgets what was recorded up to here, so the list compared below holds only what follows.
    recorded.description.clear();
    recorded.preset.writeValue(outputAddress(0).child(Extgain), gain + 3.0);
    // The power box shows whole watts; what it shows is not written back over the stored value.
    recorded.preset.writeValue(outputAddress(0).child(Maxw), 321.4);
    // The total contains the amplifier gain, so 3 dB more in one must appear as 3 dB more in the
    // other.
    EXPECT_NEAR(spin(*editor, "amplifierGainDoubleSpinBox")->value(), gain + 3.0, 0.05);
    EXPECT_NEAR(spin(*editor, "totalGainAnalogInDoubleSpinBox")->value(), total + 3.0, 0.05);
    EXPECT_EQ(spin(*editor, "maximumPowerDoubleSpinBox")->value(), 321.0);
    EXPECT_EQ(recorded.preset.readValue(outputAddress(0).child(Maxw)).toDouble(), 321.4);
    // Exactly the two writes made above, in their order. A rounded power written back as 321 would
    // add a third entry, and would also spoil the 321.4 checked before.
    EXPECT_EQ(ZubTestPresets::addressTexts(recorded.description.writtenAddresses()),
              (QStringList {outputAddress(0).child(Extgain).toString(), outputAddress(0).child(Maxw).toString()}));
    // The thresholds are measured against the power shown.
    auto *watts = child<QDoubleSpinBox>(child<QWidget>(editor.get(), "rmsHFGroup"), "wattBox");
    EXPECT_EQ(watts->property("isRangeViolated").toBool(), watts->value() > 321.0);
}

// Loading sets boxes and selector by program, which emits the same signals as a user's input. The
// preset is given values that would tempt a write: 1 ohm, which the box clamps, and a limiter type
// that moves the selector.
TEST_F(LimiterEditorTest, LoadingWritesNothingBack)
{
    project.selectDevice(128);
    RecordedPreset recorded("rr");
    recorded.preset.setContext(&project.context);
    ZubTestPresets::setDirect(&recorded.preset, outputAddress(0).child(Impedance), 1.0);
    // Set on the item itself rather than through writeValue(), so the type is simply there when
    // the editor loads.
    recorded.preset.itemForAddress(outputAddress(0).child(LimiterType))->setDataFromBinaryImported(1);
    recorded.description.clear();
    auto editor = editorFor(0, &recorded.preset);
    // A change of device type refreshes the editor too and has to be as silent as the first load.
    editor->onDeviceTypeChange();
    EXPECT_EQ(ZubTestPresets::addressTexts(recorded.description.writtenAddresses()), QStringList());
    EXPECT_EQ(recorded.preset.readValue(outputAddress(0).child(LimiterType)).toInt(), 1);
}

// A preset shown with a limiter type keeps every value as stored: the type's adaptation (band limiters switched,
// the user's limiter control cleared) runs only when the developer picks a type.
struct ShownCase
{
    const char *name;
    int type;
    // A function rather than a finished address: the address is built when the test runs, not
    // while the table is being initialised. Lambdas without captures convert to it.
    TreeItemAddress (*address)();
    bool stored;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages;
// without it the struct would appear as raw bytes.
void PrintTo(const ShownCase &c, std::ostream *os)
{
    *os << c.name;
}

// The fixture is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class LimiterEditorShowing : public LimiterEditorTest, public testing::WithParamInterface<ShownCase>
{
};

// The selector has to move during reload(), because only a move could set off the adaptation by
// mistake. The value under test is put in last, right before the reload, so any difference
// afterwards comes from showing the preset.
TEST_P(LimiterEditorShowing, AShownPresetKeepsItsLimiterValues)
{
    const ShownCase &c = GetParam();
    makePreset("rr");
    // The output was shown with another type before, as when another preset becomes the working one.
    setLimiterType(0, (c.type + 1) % 4);
    auto editor = editorFor(0);
    setLimiterType(0, c.type);
    setDirect(c.address(), c.stored);
    editor->reload();
    EXPECT_EQ(child<QComboBox>(editor.get(), "limiterTypeSelector")->currentIndex(), c.type);
    EXPECT_EQ(preset->readValue(c.address()).toBool(), c.stored);
    EXPECT_EQ(value(0, LimiterType), c.type);
    // Fresh editors show it as stored, too.
    auto fresh = editorFor(0);
    EXPECT_EQ(preset->readValue(c.address()).toBool(), c.stored);
}

TreeItemAddress output0(QLatin1String tag, int index = 0)
{
    return outputAddress(0).child(tag, index);
}

// Each row stores a value that does not fit its type, such as an active high band under the simple
// type, which shows the low band only. A load that tidied the preset up would therefore be
// noticed.
const ShownCase ShownCases[] = {
    {"SimpleWithAnActiveHighBand", 0, [] { return output0(BandRmslimiter, 1).child(Active); }, true},
    {"SimpleWithALowBandCutoff", 0, [] { return output0(BandPeaklimiter, 0).child(Eq).child(Active); }, true},
    {"TwoBandWithABandCutoffOff", 1, [] { return output0(BandPeaklimiter, 1).child(Eq).child(Active); }, false},
    {"TwoBandUserControllable", 1, [] { return output0(LimiterConfigurable); }, true},
    {"CustomUserControllable", 2, [] { return output0(LimiterConfigurable); }, true},
    {"OffWithAnActiveLowBand", 3, [] { return output0(BandPeaklimiter, 0).child(Active); }, true},
    {"OffUserControllable", 3, [] { return output0(LimiterConfigurable); }, true},
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(LimiterEditor, LimiterEditorShowing, testing::ValuesIn(ShownCases),
                         [](const testing::TestParamInfo<ShownCase> &info) { return std::string(info.param.name); });

TEST_F(LimiterEditorTest, AnOutputTheCharacteristicDoesNotDescribeLeavesTheBoxesAsTheyWere)
{
    // A virtual output below the real ones, and a third real output of a two-output amplifier.
    for (const auto &c : {std::make_pair("vrr", 0), std::make_pair("rrr", 2)}) {
        SCOPED_TRACE(c.first);
        makePreset(c.first, 128);
        // Stored values other than zero, so that a box at 0.0 proves that the load did not reach
        // it.
        setDirect(outputAddress(c.second).child(Impedance), 8.0);
        setDirect(outputAddress(c.second).child(Extgain), 30.0);
        auto editor = editorFor(c.second);
        EXPECT_FALSE(editor->isReady());
        for (const char *name : {"speakerImpedanceDoubleSpinBox", "amplifierGainDoubleSpinBox",
                                 "maximumPowerDoubleSpinBox", "totalGainAnalogInDoubleSpinBox"})
            EXPECT_EQ(spin(*editor, name)->value(), 0.0) << name;
        // Index 2 is where the selector stands when no load has moved it.
        EXPECT_EQ(child<QComboBox>(editor.get(), "limiterTypeSelector")->currentIndex(), 2);
    }
}

// Optional items may be missing from an output. Their boxes must show no number, since a 0 would
// look like a stored value, and the impedance must still be editable when there is no power item
// beside it.
TEST_F(LimiterEditorTest, AnOutputWithoutGainOrPowerShowsThoseBoxesDisabledAndEmpty)
{
    makePreset("rr", 999);
    removeItem(outputAddress(0).child(Extgain));
    removeItem(outputAddress(0).child(Maxw));
    auto editor = editorFor(0);
    for (const char *name : {"amplifierGainDoubleSpinBox", "maximumPowerDoubleSpinBox"}) {
        EXPECT_FALSE(spin(*editor, name)->isEnabled()) << name;
        EXPECT_TRUE(spin(*editor, name)->text().isEmpty()) << name << qPrintable(spin(*editor, name)->text());
    }
    EXPECT_TRUE(spin(*editor, "speakerImpedanceDoubleSpinBox")->isEnabled());
    spin(*editor, "speakerImpedanceDoubleSpinBox")->setValue(6.0);
    EXPECT_EQ(value(0, Impedance), 6.0);
}

TEST_F(LimiterEditorTest, APresetWithoutCharacteristicInItsContextShowsNoLevels)
{
    makePreset("rr", 128);
    // The levels are worked out from the preset, which reaches the characteristic through its
    // context. The editor was also given the characteristic directly, so the impedance and the
    // gain do not depend on that context.
    preset->setContext(nullptr);
    auto editor = editorFor(0);
    for (const char *name : {"dacOutBox", "totalGainAnalogInDoubleSpinBox"})
        EXPECT_TRUE(spin(*editor, name)->text().isEmpty()) << name;
    EXPECT_FALSE(spin(*editor, "dacOutBox")->isEnabled());
    // The rest still loads and writes.
    EXPECT_TRUE(spin(*editor, "amplifierGainDoubleSpinBox")->isEnabled());
    spin(*editor, "speakerImpedanceDoubleSpinBox")->setValue(8.0);
    EXPECT_EQ(value(0, Impedance), 8.0);
}

// The levels come back with the characteristic, also where they are the levels shown before the boxes were emptied.
TEST_F(LimiterEditorTest, LevelsEmptiedForWantOfACharacteristicReturnWithIt)
{
    makePreset("rr", 128);
    auto editor = editorFor(0);
    preset->setContext(nullptr);
    // The test asks for the refresh itself after changing the context, here and again once the
    // context is back.
    editor->updateUi();
    // The rest means something only if the boxes were really emptied, so the test stops here
    // otherwise.
    ASSERT_TRUE(spin(*editor, "dacOutBox")->text().isEmpty());
    preset->setContext(&project.context);
    editor->updateUi();
    QDoubleSpinBox *dac = spin(*editor, "dacOutBox");
    EXPECT_TRUE(dac->isEnabled());
    // The text is compared, not the value: the level is the same as before, and an emptied box
    // could still hold that number.
    EXPECT_EQ(dac->text(), QString::number(Zub::readDacOut_dBu(preset.get(), outputAddress(0)), 'f', 2) + " dBu");
    EXPECT_FALSE(spin(*editor, "totalGainAnalogInDoubleSpinBox")->text().isEmpty());
}

// This family has one peak and one RMS limiter per output instead of one per band. They are edited
// in the low band groups, the high band groups stay hidden, and the type is fixed to simple.
TEST_F(LimiterEditorTest, SingleLimitersGoToTheLowBandGroups)
{
    project.selectDevice(134);
    preset = ZubTestPresets::empty(2000);
    // The editor below works on output 1, so the preset needs two outputs before it is built.
    preset->setNOutputs(2);
    preset->setContext(&project.context);
    auto editor = editorFor(1);
    EXPECT_TRUE(child<QWidget>(editor.get(), "peakHFGroup")->isHidden());
    EXPECT_TRUE(child<QWidget>(editor.get(), "rmsHFGroup")->isHidden());
    EXPECT_EQ(child<PeakLimiterEditor>(editor.get(), "peakLFGroup")->address(), outputAddress(1).child(Peaklimiter));
    EXPECT_EQ(child<RmsLimiterEditor>(editor.get(), "rmsLFGroup")->address(), outputAddress(1).child(Rmslimiter));
    auto *selector = child<QComboBox>(editor.get(), "limiterTypeSelector");
    EXPECT_FALSE(selector->isEnabled());
    EXPECT_EQ(selector->currentText(), QStringLiteral("Simple"));
    // The converter level comes from the characteristic's table.
    EXPECT_NEAR(spin(*editor, "dacOutBox")->value(), project.characteristic.dacOut_dBu(1), 0.01);
}

// A load typed on an output of a tabled amplifier, in a device type and bridging mode; the expected power is the
// amplifier's tabled power at that load, linear in the conductance between the table's points.
struct LoadCase
{
    const char *name;
    int deviceType;
    int mode;
    const char *layout;
    int output;
    double minImpedance;
    double impedance;
    double power;
};

class LimiterEditorLoads : public LimiterEditorTest, public testing::WithParamInterface<LoadCase>
{
};

TEST_P(LimiterEditorLoads, ThePowerAndTheThresholdVoltageFollowTheLoad)
{
    const LoadCase &c = GetParam();
    makePreset(c.layout, c.deviceType);
    // The bridging mode must be chosen before the editor is built, because the lowest load depends
    // on it: device 128 allows 2 ohms in mode 0 but 4 ohms in mode 1.
    project.selectDevice(c.deviceType, c.mode);
    setDirect(limiter(c.output, BandRmslimiter, 0).child(Powerthreshold), 100.0);
    auto editor = editorFor(c.output);
    QDoubleSpinBox *impedance = spin(*editor, "speakerImpedanceDoubleSpinBox");
    EXPECT_DOUBLE_EQ(impedance->minimum(), c.minImpedance);
    impedance->setValue(c.impedance);
    EXPECT_DOUBLE_EQ(value(c.output, Impedance), c.impedance);
    EXPECT_NEAR(value(c.output, Maxw), c.power, 0.5);
    EXPECT_NEAR(spin(*editor, "maximumPowerDoubleSpinBox")->value(), c.power, 0.5);
    // 100 W into the load.
    EXPECT_NEAR(child<QDoubleSpinBox>(child<QWidget>(editor.get(), "rmsLFGroup"), "voltBox")->value(),
                std::sqrt(100.0 * c.impedance), 0.05);
}

// The first row reads: device 128 in mode 0 with two outputs, output 1, at least 2 ohms, 3 ohms
// typed, 653.33 W expected. That is 1960 when multiplied by the load, as are the 245 W at 8 ohms
// in the first impedance test.
const LoadCase LoadCases[] = {
    {"SingleEndedBetweenTheFirstPoints", 128, 0, "rr", 1, 2.0, 3.0, 653.33},
    {"SingleEndedBelowTheTable", 136, 2, "rrr", 0, 2.0, 2.0, 978.08},
    {"BridgedBetweenItsPoints", 128, 1, "r", 0, 4.0, 6.0, 950.0},
    {"BridgedAboveItsPoints", 136, 2, "rrr", 2, 4.0, 16.0, 450.0},
    {"BridgedOnePoint", 129, 1, "r", 0, 8.0, 10.0, 1120.0},
    {"HighPowerBridged", 137, 2, "rrr", 1, 8.0, 16.0, 2500.0},
    {"EightOhmStage", 138, 0, "rr", 1, 8.0, 12.0, 153.33},
};

INSTANTIATE_TEST_SUITE_P(LimiterEditor, LimiterEditorLoads, testing::ValuesIn(LoadCases),
                         [](const testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.name); });

// A value typed key by key into a box of a user amplifier: every key stores what the box holds so far, and the box
// is shown the stored value again; the value typed must be what ends up stored and shown.
struct TypedCase
{
    const char *name;
    const char *box;
    QLatin1String tag;
    const char *typed;
    double stored;
};

class LimiterEditorTyping : public LimiterEditorTest, public testing::WithParamInterface<TypedCase>
{
};

// Real key events are needed here, since setValue() would deliver the whole number at once and
// miss the steps in between. Typing 26.5 passes through 2 and 26, and rewriting the text at one of
// these must not misplace the next key.
TEST_P(LimiterEditorTyping, TheValueTypedIsStoredAndShown)
{
    const TypedCase &c = GetParam();
    makePreset("rr", 999);
    auto editor = editorFor(0);
    QDoubleSpinBox *box = spin(*editor, c.box);
    // A read-only box ignores the keys, so the comparison below would say nothing about typing.
    ASSERT_FALSE(box->isReadOnly());
    box->setFocus();
    // With everything selected, the first key replaces the old number instead of being added to
    // it.
    box->selectAll();
    QTest::keyClicks(box, QLatin1String(c.typed));
    QTest::keyClick(box, Qt::Key_Return);
    // The converter's voltage is typed as its level.
    const double stored = c.tag == Maxv ? Zub::readDacOut_dBu(preset.get(), outputAddress(0)) : value(0, c.tag);
    // The tolerance is far below what the boxes display, so neither the rounding of the box nor
    // the way from level to voltage and back may shift the typed value.
    EXPECT_NEAR(stored, c.stored, 1e-6);
    EXPECT_NEAR(box->value(), c.stored, 1e-6);
}

// The numbers are typed with a point, so the box's locale must use one as its decimal separator.
// The converter level is tried with both signs, as the minus alone is not yet a number.
const TypedCase TypedCases[] = {
    {"ConverterLevel", "dacOutBox", Maxv, "-20.5", -20.5},
    {"PositiveConverterLevel", "dacOutBox", Maxv, "12.25", 12.25},
    {"AmplifierGain", "amplifierGainDoubleSpinBox", Extgain, "26.5", 26.5},
    {"Power", "maximumPowerDoubleSpinBox", Maxw, "1500", 1500.0},
    {"Impedance", "speakerImpedanceDoubleSpinBox", Impedance, "12.5", 12.5},
};

INSTANTIATE_TEST_SUITE_P(LimiterEditor, LimiterEditorTyping, testing::ValuesIn(TypedCases),
                         [](const testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

} // namespace
