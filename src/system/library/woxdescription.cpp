/*
 * Builds the summary of one definition file and answers lookups against the library that holds the
 * full descriptions. The constructor keeps only the ids, in file order, and a raw library pointer,
 * which must stay valid for as long as lookups are made. Both lookups compare the id with the
 * stored lists before they ask the library.
 */
#include "woxdescription.h"

#include "system/library/jsonreaders.h"
#include "system/library/speakerlibrary.h"

namespace {

QStringList idsOf(const QJsonArray &elements, const QString &key)
{
    QStringList ids;
    for (const QJsonValue &element : elements)
        ids.append(jsonString(element.toObject(), key));
    return ids;
}

} // namespace

WoxDescription::WoxDescription(const QJsonObject &json, const QJsonArray &components, const QJsonArray &systems,
                               const SpeakerLibrary *library)
    : name(json.value(QStringLiteral("name")).toString())
    , woxId(jsonString(json, QStringLiteral("wox_id")))
    , version(jsonInt(json, QStringLiteral("version")))
    , vendorId(QelTypes::VendorId(jsonVendorId(json, QStringLiteral("vendor_id"))))
    , componentIds(idsOf(components, QStringLiteral("component_id")))
    , systemIds(idsOf(systems, QStringLiteral("speaker_system_id")))
    , library(library)
{
}

QString WoxDescription::displayName() const
{
    if (!name.isEmpty())
        return name;
    if (systemIds.isEmpty())
        return woxId;
    // Goes through systemForId, so a null library leads to the empty id tested below and the wox
    // id is returned.
    const SpeakerSystemDescription first = systemForId(systemIds.first());
    if (first.speakerSystemId.isEmpty())
        return woxId;
    return first.displayName();
}

SpeakerSystemDescription WoxDescription::systemForId(const QString &id) const
{
    // The id list is checked first, so an id of another file gives a default description even if
    // the library knows it.
    if (!library || !systemIds.contains(id))
        return SpeakerSystemDescription();
    return library->systemDescription(id);
}

SpeakerComponentDescription WoxDescription::componentForId(const QString &id) const
{
    if (!library || !componentIds.contains(id))
        return SpeakerComponentDescription();
    return library->componentDescription(id);
}
