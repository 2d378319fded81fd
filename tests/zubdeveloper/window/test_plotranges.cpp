#include "modelgui/axisadjuster.h"
#include "modelgui/qelgui.h"
#include "support/eventloop.h"
#include "support/sqlfixture.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/groupdelayplot.h"
#include "zubdeveloper/window/storedaxisrange.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <qwt_scale_div.h>

#include <functional>
#include <memory>

namespace {

class PlotRangeTest : public SqlFixture
{
protected:
    void SetUp() override
    {
        SqlFixture::SetUp();
        openFixture(QStringLiteral("project-v5.sql"));
        m_settings = std::make_unique<ProjectSettings>(m_db);
    }
    void TearDown() override
    {
        m_settings.reset();
        SqlFixture::TearDown();
    }

    double stored(const QString &column) const
    {
        QSqlQuery query(m_db);
        query.exec(QStringLiteral("SELECT %1 FROM project_settings").arg(column));
        return query.next() ? query.value(0).toDouble() : -1;
    }

    static QwtInterval axis(const QwtPlot &plot, QwtPlot::Axis axis)
    {
        return plot.axisScaleDiv(axis).interval();
    }

    std::unique_ptr<ProjectSettings> m_settings;
};

TEST_F(PlotRangeTest, ANewProjectOpensWithItsStoredRanges)
{
    EqPlot eq(m_settings.get());
    GroupDelayPlot delay(m_settings.get());
    EXPECT_EQ(axis(delay, QwtPlot::yLeft), QwtInterval(0, 14));
    eq.reloadSettings();
    delay.reloadSettings();
    EXPECT_EQ(axis(eq, QwtPlot::yLeft), QwtInterval(60, 120));
    EXPECT_EQ(eq.splRangeLo(), 60);
    EXPECT_EQ(eq.splRangeHi(), 120);
    EXPECT_EQ(axis(eq, QwtPlot::yRight), QwtInterval(-30, 30));
    EXPECT_EQ(axis(delay, QwtPlot::yLeft), QwtInterval(0, 10));
    EXPECT_EQ(eq.axisTitle(QwtPlot::yRight).text(), QStringLiteral("gain [dB]"));
    EXPECT_FALSE(delay.axisEnabled(QwtPlot::yRight));
}

TEST_F(PlotRangeTest, SeveralChangesWriteOnceAfterTheLast)
{
    EqPlot eq(m_settings.get());
    eq.reloadSettings();
    QSignalSpy changed(m_settings.get(), &SqlSingeltonTable::somethingChanged);
    QTimer *timer = eq.storedRange()->saveTimer();
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 90);

    AxisAdjuster *adjuster = eq.axisAdjuster();
    adjuster->setInterval(QwtInterval(60, 120));
    adjuster->loBox()->setValue(55);
    EXPECT_EQ(axis(eq, QwtPlot::yRight), QwtInterval(-32.5, 32.5));
    adjuster->loBox()->setValue(50);
    // Applied at once, stored only later.
    EXPECT_EQ(axis(eq, QwtPlot::yLeft), QwtInterval(50, 120));
    EXPECT_EQ(axis(eq, QwtPlot::yRight), QwtInterval(-35, 35));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(changed.count(), 0);

    ASSERT_TRUE(TestSupport::waitUntil([&] { return !timer->isActive(); }, TestSupport::WillHappenMs));
    ASSERT_EQ(changed.count(), 1); // the high limit is unchanged and not written
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("spl_range_lo"));
    EXPECT_EQ(stored(QStringLiteral("spl_range_lo")), 50);
    EXPECT_EQ(stored(QStringLiteral("spl_range_hi")), 120);
}

TEST_F(PlotRangeTest, GroupDelayRangeIsStoredInItsOwnColumns)
{
    GroupDelayPlot delay(m_settings.get());
    delay.reloadSettings();
    QSignalSpy changed(m_settings.get(), &SqlSingeltonTable::somethingChanged);
    delay.axisAdjuster()->setInterval(QwtInterval(1.5, 12.3));
    EXPECT_EQ(axis(delay, QwtPlot::yLeft), QwtInterval(1.5, 12.3));
    QTimer *timer = delay.storedRange()->saveTimer();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !timer->isActive(); }, TestSupport::WillHappenMs));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("group_delay_range_lo")), 1.5);
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("group_delay_range_hi")), 12.3);

    // A fresh plot on the same project reads the stored range back.
    GroupDelayPlot reopened(m_settings.get());
    reopened.reloadSettings();
    EXPECT_EQ(axis(reopened, QwtPlot::yLeft), QwtInterval(1.5, 12.3));
}

TEST_F(PlotRangeTest, AReloadCancelsAPendingWrite)
{
    EqPlot eq(m_settings.get());
    eq.reloadSettings();
    QSignalSpy changed(m_settings.get(), &SqlSingeltonTable::somethingChanged);
    eq.axisAdjuster()->setInterval(QwtInterval(40, 100));
    ASSERT_TRUE(eq.storedRange()->saveTimer()->isActive());
    eq.reloadSettings();
    EXPECT_FALSE(eq.storedRange()->saveTimer()->isActive());
    EXPECT_EQ(axis(eq, QwtPlot::yLeft), QwtInterval(60, 120));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(stored(QStringLiteral("spl_range_lo")), 60);
}

// Saving, closing and opening another project first end the edit in the focused field: a limit typed just before is
// stored then, not after the quiet period, when the project may already be saved without it or gone.
TEST_F(PlotRangeTest, EndingTheLimitEditStoresItAtOnce)
{
    EqPlot eq(m_settings.get());
    GroupDelayPlot delay(m_settings.get());
    const struct
    {
        QwtPlot *plot;
        AxisAdjuster *adjuster;
        StoredAxisRange *range;
        QString column;
        QString typed;
        double value;
    } cases[] = {
        {&eq, eq.axisAdjuster(), eq.storedRange(), QStringLiteral("spl_range_hi"), QStringLiteral("135"), 135},
        {&delay, delay.axisAdjuster(), delay.storedRange(), QStringLiteral("group_delay_range_hi"),
         QStringLiteral("12.5"), 12.5},
    };
    for (const auto &c : cases) {
        c.plot->resize(500, 300);
        c.plot->show();
        QApplication::setActiveWindow(c.plot);
        c.adjuster->setCmapLimitBoxesShown(true);
        QDoubleSpinBox *box = c.adjuster->hiBox();
        box->setFocus();
        ASSERT_TRUE(box->hasFocus()) << c.column.toStdString();
        box->selectAll();
        QTest::keyClicks(box, c.typed);
        ASSERT_EQ(box->value(), c.value) << c.column.toStdString();
        ASSERT_TRUE(c.range->saveTimer()->isActive()) << c.column.toStdString();

        QelGui::commitFocusedEdit();
        EXPECT_FALSE(c.range->saveTimer()->isActive()) << c.column.toStdString();
        EXPECT_DOUBLE_EQ(stored(c.column), c.value) << c.column.toStdString();
        c.plot->hide();
    }
}

// A plot closed by its destruction while a limit is being typed loses the keyboard when its axes are already gone:
// the end of that edit must not read them. The range typed goes unstored, as the plot does.
TEST_F(PlotRangeTest, APlotDestroyedWhileALimitIsTypedGoesQuietly)
{
    QSignalSpy changed(m_settings.get(), &SqlSingeltonTable::somethingChanged);
    const std::function<std::unique_ptr<QwtPlot>(ProjectSettings *)> makers[] = {
        [](ProjectSettings *settings) { return std::make_unique<EqPlot>(settings); },
        [](ProjectSettings *settings) { return std::make_unique<GroupDelayPlot>(settings); },
    };
    for (const auto &make : makers) {
        std::unique_ptr<QwtPlot> plot = make(m_settings.get());
        auto *adjuster = plot->findChild<AxisAdjuster *>();
        ASSERT_NE(adjuster, nullptr);
        plot->resize(500, 300);
        plot->show();
        QApplication::setActiveWindow(plot.get());
        adjuster->setCmapLimitBoxesShown(true);
        adjuster->hiBox()->setFocus();
        ASSERT_TRUE(adjuster->hiBox()->hasFocus());
        adjuster->hiBox()->selectAll();
        QTest::keyClicks(adjuster->hiBox(), QStringLiteral("45"));
        plot.reset();
    }
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(PlotRangeTest, AdjusterLimitsAndSteps)
{
    EqPlot eq(m_settings.get());
    GroupDelayPlot delay(m_settings.get());
    struct Case
    {
        AxisAdjuster *adjuster;
        double lowest, highest, step;
        int decimals;
    } const cases[] = {
        {eq.axisAdjuster(), 0, 200, 5, 0},
        {delay.axisAdjuster(), -1, 50, 0.1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.adjuster->loBox()->minimum(), c.lowest);
        EXPECT_EQ(c.adjuster->hiBox()->maximum(), c.highest);
        EXPECT_DOUBLE_EQ(c.adjuster->loBox()->singleStep(), c.step);
        EXPECT_EQ(c.adjuster->loBox()->decimals(), c.decimals);
        // Values beyond the ends are clamped by the boxes.
        c.adjuster->setInterval(QwtInterval(c.lowest - 100, c.highest + 100));
        EXPECT_EQ(c.adjuster->loBox()->value(), c.lowest);
        EXPECT_EQ(c.adjuster->hiBox()->value(), c.highest);
    }
}

class StoredRangeCaseTest : public SqlFixture
{
};

TEST_F(StoredRangeCaseTest, StoredRangesThatCannotBeDrawnGiveWayToTheNewProjectRange)
{
    // A damaged or foreign file may hold anything: an empty or upside-down range would leave the plot blank or turn
    // its curves over, so such a range gives way to the one a new project starts with. A range reaching beyond the
    // limits the axis boxes can set is cut to them.
    struct Case
    {
        const char *lo;
        const char *hi;
        QwtInterval spl;
        QwtInterval gain;
        QwtInterval delay;
    } const cases[] = {
        {"50", "130", QwtInterval(50, 130), QwtInterval(-40, 40), QwtInterval(0, 10)}, // delays beyond 50 ms
        {"130", "70", QwtInterval(60, 120), QwtInterval(-30, 30), QwtInterval(0, 10)}, // reversed
        {"90", "90", QwtInterval(60, 120), QwtInterval(-30, 30), QwtInterval(0, 10)},
        {"'loud'", "100", QwtInterval(0, 100), QwtInterval(-50, 50), QwtInterval(0, 50)}, // not a number reads 0
        {"'nan'", "100", QwtInterval(0, 100), QwtInterval(-50, 50), QwtInterval(0, 50)},
        {"'-inf'", "120", QwtInterval(0, 120), QwtInterval(-60, 60), QwtInterval(0, 50)},
        {"60", "'inf'", QwtInterval(60, 120), QwtInterval(-30, 30), QwtInterval(0, 10)}, // 60 to 0
        // Beyond the limits the axis boxes can set (0 to 200 dB, -1 to 50 ms): a span too wide to draw left the plot
        // blank, a vast one drew every curve as a line along the axis; the part within the limits is kept.
        {"-1e308", "1e308", QwtInterval(0, 200), QwtInterval(-100, 100), QwtInterval(-1, 50)},
        {"0", "1e300", QwtInterval(0, 200), QwtInterval(-100, 100), QwtInterval(0, 50)},
        {"-20", "80", QwtInterval(0, 80), QwtInterval(-40, 40), QwtInterval(-1, 50)},
        {"300", "400", QwtInterval(60, 120), QwtInterval(-30, 30), QwtInterval(0, 10)}, // wholly beyond
    };
    for (const Case &c : cases) {
        openFixture(QStringLiteral("project-v5.sql"),
                    QStringLiteral("\nUPDATE project_settings SET spl_range_lo = %1, spl_range_hi = %2, "
                                   "group_delay_range_lo = %1, group_delay_range_hi = %2;")
                        .arg(QLatin1String(c.lo), QLatin1String(c.hi)));
        {
            ProjectSettings settings(m_db);
            EqPlot eq(&settings);
            GroupDelayPlot delay(&settings);
            eq.resize(500, 300);
            eq.reloadSettings();
            delay.reloadSettings();
            const QwtScaleDiv left = eq.axisScaleDiv(QwtPlot::yLeft);
            const QwtScaleDiv right = eq.axisScaleDiv(QwtPlot::yRight);
            const QwtScaleDiv delays = delay.axisScaleDiv(QwtPlot::yLeft);
            EXPECT_EQ(left.interval(), c.spl) << c.lo << " " << left.lowerBound() << ".." << left.upperBound();
            EXPECT_EQ(right.lowerBound(), c.gain.minValue()) << c.lo;
            EXPECT_EQ(right.upperBound(), c.gain.maxValue()) << c.lo;
            EXPECT_EQ(delays.interval(), c.delay) << c.lo << " " << delays.lowerBound() << ".." << delays.upperBound();
            EXPECT_FALSE(eq.grab().isNull());
        }
        TearDown();
    }
}

} // namespace
