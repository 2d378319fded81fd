#pragma once

#include "algo/point.h"
#include "system/library/componentconnection.h"

#include <QJsonObject>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class FrameDescription;
class GeomJsonRenderer;

// The mechanical description of a cabinet or rigging frame. Copies share the cabinet drawing.
class SystemComponentGeometry
{
public:
    // Keyed by (to, restrictToConfiguration); an empty restriction applies on any base frame.
    using ConnectionKey = QPair<QString, QString>;

    // No drawing, no connections, all vectors zero: a component type that is not known.
    SystemComponentGeometry() = default;
    // Reads the geometry members of a definition object; the drawing is the entry "cabinet" of the zip archive at
    // archivePath. Throws ConfigurationError.
    SystemComponentGeometry(const QJsonObject &json, const QString &archivePath);

    // Largest cabinet drawing entry read; a larger one counts as one that cannot be opened.
    static constexpr qint64 MaxCabinetEntrySize = 64 * 1024 * 1024;

    double height() const;
    ComponentConnection connectionTo(const SystemComponentGeometry &next, const FrameDescription &baseFrame) const;
    QStringList allowedAngleNamesTo(const SystemComponentGeometry &next, const FrameDescription &baseFrame) const;
    QStringList allowedNextComponentIds(const FrameDescription &baseFrame) const;
    QelAlgo::Point pivotForConnectionTo(const SystemComponentGeometry &next, const FrameDescription &baseFrame) const;

    QString componentId;
    QString name;
    double weight = 0.0;
    bool isTurnedOnGround = true;
    bool isHiddenInPartsList = false;
    std::shared_ptr<const GeomJsonRenderer> cabinet;
    QMap<ConnectionKey, ComponentConnection> connections;
    QelAlgo::Point nextPivot;
    QelAlgo::Point gravityCentre;
    QelAlgo::Point groundPosition;
    QelAlgo::Point move;
    QelAlgo::Point rotate;
};
