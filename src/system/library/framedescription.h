#pragma once

#include "algo/point.h"
#include "system/library/systemcomponentgeometry.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

#include <optional>

// A rigging frame: category 0 hangs its line array, any other value carries it standing.
class FrameDescription
{
public:
    FrameDescription() = default;
    // The frame's members and its geometry come from the same object. Throws ConfigurationError.
    FrameDescription(const QJsonObject &json, const QString &archivePath);

    // The largest number of a component id, or of all components for "total"; none when the frame sets none.
    std::optional<int> numberLimit(const QString &key) const;

    int frameCategory = 0;
    SystemComponentGeometry geometry;
    QMap<QString, int> numberLimits;
    QVector<QelAlgo::Point> pinPoints;
};
