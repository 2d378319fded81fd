#pragma once

#include "algo/point.h"

#include <QStringList>
#include <QVector>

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
};
