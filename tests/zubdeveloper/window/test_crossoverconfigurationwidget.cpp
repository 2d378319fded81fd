// The "Crossover" pane over the real working project database with the preset manager and the embedded
// descriptions of the amplifier family.

#include "zubdeveloper/window/configurationpanefixture.h"

#include "editorwidgets/crossovercontrol.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "presetlogic/zublocks.h"
#include "presetlogic/zubtestproject.h"
#include "presetlogic/zubxoverlocks.h"
#include "support/desktopfont.h"
#include "zubdeveloper/window/crossoverconfigurationwidget.h"
#include "zubdeveloper/window/inputtypenames.h"
#include "zubdeveloper/window/targetfrplot.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <qwt_plot_curve.h>

namespace test_crossoverconfigurationwidget {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;

namespace {

// Under this item, index 0 of Characteristic, Order and Frequency is the high-pass edge and index
// 1 the low-pass edge, so fir(0).child(Order, 1) is the order of output 0's low-pass.
TreeItemAddress fir(int output)
{
    return outputAddress(output).child(CrossoverFir);
}

// Builds the address without asking whether the preset has such a lock. Loops over the locks
// therefore bound the index by nLocks() or nChildren().
TreeItemAddress lock(int crossover)
{
    return deviceAddress().child(XoverLock, crossover);
}

// Shown by its rule (a page that is not current still counts).
bool shown(const QWidget *widget)
{
    // isVisible() would also ask the ancestors, so a control on a background tab would read as
    // hidden. isHidden() reports the widget's own state, which means a true result does not prove
    // that the user sees it at this moment.
    return !widget->isHidden();
}

} // namespace

// Changes go into the working preset rather than through the pane's own widgets, so the tests see
// how the pane follows the database.
class CrossoverPaneTest : public ConfigurationPaneTest<CrossoverConfigurationWidget>
{
protected:
    void setXoverType(int type)
    {
        // The read-back stops a test from running on a type the preset did not accept. A failed
        // ASSERT leaves this helper alone: the failure is recorded, but the calling test carries
        // on.
        working()->writeValue(deviceAddress().child(XoverType), type);
        ASSERT_EQ(working()->readValue(deviceAddress().child(XoverType)).toInt(), type);
    }

    // The crossovers the preset has a lock for.
    int nLocks() const { return working()->nChildren(deviceAddress(), XoverLock); }
};

// One crossover type and what the pane must show for it. The SPL row has a flag of its own because
// it follows neither the latency row nor the locks: type 1 shows the latency without the SPL, type
// 2 shows the SPL without its lock button.
struct XoverTypeCase
{
    // Both the value written to XoverType and the index expected in the combo box, so the order of
    // the box entries is tied to the stored numbers.
    int type;
    bool inputTabs;
    bool latencyRow;
    bool controls;
    bool iirGroups;
    bool locks;
    bool splRow;
};

class XoverTypeTest : public CrossoverPaneTest, public ::testing::WithParamInterface<XoverTypeCase>
{
};

TEST_P(XoverTypeTest, TheTypeDecidesWhichRowsGroupsAndControlsAreShown)
{
    const XoverTypeCase c = GetParam();
    startEmpty();
    // The pane is up before the type changes, so the rows must react to the change and not merely
    // be built right.
    showPane();
    // Start from a type that differs in every row, so that each row follows the change.
    setXoverType(c.type == 4 ? 0 : 4);
    setXoverType(c.type);
    // With no lock at all, the loop below would expect every control hidden and would pass on a
    // pane that cannot show one.
    ASSERT_GT(nLocks(), 0);

    EXPECT_EQ(pane->xoverTypeBox()->currentIndex(), c.type);
    EXPECT_EQ(shown(pane->inputTabs()), c.inputTabs);
    EXPECT_EQ(shown(pane->latencyLabel()), c.latencyRow);
    EXPECT_EQ(shown(pane->latencyBox()), c.latencyRow);
    EXPECT_EQ(shown(pane->splLabel()), c.splRow);
    EXPECT_EQ(shown(pane->splBox()), c.splRow);
    EXPECT_EQ(shown(pane->splLockButton()), c.locks);
    EXPECT_EQ(shown(pane->latencyLockButton()), c.locks);
    // Runs past the locks the preset has, to catch controls left over. With three locks and type
    // 1, controls 0 to 2 must be shown and later ones hidden.
    for (int i = 0; i < CrossoverConfigurationWidget::MaxCrossovers; ++i) {
        // A crossover without its lock item is never shown.
        EXPECT_EQ(shown(pane->crossoverControls().at(i)), c.controls && i < nLocks()) << i;
    }
    for (int d = 0; d < nPresetOutputs(working()); ++d) {
        QGroupBox *iir = pane->iirGroups().at(d);
        EXPECT_EQ(shown(iir), c.iirGroups) << d;
        // Shown without a check box of its own.
        EXPECT_FALSE(iir->isCheckable()) << d;
    }
}

// The flags stand in the order of the struct. Type 0 shows none of the parts, type 4 shows them
// all, type 3 shows just the IIR groups, and types 1 and 2 differ in the SPL row alone.
INSTANTIATE_TEST_SUITE_P(Types, XoverTypeTest,
                         ::testing::ValuesIn(std::vector<XoverTypeCase> {
                             {0, false, false, false, false, false, false},
                             {1, true, true, true, false, false, false},
                             {2, true, true, true, false, false, true},
                             {3, false, false, false, true, false, false},
                             {4, true, true, true, true, true, true},
                         }));

// The lock works the opposite way to what its name may suggest: closed, it ties the outputs' SPL
// to one value, and the shared box can be edited; open, the outputs may differ and the box is
// disabled.
TEST_F(CrossoverPaneTest, TheSplLockEnablesItsBoxAtOnce)
{
    startEmpty();
    showPane();
    setXoverType(4);
    working()->writeValue(deviceAddress().child(SplLocked), false);
    // Confirms that the button follows a write to the database before the test goes the other way,
    // from a click to the database.
    ASSERT_FALSE(pane->splLockButton()->isChecked());
    EXPECT_TRUE(shown(pane->splBox()));
    EXPECT_FALSE(pane->splBox()->isEnabled());

    // No event loop runs between the click and the checks, so the stored value and the box must
    // both have changed when click() returns.
    pane->splLockButton()->click();
    EXPECT_TRUE(working()->readValue(deviceAddress().child(SplLocked)).toBool());
    EXPECT_TRUE(pane->splBox()->isEnabled());

    // Without the locks (type 2) the box is still shown, and disabled while unlocked.
    setXoverType(2);
    // The click above left the lock closed, so this write is a real change, made while the lock
    // button is hidden. The box must follow the stored value, not the button's visibility.
    working()->writeValue(deviceAddress().child(SplLocked), false);
    EXPECT_FALSE(shown(pane->splLockButton()));
    EXPECT_TRUE(shown(pane->splBox()));
    EXPECT_FALSE(pane->splBox()->isEnabled());
}

TEST_F(CrossoverPaneTest, SpeakerCompensationWarnsOfOutputsWithoutMeasurement)
{
    startEmpty();
    const int n = nPresetOutputs(working());
    // Output 1 is the one left without a measurement, and at least one other output must have one,
    // so that a single gap is enough to raise the warning.
    ASSERT_GE(n, 2);
    const int id = addFlatMeasurement(QStringLiteral("Woofer"));
    // Measurement id 0 stands for no measurement. Output 1 gets 0, the others the id of the flat
    // measurement.
    for (int d = 0; d < n; ++d)
        working()->writeValue(measurementId(d), d == 1 ? 0 : id);
    showPane();
    setXoverType(2);
    EXPECT_TRUE(shown(pane->warningIcon()));

    working()->writeValue(measurementId(1), id);
    EXPECT_FALSE(shown(pane->warningIcon()));

    // Takes the measurement away again while the pane is open, so the icon has to come back as
    // well as go.
    working()->writeValue(measurementId(1), 0);
    EXPECT_TRUE(shown(pane->warningIcon()));
    // Output 1 still has no measurement here. The icon goes because type 1 does not ask for one,
    // not because the gap was filled.
    setXoverType(1);
    EXPECT_FALSE(shown(pane->warningIcon()));
}

TEST_F(CrossoverPaneTest, InputTabsFollowTheInputsAndTheirTypes)
{
    startEmpty();
    setInputs(working(), 3);
    const QList<int> types {Zub::Analog1, Zub::Analog2, Zub::Aes1};
    for (int i = 0; i < 3; ++i)
        working()->writeValue(inputAddress(i).child(Inputtype), types.at(i));
    showPane();
    setXoverType(1);
    EXPECT_EQ(tabTexts(pane->inputTabs()),
              (QStringList {QStringLiteral("Analog 1"), QStringLiteral("Analog 2"), QStringLiteral("AES 1")}));
    // The last tab is selected so that a later fall back to input 0 can be told from a selection
    // that simply stayed where it was.
    pane->inputTabs()->setCurrentIndex(2);
    ASSERT_EQ(pane->currentInput(), 2);

    // Created after the tab was selected by hand, so it counts the signals that follow from the
    // new input type and not that selection.
    QSignalSpy changed(pane.get(), &CrossoverConfigurationWidget::currentInputChanged);
    working()->writeValue(inputAddress(1).child(Inputtype), int(Zub::Ultimo1));
    EXPECT_EQ(tabTexts(pane->inputTabs()),
              (QStringList {QStringLiteral("Analog 1"), QStringLiteral("Dante 1"), QStringLiteral("AES 1")}));
    // Changing the type of input 1 resets the selection to the first input, although the tab
    // selected was 2 and the number of inputs stayed at three.
    EXPECT_EQ(pane->currentInput(), 0);
    // A lower bound: the selection may pass through other tabs while they are brought up to date,
    // and the number of signals on the way is left open.
    EXPECT_GE(changed.count(), 1);
    // Tab i must still hold page i after the change. Mixed-up pages would put the controls under
    // the wrong input while the tab texts still looked right.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pane->inputTabs()->widget(i), pane->inputPages().at(i));
}

TEST_F(CrossoverPaneTest, AControlOfASumSitsOnTheLaterInputsPageOnly)
{
    startEmpty();
    showPane();
    setXoverType(1);
    ASSERT_GT(nLocks(), 0);
    // Every output fed by the sum of the first two device settings: the preset's inputs become those two.
    const int outputs = nPresetOutputs(working());
    // The outputs are switched one after another, so the preset passes through mixed states. The
    // tabs are checked once the last output has been written.
    for (int o = 0; o < outputs; ++o)
        working()->writeValue(outputAddress(o).child(Inputtype), int(Zub::UserSum));
    // Asserted rather than expected, because the loop below goes to page 1 by index.
    ASSERT_EQ(pane->inputTabs()->count(), 2);
    ASSERT_EQ(tabTexts(pane->inputTabs()),
              (QStringList {QStringLiteral("Device Setting 1"), QStringLiteral("Device Setting 2")}));
    for (int i = 0; i < nLocks(); ++i) {
        CrossoverControl *control = pane->crossoverControls().at(i);
        ASSERT_EQ(control->relatedInputType(), int(Zub::UserSum)) << i;
        // isAncestorOf() accepts a control at any depth inside the page, so the check does not
        // depend on the layouts or containers between them.
        EXPECT_TRUE(pane->inputPages().at(1)->isAncestorOf(control)) << i;
        EXPECT_FALSE(pane->inputPages().at(0)->isAncestorOf(control)) << i;
        EXPECT_TRUE(shown(control)) << i;
    }

    // Fed by the first device setting alone, they move to its page.
    for (int o = 0; o < outputs; ++o)
        working()->writeValue(outputAddress(o).child(Inputtype), int(Zub::User1));
    // The sum's second input is gone, and page 1 has no tab any more. Controls that had stayed on
    // it would be out of reach for the user, so they must have moved to page 0.
    ASSERT_EQ(pane->inputTabs()->count(), 1);
    for (int i = 0; i < nLocks(); ++i)
        EXPECT_TRUE(pane->inputPages().at(0)->isAncestorOf(pane->crossoverControls().at(i))) << i;
}

// The label texts expected for one preset type. Both depend on the amplifier that the preset is
// made for.
struct HelpTextCase
{
    int deviceType;
    QString latency;
    QString spl;
};

class HelpTextTest : public CrossoverPaneTest, public ::testing::WithParamInterface<HelpTextCase>
{
};

TEST_P(HelpTextTest, LatencyAndSplLabelsNameTheSystemLatencyAndTheConverterLevel)
{
    const HelpTextCase c = GetParam();
    startAs(c.deviceType);
    showPane();
    EXPECT_EQ(pane->latencyLabel()->text(), c.latency);
    EXPECT_EQ(pane->splLabel()->text(), c.spl);
}

// The same 0 dBu at the analog input corresponds to -22.9 dBFS for type 136 and -28.5 dBFS for
// type 134. The system latency is named for type 136 and left out for type 134.
INSTANTIATE_TEST_SUITE_P(
    PresetTypes, HelpTextTest,
    ::testing::ValuesIn(std::vector<HelpTextCase> {
        {136, QStringLiteral("Target Latency (w/o 2.54 ms system)"),
         QStringLiteral("Target SPL @ 0 dBu analog/-22.9 dBFS digital")},
        {134, QStringLiteral("Target Latency"), QStringLiteral("Target SPL @ 0 dBu analog/-28.5 dBFS digital")},
    }));

TEST_F(CrossoverPaneTest, WithoutACharacteristicTheSplLabelNamesTheAnalogLevelOnly)
{
    startEmpty();
    showPane();
    // Shows that the amplifier's data was there at the start, so the shorter label below comes
    // from its removal.
    ASSERT_TRUE(pane->latencyBox()->toolTip().contains(QStringLiteral("2.54 ms")));
    working()->setContext(nullptr);
    ASSERT_EQ(Zub::amplifierCharacteristicOf(working()), nullptr);
    // Called by hand, so the test does not depend on a change of context refreshing the labels by
    // itself.
    pane->updateHelpTexts();
    EXPECT_EQ(pane->splLabel()->text(), QStringLiteral("Target SPL @ 0 dBu analog"));
}

struct ReplotCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char *name;
    // A function, so that the address is made in the test body, after the fixture has started, and
    // not when the table is built.
    std::function<TreeItemAddress()> address;
    QVariant value;
    bool replots;
};

// Tells a replot from no replot by emptying the curves first: a target that is drawn has 500
// points, an untouched curve stays at 0.
class ReplotTest : public CrossoverPaneTest, public ::testing::WithParamInterface<ReplotCase>
{
};

TEST_P(ReplotTest, TargetsAreReplottedOnTheValuesThatShapeThem)
{
    const ReplotCase c = GetParam();
    startEmpty();
    // The eq_gain row needs an Eq to write to. It is added before the pane opens, so the change in
    // number cannot be taken for the replot under test.
    working()->setNChildren(fir(0), QString(Eq), 1);
    showPane();
    setXoverType(1);
    const TreeItemAddress address = c.address();
    ASSERT_TRUE(working()->hasAddress(address)) << address.toString().toStdString();
    // Kept to prove that the write changed something. A value equal to the old one would let the
    // rows that expect no replot pass for nothing.
    const QVariant before = working()->readValue(address);
    // Empty curves show whether a replot came.
    for (TargetFrPlot *plot : pane->targetPlots()) {
        for (int o = 0; o < TargetFrPlot::NOutputs; ++o)
            plot->curve(o)->setSamples(QVector<double>(), QVector<double>());
    }

    working()->writeValue(address, c.value);
    ASSERT_NE(working()->readValue(address), before) << "the value did not change";
    // The value belongs to output 0 or lock 0, yet the curves of all preset outputs are checked on
    // each plot: a replot redraws the whole set, and where none is due, no curve may fill.
    for (TargetFrPlot *plot : pane->targetPlots()) {
        for (int o = 0; o < nPresetOutputs(working()); ++o)
            EXPECT_EQ(plot->curve(o)->dataSize(), c.replots ? size_t(500) : size_t(0)) << o;
    }
}

// An edge the filter design refuses (an odd Linkwitz-Riley order, as a preset written elsewhere may hold) leaves
// that output's target unplotted, with a warning, instead of escaping from the replot.
TEST_F(CrossoverPaneTest, AnEdgeTheFilterDesignRefusesLeavesItsTargetUnplotted)
{
    startEmpty();
    showPane();
    setXoverType(1);
    working()->writeValue(fir(0).child(Characteristic, 1), QStringLiteral("Linkwitz-Riley"));
    // A locked order is kept to one that both edges run.
    working()->writeValue(lock(0).child(OrderLocked), false);
    // Emptied after the writes above, since a new characteristic brings a replot of its own and
    // would leave 500 points behind.
    for (TargetFrPlot *plot : pane->targetPlots()) {
        for (int o = 0; o < TargetFrPlot::NOutputs; ++o)
            plot->curve(o)->setSamples(QVector<double>(), QVector<double>());
    }
    working()->writeValue(fir(0).child(Order, 1), 3);
    // Makes sure that the odd order was stored as 3 and not moved to a permitted one, which would
    // leave nothing to refuse.
    ASSERT_EQ(working()->readValue(fir(0).child(Order, 1)).toInt(), 3);
    // Empty here means refused, not overlooked: the order row of ReplotTest shows that a change of
    // this same item does bring a replot.
    for (TargetFrPlot *plot : pane->targetPlots())
        EXPECT_EQ(plot->curve(0)->dataSize(), size_t(0));
}

// A preset written elsewhere may hold such an edge: switching to it must not leave the target of the preset before.
TEST_F(CrossoverPaneTest, AfterAPresetSwitchAnEdgeTheFilterDesignRefusesShowsNoTargetOfThePresetBefore)
{
    startEmpty();
    showPane();
    setXoverType(1);
    // The curve must be full before the switch, as this test does not empty it: the pane itself
    // has to remove the old target.
    for (const TargetFrPlot *plot : pane->targetPlots())
        ASSERT_EQ(plot->curve(0)->dataSize(), size_t(500));
    std::unique_ptr<DevicePreset> stored(working()->clone());
    // Both values are set on the items themselves, not through the clone's writeValue(), and the
    // order lock is left as it was. The check after the copy confirms that the 3 arrives.
    stored->itemForAddress(fir(0).child(Characteristic, 1))->setDataFromBinaryImported(3);
    stored->itemForAddress(fir(0).child(Order, 1))->setDataFromVariant(3);

    working()->copyStateFrom(*stored);
    ASSERT_EQ(working()->readValue(fir(0).child(Order, 1)).toInt(), 3);
    for (const TargetFrPlot *plot : pane->targetPlots()) {
        EXPECT_EQ(plot->curve(0)->dataSize(), size_t(0));
        // Output 2 is still drawn, so a refused edge on output 0 must not end the replot for the
        // outputs after it.
        EXPECT_EQ(plot->curve(2)->dataSize(), size_t(500));
    }
}

// Each value has to differ from the one in the empty preset. The last three rows are levels and
// delays that leave the plotted shape alone, so they must not cause a replot.
INSTANTIATE_TEST_SUITE_P(
    Values, ReplotTest,
    ::testing::ValuesIn(std::vector<ReplotCase> {
        {"frequency", [] { return fir(0).child(Frequency, 1); }, 1234.0, true},
        {"order", [] { return fir(0).child(Order, 1); }, 8, true},
        {"characteristic", [] { return fir(0).child(Characteristic, 1); }, QStringLiteral("Butterworth"), true},
        {"low_pass_only", [] { return fir(0).child(LowPassOnly); }, true, true},
        {"eq_gain", [] { return fir(0).child(Eq).child(Gain); }, 3.0, true},
        {"overlap_active", [] { return lock(0).child(OverlapActive); }, true, true},
        {"overlap_ratio", [] { return lock(0).child(OverlapRatio); }, 0.3, true},
        {"target_spl", [] { return fir(0).child(TargetSpl); }, 91.0, false},
        {"target_delay", [] { return fir(0).child(TargetDelay); }, 7.0, false},
        {"output_gain", [] { return outputAddress(0).child(Gain); }, -3.0, false},
    }),
    [](const ::testing::TestParamInfo<ReplotCase> &info) { return std::string(info.param.name); });

// A new input type pairs the outputs anew without changing the number of crossovers: the overlap compensation of the
// lock now works between other outputs, and their targets are drawn as they are now.
TEST_F(CrossoverPaneTest, ACrossoverPairedAnewReplotsTheTargetsItCompensates)
{
    startEmpty();
    setRealOutputs(working(), 3);
    showPane();
    setXoverType(1);
    for (int o = 0; o < 3; ++o)
        working()->writeValue(outputAddress(o).child(Inputtype), int(o < 2 ? Zub::Analog1 : Zub::Analog2));
    // Outputs 0 and 1 share Analog1 and form the one pair. Output 2 is alone on Analog2 and has no
    // crossover.
    ASSERT_EQ(ZubTestPresets::lockPairs(working()), (QList<QPair<int, int>> {{0, 1}}));
    working()->writeValue(lock(0).child(OverlapActive), true);
    // Reads the levels back from the curve as drawn, so they can be compared with a target
    // computed afresh.
    const auto shownLevels = [](const TargetFrPlot *plot, int output) {
        QVector<double> levels;
        const QwtPlotCurve *curve = plot->curve(output);
        for (size_t i = 0; i < curve->dataSize(); ++i)
            levels << curve->sample(int(i)).y();
        return levels;
    };
    // Taken while output 1 is still half of the compensated pair, for the last check of this test.
    const QVector<double> compensated = shownLevels(pane->targetPlots().at(0), 1);

    // Output 0 leaves output 1 and joins output 2. The pairs go from {0, 1} to {0, 2}, still one
    // lock, so watching the number of locks would miss the change.
    working()->writeValue(outputAddress(0).child(Inputtype), int(Zub::Analog2));
    ASSERT_EQ(ZubTestPresets::lockPairs(working()), (QList<QPair<int, int>> {{0, 2}}));
    for (int o = 0; o < 3; ++o) {
        const QVector<double> now = TargetFrPlot::levelsOf(Zub::buildChannelCrossoverTarget(working(), o));
        for (const TargetFrPlot *plot : pane->targetPlots())
            EXPECT_EQ(shownLevels(plot, o), now) << o;
    }
    // Output 1 has lost its partner and with it the compensation. Without this check, a
    // compensation that had no effect on the levels would also pass the loop above.
    EXPECT_NE(shownLevels(pane->targetPlots().at(0), 1), compensated);
}

TEST_F(CrossoverPaneTest, TheCopyKeepsMeasurementAndAlgorithmIdsAndReplacesTheIirFilters)
{
    startWithRows();
    setXoverType(4);
    const int id = addFlatMeasurement(QStringLiteral("Woofer"));
    // Read from the working preset but used below as the id that row 2 keeps, so the test needs
    // both presets to start with the same algorithm id.
    const int targetAlgorithm = working()->readValue(firAlgorithm(0)).toInt();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    target->writeValue(deviceAddress().child(XoverType), 4);
    // Three filters in the target against two in the source: a result of two shows that the
    // filters were replaced, not merged.
    target->setNChildren(outputAddress(0), QString(Filter), 3);
    target->writeValue(measurementId(0), id);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));

    working()->setNChildren(outputAddress(0), QString(Filter), 2);
    working()->writeValue(outputAddress(0).child(Filter, 1).child(Frequency), 777.0);
    // Negated from the value found, so the copied flag differs from the starting value whatever
    // that was.
    const bool inverted = !working()->readValue(outputAddress(1).child(PhaseInversion)).toBool();
    working()->writeValue(outputAddress(1).child(PhaseInversion), inverted);
    // The source has no measurement and a different algorithm id, so if either were copied, the
    // checks at the end would see it.
    working()->writeValue(measurementId(0), 0);
    working()->writeValue(firAlgorithm(0), targetAlgorithm + 1);
    ASSERT_EQ(working()->readValue(firAlgorithm(0)).toInt(), targetAlgorithm + 1);
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->nChildren(outputAddress(0), Filter), 2);
    EXPECT_DOUBLE_EQ(copied->readValue(outputAddress(0).child(Filter, 1).child(Frequency)).toDouble(), 777.0);
    EXPECT_EQ(copied->readValue(outputAddress(1).child(PhaseInversion)).toBool(), inverted);
    EXPECT_EQ(copied->readValue(measurementId(0)).toInt(), id);
    EXPECT_EQ(copied->readValue(firAlgorithm(0)).toInt(), targetAlgorithm);
}

// Source and target may differ in whether the user can configure the IIR filters. The filters come
// from the source, but their IsSpecial flag has to suit the target.
class IirFlagCopyTest : public CrossoverPaneTest, public ::testing::WithParamInterface<ConfigurabilityCopyCase>
{
};

TEST_P(IirFlagCopyTest, TheCopiedIirFiltersFollowTheTargetsConfigurability)
{
    const ConfigurabilityCopyCase c = GetParam();
    startWithRows();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    makeOutputUserControllable(target.get(), Filter, 1, c.targetConfigurable);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    makeOutputUserControllable(working(), Filter, 2, c.sourceConfigurable);
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->nChildren(outputAddress(0), Filter), 2);
    // The target's own setting, which the copy leaves alone, decides.
    EXPECT_EQ(copied->readValue(outputAddress(0).child(IirsConfigurable)).toBool(), c.targetConfigurable);
    // In configurable_into_fixed, the source's filters carry the flag and must lose it on the way;
    // in fixed_into_configurable, they must gain it.
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(copied->readValue(outputAddress(0).child(Filter, j).child(IsSpecial)).toBool(), c.targetConfigurable)
            << j;
    }
    EXPECT_TRUE(copied->errorReports().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Flags, IirFlagCopyTest,
                         ::testing::ValuesIn(std::vector<ConfigurabilityCopyCase> {
                             {"configurable_into_fixed", true, false},
                             {"fixed_into_configurable", false, true},
                             {"configurable_into_configurable", true, true},
                         }),
                         [](const ::testing::TestParamInfo<ConfigurabilityCopyCase> &info) {
                             return std::string(info.param.name);
                         });

// A lock with two different values for the items it ties: the first item gets below, the others
// above.
struct LockCopyCase
{
    const char *name;
    std::function<TreeItemAddress()> lock;
    QVariant below;
    QVariant above;
};

class LockCopyTest : public CrossoverPaneTest, public ::testing::WithParamInterface<LockCopyCase>
{
protected:
    // The items the lock ties.
    static QList<TreeItemAddress> tied(const DevicePreset *preset, const TreeItemAddress &lock)
    {
        // A lock's address stands for several items at once; compileAddrs() turns it into the list
        // of those in this preset.
        return preset->compileAddrs(Zub::lockedItemsAddress(lock, preset));
    }
};

TEST_P(LockCopyTest, AnUnlockedSourceKeepsItsValuesInALockedTarget)
{
    const LockCopyCase c = GetParam();
    startWithRows();
    setXoverType(4);
    const TreeItemAddress lock = c.lock();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    target->writeValue(deviceAddress().child(XoverType), 4);
    // The target is saved with the lock closed. The copy must therefore bring the open lock along
    // with the values, as a closed one has no room for items that differ.
    target->writeValue(lock, true);
    ASSERT_TRUE(target->readValue(lock).toBool());
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));

    // Opened before the values are written, or the lock would hold the items together.
    working()->writeValue(lock, false);
    const QList<TreeItemAddress> items = tied(working(), lock);
    // Two items are the least that can differ, and at(1) is read below.
    ASSERT_GE(items.size(), 2);
    working()->writeValue(items.at(0), c.below);
    for (int k = 1; k < items.size(); ++k)
        working()->writeValue(items.at(k), c.above);
    // If the items had ended up equal, the copy would prove nothing about the lock.
    ASSERT_NE(working()->readValue(items.at(0)), working()->readValue(items.at(1)));
    showPane();

    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    EXPECT_FALSE(copied->readValue(lock).toBool());
    for (const TreeItemAddress &item : items)
        EXPECT_EQ(copied->readValue(item), working()->readValue(item)) << item.toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locks, LockCopyTest,
                         ::testing::ValuesIn(std::vector<LockCopyCase> {
                             {"target_delay", [] { return deviceAddress().child(DelayLocked); }, 4.0, 6.0},
                             {"target_spl", [] { return deviceAddress().child(SplLocked); }, 90.0, 95.0},
                             {"frequency", [] { return lock(0).child(FrequencyLocked); }, 800.0, 1200.0},
                             {"order", [] { return lock(0).child(OrderLocked); }, 2, 4},
                         }),
                         [](const ::testing::TestParamInfo<LockCopyCase> &info) {
                             return std::string(info.param.name);
                         });

// The input types of four outputs: outputs of one type are paired by the crossover locks.
struct LockLayoutCase
{
    const char *name;
    // One entry per output, in order. The length must match the number of outputs of the preset.
    std::vector<Zub::HardwareInput> targetTypes;
    bool offered;
};

class LockLayoutTest : public CrossoverPaneTest, public ::testing::WithParamInterface<LockLayoutCase>
{
protected:
    static void setOutputTypes(DevicePreset *preset, const std::vector<Zub::HardwareInput> &types)
    {
        // On a mismatch, the helper returns before writing, so no preset is left with a part of
        // the types.
        ASSERT_EQ(nPresetOutputs(preset), int(types.size()));
        for (int o = 0; o < int(types.size()); ++o)
            preset->writeValue(outputAddress(o).child(Inputtype), int(types.at(o)));
    }

    // The pairs of outputs that the locks tie, in their order.
    static QList<QPair<int, int>> pairs(const DevicePreset *preset)
    {
        QList<QPair<int, int>> result;
        // The order of the locks is kept in the result, so two lists are equal only if lock k ties
        // the same two outputs in both presets.
        for (int k = 0; k < preset->nChildren(deviceAddress(), XoverLock); ++k) {
            result << qMakePair(preset->readValue(lock(k).child(OutputMap, 0)).toInt(),
                                preset->readValue(lock(k).child(OutputMap, 1)).toInt());
        }
        return result;
    }
};

TEST_P(LockLayoutTest, OnlyPresetsWhoseLocksPairTheSameOutputsAreOffered)
{
    const LockLayoutCase c = GetParam();
    startWithRows();
    setXoverType(4);
    setOutputTypes(working(), {Zub::User1, Zub::User1, Zub::User2, Zub::User2});
    ASSERT_EQ(pairs(working()), (QList<QPair<int, int>> {{0, 1}, {2, 3}}));
    // Opened so that the two edges of the crossover between outputs 2 and 3 can differ: 800 Hz for
    // the low-pass of output 2, 1200 Hz for the high-pass of output 3.
    working()->writeValue(lock(1).child(FrequencyLocked), false);
    working()->writeValue(outputAddress(2).child(CrossoverFir).child(Frequency, 1), 800.0);
    working()->writeValue(outputAddress(3).child(CrossoverFir).child(Frequency, 0), 1200.0);
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    target->writeValue(deviceAddress().child(XoverType), 4);
    setOutputTypes(target.get(), c.targetTypes);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    showPane();

    QAction *action = copyAction(presets()->presetName(2));
    // A preset that does not fit stays in the menu as a disabled entry, so the action must exist
    // in either case.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->isEnabled(), c.offered);
    if (!c.offered)
        return;
    std::unique_ptr<DevicePreset> copied = copyInto(2);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(pairs(copied.get()), pairs(working()));
    // Lock settings are addressed by index. Lock 1 means outputs 2 and 3 in both presets here,
    // which is why equal pairs are the condition for the copy.
    EXPECT_FALSE(copied->readValue(lock(1).child(FrequencyLocked)).toBool());
    EXPECT_DOUBLE_EQ(copied->readValue(outputAddress(3).child(CrossoverFir).child(Frequency, 0)).toDouble(), 1200.0);
}

// The pairs decide, not the inputs behind them: Analog1 and Analog2 in place of User1 and User2
// still fit. other_pairs also has two locks, but for outputs 0 and 2 and outputs 1 and 3. In
// fewer_locks, outputs 2 and 3 have no partner, which leaves {0, 1}.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LockLayoutTest,
    ::testing::ValuesIn(std::vector<LockLayoutCase> {
        {"same_pairs", {Zub::User1, Zub::User1, Zub::User2, Zub::User2}, true},
        {"same_pairs_of_other_inputs", {Zub::Analog1, Zub::Analog1, Zub::Analog2, Zub::Analog2}, true},
        {"other_pairs", {Zub::User1, Zub::User2, Zub::User1, Zub::User2}, false},
        {"more_locks", {Zub::User1, Zub::User1, Zub::User1, Zub::User1}, false},
        {"fewer_locks", {Zub::User1, Zub::User1, Zub::User2, Zub::Analog1}, false},
    }),
    [](const ::testing::TestParamInfo<LockLayoutCase> &info) { return std::string(info.param.name); });

// Users who raise the desktop font still read the highest SPL and the longest latency whole.
TEST_F(CrossoverPaneTest, TheSplAndLatencyShowWholeWithALargerFont)
{
    // Declared first, so the font is in force when the pane is created and stays so until the test
    // ends.
    TestSupport::LargeDesktopFont largeFont;
    startEmpty();
    showPane();
    setXoverType(4);
    // The widths are read below, and they are final only once the window has been laid out and
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    for (CautiousDoubleSpinBox *box : {pane->splBox(), pane->latencyBox()}) {
        box->setValue(box->maximum());
        // The text is drawn by the line edit inside the spin box, which is narrower than the box
        // by its frame and buttons, so the edit's width is what counts.
        const QLineEdit *edit = box->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // A line edit draws its text inside a margin of two pixels.
        EXPECT_GE(edit->width() - 4, edit->fontMetrics().horizontalAdvance(box->text())) << box->text().toStdString();
    }
}

} // namespace test_crossoverconfigurationwidget
