#pragma once

#include "algo/point.h"

#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <optional>

// How a component may follow another in a line array: its mount angles, with optional names, the shift added to the
// owner's next pivot, and the connection's working load.
struct ComponentConnection
{
    QVector<double> allowedAngles;
    QStringList allowedAngleNames;
    QelAlgo::Point shift;
    std::optional<double> loadLimit;
    QelAlgo::Point rearAnchor;

    // The allowed angle nearest to the wanted one, the smaller on a tie; the wanted one when none is allowed. A
    // definition may list its angles in any order (descending from the widest splay is common), so all are compared.
    double closestAllowedAngle(double wanted) const
    {
        if (allowedAngles.isEmpty())
            return wanted;
        const auto [smallest, widest] = std::minmax_element(allowedAngles.cbegin(), allowedAngles.cend());
        // Beyond every angle (or not a number): the end of the range it points to.
        if (!std::isfinite(wanted))
            return wanted < 0 ? *smallest : *widest;
        double best = *smallest;
        for (double angle : allowedAngles) {
            const double off = std::abs(wanted - angle);
            const double bestOff = std::abs(wanted - best);
            if (off < bestOff || (off == bestOff && angle < best))
                best = angle;
        }
        return best;
    }
};
