/*
 * Builds a cluster setup from its JSON object, one element per entry of "elements" and in the same
 * order. The readers throw on a missing or mistyped member, so a setup is either complete or not
 * constructed at all.
 */
#include "clustersetupdescription.h"

#include "preset/qelexception.h"
#include "system/library/jsonreaders.h"

#include <QJsonArray>

ClusterSetupDescription::ClusterSetupDescription(const QJsonObject &json, const SpeakerLibrary *library)
    : library(library)
    , setupId(jsonString(json, QStringLiteral("setup_id")))
    , name(jsonString(json, QStringLiteral("name")))
{
    for (const QJsonValue &value : jsonArray(json, QStringLiteral("elements"))) {
        if (!value.isObject())
            throw ConfigurationError(QStringLiteral("elements (Cluster)"), QStringLiteral("is not a JSON object"));
        const QJsonObject object = value.toObject();
        const QVector<double> direction = jsonNumberArray(object, QStringLiteral("direction"));
        // Entries after the third are ignored here, whereas "position" must have exactly three.
        // The size has to be checked before at(), which asserts on a bad index.
        if (direction.size() < 3)
            throw ConfigurationError(QStringLiteral("direction"),
                                     QStringLiteral("needs three elements (phi, theta, psi)"));
        ClusterSetupElement element;
        element.phi = direction.at(0);
        element.theta = direction.at(1);
        element.psi = direction.at(2);
        element.componentId = jsonString(object, QStringLiteral("component_id"));
        element.position = jsonCoordinates(object, QStringLiteral("position"));
        elements.append(element);
    }
}
