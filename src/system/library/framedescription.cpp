/*
 * Reads a rigging frame from one JSON object that also holds its geometry, then collects the pin
 * points and the optional number limits.
 */
#include "framedescription.h"

#include "preset/qelexception.h"
#include "system/library/jsonreaders.h"

#include <QJsonArray>

FrameDescription::FrameDescription(const QJsonObject &json, const QString &archivePath)
    : frameCategory(jsonInt(json, QStringLiteral("frame_category")))
    , geometry(json, archivePath)
{
    for (const QJsonValue &value : jsonArray(json, QStringLiteral("pin_points"))) {
        const QJsonArray p = value.toArray();
        if (!value.isArray() || p.size() != 3)
            throw ConfigurationError(geometry.name, QStringLiteral("Each pin point has to be a 3D vector"));
        pinPoints.append({p.at(0).toDouble(), p.at(1).toDouble(), p.at(2).toDouble()});
    }
    // A missing "limit" or "number" turns into an empty object, so the loop below adds nothing and
    // the frame has no limits.
    const QJsonObject numbers =
        json.value(QStringLiteral("limit")).toObject().value(QStringLiteral("number")).toObject();
    for (auto it = numbers.constBegin(); it != numbers.constEnd(); ++it)
        numberLimits.insert(it.key(), jsonInt(numbers, it.key()));
}

std::optional<int> FrameDescription::numberLimit(const QString &key) const
{
    const auto it = numberLimits.constFind(key);
    // An empty result means no limit, which differs from a stored limit of 0.
    return it == numberLimits.constEnd() ? std::nullopt : std::optional<int>(*it);
}
