#pragma once

#include <QByteArray>
#include <QObject>
#include <QPair>
#include <QVector3D>
#include <QVector>

// A cabinet drawing: the 3-D edges of a component in its own coordinates, in file order.
class GeomJsonRenderer : public QObject
{
    Q_OBJECT

public:
    using Edge = QPair<QVector3D, QVector3D>;

    // Reads a drawing document; throws ConfigurationError naming what is wrong with it.
    explicit GeomJsonRenderer(const QByteArray &json, QObject *parent = nullptr);

    const QVector<Edge> &edges() const { return m_edges; }

private:
    QVector<Edge> m_edges;
};
