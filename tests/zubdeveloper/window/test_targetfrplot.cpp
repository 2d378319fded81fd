/*
 * Exercises TargetFrPlot, which draws the level of a crossover target over frequency, one curve
 * for an output. A FunctionTarget supplies a response known in closed form, an output is replotted
 * from it, and the copied samples are compared with levels worked out by hand. The last test takes
 * its targets from a default two-way preset instead. The expected sample grid is 500 points at 20
 * * exp(i / 72.5) Hz, and the axes are expected to keep their ranges whatever is drawn.
 */
#include "presetlogic/defaultpresets.h"

#include "algo/crossovertarget.h"
#include "presetlogic/zubxoverlocks.h"
#include "zubdeveloper/window/targetfrplot.h"

#include <QImage>
#include <QPainter>

#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <functional>

namespace {

// A target given by a function of the angular frequency, counting its evaluations.
class FunctionTarget : public QelAlgo::CrossoverTarget
{
public:
    explicit FunctionTarget(std::function<std::complex<double>(double)> f)
        : m_f(std::move(f))
    {
    }
    std::complex<double> valueAt(double omega) const override
    {
        ++evaluations;
        return m_f(omega);
    }
    // Mutable because valueAt() is const. The count shows how often the plot samples a target, and
    // so whether an action computes anything.
    mutable int evaluations = 0;

private:
    std::function<std::complex<double>(double)> m_f;
};

QVector<QPointF> samplesOf(const QwtPlotCurve *curve)
{
    // Copies the points out of the curve, so a result taken before a later replot still holds the
    // old samples for comparison.
    QVector<QPointF> points;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        points.append(curve->sample(int(i)));
    return points;
}

TEST(TargetFrPlot, ANewPlotHasSixEmptyCurvesOnFixedAxes)
{
    TargetFrPlot plot;
    for (int o = 0; o < TargetFrPlot::NOutputs; ++o) {
        const QwtPlotCurve *curve = plot.curve(o);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->dataSize(), 0u);
        EXPECT_TRUE(curve->isVisible());
        EXPECT_EQ(curve->pen().widthF(), 2.0);
        // The hues are spaced by 60 degrees from 37, so output 5 gets 337 and stays below the
        // limit of 360.
        EXPECT_EQ(curve->pen().color(), QColor::fromHsv(60 * o + 37, 245, 210)) << o;
        EXPECT_TRUE(curve->title().isEmpty());
    }
    EXPECT_EQ(plot.curve(6), nullptr);
    EXPECT_EQ(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    EXPECT_EQ(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("gain [dB]"));
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::xBottom).interval(), QwtInterval(20, 20000));
    EXPECT_NE(dynamic_cast<const QwtLogScaleEngine *>(plot.axisScaleEngine(QwtPlot::xBottom)), nullptr);
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(-30, 10));
    ASSERT_EQ(plot.frequencies().size(), 500);
    EXPECT_EQ(plot.frequencies().first(), 20.0);
    // The last grid point is 20 * exp(499 / 72.5), about 19506 Hz, so the samples end a little
    // short of the axis limit of 20 kHz.
    EXPECT_NEAR(plot.frequencies()[499], 19506.26, 0.01);
}

TEST(TargetFrPlot, ReplottingDrawsTheTargetsLevelOverFrequency)
{
    TargetFrPlot plot;
    // |H| = f / 1000 Hz, a rising slope of 20 dB per decade crossing 0 dB at 1 kHz.
    const FunctionTarget slope([](double omega) { return std::complex<double>(0.0, omega / (2 * M_PI * 1000)); });
    plot.replotOutput(2, slope);
    const QVector<QPointF> points = samplesOf(plot.curve(2));
    ASSERT_EQ(points.size(), 500);
    EXPECT_EQ(slope.evaluations, 500);
    // The step of 47 checks eleven points, from i = 0 to i = 470, spread over the whole grid.
    for (int i = 0; i < 500; i += 47) {
        const double f = 20.0 * std::exp(i / 72.5);
        EXPECT_DOUBLE_EQ(points[i].x(), f);
        EXPECT_NEAR(points[i].y(), 20.0 * std::log10(f / 1000.0), 1e-9) << i;
    }
    // The axes never follow the data.
    EXPECT_EQ(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(-30, 10));
}

TEST(TargetFrPlot, HidingKeepsTheSamplesAndOneReplotLeavesTheOthers)
{
    TargetFrPlot plot;
    const FunctionTarget half([](double) { return std::complex<double>(0.5, 0.0); });
    // The negative imaginary value shows that only the magnitude counts: 0.25 gives 20 *
    // log10(0.25) = -12.0412 dB, as 0.5 gives -6.0206 dB.
    const FunctionTarget quarter([](double) { return std::complex<double>(0.0, -0.25); });
    plot.replotOutput(0, half);
    plot.replotOutput(1, half);
    const QVector<QPointF> first = samplesOf(plot.curve(0));

    plot.setOutputVisible(false, 0);
    EXPECT_FALSE(plot.curve(0)->isVisible());
    plot.setOutputVisible(true, 0);
    EXPECT_TRUE(plot.curve(0)->isVisible());
    EXPECT_EQ(samplesOf(plot.curve(0)), first);
    // Two replots of 500 points make 1000, so hiding and showing have to work on the stored
    // samples.
    EXPECT_EQ(half.evaluations, 1000) << "showing again computes nothing";

    plot.replotOutput(1, quarter);
    EXPECT_EQ(samplesOf(plot.curve(0)), first);
    EXPECT_NEAR(samplesOf(plot.curve(1)).first().y(), -12.0412, 1e-4);
    EXPECT_NEAR(first.first().y(), -6.0206, 1e-4);
    for (int o = 2; o < TargetFrPlot::NOutputs; ++o)
        EXPECT_EQ(plot.curve(o)->dataSize(), 0u) << o;
    // Outputs that do not exist are refused without harm.
    plot.replotOutput(6, half);
    plot.setOutputVisible(false, -1);
}

TEST(TargetFrPlot, AZeroResponseIsDrawnBelowTheAxis)
{
    TargetFrPlot plot;
    const FunctionTarget silent([](double omega) {
        return omega < 2 * M_PI * 1000 ? std::complex<double>(0.0, 0.0) : std::complex<double>(1.0, 0.0);
    });
    plot.replotOutput(3, silent);
    const QVector<QPointF> points = samplesOf(plot.curve(3));
    ASSERT_EQ(points.size(), 500);
    // No grid point falls on 1 kHz exactly (72.5 * ln(50) is about 283.6), so points 0 to 283 must
    // sit at FloorDb and the rest at 0 dB. Without the floor, the logarithm of zero would give
    // minus infinity and spoil the bounding rectangle checked below.
    for (const QPointF &p : points) {
        EXPECT_TRUE(std::isfinite(p.y()));
        EXPECT_TRUE(p.x() < 1000 ? p.y() == TargetFrPlot::FloorDb : p.y() == 0.0) << p.x();
    }
    const QRectF bounds = plot.curve(3)->boundingRect();
    EXPECT_TRUE(std::isfinite(bounds.top()) && std::isfinite(bounds.bottom()));

    // Drawn: the 0 dB part above 1 kHz shows in the curve's colour.
    QImage image(800, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        QwtPlotRenderer().render(&plot, &painter, QRectF(0, 0, 800, 400));
    }
    const QColor colour = plot.curve(3)->pen().color();
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            // A pixel counts when its three channel differences add up to less than 60, which lets
            // slightly blended edge pixels of the line through.
            coloured += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue()) < 60
                ? 1
                : 0;
        }
    }
    EXPECT_GT(coloured, 50);
}

TEST(TargetFrPlot, TheTargetOfADefaultTwoWayOutputPassesItsBandOnly)
{
    const std::unique_ptr<DevicePreset> preset
        = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-zub-2way.xml")));
    ASSERT_NE(preset, nullptr);
    TargetFrPlot plot;
    // Output 0 takes 90 Hz to 2 kHz, output 1 2 kHz and up.
    plot.replotOutput(0, Zub::buildChannelCrossoverTarget(preset.get(), 0));
    plot.replotOutput(1, Zub::buildChannelCrossoverTarget(preset.get(), 1));
    const auto levelAt = [&](int output, double f) {
        // Inverts the grid to find the nearest sample: 400 Hz gives 72.5 * ln(20) = 217.19, so
        // sample 217, which lies at about 399 Hz.
        const int i = int(std::lround(72.5 * std::log(f / 20.0)));
        return plot.curve(output)->sample(i).y();
    };
    EXPECT_NEAR(levelAt(0, 400), 0.0, 0.5);
    EXPECT_LT(levelAt(0, 10000), -30.0);
    EXPECT_NEAR(levelAt(1, 8000), 0.0, 1.0);
    EXPECT_LT(levelAt(1, 200), -30.0);
}

} // namespace
