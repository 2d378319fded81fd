#include "algo/affinetransformation.h"

#include <cmath>

namespace QelAlgo {

AffineTransformation::AffineTransformation(double tilt, double azimuth, double roll, const Point &translation,
                                           bool mirrored)
    : translation(translation)
    , mirrored(mirrored)
    , m_sinTilt(std::sin(tilt))
    , m_cosTilt(std::cos(tilt))
    , m_sinAzimuth(std::sin(azimuth))
    , m_cosAzimuth(std::cos(azimuth))
    , m_sinRoll(std::sin(roll))
    , m_cosRoll(std::cos(roll))
{
}

Point AffineTransformation::apply(const Point &p) const
{
    const double dx = p.x - translation.x;
    const double dy = p.y - translation.y;
    const double dz = p.z - translation.z;
    const double c1 = m_cosTilt, s1 = m_sinTilt;
    const double c2 = m_cosAzimuth, s2 = m_sinAzimuth;
    const double c3 = m_cosRoll, s3 = m_sinRoll;
    Point local;
    local.x = c1 * c2 * dx - c1 * s2 * dy + s1 * dz;
    local.y = (s1 * c2 * s3 + s2 * c3) * dx + (c2 * c3 - s1 * s2 * s3) * dy - c1 * s3 * dz;
    local.z = (s2 * s3 - s1 * c2 * c3) * dx + (s1 * s2 * c3 + c2 * s3) * dy + c1 * c3 * dz;
    if (mirrored)
        local.z = -local.z;
    return local;
}

void AffineTransformation::setAzimuth(double azimuth)
{
    m_sinAzimuth = std::sin(azimuth);
    m_cosAzimuth = std::cos(azimuth);
}

} // namespace QelAlgo
