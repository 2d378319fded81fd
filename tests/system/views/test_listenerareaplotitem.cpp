#include "modelgui/palette.h"
#include "system/prediction/dinfrequencyband.h"
#include "system/views/mappingdata.h"

#include "support/futurewait.h"
#include "topviewfixture.h"

#include <qwt_symbol.h>

#include <QImage>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

class ListenerAreaPlotItemTest : public TopViewFixture
{
protected:
    void TearDown() override
    {
        releasePool();
        item.reset();
        TopViewFixture::TearDown();
    }

    // The area item over a rectangle (id 20) with the engine inactive.
    void makeItem(const QPointF &corner = QPointF(0, 0), double width = 20, double depth = 10)
    {
        addRectangle(20, "Stalls", corner, width, depth);
        manager->reloadModels();
        if (!engine)
            makeEngine();
        area = listener<ListenerAreaObject>(20);
        ASSERT_TRUE(area);
        item = std::make_unique<ListenerAreaPlotItem>(area, engine.get());
    }

    // Waits until the watched computation has finished and its end was handled.
    bool waitForGrid()
    {
        return TestSupport::waitUntil(
            [&] { return item->watcher()->isFinished() && item->data()->valueMatrix().size() > 4; }, TestSupport::WillHappenMs);
    }

    ListenerAreaObject *area = nullptr;
    std::unique_ptr<ListenerAreaPlotItem> item;
};

TEST_F(ListenerAreaPlotItemTest, UpdateTakesOutlineNameAndRasterIntervalsFromTheArea)
{
    makeItem(QPointF(-2, 1), 6, 3);
    EXPECT_EQ(item->data()->valueMatrix().size(), 4);
    item->update();
    EXPECT_EQ(item->outline().boundingRect(), QRectF(-2, 1, 6, 3));
    EXPECT_EQ(item->data()->interval(Qt::XAxis), QwtInterval(-2, 4));
    EXPECT_EQ(item->data()->interval(Qt::YAxis), QwtInterval(1, 4));
    EXPECT_EQ(item->labelItem().text().text(), "Stalls");
    EXPECT_EQ(item->markerItem().value(), QPointF(1, 2.5));
    EXPECT_EQ(item->z(), 20);
    EXPECT_EQ(item->markerItem().z(), 21);
    EXPECT_EQ(item->labelItem().z(), 100);
    EXPECT_TRUE(item->actions().isEmpty());

    ASSERT_TRUE(waitForGrid());
    EXPECT_EQ(item->data()->valueMatrix().size(), 200 * 200);
    EXPECT_EQ(item->data()->numColumns(), 200);
    // The engine is off: 0 dB everywhere.
    EXPECT_EQ(item->data()->valueMatrix().count(0.0), 200 * 200);
}

TEST_F(ListenerAreaPlotItemTest, ThreeSimulationSignalsWithinTheDebounceStartOneComputation)
{
    makeItem();
    QSignalSpy started(item->watcher(), &QFutureWatcherBase::started);
    emit engine->frequencyBandChanged();
    emit engine->inputSignalChanged();
    emit engine->audioSystemChanged();
    ASSERT_TRUE(waitForGrid());
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(ListenerAreaPlotItemTest, MovingTheAreaCancelsTheRunningGridAndItsValuesNeverShow)
{
    makeItem();
    holdPool();
    item->update();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return item->watcher()->future().isRunning(); }, TestSupport::WillHappenMs));
    const QFuture<double> first = item->watcher()->future();

    area->set("pos_x", 30.0);
    item->update();
    EXPECT_TRUE(first.isCanceled());
    EXPECT_EQ(item->data()->interval(Qt::XAxis), QwtInterval(30, 50));
    // The old raster is kept, stretched over the new rectangle, until the new grid arrives.
    EXPECT_EQ(item->data()->valueMatrix().size(), 4);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return item->watcher()->future() != first; }, TestSupport::WillHappenMs));
    const QFuture<double> second = item->watcher()->future();
    releasePool();
    ASSERT_TRUE(waitForGrid());
    EXPECT_FALSE(second.isCanceled());
    EXPECT_EQ(item->data()->valueMatrix().size(), 200 * 200);
}

TEST_F(ListenerAreaPlotItemTest, ACancelledComputationLeavesTheRasterAlone)
{
    makeItem();
    holdPool();
    item->update();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return item->watcher()->future().isRunning(); }, TestSupport::WillHappenMs));
    // Cancelled without a new request: its (empty) end reaches the item and must change nothing.
    item->watcher()->future().cancel();
    releasePool();
    ASSERT_TRUE(TestSupport::waitForFuture(item->watcher()->future()));
    QCoreApplication::processEvents();
    EXPECT_EQ(item->data()->valueMatrix().size(), 4);
}

TEST_F(ListenerAreaPlotItemTest, DeletingTheItemDuringItsComputationWaitsForItToStop)
{
    makeItem();
    holdPool();
    item->update();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return item->watcher()->future().isRunning(); }, TestSupport::WillHappenMs));
    const QFuture<double> running = item->watcher()->future();
    // The computation can end only after the pool is opened, so an item that waits for it goes after that.
    std::atomic<bool> opened {false};
    std::thread opener([this, &opened] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened = true;
        releasePool();
    });
    item.reset();
    const bool goneAfterTheOpening = opened;
    opener.join();
    EXPECT_TRUE(goneAfterTheOpening);
    EXPECT_TRUE(running.isCanceled());
    EXPECT_FALSE(running.isRunning());
    QCoreApplication::processEvents();
}

struct ContainsCase
{
    const char *what;
    QPointF point; // plan point against the rectangle (0, 0)-(40, 40), 16 px per metre
    bool hit;
};

class ListenerAreaContainsTest : public ListenerAreaPlotItemTest, public testing::WithParamInterface<ContainsCase>
{
};

TEST_P(ListenerAreaContainsTest, HitsWithinTwentyPixelsOfTheOutline)
{
    makeItem(QPointF(0, 0), 40, 40);
    item->update();
    const ContainsCase c = GetParam();
    EXPECT_EQ(item->contains(c.point, xMap16(), yMap16()), c.hit) << c.what;
}

const ContainsCase containsCases[] = {
    {"19 px outside the left edge", QPointF(-19 / 16.0, 20), true},
    {"25 px inside the left edge", QPointF(25 / 16.0, 20), false},
    {"exactly 20 px outside", QPointF(-20 / 16.0, 20), false},
    {"on the outline", QPointF(0, 20), true},
    {"deep inside", QPointF(20, 20), false},
    {"19 px beyond a corner diagonally", QPointF(40 + 13 / 16.0, 40 + 13 / 16.0), true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ListenerAreaContainsTest, testing::ValuesIn(containsCases));

TEST_F(ListenerAreaPlotItemTest, HoverAndCurrentThickenTheOutlineAndOnlyHoverShowsTheName)
{
    makeItem();
    item->update();
    EXPECT_EQ(item->borderPen().widthF(), 3);
    EXPECT_EQ(item->colourLinePen().widthF(), 1);
    EXPECT_FALSE(item->labelItem().isVisible());

    item->setHighlight(true);
    EXPECT_EQ(item->borderPen().widthF(), 5);
    EXPECT_EQ(item->borderPen().color(), Palette::ListenerObjectBorderActive);
    EXPECT_EQ(item->colourLinePen().widthF(), 3);
    EXPECT_EQ(item->colourLinePen().color(), area->colour());
    EXPECT_TRUE(item->labelItem().isVisible());
    EXPECT_EQ(item->labelItem().rect, QRectF(0, 0, 20, 10));
    EXPECT_EQ(item->markerItem().symbol()->brush().color().alpha(), 230);

    item->setHighlight(false);
    item->setCurrent(true);
    EXPECT_EQ(item->borderPen().widthF(), 5);
    EXPECT_FALSE(item->labelItem().isVisible());
    item->setCurrent(false);
    EXPECT_EQ(item->markerItem().symbol()->brush().color().alpha(), 180);
}

class ListenerAreaGridTest : public ListenerAreaPlotItemTest
{
protected:
    void SetUp() override
    {
        ListenerAreaPlotItemTest::SetUp();
        addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(0, 0, 4), 0)});
        startEngine();
        engine->setFreqBand(DinFrequencyBand::frequencyBandVector(DinFrequencyBand::Octave, 6));
        engine->setActive(true);
    }
};

TEST_F(ListenerAreaGridTest, AZeroWidthAreaSamplesOneXInEveryColumn)
{
    makeItem(QPointF(5, -5), 0, 10);
    item->update();
    ASSERT_TRUE(waitForGrid());
    const QVector<double> values = item->data()->valueMatrix();
    ASSERT_EQ(values.size(), 200 * 200);
    for (int row = 0; row < 200; row += 37) {
        for (int column = 1; column < 200; ++column)
            ASSERT_EQ(values[row * 200 + column], values[row * 200]) << "row " << row << " column " << column;
    }
    // The rows do differ: the levels are real.
    EXPECT_NE(values[0], values[100 * 200]);
    EXPECT_GT(values[100 * 200], 0.0);
}

// What the map shows at a listener's place is the level predicted there: each value of the grid is drawn where it was
// computed, not half a cell beside it. Close to the source the level changes fast enough across a cell to tell.
TEST_F(ListenerAreaGridTest, TheMapShowsAtAPlaceTheLevelPredictedThere)
{
    makeItem(QPointF(0.5, -5), 40, 10);
    item->update();
    ASSERT_TRUE(waitForGrid());
    const QPointF places[] = {{1.5, 0.3}, {2.03, -0.61}, {3.4, 1.77}, {8.0, -2.2}};
    for (const QPointF &place : places) {
        SCOPED_TRACE(QString("(%1, %2)").arg(place.x()).arg(place.y()).toStdString());
        const QFuture<double> level = engine->computeFieldForSelectedBand(
            {QVector3D(float(place.x()), float(place.y()), float(area->zAtPoint(place)))});
        ASSERT_TRUE(TestSupport::waitForFuture(level));
        ASSERT_EQ(level.resultCount(), 1);
        // Bilinear interpolation between samples a fifth of a metre apart is good to a few thousandths of a dB here.
        EXPECT_NEAR(item->data()->value(place.x(), place.y()), level.result(), 0.02);
    }
}

struct OutlineChangeCase
{
    const char *what;
    const char *key;
    QVariant value;
    QPointF probe; // a plan point well inside the area after the change, away from its arrow
    bool drawnBeforeTheNewGrid;
};

class ListenerAreaOutlineChangeTest : public ListenerAreaGridTest, public testing::WithParamInterface<OutlineChangeCase>
{
protected:
    // The item on a white plot of the plan from -32 to 32 metres.
    void showItem()
    {
        plot = std::make_unique<QwtPlot>();
        plot->setAutoDelete(false);
        plot->setCanvasBackground(Qt::white);
        plot->setAxisScale(QwtPlot::xBottom, -32, 32);
        plot->setAxisScale(QwtPlot::yLeft, -32, 32);
        plot->resize(600, 600);
        item->attachAll(plot.get());
    }
    // Whether the item paints anything but the background at the plan point.
    bool paintsAt(const QPointF &p) const
    {
        plot->replot();
        const QImage image = plot->canvas()->grab().toImage();
        const QPointF pixel(plot->canvasMap(QwtPlot::xBottom).transform(p.x()),
                            plot->canvasMap(QwtPlot::yLeft).transform(p.y()));
        return image.pixelColor(pixel.toPoint()) != QColor(Qt::white);
    }

    // Outlives the item, which detaches itself from it.
    std::unique_ptr<QwtPlot> plot;
};

// Levels belong to the places they were computed for: a grid is not spread over an outline it was not made for.
TEST_P(ListenerAreaOutlineChangeTest, TheRasterShowsOnlyOverTheOutlineItsGridWasComputedFor)
{
    const OutlineChangeCase c = GetParam();
    makeItem(QPointF(2, -5), 10, 10);
    showItem();
    item->update();
    ASSERT_TRUE(waitForGrid());
    const QVector<double> values = item->data()->valueMatrix();
    const auto range = std::minmax_element(values.begin(), values.end());
    // Wide enough below for the levels of the moved area, farther from the speaker.
    item->setSplLimits(QwtInterval(*range.first - 40.0, *range.second + 1.0));
    ASSERT_TRUE(paintsAt(QPointF(4, 3)));

    holdPool();
    area->set(c.key, c.value);
    item->update();
    EXPECT_EQ(paintsAt(c.probe), c.drawnBeforeTheNewGrid) << c.what;

    releasePool();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return paintsAt(c.probe); })) << c.what;
}

const OutlineChangeCase outlineChangeCases[] = {
    {"moved", "pos_x", 20.0, QPointF(22, 3), false},
    {"renamed", "name", QStringLiteral("Balcony"), QPointF(4, 3), true},
};
INSTANTIATE_TEST_SUITE_P(Cases, ListenerAreaOutlineChangeTest, testing::ValuesIn(outlineChangeCases));

} // namespace
