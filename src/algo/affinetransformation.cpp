/*
 * Converts points and directions between a parent frame and a child frame that is shifted, turned
 * and optionally mirrored against it. The forward path takes the translation off and then rotates;
 * the way back undoes the mirror, the rotation and the translation in that order. Both directions
 * read the same stored sines and cosines, so they stay inverse to each other after the azimuth is
 * replaced.
 */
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
    // The translation is given in parent coordinates, so it has to come off before the rotation.
    return rotate({p.x - translation.x, p.y - translation.y, p.z - translation.z});
}

Point AffineTransformation::rotate(const Point &v) const
{
    const double c1 = m_cosTilt, s1 = m_sinTilt;
    const double c2 = m_cosAzimuth, s2 = m_sinAzimuth;
    const double c3 = m_cosRoll, s3 = m_sinRoll;
    Point local;
    // The matrix product multiplied out. toParent holds the same nine terms transposed, so a
    // change here must be made there too. An azimuth of 90 degrees alone turns (1, 0, 0) into (0,
    // 1, 0).
    local.x = c1 * c2 * v.x - c1 * s2 * v.y + s1 * v.z;
    local.y = (s1 * c2 * s3 + s2 * c3) * v.x + (c2 * c3 - s1 * s2 * s3) * v.y - c1 * s3 * v.z;
    local.z = (s2 * s3 - s1 * c2 * c3) * v.x + (s1 * s2 * c3 + c2 * s3) * v.y + c1 * c3 * v.z;
    if (mirrored)
        local.z = -local.z;
    return local;
}

Point AffineTransformation::toParent(const Point &q) const
{
    // The rotation is orthogonal, so its inverse is its transpose; the mirror is its own inverse.
    const double c1 = m_cosTilt, s1 = m_sinTilt;
    const double c2 = m_cosAzimuth, s2 = m_sinAzimuth;
    const double c3 = m_cosRoll, s3 = m_sinRoll;
    const double qz = mirrored ? -q.z : q.z;
    return {translation.x + c1 * c2 * q.x + (s1 * c2 * s3 + s2 * c3) * q.y + (s2 * s3 - s1 * c2 * c3) * qz,
            translation.y - c1 * s2 * q.x + (c2 * c3 - s1 * s2 * s3) * q.y + (s1 * s2 * c3 + c2 * s3) * qz,
            translation.z + s1 * q.x - c1 * s3 * q.y + c1 * c3 * qz};
}

void AffineTransformation::setAzimuth(double azimuth)
{
    m_sinAzimuth = std::sin(azimuth);
    m_cosAzimuth = std::cos(azimuth);
}

} // namespace QelAlgo
