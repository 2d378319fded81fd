/*
 * Exercises the plot parts built on Qwt: frequency labels and scale divisions, CurvePlot with its
 * curves, legend and mouse mapping, the remembered text sizes, the limit boxes on an axis, the
 * level meter and a curve with gaps. Signals are followed with a spy or a lambda, and drawing is
 * checked by rendering into a QImage and reading pixels. The adjuster and the plot work on each
 * other: the boxes sit in the plot's scale widget, take over its interval when opened, and report
 * edits through limitsChanged. Tests that read positions on screen show the widget first, since
 * its layout is settled by then.
 */
#include "modelgui/axisadjuster.h"
#include "modelgui/curveplot.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/frequencyscaledraw.h"
#include "modelgui/gappedqwtplotcurve.h"
#include "modelgui/plottextengine.h"
#include "modelgui/qelpalette.h"
#include "modelgui/scalelevelmeter.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <qwt_graphic.h>
#include <qwt_legend.h>
#include <qwt_legend_data.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <cmath>
#include <limits>

namespace {

TEST(FrequencyLabels, WholeKilohertzGetTheKiloForm)
{
    const struct
    {
        double value;
        const char *label;
    } cases[] = {{1000, "1k"}, {12000, "12k"}, {20000, "20k"}, {1500, "1500"}, {200, "200"},
                 {500, "500"}, {0, "0"},       {20, "20"},     {0.5, "0.5"}};
    FrequencyScaleDraw draw;
    for (const auto &c : cases)
        EXPECT_EQ(draw.label(c.value).text(), QLatin1String(c.label)) << c.value;
}

TEST(ScaleDivisions, FrequencyAndAngleTicks)
{
    const QwtScaleDiv f = makeFrequencyScaleDiv();
    EXPECT_EQ(f.lowerBound(), 20);
    EXPECT_EQ(f.upperBound(), 20000);
    // The list stands in parentheses because the macro would otherwise split it at its commas. The
    // range ends 20 and 20000 are major ticks although they are no powers of ten, so that they get
    // labels.
    EXPECT_EQ(f.ticks(QwtScaleDiv::MajorTick), (QList<double> {20, 100, 1000, 10000, 20000}));
    EXPECT_EQ(f.ticks(QwtScaleDiv::MediumTick), (QList<double> {50, 500, 5000, 15000}));
    EXPECT_EQ(f.ticks(QwtScaleDiv::MinorTick).size(), 23);

    const QwtScaleDiv f100 = makeFrequencyScaleDiv100Hz();
    EXPECT_EQ(f100.lowerBound(), 100);
    EXPECT_EQ(f100.ticks(QwtScaleDiv::MajorTick), (QList<double> {100, 1000, 10000, 20000}));
    EXPECT_EQ(f100.ticks(QwtScaleDiv::MinorTick).size(), 16);

    const QwtScaleDiv a = makeAngleScaleDiv();
    EXPECT_EQ(a.lowerBound(), -180);
    EXPECT_EQ(a.upperBound(), 180);
    // 37 ticks are what a step of 10 degrees gives with both ends counted: 360 / 10 + 1.
    EXPECT_EQ(a.ticks(QwtScaleDiv::MinorTick).size(), 37);
    EXPECT_TRUE(a.ticks(QwtScaleDiv::MediumTick).isEmpty());
    EXPECT_EQ(a.ticks(QwtScaleDiv::MajorTick), (QList<double> {-180, -90, 0, 90, 180}));
}

TEST(CurvePlotTest, BuildsGridTitlesAndCurves)
{
    CurvePlot plot(nullptr, QStringLiteral("Frequency"), QStringLiteral("Level"));
    EXPECT_EQ(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Frequency"));
    EXPECT_EQ(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Level"));
    EXPECT_EQ(plot.grid()->majorPen(), QelPalette::instance()->plotGridPen);
    EXPECT_EQ(plot.grid()->plot(), &plot);

    const QPen pen(Qt::red, 2);
    CurvePlotCurve *titled = plot.createCurve(pen, QStringLiteral("Sum"));
    CurvePlotCurve *untitled = plot.createCurve(pen);
    EXPECT_EQ(titled->plot(), &plot);
    EXPECT_EQ(titled->pen(), pen);
    EXPECT_TRUE(titled->testRenderHint(QwtPlotItem::RenderAntialiased));
    EXPECT_TRUE(titled->isVisible());
    EXPECT_EQ(titled->title().text(), QStringLiteral("Sum"));
    EXPECT_TRUE(untitled->title().text().isEmpty());
}

TEST(CurvePlotTest, HiddenCurveLeavesTheLegendAndReturns)
{
    CurvePlot plot(nullptr, QString(), QString());
    auto *legend = new QwtLegend;
    plot.insertLegend(legend);
    CurvePlotCurve *curve = plot.createCurve(QPen(Qt::white), QStringLiteral("Net"));
    plot.replot();
    auto entries = [&] { return legend->legendWidgets(plot.itemToInfo(curve)).size(); };
    EXPECT_EQ(entries(), 1);
    // A hidden curve answers with empty legend data, and the legend drops the entry on that.
    // Showing it again must bring the entry back without a replot.
    curve->setVisible(false);
    EXPECT_TRUE(curve->legendData().isEmpty());
    EXPECT_EQ(entries(), 0);
    curve->setVisible(true);
    EXPECT_EQ(entries(), 1);
}

// A plot with many curves builds each one's legend entry once: the new curve is announced when it is complete, never
// half-made (without its title or pen).
TEST(CurvePlotTest, NewCurveIsAnnouncedToTheLegendOnceAndComplete)
{
    // Outlives the plot, which announces its items leaving as it goes.
    QList<QList<QwtLegendData>> announced;
    CurvePlot plot(nullptr, QString(), QString());
    QObject::connect(&plot, &QwtPlot::legendDataChanged, &plot,
                     [&](const QVariant &, const QList<QwtLegendData> &data) { announced.append(data); });
    const QPen pen(Qt::green, 3);
    CurvePlotCurve *curve = plot.createCurve(pen, QStringLiteral("Sum"));
    ASSERT_EQ(announced.size(), 1);
    ASSERT_EQ(announced.first().size(), 1);
    const QwtLegendData &entry = announced.first().first();
    EXPECT_EQ(entry.title().text(), QStringLiteral("Sum"));
    // The centre pixel carries the pen's colour only if the pen was set before the announcement.
    const QImage icon = entry.icon().toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(QColor(icon.pixel(icon.width() / 2, icon.height() / 2)), pen.color());
    EXPECT_EQ(curve->plot(), &plot);
}

// The memo answers as the plain engine does, for every font, flag and text, also after it started afresh.
TEST(PlotTextEngineTest, MeasuresAsThePlainEngine)
{
    const QwtPlainTextEngine plain;
    const PlotTextEngine memo;
    QFont bold;
    bold.setBold(true);
    QFont large;
    large.setPointSizeF(large.pointSizeF() * 2);
    // The rows vary font, text and flags: the same text in another font, the same font with
    // another text, and the same two lines with and without Qt::TextSingleLine. A memo that left
    // one of these out of its key would return the size of another row.
    const struct
    {
        QFont font;
        int flags;
        QString text;
    } cases[] = {{QFont(), 0, QStringLiteral("100")},
                 {bold, 0, QStringLiteral("100")},
                 {large, 0, QStringLiteral("100")},
                 {QFont(), 0, QStringLiteral("1k")},
                 {QFont(), 0, QStringLiteral("-20\n-30")},
                 {QFont(), Qt::TextSingleLine, QStringLiteral("-20\n-30")},
                 {large, Qt::TextSingleLine, QStringLiteral("-20\n-30")}};
    // The second round asks for the same sizes after the 54 fonts below have passed through the
    // memo, so the answers must hold whether they are remembered or measured again.
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            SCOPED_TRACE(qPrintable(c.font.toString() + QLatin1Char(' ') + c.text));
            EXPECT_EQ(memo.textSize(c.font, c.flags, c.text), plain.textSize(c.font, c.flags, c.text));
            EXPECT_DOUBLE_EQ(memo.heightForWidth(c.font, c.flags, c.text, 12.0),
                             plain.heightForWidth(c.font, c.flags, c.text, 12.0));
            double m[4];
            double p[4];
            memo.textMargins(c.font, c.text, m[0], m[1], m[2], m[3]);
            plain.textMargins(c.font, c.text, p[0], p[1], p[2], p[3]);
            for (int i = 0; i < 4; ++i)
                EXPECT_DOUBLE_EQ(m[i], p[i]);
        }
        // More fonts than the memo keeps: it starts afresh and still tells each font apart.
        for (int size = 6; size < 60; ++size) {
            QFont font;
            font.setPixelSize(size);
            ASSERT_EQ(memo.textSize(font, 0, QStringLiteral("100")), plain.textSize(font, 0, QStringLiteral("100")))
                << size;
        }
    }
}

TEST(CurvePlotTest, MousePositionMapsToPlotCoordinates)
{
    CurvePlot plot(nullptr, QString(), QString());
    plot.setAxisScale(QwtPlot::xBottom, 0, 100);
    plot.setAxisScale(QwtPlot::yLeft, -10, 10);
    plot.resize(400, 300);
    plot.show();
    plot.replot();
    const QWidget *canvas = plot.canvas();
    const QPoint inCanvas(canvas->width() / 2, canvas->height() / 2);
    // The event carries a position in the plot widget, while the axes map pixels of the canvas, so
    // pointFromMouseEvent has to take off the canvas offset that is added here.
    const QPoint pos = inCanvas + canvas->pos();
    const QMouseEvent event(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    const QPointF point = plot.pointFromMouseEvent(&event);
    EXPECT_DOUBLE_EQ(point.x(), plot.invTransform(QwtPlot::xBottom, inCanvas.x()));
    EXPECT_DOUBLE_EQ(point.y(), plot.invTransform(QwtPlot::yLeft, inCanvas.y()));
    // Checks against the known scales, as the comparison above relies on the plot's own mapping.
    // The canvas centre is at 50 and 0; one pixel is worth at least 100 / 400 = 0.25 on x and 20 /
    // 300 = 0.07 on y, hence the tolerances.
    EXPECT_NEAR(point.x(), 50, 1);
    EXPECT_NEAR(point.y(), 0, 0.2);
}

// Gives each test a fresh plot and an adjuster for its left axis, with bounds 0 to 200 and a step
// of 5. The plot is declared first because the adjuster is built with its address.
class AxisAdjusterTest : public testing::Test
{
protected:
    AxisAdjusterTest()
        : plot(nullptr, QString(), QString())
        , adjuster(new AxisAdjuster(QwtPlot::yLeft, 0, 200, 5, &plot))
    {
    }
    CurvePlot plot;
    AxisAdjuster *adjuster;
};

TEST_F(AxisAdjusterTest, BoxesStayOneStepApart)
{
    EXPECT_EQ(adjuster->loBox()->decimals(), 0);
    EXPECT_EQ(adjuster->loBox()->parentWidget(), plot.axisWidget(QwtPlot::yLeft));
    EXPECT_FALSE(adjuster->limitBoxesShown());

    QSignalSpy limits(adjuster, &AxisAdjuster::limitsChanged);
    // Both boxes change, yet one signal reports the whole interval. Each box then limits the other
    // to one step away: the low one may go up to 100 - 5 = 95, the high one down to 20 + 5 = 25,
    // while the outer bounds 0 and 200 stay.
    adjuster->setInterval(QwtInterval(20, 100));
    ASSERT_EQ(limits.count(), 1);
    EXPECT_EQ(limits.at(0).at(0).toDouble(), 20);
    EXPECT_EQ(limits.at(0).at(1).toDouble(), 100);
    EXPECT_EQ(adjuster->loBox()->maximum(), 95);
    EXPECT_EQ(adjuster->hiBox()->minimum(), 25);
    EXPECT_EQ(adjuster->loBox()->minimum(), 0);
    EXPECT_EQ(adjuster->hiBox()->maximum(), 200);

    adjuster->setInterval(QwtInterval(20, 100));
    EXPECT_EQ(limits.count(), 1);

    // An edit in one box reports both limits and moves the other box's range: 60 - 5 = 55.
    adjuster->hiBox()->setValue(60);
    ASSERT_EQ(limits.count(), 2);
    EXPECT_EQ(limits.at(1).at(0).toDouble(), 20);
    EXPECT_EQ(limits.at(1).at(1).toDouble(), 60);
    EXPECT_EQ(adjuster->loBox()->maximum(), 55);
}

// An interval that lies wholly beyond the one shown before: the boxes must take it whole, not stop at the old one's
// ends, and a later edit of one box must hand on the other box's true limit.
TEST_F(AxisAdjusterTest, BoxesTakeAnIntervalBeyondThePreviousOne)
{
    // In the first row the high box holds 150 with a minimum of 100 + 5 = 105, so 60 would stop at
    // 105 unless the range is opened before the value is set. In the second the low box has a
    // maximum of 55 and must take 100. Each editedLo stays at least a step below the new high
    // limit, so the later edit is not clamped.
    const struct
    {
        const char *name;
        double minimum, maximum, step;
        QwtInterval before, after;
        double editedLo;
    } cases[] = {
        {"down below the old low", 0, 200, 5, QwtInterval(100, 150), QwtInterval(20, 60), 30},
        {"up above the old high", 0, 200, 5, QwtInterval(20, 60), QwtInterval(100, 150), 110},
        {"negative, from the first interval", -2, 2, 0.01, QwtInterval(-0.5, 1), QwtInterval(-1.5, -0.5), -1},
        {"negative from the start", -2, 2, 0.01, QwtInterval(), QwtInterval(-1.8, -1.2), -1.5},
        {"positive from the start", -1, 50, 0.1, QwtInterval(), QwtInterval(0.2, 0.3), 0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AxisAdjuster box(QwtPlot::xBottom, c.minimum, c.maximum, c.step, &plot);
        if (c.before.isValid())
            box.setInterval(c.before);
        QSignalSpy limits(&box, &AxisAdjuster::limitsChanged);
        box.setInterval(c.after);
        ASSERT_EQ(limits.count(), 1);
        EXPECT_DOUBLE_EQ(limits.at(0).at(0).toDouble(), c.after.minValue());
        EXPECT_DOUBLE_EQ(limits.at(0).at(1).toDouble(), c.after.maxValue());
        EXPECT_DOUBLE_EQ(box.loBox()->value(), c.after.minValue());
        EXPECT_DOUBLE_EQ(box.hiBox()->value(), c.after.maxValue());
        EXPECT_DOUBLE_EQ(box.loBox()->minimum(), c.minimum);
        EXPECT_DOUBLE_EQ(box.hiBox()->maximum(), c.maximum);
        EXPECT_NEAR(box.loBox()->maximum(), c.after.maxValue() - c.step, 1e-9);
        EXPECT_NEAR(box.hiBox()->minimum(), c.after.minValue() + c.step, 1e-9);

        box.loBox()->setValue(c.editedLo);
        ASSERT_EQ(limits.count(), 2);
        EXPECT_DOUBLE_EQ(limits.at(1).at(0).toDouble(), c.editedLo);
        EXPECT_DOUBLE_EQ(limits.at(1).at(1).toDouble(), c.after.maxValue());
    }
}

TEST_F(AxisAdjusterTest, DecimalsFollowTheStep)
{
    // A step of 0.5 needs one decimal and 0.01 needs two. With fewer, QDoubleSpinBox would round
    // the limits it is given.
    AxisAdjuster fine(QwtPlot::xBottom, -1, 1, 0.5, &plot);
    EXPECT_EQ(fine.loBox()->decimals(), 1);
    AxisAdjuster finer(QwtPlot::xBottom, -1, 1, 0.01, &plot);
    EXPECT_EQ(finer.hiBox()->decimals(), 2);
}

TEST_F(AxisAdjusterTest, ShowingTakesThePlotsIntervalAndMarksTheScale)
{
    plot.setAxisScale(QwtPlot::yLeft, 40, 120);
    // setAxisScale only notes the new scale; updateAxes applies it, so that the adjuster finds 40
    // to 120 when the boxes open.
    plot.updateAxes();
    adjuster->setCmapLimitBoxesShown(true);
    EXPECT_TRUE(adjuster->limitBoxesShown());
    EXPECT_EQ(adjuster->loBox()->value(), 40);
    EXPECT_EQ(adjuster->hiBox()->value(), 120);
    // The application style sheet selects QwtScaleWidget by this property, which is how an axis
    // with open boxes gets its own look.
    EXPECT_TRUE(plot.axisWidget(QwtPlot::yLeft)->property("isEdited").toBool());
    adjuster->toggleCmapLimitBoxes();
    EXPECT_FALSE(adjuster->limitBoxesShown());
    EXPECT_FALSE(plot.axisWidget(QwtPlot::yLeft)->property("isEdited").toBool());
    adjuster->toggleCmapLimitBoxes();
    adjuster->forceClose();
    EXPECT_FALSE(adjuster->limitBoxesShown());
}

TEST_F(AxisAdjusterTest, ClickOnTheAxisTogglesTheBoxesWhileThePlotIsEnabled)
{
    plot.resize(400, 300);
    plot.show();
    QwtScaleWidget *scale = plot.axisWidget(QwtPlot::yLeft);
    const QPoint middle = scale->rect().center();
    QTest::mouseClick(scale, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_TRUE(adjuster->limitBoxesShown());
    // The high box sits at the top and the low one at the bottom, as the values run on the axis.
    // QRect::bottom() is the last row inside the rectangle, hence height() - 1.
    EXPECT_EQ(adjuster->hiBox()->pos(), QPoint(0, 0));
    EXPECT_EQ(adjuster->loBox()->geometry().bottom(), scale->height() - 1);
    EXPECT_EQ(adjuster->loBox()->width(), scale->width());
    QTest::mouseClick(scale, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(adjuster->limitBoxesShown());

    // Disabling the plot disables its scale as well. The boxes are closed at this point, so they
    // must stay closed after the click.
    plot.setEnabled(false);
    QTest::mouseClick(scale, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_FALSE(adjuster->limitBoxesShown());
}

TEST(ScaleLevelMeterTest, LevelsMapIntoTheBarAndBack)
{
    ScaleLevelMeter meter;
    meter.setPeakHold(LevelMeter::NoHold);
    meter.setRange(-40, 0, 4);
    // -20 lies halfway in -40 to 0, so the bar gets 0.5. Inverted, the bar holds the complement:
    // -30 is 10 / 40 = 0.25 of the range, kept as 0.75. level() undoes this and gives the scale
    // value back.
    meter.setLevel(-20);
    EXPECT_DOUBLE_EQ(meter.meter()->level(), 0.5);
    EXPECT_DOUBLE_EQ(meter.level(), -20);

    meter.setInverted(true);
    meter.setLevel(-30);
    EXPECT_DOUBLE_EQ(meter.meter()->level(), 0.75);
    EXPECT_DOUBLE_EQ(meter.level(), -30);
    meter.setInverted(true); // no second swap
    meter.setLevel(-30);
    EXPECT_DOUBLE_EQ(meter.meter()->level(), 0.75);

    const QwtScaleDiv &div = meter.scaleWidget()->scaleDraw()->scaleDiv();
    EXPECT_EQ(div.lowerBound(), -40);
    EXPECT_EQ(div.upperBound(), 0);
    EXPECT_LE(div.ticks(QwtScaleDiv::MajorTick).size(), 5);
}

TEST(ScaleLevelMeterTest, InvertedBarHangsFromTheTop)
{
    ScaleLevelMeter meter;
    meter.setPeakHold(LevelMeter::NoHold);
    meter.setColorScheme(Qt::green, Qt::green, Qt::green, 0.5);
    meter.setInverted(true);
    meter.setRange(-40, 0, 4);
    meter.resize(60, 214);
    meter.show();
    meter.setLevel(-30);
    QImage image(meter.size(), QImage::Format_ARGB32);
    meter.render(&image);
    const QRect bar = meter.meter()->contentsRect().translated(meter.meter()->pos());
    const int x = bar.center().x();
    // With 0 at the top, -30 lies three quarters down, so the green must end there. Three pixels
    // on either side leave room for rounding.
    EXPECT_EQ(QColor(image.pixel(x, bar.top() + 2)), QColor(Qt::green));
    EXPECT_EQ(QColor(image.pixel(x, bar.top() + bar.height() * 3 / 4 - 3)), QColor(Qt::green));
    EXPECT_NE(QColor(image.pixel(x, bar.top() + bar.height() * 3 / 4 + 3)), QColor(Qt::green));
}

TEST(ScaleLevelMeterTest, LeftReleaseReportsAClick)
{
    ScaleLevelMeter meter;
    QSignalSpy clicked(&meter, &ScaleLevelMeter::clicked);
    // No press is sent: the release alone must report the click, and the right button's must not
    // count.
    QTest::mouseRelease(&meter, Qt::RightButton);
    QTest::mouseRelease(&meter, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

// Draws the curve on a 100 x 20 image where x 0..9 maps to pixels 5..95 and y 0..2 to rows 20..0.
QImage drawCurve(const QVector<QPointF> &samples)
{
    GappedQwtPlotCurve curve;
    curve.setPen(QPen(Qt::black, 1));
    curve.setSamples(samples);
    QImage image(100, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QwtScaleMap xMap, yMap;
    // Sample i lands at pixel 5 + 10 i. The paint interval of y runs from 20 to 0, because image
    // rows grow downwards.
    xMap.setPaintInterval(5, 95);
    xMap.setScaleInterval(0, 9);
    yMap.setPaintInterval(20, 0);
    yMap.setScaleInterval(0, 2);
    curve.draw(&painter, xMap, yMap, QRectF(0, 0, 100, 20));
    painter.end();
    return image;
}

TEST(GappedCurve, NanSamplesLeaveGaps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVector<QPointF> samples;
    for (int i = 0; i < 10; ++i)
        samples.append(QPointF(i, i == 3 || i == 4 ? nan : 1.0));
    const QImage image = drawCurve(samples);
    // y = 1 maps to row 20 - 10 = 10. Samples 2 and 5 lie at pixels 25 and 55 with the NaN samples
    // between them; a curve that merely skipped those would join the two and blacken pixel 40.
    const int row = 10;
    EXPECT_EQ(QColor(image.pixel(15, row)), QColor(Qt::black)); // between samples 1 and 2
    EXPECT_EQ(QColor(image.pixel(40, row)), QColor(Qt::white)); // between 3 and 4
    EXPECT_EQ(QColor(image.pixel(75, row)), QColor(Qt::black)); // between 7 and 8

    QVector<QPointF> allNan;
    for (int i = 0; i < 10; ++i)
        allNan.append(QPointF(i, nan));
    // With nothing but NaN the picture must equal an untouched white one, so not even a stray
    // point is drawn.
    const QImage empty = drawCurve(allNan);
    QImage white(100, 20, QImage::Format_ARGB32);
    white.fill(Qt::white);
    EXPECT_EQ(empty, white);
}

} // namespace
