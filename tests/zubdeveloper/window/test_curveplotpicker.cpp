/*
 * Checks the cursor labels that CurvePlotPicker shows on four kinds of plot and the legend icons
 * that EqPlot draws. The label test gets each plot's picker through pickerOf and asks it for the
 * text at a fixed plot position, so no mouse events are needed. The icon test turns pixmaps into
 * images and probes single pixels.
 */
#include "modelgui/palette.h"
#include "zubdeveloper/window/curveplotpicker.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/fircoeffplot.h"
#include "zubdeveloper/window/groupdelayplot.h"
#include "zubdeveloper/window/phaseplot.h"

#include <qwt_plot_canvas.h>

namespace {

// Looks the picker up as a QObject child of the canvas; the result is null when there is none, so
// callers check it first.
template <class Plot>
const CurvePlotPicker *pickerOf(const Plot &plot)
{
    return plot.canvas()->template findChild<CurvePlotPicker *>();
}

TEST(CurvePlotPicker, LabelsOfEachPlot)
{
    EqPlot eq(nullptr);
    GroupDelayPlot delay(nullptr);
    PhasePlot phase;
    FirCoeffPlot fir;
    struct Case
    {
        const CurvePlotPicker *picker;
        QPointF at;
        // Decoded as UTF-8 for the degree sign; values are rounded, so 999.6 reads 1000 Hz and
        // 2.44 reads 2.4 ms.
        const char *label;
    } const cases[] = {
        {pickerOf(eq), {1000, 95.27}, "1000 Hz\n95.3 dB"},
        {pickerOf(delay), {999.6, 2.44}, "1000 Hz\n2.4 ms"},
        {pickerOf(phase), {1000, -37.2}, "1000 Hz\n-37°"},
        {pickerOf(fir), {3.14, 0.254}, "3.1 ms\n0.25"},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.picker, nullptr) << c.label;
        EXPECT_EQ(c.picker->trackerMode(), QwtPicker::AlwaysOn);
        const QwtText text = c.picker->trackerTextF(c.at);
        EXPECT_EQ(text.text(), QString::fromUtf8(c.label));
        EXPECT_EQ(text.color(), Palette::PlotFontColour);
        EXPECT_EQ(text.backgroundBrush().color(), Palette::PlotFontBackground);
        EXPECT_EQ(text.borderRadius(), 2);
    }
}

TEST(CurvePlotPicker, AmplitudeLegendIcons)
{
    EqPlot eq(nullptr);
    const FullCurveId total(Zub::Net, FullCurveId::Output, 0);
    eq.setCurves({total});
    const QImage icon = eq.pixmapForCurveId(total).toImage();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_LT(icon.pixelColor(0, 0).alpha(), 255); // rounded corners left clear
    EXPECT_EQ(icon.pixelColor(2, 2).rgb(), Palette::PlotBackground.rgb());
    // The curve's line crosses the middle.
    EXPECT_NE(icon.pixelColor(8, 8).rgb(), Palette::PlotBackground.rgb());

    // An id that was not given to setCurves still yields a full-size icon, but a transparent one.
    const QImage unknown = eq.pixmapForCurveId(FullCurveId(Zub::Iir, FullCurveId::Input, 3)).toImage();
    EXPECT_EQ(unknown.size(), QSize(16, 16));
    EXPECT_EQ(unknown.pixelColor(8, 8).alpha(), 0);
}

} // namespace
