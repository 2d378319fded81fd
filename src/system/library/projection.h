#pragma once

#include <QPointF>
#include <QString>
#include <QVector3D>

namespace ZubSystem {

// How a view turns 3-D points into plot coordinates: the plot's x axis shows the world direction `first`, its y axis
// the direction `second`.
class Projection
{
public:
    Projection(const QVector3D &first, const QVector3D &second)
        : m_first(first)
        , m_second(second)
    {
    }

    // Both dot products in single precision, as the drawings are stored.
    QPointF project(const QVector3D &p) const
    {
        return QPointF(QVector3D::dotProduct(p, m_first), QVector3D::dotProduct(p, m_second));
    }

    // Exactly the same axes (QVector3D's own comparison is fuzzy).
    bool isIdenticalTo(const Projection &other) const
    {
        const auto same = [](const QVector3D &a, const QVector3D &b) {
            return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
        };
        return same(m_first, other.m_first) && same(m_second, other.m_second);
    }

    const QVector3D &first() const { return m_first; }
    const QVector3D &second() const { return m_second; }

    QString toString() const;

private:
    QVector3D m_first;
    QVector3D m_second;
};

} // namespace ZubSystem
