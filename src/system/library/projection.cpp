/*
 * Formats a view's two axes as text, the plot's x axis first, each float widened to a double.
 */
#include "projection.h"

namespace ZubSystem {

QString Projection::toString() const
{
    return QStringLiteral("Projection((%1, %2, %3), (%4, %5, %6))")
        .arg(double(m_first.x()))
        .arg(double(m_first.y()))
        .arg(double(m_first.z()))
        .arg(double(m_second.x()))
        .arg(double(m_second.y()))
        .arg(double(m_second.z()));
}

} // namespace ZubSystem
