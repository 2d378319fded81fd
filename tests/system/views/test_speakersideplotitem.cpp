#include "sideviewfixture.h"

#include "system/views/speakersideplotitem.h"

#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SpeakerSidePlotItemTest : public SideViewFixture
{
protected:
    // Cabinets 0.5 m tall, so that they can be seen apart.
    QJsonArray pivot() const override { return QJsonArray {0.0, 0.0, -0.5}; }

    // The item drawn into a transparent 200 x 200 image showing x -1 .. 9 and z -9 .. 1.
    static QImage render(const SpeakerSidePlotItem &item, double x0 = -1.0)
    {
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QwtScaleMap xMap;
        xMap.setPaintInterval(0, 200);
        xMap.setScaleInterval(x0, x0 + 10.0);
        QwtScaleMap yMap;
        yMap.setPaintInterval(200, 0);
        yMap.setScaleInterval(-9, 1);
        QPainter painter(&image);
        item.draw(&painter, xMap, yMap, QRectF(0, 0, 200, 200));
        return image;
    }

    // The largest alpha of the pixels in columns x0 to x1 and rows y0 to y1 (exclusive); -1 when none is drawn.
    static int maxAlpha(const QImage &image, int x0 = 0, int x1 = 200, int y0 = 0, int y1 = 200)
    {
        int best = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int a = qAlpha(image.pixel(x, y));
                if (a > 0)
                    best = std::max(best, a);
            }
        return best;
    }

    // The largest difference of one colour channel between two images of the same size.
    static int largestDifference(const QImage &a, const QImage &b)
    {
        int largest = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                    largest = std::max(largest, std::abs(d));
            }
        return largest;
    }
};

} // namespace

TEST_F(SpeakerSidePlotItemTest, RebuildsOnCompositionAndAngleKeysOnly)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 0}}, {0, 0, 0});
    SpeakerSidePlotItem item(system);
    QSignalSpy changed(&item, &SpeakerSidePlotItem::speakerItemChanged);
    struct Case
    {
        const char *key;
        bool onComponent;
        int rebuilds;
    };
    const Case cases[] = {{"mount_angle", true, 1},
                          {"component_type", true, 1},
                          {"ls.cluster_setup", false, 1},
                          {"calc.n_components_wo_baseframe", false, 1},
                          {"name", false, 0},
                          {"ls.gain", false, 0},
                          {"gain", true, 0},
                          {"Mount_angle", true, 0}};
    for (const Case &c : cases) {
        changed.clear();
        if (c.onComponent)
            emit system->somethingChangedOnComponent(QString::fromLatin1(c.key), 1);
        else
            emit system->somethingChanged(QString::fromLatin1(c.key));
        EXPECT_EQ(changed.count(), c.rebuilds) << c.key;
    }

    // A real angle change turns the aim lines along the cabinets' new axes.
    const QVector<QLineF> before = item.aimLines();
    changed.clear();
    system->component(2)->set(QStringLiteral("mount_angle"), 4.0);
    EXPECT_GE(changed.count(), 1);
    const QVector<QLineF> after = item.aimLines();
    ASSERT_EQ(after.size(), 2);
    EXPECT_NE(after.at(1), before.at(1));
    for (int k = 0; k < 2; ++k) {
        const QelAlgo::AffineTransformation t = system->componentTransformations().at(k + 1);
        const QelAlgo::Point o = t.toParent({0, 0, 0});
        const QelAlgo::Point x = t.toParent({5000, 0, 0});
        EXPECT_NEAR(after.at(k).p1().x(), o.x, 1e-3);
        EXPECT_NEAR(after.at(k).p1().y(), o.z, 1e-3);
        EXPECT_NEAR(after.at(k).p2().x(), x.x, 1e-2);
        EXPECT_NEAR(after.at(k).p2().y(), x.z, 1e-2);
    }
}

TEST_F(SpeakerSidePlotItemTest, FramesGetADrawingButNoAimLine)
{
    LoudspeakerSystemObject *array = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"U", 0}, {"K", 0}}, {0, 0, 0});
    SpeakerSidePlotItem item(array);
    EXPECT_EQ(item.cabinetCount(), 4);
    EXPECT_EQ(item.aimLineCount(), 3);
    // The aim lines start at the cabinets' reference points and run 5000 m along their axes.
    const QLineF first = item.aimLines().first();
    EXPECT_NEAR(first.p1().x(), 0.0, 1e-6);
    EXPECT_NEAR(first.length(), 5000.0, 1e-3);
}

TEST_F(SpeakerSidePlotItemTest, PositionTakesEffectAtTheNextRebuild)
{
    LoudspeakerSystemObject *system = addSystem(2, "sgl", {{"K", 0}}, {0, 0, 0});
    SpeakerSidePlotItem item(system);
    const QRectF before = item.boundingRect();
    item.setPosition(QPointF(3, 2));
    EXPECT_EQ(item.boundingRect(), before);
    item.updateItems();
    EXPECT_EQ(item.boundingRect(), before.translated(3, 2));
}

TEST_F(SpeakerSidePlotItemTest, OpacityCoversCabinetsAndAimLines)
{
    LoudspeakerSystemObject *system = addSystem(2, "sgl", {{"K", 0}}, {0, 0, 0});
    SpeakerSidePlotItem item(system);
    item.setPen(QPen(Qt::black, 3));
    item.updateItems();
    // The single speaker stands turned over: the drawing's edge at z -0.5 runs at z 0.5 (row 10) from x 0 to 0.4
    // (columns 20 to 28); the aim line runs at z 0 (row 20) from x 0 on.
    const auto cabinet = [](const QImage &image) { return maxAlpha(image, 22, 27, 5, 16); };
    const auto aim = [](const QImage &image) { return maxAlpha(image, 60, 200, 15, 26); };
    const QImage opaque = render(item);
    ASSERT_EQ(cabinet(opaque), 255);
    ASSERT_GT(aim(opaque), 0);

    item.setOpacity(0.3);
    const QImage faded = render(item);
    EXPECT_NEAR(cabinet(faded), 0.3 * 255, 2);
    EXPECT_NEAR(aim(faded), 0.3 * aim(opaque), 2);

    item.setAimLinesVisible(false);
    const QImage noAim = render(item);
    EXPECT_GT(cabinet(noAim), 0);
    EXPECT_EQ(aim(noAim), -1);
}

TEST_F(SpeakerSidePlotItemTest, StaleOrOrphanedItemDrawsNothing)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}}, {0, 0, 0});
    SpeakerSidePlotItem item(system);
    ASSERT_GT(maxAlpha(render(item)), 0);

    // A component more in the project than in the item: nothing until the rebuild.
    exec("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, filter_setting) "
         "VALUES(2, 'K', 0, 0, 0)");
    system->forgetComponents();
    EXPECT_EQ(maxAlpha(render(item)), -1);
    item.updateItems();
    EXPECT_EQ(item.cabinetCount(), 3);
    EXPECT_GT(maxAlpha(render(item)), 0);

    system->remove();
    manager->devicesModel()->reload();
    TestSupport::drainDeferredDeletes();
    ASSERT_EQ(item.system(), nullptr);
    EXPECT_EQ(maxAlpha(render(item)), -1);
    item.updateItems();
    EXPECT_EQ(item.cabinetCount(), 0);
}

TEST_F(SpeakerSidePlotItemTest, ClusterWithUnknownSetupBuildsNothing)
{
    LoudspeakerSystemObject *known = addSystem(2, "clu", {{"K", 0}, {"K", 0}, {"K", 0}}, {0, 0, 0}, 0.0, "three");
    SpeakerSidePlotItem knownItem(known);
    EXPECT_EQ(knownItem.cabinetCount(), 3);

    // The library no longer has the stored setup: no transforms, so no cabinet is built and nothing is drawn.
    LoudspeakerSystemObject *gone = addSystem(3, "clu", {{"K", 0}, {"K", 0}}, {0, 0, 0}, 0.0, "vanished");
    SpeakerSidePlotItem goneItem(gone);
    EXPECT_EQ(goneItem.cabinetCount(), 0);
    EXPECT_EQ(maxAlpha(render(goneItem)), -1);
}

// A view that redraws often keeps the drawn cabinets as an image: it must look as drawn afresh, and follow every
// change of the cabinets, the placement, the pen and the scales.
TEST_F(SpeakerSidePlotItemTest, KeptDrawingFollowsEveryChange)
{
    LoudspeakerSystemObject *system = addSystem(2, "hang", {{"H", 0}, {"K", 0}, {"K", 2}}, {0, 0, 0});
    SpeakerSidePlotItem kept(system);
    SpeakerSidePlotItem fresh(system);
    kept.setDrawingCached(true);
    const auto compare = [&](const char *step, double x0 = -1.0) {
        SCOPED_TRACE(step);
        const QImage expected = render(fresh, x0);
        ASSERT_GT(maxAlpha(expected), 0);
        // Twice: once to keep it, once from the kept image.
        EXPECT_LE(largestDifference(render(kept, x0), expected), 1);
        EXPECT_LE(largestDifference(render(kept, x0), expected), 1);
    };
    compare("as built");
    system->component(2)->set(QStringLiteral("mount_angle"), 8.0);
    compare("after an angle change");
    compare("at other scales", -3.0);
    for (SpeakerSidePlotItem *item : {&kept, &fresh}) {
        item->setPosition(QPointF(2, -1));
        item->setPen(QPen(Qt::green, 2));
        item->updateItems();
    }
    compare("moved, with another pen");
    for (SpeakerSidePlotItem *item : {&kept, &fresh}) {
        item->setProjection(ZubSystem::Projection(QVector3D(0, 1, 0), QVector3D(0, 0, 1)));
        item->updateItems();
    }
    compare("seen from another side");

    // Faded, the kept image is drawn at the item's opacity as a whole: edges on top of each other do not add up.
    kept.setAimLinesVisible(false);
    const int opaque = maxAlpha(render(kept));
    kept.setOpacity(0.3);
    EXPECT_NEAR(maxAlpha(render(kept)), 0.3 * opaque, 2);
}
