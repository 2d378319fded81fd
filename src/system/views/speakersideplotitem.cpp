/*
 * Paints a loudspeaker system as projected cabinets, with an aim line for each speaker component.
 * A rebuild turns the system's components into cabinet items and aim curves and then announces
 * itself; painting only uses what the last rebuild left. With caching on, a plain pixel device
 * gets the cabinets from a kept image, which is made again after a rebuild that found a difference
 * or when the scale maps change. Aim lines are drawn afresh each time and are not part of that
 * image.
 */
#include "system/views/speakersideplotitem.h"

#include "modelgui/palette.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/zubsystemtrafos.h"
#include "system/views/geomgraphicsitem.h"

#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>

#include <QPaintEngine>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The length of an aim line along the cabinet's own forward axis, in metres.
constexpr float AimLength = 5000.0f;

// Whether drawing into the painter's device is drawing pixels one for one, so that a kept image looks the same.
bool drawsScreenPixels(const QPainter *painter)
{
    // One image pixel must land on exactly one device pixel. A shift of 10 pixels passes, but a
    // shift of 10.5, a scaling or a pixel ratio of 2 would resample the image, so those are drawn
    // directly.
    const QTransform &t = painter->transform();
    return painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster &&
           t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy()) &&
           painter->device()->devicePixelRatioF() == 1.0;
}

} // namespace

SpeakerSidePlotItem::SpeakerSidePlotItem(LoudspeakerSystemObject *system)
    : m_pen(Palette::SpeakerEdgePen)
    , m_projection(QVector3D(1, 0, 0), QVector3D(0, 0, 1))
    , m_system(system)
{
    setZ(50);
    // Nothing can be connected to this item yet, so the signal from this first rebuild goes
    // unheard.
    updateItems();
    if (system) {
        connect(system, &AbstractPersistentObject::somethingChanged, this, &SpeakerSidePlotItem::onObjectChange);
        // The component's index is dropped because a rebuild covers the whole system anyway.
        connect(system, &LoudspeakerSystemObject::somethingChangedOnComponent, this,
                [this](const QString &key, int) { onObjectChange(key); });
    }
}

SpeakerSidePlotItem::~SpeakerSidePlotItem() = default;

void SpeakerSidePlotItem::onObjectChange(const QString &key)
{
    static const QStringList RebuildKeys {QStringLiteral("calc.n_components_wo_baseframe"),
                                          QStringLiteral("component_type"), QStringLiteral("mount_angle"),
                                          QStringLiteral("ls.cluster_setup")};
    if (RebuildKeys.contains(key))
        updateItems();
}

void SpeakerSidePlotItem::updateItems()
{
    // The owner rebuilds every item on every refresh of its view: a component whose drawing is the same keeps its
    // cabinet item, which projects its edges again only for a new projection, and aim curves are reused.
    std::vector<std::unique_ptr<GeomGraphicsItem>> previous = std::move(m_cabinetItems);
    m_cabinetItems.clear();
    m_itemsRect = QRectF();
    // Starts from the cache's present state: an image that is already stale must not become valid
    // again because this rebuild changes nothing.
    bool unchanged = m_cacheValid;
    if (!m_system) {
        m_aimCurves.clear();
        m_cacheValid = false;
        return;
    }
    const int n = m_system->nComponents();
    const QVector<QelAlgo::AffineTransformation> trafos = ZubSystem::componentTrafos(m_system.data());
    // A cluster has a transform per element of its setup and none for a setup the library no longer has: only
    // components with a transform are drawn, and a short list leaves the item stale, drawing nothing.
    const int drawn = std::min(n, trafos.size());
    size_t aimCount = 0;
    for (int i = 0; i < drawn; ++i) {
        const LoudspeakerComponentObject *component = m_system->component(i);
        const SystemComponentGeometry geometry = component->geometry();
        // The item's position enters only the transform, so moving it leaves the projections equal
        // and the edges need no new projection.
        const QTransform transform =
            ZubSystem::translationPart(m_projection, trafos.at(i)) * QTransform::fromTranslate(m_position.x(), m_position.y());
        const ZubSystem::Projection rotated = ZubSystem::rotateProjection(m_projection, trafos.at(i));
        std::unique_ptr<GeomGraphicsItem> item;
        // Items are matched by index. When the first of three equal cabinets is removed, items 0
        // and 1 are reused with new transforms and the third is dropped with the old list.
        if (size_t(i) < previous.size() && previous[size_t(i)]->drawing() == geometry.cabinet) {
            item = std::move(previous[size_t(i)]);
            // Has to be compared before the setters below overwrite the old values.
            unchanged = unchanged && item->transform() == transform && item->projection().isIdenticalTo(rotated) &&
                        item->pen() == m_pen;
        } else {
            item = std::make_unique<GeomGraphicsItem>(geometry.cabinet);
            unchanged = false;
        }
        item->setTransform(transform);
        item->setProjection(rotated);
        item->setPen(m_pen);
        // Covers the cabinets only, without the aim lines, since it sets the size of the kept
        // image.
        m_itemsRect = i == 0 ? item->boundingRect() : m_itemsRect.united(item->boundingRect());
        m_cabinetItems.push_back(std::move(item));
        if (component->category() == LoudspeakerComponentObject::Speaker) {
            const QelAlgo::Point ref = component->speakerDescription().referencePoint;
            const QVector3D a(float(ref.x), float(ref.y), float(ref.z));
            const QVector3D b = a + QVector3D(AimLength, 0.0f, 0.0f);
            // Curves are counted apart from components, as only speakers have one: a frame
            // followed by two speakers uses curves 0 and 1. Curves left from an earlier rebuild
            // are filled again before new ones are made.
            if (aimCount == m_aimCurves.size()) {
                m_aimCurves.push_back(std::make_unique<QwtPlotCurve>());
                m_aimCurves.back()->setPen(Palette::AimLine);
            }
            // Uses the cabinet's own projection and transform, so the line starts at the reference
            // point as it lies on the drawn cabinet.
            const QPointF from = transform.map(rotated.project(a));
            const QPointF to = transform.map(rotated.project(b));
            m_aimCurves[aimCount++]->setSamples(QVector<QPointF> {from, to});
        }
    }
    m_aimCurves.resize(aimCount);
    // The sizes catch a removal at the end: going from four cabinets to three, the remaining three
    // all match, yet the image still shows the fourth. Slots whose item was moved out still count
    // in the old list.
    m_cacheValid = unchanged && previous.size() == m_cabinetItems.size();
    emit speakerItemChanged();
}

QVector<QLineF> SpeakerSidePlotItem::aimLines() const
{
    QVector<QLineF> lines;
    // Relies on each curve holding exactly the two samples that the rebuild gives it.
    for (const auto &curve : m_aimCurves)
        lines << QLineF(curve->sample(0), curve->sample(1));
    return lines;
}

QVector<QLineF> SpeakerSidePlotItem::cabinetLines() const
{
    QVector<QLineF> lines;
    for (const auto &item : m_cabinetItems)
        lines << item->plotLines();
    return lines;
}

void SpeakerSidePlotItem::setDrawingCached(bool cached)
{
    // Switching either way drops the image, so it takes no memory while caching is off and is made
    // anew when it is on.
    m_drawingCached = cached;
    m_cacheValid = false;
    m_cache = QImage();
}

bool SpeakerSidePlotItem::CacheKey::operator==(const CacheKey &other) const
{
    // Exact comparison on purpose of the key: even a tiny pan or zoom shifts pixels and needs a
    // new image.
    return std::equal(std::begin(x), std::end(x), std::begin(other.x)) &&
           std::equal(std::begin(y), std::end(y), std::begin(other.y));
}

void SpeakerSidePlotItem::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                               const QRectF &canvasRect) const
{
    // Stale until the next rebuild: a partial system would mislead.
    if (!m_system || m_system->nComponents() != int(m_cabinetItems.size()))
        return;
    // Applies to the kept image as it is copied as well. The image itself is painted at full
    // opacity, so a new opacity needs no new image.
    painter->setOpacity(m_opacity);
    if (!m_drawingCached || !drawsScreenPixels(painter) || !drawCachedCabinets(painter, xMap, yMap, canvasRect)) {
        painter->save();
        drawCabinets(painter, xMap, yMap, canvasRect);
        painter->restore();
    }
    if (m_aimLinesVisible) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        for (const auto &curve : m_aimCurves)
            curve->draw(painter, xMap, yMap, canvasRect);
    }
}

void SpeakerSidePlotItem::drawCabinets(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                       const QRectF &canvasRect) const
{
    for (const auto &item : m_cabinetItems)
        item->draw(painter, xMap, yMap, canvasRect);
}

bool SpeakerSidePlotItem::drawCachedCabinets(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                             const QRectF &canvasRect) const
{
    const CacheKey key {{xMap.s1(), xMap.s2(), xMap.p1(), xMap.p2()}, {yMap.s1(), yMap.s2(), yMap.p1(), yMap.p2()}};
    if (!m_cacheValid || !(key == m_cacheKey)) {
        // The cabinets' pixels with room for the pen, within the canvas.
        const double pad = std::max(1.0, m_pen.widthF()) + 2.0;
        const QRectF drawn = QwtScaleMap::transform(xMap, yMap, m_itemsRect).normalized();
        // Limits the image when zoomed in: a cabinet stretched over 20000 pixels on a canvas 800
        // pixels wide takes at most 804 columns.
        const QRect pixels = drawn.adjusted(-pad, -pad, pad, pad).toAlignedRect() &
                             canvasRect.toAlignedRect().adjusted(-2, -2, 2, 2);
        // No cabinet is near the canvas. Nothing is stored, and the caller draws directly instead.
        if (pixels.isEmpty())
            return false;
        QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter imagePainter(&image);
        imagePainter.setRenderHints(painter->renderHints());
        // Moves canvas coordinates into the image: if it starts at (100, 40), canvas point (103,
        // 45) lands on its pixel (3, 5).
        imagePainter.translate(-pixels.topLeft());
        drawCabinets(&imagePainter, xMap, yMap, canvasRect);
        imagePainter.end();
        // Image, origin and key belong together and are replaced as one; a later paint with the
        // same scales goes straight to the copy below.
        m_cache = image;
        m_cacheOrigin = pixels.topLeft();
        m_cacheKey = key;
        m_cacheValid = true;
    }
    painter->drawImage(m_cacheOrigin, m_cache);
    return true;
}
