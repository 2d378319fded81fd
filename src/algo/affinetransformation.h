#pragma once

#include "algo/point.h"

namespace QelAlgo {

// The placement of a child frame in its parent frame: a translation, then the rotation Rx(roll) * Ry(tilt) *
// Rz(azimuth), then an optional mirror in z. The sines and cosines are taken once, when an angle is set.
class AffineTransformation
{
public:
    // The identity.
    AffineTransformation() = default;
    // Angles in radians: tilt about y, azimuth about z, roll about x.
    AffineTransformation(double tilt, double azimuth, double roll, const Point &translation = Point(),
                         bool mirrored = false);

    // The parent-frame point p in the child's coordinates.
    Point apply(const Point &p) const;
    // The parent-frame direction v in the child's coordinates: the rotation (and mirror) alone.
    Point rotate(const Point &v) const;
    // The child-frame point q in the parent's coordinates: the inverse of apply.
    Point toParent(const Point &q) const;

    // Replaces the azimuth alone; tilt and roll stay.
    void setAzimuth(double azimuth);

    Point translation; // origin of the child frame, in parent coordinates
    bool mirrored = false; // negate the child's z after the rotation

private:
    double m_sinTilt = 0.0;
    double m_cosTilt = 1.0;
    double m_sinAzimuth = 0.0;
    double m_cosAzimuth = 1.0;
    double m_sinRoll = 0.0;
    double m_cosRoll = 1.0;
};

} // namespace QelAlgo
