// The "Limiter" pane over the real working project database with the preset manager and the embedded descriptions
// of the amplifier family.

#include "zubdeveloper/window/configurationpanefixture.h"

#include "editorwidgets/limitereditor.h"
#include "presetlogic/amplifiercharacteristic.h"
#include "zubdeveloper/window/limiterconfigurationwidget.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonObject>
#include <QSignalBlocker>

namespace test_limiterconfigurationwidget {

using namespace TuvTags;

// Base of the limiter pane tests. The bridging mode decides which outputs are real and which loads
// they accept, so the tests change it through the manager and not in the preset.
class LimiterPaneTest : public ConfigurationPaneTest<LimiterConfigurationWidget>
{
protected:
    // Sets the project's bridging mode, as the project box does.
    void bridge(int mode)
    {
        QJsonObject configuration;
        configuration.insert(QStringLiteral("bridging_mode"), mode);
        ASSERT_TRUE(manager->setDeviceConfiguration(configuration));
    }
};

TEST_F(LimiterPaneTest, VirtualOutputsHaveDisabledTabs)
{
    startEmpty();
    // Two real outputs with a virtual one on either side, so the real ones do not simply start at
    // index 0.
    setRealOutputs(working(), 2);
    Zub::addVirtualOutputAbove(working());
    Zub::addVirtualOutputBelow(working());
    ASSERT_EQ(nPresetOutputs(working()), 4);
    showPane();
    QTabWidget *tabs = pane->outputTabs();
    ASSERT_EQ(tabs->count(), 4);
    int enabled = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), Zub::nameForOutput(working(), i));
        EXPECT_EQ(tabs->isTabEnabled(i), Zub::isOutputReal(working(), i)) << i;
        enabled += tabs->isTabEnabled(i) ? 1 : 0;
        // Each tab holds the editor of its own output.
        EXPECT_TRUE(tabs->widget(i)->isAncestorOf(pane->limiterEditors().at(i))) << i;
    }
    // Guards the comparison in the loop, which would also hold if all the outputs were real or all
    // virtual.
    EXPECT_EQ(enabled, 2);
}

TEST_F(LimiterPaneTest, ADeviceTypeChangeRefreshesEveryEditor)
{
    startEmpty();
    const int n = nPresetOutputs(working());
    ASSERT_GE(n, 2);
    showPane();
    QList<double> shownImpedances;
    for (int o = 0; o < n; ++o) {
        auto *box = pane->limiterEditors().at(o)->findChild<QDoubleSpinBox *>(QStringLiteral("speakerImpedanceDoubleSpinBox"));
        ASSERT_NE(box, nullptr);
        // Noted before the box is changed, as the value the refresh has to bring back.
        shownImpedances << box->value();
        // A stale value, as an editor would show before it is refreshed.
        const QSignalBlocker blocker(box);
        // With its signals blocked the box shows a wrong value that the preset does not learn of,
        // so the stored value is still there to be shown again.
        box->setValue(box->value() + 1.0);
    }

    // Sent with the type unchanged: no stored value moves, and the boxes can only recover because
    // the editors are refreshed.
    emit manager->deviceTypeChanged(manager->currentDeviceTypeId());
    for (int o = 0; o < n; ++o) {
        auto *box = pane->limiterEditors().at(o)->findChild<QDoubleSpinBox *>(QStringLiteral("speakerImpedanceDoubleSpinBox"));
        EXPECT_DOUBLE_EQ(box->value(), shownImpedances.at(o)) << o;
    }
}

struct BridgingCase
{
    int before;
    int after;
};

class LimiterBridgingTest : public LimiterPaneTest, public ::testing::WithParamInterface<BridgingCase>
{
};

// The two modes bridge different outputs of the same count: no output comes or goes, but the bridged outputs take
// other loads.
TEST_P(LimiterBridgingTest, ABridgingChangeRefreshesTheLoadRangeOfEveryEditor)
{
    const BridgingCase c = GetParam();
    startEmpty();
    // As the project view does when the window opens.
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 0});
    // Asks for the present position and characteristic at each call, so the same lambda gives the
    // old minimum before the change and the new one after it.
    const auto minimumOf = [this](int output) {
        return project->ampCharacteristic()->minImpedance(Zub::realOutputPosition(working(), outputAddress(output)));
    };
    bridge(c.before);
    const int n = Zub::nRealOutputs(working());
    ASSERT_EQ(n, project->ampCharacteristic()->nOutputs());
    // Taken under the first mode; compared later to prove that the change had an effect on the
    // loads.
    QList<double> minimaBefore;
    for (int o = 0; o < n; ++o)
        minimaBefore << minimumOf(o);
    showPane();

    bridge(c.after);
    ASSERT_EQ(Zub::nRealOutputs(working()), n);
    int changed = 0;
    for (int o = 0; o < n; ++o) {
        auto *box = pane->limiterEditors().at(o)->findChild<QDoubleSpinBox *>(
            QStringLiteral("speakerImpedanceDoubleSpinBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_DOUBLE_EQ(box->minimum(), minimumOf(o)) << o;
        changed += minimumOf(o) != minimaBefore.at(o) ? 1 : 0;
    }
    // At least one minimum must have changed. Otherwise a pane that was never refreshed would pass
    // the checks above.
    ASSERT_GT(changed, 0);
}

// Both directions, so that neither mode passes merely by being the one the pane started with.
INSTANTIATE_TEST_SUITE_P(Modes, LimiterBridgingTest,
                         ::testing::ValuesIn(std::vector<BridgingCase> {{1, 2}, {2, 1}}));

// A virtual output below the real ones that a mode of more outputs turns real moves the others up a position, and
// with it to other loads.
TEST_F(LimiterPaneTest, OutputsMovedUpByABridgingChangeTakeTheLoadRangeOfTheirNewPosition)
{
    startEmpty();
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 0});
    bridge(3);
    ASSERT_EQ(Zub::nRealOutputs(working()), 2);
    Zub::addVirtualOutputBelow(working());
    // The virtual output added below has taken index 0, in front of the two real ones.
    ASSERT_FALSE(Zub::isOutputReal(working(), 0));
    showPane();
    // The output at index 0 turns real, which pushes those behind it to the next position while
    // the pane is open.
    bridge(1);
    ASSERT_TRUE(Zub::isOutputReal(working(), 0));
    const int n = nPresetOutputs(working());
    for (int o = 0; o < n; ++o) {
        // Virtual outputs have no position at the amplifier, and so no load range to compare.
        if (!Zub::isOutputReal(working(), o))
            continue;
        const int position = Zub::realOutputPosition(working(), outputAddress(o));
        auto *box = pane->limiterEditors().at(o)->findChild<QDoubleSpinBox *>(
            QStringLiteral("speakerImpedanceDoubleSpinBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_DOUBLE_EQ(box->minimum(), project->ampCharacteristic()->minImpedance(position)) << o;
        for (const auto &[tag, name] : {std::make_pair(Impedance, "speakerImpedanceDoubleSpinBox"),
                                        std::make_pair(Maxw, "maximumPowerDoubleSpinBox"),
                                        std::make_pair(Extgain, "amplifierGainDoubleSpinBox")}) {
            auto *shown = pane->limiterEditors().at(o)->findChild<QDoubleSpinBox *>(QLatin1String(name));
            // A spin box rounds to its decimals, so an exact match cannot be expected: with one
            // decimal, 12.34 is shown as 12.3, which is 0.04 off.
            EXPECT_NEAR(shown->value(), working()->readValue(outputAddress(o).child(tag)).toDouble(), 0.05)
                << o << " " << name;
        }
    }
}

TEST_F(LimiterPaneTest, TheCopyReplacesTheLimitersKeepsTheAmplifierValuesAndGivesACopiedImpedanceItsPower)
{
    startWithRows();
    const TreeItemAddress out = outputAddress(0);
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    // Stands for the limiter settings, which the copy must replace.
    const TreeItemAddress threshold = out.child(BandRmslimiter, 1).child(QStringLiteral("powerthreshold"));
    const double extgain = target->readValue(out.child(Extgain)).toDouble();
    const double maxv = target->readValue(out.child(Maxv)).toDouble();
    const double maxw = target->readValue(out.child(Maxw)).toDouble();
    // The second output's impedance is not edited, so its power serves as the counterexample to
    // that of the first.
    const TreeItemAddress kept = outputAddress(1).child(Maxw);
    const QVariant keptMaxw = target->readValue(kept);
    const QVariant targetThreshold = target->readValue(threshold);

    // Derived from the target's own values, so that the working preset differs from it in what is
    // copied as well as in what must stay.
    working()->writeValue(threshold, targetThreshold.toDouble() / 2.0);
    working()->writeValue(out.child(Impedance), 16.0);
    working()->writeValue(out.child(Extgain), extgain + 1.0);
    working()->writeValue(out.child(Maxv), maxv * 2.0);
    // Without these differences the checks after the copy could not tell a copied value from a
    // kept one.
    ASSERT_NE(working()->readValue(threshold), targetThreshold);
    ASSERT_NE(working()->readValue(out.child(Maxv)).toDouble(), maxv);
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->readValue(threshold), working()->readValue(threshold));
    EXPECT_DOUBLE_EQ(copied->readValue(out.child(Impedance)).toDouble(), 16.0);
    EXPECT_DOUBLE_EQ(copied->readValue(out.child(Extgain)).toDouble(), extgain);
    EXPECT_DOUBLE_EQ(copied->readValue(out.child(Maxv)).toDouble(), maxv);
    // The amplifier's power at the copied impedance, as the editor sets it; an output whose impedance stayed keeps its.
    const double power = manager->amplifierCharacteristic()->power(0, 16.0);
    // If the power at 16 ohms equalled the old one, the next check would pass without the copy
    // having set anything.
    ASSERT_NE(power, maxw);
    EXPECT_DOUBLE_EQ(copied->readValue(out.child(Maxw)).toDouble(), power);
    EXPECT_EQ(copied->readValue(kept), keptMaxw);
    // The new power must also suit the copied impedance, so no error may point at it.
    for (const PresetErrorReport &report : copied->errorReports())
        EXPECT_NE(report.addresses.last(), out.child(Maxw));
}

TEST_F(LimiterPaneTest, PresetsWhoseRealOutputsSitAtOtherPositionsAreOfferedDisabled)
{
    // The copies go output by output: the real outputs of both must sit at the same positions.
    startWithRows();
    // All three presets get four outputs, two of them real, so counting cannot tell them apart.
    // Row 1 has two virtual outputs below, which puts its real ones at 2 and 3; row 2 has one on
    // each side, like the working preset, with the real ones at 1 and 2.
    for (int row : {1, 2}) {
        std::unique_ptr<DevicePreset> target = presets()->preset(row, false);
        setRealOutputs(target.get(), 2);
        Zub::addVirtualOutputBelow(target.get());
        if (row == 1)
            Zub::addVirtualOutputBelow(target.get());
        else
            Zub::addVirtualOutputAbove(target.get());
        ASSERT_TRUE(presets()->savePresetToRow(row, target.get()));
    }
    setRealOutputs(working(), 2);
    Zub::addVirtualOutputAbove(working());
    Zub::addVirtualOutputBelow(working());
    ASSERT_EQ(nPresetOutputs(working()), 4);
    showPane();

    QAction *shifted = copyAction(presets()->presetName(1));
    ASSERT_NE(shifted, nullptr);
    EXPECT_FALSE(shifted->isEnabled());
    // The counterpart: the virtual outputs were added in the opposite order, but the resulting
    // positions are the same, so the copy is offered.
    QAction *alike = copyAction(presets()->presetName(2));
    ASSERT_NE(alike, nullptr);
    EXPECT_TRUE(alike->isEnabled());
}

// Choosing a preset only shows it: a 2 Band output whose high band cutoff is off keeps it off, and the working preset
// has no edit to store.
TEST_F(LimiterPaneTest, AChosenPresetIsShownAsStored)
{
    startEmpty();
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 0});
    showPane();
    // Edits a clone, so the working preset itself stays unchanged until the stored one is
    // selected.
    std::unique_ptr<DevicePreset> twoBand(working()->clone());
    const TreeItemAddress cutoff = outputAddress(0).child(BandPeaklimiter, 1).child(Eq).child(Active);
    // Set directly on the items and not with writeValue(), to store exactly this pair: limiter
    // type 1 with the cutoff off.
    twoBand->itemForAddress(outputAddress(0).child(LimiterType))->setDataFromBinaryImported(1);
    twoBand->itemForAddress(cutoff)->setDataFromVariant(false);
    presets()->addNewRow();
    ASSERT_TRUE(presets()->savePresetToNewRow(QStringLiteral("Two band"), twoBand.get()));

    // The pane is already open, so its editors are refreshed by the selection, which is when an
    // unwanted write could happen.
    select(1);
    ASSERT_EQ(working()->readValue(outputAddress(0).child(LimiterType)).toInt(), 1);
    // Proves that the editor has really taken up the new preset; an editor that ignored it would
    // leave the cutoff alone too.
    EXPECT_EQ(
        pane->limiterEditors().at(0)->findChild<QComboBox *>(QStringLiteral("limiterTypeSelector"))->currentIndex(), 1);
    EXPECT_FALSE(working()->readValue(cutoff).toBool());
    // Catches a write to any other value as well, as that would mark the preset as edited.
    EXPECT_FALSE(manager->isWorkingPresetDirty());
}

} // namespace test_limiterconfigurationwidget
