#include "spectrumfixture.h"

#include "support/futurewait.h"
#include "support/logcapture.h"

#include "system/model/listenerareaobject.h"
#include "system/prediction/autoeqcurveupdater.h"
#include "system/prediction/simulation.h"
#include "system/prediction/spectrumaveragedcurve.h"
#include "system/prediction/spectrumlistenercurve.h"

#include <qwt_plot.h>

#include <cmath>
#include <limits>

namespace test_spectrumcurveupdaters {

namespace {

bool onPlot(const QwtPlot *plot, const QwtPlotItem *item)
{
    return plot->itemList().contains(const_cast<QwtPlotItem *>(item));
}

class SpectrumCurveUpdatersTest : public SpectrumFixture
{
protected:
    // The engine's answer for the position's curve as the spectrum asks it now.
    QVector<QPointF> expectedAt(const QVector3D &pos)
    {
        const QFuture<QVector<QPointF>> answer
            = engine->computeFrequencyResponse(pos, spectrum->spectrumFrequencies());
        EXPECT_TRUE(TestSupport::waitForFuture(answer));
        return answer.resultCount() ? answer.result() : QVector<QPointF>();
    }

    // The auto EQ of the position in a fresh spectrum, once its first curve has been drawn.
    AutoEqObject *autoEqWithDrawnCurve(ListenerPosition *position)
    {
        makeSpectrum();
        AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
        EXPECT_TRUE(waitForComputation(spectrum->autoEqCurve(eq)->watcher()));
        return eq;
    }
};

TEST_F(SpectrumCurveUpdatersTest, UpdatesWithinTheIntervalStartOneComputation)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
    std::unique_ptr<QwtPlotCurve> curve(spectrum->createCurve(QPen()));
    SampledArea area(listeners(), {{4.0f, 0.0f, 1.2f}});
    SpectrumAveragedCurve averaged(std::move(curve), &area, spectrum.get());

    const struct
    {
        AbstractSpectrumCurveUpdater *updater;
        int intervalMs;
    } cases[] = {
        {spectrum->listenerCurve(position), 1},
        {&averaged, 10},
        {spectrum->autoEqCurve(eq), 10},
    };
    for (const auto &c : cases) {
        ASSERT_NE(c.updater, nullptr);
        EXPECT_EQ(c.updater->timer()->interval(), c.intervalMs);
        EXPECT_TRUE(c.updater->timer()->isSingleShot());
        QSignalSpy timeouts(c.updater->timer(), &QTimer::timeout);
        // In a row, without the event loop between them.
        c.updater->update();
        c.updater->update();
        c.updater->update();
        ASSERT_TRUE(timeouts.wait(TestSupport::WillHappenMs));
        // Single shot and not restarted: no second computation can follow.
        EXPECT_EQ(timeouts.count(), 1) << c.intervalMs;
        EXPECT_FALSE(c.updater->timer()->isActive()) << c.intervalMs;
    }
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(SpectrumCurveUpdatersTest, AnUpdateDuringAComputationCancelsItAndOnlyTheNewerResultIsDrawn)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    SpectrumListenerCurve *updater = spectrum->listenerCurve(position);
    ASSERT_NE(updater, nullptr);
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    // Settle: the band choice of the engine's switch-on is in place.
    updater->update();
    ASSERT_TRUE(waitForStart(updater));
    const QFuture<QVector<QPointF>> first = updater->watcher()->future();
    ASSERT_FALSE(first.isFinished());

    position->set("pos_x", 12.0);
    EXPECT_TRUE(first.isCanceled());
    ASSERT_TRUE(waitForStart(updater));
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    ASSERT_NE(updater->watcher()->future(), first);

    QVector<QPointF> expected;
    if (const auto type = spectrum->bandType()) {
        const QFuture<QVector<QPointF>> answer
            = engine->computeFrequencyResponseForBands(QVector3D(12.0f, 0.0f, 1.2f), *type);
        ASSERT_TRUE(TestSupport::waitForFuture(answer));
        expected = answer.result();
    } else {
        expected = expectedAt({12.0f, 0.0f, 1.2f});
    }
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(samplesOf(updater->curve()), expected);
    EXPECT_EQ(updater->curve()->pen().color(), QColor("#ff0000"));
    EXPECT_EQ(updater->curve()->pen().widthF(), 2.0);
}

TEST_F(SpectrumCurveUpdatersTest, BandSpectraGiveTwoPointsPerBandAndFrequencyCurvesAThousand)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    SpectrumListenerCurve *updater = spectrum->listenerCurve(position);
    const struct
    {
        Spectrum::BandChoice band;
        int points;
    } cases[] = {
        {boost::none, 1000},
        {DinFrequencyBand::Octave, 20},
        {DinFrequencyBand::Third, 60},
        {DinFrequencyBand::Octave1_12, 236},
    };
    for (const auto &c : cases) {
        spectrum->setBandType(c.band);
        ASSERT_TRUE(waitForStart(updater));
        ASSERT_TRUE(waitForComputation(updater->watcher()));
        EXPECT_EQ(int(updater->curve()->dataSize()), c.points) << c.points;
    }
    const QVector<QPointF> steps = samplesOf(updater->curve());
    // A staircase: both points of a band share its level.
    for (int i = 0; i + 1 < steps.size(); i += 2)
        EXPECT_EQ(steps.at(i).y(), steps.at(i + 1).y());
}

// At the centre of the only loudspeaker no level can be predicted: the curve stays empty, and the log says why rather
// than leaving a blank plot unexplained.
TEST_F(SpectrumCurveUpdatersTest, APositionAtTheLoudspeakersCentreGetsNoCurveAndAWarning)
{
    ListenerPosition *position = addPosition(7, "Front", {0.0f, 0.0f, 4.0f});
    const LogCapture log;
    makeSpectrum();
    SpectrumListenerCurve *updater = spectrum->listenerCurve(position);
    ASSERT_TRUE(waitForStart(updater));
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    ASSERT_FALSE(updater->watcher()->future().isCanceled());
    EXPECT_EQ(updater->curve()->dataSize(), 0u);
    EXPECT_TRUE(log.contains(QtWarningMsg, "No level can be predicted at \"Front\""))
        << log.texts().join('\n').toStdString();
}

TEST_F(SpectrumCurveUpdatersTest, AnInactiveEngineEmptiesTheCurves)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
    SpectrumListenerCurve *updater = spectrum->listenerCurve(position);
    updater->update();
    ASSERT_TRUE(waitForCurve(updater));
    ASSERT_GT(updater->curve()->dataSize(), 0u);

    engine->setActive(false);
    ASSERT_TRUE(waitForCurve(updater));
    EXPECT_EQ(updater->curve()->dataSize(), 0u);
    // The model curves do not depend on the switch.
    AutoEqCurveUpdater *eqCurve = spectrum->autoEqCurve(eq);
    eqCurve->update();
    ASSERT_TRUE(waitForCurve(eqCurve));
    EXPECT_GT(eqCurve->curve()->dataSize(), 8000u);
}

// Updates the curve at its first result, after the computation has ended but before its end reaches the updater (a
// change signalled in the same turn of the event loop), and notes what the curve holds at that end.
template<typename T> class UpdateAtTheFirstResult
{
public:
    template<typename U> explicit UpdateAtTheFirstResult(U *updater)
    {
        QFutureWatcher<T> *watcher = updater->watcher();
        const QwtPlotCurve *curve = updater->curve();
        m_emptyBefore = curve->dataSize() == 0;
        // The result reaches the watcher just before its end: the computation has finished by then.
        m_onResult = QObject::connect(watcher, &QFutureWatcherBase::resultReadyAt, [this, watcher, updater] {
            if (m_updated)
                return;
            m_updated = true;
            m_finishedAtUpdate = watcher->future().isFinished();
            updater->update();
        });
        m_onEnd = QObject::connect(watcher, &QFutureWatcherBase::finished, [this, curve] {
            if (m_updated && m_drawnAtEnd < 0)
                m_drawnAtEnd = int(curve->dataSize());
        });
    }
    ~UpdateAtTheFirstResult()
    {
        QObject::disconnect(m_onResult);
        QObject::disconnect(m_onEnd);
    }

    bool emptyBefore() const { return m_emptyBefore; }
    bool ended() const { return m_drawnAtEnd >= 0; }
    bool finishedAtUpdate() const { return m_finishedAtUpdate; }
    int drawnAtEnd() const { return m_drawnAtEnd; }

private:
    QMetaObject::Connection m_onResult;
    QMetaObject::Connection m_onEnd;
    bool m_emptyBefore = false;
    bool m_updated = false;
    bool m_finishedAtUpdate = false;
    int m_drawnAtEnd = -1;
};

TEST_F(SpectrumCurveUpdatersTest, AnUpdateRightAfterAComputationEndedKeepsItsResult)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    ListenerAreaObject *area = addRectangle(9, "Stalls", {6.0f, 0.0f, 1.2f}, 4.0, 4.0);
    makeSpectrum();
    AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
    UpdateAtTheFirstResult<QVector<QPointF>> atPosition(spectrum->listenerCurve(position));
    UpdateAtTheFirstResult<QVector<QPointF>> atArea(spectrum->audienceCurve(area));
    UpdateAtTheFirstResult<Simulation::ModelCurve> atAutoEq(spectrum->autoEqCurve(eq));
    ASSERT_TRUE(atPosition.emptyBefore());
    ASSERT_TRUE(atArea.emptyBefore());
    ASSERT_TRUE(atAutoEq.emptyBefore());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return atPosition.ended() && atArea.ended() && atAutoEq.ended(); }));
    const struct
    {
        const char *name;
        bool finishedAtUpdate;
        int drawnAtEnd;
    } cases[] = {
        {"position", atPosition.finishedAtUpdate(), atPosition.drawnAtEnd()},
        {"area", atArea.finishedAtUpdate(), atArea.drawnAtEnd()},
        {"auto EQ", atAutoEq.finishedAtUpdate(), atAutoEq.drawnAtEnd()},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.finishedAtUpdate) << c.name;
        EXPECT_GT(c.drawnAtEnd, 0) << c.name;
    }
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(SpectrumCurveUpdatersTest, AveragedCurveIsTheAreasMeanAndDeletingItDropsTheCurveAtOnce)
{
    makeSpectrum();
    const QVector<QVector3D> samples = {{4.0f, 0.0f, 1.2f}, {9.0f, 3.0f, 1.2f}};
    SampledArea area(listeners(), samples);
    spectrum->setBandType(boost::none);
    auto updater = std::make_unique<SpectrumAveragedCurve>(
        std::unique_ptr<QwtPlotCurve>(spectrum->createCurve(QPen(Qt::NoPen))), &area, spectrum.get());
    updater->update();
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    const QFuture<QVector<QPointF>> mean
        = engine->computeAveragedFrequencyResponse(samples, spectrum->spectrumFrequencies());
    ASSERT_TRUE(TestSupport::waitForFuture(mean));
    EXPECT_EQ(samplesOf(updater->curve()), mean.result());
    EXPECT_EQ(updater->curve()->title().text(), QStringLiteral("Stalls"));

    // Deleted while it computes: the curve leaves the plot at once and the result goes nowhere.
    updater->update();
    ASSERT_TRUE(waitForStart(updater.get()));
    const QFuture<QVector<QPointF>> running = updater->watcher()->future();
    ASSERT_FALSE(running.isFinished());
    const QwtPlotItem *curve = updater->curve();
    updater.reset();
    EXPECT_FALSE(onPlot(spectrum.get(), curve));
    EXPECT_TRUE(running.isCanceled());
    QThreadPool::globalInstance()->waitForDone();
    TestSupport::drainDeferredDeletes();
}

TEST_F(SpectrumCurveUpdatersTest, RenamingRetitlesTheCurveAfterTheNextComputation)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
    SpectrumListenerCurve *positionCurve = spectrum->listenerCurve(position);
    AutoEqCurveUpdater *eqCurve = spectrum->autoEqCurve(eq);
    ASSERT_TRUE(waitForComputation(eqCurve->watcher()));
    EXPECT_EQ(positionCurve->curve()->title().text(), QStringLiteral("Front"));

    // Both curves compute at once: each one's result is counted from before the renames, whichever ends first.
    TestSupport::ResultSpy<WatchedResult<SpectrumListenerCurve>::Type> positionResults(positionCurve->watcher());
    TestSupport::ResultSpy<WatchedResult<AutoEqCurveUpdater>::Type> eqResults(eqCurve->watcher());
    position->set("name", "Balcony");
    eq->set("name", "Hall EQ");
    EXPECT_EQ(positionCurve->curve()->title().text(), QStringLiteral("Front"));
    EXPECT_NE(eqCurve->curve()->title().text(), QStringLiteral("Hall EQ"));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return drawn(positionResults, positionCurve->timer(), positionCurve->watcher())
            && drawn(eqResults, eqCurve->timer(), eqCurve->watcher());
    }));
    EXPECT_EQ(positionCurve->curve()->title().text(), QStringLiteral("Balcony"));
    EXPECT_EQ(eqCurve->curve()->title().text(), QStringLiteral("Hall EQ"));
}

TEST_F(SpectrumCurveUpdatersTest, ModelCurveIsDrawnInDbOverTheGridAndZeroGainsAreLeftOut)
{
    const QelAlgo::SamplingMetaData grid;
    QVector<double> values(int(grid.nSamples()), 1.0);
    values[1] = 10.0;
    values[2] = 0.0; // a listener deleted during the computation
    values[3] = 0.1;
    const QVector<QPointF> points = AutoEqCurveUpdater::curvePoints({values, grid});
    ASSERT_EQ(points.size(), values.size() - 1);
    EXPECT_EQ(points.at(0), QPointF(0.0, 0.0));
    EXPECT_DOUBLE_EQ(points.at(1).y(), 20.0);
    EXPECT_DOUBLE_EQ(points.at(2).y(), -20.0);
    EXPECT_NEAR(points.at(2).x(), 3 * 48000.0 / 16384.0, 1e-9);
    EXPECT_NEAR(points.last().x(), 24000.0, 1e-9);
    for (const QPointF &p : points)
        ASSERT_TRUE(std::isfinite(p.y()));
    // No values: an empty curve.
    EXPECT_TRUE(AutoEqCurveUpdater::curvePoints({{}, grid}).isEmpty());
}

TEST_F(SpectrumCurveUpdatersTest, AnAutoEqCurveFollowsItsListenerAndIgnoresOvertakenResults)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    makeSpectrum();
    AutoEqObject *eq = autoEq(manager->autoEqsModel()->addEqForListenerObject(position));
    AutoEqCurveUpdater *updater = spectrum->autoEqCurve(eq);
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    const QVector<QPointF> before = samplesOf(updater->curve());
    // One point per bin of the grid but for the bins without gain.
    ASSERT_GT(before.size(), 8000);
    EXPECT_LE(before.last().x(), 24000.0 + 1e-9);
    EXPECT_EQ(updater->curve()->yAxis(), int(QwtPlot::yRight));

    // A move of the listener is a change of the source curve; a second change overtakes the first computation.
    position->set("pos_x", 15.0);
    ASSERT_TRUE(waitForStart(updater));
    const QFuture<Simulation::ModelCurve> first = updater->watcher()->future();
    eq->set("max_boost_db", 3.0);
    EXPECT_TRUE(first.isCanceled());
    ASSERT_TRUE(waitForStart(updater));
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    const QFuture<Simulation::ModelCurve> expected = engine->computeAutoEqModelCurve(eq);
    ASSERT_TRUE(TestSupport::waitForFuture(expected));
    EXPECT_EQ(samplesOf(updater->curve()), AutoEqCurveUpdater::curvePoints(expected.result()));
    EXPECT_NE(samplesOf(updater->curve()), before);
}

// The source chosen in the Auto EQ pane is the one the curve is computed for at once; a move of it before the choice
// is stored must not leave the curve showing the correction for where it stood.
TEST_F(SpectrumCurveUpdatersTest, AnAutoEqCurveFollowsANewlyChosenListenerBeforeTheChoiceIsStored)
{
    ListenerPosition *front = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    ListenerPosition *side = addPosition(8, "Side", {2.0f, 6.0f, 1.2f});
    AutoEqObject *eq = autoEqWithDrawnCurve(front);
    AutoEqCurveUpdater *updater = spectrum->autoEqCurve(eq);

    // The choice starts a computation; the new source moves while the choice waits for its save.
    eq->set("listener_object_id", 8);
    ASSERT_TRUE(waitForStart(updater));
    side->set("pos_x", 20.0);
    ASSERT_TRUE(eq->isSavePending());
    EXPECT_TRUE(updater->timer()->isActive());
    ASSERT_TRUE(waitForCurve(updater));
    const QVector<QPointF> drawn = samplesOf(updater->curve());
    // The old source is no longer followed.
    front->set("pos_x", 12.0);
    EXPECT_FALSE(updater->timer()->isActive());

    const QFuture<Simulation::ModelCurve> expected = engine->computeAutoEqModelCurve(eq);
    ASSERT_TRUE(TestSupport::waitForFuture(expected));
    EXPECT_EQ(drawn, AutoEqCurveUpdater::curvePoints(expected.result()));
}

TEST_F(SpectrumCurveUpdatersTest, AnAutoEqCurveWhoseListenerIsRemovedIsEmptied)
{
    ListenerPosition *position = addPosition(7, "Front", {5.0f, 0.0f, 1.2f});
    AutoEqObject *eq = autoEqWithDrawnCurve(position);
    AutoEqCurveUpdater *updater = spectrum->autoEqCurve(eq);
    ASSERT_GT(updater->curve()->dataSize(), 0u);

    // The auto EQ has no source any more: its curve must not go on showing the removed listener's.
    ASSERT_TRUE(position->remove());
    // Only the deletions: a turn of the event loop would let a slow run fire the debounce timer before it is driven.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(eq->listenerObject(), nullptr);
    ASSERT_TRUE(updater->timer()->isActive());
    ASSERT_TRUE(waitForStart(updater));
    ASSERT_TRUE(waitForComputation(updater->watcher()));
    EXPECT_EQ(updater->curve()->dataSize(), 0u);
}

TEST_F(SpectrumCurveUpdatersTest, AnAutoEqCurveIsEmptiedWhenTheLastLoudspeakerSystemGoes)
{
    const AutoEqObject *eq = autoEqWithDrawnCurve(addPosition(7, "Front", {5.0f, 0.0f, 1.2f}));
    AutoEqCurveUpdater *updater = spectrum->autoEqCurve(eq);
    ASSERT_GT(updater->curve()->dataSize(), 0u);

    // Nothing sounds any more: the curve must not go on showing the correction for the removed system.
    ASSERT_TRUE(systemById(3)->remove());
    ASSERT_TRUE(waitForSystem());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return updater->curve()->dataSize() == 0; }));
}

} // namespace

TEST(ListenerCurveDrawablePoints, SilentBandsAndNaNLevelsAreLeftOutAndTheRestKeepsItsOrder)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        QVector<QPointF> levels;
        QVector<QPointF> drawn;
    };
    const std::vector<Case> cases = {
        // Bands below the definition's measured range are silent: the curve starts at the first band it reaches.
        {{{1000, -inf}, {1400, -inf}, {1400, 92.5}, {2000, 92.5}}, {{1400, 92.5}, {2000, 92.5}}},
        {{{100, 80.0}, {200, nan}, {300, 81.0}, {400, inf}}, {{100, 80.0}, {300, 81.0}}},
        {{{100, -inf}, {200, -inf}}, {}},
        {{{100, 80.0}, {200, 81.0}}, {{100, 80.0}, {200, 81.0}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ListenerCurveUpdater::drawablePoints(c.levels), c.drawn) << c.levels.size();
}

} // namespace test_spectrumcurveupdaters
