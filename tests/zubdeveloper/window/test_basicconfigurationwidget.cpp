// The "Speakers" pane and the frame it shares with the other configuration panes, over the real working project
// database with the preset manager and the embedded descriptions.

#include "zubdeveloper/project/presetmanagerfixture.h"
#include "zubdeveloper/window/configurationpanefixture.h"

#include "algo/spkwriter.h"
#include "editorwidgets/configurationglassoverlay.h"
#include "editorwidgets/eqeditor.h"
#include "editorwidgets/eqgui.h"
#include "editorwidgets/plusminuswidget.h"
#include "editorwidgets/prefirdelaycomponent.h"
#include "modelgui/cautiouscombobox.h"
#include "modelgui/cautiousdoublespinbox.h"
#include "modelgui/cautiousspinbox.h"
#include "modelgui/copyeqstosiblingsdialog.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/siblinglistmodel.h"
#include "preset/presetdescription.h"
#include "preset/presetxmlwriter.h"
#include "presetlogic/zubhardwareinput.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrules.h"
#include "support/desktopfont.h"
#include "support/dialoganswerer.h"
#include "support/scripteduserprompt.h"
#include "support/showntext.h"
#include "zubdeveloper/project/measurementinfodisplay.h"
#include "zubdeveloper/window/algoversion.h"
#include "zubdeveloper/window/basicconfigurationwidget.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace test_basicconfigurationwidget {

using namespace TuvTags;

namespace {

using QelAlgo::ComplexCurve;
using QelAlgo::SamplingMetaData;

// A unit impulse after the delay, on the default grid.
ComplexCurve delayedImpulse(double delay_ms)
{
    constexpr double rate = 48000.0;
    constexpr int bins = 8193;
    // A real signal's spectrum from 0 Hz to half the rate in 8193 bins belongs to 2 * 8192 = 16384
    // samples, the length the phase below is related to.
    const double n = double(2 * (bins - 1));
    // Rounded to whole samples so that the impulse falls on one sample: 11.5 ms give 552 samples
    // and 12 ms give 576, which convert back without a remainder. The tests that expect an exact
    // impulse start rely on this.
    const double delaySamples = std::round(delay_ms * rate / 1000.0);
    QelAlgo::ComplexFloatVector values(bins);
    // Each bin keeps the magnitude 1 and turns by -2 pi k d / n, which is a pure shift by d
    // samples. The phase is worked out in double and narrowed last, since it can run to well over
    // a thousand radians at the upper bins.
    for (int k = 0; k < bins; ++k)
        values[k] = std::polar(1.0f, float(-2.0 * M_PI * k * delaySamples / n));
    return {values, SamplingMetaData(rate, bins)};
}

// The tool tips are compared as whole strings, line breaks included, so a change of wording in the
// pane has to be made here too. Too far means beyond the earliest impulse start, too near more
// than 2 ms before it.
const QString TooFarTip = QStringLiteral(
    "Are you sure that this value is correct?\nIt is greater than the calculated Impulse Start.\nThe Measurement Mic "
    "Distance distance is needed\nfor latency normalisation in the FIR algorithm.");
const QString TooNearTip = QStringLiteral(
    "Are you sure that this value is correct?\nIt is over 2 ms less than the calculated Impulse Start.\nThe "
    "Measurement Mic Distance is needed\nfor latency normalisation in the FIR algorithm.");
const QString InRangeTip
    = QStringLiteral("The Measurement Mic Distance is needed\nfor latency normalisation in the FIR algorithm.");

TreeItemAddress firActive(int output)
{
    return outputAddress(output).child(CrossoverFir).child(Active);
}

TreeItemAddress eqGain(int output, int eq)
{
    return outputAddress(output).child(Eq, eq).child(Gain);
}

// Runs the pane against a real project. The order in a test is: start a project (startEmpty,
// startAs or startWithRows), shape the working preset or its rows, call showPane(), then act and
// compare the boxes with the working preset. The tab and copy menu helpers dereference the pane,
// so they need showPane() first.
class SpeakersPaneTest : public PresetManagerFixture
{
protected:
    void TearDown() override
    {
        // The pane holds a pointer to the manager and was given the project settings, so it goes
        // before the base fixture's teardown.
        pane.reset();
        PresetManagerFixture::TearDown();
    }

    // A new project of the device type, its working preset of the type's description.
    void startAs(int deviceType)
    {
        // An ASSERT here ends the helper and not the test that called it; the failure is recorded,
        // and the test body goes on.
        startEmpty();
        manager->setCurrentDeviceTypeId(deviceType);
        ASSERT_EQ(manager->currentDeviceTypeId(), deviceType);
    }

    // Exactly n real outputs and no virtual ones.
    static void setOutputs(DevicePreset *preset, int n)
    {
        // The virtual outputs go first, since leftovers would count towards the total of n and
        // take the place of real ones. The bound of six turns a removal that has no effect into a
        // failed check below instead of an endless loop.
        for (int k = 0; k < 6 && Zub::nVirtualOutputsAbove(preset) > 0; ++k)
            Zub::removeVirtualOutputAbove(preset);
        for (int k = 0; k < 6 && Zub::nVirtualOutputsBelow(preset) > 0; ++k)
            Zub::removeVirtualOutputBelow(preset);
        preset->setNOutputs(n);
        // Equal real and total counts together prove that no virtual output is left.
        ASSERT_EQ(Zub::nRealOutputs(preset), n);
        ASSERT_EQ(nPresetOutputs(preset), n);
    }

    void showPane()
    {
        pane = std::make_unique<BasicConfigurationWidget>(manager.get(), project->projectSettings());
        // init() comes after construction and before show(). The pane is really shown because many
        // checks ask isVisible(), which is false for a widget below a hidden window.
        pane->init();
        pane->resize(460, 800);
        pane->show();
    }

    // The pane on the third row, whose first output names a measurement the project does not have.
    void showRowWithMissingMeasurement()
    {
        startWithRows();
        std::unique_ptr<DevicePreset> missing = presets()->preset(2, false);
        // Id 99 is not in the measurement list. The row is changed through a copy, which reaches
        // the project with savePresetToRow(), and the row is selected before the pane is built, so
        // the pane meets the missing id on its first load.
        missing->writeValue(measurementId(0), 99);
        ASSERT_TRUE(presets()->savePresetToRow(2, missing.get()));
        select(2);
        showPane();
    }

    // A measurement whose stored spectrum no longer parses.
    int addUnreadableMeasurement(const QString &name)
    {
        // Added as a good measurement and spoiled afterwards, so the list has a proper row, name
        // and id for it and just the reading of its data fails.
        const int id = measurements()->addMeasurement(name, delayedImpulse(3.0));
        QSqlQuery query(project->database());
        // The table name goes in with arg(), because SQL placeholders can stand for values but not
        // for identifiers; the bytes and the id are bound.
        EXPECT_TRUE(
            query.prepare(QStringLiteral("UPDATE %1 SET spk = ? WHERE id = ?").arg(measurements()->tableName())));
        query.addBindValue(QByteArray("not a spectrum"));
        query.addBindValue(id);
        EXPECT_TRUE(query.exec());
        return id;
    }

    QTabWidget *tabs() const { return pane->outputTabs(); }

    QStringList tabTexts() const
    {
        QStringList texts;
        for (int i = 0; i < tabs()->count(); ++i)
            texts << tabs()->tabText(i);
        return texts;
    }

    QStringList outputNames() const
    {
        QStringList names;
        for (int i = 0; i < nPresetOutputs(working()); ++i)
            names << Zub::nameForOutput(working(), i);
        return names;
    }

    // The menu as the user opens it.
    QList<QAction *> copyActions() const
    {
        // No mouse opens the menu here, so the signal that makes the pane fill it is sent by hand.
        // Each call fills the menu anew; use an action before asking for the list again.
        emit pane->copyMenu()->aboutToShow();
        return pane->copyMenu()->actions();
    }

    // The entry that shows the name.
    QAction *copyAction(const QString &name) const
    {
        for (QAction *action : copyActions()) {
            // In an action's text an ampersand marks a shortcut letter, so a name that contains
            // one differs from the raw text. The comparison uses the text as the user sees it.
            if (TestSupport::shownMnemonicText(action->text()) == name)
                return action;
        }
        return nullptr;
    }

    // A box that has never been marked lacks the property; the invalid value converts to false and
    // counts as not violated.
    static bool violated(const QWidget *box) { return box->property("isRangeViolated").toBool(); }

    std::unique_ptr<BasicConfigurationWidget> pane;
};

// Users who raise the desktop font still read the labels of the measurement buttons whole.
TEST_F(SpeakersPaneTest, TheMeasurementButtonsShowTheirWholeLabelsWithALargerFont)
{
    // Set up before the pane exists, so the widgets are laid out with the larger font from the
    // start, and in force until the test ends.
    TestSupport::LargeDesktopFont largeFont;
    startEmpty();
    showPane();
    QList<QPushButton *> buttons;
    for (QPushButton *button : pane->findChildren<QPushButton *>()) {
        // The pages of all six outputs carry these buttons, but just those on the page in front
        // are visible and laid out. One of each label makes the two asked for below.
        if (button->isVisible()
            && (button->text() == QLatin1String("Clean Up") || button->text() == QLatin1String("New")))
            buttons.append(button);
    }
    ASSERT_GE(buttons.size(), 2);
    // The label is drawn within the contents rect, the icon, a gap of four pixels and the text side by side.
    for (QPushButton *button : buttons) {
        // initFrom() copies the general widget state, so the text, icon and icon size are added by
        // hand before the style is asked for the room inside the button.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // An icon of 16 pixels beside a text of 60 needs 16 + 4 + 60 = 80 pixels. The icon's width
        // counts for a button without an icon too, which makes the check a little stricter there.
        const int label = button->iconSize().width() + 4 + button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GE(contents.width(), label) << button->text().toStdString();
    }
}

// Output tabs.

TEST_F(SpeakersPaneTest, OutputTabsFollowTheOutputsOfThePreset)
{
    startEmpty();
    setOutputs(working(), 3);
    showPane();
    EXPECT_EQ(tabs()->count(), 3);
    EXPECT_EQ(tabTexts(), outputNames());
    // The pane keeps a widget for each possible output, six in all; the tabs hold as many of them
    // as the preset has outputs.
    EXPECT_EQ(pane->outputWidgets().size(), AbstractConfigurationWidget::MaxOutputs);

    setOutputs(working(), 2);
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabTexts(), outputNames());

    Zub::addVirtualOutputAbove(working());
    ASSERT_EQ(nPresetOutputs(working()), 3);
    EXPECT_EQ(tabTexts(), outputNames());
    EXPECT_EQ(tabTexts().last(), QStringLiteral("Virtual HF 1"));
    // Every tab shows the widget of its own output.
    for (int i = 0; i < tabs()->count(); ++i)
        EXPECT_EQ(tabs()->widget(i), pane->outputWidgets().at(i));

    // Making another row the working preset brings its outputs.
    addRow(QStringLiteral("One way"));
    // The row is not the working one, so its change shows in the pane only once select(1) makes it
    // so.
    std::unique_ptr<DevicePreset> single = presets()->preset(1, false);
    setOutputs(single.get(), 1);
    ASSERT_TRUE(presets()->savePresetToRow(1, single.get()));
    select(1);
    EXPECT_EQ(tabTexts(), outputNames());
    EXPECT_EQ(tabs()->count(), 1);
}

TEST_F(SpeakersPaneTest, ASwitchedOffOutputHasADisabledTab)
{
    startEmpty();
    setOutputs(working(), 3);
    showPane();
    // Switching off keeps the tab in its place, so the indices of the other outputs stay valid.
    working()->writeValue(outputAddress(1).child(Inputtype), QStringLiteral("Off"));
    EXPECT_TRUE(tabs()->isTabEnabled(0));
    EXPECT_FALSE(tabs()->isTabEnabled(1));
    EXPECT_TRUE(tabs()->isTabEnabled(2));
    // A virtual output stays displayed in this pane.
    Zub::addVirtualOutputBelow(working());
    // The virtual output is inserted below the real ones and takes tab 0. The switched-off output
    // moves from tab 1 to tab 2 and stays disabled there.
    EXPECT_TRUE(tabs()->isTabEnabled(0));
    EXPECT_FALSE(tabs()->isTabEnabled(2));

    working()->writeValue(outputAddress(2).child(Inputtype), QStringLiteral("Analog1"));
    EXPECT_TRUE(tabs()->isTabEnabled(2));
}

// plus and minus tell which button is expected to be enabled. They are looked at only where shown
// is true, so the hidden cases leave them false.
struct PlusMinusCase
{
    int deviceType;
    int outputs;
    bool shown;
    bool plus;
    bool minus;
};

class PlusMinusTest : public SpeakersPaneTest, public ::testing::WithParamInterface<PlusMinusCase>
{
};

TEST_P(PlusMinusTest, ShownForTheDspModuleAndTheGenericDeviceWithinTheChildCounts)
{
    const PlusMinusCase c = GetParam();
    startAs(c.deviceType);
    setOutputs(working(), c.outputs);
    showPane();
    PlusMinusWidget *plusMinus = pane->plusMinus();
    ASSERT_NE(plusMinus, nullptr);
    EXPECT_EQ(plusMinus->isVisible(), c.shown);
    if (!c.shown)
        return;
    EXPECT_EQ(plusMinus->plusButton()->isEnabled(), c.plus);
    EXPECT_EQ(plusMinus->minusButton()->isEnabled(), c.minus);

    // The buttons change the working preset's real outputs, and the tabs follow.
    QPushButton *button = c.plus ? plusMinus->plusButton() : plusMinus->minusButton();
    // Plus is pressed where it is allowed, minus otherwise: with device type 135, two outputs
    // become three and six become five.
    button->click();
    const int expected = c.outputs + (c.plus ? 1 : -1);
    EXPECT_EQ(Zub::nRealOutputs(working()), expected);
    EXPECT_EQ(tabs()->count(), expected);
    EXPECT_EQ(tabTexts(), outputNames());
}

// Types 136 and 64 show no control. Type 135 allows one to six real outputs and type 134 one to
// four, so the cases stand at both ends of each range, where one of the buttons goes off, and once
// in between.
INSTANTIATE_TEST_SUITE_P(DeviceTypes, PlusMinusTest,
                         ::testing::ValuesIn(std::vector<PlusMinusCase> {
                             {136, 2, false, false, false},
                             {64, 2, false, false, false},
                             {135, 2, true, true, true},
                             {135, 6, true, false, true},
                             {135, 1, true, true, false},
                             {134, 4, true, false, true},
                             {134, 1, true, true, false},
                         }));

// Virtual outputs count among the outputs the description allows, but only a real one drives the amplifier: the
// minus button never takes the last real output away, whatever virtual outputs stand beside it.
TEST_F(SpeakersPaneTest, MinusKeepsTheLastRealOutputBesideVirtualOnes)
{
    startAs(135);
    setOutputs(working(), 1);
    Zub::addVirtualOutputAbove(working());
    // Three outputs stand in the preset now, yet one alone is real, so minus has to be off
    // although the total is above one.
    Zub::addVirtualOutputBelow(working());
    showPane();
    PlusMinusWidget *plusMinus = pane->plusMinus();
    ASSERT_NE(plusMinus, nullptr);
    ASSERT_TRUE(plusMinus->isVisible());
    EXPECT_TRUE(plusMinus->plusButton()->isEnabled());
    EXPECT_FALSE(plusMinus->minusButton()->isEnabled());

    // click() on a disabled button does nothing in Qt, so this press has to leave all three
    // outputs in place.
    plusMinus->minusButton()->click();
    EXPECT_EQ(Zub::nRealOutputs(working()), 1);
    EXPECT_EQ(nPresetOutputs(working()), 3);

    // With a second real output the minus takes one of the two.
    plusMinus->plusButton()->click();
    ASSERT_EQ(Zub::nRealOutputs(working()), 2);
    EXPECT_TRUE(plusMinus->minusButton()->isEnabled());
    plusMinus->minusButton()->click();
    EXPECT_EQ(Zub::nRealOutputs(working()), 1);
    EXPECT_FALSE(plusMinus->minusButton()->isEnabled());
}

// Outputs on four sums take all eight inputs; another output (on "Device Setting 1") would need a ninth. The plus
// button's add is refused in a box, and the preset stays as it was rather than keep an output no input feeds.
TEST_F(SpeakersPaneTest, AnOutputThatWouldNeedAnInputTooManyIsRefused)
{
    startAs(135);
    setOutputs(working(), 4);
    // Each of the four sums uses two inputs, and 4 * 2 = 8 fills the inputs of the device, as the
    // check below confirms.
    const QList<int> sums {Zub::AnalogSum, Zub::AesSum, Zub::UltimoSum12, Zub::UltimoSum34};
    for (int output = 0; output < sums.size(); ++output)
        working()->writeValue(outputAddress(output).child(Inputtype), sums.at(output));
    ASSERT_EQ(working()->nChildren(deviceAddress(), TuvTags::Input), 8);
    showPane();
    // The XML holds the whole preset, so comparing it before and after also catches a half-done
    // add, such as an output or input left behind.
    const QByteArray before = PresetXmlWriter::presetToXml(working());
    // Four outputs are below the six the type allows, so the button is enabled and the refusal
    // comes from the inputs alone.
    ASSERT_TRUE(pane->plusMinus()->plusButton()->isEnabled());

    DialogAnswerer answerer;
    // The refusal has to end inside the click handler as a warning box; an exception must not
    // leave it.
    EXPECT_NO_THROW(pane->plusMinus()->plusButton()->click());
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown.first().icon, QMessageBox::Warning);
    EXPECT_EQ(PresetXmlWriter::presetToXml(working()), before);
    EXPECT_EQ(tabs()->count(), 4);
}

// A pane of the frame alone, as the EQ pane (group boxes) or the limiter pane (tabs) use it, that keeps which outputs
// it was asked to reload.
class RecordingPane : public AbstractConfigurationWidget
{
public:
    RecordingPane(PresetManager *manager, bool withTabs)
        : AbstractConfigurationWidget(manager, withTabs, false)
    {
    }
    QString title() const override { return QStringLiteral("Recording"); }
    // Output numbers in the order the frame asked for them. Loads during init() count too, so a
    // test that looks at a later step clears the list first.
    QList<int> reloaded;

protected:
    void fillOutputGroupWidget(QWidget *group, int output) override
    {
        new QLabel(QStringLiteral("output %1").arg(output), group);
    }
    void reloadOutput(int output) override { reloaded << output; }
    QString copyButtonText() const override { return QStringLiteral("Copy to ..."); }
    void copyToPreset(DevicePreset *) const override {}
};

// The parameter is the frame's withTabs flag: true puts the outputs into tabs, false into group
// boxes.
class FrameTest : public SpeakersPaneTest, public ::testing::WithParamInterface<bool>
{
protected:
    // An output's widget is its own tab, or a shown group box.
    static bool isShown(const RecordingPane &frame, int output)
    {
        // With tabs, a widget counts as shown when it sits at the index of its own output;
        // indexOf() gives -1 for a widget outside the tabs, which matches no output. Visibility
        // would not do there, since just one page is visible at a time.
        QWidget *widget = frame.outputWidgets().at(output);
        if (frame.outputTabs())
            return frame.outputTabs()->indexOf(widget) == output;
        return widget->isVisible();
    }
};

TEST_P(FrameTest, APresetOfMoreOutputsThanWidgetsShowsTheFirstSix)
{
    startAs(135);
    setOutputs(working(), 6);
    RecordingPane frame(manager.get(), GetParam());
    frame.init();
    frame.show();
    // No description allows a seventh output; a damaged project could still bring one.
    working()->deviceItem()->addChildInternal(working()->outputItem(5)->clone());
    ASSERT_EQ(working()->nOutputs(), 7);
    // Forgets the loads from init() and the added output, so that the list shows this reload
    // alone.
    frame.reloaded.clear();

    frame.reload();
    // The seventh output has index 6 and no widget; it must not be asked for at all.
    EXPECT_EQ(frame.reloaded, (QList<int> {0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(frame.outputWidgets().size(), AbstractConfigurationWidget::MaxOutputs);
    for (int output = 0; output < AbstractConfigurationWidget::MaxOutputs; ++output)
        EXPECT_TRUE(isShown(frame, output)) << output;
    if (frame.outputTabs()) {
        EXPECT_EQ(frame.outputTabs()->count(), AbstractConfigurationWidget::MaxOutputs);
    }
}

TEST_P(FrameTest, OutputWidgetsOfOutputsThePresetLacksAreHidden)
{
    startEmpty();
    setOutputs(working(), 3);
    RecordingPane frame(manager.get(), GetParam());
    frame.init();
    frame.show();
    // init() and show() together load each of the three outputs once and skip widgets 3 to 5.
    EXPECT_EQ(frame.reloaded, (QList<int> {0, 1, 2}));
    EXPECT_EQ(frame.currentOutputTab(), GetParam() ? 0 : -1);
    for (int output = 0; output < AbstractConfigurationWidget::MaxOutputs; ++output)
        EXPECT_EQ(isShown(frame, output), output < 3) << output;
    if (GetParam())
        return;

    // Group boxes: titled by their outputs, a switched-off output's box hidden.
    working()->writeValue(outputAddress(1).child(Inputtype), QStringLiteral("Off"));
    for (int output = 0; output < 3; ++output) {
        auto *group = qobject_cast<QGroupBox *>(frame.outputWidgets().at(output));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->title(), Zub::nameForOutput(working(), output));
        EXPECT_EQ(group->isVisible(), output != 1) << output;
    }
    // Hiding and showing all boxes must not lose which outputs exist: box 0 comes back, while box
    // 3 stays hidden because the preset has three outputs.
    frame.setOutputsVisible(false);
    for (QWidget *widget : frame.outputWidgets())
        EXPECT_FALSE(widget->isVisible());
    frame.setOutputsVisible(true);
    EXPECT_TRUE(frame.outputWidgets().at(0)->isVisible());
    EXPECT_FALSE(frame.outputWidgets().at(3)->isVisible());
}

TEST_P(FrameTest, OutputTitlesFollowVirtualOutputsBelowAndAmongTheRealOnes)
{
    startEmpty();
    RecordingPane frame(manager.get(), GetParam());
    frame.init();
    frame.show();
    // r is a real output and v a virtual one, from the lowest up. A real output's number is its
    // position less the leading virtual ones, plus one: in vvrv position 2 gives 2 - 2 + 1 = 1, in
    // vrvr position 3 gives 3 - 1 + 1 = 3. Virtual outputs below the first real one count down
    // towards it.
    const struct
    {
        const char *layout;
        QStringList titles;
    } cases[] = {
        {"rrr", {"Out 1", "Out 2", "Out 3"}},
        {"vrr", {"Virtual LF 1", "Out 1", "Out 2"}},
        {"vvrv", {"Virtual LF 2", "Virtual LF 1", "Out 1", "Virtual HF 1"}},
        {"vrvr", {"Virtual LF 1", "Out 1", "Virtual HF 0", "Out 3"}},
    };
    for (const auto &c : cases) {
        // Marked on the tree directly, so that no rule moves the outputs; the pane reloads as on a new preset.
        working()->setNOutputs(int(qstrlen(c.layout)));
        for (int i = 0; c.layout[i]; ++i)
            working()->outputItem(i)->child(TuvTags::Virtual, 0)->setDataFromVariant(c.layout[i] == 'v');
        frame.reload();
        QStringList titles;
        for (int i = 0; i < c.titles.size(); ++i) {
            if (frame.outputTabs())
                titles << frame.outputTabs()->tabText(i);
            else
                titles << qobject_cast<QGroupBox *>(frame.outputWidgets().at(i))->title();
        }
        EXPECT_EQ(titles, c.titles) << c.layout;
    }
}

// Bool() runs each frame test twice, with group boxes (false) and with tabs (true).
INSTANTIATE_TEST_SUITE_P(TabsOrGroups, FrameTest, ::testing::Bool());

// The copy menu.

TEST_F(SpeakersPaneTest, TheCopyMenuOffersTheOtherRowsOfTheSameOutputCount)
{
    startWithRows();
    addRow(QStringLiteral("Three way"));
    std::unique_ptr<DevicePreset> other = presets()->preset(3, false);
    // One output more than the working preset, so this row is listed but cannot be chosen.
    setOutputs(other.get(), nPresetOutputs(working()) + 1);
    ASSERT_TRUE(presets()->savePresetToRow(3, other.get()));
    select(1);
    showPane();
    EXPECT_EQ(pane->copyButton()->text(), QStringLiteral("Copy Speaker Settings to ..."));
    EXPECT_EQ(pane->title(), QStringLiteral("Speakers"));

    const QList<QAction *> actions = copyActions();
    QStringList names;
    QList<bool> enabled;
    for (QAction *action : actions) {
        names << action->text();
        enabled << action->isEnabled();
    }
    EXPECT_EQ(names, (QStringList {QStringLiteral("<Unnamed Preset>"), QStringLiteral("B"), QStringLiteral("Three way")}));
    EXPECT_EQ(enabled, (QList<bool> {true, true, false}));
    // Rebuilt, not appended to, each time it opens.
    EXPECT_EQ(copyActions().size(), 3);
}

TEST_F(SpeakersPaneTest, ACopyLandsInTheOtherRowAndLeavesTheWorkingPresetAlone)
{
    startWithRows();
    const int flat = 0;
    const int measured = measurements()->addMeasurement(QStringLiteral("woofer"), delayedImpulse(3.0));
    // Id 0 is the flat entry, so a stored measurement has to have a higher id to be told apart
    // from the default.
    ASSERT_GT(measured, flat);
    select(1);
    showPane();
    // The listed values and the EQs of the working preset, and one value that is not copied.
    working()->writeValue(outputAddress(0).child(PreFirDelay), 96);
    working()->writeValue(deviceAddress().child(AutoPreDelay), true);
    working()->writeValue(outputAddress(1).child(MeasurementId), measured);
    working()->writeValue(deviceAddress().child(MeasurementMicDistance), 2.5);
    working()->setNChildren(outputAddress(1), Eq, 3);
    working()->writeValue(eqGain(1, 2), -4.5);
    // The output gain is not part of the copy. Row B has to keep the gain it had, which is why its
    // state is read before the copy.
    working()->writeValue(outputAddress(0).child(Gain), -6.0);
    const QByteArray workingBefore = xmlOf(working());
    const std::unique_ptr<DevicePreset> targetBefore = presets()->preset(2, false);
    QSignalSpy smudged(manager.get(), &PresetManager::projectSmudged);

    QAction *action = copyAction(QStringLiteral("B"));
    ASSERT_NE(action, nullptr);
    action->trigger();

    EXPECT_GE(smudged.count(), 1);
    EXPECT_EQ(xmlOf(working()), workingBefore);
    // Read through a separate database view, so the checks see what was saved and not the objects
    // the copy worked on.
    const std::unique_ptr<DbManager> view = fileView();
    const DevicePreset *stored = view->presetListModel()->presetRef(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->getName(), QStringLiteral("B"));
    for (int output = 0; output < nPresetOutputs(working()); ++output) {
        SCOPED_TRACE(output);
        for (const QString &tag : {QString(Delay), QString(PreFirDelay), QString(MeasurementId)})
            EXPECT_EQ(stored->readValue(outputAddress(output).child(tag)),
                      working()->readValue(outputAddress(output).child(tag)));
        ASSERT_EQ(stored->nChildren(outputAddress(output), Eq), working()->nChildren(outputAddress(output), Eq));
        for (int eq = 0; eq < working()->nChildren(outputAddress(output), Eq); ++eq)
            EXPECT_EQ(stored->readValue(eqGain(output, eq)), working()->readValue(eqGain(output, eq)));
        EXPECT_EQ(stored->readValue(outputAddress(output).child(Gain)),
                  targetBefore->readValue(outputAddress(output).child(Gain)));
    }
    EXPECT_EQ(stored->readValue(deviceAddress().child(AutoPreDelay)).toBool(), true);
    EXPECT_EQ(stored->readValue(deviceAddress().child(MeasurementMicDistance)).toDouble(), 2.5);
    EXPECT_EQ(stored->readValue(eqGain(1, 2)).toDouble(), -4.5);
    EXPECT_EQ(stored->readValue(outputAddress(1).child(MeasurementId)).toInt(), measured);
}

TEST_F(SpeakersPaneTest, ACopyThatChangesHowAnOutputsEqsSoundMarksItsDesignedFirForANewDesign)
{
    startWithRows();
    // Row "B" with designed FIRs on every output.
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    const int outputs = nPresetOutputs(target.get());
    ASSERT_GE(outputs, 2);
    // Algorithm id 2 marks a FIR as designed and 0 asks for a new design. The id is set on the
    // tree item itself, for each output of the row, so the row starts as fully designed.
    for (int output = 0; output < outputs; ++output)
        target->itemForAddress(firAlgorithm(output))->setDataFromVariant(2);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    select(1);
    showPane();
    // Output 1 gets an EQ that sounds; output 0 an inactive one, which does not.
    working()->setNChildren(outputAddress(1), Eq, 1);
    working()->writeValue(outputAddress(1).child(Eq, 0).child(Active), true);
    // A gain of -4.5 on an active EQ changes the sound the FIR has to be designed for; the EQ of
    // output 0 stays inactive and changes nothing.
    working()->writeValue(eqGain(1, 0), -4.5);
    working()->setNChildren(outputAddress(0), Eq, 1);
    working()->writeValue(outputAddress(0).child(Eq, 0).child(Active), false);

    QAction *action = copyAction(QStringLiteral("B"));
    ASSERT_NE(action, nullptr);
    action->trigger();

    const std::unique_ptr<DbManager> view = fileView();
    const DevicePreset *stored = view->presetListModel()->presetRef(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->readValue(eqGain(1, 0)).toDouble(), -4.5);
    // Output 1 falls from 2 to 0 and waits for a new design; output 0 keeps 2, so its finished FIR
    // is not thrown away.
    EXPECT_EQ(stored->readValue(firAlgorithm(1)).toInt(), 0);
    EXPECT_EQ(stored->readValue(firAlgorithm(0)).toInt(), 2);
}

TEST_F(SpeakersPaneTest, AFailedCopyIsReportedOverThePane)
{
    startWithRows();
    select(1);
    showPane();
    // A distance the row does not hold, so the last check can tell that nothing of the copy was
    // stored.
    working()->writeValue(deviceAddress().child(MeasurementMicDistance), 2.5);
    // The trigger makes SQLite abort each update of the presets table with a known message. It is
    // created after the rows and the pane are set up, since it would refuse updates made there
    // too.
    execOn(*project, {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                                     "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    ScriptedUserPrompt prompt;

    QAction *action = copyAction(QStringLiteral("B"));
    ASSERT_NE(action, nullptr);
    action->trigger();

    const QList<ScriptedUserPrompt::Shown> told = prompt.of(ScriptedUserPrompt::Tell);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().parent, pane.get());
    EXPECT_EQ(told.first().icon, QMessageBox::Warning);
    EXPECT_TRUE(told.first().text.contains(QStringLiteral("\"B\""))) << told.first().text.toStdString();
    EXPECT_TRUE(told.first().text.contains(QStringLiteral("disk is full"))) << told.first().text.toStdString();
    const std::unique_ptr<DbManager> view = fileView();
    EXPECT_NE(view->presetListModel()->presetRef(2)->readValue(deviceAddress().child(MeasurementMicDistance)), 2.5);
}

// Preset names are free text: the menu and the failure box show them as they are, "&" and markup-like parts too.
TEST_F(SpeakersPaneTest, TheCopyMenuAndItsFailureShowThePresetNameAsItIs)
{
    const QString name = QStringLiteral("<b>Bass</b> & Treble <A>");
    startWithRows();
    // Named in the list, as the developer names rows.
    ASSERT_TRUE(presets()->renamePresetInRow(2, name));
    select(1);
    showPane();
    // Found by its displayed text: an unescaped ampersand in the action's text would vanish as a
    // shortcut mark and the name would not match.
    QAction *action = copyAction(name);
    ASSERT_NE(action, nullptr) << TestSupport::shownMnemonicText(copyActions().last()->text()).toStdString();

    working()->writeValue(deviceAddress().child(MeasurementMicDistance), 2.5);
    execOn(*project,
           {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON presets "
                           "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;")});
    ScriptedUserPrompt prompt;
    action->trigger();
    const QList<ScriptedUserPrompt::Shown> told = prompt.of(ScriptedUserPrompt::Tell);
    ASSERT_EQ(told.size(), 1);
    // shownText() gives what the box displays. Were the name taken as markup, its tags would be
    // missing here.
    const QString shown = TestSupport::shownText(told.first().text);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The settings could not be copied into \"%1\".\n").arg(name)))
        << shown.toStdString();
}

// The algorithm-version block.

struct BlockCase
{
    // Both lists are indexed by output. An output beyond their end gets id 0 and an inactive FIR,
    // so the empty case means a preset without any active filter.
    QList<int> ids;
    QList<bool> active;
    Zub::ConfigurationBlockReason reason;
};

class BlockReasonTest : public ::testing::TestWithParam<BlockCase>
{
};

TEST_P(BlockReasonTest, FoldsTheIdsOfTheActiveDesignedFilters)
{
    const BlockCase c = GetParam();
    std::unique_ptr<DevicePreset> preset
        = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-4way.xml")));
    ASSERT_GE(nPresetOutputs(preset.get()), c.ids.size());
    for (int output = 0; output < nPresetOutputs(preset.get()); ++output) {
        TreeItem *fir = preset->itemForAddress(outputAddress(output).child(CrossoverFir));
        fir->setChildDataFromVariant(AlgorithmId, c.ids.value(output, 0));
        fir->setChildDataFromVariant(Active, c.active.value(output, false));
    }
    EXPECT_EQ(AlgoVersion::blockReason(preset.get()), c.reason);

    // Unblocking sets the ids of all outputs to 0, those of inactive filters too, which leaves
    // nothing that could block.
    AlgoVersion::unblockAlgorithm(preset.get());
    for (int output = 0; output < nPresetOutputs(preset.get()); ++output)
        EXPECT_EQ(preset->readValue(outputAddress(output).child(CrossoverFir).child(AlgorithmId)).toInt(), 0);
    EXPECT_EQ(AlgoVersion::blockReason(preset.get()), Zub::NotBlocked);
}

// In these cases 2 is the version that does not block; lower ids are older, higher ones newer, and
// 0 and inactive filters are passed over. The order of the outputs counts: 2 then 1 gives
// OlderVersion, 1 then 2 gives DifferentVersion. With {-1, 0} the 0 is skipped and the -1 alone
// decides.
INSTANTIATE_TEST_SUITE_P(Ids, BlockReasonTest,
                         ::testing::ValuesIn(std::vector<BlockCase> {
                             {{2, 1}, {true, true}, Zub::OlderVersion},
                             {{1, 2}, {true, true}, Zub::DifferentVersion},
                             {{3, 3}, {true, true}, Zub::NewerVersion},
                             {{1, 3}, {true, true}, Zub::DifferentVersion},
                             {{3, 1, 2}, {true, true, true}, Zub::DifferentVersion},
                             {{-1, 0}, {true, true}, Zub::OlderVersion},
                             {{1, 2}, {false, true}, Zub::NotBlocked},
                             {{0, 2, 0, 2}, {true, true, true, true}, Zub::NotBlocked},
                             {{0, 0}, {true, true}, Zub::NotBlocked},
                             {{}, {}, Zub::NotBlocked},
                         }));

TEST_F(SpeakersPaneTest, APresetOfOlderFiltersBlocksThePaneUntilRecomputed)
{
    startWithRows();
    std::unique_ptr<DevicePreset> old = presets()->preset(2, false);
    for (int output = 0; output < nPresetOutputs(old.get()); ++output) {
        TreeItem *fir = old->itemForAddress(outputAddress(output).child(CrossoverFir));
        fir->setChildDataFromVariant(AlgorithmId, 1);
        fir->setChildDataFromVariant(Active, true);
    }
    ASSERT_TRUE(presets()->savePresetToRow(2, old.get()));
    select(1);
    showPane();
    ConfigurationGlassOverlay *overlay = pane->blockOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());

    select(2);
    ASSERT_TRUE(overlay->isVisible());
    // The overlay has to cover the whole pane, so that no control below it can be reached.
    EXPECT_EQ(overlay->size(), pane->size());
    EXPECT_TRUE(overlay->text().contains(QStringLiteral("an older version"))) << overlay->text().toStdString();

    overlay->recomputeButton()->click();
    EXPECT_FALSE(overlay->isVisible());
    for (int output = 0; output < nPresetOutputs(working()); ++output)
        EXPECT_EQ(working()->readValue(firAlgorithm(output)).toInt(), 0);
    EXPECT_EQ(tabTexts(), outputNames());
}

TEST_F(SpeakersPaneTest, AnAlgorithmIdThatNoLongerBlocksLiftsTheBlock)
{
    startEmpty();
    TreeItem *fir = working()->itemForAddress(outputAddress(0).child(CrossoverFir));
    // Id 3 is newer than the accepted 2 and is set before the pane exists, so the block has to
    // show on the first load.
    fir->setChildDataFromVariant(AlgorithmId, 3);
    fir->setChildDataFromVariant(Active, true);
    showPane();
    ASSERT_TRUE(pane->blockOverlay()->isVisible());

    // Set on the tree item without a reload of the pane: the overlay has to follow the change of
    // the id itself.
    fir->setChildDataFromVariant(AlgorithmId, 2);
    EXPECT_FALSE(pane->blockOverlay()->isVisible());
}

// Microphone distance.

struct DistanceCase
{
    // The unit of the box that is used: m, ft or ms. The three values after the entered one are
    // what the boxes show afterwards.
    const char *box;
    double entered;
    double metres;
    double feet;
    double milliseconds;
};

class DistanceTest : public SpeakersPaneTest, public ::testing::WithParamInterface<DistanceCase>
{
};

TEST_P(DistanceTest, TheThreeBoxesFollowEachOtherAndOnlyMetresReachThePreset)
{
    const DistanceCase c = GetParam();
    startEmpty();
    showPane();
    const QString box = QLatin1String(c.box);
    CautiousDoubleSpinBox *entered = box == QLatin1String("m") ? pane->metresBox()
        : box == QLatin1String("ft")                           ? pane->feetBox()
                                                               : pane->millisecondsBox();
    entered->setValue(c.entered);
    // Exact comparison works since the boxes round to two decimals, as the expected numbers are
    // written. The preset's metres get a small tolerance for the conversion on the way there.
    EXPECT_DOUBLE_EQ(pane->metresBox()->value(), c.metres);
    EXPECT_DOUBLE_EQ(pane->feetBox()->value(), c.feet);
    EXPECT_DOUBLE_EQ(pane->millisecondsBox()->value(), c.milliseconds);
    EXPECT_NEAR(working()->readValue(deviceAddress().child(MeasurementMicDistance)).toDouble(), c.metres, 1e-9);
}

// The entry is converted to metres, rounded to hundredths, and the other boxes are worked out from
// these metres. 10 ft are 3.048 m, rounded to 3.05, and 3.05 m are 10.01 ft: even the box that was
// typed into ends at the value that fits the stored metres. In the same way 10 ms become 3.44 m
// and read back as 10.01 ms.
INSTANTIATE_TEST_SUITE_P(Boxes, DistanceTest,
                         ::testing::ValuesIn(std::vector<DistanceCase> {
                             {"m", 4.0, 4.0, 13.12, 11.64},
                             {"ms", 10.0, 3.44, 11.29, 10.01},
                             {"ft", 10.0, 3.05, 10.01, 8.88},
                             // Within the rounding of the preset's 4 m: the metres stay, and the entry shows them.
                             {"ms", 11.65, 4.0, 13.12, 11.64},
                             {"ft", 13.13, 4.0, 13.12, 11.64},
                             // Far distances, whose feet and milliseconds lie above a spin box's usual 99.99:
                             // the mirrors hold them and do not shorten the metres.
                             {"m", 40.0, 40.0, 131.23, 116.42},
                             {"ft", 150.0, 45.72, 150.0, 133.07},
                             {"ms", 150.0, 51.54, 169.09, 150.01},
                             // Beyond the metres box's end (100 m) the metres clamp, and the mirrors follow them.
                             {"ft", 400.0, 100.0, 328.08, 291.06},
                             {"m", 100.0, 100.0, 328.08, 291.06},
                         }));

class DistanceReloadTest : public SpeakersPaneTest, public ::testing::WithParamInterface<DistanceCase>
{
};

TEST_P(DistanceReloadTest, ThePresetsDistanceFillsTheBoxesOnReload)
{
    // Here entered is the distance stored in the row, and the unit is not used.
    const DistanceCase c = GetParam();
    startWithRows();
    std::unique_ptr<DevicePreset> far = presets()->preset(2, false);
    far->writeValue(deviceAddress().child(MeasurementMicDistance), c.entered);
    ASSERT_TRUE(presets()->savePresetToRow(2, far.get()));
    select(1);
    // The pane opens on another row first, so the distance arrives by a reload and not by the
    // first load.
    showPane();
    select(2);
    EXPECT_DOUBLE_EQ(pane->metresBox()->value(), c.metres);
    EXPECT_DOUBLE_EQ(pane->feetBox()->value(), c.feet);
    EXPECT_DOUBLE_EQ(pane->millisecondsBox()->value(), c.milliseconds);
    // Filling the boxes must not count as typing: the stored distance stays exactly as it was and
    // the preset stays clean.
    EXPECT_DOUBLE_EQ(working()->readValue(deviceAddress().child(MeasurementMicDistance)).toDouble(), c.entered);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
}

INSTANTIATE_TEST_SUITE_P(Distances, DistanceReloadTest,
                         ::testing::ValuesIn(std::vector<DistanceCase> {
                             {"m", 4.0, 4.0, 13.12, 11.64},
                             {"m", 40.0, 40.0, 131.23, 116.42},
                         }));

// Output 0 has an impulse at 12 ms, output 1 at 11.5 ms and output 2 the flat entry. The earliest
// measured impulse, 11.5 ms, decides, so distances from 9.5 to 11.5 ms fit.
class DistanceCheckTest : public SpeakersPaneTest
{
protected:
    void SetUp() override
    {
        SpeakersPaneTest::SetUp();
        startEmpty();
        setOutputs(working(), 3);
        late = measurements()->addMeasurement(QStringLiteral("late"), delayedImpulse(12.0));
        early = measurements()->addMeasurement(QStringLiteral("early"), delayedImpulse(11.5));
        // The limits tested below lie 0.01 ms from the border, so the impulse starts have to come
        // out exactly.
        ASSERT_DOUBLE_EQ(measurements()->computedImpulseStartForId(late), 12.0);
        ASSERT_DOUBLE_EQ(measurements()->computedImpulseStartForId(early), 11.5);
        showPane();
        // Picked in the boxes as a user would, after the pane is shown, which stores the ids in
        // the preset as well.
        pane->measurementBoxes().at(0)->setCurrentIndex(measurements()->rowById(late));
        pane->measurementBoxes().at(1)->setCurrentIndex(measurements()->rowById(early));
    }

    // The milliseconds as the check sees them, without the round trip through the metres.
    void check(double milliseconds)
    {
        {
            // Blocked, the value is not converted into metres and back. A step of 0.01 m is about
            // 0.03 ms, too coarse to reach limits such as 11.51 ms.
            const QSignalBlocker blocker(pane->millisecondsBox());
            pane->millisecondsBox()->setValue(milliseconds);
        }
        // With the signals blocked nothing else starts the check, so it is called directly.
        pane->updateMicDistanceStyle();
    }

    QList<QWidget *> boxes() const { return {pane->metresBox(), pane->feetBox(), pane->millisecondsBox()}; }

    int late = 0;
    int early = 0;
};

TEST_F(DistanceCheckTest, TheDistanceMayLieUpToTwoMillisecondsBeforeTheEarliestImpulse)
{
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), late);
    EXPECT_EQ(working()->readValue(measurementId(1)).toInt(), early);
    // Both borders belong to the range: 11.5 is the earliest impulse itself and 9.5 is 2 ms before
    // it. A hundredth of a millisecond further out marks the boxes.
    const struct
    {
        double ms;
        bool violated;
        const QString &toolTip;
    } cases[] = {
        {11.5, false, InRangeTip},
        {9.5, false, InRangeTip},
        {11.51, true, TooFarTip},
        {9.49, true, TooNearTip},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ms);
        check(c.ms);
        // The three boxes show one distance, so they are marked together and share the tool tip.
        for (QWidget *box : boxes()) {
            EXPECT_EQ(violated(box), c.violated);
            EXPECT_EQ(box->toolTip(), c.toolTip);
        }
    }

    // Through the boxes themselves: 3.96 m are 11.53 ms.
    pane->metresBox()->setValue(3.96);
    EXPECT_TRUE(violated(pane->millisecondsBox()));
    pane->metresBox()->setValue(3.5);
    EXPECT_FALSE(violated(pane->metresBox()));
}

TEST_F(DistanceCheckTest, OnlyFlatEntriesClearTheMarks)
{
    check(20.0);
    ASSERT_TRUE(violated(pane->feetBox()));
    // The flat entry gives no impulse start. With it on all three outputs there is nothing to
    // compare with, and the boxes lose both the mark and the tool tip.
    for (int output = 0; output < 3; ++output)
        pane->measurementBoxes().at(output)->setCurrentIndex(0);
    for (QWidget *box : boxes()) {
        EXPECT_FALSE(violated(box));
        EXPECT_TRUE(box->toolTip().isEmpty());
    }
}

// A measurement whose data cannot be read has no impulse start to check against; the others still judge the distance.
TEST_F(DistanceCheckTest, AnUnreadableMeasurementDoesNotMarkAFittingDistance)
{
    const int broken = addUnreadableMeasurement(QStringLiteral("tweeter"));
    // Picking a measurement that cannot be read brings up a message, which the scripted prompt
    // takes so that the test does not wait for a user.
    ScriptedUserPrompt prompt;
    pane->measurementBoxes().at(2)->setCurrentIndex(measurements()->rowById(broken));
    ASSERT_EQ(working()->readValue(measurementId(2)).toInt(), broken);

    // 11 ms lie between 9.5 and 11.5, so the readable measurements accept the distance; the 12.5
    // ms further down show that they still refuse one.
    check(11.0);
    for (QWidget *box : boxes()) {
        EXPECT_FALSE(violated(box));
        EXPECT_EQ(box->toolTip(), InRangeTip);
    }
    check(12.5);
    EXPECT_TRUE(violated(pane->metresBox()));
    EXPECT_EQ(pane->metresBox()->toolTip(), TooFarTip);
}

TEST_F(DistanceCheckTest, AnOutputWithoutSelectionLeavesTheMarksAlone)
{
    check(20.0);
    {
        // Blocked, so that the pane does not react to the empty selection and the preset keeps its
        // id.
        const QSignalBlocker blocker(pane->measurementBoxes().at(2));
        pane->measurementBoxes().at(2)->setCurrentIndex(-1);
    }
    // 11 ms would fit, but with one output undecided the check ends without touching the boxes,
    // and the marks from the 20 ms remain.
    check(11.0);
    EXPECT_TRUE(violated(pane->metresBox()));
    EXPECT_EQ(pane->metresBox()->toolTip(), TooFarTip);
}

// Measurements and EQs of the outputs.

TEST_F(SpeakersPaneTest, AStoredMeasurementTheListLacksShowsTheFlatEntry)
{
    startWithRows();
    const int measured = measurements()->addMeasurement(QStringLiteral("woofer"), delayedImpulse(3.0));
    std::unique_ptr<DevicePreset> missing = presets()->preset(2, false);
    missing->writeValue(measurementId(0), 99);
    missing->writeValue(measurementId(1), measured);
    ASSERT_TRUE(presets()->savePresetToRow(2, missing.get()));
    select(1);
    showPane();

    // During a reload the stored id stays.
    select(2);
    EXPECT_EQ(pane->measurementBoxes().at(0)->currentIndex(), 0);
    EXPECT_EQ(pane->measurementBoxes().at(0)->currentText(), QStringLiteral("Flat, 94 dB"));
    // Box and preset differ here: the box shows entry 0 while the preset still holds 99. Showing a
    // row must not change it.
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), 99);
    EXPECT_EQ(pane->measurementBoxes().at(1)->currentText(), QStringLiteral("woofer"));
    EXPECT_FALSE(manager->isWorkingPresetDirty());

    // A measurement that leaves the list outside a reload: the flat entry is stored.
    measurements()->removeMeasurementById(measured);
    // The list knew this id until now, so its removal moves the box to the flat entry and stores
    // 0. An id that was missing before the reload is left as it is.
    EXPECT_EQ(pane->measurementBoxes().at(1)->currentIndex(), 0);
    EXPECT_EQ(working()->readValue(measurementId(1)).toInt(), 0);
}

// The box shows the flat entry for a measurement the list lacks; choosing that entry in the popup must store it, or
// the output keeps designing from a measurement that is gone.
TEST_F(SpeakersPaneTest, ChoosingTheShownFlatEntryForAMissingMeasurementStoresIt)
{
    ASSERT_NO_FATAL_FAILURE(showRowWithMissingMeasurement());
    QComboBox *box = pane->measurementBoxes().at(0);
    ASSERT_EQ(box->currentIndex(), 0);
    ASSERT_EQ(working()->readValue(measurementId(0)).toInt(), 99);

    // The box already stands at index 0, so setting that index would change nothing and send no
    // change signal. The choice has to be made in the open popup with a mouse click.
    box->showPopup();
    QAbstractItemView *view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // visualRect() is given in the coordinates of the viewport, so the click goes to the viewport
    // and not to the view.
    const QRect entry = view->visualRect(view->model()->index(0, box->modelColumn()));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());

    // The popup may close a little after the click, so the wait comes before the values are
    // checked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), 0);
}

// A reload of the list for another reason leaves an id that was already missing as the preset holds it.
TEST_F(SpeakersPaneTest, AListReloadKeepsAnIdTheListLackedBefore)
{
    ASSERT_NO_FATAL_FAILURE(showRowWithMissingMeasurement());
    ASSERT_FALSE(manager->isWorkingPresetDirty());

    const int spare = measurements()->addMeasurement(QStringLiteral("spare"), delayedImpulse(2.0));
    ASSERT_GE(measurements()->rowById(spare), 0);
    EXPECT_EQ(pane->measurementBoxes().at(0)->currentIndex(), 0);
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), 99);
    EXPECT_FALSE(manager->isWorkingPresetDirty());
}

TEST_F(SpeakersPaneTest, PickingAMeasurementStoresItsId)
{
    startEmpty();
    const int measured = measurements()->addMeasurement(QStringLiteral("woofer"), delayedImpulse(3.0));
    showPane();
    pane->measurementBoxes().at(1)->setCurrentIndex(measurements()->rowById(measured));
    EXPECT_EQ(working()->readValue(measurementId(1)).toInt(), measured);
    EXPECT_EQ(working()->readValue(measurementId(0)).toInt(), 0);
    // Picks of an output group beyond the preset's outputs are ignored.
    const int outputs = nPresetOutputs(working());
    ASSERT_LT(outputs, AbstractConfigurationWidget::MaxOutputs);
    const QByteArray before = xmlOf(working());
    pane->measurementBoxes().at(outputs)->setCurrentIndex(measurements()->rowById(measured));
    EXPECT_EQ(xmlOf(working()), before);
}

// A measurement whose stored data cannot be read loses its curves; picking it tells the developer why, instead of
// the curve silently disappearing.
TEST_F(SpeakersPaneTest, PickingAMeasurementWhoseDataCannotBeReadSaysSo)
{
    startEmpty();
    const int good = measurements()->addMeasurement(QStringLiteral("woofer"), delayedImpulse(3.0));
    const int broken = addUnreadableMeasurement(QStringLiteral("tweeter"));
    showPane();
    ScriptedUserPrompt prompt;

    pane->measurementBoxes().at(0)->setCurrentIndex(measurements()->rowById(good));
    pane->measurementBoxes().at(0)->setCurrentIndex(0);
    EXPECT_TRUE(prompt.shown.isEmpty());

    pane->measurementBoxes().at(1)->setCurrentIndex(measurements()->rowById(broken));
    // The id is stored although its data cannot be read; the message informs and does not undo the
    // pick.
    EXPECT_EQ(working()->readValue(measurementId(1)).toInt(), broken);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    const ScriptedUserPrompt::Shown told = prompt.of(ScriptedUserPrompt::Tell).first();
    EXPECT_EQ(told.title, QStringLiteral("Measurement Not Readable"));
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    // Compared up to the bracket, as the reason that follows is worded elsewhere.
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("The data of the measurement \"tweeter\" cannot be read (")))
        << told.text.toStdString();
}

// A measurement's name may look like markup; the box names it as it is.
TEST_F(SpeakersPaneTest, AMeasurementWhoseDataCannotBeReadIsNamedAsItIs)
{
    startEmpty();
    const QString name = QStringLiteral("<b>tweeter</b> & <A>");
    const int broken = addUnreadableMeasurement(name);
    showPane();
    ScriptedUserPrompt prompt;

    pane->measurementBoxes().at(1)->setCurrentIndex(measurements()->rowById(broken));
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    const QString shown = TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).first().text);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The data of the measurement \"%1\" cannot be read (").arg(name)))
        << shown.toStdString();
}

TEST_F(SpeakersPaneTest, AnEffectiveEqChangeMarksTheOutputsFirForANewDesign)
{
    startEmpty();
    working()->setNChildren(outputAddress(0), Eq, 2);
    working()->writeValue(outputAddress(0).child(Eq, 0).child(Active), true);
    working()->writeValue(outputAddress(0).child(Eq, 1).child(Active), false);
    showPane();
    // Edits go through the table's own model, as those of a cell editor do; column 3 holds the
    // gain.
    QAbstractItemModel *model = pane->eqEditors().at(0)->tableView()->model();
    ASSERT_EQ(model->rowCount(), 2);
    TreeItem *fir0 = working()->itemForAddress(outputAddress(0).child(CrossoverFir));
    TreeItem *fir1 = working()->itemForAddress(outputAddress(1).child(CrossoverFir));
    // Set once the pane is up, so that a 0 read later comes from the edits and not from loading.
    fir0->setChildDataFromVariant(AlgorithmId, 2);
    fir1->setChildDataFromVariant(AlgorithmId, 2);

    // The inactive EQ's gain changes nothing that sounds.
    model->setData(model->index(1, 3), -3.0);
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 2);

    // The same gain on the active EQ is heard, so output 0 falls to 0, while output 1 has no part
    // in it and keeps 2.
    model->setData(model->index(0, 3), -3.0);
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
    EXPECT_EQ(working()->readValue(firAlgorithm(1)).toInt(), 2);
}

// A click opens the type cell's list; leaving it without a choice, as a look at the cell does, is no edit of the band.
TEST_F(SpeakersPaneTest, ATypeListLeftWithoutAChoiceKeepsTheOutputsFir)
{
    startEmpty();
    working()->setNChildren(outputAddress(0), Eq, 1);
    working()->writeValue(outputAddress(0).child(Eq, 0).child(Active), true);
    showPane();
    QTableView *table = pane->eqEditors().at(0)->tableView();
    const QModelIndex type = table->model()->index(0, 1);
    working()->itemForAddress(firAlgorithm(0))->setDataFromVariant(2);
    QSignalSpy writes(working(), &DevicePreset::valueChanged);

    table->edit(type);
    auto *list = qobject_cast<QComboBox *>(table->indexWidget(type));
    ASSERT_NE(list, nullptr);
    // The view commits an editor that loses focus, then closes it.
    ASSERT_TRUE(QMetaObject::invokeMethod(table, "commitData", Q_ARG(QWidget *, list)));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 2);

    // A real choice takes effect at once, without waiting for the view to commit, and the FIR
    // needs a new design.
    list->setCurrentText(QStringLiteral("Low Shelf 6"));
    EXPECT_EQ(type.data().toString(), QStringLiteral("Low Shelf 6"));
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
}

// The voltage a measurement was taken at scales the curve its outputs' FIRs are designed from.
TEST_F(SpeakersPaneTest, ANewMeasurementVoltageMarksTheFirsOfTheOutputsUsingItForANewDesign)
{
    startEmpty();
    ASSERT_GE(nPresetOutputs(working()), 2);
    const int woofer = measurements()->addMeasurement(QStringLiteral("woofer"), delayedImpulse(3.0));
    const int tweeter = measurements()->addMeasurement(QStringLiteral("tweeter"), delayedImpulse(3.0));
    working()->writeValue(outputAddress(0).child(MeasurementId), woofer);
    working()->writeValue(outputAddress(1).child(MeasurementId), tweeter);
    showPane();
    for (int output = 0; output < nPresetOutputs(working()); ++output)
        working()->itemForAddress(firAlgorithm(output))->setDataFromVariant(2);

    // Output 0's panel, under its measurement box.
    auto *voltage = pane->measurementBoxes().at(0)->parentWidget()->findChild<MeasurementInfoDisplay *>();
    ASSERT_NE(voltage, nullptr);
    auto *box = voltage->findChild<QDoubleSpinBox *>(QStringLiteral("voltageBox"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    // Doubled, so that the value surely changes. The voltage is stored with the measurement, not
    // with the output, so the outputs that use the measurement are the ones to mark.
    box->setValue(box->value() * 2.0);
    ASSERT_DOUBLE_EQ(measurements()->measurementVoltageForId(woofer), box->value());

    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 0);
    EXPECT_EQ(working()->readValue(firAlgorithm(1)).toInt(), 2);
}

// Output 0's channel EQs copied to output 1 through the EQ editor's copy dialog, both outputs with designed FIRs.
struct SiblingCopyCase
{
    const char *name;
    int sourceEqs;
    bool sourceActive;
    int targetEqs;
    bool targetActive;
    bool newDesign;
};

class SiblingEqCopyTest : public SpeakersPaneTest, public ::testing::WithParamInterface<SiblingCopyCase>
{
};

TEST_P(SiblingEqCopyTest, ACopyToAnotherOutputThatChangesHowItsEqsSoundMarksItsFirForANewDesign)
{
    const SiblingCopyCase c = GetParam();
    startEmpty();
    ASSERT_GE(nPresetOutputs(working()), 2);
    // All EQs get the same gain, so two outputs differ just in how many EQs they have and whether
    // these are active.
    const auto fill = [this](int output, int n, bool active) {
        working()->setNChildren(outputAddress(output), Eq, n);
        for (int eq = 0; eq < n; ++eq) {
            working()->writeValue(outputAddress(output).child(Eq, eq).child(Active), active);
            working()->writeValue(eqGain(output, eq), -4.5);
        }
    };
    fill(0, c.sourceEqs, c.sourceActive);
    fill(1, c.targetEqs, c.targetActive);
    showPane();
    // After the EQs are filled and the pane is shown, so neither step can take the mark away
    // again.
    for (int output = 0; output < nPresetOutputs(working()); ++output)
        working()->itemForAddress(firAlgorithm(output))->setDataFromVariant(2);

    bool copied = false;
    // The copy button opens a modal dialog and does not return until it is closed, so the answer
    // is queued first and runs in the dialog's own event loop.
    QTimer::singleShot(0, pane.get(), [&] {
        auto *dialog = qobject_cast<CopyEqsToSiblingsDialog *>(QApplication::activeModalWidget());
        // A failed ASSERT leaves the lambda alone, which is why copied is set last and checked
        // after the click.
        ASSERT_NE(dialog, nullptr);
        QItemSelectionModel *selection = dialog->listView()->selectionModel();
        selection->clearSelection();
        // The user role of a sibling holds its output number. The row is looked up by it, since
        // row numbers need not match output numbers.
        for (int row = 0; row < dialog->siblingModel()->rowCount(); ++row) {
            const QModelIndex index = dialog->siblingModel()->index(row);
            if (index.data(Qt::UserRole).toInt() == 1)
                selection->select(index, QItemSelectionModel::Select);
        }
        ASSERT_EQ(selection->selectedRows().size(), 1);
        dialog->accept();
        copied = true;
    });
    pane->eqEditors().at(0)->copyButton()->click();
    ASSERT_TRUE(copied);
    ASSERT_EQ(working()->nChildren(outputAddress(1), Eq), c.sourceEqs);

    EXPECT_EQ(working()->readValue(firAlgorithm(1)).toInt(), c.newDesign ? 0 : 2);
    EXPECT_EQ(working()->readValue(firAlgorithm(0)).toInt(), 2);
}

// A new design is due when the sounding EQs of output 1 differ after the copy: from none to one,
// from one to two, from two to none. Two inactive EQs in place of none sound the same.
INSTANTIATE_TEST_SUITE_P(
    Copies, SiblingEqCopyTest,
    ::testing::ValuesIn(std::vector<SiblingCopyCase> {
        {"ASoundingEqArrives", 1, true, 0, false, true},
        {"TheSoundingEqsAreReplaced", 2, true, 1, true, true},
        {"TheSoundingEqsGo", 0, false, 2, true, true},
        {"OnlyInactiveEqsArrive", 2, false, 0, false, false},
    }),
    [](const ::testing::TestParamInfo<SiblingCopyCase> &info) { return std::string(info.param.name); });

// Rows "A" and "B" give output 0 two and seven EQs with gains of their own; a short pane shows them in turn, every
// row within the table (the pane scrolls, the table has no scroll bar of its own) with its button in its cell at the
// first paint.
TEST_F(SpeakersPaneTest, ASwitchShowsTheNewRowsEqsBelowAGraphThatKeepsItsHeight)
{
    startWithRows();
    // Row A shows gains -6 and -5, row B 1.5 up to 7.5 in steps of 1, so no gain of one row can
    // pass for the other's.
    const struct
    {
        int row;
        int eqs;
        double firstGain;
    } rows[] = {{1, 2, -6.0}, {2, 7, 1.5}};
    for (const auto &r : rows) {
        std::unique_ptr<DevicePreset> preset = presets()->preset(r.row, false);
        preset->setNChildren(outputAddress(0), Eq, r.eqs);
        for (int eq = 0; eq < r.eqs; ++eq)
            preset->writeValue(eqGain(0, eq), r.firstGain + eq);
        ASSERT_TRUE(presets()->savePresetToRow(r.row, preset.get()));
    }
    showPane();
    pane->resize(460, 560);
    EqEditor *editor = pane->eqEditors().at(0);
    QTableView *table = editor->tableView();
    QWidget *graph = editor->eqGui();
    // A layout request handled in a child can post another for its parent. Eight passes let the
    // sizes travel up, and sending just these events leaves other work, such as painting, undone.
    const auto settle = [] {
        for (int pass = 0; pass < 8; ++pass)
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };

    for (const int row : {1, 2, 1, 2}) {
        SCOPED_TRACE(row);
        const auto &r = rows[row - 1];
        select(row);
        settle();
        ASSERT_EQ(table->model()->rowCount(), r.eqs);
        EXPECT_EQ(table->verticalHeader()->count(), r.eqs);
        for (int eq = 0; eq < r.eqs; ++eq) {
            EXPECT_DOUBLE_EQ(table->model()->index(eq, 3).data(Qt::EditRole).toDouble(), r.firstGain + eq)
                << "EQ " << eq;
        }
        // At its maximum height, the graph gave no room away to the longer table.
        EXPECT_EQ(graph->height(), graph->maximumHeight());
        EXPECT_TRUE(graph->isVisible());

        // A maximum of 0 means the table has nothing to scroll; the last row then has to end
        // within the viewport, whose lowest pixel is height - 1.
        EXPECT_EQ(table->verticalScrollBar()->maximum(), 0);
        const QRect last = table->visualRect(table->model()->index(r.eqs - 1, 0));
        EXPECT_LE(last.bottom(), table->viewport()->height() - 1);
        // Renders the table once, so that the buttons are looked at as they are at the first
        // paint.
        table->grab();
        const int buttonColumn = table->model()->columnCount() - 1;
        for (int eq = 0; eq < r.eqs; ++eq) {
            const QModelIndex cell = table->model()->index(eq, buttonColumn);
            const QWidget *button = table->indexWidget(cell);
            ASSERT_NE(button, nullptr) << "EQ " << eq;
            EXPECT_TRUE(table->visualRect(cell).contains(button->geometry())) << "EQ " << eq;
        }
    }
}

TEST_F(SpeakersPaneTest, AnOutputThatGainsItsTabShowsTheEqsItWasGivenBefore)
{
    startEmpty();
    setOutputs(working(), 2);
    showPane();
    QApplication::processEvents();
    // The third output has no tab yet, but its widget and graph already exist, as widgets are made
    // for six outputs.
    EqGui *graph = pane->eqEditors().at(2)->eqGui();

    // The third output's page waits outside the tabs while its EQ is written, then is added and shown.
    std::unique_ptr<DevicePreset> outputs(working()->clone());
    setOutputs(outputs.get(), 3);
    outputs->setNChildren(outputAddress(2), Eq, 1);
    const TreeItemAddress band = outputAddress(2).child(Eq, 0);
    outputs->writeValue(band.child(Active), true);
    outputs->writeValue(band.child(Eqtype), QStringLiteral("Bell"));
    outputs->writeValue(band.child(Frequency), 1000.0);
    outputs->writeValue(eqGain(2, 0), 6.0);
    // The whole state arrives in one step: the new output and its EQ reach the pane together.
    working()->copyStateFrom(*outputs);
    ASSERT_EQ(tabs()->count(), 3);
    tabs()->setCurrentIndex(2);
    QApplication::processEvents();

    ASSERT_TRUE(graph->isVisible());
    const CurvePlotCurve *curve = graph->mainCurve();
    ASSERT_EQ(int(curve->dataSize()), EqGui::NPoints);
    double peak = -1000.0;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        peak = std::max(peak, curve->sample(i).y());
    // A bell peaks at its centre frequency with its gain, 6 dB. The tolerance allows for the curve
    // points not falling exactly on 1000 Hz.
    EXPECT_NEAR(peak, 6.0, 0.1);
}

TEST_F(SpeakersPaneTest, PreFirDelayIsEditableOnlyForAnActiveFirWithoutTheAutomaticDelay)
{
    startEmpty();
    showPane();
    auto *delay = pane->outputWidgets().at(0)->findChild<PreFirDelayComponent *>();
    ASSERT_NE(delay, nullptr);
    // The box can be edited in one of the four combinations: FIR active and automatic delay off.
    // In the others it is greyed out but stays visible.
    const struct
    {
        bool firActive;
        bool automatic;
        bool enabled;
    } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.firActive << c.automatic);
        working()->writeValue(firActive(0), c.firActive);
        pane->autoPreDelayButton()->setChecked(c.automatic);
        EXPECT_EQ(working()->readValue(deviceAddress().child(AutoPreDelay)).toBool(), c.automatic);
        EXPECT_EQ(delay->isEnabled(), c.enabled);
        EXPECT_TRUE(delay->isVisible());
    }
}

// The automatic delay counts in single samples (207 for a measured output); the disabled box shows what the
// amplifier runs, not the even count below it, and switching the automatic delay off keeps it.
TEST_F(SpeakersPaneTest, TheComputedPreFirDelayIsShownAsStored)
{
    startEmpty();
    showPane();
    auto *delay = pane->outputWidgets().at(0)->findChild<PreFirDelayComponent *>();
    ASSERT_NE(delay, nullptr);
    const TreeItemAddress preFirDelay = outputAddress(0).child(PreFirDelay);
    working()->writeValue(firActive(0), true);
    working()->writeValue(preFirDelay, 207);
    // The automatic delay is still on in the new preset, so the box is disabled, though it has to
    // show the odd 207 as it is.
    EXPECT_FALSE(delay->isEnabled());
    EXPECT_EQ(delay->delaySamplesBox->value(), 207);
    pane->autoPreDelayButton()->setChecked(false);
    EXPECT_TRUE(delay->isEnabled());
    EXPECT_EQ(delay->delaySamplesBox->value(), 207);
    EXPECT_EQ(working()->readValue(preFirDelay).toInt(), 207);
    // The output's delay is the pre-FIR part plus the post-FIR part, here 207 + 0.
    EXPECT_EQ(working()->readValue(outputAddress(0).child(Delay)).toInt(), 207);
}

struct EqVisibilityCase
{
    int deviceType;
    bool eqs;
};

class EqVisibilityTest : public SpeakersPaneTest, public ::testing::WithParamInterface<EqVisibilityCase>
{
};

TEST_P(EqVisibilityTest, ChannelEqFollowsTheDescription)
{
    startAs(GetParam().deviceType);
    showPane();
    ASSERT_EQ(pane->eqGroupBoxes().size(), AbstractConfigurationWidget::MaxOutputs);
    for (QGroupBox *group : pane->eqGroupBoxes()) {
        EXPECT_EQ(group->title(), QStringLiteral("Channel EQ"));
        // Most of the six groups sit on pages that are not in front, where isVisible() is false.
        // Asking for visibility relative to the parent tells whether the group itself was hidden.
        EXPECT_EQ(group->isVisibleTo(group->parentWidget()), GetParam().eqs);
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptions, EqVisibilityTest,
                         ::testing::ValuesIn(std::vector<EqVisibilityCase> {{136, true}, {135, true}, {134, false}}));

TEST_F(SpeakersPaneTest, TheOutputGroupCarriesItsControls)
{
    startEmpty();
    showPane();
    for (int output = 0; output < AbstractConfigurationWidget::MaxOutputs; ++output) {
        SCOPED_TRACE(output);
        for (QWidget *control : {static_cast<QWidget *>(pane->measurementBoxes().at(output)),
                                 static_cast<QWidget *>(pane->newButtons().at(output)),
                                 static_cast<QWidget *>(pane->cleanUpButtons().at(output))}) {
            // A missing property reads as 0, which would pass for output 0; the outputs from 1 on
            // prove that the number is set.
            EXPECT_EQ(control->property(AbstractConfigurationWidget::OutputNoProp).toInt(), output);
            EXPECT_EQ(control->parentWidget(), pane->outputWidgets().at(output));
        }
    }
    EXPECT_EQ(pane->newButtons().first()->text(), QStringLiteral("New"));
    EXPECT_FALSE(pane->cleanUpButtons().first()->icon().isNull());
    EXPECT_EQ(pane->eqEditors().first()->addButton()->text(), QStringLiteral("Add EQ"));
}

TEST_F(SpeakersPaneTest, NewImportsIntoTheOutputAndCleanUpOpensTheDialog)
{
    startEmpty();
    showPane();
    ScriptedUserPrompt prompt;
    // A cancelled import changes nothing.
    pane->newButtons().at(1)->click();
    // No file was queued, so the import was cancelled and output 1 keeps the flat entry.
    EXPECT_EQ(working()->readValue(measurementId(1)).toInt(), 0);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::File).size(), 1);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::File).first().title, QStringLiteral("Import Measurement"));

    const QString file = path(QStringLiteral("woofer.spk"));
    {
        // The file has to be closed before the import reads it; the block also ends the writer's
        // life.
        const ComplexCurve curve = delayedImpulse(3.0);
        SpkWriter writer(file, curve.second, 1);
        writer.write(curve.first);
        ASSERT_TRUE(writer.close());
    }
    prompt.files << file;
    pane->newButtons().at(1)->click();
    const int id = working()->readValue(measurementId(1)).toInt();
    EXPECT_GT(id, 0);
    // The list, the box and the preset have to agree on the new measurement.
    EXPECT_EQ(measurements()->rowById(id), pane->measurementBoxes().at(1)->currentIndex());

    pane->cleanUpButtons().at(0)->click();
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Dialog).size(), 1);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Dialog).first().parent, pane.get());
}

TEST_F(SpeakersPaneTest, AFirWhosePeakFallsOutsideItsTapsIsMarkedAtItsPreFirDelay)
{
    startEmpty();
    const int tweeter = measurements()->addMeasurement(QStringLiteral("tweeter"), delayedImpulse(1.0));
    showPane();
    working()->writeValue(measurementId(1), tweeter);
    working()->writeValue(deviceAddress().child(XoverType), int(Zub::XoverFirWithCompensation));
    // The cases are worked out for 512 taps and a distance of 4 m, so both starting values are
    // checked first.
    ASSERT_EQ(working()->readValue(outputAddress(1).child(CrossoverFir).child(Taps)).toInt(), 512);
    ASSERT_DOUBLE_EQ(working()->readValue(deviceAddress().child(MeasurementMicDistance)).toDouble(), 4.0);
    // The larger the pre-FIR delay, the earlier the peak lies within the FIR: at 0 samples it
    // falls behind the last tap, at 960 it is inside, and at 1200 it would have to come before the
    // first.
    const struct
    {
        const char *name;
        bool automatic;
        int preFirDelay; // samples, when not automatic
        bool marked;
    } cases[] = {
        {"automatic delay", true, 0, false},
        {"no pre-FIR delay: the peak after the last tap", false, 0, true},
        {"a pre-FIR delay the microphone's distance gives back", false, 960, false},
        {"more than it gives back: the peak before the first tap", false, 1200, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The switch is written first: with the automatic delay on, the pre-FIR delay is computed
        // and not set by hand.
        working()->writeValue(deviceAddress().child(AutoPreDelay), c.automatic);
        if (!c.automatic)
            working()->writeValue(outputAddress(1).child(PreFirDelay), c.preFirDelay);
        const QSpinBox *tweeterDelay = pane->preFirDelays().at(1)->delaySamplesBox;
        EXPECT_EQ(violated(tweeterDelay), c.marked);
        EXPECT_EQ(tweeterDelay->toolTip().contains(QStringLiteral("512 taps")), c.marked)
            << tweeterDelay->toolTip().toStdString();
        // The flat entry of the woofer carries no delay of its own.
        EXPECT_FALSE(violated(pane->preFirDelays().at(0)->delaySamplesBox));
    }
}

// A measurement the project does not hold is not equalised, so the design makes up for no travel time to the
// microphone: the FIR's peak stays where the target latency puts it.
TEST_F(SpeakersPaneTest, AFirWhoseMeasurementIsNotInTheProjectIsMarkedAsItIsDesigned)
{
    startEmpty();
    showPane();
    working()->writeValue(deviceAddress().child(XoverType), int(Zub::XoverFirWithCompensation));
    working()->writeValue(deviceAddress().child(AutoPreDelay), false);
    // 5 ms are 240 samples at 48 kHz, inside the 512 taps. The 4 m to the microphone are 11.64 ms,
    // about 559 samples, more than the whole FIR, so making up for them would move the peak
    // outside and mark the box.
    working()->writeValue(outputAddress(1).child(CrossoverFir).child(TargetDelay), 5.0);
    working()->writeValue(outputAddress(1).child(PreFirDelay), 0);
    ASSERT_EQ(working()->readValue(outputAddress(1).child(CrossoverFir).child(Taps)).toInt(), 512);
    // Equalisation is switched on, so the missing measurement is the one reason left for designing
    // without it.
    ASSERT_TRUE(working()->readValue(outputAddress(1).child(CrossoverFir).child(EqualizeMeasurement)).toBool());
    ASSERT_DOUBLE_EQ(working()->readValue(deviceAddress().child(MeasurementMicDistance)).toDouble(), 4.0);
    const int missing = 99;
    ASSERT_LT(measurements()->rowById(missing), 0);
    working()->writeValue(measurementId(1), missing);
    ASSERT_EQ(working()->readValue(measurementId(1)).toInt(), missing);
    EXPECT_FALSE(violated(pane->preFirDelays().at(1)->delaySamplesBox));
}

// A switch to another row shows that row's distance, measurements, their facts and its FIR marks, and stores nothing.
TEST_F(SpeakersPaneTest, ASwitchShowsTheNewRowsDistanceMeasurementsAndFirMarks)
{
    startWithRows();
    const int tweeter = measurements()->addMeasurement(QStringLiteral("tweeter"), delayedImpulse(1.0));
    std::unique_ptr<DevicePreset> cut = presets()->preset(2, false);
    cut->writeValue(measurementId(1), tweeter);
    // Set as in the marked case with a pre-FIR delay of 0, so row B shows a mark.
    cut->writeValue(deviceAddress().child(XoverType), int(Zub::XoverFirWithCompensation));
    cut->writeValue(deviceAddress().child(AutoPreDelay), false);
    cut->writeValue(outputAddress(1).child(PreFirDelay), 0);
    ASSERT_TRUE(presets()->savePresetToRow(2, cut.get()));
    std::unique_ptr<DevicePreset> near = presets()->preset(1, false);
    near->writeValue(deviceAddress().child(MeasurementMicDistance), 0.0);
    ASSERT_TRUE(presets()->savePresetToRow(1, near.get()));
    select(1);
    showPane();
    ASSERT_FALSE(violated(pane->preFirDelays().at(1)->delaySamplesBox));

    // In the second round each row is shown after the other has been, so values or marks left over
    // from the last switch would be seen.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        select(2);
        EXPECT_DOUBLE_EQ(pane->metresBox()->value(), 4.0);
        EXPECT_DOUBLE_EQ(pane->feetBox()->value(), 13.12);
        EXPECT_DOUBLE_EQ(pane->millisecondsBox()->value(), 11.64);
        EXPECT_EQ(pane->measurementBoxes().at(1)->currentText(), QStringLiteral("tweeter"));
        auto *info = pane->measurementBoxes().at(1)->parentWidget()->findChild<MeasurementInfoDisplay *>();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->measurementId(), tweeter);
        EXPECT_TRUE(violated(pane->preFirDelays().at(1)->delaySamplesBox));
        EXPECT_FALSE(manager->isWorkingPresetDirty());

        select(1);
        EXPECT_DOUBLE_EQ(pane->metresBox()->value(), 0.0);
        EXPECT_DOUBLE_EQ(pane->feetBox()->value(), 0.0);
        EXPECT_DOUBLE_EQ(pane->millisecondsBox()->value(), 0.0);
        EXPECT_EQ(pane->measurementBoxes().at(1)->currentIndex(), 0);
        // The same display is looked at as before: it stays with the output and changes its
        // measurement, from the tweeter to the flat entry.
        EXPECT_EQ(info->measurementId(), 0);
        EXPECT_FALSE(violated(pane->preFirDelays().at(1)->delaySamplesBox));
        EXPECT_TRUE(pane->preFirDelays().at(1)->delaySamplesBox->toolTip().isEmpty());
        EXPECT_FALSE(manager->isWorkingPresetDirty());
    }
}

// Reloads of the measurement list.

class MeasurementAssignmentTest : public SpeakersPaneTest
{
public:
    using ProjectDbTest::path;
    using SpeakersPaneTest::pane;

    void SetUp() override
    {
        SpeakersPaneTest::SetUp();
        // After a failed base SetUp the project may not exist, and the steps below would use it.
        if (HasFatalFailure())
            return;
        startEmpty();
        select(0);
        ASSERT_GE(nPresetOutputs(working()), 2);
        showPane();
    }

    QString spkFile(const QString &name, double delay_ms)
    {
        // The file's base name becomes the measurement's name on import: woofer.spk is listed as
        // woofer.
        const QString file = path(name);
        const ComplexCurve curve = delayedImpulse(delay_ms);
        SpkWriter writer(file, curve.second, 1);
        writer.write(curve.first);
        EXPECT_TRUE(writer.close());
        return file;
    }

    // Imports the file through the output's "New" button, as the user does.
    void importInto(int output, const QString &file)
    {
        prompt.files << file;
        pane->newButtons().at(output)->click();
    }

    // What the preset holds and what the box shows are read apart, as the two can differ when the
    // list lacks the stored id.
    int storedId(int output) const { return working()->readValue(measurementId(output)).toInt(); }
    QString shownName(int output) const { return pane->measurementBoxes().at(output)->currentText(); }

    // The working preset written into its row: clean, as after a switch or a save.
    void writeBack()
    {
        // The write back may end after the call returns, so the callback's flag is waited for
        // before the preset is expected to be clean.
        bool written = false;
        manager->writeWorkingPresetChangesToDbIfNeeded([&] { written = true; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return written; }, Patience));
        ASSERT_FALSE(manager->isWorkingPresetDirty());
    }

    // Public like the helpers, because the reload functions of the cases below stand outside the
    // class. It lives as long as the test, so it can answer the dialogs of each step.
    ScriptedUserPrompt prompt;
};

TEST_F(MeasurementAssignmentTest, ATweeterImportedIntoOneOutputLeavesTheWooferOnTheOther)
{
    importInto(0, spkFile(QStringLiteral("woofer.spk"), 1.0));
    const int woofer = storedId(0);
    ASSERT_GT(woofer, 0);
    // The second import reloads the measurement list, which must not move output 0 away from its
    // woofer.
    importInto(1, spkFile(QStringLiteral("tweeter.spk"), 1.0));
    const int tweeter = storedId(1);
    EXPECT_GT(tweeter, woofer);
    EXPECT_EQ(storedId(0), woofer);
    EXPECT_EQ(shownName(0), QStringLiteral("woofer"));
    EXPECT_EQ(shownName(1), QStringLiteral("tweeter"));
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());
}

struct ReloadCase
{
    const char *name;
    // Reloads the measurement list the way a command of the window does.
    std::function<void(MeasurementAssignmentTest &)> reload;
};

class ListReloadTest : public MeasurementAssignmentTest, public ::testing::WithParamInterface<ReloadCase>
{
};

TEST_P(ListReloadTest, KeepsEveryOutputsMeasurementAndAChangeFreePresetClean)
{
    const int woofer = measurements()->addMeasurement(QStringLiteral("woofer"), delayedImpulse(1.0));
    const int tweeter = measurements()->addMeasurement(QStringLiteral("tweeter"), delayedImpulse(1.5));
    // Used by no output, which gives the clean-up something to remove.
    ASSERT_GT(measurements()->addMeasurement(QStringLiteral("spare"), delayedImpulse(2.0)), 0);
    pane->measurementBoxes().at(0)->setCurrentIndex(measurements()->rowById(woofer));
    pane->measurementBoxes().at(1)->setCurrentIndex(measurements()->rowById(tweeter));
    ASSERT_EQ(storedId(0), woofer);
    ASSERT_EQ(storedId(1), tweeter);
    // Without the write back the picks would leave the preset dirty, and a change made by the
    // reload could not be seen in that flag.
    writeBack();
    // Counts the writes of measurement ids during the reload. A box that falls to the flat entry
    // and returns would leave the right id at the end, but not a count of 0.
    int idWrites = 0;
    QObject::connect(working(), &DevicePreset::valueChanged, pane.get(), [&idWrites](const TreeItemAddress &address) {
        idWrites += address.lastTag() == MeasurementId ? 1 : 0;
    });

    GetParam().reload(*this);

    EXPECT_EQ(storedId(0), woofer);
    EXPECT_EQ(storedId(1), tweeter);
    EXPECT_EQ(shownName(0), QStringLiteral("woofer"));
    EXPECT_EQ(shownName(1), QStringLiteral("tweeter"));
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_EQ(idWrites, 0);
}

// Three routes to a reload are tried: a measurement import that fails, a clean-up and an import of
// presets.
INSTANTIATE_TEST_SUITE_P(Routes, ListReloadTest,
                         ::testing::ValuesIn(std::vector<ReloadCase> {
                             {"GarbageSpkImport",
                              [](MeasurementAssignmentTest &t) {
                                  auto &test = t;
                                  // The file exists but holds no spectrum, so the import fails
                                  // while reading: one error box, and the project is not reported
                                  // as changed.
                                  const QString garbage = test.path(QStringLiteral("garbage.spk"));
                                  ASSERT_TRUE(ProjectDb::writeFile(garbage, "this is no spectrum"));
                                  QSignalSpy smudged(t.manager.get(), &PresetManager::projectSmudged);
                                  test.importInto(1, garbage);
                                  ASSERT_EQ(test.prompt.of(ScriptedUserPrompt::Tell).size(), 1);
                                  EXPECT_EQ(test.prompt.of(ScriptedUserPrompt::Tell).first().title,
                                            QStringLiteral("Import Error"));
                                  EXPECT_EQ(smudged.count(), 0);
                              }},
                             {"CleanUp",
                              [](MeasurementAssignmentTest &t) {
                                  auto &test = t;
                                  const int before = t.measurements()->rowCount();
                                  // The accept is queued before exec() starts and runs inside its
                                  // event loop, so the dialog confirms what it opened with.
                                  test.prompt.dialogs = [](QDialog *dialog) {
                                      QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                                      return dialog->exec();
                                  };
                                  t.pane->cleanUpButtons().at(0)->click();
                                  // Only the spare measurement was unused.
                                  EXPECT_EQ(t.measurements()->rowCount(), before - 1);
                              }},
                             {"PresetImport",
                              [](MeasurementAssignmentTest &t) {
                                  const QString file = t.path(QStringLiteral("other.zubp"));
                                  ASSERT_TRUE(t.project->writeProject(file));
                                  const std::unique_ptr<DbManager> source
                                      = DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), file);
                                  const int rows = t.presets()->rowCount();
                                  t.manager->importPresetsFromDb(source.get(),
                                                                 {source->presetListModel()->presetId(0)});
                                  EXPECT_EQ(t.presets()->rowCount(), rows + 1);
                              }},
                         }),
                         [](const ::testing::TestParamInfo<ReloadCase> &info) { return std::string(info.param.name); });

struct DelayCopyCase
{
    const char *name;
    // Delays in samples: what the working preset sets before and after the FIR, and what row B had
    // before it.
    int sourcePre;
    int sourcePost;
    int targetPre;
};

class DelayCopyTest : public SpeakersPaneTest, public ::testing::WithParamInterface<DelayCopyCase>
{
};

TEST_P(DelayCopyTest, TheCopiedOutputDelayKeepsItsPreFirAndPostFirParts)
{
    const DelayCopyCase c = GetParam();
    const TreeItemAddress output = outputAddress(0);
    startWithRows();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    // Row B may start with a pre-FIR delay of its own, which the copy has to replace and not add
    // to.
    target->writeValue(output.child(PreFirDelay), c.targetPre);
    ASSERT_TRUE(target->errorReports().isEmpty());
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    select(1);
    showPane();
    working()->writeValue(output.child(PreFirDelay), c.sourcePre);
    working()->writeValue(output.child(PostFirDelay), c.sourcePost);
    // Delay is the sum of both parts, for example 96 + 48 = 144. Copying the sum alone would lose
    // how it is divided.
    ASSERT_EQ(working()->readValue(output.child(Delay)).toInt(), c.sourcePre + c.sourcePost);

    QAction *action = copyAction(QStringLiteral("B"));
    ASSERT_NE(action, nullptr);
    action->trigger();

    const std::unique_ptr<DevicePreset> stored = presets()->preset(2, false);
    EXPECT_EQ(stored->readValue(output.child(PreFirDelay)).toInt(), c.sourcePre);
    EXPECT_EQ(stored->readValue(output.child(PostFirDelay)).toInt(), c.sourcePost);
    EXPECT_EQ(stored->readValue(output.child(Delay)).toInt(), c.sourcePre + c.sourcePost);
    EXPECT_TRUE(stored->errorReports().isEmpty());
}

// The last case copies zeros over 96: a value of 0 has to be copied like any other.
INSTANTIATE_TEST_SUITE_P(Parts, DelayCopyTest,
                         ::testing::ValuesIn(std::vector<DelayCopyCase> {
                             {"pre_fir", 96, 0, 0},
                             {"post_fir", 0, 48, 0},
                             {"both", 96, 48, 0},
                             {"none_over_a_pre_fir_delay", 0, 0, 96},
                         }),
                         [](const ::testing::TestParamInfo<DelayCopyCase> &info) {
                             return std::string(info.param.name);
                         });

struct AutomaticDelayCopyCase
{
    const char *name;
    bool sourceAutomatic;
    bool targetAutomatic;
    int expectedPre;
};

class AutomaticDelayCopyTest : public SpeakersPaneTest, public ::testing::WithParamInterface<AutomaticDelayCopyCase>
{
};

// The automatic pre-FIR delay switch travels with the delays: a set pre-FIR delay arrives as set where the target
// computed its own, and a computed one is computed again for the target's crossover where the target set its own.
TEST_P(AutomaticDelayCopyTest, ThePreFirDelayArrivesAsTheSourcesSwitchMeansIt)
{
    const AutomaticDelayCopyCase c = GetParam();
    const TreeItemAddress output = outputAddress(1);
    startWithRows();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    target->writeValue(deviceAddress().child(XoverType), int(Zub::XoverFirWithCompensation));
    // Set in the target alone, so a computed delay in the result shows whether it was worked out
    // for the target's crossover rather than copied as a number.
    target->writeValue(output.child(CrossoverFir).child(TargetDelay), 20.0);
    target->writeValue(deviceAddress().child(AutoPreDelay), c.targetAutomatic);
    // 300 appears in no expected result: the target's own setting has to be gone after each copy.
    if (!c.targetAutomatic)
        target->writeValue(output.child(PreFirDelay), 300);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    select(1);
    showPane();
    working()->writeValue(deviceAddress().child(XoverType), int(Zub::XoverFirWithCompensation));
    working()->writeValue(deviceAddress().child(AutoPreDelay), c.sourceAutomatic);
    if (!c.sourceAutomatic)
        working()->writeValue(output.child(PreFirDelay), 96);
    working()->writeValue(output.child(PostFirDelay), 48);

    QAction *action = copyAction(QStringLiteral("B"));
    ASSERT_NE(action, nullptr);
    action->trigger();

    const std::unique_ptr<DevicePreset> stored = presets()->preset(2, false);
    EXPECT_EQ(stored->readValue(deviceAddress().child(AutoPreDelay)).toBool(), c.sourceAutomatic);
    EXPECT_EQ(stored->readValue(output.child(PreFirDelay)).toInt(), c.expectedPre);
    EXPECT_EQ(stored->readValue(output.child(PostFirDelay)).toInt(), 48);
    // The sum follows the new pre-FIR part: 704 + 48 = 752 for a computed delay, 96 + 48 = 144 for
    // a set one.
    EXPECT_EQ(stored->readValue(output.child(Delay)).toInt(), c.expectedPre + 48);
}

// The target's 20 ms less half of its 512 taps: 704 samples.
INSTANTIATE_TEST_SUITE_P(Switches, AutomaticDelayCopyTest,
                         ::testing::ValuesIn(std::vector<AutomaticDelayCopyCase> {
                             {"set_over_computed", false, true, 96},
                             {"set_over_set", false, false, 96},
                             {"computed_over_set", true, false, 704},
                             {"computed_over_computed", true, true, 704},
                         }),
                         [](const ::testing::TestParamInfo<AutomaticDelayCopyCase> &info) {
                             return std::string(info.param.name);
                         });

// Covers EQs copied between an output whose IIRs may be configured and one whose IIRs may not.
class EqFlagCopyTest : public SpeakersPaneTest, public ::testing::WithParamInterface<ConfigurabilityCopyCase>
{
};

TEST_P(EqFlagCopyTest, TheCopiedEqsFollowTheTargetsConfigurability)
{
    const ConfigurabilityCopyCase c = GetParam();
    startWithRows();
    std::unique_ptr<DevicePreset> target = presets()->preset(2, false);
    // The target starts with one EQ and the source has two, so the second EQ is new in the target
    // and has no earlier flag to keep.
    makeOutputUserControllable(target.get(), Eq, 1, c.targetConfigurable);
    ASSERT_TRUE(presets()->savePresetToRow(2, target.get()));
    select(1);
    showPane();
    makeOutputUserControllable(working(), Eq, 2, c.sourceConfigurable);

    QAction *action = copyAction(QStringLiteral("B"));
    ASSERT_NE(action, nullptr);
    action->trigger();

    const std::unique_ptr<DevicePreset> stored = presets()->preset(2, false);
    ASSERT_EQ(stored->nChildren(outputAddress(0), Eq), 2);
    // Both the switch on the output and the flag on each EQ stay the target's; taking over the
    // source's flags would leave EQs that contradict their output.
    EXPECT_EQ(stored->readValue(outputAddress(0).child(IirsConfigurable)).toBool(), c.targetConfigurable);
    for (int j = 0; j < 2; ++j)
        EXPECT_EQ(stored->readValue(outputAddress(0).child(Eq, j).child(IsSpecial)).toBool(), c.targetConfigurable)
            << j;
    EXPECT_TRUE(stored->errorReports().isEmpty());
}

// Just the mixed cases: with equal settings on both sides the result would not tell whose was
// used.
INSTANTIATE_TEST_SUITE_P(Flags, EqFlagCopyTest,
                         ::testing::ValuesIn(std::vector<ConfigurabilityCopyCase> {
                             {"configurable_into_fixed", true, false},
                             {"fixed_into_configurable", false, true},
                         }),
                         [](const ::testing::TestParamInfo<ConfigurabilityCopyCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

} // namespace test_basicconfigurationwidget
