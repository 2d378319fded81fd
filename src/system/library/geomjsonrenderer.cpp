/*
 * Parses a cabinet drawing into 3-D edges and turns them into 2-D lines on demand. Both drawing
 * and measuring start from projectedLines(); render() then maps the lines and paints them, while
 * boundingRectForProjection() unites their rectangles without a transform. The edges are set once
 * in the constructor and not changed afterwards, so nothing is cached here.
 */
#include "geomjsonrenderer.h"

#include "preset/qelexception.h"
#include "system/library/jsonreaders.h"
#include "system/library/projection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineF>
#include <QPainter>
#include <QTransform>

namespace {

// An array of exactly n elements, else the error of the subject: notArray gets the value's text, wrongSize the size.
QJsonArray sizedArray(const QJsonValue &value, int n, const char *subject, const char *notArray,
                      const char *wrongSize)
{
    if (!value.isArray())
        throw ConfigurationError(QString::fromLatin1(subject), QString::fromLatin1(notArray).arg(value.toString()));
    const QJsonArray array = value.toArray();
    if (array.size() != n)
        throw ConfigurationError(QString::fromLatin1(subject), QString::fromLatin1(wrongSize).arg(array.size()));
    return array;
}

QVector3D point(const QJsonValue &value)
{
    // The size check makes the three at() calls valid. QVector3D stores floats, so coordinates
    // lose double precision here.
    const QJsonArray p = sizedArray(value, 3, "geom.edge", "%1 is not a 3d vector", "point has %1 elements (needs 3)");
    return QVector3D(float(p.at(0).toDouble()), float(p.at(1).toDouble()), float(p.at(2).toDouble()));
}

} // namespace

GeomJsonRenderer::GeomJsonRenderer(const QByteArray &json, QObject *parent)
    : QObject(parent)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw ConfigurationError(QStringLiteral("geom"), QStringLiteral("Failed parsing JSON:\n%1").arg(error.errorString()));
    if (!doc.isObject())
        throw ConfigurationError(QStringLiteral("geom"), QStringLiteral("File is not a JSON object."));
    const QJsonObject root = doc.object();
    // jsonInt() gives 0 for a number that is not whole, so version 1.5 is refused as version 0.
    const int version = jsonInt(root, QStringLiteral("format_version"));
    if (version != 1)
        throw ConfigurationError(QStringLiteral("geom"), QStringLiteral("Unsupported version: %1").arg(version));
    const QJsonArray edges = jsonArray(root, QStringLiteral("edges"));
    // Edges are gathered in a local list and moved over at the end, once each one has passed its
    // checks.
    QVector<Edge> read;
    read.reserve(edges.size());
    for (const QJsonValue &value : edges) {
        const QJsonArray edge =
            sizedArray(value, 2, "geom.edges", "%1 is not an array", "edge has %1 elements (needs 2)");
        read.append({point(edge.at(0)), point(edge.at(1))});
    }
    m_edges = std::move(read);
}

void GeomJsonRenderer::render(QPainter *painter, const ZubSystem::Projection &projection,
                              const QTransform &transform) const
{
    // The projection comes first, so the transform moves or scales the flat picture, not the
    // cabinet in space.
    painter->drawLines(mapLines(projectedLines(projection), transform));
}

QVector<QLineF> GeomJsonRenderer::mapLines(QVector<QLineF> lines, const QTransform &transform)
{
    // The list was passed by value, so the caller's lines stay as they were.
    for (QLineF &line : lines)
        line = transform.map(line);
    return lines;
}

QVector<QLineF> GeomJsonRenderer::projectedLines(const ZubSystem::Projection &projection) const
{
    QVector<QLineF> lines;
    lines.reserve(m_edges.size());
    for (const Edge &edge : m_edges)
        lines.append(QLineF(projection.project(edge.first), projection.project(edge.second)));
    return lines;
}

QRectF GeomJsonRenderer::boundingRectOfLines(const QVector<QLineF> &lines)
{
    QRectF rect;
    // A line from (3, 1) to (1, 4) gives a width of -2; normalized() makes it the rectangle from
    // (1, 1) to (3, 4). Without it, a single line running left or up would return a negative size.
    for (const QLineF &line : lines)
        rect |= QRectF(line.p1(), line.p2()).normalized();
    return rect;
}

QRectF GeomJsonRenderer::boundingRectForProjection(const ZubSystem::Projection &projection) const
{
    return boundingRectOfLines(projectedLines(projection));
}
