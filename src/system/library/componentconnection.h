#pragma once

#include "algo/point.h"

#include <QStringList>
#include <QVector>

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

    // The allowed angle nearest to the wanted one, the smaller on a tie; the wanted one when none is allowed.
    double closestAllowedAngle(double wanted) const
    {
        if (allowedAngles.isEmpty())
            return wanted;
        int f = 1;
        while (f < allowedAngles.size() && !(allowedAngles.at(f) > wanted))
            ++f;
        if (f == allowedAngles.size())
            return allowedAngles.last();
        return std::abs(wanted - allowedAngles.at(f)) < std::abs(wanted - allowedAngles.at(f - 1))
            ? allowedAngles.at(f)
            : allowedAngles.at(f - 1);
    }
};
