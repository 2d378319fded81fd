// Reads arbitrary bytes as the plain text of a speaker definition document: parseJsonFile, then, for an object, its
// file summary and every element of "speaker_systems" as a system description of a library that holds no other file,
// with the lookups a designer makes of them. Only ConfigurationError may leave the readers.
// Seed inputs: tests/fuzz/corpus/fuzz_woxdocument.
#include "preset/qelexception.h"
#include "system/library/speakerlibrary.h"
#include "system/library/speakersystemdescription.h"
#include "system/library/woxdescription.h"

#include "fuzzsupport.h"

#include <QJsonArray>

#include <cstdint>

namespace {

void readSystems(const QJsonObject &document, const SpeakerLibrary &library)
{
    for (const QJsonValue &value : document.value(QStringLiteral("speaker_systems")).toArray()) {
        try {
            const SpeakerSystemDescription system(value.toObject(), &library);
            system.displayName();
            FuzzSupport::check(system.allowedComponentIds().isEmpty() && system.allowedComponents().isEmpty());
            for (const ClusterSetupDescription &setup : system.clusterSetups)
                FuzzSupport::check(system.clusterSetup(setup.setupId).setupId == setup.setupId);
            if (system.systemCategory == SpeakerSystemDescription::LineArray)
                FuzzSupport::check(system.nDefaultComponents <= system.nMaxComponents);
        } catch (const ConfigurationError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const SpeakerLibrary library;
    QJsonObject document;
    try {
        document = SpeakerLibrary::parseJsonFile(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    } catch (const ConfigurationError &) {
        return 0;
    }
    try {
        const WoxDescription summary(document, document.value(QStringLiteral("speaker_components")).toArray(),
                                     document.value(QStringLiteral("speaker_systems")).toArray(), &library);
        summary.displayName();
        // The library holds nothing of this file.
        for (const QString &id : summary.systemIds)
            FuzzSupport::check(summary.systemForId(id).speakerSystemId.isEmpty());
    } catch (const ConfigurationError &) {
    }
    readSystems(document, library);
    return 0;
}
