/*
 * Checks how the plan items of a loudspeaker system and a listener position turn their object's
 * data into an icon, an aim line and a name box, how they react to highlight, current and mute,
 * and which pixels count as a hit. The fixture puts both objects at (5, 5), builds one item for
 * each and calls update() once, so a test starts from filled items. Pixel checks work at 16 pixels
 * per metre. The last two tests need no fixture and exercise a bare label.
 */
#include "system/views/loudspeakerplotitem.h"
#include "system/views/positionplotitem.h"

#include "topviewfixture.h"

#include <QAction>
#include <QFontMetricsF>
#include <QImage>

#include <qwt_symbol.h>

namespace {

// QImage's equality also compares the pixel format, so both sides are brought to one format before
// their pixels are compared.
QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

class TopViewItemsTest : public TopViewFixture
{
protected:
    void SetUp() override
    {
        TopViewFixture::SetUp();
        addSystems({System(2, "Main", "SA", {Component("A")}, QVector3D(5, 5, 4), 30)});
        addListener(10, 0, "Desk", QPointF(5, 5), 1.2, 90);
        manager->reloadModels();
        system = systemById(2);
        position = listener<ListenerPosition>(10);
        // A failed assertion leaves SetUp early and the test body is skipped, but TearDown still
        // runs; it then resets empty pointers, which does nothing.
        ASSERT_TRUE(system && position);
        speakerItem = std::make_unique<LoudspeakerPlotItem>(system);
        speakerItem->update();
        positionItem = std::make_unique<PositionPlotItem>(position);
        positionItem->update();
    }
    // The items go before the base fixture's teardown. Left to the destructor, they would outlive
    // it, as the fixture's members are destroyed only after TearDown.
    void TearDown() override
    {
        speakerItem.reset();
        positionItem.reset();
        TopViewFixture::TearDown();
    }

    // A plan point that many pixels right of (dx) and below (dy) the plan point p, at 16 pixels per metre.
    static QPointF offsetPx(const QPointF &p, double dx, double dy) { return p + QPointF(dx / 16.0, -dy / 16.0); }

    LoudspeakerSystemObject *system = nullptr;
    ListenerPosition *position = nullptr;
    std::unique_ptr<LoudspeakerPlotItem> speakerItem;
    std::unique_ptr<PositionPlotItem> positionItem;
};

TEST_F(TopViewItemsTest, UpdatePlacesIconAimLineAndNameFromTheObject)
{
    EXPECT_EQ(speakerItem->position(), QPointF(5, 5));
    const QwtSeriesData<QPointF> *aim = speakerItem->aimCurveItem().data();
    ASSERT_EQ(aim->size(), 2u);
    EXPECT_EQ(aim->sample(0), QPointF(5, 5));
    EXPECT_NEAR(QLineF(aim->sample(0), aim->sample(1)).length(), 5000.0, 1e-6);
    EXPECT_EQ(aim->sample(1), system->aimLine(5000).p2());
    EXPECT_EQ(speakerItem->labelItem().text().text(), "Main");
    EXPECT_EQ(positionItem->labelItem().text().text(), "Desk");
    EXPECT_EQ(positionItem->labelItem().anchor, QPointF(5, 5));
    // The system's item lies above the listener's when both share a spot, and an aim line has the
    // z of its own item.
    EXPECT_EQ(speakerItem->z(), 30);
    EXPECT_EQ(positionItem->z(), 29);
    EXPECT_EQ(speakerItem->aimCurveItem().z(), 30);
    EXPECT_EQ(positionItem->aimCurveItem().z(), 29);
}

struct HitCase
{
    const char *what;
    bool speaker; // else the listener position
    double dx, dy; // pixels from the object's position, right and down
    bool hit;
};

class TopViewItemHitTest : public TopViewItemsTest, public testing::WithParamInterface<HitCase>
{
};

// The pixel offset becomes a plan point and contains() maps it back, so offsetPx() must keep the
// scale of the two maps. For example, 16 px left and up of (5, 5) is the plan point (4, 6).
TEST_P(TopViewItemHitTest, TheHitAreaIsTheIconInPixels)
{
    const HitCase c = GetParam();
    // The cast gives both branches the common base type, so the reference binds to the item
    // itself.
    const ScenarioPlotItem &item = c.speaker ? static_cast<ScenarioPlotItem &>(*speakerItem) : *positionItem;
    EXPECT_EQ(item.contains(offsetPx(QPointF(5, 5), c.dx, c.dy), xMap16(), yMap16()), c.hit) << c.what;
}

// The cases sit close to the edges: the system's icon reaches 16 px around its centre, while the
// pin stands on its point and reaches upwards. Its icon is 23 px wide, so 14 px to the side is
// already outside.
const HitCase hitCases[] = {
    {"system, 16 px left and up", true, -16, -16, true},
    {"system, 17 px left", true, -17, 0, false},
    {"system, 17 px up", true, 0, -17, false},
    {"system, 16 px right and down", true, 16, 16, true},
    {"system, its centre", true, 0, 0, true},
    {"pin, 3 px below its point", false, 0, 3, false},
    {"pin, 20 px above its point", false, 0, -20, true},
    {"pin, at its point", false, 0, 0, true},
    {"pin, 32 px above", false, 0, -32, true},
    {"pin, 34 px above", false, 0, -34, false},
    {"pin, 14 px right", false, 14, -10, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, TopViewItemHitTest, testing::ValuesIn(hitCases));

TEST_F(TopViewItemsTest, HoverShowsTheActiveIconAndTheNameCurrentOnlyTheActiveIcon)
{
    const QImage normal = imageOf(system->icon().pixmap(QSize(32, 32), QIcon::Normal));
    const QImage active = imageOf(system->icon().pixmap(QSize(32, 32), QIcon::Active));
    // With equal pictures the checks below would pass without any switch of icon.
    ASSERT_NE(normal, active) << "the system's picture has no active variant";
    const auto shown = [&] { return imageOf(speakerItem->markerItem().symbol()->pixmap()); };

    EXPECT_EQ(shown(), normal);
    EXPECT_FALSE(speakerItem->labelItem().isVisible());

    speakerItem->setHighlight(true);
    EXPECT_EQ(shown(), active);
    EXPECT_TRUE(speakerItem->labelItem().isVisible());

    // Highlight goes off first, so that the active icon can only come from the current flag.
    speakerItem->setHighlight(false);
    speakerItem->setCurrent(true);
    EXPECT_EQ(shown(), active);
    EXPECT_FALSE(speakerItem->labelItem().isVisible());

    const QImage pinActive = imageOf(position->icon().pixmap(QSize(23, 32), QIcon::Active));
    ASSERT_NE(imageOf(positionItem->markerItem().symbol()->pixmap()), pinActive);
    positionItem->setHighlight(true);
    EXPECT_EQ(imageOf(positionItem->markerItem().symbol()->pixmap()), pinActive);
}

TEST_F(TopViewItemsTest, RepeatedFlagsBuildTheSymbolOnce)
{
    const int before = speakerItem->symbolBuilds();
    speakerItem->setHighlight(true);
    speakerItem->setHighlight(true);
    EXPECT_EQ(speakerItem->symbolBuilds(), before + 1);
    // The flag is already false, so this too must not build a symbol.
    speakerItem->setCurrent(false);
    EXPECT_EQ(speakerItem->symbolBuilds(), before + 1);
    EXPECT_TRUE(speakerItem->isHighlighted());
}

TEST_F(TopViewItemsTest, TheNameBoxEndsNineteenPixelsAboveTheIconCentre)
{
    speakerItem->setHighlight(true);
    EXPECT_EQ(speakerItem->labelItem().rect, QRectF(-16, -16, 33, 33));
    // The rect is in pixels around the anchor: its top is at 432 - 16 = 416 and the box ends 3 px
    // above that, at 413. Its centre is at -16 + 33 / 2 = 0.5.
    const QRectF box = speakerItem->labelItem().boxRect(xMap16(), yMap16());
    // (5, 5) lies at pixel (592, 432).
    EXPECT_DOUBLE_EQ(box.bottom(), 432 - 19);
    EXPECT_DOUBLE_EQ(box.center().x(), 592 + 0.5);
    EXPECT_GT(box.width(), 10);
}

TEST_F(TopViewItemsTest, AMutedSystemShowsTheMutedIconAndOffersMuteChecked)
{
    const QImage plain = imageOf(speakerItem->markerItem().symbol()->pixmap());
    ASSERT_EQ(speakerItem->actions().size(), 1);
    QAction *mute = speakerItem->actions().first();
    EXPECT_FALSE(mute->isChecked());
    mute->trigger();
    speakerItem->update();
    EXPECT_TRUE(system->isMute());
    EXPECT_NE(imageOf(speakerItem->markerItem().symbol()->pixmap()), plain);
    EXPECT_EQ(imageOf(speakerItem->markerItem().symbol()->pixmap()),
              imageOf(system->icon().pixmap(QSize(32, 32), QIcon::Normal)));
    // The actions are fetched anew, so the check does not rely on the item keeping the earlier
    // QAction.
    ASSERT_EQ(speakerItem->actions().size(), 1);
    EXPECT_EQ(speakerItem->actions().first()->text(), "Mute");
    EXPECT_TRUE(speakerItem->actions().first()->isChecked());
    EXPECT_TRUE(positionItem->actions().isEmpty());
}

// Here the rect is in plan units, but the box keeps its pixel size. At half = 8 a unit is 62.5 px,
// so the centre (5, 5) falls on pixel (812.5, 187.5).
TEST(PlotItemLabelTest, ACentredBoxStaysOnTheAreaCentreAtEveryZoom)
{
    PlotItemLabel label(PlotItemLabel::Centred);
    label.setText("Stalls");
    label.rect = QRectF(2, 4, 6, 2); // centre (5, 5)
    EXPECT_EQ(label.z(), 100);
    QSizeF first;
    for (const double half : {32.0, 8.0, 500.0}) {
        QwtScaleMap x, y;
        x.setPaintInterval(0, 1000);
        x.setScaleInterval(-half, half);
        y.setPaintInterval(1000, 0);
        y.setScaleInterval(-half, half);
        const QRectF box = label.boxRect(x, y);
        EXPECT_NEAR(box.center().x(), x.transform(5), 1e-9);
        EXPECT_NEAR(box.center().y(), y.transform(5), 1e-9);
        // A default QSizeF is empty, so the first zoom sets the size that the later ones must
        // match.
        if (first.isEmpty())
            first = box.size();
        EXPECT_EQ(box.size(), first);
    }
}

// Names are the user's own text: one that reads as markup must neither lose its "<...>" part nor fetch what a tag
// names (an image path, say).
TEST(PlotItemLabelTest, ANameThatReadsAsMarkupIsShownAsTyped)
{
    PlotItemLabel label(PlotItemLabel::Centred);
    const QString name = QStringLiteral("Zone <A> <img src=\"/nonexistent/x.png\">");
    label.setText(name);
    QwtScaleMap x, y;
    x.setPaintInterval(0, 1000);
    x.setScaleInterval(0, 1000);
    y.setPaintInterval(1000, 0);
    y.setScaleInterval(0, 1000);
    const double margins = 10.0;
    const double shown = label.boxRect(x, y).width() - margins;
    // Parsed as rich text, the tags would take up no width of their own and the box would not
    // match the advance of the full string.
    EXPECT_NEAR(shown, QFontMetricsF(QFont()).horizontalAdvance(name), 1.0);
    EXPECT_EQ(label.text().text(), name);
}

} // namespace
