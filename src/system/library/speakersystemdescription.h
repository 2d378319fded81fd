#pragma once

#include "system/library/clustersetupdescription.h"
#include "system/library/speakercomponentdescription.h"
#include "system/library/systemcomponentgeometry.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

class SpeakerLibrary;

// A loudspeaker product as the designer offers it: a line array hung from a frame, a cluster in fixed setups, or a
// single speaker. Read from one element of a definition's "speaker_systems"; a value type whose default stands for
// a system the library does not hold.
class SpeakerSystemDescription
{
public:
    enum SystemCategory { LineArray = 0, Cluster = 1, SingleSpeaker = 2 };

    SpeakerSystemDescription() = default;
    // A category outside the three is kept, with nothing read beyond it. Throws ConfigurationError.
    SpeakerSystemDescription(const QJsonObject &json, const SpeakerLibrary *library);

    // The component ids of the system that the library holds as components or frames, in the system's order;
    // repeated ids stay repeated.
    QStringList allowedComponentIds() const;
    // The library's descriptions of allowedComponentIds(); a frame id gives an empty description.
    QVector<SpeakerComponentDescription> allowedComponents() const;
    // The name to show: "-- unknown --" for an empty one.
    QString displayName() const;
    // The first setup with that id, else an empty one.
    ClusterSetupDescription clusterSetup(const QString &setupId) const;
    // The library's rigging geometry of a component or frame id; empty without a library.
    SystemComponentGeometry geometryForId(const QString &id) const;

    QString name;
    QString speakerSystemId;
    QString manufacturer;
    int systemCategory = LineArray;
    int presetTypeId = 0;
    int nMaxComponents = 0;
    int nDefaultComponents = 0;
    QStringList componentIds;
    QStringList frameIds;
    QVector<ClusterSetupDescription> clusterSetups;
    const SpeakerLibrary *library = nullptr;
};
