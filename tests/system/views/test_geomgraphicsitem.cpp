/*
 * Checks a plot item that draws the edges of a JSON drawing, first by its bounding rectangle and
 * then by the pixels it leaves in an image. For the pixels, a probe item is attached to the same
 * plot and records the scale maps and painter transform of the last drawing pass. The tests use
 * these to turn plot coordinates into image pixels, so they need no knowledge of the plot's
 * margins or axis widths.
 */
#include "system/library/geomjsonrenderer.h"
#include "system/views/geomgraphicsitem.h"

#include <qwt_plot.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using ZubSystem::Projection;

namespace {

// Callers pass just the edge array, a list of point pairs in x, y, z; the document around it is
// added here.
std::shared_ptr<const GeomJsonRenderer> drawingOf(const QByteArray &edges)
{
    return std::make_shared<const GeomJsonRenderer>(R"({"format_version": 1, "edges": )" + edges + "}");
}

// The two vectors are the directions that become the plot's horizontal and vertical axes: x and z
// from the side, x and y from above.
const Projection side(QVector3D(1, 0, 0), QVector3D(0, 0, 1));
const Projection top(QVector3D(1, 0, 0), QVector3D(0, 1, 0));

struct ItemRectCase
{
    const char *name;
    std::shared_ptr<const GeomJsonRenderer> drawing;
    std::optional<Projection> projection; // none keeps the item's initial one
    QTransform transform;
    QRectF expected;
};

TEST(GeomGraphicsItem, BoundingRectIsTheDrawingWithAMarginMappedByTheTransform)
{
    const auto edge = drawingOf("[[[0,0,0],[1,0,1]]]");
    // The margin is 0.02 on each side, added before the transform and so scaled with it. Under the
    // scale (2, -1), x from -0.02 to 1.02 becomes -0.04 to 2.04, a width of 2.08, and y flips to
    // -1.02 to 0.02. From above the edge is flat, leaving a height of 0.04. Without edges or a
    // drawing, the margin around the origin remains.
    const std::vector<ItemRectCase> cases{
        {"edge under the initial side projection", edge, {}, {}, QRectF(-0.02, -0.02, 1.04, 1.04)},
        {"edge moved by (5, 2)", edge, {}, QTransform::fromTranslate(5, 2), QRectF(4.98, 1.98, 1.04, 1.04)},
        {"edge seen from above", edge, top, {}, QRectF(-0.02, -0.02, 1.04, 0.04)},
        {"edge scaled and flipped", edge, side, QTransform::fromScale(2, -1), QRectF(-0.04, -1.02, 2.08, 1.04)},
        {"drawing without edges", drawingOf("[]"), {}, {}, QRectF(-0.02, -0.02, 0.04, 0.04)},
        {"no drawing", nullptr, top, QTransform::fromTranslate(1, 1), QRectF(0.98, 0.98, 0.04, 0.04)},
    };
    for (const ItemRectCase &c : cases) {
        SCOPED_TRACE(c.name);
        GeomGraphicsItem item(c.drawing);
        if (c.projection)
            item.setProjection(*c.projection);
        item.setTransform(c.transform);
        EXPECT_EQ(item.boundingRect(), c.expected);
        EXPECT_EQ(item.rtti(), int(QwtPlotItem::Rtti_PlotItem));
    }
}

// Remembers the maps and the painter's transform that the plot hands its items.
class MapProbe : public QwtPlotItem
{
public:
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &) const override
    {
        x = xMap;
        y = yMap;
        device = painter->transform();
    }

    // Where a plot point lands in the image.
    QPoint pixel(double px, double py) const
    {
        // The scale maps lead to the painter's coordinates and its transform from there to the
        // image. Both steps are needed, as the renderer may scale the painter.
        const QPointF p = device.map(QPointF(x.transform(px), y.transform(py)));
        return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
    }

    // Mutable because draw is const in the base class.
    mutable QwtScaleMap x;
    mutable QwtScaleMap y;
    mutable QTransform device;
};

bool isPen(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

// Blended pixels at the rim of a line, such as a pink of (255, 150, 150), count neither as pen nor
// as background.
bool isBackground(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

struct Rendered
{
    QImage image;
    // Owned by the plot, which deletes its attached items, so the plot must outlive every use of
    // the probe.
    MapProbe *probe;
};

// A plot of the square from (-0.5, -0.5) to (1.5, 1.5), rendered into an image with the item drawn in a thick red.
Rendered render(QwtPlot &plot, std::shared_ptr<const GeomJsonRenderer> drawing, const QTransform &transform)
{
    plot.setCanvasBackground(Qt::white);
    plot.setAxisScale(QwtPlot::xBottom, -0.5, 1.5);
    plot.setAxisScale(QwtPlot::yLeft, -0.5, 1.5);
    auto *item = new GeomGraphicsItem(std::move(drawing));
    item->setPen(QPen(Qt::red, 3));
    item->setTransform(transform);
    item->attach(&plot);
    auto *probe = new MapProbe;
    probe->attach(&plot);
    plot.replot();
    QImage image(400, 400, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    // Rendered after the replot, so the probe ends up with the maps of the image and not those of
    // the screen canvas.
    QwtPlotRenderer().renderTo(&plot, image);
    return {image, probe};
}

const QByteArray unitSquare = "[[[0,0,0],[1,0,0]], [[1,0,0],[1,0,1]], [[1,0,1],[0,0,1]], [[0,0,1],[0,0,0]]]";

TEST(GeomGraphicsItem, DrawsTheEdgesWhereTheScaleMapsPutThem)
{
    for (const QPointF &offset : {QPointF(0, 0), QPointF(0.25, -0.25)}) {
        SCOPED_TRACE(testing::Message() << "moved by " << offset.x() << ", " << offset.y());
        QwtPlot plot;
        const Rendered r = render(plot, drawingOf(unitSquare), QTransform::fromTranslate(offset.x(), offset.y()));
        const double x0 = offset.x(), y0 = offset.y();
        // The square spans a good part of the image, the z axis pointing up.
        const QPoint origin = r.probe->pixel(0, 0);
        const QPoint corner = r.probe->pixel(1, 1);
        // Two plot units share at most 400 pixels, so one unit covers at most 200. Image rows
        // count downwards, so the upper corner has the smaller y.
        ASSERT_GT(corner.x() - origin.x(), 100);
        ASSERT_GT(origin.y() - corner.y(), 100);
        // The middle of each side of the square, in the drawing's x and z.
        for (const QPointF &onEdge : {QPointF(0.5, 0), QPointF(1, 0.5), QPointF(0.5, 1), QPointF(0, 0.5)}) {
            const QPoint p = r.probe->pixel(x0 + onEdge.x(), y0 + onEdge.y());
            EXPECT_TRUE(isPen(r.image.pixel(p))) << p.x() << ", " << p.y();
        }
        // One point in the middle, two outside and one off centre. Even moved by (0.25, -0.25)
        // they stay within the axes: 1.2 becomes 1.45, below 1.5, and -0.2 becomes -0.45, above
        // -0.5.
        for (const QPointF &off : {QPointF(0.5, 0.5), QPointF(0.5, -0.2), QPointF(1.2, 0.5), QPointF(0.25, 0.75)}) {
            const QPoint p = r.probe->pixel(x0 + off.x(), y0 + off.y());
            EXPECT_TRUE(isBackground(r.image.pixel(p))) << p.x() << ", " << p.y();
        }
    }
}

TEST(GeomGraphicsItem, DrawsNothingWithoutADrawing)
{
    QwtPlot plot;
    const Rendered r = render(plot, nullptr, QTransform());
    int penPixels = 0;
    // The whole image is searched, since a stray line could lie anywhere.
    for (int y = 0; y < r.image.height(); ++y)
        for (int x = 0; x < r.image.width(); ++x)
            penPixels += isPen(r.image.pixel(x, y));
    EXPECT_EQ(penPixels, 0);
}

} // namespace
