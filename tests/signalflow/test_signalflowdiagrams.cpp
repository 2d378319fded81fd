/*
 * Checks the diagram that leads one input to a list of outputs, and the small pictures its
 * elements carry. The diagram tests call init first and then read back elements, wires and
 * signals; the click test also needs an exposed window. The picture tests replay a QPicture onto a
 * white canvas and compare single pixels with palette brushes blended over the same white.
 * Synthetic curves of known gain let a test say beforehand which pixels a curve must or must not
 * touch.
 */
#include "modelgui/palette.h"
#include "signalflow/picturehelper.h"
#include "signalflow/signalflowdiagram1xn.h"
#include "signalflow/signalflowelement.h"

#include <QGraphicsPathItem>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SignalFlow::ComponentId;

// Ascending order lists the bottom item first, and siblings of equal z value stack in insertion
// order. LayoutTable indexes the result by that order, so a changed z value or creation order of
// the wires shows up there.
std::vector<QGraphicsPathItem *> wires(QGraphicsScene *scene)
{
    std::vector<QGraphicsPathItem *> result;
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder))
        if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item))
            result.push_back(path);
    return result;
}

// Searches allElements, so it also finds elements that belong to a group, which
// elementByComponentId does not return. Gives null for an unknown id; the tests dereference the
// result at once, so they must ask only for ids that init created.
SignalFlowElement *find(const SignalFlowDiagram1xn &diagram, const ComponentId &id)
{
    for (SignalFlowElement *e : diagram.allElements())
        if (e->componentId() == id)
            return e;
    return nullptr;
}

QImage renderPicture(const QPicture &picture)
{
    // The canvas has the size LimiterPictures expects of a picture's bounding rectangle, so
    // picture coordinates are pixel coordinates.
    QImage image(65, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawPicture(0, 0, picture);
    painter.end();
    return image;
}

// A curve of constant linear gain: 1.0 is 0 dB, 1e-6 is -120 dB. The first list holds the
// responses and the second the frequencies, index by index.
PictureHelper::Curve flatCurve(double gain)
{
    PictureHelper::Curve curve;
    for (int i = 0; i < 1000; ++i) {
        curve.first.append(std::complex<double>(gain, 0));
        // Logarithmic steps from 20 Hz at i = 0 to about 19.6 kHz at i = 999.
        curve.second.append(20 * std::exp(i / 145.0));
    }
    return curve;
}

// A curve that is flat at -60 dB except for a narrow 0 dB peak at one frequency.
PictureHelper::Curve peakAt(double hz)
{
    PictureHelper::Curve curve;
    // Neighbouring samples are 1/145, about 0.0069, apart in ln f, so the 0.01 limit on either
    // side catches two or three of them. For 1000 Hz these are i = 566, 567 and 568.
    for (int i = 0; i < 1000; ++i) {
        const double f = 20 * std::exp(i / 145.0);
        curve.second.append(f);
        curve.first.append(std::abs(std::log(f / hz)) < 0.01 ? 1.0 : 0.001);
    }
    // Adds a point at exactly hz, which the sampled frequencies may miss. It goes to the front of
    // both lists to keep them paired, so the frequencies ascend only from the second entry on.
    curve.second.insert(0, hz);
    curve.first.insert(0, 1.0);
    return curve;
}

// A brush's colour over the white background the pictures are rendered on.
QRgb overWhite(const QBrush &brush)
{
    // A translucent brush has no single colour to compare with a pixel; blending it over white
    // here gives the value the rendered picture should show.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1, 1), brush);
    painter.end();
    return image.pixel(0, 0);
}

// Pixels of the picture's centre that differ from the box face beside them.
int markedPixels(const QImage &image)
{
    // The reference is pixel (5, 15), left of the counted area of 25 by 14 pixels. Each comparison
    // adds 0 or 1, so the result lies between 0 and 350.
    int marked = 0;
    for (int y = 8; y < 22; ++y)
        for (int x = 20; x < 45; ++x)
            marked += image.pixel(x, y) != image.pixel(5, 15);
    return marked;
}

} // namespace

TEST(SignalFlowDiagram1xn, LayoutTable)
{
    // Rows are 75 apart and centred on the input's height: row i of n lies at (i - (n - 1) / 2) *
    // 75, so the first of four is at -1.5 * 75 = -112.5. An empty output list still leaves the
    // input and the master element.
    const struct {
        QList<int> outputs;
        QList<double> rows;
    } cases[] = {
        {{}, {}},
        {{5}, {0}},
        {{2, 3}, {-37.5, 37.5}},
        {{0, 1, 4, 5}, {-112.5, -37.5, 37.5, 112.5}},
    };
    for (const auto &c : cases) {
        SignalFlowDiagram1xn diagram;
        diagram.init(1, c.outputs, QStringLiteral("AES 1"));
        const auto &all = diagram.allElements();
        // Fatal on a mismatch, because the checks below index the list: two leading elements, then
        // four for each output, so 18 for four outputs.
        ASSERT_EQ(all.size(), size_t(2 + 4 * c.outputs.size()));
        EXPECT_EQ(all[0]->text(), QStringLiteral("Input\nAES 1"));
        EXPECT_EQ(all[0]->componentId(), ComponentId(SignalFlow::Input, 0));
        EXPECT_EQ(all[0]->pos(), QPointF(-240, 0));
        EXPECT_EQ(all[1]->text(), QStringLiteral("Master/Room EQ"));
        EXPECT_EQ(all[1]->componentId(), ComponentId(SignalFlow::MasterRoomEq, 1));
        EXPECT_EQ(all[1]->pos(), QPointF(-120, 0));
        for (int i = 0; i < c.outputs.size(); ++i) {
            // The output number q goes into the ids and the label, the row number i into the
            // position. With outputs {2, 3}, row 0 reads "Speaker 3".
            const int q = c.outputs[i];
            const struct {
                double x;
                QString text;
                ComponentId id;
            } row[] = {
                {0, QStringLiteral("Crossover"), {SignalFlow::Crossover, q}},
                {120, QStringLiteral("Channel\nEQ + Delay"), {SignalFlow::ChannelEqDelay, q}},
                {240, QStringLiteral("Limiter"), {SignalFlow::Limiter, q}},
                {360, QStringLiteral("Speaker %1").arg(q + 1), {SignalFlow::Output, q}},
            };
            for (int k = 0; k < 4; ++k) {
                const SignalFlowElement *e = all[2 + 4 * i + k];
                EXPECT_EQ(e->pos(), QPointF(row[k].x, c.rows[i])) << i << k;
                EXPECT_EQ(e->text(), row[k].text);
                EXPECT_EQ(e->componentId(), row[k].id);
            }
            // The speaker element already has its picture after init, with no call to
            // setPixmapOnElement.
            EXPECT_FALSE(all[2 + 4 * i + 3]->picture().isNull());
            // Channel EQ and speaker of one output answer together under the Output id, so the
            // diagram does not know the channel EQ's own id as a component.
            EXPECT_TRUE(diagram.hasComponent({SignalFlow::Output, q}));
            EXPECT_TRUE(diagram.hasComponent({SignalFlow::Crossover, q}));
            EXPECT_FALSE(diagram.hasComponent({SignalFlow::ChannelEqDelay, q}));
        }
        // One wire from the input to the EQ, four per row, the rows' pens by row number.
        const auto w = wires(diagram.scene());
        ASSERT_EQ(w.size(), size_t(1 + 4 * c.outputs.size()));
        EXPECT_EQ(w[0]->pen(), Palette::SignalFlowWireStd);
        // Wires run from edge to edge, not from centre to centre. An element reaches 50.5 to
        // either side of its position: -240 + 50.5 = -189.5 and -120 - 50.5 = -170.5.
        EXPECT_EQ(w[0]->path().pointAtPercent(0), QPointF(-189.5, 0));
        EXPECT_EQ(w[0]->path().pointAtPercent(1), QPointF(-170.5, 0));
        for (int i = 0; i < c.outputs.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(w[1 + 4 * i + k]->pen(), Palette::signalFlowWireOutput(i)) << i << k;
    }
}

TEST(SignalFlowDiagram1xn, ConnectionPathLeavesAndArrivesHorizontally)
{
    // The inner points lie 7 units in from the ends, each at the height of its own end: 0 + 7 = 7
    // and 100 - 7 = 93. That keeps the path level where it meets an element.
    const QPainterPath path = AbstractSignalFlowDiagram::getConnectionPath({0, 0}, {100, 50});
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(7, 0));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(93, 50));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(100, 50));
}

TEST(SignalFlowDiagram1xn, SetActiveComponentEmitsEveryCallAndActivatesMembersOnlyThroughTheirGroup)
{
    SignalFlowDiagram1xn diagram;
    diagram.init(0, {2, 3}, QStringLiteral("A"));
    QSignalSpy changed(&diagram, &AbstractSignalFlowDiagram::activeComponentChanged);

    // The Output id stands for the group, so the channel EQ of output 3 lights up with its speaker
    // while output 2 stays as it was.
    diagram.setActiveComponent({SignalFlow::Output, 3});
    EXPECT_EQ(find(diagram, {SignalFlow::Output, 3})->state(), SignalFlow::Active);
    EXPECT_EQ(find(diagram, {SignalFlow::ChannelEqDelay, 3})->state(), SignalFlow::Active);
    EXPECT_EQ(find(diagram, {SignalFlow::Output, 2})->state(), SignalFlow::Normal);

    // The member's own id activates nothing.
    diagram.setActiveComponent({SignalFlow::ChannelEqDelay, 3});
    // The id matched no group or standalone element, yet the group that was active before has been
    // switched off.
    for (SignalFlowElement *e : diagram.allElements())
        EXPECT_EQ(e->state(), SignalFlow::Normal) << e->text().toStdString();
    // Repeating the current id still emits: three calls in this test give three signals. A
    // listener must therefore not take the signal as proof of a change.
    diagram.setActiveComponent({SignalFlow::ChannelEqDelay, 3});
    EXPECT_EQ(diagram.activeComponent(), ComponentId(SignalFlow::ChannelEqDelay, 3));
    EXPECT_EQ(changed.count(), 3);
}

TEST(SignalFlowDiagram1xn, ClicksAndDisabledChannelElements)
{
    SignalFlowDiagram1xn diagram;
    diagram.init(0, {2, 3}, QStringLiteral("A"));
    diagram.resize(900, 300);
    diagram.show();
    // Mouse events are sent to the viewport, so the window has to be exposed before the first
    // click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&diagram));
    QSignalSpy changed(&diagram, &AbstractSignalFlowDiagram::activeComponentChanged);
    // An element's position is its centre, so the click lands in the middle of it.
    auto click = [&](const ComponentId &id) {
        QTest::mouseClick(diagram.viewport(), Qt::LeftButton, {}, diagram.mapFromScene(find(diagram, id)->pos()));
    };

    click({SignalFlow::ChannelEqDelay, 2});
    ASSERT_EQ(changed.count(), 1);
    // A click on a grouped element reports the group's id, whereas the limiter, which stands
    // alone, reports its own.
    EXPECT_EQ(changed[0][0].value<ComponentId>(), ComponentId(SignalFlow::Output, 2));
    click({SignalFlow::Limiter, 3});
    EXPECT_EQ(changed.last()[0].value<ComponentId>(), ComponentId(SignalFlow::Limiter, 3));

    // Disabling acts on the elements of this type alone. The channel EQ stops taking clicks, but
    // the speaker in the same group still selects the group.
    diagram.setComponentTypeEnabled(SignalFlow::ChannelEqDelay, false);
    changed.clear();
    click({SignalFlow::ChannelEqDelay, 3});
    EXPECT_EQ(changed.count(), 0);
    click({SignalFlow::Output, 3});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<ComponentId>(), ComponentId(SignalFlow::Output, 3));
    SignalFlowElement *channel = find(diagram, {SignalFlow::ChannelEqDelay, 3});
    EXPECT_FALSE(channel->isEnabled());
    // The disabled member still follows its group's state, although it cannot start a change
    // itself.
    EXPECT_EQ(channel->state(), SignalFlow::Active);
    EXPECT_TRUE(find(diagram, {SignalFlow::Output, 3})->isEnabled());
}

TEST(SignalFlowDiagram1xn, PicturesOnElements)
{
    SignalFlowDiagram1xn diagram;
    diagram.init(1, {0}, QStringLiteral("A"));
    const QPicture picture = PictureHelper::buildPictureForLimiterType(Zub::LimiterOff);
    diagram.setPixmapOnElement({SignalFlow::Limiter, 0}, picture);
    // QPicture::size is the byte count of the recorded drawing commands, so this compares
    // recordings and not dimensions.
    EXPECT_EQ(diagram.elementByComponentId({SignalFlow::Limiter, 0})->picture().size(), picture.size());
    // Ids without a standalone element are ignored.
    diagram.setPixmapOnElement({SignalFlow::Output, 0}, picture);
    // Null here although the group answers to this id: the lookup covers standalone elements only.
    EXPECT_EQ(diagram.elementByComponentId({SignalFlow::Output, 0}), nullptr);
}

TEST(PictureHelper, LimiterPictures)
{
    // Types 0 to 3 have a box; -1 and 4 lie just outside the range and must give a blank picture
    // of the same size.
    const struct {
        int type;
        QRgb corner;
    } cases[] = {
        {0, overWhite(Palette::IndicatorSimpleBg)},
        {1, overWhite(Palette::IndicatorSimpleBg)},
        {2, overWhite(Palette::IndicatorAdvancedBg)},
        {3, overWhite(Palette::IndicatorWarningBg)},
        {-1, qRgb(255, 255, 255)},
        {4, qRgb(255, 255, 255)},
    };
    for (const auto &c : cases) {
        const QPicture picture = PictureHelper::buildPictureForLimiterType(static_cast<Zub::LimiterType>(c.type));
        EXPECT_EQ(picture.boundingRect(), QRect(0, 0, 65, 30)) << c.type;
        const QImage image = renderPicture(picture);
        EXPECT_EQ(image.pixel(2, 3), c.corner) << c.type;
        // One white corner would not prove the picture blank, so every pixel is checked.
        if (c.type < 0 || c.type > 3) {
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 65; ++x)
                    ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << c.type << " " << x << "," << y;
        }
    }
}

TEST(PictureHelper, CrossoverOffShowsOnlyTheOffBoxAndCustomAnUnlabelledBoxUnderTheCurve)
{
    // The curve passed in is at 0 dB, where it would be visible if it were drawn, so its absence
    // means something.
    const QImage off = renderPicture(PictureHelper::buildXoverPicture(Zub::XoverOff, flatCurve(1.0)));
    // The whole picture is the warning box; a curve at 0 dB would cross the left part of the middle row.
    EXPECT_EQ(off.pixel(0, 15), overWhite(Palette::IndicatorWarningBg));
    EXPECT_EQ(off.pixel(8, 15), overWhite(Palette::IndicatorWarningBg));

    const QImage custom = renderPicture(PictureHelper::buildXoverPicture(Zub::XoverCustom, flatCurve(1.0)));
    // At -120 dB the curve stays clear of the middle rows, leaving only the box and its label to
    // be counted.
    const QImage iir = renderPicture(PictureHelper::buildXoverPicture(Zub::XoverIir, flatCurve(1e-6)));
    const QImage customNoCurve = renderPicture(PictureHelper::buildXoverPicture(Zub::XoverCustom, flatCurve(1e-6)));
    // The curve crosses the middle; the empty custom box has no label there, the IIR box has one.
    EXPECT_NE(custom.pixel(8, 14), customNoCurve.pixel(8, 14));
    EXPECT_GT(markedPixels(iir), 10);
    EXPECT_EQ(markedPixels(customNoCurve), 0);
    EXPECT_EQ(customNoCurve.pixel(5, 15), overWhite(Palette::IndicatorAdvancedBgTp));
    const QImage other = renderPicture(PictureHelper::buildXoverPicture(static_cast<Zub::XoverType>(9), flatCurve(1)));
    // An unknown crossover type shows neither box nor curve, even with a curve at 0 dB.
    EXPECT_EQ(other.pixel(32, 15), qRgb(255, 255, 255));
}

TEST(PictureHelper, ZeroDecibelsOnTheMiddleRowAndOneKilohertzAtItsLogPlace)
{
    const QImage flat = renderPicture(PictureHelper::buildEqPicture(flatCurve(1.0)));
    // Inner rectangle rows 1 to 28: the middle is 14.5.
    int darkest = 0, darkestValue = 256;
    for (int y = 4; y < 26; ++y)
        if (qGray(flat.pixel(32, y)) < darkestValue) {
            // The start value 256 is above the highest grey of 255, so the first row is taken
            // whatever its colour; after that only a strictly darker row replaces it.
            darkestValue = qGray(flat.pixel(32, y));
            darkest = y;
        }
    // A line centred at 14.5 covers rows 14 and 15 about equally, so either may turn out the
    // darkest.
    EXPECT_GE(darkest, 14);
    EXPECT_LE(darkest, 15);

    const QImage peak = renderPicture(PictureHelper::buildEqPicture(peakAt(1000)));
    // The peak reaches 0 dB only near 1 kHz: the middle row is dark only there.
    const double expected = 1 + 62 * std::log(50.0) / std::log(1000.0);
    int darkestX = 0;
    darkestValue = 256;
    for (int x = 4; x < 61; ++x)
        if (qGray(peak.pixel(x, 14)) < darkestValue) {
            darkestValue = qGray(peak.pixel(x, 14));
            darkestX = x;
        }
    // The axis runs from 20 Hz to 20 kHz over 62 pixels starting at 1: ln 50 / ln 1000 = 0.566,
    // which gives x = 36.1. The tolerance accepts columns 35 to 37.
    EXPECT_NEAR(darkestX, expected, 1.5);
}
