/*
 * Checks the peak and RMS band limiter editors against a preset, in both directions: what they
 * show for given tree values, and what they write when their widgets change. Most of the tests
 * prepare the tree with direct edits, bind both editors to limiters of output 0 and then look up
 * inner widgets by object name. The visibility test compares the editors with a small table of
 * rules computed separately. Further tests cover rebinding, an address that doesn't exist, binding
 * without a preset, and a device with a single limiter instead of bands.
 */
#include "limiterfixture.h"

#include "editorwidgets/limiterthresholdcomponent.h"
#include "editorwidgets/peaklimitereditor.h"
#include "editorwidgets/rmslimitereditor.h"
#include "support/logcapture.h"

#include <QCheckBox>
#include <QLabel>

namespace {

using namespace TuvTags;

class BandLimiterEditors : public LimiterPresetFixture
{
protected:
    // Shown as far as the editor decides: hidden neither itself nor by a parent inside the group.
    static bool shown(const QWidget *group, const char *name)
    {
        // A missing widget is reported by child and then counts as not shown, so the test goes on
        // without a null dereference. isVisibleTo judges relative to the group, so the result
        // doesn't depend on the group itself being on screen.
        const QWidget *w = child<QWidget>(group, name);
        return w && w->isVisibleTo(group);
    }

    // Binds the peak and the RMS editor to limiters of output 0.
    void bind(const TreeItemAddress &peakLimiter, const TreeItemAddress &rmsLimiter)
    {
        // init must precede setAddr, which refuses to bind an editor that has no preset yet.
        // Calling this again rebinds the same two editors, as the visibility test does for each
        // combination.
        peak.init(preset.get());
        rms.init(preset.get());
        peak.setAddr(peakLimiter);
        rms.setAddr(rmsLimiter);
    }

    QList<BandLimiterEditor *> groups() { return {&peak, &rms}; }

    PeakLimiterEditor peak;
    RmsLimiterEditor rms;
};

// The rules as independent flags for one editor. They aren't combined here: inner widgets need
// main as well as their own flag, and nothing but group counts when group is false.
struct Expected
{
    bool group;
    bool checkable;
    bool eqSwitch;
    bool main;
    bool inactive;
    bool eqRows;
    bool releaseRate;
};

// What a group shows, by the rules a developer reads off the limiter type and the limiter's values.
Expected expectedFor(int type, int band, bool active, bool eqActive, bool releaseRate, bool rms)
{
    Expected e {};
    // Type 3 hides both bands and type 0 hides every band but the first; types 1 and 2 show both.
    // So type 0 gives true for band 0 and false for band 1.
    e.group = type != 3 && !(type == 0 && band > 0);
    e.checkable = type == 2;
    e.eqSwitch = type == 2;
    // Activity is taken from the limiter's value whatever the type, so a group without a check box
    // can still show the inactive label.
    e.main = active;
    e.inactive = !active;
    e.eqRows = eqActive;
    // The peak editor has no release rate row to expect, so the flag stays false for it even when
    // the item exists.
    e.releaseRate = rms && releaseRate;
    return e;
}

// Runs 2 × 4 × 2 × 2 × 2 = 64 combinations of release rate, type, band, activity and cutoff
// activity, each checked on both editors. The same editors are rebound throughout, so state left
// over from the previous combination would show up as a failure.
TEST_F(BandLimiterEditors, ShowWhatTheLimiterTypeAndTheLimitersValuesAllow)
{
    for (const bool releaseRate : {true, false}) {
        makePreset("rr");
        // What varies is the presence of the release rate item, not its value. The second pass
        // removes it from both bands of a freshly built preset.
        for (int band = 0; band < 2; ++band)
            if (!releaseRate)
                removeItem(limiter(0, BandRmslimiter, band).child(ReleaseRate));
        for (int type = 0; type < 4; ++type)
            for (int band = 0; band < 2; ++band)
                for (const bool active : {true, false})
                    for (const bool eqActive : {true, false}) {
                        setLimiterType(0, type);
                        for (QLatin1String tag : {BandPeaklimiter, BandRmslimiter}) {
                            setDirect(limiter(0, tag, band).child(Active), active);
                            setDirect(limiter(0, tag, band).child(Eq).child(Active), eqActive);
                        }
                        // Binding comes after the tree edits so that the editors load the finished
                        // combination.
                        bind(limiter(0, BandPeaklimiter, band), limiter(0, BandRmslimiter, band));
                        for (BandLimiterEditor *group : groups()) {
                            const bool isRms = group == &rms;
                            SCOPED_TRACE(testing::Message()
                                         << (isRms ? "rms" : "peak") << " type " << type << " band " << band
                                         << " active " << active << " eq " << eqActive << " release-rate "
                                         << releaseRate);
                            const Expected e = expectedFor(type, band, active, eqActive, releaseRate, isRms);
                            // A widget created without a parent starts out hidden, so a visible
                            // group means that it was shown explicitly.
                            EXPECT_EQ(!group->isHidden(), e.group);
                            if (!e.group)
                                continue;
                            EXPECT_EQ(group->isCheckable(), e.checkable);
                            // The checked state says something about the limiter only while the
                            // group has a check box.
                            if (e.checkable) {
                                EXPECT_EQ(group->isChecked(), active);
                            }
                            // With type 2, an inactive limiter and an active cutoff, eqSwitch is
                            // true but main is false, so the switch is expected hidden along with
                            // the rest of the main part.
                            EXPECT_EQ(shown(group, "eqActiveCheckBox"), e.eqSwitch && e.main);
                            EXPECT_EQ(shown(group, "eqActiveLabel"), e.eqSwitch && e.main);
                            EXPECT_EQ(shown(group, isRms ? "widget" : "mainEditor"), e.main);
                            EXPECT_EQ(shown(group, "inactiveLabel"), e.inactive);
                            // The type plays no part here: for type 0, band 0 with an active
                            // cutoff the rows are expected although the switch above them is not.
                            EXPECT_EQ(shown(group, "eqFrequencyLabel"), e.eqRows && e.main);
                            EXPECT_EQ(shown(group, "eqQualityLabel"), e.eqRows && e.main);
                            if (isRms) {
                                EXPECT_EQ(shown(group, "releaserateDoubleSpinBox"), e.releaseRate && e.main);
                            }
                        }
                    }
    }
}

TEST_F(BandLimiterEditors, LoadTheLimitersValuesAndRanges)
{
    makePreset("rr");
    setDirect(outputAddress(0).child(Impedance), 8.0);
    setDirect(limiter(0, BandRmslimiter, 1).child(Powerthreshold), 100.0);
    setDirect(limiter(0, BandRmslimiter, 1).child(Timeconstant), 12.0);
    setDirect(limiter(0, BandPeaklimiter, 1).child(Powerthreshold), 100.0);
    setDirect(limiter(0, BandPeaklimiter, 1).child(Eq).child(Quality), 0.71);
    bind(limiter(0, BandPeaklimiter, 1), limiter(0, BandRmslimiter, 1));
    // The RMS editor is told the load explicitly, with the same 8 ohms as stored in the preset.
    rms.setImpedance(8.0);

    EXPECT_EQ(child<QDoubleSpinBox>(&rms, "timeconstantDoubleSpinBox")->value(), 12.0);
    // Comparing the text also checks the decimals: at one decimal, as in the RMS box below, 0.71
    // would read 0.7.
    EXPECT_EQ(child<QDoubleSpinBox>(&peak, "eqQualityBox")->text(), QStringLiteral("0.71"));
    EXPECT_EQ(child<QDoubleSpinBox>(&rms, "eqQualityDoubleSpinBox")->decimals(), 1);
    // The threshold's range is the description's; the peak editor learns the load from the preset itself.
    QDoubleSpinBox *watts = child<QDoubleSpinBox>(&peak, "wattBox");
    EXPECT_EQ(watts->minimum(), 1.0);
    EXPECT_EQ(watts->maximum(), 65000.0);
    // 100 W into 8 ohms is √(100 × 8) ≈ 28.3 V RMS, and times √2 that makes 40.0 V peak.
    EXPECT_EQ(child<QDoubleSpinBox>(&peak, "voltBox")->text(), QStringLiteral("40.0 V (Peak)"));
    EXPECT_EQ(child<QDoubleSpinBox>(&rms, "voltBox")->text(), QStringLiteral("28.3 V (RMS)"));
}

TEST_F(BandLimiterEditors, UncheckingAGroupWritesInactiveAndShowsTheLabel)
{
    makePreset("rr");
    // Type 2 is the one that makes the groups checkable. The two editors sit on different bands,
    // so each write has to land at the editor's own address.
    setLimiterType(0, 2);
    setDirect(limiter(0, BandPeaklimiter, 0).child(Active), true);
    setDirect(limiter(0, BandRmslimiter, 1).child(Active), true);
    bind(limiter(0, BandPeaklimiter, 0), limiter(0, BandRmslimiter, 1));
    for (BandLimiterEditor *group : groups()) {
        SCOPED_TRACE(group->address().toString().toStdString());
        ASSERT_TRUE(group->isCheckable());
        ASSERT_TRUE(group->isChecked());
        group->setChecked(false);
        EXPECT_FALSE(preset->readValue(group->address().child(Active)).toBool());
        EXPECT_TRUE(shown(group, "inactiveLabel"));
        EXPECT_FALSE(shown(group, group == &rms ? "widget" : "mainEditor"));
    }
}

TEST_F(BandLimiterEditors, UncheckingTheBandCutoffHidesItsRowsAndWritesFalse)
{
    makePreset("rr");
    setLimiterType(0, 2);
    for (QLatin1String tag : {BandPeaklimiter, BandRmslimiter}) {
        // Both the limiter and its cutoff must be active for the rows to show; otherwise the final
        // checks would hold without the click having done anything.
        setDirect(limiter(0, tag, 0).child(Active), true);
        setDirect(limiter(0, tag, 0).child(Eq).child(Active), true);
    }
    bind(limiter(0, BandPeaklimiter, 0), limiter(0, BandRmslimiter, 0));
    for (BandLimiterEditor *group : groups()) {
        SCOPED_TRACE(group->address().toString().toStdString());
        ASSERT_TRUE(shown(group, "eqFrequencyLabel"));
        child<QCheckBox>(group, "eqActiveCheckBox")->setChecked(false);
        EXPECT_FALSE(preset->readValue(group->address().child(Eq).child(Active)).toBool());
        for (const char *row : {"eqFrequencyLabel", "eqQualityLabel"})
            EXPECT_FALSE(shown(group, row)) << row;
    }
}

TEST_F(BandLimiterEditors, BindingTwiceLeavesOneLiveBinding)
{
    RecordedPreset recorded("rr");
    rms.init(&recorded.preset);
    const TreeItemAddress address = limiter(0, BandRmslimiter, 0);
    rms.setAddr(address);
    rms.setAddr(address);
    // Discards whatever was recorded while binding, so that the list below holds just the effect
    // of the edit.
    recorded.description.clear();
    child<QDoubleSpinBox>(&rms, "wattBox")->setValue(321);
    // Exactly one address is expected, the threshold's; a change to the watts must not write any
    // other item.
    EXPECT_EQ(ZubTestPresets::addressTexts(recorded.description.writtenAddresses()),
              QStringList {address.child(Powerthreshold).toString()});
    EXPECT_EQ(recorded.preset.readValue(address.child(Powerthreshold)).toDouble(), 321.0);
    // The preset's change reaches the box through the one binding.
    recorded.preset.writeValue(address.child(Powerthreshold), 456.0);
    EXPECT_EQ(child<QDoubleSpinBox>(&rms, "wattBox")->value(), 456.0);
}

TEST_F(BandLimiterEditors, AnAddressThePresetLacksUnbindsAndWritesNothing)
{
    RecordedPreset recorded("rr");
    peak.init(&recorded.preset);
    peak.setAddr(limiter(0, BandPeaklimiter, 0));
    // The layout has two outputs, so index 5 names no item. The earlier, valid binding must be
    // dropped rather than kept.
    peak.setAddr(limiter(5, BandPeaklimiter, 0));
    recorded.description.clear();
    QDoubleSpinBox *watts = child<QDoubleSpinBox>(&peak, "wattBox");
    watts->setValue(777);
    EXPECT_TRUE(recorded.description.writes.isEmpty());
    // Tests the other direction at the formerly bound address: the box has to keep 777 instead of
    // following to 555.
    recorded.preset.writeValue(limiter(0, BandPeaklimiter, 0).child(Powerthreshold), 555.0);
    EXPECT_EQ(watts->value(), 777.0);
}

TEST_F(BandLimiterEditors, BindingBeforeInitIsRefusedWithAWarning)
{
    makePreset("rr");
    const LogCapture log;
    peak.setAddr(limiter(0, BandPeaklimiter, 0));
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    // The box is moved to a value that differs from the stored one, so a write that slipped
    // through would be noticed.
    const double before = preset->readValue(limiter(0, BandPeaklimiter, 0).child(Powerthreshold)).toDouble();
    child<QDoubleSpinBox>(&peak, "wattBox")->setValue(before + 10);
    EXPECT_EQ(preset->readValue(limiter(0, BandPeaklimiter, 0).child(Powerthreshold)).toDouble(), before);
}

TEST_F(BandLimiterEditors, ASingleLimiterShowsItsThresholdOnly)
{
    // makePreset isn't used because it builds type 6500 with bands. The limiter addresses here
    // carry no band index.
    project.selectDevice(134);
    preset = ZubTestPresets::empty(2000);
    preset->setContext(&project.context);
    bind(outputAddress(0).child(Peaklimiter), outputAddress(0).child(Rmslimiter));
    for (BandLimiterEditor *group : groups()) {
        const bool isRms = group == &rms;
        SCOPED_TRACE(isRms ? "rms" : "peak");
        EXPECT_FALSE(group->isHidden());
        EXPECT_FALSE(group->isCheckable());
        EXPECT_TRUE(shown(group, isRms ? "widget" : "mainEditor"));
        EXPECT_TRUE(shown(group, "thresholdBox"));
        // The threshold part stays visible without a check box or a cutoff; for RMS the time
        // constant remains too, but not the release rate.
        for (const char *hidden : {"inactiveLabel", "eqActiveCheckBox", "eqFrequencyLabel", "eqQualityLabel"})
            EXPECT_FALSE(shown(group, hidden)) << hidden;
        if (isRms) {
            EXPECT_FALSE(shown(group, "releaserateDoubleSpinBox"));
            EXPECT_TRUE(shown(group, "timeconstantDoubleSpinBox"));
        }
    }
}

} // namespace
