/*
 * Drives a LevelMeter with a clock that moves only when a test moves it, so that falls and hold
 * times can be checked exactly without waiting. advance() sets the clock forward and calls the
 * redraw slot itself, in place of the timer. The tests then read the level and the held peak, or
 * render the meter into an image and probe single pixels.
 */
#include "modelgui/levelmeter.h"
#include "modelgui/qelpalette.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

class LevelMeterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        meter.setTimeSource([this] { return now; });
        meter.resize(12, 101);
    }
    void advance(qint64 ms)
    {
        // The clock moves first, so the redraw already sees the new time.
        now += ms;
        meter.onRedrawTimout();
    }
    QImage render()
    {
        QImage image(meter.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        meter.render(&image);
        return image;
    }

    // In milliseconds. Declared before the meter, whose time source reads it, so it outlives the
    // meter.
    qint64 now = 1000;
    LevelMeter meter;
};

TEST_F(LevelMeterTest, TimedHoldJumpsUpFallsSlowlyAndReleasesTheOverloadAfterTwoSeconds)
{
    ASSERT_EQ(meter.peakHoldMode(), LevelMeter::TimedHold);
    meter.setLevel(1.2);
    EXPECT_DOUBLE_EQ(meter.level(), 1.2);
    meter.setLevel(0.5);
    EXPECT_DOUBLE_EQ(meter.level(), 1.2);
    EXPECT_DOUBLE_EQ(meter.heldPeak(), 1.2);

    advance(1000);
    // The bar falls by 0.0002 per millisecond: 1.2 - 1000 * 0.0002 = 1.0.
    EXPECT_NEAR(meter.level(), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(meter.heldPeak(), 1.2);
    // Rebuilt from its 8-bit value, since a colour read from a pixel has no finer components and
    // would otherwise compare unequal.
    const QColor alarmDark(QelPalette::instance()->levelMeterAlarm().darker(200).rgb());
    meter.setLevel(0);
    meter.setLevel(0); // no change; the bar keeps falling
    advance(990);
    // The bar is now at 0.802, so pixel row 10 of 101 lies above it and shows the background.
    EXPECT_NEAR(meter.level(), 1.2 - 1990 * 0.0002, 1e-12);
    // The background shows the darkened alarm colour above the bar.
    EXPECT_EQ(QColor(render().pixel(6, 10)), alarmDark);

    advance(20); // 2010 ms since the peak
    EXPECT_NEAR(meter.heldPeak(), meter.level(), 1e-12);
    EXPECT_LT(meter.heldPeak(), 1.0);
    EXPECT_NE(QColor(render().pixel(6, 10)), alarmDark);

    // The fall would amount to 2.0, far more than is left; the level stops at exactly zero.
    advance(10000);
    EXPECT_EQ(meter.level(), 0.0);
}

TEST_F(LevelMeterTest, LatchOverloadKeepsTheAlarmUntilReset)
{
    meter.setPeakHold(LevelMeter::LatchOverload);
    meter.setLevel(1.0);
    advance(3000);
    // Six seconds in all: the bar would need five to fall from 1.0, and a timed hold would have
    // ended after two.
    advance(3000);
    EXPECT_EQ(meter.level(), 0.0);
    EXPECT_DOUBLE_EQ(meter.heldPeak(), 1.0);
    meter.reset();
    EXPECT_EQ(meter.heldPeak(), 0.0);
}

TEST_F(LevelMeterTest, NoHoldFollowsEveryLevelAndStopsTheTimer)
{
    EXPECT_TRUE(meter.isRedrawTimerActive());
    meter.setPeakHold(LevelMeter::NoHold);
    EXPECT_FALSE(meter.isRedrawTimerActive());
    meter.setLevel(0.8);
    meter.setLevel(0.3);
    EXPECT_DOUBLE_EQ(meter.level(), 0.3);
    EXPECT_EQ(meter.heldPeak(), 0.0);
    meter.setPeakHold(LevelMeter::TimedHold);
    EXPECT_TRUE(meter.isRedrawTimerActive());
}

// A meter out of sight does not tick; shown again it ticks on and shows the fall of the time it was hidden.
TEST_F(LevelMeterTest, HiddenMeterStopsRedrawingAndCatchesUpWhenShown)
{
    meter.show();
    ASSERT_TRUE(meter.isRedrawTimerActive());
    meter.setLevel(0.5);
    meter.hide();
    // One tick after hiding, so the check holds whether the timer stops at once or at that tick.
    advance(20);
    EXPECT_FALSE(meter.isRedrawTimerActive());

    now += 1000;
    meter.show();
    EXPECT_TRUE(meter.isRedrawTimerActive());
    // No redraw was triggered by hand here: show() itself must account for the 20 + 1000 ms, which
    // leaves 0.296.
    EXPECT_NEAR(meter.level(), 0.5 - 1020 * 0.0002, 1e-12);

    meter.setPeakHold(LevelMeter::NoHold);
    meter.hide();
    meter.show();
    EXPECT_FALSE(meter.isRedrawTimerActive());
}

TEST_F(LevelMeterTest, BarGrowsFromTheBottomOrFromTheTopWhenInverted)
{
    meter.setPeakHold(LevelMeter::NoHold);
    // With three equal colours the bar is green at whatever level it stands.
    meter.setColorScheme(Qt::green, Qt::green, Qt::green, 0.8);
    meter.setLevel(0.5);
    QImage image = render();
    EXPECT_EQ(QColor(image.pixel(6, 95)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(6, 5)), QColor(Qt::black));

    meter.setInverted(true);
    // A quarter of 101 rows, now from the top: row 5 is inside the bar and row 30 below its end.
    meter.setLevel(0.25);
    image = render();
    EXPECT_EQ(QColor(image.pixel(6, 5)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(6, 30)), QColor(Qt::black));
}

TEST_F(LevelMeterTest, DisabledMeterIsDotted)
{
    meter.setLevel(1.0);
    meter.setEnabled(false);
    const QImage image = render();
    // Two neighbours in one row, which the bar at level 1.0 covers, must differ.
    EXPECT_NE(image.pixel(5, 50), image.pixel(6, 50));
}

} // namespace
