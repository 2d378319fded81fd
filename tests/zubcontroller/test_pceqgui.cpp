/*
 * Checks an equalizer plot against a live preset, together with the table and table model that
 * show the same bands. The fixture builds a preset with known bands and crossover filters, and
 * each test points a model at one channel and lets PcHelper::prepareEqGui() connect model, table
 * and plot. From there the tests write values to the preset, or send events and signals to a
 * widget, and read the effect at the other end. Expected curves come from a closed formula
 * evaluated on the plot's own frequency grid.
 */
#include "communication/zubmockdevicefixture.h"
#include "zubcontroller/layereduserpreset.h"

#include "editorwidgets/eqmarker.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/tuvtags.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtabledelegate.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/pchelper.h"
#include "zubcontroller/transposingproxymodel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include <qwt_scale_div.h>

#include <cmath>

namespace test_pceqgui {

using namespace TuvTags;

namespace {

// Channels count from zero, and child() extends the address: input(0).child(Eq, 2).child(Active)
// is the switch of the first input's third band.
TreeItemAddress input(int n)
{
    return TreeItemAddress {TuvTags::Device, 0, Input, n};
}

// Counts the main curve's computations: each asks for the extra filter once.
class CountingEqGui : public PcEqGui
{
public:
    int curves = 0;

protected:
    QelAlgo::Filter *buildExtraFilter() override
    {
        // Counts before delegating, so the plot still gets the real filter and its curve stays
        // correct while being counted.
        ++curves;
        return PcEqGui::buildExtraFilter();
    }
};

// Output 0 has three bands (all off) and two special filters, a 200 Hz high pass (Butterworth, 4th order) and a
// 5 kHz low pass; input 0 has three bands.
class PcEqGuiTest : public testing::Test
{
protected:
    PcEqGuiTest()
    {
        Palette::initQelPalette();
        auto base = FactoryPresetBuilder::make(amplifierRepository(), 1, 2);
        FactoryPresetBuilder::setEqs(base.get(), input(0), {true, true, true});
        FactoryPresetBuilder::setEqs(base.get(), outputAddress(0), {true, true, true});
        FactoryPresetBuilder::setFilters(base.get(), outputAddress(0), {{true, 8}, {true, 8}});
        ControllerTest::setFilter(base.get(), outputAddress(0), 0, QStringLiteral("High Pass"),
                                  QStringLiteral("Butterworth"), 200, 4);
        ControllerTest::setFilter(base.get(), outputAddress(0), 1, QStringLiteral("Low Pass"),
                                  QStringLiteral("Butterworth"), 5000, 4);
        // Ownership of the base preset is passed on here, so everything set through base has to
        // come before this line; later writes go to user.
        user = ControllerTest::layeredOn(amplifierRepository(), std::move(base));
        // The bands carry 6 dB at 1 kHz but are off, so a curve that wrongly counted them would
        // leave 0 dB.
        for (const TreeItemAddress &channel : {input(0), outputAddress(0)})
            for (int band = 0; band < 3; ++band)
                ControllerTest::setBand(user.get(), channel, band, QStringLiteral("Bell"), 1000, 6, 1, false);
        // The low pass starts switched off, so the high pass can first be measured alone.
        user->writeValue(outputAddress(0).child(Filter, 1).child(Active), false);
    }

    // The main curve's value at the grid point nearest to f.
    static double curveAt(const EqGui &gui, double f)
    {
        // The grid has 145 points per factor e, starting at 20 Hz. For 200 Hz, 145 * ln(10) =
        // 333.87 gives point 334. Keep f at 20 Hz or above, since a negative index would wrap to a
        // huge std::size_t.
        const int i = int(std::lround(145.0 * std::log(f / 20.0)));
        return gui.mainCurve()->sample(std::size_t(i)).y();
    }
    // Maps f to the frequency of the point curveAt() reads, 200 Hz becoming about 200.2 Hz, so
    // that rounding to the grid does not show up as an error on steep slopes.
    static double gridFrequency(double f) { return 20.0 * std::exp(std::lround(145.0 * std::log(f / 20.0)) / 145.0); }
    // A 4th-order Butterworth filter made by the bilinear transform: |H|^2 = 1 / (1 + r^8), r the warped ratio of
    // the frequencies, f over fc for a low pass and fc over f for a high pass.
    static double butterworthDb(double f, double fc, bool highPass)
    {
        // 48000 is the sample rate in the warping. A high pass at 200 Hz has an inverted ratio of
        // about 2 at 100 Hz, and 2^8 = 256 gives about -24.1 dB.
        const double ratio = std::tan(M_PI * gridFrequency(f) / 48000) / std::tan(M_PI * fc / 48000);
        return -10.0 * std::log10(1.0 + std::pow(highPass ? 1.0 / ratio : ratio, 8));
    }

    // The models take this as a raw pointer. It outlives them because a test's locals are
    // destroyed before the fixture.
    std::unique_ptr<DevicePreset> user;
};

TEST_F(PcEqGuiTest, AnOutputsCurveIncludesItsActiveCrossoverFilters)
{
    // Locals are destroyed in reverse order, so the plots go first, then the tables, and the
    // models they show last.
    PcEqTableModel inputModel(user.get(), input(0));
    PcEqTableModel outputModel(user.get(), outputAddress(0));
    QTableView inputTable, outputTable;
    PcEqGui inputGui, outputGui;
    PcHelper::prepareEqGui(&inputGui, &inputTable, &inputModel, user->presetDescription());
    PcHelper::prepareEqGui(&outputGui, &outputTable, &outputModel, user->presetDescription());
    // Only the output's plot gets an extra filter address, which is why the input's curve is
    // expected to stay flat.
    outputGui.setExtraFilterAddress(user.get(), outputAddress(0));
    outputGui.updateMainCurve();

    for (double f : {50.0, 100.0, 200.0, 400.0, 2000.0}) {
        EXPECT_NEAR(curveAt(outputGui, f), butterworthDb(f, 200, true), 0.05) << f;
        EXPECT_NEAR(curveAt(inputGui, f), 0.0, 1e-9) << f;
    }
    // The low pass joins once it is switched on; the high pass leaves when it is switched off.
    user->writeValue(outputAddress(0).child(Filter, 1).child(Active), true);
    // Filters in series multiply their magnitudes, so their decibel values add up. No explicit
    // update is requested: the write alone has to refresh the curve.
    EXPECT_NEAR(curveAt(outputGui, 10000), butterworthDb(10000, 5000, false) + butterworthDb(10000, 200, true), 0.05);
    user->writeValue(outputAddress(0).child(Filter, 0).child(Active), false);
    EXPECT_NEAR(curveAt(outputGui, 100), 0.0, 0.01);
    EXPECT_NEAR(curveAt(inputGui, 10000), 0.0, 1e-9);
}

TEST_F(PcEqGuiTest, TheCurveFollowsFilterChangesButNotOtherValuesOfTheOutput)
{
    PcEqTableModel model(user.get(), outputAddress(0));
    QTableView table;
    CountingEqGui gui;
    PcHelper::prepareEqGui(&gui, &table, &model, user->presetDescription());
    gui.setExtraFilterAddress(user.get(), outputAddress(0));
    const double before = curveAt(gui, 200);

    // Discards the computations made during setup, so that the next check sees those of a single
    // write.
    gui.curves = 0;
    user->writeValue(outputAddress(0).child(Filter, 0).child(Frequency), 400.0);
    EXPECT_EQ(gui.curves, 1);
    // At 200 Hz the level falls from about -3 dB to about -24 dB when the corner moves to 400 Hz,
    // well beyond the margin of 10.
    EXPECT_LT(curveAt(gui, 200), before - 10);

    gui.curves = 0;
    // Three near misses: another value of the same output, a band of the input, and another
    // output.
    user->writeValue(outputAddress(0).child(Gain), -6.0);
    user->writeValue(input(0).child(Eq, 0).child(Gain), 3.0);
    user->writeValue(outputAddress(1).child(Gain), -3.0);
    EXPECT_EQ(gui.curves, 0);
}

TEST_F(PcEqGuiTest, TheBandMenuSwitchesTheBands)
{
    user->writeValue(input(0).child(Eq, 0).child(Active), true);
    user->writeValue(input(0).child(Eq, 2).child(Active), true);
    PcEqTableModel model(user.get(), input(0));
    QTableView table;
    PcEqGui gui;
    PcHelper::prepareEqGui(&gui, &table, &model, user->presetDescription());

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), gui.mapToGlobal(QPoint(10, 10)));
    // sendEvent() returns once the event is handled, so the menu has to open without blocking and
    // be a descendant of the plot for findChild() to reach it.
    QApplication::sendEvent(&gui, &event);
    auto *menu = gui.findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QList<bool> checked;
    for (QAction *action : menu->actions()) {
        if (!action->isVisible())
            continue;
        texts << action->text();
        checked << action->isChecked();
    }
    EXPECT_EQ(texts, QStringList({"EQ 1", "EQ 2", "EQ 3"}));
    EXPECT_EQ(checked, QList<bool>({true, false, true}));
    // This position counts hidden actions too, unlike the texts gathered above. It has to be the
    // entry of EQ 2, the one band that is off.
    menu->actions().at(1)->trigger();
    EXPECT_TRUE(user->readValue(input(0).child(Eq, 1).child(Active)).toBool());
    menu->close();
}

TEST_F(PcEqGuiTest, PreparingTiesTableModelAndPlotTogether)
{
    PcEqTableModel model(user.get(), input(0));
    QTableView table;
    PcEqGui gui;
    PcHelper::prepareEqGui(&gui, &table, &model, user->presetDescription());

    auto *proxy = qobject_cast<TransposingProxyModel *>(table.model());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->sourceModel(), &model);
    // The cast selects QObject::parent() rather than the item model's parent(const QModelIndex &).
    // With the table as parent, the proxy is deleted along with it.
    EXPECT_EQ(static_cast<QObject *>(proxy)->parent(), &table);
    EXPECT_NE(qobject_cast<PcEqTableDelegate *>(table.itemDelegate()), nullptr);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(table.editTriggers(), QAbstractItemView::AllEditTriggers);
    EXPECT_TRUE(table.horizontalHeader()->isHidden());
    EXPECT_GE(table.verticalHeader()->width(), int(61 * QelGui::computeScalingFactor(&table)));
    EXPECT_TRUE(table.property("hasLeftHeader").toBool());
    EXPECT_TRUE(gui.liveUpdate);
    EXPECT_EQ(gui.axisScaleDiv(QwtPlot::yLeft).lowerBound(), -20);
    EXPECT_EQ(gui.axisScaleDiv(QwtPlot::yLeft).upperBound(), 20);

    // The band whose column the mouse enters is highlighted until the mouse leaves the table.
    emit table.entered(proxy->index(2, 1));
    // The proxy index was row 2, column 1. Bands are columns in the transposed table, so marker 1
    // is expected; a mix-up of row and column would give 2.
    ASSERT_NE(gui.currentMarkerOrNull(), nullptr);
    EXPECT_EQ(gui.currentMarkerOrNull()->id(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&table, &leave);
    EXPECT_EQ(gui.currentMarkerOrNull(), nullptr);

    // A band named by the delegate is highlighted; a marker hovered in the plot frames the band in the table.
    emit qobject_cast<PcEqTableDelegate *>(table.itemDelegate())->elementHovered(2);
    ASSERT_NE(gui.currentMarkerOrNull(), nullptr);
    EXPECT_EQ(gui.currentMarkerOrNull()->id(), 2);
    gui.setHighlightEq(-1);
    emit gui.eqHovered(1);
    // In the source model bands are rows, so the plot's band 1 arrives as row 1 although the table
    // draws it as a column.
    EXPECT_EQ(model.hoveredRow(), 1);
}

} // namespace

} // namespace test_pceqgui
