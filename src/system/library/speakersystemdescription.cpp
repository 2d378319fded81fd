/*
 * Turns one JSON entry into a speaker system value and answers lookups on it. The category decides
 * which further fields are read; the others keep their defaults. Component and geometry lookups go
 * through a library pointer that is not owned and give empty results when it is null, while the
 * display name and the setups come from the object's own data.
 */
#include "speakersystemdescription.h"

#include "preset/qelexception.h"
#include "system/library/jsonreaders.h"
#include "system/library/speakerlibrary.h"

#include <QJsonArray>
#include <QSet>

namespace {

// A new line array gets a row and an editor line per component; no rig comes near this many.
constexpr int MaxLineArrayComponents = 1000;

} // namespace

SpeakerSystemDescription::SpeakerSystemDescription(const QJsonObject &json, const SpeakerLibrary *library)
    : name(jsonString(json, QStringLiteral("name")))
    , speakerSystemId(jsonString(json, QStringLiteral("speaker_system_id")))
    , manufacturer(jsonString(json, QStringLiteral("manufacturer")))
    , systemCategory(jsonInt(json, QStringLiteral("system_category")))
    , presetTypeId(jsonIntOr(json, QStringLiteral("preset_type_id"), 0))
    , library(library)
{
    switch (systemCategory) {
    case LineArray:
        nMaxComponents = jsonIntOr(json, QStringLiteral("n_max_components"), 1);
        nDefaultComponents = jsonIntOr(json, QStringLiteral("n_default_components"), 1);
        // The cap is tested first, so the next check bounds the default count too: a maximum of
        // 1000 passes and 1001 throws, as does a default of 5 with a maximum of 4.
        if (nMaxComponents > MaxLineArrayComponents)
            throw ConfigurationError(QStringLiteral("n_max_components"),
                                     QStringLiteral("must be <= %1").arg(MaxLineArrayComponents));
        if (nDefaultComponents > nMaxComponents)
            throw ConfigurationError(QStringLiteral("n_default_components"),
                                     QStringLiteral("must be <= n_max_components"));
        frameIds = jsonStringList(json, QStringLiteral("frame_ids"));
        componentIds = jsonStringList(json, QStringLiteral("component_ids"));
        break;
    case Cluster:
        for (const QJsonValue &value : jsonArray(json, QStringLiteral("setups"))) {
            if (!value.isObject())
                throw ConfigurationError(QStringLiteral("setups (Cluster)"), QStringLiteral("is not a JSON object"));
            // Every setup receives the same library pointer, so whoever clears the system's
            // pointer has to clear those of the setups as well.
            clusterSetups.append(ClusterSetupDescription(value.toObject(), library));
        }
        break;
    case SingleSpeaker:
        componentIds = jsonStringList(json, QStringLiteral("component_ids"));
        break;
    default:
        break;
    }
}

QStringList SpeakerSystemDescription::allowedComponentIds() const
{
    if (!library)
        return QStringList();
    const QStringList ids = library->componentIds() + library->frameIds();
    // The set serves only for lookup; the result follows componentIds. With B known and X unknown,
    // the ids B, X, B give B, B.
    const QSet<QString> known(ids.begin(), ids.end());
    QStringList allowed;
    for (const QString &id : componentIds) {
        if (known.contains(id))
            allowed.append(id);
    }
    return allowed;
}

QVector<SpeakerComponentDescription> SpeakerSystemDescription::allowedComponents() const
{
    QVector<SpeakerComponentDescription> components;
    if (!library)
        return components;
    for (const QString &id : allowedComponentIds())
        components.append(library->componentDescription(id));
    return components;
}

QString SpeakerSystemDescription::displayName() const
{
    return name.isEmpty() ? QStringLiteral("-- unknown --") : name;
}

ClusterSetupDescription SpeakerSystemDescription::clusterSetup(const QString &setupId) const
{
    // A linear search that returns a copy, so changes to the result do not reach the system.
    for (const ClusterSetupDescription &setup : clusterSetups) {
        if (setup.setupId == setupId)
            return setup;
    }
    return ClusterSetupDescription();
}

SystemComponentGeometry SpeakerSystemDescription::geometryForId(const QString &id) const
{
    return library ? library->geometryForId(id) : SystemComponentGeometry();
}
