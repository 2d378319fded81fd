/*
 * Reads a component's rigging data from JSON and its cabinet drawing from an archive entry, then
 * answers which components may follow, at which angles and from which pivot. Connections are keyed
 * by the id of the next component and that of a base frame, where an empty frame id stands for any
 * frame. Angle names and pivot share one lookup that prefers the entry for the given frame, so the
 * two agree.
 */
#include "systemcomponentgeometry.h"

#include "preset/qelexception.h"
#include "system/library/archiveentry.h"
#include "system/library/framedescription.h"
#include "system/library/geomjsonrenderer.h"
#include "system/library/jsonreaders.h"

#include <QLocale>
#include <QVector3D>

#include <optional>

namespace {

QByteArray readCabinetEntry(const QString &archivePath, const QString &entry)
{
    // Read whole and checked against the entry's stated length and CRC: a damaged drawing that still parses would
    // show a wrong cabinet.
    const std::optional<QByteArray> content
        = ArchiveEntry::read(archivePath, entry, SystemComponentGeometry::MaxCabinetEntrySize);
    // Whatever made the read fail, the caller gets the same exception, which names the entry.
    if (!content)
        throw ConfigurationError(entry, QStringLiteral("cannot be opened"));
    return *content;
}

bool flag(const QJsonObject &json, const QString &key, bool fallback)
{
    // Only a JSON boolean counts: a missing key, the number 1 or the string "true" gives the
    // fallback and no error.
    const QJsonValue value = json.value(key);
    return value.isBool() ? value.toBool() : fallback;
}

// The two ids go out through pointers because they form the key of the connection and are not part
// of its value.
ComponentConnection readConnection(const QJsonObject &json, QString *to, QString *restriction)
{
    ComponentConnection c;
    // A missing or non-numeric limit reads as -1 and, like zero, leaves loadLimit at its default.
    const double loadLimit = json.value(QStringLiteral("load_limit")).toDouble(-1.0);
    if (loadLimit > 0)
        c.loadLimit = loadLimit;
    c.allowedAngles = jsonNumberArray(json, QStringLiteral("allowed_angles"));
    if (json.contains(QStringLiteral("allowed_angle_names"))) {
        c.allowedAngleNames = jsonStringList(json, QStringLiteral("allowed_angle_names"));
        // Names belong to angles by position, so three angles with two names throw. Without the
        // key the list stays empty, and allowedAngleNamesTo() makes names from the numbers.
        if (c.allowedAngleNames.size() != c.allowedAngles.size())
            throw ConfigurationError(QStringLiteral("allowed_angle_names"),
                                     QStringLiteral("Size needs to match allowed_angles"));
    }
    c.shift = jsonCoordinatesOr(json, QStringLiteral("shift"), {});
    c.rearAnchor = jsonCoordinatesOr(json, QStringLiteral("rear_anchor"), {});
    *to = jsonString(json, QStringLiteral("to"));
    *restriction = json.value(QStringLiteral("restrict_to_configuration")).toString();
    return c;
}

} // namespace

SystemComponentGeometry::SystemComponentGeometry(const QJsonObject &json, const QString &archivePath)
{
    componentId = jsonString(json, QStringLiteral("component_id"));
    name = jsonString(json, QStringLiteral("name"));
    weight = jsonNumber(json, QStringLiteral("weight"));
    isTurnedOnGround = flag(json, QStringLiteral("is_turned_on_ground"), true);
    isHiddenInPartsList = flag(json, QStringLiteral("is_hidden_in_parts_list"), false);
    const QString entry = jsonString(json, QStringLiteral("cabinet"));
    // Held by shared pointer to const, so copies of a geometry share one parsed drawing.
    cabinet = std::make_shared<const GeomJsonRenderer>(readCabinetEntry(archivePath, entry));
    nextPivot = jsonCoordinates(json, QStringLiteral("next_pivot"));
    gravityCentre = jsonCoordinatesOr(json, QStringLiteral("gravity_centre"), {});
    groundPosition = jsonCoordinatesOr(json, QStringLiteral("ground_position"), {});
    move = jsonCoordinatesOr(json, QStringLiteral("move"), {});
    // A missing list reads as an empty array and gives a component without connections.
    for (const QJsonValue &element : json.value(QStringLiteral("connections")).toArray()) {
        QString to;
        QString restriction;
        const ComponentConnection c = readConnection(element.toObject(), &to, &restriction);
        connections.insert({to, restriction}, c);
    }
    rotate = jsonCoordinatesOr(json, QStringLiteral("rotate"), {});
}

double SystemComponentGeometry::height() const
{
    // The straight distance from the origin to the next pivot, so a sideways offset counts too:
    // (3, 0, 4) gives 5.
    return QVector3D(float(nextPivot.x), float(nextPivot.y), float(nextPivot.z)).length();
}

ComponentConnection SystemComponentGeometry::connectionTo(const SystemComponentGeometry &next,
                                                          const FrameDescription &baseFrame) const
{
    // With entries for B under frame F and under the empty id, frame F gets the first and any
    // other frame the second. Without a match the result is a default connection, not an error.
    auto it = connections.constFind({next.componentId, baseFrame.geometry.componentId});
    if (it == connections.constEnd())
        it = connections.constFind({next.componentId, QString()});
    return it == connections.constEnd() ? ComponentConnection() : *it;
}

QStringList SystemComponentGeometry::allowedAngleNamesTo(const SystemComponentGeometry &next,
                                                         const FrameDescription &baseFrame) const
{
    const ComponentConnection c = connectionTo(next, baseFrame);
    if (!c.allowedAngleNames.isEmpty())
        return c.allowedAngleNames;
    QStringList names;
    // One name per angle in the same order, with one decimal in the default locale: 2.5 becomes
    // "2.5°" or "2,5°".
    for (double angle : c.allowedAngles)
        names.append(QStringLiteral("%1°").arg(QLocale().toString(angle, 'f', 1)));
    return names;
}

QStringList SystemComponentGeometry::allowedNextComponentIds(const FrameDescription &baseFrame) const
{
    QStringList ids;
    for (auto it = connections.constBegin(); it != connections.constEnd(); ++it) {
        const QString &restriction = it.key().second;
        // An id with both a general entry and one for this frame is listed once for each.
        if (restriction.isEmpty() || restriction == baseFrame.geometry.componentId)
            ids.append(it.key().first);
    }
    return ids;
}

QelAlgo::Point SystemComponentGeometry::pivotForConnectionTo(const SystemComponentGeometry &next,
                                                             const FrameDescription &baseFrame) const
{
    const QelAlgo::Point shift = connectionTo(next, baseFrame).shift;
    // Added per axis: a pivot of (0, 0, 10) with a shift of (1, 0, -2) gives (1, 0, 8).
    return {nextPivot.x + shift.x, nextPivot.y + shift.y, nextPivot.z + shift.z};
}
