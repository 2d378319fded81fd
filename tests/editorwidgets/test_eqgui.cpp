/*
 * Drives EqGui with synthetic mouse, hover and menu events and compares the values in the table
 * model, the places of the markers and the curves drawn. Rows go into the preset, the model hands
 * them to the graph, and a drag writes back the other way: hover, press, moves, release. That
 * order matters, because a press takes the marker that was hovered before it. Expected curves come
 * from summedDb(), which computes the biquads apart from the graph. Markers sit on whole pixels,
 * so dragged positions are compared to within about a pixel, while values that must stay untouched
 * are compared as exact doubles.
 */
#include "algo/biquadfilter.h"
#include "editorwidgets/qualitymover.h"
#include "eqfixture.h"
#include "modelgui/curveplotcurve.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <functional>
#include <iterator>

namespace {

using BT = QelAlgo::BiquadFilter;

// Columns of the EQ table model, as cell() and model.index() take them after the row.
constexpr int Active = 0;
constexpr int Type = 1;
constexpr int Frequency = 2;
constexpr int Gain = 3;
constexpr int Quality = 4;

// 20 log10 |H| of the biquads at the graph's frequencies, summed.
std::vector<double> summedDb(const std::vector<EqRow> &rows, const QVector<double> &frequencies)
{
    std::vector<double> db(std::size_t(frequencies.size()), 0.0);
    for (const EqRow &row : rows) {
        if (!row.active)
            continue;
        // The filter takes frequency, type, quality, gain, whereas an EqRow lists type, frequency,
        // gain, quality; mind the order when adding a band.
        const BT band(row.frequency, BT::BiquadType(row.type), row.quality, row.gain, QelAlgo::SamplingMetaData());
        // Adding decibels stands for multiplying the responses of filters in series. valueAt()
        // takes angular frequency, so 1000 Hz goes in as about 6283 rad/s.
        for (int i = 0; i < frequencies.size(); ++i)
            db[std::size_t(i)] += 20.0 * std::log10(std::abs(band.valueAt(2.0 * M_PI * frequencies[i])));
    }
    return db;
}

void expectCurve(const CurvePlotCurve *curve, const std::vector<double> &expected)
{
    // The sizes have to match first, or the loop would ask the curve for points it doesn't have.
    // The margin of 1e-6 dB below leaves room for rounding in the sum.
    ASSERT_EQ(curve->dataSize(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(curve->sample(i).y(), expected[i], 1e-6) << "point " << i;
}

struct TypeCase
{
    int type;
    double drawnAt;
    // What the marker's gain() answers. It differs from the height for the passes: a LowPass12 is
    // drawn at -3 dB but reports -12.
    double reportedGain;
    // False for types whose quality a Control-drag must leave alone.
    bool hasQuality;
};

// The band's own gain is 6 dB in every case; passes sit at their corner, allpasses on the 0 dB line.
const TypeCase TypeCases[] = {
    {BT::LowPass6, -3.0, -6.0, false},   {BT::LowPass12, -3.0, -12.0, true}, {BT::HighPass6, -3.0, -6.0, false},
    {BT::HighPass12, -3.0, -12.0, true}, {BT::Bell, 6.0, 6.0, true},         {BT::LowShelf6, 6.0, 6.0, false},
    {BT::LowShelf12, 6.0, 6.0, true},    {BT::HighShelf6, 6.0, 6.0, false},  {BT::HighShelf12, 6.0, 6.0, true},
    {BT::Allpass6, 0.0, 0.0, false},     {BT::Allpass12, 0.0, 0.0, true},
};

// WithParamInterface adds the parameter to a fixture that plain TEST_F tests use as well, so one
// set of helpers serves both.
class EqGuiTypeTest : public EqGuiFixture, public testing::WithParamInterface<TypeCase>
{
};

TEST_P(EqGuiTypeTest, MarkerHeightAndReportedGain)
{
    const TypeCase c = GetParam();
    showGraph({{c.type, 1000.0, 6.0, 2.0}});
    EqMarker *m = marker(0);
    ASSERT_TRUE(m->isVisible());
    EXPECT_EQ(m->type(), c.type);
    EXPECT_EQ(m->centre(), canvasPoint(1000.0, c.drawnAt));
    // Bells and shelves take this branch, their gain being read from the marker's pixel. Passes
    // and allpasses report a fixed number and are compared exactly; the test for 0.0 sends the
    // allpasses there, as their height and gain are equal too.
    if (c.drawnAt == c.reportedGain && c.drawnAt != 0.0) {
        // Read back from the marker's place: within a pixel of the band's gain.
        const double dbPerPixel = std::abs(gui->invTransform(QwtPlot::yLeft, 0) - gui->invTransform(QwtPlot::yLeft, 1));
        EXPECT_NEAR(m->gain(), c.reportedGain, dbPerPixel + 0.05);
    } else {
        EXPECT_DOUBLE_EQ(m->gain(), c.reportedGain);
    }
    EXPECT_LE(std::abs(gui->transform(QwtPlot::xBottom, m->freq()) - gui->transform(QwtPlot::xBottom, 1000.0)), 1.0);
}

TEST_P(EqGuiTypeTest, QualityDragFiftyPixelsUpMultipliesQByE)
{
    const TypeCase c = GetParam();
    showGraph({{c.type, 1000.0, 6.0, 2.0}});
    qualityDrag(marker(0), 50);
    // Fifty pixels up multiply the quality by e and the result is rounded to a tenth: 2.0 *
    // 2.71828 is 5.4366, 20 * e rounds to 54, and the cell reads 5.4. Types without a quality keep
    // 2.0.
    EXPECT_DOUBLE_EQ(cell(0, Quality), c.hasQuality ? qRound(20.0 * std::exp(1.0)) * 0.1 : 2.0);
    // A quality drag leaves frequency and gain alone.
    EXPECT_DOUBLE_EQ(cell(0, Frequency), 1000.0);
    EXPECT_DOUBLE_EQ(cell(0, Gain), 6.0);
}

INSTANTIATE_TEST_SUITE_P(EveryEqType, EqGuiTypeTest, testing::ValuesIn(TypeCases));

TEST_F(EqGuiFixture, QualityIsClampedAtBothEnds)
{
    // By the same rule 500 dragged up 400 pixels would become 500 * e^8, about 1.5 million, and
    // stops at 1000; 0.2 dragged down as far stops at 0.1. A drag of 0 pixels keeps 1.0, and 50
    // pixels down give 1 / e, 0.37, rounded to 0.4.
    const struct
    {
        double q0;
        int pixelsUp;
        double expected;
    } cases[] = {{500.0, 400, 1000.0}, {0.2, -400, 0.1}, {1.0, 0, 1.0}, {1.0, -50, 0.4}};
    for (const auto &c : cases) {
        showGraph({{BT::Bell, 1000.0, 0.0, c.q0}});
        qualityDrag(marker(0), c.pixelsUp);
        EXPECT_NEAR(cell(0, Quality), c.expected, 1e-9) << "from " << c.q0 << " by " << c.pixelsUp << " px";
    }
}

TEST_F(EqGuiFixture, DraggingLowPass12WritesWholeHertzAndFixedGain)
{
    showGraph({{BT::LowPass12, 1000.0, 0.0, 0.7}});
    EqMarker *m = marker(0);
    hover(m);
    // The height of 10 dB has no say for a low-pass: the checks below expect the frequency of this
    // place but a gain of -12.
    const QPoint target = canvasPoint(3000.0, 10.0);
    mouse(QEvent::MouseButtonPress, m->centre());
    mouse(QEvent::MouseMove, target);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    mouse(QEvent::MouseButtonRelease, target);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    const double written = cell(0, Frequency);
    EXPECT_EQ(written, std::round(written));
    EXPECT_LE(std::abs(gui->transform(QwtPlot::xBottom, written) - target.x()), 1.0);
    EXPECT_DOUBLE_EQ(cell(0, Gain), -12.0);
    // Released at 10 dB, the marker has gone back to the -3 dB line at the frequency that was
    // written.
    EXPECT_EQ(m->centre().y(), canvasPoint(written, -3.0).y());
}

TEST_F(EqGuiFixture, DraggingBellWritesItsPositionAndIgnoresMovesOffTheCanvas)
{
    showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
    EqMarker *m = marker(0);
    hover(m);
    const QPoint target = canvasPoint(200.0, 7.5);
    mouse(QEvent::MouseButtonPress, m->centre());
    mouse(QEvent::MouseMove, target);
    // Lies 40 pixels below the canvas and has to be ignored; the release then comes at the earlier
    // target again.
    mouse(QEvent::MouseMove, QPoint(target.x(), gui->canvas()->height() + 40));
    mouse(QEvent::MouseButtonRelease, target);
    EXPECT_LE(std::abs(gui->transform(QwtPlot::xBottom, cell(0, Frequency)) - target.x()), 1.0);
    // Rounding to a tenth of a dB can shift the value by up to 0.05; the 1e-9 covers
    // floating-point error.
    EXPECT_NEAR(cell(0, Gain), gui->invTransform(QwtPlot::yLeft, target.y()), 0.05 + 1e-9);
}

// The canvas reaches a little beyond the axes' ends, and a plot's gain axis may be wider than a band's gain: a band
// dragged to the canvas's edge must still hold values the amplifier takes.
struct EdgeCase
{
    const char *name;
    double gainScale;
    // Fractions of the canvas, here and in yAt: 0 is the left or top edge, 1 the right or bottom
    // one.
    double xAt;
    double yAt;
};

const EdgeCase EdgeCases[] = {
    {"left top", 20.0, 0.0, 0.0},     {"left bottom", 20.0, 0.0, 1.0},    {"right top", 20.0, 1.0, 0.0},
    {"right bottom", 20.0, 1.0, 1.0}, {"wide axis top", 150.0, 0.5, 0.0}, {"wide axis bottom", 150.0, 0.5, 1.0},
};

class EqGuiEdgeTest : public EqGuiFixture, public testing::WithParamInterface<EdgeCase>
{
};

TEST_P(EqGuiEdgeTest, ABandDraggedToTheCanvasEdgeStaysWithinItsRanges)
{
    const EdgeCase c = GetParam();
    showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
    gui->setGainScale(-c.gainScale, c.gainScale);
    EqMarker *m = marker(0);
    hover(m);
    const QSize canvas = gui->canvas()->size();
    // One less than the size is the last pixel still on the canvas; one further would be outside,
    // where moves are ignored. A canvas 700 pixels wide gives 0 and 699 for its two ends.
    const QPoint target(qRound(c.xAt * (canvas.width() - 1)), qRound(c.yAt * (canvas.height() - 1)));
    mouse(QEvent::MouseButtonPress, m->centre());
    mouse(QEvent::MouseMove, target);
    mouse(QEvent::MouseButtonRelease, target);
    // The limits are read from the preset's descriptions, so the check follows them if they
    // change.
    for (const auto &[column, tag] : {std::make_pair(Frequency, "frequency"), std::make_pair(Gain, "gain")}) {
        const TreeItemDescription *description = preset.itemDescriptionByTag(QLatin1String(tag));
        EXPECT_GE(cell(0, column), description->min()) << tag;
        EXPECT_LE(cell(0, column), description->max()) << tag;
    }
    // The drag did reach the edge: the band moved away from where it was.
    EXPECT_NE(cell(0, Frequency), 1000.0);
}

INSTANTIATE_TEST_SUITE_P(CanvasEdges, EqGuiEdgeTest, testing::ValuesIn(EdgeCases),
                         [](const testing::TestParamInfo<EdgeCase> &info) {
                             QString name = QString::fromLatin1(info.param.name);
                             // gtest allows letters, digits and underscores in parameter names, so
                             // "left top" becomes "lefttop".
                             name.remove(QLatin1Char(' '));
                             return name.toStdString();
                         });

// A real press lands on the marker's label, which passes it (and the moves it grabs) on to the graph.
TEST_F(EqGuiFixture, DragStartedOnTheMarkerLabelMovesTheBand)
{
    showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
    EqMarker *m = marker(0);
    hover(m);
    const QPoint target = canvasPoint(300.0, -6.0);
    // Translates a canvas position into the marker's own coordinates before sending. pos() is read
    // anew on each call, because the marker travels with the drag and an offset taken at the start
    // would soon be wrong.
    const auto send = [m](QEvent::Type type, const QPoint &canvasPos) {
        const QPoint local = canvasPos - m->pos();
        // The buttons held after the event: none once the left one is released. A move has no
        // button as its cause, but still lists the left one as held.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, m->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(m, &event);
    };
    send(QEvent::MouseButtonPress, m->centre());
    send(QEvent::MouseMove, target);
    send(QEvent::MouseButtonRelease, target);
    EXPECT_LE(std::abs(gui->transform(QwtPlot::xBottom, cell(0, Frequency)) - target.x()), 1.0);
    EXPECT_NEAR(cell(0, Gain), -6.0,
                std::abs(gui->invTransform(QwtPlot::yLeft, 0) - gui->invTransform(QwtPlot::yLeft, 1)) + 0.05);
}

// A marker sits on the pixel nearest its band, so its place reads back only roughly: a click that does not move it
// must leave the band's typed values, and a Control-click its quality, as they are.
TEST_F(EqGuiFixture, ClickOnAMarkerWithoutMovingItKeepsTheBand)
{
    // The odd values would give away a rewrite: 47.5 Hz doesn't survive rounding to whole hertz,
    // nor does a quality of 2.33 or 0.7075 survive rounding to tenths.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        EqRow row;
    } cases[] = {
        {Qt::NoModifier, {BT::Bell, 1000.0, 3.0, 0.75}},
        {Qt::NoModifier, {BT::HighShelf12, 47.5, -7.3, 2.33}},
        {Qt::ControlModifier, {BT::Bell, 1000.0, 3.0, 0.75}},
        {Qt::ControlModifier, {BT::LowPass12, 12345.5, -12.0, 0.7075}},
    };
    for (const auto &c : cases) {
        showGraph({c.row});
        // Connected after showGraph(), so that setting up the rows isn't counted.
        QSignalSpy writes(&preset, &DevicePreset::valueChanged);
        EqMarker *m = marker(0);
        hover(m);
        mouse(QEvent::MouseButtonPress, m->centre(), c.modifiers);
        mouse(QEvent::MouseButtonRelease, m->centre(), c.modifiers);
        EXPECT_EQ(writes.count(), 0) << c.row.frequency << " " << c.modifiers;
        EXPECT_DOUBLE_EQ(cell(0, Frequency), c.row.frequency);
        EXPECT_DOUBLE_EQ(cell(0, Gain), c.row.gain);
        EXPECT_DOUBLE_EQ(cell(0, Quality), c.row.quality);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(EqGuiFixture, PressWithoutHoveredMarkerDoesNothing)
{
    showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
    // No hover comes first, so although the press falls on the marker's centre there is no marker
    // to take, and the moves after it drag nothing.
    mouse(QEvent::MouseButtonPress, marker(0)->centre());
    mouse(QEvent::MouseMove, canvasPoint(5000.0, 10.0));
    mouse(QEvent::MouseButtonRelease, canvasPoint(5000.0, 10.0));
    EXPECT_DOUBLE_EQ(cell(0, Frequency), 1000.0);
}

TEST_F(EqGuiFixture, LiveUpdateDecidesWhenDragsWrite)
{
    for (const bool live : {false, true}) {
        showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
        gui->liveUpdate = live;
        const TreeItemAddress frequency = eq(0, "frequency");
        int writes = 0;
        const QMetaObject::Connection counter
            = QObject::connect(&preset, &DevicePreset::valueChanged,
                               [&](const TreeItemAddress &address) { writes += address == frequency; });
        EqMarker *m = marker(0);
        hover(m);
        mouse(QEvent::MouseButtonPress, m->centre());
        for (const double hz : {300.0, 500.0, 2000.0})
            mouse(QEvent::MouseMove, canvasPoint(hz, 0.0));
        EXPECT_EQ(writes, live ? 3 : 0) << "live " << live;
        // Released where the last move was. With live updates the value is already written, so the
        // count stays at 3; without them this is the one write.
        mouse(QEvent::MouseButtonRelease, canvasPoint(2000.0, 0.0));
        EXPECT_EQ(writes, live ? 3 : 1) << "live " << live;
        // The lambda refers to variables of this pass of the loop, while the preset outlives it,
        // so the connection has to go before they do.
        QObject::disconnect(counter);
    }
}

// A drag belongs to the band it was started on: when the rows are replaced under it (the next preset loaded once the
// left one is written back, the amplifier's preset downloaded again, the band list rebuilt), neither its further
// moves nor its release write into the rows that took their place.
TEST_F(EqGuiFixture, ADragWhoseRowsWereReplacedWritesNothingIntoTheNewRows)
{
    const EqRow replacement {BT::Bell, 5000.0, 4.0, 2.0};
    // Two ways to swap the rows: a copied preset state with the same number of rows, and a band
    // list set up anew. In the first the row count gives nothing away.
    const std::function<void()> replacements[] = {
        [&] {
            const std::unique_ptr<DevicePreset> next(preset.clone());
            TreeItem *band = next->itemForAddress(channel())->child(QStringLiteral("eq"), 0);
            band->setChildDataFromVariant(QStringLiteral("frequency"), replacement.frequency);
            band->setChildDataFromVariant(QStringLiteral("gain"), replacement.gain);
            band->setChildDataFromVariant(QStringLiteral("quality"), replacement.quality);
            preset.copyStateFrom(*next);
        },
        [&] { setRows({replacement}); },
    };
    for (const bool live : {false, true}) {
        // Without a modifier the drag moves the band, with Control it changes the quality; both
        // kinds have to be dropped.
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            for (std::size_t kind = 0; kind < std::size(replacements); ++kind) {
                showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
                gui->liveUpdate = live;
                EqMarker *m = marker(0);
                hover(m);
                mouse(QEvent::MouseButtonPress, m->centre(), modifiers);
                // The extra 50 pixels up give the Control-drag a clear change of quality that
                // could end up in the new row.
                mouse(QEvent::MouseMove, canvasPoint(300.0, 6.0) - QPoint(0, 50), modifiers);
                replacements[kind]();
                QApplication::processEvents();
                mouse(QEvent::MouseMove, canvasPoint(2000.0, -6.0), modifiers);
                mouse(QEvent::MouseButtonRelease, canvasPoint(2000.0, -6.0), modifiers);
                const auto context = [&] {
                    return testing::Message()
                        << "live " << live << ", modifiers " << int(modifiers) << ", kind " << kind;
                };
                EXPECT_DOUBLE_EQ(cell(0, Frequency), replacement.frequency) << context();
                EXPECT_DOUBLE_EQ(cell(0, Gain), replacement.gain) << context();
                EXPECT_DOUBLE_EQ(cell(0, Quality), replacement.quality) << context();
                EXPECT_EQ(QApplication::overrideCursor(), nullptr) << context();
                // Clears what a failed check leaves behind, so that one bad combination doesn't
                // fail the ones after it.
                while (QApplication::overrideCursor())
                    QApplication::restoreOverrideCursor();
            }
        }
    }
}

// A right press during a drag opens a menu (the marker's, or the controller's over the plot), and the open menu takes
// the left button's release: the drag ends with the press, as the release would have ended it, rather than going on
// with no button held, its cursor over the whole application and its marker taken along by the next click.
TEST_F(EqGuiFixture, AMenuOpenedDuringADragEndsItAsTheReleaseWould)
{
    for (const bool live : {false, true}) {
        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            const auto context
                = [&] { return testing::Message() << "live " << live << ", modifiers " << int(modifiers); };
            showGraph({{BT::Bell, 1000.0, 0.0, 1.0}, {BT::Bell, 5000.0, 3.0, 2.0}});
            gui->liveUpdate = live;
            EqMarker *m = marker(0);
            hover(m);
            const QPoint target = canvasPoint(300.0, 6.0);
            mouse(QEvent::MouseButtonPress, m->centre(), modifiers);
            mouse(QEvent::MouseMove, target, modifiers);

            // The left button is still down, so the event names the right one as its cause and
            // both as held.
            QMouseEvent rightPress(QEvent::MouseButtonPress, target, gui->canvas()->mapToGlobal(target),
                                   Qt::RightButton, Qt::LeftButton | Qt::RightButton, modifiers);
            QApplication::sendEvent(gui->canvas(), &rightPress);
            // Queued before the menu opens: the menu runs its own event loop, in which this closes
            // it. Otherwise sendEvent() below wouldn't return.
            QTimer::singleShot(0, gui.get(), [] {
                if (QWidget *menu = QApplication::activePopupWidget())
                    menu->close();
            });
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, m->relativeCentre(),
                                        m->mapToGlobal(m->relativeCentre()));
            QApplication::sendEvent(m, &menuEvent);
            // The menu took the left button's release.
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << context();
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();

            // What the ended drag has left in the band; the later click and move are measured
            // against it.
            const double frequency = cell(0, Frequency);
            const double gain = cell(0, Gain);
            const double quality = cell(0, Quality);
            // The target lies above the 0 dB start, so a Control-drag raises the quality above 1
            // and keeps the frequency, while a plain drag lands at the target and keeps the
            // quality.
            if (modifiers == Qt::ControlModifier) {
                EXPECT_DOUBLE_EQ(frequency, 1000.0) << context();
                EXPECT_GT(quality, 1.0) << context();
            } else {
                EXPECT_LE(std::abs(gui->transform(QwtPlot::xBottom, frequency) - target.x()), 1.0) << context();
                EXPECT_DOUBLE_EQ(quality, 1.0) << context();
            }

            // The next click and move elsewhere on the plot leave every band alone.
            leave(m);
            const QPoint elsewhere = canvasPoint(8000.0, -15.0);
            mouse(QEvent::MouseButtonPress, canvasPoint(100.0, -15.0));
            mouse(QEvent::MouseMove, elsewhere);
            mouse(QEvent::MouseButtonRelease, elsewhere);
            EXPECT_DOUBLE_EQ(cell(0, Frequency), frequency) << context();
            EXPECT_DOUBLE_EQ(cell(0, Gain), gain) << context();
            EXPECT_DOUBLE_EQ(cell(0, Quality), quality) << context();
            EXPECT_DOUBLE_EQ(cell(1, Frequency), 5000.0) << context();
            EXPECT_EQ(QApplication::overrideCursor(), nullptr) << context();
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
        }
    }
}

// A band stays highlighted from its table while one of its fields is being edited, also once Tab has taken the edit
// there with the pointer resting on the plot: a press on the plot takes the marker under the pointer, or none.
TEST_F(EqGuiFixture, APressTakesTheMarkerUnderThePointerNotTheOneHighlightedFromTheTable)
{
    const struct
    {
        int pressed; // the hovered marker pressed, or -1 for the plot beside the markers
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {2, Qt::NoModifier},
        {2, Qt::ControlModifier},
        {-1, Qt::NoModifier},
        {-1, Qt::ControlModifier},
    };
    const std::vector<EqRow> rows {
        {BT::Bell, 100.0, 6.0, 1.0}, {BT::Bell, 1000.0, -6.0, 1.0}, {BT::Bell, 5000.0, 3.0, 2.0}};
    for (const auto &c : cases) {
        const auto context
            = [&] { return testing::Message() << "pressed " << c.pressed << ", modifiers " << int(c.modifiers); };
        showGraph(rows);
        // Highlights band 0 as the table would. In none of the cases may that band be the one that
        // changes.
        gui->setHighlightEq(0);
        // An empty spot of the plot, away from the three markers, for the cases that press beside
        // them.
        QPoint start = canvasPoint(300.0, -15.0);
        if (c.pressed >= 0) {
            hover(marker(c.pressed));
            start = marker(c.pressed)->centre();
        }
        // Left and up at once, so that a plain drag shows in the frequency and a Control-drag in
        // the quality.
        const QPoint target = start + QPoint(-60, -60);
        mouse(QEvent::MouseButtonPress, start, c.modifiers);
        mouse(QEvent::MouseMove, target, c.modifiers);
        mouse(QEvent::MouseButtonRelease, target, c.modifiers);

        for (int row = 0; row < int(rows.size()); ++row) {
            // With pressed at -1 no row matches, and the loop asks of all three that they stay as
            // they were.
            const bool moves = row == c.pressed;
            const bool qualityDrag = c.modifiers == Qt::ControlModifier;
            if (moves && !qualityDrag)
                EXPECT_LE(std::abs(gui->transform(QwtPlot::xBottom, cell(row, Frequency)) - target.x()), 1.0)
                    << context() << ", row " << row;
            else
                EXPECT_DOUBLE_EQ(cell(row, Frequency), rows[std::size_t(row)].frequency)
                    << context() << ", row " << row;
            if (moves && qualityDrag)
                EXPECT_GT(cell(row, Quality), rows[std::size_t(row)].quality) << context() << ", row " << row;
            else
                EXPECT_DOUBLE_EQ(cell(row, Quality), rows[std::size_t(row)].quality) << context() << ", row " << row;
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << context();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
}

TEST_F(EqGuiFixture, TwentyMarkersButEveryActiveBandInTheMainCurve)
{
    std::vector<EqRow> rows;
    // Goes through the 11 types more than twice, from 30 Hz to about 16.3 kHz (30 * 1.3^24), with
    // gains from -3 to 3 dB. Band 4 is the inactive one.
    for (int i = 0; i < 25; ++i)
        rows.push_back({i % 11, 30.0 * std::pow(1.3, i), (i % 7) - 3.0, 0.5 + 0.1 * i, i != 4});
    showGraph(rows);
    ASSERT_EQ(model.rowCount(), 25);
    int visible = 0;
    for (EqMarker *m : gui->markers())
        visible += m->isVisible();
    EXPECT_EQ(gui->markers().size(), 20u);
    // The 20 markers stand for bands 0 to 19, less the inactive band 4. Bands 20 to 24 have none,
    // yet the sum expected below takes them in.
    EXPECT_EQ(visible, 19);
    EXPECT_FALSE(marker(4)->isVisible());
    expectCurve(gui->mainCurve(), summedDb(rows, gui->frequencies()));
}

// An image from a damaged or newer device may name an EQ type beyond the list (the device field holds 0 to 15): the
// band has no response to draw, and the graph shows the others.
TEST_F(EqGuiFixture, BandOfAnUnknownTypeIsLeftOutOfTheCurves)
{
    const EqRow bell {BT::Bell, 300.0, 6.0, 1.0};
    const EqRow shelf {BT::HighShelf12, 5000.0, -4.0, 0.7};
    showGraph({bell, {13, 1000.0, 3.0, 2.0}, shelf});
    ASSERT_EQ(model.rowCount(), 3);
    expectCurve(gui->mainCurve(), summedDb({bell, shelf}, gui->frequencies()));

    // With no response there is no highlight curve to show, even under the pointer. Hovering a
    // known band right after shows that the curve itself still works.
    hover(marker(1));
    EXPECT_FALSE(gui->highlightCurve()->isVisible());
    leave(marker(1));
    hover(marker(0));
    EXPECT_TRUE(gui->highlightCurve()->isVisible());
}

TEST_F(EqGuiFixture, BandActionsFollowTheModel)
{
    const std::vector<EqRow> rows {
        {BT::Bell, 100.0, 6.0, 1.0}, {BT::Bell, 1000.0, -6.0, 1.0, false}, {BT::Bell, 5000.0, 3.0, 2.0}};
    showGraph(rows);
    QSignalSpy writes(&preset, &DevicePreset::valueChanged);
    gui->updateActions();
    const QList<QAction *> &actions = gui->bandActions();
    ASSERT_EQ(actions.size(), 20);
    EXPECT_EQ(actions[2]->text(), QStringLiteral("EQ 3"));
    for (int n = 0; n < actions.size(); ++n) {
        // There are as many actions as markers, and those beyond the model's rows are hidden.
        EXPECT_EQ(actions[n]->isVisible(), n < 3) << n;
        if (n < 3) {
            EXPECT_EQ(actions[n]->isChecked(), rows[std::size_t(n)].active) << n;
        }
    }
    // Setting the check marks from the model mustn't come back as writes to the preset.
    EXPECT_EQ(writes.count(), 0);

    // Band 1 was inactive from the start, so with band 0 off just band 2 is left in the expected
    // sum.
    actions[0]->toggle();
    EXPECT_FALSE(model.isRowActive(0));
    EXPECT_FALSE(marker(0)->isVisible());
    expectCurve(gui->mainCurve(), summedDb({rows[2]}, gui->frequencies()));
}

TEST_F(EqGuiFixture, TypeMenuWritesTheType)
{
    showGraph({{BT::LowShelf6, 1000.0, 3.0, 1.0}});
    QActionGroup *types = marker(0)->typeGroup();
    // One action per type, in the order of the type numbers, which is why a type can serve as
    // index below.
    ASSERT_EQ(types->actions().size(), 11);
    EXPECT_TRUE(types->actions()[BT::LowShelf6]->isChecked());
    types->actions()[BT::Bell]->trigger();
    EXPECT_EQ(int(cell(0, Type)), int(BT::Bell));
    EXPECT_EQ(marker(0)->type(), int(BT::Bell));
    EXPECT_TRUE(types->actions()[BT::Bell]->isChecked());
}

// The menu offers the band's own type checked; choosing it again changes nothing that sounds, so nothing is written
// (an output's FIR is designed anew on every write of an active band).
TEST_F(EqGuiFixture, ChoosingTheBandsOwnTypeInTheMenuWritesNothing)
{
    showGraph({{BT::LowShelf6, 1000.0, 3.0, 1.0}});
    QSignalSpy edits(&model, &EqTableModel::eqEffectivelyChanged);
    QActionGroup *types = marker(0)->typeGroup();
    types->actions()[BT::LowShelf6]->trigger();
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(int(cell(0, Type)), int(BT::LowShelf6));
    // Another type does count, which shows that the zero above comes from the choice and not from
    // a signal that isn't sent.
    types->actions()[BT::HighShelf6]->trigger();
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(int(cell(0, Type)), int(BT::HighShelf6));
}

TEST_F(EqGuiFixture, MarkerMenuOffersTheBandSwitchAndTheTypes)
{
    showGraph({{BT::HighShelf6, 1000.0, 3.0, 1.0}, {BT::Bell, 300.0, 3.0, 1.0}});
    // Read while the menu is open: its separator belongs to the menu and goes with it.
    struct Shown
    {
        // Later compared as a pointer and not followed, so it does no harm that the menu has
        // closed by then.
        QAction *action;
        bool separator;
        bool checked;
        QString text;
    };
    QList<Shown> shown;
    // sendEvent() below returns once the menu has closed, so reading and closing it are queued
    // first.
    QTimer::singleShot(0, gui.get(), [&shown] {
        QWidget *menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions())
            shown.append({action, action->isSeparator(), action->isChecked(), action->text()});
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, marker(1)->relativeCentre(),
                            marker(1)->mapToGlobal(marker(1)->relativeCentre()));
    QApplication::sendEvent(marker(1), &event);

    // The band's switch, the separator and 11 types; type t therefore stands at 2 + t.
    ASSERT_EQ(shown.size(), 13);
    EXPECT_EQ(shown[0].action, gui->bandActions()[1]);
    EXPECT_TRUE(shown[0].checked);
    EXPECT_TRUE(shown[1].separator);
    EXPECT_EQ(shown[2 + BT::Bell].text, QStringLiteral("Bell"));
    EXPECT_TRUE(shown[2 + BT::Bell].checked);
    EXPECT_FALSE(shown[2 + BT::HighShelf6].checked);
}

// A marker's menu offers its band's switch and types: once the rows are replaced while it is open (the next preset
// loaded, the band list rebuilt), it closes, so that no choice lands on the band that took the row.
TEST_F(EqGuiFixture, MarkerMenuClosesWhenItsRowsAreReplaced)
{
    const EqRow replacement {BT::HighShelf12, 5000.0, 4.0, 2.0};
    const std::function<void()> replacements[] = {
        [&] {
            const std::unique_ptr<DevicePreset> next(preset.clone());
            TreeItem *band = next->itemForAddress(channel())->child(QStringLiteral("eq"), 0);
            band->setChildDataFromBinaryImported(QStringLiteral("eqtype"), replacement.type);
            band->setChildDataFromVariant(QStringLiteral("frequency"), replacement.frequency);
            preset.copyStateFrom(*next);
        },
        [&] { setRows({replacement}); },
    };
    // Entry 0 switches the band, entries from 2 on are its types.
    for (const int entry : {0, 2 + int(BT::Bell)}) {
        for (std::size_t kind = 0; kind < std::size(replacements); ++kind) {
            showGraph({{BT::LowShelf6, 1000.0, 3.0, 1.0}});
            // Starts as true so that a callback that doesn't run counts as a failure.
            bool stillOpen = true;
            QTimer::singleShot(0, gui.get(), [&] {
                replacements[kind]();
                QWidget *menu = QApplication::activePopupWidget();
                stillOpen = menu != nullptr;
                if (!menu)
                    return;
                // The user's choice in the menu that stayed open.
                menu->actions().at(entry)->trigger();
                menu->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, marker(0)->relativeCentre(),
                                    marker(0)->mapToGlobal(marker(0)->relativeCentre()));
            QApplication::sendEvent(marker(0), &event);
            EXPECT_FALSE(stillOpen) << "entry " << entry << ", kind " << kind;
            // A choice made in a menu that stayed open would show here as a changed type for entry
            // 2 + Bell, or in the next check as a band switched off for entry 0.
            EXPECT_EQ(int(cell(0, Type)), replacement.type) << "entry " << entry << ", kind " << kind;
            EXPECT_TRUE(model.isRowActive(0)) << "entry " << entry << ", kind " << kind;
        }
    }
}

TEST_F(EqGuiFixture, HighlightFromOutsideHoldsBackHoverSignals)
{
    showGraph({{BT::Bell, 100.0, 6.0, 1.0}, {BT::Bell, 1000.0, -6.0, 1.0}, {BT::Bell, 5000.0, 3.0, 2.0}});
    QSignalSpy hovered(gui.get(), &EqGui::eqHovered);
    gui->setHighlightEq(1);
    EXPECT_TRUE(gui->highlightCurve()->isVisible());
    // The expected curve uses the marker's own frequency and gain, which are read back from its
    // place, and not the exact 1000 Hz and -6 dB of the row.
    expectCurve(gui->highlightCurve(),
                summedDb({{BT::Bell, double(marker(1)->freq()), marker(1)->gain(), 1.0}}, gui->frequencies()));
    // The pointer passes over another marker while the highlight is held from outside; neither
    // entering nor leaving may send eqHovered.
    hover(marker(0));
    leave(marker(0));
    EXPECT_EQ(hovered.count(), 0);

    // -1 gives up the highlight, after which hovering reports the band and leaving reports -1.
    gui->setHighlightEq(-1);
    EXPECT_FALSE(gui->highlightCurve()->isVisible());
    hover(marker(2));
    ASSERT_EQ(hovered.count(), 1);
    EXPECT_EQ(hovered.at(0).at(0).toInt(), 2);
    EXPECT_TRUE(gui->highlightCurve()->isVisible());
    leave(marker(2));
    ASSERT_EQ(hovered.count(), 2);
    EXPECT_EQ(hovered.at(1).at(0).toInt(), -1);
    EXPECT_FALSE(gui->highlightCurve()->isVisible());
}

TEST_F(EqGuiFixture, HiddenGraphHidesMarkersAndCurvesAndRestoresThem)
{
    showGraph({{BT::Bell, 100.0, 6.0, 1.0}, {BT::Bell, 1000.0, -6.0, 1.0, false}});
    hover(marker(0));
    gui->setEqGuiVisible(false);
    EXPECT_FALSE(marker(0)->isVisible());
    EXPECT_FALSE(gui->mainCurve()->isVisible());
    EXPECT_FALSE(gui->highlightCurve()->isVisible());

    // Written while the graph is hidden; the second marker has to be there when it comes back.
    preset.writeValue(eq(1, "active"), true);
    gui->setEqGuiVisible(true);
    EXPECT_TRUE(marker(0)->isVisible());
    EXPECT_TRUE(marker(1)->isVisible());
    EXPECT_TRUE(gui->mainCurve()->isVisible());
    // The pointer hasn't left marker 0, so its highlight returns as well.
    EXPECT_TRUE(gui->highlightCurve()->isVisible());
}

TEST_F(EqGuiFixture, HighlightCurveFollowsADragBeforeTheModelIsWritten)
{
    showGraph({{BT::Bell, 1000.0, 0.0, 1.0}});
    EqMarker *m = marker(0);
    hover(m);
    mouse(QEvent::MouseButtonPress, m->centre());
    mouse(QEvent::MouseMove, canvasPoint(4000.0, 9.0));
    // The model still has the old frequency, so the highlight curve has to follow the marker
    // instead.
    EXPECT_DOUBLE_EQ(cell(0, Frequency), 1000.0);
    expectCurve(gui->highlightCurve(), summedDb({{BT::Bell, double(m->freq()), m->gain(), 1.0}}, gui->frequencies()));
    mouse(QEvent::MouseButtonRelease, canvasPoint(4000.0, 9.0));
}

// The plot's scales and canvas change without a resize of the plot: the designer's spectrum moves the EQ layer to
// its right axis after binding it, sets that axis from its level limits, and shows axes that narrow the canvas.
struct PlacementCase
{
    const char *name;
    std::function<void(EqGui &)> change;
};

// In the first case the bands move to the right axis, from -40 to 10, where 6 dB lies 46/50 or 92
// % of the way up. In the last one they stay on the left axis, and the right one is there for its
// wide labels, which take room from the canvas.
const PlacementCase PlacementCases[] = {
    {"OtherYAxis",
     [](EqGui &gui) {
         gui.enableAxis(QwtPlot::yRight);
         gui.setAxisScale(QwtPlot::yRight, -40.0, 10.0);
         gui.setYAxis(QwtPlot::yRight);
         gui.replot();
     }},
    {"WiderGainRange",
     [](EqGui &gui) {
         gui.setAxisScale(QwtPlot::yLeft, -100.0, 100.0);
         gui.replot();
     }},
    {"NarrowerCanvas",
     [](EqGui &gui) {
         gui.enableAxis(QwtPlot::yRight);
         gui.setAxisScale(QwtPlot::yRight, -1000.0, 1000.0);
         gui.replot();
     }},
};

// gtest finds this by the parameter's type and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const PlacementCase &c, std::ostream *os)
{
    *os << c.name;
}

class EqGuiPlacementTest : public EqGuiFixture, public testing::WithParamInterface<PlacementCase>
{
};

TEST_P(EqGuiPlacementTest, MarkersStayOnTheirBandsWhenScalesOrCanvasChange)
{
    showGraph({{BT::Bell, 1000.0, 6.0, 1.0}});
    GetParam().change(*gui);
    QApplication::processEvents();
    EqMarker *m = marker(0);
    // yAxis() and not yLeft, because one case moves the bands to the right axis. Cutting the
    // coordinates to int can cost a pixel, hence the distance of 1 allowed below.
    const QPoint expected(int(gui->transform(QwtPlot::xBottom, 1000.0)), int(gui->transform(gui->yAxis(), 6.0)));
    EXPECT_LE((m->centre() - expected).manhattanLength(), 1) << m->centre().x() << "," << m->centre().y();

    // Dragged sideways only, the band keeps its gain.
    hover(m);
    const QPoint target = m->centre() + QPoint(60, 0);
    mouse(QEvent::MouseButtonPress, m->centre());
    mouse(QEvent::MouseMove, target);
    mouse(QEvent::MouseButtonRelease, target);
    EXPECT_GT(cell(0, Frequency), 1000.0);
    // Half a dB leaves room for the pixel the gain is read from; with the gain axis from -100 to
    // 100, one pixel spans 200 dB divided by the canvas height.
    EXPECT_NEAR(cell(0, Gain), 6.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Changes, EqGuiPlacementTest, testing::ValuesIn(PlacementCases),
                         [](const testing::TestParamInfo<PlacementCase> &info) { return info.param.name; });

// Counts redraws of the main curve and multiplies a fixed band into it.
class ExtraFilterGui : public EqGui
{
public:
    int updates = 0;

protected:
    // Makes a new filter on each call and keeps no pointer to it, so whoever calls has to delete
    // it.
    QelAlgo::Filter *buildExtraFilter() override
    {
        return new BT(2000.0, BT::HighShelf12, 0.7, -4.0, QelAlgo::SamplingMetaData());
    }
    void onMainCurveUpdated() override { ++updates; }
};

TEST_F(EqGuiFixture, SubclassFilterEntersTheMainCurveAndOwnWritesRedrawOnce)
{
    setRows({{BT::Bell, 500.0, 5.0, 1.0}});
    model.setAddress(&preset, channel());
    // Set up by hand, since the graph under test is the subclass; the rows and the model are still
    // those of the fixture.
    ExtraFilterGui graph;
    graph.resize(800, 500);
    graph.setGainScale(-20.0, 20.0);
    graph.show();
    QApplication::processEvents();
    graph.init(&model, preset.itemDescriptionByTag(QStringLiteral("eqtype"))->valueList());
    expectCurve(graph.mainCurve(),
                summedDb({{BT::Bell, 500.0, 5.0, 1.0}, {BT::HighShelf12, 2000.0, -4.0, 0.7}}, graph.frequencies()));

    EqMarker *m = graph.markers()[0];
    hover(m);
    // Set back after the setup and the hover, so that it counts the drag alone.
    graph.updates = 0;
    const QPoint target(int(graph.transform(QwtPlot::xBottom, 800.0)), int(graph.transform(QwtPlot::yLeft, -8.0)));
    const auto send = [&graph](QEvent::Type type, const QPoint &at) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, graph.canvas()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(graph.canvas(), &event);
    };
    send(QEvent::MouseButtonPress, m->centre());
    send(QEvent::MouseMove, target);
    // Without live updates the moves leave the model alone, and with it the main curve.
    EXPECT_EQ(graph.updates, 0);
    send(QEvent::MouseButtonRelease, target);
    // Frequency and gain changed, two model notifications, one redraw after both.
    EXPECT_EQ(graph.updates, 1);
    const double hz = model.data(model.index(0, Frequency), AbstractTreeTableModel::PlainValueRole).toDouble();
    const double db = model.data(model.index(0, Gain), AbstractTreeTableModel::PlainValueRole).toDouble();
    EXPECT_NE(hz, 500.0);
    EXPECT_NE(db, 5.0);
}

TEST_F(EqGuiFixture, AGraphOnAHiddenTabCatchesUpWhenShown)
{
    const std::vector<EqRow> before {{BT::Bell, 500.0, 5.0, 1.0}};
    const std::vector<EqRow> after {{BT::Bell, 2000.0, -6.0, 2.0}, {BT::LowShelf12, 100.0, 4.0, 0.7}};
    setRows(before);
    model.setAddress(&preset, channel());
    QTabWidget window;
    window.addTab(new QWidget, QStringLiteral("other"));
    // addTab() hands the graph to the window, which deletes it, so no owner is needed here.
    auto *graph = new EqGui;
    window.addTab(graph, QStringLiteral("graph"));
    graph->init(&model, preset.itemDescriptionByTag(QStringLiteral("eqtype"))->valueList());
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    // The graph's tab hasn't been in front yet, so this first curve has to be filled in without
    // the graph being shown.
    expectCurve(graph->mainCurve(), summedDb(before, graph->frequencies()));

    // Changed while its tab is hidden, drawn once the tab is shown.
    setRows(after);
    model.setAddress(&preset, channel());
    // Still the old curve: redrawing is put off while the tab is hidden.
    expectCurve(graph->mainCurve(), summedDb(before, graph->frequencies()));
    window.setCurrentIndex(1);
    expectCurve(graph->mainCurve(), summedDb(after, graph->frequencies()));
    // Two bands now, so markers 0 and 1 are in use and the third stays hidden.
    EXPECT_TRUE(graph->markers()[1]->isVisible());
    EXPECT_FALSE(graph->markers()[2]->isVisible());

    // Shown again without a change in between, it stays as it is.
    window.setCurrentIndex(0);
    window.setCurrentIndex(1);
    expectCurve(graph->mainCurve(), summedDb(after, graph->frequencies()));
}

TEST_F(EqGuiFixture, WithoutModelNothingIsPlaced)
{
    EqGui graph;
    // Called without init(), so there is no model to read; it must return with an empty curve and
    // hidden markers.
    graph.updateAll();
    EXPECT_FALSE(graph.isModelReady());
    EXPECT_EQ(graph.mainCurve()->dataSize(), 0u);
    // isVisibleTo() is needed because the graph isn't shown: isVisible() would be false for that
    // reason alone.
    for (EqMarker *m : graph.markers())
        EXPECT_FALSE(m->isVisibleTo(&graph));
}

} // namespace
