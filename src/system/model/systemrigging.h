#pragma once

#include "system/library/clustersetupdescription.h"
#include "system/library/framedescription.h"
#include "system/library/systemcomponentgeometry.h"

#include <QString>
#include <QVector>

#include <functional>

namespace ZubSystem {

// What the component transforms read of a loudspeaker system, taken from it as plain values.
struct SystemRigging
{
    enum Category { LineArray = 0, Cluster = 1, SingleSpeaker = 2 };

    struct Component
    {
        SystemComponentGeometry geometry;
        double mountAngle = 0.0; // degrees
    };

    int category = LineArray;
    // Line arrays: 0 hangs from the base frame, 1 stands on it.
    int lineArrayDirection = 0;
    FrameDescription baseFrame;
    QVector<Component> components; // the base frame first
    ClusterSetupDescription clusterSetup; // an empty setup id when the stored one was not found
    QString name;
    // The speaker library's geometry of a component or frame id; unset or unknown ids give the default geometry.
    std::function<SystemComponentGeometry(const QString &)> geometryForId;
};

} // namespace ZubSystem
