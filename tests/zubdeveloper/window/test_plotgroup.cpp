/*
 * Runs the whole plot view against a real simulation and preset. An edit of the preset invalidates
 * results or changes the routing in the simulation; the view then goes busy, rebuilds its curve
 * list or remaps its ticks, and reports completion once the shown curves are computed. The tests
 * check that path through the control's boxes and headers, the set of shown curves and the samples
 * in the plots. The usual order is to load a preset, build the view and wait for completion, then
 * make a change and wait again, since results and most routing changes arrive through the event
 * loop.
 */
#include "zubdeveloper/window/plotviewfixture.h"

#include "algo/arma/firfilter.h"
#include "editorwidgets/accordeonwidget.h"
#include "editorwidgets/accordeonwidgetitem.h"
#include "modelgui/extendedbusyanimation.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"
#include "zubdeveloper/project/extracurvepicker.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/fircoeffplot.h"
#include "zubdeveloper/window/groupdelayplot.h"
#include "zubdeveloper/window/phaseplot.h"
#include "zubdeveloper/window/plotgroup.h"
#include "zubdeveloper/window/plotgroupcontrol.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <qwt_plot_curve.h>

namespace test_plotgroup {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;

class PlotGroupTest : public PlotViewFixture
{
protected:
    // The group was given plain pointers to the fixture's simulation, settings and measurements,
    // so it has to go before the fixture releases anything.
    void TearDown() override
    {
        group.reset();
        PlotViewFixture::TearDown();
    }

    // Needs a loaded preset. A simulation that a test has already created and set up is kept,
    // which lets settings such as the speaker data's validity be in place before the view reads
    // them.
    void build()
    {
        if (!simulation)
            simulate();
        group = std::make_unique<PlotGroup>(simulation.get(), settings.get(), extraMeasurements.get(), &window);
    }

    // Both conditions are needed: the view must have left its busy state and the shown curves must
    // have their results. Returns false when Patience runs out, so callers assert on it.
    bool waitForCompletion()
    {
        return TestSupport::waitUntil([&] { return !group->isBusy() && group->allCurvesComplete(); }, Patience);
    }

    // Whether the view was busy right after it heard of the curve's invalidation, which the edit causes.
    bool busyOnInvalidation(const FullCurveId &id, const std::function<void()> &edit)
    {
        bool heard = false;
        bool busy = false;
        // Qt calls slots in the order of their connection. This one is connected after the group
        // was built, so it runs after any slot the group connected in its constructor and sees the
        // state that slot left.
        const QMetaObject::Connection c
            = QObject::connect(simulation.get(), &RoutingSimulation::resultInvalidated, group.get(), [&](FullCurveId crvId) {
                  // Only the first matching signal is recorded: by a later one the recomputation
                  // may have moved on and the state would say nothing about the invalidation.
                  if (crvId == id && !heard) {
                      heard = true;
                      busy = group->isBusy();
                  }
              });
        edit();
        // The invalidation may come during the edit or later from the event loop; the flag covers
        // both. If it does not come at all, the result is false, the same as for a view that was
        // not busy.
        const bool ok = TestSupport::waitUntil([&] { return heard; }, Patience);
        // The lambda refers to local variables, so the connection must not outlive this call.
        QObject::disconnect(c);
        return ok && busy;
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const QCheckBox *box : group->control()->checkBoxes())
            texts << box->text();
        return texts;
    }

    // Stricter than visibility alone: an unknown id, a hidden curve and a visible curve without
    // points all count as having no samples.
    static bool hasSamples(const PlotGroupPlot *plot, const FullCurveId &id)
    {
        const QwtPlotCurve *curve = plot->curveForId(id);
        return curve && curve->isVisible() && curve->dataSize() > 0;
    }

    // The dolk preset's inputs are User1 and User2; outputs 0 (User1) and 1 (UserSum) follow input 0, outputs 1 and
    // 2 (User2) input 1; the others are off.
    void loadTwoInputPreset()
    {
        loadPreset("default-dolk.xml");
        setInputTypes({"User1", "User2"}, {"User1", "UserSum", "User2", "Off", "Off", "Off"});
    }

    // Null until build() is called. A test that builds more than once resets it before it replaces
    // the simulation.
    std::unique_ptr<PlotGroup> group;
};

TEST_F(PlotGroupTest, ANewViewShowsTheInputsTotalBusyUntilItIsComputed)
{
    loadPreset("default-zub-2way.xml");
    build();
    QSignalSpy completed(group.get(), &PlotGroup::curveComputationCompleted);

    // Read straight after construction, before the event loop has run: the total of input 0 is
    // ticked by default and its result is still pending.
    EXPECT_EQ(group->shownCurves(), QSet<FullCurveId> {in(Zub::Net, 0)});
    EXPECT_EQ(group->control()->checkedCurves(), QSet<FullCurveId> {in(Zub::Net, 0)});
    EXPECT_TRUE(group->isBusy());
    // isHidden tells whether the overlay itself was hidden. isVisible would also depend on its
    // parents being on screen, and this test does not show the view.
    EXPECT_FALSE(group->busyOverlay()->isHidden());
    EXPECT_FALSE(group->isEnabled());
    EXPECT_EQ(group->busyOverlay()->explanation(), QStringLiteral("Recomputing Graphs..."));
    EXPECT_FALSE(group->allCurvesComplete());

    ASSERT_TRUE(waitForCompletion());
    // At least one, as the view may report completion more than once while results come in.
    EXPECT_GE(completed.count(), 1);
    EXPECT_TRUE(group->busyOverlay()->isHidden());
    EXPECT_TRUE(group->isEnabled());
    // The accessors return different plot classes; the casts give the list one common element
    // type.
    for (const PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(group->amplitudePlot()),
                                      static_cast<PlotGroupPlot *>(group->phasePlot()),
                                      static_cast<PlotGroupPlot *>(group->groupDelayPlot())}) {
        EXPECT_TRUE(hasSamples(plot, in(Zub::Net, 0)));
        // Nothing else is drawn or asked for.
        EXPECT_FALSE(plot->curveForId(out(Zub::Net, 0))->isVisible());
    }
    // Results are computed on demand: a curve that is not shown must not cost any computation.
    EXPECT_FALSE(simulation->isComplete(out(Zub::NetFilter, 1)));

    // The accordion: amplitude and group delay open, phase and FIR coefficients closed.
    const struct
    {
        QWidget *plot;
        bool open;
    } sections[] = {{group->amplitudePlot(), true},
                    {group->phasePlot(), false},
                    {group->groupDelayPlot(), true},
                    {group->firCoeffPlot(), false}};
    const QStringList titles {"Amplitude", "Phase", "Group Delay", "FIR Coeffs"};
    // The index runs over sections and titles alike, so the two must stay in the same order, which
    // is that of the accordion.
    for (int k = 0; k < 4; ++k) {
        const AccordeonWidgetItem *item = group->accordeon()->itemFor(sections[k].plot);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->headerButton()->text(), titles[k]);
        EXPECT_EQ(item->headerButton()->isChecked(), sections[k].open) << k;
    }

    // An edit of the input invalidates the shown total: busy again until it is recomputed.
    completed.clear();
    EXPECT_TRUE(busyOnInvalidation(in(Zub::Net, 0), [&] { preset->writeValue(inputAddress(0).child(Gain), -6.0); }));
    ASSERT_TRUE(waitForCompletion());
    EXPECT_GE(completed.count(), 1);
}

TEST_F(PlotGroupTest, TheOfferedCurvesFollowEqsAndSpeakerData)
{
    // In the order of the boxes, newest first. Without valid speaker data the totals and
    // measurements are not offered, while the filter and EQ curves remain.
    const QStringList inputAll {"Total", "Room EQ", "Master EQ", "Total (w/o EQ)"};
    const QStringList outputAll {"Total", "Total Filter", "FIR + Delay", "IIR + Ch. EQ", "Measurement"};
    const struct
    {
        const char *preset;
        bool speakerDataValid;
        QStringList input;
        QStringList output;
        int outputs;
    } cases[] = {
        {"default-zub-2way.xml", true, inputAll, outputAll, 2},
        {"default-zub-2way.xml", false, {"Room EQ", "Master EQ"}, {"Total Filter", "FIR + Delay", "IIR + Ch. EQ"}, 2},
        // The DSP module's description has no input EQs.
        {"default-vk5.xml", true, {"Total"}, {"Total", "FIR + Delay", "Measurement"}, 4},
        {"default-vk5.xml", false, {}, {"FIR + Delay"}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.preset) + (c.speakerDataValid ? " valid" : " invalid"));
        // The view goes first because it points to the simulation, and both go before the next
        // preset is loaded.
        group.reset();
        simulation.reset();
        loadPreset(c.preset);
        simulate();
        // Set before build(), so the list made during construction already has to respect it.
        simulation->setSpeakerDataValid(c.speakerDataValid);
        build();
        // The input's boxes come once, then the output's list is repeated per output. The 2-way
        // preset gives 4 + 2 * 5 = 14 boxes with valid speaker data and 2 + 2 * 3 = 8 without.
        QStringList expected = c.input;
        for (int o = 0; o < c.outputs; ++o)
            expected += c.output;
        EXPECT_EQ(boxTexts(), expected);
        EXPECT_EQ(group->control()->headers().size(), c.outputs);
        // The view has to settle even where the list no longer offers the total that a new view
        // would show.
        ASSERT_TRUE(waitForCompletion());
    }
}

TEST_F(PlotGroupTest, AnotherInputKeepsInputTicksAndDropsOutputsItDoesNotFeed)
{
    loadTwoInputPreset();
    build();
    ASSERT_TRUE(waitForCompletion());
    ASSERT_EQ(simulation->routing.value(0), (QList<int> {0, 1}));
    // One curve of each sort: two on the input side, one of output 0, which input 0 alone feeds,
    // and one of output 1, which both inputs feed.
    const QSet<FullCurveId> ticked {in(Zub::Net, 0), in(Zub::RoomEq, 0), out(Zub::Fir, 0), out(Zub::Net, 1)};
    group->control()->setCheckedCurves(ticked);
    EXPECT_EQ(group->shownCurves(), ticked);
    ASSERT_TRUE(waitForCompletion());

    // Rows list the input types: "Device Setting 1" (input 0), "Device Setting 2" (input 1).
    group->control()->inputSelector()->setCurrentIndex(1);

    // Input-side ticks keep their kind and move to the new index, so Total and Room EQ of input 0
    // become those of input 1. Output 1 is fed by both inputs and keeps its tick; output 0 is not
    // fed by input 1 and loses it.
    const QSet<FullCurveId> expected {in(Zub::Net, 1), in(Zub::RoomEq, 1), out(Zub::Net, 1)};
    EXPECT_EQ(group->control()->checkedCurves(), expected);
    EXPECT_EQ(group->shownCurves(), expected);
    EXPECT_EQ(group->control()->headers().size(), 2);
    // Input 1 feeds outputs 1 and 2, so the second header belongs to output 2. Headers are
    // numbered by position in the list, not by output index.
    EXPECT_TRUE(group->control()->headers()[1]->text().contains(simulation->nameForOutput(2)));
    ASSERT_TRUE(waitForCompletion());
    EXPECT_FALSE(group->amplitudePlot()->curveForId(in(Zub::Net, 0))->isVisible());
    EXPECT_FALSE(group->amplitudePlot()->curveForId(out(Zub::Fir, 0))->isVisible());
    EXPECT_TRUE(hasSamples(group->amplitudePlot(), in(Zub::Net, 1)));
    EXPECT_TRUE(hasSamples(group->amplitudePlot(), out(Zub::Net, 1)));

    // A mute shows in the headers once the window asks for them.
    preset->outputItem(2)->setChildDataFromVariant(Mute, true);
    group->updateControlHeaders();
    EXPECT_TRUE(group->control()->headers()[1]->text().contains(QStringLiteral("speakermute32.png")));
    EXPECT_FALSE(group->control()->headers()[0]->text().contains(QStringLiteral("speakermute32.png")));
}

TEST_F(PlotGroupTest, ARoutingChangeRebuildsTheList)
{
    loadTwoInputPreset();
    build();
    ASSERT_TRUE(waitForCompletion());
    ASSERT_EQ(group->control()->headers().size(), 2);
    // Output 1 is about to be switched off, so its tick is the one that has to disappear.
    group->control()->setCheckedCurves({in(Zub::Net, 0), out(Zub::Fir, 1)});
    ASSERT_TRUE(waitForCompletion());
    QSignalSpy routing(simulation.get(), &RoutingSimulation::routingChanged);

    // Output 2 now follows input 0 as well, output 1 neither input.
    preset->outputItem(2)->setChildDataFromVariant(Inputtype, QStringLiteral("User1"));
    preset->writeValue(TreeItemAddress {Device, Output, 1}.child(Inputtype), QStringLiteral("Off"));
    // The wait counts signals emitted from here on. It relies on routingChanged coming from the
    // event loop after both edits, not from within them.
    ASSERT_TRUE(routing.wait(Patience));

    EXPECT_EQ(simulation->routing.value(0), (QList<int> {0, 2}));
    // The number of headers is 2 before and after, so it proves little by itself; the name of
    // output 2 in the next check shows that the list was rebuilt.
    EXPECT_EQ(group->control()->headers().size(), 2);
    EXPECT_TRUE(group->control()->headers()[1]->text().contains(simulation->nameForOutput(2)));
    EXPECT_EQ(group->control()->checkedCurves(), QSet<FullCurveId> {in(Zub::Net, 0)});
    ASSERT_TRUE(waitForCompletion());
    EXPECT_TRUE(hasSamples(group->amplitudePlot(), in(Zub::Net, 0)));
}

TEST_F(PlotGroupTest, TicksStayWhenTheShownInputMovesToAnotherIndex)
{
    loadTwoInputPreset();
    // With the sum output off, output 0 is the last one to use "User1". Moving it away later
    // therefore removes that input altogether.
    preset->outputItem(1)->setChildDataFromVariant(Inputtype, QStringLiteral("Off"));
    build();
    group->control()->inputSelector()->setCurrentIndex(1);
    ASSERT_EQ(group->control()->currentInput(), 1);
    ASSERT_EQ(simulation->routing.value(1), QList<int> {2});
    group->control()->setCheckedCurves({in(Zub::Net, 1), out(Zub::Fir, 2)});
    ASSERT_TRUE(waitForCompletion());
    QSignalSpy routing(simulation.get(), &RoutingSimulation::routingChanged);

    // Output 0 leaves "Device Setting 1": its input goes, and the shown "Device Setting 2" becomes input 0.
    preset->writeValue(TreeItemAddress {Device, Output, 0}.child(Inputtype), QStringLiteral("User2"));
    ASSERT_TRUE(routing.wait(Patience));

    ASSERT_EQ(simulation->routing.value(0), (QList<int> {0, 2}));
    EXPECT_EQ(group->control()->currentInput(), 0);
    // The shown input is followed by what it is, not by its number: its total moves from index 1
    // to 0, while the tick on output 2 stays where it is.
    EXPECT_EQ(group->control()->checkedCurves(), (QSet<FullCurveId> {in(Zub::Net, 0), out(Zub::Fir, 2)}));
    EXPECT_EQ(group->shownCurves(), (QSet<FullCurveId> {in(Zub::Net, 0), out(Zub::Fir, 2)}));
}

TEST_F(PlotGroupTest, TicksStayWithTheirOutputsWhenVirtualOutputsComeAndGo)
{
    loadPreset("default-zub-2way.xml");
    build();
    ASSERT_TRUE(waitForCompletion());
    group->control()->setCheckedCurves({in(Zub::Net, 0), out(Zub::Net, 0), out(Zub::Fir, 1)});
    ASSERT_TRUE(waitForCompletion());
    // Header texts are markup, an icon followed by a non-breaking space and the name. "<h3><img
    // .../>&nbsp;Out 1</h3>" is cut down to "Out 1".
    const auto headerTexts = [&] {
        QStringList texts;
        for (const QLabel *header : group->control()->headers())
            texts << header->text().section(QStringLiteral("&nbsp;"), 1).remove(QStringLiteral("</h3>"));
        return texts.join(QStringLiteral(", ")).toStdString();
    };
    // Names the ticked output curves by their output's name, so the result stays equal when only
    // indices move. Input curves are left out, as their index does not change here.
    const auto tickedNames = [&] {
        QStringList names;
        for (const FullCurveId &id : group->control()->checkedCurves()) {
            if (id.side == FullCurveId::Output)
                names << Zub::legendName(id) + QStringLiteral(" of ") + simulation->nameForOutput(id.index);
        }
        // A QSet has no fixed order; sorting makes the joined text comparable.
        names.sort();
        return names.join(QStringLiteral(", ")).toStdString();
    };
    const std::string ticked = "FIR + Delay of Out 2, Total of Out 1";
    // The rebuild after a change of the outputs comes from the event loop; a preset loaded in place comes at once.
    const auto change = [&](const std::function<void(DevicePreset *)> &edit) {
        // The spy exists before the edit because a preset copied in place emits the signal during
        // the edit. A spy created afterwards would miss it.
        QSignalSpy routing(simulation.get(), &RoutingSimulation::routingChanged);
        edit(preset.get());
        Zub::restoreDefaultXoverLockSetup(preset.get());
        return TestSupport::waitForSignals(routing, 1, Patience);
    };
    ASSERT_EQ(tickedNames(), ticked);

    // Each change moves the outputs' indices: the ticks follow their outputs, not the indices.
    const struct
    {
        const char *name;
        std::function<void(DevicePreset *)> change;
        const char *headers;
        // Ticks by the index valid after the step. An output added below takes index 0 and pushes
        // the others up, one added above goes to the end and moves none. Out 1 starts at 0 and
        // goes through 1, 2, 2, 1 and 0 in the five steps, with Out 2 one higher.
        QSet<FullCurveId> checked;
    } steps[] = {
        {"one below",
         Zub::addVirtualOutputBelow,
         "Virtual LF 1, Out 1, Out 2",
         {in(Zub::Net, 0), out(Zub::Net, 1), out(Zub::Fir, 2)}},
        {"another below",
         Zub::addVirtualOutputBelow,
         "Virtual LF 2, Virtual LF 1, Out 1, Out 2",
         {in(Zub::Net, 0), out(Zub::Net, 2), out(Zub::Fir, 3)}},
        {"one above",
         Zub::addVirtualOutputAbove,
         "Virtual LF 2, Virtual LF 1, Out 1, Out 2, Virtual HF 1",
         {in(Zub::Net, 0), out(Zub::Net, 2), out(Zub::Fir, 3)}},
        {"one removed below",
         Zub::removeVirtualOutputBelow,
         "Virtual LF 1, Out 1, Out 2, Virtual HF 1",
         {in(Zub::Net, 0), out(Zub::Net, 1), out(Zub::Fir, 2)}},
        {"the last removed below",
         Zub::removeVirtualOutputBelow,
         "Out 1, Out 2, Virtual HF 1",
         {in(Zub::Net, 0), out(Zub::Net, 0), out(Zub::Fir, 1)}},
    };
    // The steps work on one preset and build on each other, so they cannot be reordered or run
    // alone.
    for (const auto &step : steps) {
        ASSERT_TRUE(change(step.change)) << step.name;
        EXPECT_EQ(headerTexts(), std::string(step.headers)) << step.name;
        EXPECT_EQ(group->control()->checkedCurves(), step.checked) << step.name;
        EXPECT_EQ(tickedNames(), ticked) << step.name;
        ASSERT_TRUE(waitForCompletion()) << step.name;
        // A tick at the right index is not enough: the curve at the new index must also have been
        // computed and drawn.
        for (const FullCurveId &id : step.checked)
            EXPECT_TRUE(hasSamples(group->amplitudePlot(), id)) << step.name << " " << id.toString().toStdString();
        EXPECT_EQ(group->shownCurves(), step.checked) << step.name;
    }

    // A tick on an output that is removed goes with it.
    ASSERT_TRUE(change(Zub::addVirtualOutputBelow));
    // Index 0 is now "Virtual LF 1"; Out 1 and Out 2 sit at 1 and 2 and keep their own ticks.
    group->control()->setCheckedCurves(group->control()->checkedCurves() << out(Zub::Net, 0));
    ASSERT_EQ(tickedNames(), "FIR + Delay of Out 2, Total of Out 1, Total of Virtual LF 1");
    // The virtual output's tick vanishes with it, while Out 1 and Out 2 slide back to 0 and 1
    // together with theirs.
    ASSERT_TRUE(change(Zub::removeVirtualOutputBelow));
    EXPECT_EQ(tickedNames(), ticked);
    ASSERT_TRUE(waitForCompletion());

    // Another preset loaded in place of this one keeps the ticks on the same places.
    const std::unique_ptr<DevicePreset> other
        = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-3way.xml")));
    // The copy gets the project's context before its state is taken over.
    other->setContext(&project.context);
    // The state is copied into the existing preset object, so the pointers to it held by the view
    // and the simulation stay valid.
    ASSERT_TRUE(change([&](DevicePreset *p) { p->copyStateFrom(*other); }));
    EXPECT_EQ(group->control()->checkedCurves(),
              (QSet<FullCurveId> {in(Zub::Net, 0), out(Zub::Net, 0), out(Zub::Fir, 1)}));
    ASSERT_TRUE(waitForCompletion());
}

TEST_F(PlotGroupTest, AShownFirCurveFillsAllFourPlots)
{
    loadPreset("default-zub-2way.xml");
    designCrossovers({{90, 2000}, {2000, 20000}});
    build();
    ASSERT_TRUE(waitForCompletion());
    const FullCurveId fir = out(Zub::Fir, 1);
    group->control()->setCheckedCurves({fir});
    ASSERT_TRUE(waitForCompletion());

    // The coefficient plot is part of the list here: a FIR curve has coefficients to draw besides
    // its response.
    for (const PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(group->amplitudePlot()),
                                      static_cast<PlotGroupPlot *>(group->phasePlot()),
                                      static_cast<PlotGroupPlot *>(group->groupDelayPlot()),
                                      static_cast<PlotGroupPlot *>(group->firCoeffPlot())})
        EXPECT_TRUE(hasSamples(plot, fir)) << plot->metaObject()->className();
    // The amplitude plot shows the filter's gain on the right axis at the plot's 1000 frequencies.
    EXPECT_EQ(group->amplitudePlot()->curveForId(fir)->dataSize(), 1000u);
    // One point fewer than the amplitude's 1000, which fits group delay being the slope of the
    // phase: 1000 points have 999 neighbouring pairs.
    EXPECT_EQ(group->groupDelayPlot()->curveForId(fir)->dataSize(), 999u);

    // The coefficients start at the output's pre-FIR delay, one sample apart, with the window over them.
    const QwtPlotCurve *coefficients = group->firCoeffPlot()->curveForId(fir);
    // The plot's horizontal axis is in milliseconds, the simulation's delay in seconds.
    const double delay_ms = 1000.0 * simulation->getPreFirDelay(1).seconds;
    const double rate = simulation->getFirFilter(fir)->samplingMetaData().sampleRate;
    // Asserted, since sample(10) is read below and needs that many points.
    ASSERT_EQ(int(coefficients->dataSize()), 128);
    ASSERT_EQ(int(simulation->getFirFilter(fir)->getFirCoeffs().n_elem), 128);
    EXPECT_DOUBLE_EQ(coefficients->sample(0).x(), delay_ms);
    // Neighbouring coefficients lie 1000 / rate ms apart. At a rate of 48000, for instance, the
    // tenth step would be about 0.208 ms after the first coefficient.
    EXPECT_NEAR(coefficients->sample(10).x(), delay_ms + 10 * 1000.0 / rate, 1e-9);
    const QwtPlotCurve *window = group->firCoeffPlot()->windowCurve(fir);
    // The pointer is used again after unticking, which works because the window's curve is then
    // hidden and not deleted.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->dataSize(), coefficients->dataSize());

    // Unticked, it leaves every plot.
    group->control()->setCheckedCurves({});
    EXPECT_FALSE(group->firCoeffPlot()->curveForId(fir)->isVisible());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(group->amplitudePlot()->curveForId(fir)->isVisible());
}

TEST_F(PlotGroupTest, TheExtraCurveNeverKeepsTheViewBusy)
{
    loadPreset("default-zub-2way.xml");
    build();
    ASSERT_TRUE(waitForCompletion());
    const FullCurveId extra(Zub::Extra, FullCurveId::Input, 0);

    // Switched on by adding a measurement to the extra list: drawn at once.
    ASSERT_EQ(extraMeasurements->addMeasurement(QStringLiteral("reference"),
                                                DefaultFlatMeasurementListModel::flatCurve()),
              0);
    // The test does not tick the box itself: adding the measurement has to switch the extra curve
    // on.
    ASSERT_TRUE(group->extraCurvePicker()->isExtraCurveChecked());
    EXPECT_TRUE(hasSamples(group->amplitudePlot(), extra));
    // 1 Pa is 94 dB SPL.
    EXPECT_NEAR(group->amplitudePlot()->curveForId(extra)->sample(100).y(), 93.98, 0.01);

    // Setting the same ticks again must neither drop the extra curve, which the picker controls
    // and not the ticks, nor make the view wait for it.
    group->control()->setCheckedCurves(group->control()->checkedCurves());
    EXPECT_TRUE(group->shownCurves().contains(extra));
    EXPECT_TRUE(group->allCurvesComplete());
    EXPECT_FALSE(group->isBusy());

    // With a curve under recomputation the extra curve alone does not hold the view.
    ASSERT_TRUE(busyOnInvalidation(in(Zub::Net, 0), [&] { preset->writeValue(inputAddress(0).child(Gain), -3.0); }));
    // Completion has to be reached with the extra curve still shown, as the next check confirms.
    ASSERT_TRUE(waitForCompletion());
    EXPECT_TRUE(group->shownCurves().contains(extra));

    // Off: the curve leaves the plots.
    group->extraCurvePicker()->checkBox()->setChecked(false);
    EXPECT_FALSE(group->amplitudePlot()->curveForId(extra)->isVisible());
}

TEST_F(PlotGroupTest, ACurveWithoutCalculatorCountsAsComplete)
{
    loadTwoInputPreset();
    build();
    ASSERT_TRUE(waitForCompletion());

    // An input-side curve kept for an input the simulation has no curves for: nothing to wait for.
    const FullCurveId orphan = in(Zub::Net, 5);
    // The precondition of the whole test: if the simulation knew this curve, the view would have a
    // real result to wait for.
    ASSERT_FALSE(simulation->hasCurve(orphan));
    QSignalSpy completed(group.get(), &PlotGroup::curveComputationCompleted);
    // Room EQ is newly ticked beside the orphan, so there is a real curve to ask for, and the
    // curve without a calculator must not hold up the completion signal.
    group->control()->setCheckedCurves({in(Zub::Net, 0), in(Zub::RoomEq, 0), orphan});
    EXPECT_TRUE(group->shownCurves().contains(orphan));
    // Waits for the busy state alone, so that a wrong answer from allCurvesComplete fails on its
    // own line instead of as a timeout.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !group->isBusy(); }, Patience));
    EXPECT_TRUE(group->allCurvesComplete());
    EXPECT_TRUE(group->isEnabled());
    EXPECT_GE(completed.count(), 1);

}

} // namespace

} // namespace test_plotgroup
