#pragma once

#include "preset/qeltypes.h"
#include "system/library/speakercomponentdescription.h"
#include "system/library/speakersystemdescription.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class SpeakerLibrary;

// The summary of one speaker definition file as a library read it: its name, wox id, version, vendor id and the ids
// of the components, frames and systems it defines. The default summary stands for a wox id the library does not
// hold.
class WoxDescription
{
public:
    WoxDescription() = default;
    // From the definition's top object and its "speaker_components" and "speaker_systems" arrays; an element that
    // is no object counts as an empty one. Throws ConfigurationError.
    WoxDescription(const QJsonObject &json, const QJsonArray &components, const QJsonArray &systems,
                   const SpeakerLibrary *library);

    // The file's name, else the name of its first system that the library holds ("-- unknown --" when that is
    // empty), else the wox id.
    QString displayName() const;
    // The library's descriptions of this file's own ids; a default description for any other id.
    SpeakerSystemDescription systemForId(const QString &id) const;
    SpeakerComponentDescription componentForId(const QString &id) const;

    QString name;
    QString woxId;
    int version = -1;
    QelTypes::VendorId vendorId = QelTypes::VendorId::NotSet;
    QStringList componentIds;
    QStringList systemIds;
    // The frames the file defines, known once its frames were read; a project's line array may hang from one of
    // them although it is of another file's system.
    QStringList frameIds;
    const SpeakerLibrary *library = nullptr;
    // Set once the file's whole content has been read into the library.
    bool loaded = false;
};
