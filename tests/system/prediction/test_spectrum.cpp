/*
 * Checks the spectrum pane as a user and the engine see it: its axes, markers, tracker text, band
 * selector, curves and legend. Curve updates pass through an updater: a change starts its short
 * timer, the timeout starts a computation on the thread pool, and a watcher brings the result back
 * for drawing. Tests can therefore read a timer straight after a change, before the event loop
 * runs, but must wait before they read samples. Plot, engine, manager and EQ model come from the
 * fixture, while the populated-pane test builds a pane of its own inside a real window.
 */
#include "spectrumfixture.h"

#include "editorwidgets/eqmarker.h"
#include "modelgui/axisadjuster.h"
#include "modelgui/palette.h"
#include "preset/embeddedpresetdescriptions.h"
#include "support/eventloop.h"
#include "system/prediction/autoeqcurveupdater.h"
#include "system/prediction/mappingprogressindicator.h"
#include "system/prediction/spectrumaveragedcurve.h"
#include "system/prediction/spectrumcontrols.h"
#include "system/prediction/spectrumlistenercurve.h"
#include "system/window/autoeqeditor.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>

#include <boost/optional/optional_io.hpp>

#include <qwt_plot_legenditem.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

namespace {

// Compares addresses only, so it may be asked about an item that has already been deleted with its
// curve. The cast is needed because the plot's list holds non-const pointers; nothing is written
// through it.
bool onPlot(const QwtPlot *plot, const QwtPlotItem *item)
{
    return plot->itemList().contains(const_cast<QwtPlotItem *>(item));
}

class SpectrumTest : public SpectrumFixture
{
};

TEST_F(SpectrumTest, AxesStartAt60To110AndTheRightAxisSpansTheLeftRangeAroundZero)
{
    makeSpectrum();
    const QwtScaleDiv &left = spectrum->axisScaleDiv(QwtPlot::yLeft);
    const QwtScaleDiv &right = spectrum->axisScaleDiv(QwtPlot::yRight);
    // The right axis is half the left range to either side of zero: (110 - 60) / 2 = 25, whatever
    // the absolute limits are.
    EXPECT_EQ(left.lowerBound(), 60.0);
    EXPECT_EQ(left.upperBound(), 110.0);
    EXPECT_EQ(right.lowerBound(), -25.0);
    EXPECT_EQ(right.upperBound(), 25.0);
    EXPECT_TRUE(spectrum->axisEnabled(QwtPlot::yRight));
    EXPECT_EQ(spectrum->axisAdjuster()->loBox()->value(), 60.0);
    EXPECT_EQ(spectrum->axisAdjuster()->hiBox()->value(), 110.0);
    EXPECT_EQ(spectrum->spectrumFrequencies().size(), 1000);
    EXPECT_EQ(spectrum->spectrumFrequencies().first(), 20.0);
    // The value fits a geometric grid of 1000 steps from 20 Hz that stops one step short of 20
    // kHz: 20 * 1000^(999/1000) = 19862.32.
    EXPECT_NEAR(spectrum->spectrumFrequencies().last(), 19862.32, 0.01);

    // The limit boxes lead to the same place.
    spectrum->axisAdjuster()->hiBox()->setValue(100.0);
    spectrum->axisAdjuster()->loBox()->setValue(70.0);
    EXPECT_EQ(spectrum->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 70.0);
    EXPECT_EQ(spectrum->axisScaleDiv(QwtPlot::yLeft).upperBound(), 100.0);
    // The range is now 100 - 70 = 30 dB, hence 15 to either side of zero.
    EXPECT_EQ(spectrum->axisScaleDiv(QwtPlot::yRight).lowerBound(), -15.0);
    EXPECT_EQ(spectrum->axisScaleDiv(QwtPlot::yRight).upperBound(), 15.0);
}

// The EQ layer's markers sit on the right axis, which follows the level limits: new limits move them, so that a
// marker shows its band's gain and a drag starts from the band's values.
TEST_F(SpectrumTest, EqMarkersFollowTheLevelLimits)
{
    DevicePreset eqs(&EmbeddedPresetDescriptions::amplifier());
    const TreeItemAddress input {"device", 0, "input", 0};
    eqs.setNChildren(input, QStringLiteral("eq"), 1);
    const TreeItemAddress band = input.child(QStringLiteral("eq"), 0);
    eqs.writeValue(band.child(QStringLiteral("eqtype")), QStringLiteral("Bell"));
    eqs.writeValue(band.child(QStringLiteral("frequency")), 1000.0);
    eqs.writeValue(band.child(QStringLiteral("gain")), 6.0);
    eqs.writeValue(band.child(QStringLiteral("active")), true);
    eqModel.setAddress(&eqs, input);
    // One marker per marker icon of the palette.
    Palette::initQelPalette();
    makeSpectrum();
    ASSERT_FALSE(spectrum->markers().empty());
    // The marker checks below compare pixel positions, so the window has to be shown and laid out
    // before they mean anything.
    spectrum->show();
    QCoreApplication::processEvents();
    const EqMarker *marker = spectrum->markers().front();
    ASSERT_TRUE(marker->isVisible());

    // The two ranges give right axes of -100 to 100 and -10 to 10, so the 6 dB marker has to move
    // clearly between them. Setting the lower limit first keeps it below the upper one at each
    // step: 0 to 110, 0 to 200, 80 to 200, 80 to 100.
    for (const auto &[lo, hi] : {std::make_pair(0.0, 200.0), std::make_pair(80.0, 100.0)}) {
        SCOPED_TRACE(hi - lo);
        spectrum->axisAdjuster()->loBox()->setValue(lo);
        spectrum->axisAdjuster()->hiBox()->setValue(hi);
        QCoreApplication::processEvents();
        ASSERT_EQ(spectrum->axisScaleDiv(QwtPlot::yRight).upperBound(), (hi - lo) / 2);
        EXPECT_NEAR(marker->centre().y(), spectrum->transform(QwtPlot::yRight, 6.0), 1.0);
        EXPECT_NEAR(marker->centre().x(), spectrum->transform(QwtPlot::xBottom, 1000.0), 1.0);
        // The right axis spans hi - lo dB in all, so the quotient is about the gain of one pixel:
        // with a height of 400 it is 0.5 dB for the wide range and 0.05 dB for the narrow one. The
        // extra 0.1 keeps the narrow case from being too strict.
        EXPECT_NEAR(marker->gain(), 6.0, 0.1 + (hi - lo) / marker->parentWidget()->height());
    }
    // The preset is a local that ends with this test while the model belongs to the fixture, so
    // the model is detached first.
    eqModel.setAddress(nullptr, TreeItemAddress());
}

TEST_F(SpectrumTest, TrackerShowsFrequencyAbsoluteAndRelativeLevel)
{
    makeSpectrum();
    spectrum->show();
    spectrum->replot();
    QCoreApplication::processEvents();
    // With the axis at 60 to 110 the relative zero lies at 85, so an absolute level of 90 must
    // read as 5 relative.
    const QString text = spectrum->trackerText(QPointF(1000.0, 90.0)).text();
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    const QLocale locale;
    EXPECT_EQ(lines.at(0), locale.toString(1000.0, 'f', 0) + " Hz");
    const QStringList levels = lines.at(1).split(" | ");
    ASSERT_EQ(levels.size(), 2);
    EXPECT_EQ(levels.at(0), locale.toString(90.0, 'f', 1) + " dB (abs)");
    ASSERT_TRUE(levels.at(1).endsWith(" dB (rel)"));
    bool ok = false;
    // The suffix checked above, with its leading space, is nine characters long. The number is
    // parsed with the same locale as the other expectations, since the decimal separator may be a
    // comma.
    const double relative = locale.toDouble(levels.at(1).chopped(9), &ok);
    ASSERT_TRUE(ok) << levels.at(1).toStdString();
    // Up to one pixel of the relative axis.
    EXPECT_NEAR(relative, 5.0, 0.15);
}

TEST_F(SpectrumTest, SelectorOffersSixBandTypesFromTheTwelfthOctaveAndFollowsTheEngine)
{
    makeSpectrum();
    QComboBox *box = spectrum->controls()->bandTypeBox();
    ASSERT_EQ(box->count(), 6);
    for (int i = 0; i < 6; ++i) {
        // The item data is the enum value, one more than the row: row 0 holds 1 and row 5 holds 6.
        // Code that selects a band should go through findData rather than use the value as an
        // index.
        EXPECT_EQ(box->itemData(i).toInt(), i + 1);
        EXPECT_EQ(box->itemText(i), DinFrequencyBand::bandTypeName(DinFrequencyBand::BandType(i + 1)));
    }
    EXPECT_EQ(box->findData(int(DinFrequencyBand::Broadband)), -1);
    EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(spectrum->controls()->currentBandType(), Spectrum::BandChoice(DinFrequencyBand::Octave1_12));
    // Until the engine speaks the curves are per frequency.
    EXPECT_FALSE(spectrum->bandType());
    EXPECT_TRUE(box->isEnabled());

    ASSERT_NE(engine->inputSpectrum(), nullptr);
    // The selector keeps its choice while the engine is off, but the pane takes that choice over
    // only when the engine comes on. Off and on again walks through both states.
    engine->setActive(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(spectrum->bandType());
    engine->setActive(true);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(spectrum->bandType(), Spectrum::BandChoice(DinFrequencyBand::Octave1_12));

    box->setCurrentIndex(box->findData(int(DinFrequencyBand::Third)));
    EXPECT_EQ(spectrum->bandType(), Spectrum::BandChoice(DinFrequencyBand::Third));
}

TEST_F(SpectrumTest, AnotherBandTypeRecomputesTheListenerCurvesButNotTheAutoEqCurves)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    ListenerAreaObject *area = addRectangle(9, "Stalls", {6.0f, 0.0f, 1.2f}, 4.0, 4.0);
    ASSERT_NE(area, nullptr);
    makeSpectrum();
    AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
    SpectrumListenerCurve *positionCurve = spectrum->listenerCurve(position);
    SpectrumAveragedCurve *areaCurve = spectrum->audienceCurve(area);
    AutoEqCurveUpdater *eqCurve = spectrum->autoEqCurve(eq);
    ASSERT_NE(areaCurve, nullptr);
    ASSERT_TRUE(waitForComputation(eqCurve->watcher()));
    // An updater is idle only when neither stage is pending. Asking the watcher alone would miss
    // an update whose timer is still running and whose computation has yet to start.
    const auto idle = [](const auto *u) {
        return !u->watcher()->isRunning() && !u->timer()->isActive();
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return idle(positionCurve) && idle(areaCurve); }));
    // Without this precondition a timer left over from the setup could be mistaken below for a
    // reaction to the band change.
    ASSERT_FALSE(eqCurve->timer()->isActive());

    spectrum->setBandType(DinFrequencyBand::Octave);
    // Read before the event loop turns, so a timer that was started cannot have fired yet.
    EXPECT_TRUE(positionCurve->timer()->isActive());
    EXPECT_TRUE(areaCurve->timer()->isActive());
    EXPECT_FALSE(eqCurve->timer()->isActive());
    ASSERT_TRUE(waitForCurves({positionCurve, areaCurve}));
    // Ten octave bands with two points each, the left and right end of a step.
    EXPECT_EQ(positionCurve->curve()->dataSize(), 20u);
    EXPECT_EQ(areaCurve->curve()->dataSize(), 20u);
    EXPECT_FALSE(eqCurve->watcher()->isRunning());
    EXPECT_FALSE(eqCurve->timer()->isActive());
}

TEST_F(SpectrumTest, CurvesComeAndGoWithTheirObjects)
{
    ListenerPosition *front = addPosition(7, "Front", {5.0f, 0.0f, 1.2f}, "#0000ff");
    makeSpectrum();
    SpectrumListenerCurve *frontCurve = spectrum->listenerCurve(front);
    ASSERT_NE(frontCurve, nullptr);
    const QwtPlotItem *frontItem = frontCurve->curve();
    EXPECT_TRUE(onPlot(spectrum.get(), frontItem));

    // A new object gets its curve at once.
    ListenerPosition *back = addPosition(8, "Back", {12.0f, 0.0f, 1.2f});
    ASSERT_NE(spectrum->listenerCurve(back), nullptr);
    EXPECT_TRUE(spectrum->listenerCurve(back)->timer()->isActive());

    // A removed one loses it at once.
    front->remove();
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(listeners()->rowCount(), 1);
    EXPECT_FALSE(onPlot(spectrum.get(), frontItem));
    EXPECT_EQ(spectrum->listenerCurve(front), nullptr);

    // The legend lists the named curves.
    ASSERT_TRUE(waitForComputation(spectrum->listenerCurve(back)->watcher()));
    EXPECT_TRUE(onPlot(spectrum.get(), spectrum->legendItem()));
}

TEST_F(SpectrumTest, ADeletedAreasCurveGoesAtOnceEvenWhileItComputes)
{
    ListenerAreaObject *area = addRectangle(9, "Stalls", {6.0f, 0.0f, 1.2f}, 4.0, 4.0);
    ASSERT_NE(area, nullptr);
    makeSpectrum();
    SpectrumAveragedCurve *curve = spectrum->audienceCurve(area);
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(onPlot(spectrum.get(), curve->curve()));
    // With the pool held the average cannot finish before the area goes.
    holdPool();
    curve->update();
    ASSERT_TRUE(waitForStart(curve));
    // A copy of the future shares the state of the computation, so it can still be asked after the
    // updater and its watcher are gone.
    const QFuture<QVector<QPointF>> running = curve->watcher()->future();
    ASSERT_FALSE(running.isFinished());
    const QwtPlotItem *item = curve->curve();
    const int curvesBefore = spectrum->itemList(QwtPlotItem::Rtti_PlotCurve).size();

    area->remove();
    // The object goes with the next deferred deletion; its curve with it, without waiting for the computation.
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(spectrum->audienceCurve(area), nullptr);
    EXPECT_FALSE(onPlot(spectrum.get(), item));
    // Cancelled yet unfinished is the proof that removing the curve did not block: the held pool
    // has not let the computation end.
    EXPECT_TRUE(running.isCanceled());
    EXPECT_FALSE(running.isFinished());
    EXPECT_EQ(listeners()->rowCount(), 0);
    // The pool must be released before waiting for it, or the wait would never return. The events
    // processed afterwards give a late result its chance to reach the plot.
    releasePool();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // The cancelled result drew nothing back.
    EXPECT_EQ(spectrum->itemList(QwtPlotItem::Rtti_PlotCurve).size(), curvesBefore - 1);
}

TEST_F(SpectrumTest, AutoEqCurvesAreFilledOnTheRightAxisInColoursThatCycleThroughThree)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    QVector<AutoEqCurveUpdater *> curves;
    // Four curves are the fewest that show a cycle of three coming round, as the fourth must look
    // like the first. All of them use the same listener, which may have several auto EQs.
    for (int i = 0; i < 4; ++i) {
        AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
        curves.append(spectrum->autoEqCurve(eq));
        ASSERT_NE(curves.last(), nullptr);
        EXPECT_EQ(curves.last()->curve()->yAxis(), int(QwtPlot::yRight));
        EXPECT_EQ(curves.last()->curve()->title().text(), eq->name());
    }
    // The palette cycles three entries (its second copies the first's colour).
    const auto colour = [&](int i) { return curves.at(i)->curve()->pen().color(); };
    for (int i = 0; i < 4; ++i) {
        const QPair<QPen, QBrush> expected = Palette::getEqCurvePalette(i);
        EXPECT_EQ(curves.at(i)->curve()->pen(), expected.first) << i;
        EXPECT_EQ(curves.at(i)->curve()->brush(), expected.second) << i;
        EXPECT_NE(curves.at(i)->curve()->brush().style(), Qt::NoBrush);
    }
    // Entry 1 is no use for this comparison, as it shares its colour with entry 0; entry 2 is the
    // one that differs.
    EXPECT_NE(colour(2), colour(0));
    EXPECT_EQ(colour(3), colour(0));
    EXPECT_EQ(curves.at(3)->curve()->brush(), curves.at(0)->curve()->brush());
}

// The pane as the designer shows it: two positions, an area, two auto EQs, the engine on. With QUORLIN_SHOTS set
// the window is written there as a picture, taken while the area is still computing.
TEST_F(SpectrumTest, APopulatedPaneDrawsEveryCurveWithItsLegend)
{
    ListenerPosition *front = addPosition(7, "Front", {5.0f, 0.0f, 1.2f}, "#e04040");
    addPosition(8, "Back", {14.0f, 3.0f, 1.2f}, "#40a0e0");
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    // The window is the parent of both panes and deletes them at the end of the test, before the
    // fixture takes down the manager and engine they use.
    auto *pane = new Spectrum(manager.get(), &eqModel, engine.get(), &window);
    pane->setEqGuiVisible(false);
    auto *editor = new AutoEqEditor(manager.get(), &window);
    layout->addWidget(pane, 3);
    layout->addWidget(editor, 1);
    window.resize(1500, 650);
    AutoEqObject *one = autoEq(manager->autoEqsModel()->addEqForListenerObject(front));
    one->set("max_boost_db", 6.0);
    autoEq(manager->autoEqsModel()->addDefaultEq())->set("listener_object_id", 8);
    ListenerAreaObject *area = addRectangle(9, "Stalls", {6.0f, 0.0f, 1.2f}, 6.0, 8.0, "#40c040");
    ASSERT_NE(area, nullptr);
    // Switching off first makes sure that the pane sees a switch-on, which is what puts the
    // selector's band choice in place.
    engine->setActive(false);
    engine->setActive(true);
    SpectrumAveragedCurve &averaged = *pane->audienceCurve(area);
    window.show();

    // Two positions, the area and two auto EQs, all computed; the bar has gone.
    const auto allDrawn = [&] {
        int drawn = 0;
        for (QwtPlotItem *item : pane->itemList(QwtPlotItem::Rtti_PlotCurve))
            drawn += static_cast<QwtPlotCurve *>(item)->dataSize() > 0 && item->isVisible();
        // The count adds one for each visible curve that has samples: two positions, one area and
        // two auto EQs make five. The list is filtered by item type, so the legend is not counted
        // and the cast to a curve holds.
        return drawn == 5 && !averaged.watcher()->isRunning() && !pane->progressIndicator()->isVisible();
    };
    ASSERT_TRUE(TestSupport::waitUntil(allDrawn, TestSupport::WillHappenMs));
    // The selector's twelfth-octave default gives 118 bands of two points each; per-frequency
    // curves would have 1000.
    EXPECT_EQ(averaged.curve()->dataSize(), 236u);
    EXPECT_TRUE(onPlot(pane, pane->legendItem()));

    const QString shots = qEnvironmentVariable("QUORLIN_SHOTS");
    if (!shots.isEmpty()) {
        // The update only starts a timer, which cannot fire before the event loop runs, so a spy
        // created on the next line still catches the start.
        averaged.update();
        QSignalSpy started(averaged.watcher(), &QFutureWatcherBase::started);
        started.wait(5000);
        // Lets the window repaint its computing state before it is grabbed.
        QCoreApplication::processEvents();
        window.grab().save(shots + "/spectrum-computing.png");
        ASSERT_TRUE(waitForComputation(averaged.watcher()));
        QCoreApplication::processEvents();
        window.grab().save(shots + "/spectrum.png");
    }
}

} // namespace
