#pragma once

#include <QByteArray>
#include <QLineF>
#include <QObject>
#include <QPair>
#include <QRectF>
#include <QVector3D>
#include <QVector>

class QPainter;
class QTransform;

namespace ZubSystem {
class Projection;
}

// A cabinet drawing: the 3-D edges of a component in its own coordinates, in file order.
class GeomJsonRenderer : public QObject
{
    Q_OBJECT

public:
    using Edge = QPair<QVector3D, QVector3D>;

    // Reads a drawing document; throws ConfigurationError naming what is wrong with it.
    explicit GeomJsonRenderer(const QByteArray &json, QObject *parent = nullptr);

    const QVector<Edge> &edges() const { return m_edges; }

    // Every edge as one line between its projected points, mapped by the transform, with the painter's pen.
    void render(QPainter *painter, const ZubSystem::Projection &projection, const QTransform &transform) const;
    // The union of the edges' projected rectangles; the union skips rectangles without width and height, so a first
    // edge seen end-on is replaced by the next. Without edges the null rectangle.
    QRectF boundingRectForProjection(const ZubSystem::Projection &projection) const;
    // Every edge projected, in file order.
    QVector<QLineF> projectedLines(const ZubSystem::Projection &projection) const;
    // The union of the lines' rectangles, by the rule of boundingRectForProjection.
    static QRectF boundingRectOfLines(const QVector<QLineF> &lines);
    static QVector<QLineF> mapLines(QVector<QLineF> lines, const QTransform &transform);

private:
    QVector<Edge> m_edges;
};
