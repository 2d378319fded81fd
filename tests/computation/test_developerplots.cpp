/*
 * Runs a routing simulation on a designed two-way preset and draws its curves in four plots. Each
 * complex curve is fetched once it is complete, turned into level, phase and group delay, and
 * handed to the plots; curves with a FIR filter also supply its taps and window. At the end the
 * test checks axes, extents and the automatic phase offset, then renders the plots.
 */
#include "computation/routingsimulation.h"

#include "algo/arma/firfilter.h"
#include "modelgui/palette.h"
#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "zubdeveloper/window/eqplot.h"
#include "zubdeveloper/window/fircoeffplot.h"
#include "zubdeveloper/window/groupdelayplot.h"
#include "zubdeveloper/window/phaseplot.h"
#include "zubdeveloper/window/phaseplotcontrol.h"

#include "measurementtesthelpers.h"
#include "support/eventloop.h"

#include <QCheckBox>
#include <QDir>
#include <QThreadPool>

#include <qwt_plot_curve.h>

#include <cmath>
#include <complex>

namespace {

using namespace TuvTags;

// The computed curves of a designed two-way preset drawn by the developer window's four plots. Set
// QUORLIN_PLOT_GRAB_DIR to keep a picture of each.
class DeveloperPlots : public DesignedPresetTest
{
protected:
    void SetUp() override
    {
        loadDesignedPreset("default-dolk.xml");
        preset->inputItem(0)->setChildDataFromVariant(Inputtype, QStringLiteral("User1"));
        const char *types[] = {"User1", "User1", "Off", "Off", "Off", "Off"};
        for (int o = 0; o < 6; ++o)
            preset->outputItem(o)->setChildDataFromVariant(Inputtype, QString::fromLatin1(types[o]));
        // The types are set before the simulation exists, so it starts on the final routing:
        // outputs 0 and 1 share the type of input 0 and the others are off.
        simulation = std::make_unique<RoutingSimulation>(preset.get(), &measurements);
    }
    void TearDown() override
    {
        // The simulation was given pointers to the preset and the measurements, so it goes first;
        // waiting for the pool then lets running tasks end before the fixture's data is destroyed.
        simulation.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    bool computed(const FullCurveId &id)
    {
        simulation->recompute(id);
        return TestSupport::waitUntil([&] { return simulation->isComplete(id); }, TestSupport::WillHappenMs);
    }

    static void grab(QwtPlot &plot, const QString &name)
    {
        const QString dir = qEnvironmentVariable("QUORLIN_PLOT_GRAB_DIR");
        plot.setStyleSheet(Palette::ZubDeveloperStyleSheet); // as the developer window shows them
        plot.resize(900, 420);
        // The plot is rendered even when no directory is set, so the drawing code is exercised
        // either way; only saving depends on the variable.
        const QPixmap picture = plot.grab();
        EXPECT_FALSE(picture.isNull());
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(name));
    }

    std::unique_ptr<RoutingSimulation> simulation;
};

TEST_F(DeveloperPlots, ComputedCurvesOfAPreset)
{
    QList<FullCurveId> ids;
    for (int o = 0; o < 2; ++o) {
        for (Zub::CurvesId kind : {Zub::Measurement, Zub::Fir, Zub::Net})
            ids.append(FullCurveId(kind, FullCurveId::Output, o));
    }
    ids.append(FullCurveId(Zub::Sum, FullCurveId::Input, 0));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return simulation->allFirsComplete(); }, TestSupport::WillHappenMs));

    EqPlot eq(nullptr);
    GroupDelayPlot delay(nullptr);
    PhasePlot phase;
    FirCoeffPlot fir;
    for (PlotGroupPlot *plot : std::initializer_list<PlotGroupPlot *> {&eq, &delay, &phase, &fir})
        plot->setCurves(ids);
    eq.setAxisLimits(-40, 20);
    delay.setAxisLimits(-1, 10);

    for (const FullCurveId &id : qAsConst(ids)) {
        ASSERT_TRUE(computed(id)) << id.toString().toStdString();
        QVector<double> f = simulation->frequencies;
        QVector<std::complex<double>> h = simulation->getIrregularCurve(id).first;
        if (h.isEmpty()) {
            // Curves on the regular grid: every bin above 0 Hz.
            const QelAlgo::ComplexCurve curve = simulation->getCurve(id);
            f.clear();
            for (int i = 1; i < int(curve.first.size()); ++i) {
                // omegaStep is in radians per second, so dividing by 2 pi gives hertz: a step of 2
                // pi * 750 puts bin 2 at 1500 Hz.
                f.append(i * curve.second.omegaStep / (2 * M_PI));
                h.append(std::complex<double>(curve.first[i]));
            }
        }
        ASSERT_EQ(h.size(), f.size()) << id.toString().toStdString();
        ASSERT_FALSE(f.isEmpty()) << id.toString().toStdString();
        QVector<double> level(f.size()), degrees(f.size()), groupDelay(f.size());
        for (int i = 0; i < f.size(); ++i) {
            level[i] = 20 * std::log10(std::abs(h[i]));
            degrees[i] = std::arg(h[i]) * 180 / M_PI;
        }
        for (int i = 1; i < f.size(); ++i) {
            // remainder brings the step into -180 to 180 degrees, so a wrap from -179 to 179
            // counts as -2, not 358. Over 10 Hz that is 2 / 360 / 10 * 1000, about 0.56 ms. It
            // holds only while the true phase moves less than half a turn between neighbouring
            // points.
            const double step = std::remainder(degrees[i] - degrees[i - 1], 360.0);
            groupDelay[i] = -step / 360.0 / (f[i] - f[i - 1]) * 1000;
        }
        // The first point has no predecessor and takes over its neighbour's delay; value(1) gives
        // 0 if there is just one point.
        groupDelay[0] = groupDelay.value(1);
        eq.setCurveSamples(id, f, level);
        delay.setCurveSamples(id, f, groupDelay);
        phase.setCurveSamples(id, f, degrees);
        if (id.kind == Zub::Net && id.side == FullCurveId::Output)
            phase.notifyLatencyChanged(id.index, simulation->targetLatency(id.index));

        if (const QelAlgo::FirFilter *filter = simulation->getFirFilter(id)) {
            const int taps = int(filter->getFirCoeffs().n_elem);
            const double rate = filter->samplingMetaData().sampleRate;
            const double preDelay = simulation->getPreFirDelay(id.index).seconds;
            QVector<double> t(taps), coeffs(taps), window(taps);
            for (int i = 0; i < taps; ++i) {
                // Tap times are in milliseconds and start at the pre-FIR delay: at 48 kHz tap 48
                // lies 1 ms after it.
                t[i] = preDelay * 1000 + i * 1000 / rate;
                coeffs[i] = filter->getFirCoeffs()[i];
                // A window shorter than the filter is padded with zeros to keep the vectors
                // equally long.
                window[i] = i < int(filter->getWindowCoeffs().n_elem) ? filter->getWindowCoeffs()[i] : 0;
            }
            fir.setCurveSamples(id, t, coeffs);
            fir.setWindowSamples(id, t, window);
            EXPECT_DOUBLE_EQ(fir.curveForId(id)->boundingRect().left(), preDelay * 1000);
            EXPECT_DOUBLE_EQ(fir.curveForId(id)->boundingRect().right(), preDelay * 1000 + (taps - 1) * 1000 / rate);
        }
    }
    phase.setNOutputs(2);
    // In automatic mode the offset is the smaller target latency of the two outputs, rounded to
    // two decimals, for example 5.678 to 5.68.
    phase.control()->autoBox()->setChecked(true);
    EXPECT_EQ(phase.phaseOffset(),
              std::round(std::min(simulation->targetLatency(0), simulation->targetLatency(1)) * 100) / 100);

    // Filter gains sit filled on the gain axis; everything drawn stays on its plot's scale.
    const QwtPlotCurve *gain = eq.curveForId(FullCurveId(Zub::Fir, FullCurveId::Output, 0));
    EXPECT_EQ(gain->yAxis(), int(QwtPlot::yRight));
    EXPECT_GT(gain->dataSize(), 0u);
    const QwtPlotCurve *total = phase.curveForId(FullCurveId(Zub::Sum, FullCurveId::Input, 0));
    // QRectF counts y downwards, so top() is the smallest phase and bottom() the largest. The
    // range is half open: a phase of 180 has to be drawn as -180.
    EXPECT_GE(total->boundingRect().top(), -180);
    EXPECT_LT(total->boundingRect().bottom(), 180);
    EXPECT_TRUE(fir.windowCurve(FullCurveId(Zub::Fir, FullCurveId::Output, 1))->isVisible());

    grab(eq, QStringLiteral("amplitude.png"));
    grab(delay, QStringLiteral("groupdelay.png"));
    grab(phase, QStringLiteral("phase.png"));
    grab(fir, QStringLiteral("fir.png"));
}

} // namespace
